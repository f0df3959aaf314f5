// The breakpoint table of "info breakpoints", the announcement of a new
// breakpoint, and the note about other breakpoints at its address.
#include <algorithm>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/lang/valprint.h"
#include "kvt/observer.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

static int loc_addr_bit(const bp_location *loc) { return kvtarch_addr_bit_or_32(loc->kvtarch); }

static int breakpoint_address_bits(const breakpoint *b) {
  int print_address_bits = 0;
  for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next) {
    // A software watchpoint that watches no memory has no address.
    if (b->type == bp_watchpoint && loc->watchpoint_type == hw_none)
      continue;
    print_address_bits = std::max(print_address_bits, loc_addr_bit(loc));
  }
  return print_address_bits;
}

static void print_one_breakpoint_location(breakpoint *b, bp_location *loc, int loc_number,
                                          bp_location **last_loc, int print_address_bits,
                                          int allflag) {
  int part_of_multiple = loc != nullptr;
  int header_of_multiple = 0;
  int addressprint = user_addressprint();
  if (part_of_multiple && loc_number == 0)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "!loc || loc_number != 0");
  if (!part_of_multiple && b->loc != nullptr &&
      (b->loc->next != nullptr || !b->loc->enabled))
    header_of_multiple = 1;
  if (loc == nullptr)
    loc = b->loc;

  annotate_record();
  cleanup *bkpt_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "bkpt");

  annotate_field(0);
  if (part_of_multiple) {
    char *formatted = xstrprintf("%d.%d", b->number, loc_number);
    ui_out_field_string(uiout, "number", formatted);
    xfree(formatted);
  }
  else
    ui_out_field_int(uiout, "number", b->number);

  annotate_field(1);
  if (part_of_multiple)
    ui_out_field_skip(uiout, "type");
  else
    ui_out_field_string(uiout, "type", bptype_string(b->type));

  annotate_field(2);
  if (part_of_multiple)
    ui_out_field_skip(uiout, "disp");
  else
    ui_out_field_string(uiout, "disp", bpdisp_text(b->disposition));

  annotate_field(3);
  if (part_of_multiple)
    ui_out_field_string(uiout, "enabled", loc->enabled ? "y" : "n");
  else
    ui_out_field_fmt(uiout, "enabled", "%c", bpenable_letter(b->enable_state));
  ui_out_spaces(uiout, 2);

  char wrap_indent[64];
  int indent = 27;
  if (addressprint)
    indent += print_address_bits <= 32 ? 11 : 19;
  memset(wrap_indent, ' ', indent);
  wrap_indent[indent] = '\0';

  if (b->ops != nullptr && b->ops->print_one != nullptr) {
    if (b->loc != nullptr && b->loc->next != nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "b->loc == NULL || b->loc->next == NULL");
    b->ops->print_one(b, last_loc);
  } else {
    switch (b->type) {
    case bp_none:
      internal_error(__FILE__, __LINE__, _("print_one_breakpoint: bp_none encountered\n"));
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      annotate_field(5);
      ui_out_field_string(uiout, "what", b->exp_string);
      break;
    case bp_catchpoint:
      break;
    default: {
      if (addressprint) {
        annotate_field(4);
        if (header_of_multiple)
          ui_out_field_string(uiout, "addr", "<MULTIPLE>");
        else if (b->loc == nullptr || loc->shlib_disabled)
          ui_out_field_string(uiout, "addr", "<PENDING>");
        else
          ui_out_field_core_addr(uiout, "addr", loc_addr_bit(loc), loc->address);
      }
      annotate_field(5);
      if (!header_of_multiple) {
        if (b->loc == nullptr || loc->shlib_disabled) {
          ui_out_field_string(uiout, "pending", b->addr_string);
        } else {
          cleanup *space = save_current_program_space();
          set_current_program_space(loc->pspace);
          if (b->source_file != nullptr) {
            const char *func = function_name_at(loc->address);
            if (func != nullptr) {
              ui_out_text(uiout, "in ");
              ui_out_field_string(uiout, "func", func);
              ui_out_wrap_hint(uiout, wrap_indent);
              ui_out_text(uiout, " at ");
            }
            ui_out_field_string(uiout, "file", b->source_file);
            ui_out_text(uiout, ":");
            if (ui_out_is_mi_like_p(uiout)) {
              const char *fullname = fullname_at(loc->address);
              if (fullname != nullptr)
                ui_out_field_string(uiout, "fullname", fullname);
            }
            ui_out_field_int(uiout, "line", b->line_number);
          } else {
            ui_out_stream *stb = ui_out_stream_new(uiout);
            cleanup *c = make_cleanup_ui_out_stream_delete(stb);
            print_address_symbolic(loc->kvtarch, loc->address, stb->stream, demangle, "");
            ui_out_field_stream(uiout, "at", stb);
            do_cleanups(c);
          }
          do_cleanups(space);
        }
      }
      if (b->loc != nullptr)
        *last_loc = b->loc;
      break;
    }
    }
  }

  if (loc != nullptr && !header_of_multiple) {
    int show_inferiors =
        allflag || (!(target_kvtarch != nullptr && kvtarch_has_global_breakpoints(target_kvtarch)) &&
                    (number_of_program_spaces() > 1 || number_of_inferiors() > 1) &&
                    loc->owner->type != bp_catchpoint);
    if (show_inferiors) {
      int first = 1;
      for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
        if (inf->pspace == loc->pspace) {
          ui_out_text(uiout, first ? " inf " : ", ");
          first = 0;
          ui_out_text(uiout, plongest(inf->num));
        }
    }
  }

  if (!part_of_multiple) {
    if (b->thread != -1) {
      ui_out_text(uiout, " thread ");
      ui_out_field_int(uiout, "thread", b->thread);
    } else if (b->task != 0) {
      ui_out_text(uiout, " task ");
      ui_out_field_int(uiout, "task", b->task);
    }
  }
  ui_out_text(uiout, "\n");

  if (!part_of_multiple) {
    if (b->static_trace_marker_id != nullptr) {
      if (b->type != bp_static_tracepoint)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "b->type == bp_static_tracepoint");
      ui_out_text(uiout, "\tmarker id is ");
      ui_out_field_string(uiout, "static-tracepoint-marker-string-id", b->static_trace_marker_id);
      ui_out_text(uiout, "\n");
    }
    if (frame_id_p(b->frame_id)) {
      annotate_field(6);
      ui_out_text(uiout, "\tstop only in stack frame at ");
      ui_out_field_core_addr(uiout, "frame", kvtarch_addr_bit_or_32(b->kvtarch),
                             b->frame_id.stack_addr);
      ui_out_text(uiout, "\n");
    }
    if (b->cond_string != nullptr && !ada_exception_catchpoint_p(b)) {
      annotate_field(7);
      ui_out_text(uiout, is_tracepoint(b) ? "\ttrace only if " : "\tstop only if ");
      ui_out_field_string(uiout, "cond", b->cond_string);
      ui_out_text(uiout, "\n");
    }
    if (b->thread != -1) {
      ui_out_text(uiout, "\tstop only in thread ");
      ui_out_field_int(uiout, "thread", b->thread);
      ui_out_text(uiout, "\n");
    }
    if (b->hit_count > 0) {
      ui_out_text(uiout, ep_is_catchpoint(b) ? "\tcatchpoint" : "\tbreakpoint");
      ui_out_text(uiout, " already hit ");
      ui_out_field_int(uiout, "times", b->hit_count);
      ui_out_text(uiout, b->hit_count == 1 ? " time\n" : " times\n");
    } else if (ui_out_is_mi_like_p(uiout)) {
      ui_out_field_int(uiout, "times", 0);
    }
    if (b->ignore_count > 0) {
      annotate_field(8);
      ui_out_text(uiout, "\tignore next ");
      ui_out_field_int(uiout, "ignore", b->ignore_count);
      ui_out_text(uiout, " hits\n");
    }
    command_line *l = b->commands != nullptr ? b->commands->commands : nullptr;
    if (l != nullptr) {
      annotate_field(9);
      cleanup *script_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "script");
      print_command_lines(uiout, l, 4);
      do_cleanups(script_chain);
    }
    if (b->pass_count > 0) {
      annotate_field(10);
      ui_out_text(uiout, "\tpass count ");
      ui_out_field_int(uiout, "pass", b->pass_count);
      ui_out_text(uiout, " \n");
    }
    if (ui_out_is_mi_like_p(uiout)) {
      if (b->addr_string != nullptr)
        ui_out_field_string(uiout, "original-location", b->addr_string);
      else if (b->exp_string != nullptr)
        ui_out_field_string(uiout, "original-location", b->exp_string);
    }
  }
  do_cleanups(bkpt_chain);
}

