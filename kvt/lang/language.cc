// The language registry, the current language and the check settings.
#include "kvt/lang/language.h"
#include "kvt/symtab/symfile.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/setting-rows.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "libmerrow/demangle.h"
#include "kvt/value/value.h"

// Each mode says who owns the matching check or case setting below: under auto the current
// language supplies it, under manual the user does. The settings hold the value in effect in both
// cases.
enum range_mode_kind range_mode = range_mode_auto;
enum type_mode_kind type_mode = type_mode_auto;
enum case_mode_kind case_mode = case_mode_auto;
enum language_mode_kind language_mode = language_mode_auto;
enum range_check_kind range_check = range_check_off;
enum type_check_kind type_check = type_check_off;
enum case_sensitivity_kind case_sensitivity = case_sensitive_on;

// The current language is null until _initialize_language runs, so a few functions below test for
// that. The expected language is the one last reported or accepted; a difference between the two
// means a change not yet announced.
const language_defn *current_language;
const language_defn *expected_language;
const char lang_frame_mismatch_warn[] = "Warning: the current language does not match this frame.";

// Entries stay in order of registration, and searches by number or name take the first match. The
// names repeat the same order and end in a null pointer for the set command.
static std::vector<const language_defn *> languages;
static std::vector<const char *> language_names;

// The values the set commands store.
static const char *language;
// These variables hide the type names "type" and "language", which is why the code below has to
// write "struct type" and "enum language" in full.
static const char *type;
static const char *range;
static const char *case_sensitive;

static const char *const type_or_range_names[] = {"on", "off", "warn", "auto", nullptr};
static const char *const case_sensitive_names[] = {"on", "off", "auto", nullptr};

// The key under which each architecture keeps its table of primitive types; set in
// _initialize_language.
static struct kvtarch_data *language_kvtarch_data;
// A const object at namespace scope is local to its file unless declared extern, so these lines
// give the three records external linkage.
extern const language_defn unknown_language_defn;
extern const language_defn auto_language_defn;
extern const language_defn local_language_defn;

static void set_type_range_case(void);

// ---- The language setting ----

static void show_language_command(ui_file *file, int, cmd_list_element *, const char *) {
  // The file argument is not used and output goes to kvt_stdout, so language_info can pass null
  // for it.
  if (language_mode == language_mode_auto)
    fprintf_filtered(kvt_stdout, _("The current source language is \"auto; currently %s\".\n"),
                     current_language->la_name);
  else
    fprintf_filtered(kvt_stdout, _("The current source language is \"%s\".\n"),
                     current_language->la_name);
  (void)file;
  // In auto mode the language follows the frame, so a mismatch is reported only when the user
  // chose the language. A frame of unknown language gives nothing to compare.
  if (language_mode == language_mode_manual) {
    enum language flang = static_cast<enum language>(get_frame_language());
    if (flang != language_unknown && flang != current_language->la_language)
      printf_filtered("%s\n", lang_frame_mismatch_warn);
  }
}

static void set_language_command(char *, int, cmd_list_element *) {
  // The set command has already stored the chosen word in the language variable; this loop finds
  // the record that goes with it.
  for (const language_defn *lang : languages) {
    if (strcmp(lang->la_name, language) != 0)
      continue;
    // Both "auto" and "local" carry the number language_auto, so either word takes this branch.
    if (lang->la_language == language_auto) {
      // Follow the frame, or the program's main source file.
      language_mode = language_mode_auto;
      enum language flang = static_cast<enum language>(get_frame_language());
      if (flang != language_unknown)
        set_language(flang);
      else
        set_initial_language();
    } else {
      language_mode = language_mode_manual;
      // The new language must be in place before the call below, which copies the defaults out of
      // current_language.
      current_language = lang;
      set_type_range_case();
    }
    // The user asked for this language, so it is not to be announced later as a change.
    expected_language = current_language;
    return;
  }
  // The command accepts only names taken from the registry, so arriving here means the two have
  // come apart.
  internal_error(__FILE__, __LINE__, "Couldn't find language `%s' in known languages list.",
                 language);
}

