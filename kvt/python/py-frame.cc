// kvt.Frame: the frames of the selected thread's stack.  An object holds a
// frame's identity, not its record (the chain is a cache rebuilt whenever
// the target changes), and finds the frame again by it on every use.
#include "kvt/python/python-internal.h"

#include <string>

#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

namespace {

// frame_info_to_frame_object fills in the two fields, frame_object_to_frame_info turns them back
// into a record, and frame_or_error makes a missing frame an error. Methods that need the record
// look it up under kvtpy_try, which turns a thrown error into a Python exception, and then convert
// the result. A new method should do the same and never store a frame_record in the object.
struct frame_object {
  PyObject_HEAD
  frame_id id;
  // The frame is the last of a corrupt stack, whose own id may be bad:
  // ID is that of the next newer frame.
  int frame_id_is_next;
};

} // namespace

static PyTypeObject *frame_object_type;

static frame_object *frapy(PyObject *o) { return reinterpret_cast<frame_object *>(o); }

// Also the type's tp_new, so a script can call kvt.Frame() itself. The null id makes such an
// object an invalid frame rather than one with an undefined id.
static PyObject *frapy_new(PyTypeObject *type, PyObject *, PyObject *) {
  PyObject *o = type->tp_alloc(type, 0);
  if (o != nullptr) {
    frapy(o)->id = null_frame_id;
    frapy(o)->frame_id_is_next = 0;
  }
  return o;
}

// Returns a new reference, or null with a Python exception set. Each call makes a separate object,
// even for the same frame.
PyObject *frame_info_to_frame_object(frame_record *frame) {
  PyObject *o = frapy_new(frame_object_type, nullptr, nullptr);
  if (o == nullptr) {
    PyErr_SetString(PyExc_MemoryError, _("Could not allocate frame object."));
    return nullptr;
  }
  if (!kvtpy_try([&] {
        frame_record *next;
        // The newer frame's id is used only if there is no older frame, the unwinder gave a reason
        // for stopping, and a newer frame exists. Say frame 2 is the last of a corrupt stack: the
        // id of frame 1 is stored with the flag set, and the look-up later finds frame 1 and steps
        // back to 2. If the corrupt frame is also the newest, its own id has to serve.
        if (get_prev_frame(frame) == nullptr &&
            get_frame_unwind_stop_reason(frame) != FRAME_UNWIND_NO_REASON &&
            (next = get_next_frame(frame)) != nullptr) {
          frapy(o)->id = get_frame_id(next);
          frapy(o)->frame_id_is_next = 1;
        } else {
          frapy(o)->id = get_frame_id(frame);
          frapy(o)->frame_id_is_next = 0;
        }
      })) {
    // The identity could not be read, so the half-made object is dropped and the exception set by
    // kvtpy_try goes to the caller.
    Py_DECREF(o);
    return nullptr;
  }
  return o;
}

// Gives null, with no Python exception set, when the id is null or no present frame matches it.
// The look-up can also throw, so callers run it under kvtpy_try. The record is for immediate use
// only.
frame_record *frame_object_to_frame_info(PyObject *object) {
  frame_object *f = frapy(object);
  if (!frame_id_p(f->id))
    return nullptr;
  frame_record *frame = frame_find_by_id(f->id);
  if (frame == nullptr)
    return nullptr;
  // The frame found is the newer neighbour; the one this object stands for is the next older.
  if (f->frame_id_is_next)
    frame = get_prev_frame(frame);
  return frame;
}

// The frame SELF stands for; throws when there is none (call under the
// catcher).
static frame_record *frame_or_error(PyObject *self) {
  frame_record *frame = frame_object_to_frame_info(self);
  if (frame == nullptr)
    error(_("Frame is invalid."));
  return frame;
}

// Prints the stored id without looking the frame up, so it also works for a frame that is gone.
// With frame_id_is_next set, the id shown is the newer frame's.
static PyObject *frapy_str(PyObject *self) {
  ui_file *strfile = mem_fileopen();
  fprint_frame_id(strfile, frapy(self)->id);
  char *text = ui_file_xstrdup(strfile, nullptr);
  ui_file_delete(strfile);
  PyObject *r = host_string_to_python_string(text);
  xfree(text);
  return r;
}

// Uses the plain look-up rather than frame_or_error, because here a missing frame is an answer,
// False, and not an error. An error thrown during the look-up is still raised.
static PyObject *frapy_is_valid(PyObject *self, PyObject *) {
  frame_record *frame = nullptr;
  if (!kvtpy_try([&] { frame = frame_object_to_frame_info(self); }))
    return nullptr;
  return PyBool_FromLong(frame != nullptr);
}

