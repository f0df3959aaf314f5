// Command-line completion: which command is being typed, which completer
// applies, and which characters separate words.
#include "kvt/completer.h"

#include <readline/readline.h>
#include <cctype>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/source/symsearch.h"
#include "kvt/value/kvttypes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static const char kvt_completer_command_word_break_characters[] =
    " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,";
static const char kvt_completer_file_name_break_characters[] = " \t\n*|\"';:?><";
static const char kvt_completer_quote_characters[] = "'";

const char *get_kvt_completer_quote_characters(void) { return kvt_completer_quote_characters; }

static void set_word_break(const char *chars) { rl_completer_word_break_characters = chars; }

// The current language's word-break characters.
static const char *language_word_break_characters(void) {
  if (current_language != nullptr && current_language->la_word_break_characters != nullptr)
    return current_language->la_word_break_characters();
  return default_word_break_characters();
}

char **noop_completer(cmd_list_element *, char *, char *) { return nullptr; }

char **filename_completer(cmd_list_element *, char *text, char *word) {
  int subsequent_name;
  char **return_val;
  int return_val_used;
  int return_val_alloced;

  return_val_used = 0;
  return_val_alloced = 1;
  return_val = static_cast<char **>(xmalloc(return_val_alloced * sizeof(char *)));

  subsequent_name = 0;
  while (1) {
    char *p, *q;
    p = rl_filename_completion_function(text, subsequent_name);
    if (return_val_used >= return_val_alloced) {
      return_val_alloced *= 2;
      return_val =
          static_cast<char **>(xrealloc(return_val, return_val_alloced * sizeof(char *)));
    }
    if (p == nullptr) {
      return_val[return_val_used++] = p;
      break;
    }
    subsequent_name = 1;
    // Backup files are never offered.
    if (p[strlen(p) - 1] == '~') {
      free(p);
      continue;
    }
    if (word == text)
      q = xstrdup(p);
    else if (word > text) {
      q = xstrdup(p + (word - text));
    } else {
      q = static_cast<char *>(xmalloc(strlen(p) + (text - word) + 5));
      strncpy(q, word, text - word);
      q[text - word] = '\0';
      strcat(q, p);
    }
    return_val[return_val_used++] = q;
    free(p);
  }
  return return_val;
}

static size_t completion_count(char **list) {
  size_t n = 0;
  while (list != nullptr && list[n] != nullptr)
    n++;
  return n;
}

