// Calling the program's functions: see infcall.h.
#include "kvt/infcall/infcall.h"

#include <cstring>

#include "kvt/ada/ada-eval.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/dummy-frame.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/language.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/top.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// Turns a function value and argument values into a real run of the program's thread, and the stop
// that follows back into a value. call_function_by_hand saves the caller's state, picks a stack
// pointer, coerces the arguments, lets the architecture write registers and stack, plants the
// return breakpoint and only then resumes through run_inferior_call. Each way the run can end then
// settles whether the saved state is put back or dropped. returned_below is kept from one call to
// the next, so that results left in the program's memory survive later calls. The three flags are
// user settings, registered at the end.
int coerce_float_to_double_p = 1;
// Consulted only once a signal has stopped the call; 0 leaves the program in the frame that got
// the signal.
int unwind_on_signal_p = 0;
// Consulted while a call is set up. After the run the code tests the cleanup it made then, so a
// change of the setting during the call does no harm.
int unwind_on_terminating_exception_p = 1;

static void show_coerce_float_to_double_p(ui_file *file, int, cmd_list_element *,
                                          const char *value) {
  fprintf_filtered(file, _("Coercion of floats to doubles when calling functions is %s.\n"),
                   value);
}

static void show_unwind_on_signal_p(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("Unwinding of stack if a signal is received while in a call dummy is %s.\n"),
                   value);
}

static void show_unwind_on_terminating_exception_p(ui_file *file, int, cmd_list_element *,
                                                   const char *value) {
  fprintf_filtered(
      file, _("Unwind stack if a C++ exception is unhandled while in a call dummy is %s.\n"),
      value);
}

// ---- Arguments ----

// ARG converted as the callee expects it: PARAM_TYPE when the function
// declares one, promoted by the C rules otherwise.
static value *value_arg_coerce(kvtarch *arch, value *arg, type *param_type, int is_prototyped) {
  // Taken from the architecture, so that promotions follow the sizes of the program's int and
  // double, not the debugger's own.
  const struct builtin_type *bt = builtin_type(arch);
  type *arg_type = check_typedef(value_type(arg));
  // With no declared type the argument's own type is the starting point, and only the promotions
  // below change it.
  type *t = param_type != nullptr ? check_typedef(param_type) : arg_type;

  // Values the program must be able to address go to its memory first.
  if (value_must_coerce_to_target(arg))
    arg = value_coerce_to_target(arg);

  // The reference case returns by itself; the others just settle T and share the cast after the
  // switch.
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_REF: {
    // Must come first: the tests below compare ARG_TYPE with the referenced type, and would not
    // match while ARG_TYPE is itself a reference.
    if (TYPE_CODE(arg_type) == TYPE_CODE_REF) {
      value *new_value = value_cast_pointers(t, arg);
      return new_value;
    }
    // Bound where it is, as a cast would not: an array to a reference to
    // an array (a cast refuses the array), and a scalar in memory of the
    // referenced type but for its qualifiers (an int for a "const int &";
    // a cast would copy it into a value with no address, while it keeps a
    // class object in place).
    type *target = check_typedef(TYPE_TARGET_TYPE(t));
    // With four-byte ints, an int[4] bound to an "int (&)[4]" has 16 bytes on both sides and
    // matches; an int[3] has 12 and goes on to the cast.
    bool same_array = TYPE_CODE(target) == TYPE_CODE_ARRAY &&
                      TYPE_CODE(arg_type) == TYPE_CODE_ARRAY &&
                      TYPE_LENGTH(target) == TYPE_LENGTH(arg_type);
    // A value held in a register or only in the debugger has no address to bind, so it takes the
    // cast below.
    bool same_scalar = VALUE_LVAL(arg) == lval_memory &&
                       TYPE_MAIN_TYPE(target) == TYPE_MAIN_TYPE(arg_type) &&
                       TYPE_CODE(target) != TYPE_CODE_STRUCT &&
                       TYPE_CODE(target) != TYPE_CODE_UNION;
    if (same_array || same_scalar) {
      // The type is changed in place, so this works on a copy and leaves the caller's value with
      // its own type.
      value *same = value_copy(arg);
      deprecated_set_value_type(same, TYPE_TARGET_TYPE(t));
      return value_ref(same);
    }
    // A pointer to an element stands for the array it points into: an "int *" given for an "int
    // (&)[4]" supplies the array's address. Only the element sizes are compared, so a "char *" (1
    // against 4) is left to the cast.
    if (TYPE_CODE(target) == TYPE_CODE_ARRAY && TYPE_CODE(arg_type) == TYPE_CODE_PTR &&
        TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(arg_type))) ==
            TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(target))))
      return value_ref(value_at_lazy(TYPE_TARGET_TYPE(t), value_as_address(arg)));
    value *new_value = value_ref(value_cast(TYPE_TARGET_TYPE(t), arg));
    return new_value;
  }
  // Only shorter types are widened: a one-byte char becomes an int, while an eight-byte long keeps
  // its type.
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_ENUM:
    // Both prototyped and unprototyped callees see at least an int.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(bt->builtin_int))
      t = bt->builtin_int;
    break;
  case TYPE_CODE_FLT:
    // With the usual sizes, a four-byte float becomes a double, an eight-byte double matches
    // neither test and stays, and anything longer becomes a long double. A prototyped callee gets
    // the type it declares.
    if (!is_prototyped && coerce_float_to_double_p) {
      if (TYPE_LENGTH(t) < TYPE_LENGTH(bt->builtin_double))
        t = bt->builtin_double;
      else if (TYPE_LENGTH(t) > TYPE_LENGTH(bt->builtin_double))
        t = bt->builtin_long_double;
    }
    break;
  // A function cannot be passed itself; its address is, as in C.
  case TYPE_CODE_FUNC:
    t = lookup_pointer_type(t);
    break;
  case TYPE_CODE_ARRAY:
    // A C array decays to a pointer to its first element. Vectors, and arrays of languages without
    // C-style arrays, keep their type and are passed whole.
    if (current_language->c_style_arrays && !TYPE_VECTOR(t))
      t = lookup_pointer_type(TYPE_TARGET_TYPE(t));
    break;
  default:
    break;
  }
  value *v = value_cast(t, arg);
  // Tests the declared type, so an argument beyond the declared parameters goes by value even if
  // its class would otherwise be passed by address.
  if (param_type != nullptr && language_pass_by_reference(param_type))
    return value_addr(v);
  return v;
}

