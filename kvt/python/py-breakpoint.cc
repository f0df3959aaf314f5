// kvt.Breakpoint: every user breakpoint and watchpoint has a Python object,
// attached when the breakpoint is created and detached when it is deleted;
// constructing the type makes a new breakpoint.
#include "kvt/python/python-internal.h"

#include <string>

#include "kvt/breakpoint/bp-internal.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-script.h"
#include "kvt/observer.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

namespace {

// Gives user breakpoints and watchpoints a Python face and keeps the two sides in step through the
// created and deleted observers. The breakpoint and its object point at each other, and the
// breakpoint owns one reference to the object. On deletion both pointers are cleared, after which
// the accessors raise RuntimeError while is_valid returns false. The constructor leaves its new
// object in a shared pending slot, and the created observer, which runs during the creation call,
// attaches it. Breakpoints older than the interpreter are picked up by kvtpy_adopt_breakpoints.
struct breakpoint_object {
  PyObject_HEAD
  int number;
  // Null when not (or no longer) attached.
  breakpoint *bp;
};

} // namespace

static PyTypeObject *breakpoint_object_type;

// Breakpoints that have a Python object.
static int bppy_live;
// The object a constructor is making, for the next breakpoint created.
static breakpoint_object *bppy_pending_object;

static breakpoint_object *bppy(PyObject *o) { return reinterpret_cast<breakpoint_object *>(o); }

// The kinds a script can have an object for; breakpoints of other types are passed over by the
// created observer.
static bool bp_kind_has_object(enum bptype t) {
  return t == bp_breakpoint || t == bp_watchpoint || t == bp_hardware_watchpoint ||
         t == bp_read_watchpoint || t == bp_access_watchpoint;
}

// ---- Attaching and detaching ----

static void kvtpy_breakpoint_created(int num) {
  // Without a running interpreter there is nothing to attach. kvtpy_adopt_breakpoints makes up for
  // the breakpoints skipped here.
  if (!kvtpy_running())
    return;
  breakpoint *bp = get_breakpoint(num);
  if (bp == nullptr)
    return;
  // Negative numbers belong to internal breakpoints. They get an object only when a Python
  // constructor is waiting for one, as with internal=True.
  if (num < 0 && bppy_pending_object == nullptr)
    return;
  if (!bp_kind_has_object(bp->type))
    return;
  // Announced again (a watchpoint re-made in place): it keeps its object.
  if (bp->py_object != nullptr)
    return;
  // The observer may be called from debugger code that does not hold the interpreter lock, so it
  // is taken before any Python object is touched.
  PyGILState_STATE state = PyGILState_Ensure();
  // The pending object is taken and the slot emptied at once, so a second breakpoint created by
  // the same command gets an object of its own.
  breakpoint_object *obj = bppy_pending_object;
  bppy_pending_object = nullptr;
  if (obj != nullptr) {
    // The constructor keeps its own reference to hand to its caller.
    Py_INCREF(reinterpret_cast<PyObject *>(obj));
  } else {
    // A fresh object's allocation reference is the breakpoint's.
    obj = reinterpret_cast<breakpoint_object *>(
        breakpoint_object_type->tp_alloc(breakpoint_object_type, 0));
  }
  // No Python caller waits for this exception, so it is printed here. The breakpoint itself stays,
  // without an object.
  if (obj == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Error while creating breakpoint from KVT."));
    kvtpy_print_stack();
  } else {
    // From here the breakpoint owns one reference to the object, which kvtpy_breakpoint_deleted
    // gives back. The live count changes only together with py_object.
    obj->number = num;
    obj->bp = bp;
    bp->py_object = obj;
    ++bppy_live;
  }
  PyGILState_Release(state);
}

static void kvtpy_breakpoint_deleted(int num) {
  if (!kvtpy_running())
    return;
  PyGILState_STATE state = PyGILState_Ensure();
  breakpoint *bp = get_breakpoint(num);
  if (bp != nullptr && bp->py_object != nullptr) {
    breakpoint_object *obj = static_cast<breakpoint_object *>(bp->py_object);
    // Both pointers are cleared before the reference is dropped, because dropping it may free the
    // object. The number is left alone, so later errors can still name the breakpoint.
    obj->bp = nullptr;
    bp->py_object = nullptr;
    --bppy_live;
    Py_DECREF(reinterpret_cast<PyObject *>(obj));
  }
  PyGILState_Release(state);
}

// ---- Construction ----