// Locations: symbols of a file after "FILE:", else symbols and source files.
char **location_completer(cmd_list_element *, char *text, char *word) {
  char *colon = nullptr;
  char *symbol_start = text;
  const char *breaks = language_word_break_characters();
  char *p;
  for (p = text; *p != '\0'; ++p) {
    if (*p == '\\' && p[1] == '\'')
      p++;
    else if (*p == '\'' || *p == '"') {
      char quote = *p;
      for (++p; *p != '\0' && *p != quote; ++p)
        if (*p == '\\' && p[1] == quote)
          p++;
      if (*p == '\0')
        break;
    } else if (*p == ':' && colon == nullptr) {
      colon = p;
      symbol_start = p + 1;
    } else if (strchr(breaks, *p) != nullptr)
      symbol_start = p + 1;
  }
  char *quoted_text = text;
  if (*quoted_text == '\'' || *quoted_text == '"')
    quoted_text++;

  char **list = nullptr, **files = nullptr;
  if (colon != nullptr) {
    std::string file(quoted_text, colon > quoted_text ? colon : quoted_text);
    while (!file.empty() && (file.back() == ':' || file.back() == '\'' || file.back() == '"'))
      file.pop_back();
    list = make_file_symbol_completion_list(symbol_start, word, file.data());
  } else {
    list = make_symbol_completion_list(symbol_start, word);
    if (strpbrk(text, kvt_completer_file_name_break_characters) == nullptr)
      files = make_source_files_completion_list(text, text);
  }
  size_t nsym = completion_count(list), nfiles = completion_count(files);
  if (nfiles != 0) {
    // File names are relative to WORD.
    for (size_t i = 0; i < nfiles; i++) {
      char *f = files[i];
      if (word > text && strlen(f) >= static_cast<size_t>(word - text)) {
        char *cut = xstrdup(f + (word - text));
        xfree(f);
        files[i] = cut;
      }
    }
    if (nsym == 0) {
      xfree(list);
      return files;
    }
    list = static_cast<char **>(xrealloc(list, (nsym + nfiles + 1) * sizeof(char *)));
    memcpy(list + nsym, files, (nfiles + 1) * sizeof(char *));
    xfree(files);
    return list;
  }
  xfree(files);
  if (nsym == 0) {
    xfree(list);
    // The whole text as given, quote and all.
    list = make_symbol_completion_list(text, word);
  }
  return list;
}
// The members of TYPE (typedefs stripped) that begin with NAME, in
// declaration order, base classes' members first, then the methods from the
// last to the first; each appended to OUT as many times as it occurs.
static void add_struct_fields(type *t, const char *name, size_t namelen,
                              std::vector<std::string> &out) {
  t = check_typedef(t);
  int nbases = TYPE_N_BASECLASSES(t);
  for (int i = 0; i < TYPE_NFIELDS(t); ++i) {
    if (i < nbases)
      add_struct_fields(TYPE_BASECLASS(t, i), name, namelen, out);
    else if (TYPE_FIELD_NAME(t, i) != nullptr && TYPE_FIELD_NAME(t, i)[0] != '\0') {
      if (strncmp(TYPE_FIELD_NAME(t, i), name, namelen) == 0)
        out.emplace_back(TYPE_FIELD_NAME(t, i));
    } else if (TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_UNION)
      add_struct_fields(TYPE_FIELD_TYPE(t, i), name, namelen, out);
  }
  for (int j = TYPE_NFN_FIELDS(t) - 1; j >= 0; --j) {
    const char *fname = TYPE_FN_FIELDLIST_NAME(t, j);
    if (fname == nullptr || strncmp(fname, name, namelen) != 0)
      continue;
    // A constructor is named like its class.
    if (TYPE_NAME(t) != nullptr && strcmp(fname, TYPE_NAME(t)) == 0)
      continue;
    out.emplace_back(fname);
  }
}

// Expressions: members after "." or "->", else as a location.
char **expression_completer(cmd_list_element *ignore, char *text, char *word) {
  char *fieldname = nullptr;
  type *t = nullptr;
  // A text that does not parse has nothing to complete.
  kvt_exception e = kvt_catch(uiout, mask_error, [&] { t = parse_field_expression(text, &fieldname); });
  if (e.reason < 0) {
    xfree(fieldname);
    char **none = static_cast<char **>(xmalloc(sizeof(char *)));
    none[0] = nullptr;
    return none;
  }
  if (fieldname != nullptr && t != nullptr) {
    for (;;) {
      t = check_typedef(t);
      if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
        break;
      t = TYPE_TARGET_TYPE(t);
    }
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
      std::vector<std::string> names;
      add_struct_fields(t, fieldname, strlen(fieldname), names);
      xfree(fieldname);
      char **list = static_cast<char **>(xmalloc((names.size() + 1) * sizeof(char *)));
      for (size_t i = 0; i < names.size(); ++i)
        list[i] = xstrdup(names[i].c_str());
      list[names.size()] = nullptr;
      return list;
    }
  }
  xfree(fieldname);
  // Not a member: the location completer sees the word after the last blank.
  char *p = word;
  while (p > text && p[-1] != ' ' && p[-1] != '\t')
    p--;
  return location_completer(ignore, p, word);
}

enum complete_line_internal_reason { handle_brkchars, handle_completions, handle_help };

