// Tracepoint actions: the "actions" command, the action lines (collect,
// teval, while-stepping, end) and their checks as they are typed, the
// "default-collect" setting, and the encoder that turns an action list,
// for one location, into the strings a stub is sent: a register mask
// ("R"), memory ranges ("M"), bytecode ("X") and the marker data flag
// ("L").
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/user-regs.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/top.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Must not be null: default_collect_info and encode_actions look at its first character without a
// test. add_tracepoint_action_commands gives it an empty string at startup.
char *default_collect;

namespace {

std::string string_printf(const char *fmt, ...) KVT_PRINTF(1, 2);
std::string string_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *s = xstrvprintf(fmt, ap);
  va_end(ap);
  std::string out(s);
  xfree(s);
  return out;
}

// Longest bytecode a stub takes in one action.
constexpr int max_agent_expr_len = 184;

// This and the three functions below serve mainly as identities: the action code looks a word up
// and compares its function with cmd_cfunc_eq. The bodies run when the word is typed as an
// ordinary command.
void end_actions_pseudocommand(char *, int) {
  error(_("This command cannot be used at the top level."));
}

void while_stepping_pseudocommand(char *, int) {
  error(_("This command can only be used in a tracepoint actions list."));
}

void collect_pseudocommand(char *, int) {
  error(_("This command can only be used in a tracepoint actions list."));
}

void teval_pseudocommand(char *, int) {
  error(_("This command can only be used in a tracepoint actions list."));
}

char *skip_blanks(char *p) {
  // The cast matters because isspace is undefined for a negative char.
  while (*p != '\0' && isspace(static_cast<unsigned char>(*p)))
    p++;
  return p;
}

// Whether P (after its "$") names one of the whole-scope items.
bool special_collect_item(const char *p) {
  // Prefixes match in either letter case, so $regs and $REGISTERS are the same item.
  // encode_actions_1 tests the same prefixes, and the two must agree, or an item passed here would
  // be encoded as something else.
  return strncasecmp(p + 1, "reg", 3) == 0 || strncasecmp(p + 1, "arg", 3) == 0 ||
         strncasecmp(p + 1, "loc", 3) == 0 || strncasecmp(p + 1, "_sdata", 6) == 0;
}

void check_agent_expr(agent_expr *aexpr) {
  // Length is tested first; ax_reqs then works out the needs that report_agent_reqs_errors judges.
  if (aexpr->code_len > max_agent_expr_len)
    error(_("Expression is too complicated."));
  ax_reqs(aexpr);
  report_agent_reqs_errors(aexpr);
}

} // namespace

