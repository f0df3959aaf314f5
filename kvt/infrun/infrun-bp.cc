// Run control's calls into the breakpoint module that carry a program
// location (see infrun-internal.h).
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/breakpoint/linespec-interim.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/progspace.h"

breakpoint *set_momentary_breakpoint_at(kvtarch *arch, CORE_ADDR pc, obj_section *section,
                                        program_space *pspace, frame_id frame,
                                        enum bptype type);
int decode_location(char **arg, CORE_ADDR *pc, int *line, int *has_symtab);
void until_break_command(char *arg, int from_tty, int anywhere);

breakpoint *set_momentary_breakpoint_at(kvtarch *arch, CORE_ADDR pc, obj_section *section,
                                        program_space *pspace, frame_id frame,
                                        enum bptype type) {
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = pc;
  sal.section = section;
  sal.pspace = pspace != nullptr ? pspace : current_program_space;
  sal.explicit_pc = 1;
  return set_momentary_breakpoint(arch, sal, frame, type);
}

int decode_location(char **arg, CORE_ADDR *pc, int *line, int *has_symtab) {
  std::vector<symtab_and_line> sals = bpt_interim::decode_line_1(arg, 1, nullptr);
  if (sals.empty())
    return 0;
  *pc = sals[0].pc;
  *line = sals[0].line;
  *has_symtab = sals[0].symtab != nullptr;
  return static_cast<int>(sals.size());
}

void until_break_command(char *arg, int, int anywhere) {
  frame_record *frame = get_selected_frame(nullptr);
  clear_proceed_status();
  std::vector<symtab_and_line> sals = bpt_interim::decode_line_1(&arg, 1, nullptr);
  if (sals.size() != 1)
    error(_("Couldn't get information on specified line."));
  if (*arg != '\0')
    error(_("Junk at end of arguments."));
  symtab_and_line sal = sals[0];
  if (sal.pspace == nullptr)
    sal.pspace = current_program_space;
  breakpoint *b = set_momentary_breakpoint(get_frame_arch(frame), sal,
                                           anywhere ? null_frame_id : get_stack_frame_id(frame),
                                           bp_until);
  cleanup *old_chain = make_cleanup_delete_breakpoint(b);
  // Stop also where the current frame returns.
  if (frame_id_p(frame_unwind_caller_id(frame))) {
    breakpoint *b2 = set_momentary_breakpoint_at(
        frame_unwind_caller_arch(frame), frame_unwind_caller_pc(frame), nullptr,
        frame_unwind_program_space(frame), frame_unwind_caller_id(frame), bp_until);
    make_cleanup_delete_breakpoint(b2);
  }
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  do_cleanups(old_chain);
}