static char **complete_line_internal(const char *text, char *line_buffer, int point,
                                     enum complete_line_internal_reason reason) {
  char **list = nullptr;
  char *tmp_command, *p;
  cmd_list_element *c, *result_list;

  set_word_break(language_word_break_characters());

  tmp_command = static_cast<char *>(alloca(point + 1));
  p = tmp_command;
  strncpy(tmp_command, line_buffer, point);
  tmp_command[point] = '\0';
  char *word = tmp_command + point - strlen(text);

  if (point == 0) {
    c = CMD_LIST_AMBIGUOUS;
    result_list = nullptr;
  } else
    c = lookup_cmd_1(&p, cmdlist, &result_list, 1);

  while (*p == ' ' || *p == '\t')
    p++;

  if (!c) {
    list = nullptr;
  } else if (c == CMD_LIST_AMBIGUOUS) {
    char *q = p;
    while (*q && (isalnum((unsigned char)*q) || *q == '-' || *q == '_'))
      ++q;
    if (q != tmp_command + point) {
      list = nullptr;
    } else {
      if (reason != handle_brkchars)
        list = complete_on_cmdlist(result_list ? *result_list->prefixlist : cmdlist, p, word);
      set_word_break(kvt_completer_command_word_break_characters);
    }
  } else {
    if (p == tmp_command + point) {
      if (p[-1] == ' ' || p[-1] == '\t') {
        if (c->prefixlist) {
          if (reason != handle_brkchars)
            list = complete_on_cmdlist(*c->prefixlist, p, word);
          set_word_break(kvt_completer_command_word_break_characters);
        } else if (reason == handle_help)
          list = nullptr;
        else if (cmd_enums(c)) {
          if (reason != handle_brkchars)
            list = complete_on_enum(c->enums, p, word);
          set_word_break(kvt_completer_command_word_break_characters);
        } else {
          if (c->completer == filename_completer) {
            for (p = word; p > tmp_command && strchr(kvt_completer_file_name_break_characters, p[-1]) == nullptr; p--)
              ;
            set_word_break(kvt_completer_file_name_break_characters);
          } else if (c->completer == location_completer) {
            for (p = word; p > tmp_command && p[-1] != ' ' && p[-1] != '\t'; p--)
              ;
          }
          if (reason != handle_brkchars && c->completer != nullptr)
            list = (*c->completer)(c, p, word);
        }
      } else {
        // The command word is still being typed.
        char *q = p;
        while (q > tmp_command) {
          if (isalnum((unsigned char)q[-1]) || q[-1] == '-' || q[-1] == '_')
            --q;
          else
            break;
        }
        if (reason != handle_brkchars)
          list = complete_on_cmdlist(result_list, q, word);
        set_word_break(kvt_completer_command_word_break_characters);
      }
    } else if (reason == handle_help)
      list = nullptr;
    else {
      if (c->prefixlist && !c->allow_unknown) {
        list = nullptr;
      } else if (cmd_enums(c)) {
        if (reason != handle_brkchars)
          list = complete_on_enum(c->enums, p, word);
      } else {
        if (c->completer == filename_completer) {
          p = word;
          while (p > tmp_command && strchr(kvt_completer_file_name_break_characters, p[-1]) == nullptr)
            --p;
          set_word_break(kvt_completer_file_name_break_characters);
        } else if (c->completer == location_completer) {
          for (p = word; p > tmp_command && p[-1] != ' ' && p[-1] != '\t'; p--)
            ;
        }
        if (reason != handle_brkchars && c->completer != nullptr)
          list = (*c->completer)(c, p, word);
      }
    }
  }
  return list;
}

char **complete_line(const char *text, char *line_buffer, int point) {
  return complete_line_internal(text, line_buffer, point, handle_completions);
}

char **command_completer(cmd_list_element *, char *text, char *word) {
  return complete_line_internal(word, text, strlen(text), handle_help);
}

char *kvt_completion_word_break_characters(void) {
  // Only the word-break set is wanted here: the word is taken at the cursor.
  char **list = complete_line_internal("", rl_line_buffer, rl_point, handle_brkchars);
  kvt_assert(list == NULL);
  return const_cast<char *>(rl_completer_word_break_characters);
}

