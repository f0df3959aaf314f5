// Static tracepoint markers: the listing of the target's markers with the
// static tracepoints that probe them, and $_sdata, the data the program
// passed to the marker of the selected trace frame.
#include <cstring>
#include <memory>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace {

// Prints a table of markers through the ui_out layer, one call per row, and turns the bytes
// recorded for a trace frame into a value. The info command asks the target for the markers, opens
// a table sized to their number and hands them over one at a time, counted from 1. Each row joins
// the marker with what the debugger knows of its address: the tracepoints there, the function and
// the source line. The variable takes a separate path: registration stores a function, which reads
// from the current target when it is called.
void print_one_static_tracepoint_marker(int count, const static_tracepoint_marker &marker) {
  char wrap_indent[80];
  char extra_field_indent[80];
  cleanup *bkpt_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "marker");
  std::vector<breakpoint *> tracepoints = static_tracepoints_here(marker.address);
  ui_out_field_int(uiout, "count", count);
  ui_out_field_string(uiout, "marker-id", marker.string_id.c_str());
  ui_out_field_fmt(uiout, "enabled", "%c", !tracepoints.empty() ? 'y' : 'n');
  ui_out_spaces(uiout, 2);
  // An address of more than 32 bits prints as "0x" and 16 digits instead of 8, so the continuation
  // indent grows by the same 8 columns. Both pieces together must stay below the 80 bytes of
  // wrap_indent.
  int wide = kvtarch_addr_bit(marker.arch) > 32;
  strcpy(wrap_indent, "                                   ");
  strcat(wrap_indent, wide ? "                   " : "           ");
  strcpy(extra_field_indent, "         ");
  ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit(marker.arch), marker.address);
  symtab_and_line sal = find_pc_line(marker.address, 0);
  symbol *sym = find_pc_function(marker.address);
  if (sym != nullptr) {
    ui_out_text(uiout, "in ");
    ui_out_field_string(uiout, "func", SYMBOL_PRINT_NAME(sym));
    ui_out_wrap_hint(uiout, wrap_indent);
    ui_out_text(uiout, " at ");
  } else {
    ui_out_field_skip(uiout, "func");
  }
  if (sal.symtab != nullptr) {
    ui_out_field_string(uiout, "file", sal.symtab->filename);
    ui_out_text(uiout, ":");
    if (ui_out_is_mi_like_p(uiout)) {
      const char *fullname = symtab_to_fullname(sal.symtab);
      if (fullname != nullptr)
        ui_out_field_string(uiout, "fullname", fullname);
    } else {
      ui_out_field_skip(uiout, "fullname");
    }
    ui_out_field_int(uiout, "line", sal.line);
  } else {
    ui_out_field_skip(uiout, "fullname");
    ui_out_field_skip(uiout, "line");
  }
  ui_out_text(uiout, "\n");
  ui_out_text(uiout, extra_field_indent);
  ui_out_text(uiout, _("Data: \""));
  ui_out_field_string(uiout, "extra-data", marker.extra.c_str());
  ui_out_text(uiout, "\"\n");
  if (!tracepoints.empty()) {
    cleanup *cleanup_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "tracepoints-at");
    ui_out_text(uiout, extra_field_indent);
    ui_out_text(uiout, _("Probed by static tracepoints: "));
    for (size_t ix = 0; ix < tracepoints.size(); ix++) {
      if (ix > 0)
        ui_out_text(uiout, ", ");
      ui_out_text(uiout, "#");
      ui_out_field_int(uiout, "tracepoint-id", tracepoints[ix]->number);
    }
    // Closing the inner tuple here puts the count that follows in the marker's own tuple, beside
    // tracepoints-at and not inside it.
    do_cleanups(cleanup_chain);
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_int(uiout, "number-of-tracepoints", static_cast<int>(tracepoints.size()));
    else
      ui_out_text(uiout, "\n");
  }
  do_cleanups(bkpt_chain);
}

void info_static_tracepoint_markers_command(char *, int) {
  // The unique_ptr owns the vector the target returns. A null result gives n = 0, and so a table
  // with headers and no rows.
  std::unique_ptr<static_tracepoint_marker_vector> markers(
      current_target.to_static_tracepoint_markers_by_strid(nullptr));
  int wide = target_kvtarch != nullptr && kvtarch_addr_bit(target_kvtarch) > 32;
  int n = markers != nullptr ? static_cast<int>(markers->size()) : 0;
  cleanup *old_chain =
      make_cleanup_ui_out_table_begin_end(uiout, 5, n, "StaticTracepointMarkersTable");
  ui_out_table_header(uiout, 7, ui_left, "counter", "Cnt");
  ui_out_table_header(uiout, 40, ui_left, "marker-id", "ID");
  ui_out_table_header(uiout, 3, ui_left, "enabled", "Enb");
  // Room for "0x" and 16 or 8 hex digits. One width serves the whole column, so it comes from the
  // target's architecture and not from a marker's.
  ui_out_table_header(uiout, wide ? 18 : 10, ui_left, "addr", "Address");
  ui_out_table_header(uiout, 40, ui_noalign, "what", "What");
  ui_out_table_body(uiout);
  for (int i = 0; i < n; i++)
    print_one_static_tracepoint_marker(i + 1, (*markers)[i]);
  do_cleanups(old_chain);
}

// The marker data of the selected trace frame, read whole; void when the
// target has none.
value *sdata_make_value(kvtarch *arch, internalvar *) {
  kvt_byte *buf = nullptr;
  LONGEST size = target_read_alloc(&current_target, TARGET_OBJECT_STATIC_TRACE_DATA, nullptr, &buf);
  // A negative size and a missing buffer both yield a void value, so an expression that uses the
  // variable can still be evaluated.
  if (size < 0 || buf == nullptr) {
    xfree(buf);
    return allocate_value(builtin_type(arch)->builtin_void);
  }
  // The bounds are inclusive: 16 bytes give an array of char from 0 to 15.
  type *t = lookup_array_range_type(builtin_type(arch)->builtin_true_char, 0,
                                    static_cast<int>(size) - 1);
  value *v = allocate_value(t);
  // The value holds its own copy of the bytes, which is why the buffer can be freed right after.
  memcpy(value_contents_raw(v), buf, static_cast<size_t>(size));
  xfree(buf);
  return v;
}

} // namespace

void add_tracepoint_marker_commands(void) {
  add_info("static-tracepoint-markers", info_static_tracepoint_markers_command,
           _("List target static tracepoints markers.\n"));
  create_internalvar_type_lazy("_sdata", sdata_make_value);
}