// ---- The check settings ----

static const char *check_word(int v) { return v == 0 ? "off" : v == 1 ? "warn" : "on"; }

// Under auto the value in effect is shown, and otherwise the word the user typed. The range and
// case versions below work the same way.
static void show_type_command(ui_file *, int, cmd_list_element *, const char *) {
  if (type_mode == type_mode_auto)
    printf_filtered(_("Type checking is \"auto; currently %s\".\n"), check_word(type_check));
  else
    printf_filtered(_("Type checking is \"%s\".\n"), type);
  // A manual setting outlives a change of language, so it can differ from what the new language
  // would choose.
  if (type_check != current_language->la_type_check)
    warning(_("the current type check setting does not match the language.\n"));
}

static void set_type_command(char *, int, cmd_list_element *) {
  if (strcmp(type, "on") == 0) {
    type_check = type_check_on;
    type_mode = type_mode_manual;
  } else if (strcmp(type, "warn") == 0) {
    type_check = type_check_warn;
    type_mode = type_mode_manual;
  } else if (strcmp(type, "off") == 0) {
    type_check = type_check_off;
    type_mode = type_mode_manual;
  } else if (strcmp(type, "auto") == 0) {
    // The mode has to change first, because set_type_range_case refreshes only the settings whose
    // mode is auto. The early return skips the mismatch test, as the setting has just been copied
    // from the language.
    type_mode = type_mode_auto;
    set_type_range_case();
    return;
  } else
    internal_error(__FILE__, __LINE__, _("Unrecognized type check setting: \"%s\""), type);
  if (type_check != current_language->la_type_check)
    warning(_("the current type check setting does not match the language.\n"));
}

static void show_range_command(ui_file *, int, cmd_list_element *, const char *) {
  if (range_mode == range_mode_auto)
    printf_filtered(_("Range checking is \"auto; currently %s\".\n"), check_word(range_check));
  else
    printf_filtered(_("Range checking is \"%s\".\n"), range);
  if (range_check != current_language->la_range_check)
    warning(_("the current range check setting does not match the language.\n"));
}

static void set_range_command(char *, int, cmd_list_element *) {
  if (strcmp(range, "on") == 0) {
    range_check = range_check_on;
    range_mode = range_mode_manual;
  } else if (strcmp(range, "warn") == 0) {
    range_check = range_check_warn;
    range_mode = range_mode_manual;
  } else if (strcmp(range, "off") == 0) {
    range_check = range_check_off;
    range_mode = range_mode_manual;
  } else if (strcmp(range, "auto") == 0) {
    // As with type checking, the mode comes before the refresh; otherwise the old manual value
    // would remain.
    range_mode = range_mode_auto;
    set_type_range_case();
    return;
  } else
    internal_error(__FILE__, __LINE__, _("Unrecognized range check setting: \"%s\""), range);
  if (range_check != current_language->la_range_check)
    warning(_("the current range check setting does not match the language.\n"));
}

static void show_case_command(ui_file *, int, cmd_list_element *, const char *) {
  // Case sensitivity has just two states and no "warn", so it does without check_word and has its
  // own list of accepted words.
  if (case_mode == case_mode_auto)
    printf_filtered(_("Case sensitivity in name search is \"auto; currently %s\".\n"),
                    case_sensitivity == case_sensitive_on ? "on" : "off");
  else
    printf_filtered(_("Case sensitivity in name search is \"%s\".\n"), case_sensitive);
  if (case_sensitivity != current_language->la_case_sensitivity)
    warning(_("the current case sensitivity setting does not match the language.\n"));
}

