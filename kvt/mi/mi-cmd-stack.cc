// The stack commands of the machine interface: frames, their arguments and
// locals, depth, selection.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/mi/mi-main.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Answers questions about the call stack by walking frame records outward from the innermost one
// and writing each frame or variable as structured output. The listing commands turn their numbers
// into a range with frame_range, find the first frame with frame_at and step on with
// get_prev_frame. Locals, arguments and both together share list_args_or_locals, which climbs the
// lexical blocks of one frame; the value mode parsed here decides how much it prints. Commands
// that name no range work on the selected frame, which mi_cmd_stack_select_frame changes through
// the CLI.
enum print_values mi_parse_print_values(const char *name) {
  if (strcmp(name, "0") == 0 || strcmp(name, mi_no_values) == 0)
    return PRINT_NO_VALUES;
  if (strcmp(name, "1") == 0 || strcmp(name, mi_all_values) == 0)
    return PRINT_ALL_VALUES;
  if (strcmp(name, "2") == 0 || strcmp(name, mi_simple_values) == 0)
    return PRINT_SIMPLE_VALUES;
  error(_("Unknown value for PRINT_VALUES: must be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\""),
        mi_no_values, mi_all_values, mi_simple_values);
}

bool mi_simple_type_p(type *t) {
  // Typedefs are resolved first, so a typedef of a struct counts as a struct and not as a simple
  // type.
  t = check_typedef(t);
  return TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION;
}

namespace {

// Chooses both the symbols that list_args_or_locals keeps and the name of the list it opens.
enum what_to_list { locals, arguments, all };

// The frame LEVEL frames out from the innermost one, or null.
frame_record *frame_at(int level) {
  frame_record *fi = get_current_frame();
  // Level 0 returns the innermost frame unchanged. If the stack ends early fi becomes null and the
  // loop stops: level 5 on a stack of three frames gives null, which the callers report as an
  // error.
  for (int i = 0; fi != nullptr && i < level; i++) {
    QUIT;
    fi = get_prev_frame(fi);
  }
  return fi;
}

// [LOW, HIGH] from two numbers or all frames; HIGH -1 means the outermost.
// A LOW below 0 starts at the innermost frame, level 0.
void frame_range(char **argv, int argc, int *low, int *high) {
  if (argc == 2) {
    *low = std::max(mi_atoi(argv[0]), 0);
    *high = mi_atoi(argv[1]);
  } else {
    *low = 0;
    *high = -1;
  }
}

// Writes the variable's value into stb, or an error text in its place. The error is caught here so
// that one unreadable variable does not cut off the listing of the others.
void write_value_text(symbol *sym, frame_record *fi, ui_file *stb) {
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    value *val = read_var_value(sym, fi);
    value_print_options opts;
    get_raw_print_options(&opts);
    // References are followed, so the text shows the object referred to and not just its address.
    opts.deref_ref = 1;
    common_val_print(val, stb, 0, &opts, language_def(static_cast<enum language>(SYMBOL_LANGUAGE(sym))));
  });
  if (e.reason < 0) {
    // Printing may have failed halfway; the rewind drops the partial text before the message is
    // written.
    ui_file_rewind(stb);
    fprintf_filtered(stb, _("<error reading variable: %s>"), e.message != nullptr ? e.message : "");
  }
}

void list_args_or_locals(enum what_to_list what, enum print_values values, frame_record *fi) {
  const char *name;
  switch (what) {
  case locals:
    name = "locals";
    break;
  case arguments:
    name = "args";
    break;
  case all:
    name = "variables";
    break;
  default:
    internal_error(__FILE__, __LINE__, "unexpected what_to_list: %d", static_cast<int>(what));
  }
  // The block is null when the frame's code has no symbols; the loop is then skipped and an empty
  // list is printed.
  block *b = get_frame_block(fi, nullptr);
  ui_out_stream *ostb = ui_out_stream_new(uiout);
  cleanup *old = make_cleanup_ui_out_stream_delete(ostb);
  ui_file *stb = ostb->stream;
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, name);
  // Goes from the innermost block at the frame's position out to the function's own block. An
  // inner variable therefore comes before an outer one of the same name, and both are listed.
  while (b != nullptr) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym) {
      QUIT;
      // Only symbols that stand for stored or computed variables pass. The continue in the default
      // case goes on to the next symbol of the loop around the switch.
      switch (SYMBOL_CLASS(sym)) {
      case LOC_STATIC:
      case LOC_REGISTER:
      case LOC_ARG:
      case LOC_REF_ARG:
      case LOC_REGPARM_ADDR:
      case LOC_LOCAL:
      case LOC_COMPUTED:
        break;
      default:
        continue;
      }
      bool is_arg = SYMBOL_IS_ARGUMENT(sym) != 0;
      if ((what == locals && is_arg) || (what == arguments && !is_arg))
        continue;
      // A bare name needs no tuple. One is opened when a type or value goes with the name, or in
      // the combined listing, where the "arg" mark must be tied to its name.
      cleanup *tuple = nullptr;
      if (values != PRINT_NO_VALUES || what == all)
        tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_string(uiout, "name", SYMBOL_PRINT_NAME(sym));
      if (what == all && is_arg)
        ui_out_field_int(uiout, "arg", 1);
      if (values != PRINT_NO_VALUES) {
        symbol *sym2 = sym;
        if (is_arg) {
          // An argument can have a second symbol of the same name that says where its value lives
          // in the body, so the name is looked up again from this block. If nothing is found, the
          // argument's own symbol is used.
          sym2 = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, VAR_DOMAIN, nullptr);
          if (sym2 == nullptr)
            sym2 = sym;
        }
        if (values == PRINT_SIMPLE_VALUES) {
          // The one stream serves both type and value, so it is emptied before each use.
          ui_file_rewind(stb);
          type_print(SYMBOL_TYPE(sym2), "", stb, -1);
          ui_out_field_stream(uiout, "type", ostb);
          // Arrays, structs and unions get their type but no value in this mode, which keeps the
          // output short; the front end can ask for them separately.
          if (mi_simple_type_p(SYMBOL_TYPE(sym2))) {
            ui_file_rewind(stb);
            write_value_text(sym2, fi, stb);
            ui_out_field_stream(uiout, "value", ostb);
          }
        } else {
          ui_file_rewind(stb);
          write_value_text(sym2, fi, stb);
          ui_out_field_stream(uiout, "value", ostb);
        }
      }
      if (tuple != nullptr)
        do_cleanups(tuple);
    }
    // The block that belongs to a function is the last one read. Going further would bring in
    // file-level symbols, which are not part of the frame.
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
    b = BLOCK_SUPERBLOCK(b);
  }
  do_cleanups(list);
  do_cleanups(old);
}

} // namespace