static void print_one_breakpoint(breakpoint *b, bp_location **last_loc, int print_address_bits,
                                 int allflag) {
  print_one_breakpoint_location(b, nullptr, 0, last_loc, print_address_bits, allflag);
  if ((b->ops == nullptr || b->ops->print_one == nullptr) && b->loc != nullptr &&
      !is_hardware_watchpoint(b) && !ui_out_is_mi_like_p(uiout) &&
      (b->loc->next != nullptr || !b->loc->enabled)) {
    int n = 1;
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next, ++n)
      print_one_breakpoint_location(b, loc, n, last_loc, print_address_bits, allflag);
  }
}

int kvt_breakpoint_query(ui_out *out, int bnum, char **error_message) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->number == bnum) {
    ui_out *saved = uiout;
    uiout = out;
    bp_location *dummy = nullptr;
    kvt_exception e = kvt_catch(out, mask_error, [&] {
      print_one_breakpoint(b, &dummy, breakpoint_address_bits(b), 0);
    });
    uiout = saved;
    if (e.reason < 0) {
      if (error_message != nullptr)
        *error_message = xstrdup(e.message != nullptr ? e.message : "");
      return 0;
    }
    return 1;
  }
  if (error_message != nullptr)
    *error_message = xstrprintf(_("No breakpoint number %d."), bnum);
  return 0;
}

