// Register and program information: info registers, info all-registers,
// info float, info vector and info program, with the default register
// listing the architectures use.
#include <cctype>
#include <cstring>

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/common/signals.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// One register's line: name padded to column 15, then its value.
static void print_one_register(kvtarch *arch, ui_file *file, frame_record *frame, int i) {
  const char *name = kvtarch_register_name(arch, i);
  fputs_filtered(name, file);
  // A three-letter name such as "rax" is followed by 12 spaces.
  print_spaces_filtered(15 - static_cast<int>(strlen(name)), file);

  // Sized for the largest register of the architecture, since the read below is given no length.
  unsigned char buffer[MAX_REGISTER_SIZE];
  // Fails when the frame cannot tell what the register held, for instance because a callee did not
  // save it. The line is ended here so the listing can go on.
  if (!frame_register_read(frame, i, buffer)) {
    fprintf_filtered(file, "*value not available*\n");
    return;
  }
  type *t = register_type(arch, i);
  int len = register_size(arch, i);
  value *val = allocate_value(t);
  // The raw bytes are copied, so they are read in the register's own type with no conversion.
  memcpy(value_contents_raw(val), buffer, len);

  value_print_options opts;
  type *ct = check_typedef(t);
  if (TYPE_CODE(ct) == TYPE_CODE_FLT || TYPE_CODE(ct) == TYPE_CODE_DECFLOAT) {
    get_user_print_options(&opts);
    opts.deref_ref = 1;
    common_val_print(val, file, 0, &opts, current_language);
    fprintf_filtered(file, "\t(raw 0x");
    int byte_order = kvtarch_byte_order(arch);
    for (int j = 0; j < len; j++) {
      // Prints the most significant byte first whatever the byte order. A little-endian four-byte
      // 1.0 is stored as 00 00 80 3f; the index runs from 3 down to 0 and gives 3f800000.
      int idx = byte_order == OXL_ENDIAN_BIG ? j : len - 1 - j;
      fprintf_filtered(file, "%02x", buffer[idx]);
    }
    fprintf_filtered(file, ")");
  } else {
    get_formatted_print_options(&opts, 'x');
    opts.deref_ref = 1;
    common_val_print(val, file, 0, &opts, current_language);
    // Scalars are shown twice, in hexadecimal and then in their natural format: a register holding
    // 16 gives 0x10, a tab and 16. Vectors get only the first form.
    if (!TYPE_VECTOR(ct)) {
      // Fills the options afresh, so deref_ref has to be set again.
      get_user_print_options(&opts);
      opts.deref_ref = 1;
      fprintf_filtered(file, "\t");
      common_val_print(val, file, 0, &opts, current_language);
    }
  }
  fprintf_filtered(file, "\n");
}

// REGNUM -1 lists a whole group, all registers or the general ones by PRINT_ALL. Any other number
// prints just that register, and PRINT_ALL is then ignored.
void default_print_registers_info(kvtarch *arch, ui_file *file, frame_record *frame, int regnum,
                                  int print_all) {
  int numregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++) {
    if (regnum == -1) {
      if (print_all) {
        if (!kvtarch_register_reggroup_p(arch, i, all_reggroup))
          continue;
      } else if (!kvtarch_register_reggroup_p(arch, i, general_reggroup)) {
        continue;
      }
    } else if (i != regnum) {
      continue;
    }
    // A register without a name is skipped even when asked for by number.
    const char *name = kvtarch_register_name(arch, i);
    if (name == nullptr || *name == '\0')
      continue;
    print_one_register(arch, file, frame, i);
  }
}

// Each word of ADDR_EXP is tried as a register name, then as a group. Words are handled one at a
// time, so an unknown one raises its error after those before it have been printed.
static void registers_info(char *addr_exp, int fpregs) {
  if (!target_has_registers)
    error(_("The program has no registers now."));
  frame_record *frame = get_selected_frame(nullptr);
  kvtarch *arch = get_frame_arch(frame);

  if (addr_exp == nullptr) {
    kvtarch_print_registers_info(arch, kvt_stdout, frame, -1, fpregs);
    return;
  }

  while (*addr_exp != '\0') {
    // Trailing blanks end the loop here rather than being taken for an empty name.
    while (*addr_exp == ' ' || *addr_exp == '\t')
      addr_exp++;
    if (*addr_exp == '\0')
      break;
    const char *start = addr_exp;
    while (*addr_exp != '\0' && !isspace(static_cast<unsigned char>(*addr_exp)))
      addr_exp++;
    const char *end = addr_exp;
    // "$pc" and "pc" mean the same. A lone "$" leaves nothing between START and END and is refused
    // below.
    if (*start == '$')
      start++;
    if (start == end)
      error(_("Missing register name"));
    int len = static_cast<int>(end - start);

    // Names come before groups, so a register whose name is also a group's wins.
    int regnum = user_reg_map_name_to_regnum(arch, start, len);
    if (regnum >= 0) {
      // User registers are numbered after the architecture's own, whose printer does not cover
      // them. With 50 raw and 10 pseudo registers, 0 to 59 go to the printer, while 60 and up are
      // computed from the frame.
      if (regnum < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch)) {
        kvtarch_print_registers_info(arch, kvt_stdout, frame, regnum, fpregs);
      } else {
        value_print_options opts;
        value *val = value_of_user_reg(regnum, frame);
        // START points into the whole argument string, so the length is needed to stop at the end
        // of the word.
        printf_filtered("%.*s: ", len, start);
        get_formatted_print_options(&opts, 'x');
        print_scalar_formatted(value_contents(val), check_typedef(value_type(val)), &opts, 0,
                               kvt_stdout);
        printf_filtered("\n");
      }
      continue;
    }

    reggroup *group;
    // Compares only as many characters as were typed, so "gen" finds "general". If several groups
    // begin that way, the first in the architecture's order is taken.
    for (group = reggroup_next(arch, nullptr); group != nullptr;
         group = reggroup_next(arch, group))
      if (strncmp(start, reggroup_name(group), len) == 0)
        break;
    if (group == nullptr)
      error(_("Invalid register `%.*s'"), len, start);
    // Registers are passed one by one, so the default printer applies no group filter of its own.
    for (int r = 0; r < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch); r++)
      if (kvtarch_register_reggroup_p(arch, r, group))
        kvtarch_print_registers_info(arch, kvt_stdout, frame, r, fpregs);
  }
}