static void set_case_command(char *, int, cmd_list_element *) {
  if (strcmp(case_sensitive, "on") == 0) {
    case_sensitivity = case_sensitive_on;
    case_mode = case_mode_manual;
  } else if (strcmp(case_sensitive, "off") == 0) {
    case_sensitivity = case_sensitive_off;
    case_mode = case_mode_manual;
  } else if (strcmp(case_sensitive, "auto") == 0) {
    case_mode = case_mode_auto;
    set_type_range_case();
    return;
  } else
    internal_error(__FILE__, __LINE__, _("Unrecognized case-sensitive setting: \"%s\""),
                   case_sensitive);
  // Reached only after a manual "on" or "off". The setting is kept even when it goes against the
  // language, and the user is merely told.
  if (case_sensitivity != current_language->la_case_sensitivity)
    warning(_("the current case sensitivity setting does not match the language.\n"));
}

// Brings the settings in line with the current language, leaving manual ones alone. It must run
// after each change of current_language, or the auto settings would still be those of the previous
// language.
static void set_type_range_case(void) {
  if (range_mode == range_mode_auto)
    range_check = current_language->la_range_check;
  if (type_mode == type_mode_auto)
    type_check = current_language->la_type_check;
  if (case_mode == case_mode_auto)
    case_sensitivity = current_language->la_case_sensitivity;
}

// Returns the language in force before the call, so that a caller can switch for a while and then
// restore it. A number that is not registered changes nothing and is not reported, and
// expected_language is left for the caller to deal with.
enum language set_language(enum language lang) {
  enum language prev = current_language != nullptr ? current_language->la_language
                                                    : language_unknown;
  for (const language_defn *l : languages)
    if (l->la_language == lang) {
      current_language = l;
      set_type_range_case();
      break;
    }
  return prev;
}

void language_info(int quietly) {
  // The quiet form speaks up only when the language has changed since the last report, and then
  // covers the language alone. The full form adds the type, range and case settings.
  if (quietly && expected_language == current_language)
    return;
  expected_language = current_language;
  // This line gives the word from the set command, for instance "auto"; the one after it gives the
  // language actually in use.
  printf_unfiltered(_("Current language:  %s\n"), language);
  show_language_command(nullptr, 1, nullptr, nullptr);
  if (!quietly) {
    printf_unfiltered(_("Type checking:     %s\n"), type);
    show_type_command(nullptr, 1, nullptr, nullptr);
    printf_unfiltered(_("Range checking:    %s\n"), range);
    show_range_command(nullptr, 1, nullptr, nullptr);
    printf_unfiltered(_("Case sensitivity:  %s\n"), case_sensitive);
    show_case_command(nullptr, 1, nullptr, nullptr);
  }
}

// CHECK uses the same numbers as check_word: 0 is off, 1 is warn and 2 is on. Even with checking
// off the message goes to kvt_stderr, but execution goes on.
static void vreport(int check, const char *fmt, va_list args) {
  switch (check) {
  case 0:
    vfprintf_filtered(kvt_stderr, fmt, args);
    fprintf_filtered(kvt_stderr, "\n");
    break;
  case 1:
    vwarning(fmt, args);
    break;
  case 2:
    // verror raises an error and does not come back, so no break is needed before the default
    // case.
    verror(fmt, args);
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }
}

// Returns to the caller when type checking is off or set to warn, so the caller must be able to
// carry on; with checking on it raises an error. range_error does the same with the range setting.
void type_error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(type_check, fmt, args);
  va_end(args);
}

void range_error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(range_check, fmt, args);
  va_end(args);
}

// ---- The registry ----

static void set_check(char *, int) {
  // Reached when "set check" is given without a subcommand: the help is listed and no setting
  // changes.
  printf_unfiltered(_("\"set check\" must be followed by the name of a check subcommand.\n"));
  help_list(setchecklist, "set check ", all_commands, kvt_stdout);
}

static void show_check(char *, int from_tty) { cmd_show_list(showchecklist, from_tty, ""); }