char *readline_line_completion_function(const char *text, int matches) {
  static char **list = nullptr;
  static int index;
  char *output = nullptr;

  if (matches == 0) {
    // The editor took the texts of the previous list; only the array is
    // ours.
    if (list)
      xfree(list);
    index = 0;
    list = complete_line(text, rl_line_buffer, rl_point);
  }
  if (list) {
    output = list[index];
    if (output)
      index++;
  }
  return output;
}

char *skip_quoted_chars(char *str, const char *quotechars, const char *breakchars) {
  char quote_char = '\0';
  char *scan;
  if (quotechars == nullptr)
    quotechars = kvt_completer_quote_characters;
  if (breakchars == nullptr)
    breakchars = language_word_break_characters();
  for (scan = str; *scan != '\0'; scan++) {
    if (quote_char != '\0') {
      if (*scan == quote_char) {
        scan++;
        break;
      }
    } else if (strchr(quotechars, *scan))
      quote_char = *scan;
    else if (strchr(breakchars, *scan))
      break;
  }
  return scan;
}

char *skip_quoted(char *str) { return skip_quoted_chars(str, nullptr, nullptr); }

// A list of symbols holds each name about twice (as a symbol and as a
// minimal symbol) and most names share their first letters: each text is
// keyed by its first sixteen bytes as two numbers, the repeated ones are
// found through a table of those keys before the sort, and the pointers
// are followed only on a tie of keys.
size_t sort_unique_completions(char **list, size_t n) {
  struct keyed {
    uint64_t hi, lo;
    char *text;
  };
  auto big_endian = [](const unsigned char *b) {
    uint64_t v;
    memcpy(&v, b, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
      v = __builtin_bswap64(v);
    return v;
  };
  std::vector<keyed> items(n);
  for (size_t i = 0; i < n; i++) {
    unsigned char bytes[16] = {};
    memcpy(bytes, list[i], strnlen(list[i], sizeof bytes));
    items[i] = {big_endian(bytes), big_endian(bytes + 8), list[i]};
  }
  // The lowest byte of the second number is zero only for a text shorter
  // than sixteen bytes, which the numbers then hold whole.
  auto compare = [](const keyed &a, const keyed &b) {
    if (a.hi != b.hi)
      return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
      return a.lo < b.lo ? -1 : 1;
    if ((a.lo & 0xff) == 0)
      return 0;
    return strcmp(a.text + 16, b.text + 16);
  };

  // Every bit of a key moves the slot; names differ in their last bytes.
  auto mix = [](uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
  };
  // Repeats go before the sort, through a table whose slots hold an item's
  // index plus one (zero: free); a list too long for those numbers only
  // loses them after the sort.
  size_t kept = n;
  if (n < UINT32_MAX / 2) {
    size_t size = 16;
    while (size < 2 * n)
      size *= 2;
    std::vector<uint32_t> slots(size);
    kept = 0;
    for (size_t i = 0; i < n; i++) {
      size_t s = static_cast<size_t>(mix(items[i].hi ^ mix(items[i].lo))) & (size - 1);
      while (slots[s] != 0 && compare(items[slots[s] - 1], items[i]) != 0)
        s = (s + 1) & (size - 1);
      if (slots[s] != 0) {
        xfree(items[i].text);
        continue;
      }
      items[kept] = items[i];
      slots[s] = static_cast<uint32_t>(++kept);
    }
    items.resize(kept);
  }
  std::sort(items.begin(), items.end(),
            [&](const keyed &a, const keyed &b) { return compare(a, b) < 0; });
  size_t unique = 0;
  for (size_t i = 0; i < kept; i++) {
    if (unique != 0 && compare(items[i], items[unique - 1]) == 0) {
      xfree(items[i].text);
      continue;
    }
    list[unique++] = items[i].text;
    items[unique - 1] = items[i];
  }
  return unique;
}
