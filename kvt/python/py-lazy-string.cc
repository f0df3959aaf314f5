// kvt.LazyString: a string in the program's memory that is read only when
// it is printed, with the print settings then in force.
#include "kvt/python/python-internal.h"

#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Describes a string in the debugged program by address, length, encoding and type, without
// reading its bytes. Debugger code builds the object through the create function and takes it
// apart again with the extract function, while scripts see read-only attributes and can ask for a
// lazy value. The object owns its encoding text and a reference to its type object. The type must
// be initialized before any object is created.
static PyTypeObject *lazy_string_object_type;

struct lazy_string_object {
  PyObject_HEAD
  CORE_ADDR address;
  // An owned copy, or null when no encoding was named.
  char *encoding;
  long length;
  // A kvt.Type rather than the bare type: it keeps a copy of the type when
  // the object file that owned it goes.
  PyObject *type_obj;
};

static type *stpy_type(PyObject *o);

static lazy_string_object *lsp(PyObject *o) { return reinterpret_cast<lazy_string_object *>(o); }

static void stpy_dealloc(PyObject *o) {
  xfree(lsp(o)->encoding);
  Py_XDECREF(lsp(o)->type_obj);
  kvtpy_free_object(o);
}

PyObject *kvtpy_create_lazy_string_object(CORE_ADDR address, long length, const char *encoding,
                                          type *t) {
  // Address 0 is accepted only for an empty string: length 0 passes, while 5 or -1 is refused.
  if (address == 0 && length != 0) {
    PyErr_SetString(PyExc_MemoryError,
                    _("Cannot create a lazy string with address 0x0, and a non-zero length."));
    return nullptr;
  }
  if (t == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("A lazy string's type cannot be NULL."));
    return nullptr;
  }
  // The type object is obtained before the string object is allocated. PyObject_New does not clear
  // the fields, so a half-filled object could not be released through stpy_dealloc, which frees
  // what they point to.
  PyObject *type_obj = type_to_type_object(t);
  if (type_obj == nullptr)
    return nullptr;
  lazy_string_object *str = PyObject_New(lazy_string_object, lazy_string_object_type);
  if (str == nullptr) {
    Py_DECREF(type_obj);
    return nullptr;
  }
  str->address = address;
  str->length = length;
  // An empty name is stored as null, just like a missing one, and so reads as None in Python.
  str->encoding = encoding && *encoding ? xstrdup(encoding) : nullptr;
  // The new object takes over the reference, so it is not dropped here.
  str->type_obj = type_obj;
  return reinterpret_cast<PyObject *>(str);
}

int kvtpy_is_lazy_string(PyObject *o) {
  // The null check makes the answer false until the type has been created.
  return lazy_string_object_type && PyObject_TypeCheck(o, lazy_string_object_type);
}

// STRING must be a lazy string, which callers can test with kvtpy_is_lazy_string. *ENCODING is set
// to a fresh copy that the caller must free, or to null when none was named.
void kvtpy_extract_lazy_string(PyObject *string, CORE_ADDR *addr, type **str_type, long *length,
                               char **encoding) {
  kvt_assert(kvtpy_is_lazy_string(string));
  lazy_string_object *s = lsp(string);
  *addr = s->address;
  *str_type = stpy_type(string);
  *length = s->length;
  *encoding = s->encoding ? xstrdup(s->encoding) : nullptr;
}

static PyObject *stpy_get_address(PyObject *self, void *) {
  return PyLong_FromUnsignedLongLong(lsp(self)->address);
}

static PyObject *stpy_get_encoding(PyObject *self, void *) {
  if (lsp(self)->encoding == nullptr)
    Py_RETURN_NONE;
  return PyUnicode_FromString(lsp(self)->encoding);
}

static PyObject *stpy_get_length(PyObject *self, void *) { return PyLong_FromLong(lsp(self)->length); }

// Goes through the type object at each use instead of caching the bare pointer, which could go
// stale when the object file is dropped.
static type *stpy_type(PyObject *o) { return type_object_to_type(lsp(o)->type_obj); }

static PyObject *stpy_get_type(PyObject *self, void *) {
  Py_INCREF(lsp(self)->type_obj);
  return lsp(self)->type_obj;
}

static PyObject *stpy_convert_to_value(PyObject *self, PyObject *) {
  // An empty string may have address 0, and there is nothing there to make a value from.
  if (lsp(self)->address == 0) {
    PyErr_SetString(PyExc_MemoryError, _("Cannot create a value from NULL."));
    return nullptr;
  }
  value *val = nullptr;
  // The value is made from the stored type and address alone; length and encoding play no part in
  // it.
  if (!kvtpy_try([&] { val = value_at_lazy(stpy_type(self), lsp(self)->address); }))
    return nullptr;
  return value_to_value_object(val);
}

static PyMethodDef lazy_string_object_methods[] = {
    {"value", stpy_convert_to_value, METH_NOARGS,
     "Create a (lazy) value that contains a pointer to the string."},
    {nullptr, nullptr, 0, nullptr}};

static PyGetSetDef lazy_string_object_getset[] = {
    {"address", stpy_get_address, nullptr, "Address of the string.", nullptr},
    {"encoding", stpy_get_encoding, nullptr, "Encoding of the string.", nullptr},
    {"length", stpy_get_length, nullptr, "Length of the string.", nullptr},
    {"type", stpy_get_type, nullptr, "Type associated with the string.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot lazy_string_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(stpy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT lazy string object")},
    {Py_tp_methods, lazy_string_object_methods},
    {Py_tp_getset, lazy_string_object_getset},
    {0, nullptr}};

static PyType_Spec lazy_string_object_spec = {
    "kvt.LazyString", sizeof(lazy_string_object), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, lazy_string_object_slots};

// Only creates the type. It takes no module and adds no name to one.
int kvtpy_initialize_lazy_string(void) {
  lazy_string_object_type = kvtpy_make_type(&lazy_string_object_spec);
  return lazy_string_object_type != nullptr;
}
