// Run control's calls into the breakpoint module that carry a program
// location (see infrun-internal.h).
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"

// Wraps a bare address in the symtab_and_line the breakpoint module takes, and reduces a decoded
// location to plain values, so callers handle no such structures.
breakpoint *set_momentary_breakpoint_at(kvtarch *arch, CORE_ADDR pc, obj_section *section,
                                        program_space *pspace, frame_id frame,
                                        enum bptype type);
int decode_location(char **arg, CORE_ADDR *pc, int *line, int *has_symtab);

breakpoint *set_momentary_breakpoint_at(kvtarch *arch, CORE_ADDR pc, obj_section *section,
                                        program_space *pspace, frame_id frame,
                                        enum bptype type) {
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = pc;
  sal.section = section;
  sal.pspace = pspace != nullptr ? pspace : current_program_space;
  // Marks the address as given outright, not derived from a line.
  sal.explicit_pc = 1;
  return set_momentary_breakpoint(arch, sal, frame, type);
}

int decode_location(char **arg, CORE_ADDR *pc, int *line, int *has_symtab) {
  symtabs_and_lines sals = decode_line_spec_1(*arg, 1);
  // Frees the array even if resolving the address throws.
  cleanup *old = make_cleanup(xfree, sals.sals);
  int n = sals.nelts;
  // For zero or several places the outputs stay unwritten; callers must check the count first.
  if (n == 1) {
    // The first code address of a line named without one.
    *has_symtab = sals.sals[0].symtab != nullptr;
    resolve_sal_pc(&sals.sals[0]);
    *pc = sals.sals[0].pc;
    *line = sals.sals[0].line;
  }
  // The decoder got *ARG by value, so it is moved to its terminating NUL here.
  do_cleanups(old);
  *arg += strlen(*arg);
  return n;
}
