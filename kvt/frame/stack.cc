// The stack commands: backtrace, frame, up, down, select-frame, info frame,
// info locals, info args, return and the XDB and DBX forms, with the frame
// and argument printers that run control shares.
#include "kvt/frame/stack.h"

#include <cctype>
#include <climits>
#include <optional>

#include "kvt/annotate.h"
#include "kvt/arm/disasm.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "kvt/frame/frame-symbols.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/lang/expression.h"
#include "kvt/source/source.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "libmerrow/demangle.h"

// Turns stack commands into moves of the selected frame and into printed frames. A command's text
// goes through parse_frame_specification_1 or a count given to find_relative_frame, the result is
// selected, and print_stack_frame hands it to print_frame_info, print_frame and print_frame_args
// in turn. The selected frame is the state the commands share, while two settings kept here shape
// the printing. Expressions are evaluated before frame pointers are fetched, or the pointers are
// fetched again afterwards, because an expression may call the program and give up the frames.
// _initialize_stack ties the command names to their functions.
static const char print_frame_arguments_all[] = "all";
static const char print_frame_arguments_scalars[] = "scalars";
static const char print_frame_arguments_none[] = "none";
// print_frame_args compares the setting with these arrays by address, not by text, so the variable
// must point at one of the three. The list ends with a null pointer.
static const char *const print_frame_arguments_choices[] = {
    print_frame_arguments_all, print_frame_arguments_scalars, print_frame_arguments_none,
    nullptr};
static const char *print_frame_arguments = print_frame_arguments_scalars;

// Three-valued: print_frame_info disassembles a single instruction for a frame without source when
// this is anything but false, but disassembles the code of a source line only when it is true.
static enum auto_boolean disassemble_next_line = AUTO_BOOLEAN_FALSE;

static void show_disassemble_next_line(ui_file *file, int, cmd_list_element *,
                                       const char *value) {
  fprintf_filtered(file, _("Debugger's willingness to use disassemble-next-line is %s.\n"),
                   value);
}

// ---- Where a frame's line and function are ----

int frame_show_address(frame_record *frame, symtab_and_line sal) {
  // The call site of an inlined function has a line but no pc of its own.
  if (sal.symtab != nullptr && sal.line != 0 && sal.pc == 0 && sal.end == 0) {
    // Such a line without a pc arises in two ways. Either the frame is the innermost one and
    // inline frames at its pc have been skipped, or the next frame inward is itself an inlined
    // function called from this line.
    if (get_next_frame(frame) == nullptr)
      kvt_assert(inline_skipped_frames (inferior_ptid) > 0);
    else
      kvt_assert(get_frame_type (get_next_frame (frame)) == INLINE_FRAME);
    // The line is shown as a call site, so no address is wanted beside it.
    return 0;
  }
  // True when the pc is in the middle of a line's code. With a line starting at 0x1000, a pc of
  // 0x1008 gives 1 and a pc of 0x1000 gives 0.
  return get_frame_pc(frame) != sal.pc;
}

// Makes the frame's position the default for source listing. A frame without a symbol table leaves
// the current source position as it was.
void set_current_sal_from_frame(frame_record *frame, int center) {
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  if (sal.symtab != nullptr) {
    if (center) {
      sal.line = sal.line - get_lines_to_list() / 2;
      if (sal.line < 1)
        sal.line = 1;
    }
    set_current_source_symtab_and_line(&sal);
  }
}

// Finds the name to print for the frame's code. *funname is an allocated copy that the caller must
// free, or null when neither a symbol nor a minimal symbol covers the address. *funcp is set only
// when the full symbol is chosen, so a caller can have a name and no function symbol.
void find_frame_funname(frame_record *frame, char **funname, int *funlang, symbol **funcp) {
  *funname = nullptr;
  *funlang = language_unknown;
  if (funcp != nullptr)
    *funcp = nullptr;
  symbol *func = get_frame_function(frame);
  if (func != nullptr) {
    // Stays null for an inlined function, whose code lies within another function: a minimal
    // symbol there would name the enclosing function instead.
    minimal_symbol *msymbol = nullptr;
    // The debug information may attribute code wrongly to an earlier
    // function; a later minimal symbol names it better.
    if (!block_inlined_p(SYMBOL_BLOCK_VALUE(func)))
      msymbol = lookup_minimal_symbol_by_pc(get_frame_address_in_block(frame));
    // The minimal symbol wins only when it starts after the function's block does. If the block
    // starts at 0x1000 and the minimal symbol at 0x1400, the latter is nearer to the address.
    // *funcp then stays null, and print_frame prints no named arguments, since they would belong
    // to the wrong function.
    if (msymbol != nullptr &&
        SYMBOL_VALUE_ADDRESS(msymbol) > BLOCK_START(SYMBOL_BLOCK_VALUE(func))) {
      *funname = xstrdup(SYMBOL_PRINT_NAME(msymbol));
      *funlang = msymbol->language;
    } else {
      *funlang = static_cast<enum language>(SYMBOL_LANGUAGE(func));
      if (funcp != nullptr)
        *funcp = func;
      char *stripped = nullptr;
      // For C++ the parameter list is cut from the name, as the frame line prints its own argument
      // list after it. A null result falls back to a copy of the whole name.
      if (*funlang == language_cplus)
        stripped = cp_remove_params(SYMBOL_PRINT_NAME(func));
      *funname = stripped != nullptr ? stripped : xstrdup(SYMBOL_PRINT_NAME(func));
    }
  } else {
    // Without debug information the minimal symbol is the only source of a name; if there is none
    // either, the outputs keep their null and unknown values.
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(get_frame_address_in_block(frame));
    if (msymbol != nullptr) {
      *funname = xstrdup(SYMBOL_PRINT_NAME(msymbol));
      *funlang = msymbol->language;
    }
  }
}

// ---- Arguments ----

