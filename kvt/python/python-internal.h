// What the modules of the Python layer share.  Include this first: the
// interpreter's header must come before the standard headers.
#ifndef KVT_PYTHON_PYTHON_INTERNAL_H
#define KVT_PYTHON_PYTHON_INTERNAL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/python/python.h"

struct block;
struct program_space;

// ---- Module-wide state (python.cc) ----

extern PyObject *kvt_module;
extern kvtarch *python_kvtarch;
extern const language_defn *python_language;
extern int kvtpy_should_print_stack;
extern PyObject *kvtpy_kvt_error;
extern PyObject *kvtpy_kvt_memory_error;
extern PyObject *kvtpy_kvterror_exc;
extern PyObject *kvtpy_to_string_cst;
extern PyObject *kvtpy_children_cst;
extern PyObject *kvtpy_display_hint_cst;
extern PyObject *kvtpy_doc_cst;
extern PyObject *kvtpy_enabled_cst;
extern objfile *kvtpy_current_objfile;
extern cmd_list_element *set_python_list;
extern cmd_list_element *show_python_list;

// The read end of the event pipe ("post_event" wakes the event loop
// through it), or -1 when there is none.
int kvtpy_event_pipe_fd(void);

// Adds TYPE to the module under NAME; 0 on failure with the error set.
int kvtpy_add_type(PyObject *module, const char *name, PyTypeObject *type);
// A type made from SPEC, or null with the error set.
PyTypeObject *kvtpy_make_type(PyType_Spec *spec);

// Debugger error -> Python exception, and the pattern every Python-facing
// routine follows: run BODY under the error catcher; false (with the
// converted exception set) when it threw.
PyObject *kvtpy_convert_exception(kvt_exception e);
template <typename F> bool kvtpy_try(F &&body) {
  kvt_exception e = kvt_catch(uiout, mask_all, body);
  if (e.reason < 0) {
    kvtpy_convert_exception(e);
    return false;
  }
  return true;
}

// ---- Conversions (py-utils.cc) ----

void py_decref(void *object);
cleanup *make_cleanup_py_decref(PyObject *object);
int kvtpy_is_string(PyObject *object);
PyObject *python_string_to_unicode(PyObject *object);
char *unicode_to_encoded_string(PyObject *unicode, const char *charset);
char *unicode_to_target_string(PyObject *unicode);
PyObject *unicode_to_target_python_string(PyObject *unicode);
char *python_string_to_host_string(PyObject *object);
char *python_string_to_target_string(PyObject *object);
PyObject *python_string_to_target_python_string(PyObject *object);
PyObject *host_string_to_python_string(const char *text);
int get_addr_from_python(PyObject *object, CORE_ADDR *addr);
char *kvtpy_obj_to_string(PyObject *object);
char *kvtpy_exception_to_string(PyObject *type, PyObject *value);

// An owned reference, dropped when it goes out of scope.
class py_ref {
public:
  py_ref() = default;
  explicit py_ref(PyObject *o) : obj_(o) {}
  py_ref(const py_ref &) = delete;
  py_ref &operator=(const py_ref &) = delete;
  py_ref(py_ref &&other) noexcept : obj_(other.release()) {}
  py_ref &operator=(py_ref &&other) noexcept {
    reset(other.release());
    return *this;
  }
  ~py_ref() { Py_XDECREF(obj_); }
  PyObject *get() const { return obj_; }
  PyObject *release() {
    PyObject *o = obj_;
    obj_ = nullptr;
    return o;
  }
  void reset(PyObject *o = nullptr) {
    PyObject *old = obj_;
    obj_ = o;
    Py_XDECREF(old);
  }
  explicit operator bool() const { return obj_ != nullptr; }

private:
  PyObject *obj_ = nullptr;
};

// ---- kvt.Value (py-value.cc) ----

extern PyTypeObject *value_object_type;
PyObject *value_to_value_object(value *v);
value *value_object_to_value(PyObject *self);
int kvtpy_is_value_object(PyObject *object);
value *convert_value_from_python(PyObject *object);
int kvtpy_initialize_values(PyObject *module);
PyObject *kvtpy_history(PyObject *self, PyObject *args);

// ---- kvt.Type and kvt.Field (py-type.cc) ----

extern PyTypeObject *type_object_type;
PyObject *type_to_type_object(type *t);
type *type_object_to_type(PyObject *object);
int kvtpy_initialize_types(PyObject *module);
PyObject *kvtpy_lookup_type(PyObject *self, PyObject *args, PyObject *kw);

// ---- kvt.LazyString (py-lazy-string.cc) ----

PyObject *kvtpy_create_lazy_string_object(CORE_ADDR address, long length, const char *encoding,
                                          type *t);
int kvtpy_is_lazy_string(PyObject *object);
void kvtpy_extract_lazy_string(PyObject *string, CORE_ADDR *addr, type **str_type, long *length,
                               char **encoding);
int kvtpy_initialize_lazy_string(void);

// ---- Pretty-printers (py-prettyprint.cc) ----

PyObject *kvtpy_default_visualizer(PyObject *self, PyObject *args);
PyObject *find_pretty_printer(PyObject *value);
PyObject *kvtpy_get_varobj_pretty_printer(value *v);
PyObject *apply_varobj_pretty_printer(PyObject *printer, value **replacement, ui_file *stream);
char *kvtpy_get_display_hint(PyObject *printer);
void print_stack_unless_memory_error(ui_file *stream);

// ---- kvt.Objfile and kvt.Progspace (py-objfile.cc, py-progspace.cc) ----

PyObject *objfile_to_objfile_object(objfile *o);
PyObject *objfpy_get_printers(PyObject *self, void *closure);
int kvtpy_initialize_objfile(PyObject *module);
PyObject *kvtpy_objfiles(PyObject *self, PyObject *args);
PyObject *kvtpy_get_current_objfile(PyObject *self, PyObject *args);
PyObject *pspace_to_pspace_object(program_space *pspace);
PyObject *pspy_get_printers(PyObject *self, void *closure);
int kvtpy_initialize_pspace(PyObject *module);
PyObject *kvtpy_get_current_progspace(PyObject *self, PyObject *args);
PyObject *kvtpy_progspaces(PyObject *self, PyObject *args);

// ---- Auto-loading (py-auto-load.cc) ----

void kvtpy_initialize_auto_load(void);

#endif