// The return type stays null for an integer or for a pointer to something other than a function,
// so a caller that asks for it must be ready for null; call_function_by_hand then assumes int.
CORE_ADDR find_function_addr(value *function, type **retval_type) {
  type *ftype = check_typedef(value_type(function));
  kvtarch *arch = get_type_arch(ftype);
  type *value_type_ = nullptr;
  CORE_ADDR funaddr;

  if (TYPE_CODE(ftype) == TYPE_CODE_FUNC || TYPE_CODE(ftype) == TYPE_CODE_METHOD) {
    funaddr = value_address(function);
    value_type_ = TYPE_TARGET_TYPE(ftype);
  } else if (TYPE_CODE(ftype) == TYPE_CODE_PTR) {
    // A pointer to a non-function, such as a "void *", is used as the address just as it stands.
    funaddr = value_as_address(function);
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
    if (TYPE_CODE(ftype) == TYPE_CODE_FUNC || TYPE_CODE(ftype) == TYPE_CODE_METHOD) {
      // On some architectures a function pointer holds the address of a descriptor, not of code;
      // this gives the code address behind it. A function value, handled above, needs no such
      // step.
      funaddr = kvtarch_convert_from_func_ptr_addr(arch, funaddr, &current_target);
      value_type_ = TYPE_TARGET_TYPE(ftype);
    }
  } else if (TYPE_CODE(ftype) == TYPE_CODE_INT) {
    // A function known only by a minimal symbol has a character's type.
    if (TYPE_LENGTH(ftype) == 1) {
      // The byte's contents mean nothing here; where it lies is the function's address.
      funaddr = value_as_address(value_addr(function));
    } else {
      // A descriptor in memory without debug information, else an
      // integer used as the address.
      int found_descriptor = 0;
      funaddr = 0;
      if (VALUE_LVAL(function) == lval_memory) {
        CORE_ADDR at = value_as_address(value_addr(function));
        funaddr = kvtarch_convert_from_func_ptr_addr(arch, at, &current_target);
        // A changed address tells that a descriptor was found. If it is unchanged, the integer's
        // value is the address: a variable holding 0x401000 calls 0x401000, not the place where
        // the variable is stored.
        found_descriptor = funaddr != at;
      }
      if (!found_descriptor)
        funaddr = static_cast<CORE_ADDR>(value_as_long(function));
    }
  } else {
    error(_("Invalid data type for function to be called."));
  }
  if (retval_type != nullptr)
    *retval_type = value_type_;
  // Added on every path, so callers must not add it again.
  return funaddr + kvtarch_deprecated_function_start_offset(arch);
}

