// Conversions every Python-facing module uses: text in the host and target
// character sets (through the interpreter's codecs, named as the debugger
// names its character sets), addresses, and debugger errors as Python
// exceptions.
#include "kvt/python/python-internal.h"

#include <climits>

#include "kvt/symtab/objfiles.h"
#include "kvt/value/charset.h"
#include "kvt/value/value.h"

void py_decref(void *object) { Py_XDECREF(static_cast<PyObject *>(object)); }

cleanup *make_cleanup_py_decref(PyObject *object) { return make_cleanup(py_decref, object); }

// Python 3's str is the text type; its bytes stand where the older
// interpreter had an 8-bit str, so both count as text.
int kvtpy_is_string(PyObject *object) { return PyUnicode_Check(object) || PyBytes_Check(object); }

PyObject *python_string_to_unicode(PyObject *object) {
  if (PyUnicode_Check(object)) {
    Py_INCREF(object);
    return object;
  }
  if (PyBytes_Check(object))
    return PyUnicode_Decode(PyBytes_AS_STRING(object), PyBytes_GET_SIZE(object), host_charset(),
                            nullptr);
  PyErr_SetString(PyExc_TypeError, _("Expected a string or unicode object."));
  return nullptr;
}

char *unicode_to_encoded_string(PyObject *unicode, const char *charset) {
  PyObject *bytes = PyUnicode_AsEncodedString(unicode, charset, nullptr);
  if (bytes == nullptr)
    return nullptr;
  // Cut at the first zero, as a zero-terminated string would be.
  char *result = xstrdup(PyBytes_AS_STRING(bytes));
  Py_DECREF(bytes);
  return result;
}

char *unicode_to_target_string(PyObject *unicode) {
  return unicode_to_encoded_string(unicode, target_charset(python_kvtarch));
}

PyObject *unicode_to_target_python_string(PyObject *unicode) {
  return PyUnicode_AsEncodedString(unicode, target_charset(python_kvtarch), nullptr);
}

// OBJECT as a unicode object, handed to CONVERT; null (with the Python
// error set) when OBJECT is no string.
template <typename R> static R *through_unicode(PyObject *object, R *(*convert)(PyObject *)) {
  PyObject *unicode = python_string_to_unicode(object);
  if (unicode == nullptr)
    return nullptr;
  R *result = convert(unicode);
  Py_DECREF(unicode);
  return result;
}

char *python_string_to_host_string(PyObject *object) {
  return through_unicode<char>(object,
                               [](PyObject *u) { return unicode_to_encoded_string(u, host_charset()); });
}

char *python_string_to_target_string(PyObject *object) {
  return through_unicode(object, unicode_to_target_string);
}

PyObject *python_string_to_target_python_string(PyObject *object) {
  return through_unicode(object, unicode_to_target_python_string);
}

// Text the debugger made, as a Python str; bytes the host character set
// cannot decode are kept as surrogate escapes rather than failing.
PyObject *host_string_to_python_string(const char *text) {
  return PyUnicode_Decode(text, strlen(text), host_charset(), "surrogateescape");
}

int get_addr_from_python(PyObject *object, CORE_ADDR *addr) {
  if (kvtpy_is_value_object(object)) {
    // The value may need the program (a string to put in its memory, say):
    // its error is the caller's Python exception.  A number past the
    // target's addresses is refused as a Python int is (a length of 2**63
    // was a buffer no host could allocate).
    CORE_ADDR v = 0;
    if (!kvtpy_try([&] { v = value_as_address(value_object_to_value(object)); }))
      return 0;
    if (v > 0xffffffffULL) {
      PyErr_SetString(PyExc_OverflowError, _("The address does not fit the target's addresses."));
      return 0;
    }
    *addr = v;
    return 1;
  }
  if (PyBool_Check(object) || PyLong_Check(object)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (v == -1 && PyErr_Occurred())
      return 0;
    if (overflow < 0 || (overflow == 0 && v < 0)) {
      PyErr_SetString(PyExc_ValueError, _("Supplied address is negative."));
      return 0;
    }
    unsigned long long u = PyLong_AsUnsignedLongLong(object);
    if (PyErr_Occurred())
      return 0;
    if (u > 0xffffffffULL) {
      PyErr_SetString(PyExc_OverflowError, _("The address does not fit the target's addresses."));
      return 0;
    }
    *addr = (CORE_ADDR)u;
    return 1;
  }
  PyErr_SetString(PyExc_TypeError, _("Invalid type for address."));
  return 0;
}

PyObject *kvtpy_convert_exception(kvt_exception e) {
  PyObject *exc_class;
  if (e.reason == reason_quit)
    exc_class = PyExc_KeyboardInterrupt;
  else if (e.code == err_memory)
    exc_class = kvtpy_kvt_memory_error;
  else
    exc_class = kvtpy_kvt_error;
  return PyErr_Format(exc_class, "%s", e.message ? e.message : "");
}

char *kvtpy_obj_to_string(PyObject *object) {
  PyObject *str = PyObject_Str(object);
  if (str == nullptr)
    return nullptr;
  char *msg = python_string_to_host_string(str);
  Py_DECREF(str);
  return msg;
}

char *kvtpy_exception_to_string(PyObject *type, PyObject *value) {
  if (value != nullptr && value != Py_None)
    return kvtpy_obj_to_string(value);
  return kvtpy_obj_to_string(type);
}

bool kvtpy_is_small_int(PyObject *object, long *value) {
  if (!PyLong_Check(object))
    return false;
  int overflow = 0;
  long v = PyLong_AsLongAndOverflow(object, &overflow);
  if (overflow != 0 || v < INT_MIN || v > INT_MAX) {
    PyErr_Clear();
    return false;
  }
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  *value = v;
  return true;
}

// ---- Chains of objects per object file ----

void kvtpy_link_to_objfile(kvtpy_objfile_link *l, PyObject *self, objfile *o,
                           const struct objfile_data *key) {
  l->self = self;
  l->owner = o;
  l->prev = nullptr;
  l->next = nullptr;
  if (o == nullptr)
    return;
  auto *head = static_cast<kvtpy_objfile_link *>(objfile_data(o, key));
  l->next = head;
  if (head != nullptr)
    head->prev = l;
  set_objfile_data(o, key, l);
}

void kvtpy_unlink_from_objfile(kvtpy_objfile_link *l, const struct objfile_data *key) {
  if (l->prev != nullptr)
    l->prev->next = l->next;
  else if (l->owner != nullptr)
    set_objfile_data(l->owner, key, l->next);
  if (l->next != nullptr)
    l->next->prev = l->prev;
  l->prev = l->next = nullptr;
  l->owner = nullptr;
}

void kvtpy_invalidate_objfile_chain(void *head, void (*invalidate)(PyObject *)) {
  if (!kvtpy_running())
    return;
  PyGILState_STATE state = PyGILState_Ensure();
  auto *l = static_cast<kvtpy_objfile_link *>(head);
  while (l != nullptr) {
    kvtpy_objfile_link *next = l->next;
    l->prev = l->next = nullptr;
    l->owner = nullptr;
    invalidate(l->self);
    l = next;
  }
  PyGILState_Release(state);
}
