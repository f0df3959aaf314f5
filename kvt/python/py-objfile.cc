// kvt.Objfile and kvt.Progspace: one Python object per object file and per
// program space, made on first request, carrying the pretty-printer lists
// that apply to that file or space, and detached when the owner goes.
#include "kvt/python/python-internal.h"

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/value/value.h"

// The object and printer list shared by both types; OWNER is the object file
// or program space, null once detached.
struct owner_object {
  // Must stay first, because own casts between PyObject and this struct.
  PyObject_HEAD
  void *owner;
  // An owned reference to a Python list. It is non-null in every object that owner_new hands out,
  // so get_printers does not test it.
  PyObject *printers;
};

static PyTypeObject *objfile_object_type;
static PyTypeObject *pspace_object_type;

static owner_object *own(PyObject *o) { return reinterpret_cast<owner_object *>(o); }

static void owner_dealloc(PyObject *o) {
  // The list is null when owner_new failed to create it and is releasing the half-built object,
  // hence the null-tolerant decrement.
  Py_XDECREF(own(o)->printers);
  kvtpy_free_object(o);
}

// Returns a new reference. OWNER is stored as a plain pointer without keeping the owner alive, so
// the cleanup callbacks must clear it when the owner goes.
static PyObject *owner_new(PyTypeObject *type, void *owner) {
  PyObject *o = type->tp_alloc(type, 0);
  if (o == nullptr)
    return nullptr;
  own(o)->owner = owner;
  own(o)->printers = PyList_New(0);
  if (own(o)->printers == nullptr) {
    Py_DECREF(o);
    return nullptr;
  }
  return o;
}

static PyObject *owner_tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  // An object constructed by a script belongs to no file or space. Its filename reads as None, and
  // its printer list is its own, not attached to any owner.
  return owner_new(type, nullptr);
}

static PyObject *get_printers(PyObject *self, void *) {
  // The caller gets the list itself rather than a copy, so a script that appends to it changes the
  // printers in place.
  Py_INCREF(own(self)->printers);
  return own(self)->printers;
}

static int set_printers(PyObject *self, PyObject *value, const char *no_delete,
                        const char *not_list) {
  // Python calls a setter with a null value when the attribute is deleted, which is refused so
  // that the list stays non-null.
  if (value == nullptr) {
    PyErr_SetString(PyExc_TypeError, no_delete);
    return -1;
  }
  if (!PyList_Check(value)) {
    PyErr_SetString(PyExc_TypeError, not_list);
    return -1;
  }
  // The reference is taken before the old list is released, which keeps assigning the same list to
  // itself correct. Py_SETREF stores the new list before dropping the old one, so code run by that
  // release already sees a valid field.
  Py_INCREF(value);
  Py_SETREF(own(self)->printers, value);
  return 0;
}

PyObject *objfpy_get_printers(PyObject *self, void *closure) { return get_printers(self, closure); }
PyObject *pspy_get_printers(PyObject *self, void *closure) { return get_printers(self, closure); }

static int objfpy_set_printers(PyObject *self, PyObject *value, void *) {
  return set_printers(self, value, _("Cannot delete the pretty_printers attribute."),
                      _("The pretty_printers attribute must be a list."));
}

static int pspy_set_printers(PyObject *self, PyObject *value, void *) {
  // These two texts are not translated.
  return set_printers(self, value, "cannot delete the pretty_printers attribute",
                      "the pretty_printers attribute must be a list");
}

// ---- Object files ----

// The object of each object file lives in its data slot, which holds one
// reference.
static const struct objfile_data *objfpy_objfile_data_key;

// Returns a borrowed reference, or null with a Python error set. Repeated calls give the same
// object while the object file exists, so printers registered on it are kept between calls.
PyObject *objfile_to_objfile_object(objfile *o) {
  PyObject *obj = static_cast<PyObject *>(objfile_data(o, objfpy_objfile_data_key));
  if (obj != nullptr)
    return obj;
  obj = owner_new(objfile_object_type, o);
  if (obj == nullptr)
    return nullptr;
  // The slot takes over the new object's reference, which py_free_objfile drops.
  set_objfile_data(o, objfpy_objfile_data_key, obj);
  return obj;
}

static void py_free_objfile(objfile *o, void *datum) {
  if (!kvtpy_running())
    return;
  cleanup *c = ensure_python_env(get_objfile_arch(o), current_language);
  PyObject *obj = static_cast<PyObject *>(datum);
  // A script may still hold the object, so it is detached first; its filename then reads as None
  // instead of following a dead pointer. The decrement comes last because it may free the object.
  own(obj)->owner = nullptr;
  Py_DECREF(obj);
  do_cleanups(c);
}

static PyObject *objfpy_get_filename(PyObject *self, void *) {
  objfile *o = static_cast<objfile *>(own(self)->owner);
  if (o == nullptr || o->name == nullptr)
    Py_RETURN_NONE;
  return host_string_to_python_string(o->name);
}

PyObject *kvtpy_get_current_objfile(PyObject *, PyObject *) {
  if (kvtpy_current_objfile == nullptr)
    Py_RETURN_NONE;
  PyObject *r = objfile_to_objfile_object(kvtpy_current_objfile);
  // The lookup result is borrowed and Python expects a new reference. The null-tolerant form lets
  // a failed lookup pass through with its error.
  Py_XINCREF(r);
  return r;
}

