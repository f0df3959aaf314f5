// kvt.Function: convenience functions written in Python, called as
// $NAME(ARGS) in any expression.
#include "kvt/python/python-internal.h"

#include <string>

#include "kvt/value/value.h"
#include "kvt/utils.h"

static PyTypeObject *fnpy_object_type;

// The call inside Python: its references are all dropped before the
// caller leaves Python.
static value *call_invoke(PyObject *callable, int argc, value **argv) {
  py_ref args(PyTuple_New(argc));
  if (!args)
    error(_("Could not convert value to Python object."));
  for (int i = 0; i < argc; ++i) {
    PyObject *v = value_to_value_object(argv[i]);
    if (v == nullptr)
      error(_("Could not convert value to Python object."));
    PyTuple_SET_ITEM(args.get(), i, v);
  }
  py_ref invoke(PyObject_GetAttrString(callable, "invoke"));
  if (!invoke) {
    PyErr_Clear();
    error(_("No method named 'invoke' in object."));
  }
  py_ref result(PyObject_Call(invoke.get(), args.get(), nullptr));
  value *v = result ? convert_value_from_python(result.get()) : nullptr;
  if (v == nullptr) {
    kvtpy_print_stack();
    error(_("Error while executing Python code."));
  }
  return v;
}

static value *fnpy_call(kvtarch *arch, const language_defn *language, void *cookie, int argc,
                        value **argv) {
  cleanup *c = ensure_python_env(arch, language);
  // The expression's command may be walking frames around the call.
  frames_hold frames;
  // An error of the call is caught while the interpreter lock is held, so
  // that the references the call's locals own are dropped under it, and
  // thrown on once Python is left.
  value *v = nullptr;
  kvt_exception e = kvt_catch(uiout, mask_all,
                              [&] { v = call_invoke(static_cast<PyObject *>(cookie), argc, argv); });
  do_cleanups(c);
  if (e.reason < 0)
    throw_exception(e);
  return v;
}

static int fnpy_init(PyObject *self, PyObject *args, PyObject *kw) {
  const char *name;
  if (kw != nullptr && PyDict_Size(kw) > 0) {
    PyErr_SetString(PyExc_TypeError, _("kvt.Function takes no keyword arguments"));
    return -1;
  }
  if (!PyArg_ParseTuple(args, "s", &name))
    return -1;
  Py_INCREF(self);
  char *docstring = nullptr;
  if (PyObject_HasAttrString(self, "__doc__")) {
    py_ref ds(PyObject_GetAttrString(self, "__doc__"));
    if (ds && kvtpy_is_string(ds.get())) {
      docstring = python_string_to_host_string(ds.get());
      if (docstring == nullptr) {
        Py_DECREF(self);
        return -1;
      }
    }
    PyErr_Clear();
  }
  if (docstring == nullptr)
    docstring = xstrdup(_("This function is not documented."));
  std::string fname = name;
  bool ok = kvtpy_try([&] { add_internal_function(fname.c_str(), docstring, fnpy_call, self); });
  xfree(docstring);
  if (!ok) {
    Py_DECREF(self);
    return -1;
  }
  return 0;
}

static PyType_Slot fnpy_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(fnpy_init)},
    {Py_tp_doc, const_cast<char *>("KVT function object")},
    {0, nullptr}};

static PyType_Spec fnpy_object_spec = {"kvt.Function", sizeof(PyObject), 0,
                                       Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                                       fnpy_object_slots};

int kvtpy_initialize_functions(PyObject *module) {
  fnpy_object_type = kvtpy_make_type(&fnpy_object_spec);
  return fnpy_object_type != nullptr && kvtpy_add_type(module, "Function", fnpy_object_type);
}