void print_frame_args(symbol *func, frame_record *frame, int num, ui_file *stream) {
  // Shared by the named and the nameless arguments, so that the separating comma is right when one
  // kind follows the other or when either is absent.
  int first = 1;
  // Offset just past the last stack argument seen, and the 4-byte words
  // printed, for the nameless arguments that follow.
  long highest_offset = -1;
  // Counted in 4-byte words, not in arguments; the loop for nameless arguments subtracts it from
  // NUM.
  int args_printed = 0;
  int print_args = print_frame_arguments != print_frame_arguments_none;
  // Under "scalars" the values are still read and printed, but with the summary option set; only
  // "none" skips reading them.
  int summary = print_frame_arguments == print_frame_arguments_scalars;
  ui_out_stream *stb = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);

  if (func != nullptr) {
    block *b = SYMBOL_BLOCK_VALUE(func);
    dict_iterator i;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, i, sym) {
      QUIT;
      if (!SYMBOL_IS_ARGUMENT(sym))
        continue;
      if (SYMBOL_CLASS(sym) == LOC_ARG || SYMBOL_CLASS(sym) == LOC_REF_ARG) {
        long current_offset = 0; // stack offsets come with the symbol store
        int arg_size = SYMBOL_TYPE(sym) != nullptr ? TYPE_LENGTH(SYMBOL_TYPE(sym)) : 4;
        current_offset = ((current_offset + arg_size + 3) / 4) * 4;
        if (highest_offset == -1 || current_offset > highest_offset)
          highest_offset = current_offset;
        // Rounds the size up to whole words, so a 6-byte argument counts as (6 + 3) / 4 = 2.
        args_printed += (arg_size + 3) / 4;
      }
      if (*SYMBOL_LINKAGE_NAME(sym) != '\0') {
        // Looked up by linkage name starting from the function's own block. The lookup must find
        // something, since SYM itself is in that block; the assertion holds the code to that.
        symbol *nsym = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, VAR_DOMAIN, nullptr);
        kvt_assert(nsym != NULL);
        // An argument passed on the stack and copied to a register prints
        // its stack copy; any other symbol of the name shadows it, but for
        // another argument: the parameters of a pack share one name.
        if (!(SYMBOL_CLASS(nsym) == LOC_REGISTER && !SYMBOL_IS_ARGUMENT(nsym)) &&
            !(SYMBOL_IS_ARGUMENT(nsym) && nsym != sym))
          sym = nsym;
      }
      if (!first)
        ui_out_text(uiout, ", ");
      ui_out_wrap_hint(uiout, "    ");
      annotate_arg_begin();
      // Opened for one argument and closed at the bottom of the loop, so that its name and value
      // fields stay together in structured output.
      cleanup *list_chain = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      fprintf_symbol_filtered(stb->stream, SYMBOL_PRINT_NAME(sym), static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                              DMGL_PARAMS | DMGL_ANSI);
      ui_out_field_stream(uiout, "name", stb);
      annotate_arg_name_end();
      ui_out_text(uiout, "=");
      if (print_args) {
        value *val = nullptr;
        kvt_exception e = kvt_catch(uiout, mask_error, [&] { val = read_var_value(sym, frame); });
        if (e.reason == 0 && val != nullptr) {
          annotate_arg_value(value_type(val));
          value_print_options opts;
          get_raw_print_options(&opts);
          opts.deref_ref = 0;
          opts.summary = summary;
          // In automatic mode the value is formatted by the language of the symbol, which may
          // differ from that of the code now current; an explicitly chosen language overrides
          // this.
          const language_defn *language = language_mode == language_mode_auto
                                              ? language_def(static_cast<enum language>(SYMBOL_LANGUAGE(sym)))
                                              : current_language;
          // Printing can fail even after the read succeeded, for instance when it follows a
          // pointer to unreadable memory. The error text then goes into the same buffer and
          // becomes part of the value field.
          kvt_exception pe = kvt_catch(
              uiout, mask_error, [&] { common_val_print(val, stb->stream, 2, &opts, language); });
          if (pe.reason < 0)
            fprintf_filtered(stb->stream, "<error reading variable: %s>", pe.message);
          ui_out_field_stream(uiout, "value", stb);
        } else
          ui_out_text(uiout, "???");
      } else
        ui_out_text(uiout, "...");
      do_cleanups(list_chain);
      annotate_arg_end();
      first = 0;
    }
  }

  // NUM is -1 when the architecture cannot tell how many arguments there are, and then no nameless
  // ones are printed.
  if (num != -1) {
    // With no stack argument seen, the walk starts past the bytes the architecture says to skip at
    // the start of the argument area.
    long start = highest_offset == -1 ? static_cast<long>(kvtarch_frame_args_skip(get_frame_arch(frame)))
                                      : highest_offset;
    CORE_ADDR argsaddr = get_frame_args_address(frame);
    // Prints the words that the symbols did not account for. With NUM 3 and one word already
    // printed, two more are read, at START and START + 4. An argument address of 0 means it is
    // unknown, so nothing is read.
    for (int n = num - args_printed; n > 0 && argsaddr != 0; n--, start += 4) {
      QUIT;
      ULONGEST arg = get_frame_memory_unsigned(frame, argsaddr + start, 4);
      if (!first)
        fprintf_filtered(stream, ", ");
      fprintf_filtered(stream, "%ld", static_cast<long>(arg));
      first = 0;
    }
  }
  do_cleanups(old_chain);
}

// ---- Printing a frame ----

// A failure to disassemble is reported and the frame's printing goes on.
static void do_kvt_disassembly(kvtarch *arch, int how_many, CORE_ADDR low, CORE_ADDR high) {
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    kvt_disassembly(arch, uiout, nullptr, DISASSEMBLY_RAW_INSN, how_many, low, high);
  });
  if (e.reason < 0)
    exception_print(kvt_stderr, e);
}

// Prints the one-line description of a frame: level, address, function, arguments, then the source
// position or the library. Text and fields go out in step, so the same calls serve the console and
// structured output. SAL must be the frame's own position, as print_frame_info finds it.
static void print_frame(frame_record *frame, int print_level, enum print_what print_what,
                        int print_args, symtab_and_line sal) {
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR pc = get_frame_pc(frame);
  char *funname = nullptr;
  int funlang = language_unknown;
  symbol *func;
  // FUNC is always set here, possibly to null. It is null whenever the name came from a minimal
  // symbol.
  find_frame_funname(frame, &funname, &funlang, &func);
  // Registered first, so the name outlives the output tuple and is freed only by the last
  // do_cleanups.
  cleanup *old_chain = make_cleanup(xfree, funname);

  annotate_frame_begin(print_level ? frame_relative_level(frame) : 0,
                       paddress(kvtarch_addr_bit(arch), pc));
  cleanup *list_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
  if (print_level) {
    ui_out_text(uiout, "#");
    ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
  }
  value_print_options opts;
  get_user_print_options(&opts);
  // With address printing on, the pc is shown if there is no source, if the pc is not at the start
  // of its line, or if the caller asked for it. A frame stopped exactly at a line's start
  // therefore shows no address in a plain listing.
  if (opts.addressprint)
    if (sal.symtab == nullptr || frame_show_address(frame, sal) ||
        print_what == LOC_AND_ADDRESS) {
      annotate_frame_address();
      ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit(arch), pc);
      annotate_frame_address_end();
      ui_out_text(uiout, " in ");
    }
  annotate_frame_function_name();
  ui_out_stream *stb = ui_out_stream_new(uiout);
  make_cleanup_ui_out_stream_delete(stb);
  fprintf_symbol_filtered(stb->stream, funname != nullptr ? funname : "??",
                          static_cast<enum language>(funlang), DMGL_ANSI);
  ui_out_field_stream(uiout, "func", stb);
  ui_out_wrap_hint(uiout, "   ");
  annotate_frame_args();
  ui_out_text(uiout, " (");
  if (print_args) {
    int numargs;
    // Not every architecture can count a frame's arguments; -1 tells print_frame_args that the
    // number is unknown.
    if (kvtarch_frame_num_args_p(arch)) {
      numargs = kvtarch_frame_num_args(arch, frame);
      kvt_assert(numargs >= 0);
    } else
      numargs = -1;
    cleanup *args_list_chain = make_cleanup_ui_out_list_begin_end(uiout, "args");
    // A failure in the arguments is reported on the error stream, and the rest of the frame line,
    // from the closing parenthesis on, is still printed.
    kvt_exception e = kvt_catch(uiout, mask_error,
                                [&] { print_frame_args(func, frame, numargs, kvt_stdout); });
    if (e.reason < 0)
      exception_print(kvt_stderr, e);
    do_cleanups(args_list_chain);
    QUIT;
  }
  ui_out_text(uiout, ")");
  if (sal.symtab != nullptr && sal.symtab->filename != nullptr) {
    annotate_frame_source_begin();
    ui_out_wrap_hint(uiout, "   ");
    ui_out_text(uiout, " at ");
    annotate_frame_source_file();
    ui_out_field_string(uiout, "file", sal.symtab->filename);
    // The full path is an extra field for MI-like output only, and is left out when it cannot be
    // found.
    if (ui_out_is_mi_like_p(uiout)) {
      const char *fullname = symtab_to_fullname(sal.symtab);
      if (fullname != nullptr)
        ui_out_field_string(uiout, "fullname", fullname);
    }
    annotate_frame_source_file_end();
    ui_out_text(uiout, ":");
    annotate_frame_source_line();
    ui_out_field_int(uiout, "line", sal.line);
    annotate_frame_source_end();
  }
  // The library is a substitute for a missing function name or source file; a frame with both does
  // not mention it.
  if (funname == nullptr || sal.symtab == nullptr || sal.symtab->filename == nullptr) {
    const char *lib = solib_name_from_address(get_frame_program_space(frame), pc);
    if (lib != nullptr) {
      annotate_frame_where();
      ui_out_wrap_hint(uiout, "  ");
      ui_out_text(uiout, " from ");
      ui_out_field_string(uiout, "from", lib);
    }
  }
  // This also deletes the stream made after the tuple was opened. The newline comes after the
  // tuple is closed, so it is not part of it.
  do_cleanups(list_chain);
  ui_out_text(uiout, "\n");
  do_cleanups(old_chain);
}