void add_language(const language_defn *lang) {
  // The magic number is the last member of the record, so an initializer with a member missing or
  // added tends to show up here rather than as a call through the wrong slot.
  if (lang->la_magic != LANG_MAGIC) {
    fprintf_unfiltered(kvt_stderr, "Magic number of %s language struct wrong\n", lang->la_name);
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  if (languages.capacity() == 0)
    languages.reserve(4);
  languages.push_back(lang);

  // The list is rebuilt from scratch because the previous call left a null at its end; a name
  // appended after that null would not be seen by a reader that stops there.
  language_names.clear();
  for (const language_defn *l : languages)
    language_names.push_back(l->la_name);
  language_names.push_back(nullptr);

  std::string doc = "Set the current source language.\n"
                    "The currently understood settings are:\n\n"
                    "local or auto    Automatic setting based on source file\n";
  for (const language_defn *l : languages) {
    // Entries numbered up to language_auto are placeholders. The fixed text above already covers
    // "local" and "auto", so they get no line of their own.
    if (l->la_language <= language_auto)
      continue;
    char line[128];
    // The name is padded to 16 columns and repeated with a capital: "java" yields "java", then the
    // padding, then "Use the Java language".
    snprintf(line, sizeof line, "%-16s Use the %c%s language\n", l->la_name,
             toupper(static_cast<unsigned char>(l->la_name[0])), l->la_name + 1);
    doc += line;
  }
  // Registered once; later languages update its help and its values, as
  // a replacement of the command would.
  static cmd_list_element *set_cmd_elt;
  static cmd_list_element *show_cmd_elt;
  if (set_cmd_elt == nullptr) {
    add_setshow_cmd_full("language", class_support, var_enum, &language, doc.c_str(),
                         _("Show the current source language."), nullptr, set_language_command,
                         show_language_command, &setlist, &showlist, &set_cmd_elt,
                         &show_cmd_elt);
  } else {
    // The local doc string ends with this call, so the command gets a heap copy of its own, after
    // its old text has been freed.
    xfree(const_cast<char *>(set_cmd_elt->doc));
    set_cmd_elt->doc = xstrdup(doc.c_str());
  }
  // Adding names may have moved the vector's storage, so both commands are given the new address
  // after every registration.
  set_cmd_elt->enums = language_names.data();
  show_cmd_elt->enums = language_names.data();
}

// Gives null for a language that has not been registered, so callers have to test the result.
const language_defn *language_def(enum language lang) {
  for (const language_defn *l : languages)
    if (l->la_language == lang)
      return l;
  return nullptr;
}

const char *language_str(enum language lang) {
  const language_defn *l = language_def(lang);
  return l != nullptr ? l->la_name : "Unknown";
}

// The name must match exactly, including case. Because "local" shares its number with "auto", it
// yields language_auto; a name not found yields language_unknown.
enum language language_enum(const char *str) {
  for (const language_defn *l : languages)
    if (strcmp(l->la_name, str) == 0)
      return l->la_language;
  return language_unknown;
}

// ---- Forwarders ----

CORE_ADDR skip_language_trampoline(frame_record *frame, CORE_ADDR pc) {
  // All registered languages are asked in turn, not just the current one, since code from several
  // languages can be in one program. The first non-zero address wins, and 0 means that no language
  // knows PC as a trampoline.
  for (const language_defn *l : languages)
    if (l->skip_trampoline != nullptr) {
      CORE_ADDR real_pc = l->skip_trampoline(frame, pc);
      if (real_pc != 0)
        return real_pc;
    }
  return 0;
}

// A null result covers three cases: no language given, a language without a demangler, or a
// demangler that returned null itself.
char *language_demangle(const language_defn *lang, const char *mangled, int options) {
  if (lang != nullptr && lang->la_demangle != nullptr)
    return lang->la_demangle(mangled, options);
  return nullptr;
}

char *language_class_name_from_physname(const language_defn *lang, const char *physname) {
  if (lang != nullptr && lang->la_class_name_from_physname != nullptr)
    return lang->la_class_name_from_physname(physname);
  return nullptr;
}

int language_pass_by_reference(struct type *t) {
  return current_language->la_pass_by_reference(t);
}

int value_true(value *val) { return !value_logical_not(val); }

// Looks at the type's own code without resolving typedefs, so a typedef of a pointer does not
// count.
int pointer_type(struct type *t) {
  return TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF;
}

struct type *lookup_transparent_type(const char *name) {
  return current_language->la_lookup_transparent_type(name);
}

// Before a language is set the answer is C's: C-style arrays here, and a lower bound of 0 for
// strings in the next function.
int current_language_c_style_arrays(void) {
  return current_language != nullptr ? current_language->c_style_arrays : 1;
}

int current_language_string_lower_bound(void) {
  return current_language != nullptr ? current_language->string_lower_bound : 0;
}

// ---- Shared slot implementations ----

const char *default_word_break_characters(void) { return " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-"; }

int default_pass_by_reference(struct type *) { return 0; }

// Prints the index in the current language's own notation, so element 3 of an array is introduced
// by "[3] = ".
void default_print_array_index(value *index_value, ui_file *stream,
                               const value_print_options *options) {
  fprintf_filtered(stream, "[");
  current_language->la_value_print(index_value, stream, options);
  fprintf_filtered(stream, "] = ");
}

// For languages that have no string reader of their own. error does not return, so the output
// arguments stay unset.
void default_get_string(value *, unsigned char **, int *, struct type **, const char **) {
  error(_("Getting a string is unsupported in this language."));
}

// A non-zero result is the yacc convention for a failed parse. Nothing can be parsed in a
// placeholder language.
static int unk_lang_parser(void) { return 1; }

static void unk_lang_error(const char *) {
  error(_("Attempted to parse an expression with unknown language"));
}

// This and the printing slots after it raise an error instead of guessing at a format. Since error
// does not return, those with a result need no return statement.
static void unk_lang_emit_char(int, struct type *, ui_file *, int) {
  error(_("internal error - unimplemented function unk_lang_emit_char called."));
}

static void unk_lang_printchar(int, struct type *, ui_file *) {
  error(_("internal error - unimplemented function unk_lang_printchar called."));
}

static void unk_lang_printstr(ui_file *, struct type *, const unsigned char *, unsigned int,
                              const char *, int, const value_print_options *) {
  error(_("internal error - unimplemented function unk_lang_printstr called."));
}

static void unk_lang_print_type(struct type *, const char *, ui_file *, int, int) {
  error(_("internal error - unimplemented function unk_lang_print_type called."));
}

static int unk_lang_val_print(struct type *, const unsigned char *, int, CORE_ADDR, ui_file *,
                              int, const value *, const value_print_options *) {
  error(_("internal error - unimplemented function unk_lang_val_print called."));
}

static int unk_lang_value_print(value *, ui_file *, const value_print_options *) {
  error(_("internal error - unimplemented function unk_lang_value_print called."));
}

// Zero says "not a trampoline", which makes skip_language_trampoline go on to the next language.
static CORE_ADDR unk_lang_trampoline(frame_record *, CORE_ADDR) { return 0; }

// Names can still be demangled by the C++ rules while no real language has been chosen.
static char *unk_lang_demangle(const char *mangled, int options) {
  return cplus_demangle(mangled, options);
}

static char *unk_lang_class_name(const char *) { return nullptr; }

// Exists to fit the slot's signature, which passes the domain as a plain int.
symbol *default_lookup_symbol_nonlocal(const char *name, const block *blk, int domain) {
  return basic_lookup_symbol_nonlocal(name, blk, static_cast<domain_enum>(domain));
}

// A table with nothing but its end marker, whose operator string is null.
static const op_print unk_op_print_tab[] = {{nullptr, OP_NULL, PREC_NULL, 0}};

// Copies TYPES into memory that belongs to the architecture, so nobody frees it separately. One
// slot more than the number of types is allocated: nine types take ten slots, the last being the
// null at which lookups stop.
struct type **primitive_type_vector(kvtarch *arch, std::span<struct type *const> types) {
  auto **v = static_cast<struct type **>(
      kvtarch_obstack_zalloc(arch, (types.size() + 1) * sizeof(struct type *)));
  std::copy(types.begin(), types.end(), v);
  v[types.size()] = nullptr;
  return v;
}

// The empty list still yields a vector holding just the null terminator, so a lookup by name finds
// nothing. With no symbol named for the boolean type, language_bool_type falls back to the
// built-in int.
static void unknown_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  *lai = {primitive_type_vector(arch, {}),
          builtin_type(arch)->builtin_char, nullptr, builtin_type(arch)->builtin_int};
}