// Answers a copy of the name, which stays usable after the symbol it came from is freed;
// call_function_by_hand relies on this for its errors after the run.
std::string get_function_name(CORE_ADDR funaddr) {
  symbol *symbol = find_pc_function(funaddr);
  if (symbol != nullptr)
    return SYMBOL_PRINT_NAME(symbol);
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(funaddr);
  if (msymbol != nullptr)
    return SYMBOL_PRINT_NAME(msymbol);
  return std::string("at ") + hex_string(funaddr);
}

void symbols_changed_in_call(const char *name) {
  error(_("The program's symbols changed while in a function called from KVT.\n"
          "Evaluation of the expression containing the function\n"
          "(%s) will be abandoned."),
        name);
}

// ---- Running the call ----

// Runs the program from REAL_PC in thread CALL_THREAD until it stops;
// answers what the run threw (reason 0 when it ran normally).
static kvt_exception run_inferior_call(thread_info *call_thread, CORE_ADDR real_pc) {
  // Calls can nest, for instance when a breakpoint condition calls a function during the run, so
  // the earlier value is put back rather than 0.
  int saved_in_infcall = call_thread->in_inferior_call;
  // Copied because the thread may exit during the run and its thread_info go with it; afterwards
  // the thread is looked up again by this id.
  ptid_t call_thread_ptid = call_thread->ptid;
  // The target on top may be another one after the run, for instance if the program exits. The
  // name is copied to compare with it then.
  char *saved_target_shortname = xstrdup(current_target.to_shortname);
  cleanup *old = make_cleanup(xfree, saved_target_shortname);

  call_thread->in_inferior_call = 1;
  clear_proceed_status();
  disable_watchpoints_before_interactive_call_start();
  // Set after clear_proceed_status, so that the clearing cannot undo it.
  call_thread->proceed_to_finish = 1;
  // Asynchronous mode is masked for the run, since the caller examines the stop as soon as proceed
  // returns. 0 means there is nothing to put back.
  int saved_async = 0;
  if (target_can_async_p())
    saved_async = current_target.to_async_mask(0);

  // Errors and quits are both caught here, so that the steps below always undo the settings made
  // above; the caller decides what to do with the exception.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { proceed(real_pc, TARGET_SIGNAL_0, 0); });

  thread_info *tp = find_thread_ptid(call_thread_ptid);
  // The mask belongs to the target it was read from, so it goes back only if a target of that name
  // is still on top.
  if (saved_async != 0 && strcmp(saved_target_shortname, current_target.to_shortname) == 0)
    current_target.to_async_mask(saved_async);
  enable_watchpoints_after_interactive_call_stop();
  // When the run was cut short by an exception, breakpoints due for deletion at this stop are
  // dropped here. TP is null if the thread is gone.
  if (e.reason < 0 && tp != nullptr)
    breakpoint_auto_delete(static_cast<bpstat *>(tp->stop_bpstat));
  if (tp != nullptr)
    tp->in_inferior_call = saved_in_infcall;
  do_cleanups(old);
  return e;
}

// Runs when an error ends the call after the breakpoint was set, and is run by hand when the call
// comes back.
static void cleanup_delete_std_terminate_breakpoint(void *) { delete_std_terminate_breakpoint(); }

// Takes effect only for errors before the dummy frame is pushed, such as too few arguments; after
// that the cleanup is discarded and each outcome handles the status itself.
static void restore_inferior_status_cleanup(void *arg) {
  restore_inferior_status(static_cast<inferior_status *>(arg));
}