static bool listed(const breakpoint *b, int bnum, int allflag, int (*filter)(const breakpoint *)) {
  if (filter != nullptr && !filter(b))
    return false;
  if (bnum != -1 && bnum != b->number)
    return false;
  return allflag || (user_settable_breakpoint(b) && b->number > 0);
}

int breakpoint_1(int bnum, int allflag, int (*filter)(const breakpoint *)) {
  int addressprint = user_addressprint();
  int nr_printable_breakpoints = 0;
  int print_address_bits = 0;
  int print_type_col_width = 14;
  bp_location *last_loc = nullptr;
  breakpoint *b;

  ALL_BREAKPOINTS(b)
  if (listed(b, bnum, allflag, filter)) {
    print_address_bits = std::max(print_address_bits, breakpoint_address_bits(b));
    print_type_col_width =
        std::max(print_type_col_width, static_cast<int>(strlen(bptype_string(b->type))));
    nr_printable_breakpoints++;
  }

  cleanup *bkpttbl = make_cleanup_ui_out_table_begin_end(uiout, addressprint ? 6 : 5,
                                                         nr_printable_breakpoints,
                                                         "BreakpointTable");
  if (nr_printable_breakpoints > 0)
    annotate_breakpoints_headers();
  if (nr_printable_breakpoints > 0)
    annotate_field(0);
  ui_out_table_header(uiout, 7, ui_left, "number", "Num");
  if (nr_printable_breakpoints > 0)
    annotate_field(1);
  ui_out_table_header(uiout, print_type_col_width, ui_left, "type", "Type");
  if (nr_printable_breakpoints > 0)
    annotate_field(2);
  ui_out_table_header(uiout, 4, ui_left, "disp", "Disp");
  if (nr_printable_breakpoints > 0)
    annotate_field(3);
  ui_out_table_header(uiout, 3, ui_left, "enabled", "Enb");
  if (addressprint) {
    if (nr_printable_breakpoints > 0)
      annotate_field(4);
    ui_out_table_header(uiout, print_address_bits <= 32 ? 10 : 18, ui_left, "addr", "Address");
  }
  if (nr_printable_breakpoints > 0)
    annotate_field(5);
  ui_out_table_header(uiout, 40, ui_noalign, "what", "What");
  ui_out_table_body(uiout);
  if (nr_printable_breakpoints > 0)
    annotate_breakpoints_table();

  ALL_BREAKPOINTS(b) {
    QUIT;
    if (listed(b, bnum, allflag, filter))
      print_one_breakpoint(b, &last_loc, print_address_bits, allflag);
  }
  do_cleanups(bkpttbl);

  if (nr_printable_breakpoints == 0) {
    if (filter == nullptr) {
      if (bnum == -1)
        ui_out_message(uiout, 0, "No breakpoints or watchpoints.\n");
      else
        ui_out_message(uiout, 0, "No breakpoint or watchpoint number %d.\n", bnum);
    }
  } else if (last_loc != nullptr && !server_command) {
    set_next_address(last_loc->kvtarch, last_loc->address);
  }
  annotate_breakpoints_table_end();
  return nr_printable_breakpoints;
}

// ---- Announcements ----