void validate_actionline(char **line, breakpoint *t) {
  // The reader keeps no text for loop_break and loop_continue.
  if (*line == nullptr)
    error(_("`%s' is not a supported tracepoint action."), "loop_break/loop_continue");
  // Returns normally when the line is acceptable and raises an error otherwise. Empty lines and #
  // comments are accepted.
  char *p = skip_blanks(*line);
  if (*p == '\0' || *p == '#')
    return;
  // Kept because the lookup moves p past the command word; the messages and the spelling test
  // below need its start.
  char *word = p;
  cmd_list_element *c = lookup_cmd_1(&p, cmdlist, nullptr, -1);
  if (c == nullptr || c == CMD_LIST_AMBIGUOUS)
    error(_("`%s' is not a tracepoint action, or is ambiguous."), word);

  if (cmd_cfunc_eq(c, collect_pseudocommand) || cmd_cfunc_eq(c, teval_pseudocommand)) {
    bool collect = cmd_cfunc_eq(c, collect_pseudocommand);
    do {
      QUIT;
      p = skip_blanks(p);
      if (collect && *p == '$' && special_collect_item(p)) {
        // With no further comma p becomes null. The continue goes to the loop's condition, which
        // tests for null before it reads the character.
        p = strchr(p, ',');
        continue;
      }
      char *item = p;
      // The item is parsed anew for each location, since the same name may mean another symbol, or
      // none, there. One location that cannot take it refuses the line.
      for (bp_location *loc = t->loc; loc != nullptr; loc = loc->next) {
        const char *q = item;
        expression *exp = parse_exp_1(&q, block_for_pc(loc->address), 1);
        p = const_cast<char *>(q);
        cleanup *chain = make_cleanup_free_expression(exp);
        // A bare variable has its symbol in the third element. A constant or optimized-out
        // variable is refused while the user is typing, whereas collect_symbol merely prints a
        // note.
        if (collect && exp->elts[0].opcode == OP_VAR_VALUE) {
          symbol *sym = exp->elts[2].symbol;
          if (SYMBOL_CLASS(sym) == LOC_CONST)
            error(_("constant `%s' (value %ld) will not be collected."), SYMBOL_PRINT_NAME(sym),
                  static_cast<long>(SYMBOL_VALUE(sym)));
          if (SYMBOL_CLASS(sym) == LOC_OPTIMIZED_OUT)
            error(_("`%s' is optimized away and cannot be collected."), SYMBOL_PRINT_NAME(sym));
        }
        // This bytecode is made for checking and then dropped; encode_actions_1 generates it again
        // when the tracepoint is encoded.
        agent_expr_up aexpr(collect ? gen_trace_for_expr(loc->address, exp)
                                    : gen_eval_for_expr(loc->address, exp));
        check_agent_expr(aexpr.get());
        do_cleanups(chain);
      }
    } while (p != nullptr && *p++ == ',');
    return;
  }
  if (cmd_cfunc_eq(c, while_stepping_pseudocommand)) {
    // Only these spellings open a block for the list reader; any other
    // (an abbreviation, other letter case) would be a line without its
    // body.
    if (strncmp(word, "while-stepping", 14) != 0 && strncmp(word, "stepping", 8) != 0 &&
        strncmp(word, "ws", 2) != 0)
      error(_("`%s' is not a supported tracepoint action."), *line);
    p = skip_blanks(p);
    char *endp;
    // strtol reports overflow through errno and does not clear it. Where long has 32 bits an
    // overflow returns INT_MAX, which passes the range test, so ERANGE is what gives it away. Base
    // 0 makes "0x10" mean 16.
    errno = 0;
    long count = strtol(p, &endp, 0);
    // A count the step field cannot hold is as malformed as none.
    if (endp == p || count <= 0 || count > INT_MAX || errno == ERANGE)
      error(_("while-stepping step count `%s' is malformed."), *line);
    // A side effect of checking: the count goes straight into the tracepoint.
    // tfile_fetch_registers later uses it to decide whether a pc can be inferred.
    t->step_count = static_cast<int>(count);
    return;
  }
  if (cmd_cfunc_eq(c, end_actions_pseudocommand))
    return;
  error(_("`%s' is not a supported tracepoint action."), *line);
}

void check_tracepoint_command(char *line, void *closure) {
  // Adapts the check to the line reader's callback. What is passed on is the address of the local
  // parameter, so the reader's own pointer stays as it is.
  validate_actionline(&line, static_cast<breakpoint *>(closure));
}

void trace_actions_command(char *args, int from_tty) {
  breakpoint *t = get_tracepoint_by_number(&args, 0, 1);
  if (t == nullptr)
    return;
  std::string prompt = string_printf(_("Enter actions for tracepoint %d, one per line."),
                                     t->number);
  command_line *l = read_command_lines(prompt.data(), from_tty, 1, check_tracepoint_command, t);
  // Taken over, or freed when refused.
  breakpoint_set_commands(t, l);
}

void default_collect_info(void) {
  if (*default_collect == '\0')
    return;
  ui_out_text(uiout, "default collect ");
  ui_out_field_string(uiout, "default-collect", default_collect);
  ui_out_text(uiout, " \n");
}

// ---- Encoding ----

namespace {

// Type -1 is an absolute range; otherwise the number of the register the
// start is an offset from.
struct memrange {
  // The end is exclusive: 16 bytes at 0x1000 are stored as -1, 0x1000, 0x1010.
  int type;
  int64_t start;
  int64_t end;
};

struct collection_list {
  // One bit per register, 256 in all: register N is bit N % 8 of byte N / 8.
  unsigned char regs_mask[32];
  std::vector<memrange> list;
  // Owns the bytecode; clearing the list frees it.
  std::vector<agent_expr_up> aexpr_list;
  bool strace_data;

