// Ada exception catchpoints.  The Ada run time calls a hook subprogram when
// an exception is raised, when one is about to go unhandled and when an
// assertion fails; a catchpoint is an ordinary breakpoint at the start of
// the hook, with a condition on the exception's identity for one named
// exception.  Two run-time generations name their hooks differently: the
// first whose exception hook exists is used until the executable changes.
#include "kvt/ada/ada-exceptions.h"

#include <regex.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"
#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/block.h"
#include "kvt/source/source.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"


typedef CORE_ADDR(ada_unhandled_exception_name_addr_ftype)(void);

// One run time's hook names (the language module keeps the one in use).
struct exception_support_info {
  const char *catch_exception_sym;
  const char *catch_exception_unhandled_sym;
  const char *catch_assert_sym;
  ada_unhandled_exception_name_addr_ftype *unhandled_exception_name_addr;
};

namespace {

enum exception_catchpoint_kind { ex_catch_exception, ex_catch_exception_unhandled, ex_catch_assert };

CORE_ADDR ada_unhandled_exception_name_addr(void);
CORE_ADDR ada_unhandled_exception_name_addr_from_raise(void);
void ada_exception_support_info_sniffer(void);

const exception_support_info default_exception_support_info = {
    "__kesh_debug_raise_exception", "__kesh_unhandled_exception",
    "__kesh_debug_raise_assert_failure", ada_unhandled_exception_name_addr};

const exception_support_info exception_support_info_fallback = {
    "__kesh_raise_nodefer_with_msg", "__kesh_unhandled_exception",
    "system__assertions__raise_assert_failure", ada_unhandled_exception_name_addr_from_raise};

// Exceptions of package Standard: a condition names them "standard.NAME".
const char *const standard_exc[] = {"constraint_error", "program_error", "storage_error",
                                    "tasking_error"};

// A list of regular expressions, each compiled once for the session and
// searched anywhere in a text.
struct pattern_list {
  std::vector<const char *> patterns;
  std::vector<regex_t> compiled;
  std::vector<bool> ok;

  explicit pattern_list(std::initializer_list<const char *> list) : patterns(list) {}
  ~pattern_list() {
    for (size_t i = 0; i < compiled.size(); i++)
      if (ok[i])
        regfree(&compiled[i]);
  }

  bool matches(const char *text) {
    if (compiled.empty()) {
      compiled.resize(patterns.size());
      for (size_t i = 0; i < patterns.size(); i++)
        ok.push_back(regcomp(&compiled[i], patterns[i], REG_NOSUB) == 0);
    }
    for (size_t i = 0; i < patterns.size(); i++)
      if (ok[i] && regexec(&compiled[i], text, 0, nullptr, 0) == 0)
        return true;
    return false;
  }
};

// Units of the run time, and the clean-up routines the compiler makes.
pattern_list known_runtime_file_name_patterns{"^[agis]-.*\\.ad[bs]$"};
pattern_list known_auxiliary_function_name_patterns{"___clean[.$a-zA-Z0-9_]*$"};

// The name of FRAME's function as the patterns and hook names spell it:
// an Ada name that does not decode is shown as "<encoded>", and that is
// the encoded name the run time's routines have.  Empty when unknown.
std::string frame_function_name(frame_record *frame) {
  char *func_name = nullptr;
  int func_lang;
  find_frame_funname(frame, &func_name, &func_lang, nullptr);
  if (func_name == nullptr)
    return std::string();
  std::string name(func_name);
  xfree(func_name);
  if (name.size() > 2 && name.front() == '<' && name.back() == '>')
    name = name.substr(1, name.size() - 2);
  return name;
}

bool is_known_support_routine(frame_record *frame) {
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  // Code without line information, or whose source cannot be found, is
  // not something to show the user.
  if (sal.symtab == nullptr)
    return true;
  if (symtab_to_fullname(sal.symtab) == nullptr)
    return true;
  if (known_runtime_file_name_patterns.matches(sal.symtab->filename))
    return true;
  if (sal.symtab->objfile != nullptr && sal.symtab->objfile->name != nullptr &&
      known_runtime_file_name_patterns.matches(sal.symtab->objfile->name))
    return true;
  std::string func_name = frame_function_name(frame);
  return func_name.empty() || known_auxiliary_function_name_patterns.matches(func_name.c_str());
}

CORE_ADDR ada_unhandled_exception_name_addr(void) { return parse_and_eval_address("e.full_name"); }

// The older run time: the exception is in "id" of the raise routine's
// frame, which is at least three frames out from the unhandled hook.
CORE_ADDR ada_unhandled_exception_name_addr_from_raise(void) {
  frame_record *fi = get_current_frame();
  for (int level = 0; level < 3 && fi != nullptr; level++)
    fi = get_prev_frame(fi);
  while (fi != nullptr) {
    if (frame_function_name(fi) == exception_info->catch_exception_sym)
      break;
    fi = get_prev_frame(fi);
  }
  if (fi == nullptr)
    return 0;
  select_frame(fi);
  return parse_and_eval_address("id.full_name");
}

// The address of the name of the exception that stopped the program at a
// catchpoint of KIND, or 0.
CORE_ADDR ada_exception_name_addr_1(enum exception_catchpoint_kind kind) {
  // The executable may have changed since the catchpoint was made.
  ada_exception_support_info_sniffer();
  switch (kind) {
  case ex_catch_exception:
    return ada_unhandled_exception_name_addr();
  case ex_catch_exception_unhandled:
    return exception_info->unhandled_exception_name_addr();
  case ex_catch_assert:
    return 0;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint type"));
}

CORE_ADDR ada_exception_name_addr(enum exception_catchpoint_kind kind) {
  CORE_ADDR result = 0;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] { result = ada_exception_name_addr_1(kind); });
  if (e.reason < 0) {
    warning(_("failed to get exception name: %s"), e.message);
    return 0;
  }
  return result;
}

