// What the modules of the Python layer share.  Include this first: the
// interpreter's header must come before the standard headers.
#ifndef KVT_PYTHON_PYTHON_INTERNAL_H
#define KVT_PYTHON_PYTHON_INTERNAL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/frame/frame.h"
#include "kvt/top.h"
#include "kvt/python/python.h"
#include "kvt/ui-file.h"

struct block;
struct program_space;
struct symbol;
struct symtab;
struct symtab_and_line;
struct frame_record;
struct objfile_data;
struct breakpoint;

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

// Non-zero once the interpreter runs.  Until then no Python code has run,
// so no Python object mirrors a breakpoint, thread, object file or type,
// and no printer is registered: observers and cleanups have nothing to do.
int kvtpy_running(void);

// The keys and observers of the Python layer.  They are registered at
// start-up, before the interpreter runs: object files, program spaces and
// inferiors made before it starts must have room for the data it may
// attach later.
void kvtpy_register_symbol_hooks(void);
void kvtpy_register_symtab_hooks(void);
void kvtpy_register_block_hooks(void);
void kvtpy_register_type_hooks(void);
void kvtpy_register_objfile_hooks(void);
void kvtpy_register_breakpoint_hooks(void);
void kvtpy_register_inferior_hooks(void);

// Once the interpreter runs: objects for the breakpoints and threads made
// before it started, as their observers would have made them.
void kvtpy_adopt_breakpoints(void);
void kvtpy_adopt_threads(void);

// Counts the entries into Python through ensure_python_env: what Python
// code decides (the printer lists, for one) can only have changed when it
// moved.
extern unsigned long kvtpy_entry_count;

// While a pretty-printer's code runs (the debugger is in the middle of a
// printout: frames, blocks and types are in use around it), commands that
// run, end or replace the program or its files are refused, and the
// frames the cache gives up are kept until the next command.
struct printer_running {
  frames_hold frames;
  printer_running() { ++printers_running; }
  ~printer_running() { --printers_running; }
  printer_running(const printer_running &) = delete;
  printer_running &operator=(const printer_running &) = delete;
};

// The most children taken from printers for one printout, or for one walk
// of a variable object's children, even with no elements limit: a
// printer's children need not end.
constexpr unsigned long long kvtpy_max_printer_children = 1000000;

// Turns a Ctrl-C into KeyboardInterrupt in the Python code run until the
// returned cleanup runs (Python never looks at the debugger's quit flag).
cleanup *kvtpy_watch_for_quit(void);

// The read end of the event pipe ("post_event" wakes the event loop
// through it), or -1 when there is none.
int kvtpy_event_pipe_fd(void);

// Adds TYPE to the module under NAME; 0 on failure with the error set.
int kvtpy_add_type(PyObject *module, const char *name, PyTypeObject *type);
// A type made from SPEC, or null with the error set.
PyTypeObject *kvtpy_make_type(PyType_Spec *spec);
// Frees an object of a type made from a spec (the deallocation slot).
void kvtpy_free_object(PyObject *object);
// Types of the architecture held by Type objects that lead to O's types
// are replaced by copies before O goes.
void kvtpy_preserve_type_objects(objfile *o, htab *copied_types);
// Adds the named integer constants; 0 on failure with the error set.
struct kvtpy_int_constant {
  const char *name;
  int value;
};
int kvtpy_add_int_constants(PyObject *module, const kvtpy_int_constant *table, size_t count);
template <size_t N>
int kvtpy_add_int_constants(PyObject *module, const kvtpy_int_constant (&table)[N]) {
  return kvtpy_add_int_constants(module, table, N);
}