  collection_list() { clear(); }
  void clear() {
    memset(regs_mask, 0, sizeof regs_mask);
    list.clear();
    list.reserve(128);
    aexpr_list.clear();
    strace_data = false;
  }
};

void add_register(collection_list *collection, unsigned int regno) {
  if (info_verbose)
    printf_filtered("collect register %d\n", regno);
  // A negative number turned unsigned is huge, so this one test refuses it as well. Register 10
  // sets bit 2 of byte 1, the value 0x04.
  if (regno >= 8 * sizeof(collection->regs_mask))
    error(_("Internal: register number %d too large for tracepoint"), regno);
  collection->regs_mask[regno / 8] |= 1 << (regno % 8);
}

void add_memrange(collection_list *memranges, int type, int64_t base, unsigned long len) {
  if (info_verbose)
    printf_filtered("(%d,%s,%ld)\n", type, phex(static_cast<ULONGEST>(base), 4),
                    static_cast<long>(len));
  // A range relative to a register also collects that register, without which the trace frame
  // would not tell what address the bytes came from.
  memranges->list.push_back(memrange{type, base, base + static_cast<int64_t>(len)});
  if (type != -1)
    add_register(memranges, static_cast<unsigned int>(type));
}

void add_aexpr(collection_list *collect, agent_expr_up aexpr) {
  // The mask must be read before the move below gives the expression away.
  for (int ndx1 = 0; ndx1 < aexpr->reg_mask_len; ndx1++)
    for (int ndx2 = 0; ndx2 < 8; ndx2++)
      if (aexpr->reg_mask[ndx1] & (1 << ndx2))
        add_register(collect, static_cast<unsigned int>(ndx1 * 8 + ndx2));
  collect->aexpr_list.push_back(std::move(aexpr));
}

// Registers and memory a piece of bytecode reads become part of the
// collection, and so does the code itself.
void add_compiled(collection_list *collect, agent_expr *aexpr) {
  // Ownership is taken at once, so that the expression is freed if a check raises an error.
  // ax_reqs has to run before add_aexpr, which reads the register mask.
  agent_expr_up owned(aexpr);
  ax_reqs(owned.get());
  report_agent_reqs_errors(owned.get());
  add_aexpr(collect, std::move(owned));
}

void collect_symbol(collection_list *collect, symbol *sym, kvtarch *arch, int frame_regno,
                    LONGEST frame_offset, CORE_ADDR scope) {
  // Typedefs are resolved first, so that the length is that of the underlying type.
  unsigned long len = TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym)));
  bool treat_as_expr = false;
  switch (SYMBOL_CLASS(sym)) {
  default:
    printf_filtered("%s: don't know symbol class %d\n", SYMBOL_PRINT_NAME(sym),
                    SYMBOL_CLASS(sym));
    break;
  case LOC_CONST:
    printf_filtered("constant %s (value %ld) will not be collected.\n", SYMBOL_PRINT_NAME(sym),
                    static_cast<long>(SYMBOL_VALUE(sym)));
    break;
  case LOC_STATIC: {
    CORE_ADDR offset = SYMBOL_VALUE_ADDRESS(sym);
    if (info_verbose)
      printf_filtered("LOC_STATIC %s: collect %ld bytes at %s.\n", SYMBOL_PRINT_NAME(sym),
                      static_cast<long>(len), phex(offset, 4));
    // A structure may hold static members: its compiled form finds them.
    if (TYPE_CODE(check_typedef(SYMBOL_TYPE(sym))) == TYPE_CODE_STRUCT)
      treat_as_expr = true;
    else
      add_memrange(collect, -1, offset, len);
    break;
  }
  case LOC_REGISTER: {
    int reg = static_cast<int>(SYMBOL_VALUE(sym));
    if (info_verbose)
      printf_filtered("LOC_REG[parm] %s: ", SYMBOL_PRINT_NAME(sym));
    // An 8-byte double held in 4-byte registers needs the next register as well, which the test
    // below adds.
    add_register(collect, static_cast<unsigned int>(reg));
    // A double in a pair of registers.
    if (TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_FLT &&
        len > static_cast<unsigned long>(register_size(arch, reg)))
      add_register(collect, static_cast<unsigned int>(reg + 1));
    break;
  }
  case LOC_REF_ARG:
    printf_filtered("Sorry, don't know how to do LOC_REF_ARG yet.\n");
    printf_filtered("       (will not collect %s)\n", SYMBOL_PRINT_NAME(sym));
    break;
  case LOC_ARG:
  case LOC_LOCAL: {
    // With a frame offset of 16 and a symbol value of -20, a 4-byte variable becomes the range
    // from -4 up to 0 relative to the frame register.
    LONGEST offset = frame_offset + SYMBOL_VALUE(sym);
    if (info_verbose)
      printf_filtered("LOC_LOCAL %s: Collect %ld bytes at offset %s from frame ptr reg %d\n",
                      SYMBOL_PRINT_NAME(sym), static_cast<long>(len),
                      phex(static_cast<ULONGEST>(offset), 4), frame_regno);
    add_memrange(collect, frame_regno, offset, len);
    break;
  }
  case LOC_REGPARM_ADDR: {
    // The register holds the argument's address, so the range starts at offset 0 from it, and
    // add_memrange collects the register too.
    int reg = static_cast<int>(SYMBOL_VALUE(sym));
    if (info_verbose)
      printf_filtered("LOC_REGPARM_ADDR %s: Collect %ld bytes at offset %s from reg %d\n",
                      SYMBOL_PRINT_NAME(sym), static_cast<long>(len), phex(0, 4), reg);
    add_memrange(collect, reg, 0, len);
    break;
  }
  case LOC_UNRESOLVED:
  case LOC_COMPUTED:
    // These have no fixed place that a range could name, so bytecode made for this pc has to find
    // them.
    treat_as_expr = true;
    break;
  case LOC_OPTIMIZED_OUT:
    printf_filtered("%s has been optimized out of existence.\n", SYMBOL_PRINT_NAME(sym));
    break;
  }
  if (!treat_as_expr)
    return;
  agent_expr *aexpr = gen_trace_for_var(scope, arch, sym);
  // Null means that the variable has no location at this pc. That is reported, and the other items
  // are still collected.
  if (aexpr == nullptr) {
    printf_filtered("%s has been optimized out of existence.\n", SYMBOL_PRINT_NAME(sym));
    return;
  }
  add_compiled(collect, aexpr);
}