// Puts back the caller's registers if the setup fails after some were written. Once the dummy
// frame is pushed, that frame holds the state instead.
static void restore_thread_state_cleanup(void *arg) {
  restore_inferior_thread_state(static_cast<inferior_thread_state *>(arg));
}

// The lowest object returned through memory at the stop with this stack
// pointer and pc.  Calls at another stop start afresh; so do calls once
// the objects reach this far below the stack pointer.
static struct {
  // False at start-up, as static storage is zeroed, so the first call ignores the other fields.
  bool valid;
  // SP is the frame's stack pointer before any alignment, because that is what the next call at
  // the same stop will read and compare.
  CORE_ADDR sp, pc, addr;
} returned_below;
// In bytes, 16384. Without a limit, repeated calls at one stop would creep ever further down the
// stack.
static constexpr CORE_ADDR returned_below_limit = 0x4000;

// Overwrites the entries of ARGS with their coerced values. Errors before dummy_frame_push are
// undone by the cleanups; later ones restore or discard the saved status explicitly before they
// throw. The result is never null.
value *call_function_by_hand(value *function, int nargs, value **args) {
  type *ftype = check_typedef(value_type(function));
  // Only the type is followed through the pointer, to read the parameters from it; FUNCTION itself
  // is resolved later by find_function_addr.
  if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));

  // These refusals come before any state is saved, so they leave nothing to undo.
  if (!target_has_execution)
    noprocess();
  if (get_traceframe_number() >= 0)
    error(_("May not call functions while looking at trace frames."));

  // The innermost frame, not the one the user selected: the new frame must go beyond everything
  // live on the stack.
  frame_record *frame = get_current_frame();
  kvtarch *arch = get_frame_arch(frame);
  if (!kvtarch_push_dummy_call_p(arch))
    error(_("This target does not support function calls."));

  // The status is put back when the call returns or is abandoned.
  inferior_status *inf_status = save_inferior_status();
  cleanup *inf_status_cleanup = make_cleanup(restore_inferior_status_cleanup, inf_status);
  // Must be saved before the architecture writes the arguments and the new pc and stack pointer
  // into the registers.
  inferior_thread_state *caller_state = save_inferior_thread_state();
  cleanup *caller_state_cleanup = make_cleanup(restore_thread_state_cleanup, caller_state);

  CORE_ADDR old_sp = get_frame_sp(frame);
  CORE_ADDR sp = old_sp;
  // Asks whether address 1 is further in than address 2, which holds exactly when the stack grows
  // towards lower addresses.
  int grows_down = kvtarch_inner_than(arch, 1, 2);
  if (kvtarch_frame_align_p(arch)) {
    sp = kvtarch_frame_align(arch, old_sp);
    // The red zone is space past the stack pointer that the interrupted function may be using
    // without having moved the pointer. With 16-byte alignment and a 128-byte zone, 0x7fe8 is
    // aligned to 0x7fe0 and then lowered to 0x7f60.
    if (grows_down)
      sp -= kvtarch_frame_red_zone_size(arch);
    else
      sp += kvtarch_frame_red_zone_size(arch);
    // Holds only if the red zone's size is a multiple of the alignment.
    if (sp != kvtarch_frame_align(arch, sp))
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "sp == kvtarch_frame_align (kvtarch, sp)");
    // Two dummy frames in a row never share a stack address.
    if (sp == old_sp) {
      // Reached when the pointer was already aligned and there is no red zone. Moving by one and
      // aligning again takes a full step: 0x7fe0 becomes 0x7fdf, then 0x7fd0 with 16-byte
      // alignment.
      if (grows_down)
        sp = kvtarch_frame_align(arch, old_sp - 1);
      else
        sp = kvtarch_frame_align(arch, old_sp + 1);
    }
  }

  // Objects that earlier calls at this same stop returned through memory
  // lie below the stack pointer, where this call's frame would overwrite
  // them while they are still in use (a method called on a returned
  // object, a returned object passed on by reference): start below them.
  CORE_ADDR frame_pc = get_frame_pc(frame);
  // With SP at 0x8000, 16-byte alignment and an object at 0x7f00, the distance 0x100 is within the
  // limit and the call starts at 0x7ef0. With the object at 0x3f00 the distance is 0x4100, so SP
  // stays at 0x8000 and the old objects may be overwritten.
  if (grows_down && returned_below.valid && returned_below.sp == old_sp &&
      returned_below.pc == frame_pc && returned_below.addr < sp &&
      sp - returned_below.addr <= returned_below_limit)
    sp = kvtarch_frame_align_p(arch) ? kvtarch_frame_align(arch, returned_below.addr - 1)
                                     : returned_below.addr - 1;

  type *values_type = nullptr;
  CORE_ADDR funaddr = find_function_addr(function, &values_type);
  // A function without debug information is taken to return int, as C once assumed for undeclared
  // functions.
  if (values_type == nullptr)
    values_type = builtin_type(arch)->builtin_int;
  values_type = check_typedef(values_type);
  // A member declared "auto" whose definition the symbols do not give:
  // neither what comes back nor how is known.
  if (is_deduced_placeholder_type(values_type))
    error(_("Function return type unknown."));

  // A hidden first argument carries the address of the result when the
  // language passes this type by reference.
  int hidden_first_param_p = 0, struct_return = 0;
  // What the callee returns as the machine sees it: void when the result goes through the hidden
  // argument, else the declared type.
  type *target_values_type = values_type;
  if (language_pass_by_reference(values_type)) {
    hidden_first_param_p = 1;
    target_values_type = builtin_type(arch)->builtin_void;
  } else {
    // The architecture decides here whether the result comes back in memory. Since this is the
    // other branch, struct_return and hidden_first_param_p are never both set.
    struct_return = using_struct_return(arch, ftype, values_type);
  }

  CORE_ADDR real_pc, bp_addr;
  // Chooses where the callee returns to. The return breakpoint goes at BP_ADDR, and the run starts
  // at REAL_PC.
  switch (kvtarch_call_dummy_location(arch)) {
  case ON_STACK:
    if (!kvtarch_push_dummy_code_p(arch))
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "kvtarch_push_dummy_code_p (kvtarch)");
    // The dummy code takes stack space, so SP moves and everything placed later must start from
    // the new value.
    sp = kvtarch_push_dummy_code(arch, sp, funaddr, args, nargs, target_values_type, &real_pc,
                                 &bp_addr, get_current_regcache());
    break;
  case AT_ENTRY_POINT:
    real_pc = funaddr;
    // Start-up code has already run by now, so the entry point can serve as a return address that
    // the program does not otherwise reach.
    bp_addr = entry_point_address();
    break;
  case AT_SYMBOL: {
    // A program may name its own place to return to through this symbol; without it the entry
    // point serves here as well.
    minimal_symbol *sym = lookup_minimal_symbol("__CALL_DUMMY_ADDRESS", nullptr, nullptr);
    real_pc = funaddr;
    if (sym != nullptr)
      bp_addr = kvtarch_convert_from_func_ptr_addr(arch, SYMBOL_VALUE_ADDRESS(sym),
                                                   &current_target);
    else
      bp_addr = entry_point_address();
    break;
  }
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }

  // Extra arguments are let through, as variadic functions need them; they have no declared type
  // in the loop below.
  if (nargs < TYPE_NFIELDS(ftype))
    error(_("Too few arguments in function call."));

  for (int i = nargs - 1; i >= 0; i--) {
    int prototyped;
    type *param_type = nullptr;
    // Decides the float promotion in value_arg_coerce. For printf("%f", f) the format is field 0
    // and keeps its declared type, while f at index 1 is past the last field, counts as
    // unprototyped and becomes a double by default.
    if (TYPE_CODE(ftype) == TYPE_CODE_METHOD)
      prototyped = 1;
    else if (i < TYPE_NFIELDS(ftype))
      prototyped = TYPE_PROTOTYPED(ftype);
    else
      prototyped = 0;
    if (i < TYPE_NFIELDS(ftype))
      param_type = TYPE_FIELD_TYPE(ftype, i);
    // Ada passes descriptors for unconstrained arrays and addresses for
    // objects passed by reference.
    if (current_language->la_language == language_ada)
      args[i] = ada_convert_actual(
          args[i], param_type != nullptr ? check_typedef(param_type) : value_type(args[i]));
    args[i] = value_arg_coerce(arch, args[i], param_type, prototyped);
  }

  CORE_ADDR struct_addr = 0;
  if (struct_return || hidden_first_param_p) {
    if (grows_down) {
      // Space for the result is taken before the arguments are pushed, so it lies outside the
      // callee's frame. A 24-byte result with SP at 0x7f60 gives 0x7f48, aligned down to 0x7f40.
      sp -= TYPE_LENGTH(values_type);
      if (kvtarch_frame_align_p(arch))
        sp = kvtarch_frame_align(arch, sp);
      struct_addr = sp;
    } else {
      // On a stack that grows up, the object starts at the aligned pointer and SP then moves past
      // its end.
      if (kvtarch_frame_align_p(arch))
        sp = kvtarch_frame_align(arch, sp);
      struct_addr = sp;
      sp += TYPE_LENGTH(values_type);
      if (kvtarch_frame_align_p(arch))
        sp = kvtarch_frame_align(arch, sp);
    }
  }

  // Recorded before the run, so the space counts as used even if the call is abandoned.
  if (grows_down && (struct_return || hidden_first_param_p)) {
    returned_below.valid = true;
    returned_below.sp = old_sp;
    returned_below.pc = frame_pc;
    returned_below.addr = struct_addr;
  }

  // Declared at function level because ARGS points into it until the call has been pushed.
  std::vector<value *> new_args;
  if (hidden_first_param_p) {
    // Goes in front of the user's arguments. It is added after the count and type checks, which
    // must see only the arguments the user gave.
    new_args.push_back(value_from_pointer(lookup_pointer_type(values_type), struct_addr));
    new_args.insert(new_args.end(), args, args + nargs);
    args = new_args.data();
    nargs++;
  }

  // Writes the arguments, the return address and the new stack pointer through the register cache.
  // The registers no longer describe the caller from here on.
  sp = kvtarch_push_dummy_call(arch, function, get_current_regcache(), bp_addr, nargs, args, sp,
                               struct_return, struct_addr);
  // Several calls may return to the same address, for instance the entry point, so the stack
  // address is what tells their dummy frames apart. The breakpoint, the push and any later pop
  // must all use this same id.
  frame_id dummy_id = frame_id_build(sp, bp_addr);

  {
    symtab_and_line sal{};
    sal.pspace = current_program_space;
    sal.pc = bp_addr;
    sal.section = find_pc_overlay(sal.pc);
    // Tied to the dummy frame's id, so that a nested call passing the same address does not end
    // this one.
    breakpoint *bpt = set_momentary_breakpoint(arch, sal, dummy_id, bp_call_dummy);
    bpt->disposition = disp_del;
  }
  if (unwind_on_terminating_exception_p)
    set_std_terminate_breakpoint();

  // The dummy frame now holds the caller's registers and gives them back when popped; a cleanup
  // doing so too would restore them a second time. Discarding the older cleanup also discards the
  // newer one above it.
  dummy_frame_push(caller_state, &dummy_id);
  // From here the status is restored or discarded explicitly (both
  // cleanups go).
  discard_cleanups(inf_status_cleanup);
  (void)caller_state_cleanup;
  // Made after the discard above, which would otherwise have removed it. Null when the setting was
  // off.
  cleanup *terminate_bp_cleanup = nullptr;
  if (unwind_on_terminating_exception_p)
    terminate_bp_cleanup = make_cleanup(cleanup_delete_std_terminate_breakpoint, nullptr);

  thread_info *tp = inferior_thread();
  // TP may be stale after the run, so only this copy is used then.
  ptid_t call_thread_ptid = tp->ptid;
  // Looked up before the run, while the symbols are sure to be there.
  std::string name = get_function_name(funaddr);
  // Compared after the run to learn whether symbol storage, and with it FTYPE and VALUES_TYPE, was
  // freed meanwhile.
  unsigned long frees = objfile_storage_frees();
  printer_callout from_printer;

  kvt_exception e = run_inferior_call(tp, real_pc);

  // The saved status is dropped, not restored, since the program is still somewhere inside the
  // call. Errors are thrown again with an explanation; a quit passes on unchanged.
  if (e.reason < 0) {
    discard_inferior_status(inf_status);
    if (e.reason == reason_error)
      throw_error(e.code,
                  _("%s\nAn error occurred while in a function called from KVT.\n"
                    "Evaluation of the expression containing the function\n"
                    "(%s) will be abandoned.\n"
                    "When the function is done executing, KVT will silently stop."),
                  e.message, name.c_str());
    throw_exception(e);
  }

  // With the program gone there is no frame to pop and no state to return to.
  if (!target_has_execution) {
    discard_inferior_status(inf_status);
    error(_("The program being debugged exited while in a function called from KVT.\n"
            "Evaluation of the expression containing the function\n"
            "(%s) will be abandoned."),
          name.c_str());
  }

  // Tested before the signal and the dummy stop, because those describe the thread that stopped,
  // which here is not the one making the call.
  if (!ptid_equal(call_thread_ptid, inferior_ptid)) {
    discard_inferior_status(inf_status);
    if (stopped_by_random_signal)
      error(_("The program received a signal in another thread while\n"
              "making a function call from KVT.\n"
              "Evaluation of the expression containing the function\n"
              "(%s) will be abandoned.\n"
              "When the function is done executing, KVT will silently stop."),
            name.c_str());
    error(_("The program stopped in another thread while making a function call from KVT.\n"
            "Evaluation of the expression containing the function\n"
            "(%s) will be abandoned.\n"
            "When the function is done executing, KVT will silently stop."),
          name.c_str());
  }

  // The one good outcome is a stop at the dummy breakpoint without a signal; everything inside
  // this block ends in an error.
  if (stopped_by_random_signal || stop_stack_dummy != STOP_STACK_DUMMY) {
    if (stopped_by_random_signal) {
      if (unwind_on_signal_p) {
        // The frame is popped first, so that the status goes back on top of the registers it was
        // saved with.
        dummy_frame_pop(dummy_id);
        restore_inferior_status(inf_status);
        error(_("The program being debugged was signaled while in a function called from "
                "KVT.\n"
                "KVT has restored the context to what it was before the call.\n"
                "To change this behavior use \"set unwindonsignal off\".\n"
                "Evaluation of the expression containing the function\n"
                "(%s) will be abandoned."),
              name.c_str());
      }
      discard_inferior_status(inf_status);
      error(_("The program being debugged was signaled while in a function called from KVT.\n"
              "KVT remains in the frame where the signal was received.\n"
              "To change this behavior use \"set unwindonsignal on\".\n"
              "Evaluation of the expression containing the function\n"
              "(%s) will be abandoned.\n"
              "When the function is done executing, KVT will silently stop."),
            name.c_str());
    }
    // Unwinds without asking the setting again: the breakpoint that leads here is set only when
    // the setting is on.
    if (stop_stack_dummy == STOP_STD_TERMINATE) {
      dummy_frame_pop(dummy_id);
      restore_inferior_status(inf_status);
      error(_("The program being debugged entered a std::terminate call, most likely\n"
              "caused by an unhandled C++ exception.  KVT blocked this call in order\n"
              "to prevent the program from being terminated, and has restored the\n"
              "context to its original state before the call.\n"
              "To change this behaviour use \"set unwind-on-terminating-exception off\".\n"
              "Evaluation of the expression containing the function (%s)\n"
              "will be abandoned."),
            name.c_str());
    }
    if (stop_stack_dummy == STOP_NONE) {
      // The dummy frame stays for the user to look at.
      discard_inferior_status(inf_status);
      error(_("The program being debugged stopped while in a function called from KVT.\n"
              "Evaluation of the expression containing the function\n"
              "(%s) will be abandoned.\n"
              "When the function is done executing, KVT will silently stop."),
            name.c_str());
    }
    internal_error(__FILE__, __LINE__, _("... should not be here"));
  }

  // The call came back; normal_stop has popped the dummy frame.
  if (terminate_bp_cleanup != nullptr)
    do_cleanups(terminate_bp_cleanup);
  // What a breakpoint's condition ran during the call dropped or read
  // again the symbols the function's types came from.
  if (objfile_storage_frees() != frees) {
    // The call did return, so the status can go back, but no value is built: the type it needs may
    // already be freed.
    restore_inferior_status(inf_status);
    symbols_changed_in_call(name.c_str());
  }
  // Copied before the status is restored, so that the restoring cannot disturb the registers the
  // result is read from.
  regcache *retbuf = regcache_dup(stop_registers);
  cleanup *retbuf_cleanup = make_cleanup_regcache_xfree(retbuf);
  restore_inferior_status(inf_status);

  value *retval = nullptr;
  if (hidden_first_param_p) {
    // Lazy: the bytes are read from the program when first needed, which is why later calls must
    // keep clear of this memory.
    retval = value_at_lazy(values_type, struct_addr);
  } else if (TYPE_CODE(target_values_type) == TYPE_CODE_VOID) {
    retval = allocate_value(values_type);
  } else {
    // Called without buffers, this only asks which convention applies. For the three register and
    // address cases the second call fetches the contents from the saved registers.
    switch (kvtarch_return_value(arch, ftype, target_values_type, nullptr, nullptr, nullptr)) {
    case RETURN_VALUE_REGISTER_CONVENTION:
    case RETURN_VALUE_ABI_RETURNS_ADDRESS:
    case RETURN_VALUE_ABI_PRESERVES_ADDRESS:
      retval = allocate_value(values_type);
      kvtarch_return_value(arch, ftype, values_type, retbuf, value_contents_raw(retval), nullptr);
      break;
    case RETURN_VALUE_STRUCT_CONVENTION:
      // The callee wrote its result into the space reserved above, so the value just refers to it.
      retval = value_at_lazy(values_type, struct_addr);
      break;
    }
  }
  do_cleanups(retbuf_cleanup);
  if (retval == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "retval");
  // An object left in memory is still what the call returned, not one the
  // program names.
  if (VALUE_LVAL(retval) == lval_memory)
    set_value_temporary(retval, 1);
  return retval;
}