// Prints a frame as PRINT_WHAT asks: its location, its source line, or both. Errors are not caught
// at this level; print_stack_frame and the backtrace command catch them around their calls.
void print_frame_info(frame_record *frame, int print_level, enum print_what print_what,
                      int print_args) {
  kvtarch *arch = get_frame_arch(frame);
  enum frame_type type = get_frame_type(frame);
  // These frames stand for no ordinary function with source, so they get a fixed label in place of
  // name, arguments and line. The early return also leaves the default breakpoint position alone.
  if (type == DUMMY_FRAME || type == SIGTRAMP_FRAME || type == ARCH_FRAME) {
    cleanup *uiout_cleanup = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
    annotate_frame_begin(print_level ? frame_relative_level(frame) : 0,
                         paddress(kvtarch_addr_bit(arch), get_frame_pc(frame)));
    if (print_level) {
      ui_out_text(uiout, "#");
      ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
    }
    // The console form shows only the label; the address is reserved for MI-like output.
    if (ui_out_is_mi_like_p(uiout)) {
      annotate_frame_address();
      ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit(arch), get_frame_pc(frame));
      annotate_frame_address_end();
    }
    if (type == DUMMY_FRAME) {
      annotate_function_call();
      ui_out_field_string(uiout, "func", "<function called from kvt>");
    } else if (type == SIGTRAMP_FRAME) {
      annotate_signal_handler_caller();
      ui_out_field_string(uiout, "func", "<signal handler called>");
    } else
      ui_out_field_string(uiout, "func", "<cross-architecture call>");
    ui_out_text(uiout, "\n");
    annotate_frame_end();
    do_cleanups(uiout_cleanup);
    return;
  }

  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  int location_print = print_what == LOCATION || print_what == LOC_AND_ADDRESS ||
                       print_what == SRC_AND_LOC;
  // The location is also printed when only the source line was asked for but there is no symbol
  // table. Otherwise such a frame would print nothing at all.
  if (location_print || sal.symtab == nullptr)
    print_frame(frame, print_level, print_what, print_args, sal);

  int source_print = print_what == SRC_LINE || print_what == SRC_AND_LOC;
  // Stands in for the source line that cannot be shown, under both the automatic and the true
  // setting. One instruction at the pc is enough.
  if (source_print && disassemble_next_line != AUTO_BOOLEAN_FALSE && sal.symtab == nullptr)
    do_kvt_disassembly(arch, 1, get_frame_pc(frame), get_frame_pc(frame) + 1);

  if (source_print && sal.symtab != nullptr) {
    // A pc inside a line matters only when the line is printed alone; with SRC_AND_LOC the
    // location part has already shown the address.
    int mid_statement = print_what == SRC_LINE && frame_show_address(frame, sal);
    // An editor that follows the source-line marker is told the position
    // instead of being shown the line.
    int done = 0;
    if (annotation_level > 0)
      done = identify_source_line(sal.symtab, sal.line, mid_statement, get_frame_pc(frame));
    if (!done) {
      value_print_options opts;
      get_user_print_options(&opts);
      if (opts.addressprint && mid_statement) {
        ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit(arch), get_frame_pc(frame));
        ui_out_text(uiout, "\t");
      }
      print_source_lines(sal.symtab, sal.line, sal.line + 1, 0);
    }
    // Follows the source line with the code for the line's whole range, from sal.pc to sal.end,
    // and not merely from the frame's pc.
    if (disassemble_next_line == AUTO_BOOLEAN_TRUE)
      do_kvt_disassembly(arch, -1, sal.pc, sal.end);
  }

  // Commands that print a frame with its source make it the default place for a breakpoint. A
  // backtrace prints with LOCATION, so listing the stack does not move that default.
  if (print_what != LOCATION)
    set_default_breakpoint(1, get_frame_program_space(frame), get_frame_pc(frame), sal.symtab,
                           sal.line);
  annotate_frame_end();
  kvt_flush(kvt_stdout);
}

// The entry point for showing one frame after a stop or a selection. Errors are printed and not
// passed on, so a caller's work continues even if the frame could not be shown in full.
void print_stack_frame(frame_record *frame, int print_level, enum print_what print_what) {
  // MI-like output takes the position as fields and not as source text. As this changes PRINT_WHAT
  // before the calls below, it also turns off centring of the source listing.
  if (ui_out_is_mi_like_p(uiout))
    print_what = LOC_AND_ADDRESS;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    print_frame_info(frame, print_level, print_what, 1);
    // Runs only if the printing succeeded. The listing is centred on the line just when that line
    // was among the things requested.
    set_current_sal_from_frame(frame, print_what == SRC_LINE || print_what == SRC_AND_LOC);
  });
  if (e.reason < 0)
    exception_print(kvt_stderr, e);
}

// ---- Moving along the chain ----

frame_record *find_relative_frame(frame_record *frame, int *level_offset_ptr) {
  // Positive offsets go outward to callers, negative ones inward. The offset is counted towards
  // zero as frames are passed, so what is left says how far the chain fell short: asking for 3
  // with two callers available returns the outermost frame and leaves 1. Callers must test this,
  // since the result itself is never null for a valid start.
  while (*level_offset_ptr > 0) {
    frame_record *prev = get_prev_frame(frame);
    if (prev == nullptr)
      break;
    (*level_offset_ptr)--;
    frame = prev;
  }
  while (*level_offset_ptr < 0) {
    frame_record *next = get_next_frame(frame);
    if (next == nullptr)
      break;
    (*level_offset_ptr)++;
    frame = next;
  }
  return frame;
}

