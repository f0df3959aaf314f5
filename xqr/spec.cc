/*
 * Expands spec texts into command words and runs the commands they describe. do_spec starts from a
 * clean state through do_spec_2, which hands the text to do_spec_1; that function calls itself for
 * named specs, brace bodies and function results, while characters gather in word and finished
 * words move to argbuf in end_going_arg. A newline runs the command gathered so far, and do_spec
 * runs what is left at the end. Brace patterns consult the switches table, where check_live_switch
 * and %< also leave results for later expansions. The state is file-wide, so arguments of spec
 * functions are expanded between a save and a restore.
 */
#include "xqr/spec.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"
#include "libpqz/pex.h"
#include "xqr/compare-debug.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/lang-specific.h"
#include "xqr/search.h"
#include "xqr/specs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <regex.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Slots for the input files, indexed by input_file_number, with lang_specific_extra_outfiles more
// behind them. A word marked by %w fills the current slot, %V empties it, and %o passes over null
// slots.
const char **outfiles = nullptr;
int input_file_number = 0;
bool combine_inputs = false;
int at_file_supplied = 0;
compiler_entry *input_file_compiler = nullptr;

namespace {

constexpr char TARGET_OBJECT_SUFFIX[] = ".o";
constexpr char HOST_BIT_BUCKET[] = "/dev/null";

// The word under construction and the marks of the current word.
std::string word;
// Tells whether a word has been started; end_going_arg tests this flag and not the length of the
// text. The marks that follow belong to the current word, since a blank or a newline in the spec
// clears them: in "%w%g.s -q" the output mark holds for the temporary name and is gone before
// "-q".
int arg_going = 0;
int delete_this_arg = 0;
int this_is_output_file = 0;
int this_is_library_file = 0;
int this_is_linker_script = 0;
int input_from_pipe = 0;
// Set by "%." with the dot included, and used by give_switch to replace the suffix of a switch's
// arguments. process_brace_body resets it after each switch it substitutes.
const char *suffix_subst = nullptr;

// A name already handed out, found again by suffix and kind. It is what lets "%g.s" in one command
// and "%g.s" in a later one name the same file.
struct temp_name {
  std::string suffix;
  bool unique;
  std::string filename;
  temp_name *next;
};
temp_name *temp_names = nullptr;

// Words and names made here live for the whole run.
std::deque<std::string> kept_texts;
// The container is a deque because push_back leaves existing elements in place. In a vector,
// growth would move short strings together with their characters, and pointers returned earlier
// would dangle.
const char *keep(std::string s) {
  kept_texts.push_back(std::move(s));
  return kept_texts.back().c_str();
}

// Spec texts nest through %(NAME), brace bodies and the results of spec
// functions, and a spec file can make that endless (a spec that names
// itself), deeper than the stack, or exponential (each spec naming the next
// twice).  No real spec comes near these limits: one expansion from the top
// nests at most max_spec_depth deep and reads at most max_spec_chars
// characters of spec text in all.
constexpr int max_spec_depth = 200;
constexpr size_t max_spec_chars = size_t(1) << 20;
int spec_depth = 0;
size_t spec_chars = 0;

// The start of SPEC for a message: a spec text can be long.
std::string spec_lead(const char *spec) {
  size_t n = strcspn(spec, "\n");
  return n > 40 ? std::string(spec, 40) + "..." : std::string(spec, n);
}

// Counts one level of spec nesting for its lifetime; the driver stops with
// a fatal error past either limit.
struct spec_nesting {
  explicit spec_nesting(const char *spec) {
    // The character total starts over only at the outermost level; arguments of spec functions are
    // expanded inside another spec and add to the running total. If a spec named a reads "%(a)",
    // each level adds four characters, and the 201st level passes the depth limit long before the
    // length limit matters.
    if (spec_depth++ == 0)
      spec_chars = 0;
    spec_chars += std::strlen(spec);
    if (spec_depth > max_spec_depth)
      over = "spec %qs nested too deeply";
    else if (spec_chars > max_spec_chars)
      over = "spec %qs expands too far";
  }
  ~spec_nesting() { --spec_depth; }
  spec_nesting(const spec_nesting &) = delete;
  spec_nesting &operator=(const spec_nesting &) = delete;
  // Null within the limits, otherwise a message format with one %qs, which the owner of the object
  // fills from spec_lead.
  const char *over = nullptr;
};

bool use_pipes() { return global_options.slots[VAR_pipe].value != 0; }

void clear_marks() {
  delete_this_arg = 0;
  this_is_output_file = 0;
  this_is_library_file = 0;
  this_is_linker_script = 0;
}

void append(const char *s, size_t n) {
  word.append(s, n);
  arg_going = 1;
}
void append(const char *s) { append(s, std::strlen(s)); }

// The text slot of a named spec, or the empty text.
const char *named(const char *name) {
  // A name without a slot expands like an empty spec, so the callers need no test of their own.
  const char **slot = lookup_spec(name);
  return slot != nullptr ? *slot : "";
}

void do_specs_vec(VEC<const_char_p> *vec) {
  // The pair of calls here recurs throughout: with inswitch 1 a text is copied literally, so a "%"
  // or a blank inside it has no effect, and the blank expanded with inswitch 0 then ends the word.
  for (unsigned ix = 0; ix < VEC_length(vec); ix++) {
    do_spec_1(vec->vec[ix], 1, nullptr);
    do_spec_1(" ", 0, nullptr);
  }
}

struct spec_path_info {
  const char *option;
  const char *append;
  size_t append_len;
  bool separate_options;
};

// A for_each_path callback that returns null throughout, so that every directory is visited. With
// option "-L" and nothing to append, "/x/lib/" gives the single word "-L/x/lib"; with "-isystem",
// "include" and separate_options, "/x/" gives the two words "-isystem" and "/x/include".
void *spec_path(std::string &path, void *data) {
  const spec_path_info *info = static_cast<const spec_path_info *>(data);
  if (info->append_len != 0)
    path += info->append;
  if (!is_directory(path.c_str(), true))
    return nullptr;
  do_spec_1(info->option, 1, nullptr);
  if (info->separate_options)
    do_spec_1(" ", 0, nullptr);
  if (info->append_len == 0 && !path.empty() && path.back() == '/')
    path.pop_back();
  do_spec_1(path.c_str(), 1, nullptr);
  do_spec_1(" ", 0, nullptr);
  return nullptr;
}

bool is_idnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// The dot and the comma are allowed inside an atom; at its very start handle_braces has already
// taken them as the suffix or spec type mark.
bool is_atom_char(char c) { return is_idnum(c) || c == '-' || c == '+' || c == '=' || c == ',' || c == '.' || c == '@'; }

bool input_suffix_matches(const char *atom, const char *end_atom) {
  size_t len = static_cast<size_t>(end_atom - atom);
  // Equal first characters are not enough: for the atom "c" an input suffix "cc" passes strncmp,
  // and the test for the terminator at position 1 turns it down.
  return input_suffix != nullptr && std::strncmp(input_suffix, atom, len) == 0 && input_suffix[len] == '\0';
}

bool input_spec_matches(const char *atom, const char *end_atom) {
  size_t len = static_cast<size_t>(end_atom - atom);
  // The first character of the entry's suffix is skipped, so the atom "c" matches an entry whose
  // suffix is "@c".
  return input_file_compiler != nullptr && input_file_compiler->suffix != nullptr &&
         input_file_compiler->suffix[0] != '\0' && std::strncmp(input_file_compiler->suffix + 1, atom, len) == 0 &&
         input_file_compiler->suffix[len + 1] == '\0';
}

bool switch_matches(const char *atom, const char *end_atom, bool starred) {
  size_t len = static_cast<size_t>(end_atom - atom);
  // -1 tells check_live_switch that the whole name was matched; for a starred atom it gets the
  // length of the fixed part. That call stands last in the condition because it records its
  // verdict in the switch, which should happen just for switches whose name fits.
  int plen = starred ? static_cast<int>(len) : -1;
  for (int i = 0; i < n_switches; i++)
    if (std::strncmp(switches[i].part1, atom, len) == 0 && (starred || switches[i].part1[len] == '\0') &&
        check_live_switch(i, plen))
      return true;
  return false;
}

void mark_matching_switches(const char *atom, const char *end_atom, bool starred) {
  size_t len = static_cast<size_t>(end_atom - atom);
  int plen = starred ? static_cast<int>(len) : -1;
  // Marking is kept apart from output so that the atoms of "{a&b}" can be gathered first. With "-b
  // -a" on the command line, process_marked_switches then passes on -b before -a, whatever order
  // the pattern has.
  for (int i = 0; i < n_switches; i++)
    if (std::strncmp(switches[i].part1, atom, len) == 0 && (starred || switches[i].part1[len] == '\0') &&
        check_live_switch(i, plen))
      switches[i].ordering = 1;
}

void process_marked_switches() {
  for (int i = 0; i < n_switches; i++)
    if (switches[i].ordering == 1) {
      // The mark is taken off before output, so the next ordered set starts with none.
      switches[i].ordering = 0;
      give_switch(i, 0);
    }
}

// Finds the end of the body at P and expands it if MATCHED. The return value points at the ";" or
// "}" that ended the body, not past it, because handle_braces decides by that character; null
// means that the expansion failed. The body is scanned in full even when it is not wanted, since
// the caller has to continue behind it.
const char *process_brace_body(const char *p, const char *atom, const char *end_atom, bool starred, bool matched) {
  const char *body = p;
  unsigned nesting_level = 1;
  bool have_subst = false;
  for (;; p++) {
    if (*p == '{') {
      nesting_level++;
    } else if (*p == '}') {
      if (--nesting_level == 0)
        break;
    } else if (*p == ';' && nesting_level == 1) {
      break;
    } else if (*p == '%' && p[1] == '*' && nesting_level == 1) {
      // Deeper "%*" marks belong to the inner braces and are dealt with when those are expanded.
      have_subst = true;
    } else if (*p == '\0') {
      fatal_error("braced spec body %qs is invalid", body);
    }
  }
  const char *end_body = p;
  while (end_body > body && (end_body[-1] == ' ' || end_body[-1] == '\t'))
    end_body--;
  // "%*" needs a starred pattern to supply its text; this is checked even for a body that will not
  // be expanded.
  if (have_subst && !starred)
    fatal_error("braced spec body %qs is invalid", body);

  if (matched) {
    // do_spec_1 reads up to a terminator, so the body needs a copy of its own that ends before the
    // closing brace.
    const char *string = keep(std::string(body, static_cast<size_t>(end_body - body)));
    if (!have_subst) {
      if (do_spec_1(string, 0, nullptr) < 0)
        return nullptr;
    } else {
      // Once per matching switch, %* standing for the rest of its name.
      size_t hard_match_len = static_cast<size_t>(end_atom - atom);
      for (int i = 0; i < n_switches; i++)
        if (std::strncmp(switches[i].part1, atom, hard_match_len) == 0 &&
            check_live_switch(i, static_cast<int>(hard_match_len))) {
          // For "{D*:-X%*}" and the switch "DFOO" the fixed part is "D", and "%*" becomes "FOO",
          // which gives "-XFOO". give_switch then adds the switch's separate arguments without its
          // name.
          if (do_spec_1(string, 0, &switches[i].part1[hard_match_len]) < 0)
            return nullptr;
          give_switch(i, 1);
          suffix_subst = nullptr;
        }
    }
  }
  return p;
}

// P points just behind the "{" and the result just behind the matching "}", or null if a body
// failed to expand. There are two forms that cannot be mixed: "{a&b*}" passes switches on, and
// "{a|b:X;c:Y;:Z}" chooses a body. d_atom and d_end_atom remember the alternative that matched,
// because a "%*" in the body is resolved against it.
const char *handle_braces(const char *p) {
  const char *orig = p;
  const char *d_atom = nullptr, *d_end_atom = nullptr;
  bool a_must_be_last = false, ordered_set = false, disjunct_set = false, disj_matched = false;
  bool disj_starred = true, n_way_choice = false, n_way_matched = false;
  auto invalid = [&]() { fatal_error("braced spec %qs is invalid at %qc", orig, *p); };
  auto skip_white = [&]() {
    while (*p == ' ' || *p == '\t')
      p++;
  };

  // Each round reads one atom and the character after it. For "{a:X;b:Y;:Z}" with -b given, a
  // fails and X is skipped; b matches and Y is expanded, which sets n_way_matched; the empty atom
  // then finds a match already made, so Z is scanned but not expanded.
  do {
    if (a_must_be_last)
      invalid();
    bool a_is_suffix = false, a_is_spectype = false, a_is_starred = false, a_is_negated = false;
    skip_white();
    if (*p == '!') {
      p++;
      a_is_negated = true;
    }
    skip_white();
    if (*p == '.') {
      p++;
      a_is_suffix = true;
    } else if (*p == ',') {
      p++;
      a_is_spectype = true;
    }
    const char *atom = p;
    while (is_atom_char(*p))
      p++;
    const char *end_atom = p;
    if (*p == '*') {
      p++;
      a_is_starred = true;
    }
    skip_white();
    switch (*p) {
    case '&':
    case '}':
      // Pass the matching switches on, in command-line order.
      ordered_set = true;
      if (disjunct_set || n_way_choice || a_is_negated || a_is_suffix || a_is_spectype || atom == end_atom)
        invalid();
      mark_matching_switches(atom, end_atom, a_is_starred);
      // The output waits for the closing brace, when the atoms of the set have all been marked.
      if (*p == '}')
        process_marked_switches();
      break;
    case '|':
    case ':':
      disjunct_set = true;
      if (ordered_set)
        invalid();
      if (atom == end_atom) {
        // The otherwise branch of a choice list.
        if (!n_way_choice || disj_matched || *p == '|' || a_is_negated || a_is_suffix || a_is_spectype ||
            a_is_starred)
          invalid();
        // The otherwise branch ends the list; a further ";" brings the loop round again and is
        // rejected there.
        a_must_be_last = true;
        disj_matched = !n_way_matched;
        disj_starred = false;
      } else {
        if ((a_is_suffix || a_is_spectype) && a_is_starred)
          invalid();
        // One alternative without a star forbids "%*" in the body, because that alternative could
        // match and would leave nothing to substitute.
        if (!a_is_starred)
          disj_starred = false;
        // Once an alternative or an earlier branch has matched, the remaining atoms are checked
        // for syntax but not looked up.
        if (!disj_matched && !n_way_matched) {
          bool a_matched = a_is_suffix     ? input_suffix_matches(atom, end_atom)
                           : a_is_spectype ? input_spec_matches(atom, end_atom)
                                           : switch_matches(atom, end_atom, a_is_starred);
          // The comparison applies the negation: "!a" counts as matched when a is absent.
          if (a_matched != a_is_negated) {
            disj_matched = true;
            d_atom = atom;
            d_end_atom = end_atom;
          }
        }
      }
      if (*p == ':') {
        p = process_brace_body(p + 1, d_atom, d_end_atom, disj_starred, disj_matched && !n_way_matched);
        if (p == nullptr)
          return nullptr;
        // State that belongs to a single branch is reset, while n_way_matched carries over and
        // blocks the later bodies.
        if (*p == ';') {
          n_way_choice = true;
          n_way_matched |= disj_matched;
          disj_matched = false;
          disj_starred = true;
          d_atom = d_end_atom = nullptr;
        }
      }
      break;
    default:
      invalid();
    }
  } while (*p++ != '}');
  return p;
}

// Spec functions.

const char *getenv_spec_function(int argc, const char **argv) {
  if (argc != 2)
    return nullptr;
  const char *value = std::getenv(argv[0]);
  if (value == nullptr)
    fatal_error("environment variable %qs not defined", argv[0]);
  // Every character of the value is ordinary spec text.
  std::string result;
  for (; *value != '\0'; value++) {
    result += '\\';
    result += *value;
  }
  return keep(result + argv[1]);
}

// A relative name fails here whether or not the file exists, so if-exists drops it and
// if-exists-else takes its second argument.
bool readable_absolute(const char *name) { return name[0] == '/' && access(name, R_OK) == 0; }

const char *if_exists_spec_function(int argc, const char **argv) {
  return argc == 1 && readable_absolute(argv[0]) ? argv[0] : nullptr;
}

const char *if_exists_else_spec_function(int argc, const char **argv) {
  if (argc != 2)
    return nullptr;
  return readable_absolute(argv[0]) ? argv[0] : argv[1];
}

const char *replace_outfile_spec_function(int argc, const char **argv) {
  if (argc != 2)
    fancy_abort(__FILE__, __LINE__, "replace_outfile_spec_function");
  // The work is done on the outfiles table, and null is returned so that no text is added to the
  // command. A later %o sees the new name.
  for (int i = 0; i < n_infiles; i++)
    if (outfiles[i] != nullptr && std::strcmp(outfiles[i], argv[0]) == 0)
      outfiles[i] = keep(argv[1]);
  return nullptr;
}

const char *remove_outfile_spec_function(int argc, const char **argv) {
  if (argc != 1)
    fancy_abort(__FILE__, __LINE__, "remove_outfile_spec_function");
  // A null slot is passed over by %o, which is how the file leaves the link.
  for (int i = 0; i < n_infiles; i++)
    if (outfiles[i] != nullptr && std::strcmp(outfiles[i], argv[0]) == 0)
      outfiles[i] = nullptr;
  return nullptr;
}

int compare_version_strings(const char *v1, const char *v2) {
  regex_t r;
  // Accepts decimal numbers joined by dots and without leading zeros: "4.10" passes, "4.01" and
  // "4." do not.
  if (regcomp(&r, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$", REG_EXTENDED | REG_NOSUB) != 0)
    fancy_abort(__FILE__, __LINE__, "compare_version_strings");
  for (const char *v : {v1, v2}) {
    int rresult = regexec(&r, v, 0, nullptr, 0);
    if (rresult == REG_NOMATCH)
      fatal_error("invalid version number %qs", v);
    else if (rresult != 0)
      fancy_abort(__FILE__, __LINE__, "compare_version_strings");
  }
  regfree(&r);
  // strverscmp compares runs of digits as numbers, so "4.10" ranks above "4.9".
  return strverscmp(v1, v2);
}

// The arguments are an operator, one or two versions, the beginning of a switch name and the text
// to return. For "><", "4.0", "5.0", "mver=", "-lold" and the switch -mver=4.2 the first
// comparison is not negative and the second is, so the result is "-lold".
const char *version_compare_spec_function(int argc, const char **argv) {
  if (argc < 3)
    fatal_error("too few arguments to %%:version-compare");
  if (argv[0][0] == '\0')
    fancy_abort(__FILE__, __LINE__, "version_compare_spec_function");
  // Two versions are taken by "><" and "<>". "!<" and "!>" also have an angle bracket in second
  // place, hence the test for "!".
  int nargs = (argv[0][1] == '<' || argv[0][1] == '>') && argv[0][0] != '!' ? 2 : 1;
  if (argc != nargs + 3)
    fatal_error("too many arguments to %%:version-compare");
  const char *prefix = argv[1 + nargs];
  size_t switch_len = std::strlen(prefix);
  const char *switch_value = nullptr;
  // The loop does not stop at a match, so the last live switch supplies the value.
  for (int i = 0; i < n_switches; i++)
    if (std::strncmp(switches[i].part1, prefix, switch_len) == 0 &&
        check_live_switch(i, static_cast<int>(switch_len)))
      switch_value = switches[i].part1 + switch_len;
  int comp1 = -1, comp2 = -1;
  if (switch_value != nullptr) {
    comp1 = compare_version_strings(switch_value, argv[1]);
    if (nargs == 2)
      comp2 = compare_version_strings(switch_value, argv[2]);
  }
  bool result;
  const char *op = argv[0];
  if (std::strcmp(op, ">=") == 0)
    result = comp1 >= 0;
  else if (std::strcmp(op, "!<") == 0)
    result = comp1 >= 0 || switch_value == nullptr;
  else if (std::strcmp(op, "<") == 0)
    result = comp1 < 0;
  else if (std::strcmp(op, "!>") == 0)
    result = comp1 < 0 || switch_value == nullptr;
  else if (std::strcmp(op, "><") == 0)
    result = comp1 >= 0 && comp2 < 0;
  else if (std::strcmp(op, "<>") == 0)
    result = comp1 < 0 || comp2 >= 0;
  else
    fatal_error("unknown operator %qs in %%:version-compare", op);
  // Without such a switch comp1 and comp2 keep their -1, which "<" would read as older. The answer
  // is therefore forced to false unless the operator starts with "!".
  if (switch_value == nullptr && op[0] != '!')
    result = false;
  return result ? argv[nargs + 2] : nullptr;
}

const char *include_spec_function(int argc, const char **argv) {
  if (argc != 1)
    fancy_abort(__FILE__, __LINE__, "include_spec_function");
  // A name not found in the startfile directories is passed to read_specs as written.
  char *file = find_a_file(&startfile_prefixes, argv[0], R_OK, true);
  read_specs(file != nullptr ? file : argv[0], false, false);
  std::free(file);
  return nullptr;
}

const char *find_file_spec_function(int argc, const char **argv) {
  if (argc != 1)
    fancy_abort(__FILE__, __LINE__, "find_file_spec_function");
  return find_file(argv[0]);
}

const char *find_plugindir_spec_function(int argc, const char **) {
  if (argc != 0)
    fancy_abort(__FILE__, __LINE__, "find_plugindir_spec_function");
  // find_file returns "plugin" itself if the search fails, so the option is produced in either
  // case.
  return keep(std::string("-iplugindir=") + find_file("plugin"));
}

const char *print_asm_header_spec_function(int, const char **) {
  std::printf("%s", _("Assembler options\n=================\n\n"));
  std::printf("%s", _("Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n\n"));
  // Flushed now, so that the heading comes out ahead of anything a child process writes to the
  // same output later.
  std::fflush(stdout);
  return nullptr;
}

struct spec_function {
  const char *name;
  const char *(*func)(int, const char **);
};
const spec_function static_spec_functions[] = {
    {"getenv", getenv_spec_function},
    {"if-exists", if_exists_spec_function},
    {"if-exists-else", if_exists_else_spec_function},
    {"replace-outfile", replace_outfile_spec_function},
    {"remove-outfile", remove_outfile_spec_function},
    {"version-compare", version_compare_spec_function},
    {"include", include_spec_function},
    {"find-file", find_file_spec_function},
    {"find-plugindir", find_plugindir_spec_function},
    {"print-asm-header", print_asm_header_spec_function},
    {"compare-debug-dump-opt", compare_debug_dump_opt_spec_function},
    {"compare-debug-self-opt", compare_debug_self_opt_spec_function},
    {"compare-debug-auxbase-opt", compare_debug_auxbase_opt_spec_function},
};

// Expands ARGS into an argument vector, calls the function and returns its text or null.
const char *eval_spec_function(const char *func, const char *args) {
  const spec_function *sf = nullptr;
  for (const spec_function &f : static_spec_functions)
    if (std::strcmp(f.name, func) == 0)
      sf = &f;
  if (sf == nullptr)
    fatal_error("unknown spec function %qs", func);

  // The arguments are expanded in a context of their own.
  VEC<const_char_p> *save_argbuf = argbuf;
  std::string save_word = word;
  int save_arg_going = arg_going, save_delete_this_arg = delete_this_arg;
  int save_this_is_output_file = this_is_output_file, save_this_is_library_file = this_is_library_file;
  int save_this_is_linker_script = this_is_linker_script, save_input_from_pipe = input_from_pipe;
  const char *save_suffix_subst = suffix_subst;

  alloc_args();
  // do_spec_2 also ends the last word, so the vector is complete when the function gets it. Blanks
  // separate the arguments.
  if (do_spec_2(args) < 0)
    fatal_error("error in args to spec function %qs", func);
  const char *funcval = sf->func(static_cast<int>(VEC_length(argbuf)), argbuf->vec);

  VEC_free_heap(argbuf);
  argbuf = save_argbuf;
  // The interrupted word comes back as it was, so the function's result is added to the text in
  // front of the "%:".
  word = save_word;
  arg_going = save_arg_going;
  delete_this_arg = save_delete_this_arg;
  this_is_output_file = save_this_is_output_file;
  this_is_library_file = save_this_is_library_file;
  this_is_linker_script = save_this_is_linker_script;
  input_from_pipe = save_input_from_pipe;
  suffix_subst = save_suffix_subst;
  return funcval;
}

const char *handle_spec_function(const char *p) {
  // While this count is above zero, do_spec_1 ends the current word when it reaches the end of a
  // text.
  processing_spec_function++;
  const char *endp;
  for (endp = p; *endp != '\0'; endp++) {
    if (*endp == '(')
      break;
    if (!std::isalnum(static_cast<unsigned char>(*endp)) && *endp != '-' && *endp != '_')
      fatal_error("malformed spec function name");
  }
  if (*endp != '(')
    fatal_error("no arguments for spec function");
  std::string func(p, static_cast<size_t>(endp - p));
  p = ++endp;
  // Parentheses inside the arguments are counted, so the list ends at the matching one: in
  // "f(a(b)c)d" the arguments are "a(b)c" and the spec continues at "d".
  for (int count = 0; *endp != '\0'; endp++) {
    if (*endp == ')') {
      if (count == 0)
        break;
      count--;
    } else if (*endp == '(') {
      count++;
    }
  }
  if (*endp != ')')
    fatal_error("malformed spec function arguments");
  std::string args(p, static_cast<size_t>(endp - p));
  p = ++endp;

  const char *funcval = eval_spec_function(func.c_str(), args.c_str());
  // The result is itself spec text and is expanded as such. With "-L" in front and the result
  // "/x", the word "-L/x" is finished here, and spec text after the closing parenthesis starts a
  // new one. A null result leaves the current word open.
  if (funcval != nullptr && do_spec_1(funcval, 0, nullptr) < 0)
    p = nullptr;
  processing_spec_function--;
  return p;
}

// Temporary names for %g, %u, %U, %j, %m and %|.
void temporary_name(char c, const char *&p, const char *spec) {
  // P is moved past the suffix, which is part of the operator: for "%g.s" the letters ".s" choose
  // the name and must not be copied into the word again. A following %O is taken in the same way
  // and adds the object suffix.
  const char *suffix_start = p;
  while (*p == '.' || std::isalnum(static_cast<unsigned char>(*p)))
    p++;
  std::string suffix(suffix_start, static_cast<size_t>(p - suffix_start));
  if (p[0] == '%' && p[1] == 'O') {
    p += 2;
    if (*p == '.' || std::isalnum(static_cast<unsigned char>(*p)))
      fatal_error("spec %qs has invalid %<%%0%c%>", spec, *p);
    suffix += TARGET_OBJECT_SUFFIX;
  }
  // The names of this pass get ".gk" in front of the suffix, as %b does, which keeps them apart
  // from those without it: ".s" becomes ".gk.s".
  if (compare_debug < 0)
    suffix = ".gk" + suffix;

  // A fixed prefix settles the name without a temporary file, and the cleared mark keeps the file.
  if (save_temps_length != 0) {
    temp_filename = keep(std::string(save_temps_prefix, save_temps_length) + suffix);
    append(temp_filename);
    delete_this_arg = 0;
    return;
  }

  // With -save-temps the name is kept next to the input, unless that
  // would overwrite the input itself.
  if (save_temps_flag) {
    std::string candidate = std::string(input_basename, basename_length) + suffix;
    if (candidate != xqr_input_filename) {
      struct stat st_input, st_temp;
      // Equal text is not the only way to hit the input: a link can give one file two names, so
      // device and inode are compared as well. If either stat fails there is no such clash. When
      // the candidate is the input, control falls through to a real temporary name.
      if (stat(xqr_input_filename, &st_input) < 0 || stat(candidate.c_str(), &st_temp) < 0 ||
          st_input.st_dev != st_temp.st_dev || st_input.st_ino != st_temp.st_ino) {
        temp_filename = keep(candidate);
        append(temp_filename);
        delete_this_arg = 0;
        return;
      }
    }
  }

  bool unique = c == 'u' || c == 'U' || c == 'j';
  temp_name *t;
  // Suffix and kind together form the key. %g, %m and %| share one name per suffix. %u and %j
  // create a new file each time and store its name in the entry, where %U with the same suffix
  // finds the latest one.
  for (t = temp_names; t != nullptr; t = t->next)
    if (t->suffix == suffix && t->unique == unique)
      break;
  if (t == nullptr || c == 'u' || c == 'j') {
    if (t == nullptr) {
      t = new temp_name{suffix, unique, "", temp_names};
      temp_names = t;
    }
    char *name = pex_make_temp_file(suffix.c_str());
    // Recorded under its own name now: the word it goes into may carry
    // more characters ("%g)"), or never be stored when expansion stops.
    record_temp_file(name, 1, 0);
    t->filename = name;
    std::free(name);
    temp_filename = keep(t->filename);
  }
  append(t->filename.c_str());
  delete_this_arg = 1;
}

std::string obsolete_rewrite(const char *name) {
  // Every "-D" becomes "-D__", with "__" again at the end of the name.
  std::string out;
  // "-Dunix" becomes "-D__unix__", and "-DA=1" becomes "-D__A__=1" because the "=" closes the
  // name. The flag limits the closing "__" to names that followed a "-D".
  bool flag = false;
  for (const char *y = name;;) {
    if (std::strncmp(y, "-D", 2) == 0) {
      out += "-D__";
      y += 2;
      flag = true;
      continue;
    }
    if (flag && (*y == ' ' || *y == '\t' || *y == '=' || *y == '}' || *y == '\0')) {
      out += "__";
      flag = false;
    }
    if (*y == '\0')
      break;
    out += *y++;
  }
  return out;
}

} // namespace

// Does nothing unless a word has been started, so several blanks in a row do not produce empty
// words. The marks are read here but not cleared; the callers do that.
void end_going_arg() {
  if (!arg_going)
    return;
  const char *string = keep(word);
  word.clear();
  arg_going = 0;
  // A library that cannot be found keeps its plain name, whereas a linker script that cannot be
  // found is reported and its word dropped.
  if (this_is_library_file)
    string = find_file(string);
  if (this_is_linker_script) {
    char *full_script_path = find_a_file(&startfile_prefixes, string, R_OK, true);
    if (full_script_path == nullptr) {
      error("unable to locate default linker script %qs in the library search paths", string);
      return;
    }
    // The option has to be stored before the path, as the two are separate words of the command.
    store_arg("--script", 0, 0);
    string = keep(full_script_path);
    std::free(full_script_path);
  }
  store_arg(string, delete_this_arg, this_is_output_file);
  // Remembers the name as the output of the current input file, which is where %o finds it.
  if (this_is_output_file && outfiles != nullptr)
    outfiles[input_file_number] = string;
}

// Pointers obtained from keep end here, among them temp_filename and names stored in outfiles, so
// a caller must be done with them. Swapping with an empty deque gives the memory back.
void forget_expansions() {
  std::deque<std::string>().swap(kept_texts);
  word.clear();
  arg_going = 0;
  suffix_subst = nullptr;
}

// Runs a complete spec. A nonzero value, from the expansion or from the last command, means
// failure, and in that case the words still waiting are not run.
int do_spec(const char *spec) {
  int value = do_spec_2(spec);
  // Force out an unfinished command; a trailing "|" has nothing to feed.
  if (value == 0) {
    if (VEC_length(argbuf) > 0 && std::strcmp(argbuf->vec[argbuf->num - 1], "|") == 0)
      argbuf->num--;
    set_collect_xqr_options();
    if (VEC_length(argbuf) > 0)
      value = execute();
  }
  return value;
}

// Expands SPEC from a clean state and leaves the words in argbuf without running what follows the
// last newline. Both spec function arguments and do_self_spec rely on that to read the words
// afterwards.
int do_spec_2(const char *spec) {
  clear_args();
  word.clear();
  arg_going = 0;
  clear_marks();
  input_from_pipe = 0;
  suffix_subst = nullptr;
  int result = do_spec_1(spec, 0, nullptr);
  end_going_arg();
  return result;
}

// Returns 0 on success, and otherwise the value of a failed command or -1. SOFT_MATCHED_PART is
// the text for "%*", or null outside a starred pattern.
int do_spec_1(const char *spec, int inswitch, const char *soft_matched_part) {
  spec_nesting nested(spec);
  if (nested.over != nullptr)
    fatal_error(nested.over, spec_lead(spec).c_str());
  const char *p = spec;
  int c;
  while ((c = *p++) != '\0') {
    // With inswitch set, each character takes the default branch and is copied as it is.
    switch (inswitch ? 'a' : c) {
    case '\n':
      end_going_arg();
      if (VEC_length(argbuf) > 0 && std::strcmp(argbuf->vec[argbuf->num - 1], "|") == 0) {
        // Under -pipe the next line continues the pipeline.
        if (use_pipes()) {
          // The words and the "|" stay in argbuf, so the next line is added behind them and
          // execute receives the whole pipeline at once. Without -pipe the "|" is removed below
          // and the command runs by itself.
          input_from_pipe = 1;
          break;
        }
        argbuf->num--;
      }
      set_collect_xqr_options();
      if (VEC_length(argbuf) > 0) {
        int value = execute();
        if (value != 0)
          return value;
      }
      clear_args();
      arg_going = 0;
      clear_marks();
      input_from_pipe = 0;
      break;

    case '|':
      end_going_arg();
      // The bar becomes a word of its own, provided a blank or a newline follows it in the spec.
      append("|");
      break;

    case '\t':
    case ' ':
      end_going_arg();
      clear_marks();
      break;

    case '%':
      switch (c = *p++) {
      case '\0':
        // Has to be caught here, since p already points past the terminator.
        fatal_error("spec %qs invalid", spec);
      case 'b':
      case 'B':
        if (save_temps_length != 0)
          append(save_temps_prefix, save_temps_length);
        else
          append(input_basename, c == 'b' ? basename_length : suffixed_basename_length);
        if (compare_debug < 0)
          append(".gk");
        break;
      case 'd':
        delete_this_arg = 2;
        break;
      case 'D': {
        spec_path_info info{"-L", "", 0, false};
        for_each_path(&startfile_prefixes, true, 0, spec_path, &info);
        break;
      }
      case 'e': {
        // The message runs to the end of the line or of the text. Inside braces the text is the
        // copied body, so the closing brace is not part of the message.
        const char *q = p;
        while (*p != '\0' && *p != '\n')
          p++;
        std::string buf(q, static_cast<size_t>(p - q));
        error("%s", _(buf.c_str()));
        return -1;
      }
      case 'n': {
        const char *q = p;
        while (*p != '\0' && *p != '\n')
          p++;
        std::string buf(q, static_cast<size_t>(p - q));
        inform(UNKNOWN_LOCATION, "%s", _(buf.c_str()));
        // The newline is consumed with the message, so a notice does not run the command gathered
        // so far.
        if (*p != '\0')
          p++;
        break;
      }
      case 'j': {
        struct stat st;
        // The null device serves when it exists, is not a directory and can be written to. It must
        // not be deleted, hence the cleared mark; in other cases a fresh temporary name is made.
        if (!save_temps_flag && stat(HOST_BIT_BUCKET, &st) == 0 && !S_ISDIR(st.st_mode) &&
            access(HOST_BIT_BUCKET, W_OK) == 0) {
          append(HOST_BIT_BUCKET);
          delete_this_arg = 0;
          break;
        }
        temporary_name(c, p, spec);
        break;
      }
      case '|':
      case 'm':
        if (use_pipes()) {
          // Between piped commands no file is needed: "%|" turns into "-" and "%m" into nothing.
          // The suffix still has to be skipped, or ".s" would end up in the command.
          if (c == '|') {
            append("-");
            delete_this_arg = 0;
          }
          while (*p == '.' || std::isalnum(static_cast<unsigned char>(*p)))
            p++;
          if (p[0] == '%' && p[1] == 'O')
            p += 2;
          break;
        }
        temporary_name(c, p, spec);
        break;
      case 'g':
      case 'u':
      case 'U':
        temporary_name(c, p, spec);
        break;
      case 'i':
        // One command takes the inputs that compile_input_file_p accepts, and their compiled flag
        // records this. Otherwise the current input alone is added, as part of the word under
        // construction.
        if (combine_inputs) {
          if (at_file_supplied) {
            std::vector<char *> names;
            for (int i = 0; i < n_infiles; i++)
              if (compile_input_file_p(&infiles[i])) {
                names.push_back(const_cast<char *>(infiles[i].name));
                infiles[i].compiled = true;
              }
            // The null entry marks the end of the array, which is passed without a count.
            names.push_back(nullptr);
            create_at_file(names.data());
          } else {
            for (int i = 0; i < n_infiles; i++)
              if (compile_input_file_p(&infiles[i])) {
                store_arg(infiles[i].name, 0, 0);
                infiles[i].compiled = true;
              }
          }
        } else {
          append(xqr_input_filename, input_filename_length);
        }
        break;
      case 'I': {
        // Each option and its value are built as separate words. For a sysroot the header suffix
        // is added directly to the root, so both form one word: "/sr" and "/v7" give "/sr/v7".
        if (multilib_dir != nullptr) {
          do_spec_1("-imultilib", 1, nullptr);
          do_spec_1(" ", 0, nullptr);
          do_spec_1(multilib_dir, 1, nullptr);
          do_spec_1(" ", 0, nullptr);
        }
        if (xqr_exec_prefix != nullptr) {
          do_spec_1("-iprefix", 1, nullptr);
          do_spec_1(" ", 0, nullptr);
          do_spec_1(xqr_exec_prefix, 1, nullptr);
          do_spec_1(" ", 0, nullptr);
        }
        const char *hdrs_suffix = target_sysroot_hdrs_suffix;
        if (target_system_root_changed || (target_system_root != nullptr && hdrs_suffix != nullptr)) {
          do_spec_1("-isysroot", 1, nullptr);
          do_spec_1(" ", 0, nullptr);
          do_spec_1(target_system_root, 1, nullptr);
          if (hdrs_suffix != nullptr)
            do_spec_1(hdrs_suffix, 1, nullptr);
          do_spec_1(" ", 0, nullptr);
        }
        // The "include" directories of all prefixes come before the "include-fixed" ones, since
        // the list is walked twice. Directories that do not exist are left out by spec_path.
        spec_path_info info{"-isystem", "include", 7, true};
        for_each_path(&include_prefixes, false, info.append_len, spec_path, &info);
        std::string fixed = "include-fixed";
        if (*named("sysroot_hdrs_suffix_spec") != '\0')
          fixed += std::string("/") + (multilib_dir != nullptr ? multilib_dir : "");
        // info refers to the characters of fixed, which therefore must not change until the walk
        // is over.
        info.append = fixed.c_str();
        info.append_len = fixed.size();
        for_each_path(&include_prefixes, false, info.append_len, spec_path, &info);
        break;
      }
      case 'o': {
        int max = n_infiles + lang_specific_extra_outfiles;
        if (at_file_supplied) {
          std::vector<char *> names;
          for (int i = 0; i < max; i++)
            if (outfiles[i] != nullptr)
              names.push_back(const_cast<char *>(outfiles[i]));
          names.push_back(nullptr);
          create_at_file(names.data());
        } else {
          for (int i = 0; i < max; i++)
            if (outfiles[i] != nullptr)
              store_arg(outfiles[i], 0, 0);
        }
        break;
      }
      case 'O':
        append(TARGET_OBJECT_SUFFIX);
        break;
      case 's':
        // Only a mark is set; the search takes place in end_going_arg, when the whole name is
        // known.
        this_is_library_file = 1;
        break;
      case 'T':
        this_is_linker_script = 1;
        break;
      case 'V':
        if (outfiles != nullptr)
          outfiles[input_file_number] = nullptr;
        break;
      case 'w':
        this_is_output_file = 1;
        break;
      case 'W': {
        // The number of words before and after shows whether the braces produced any. The open
        // word is ended first, so that it is counted too.
        unsigned cur_index = VEC_length(argbuf);
        if (*p != '{')
          fatal_error("spec %qs has invalid %<%%W%c%>", spec, *p);
        p = handle_braces(p + 1);
        if (p == nullptr)
          return -1;
        end_going_arg();
        // The last word it produced goes if the compilation fails.
        if (VEC_length(argbuf) != cur_index)
          record_temp_file(argbuf->vec[argbuf->num - 1], 0, 1);
        break;
      }
      case 'x': {
        if (*p != '{')
          fatal_error("spec %qs has invalid %<%%x%c%>", spec, *p);
        const char *start = p + 1;
        const char *close = std::strchr(start, '}');
        const char *end = close != nullptr ? close : start + std::strlen(start);
        std::string option(start, static_cast<size_t>(end - start));
        p = close != nullptr ? close + 1 : end;
        for (unsigned ix = 0; ix < VEC_length(linker_options); ix++)
          if (option == linker_options->vec[ix])
            return 0;
        add_linker_option(option.c_str(), static_cast<int>(option.size()));
        break;
      }
      case 'X':
        do_specs_vec(linker_options);
        break;
      case 'Y':
        do_specs_vec(assembler_options);
        break;
      case 'Z':
        do_specs_vec(preprocessor_options);
        break;
      case '1':
      case '2':
      case 'a':
      case 'A':
      case 'l':
      case 'L':
      case 'G':
      case 'S':
      case 'E': {
        const char *name = c == '1'   ? "brask"
                           : c == '2' ? "trovel"
                           : c == 'a' ? "asm"
                           : c == 'A' ? "asm_final"
                           : c == 'l' ? "link"
                           : c == 'L' ? "lib"
                           : c == 'G' ? "libxqr"
                           : c == 'S' ? "startfile"
                                      : "endfile";
        // A nonzero value goes straight up, so a failed command inside a named spec stops the
        // specs around it.
        int value = do_spec_1(named(name), 0, nullptr);
        if (value != 0)
          return value;
        break;
      }
      case 'C': {
        // The entry for the current input may bring its own preprocessor options; without one the
        // spec named "pqz" applies.
        const char *cpp = input_file_compiler != nullptr && input_file_compiler->cpp_spec != nullptr
                              ? input_file_compiler->cpp_spec
                              : named("pqz");
        int value = do_spec_1(cpp, 0, nullptr);
        if (value != 0)
          return value;
        break;
      }
      case 'R':
        if (target_system_root != nullptr) {
          word += target_system_root;
          if (target_sysroot_suffix != nullptr)
            word += target_sysroot_suffix;
        }
        break;
      case ':':
        p = handle_spec_function(p);
        if (p == nullptr)
          return -1;
        break;
      case '%':
        append("%");
        break;
      case '.': {
        size_t len = 0;
        while (p[len] != '\0' && p[len] != ' ' && p[len] != '%')
          len++;
        // Starting one character back includes the dot: "%.d" stores ".d".
        suffix_subst = keep(std::string(p - 1, len + 1));
        p += len;
        break;
      }
      case '<': {
        size_t len = 0;
        while (p[len] != '\0' && p[len] != ' ' && p[len] != '\t')
          len++;
        // "%<foo" drops that exact switch, "%<foo*" those beginning with "foo". give_switch then
        // passes nothing for them, and setting validated keeps them from being reported as
        // unrecognised. do_self_spec makes the removal permanent.
        bool have_wildcard = len > 0 && p[len - 1] == '*';
        size_t match_len = len - (have_wildcard ? 1 : 0);
        for (int i = 0; i < n_switches; i++)
          if (std::strncmp(switches[i].part1, p, match_len) == 0 &&
              (have_wildcard || switches[i].part1[len] == '\0')) {
            switches[i].live_cond |= SWITCH_IGNORE;
            switches[i].validated = 1;
          }
        p += len;
        break;
      }
      case '*':
        // The matched text is inserted literally and ends its word, so characters after "%*" in
        // the body begin another one.
        if (soft_matched_part != nullptr) {
          do_spec_1(soft_matched_part, 1, nullptr);
          do_spec_1(" ", 0, nullptr);
        } else {
          error("spec failure: %<%%*%> has not been initialized by pattern match");
        }
        break;
      case '[':
      case '(': {
        if (c == '[')
          warning(0, "use of obsolete %%[ operator in specs");
        const char *name = p;
        while (*p != '\0' && *p != ')' && *p != ']')
          p++;
        std::string n(name, static_cast<size_t>(p - name));
        const char **slot = lookup_spec(n.c_str());
        if (slot != nullptr) {
          // A copy is expanded, not the slot, because %:include can read further specs while this
          // text is still in use. An unknown name expands to nothing, and either kind of closing
          // bracket ends it.
          std::string text = c == '(' ? std::string(*slot) : obsolete_rewrite(*slot);
          int value = do_spec_1(keep(text), 0, nullptr);
          if (value != 0)
            return value;
        }
        if (*p != '\0')
          p++;
        break;
      }
      case '{':
        p = handle_braces(p);
        if (p == nullptr)
          return -1;
        break;
      default:
        error("spec failure: unrecognized spec option %qc", c);
        break;
      }
      break;

    case '\\':
      // The next character is ordinary; a final backslash stands alone.
      c = *p;
      if (c == '\0')
        break;
      p++;
      [[fallthrough]];
    default:
      word += static_cast<char>(c);
      arg_going = 1;
      break;
    }
  }
  // Ends the word produced for a spec function, both for its arguments and for its result. In
  // other cases the word stays open, so that text after "%(name)" can continue it.
  if (processing_spec_function > 0)
    end_going_arg();
  return 0;
}

// Adds the switch and its arguments as separate words. OMIT_FIRST_WORD leaves out the name when a
// "%*" body has already written it in another form.
void give_switch(int switchnum, int omit_first_word) {
  if ((switches[switchnum].live_cond & SWITCH_IGNORE) != 0)
    return;
  if (!omit_first_word) {
    do_spec_1("-", 0, nullptr);
    do_spec_1(switches[switchnum].part1, 1, nullptr);
  }
  for (const char **p = switches[switchnum].args; p != nullptr && *p != nullptr; p++) {
    const char *arg = *p;
    do_spec_1(" ", 0, nullptr);
    if (suffix_subst != nullptr) {
      // The argument's last suffix gives way to the substitute.
      std::string a = arg;
      size_t slash = a.rfind('/');
      size_t dot = a.rfind('.');
      // A dot in a directory name does not count. With ".d" as the substitute, "out/a.b" gives
      // "out/a.d" and "x.y/a" gives "x.y/a.d".
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        a.resize(dot);
      do_spec_1(keep(a), 1, nullptr);
      do_spec_1(suffix_subst, 1, nullptr);
    } else {
      do_spec_1(arg, 1, nullptr);
    }
  }
  do_spec_1(" ", 0, nullptr);
  switches[switchnum].validated = 1;
}

// Tells whether a switch still counts, given the ones after it. The verdict is stored in
// live_cond, so the search through later switches is made once. PREFIX_LENGTH is the length of the
// fixed part of a starred pattern, or -1 for a full match.
int check_live_switch(int switchnum, int prefix_length) {
  const char *name = switches[switchnum].part1;
  unsigned cond = switches[switchnum].live_cond;
  if (cond != 0)
    return (cond & SWITCH_LIVE) != 0 && (cond & SWITCH_FALSE) == 0 && (cond & SWITCH_IGNORE_PERMANENTLY) == 0;
  // {X*} with at most one letter: a negating switch would always match.
  if (prefix_length >= 0 && prefix_length <= 1)
    return 1;
  auto dead = [&]() {
    // A superseded switch is marked as validated too; being overridden does not make it unknown.
    switches[switchnum].validated = 1;
    switches[switchnum].live_cond = SWITCH_FALSE;
    return 0;
  };
  switch (*name) {
  case 'O':
    // The last -O switch wins: with "-O1 -O2", the first is dead.
    for (int i = switchnum + 1; i < n_switches; i++)
      if (switches[i].part1[0] == 'O')
        return dead();
    break;
  case 'W':
  case 'f':
  case 'm':
    // An opposite form later on the command line overrides this one. For "fno-x" the text from
    // position 4, "x", is compared with the later name behind its first letter, so "-fno-x -fx"
    // leaves just -fx alive. The other branch does the reverse.
    if (std::strncmp(name + 1, "no-", 3) == 0) {
      for (int i = switchnum + 1; i < n_switches; i++)
        if (switches[i].part1[0] == name[0] && std::strcmp(&switches[i].part1[1], &name[4]) == 0)
          return dead();
    } else {
      for (int i = switchnum + 1; i < n_switches; i++)
        if (switches[i].part1[0] == name[0] && std::strncmp(&switches[i].part1[1], "no-", 3) == 0 &&
            std::strcmp(&switches[i].part1[4], &name[1]) == 0)
          return dead();
    }
    break;
  default:
    break;
  }
  switches[switchnum].live_cond |= SWITCH_LIVE;
  return 1;
}

// Marks every switch that some spec's patterns name, so that only the
// others are reported as unrecognised.
void validate_all_switches() {
  // After a brace the scan goes on inside it instead of behind it. Inner patterns may therefore be
  // visited twice, which merely sets validated to 1 again.
  auto scan = [](const char *p) {
    if (p == nullptr)
      return;
    char c;
    while ((c = *p++) != '\0')
      if (c == '%' && (*p == '{' || *p == '<' || (*p == 'W' && *++p == '{')))
        validate_switches(p + 1);
  };
  for (int i = 0; i < n_compilers; i++) {
    scan(compilers[i].spec);
    scan(compilers[i].cpp_spec);
  }
  for (spec_entry *sl = specs; sl != nullptr; sl = sl->next)
    scan(*sl->ptr_spec);
  scan(link_command_spec);
}

// Follows the pattern syntax of handle_braces without expanding or choosing: all branches are
// visited, and negated atoms count as well. START points behind the "{" or "<", and the result is
// where the caller resumes. It calls itself for nested patterns, hence the nesting guard.
const char *validate_switches(const char *start) {
  spec_nesting nested(start);
  if (nested.over != nullptr)
    fatal_error(nested.over, spec_lead(start).c_str());
  const char *p = start;
  auto skip_white = [&]() {
    while (*p == ' ' || *p == '\t')
      p++;
  };
  for (;;) {
    bool suffix = false, starred = false;
    skip_white();
    if (*p == '!')
      p++;
    skip_white();
    if (*p == '.' || *p == ',') {
      suffix = true;
      p++;
    }
    const char *atom = p;
    while (is_atom_char(*p))
      p++;
    size_t len = static_cast<size_t>(p - atom);
    if (*p == '*') {
      starred = true;
      p++;
    }
    skip_white();
    // Atoms marked with "." or "," name suffixes or input types, not switches.
    if (!suffix)
      for (int i = 0; i < n_switches; i++)
        if (std::strncmp(switches[i].part1, atom, len) == 0 && (starred || switches[i].part1[len] == '\0'))
          switches[i].validated = 1;
    if (*p != '\0')
      p++;
    if (*p != '\0' && (p[-1] == '|' || p[-1] == '&'))
      continue;
    if (*p != '\0' && p[-1] == ':') {
      // The body is searched for inner patterns up to the ";" or "}" that ends it; inner braces
      // are consumed by the recursive call, so their closing brace is not mistaken for this one.
      while (*p != '\0' && *p != ';' && *p != '}') {
        if (*p == '%') {
          p++;
          if (*p == '{' || *p == '<')
            p = validate_switches(p + 1);
          else if (p[0] == 'W' && p[1] == '{')
            p = validate_switches(p + 2);
        } else {
          p++;
        }
      }
      if (*p != '\0')
        p++;
      if (*p != '\0' && p[-1] == ';')
        continue;
    }
    return p;
  }
}

// Expands SPEC for its effect on the command line: the words it yields are decoded like options
// the user typed and join the switches table. No command is run for the text after its last
// newline.
void do_self_spec(const char *spec) {
  do_spec_2(spec);
  do_spec_1(" ", 0, nullptr);
  // What %< removed here stays out of every later expansion.
  for (int i = 0; i < n_switches; i++)
    if ((switches[i].live_cond & SWITCH_IGNORE) != 0)
      switches[i].live_cond |= SWITCH_IGNORE_PERMANENTLY;
  if (VEC_length(argbuf) == 0)
    return;
  // The empty first word takes the place of the program name, which is why the loop over the
  // decoded options starts at 1.
  std::vector<const char *> words = {""};
  for (unsigned i = 0; i < VEC_length(argbuf); i++)
    words.push_back(argbuf->vec[i]);
  words.push_back(nullptr);
  cl_decoded_option *decoded;
  unsigned int count;
  decode_cmdline_options_to_array(static_cast<unsigned>(words.size() - 1), words.data(), CL_DRIVER, &decoded, &count);
  // The switches made from them refer to their texts for the whole run.
  static auto *kept_options = new std::vector<cl_decoded_option *>;
  kept_options->push_back(decoded);
  cl_option_handlers handlers;
  set_option_handlers(&handlers);
  for (unsigned j = 1; j < count; j++) {
    switch (decoded[j].opt_index) {
    // A spec may add options but no input files, so a word without a leading dash ends the run.
    case OPT_SPECIAL_input_file:
      if (std::strcmp(decoded[j].arg, "-") != 0)
        fatal_error("switch %qs does not start with %<-%>", decoded[j].arg);
      fatal_error("spec-generated switch is just %<-%>");
    case OPT_fcompare_debug_second:
    case OPT_fcompare_debug:
    case OPT_fcompare_debug_eq:
    case OPT_o:
      // These options are recorded as switches directly and do not pass through the option
      // handlers. The first canonical element is the name and the rest are its arguments, hence
      // the count minus one.
      save_switch(decoded[j].canonical_option[0], decoded[j].canonical_option_num_elements - 1,
                  &decoded[j].canonical_option[1], false);
      break;
    default:
      read_cmdline_option(&global_options, &global_options_set, &decoded[j], UNKNOWN_LOCATION, CL_DRIVER,
                          &handlers, global_dc);
      break;
    }
  }
  // Makes room for one more entry, whose null name terminates the table behind the last switch.
  alloc_switch();
  switches[n_switches].part1 = nullptr;
}