// Chooses the hook names of the program's run time.
void ada_exception_support_info_sniffer(void) {
  if (exception_info != nullptr)
    return;
  if (standard_lookup(default_exception_support_info.catch_exception_sym, nullptr, VAR_DOMAIN) !=
      nullptr) {
    exception_info = &default_exception_support_info;
    return;
  }
  if (standard_lookup(exception_support_info_fallback.catch_exception_sym, nullptr, VAR_DOMAIN) !=
      nullptr) {
    exception_info = &exception_support_info_fallback;
    return;
  }
  if (ada_update_initial_language(language_unknown) != language_ada)
    error(_("Unable to insert catchpoint.  Is this an Ada main program?"));
  if (current_inferior()->pid == 0)
    error(_("Unable to insert catchpoint. Try to start the program first."));
  error(_("Cannot insert catchpoints in this configuration."));
}

breakpoint_ops catch_exception_breakpoint_ops;
breakpoint_ops catch_exception_unhandled_breakpoint_ops;
breakpoint_ops catch_assert_breakpoint_ops;

enum exception_catchpoint_kind catchpoint_kind(breakpoint *b) {
  if (b->ops == &catch_exception_unhandled_breakpoint_ops)
    return ex_catch_exception_unhandled;
  if (b->ops == &catch_assert_breakpoint_ops)
    return ex_catch_assert;
  return ex_catch_exception;
}

// The exception's name, read up to its NUL (at most 255 characters); what
// precedes unreadable memory is the name.
std::string read_exception_name(CORE_ADDR addr) {
  char *text = nullptr;
  int err = 0;
  int len = target_read_string(addr, &text, 255, &err);
  std::string name(text, static_cast<size_t>(len));
  xfree(text);
  size_t nul = name.find('\0');
  if (nul != std::string::npos)
    name.resize(nul);
  if (name.empty() && err != 0) {
    warning(_("failed to get exception name: Cannot access memory at address %s"),
            paddress(kvtarch_addr_bit(target_kvtarch), addr));
    return std::string();
  }
  return name;
}

