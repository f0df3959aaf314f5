#include "xqr/specs.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/opts.h"
#include "xqr/execute.h"
#include "xqr/multilib.h"
#include "xqr/search.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

spec_entry *specs = nullptr;

const compiler_entry default_compilers[] = {
#define DEF_COMPILER(SUFFIX, SPEC, CPP_SPEC, COMBINABLE, NEEDS_PREPROCESSING) \
  {SUFFIX, SPEC, CPP_SPEC, COMBINABLE, NEEDS_PREPROCESSING},
#define DEF_LINK_COMMAND(TEXT)
#include "xqr/compilers.def"
#undef DEF_COMPILER
#undef DEF_LINK_COMMAND
    {nullptr, nullptr, nullptr, 0, 0}};
const int n_default_compilers = sizeof default_compilers / sizeof default_compilers[0] - 1;

const char *link_command_spec =
#define DEF_COMPILER(SUFFIX, SPEC, CPP_SPEC, COMBINABLE, NEEDS_PREPROCESSING)
#define DEF_LINK_COMMAND(TEXT) TEXT
#include "xqr/compilers.def"
#undef DEF_COMPILER
#undef DEF_LINK_COMMAND
    ;

compiler_entry *compilers = nullptr;
int n_compilers = 0;

namespace {

struct builtin_spec {
  const char *name;
  const char *text;
  bool target; // one of the target's additions
};
const builtin_spec builtin_specs[] = {
#define DEF_SPEC(NAME, TEXT) {#NAME, TEXT, false},
#define DEF_SPEC_SET(NAME) {#NAME, "", false},
#define DEF_TARGET_SPEC(NAME, TEXT) {#NAME, TEXT, true},
#include "xqr/specs.def"
#undef DEF_SPEC
#undef DEF_SPEC_SET
#undef DEF_TARGET_SPEC
};
constexpr size_t n_builtin_specs = sizeof builtin_specs / sizeof builtin_specs[0];

spec_entry static_specs[n_builtin_specs];
const char *static_texts[n_builtin_specs];

// The multilib specs stand for the texts that multilib selection reads.
const char **driver_text(const char *name) {
  struct {
    const char *name;
    const char **text;
  } const slots[] = {
      {"multilib", &multilib_select},         {"multilib_matches", &multilib_matches},
      {"multilib_exclusions", &multilib_exclusions}, {"multilib_defaults", &multilib_defaults},
      {"multilib_options", &multilib_options}, {"multilib_extra", &multilib_extra},
  };
  for (const auto &s : slots)
    if (std::strcmp(s.name, name) == 0)
      return s.text;
  return nullptr;
}

// Texts of the specs that start-up computes.
const char *startup_text(const char *name) {
  if (std::strcmp(name, "asm_debug") == 0)
    return "%{!g0:%{gstabs*:--gstabs}%{!gstabs*:%{g*:--gdwarf2}}} %{fdebug-prefix-map=*:--debug-prefix-map %*}";
  if (std::strcmp(name, "version") == 0)
    return "4.6.0";
  return nullptr;
}

// Links the built-in specs, with or without the target's additions.
void install_builtin(bool with_target) {
  spec_entry *next = nullptr;
  for (size_t i = n_builtin_specs; i-- > 0;) {
    if (builtin_specs[i].target && !with_target)
      continue;
    spec_entry *sl = &static_specs[i];
    sl->name = builtin_specs[i].name;
    sl->name_len = static_cast<int>(std::strlen(sl->name));
    const char **slot = driver_text(sl->name);
    if (slot == nullptr) {
      slot = &static_texts[i];
      const char *computed = startup_text(sl->name);
      *slot = computed != nullptr ? computed : builtin_specs[i].text;
    } else if (builtin_specs[i].text[0] != '\0') {
      *slot = builtin_specs[i].text;
    }
    sl->ptr_spec = slot;
    sl->alloc_p = false;
    sl->user_p = false;
    sl->next = next;
    next = sl;
  }
  specs = next;
}

spec_entry *find_spec(const char *name) {
  int len = static_cast<int>(std::strlen(name));
  for (spec_entry *sl = specs; sl != nullptr; sl = sl->next)
    if (sl->name_len == len && std::strcmp(sl->name, name) == 0)
      return sl;
  return nullptr;
}

bool verbose() { return global_options.slots[VAR_v].value != 0; }

// Suffixes and texts read from spec files live for the whole run.
std::deque<std::string> text_pool;
char *keep(const char *start, size_t len) {
  text_pool.emplace_back(start, len);
  return text_pool.back().data();
}

// Skips blanks, line feeds and comment lines; a wholly blank line
// separates entries, so three line feeds stop at the second.
char *skip_whitespace(char *p) {
  for (;;) {
    if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n')
      return p + 1;
    if (*p == '\n' || *p == ' ' || *p == '\t') {
      p++;
    } else if (*p == '#') {
      while (*p != '\n' && *p != '\0')
        p++;
      if (*p == '\n')
        p++;
    } else {
      return p;
    }
  }
}

std::string load_specs(const char *filename) {
  if (verbose())
    fnotice(stderr, "Reading specs from %s\n", filename);
  std::ifstream in(filename, std::ios::binary);
  if (!in)
    pfatal_with_name(filename);
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad())
    pfatal_with_name(filename);
  std::string raw = ss.str();
  // Texts end at a NUL; carriage returns become line feeds or go.
  raw.resize(std::strlen(raw.c_str()));
  std::string text;
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c == '\r') {
      if ((i > 0 && raw[i - 1] == '\n') || (i + 1 < raw.size() && raw[i + 1] == '\n'))
        continue;
      c = '\n';
    }
    text += c;
  }
  return text;
}