void mi_cmd_stack_list_frames(const char *, char **argv, int argc) {
  if (argc > 2 || argc == 1)
    error(_("mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]"));
  int low, high;
  frame_range(argv, argc, &low, &high);
  frame_record *fi = frame_at(low);
  if (fi == nullptr)
    error(_("mi_cmd_stack_list_frames: Not enough frames in stack."));
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "stack");
  // Both ends are included: 1 and 3 print levels 1, 2 and 3. A high end beyond the stack is no
  // error, as the null frame ends the loop, but a low end beyond it was refused above.
  for (long i = low; fi != nullptr && (i <= high || high == -1); i++, fi = get_prev_frame(fi)) {
    QUIT;
    print_frame_info(fi, 1, LOC_AND_ADDRESS, 0);
  }
  do_cleanups(list);
}

void mi_cmd_stack_info_depth(const char *, char **argv, int argc) {
  if (argc > 1)
    error(_("mi_cmd_stack_info_depth: Usage: [MAX_DEPTH]"));
  int frame_high = argc == 1 ? mi_atoi(argv[0]) : -1;
  // Counted without keeping the frames: a stack that unwinds on and on
  // costs time until the quit that ends the count, not memory.
  // A maximum below -1 counts nothing, -1 (none given) everything.
  int depth = frame_count_outward(get_current_frame(), frame_high < -1 ? 0 : frame_high);
  ui_out_field_int(uiout, "depth", depth);
}

void mi_cmd_stack_list_locals(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_stack_list_locals: Usage: PRINT_VALUES"));
  frame_record *frame = get_selected_frame(nullptr);
  list_args_or_locals(locals, mi_parse_print_values(argv[0]), frame);
}

void mi_cmd_stack_list_args(const char *, char **argv, int argc) {
  if (argc < 1 || argc > 3 || argc == 2)
    error(_("mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]"));
  enum print_values values = mi_parse_print_values(argv[0]);
  int low, high;
  // The first argument is the value mode, so the range is read from the second on. With the mode
  // alone the count passed is 0, which selects all frames.
  frame_range(argv + 1, argc - 1, &low, &high);
  frame_record *fi = frame_at(low);
  if (fi == nullptr)
    error(_("mi_cmd_stack_list_args: Not enough frames in stack."));
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "stack-args");
  for (long i = low; fi != nullptr && (i <= high || high == -1); i++, fi = get_prev_frame(fi)) {
    QUIT;
    // Each frame gets its own tuple holding the level and the nested "args" list; it must be
    // closed before the next frame is begun.
    cleanup *frame = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
    ui_out_field_int(uiout, "level", static_cast<int>(i));
    list_args_or_locals(arguments, values, fi);
    do_cleanups(frame);
  }
  do_cleanups(list);
}

void mi_cmd_stack_list_variables(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("Usage: PRINT_VALUES"));
  frame_record *frame = get_selected_frame(nullptr);
  list_args_or_locals(all, mi_parse_print_values(argv[0]), frame);
}

void mi_cmd_stack_select_frame(const char *, char **argv, int argc) {
  if (argc == 0 || argc > 1)
    error(_("mi_cmd_stack_select_frame: Usage: FRAME_SPEC"));
  // The frame specification is handed on unparsed, so any form the CLI's select-frame takes works
  // here, and its errors reach the caller unchanged.
  char *run = xstrprintf("select-frame %s", argv[0]);
  cleanup *old = make_cleanup(xfree, run);
  execute_command(run, 0);
  do_cleanups(old);
}

void mi_cmd_stack_info_frame(const char *, char **, int argc) {
  if (argc > 0)
    error(_("mi_cmd_stack_info_frame: No arguments required"));
  print_frame_info(get_selected_frame(nullptr), 1, LOC_AND_ADDRESS, 0);
}
