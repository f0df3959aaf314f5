// kvt.Symtab and kvt.Symtab_and_line: a source file's symbol table and a
// program location, both tied to the object file that owns the table and
// invalidated when it goes.
#include "kvt/python/python-internal.h"

#include "kvt/source/source.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"

namespace {

// Points to a symbol table it does not own. The table is null after the object file has gone, and
// also in an object that a script made by calling kvt.Symtab() directly. Both read as invalid.
struct symtab_object {
  PyObject_HEAD
  symtab *table;
  kvtpy_objfile_link link;
};

// The two pointers are set together by symtab_and_line_to_sal_object and cleared together by
// invalidate_sal. A non-null sal therefore implies a non-null symtab_obj, and salpy_get_symtab
// depends on that.
struct sal_object {
  PyObject_HEAD
  // A kvt.Symtab or None; null once invalidated.
  PyObject *symtab_obj;
  // An owned copy of the location; null when invalid.
  symtab_and_line *sal;
  kvtpy_objfile_link link;
};

} // namespace

static PyTypeObject *symtab_object_type;
static PyTypeObject *sal_object_type;
// Each type has its own key and chain because the invalidating callbacks cast the objects they
// receive to their own struct. Mixing both kinds on one chain would misread the fields.
static const struct objfile_data *stpy_objfile_data_key;
static const struct objfile_data *salpy_objfile_data_key;

static symtab_object *stpy(PyObject *o) { return reinterpret_cast<symtab_object *>(o); }
static sal_object *salpy(PyObject *o) { return reinterpret_cast<sal_object *>(o); }

// ---- kvt.Symtab ----

static PyObject *stpy_new(PyTypeObject *type, PyObject *, PyObject *) {
  // Serves kvt.Symtab() from Python as well as symtab_to_symtab_object. The allocation is zeroed,
  // so the table starts null, and linking with a null owner lets stpy_dealloc unlink without a
  // special case.
  PyObject *o = type->tp_alloc(type, 0);
  if (o != nullptr)
    kvtpy_link_to_objfile(&stpy(o)->link, o, nullptr, stpy_objfile_data_key);
  return o;
}

PyObject *symtab_to_symtab_object(symtab *s) {
  PyObject *o = stpy_new(symtab_object_type, nullptr, nullptr);
  if (o == nullptr)
    return nullptr;
  // The object so far has only the ownerless link from stpy_new. It is linked again below, now
  // that the owning file is known.
  stpy(o)->table = s;
  if (s != nullptr)
    kvtpy_link_to_objfile(&stpy(o)->link, o, s->objfile, stpy_objfile_data_key);
  return o;
}

// Null covers both a foreign object and an invalidated Symtab, and no Python error is set.
symtab *symtab_object_to_symtab(PyObject *object) {
  if (!PyObject_TypeCheck(object, symtab_object_type))
    return nullptr;
  return stpy(object)->table;
}

static void stpy_dealloc(PyObject *o) {
  // Must come first, so that the file's chain never leads to a freed object.
  kvtpy_unlink_from_objfile(&stpy(o)->link, stpy_objfile_data_key);
  stpy(o)->table = nullptr;
  kvtpy_free_object(o);
}

static void invalidate_symtab(PyObject *o) { stpy(o)->table = nullptr; }

// Runs when the object file's data is cleaned up. It resets each Symtab on the chain, and
// valid_symtab then raises for them.
static void del_objfile_symtab(objfile *, void *datum) {
  kvtpy_invalidate_objfile_chain(datum, invalidate_symtab);
}