bool command_is(const char *p, const char *word) {
  size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && (p[n] == ' ' || p[n] == '\t');
}

} // namespace

void init_compilers() {
  std::free(compilers);
  compilers = static_cast<compiler_entry *>(xmalloc(sizeof default_compilers));
  std::memcpy(compilers, default_compilers, sizeof default_compilers);
  n_compilers = n_default_compilers;
}

compiler_entry *lookup_compiler(const char *name, size_t length, const char *language) {
  // A linker input.
  if (language != nullptr && language[0] == '*')
    return nullptr;
  if (language != nullptr) {
    for (compiler_entry *cp = compilers + n_compilers - 1; cp >= compilers; cp--)
      if (cp->suffix[0] == '@' && std::strcmp(cp->suffix + 1, language) == 0)
        return cp;
    error("language %s not recognized", language);
    return nullptr;
  }
  // Later entries win.
  for (compiler_entry *cp = compilers + n_compilers - 1; cp >= compilers; cp--) {
    size_t slen = std::strlen(cp->suffix);
    if ((std::strcmp(cp->suffix, "-") == 0 && std::strcmp(name, "-") == 0) ||
        (slen < length && std::strcmp(cp->suffix, name + length - slen) == 0)) {
      if (cp->spec[0] != '@')
        return cp;
      return lookup_compiler(nullptr, 0, cp->spec + 1);
    }
  }
  return nullptr;
}

void set_spec(const char *name, const char *spec, bool user_p) {
  if (specs == nullptr)
    install_builtin(false);
  spec_entry *sl = find_spec(name);
  if (sl == nullptr) {
    sl = static_cast<spec_entry *>(xcalloc(1, sizeof(spec_entry)));
    sl->name = xstrdup(name);
    sl->name_len = static_cast<int>(std::strlen(name));
    sl->own = "";
    sl->ptr_spec = &sl->own;
    sl->next = specs;
    specs = sl;
  }
  const char *old_spec = *sl->ptr_spec;
  *sl->ptr_spec = spec[0] == '+' && std::isspace(static_cast<unsigned char>(spec[1]))
                      ? concat(old_spec, spec + 1, nullptr)
                      : xstrdup(spec);
  if (old_spec != nullptr && sl->alloc_p)
    std::free(const_cast<char *>(old_spec));
  sl->user_p = user_p;
  sl->alloc_p = true;
}

void init_spec() {
  if (specs != nullptr)
    return;
  if (verbose())
    fnotice(stderr, "Using built-in specs.\n");
  install_builtin(true);
}

const char **lookup_spec(const char *name) {
  spec_entry *sl = find_spec(name);
  return sl != nullptr ? sl->ptr_spec : nullptr;
}

void dump_specs() {
  init_spec();
  for (spec_entry *sl = specs; sl != nullptr; sl = sl->next)
    std::printf("*%s:\n%s\n\n", sl->name, *sl->ptr_spec);
  if (link_command_spec != nullptr)
    std::printf("*link_command:\n%s\n\n", link_command_spec);
}