// Turns the text of a frame command into a frame. No words mean the selected frame, one word a
// level or else a stack address, and two a stack address and a pc. *SELECTED_FRAME_P, if wanted,
// tells whether the default was used. MESSAGE is the error given when there is no stack.
static frame_record *parse_frame_specification_1(const char *frame_exp, const char *message,
                                                 int *selected_frame_p) {
  int numargs = 0;
  value *args[4];
  CORE_ADDR addrs[4];

  if (frame_exp != nullptr) {
    numargs = 0;
    while (1) {
      // Words are split at white space before they are evaluated, so an expression must be written
      // without spaces: "$sp+8" is one word, but "$sp + 8" is three.
      while (isspace(static_cast<unsigned char>(*frame_exp)))
        frame_exp++;
      if (*frame_exp == '\0')
        break;
      const char *p = frame_exp;
      while (*p != '\0' && !isspace(static_cast<unsigned char>(*p)))
        p++;
      // Tested before the store, as ARGS has only four slots. Three or four words are evaluated
      // and then refused further down.
      if (numargs >= 4)
        error(_("Too many args in frame specification"));
      char *addr_string = savestring(frame_exp, p - frame_exp);
      cleanup *cleanup = make_cleanup(xfree, addr_string);
      // Evaluated before any frame is fetched, because a call into the program here would give up
      // the frames.
      args[numargs++] = parse_and_eval(addr_string);
      do_cleanups(cleanup);
      // Continues at the separator or at the terminating null, either of which the top of the loop
      // handles.
      frame_exp = p;
    }
  }

  if (numargs == 0) {
    if (selected_frame_p != nullptr)
      *selected_frame_p = 1;
    return get_selected_frame(message);
  }
  if (selected_frame_p != nullptr)
    *selected_frame_p = 0;

  if (numargs == 1) {
    // A number beyond int is no level: it can only be a stack address.
    LONGEST wanted = value_as_long(args[0]);
    if (wanted >= INT_MIN && wanted <= INT_MAX) {
      int level = static_cast<int>(wanted);
      // LEVEL comes back as zero only if the stack is deep enough. With five frames, level 2 is
      // found, while 7 leaves 3 over and is tried below as an address. A negative number cannot go
      // inward of the current frame and is likewise tried as an address.
      frame_record *fid = find_relative_frame(get_current_frame(), &level);
      if (level == 0)
        return fid;
    }
  }

  for (int i = 0; i < numargs; i++)
    addrs[i] = value_as_address(args[i]);

  if (numargs == 1) {
    // The wild id carries just a stack address, so it can match a frame whatever its code address
    // is.
    frame_id id = frame_id_build_wild(addrs[0]);
    // The search runs from the innermost frame outward, unwinding as far as needed; with no match
    // it ends at the outermost frame, and a new frame is built instead.
    for (frame_record *fid = get_current_frame(); fid != nullptr; fid = get_prev_frame(fid)) {
      if (frame_id_eq(id, get_frame_id(fid))) {
        // The outermost of the frames at that stack address.
        while (1) {
          frame_record *prev = get_prev_frame(fid);
          if (prev == nullptr || !frame_id_eq(id, get_frame_id(prev)))
            break;
          fid = prev;
        }
        return fid;
      }
    }
  }

  if (numargs > 2)
    error(_("Too many args in frame specification"));
  // A free-standing frame is built on the registers of the thread.
  if (!has_stack_frames())
    error("%s", message);
  // Reached when no existing frame fits or when two addresses were given. A missing pc is passed
  // as 0.
  return create_new_frame(addrs[0], numargs == 2 ? addrs[1] : 0);
}

static void select_frame_command(char *level_exp, int) {
  select_frame_checked(parse_frame_specification_1(level_exp, "No stack.", nullptr));
}