// The name comes back in allocated memory that must be freed once converted. None means that no
// name was found, while an invalid frame raises.
static PyObject *frapy_name(PyObject *self, PyObject *) {
  char *name = nullptr;
  if (!kvtpy_try([&] {
        int lang;
        find_frame_funname(frame_or_error(self), &name, &lang, nullptr);
      }))
    return nullptr;
  if (name == nullptr)
    Py_RETURN_NONE;
  PyObject *r = host_string_to_python_string(name);
  xfree(name);
  return r;
}

// The number is one of the *_FRAME constants that kvtpy_initialize_frames exports.
static PyObject *frapy_type(PyObject *self, PyObject *) {
  int type = 0;
  if (!kvtpy_try([&] { type = get_frame_type(frame_or_error(self)); }))
    return nullptr;
  return PyLong_FromLong(type);
}

// The number compares with the FRAME_UNWIND_* constants. FRAME_UNWIND_NO_REASON is a normal result
// here, but kvtpy_frame_stop_reason_string refuses it.
static PyObject *frapy_unwind_stop_reason(PyObject *self, PyObject *) {
  frame_record *frame = nullptr;
  if (!kvtpy_try([&] { frame = frame_or_error(self); }))
    return nullptr;
  return PyLong_FromLong(get_frame_unwind_stop_reason(frame));
}

static PyObject *frapy_pc(PyObject *self, PyObject *) {
  CORE_ADDR pc = 0;
  if (!kvtpy_try([&] { pc = get_frame_pc(frame_or_error(self)); }))
    return nullptr;
  // Converted as unsigned, so an address with its top bit set does not come out negative in
  // Python.
  return PyLong_FromUnsignedLongLong(pc);
}

static PyObject *frapy_block(PyObject *self, PyObject *) {
  symtab_and_line sal;
  const block *b = nullptr;
  if (!kvtpy_try([&] {
        frame_record *frame = frame_or_error(self);
        find_frame_sal(frame, &sal);
        // Block look-ups use the address in the block and not the pc: in a calling frame the pc is
        // a return address, which can lie just past the end of the block that made the call.
        b = block_for_pc(get_frame_address_in_block(frame));
      }))
    return nullptr;
  // A block object is made together with its object file, which is reached through the line's
  // symtab. This is tested before b, so a frame with no symtab raises an error instead of giving
  // None.
  if (sal.symtab == nullptr || sal.symtab->objfile == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Cannot locate object file for block."));
    return nullptr;
  }
  if (b == nullptr)
    Py_RETURN_NONE;
  return block_to_block_object(b, sal.symtab->objfile);
}

static PyObject *frapy_function(PyObject *self, PyObject *) {
  symbol *sym = nullptr;
  if (!kvtpy_try([&] {
        sym = find_pc_function(get_frame_address_in_block(frame_or_error(self)));
      }))
    return nullptr;
  // No function symbol covers the address, as in code without debugging information; that is None
  // and not an error.
  if (sym == nullptr)
    Py_RETURN_NONE;
  return symbol_to_symbol_object(sym);
}

static PyObject *frapy_older(PyObject *self, PyObject *) {
  frame_record *prev = nullptr;
  if (!kvtpy_try([&] { prev = get_prev_frame(frame_or_error(self)); }))
    return nullptr;
  // The end of the stack gives None, so a script can walk outwards until it gets it.
  if (prev == nullptr)
    Py_RETURN_NONE;
  return frame_info_to_frame_object(prev);
}

static PyObject *frapy_newer(PyObject *self, PyObject *) {
  frame_record *next = nullptr;
  if (!kvtpy_try([&] { next = get_next_frame(frame_or_error(self)); }))
    return nullptr;
  // The newest frame has nothing newer and gives None.
  if (next == nullptr)
    Py_RETURN_NONE;
  return frame_info_to_frame_object(next);
}

// Unlike frapy_block it makes no test of the symtab; whatever was found goes to the conversion as
// it is.
static PyObject *frapy_find_sal(PyObject *self, PyObject *) {
  symtab_and_line sal;
  if (!kvtpy_try([&] { find_frame_sal(frame_or_error(self), &sal); }))
    return nullptr;
  return symtab_and_line_to_sal_object(sal);
}