// Locals of the innermost block out to the function's own, or the
// function's arguments.  Unlike the frame's locals listing, an optimized-out
// local is collected too, so that the trace frame says so when printed.
void add_local_symbols(collection_list *collect, kvtarch *arch, CORE_ADDR pc, int frame_regno,
                       LONGEST frame_offset, int type) {
  // TYPE is 'L' for locals; any other value means arguments. Finding nothing gives a warning, not
  // an error, so that the remaining actions are still encoded.
  int count = 0;
  if (type == 'L') {
    block *b = block_for_pc(pc);
    if (b == nullptr) {
      warning(_("Can't collect locals; no symbol table info available.\n"));
      return;
    }
    for (; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym) {
        switch (SYMBOL_CLASS(sym)) {
        case LOC_LOCAL:
        case LOC_REGISTER:
        case LOC_STATIC:
        case LOC_COMPUTED:
        case LOC_OPTIMIZED_OUT:
          // An argument can live in a register or a computed place like a local, so the class
          // alone does not tell them apart. $args covers these.
          if (SYMBOL_IS_ARGUMENT(sym))
            break;
          collect_symbol(collect, sym, arch, frame_regno, frame_offset, pc);
          count++;
          break;
        default:
          break;
        }
      }
      // The function's own block is the last one searched; the blocks around it hold file-level
      // and global symbols, not locals.
      if (BLOCK_FUNCTION(b) != nullptr)
        break;
    }
    if (count == 0)
      warning(_("No locals found in scope."));
  } else {
    // Arguments belong to the function's outermost block, so the lookup starts from the function's
    // first address. The block at pc may be a nested one without them.
    block *b = block_for_pc(get_pc_function_start(pc));
    if (b == nullptr) {
      warning(_("Can't collect args; no symbol table info available.\n"));
      return;
    }
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym) {
      if (!SYMBOL_IS_ARGUMENT(sym))
        continue;
      collect_symbol(collect, sym, arch, frame_regno, frame_offset, pc);
      count++;
    }
    if (count == 0)
      warning(_("No args found in scope."));
  }
}