// Selection comes first and can raise an error, in which case nothing is printed. The frame is
// then fetched again as the selected one.
static void frame_command(char *level_exp, int) {
  select_frame_command(level_exp, 0);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

static void current_frame_command(char *, int) {
  if (!has_stack_frames())
    error(_("No stack."));
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// Moves outward by COUNT, or by one without an argument. A negative count moves inward, through
// find_relative_frame.
static void up_silently_base(char *count_exp) {
  int count = 1;
  if (count_exp != nullptr)
    count = longest_to_int_saturated(parse_and_eval_long(count_exp));
  // Fetched after the count was evaluated, as that may have discarded earlier frame records.
  frame_record *frame = find_relative_frame(get_selected_frame("No stack."), &count);
  // Only a plain "up" fails at the end of the stack. An explicit count goes as far as it can: "up
  // 100" on a stack of five frames selects the outermost without an error.
  if (count != 0 && count_exp == nullptr)
    error(_("Initial frame selected; you cannot go up."));
  select_frame_checked(frame);
}

static void up_silently_command(char *count_exp, int) { up_silently_base(count_exp); }

static void up_command(char *count_exp, int) {
  up_silently_base(count_exp);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// The mirror of up_silently_base: the count is negated, so "down 2" asks find_relative_frame for
// -2. The same rule applies at the end, where an explicit count that is too large stops at the
// innermost frame.
static void down_silently_base(char *count_exp) {
  int count = -1;
  if (count_exp != nullptr)
    count = -longest_to_int_saturated(parse_and_eval_long(count_exp));
  frame_record *frame = find_relative_frame(get_selected_frame("No stack."), &count);
  if (count != 0 && count_exp == nullptr)
    error(_("Bottom (innermost) frame selected; you cannot go down."));
  select_frame_checked(frame);
}

static void down_silently_command(char *count_exp, int) { down_silently_base(count_exp); }

static void down_command(char *count_exp, int) {
  down_silently_base(count_exp);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// ---- info frame ----

static void frame_info(char *addr_exp, int) {
  int selected_frame_p;
  frame_record *fi = parse_frame_specification_1(addr_exp, "No stack.", &selected_frame_p);
  // All that follows describes FI, which may be a frame other than the selected one, or one built
  // from addresses given by the user.
  kvtarch *arch = get_frame_arch(fi);
  int addr_bit = kvtarch_addr_bit(arch);
  // An architecture without a pc register number still gets a label for the lines below.
  const char *pc_regname =
      kvtarch_pc_regnum(arch) >= 0 ? kvtarch_register_name(arch, kvtarch_pc_regnum(arch)) : "pc";

  symtab_and_line sal;
  find_frame_sal(fi, &sal);
  symbol *func = get_frame_function(fi);
  symtab *s = find_pc_symtab(get_frame_pc(fi));
  char *funname = nullptr;
  int funlang = language_unknown;
  if (func != nullptr) {
    funlang = static_cast<enum language>(SYMBOL_LANGUAGE(func));
    if (funlang == language_cplus)
      funname = cp_remove_params(SYMBOL_PRINT_NAME(func));
    // Also covers C++ names for which cp_remove_params returned null, so a function symbol always
    // yields a name here.
    if (funname == nullptr)
      funname = xstrdup(SYMBOL_PRINT_NAME(func));
  } else {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(get_frame_pc(fi));
    if (msymbol != nullptr) {
      funname = xstrdup(SYMBOL_PRINT_NAME(msymbol));
      funlang = msymbol->language;
    }
  }
  cleanup *back_to = make_cleanup(xfree, funname);

  // The level is given only when no frame was specified; a frame found by number or address is
  // identified by its base address alone.
  if (selected_frame_p && frame_relative_level(fi) >= 0)
    printf_filtered(_("Stack level %d, frame at "), frame_relative_level(fi));
  else
    printf_filtered(_("Stack frame at "));
  fputs_filtered(paddress(addr_bit, get_frame_base(fi)), kvt_stdout);
  printf_filtered(":\n");
  printf_filtered(" %s = ", pc_regname);
  fputs_filtered(paddress(addr_bit, get_frame_pc(fi)), kvt_stdout);

  wrap_here("   ");
  if (funname != nullptr) {
    printf_filtered(" in ");
    fprintf_symbol_filtered(kvt_stdout, funname, static_cast<enum language>(funlang),
                            DMGL_ANSI | DMGL_PARAMS);
  }
  wrap_here("   ");
  if (sal.symtab != nullptr)
    printf_filtered(" (%s:%d)", sal.symtab->filename, sal.line);
  puts_filtered("; ");
  wrap_here("    ");
  printf_filtered("saved %s ", pc_regname);
  fputs_filtered(paddress(addr_bit, frame_unwind_caller_pc(fi)), kvt_stdout);
  printf_filtered("\n");

  // A null result means the chain ends here; the unwinder's reason is printed unless it has none
  // to give.
  frame_record *calling_frame_info = get_prev_frame(fi);
  if (calling_frame_info == nullptr) {
    enum unwind_stop_reason reason = get_frame_unwind_stop_reason(fi);
    if (reason != FRAME_UNWIND_NO_REASON)
      printf_filtered(_(" Outermost frame: %s\n"), frame_stop_reason_string(reason));
  } else if (get_frame_type(fi) == INLINE_FRAME)
    printf_filtered(" inlined into frame %d", frame_relative_level(calling_frame_info));
  else {
    printf_filtered(" called by frame at ");
    fputs_filtered(paddress(addr_bit, get_frame_base(calling_frame_info)), kvt_stdout);
  }
  // The comma and the newline below depend on which neighbours exist. A frame between two others
  // gets both parts on one line, joined by the comma.
  if (get_next_frame(fi) != nullptr && calling_frame_info != nullptr)
    puts_filtered(",");
  wrap_here("   ");
  if (get_next_frame(fi) != nullptr) {
    printf_filtered(" caller of frame at ");
    fputs_filtered(paddress(addr_bit, get_frame_base(get_next_frame(fi))), kvt_stdout);
  }
  if (get_next_frame(fi) != nullptr || calling_frame_info != nullptr)
    puts_filtered("\n");

  if (s != nullptr)
    printf_filtered(" source language %s.\n", language_str(s->language));

  {
    CORE_ADDR arg_list = get_frame_args_address(fi);
    // Zero stands for an unknown address, here and for the locals below.
    if (arg_list == 0)
      printf_filtered(" Arglist at unknown address.\n");
    else {
      printf_filtered(" Arglist at ");
      fputs_filtered(paddress(addr_bit, arg_list), kvt_stdout);
      printf_filtered(",");
      int numargs;
      if (!kvtarch_frame_num_args_p(arch)) {
        numargs = -1;
        puts_filtered(" args: ");
      } else {
        // The count is printed as a heading and also passed on, so that print_frame_args can show
        // arguments that have no symbols.
        numargs = kvtarch_frame_num_args(arch, fi);
        kvt_assert(numargs >= 0);
        if (numargs == 0)
          puts_filtered(" no args.");
        else if (numargs == 1)
          puts_filtered(" 1 arg: ");
        else
          printf_filtered(" %d args: ", numargs);
      }
      print_frame_args(func, fi, numargs, kvt_stdout);
      puts_filtered("\n");
    }
  }
  {
    CORE_ADDR arg_list = get_frame_locals_address(fi);
    if (arg_list == 0)
      printf_filtered(" Locals at unknown address,");
    else {
      printf_filtered(" Locals at ");
      fputs_filtered(paddress(addr_bit, arg_list), kvt_stdout);
      printf_filtered(",");
    }
  }

  // Where the caller's stack pointer and saved registers are.
  int count = 0;
  int numregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  int sp_regnum = kvtarch_sp_regnum(arch);
  if (sp_regnum >= 0) {
    int optimized, realnum, lval;
    CORE_ADDR addr;
    // Called without a buffer first, to learn only where the caller's stack pointer is kept. LVAL
    // then picks one of three reports: a computed value with no location, a memory address, or a
    // register that still holds it.
    frame_register_unwind(fi, sp_regnum, &optimized, &lval, &addr, &realnum, nullptr);
    if (!optimized && lval == not_lval) {
      int byte_order = kvtarch_byte_order(arch);
      int sp_size = register_size(arch, sp_regnum);
      unsigned char value[64];
      // The value has no location to name, so it is unwound again, this time into a buffer, and
      // shown as a number.
      frame_register_unwind(fi, sp_regnum, &optimized, &lval, &addr, &realnum, value);
      CORE_ADDR sp = extract_unsigned_integer(value, sp_size, byte_order);
      printf_filtered(" Previous frame's sp is ");
      fputs_filtered(paddress(addr_bit, sp), kvt_stdout);
      printf_filtered("\n");
      count++;
    } else if (!optimized && lval == lval_memory) {
      printf_filtered(" Previous frame's sp at ");
      fputs_filtered(paddress(addr_bit, addr), kvt_stdout);
      printf_filtered("\n");
      count++;
    } else if (!optimized && lval == lval_register) {
      printf_filtered(" Previous frame's sp in %s\n", kvtarch_register_name(arch, realnum));
      count++;
    }
  }
  // The line about the locals was left open after its comma. A stack pointer report finishes it
  // with its own newline; if there was none, one has to be printed at the end. COUNT is then
  // reused for the saved registers.
  int need_nl = count == 0;
  count = 0;
  // Pseudo registers are included in the range. The stack pointer is left out because it has just
  // been reported, and only registers saved in memory are listed, as the others have no address to
  // show.
  for (int i = 0; i < numregs; i++)
    if (i != sp_regnum && kvtarch_register_reggroup_p(arch, i, all_reggroup)) {
      int optimized, realnum, lval;
      CORE_ADDR addr;
      frame_register_unwind(fi, i, &optimized, &lval, &addr, &realnum, nullptr);
      if (!optimized && lval == lval_memory) {
        if (count == 0)
          puts_filtered(" Saved registers:\n ");
        else
          puts_filtered(",");
        wrap_here(" ");
        printf_filtered(" %s at ", kvtarch_register_name(arch, i));
        fputs_filtered(paddress(addr_bit, addr), kvt_stdout);
        count++;
      }
    }
  if (count || need_nl)
    puts_filtered("\n");
  do_cleanups(back_to);
}

// ---- backtrace ----

static void print_frame_local_vars(frame_record *frame, int num_tabs, ui_file *stream);

// Prints the frames chosen by COUNT_EXP: none given means the whole stack, N the innermost N, and
// -N the outermost N. Runs under catch_errors, so an error part way through ends the listing with
// a message.
static void backtrace_command_1(char *count_exp, int show_locals, int from_tty) {
  if (!target_has_stack)
    error(_("No stack."));
  // The count first: its expression may call the program, which gives up
  // the frames.
  int count = -1;
  if (count_exp != nullptr)
    count = longest_to_int_saturated(parse_and_eval_long(count_exp));
  // The first frame to print; for a negative count it is moved outward below.
  frame_record *trailing = get_current_frame();
  // The walk out to the outermost frames, which must live while they print.
  std::optional<frame_walk> walk;
  if (count_exp != nullptr) {
    if (count < 0) {
      // The outermost -COUNT frames: the depth of the stack first, then a
      // walk out to the first of them.  Neither keeps the frames it
      // passes, so a stack that unwinds on and on costs time, not memory,
      // until the quit that ends it.
      int depth = frame_count_outward(trailing, -1);
      walk.emplace(trailing);
      // With ten frames and a count of -3 the walk takes 7 steps and printing starts at frame 7,
      // leaving 7, 8 and 9. With two frames it would be -1 steps, so the listing starts at the
      // innermost frame and shows both.
      for (long level = static_cast<long>(depth) + count; level > 0; level--) {
        QUIT;
        if (!walk->next())
          break;
      }
      trailing = walk->frame();
      // The start is now fixed, so the loops below run until the frames end: a count of -1 counts
      // down without meeting zero.
      count = -1;
    }
  }

  if (info_verbose) {
    // Read every frame's symbols first, so that the reading messages do not
    // break the listing.
    int i = count;
    // Works on a copy of the count, as the printing loop needs the original. The two loops must
    // cover the same frames, or symbols would still be read during the listing.
    for (frame_record *fi = trailing; fi != nullptr && i--; fi = get_prev_frame(fi)) {
      QUIT;
      find_pc_sect_symtab_via_partial(get_frame_address_in_block(fi), nullptr);
    }
  }

  frame_record *fi = trailing;
  frame_record *last = nullptr;
  // The test for a frame comes before the countdown. A count of 0 prints nothing, and FI is left
  // at the first frame that was not printed.
  for (; fi != nullptr && count--; fi = get_prev_frame(fi)) {
    QUIT;
    print_frame_info(fi, 1, LOCATION, 1);
    if (show_locals)
      print_frame_local_vars(fi, 1, kvt_stdout);
    // Kept because FI is null once the stack runs out, while the reason for stopping has to be
    // asked of the last real frame.
    last = fi;
  }
  // FI is non-null only if the count ended the loop, so the note appears just when frames remain,
  // and only for a command typed by the user.
  if (fi != nullptr && from_tty)
    printf_filtered(_("(More stack frames follow...)\n"));
  // Considered only when the listing ran out of frames, not when the count cut it short; an
  // ordinary end of the stack prints no message.
  if (fi == nullptr && last != nullptr) {
    enum unwind_stop_reason reason = get_frame_unwind_stop_reason(last);
    if (reason > FRAME_UNWIND_FIRST_ERROR)
      printf_filtered(_("Backtrace stopped: %s\n"), frame_stop_reason_string(reason));
  }
}

// Bundles the arguments of backtrace_command_1 into the one pointer that catch_errors passes on.
struct backtrace_command_args {
  char *count_exp;
  int show_locals;
  int from_tty;
};

static int backtrace_command_stub(void *data) {
  backtrace_command_args *args = static_cast<backtrace_command_args *>(data);
  backtrace_command_1(args->count_exp, args->show_locals, args->from_tty);
  return 0;
}

// Separates the word "full" from the count, wherever it stands, and runs the backtrace with the
// rest as the count expression. Both "full 3" and "3 full" print three frames with their locals.
static void backtrace_command(char *arg, int from_tty) {
  // Marks a point on the cleanup chain, so that the final do_cleanups works whether or not
  // anything was registered after it.
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  int fulltrace_arg = -1;
  int arglen = 0;
  int argc = 0;
  char **argv = nullptr;
  if (arg != nullptr) {
    argv = kvt_buildargv(arg);
    make_cleanup_freeargv(argv);
    for (argc = 0; argv[argc] != nullptr; argc++) {
      // The lowercase change is made in the split copy, so that "FULL" matches too.
      for (char *p = argv[argc]; *p != '\0'; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      // Only the first matching word is the qualifier; later ones are counted as part of the
      // expression.
      if (fulltrace_arg < 0 && subset_compare(argv[argc], "full"))
        fulltrace_arg = argc;
      else
        arglen += static_cast<int>(strlen(argv[argc]));
    }
    if (fulltrace_arg >= 0) {
      if (arglen > 0) {
        // Room for the other words, a space after each and the terminating null. For "full 3" that
        // is 1 + 2 + 1 = 4 bytes, of which "3 " takes three with its null.
        arg = static_cast<char *>(xmalloc(arglen + argc + 1));
        make_cleanup(xfree, arg);
        arg[0] = '\0';
        for (int i = 0; i < argc; i++)
          if (i != fulltrace_arg) {
            strcat(arg, argv[i]);
            strcat(arg, " ");
          }
      } else
        arg = nullptr;
    }
  }
  // Without the qualifier ARG is still the user's own text, untouched by the splitting.
  backtrace_command_args btargs = {arg, fulltrace_arg >= 0, from_tty};
  catch_errors(backtrace_command_stub, &btargs, "", mask_error);
  do_cleanups(old_chain);
}

// Locals are always shown here, and the argument goes to the count unparsed, so it takes no "full"
// qualifier.
static void backtrace_full_command(char *arg, int from_tty) {
  backtrace_command_args btargs = {arg, 1, from_tty};
  catch_errors(backtrace_command_stub, &btargs, "", mask_error);
}

// ---- Locals, arguments and catch ----

static int print_block_frame_locals(block *b, frame_record *frame, int num_tabs,
                                    ui_file *stream) {
  int values_printed = 0;
  dict_iterator i;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, i, sym) {
    // Prints the symbols whose storage class gives them a value in the frame, such as locals,
    // registers and statics. Types, labels and other classes fall to the default and are passed
    // over.
    switch (SYMBOL_CLASS(sym)) {
    case LOC_LOCAL:
    case LOC_REGISTER:
    case LOC_STATIC:
    case LOC_COMPUTED:
      // An argument may share one of these classes, for example when it lives in a register; those
      // are left to print_frame_arg_vars.
      if (SYMBOL_IS_ARGUMENT(sym))
        break;
      values_printed = 1;
      // Indented four columns for each tab, so a backtrace with locals sets them in under their
      // frame.
      print_variable_and_value(nullptr, sym, frame, stream, 4 * num_tabs);
      break;
    default:
      break;
    }
  }
  return values_printed;
}

static void print_frame_local_vars(frame_record *frame, int num_tabs, ui_file *stream) {
  // The innermost block at the frame's position, so blocks of the function that do not enclose
  // that position are not listed.
  block *b = get_frame_block(frame, nullptr);
  if (b == nullptr) {
    fprintf_filtered(stream, "No symbol table info available.\n");
    return;
  }
  int values_printed = 0;
  // Goes from the innermost block outward. A variable hidden by an inner one of the same name is
  // printed as well, after the inner one.
  while (b != nullptr) {
    if (print_block_frame_locals(b, frame, num_tabs, stream))
      values_printed = 1;
    // Stop after the function's own body.
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
    b = BLOCK_SUPERBLOCK(b);
  }
  if (!values_printed)
    fprintf_filtered(stream, _("No locals.\n"));
}

// Lists arguments from the function's outermost block, whatever nested block the frame is in, and
// prints a message if there are none.
static void print_frame_arg_vars(frame_record *frame, ui_file *stream) {
  symbol *func = get_frame_function(frame);
  if (func == nullptr) {
    fprintf_filtered(stream, _("No symbol table info available.\n"));
    return;
  }
  block *b = SYMBOL_BLOCK_VALUE(func);
  int values_printed = 0;
  dict_iterator i;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, i, sym) {
    if (SYMBOL_IS_ARGUMENT(sym)) {
      values_printed = 1;
      // The lookup can give another symbol of the same name, such as a register copy of an
      // argument passed on the stack. Its value is then printed under the argument's own name.
      symbol *sym2 = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, VAR_DOMAIN, nullptr);
      // The parameters of a pack share one name: each is its own.
      if (sym2 == nullptr || (SYMBOL_IS_ARGUMENT(sym2) && sym2 != sym))
        sym2 = sym;
      print_variable_and_value(SYMBOL_PRINT_NAME(sym), sym2, frame, stream, 0);
    }
  }
  if (!values_printed)
    fprintf_filtered(stream, _("No arguments.\n"));
}

static void locals_info(char *, int) {
  print_frame_local_vars(get_selected_frame(_("No frame selected.")), 0, kvt_stdout);
}

static void args_info(char *, int) {
  print_frame_arg_vars(get_selected_frame(_("No frame selected.")), kvt_stdout);
}

static void catch_info(char *, int) {
  get_selected_frame(_("No frame selected."));
  printf_filtered("print_frame_label_vars disabled.\n");
}

static void args_plus_locals_info(char *ignore, int from_tty) {
  args_info(ignore, from_tty);
  locals_info(ignore, from_tty);
}

// ---- return ----

static void return_command(char *retval_exp, int from_tty) {
  // The frame to return from need not be the innermost; everything inward of it is discarded too.
  frame_record *thisframe = get_selected_frame("No selected frame.");
  symbol *thisfun = get_frame_function(thisframe);
  kvtarch *arch = get_frame_arch(thisframe);

  // Tests the current frame, where popping starts. An inlined function has no stack frame of its
  // own that could be popped.
  if (get_frame_type(get_current_frame()) == INLINE_FRAME)
    error(_("Can not force return from an inlined function."));

  const char *query_prefix = "";
  value *return_value = nullptr;
  if (retval_exp != nullptr) {
    // The parsed expression is kept apart from its value, because the check for an explicit cast
    // below needs to see its first operation.
    expression *retval_expr = parse_expression(retval_exp);
    cleanup *old_chain = make_cleanup_free_expression(retval_expr);
    return_value = evaluate_expression(retval_expr);
    type *return_type = nullptr;
    if (thisfun != nullptr)
      return_type = TYPE_TARGET_TYPE(SYMBOL_TYPE(thisfun));
    // Without a declared return type, the user must state one: "return (int) 5" is accepted,
    // "return 5" is refused. The type of the value is then the type to return.
    if (return_type == nullptr) {
      if (retval_expr->elts[0].opcode != UNOP_CAST)
        error(_("Return value type not available for selected stack frame.\n"
                "Please use an explicit cast of the value to return."));
      return_type = value_type(return_value);
    }
    do_cleanups(old_chain);
    // The expression may have called the program, giving up the frames:
    // the call put back the one selected.
    thisframe = get_selected_frame("No selected frame.");
    // Typedefs are resolved first, so that a typedef of void is recognised by the type code test
    // below.
    CHECK_TYPEDEF(return_type);
    return_value = value_cast(return_type, return_value);
    // The value may live in the frame about to be popped: read it now.
    if (value_lazy(return_value))
      value_fetch_lazy(return_value);

    if (TYPE_CODE(return_type) == TYPE_CODE_VOID) {
      // The expression's side effects happened; there is nothing to store.
      return_value = nullptr;
    } else if (using_struct_return(arch, thisfun != nullptr ? SYMBOL_TYPE(thisfun) : nullptr,
                                   return_type)) {
      // Also without a function symbol: its caller's buffer is unknown
      // either way, and storing into registers would lie.
      query_prefix = "The location at which to store the function's return value is unknown.\n"
                     "If you continue, the return value that you specified will be ignored.\n";
      // A null value skips the store further down; the query warns the user of this beforehand.
      return_value = nullptr;
    }
  }

  // Asked before anything is popped, so that a refusal, which raises an error, leaves the stack as
  // it was. Commands that do not come from the terminal are not asked.
  if (from_tty) {
    int confirmed;
    if (thisfun == nullptr)
      confirmed = query(_("%sMake selected stack frame return now? "), query_prefix);
    else
      confirmed = query(_("%sMake %s return now? "), query_prefix, SYMBOL_PRINT_NAME(thisfun));
    if (!confirmed)
      error(_("Not confirmed"));
  }

  // Pop the selected frame and every frame inward of it.
  // Bounded by the selected frame's level, so that an unwinder whose pops
  // change nothing cannot keep the command going.
  frame_id selected_id = get_frame_id(thisframe);
  // Popping starts at level 0, so a selected frame at level 2 needs three pops: 0, 1 and 2.
  int pops_left = frame_relative_level(thisframe) + 1;
  while (pops_left-- > 0) {
    frame_record *frame = get_current_frame();
    // Compared before the pop, since the frame record cannot be relied on afterwards. The id,
    // taken as a value earlier, stays usable while the records are replaced.
    int last = frame_id_eq(get_frame_id(frame), selected_id);
    frame_pop(frame);
    if (last)
      break;
  }

  // Stored only after popping, as the pops restore the caller's registers and would overwrite a
  // value written earlier.
  if (return_value != nullptr) {
    type *return_type = value_type(return_value);
    type *func_type = thisfun != nullptr ? SYMBOL_TYPE(thisfun) : nullptr;
    kvtarch *cache_arch = get_regcache_arch(get_current_regcache());
    // Called without buffers, this only asks for the convention. Values returned in memory were
    // dropped above, so a register convention is what must be left; the second call does the
    // write.
    kvt_assert(kvtarch_return_value(cache_arch, func_type, return_type, nullptr, nullptr,
                                    nullptr) == RETURN_VALUE_REGISTER_CONVENTION);
    kvtarch_return_value(cache_arch, func_type, return_type, get_current_regcache(), nullptr,
                         value_contents(return_value));
  }

  // If the function was called from the debugger, its caller is a dummy frame. Popping that as
  // well ends the call and brings back the state from before it.
  if (get_frame_type(get_current_frame()) == DUMMY_FRAME)
    frame_pop(get_current_frame());

  // At the terminal the new innermost frame is selected and printed; otherwise it is only
  // selected, without output.
  if (from_tty)
    frame_command(const_cast<char *>("0"), 1);
  else
    select_frame(get_current_frame());
}

// ---- DBX func ----

struct function_bounds {
  // A half-open range: LOW belongs to the function and HIGH does not.
  CORE_ADDR low, high;
};

static void func_command(char *arg, int) {
  if (arg == nullptr)
    return;
  symtabs_and_lines sals = decode_line_spec_1(arg, 1);
  // After the line, whose address may call the program.
  frame_record *frame = get_current_frame();
  // Runs parallel to the decoded positions, one range for each, so that a name with several
  // matches can be tested against all of them.
  function_bounds *func_bounds =
      static_cast<function_bounds *>(xmalloc(sizeof(function_bounds) * sals.nelts));
  cleanup *cleanups = make_cleanup(xfree, func_bounds);
  // Registered after the bounds, so the single do_cleanups(cleanups) below frees both.
  cleanup *sals_cleanup = make_cleanup(xfree, sals.sals);
  (void)sals_cleanup;
  for (int i = 0; i < sals.nelts; i++) {
    // A source line stands for the code at its start.
    if (sals.sals[i].pc == 0 && sals.sals[i].symtab != nullptr && sals.sals[i].line != 0)
      resolve_sal_pc(&sals.sals[i]);
    // A position with no code or no known function gets the empty range 0 to 0, which no pc can
    // fall into.
    if (sals.sals[i].pc == 0 ||
        find_pc_partial_function(sals.sals[i].pc, nullptr, &func_bounds[i].low,
                                 &func_bounds[i].high) == 0)
      func_bounds[i].low = func_bounds[i].high = 0;
  }
  int found = 0;
  // Goes outward from the innermost frame and stops at the first one inside any range, so for a
  // recursive function the most recent call is chosen. FRAME becomes null when the stack is used
  // up.
  do {
    for (int i = 0; i < sals.nelts && !found; i++)
      found = get_frame_pc(frame) >= func_bounds[i].low &&
              get_frame_pc(frame) < func_bounds[i].high;
    if (!found)
      frame = get_prev_frame(frame);
  } while (!found && frame != nullptr);
  do_cleanups(cleanups);
  if (!found)
    printf_filtered(_("'%s' not within current stack frame.\n"), arg);
  else if (frame != get_selected_frame(nullptr)) {
    select_frame_checked(frame);
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  }
}

// ---- For other modules ----

int get_frame_language(void) {
  if (has_stack_frames()) {
    frame_record *frame = get_selected_frame(nullptr);
    // The address within the block is used, not the raw pc, so the language is that of the code
    // the frame is executing in. Without a stack or a symbol table the answer is language_unknown.
    symtab *s = find_pc_symtab(get_frame_address_in_block(frame));
    if (s != nullptr)
      return s->language;
  }
  return language_unknown;
}

// Returns null when there is no stack, and in that case *ADDR_IN_BLOCK is not written.
block *get_selected_block(CORE_ADDR *addr_in_block) {
  if (!has_stack_frames())
    return nullptr;
  return get_frame_block(get_selected_frame(nullptr), addr_in_block);
}

// Must run before the commands can be used. An alias names its target as text, so the target is
// added first.
void _initialize_stack(void) {
  add_com("return", class_stack, return_command,
          _("Make selected stack frame return to its caller.\n"
            "Control remains in the debugger, but when you continue\n"
            "execution will resume in the frame above the one now selected.\n"
            "If an argument is given, it is an expression for the value to return."));

  add_com("up", class_stack, up_command,
          _("Select and print stack frame that called this one.\n"
            "An argument says how many frames up to go."));
  add_com("up-silently", class_support, up_silently_command,
          _("Same as the `up' command, but does not print anything.\n"
            "This is useful in command scripts."));

  add_com("down", class_stack, down_command,
          _("Select and print stack frame called by this one.\n"
            "An argument says how many frames down to go."));
  // Both down and down-silently begin with these letters, so the short forms are bound to "down"
  // explicitly.
  add_com_alias("do", "down", class_stack, 1);
  add_com_alias("dow", "down", class_stack, 1);
  add_com("down-silently", class_support, down_silently_command,
          _("Same as the `down' command, but does not print anything.\n"
            "This is useful in command scripts."));

  add_com("frame", class_stack, frame_command,
          _("Select and print a stack frame.\n"
            "With no argument, print the selected stack frame.  (See also \"info frame\").\n"
            "An argument specifies the frame to select.\n"
            "It can be a stack frame number or the address of the frame.\n"
            "With argument, nothing is printed if input is coming from\n"
            "a command file or a user-defined command."));
  add_com_alias("f", "frame", class_stack, 1);

  // Read once at registration: changing the flag later does not add or remove these commands here.
  if (xdb_commands) {
    add_com("L", class_stack, current_frame_command, _("Print the current stack frame.\n"));
    add_com_alias("V", "frame", class_stack, 1);
  }

  add_com("select-frame", class_stack, select_frame_command,
          _("Select a stack frame without printing anything.\n"
            "An argument specifies the frame to select.\n"
            "It can be a stack frame number or the address of the frame.\n"));

  add_com("backtrace", class_stack, backtrace_command,
          _("Print backtrace of all stack frames, or innermost COUNT frames.\n"
            "With a negative argument, print outermost -COUNT frames.\n"
            "Use of the 'full' qualifier also prints the values of the local variables.\n"));
  add_com_alias("bt", "backtrace", class_stack, 0);
  if (xdb_commands) {
    add_com_alias("t", "backtrace", class_stack, 0);
    add_com("T", class_stack, backtrace_full_command,
            _("Print backtrace of all stack frames, or innermost COUNT frames\n"
              "and the values of the local variables.\n"
              "With a negative argument, print outermost -COUNT frames.\n"
              "Usage: T <count>\n"));
  }
  add_com_alias("where", "backtrace", class_alias, 0);

  // Shares its function with "backtrace", so it accepts the same count and "full" qualifier.
  add_info("stack", backtrace_command, _("Backtrace of the stack, or innermost COUNT frames."));
  add_info_alias("s", "stack", 1);
  add_info("frame", frame_info, _("All about selected stack frame, or frame at ADDR."));
  add_info_alias("f", "frame", 1);
  add_info("locals", locals_info, _("Local variables of current stack frame."));
  add_info("args", args_info, _("Argument variables of current stack frame."));
  if (xdb_commands)
    add_com("l", class_info, args_plus_locals_info,
            _("Argument and local variables of current stack frame."));
  if (dbx_commands)
    add_com("func", class_stack, func_command,
            _("Select the stack frame that contains <func>.\nUsage: func <name>\n"));
  add_info("catch", catch_info, _("Exceptions that can be caught in the current stack frame."));

  // The command is given the choices array along with the variable, which ties the setting to the
  // strings that print_frame_args tests for.
  add_setshow_enum_cmd("frame-arguments", class_stack, print_frame_arguments_choices,
                       &print_frame_arguments, _("Set printing of non-scalar frame arguments"),
                       _("Show printing of non-scalar frame arguments"), nullptr, nullptr,
                       nullptr, &setprintlist, &showprintlist);

  add_setshow_auto_boolean_cmd(
      "disassemble-next-line", class_stack, &disassemble_next_line,
      _("Set whether to disassemble next source line or insn when execution stops."),
      _("Show whether to disassemble next source line or insn when execution stops."),
      _("If ON, KVT will display disassembly of the next source line, in addition\n"
        "to displaying the source line itself.  If the next source line cannot\n"
        "be displayed (e.g., source is unavailable or there's no line info), KVT\n"
        "will display disassembly of next instruction instead of showing the\n"
        "source line.\n"
        "If AUTO, display disassembly of next instruction only if the source line\n"
        "cannot be displayed.\n"
        "If OFF (which is the default), never display the disassembly of the next\n"
        "source line."),
      nullptr, show_disassemble_next_line, &setlist, &showlist);
}