// Accepts a symbol object, or a name with an optional block to start the search from. The block
// has no effect when a symbol is given. Either way the value is read in this frame.
static PyObject *frapy_read_var(PyObject *self, PyObject *args) {
  PyObject *sym_obj, *block_obj = nullptr;
  if (!PyArg_ParseTuple(args, "O|O", &sym_obj, &block_obj))
    return nullptr;
  symbol *var = nullptr;
  if (PyObject_TypeCheck(sym_obj, symbol_object_type)) {
    var = symbol_object_to_symbol(sym_obj);
    // Its object file went: the record is gone.
    if (var == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, _("Symbol is invalid."));
      return nullptr;
    }
  } else if (kvtpy_is_string(sym_obj)) {
    char *name = python_string_to_target_string(sym_obj);
    if (name == nullptr)
      return nullptr;
    // Copied so that the allocated name can be freed at once, and the later error returns have
    // nothing to release.
    std::string var_name = name;
    xfree(name);
    const block *b = nullptr;
    if (block_obj != nullptr) {
      // Null means the argument gives no usable block, and is refused here rather than being taken
      // for an omitted block below.
      b = block_object_to_block(block_obj);
      if (b == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, _("Second argument must be block."));
        return nullptr;
      }
    }
    if (!kvtpy_try([&] {
          // The frame is looked up even when a block was given, so an invalid frame is reported
          // before a missing variable. Without a block the search starts from the one the frame is
          // executing in.
          frame_record *frame = frame_or_error(self);
          if (b == nullptr)
            b = block_for_pc(get_frame_address_in_block(frame));
          var = lookup_symbol(var_name.c_str(), b, VAR_DOMAIN, nullptr);
        }))
      return nullptr;
    if (var == nullptr) {
      PyErr_Format(PyExc_ValueError, _("Variable '%s' not found."), var_name.c_str());
      return nullptr;
    }
  } else {
    PyErr_SetString(PyExc_TypeError, _("Argument must be a symbol or string."));
    return nullptr;
  }
  value *val = nullptr;
  // The frame is found afresh and not carried over from the name look-up, in keeping with the rule
  // that records are not held between uses.
  if (!kvtpy_try([&] { val = read_var_value(var, frame_or_error(self)); }))
    return nullptr;
  if (val == nullptr) {
    PyErr_Format(PyExc_ValueError, _("Variable cannot be found for symbol '%s'."),
                 SYMBOL_NATURAL_NAME(var));
    return nullptr;
  }
  return value_to_value_object(val);
}

static PyObject *frapy_select(PyObject *self, PyObject *) {
  // An invalid frame throws before anything is selected, leaving the user's selection as it was.
  if (!kvtpy_try([&] { select_frame_checked(frame_or_error(self)); }))
    return nullptr;
  Py_RETURN_NONE;
}

// Compares the stored ids only, with no look-up, so it also works on frames that are gone. Two
// objects made separately for one frame are equal though they are not identical. For other types
// and for ordering, Python applies its own fallback: == with a non-frame is False and < raises
// TypeError.
static PyObject *frapy_richcompare(PyObject *self, PyObject *other, int op) {
  if (!PyObject_TypeCheck(other, frame_object_type) || (op != Py_EQ && op != Py_NE))
    Py_RETURN_NOTIMPLEMENTED;
  int eq = frame_id_eq(frapy(self)->id, frapy(other)->id);
  return PyBool_FromLong(op == Py_EQ ? eq : !eq);
}

// ---- Module functions ----

PyObject *kvtpy_selected_frame(PyObject *, PyObject *) {
  frame_record *frame = nullptr;
  // With no frame selected this throws the given text, which the script sees as an exception
  // rather than None.
  if (!kvtpy_try([&] { frame = get_selected_frame(_("No frame is currently selected.")); }))
    return nullptr;
  return frame_info_to_frame_object(frame);
}

PyObject *kvtpy_frame_stop_reason_string(PyObject *, PyObject *args) {
  int reason;
  if (!PyArg_ParseTuple(args, "i", &reason))
    return nullptr;
  // No reason and the first-error marker have no text of their own.
  if (reason < 0 || reason > FRAME_UNWIND_NO_STACK_ADDR || reason == FRAME_UNWIND_NO_REASON ||
      reason == FRAME_UNWIND_FIRST_ERROR) {
    PyErr_SetString(PyExc_ValueError, _("Invalid frame stop reason."));
    return nullptr;
  }
  // The tests above have bounded the number, so the cast yields a reason that has a text.
  return host_string_to_python_string(
      frame_stop_reason_string(static_cast<enum unwind_stop_reason>(reason)));
}