enum print_stop_action print_it_exception(breakpoint *b) {
  enum exception_catchpoint_kind kind = catchpoint_kind(b);
  CORE_ADDR addr = ada_exception_name_addr(kind);
  std::string exception_name;
  if (addr != 0)
    exception_name = read_exception_name(addr);
  ada_find_printable_frame(get_current_frame());
  annotate_catchpoint(b->number);
  switch (kind) {
  case ex_catch_exception:
    if (!exception_name.empty())
      printf_filtered(_("\nCatchpoint %d, %s at "), b->number, exception_name.c_str());
    else
      printf_filtered(_("\nCatchpoint %d, exception at "), b->number);
    break;
  case ex_catch_exception_unhandled:
    if (!exception_name.empty())
      printf_filtered(_("\nCatchpoint %d, unhandled %s at "), b->number, exception_name.c_str());
    else
      printf_filtered(_("\nCatchpoint %d, unhandled exception at "), b->number);
    break;
  case ex_catch_assert:
    printf_filtered(_("\nCatchpoint %d, failed assertion at "), b->number);
    break;
  }
  return PRINT_SRC_AND_LOC;
}

void print_one_exception(breakpoint *b, bp_location **last_loc) {
  value_print_options opts;
  get_user_print_options(&opts);
  if (opts.addressprint) {
    annotate_field(4);
    ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit(b->loc->kvtarch), b->loc->address);
  }
  annotate_field(5);
  *last_loc = b->loc;
  switch (catchpoint_kind(b)) {
  case ex_catch_exception:
    if (b->exp_string != nullptr) {
      char *msg = xstrprintf(_("`%s' Ada exception"), b->exp_string);
      ui_out_field_string(uiout, "what", msg);
      xfree(msg);
    } else {
      ui_out_field_string(uiout, "what", "all Ada exceptions");
    }
    break;
  case ex_catch_exception_unhandled:
    ui_out_field_string(uiout, "what", "unhandled Ada exceptions");
    break;
  case ex_catch_assert:
    ui_out_field_string(uiout, "what", "failed Ada assertions");
    break;
  }
}

void print_mention_exception(breakpoint *b) {
  switch (catchpoint_kind(b)) {
  case ex_catch_exception:
    if (b->exp_string != nullptr)
      printf_filtered(_("Catchpoint %d: `%s' Ada exception"), b->number, b->exp_string);
    else
      printf_filtered(_("Catchpoint %d: all Ada exceptions"), b->number);
    break;
  case ex_catch_exception_unhandled:
    printf_filtered(_("Catchpoint %d: unhandled Ada exceptions"), b->number);
    break;
  case ex_catch_assert:
    printf_filtered(_("Catchpoint %d: failed Ada assertions"), b->number);
    break;
  }
}

void print_recreate_exception(breakpoint *b, ui_file *fp) {
  switch (catchpoint_kind(b)) {
  case ex_catch_exception:
    fprintf_filtered(fp, "catch exception");
    if (b->exp_string != nullptr)
      fprintf_filtered(fp, " %s", b->exp_string);
    break;
  case ex_catch_exception_unhandled:
    fprintf_filtered(fp, "catch exception unhandled");
    break;
  case ex_catch_assert:
    fprintf_filtered(fp, "catch assert");
    break;
  }
}

// Only the printing differs from an ordinary breakpoint.
struct ops_setup {
  ops_setup() {
    for (breakpoint_ops *ops : {&catch_exception_breakpoint_ops,
                                &catch_exception_unhandled_breakpoint_ops,
                                &catch_assert_breakpoint_ops}) {
      *ops = breakpoint_ops{};
      ops->print_it = print_it_exception;
      ops->print_one = print_one_exception;
      ops->print_mention = print_mention_exception;
      ops->print_recreate = print_recreate_exception;
    }
  }
} ops_setup_instance;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The condition text on the exception identity E for EXCEP_STRING.
char *ada_exception_catchpoint_cond_string(const char *excep_string) {
  for (const char *name : standard_exc)
    if (strcmp(name, excep_string) == 0)
      return xstrprintf("long_integer (e) = long_integer (&standard.%s)", excep_string);
  return xstrprintf("long_integer (e) = long_integer (&%s)", excep_string);
}

// The condition on the exception, parsed in Ada in the hook's block.
expression *ada_parse_catchpoint_condition(char *cond_string, const symtab_and_line &sal) {
  enum language saved = set_language(language_ada);
  expression *cond = nullptr;
  const char *s = cond_string;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { cond = parse_exp_1(&s, block_for_pc(sal.pc), 0); });
  set_language(saved);
  if (e.reason < 0)
    throw_exception(e);
  return cond;
}