static PyObject *bppy_new(PyTypeObject *type, PyObject *args, PyObject *kw) {
  // Only spec is required. The defaults make an ordinary breakpoint; wp_class is looked at only
  // for watchpoints.
  static const char *keywords[] = {"spec", "type", "wp_class", "internal", nullptr};
  const char *spec;
  int bp_type = bp_breakpoint;
  int access_type = hw_write;
  PyObject *internal = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "s|iiO", const_cast<char **>(keywords), &spec,
                                   &bp_type, &access_type, &internal))
    return nullptr;
  int internal_bp = 0;
  if (internal != nullptr) {
    // Any Python value is accepted and judged by its truth; -1 means that the test itself raised
    // an exception.
    internal_bp = PyObject_IsTrue(internal);
    if (internal_bp == -1)
      return nullptr;
  }
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr)
    return nullptr;
  // Until the observer attaches a breakpoint the number is -1, and that is what the error message
  // below shows if none ever is.
  bppy(self)->number = -1;
  bppy(self)->bp = nullptr;
  // Must be set before the creation call, since the created observer runs inside it and looks here
  // for the object.
  bppy_pending_object = bppy(self);
  // The creation functions take a writable char pointer, so they get a private copy and not
  // Python's own string.
  std::string copy = spec;
  // Errors are caught and kept in e so that the pending slot is always emptied before they are
  // reported to Python.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    switch (bp_type) {
    case bp_breakpoint:
      create_breakpoint(python_kvtarch, copy.data(), nullptr, -1, 0, 0, bp_breakpoint, 0,
                        AUTO_BOOLEAN_TRUE, nullptr, 0, 1, internal_bp);
      break;
    case bp_watchpoint:
      // The access kind selects the command: write uses watch, read uses rwatch and access uses
      // awatch. Asking for a hardware, read or access type through the type argument ends in the
      // default case as an error.
      if (access_type == hw_write)
        watch_command_wrapper(copy.data(), 0, internal_bp);
      else if (access_type == hw_read)
        rwatch_command_wrapper(copy.data(), 0, internal_bp);
      else if (access_type == hw_access)
        awatch_command_wrapper(copy.data(), 0, internal_bp);
      else
        error(_("Cannot understand watchpoint access type."));
      break;
    default:
      error(_("Do not understand breakpoint type to set."));
    }
  });
  // A failed construction leaves nothing for the next breakpoint to adopt.
  bppy_pending_object = nullptr;
  if (e.reason < 0) {
    // An object attached before the error stays with its breakpoint, which
    // holds its own reference.
    Py_DECREF(self);
    kvtpy_raise_constructor_error(e);
    return nullptr;
  }
  // The call raised no error, yet no breakpoint was attached to this object, so handing it out
  // would give the script an object that is invalid from the start.
  if (bppy(self)->bp == nullptr) {
    PyErr_Format(PyExc_RuntimeError, _("Breakpoint %d is invalid."), bppy(self)->number);
    Py_DECREF(self);
    return nullptr;
  }
  // Two references exist now: the caller's, returned here, and the one the observer took for the
  // breakpoint. The breakpoint therefore keeps its object when the script drops it.
  return self;
}

// Nothing has to be detached here. An attached object is held by its breakpoint's reference, so it
// cannot get this far before the breakpoint lets go.
static void bppy_dealloc(PyObject *self) {
  kvtpy_free_object(self);
}

// ---- Attributes ----

static breakpoint *valid_bp(PyObject *self) {
  // Sets the exception when it returns null, so callers must return their failure value at once
  // and not raise another.
  breakpoint *bp = bppy(self)->bp;
  if (bp == nullptr)
    PyErr_Format(PyExc_RuntimeError, _("Breakpoint %d is invalid."), bppy(self)->number);
  return bp;
}

// Declares bp in the calling function and may return from it, so it belongs at the top of a getter
// and cannot be used as an expression.
#define BPPY_REQUIRE_VALID(self, bp)                                           \
  breakpoint *bp = valid_bp(self);                                             \
  if (bp == nullptr)                                                           \
    return nullptr;

// The same check for setters, which report failure to Python as -1 and not as null.
#define BPPY_SET_REQUIRE_VALID(self, bp)                                       \
  breakpoint *bp = valid_bp(self);                                             \
  if (bp == nullptr)                                                           \
    return -1;

// Python calls a setter with a null value for a del statement. A result of 1 means that the
// exception is set and the setter must return -1.
static int refuse_delete(PyObject *value, const char *message) {
  if (value != nullptr)
    return 0;
  PyErr_SetString(PyExc_TypeError, message);
  return 1;
}