// The initializers go by position and must keep the order of the members in language_defn. The
// three placeholders built from it differ in name and number alone.
#define PLACEHOLDER_LANGUAGE(NAME, NUMBER)                                                  \
  {NAME,                                                                                    \
   NUMBER,                                                                                  \
   range_check_off,                                                                         \
   type_check_off,                                                                          \
   case_sensitive_on,                                                                       \
   array_row_major,                                                                         \
   macro_expansion_no,                                                                      \
   &exp_descriptor_standard,                                                                \
   unk_lang_parser,                                                                         \
   unk_lang_error,                                                                          \
   null_post_parser,                                                                        \
   unk_lang_printchar,                                                                      \
   unk_lang_printstr,                                                                       \
   unk_lang_emit_char,                                                                      \
   unk_lang_print_type,                                                                     \
   default_print_typedef,                                                                   \
   unk_lang_val_print,                                                                      \
   unk_lang_value_print,                                                                    \
   unk_lang_trampoline,                                                                     \
   "this",                                                                                  \
   default_lookup_symbol_nonlocal,                                                              \
   basic_lookup_transparent_type,                                                           \
   unk_lang_demangle,                                                                       \
   unk_lang_class_name,                                                                     \
   unk_op_print_tab,                                                                        \
   1,                                                                                       \
   0,                                                                                       \
   default_word_break_characters,                                                           \
   default_make_symbol_completion_list,                                                     \
   unknown_language_arch_info,                                                              \
   default_print_array_index,                                                               \
   default_pass_by_reference,                                                               \
   default_get_string,                                                                      \
   LANG_MAGIC}