const char *hook_name(enum exception_catchpoint_kind kind) {
  switch (kind) {
  case ex_catch_exception:
    return exception_info->catch_exception_sym;
  case ex_catch_exception_unhandled:
    return exception_info->catch_exception_unhandled_sym;
  case ex_catch_assert:
    return exception_info->catch_assert_sym;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint kind (%d)"), static_cast<int>(kind));
}

breakpoint_ops *kind_ops(enum exception_catchpoint_kind kind) {
  switch (kind) {
  case ex_catch_exception:
    return &catch_exception_breakpoint_ops;
  case ex_catch_exception_unhandled:
    return &catch_exception_unhandled_breakpoint_ops;
  case ex_catch_assert:
    return &catch_assert_breakpoint_ops;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint kind (%d)"), static_cast<int>(kind));
}

// Where a catchpoint of KIND stops, with its texts and operations.  COND
// and COND_STRING are set only when the caller asks for them.
symtab_and_line ada_exception_sal(enum exception_catchpoint_kind kind, const char *excep_string,
                                  char **addr_string, char **cond_string, expression **cond,
                                  breakpoint_ops **ops) {
  ada_exception_support_info_sniffer();
  const char *sym_name = hook_name(kind);
  symbol *sym = standard_lookup(sym_name, nullptr, VAR_DOMAIN);
  if (sym == nullptr)
    error(_("Unable to break on '%s' in this configuration."), sym_name);
  if (SYMBOL_CLASS(sym) != LOC_BLOCK)
    error(_("Symbol \"%s\" is not a function (class = %d)"), sym_name,
          static_cast<int>(SYMBOL_CLASS(sym)));
  symtab_and_line sal = find_function_start_sal(sym, 1);
  if (cond_string != nullptr && cond != nullptr) {
    xfree(*cond_string);
    *cond_string = nullptr;
    free_expression(*cond);
    *cond = nullptr;
    if (excep_string != nullptr) {
      char *text = ada_exception_catchpoint_cond_string(excep_string);
      try {
        *cond = ada_parse_catchpoint_condition(text, sal);
      } catch (...) {
        xfree(text);
        throw;
      }
      *cond_string = text;
    }
  }
  *addr_string = xstrdup(sym_name);
  *ops = kind_ops(kind);
  return sal;
}

} // namespace

void ada_find_printable_frame(frame_record *frame) {
  for (frame_record *fi = frame; fi != nullptr; fi = get_prev_frame(fi))
    if (!is_known_support_routine(fi)) {
      select_frame(fi);
      return;
    }
}

symtab_and_line ada_decode_exception_location(char *args, char **addr_string,
                                              char **excep_string, char **cond_string,
                                              expression **cond, breakpoint_ops **ops) {
  const char *p = args != nullptr ? args : "";
  while (is_blank(*p))
    p++;
  const char *word = p;
  while (*p != '\0' && !is_blank(*p))
    p++;
  std::string name(word, static_cast<size_t>(p - word));
  while (is_blank(*p))
    p++;
  if (*p != '\0')
    error(_("Junk at end of expression"));

  enum exception_catchpoint_kind kind = ex_catch_exception;
  *excep_string = nullptr;
  if (name == "unhandled")
    kind = ex_catch_exception_unhandled;
  else if (!name.empty())
    *excep_string = xstrdup(name.c_str());
  try {
    return ada_exception_sal(kind, *excep_string, addr_string, cond_string, cond, ops);
  } catch (...) {
    xfree(*excep_string);
    *excep_string = nullptr;
    throw;
  }
}

symtab_and_line ada_decode_assert_location(char *args, char **addr_string, breakpoint_ops **ops) {
  const char *p = args != nullptr ? args : "";
  while (is_blank(*p))
    p++;
  if (*p != '\0')
    error(_("Junk at end of arguments."));
  return ada_exception_sal(ex_catch_assert, nullptr, addr_string, nullptr, nullptr, ops);
}

int ada_exception_catchpoint_p(breakpoint *b) {
  return b->ops == &catch_exception_breakpoint_ops ||
         b->ops == &catch_exception_unhandled_breakpoint_ops ||
         b->ops == &catch_assert_breakpoint_ops;
}