// Sorted by type (absolute first), then start; ranges whose gap is at
// most 64 bytes become one.
void memrange_sortmerge(collection_list *memranges) {
  std::vector<memrange> &l = memranges->list;
  if (l.empty())
    return;
  // Absolute starts compare as unsigned addresses and register offsets as signed numbers, so that
  // -8 comes before 4.
  std::stable_sort(l.begin(), l.end(), [](const memrange &a, const memrange &b) {
    if (a.type != b.type)
      return a.type < b.type;
    if (a.type == -1)
      return static_cast<uint32_t>(a.start) < static_cast<uint32_t>(b.start);
    return static_cast<int32_t>(a.start) < static_cast<int32_t>(b.start);
  });
  // Index of the last range kept. As the list is sorted, comparing each range with that one is
  // enough. 0x1000-0x1010 and 0x1040-0x1050 lie 48 bytes apart and become 0x1000-0x1050.
  size_t a = 0;
  for (size_t b = 1; b < l.size(); b++) {
    if (l[a].type == l[b].type &&
        static_cast<int32_t>(static_cast<uint32_t>(l[b].start) - static_cast<uint32_t>(l[a].end)) <=
            64) {
      // The larger end is kept because the second range may lie wholly inside the first: 0-100 and
      // 10-20 must stay 0-100.
      l[a].end = std::max(l[a].end, l[b].end);
      continue;
    }
    a++;
    if (a != b)
      l[a] = l[b];
  }
  // Entries past the last one kept are leftovers of the compaction.
  l.resize(a + 1);
}

std::vector<std::string> stringify_collection_list(collection_list *list) {
  std::vector<std::string> out;
  if (list->strace_data) {
    if (info_verbose)
      printf_filtered("\nCollecting static trace data\n");
    out.push_back("L");
  }
  // Leading zero bytes are dropped and the highest byte is written first: registers 0 and 10 give
  // "R0401". The search stops at byte 0, and the test below then leaves the string out when that
  // is zero too.
  int i = static_cast<int>(sizeof(list->regs_mask)) - 1;
  while (i > 0 && list->regs_mask[i] == 0)
    i--;
  if (list->regs_mask[i] != 0) {
    if (info_verbose)
      printf_filtered("\nCollecting registers (mask): 0x");
    std::string r = "R";
    for (; i >= 0; i--) {
      char tmp[3];
      snprintf(tmp, sizeof tmp, "%02X", list->regs_mask[i]);
      if (info_verbose)
        printf_filtered("%02X", list->regs_mask[i]);
      r += tmp;
    }
    out.push_back(r);
  }
  if (info_verbose)
    printf_filtered("\n");
  if (!list->list.empty() && info_verbose)
    printf_filtered("Collecting memranges: \n");
  std::string s;
  for (const memrange &m : list->list) {
    QUIT;
    if (info_verbose)
      printf_filtered("(%d, %s, %ld)\n", m.type, phex(static_cast<ULONGEST>(m.start), 4),
                      static_cast<long>(m.end - m.start));
    // Ranges are joined without a separator. The length is tested before each one is added, so a
    // string may pass 157 characters by one range.
    if (s.size() > 157) {
      out.push_back(s);
      s.clear();
    }
    // The start takes exactly eight digits, so 16 bytes at 0x1000 give "M-1,00001000,10". The cast
    // turns a negative register offset into its 32-bit pattern.
    std::string start = phex_nz(static_cast<uint32_t>(m.start), 4);
    start.insert(0, 8 - start.size(), '0');
    if (m.type == -1)
      s += string_printf("M-1,%s,%lX", start.c_str(), static_cast<unsigned long>(m.end - m.start));
    else
      s += string_printf("M%X,%s,%lX", m.type, start.c_str(),
                         static_cast<unsigned long>(m.end - m.start));
  }
  for (const agent_expr_up &x : list->aexpr_list) {
    QUIT;
    // The 10 counts the X, eight length digits and the comma. With 100 characters waiting, 40
    // bytes of code would make 100 + 80 + 10 = 190, so the string is sent off first. An expression
    // too long even alone still gets its own string.
    if (!s.empty() && s.size() + 2 * static_cast<size_t>(x->code_len) + 10 > 184) {
      out.push_back(s);
      s.clear();
    }
    // The count is in bytes, not digits: the two bytes 22 27 give "X00000002,2227".
    s += string_printf("X%08X,", x->code_len);
    for (int j = 0; j < x->code_len; j++) {
      char tmp[3];
      snprintf(tmp, sizeof tmp, "%02x", x->code[j]);
      s += tmp;
    }
  }
  if (!s.empty())
    out.push_back(s);
  return out;
}