// ---- The type ----

static PyMethodDef frame_object_methods[] = {
    {"is_valid", frapy_is_valid, METH_NOARGS,
     "is_valid () -> Boolean.\nReturn true if this frame is valid, false if not."},
    {"name", frapy_name, METH_NOARGS,
     "name () -> String.\nReturn the function name of the frame, or None if it can't be "
     "determined."},
    {"type", frapy_type, METH_NOARGS, "type () -> Integer.\nReturn the type of the frame."},
    {"unwind_stop_reason", frapy_unwind_stop_reason, METH_NOARGS,
     "unwind_stop_reason () -> Integer.\nReturn the reason why it's not possible to find frames "
     "older than this."},
    {"pc", frapy_pc, METH_NOARGS, "pc () -> Long.\nReturn the frame's resume address."},
    {"block", frapy_block, METH_NOARGS, "block () -> kvt.Block.\nReturn the frame's code block."},
    {"function", frapy_function, METH_NOARGS,
     "function () -> kvt.Symbol.\nReturns the symbol for the function corresponding to this "
     "frame."},
    {"older", frapy_older, METH_NOARGS,
     "older () -> kvt.Frame.\nReturn the frame that called this frame."},
    {"newer", frapy_newer, METH_NOARGS,
     "newer () -> kvt.Frame.\nReturn the frame called by this frame."},
    {"find_sal", frapy_find_sal, METH_NOARGS,
     "find_sal () -> kvt.Symtab_and_line.\nReturn the frame's symtab and line."},
    {"read_var", frapy_read_var, METH_VARARGS,
     "read_var (variable) -> kvt.Value.\nReturn the value of the variable in this frame."},
    {"select", frapy_select, METH_NOARGS, "Select this frame as the user's current frame."},
    {nullptr, nullptr, 0, nullptr}};

// Equality is defined without tp_hash, so Python makes these objects unhashable: they cannot be
// dictionary keys or set members.
static PyType_Slot frame_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(frapy_new)},
    {Py_tp_str, reinterpret_cast<void *>(frapy_str)},
    {Py_tp_richcompare, reinterpret_cast<void *>(frapy_richcompare)},
    {Py_tp_doc, const_cast<char *>("KVT frame object")},
    {Py_tp_methods, frame_object_methods},
    {0, nullptr}};

// Without Py_TPFLAGS_BASETYPE a script cannot derive from the type.
static PyType_Spec frame_object_spec = {"kvt.Frame", sizeof(frame_object), 0, Py_TPFLAGS_DEFAULT,
                                        frame_object_slots};

// Returns 0 on failure. It must run before any frame object is made, since
// frame_info_to_frame_object allocates from frame_object_type and frapy_richcompare tests against
// it.
int kvtpy_initialize_frames(PyObject *module) {
  frame_object_type = kvtpy_make_type(&frame_object_spec);
  if (frame_object_type == nullptr)
    return 0;
  static const kvtpy_int_constant constants[] = {
      {"NORMAL_FRAME", NORMAL_FRAME},
      {"DUMMY_FRAME", DUMMY_FRAME},
      {"SIGTRAMP_FRAME", SIGTRAMP_FRAME},
      {"SENTINEL_FRAME", SENTINEL_FRAME},
      {"FRAME_UNWIND_NO_REASON", FRAME_UNWIND_NO_REASON},
      {"FRAME_UNWIND_NULL_ID", FRAME_UNWIND_NULL_ID},
      {"FRAME_UNWIND_FIRST_ERROR", FRAME_UNWIND_FIRST_ERROR},
      {"FRAME_UNWIND_INNER_ID", FRAME_UNWIND_INNER_ID},
      {"FRAME_UNWIND_SAME_ID", FRAME_UNWIND_SAME_ID},
      {"FRAME_UNWIND_NO_SAVED_PC", FRAME_UNWIND_NO_SAVED_PC},
      {"FRAME_UNWIND_SAME_STACK", FRAME_UNWIND_SAME_STACK},
      {"FRAME_UNWIND_REPEATED", FRAME_UNWIND_REPEATED},
      {"FRAME_UNWIND_NO_STACK_ADDR", FRAME_UNWIND_NO_STACK_ADDR},
  };
  if (!kvtpy_add_int_constants(module, constants))
    return 0;
  return kvtpy_add_type(module, "Frame", frame_object_type);
}