// Debugger error -> Python exception, and the pattern every Python-facing
// routine follows: run BODY under the error catcher; false (with the
// converted exception set) when it threw.
PyObject *kvtpy_convert_exception(kvt_exception e);
// A constructor's debugger error: KeyboardInterrupt for a quit, else a
// RuntimeError carrying the message.
void kvtpy_raise_constructor_error(const kvt_exception &e);
template <typename F> bool kvtpy_try(F &&body) {
  // Python code ran since it last called in: what it decides (a printer
  // registered before it runs a command) may have changed.
  ++kvtpy_entry_count;
  kvt_exception e = kvt_catch(uiout, mask_all, body);
  // And it runs on once this returns: what the body printed (a stop's
  // frame line) found no printer the code may register next.
  ++kvtpy_entry_count;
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
// What PRINT writes to a memory file, as a Python string; null, with the
// converted exception set, when it threw.
template <typename F> PyObject *kvtpy_printed_string(F &&print) {
  char *text = nullptr;
  if (!kvtpy_try([&] {
        ui_file *stb = mem_fileopen();
        cleanup *c = make_cleanup_ui_file_delete(stb);
        print(stb);
        text = ui_file_xstrdup(stb, nullptr);
        do_cleanups(c);
      }))
    return nullptr;
  PyObject *r = host_string_to_python_string(text);
  xfree(text);
  return r;
}
int get_addr_from_python(PyObject *object, CORE_ADDR *addr);
char *kvtpy_obj_to_string(PyObject *object);
char *kvtpy_exception_to_string(PyObject *type, PyObject *value);
// Whether OBJECT is an int that fits the target's 32-bit int; the others
// take the paths of a long.
bool kvtpy_is_small_int(PyObject *object, long *value);

// Objects standing for records in an object file's memory (blocks,
// symbols, symbol tables, locations) are chained per object file, so that
// freeing the file reaches them all in one walk.  The chain head lives in
// the object file's data slot KEY.
struct kvtpy_objfile_link {
  PyObject *self;
  objfile *owner;
  kvtpy_objfile_link *prev, *next;
};
void kvtpy_link_to_objfile(kvtpy_objfile_link *l, PyObject *self, objfile *o,
                           const struct objfile_data *key);
void kvtpy_unlink_from_objfile(kvtpy_objfile_link *l, const struct objfile_data *key);
// Runs INVALIDATE on every object of the chain starting at HEAD (a slot's
// datum) and unlinks them, under the interpreter lock.
void kvtpy_invalidate_objfile_chain(void *head, void (*invalidate)(PyObject *));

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

// ---- kvt.Symtab and kvt.Symtab_and_line (py-symtab.cc) ----

PyObject *symtab_to_symtab_object(symtab *s);
symtab *symtab_object_to_symtab(PyObject *object);
PyObject *symtab_and_line_to_sal_object(symtab_and_line sal);
symtab_and_line *sal_object_to_symtab_and_line(PyObject *object);
int kvtpy_initialize_symtabs(PyObject *module);

// ---- kvt.Block (py-block.cc) ----

extern PyTypeObject *block_object_type;
PyObject *block_to_block_object(const block *b, objfile *o);
const block *block_object_to_block(PyObject *object);
int kvtpy_initialize_blocks(PyObject *module);
PyObject *kvtpy_block_for_pc(PyObject *self, PyObject *args);

// ---- kvt.Symbol (py-symbol.cc) ----

extern PyTypeObject *symbol_object_type;
PyObject *symbol_to_symbol_object(symbol *sym);
symbol *symbol_object_to_symbol(PyObject *object);
int kvtpy_initialize_symbols(PyObject *module);
PyObject *kvtpy_lookup_symbol(PyObject *self, PyObject *args, PyObject *kw);

// ---- kvt.Frame (py-frame.cc) ----

PyObject *frame_info_to_frame_object(frame_record *frame);
frame_record *frame_object_to_frame_info(PyObject *object);
int kvtpy_initialize_frames(PyObject *module);
PyObject *kvtpy_selected_frame(PyObject *self, PyObject *args);
PyObject *kvtpy_frame_stop_reason_string(PyObject *self, PyObject *args);

// ---- kvt.Breakpoint (py-breakpoint.cc) ----

int kvtpy_initialize_breakpoints(PyObject *module);
PyObject *kvtpy_breakpoints(PyObject *self, PyObject *args);

// ---- kvt.Inferior, kvt.InferiorThread, kvt.Membuf (py-inferior.cc) ----

int kvtpy_initialize_inferior(PyObject *module);
int kvtpy_initialize_thread(PyObject *module);
PyObject *kvtpy_inferiors(PyObject *self, PyObject *args);
PyObject *kvtpy_selected_thread(PyObject *self, PyObject *args);

// ---- kvt.Command, kvt.Parameter, kvt.Function (py-cmd.cc, py-param.cc,
// py-function.cc) ----

char *kvtpy_parse_command_name(const char *text, cmd_list_element ***base_list,
                               cmd_list_element **start_list);
int kvtpy_valid_command_class(int cmdtype);
int kvtpy_initialize_commands(PyObject *module);
int kvtpy_initialize_parameters(PyObject *module);
int kvtpy_initialize_functions(PyObject *module);
PyObject *kvtpy_string_to_argv(PyObject *self, PyObject *args);
PyObject *kvtpy_parameter_value(enum var_types type, void *var);

// ---- Auto-loading (py-auto-load.cc) ----

void kvtpy_initialize_auto_load(void);

#endif