const language_defn unknown_language_defn = PLACEHOLDER_LANGUAGE("unknown", language_unknown);
const language_defn auto_language_defn = PLACEHOLDER_LANGUAGE("auto", language_auto);
const language_defn local_language_defn = PLACEHOLDER_LANGUAGE("local", language_auto);

// ---- Per-architecture primitive types ----

static void *language_kvtarch_post_init(kvtarch *arch) {
  // One zeroed slot per language number, filled for the languages registered when this runs. Slots
  // left at zero have a null vector, for which the lookup by name tests. "auto" and "local" share
  // a number and so write to the same slot.
  auto *l = static_cast<language_arch_info *>(
      kvtarch_obstack_zalloc(arch, sizeof(language_arch_info) * nr_languages));
  for (const language_defn *lang : languages)
    if (lang->la_language_arch_info != nullptr)
      lang->la_language_arch_info(arch, &l[lang->la_language]);
  return l;
}

static const language_arch_info *arch_info(const language_defn *la, kvtarch *arch) {
  auto *ld = static_cast<language_arch_info *>(kvtarch_data(arch, language_kvtarch_data));
  // A null language falls back to the slot for C.
  return &ld[la != nullptr ? la->la_language : language_c];
}

struct type *language_lookup_primitive_type_by_name(const language_defn *la, kvtarch *arch,
                                                    const char *name) {
  // Null means the current language here, so the fallback to C in arch_info applies only if that
  // is null as well.
  if (la == nullptr)
    la = current_language;
  const language_arch_info *ld = arch_info(la, arch);
  if (ld->primitive_type_vector == nullptr)
    return nullptr;
  // Nameless types are passed over, and names are compared with case. The walk relies on the null
  // entry that primitive_type_vector puts at the end.
  for (struct type **p = ld->primitive_type_vector; *p != nullptr; p++)
    if (TYPE_NAME(*p) != nullptr && strcmp(TYPE_NAME(*p), name) == 0)
      return *p;
  return nullptr;
}

struct type *language_string_char_type(const language_defn *la, kvtarch *arch) {
  return arch_info(la, arch)->string_char_type;
}