// Both lists are reused by each encode_actions call, which clears them first, so one encoding must
// finish before another starts.
collection_list tracepoint_list;
collection_list stepping_list;

void encode_actions_1(command_line *action, breakpoint *t, bp_location *tloc, int frame_reg,
                      LONGEST frame_offset, collection_list *collect,
                      collection_list *stepping) {
  for (; action != nullptr; action = action->next) {
    QUIT;
    if (action->line == nullptr)
      error(_("Bad action list item: %s"), "");
    char *action_exp = skip_blanks(action->line);
    // The lookup moves probe past the command word, while action_exp keeps the start for the error
    // message; after that it takes over the position of the arguments.
    char *probe = action_exp;
    cmd_list_element *cmd = lookup_cmd_1(&probe, cmdlist, nullptr, -1);
    if (cmd == nullptr || cmd == CMD_LIST_AMBIGUOUS)
      error(_("Bad action list item: %s"), action_exp);
    action_exp = probe;

    if (cmd_cfunc_eq(cmd, collect_pseudocommand)) {
      // As in validate_actionline, strchr gives null after the last item and the loop's condition
      // tests for that before stepping over the comma.
      do {
        QUIT;
        action_exp = skip_blanks(action_exp);
        if (strncasecmp("$reg", action_exp, 4) == 0) {
          // Only the registers this target has: the model's others have
          // no name.
          kvtarch *arch = t->loc->kvtarch;
          for (int i = 0; i < kvtarch_num_regs(arch); i++) {
            const char *name = kvtarch_register_name(arch, i);
            if (name != nullptr && *name != '\0')
              add_register(collect, static_cast<unsigned int>(i));
          }
          action_exp = strchr(action_exp, ',');
        } else if (strncasecmp("$arg", action_exp, 4) == 0) {
          add_local_symbols(collect, t->loc->kvtarch, tloc->address, frame_reg, frame_offset, 'A');
          action_exp = strchr(action_exp, ',');
        } else if (strncasecmp("$loc", action_exp, 4) == 0) {
          add_local_symbols(collect, t->loc->kvtarch, tloc->address, frame_reg, frame_offset, 'L');
          action_exp = strchr(action_exp, ',');
        } else if (strncasecmp("$_sdata", action_exp, 7) == 0) {
          if (info_verbose)
            printf_filtered("collect static trace data\n");
          collect->strace_data = true;
          action_exp = strchr(action_exp, ',');
        } else {
          const char *q = action_exp;
          expression *exp = parse_exp_1(&q, block_for_pc(tloc->address), 1);
          action_exp = const_cast<char *>(q);
          cleanup *old_chain = make_cleanup_free_expression(exp);
          switch (exp->elts[0].opcode) {
          case OP_REGISTER: {
            // The name is stored inside the expression itself, so it may be used until the cleanup
            // frees the expression.
            const char *name = &exp->elts[2].string;
            int i = user_reg_map_name_to_regnum(t->loc->kvtarch, name,
                                                static_cast<int>(strlen(name)));
            if (i == -1) {
              if (info_verbose)
                printf_filtered("OP_REGISTER: ");
              // Typed text reaches this: an ordinary error.
              error(_("Register $%s not available"), name);
            }
            add_register(collect, static_cast<unsigned int>(i));
            break;
          }
          case UNOP_MEMVAL: {
            // The address is evaluated now, in the debugger, and sent as an absolute range; it is
            // not worked out again at each hit.
            value *tempval = evaluate_expression(exp);
            add_memrange(collect, -1, static_cast<int64_t>(value_address(tempval)),
                         TYPE_LENGTH(check_typedef(exp->elts[1].type)));
            break;
          }
          case OP_VAR_VALUE:
            // A bare variable can mostly be sent as a plain range or register, which needs no
            // bytecode; other expressions are compiled below.
            collect_symbol(collect, exp->elts[2].symbol, t->loc->kvtarch, frame_reg, frame_offset,
                           tloc->address);
            break;
          default:
            add_compiled(collect, gen_trace_for_expr(tloc->address, exp));
            break;
          }
          do_cleanups(old_chain);
        }
      } while (action_exp != nullptr && *action_exp++ == ',');
    } else if (cmd_cfunc_eq(cmd, teval_pseudocommand)) {
      do {
        QUIT;
        action_exp = skip_blanks(action_exp);
        const char *q = action_exp;
        expression *exp = parse_exp_1(&q, block_for_pc(tloc->address), 1);
        action_exp = const_cast<char *>(q);
        cleanup *old_chain = make_cleanup_free_expression(exp);
        // The result is not collected, but add_compiled still adds the registers the bytecode
        // reads.
        add_compiled(collect, gen_eval_for_expr(tloc->address, exp));
        do_cleanups(old_chain);
      } while (action_exp != nullptr && *action_exp++ == ',');
    } else if (cmd_cfunc_eq(cmd, while_stepping_pseudocommand)) {
      // The body of a block is encoded with a null STEPPING list, so a while-stepping inside
      // another one ends here.
      if (stepping == nullptr)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "encode_actions_1",
                       "stepping_list");
      // Lists that did not pass the checks (read back from elsewhere) may
      // hold the word without its block.
      if (action->control_type != while_stepping_control || action->body_count < 1)
        error(_("Invalid tracepoint command '%s'"), action->line);
      // The stepping list takes the place of the collection list, so the same code sorts the
      // body's items into what is collected per step.
      encode_actions_1(action->body_list[0], t, tloc, frame_reg, frame_offset, stepping, nullptr);
    } else if (cmd_cfunc_eq(cmd, end_actions_pseudocommand)) {
      // The end of a block: nothing to collect.
    } else {
      error(_("Invalid tracepoint command '%s'"), action->line);
    }
  }
}

} // namespace