// Asks without raising, so a script can test an object before using attributes that would fail.
static PyObject *bppy_is_valid(PyObject *self, PyObject *) {
  return PyBool_FromLong(bppy(self)->bp != nullptr);
}

static PyObject *bppy_get_enabled(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // Only the plain enabled state reads as True; any other state reads as False.
  return PyBool_FromLong(bp->enable_state == bp_enabled);
}

static int bppy_set_enabled(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `enabled' attribute.")))
    return -1;
  // Only True and False are taken; a number such as 1 is a TypeError.
  if (!PyBool_Check(value)) {
    PyErr_SetString(PyExc_TypeError, _("The value of `enabled' must be a boolean."));
    return -1;
  }
  bool on = value == Py_True;
  // Enabling goes through the debugger's own functions, whose errors kvtpy_try turns into Python
  // exceptions.
  if (!kvtpy_try([&] {
        if (on)
          enable_breakpoint(bp);
        else
          disable_breakpoint(bp);
      }))
    return -1;
  return 0;
}

static PyObject *bppy_get_silent(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  return PyBool_FromLong(bp->silent);
}

static int bppy_set_silent(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `silent' attribute.")))
    return -1;
  if (!PyBool_Check(value)) {
    PyErr_SetString(PyExc_TypeError, _("The value of `silent' must be a boolean."));
    return -1;
  }
  bp->silent = value == Py_True;
  return 0;
}

static PyObject *bppy_get_thread(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // Stored as -1 when the breakpoint is not tied to a thread; Python sees that as None.
  if (bp->thread == -1)
    Py_RETURN_NONE;
  return PyLong_FromLong(bp->thread);
}

static int bppy_set_thread(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `thread' attribute.")))
    return -1;
  long id;
  if (value == Py_None) {
    bp->thread = -1;
    return 0;
  }
  // Python's bool is a kind of int, so it is ruled out first; otherwise True could pass as thread
  // 1.
  if (PyBool_Check(value) || !kvtpy_is_small_int(value, &id)) {
    PyErr_SetString(PyExc_TypeError, _("The value of `thread' must be an integer or None."));
    return -1;
  }
  int ok = 0;
  // The id is checked before it is stored, so a refused value leaves the old thread in place.
  if (!kvtpy_try([&] { ok = valid_thread_id(static_cast<int>(id)); }))
    return -1;
  if (!ok) {
    PyErr_SetString(PyExc_RuntimeError, _("Invalid thread ID."));
    return -1;
  }
  bp->thread = static_cast<int>(id);
  return 0;
}

static PyObject *bppy_get_task(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // Here 0 is the value for no task, unlike the -1 used for threads.
  if (bp->task == 0)
    Py_RETURN_NONE;
  return PyLong_FromLong(bp->task);
}

static int bppy_set_task(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `task' attribute.")))
    return -1;
  long id;
  if (value == Py_None) {
    bp->task = 0;
    return 0;
  }
  if (PyBool_Check(value) || !kvtpy_is_small_int(value, &id)) {
    PyErr_SetString(PyExc_TypeError, _("The value of `task' must be an integer or None."));
    return -1;
  }
  // As with threads, an unknown task raises RuntimeError and leaves bp->task as it was.
  int ok = 0;
  if (!kvtpy_try([&] { ok = valid_task_id(static_cast<int>(id)); }))
    return -1;
  if (!ok) {
    PyErr_SetString(PyExc_RuntimeError, _("Invalid task ID."));
    return -1;
  }
  bp->task = static_cast<int>(id);
  return 0;
}

static PyObject *bppy_get_ignore_count(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  return PyLong_FromLong(bp->ignore_count);
}

static int bppy_set_ignore_count(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `ignore_count' attribute.")))
    return -1;
  long count;
  if (!kvtpy_is_small_int(value, &count)) {
    PyErr_SetString(PyExc_TypeError, _("The value of `ignore_count' must be an integer."));
    return -1;
  }
  // A negative count is taken as zero: assigning -5 has the same effect as assigning 0.
  if (count < 0)
    count = 0;
  int num = bp->number;
  if (!kvtpy_try([&] { set_ignore_count(num, static_cast<int>(count), 0); }))
    return -1;
  return 0;
}

static PyObject *bppy_get_number(PyObject *self, void *) {
  // The check comes first although the number is kept in the object, so that a deleted
  // breakpoint's number raises an error like its other attributes.
  if (valid_bp(self) == nullptr)
    return nullptr;
  return PyLong_FromLong(bppy(self)->number);
}