struct type *language_bool_type(const language_defn *la, kvtarch *arch) {
  const language_arch_info *ld = arch_info(la, arch);
  // A language may name a symbol for its boolean type. It is used only if the program defines it
  // and its type really is boolean; otherwise the language's default type is returned.
  if (ld->bool_type_symbol != nullptr) {
    symbol *sym = lookup_symbol(ld->bool_type_symbol, nullptr, VAR_DOMAIN, nullptr);
    if (sym != nullptr) {
      struct type *t = SYMBOL_TYPE(sym);
      if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_BOOL)
        return t;
    }
  }
  return ld->bool_type_default;
}

// ---- Start-up and the command loop ----

// The start-up's choice is not announced as a change.
void set_language_c(void) {
  set_language(language_c);
  expected_language = current_language;
}

int current_language_changed(void) { return current_language != expected_language; }

void check_frame_language_change(void) {
  // Kept between calls so that a mismatch is reported once rather than at each check. It is reset
  // only when a change of language has been announced in auto mode with verbose output on.
  static int warned;
  if (language_mode == language_mode_auto && info_verbose && current_language_changed()) {
    language_info(1);
    warned = 0;
  }
  // A frame that cannot be found or unwound has no language to compare.
  enum language flang = language_unknown;
  kvt_catch(uiout, mask_error, [&] {
    if (has_stack_frames())
      flang = static_cast<enum language>(get_frame_language());
  });
  // If the lookup above failed, flang is still language_unknown and no warning is given.
  if (!warned && flang != language_unknown && flang != current_language->la_language) {
    printf_filtered("%s\n", lang_frame_mismatch_warn);
    warned = 1;
  }
}

void _initialize_language(void) {
  // Supplies the key that arch_info needs. The callback is only registered here, and it reads the
  // language registry when it runs.
  language_kvtarch_data = kvtarch_data_register_post_init(language_kvtarch_post_init);

  // The prefix comes first because the "type" and "range" commands are added to the lists it is
  // set up with; "case-sensitive" goes straight under set and show.
  add_setshow_prefix_cmds("check", no_class, set_check, _("Set the status of the type/range checker."),
                          &setchecklist, "set check ", show_check,
                          _("Show the status of the type/range checker."), &showchecklist,
                          "show check ", {"c", "ch"});

  add_setshow_enum_cmd("type", class_support, type_or_range_names, &type,
                       _("Set type checking.  (on/warn/off/auto)"),
                       _("Show type checking.  (on/warn/off/auto)"), nullptr, set_type_command,
                       show_type_command, &setchecklist, &showchecklist);
  add_setshow_enum_cmd("range", class_support, type_or_range_names, &range,
                       _("Set range checking.  (on/warn/off/auto)"),
                       _("Show range checking.  (on/warn/off/auto)"), nullptr, set_range_command,
                       show_range_command, &setchecklist, &showchecklist);
  add_setshow_enum_cmd("case-sensitive", class_support, case_sensitive_names, &case_sensitive,
                       _("Set case sensitivity in name search.  (on/off/auto)"),
                       _("Show case sensitivity in name search.  (on/off/auto)"),
                       _("For Fortran the default is off; for other languages the default is "
                         "on."),
                       set_case_command, show_case_command, &setlist, &showlist);

  // The order counts: "auto" precedes "local", and a search for their common number stops at the
  // first. The first call also creates the "language" command, which the later ones update.
  add_language(&auto_language_defn);
  add_language(&local_language_defn);
  add_language(&unknown_language_defn);

  // The show functions print these words and the set functions compare them, so none may stay
  // null. "auto" agrees with the initial value of the four modes.
  language = "auto";
  type = "auto";
  range = "auto";
  case_sensitive = "auto";

  // Gives set_language a previous language to return, after which the "auto" record becomes
  // current and its defaults are copied into the settings. expected_language is not touched here;
  // set_language_c brings it into step.
  current_language = &unknown_language_defn;
  set_language(language_auto);
}