void encode_actions(breakpoint *t, bp_location *tloc, std::vector<std::string> *hit,
                    std::vector<std::string> *stepping) {
  // The results are emptied first and filled at the very end, so after an error the caller holds
  // two empty lists, not old or partial ones.
  hit->clear();
  stepping->clear();
  tracepoint_list.clear();
  stepping_list.clear();

  int frame_reg;
  LONGEST frame_offset;
  // Register and offset from which collect_symbol reaches arguments and locals in memory.
  kvtarch_virtual_frame_pointer(t->kvtarch, t->loc->address, &frame_reg, &frame_offset);

  command_line *actions = t->commands != nullptr ? t->commands->commands : nullptr;
  command_line *default_line = nullptr;
  // The setting acts like a collect line in front of the tracepoint's own actions. It is checked
  // here because its names can be judged only in the scope of a given tracepoint, and before the
  // node is allocated, so an error leaves nothing to free.
  if (*default_collect != '\0') {
    std::string line = std::string("collect ") + default_collect;
    char *l = line.data();
    validate_actionline(&l, t);
    // Zeroed memory gives the node no body. It points at the tracepoint's actions but is not
    // linked into the tracepoint, whose own list stays unchanged.
    default_line = static_cast<command_line *>(xzalloc(sizeof(command_line)));
    default_line->line = xstrdup(line.c_str());
    default_line->control_type = simple_control;
    default_line->next = actions;
    actions = default_line;
  }
  // Errors and quits are both held back until the temporary node has been freed, and are thrown
  // again below.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    encode_actions_1(actions, t, tloc, frame_reg, frame_offset, &tracepoint_list,
                     &stepping_list);
  });
  if (default_line != nullptr) {
    // Just this node is freed; the actions after it belong to the tracepoint.
    xfree(default_line->line);
    xfree(default_line);
  }
  if (e.reason < 0) {
    tracepoint_list.clear();
    stepping_list.clear();
    throw_exception(e);
  }
  // Merging has to come before the lists become text, as stringify_collection_list writes the
  // ranges as it finds them.
  memrange_sortmerge(&tracepoint_list);
  memrange_sortmerge(&stepping_list);
  *hit = stringify_collection_list(&tracepoint_list);
  *stepping = stringify_collection_list(&stepping_list);
}