// The flag matters for the bare command, where it widens the listing from the general registers to
// all of them.
static void all_registers_info(char *addr_exp, int) { registers_info(addr_exp, 1); }
static void nofp_registers_info(char *addr_exp, int) { registers_info(addr_exp, 0); }

// The registers of GROUP, or NONE when there are none.
static void print_group_registers(kvtarch *arch, frame_record *frame, reggroup *group,
                                  const char *none) {
  int printed_something = 0;
  for (int r = 0; r < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch); r++)
    if (kvtarch_register_reggroup_p(arch, r, group)) {
      // Follows membership in the group, whatever the printer then shows for the register.
      printed_something = 1;
      kvtarch_print_registers_info(arch, kvt_stdout, frame, r, 1);
    }
  if (!printed_something)
    fprintf_filtered(kvt_stdout, "%s", none);
}

// "info float" and "info vector": the architecture's own listing, else
// the registers of the unit's group.
static void unit_info(const char *args, int vector) {
  if (!target_has_registers)
    error(_("The program has no registers now."));
  frame_record *frame = get_selected_frame(nullptr);
  kvtarch *arch = get_frame_arch(frame);
  if (!vector && kvtarch_print_float_info_p(arch))
    kvtarch_print_float_info(arch, kvt_stdout, frame, args);
  else if (vector && kvtarch_print_vector_info_p(arch))
    kvtarch_print_vector_info(arch, kvt_stdout, frame, args);
  else if (vector)
    print_group_registers(arch, frame, vector_reggroup, "No vector information\n");
  else
    print_group_registers(arch, frame, float_reggroup,
                          "No floating-point info available for this processor.\n");
}

static void float_info(char *args, int) { unit_info(args, 0); }
static void vector_info(char *args, int) { unit_info(args, 1); }

static void program_info(char *, int from_tty) {
  if (!target_has_execution) {
    printf_filtered(_("The program being debugged is not being run.\n"));
    return;
  }
  ptid_t ptid;
  // In non-stop mode threads stop separately, so the selected one is meant; otherwise it is the
  // thread that reported the last event.
  if (non_stop) {
    ptid = inferior_ptid;
  } else {
    target_waitstatus ws;
    get_last_target_status(&ptid, &ws);
  }
  // The thread of the last stop may have gone since (a stub that calls it
  // dead): no thread is then selected for the question.
  if (ptid_equal(ptid, null_ptid) || !in_thread_list(ptid) || is_exited(ptid))
    error(_("Invalid selected thread."));
  if (is_running(ptid))
    error(_("Selected thread is running."));

  // Cannot be null, as the thread was just found in the list.
  thread_info *tp = find_thread_ptid(ptid);
  // bpstat_num moves this pointer along the chain. It is a local copy, so the thread keeps its
  // chain and the command can be repeated.
  bpstat *bs = static_cast<bpstat *>(tp->stop_bpstat);
  int num = 0;
  int stat = bpstat_num(&bs, &num);

  current_target.to_files_info(&current_target);
  printf_filtered(_("Program stopped at %s.\n"), paddress(kvtarch_addr_bit(target_kvtarch), stop_pc));
  // Only the first reason that applies is given: a finished step hides breakpoints, and
  // breakpoints hide a signal.
  if (tp->stop_step) {
    printf_filtered(_("It stopped after being stepped.\n"));
  } else if (stat != 0) {
    // One line for each breakpoint hit at this stop. A negative answer means the breakpoint is
    // gone and NUM says nothing about it; 0 ends the chain.
    while (stat != 0) {
      if (stat < 0)
        printf_filtered(_("It stopped at a breakpoint that has since been deleted.\n"));
      else
        printf_filtered(_("It stopped at breakpoint %d.\n"), num);
      stat = bpstat_num(&bs, &num);
    }
  } else if (tp->stop_signal != TARGET_SIGNAL_0) {
    printf_filtered(_("It stopped with signal %s, %s.\n"), target_signal_to_name(tp->stop_signal),
                    target_signal_to_string(tp->stop_signal));
  }
  if (!from_tty)
    printf_filtered(_("Type \"info stack\" or \"info registers\" for more information.\n"));
}

void _initialize_infcmd_regs(void) {
  add_info("registers", nofp_registers_info,
           _("List of integer registers and their contents, for selected stack frame.\n"
             "Register name as argument means describe only that register."));
  add_info_alias("r", "registers", 1);
  // Looked at only once, while commands are being registered, so the flag must be set before this
  // runs.
  if (xdb_commands)
    add_com("lr", class_info, nofp_registers_info,
            _("List of integer registers and their contents, for selected stack frame.\n"
              "Register name as argument means describe only that register."));
  add_info("all-registers", all_registers_info,
           _("List of all registers and their contents, for selected stack frame.\n"
             "Register name as argument means describe only that register."));
  add_info("program", program_info, _("Execution status of the program."));
  add_info("float", float_info, _("Print the status of the floating point unit\n"));
  add_info("vector", vector_info, _("Print the status of the vector unit\n"));
}