// Each command is given the address of its flag, so a changed setting holds from the next call on.
void _initialize_infcall(void) {
  add_setshow_boolean_cmd(
      "coerce-float-to-double", class_obscure, &coerce_float_to_double_p,
      _("Set coercion of floats to doubles when calling functions."),
      _("Show coercion of floats to doubles when calling functions"),
      _("Variables of type float should generally be converted to doubles before\n"
        "calling an unprototyped function, and left alone when calling a prototyped\n"
        "function.  However, some older debug info formats do not provide enough\n"
        "information to determine that a function is prototyped.  If this flag is\n"
        "set, KVT will perform the conversion for a function it considers\n"
        "unprototyped.\n"
        "The default is to perform the conversion.\n"),
      nullptr, show_coerce_float_to_double_p, &setlist, &showlist);
  add_setshow_boolean_cmd(
      "unwindonsignal", no_class, &unwind_on_signal_p,
      _("Set unwinding of stack if a signal is received while in a call dummy."),
      _("Show unwinding of stack if a signal is received while in a call dummy."),
      _("The unwindonsignal lets the user determine what kvt should do if a signal\n"
        "is received while in a function called from kvt (call dummy).  If set, kvt\n"
        "unwinds the stack and restore the context to what as it was before the call.\n"
        "The default is to stop in the frame where the signal was received."),
      nullptr, show_unwind_on_signal_p, &setlist, &showlist);
  add_setshow_boolean_cmd(
      "unwind-on-terminating-exception", no_class, &unwind_on_terminating_exception_p,
      _("Set unwinding of stack if std::terminate is called while in call dummy."),
      _("Show unwinding of stack if std::terminate() is called while in a call dummy."),
      _("The unwind on terminating exception flag lets the user determine\n"
        "what kvt should do if a std::terminate() call is made from the\n"
        "default exception handler.  If set, kvt unwinds the stack and restores\n"
        "the context to what it was before the call.  If unset, kvt allows the\n"
        "std::terminate call to proceed.\n"
        "The default is to unwind the frame."),
      nullptr, show_unwind_on_terminating_exception_p, &setlist, &showlist);
}