PyObject *kvtpy_objfiles(PyObject *, PyObject *) {
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  objfile *o;
  ALL_OBJFILES(o) {
    PyObject *item = objfile_to_objfile_object(o);
    // Appending adds a reference of the list's own and leaves the slot's alone. On failure py_ref
    // drops the partly filled list.
    if (item == nullptr || PyList_Append(list.get(), item) < 0)
      return nullptr;
  }
  // Hands the list's reference to the caller, so that py_ref does not drop it. Unlike
  // kvtpy_inferiors, this returns a list and not a tuple.
  return list.release();
}

// ---- Program spaces ----

static const program_space_key *pspy_pspace_data_key;

// The counterpart of py_free_objfile for program spaces. DATUM is null when no object was ever
// requested for the space.
static void py_free_pspace(program_space *, void *datum) {
  if (!kvtpy_running() || datum == nullptr)
    return;
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  PyObject *obj = static_cast<PyObject *>(datum);
  own(obj)->owner = nullptr;
  Py_DECREF(obj);
  do_cleanups(c);
}

// Works like objfile_to_objfile_object: the slot owns the object and callers get a borrowed
// reference.
PyObject *pspace_to_pspace_object(program_space *pspace) {
  PyObject *obj = static_cast<PyObject *>(program_space_data(pspace, pspy_pspace_data_key));
  if (obj != nullptr)
    return obj;
  obj = owner_new(pspace_object_type, pspace);
  if (obj == nullptr)
    return nullptr;
  set_program_space_data(pspace, pspy_pspace_data_key, obj);
  return obj;
}

static PyObject *pspy_get_filename(PyObject *self, void *) {
  program_space *ps = static_cast<program_space *>(own(self)->owner);
  // None covers three cases: a detached or script-made object, a space with no main symbol file,
  // and a symbol file without a name.
  if (ps == nullptr || ps->symfile_object_file == nullptr ||
      ps->symfile_object_file->name == nullptr)
    Py_RETURN_NONE;
  return host_string_to_python_string(ps->symfile_object_file->name);
}

PyObject *kvtpy_get_current_progspace(PyObject *, PyObject *) {
  PyObject *r = pspace_to_pspace_object(current_program_space);
  Py_XINCREF(r);
  return r;
}

PyObject *kvtpy_progspaces(PyObject *, PyObject *) {
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  program_space *ps;
  ALL_PSPACES(ps) {
    PyObject *item = pspace_to_pspace_object(ps);
    if (item == nullptr || PyList_Append(list.get(), item) < 0)
      return nullptr;
  }
  return list.release();
}

// ---- The types ----

static PyGetSetDef objfile_getset[] = {
    {"filename", objfpy_get_filename, nullptr, "The objfile's filename, or None.", nullptr},
    {"pretty_printers", objfpy_get_printers, objfpy_set_printers, "Pretty printers.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot objfile_slots_def[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(owner_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT objfile object")},
    {Py_tp_new, reinterpret_cast<void *>(owner_tp_new)},
    {Py_tp_getset, objfile_getset},
    {0, nullptr}};

// Unlike kvt.Inferior, this type may be instantiated by scripts; owner_tp_new then makes a
// detached object.
static PyType_Spec objfile_spec = {"kvt.Objfile", sizeof(owner_object), 0, Py_TPFLAGS_DEFAULT,
                                   objfile_slots_def};

static PyGetSetDef pspace_getset[] = {
    {"filename", pspy_get_filename, nullptr, "The progspace's main filename, or None.", nullptr},
    {"pretty_printers", pspy_get_printers, pspy_set_printers, "Pretty printers.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot pspace_slots_def[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(owner_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT progspace object")},
    {Py_tp_new, reinterpret_cast<void *>(owner_tp_new)},
    {Py_tp_getset, pspace_getset},
    {0, nullptr}};

static PyType_Spec pspace_spec = {"kvt.Progspace", sizeof(owner_object), 0, Py_TPFLAGS_DEFAULT,
                                  pspace_slots_def};

// Both keys must be registered before any object is requested, since the lookups use them to find
// the slot. The cleanup callbacks return early while Python is not running, so registration does
// not depend on it.
void kvtpy_register_objfile_hooks(void) {
  pspy_pspace_data_key = register_program_space_data_with_cleanup(py_free_pspace);
  objfpy_objfile_data_key = register_objfile_data_with_cleanup(nullptr, py_free_objfile);
}

// Returns nonzero on success. The type has to exist before objfile_to_objfile_object first needs
// to allocate from it, and the same goes for the program space type below.
int kvtpy_initialize_objfile(PyObject *module) {
  objfile_object_type = kvtpy_make_type(&objfile_spec);
  return objfile_object_type && kvtpy_add_type(module, "Objfile", objfile_object_type);
}

int kvtpy_initialize_pspace(PyObject *module) {
  pspace_object_type = kvtpy_make_type(&pspace_spec);
  return pspace_object_type && kvtpy_add_type(module, "Progspace", pspace_object_type);
}