static symtab *valid_symtab(PyObject *self) {
  symtab *s = stpy(self)->table;
  if (s == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Symbol Table is invalid."));
  return s;
}

static PyObject *stpy_str(PyObject *self) {
  symtab *s = valid_symtab(self);
  if (s == nullptr)
    return nullptr;
  return host_string_to_python_string(s->filename);
}

static PyObject *stpy_get_filename(PyObject *self, void *) {
  symtab *s = valid_symtab(self);
  if (s == nullptr)
    return nullptr;
  return host_string_to_python_string(s->filename);
}

static PyObject *stpy_get_objfile(PyObject *self, void *) {
  symtab *s = valid_symtab(self);
  if (s == nullptr)
    return nullptr;
  // The result is treated as borrowed, so the getter takes a reference for its caller. The X form
  // lets a null from a failed call pass through.
  PyObject *r = objfile_to_objfile_object(s->objfile);
  Py_XINCREF(r);
  return r;
}

static PyObject *stpy_fullname(PyObject *self, PyObject *) {
  symtab *s = valid_symtab(self);
  if (s == nullptr)
    return nullptr;
  // Finding the full name can raise a debugger error, which becomes a Python exception. A null
  // name without an error gives None.
  char *full = nullptr;
  if (!kvtpy_try([&] { full = symtab_to_fullname(s); }))
    return nullptr;
  if (full == nullptr)
    Py_RETURN_NONE;
  return host_string_to_python_string(full);
}

// ---- kvt.Symtab_and_line ----

static PyObject *salpy_new(PyTypeObject *type, PyObject *, PyObject *) {
  // As in stpy_new, zeroed memory and an ownerless link make an object that can be deallocated
  // even if nothing is ever stored in it.
  PyObject *o = type->tp_alloc(type, 0);
  if (o != nullptr)
    kvtpy_link_to_objfile(&salpy(o)->link, o, nullptr, salpy_objfile_data_key);
  return o;
}

PyObject *symtab_and_line_to_sal_object(symtab_and_line sal) {
  // The py_ref owns the half-built object, so an early return below deallocates it. That works
  // because salpy_dealloc copes with both pointers being null.
  py_ref o(salpy_new(sal_object_type, nullptr, nullptr));
  if (!o)
    return nullptr;
  PyObject *st;
  if (sal.symtab != nullptr) {
    st = symtab_to_symtab_object(sal.symtab);
    if (st == nullptr)
      return nullptr;
  } else {
    st = Py_None;
    Py_INCREF(st);
  }
  // The reference held in st moves into the object, so it is neither incremented nor dropped here.
  salpy(o.get())->symtab_obj = st;
  // The parameter dies on return, so the object keeps a heap copy. Either salpy_dealloc or
  // invalidate_sal deletes it.
  salpy(o.get())->sal = new symtab_and_line(sal);
  // A location without a symbol table keeps its ownerless link, and its symtab attribute is None.
  if (sal.symtab != nullptr)
    kvtpy_link_to_objfile(&salpy(o.get())->link, o.get(), sal.symtab->objfile,
                          salpy_objfile_data_key);
  return o.release();
}

// The returned pointer still belongs to the Python object and dies with it or with the object
// file, so callers must not delete it.
symtab_and_line *sal_object_to_symtab_and_line(PyObject *object) {
  if (!PyObject_TypeCheck(object, sal_object_type))
    return nullptr;
  return salpy(object)->sal;
}

static void salpy_dealloc(PyObject *o) {
  kvtpy_unlink_from_objfile(&salpy(o)->link, salpy_objfile_data_key);
  // These steps also run on invalidated and half-built objects. Py_CLEAR and delete both accept
  // null.
  Py_CLEAR(salpy(o)->symtab_obj);
  delete salpy(o)->sal;
  salpy(o)->sal = nullptr;
  kvtpy_free_object(o);
}

// The copy is freed now, not when the script lets go of the object. Resetting sal to null is what
// keeps salpy_dealloc from deleting it a second time.
static void invalidate_sal(PyObject *o) {
  Py_CLEAR(salpy(o)->symtab_obj);
  delete salpy(o)->sal;
  salpy(o)->sal = nullptr;
}

static void del_objfile_sal(objfile *, void *datum) {
  kvtpy_invalidate_objfile_chain(datum, invalidate_sal);
}

// Sets the RuntimeError itself, so callers return null at once without raising anything of their
// own.
static symtab_and_line *valid_sal(PyObject *self) {
  symtab_and_line *sal = salpy(self)->sal;
  if (sal == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Symbol Table and Line is invalid."));
  return sal;
}

static PyObject *salpy_str(PyObject *self) {
  symtab_and_line *sal = valid_sal(self);
  if (sal == nullptr)
    return nullptr;
  const char *filename = sal->symtab != nullptr ? sal->symtab->filename : "<unknown>";
  // The formatted text is allocated, and it can be freed as soon as the Python string has been
  // made from it.
  char *text = xstrprintf("symbol and line for %s, line %d", filename, sal->line);
  PyObject *r = host_string_to_python_string(text);
  xfree(text);
  return r;
}

static PyObject *salpy_get_symtab(PyObject *self, void *) {
  if (valid_sal(self) == nullptr)
    return nullptr;
  // Not null here, because valid_sal succeeded. The object keeps its own reference, so the caller
  // needs another.
  Py_INCREF(salpy(self)->symtab_obj);
  return salpy(self)->symtab_obj;
}

static PyObject *salpy_get_pc(PyObject *self, void *) {
  symtab_and_line *sal = valid_sal(self);
  if (sal == nullptr)
    return nullptr;
  // The unsigned conversion keeps an address with its top bit set from appearing as a negative
  // number.
  return PyLong_FromUnsignedLongLong(sal->pc);
}

static PyObject *salpy_get_line(PyObject *self, void *) {
  symtab_and_line *sal = valid_sal(self);
  if (sal == nullptr)
    return nullptr;
  return PyLong_FromLong(sal->line);
}

// ---- The types ----

static PyMethodDef symtab_object_methods[] = {
    {"fullname", stpy_fullname, METH_NOARGS,
     "fullname () -> String.\nReturn the symtab's full source filename."},
    {nullptr, nullptr, 0, nullptr}};

static PyGetSetDef symtab_object_getset[] = {
    {"filename", stpy_get_filename, nullptr, "The symbol table's source filename.", nullptr},
    {"objfile", stpy_get_objfile, nullptr, "The symtab's objfile.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Because tp_new is listed, scripts can create a Symtab directly. Such an object has no table, and
// its attributes raise.
static PyType_Slot symtab_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(stpy_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(stpy_dealloc)},
    {Py_tp_str, reinterpret_cast<void *>(stpy_str)},
    {Py_tp_doc, const_cast<char *>("KVT symtab object")},
    {Py_tp_methods, symtab_object_methods},
    {Py_tp_getset, symtab_object_getset},
    {0, nullptr}};

static PyType_Spec symtab_object_spec = {"kvt.Symtab", sizeof(symtab_object), 0,
                                         Py_TPFLAGS_DEFAULT, symtab_object_slots};

static PyGetSetDef sal_object_getset[] = {
    {"symtab", salpy_get_symtab, nullptr, "Symtab object.", nullptr},
    {"pc", salpy_get_pc, nullptr, "Return the symtab_and_line's pc.", nullptr},
    {"line", salpy_get_line, nullptr, "Return the symtab_and_line's line.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot sal_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(salpy_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(salpy_dealloc)},
    {Py_tp_str, reinterpret_cast<void *>(salpy_str)},
    {Py_tp_doc, const_cast<char *>("KVT symtab_and_line object")},
    {Py_tp_getset, sal_object_getset},
    {0, nullptr}};

static PyType_Spec sal_object_spec = {"kvt.Symtab_and_line", sizeof(sal_object), 0,
                                      Py_TPFLAGS_DEFAULT, sal_object_slots};

// Both keys must be registered before the first object of either type, since the tp_new functions
// already use them.
void kvtpy_register_symtab_hooks(void) {
  stpy_objfile_data_key = register_objfile_data_with_cleanup(nullptr, del_objfile_symtab);
  salpy_objfile_data_key = register_objfile_data_with_cleanup(nullptr, del_objfile_sal);
}

int kvtpy_initialize_symtabs(PyObject *module) {
  symtab_object_type = kvtpy_make_type(&symtab_object_spec);
  sal_object_type = kvtpy_make_type(&sal_object_spec);
  // Either pointer may be null after a failure, so both are checked before a type is added to the
  // module.
  if (symtab_object_type == nullptr || sal_object_type == nullptr)
    return 0;
  return kvtpy_add_type(module, "Symtab", symtab_object_type) &&
         kvtpy_add_type(module, "Symtab_and_line", sal_object_type);
}