void mention(breakpoint *b) {
  int say_where = 0;
  observer_notify_breakpoint_created(b->number);
  int addressprint = user_addressprint();
  if (b->ops != nullptr && b->ops->print_mention != nullptr) {
    b->ops->print_mention(b);
  } else {
    const char *text = nullptr, *tuple = nullptr;
    switch (b->type) {
    case bp_none:
      printf_filtered(_("(apparently deleted?) Eventpoint %d: "), b->number);
      break;
    case bp_watchpoint:
      text = "Watchpoint ";
      tuple = "wpt";
      break;
    case bp_hardware_watchpoint:
      text = "Hardware watchpoint ";
      tuple = "wpt";
      break;
    case bp_read_watchpoint:
      text = "Hardware read watchpoint ";
      tuple = "hw-rwpt";
      break;
    case bp_access_watchpoint:
      text = "Hardware access (read/write) watchpoint ";
      tuple = "hw-awpt";
      break;
    case bp_breakpoint:
      if (ui_out_is_mi_like_p(uiout))
        break;
      printf_filtered(b->disposition == disp_del ? _("Temporary breakpoint") : _("Breakpoint"));
      printf_filtered(" %d", b->number);
      say_where = 1;
      break;
    case bp_hardware_breakpoint:
      if (ui_out_is_mi_like_p(uiout))
        break;
      printf_filtered(_("Hardware assisted breakpoint %d"), b->number);
      say_where = 1;
      break;
    case bp_tracepoint:
    case bp_fast_tracepoint:
    case bp_static_tracepoint:
      if (ui_out_is_mi_like_p(uiout))
        break;
      printf_filtered(b->type == bp_tracepoint        ? _("Tracepoint")
                      : b->type == bp_fast_tracepoint ? _("Fast tracepoint")
                                                      : _("Static tracepoint"));
      printf_filtered(" %d", b->number);
      say_where = 1;
      break;
    default:
      break;
    }
    if (text != nullptr) {
      ui_out_text(uiout, text);
      cleanup *c = make_cleanup_ui_out_tuple_begin_end(uiout, tuple);
      ui_out_field_int(uiout, "number", b->number);
      ui_out_text(uiout, ": ");
      ui_out_field_string(uiout, "exp", b->exp_string);
      do_cleanups(c);
    }
  }
  if (say_where) {
    if (b->loc == nullptr) {
      printf_filtered(_(" (%s) pending."), b->addr_string);
    } else {
      if (addressprint || b->source_file == nullptr) {
        printf_filtered(" at ");
        fputs_filtered(paddress(loc_addr_bit(b->loc), b->loc->address), kvt_stdout);
      }
      if (b->source_file != nullptr)
        printf_filtered(": file %s, line %d.", b->source_file, b->line_number);
      if (b->loc->next != nullptr) {
        int n = 0;
        for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
          ++n;
        printf_filtered(" (%d locations)", n);
      }
    }
  }
  if (ui_out_is_mi_like_p(uiout))
    return;
  printf_filtered("\n");
}

static int breakpoint_has_pc(breakpoint *b, program_space *pspace, CORE_ADDR pc,
                             obj_section *section) {
  for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
    if (bl->pspace == pspace && bl->address == pc &&
        (!overlay_debugging_on() || bl->section == section))
      return 1;
  return 0;
}

void describe_other_breakpoints(kvtarch *arch, program_space *pspace, CORE_ADDR pc,
                                obj_section *section, int thread) {
  int others = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  others += breakpoint_has_pc(b, pspace, pc, section);
  if (others == 0)
    return;
  printf_filtered(others == 1 ? _("Note: breakpoint ") : _("Note: breakpoints "));
  ALL_BREAKPOINTS(b)
  if (breakpoint_has_pc(b, pspace, pc, section)) {
    others--;
    printf_filtered("%d", b->number);
    if (b->thread != -1)
      printf_filtered(" (thread %d)", b->thread);
    else if (thread != -1)
      printf_filtered(" (all threads)");
    const char *state = (b->enable_state == bp_disabled || b->enable_state == bp_call_disabled ||
                         b->enable_state == bp_startup_disabled)
                            ? _(" (disabled)")
                        : b->enable_state == bp_permanent ? _(" (permanent)")
                                                          : "";
    printf_filtered("%s%s ", state, others > 1 ? "," : (others == 1 ? _(" and") : ""));
  }
  printf_filtered(_("also set at pc "));
  fputs_filtered(paddress(kvtarch_addr_bit_or_32(arch), pc), kvt_stdout);
  printf_filtered(".\n");
}