static PyObject *bppy_get_hit_count(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  return PyLong_FromLong(bp->hit_count);
}

static int bppy_set_hit_count(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `hit_count' attribute.")))
    return -1;
  long count;
  // The count can be reset but not set. A value that is no integer fails the first test, so count
  // is compared only after it has been filled in; both cases raise AttributeError.
  if (!kvtpy_is_small_int(value, &count) || count != 0) {
    PyErr_SetString(PyExc_AttributeError, _("The value of `hit_count' must be zero."));
    return -1;
  }
  bp->hit_count = 0;
  return 0;
}

// Turns missing text into an empty Python string, so None stays reserved for an attribute that
// does not apply to the breakpoint's kind.
static PyObject *string_or_empty(const char *text) {
  return host_string_to_python_string(text != nullptr ? text : "");
}

static PyObject *bppy_get_location(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // Watchpoints have an expression instead of a location and give None here; bppy_get_expression
  // does the reverse.
  if (bp->type != bp_breakpoint)
    Py_RETURN_NONE;
  return string_or_empty(bp->addr_string);
}

static PyObject *bppy_get_expression(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  if (!is_watchpoint(bp))
    Py_RETURN_NONE;
  return string_or_empty(bp->exp_string);
}

static PyObject *bppy_get_condition(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  if (bp->cond_string == nullptr)
    Py_RETURN_NONE;
  return host_string_to_python_string(bp->cond_string);
}

static int bppy_set_condition(PyObject *self, PyObject *value, void *) {
  BPPY_SET_REQUIRE_VALID(self, bp);
  if (refuse_delete(value, _("Cannot delete `condition' attribute.")))
    return -1;
  std::string exp;
  // None leaves exp empty, so the debugger is handed an empty condition. Other values are
  // converted first, and a failed conversion returns before the breakpoint is touched.
  if (value != Py_None) {
    char *text = python_string_to_host_string(value);
    if (text == nullptr)
      return -1;
    // Copied into the string so that the converted text can be freed before the next call, which
    // may fail.
    exp = text;
    xfree(text);
  }
  // The text is parsed by the debugger, and a condition it rejects comes back as a Python
  // exception.
  if (!kvtpy_try([&] { set_breakpoint_condition(bp, exp.data(), 0); }))
    return -1;
  return 0;
}

static PyObject *bppy_get_commands(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  if (bp->commands == nullptr || bp->commands->commands == nullptr)
    Py_RETURN_NONE;
  ui_file *strfile = mem_fileopen();
  // The commands are printed by the normal listing code into a memory file, which gives Python the
  // same text a user would see.
  ui_out_redirect(uiout, strfile);
  kvt_exception e =
      kvt_catch(uiout, mask_all, [&] { print_command_lines(uiout, bp->commands->commands, 0); });
  // The redirection is undone before the result is looked at, so that output goes back to normal
  // after a failure too.
  ui_out_redirect(uiout, nullptr);
  if (e.reason < 0) {
    ui_file_delete(strfile);
    kvtpy_convert_exception(e);
    return nullptr;
  }
  // The text is copied out before the memory file is deleted, and the copy is freed once Python
  // has its own string.
  char *text = ui_file_xstrdup(strfile, nullptr);
  ui_file_delete(strfile);
  PyObject *r = host_string_to_python_string(text);
  xfree(text);
  return r;
}

static PyObject *bppy_get_type(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // A plain integer, to be compared with the module's BP_ constants.
  return PyLong_FromLong(bp->type);
}

static PyObject *bppy_get_visibility(PyObject *self, void *) {
  BPPY_REQUIRE_VALID(self, bp);
  // Internal breakpoints have negative numbers, so the sign alone tells visibility.
  return PyBool_FromLong(bp->number >= 0);
}

PyObject *kvtpy_breakpoints(PyObject *, PyObject *) {
  // With no live objects the result is None and not an empty tuple, so scripts must test for it
  // before looping.
  if (bppy_live == 0)
    Py_RETURN_NONE;
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    // Breakpoints without an object are left out. PyList_Append takes its own reference, so the
    // breakpoint's stays intact, and py_ref releases the list when an append fails.
    if (b->py_object != nullptr &&
        PyList_Append(list.get(), static_cast<PyObject *>(b->py_object)) < 0)
      return nullptr;
  }
  return PyList_AsTuple(list.get());
}

// ---- The type ----

static PyMethodDef breakpoint_object_methods[] = {
    {"is_valid", bppy_is_valid, METH_NOARGS,
     "Return true if this breakpoint is valid, false if not."},
    {nullptr, nullptr, 0, nullptr}};