void add_tracepoint_action_commands(void) {
  // An allocated copy, not a literal, because the setting registered below replaces the string
  // through this same pointer.
  default_collect = xstrdup("");
  // The action words have to be in the command list, as validate_actionline and encode_actions_1
  // recognize them by looking them up there.
  add_com("end", class_trace, end_actions_pseudocommand,
          _("Ends a list of commands or actions.\n"
            "Several KVT commands allow you to enter a list of commands or actions.\n"
            "Entering \"end\" on a line by itself is the normal way to terminate\n"
            "such a list.\n\n"
            "Note: the \"end\" command cannot be used at the kvt prompt."));
  add_com("while-stepping", class_trace, while_stepping_pseudocommand,
          _("Specify single-stepping behavior at a tracepoint.\n"
            "Argument is number of instructions to trace in single-step mode\n"
            "following the tracepoint.  This command is normally followed by\n"
            "one or more \"collect\" commands, to specify what to collect\n"
            "while single-stepping.\n\n"
            "Note: this command can only be used in a tracepoint \"actions\" list."));
  // The aliases refer to while-stepping by name, so they are added after it. They are the other
  // two spellings that validate_actionline lets open a block.
  add_com_alias("ws", "while-stepping", class_alias, 0);
  add_com_alias("stepping", "while-stepping", class_alias, 0);
  add_com("collect", class_trace, collect_pseudocommand,
          _("Specify one or more data items to be collected at a tracepoint.\n"
            "Accepts a comma-separated list of (one or more) expressions.  KVT will\n"
            "collect all data (variables, registers) referenced by that expression.\n"
            "Also accepts the following special arguments:\n"
            "    $regs   -- all registers.\n"
            "    $args   -- all function arguments.\n"
            "    $locals -- all variables local to the block/function scope.\n"
            "    $_sdata -- static tracepoint data (ignored for non-static tracepoints).\n"
            "Note: this command can only be used in a tracepoint \"actions\" list."));
  add_com("teval", class_trace, teval_pseudocommand,
          _("Specify one or more expressions to be evaluated at a tracepoint.\n"
            "Accepts a comma-separated list of (one or more) expressions.\n"
            "The result of each evaluation will be discarded.\n"
            "Note: this command can only be used in a tracepoint \"actions\" list."));
  add_com("actions", class_trace, trace_actions_command,
          _("Specify the actions to be taken at a tracepoint.\n"
            "Tracepoint actions may include collecting of specified data,\n"
            "single-stepping, or enabling/disabling other tracepoints,\n"
            "depending on target's capabilities."));
  add_setshow_string_cmd("default-collect", class_trace, &default_collect,
                         _("Set the list of expressions to collect by default"),
                         _("Show the list of expressions to collect by default"), nullptr,
                         nullptr, nullptr, &setlist, &showlist);
}