void read_specs(const char *filename, bool main_p, bool user_p) {
  // A file that includes itself, directly or through others, would
  // otherwise recurse until the stack runs out.
  static int depth = 0;
  struct nesting {
    nesting() { ++depth; }
    ~nesting() { --depth; }
  } nested;
  if (depth > 100)
    fatal_error("%s: specs %%include nested too deeply", filename);
  // Texts read here live for the whole run.
  std::string loaded = load_specs(filename);
  char *buffer = loaded.data();
  char *p = buffer;
  for (;;) {
    p = skip_whitespace(p);
    if (*p == '\0')
      break;

    // Commands only in files the user names: the main file cannot be
    // made to pull in others.
    if (*p == '%' && !main_p) {
      char *p1 = p;
      while (*p != '\0' && *p != '\n')
        p++;
      char *line_end = p;
      if (*p == '\n')
        p++;
      bool include = command_is(p1, "%include"), include_noerr = command_is(p1, "%include_noerr");
      if (include || include_noerr) {
        p1 += include ? sizeof "%include" : sizeof "%include_noerr";
        while (*p1 == ' ' || *p1 == '\t')
          p1++;
        if (*p1++ != '<' || line_end == p1 - 1 || line_end[-1] != '>')
          fatal_error("specs %%include syntax malformed after %ld characters", static_cast<long>(p1 - buffer + 1));
        line_end[-1] = '\0';
        char *new_filename = find_a_file(&startfile_prefixes, p1, R_OK, true);
        if (include) {
          read_specs(new_filename != nullptr ? new_filename : p1, false, user_p);
        } else if (new_filename != nullptr) {
          read_specs(new_filename, false, user_p);
        } else if (verbose()) {
          fnotice(stderr, "could not find specs file %s\n", p1);
        }
        std::free(new_filename);
        continue;
      }
      if (command_is(p1, "%rename")) {
        auto rename_malformed = [buffer](const char *at) {
          fatal_error("specs %%rename syntax malformed after %ld characters", static_cast<long>(at - buffer));
        };
        p1 += sizeof "%rename";
        while (*p1 == ' ' || *p1 == '\t')
          p1++;
        if (!std::isalpha(static_cast<unsigned char>(*p1)))
          rename_malformed(p1);
        char *p2 = p1;
        while (*p2 != '\0' && !std::isspace(static_cast<unsigned char>(*p2)))
          p2++;
        if (*p2 != ' ' && *p2 != '\t')
          rename_malformed(p2);
        *p2++ = '\0';
        while (*p2 == ' ' || *p2 == '\t')
          p2++;
        if (!std::isalpha(static_cast<unsigned char>(*p2)))
          rename_malformed(p2);
        char *p3 = p2;
        while (*p3 != '\0' && !std::isspace(static_cast<unsigned char>(*p3)))
          p3++;
        if (p3 != line_end)
          rename_malformed(p3);
        *p3 = '\0';
        spec_entry *sl = find_spec(p1);
        if (sl == nullptr)
          fatal_error("specs %s spec was not found to be renamed", p1);
        if (std::strcmp(p1, p2) == 0)
          continue;
        if (find_spec(p2) != nullptr)
          fatal_error("%s: attempt to rename spec %qs to already defined spec %qs", filename, p1, p2);
        if (verbose())
          fnotice(stderr, "rename spec %s to %s\n", p1, p2);
        set_spec(p2, *sl->ptr_spec, user_p);
        if (sl->alloc_p)
          std::free(const_cast<char *>(*sl->ptr_spec));
        *sl->ptr_spec = "";
        sl->alloc_p = false;
        continue;
      }
      fatal_error("specs unknown %% command after %ld characters", static_cast<long>(p1 - buffer));
    }

    // NAME: then the body, up to a blank line or the end.
    char *p1 = p;
    while (*p1 != '\0' && *p1 != ':' && *p1 != '\n')
      p1++;
    if (*p1 != ':')
      fatal_error("specs file malformed after %ld characters", static_cast<long>(p1 - buffer));
    // The name's trailing blanks go; the blanks before it were skipped
    // already, so a name of blanks alone is empty.
    char *p2 = p1;
    while (p2 > p && (p2[-1] == ' ' || p2[-1] == '\t'))
      p2--;
    char *suffix = keep(p, static_cast<size_t>(p2 - p));
    p = skip_whitespace(p1 + 1);
    if (*p == '\0' || p[1] == '\0')
      fatal_error("specs file malformed after %ld characters", static_cast<long>(p - buffer));
    p1 = p;
    while (*p1 != '\0' && !(*p1 == '\n' && (p1[1] == '\n' || p1[1] == '\0')))
      p1++;
    char *spec = keep(p, static_cast<size_t>(p1 - p));
    p = p1;

    // Backslash-newline goes, and '#' starts a comment.
    char *in = spec, *out = spec;
    while (*in != '\0') {
      if (in[0] == '\\' && in[1] == '\n') {
        in += 2;
      } else if (in[0] == '#') {
        while (*in != '\0' && *in != '\n')
          in++;
      } else {
        *out++ = *in++;
      }
    }
    *out = '\0';
    text_pool.back().resize(static_cast<size_t>(out - spec));

    if (suffix[0] == '*') {
      if (std::strcmp(suffix, "*link_command") == 0)
        link_command_spec = spec;
      else
        set_spec(suffix + 1, spec, user_p);
    } else {
      compilers = static_cast<compiler_entry *>(xrealloc(compilers, (n_compilers + 2) * sizeof(compiler_entry)));
      compilers[n_compilers] = compiler_entry{suffix, spec, nullptr, 0, 0};
      n_compilers++;
      compilers[n_compilers] = compiler_entry{nullptr, nullptr, nullptr, 0, 0};
    }
    if (*suffix == '\0')
      link_command_spec = spec;
  }
  if (link_command_spec == nullptr)
    fatal_error("spec file has no spec for linking");
}