// Entries with a null setter are read-only from Python.
static PyGetSetDef breakpoint_object_getset[] = {
    {"enabled", bppy_get_enabled, bppy_set_enabled,
     "Boolean telling whether the breakpoint is enabled.", nullptr},
    {"silent", bppy_get_silent, bppy_set_silent,
     "Boolean telling whether the breakpoint is silent.", nullptr},
    {"thread", bppy_get_thread, bppy_set_thread,
     "Thread ID for the breakpoint.\nIf the value is a thread ID (integer), then this is a "
     "thread-specific breakpoint.\nIf the value is None, then this breakpoint is not "
     "thread-specific.\nNo other type of value can be used.",
     nullptr},
    {"task", bppy_get_task, bppy_set_task,
     "Thread ID for the breakpoint.\nIf the value is a task ID (integer), then this is an Ada "
     "task-specific breakpoint.\nIf the value is None, then this breakpoint is not "
     "task-specific.\nNo other type of value can be used.",
     nullptr},
    {"ignore_count", bppy_get_ignore_count, bppy_set_ignore_count,
     "Number of times this breakpoint should be automatically continued.", nullptr},
    {"number", bppy_get_number, nullptr, "Breakpoint's number assigned by KVT.", nullptr},
    {"hit_count", bppy_get_hit_count, bppy_set_hit_count,
     "Number of times the breakpoint has been hit.\nCan be set to zero to clear the count. No "
     "other value is valid\nwhen setting this property.",
     nullptr},
    {"location", bppy_get_location, nullptr, "Location of the breakpoint, as specified by the user.",
     nullptr},
    {"expression", bppy_get_expression, nullptr,
     "Expression of the breakpoint, as specified by the user.", nullptr},
    {"condition", bppy_get_condition, bppy_set_condition,
     "Condition of the breakpoint, as specified by the user,or None if no condition set.",
     nullptr},
    {"commands", bppy_get_commands, nullptr, "Commands of the breakpoint, as specified by the user.",
     nullptr},
    {"type", bppy_get_type, nullptr, "Type of breakpoint.", nullptr},
    {"visible", bppy_get_visibility, nullptr, "Whether the breakpoint is visible to the user.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// There is no init slot: bppy_new does all the construction, and an object it returns is already
// attached.
static PyType_Slot breakpoint_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(bppy_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(bppy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT breakpoint object")},
    {Py_tp_methods, breakpoint_object_methods},
    {Py_tp_getset, breakpoint_object_getset},
    {0, nullptr}};

static PyType_Spec breakpoint_object_spec = {"kvt.Breakpoint", sizeof(breakpoint_object), 0,
                                             Py_TPFLAGS_DEFAULT, breakpoint_object_slots};

// Once attached, these callbacks run for every breakpoint, which is why both begin by checking
// that the interpreter is running.
void kvtpy_register_breakpoint_hooks(void) {
  observer_attach_breakpoint_created(kvtpy_breakpoint_created);
  observer_attach_breakpoint_deleted(kvtpy_breakpoint_deleted);
}

// Needs the type from kvtpy_initialize_breakpoints, since the observer function allocates from it.
// Internal breakpoints are passed over, and one that already has an object keeps it, so a second
// call changes nothing.
void kvtpy_adopt_breakpoints(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->number > 0)
      kvtpy_breakpoint_created(b->number);
  }
}

int kvtpy_initialize_breakpoints(PyObject *module) {
  breakpoint_object_type = kvtpy_make_type(&breakpoint_object_spec);
  if (breakpoint_object_type == nullptr ||
      !kvtpy_add_type(module, "Breakpoint", breakpoint_object_type))
    return 0;
  // The BP_ values are the debugger's own type numbers, so they match both the type attribute and
  // the constructor's type argument; the WP_ values are for wp_class.
  static const kvtpy_int_constant constants[] = {
      {"BP_NONE", 0},
      {"BP_BREAKPOINT", bp_breakpoint},
      {"BP_WATCHPOINT", bp_watchpoint},
      {"BP_HARDWARE_WATCHPOINT", bp_hardware_watchpoint},
      {"BP_READ_WATCHPOINT", bp_read_watchpoint},
      {"BP_ACCESS_WATCHPOINT", bp_access_watchpoint},
      {"WP_READ", hw_read},
      {"WP_WRITE", hw_write},
      {"WP_ACCESS", hw_access},
  };
  if (!kvtpy_add_int_constants(module, constants))
    return 0;
  return 1;
}
