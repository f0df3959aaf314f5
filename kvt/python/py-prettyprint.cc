// Pretty-printers: finding the printer that scripts registered for a value
// (object files first, then the program space, then the module's list) and
// printing the value through it, with its summary, children and hint.
#include "kvt/python/python-internal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// A printer's children can lead back into the value itself, or go on
// without end; one printout stays bounded all the same.  A value that a
// printer further out is already printing, and nesting past
// max_printer_depth, print a marker instead; the children taken in the
// whole printout stop at the square of the elements limit (and at
// kvtpy_max_printer_children even when the limit is unlimited), with "..."
// as those of one printer stop at the limit.
enum { max_printer_depth = 50 };

namespace {
// A value being printed through its printer, as far as telling it from
// another goes.
struct printing_value {
  type *t;
  enum lval_type lval;
  CORE_ADDR address;
  bool has_contents;
  std::string contents;

  bool same_as(const printing_value &o) const {
    if (t != o.t || lval != o.lval || address != o.address || has_contents != o.has_contents)
      return false;
    // Without contents only memory names the object.
    return has_contents ? contents == o.contents : lval == lval_memory;
  }
};

// The values printers are printing, outermost first.
std::vector<printing_value> printing;
// Children taken from printers since the outermost one started.
unsigned long long children_taken;
} // namespace

static void pop_printing(void *) { printing.pop_back(); }

static bool printing_already(const printing_value &v) {
  for (const printing_value &p : printing)
    if (p.same_as(v))
      return true;
  return false;
}

// A Ctrl-C that reached the printer's Python code as KeyboardInterrupt
// stops the printout as a quit, rather than as one more failed printer.
static void quit_on_keyboard_interrupt(void) {
  if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
    PyErr_Clear();
    quit();
  }
}

static void print_printer_stack(void) {
  quit_on_keyboard_interrupt();
  kvtpy_print_stack();
}

// LIST searched for VALUE: a printer, None, or null with the error set.
static PyObject *search_pp_list(PyObject *list, PyObject *value) {
  Py_ssize_t n = PyList_Size(list);
  for (Py_ssize_t i = 0; i < n; i++) {
    PyObject *function = PyList_GetItem(list, i);
    if (function == nullptr)
      return nullptr;
    // The list may change under the call: hold the element.
    py_ref hold(function);
    Py_INCREF(function);
    if (PyObject_HasAttr(function, kvtpy_enabled_cst)) {
      py_ref attr(PyObject_GetAttr(function, kvtpy_enabled_cst));
      if (!attr)
        return nullptr;
      int cmp = PyObject_IsTrue(attr.get());
      if (cmp < 0)
        return nullptr;
      if (!cmp)
        continue;
    }
    PyObject *printer = PyObject_CallFunctionObjArgs(function, value, nullptr);
    if (printer == nullptr)
      return nullptr;
    if (printer != Py_None)
      return printer;
    Py_DECREF(printer);
    n = PyList_Size(list);
  }
  Py_RETURN_NONE;
}

PyObject *find_pretty_printer(PyObject *value) {
  objfile *obj;
  ALL_OBJFILES(obj) {
    PyObject *objf = objfile_to_objfile_object(obj);
    if (objf == nullptr) {
      PyErr_Clear();
      continue;
    }
    py_ref list(objfpy_get_printers(objf, nullptr));
    PyObject *function = search_pp_list(list.get(), value);
    if (function == nullptr || function != Py_None)
      return function;
    Py_DECREF(function);
  }
  PyObject *pspace = pspace_to_pspace_object(current_program_space);
  if (pspace == nullptr)
    return nullptr;
  {
    py_ref list(pspy_get_printers(pspace, nullptr));
    PyObject *function = search_pp_list(list.get(), value);
    if (function == nullptr || function != Py_None)
      return function;
    Py_DECREF(function);
  }
  if (!PyObject_HasAttrString(kvt_module, "pretty_printers"))
    Py_RETURN_NONE;
  py_ref pp_list(PyObject_GetAttrString(kvt_module, "pretty_printers"));
  if (!pp_list)
    return nullptr;
  if (!PyList_Check(pp_list.get()))
    Py_RETURN_NONE;
  return search_pp_list(pp_list.get(), value);
}

// Whether any list could hold a printer at all: printing stays as cheap as
// without Python when none is registered.
static bool any_printer_registered(void) {
  objfile *obj;
  ALL_OBJFILES(obj) {
    PyObject *objf = objfile_to_objfile_object(obj);
    if (objf == nullptr) {
      PyErr_Clear();
      return true;
    }
    py_ref list(objfpy_get_printers(objf, nullptr));
    if (PyList_Size(list.get()) != 0)
      return true;
  }
  PyObject *pspace = pspace_to_pspace_object(current_program_space);
  if (pspace == nullptr) {
    PyErr_Clear();
    return true;
  }
  py_ref list(pspy_get_printers(pspace, nullptr));
  if (PyList_Size(list.get()) != 0)
    return true;
  static PyObject *name = PyUnicode_InternFromString("pretty_printers");
  PyObject *dict = PyModule_GetDict(kvt_module);
  PyObject *pp = dict && name ? PyDict_GetItemWithError(dict, name) : nullptr;
  if (pp == nullptr && PyErr_Occurred()) {
    PyErr_Clear();
    return true;
  }
  return pp != nullptr && (!PyList_Check(pp) || PyList_Size(pp) != 0);
}

// The printer's summary: a str, a lazy string, None, or null with *OUT_VALUE
// set when to_string returned something to print as a value.
static PyObject *pretty_print_one_value(PyObject *printer, value **out_value) {
  PyObject *result = nullptr;
  kvt_catch(uiout, mask_all, [&] {
    if (!PyObject_HasAttr(printer, kvtpy_to_string_cst)) {
      result = Py_None;
      Py_INCREF(result);
      return;
    }
    result = PyObject_CallMethodObjArgs(printer, kvtpy_to_string_cst, nullptr);
    if (result && !kvtpy_is_string(result) && !kvtpy_is_lazy_string(result) && result != Py_None) {
      *out_value = convert_value_from_python(result);
      if (PyErr_Occurred())
        *out_value = nullptr;
      Py_DECREF(result);
      result = nullptr;
    }
  });
  return result;
}

char *kvtpy_get_display_hint(PyObject *printer) {
  if (!PyObject_HasAttr(printer, kvtpy_display_hint_cst))
    return nullptr;
  py_ref hint(PyObject_CallMethodObjArgs(printer, kvtpy_display_hint_cst, nullptr));
  if (!hint) {
    print_printer_stack();
    return nullptr;
  }
  if (!kvtpy_is_string(hint.get()))
    return nullptr;
  char *result = python_string_to_host_string(hint.get());
  if (result == nullptr)
    print_printer_stack();
  return result;
}

void print_stack_unless_memory_error(ui_file *stream) {
  quit_on_keyboard_interrupt();
  if (PyErr_ExceptionMatches(kvtpy_kvt_memory_error)) {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    char *msg = kvtpy_exception_to_string(type, value);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    if (msg == nullptr || *msg == '\0') {
      PyErr_Clear();
      fprintf_filtered(stream, _("<error reading variable>"));
    } else
      fprintf_filtered(stream, _("<error reading variable: %s>"), msg);
    xfree(msg);
  } else
    kvtpy_print_stack();
}

static void print_lazy_string(PyObject *ls, ui_file *stream, const value_print_options *options) {
  CORE_ADDR addr;
  type *t;
  long length;
  char *encoding;
  kvtpy_extract_lazy_string(ls, &addr, &t, &length, &encoding);
  cleanup *c = make_cleanup(xfree, encoding);
  val_print_string(t, encoding, addr, (int)length, stream, options);
  do_cleanups(c);
}

// Returns 1 when something was printed as the summary, 0 when it was None,
// -1 when printing must stop (the error is on the stream).
static int print_string_repr(PyObject *printer, const char *hint, ui_file *stream, int recurse,
                             const value_print_options *options, const language_defn *language,
                             kvtarch *arch) {
  value *replacement = nullptr;
  py_ref py_str(pretty_print_one_value(printer, &replacement));
  if (py_str) {
    if (py_str.get() == Py_None)
      return 0;
    if (kvtpy_is_lazy_string(py_str.get())) {
      print_lazy_string(py_str.get(), stream, options);
      return 1;
    }
    py_ref string(python_string_to_target_python_string(py_str.get()));
    if (!string) {
      print_stack_unless_memory_error(stream);
      return -1;
    }
    const char *output = PyBytes_AsString(string.get());
    Py_ssize_t length = PyBytes_Size(string.get());
    if (hint && !strcmp(hint, "string"))
      language->la_printstr(stream, builtin_type(arch)->builtin_char,
                            reinterpret_cast<const unsigned char *>(output), (unsigned)length,
                            nullptr, 0, options);
    else
      ui_file_write(stream, output, length);
    return 1;
  }
  if (replacement) {
    value_print_options opts = *options;
    opts.addressprint = 0;
    common_val_print(replacement, stream, recurse, &opts, language);
    return 1;
  }
  print_stack_unless_memory_error(stream);
  return -1;
}

static void print_children(PyObject *printer, const char *hint, ui_file *stream, int recurse,
                           const value_print_options *options, const language_defn *language,
                           int is_py_none) {
  if (!PyObject_HasAttr(printer, kvtpy_children_cst))
    return;
  bool is_map = hint && !strcmp(hint, "map");
  bool is_array = hint && !strcmp(hint, "array");
  py_ref children(PyObject_CallMethodObjArgs(printer, kvtpy_children_cst, nullptr));
  if (!children) {
    print_stack_unless_memory_error(stream);
    return;
  }
  py_ref iter(PyObject_GetIter(children.get()));
  if (!iter) {
    print_stack_unless_memory_error(stream);
    return;
  }
  // The marker 2 means "as print pretty says": a printer's children follow
  // the user's setting like every other structure's members.
  int pretty = is_array                ? options->prettyprint_arrays
               : options->pretty == 2 ? options->prettyprint_structs
                                       : options->pretty;
  unsigned long long limit = options->print_max;
  const unsigned long long printout_limit = std::min(limit * limit, kvtpy_max_printer_children);
  bool done_flag = false;
  unsigned int i;
  for (i = 0; i < options->print_max; ++i) {
    QUIT;
    py_ref item(PyIter_Next(iter.get()));
    if (!item) {
      if (PyErr_Occurred())
        print_stack_unless_memory_error(stream);
      else
        done_flag = true;
      break;
    }
    if (children_taken >= printout_limit) {
      // The printout has taken its share: these children stop here as at
      // this printer's own limit.
      if (i == 0) {
        fputs_filtered(is_py_none ? "{" : " = {", stream);
        i = 1; // the closing below follows the opening
      }
      break;
    }
    ++children_taken;
    PyObject *py_v;
    const char *name;
    if (!PyTuple_Check(item.get()) || PyTuple_Size(item.get()) != 2) {
      PyErr_SetString(PyExc_TypeError, _("Result of children iterator not a tuple of two elements."));
      print_printer_stack();
      continue;
    }
    if (!PyArg_ParseTuple(item.get(), "sO", &name, &py_v)) {
      print_printer_stack();
      continue;
    }
    if (i == 0) {
      if (is_py_none)
        fputs_filtered("{", stream);
      else
        fputs_filtered(" = {", stream);
    } else if (!is_map || i % 2 == 0)
      fputs_filtered(pretty ? "," : ", ", stream);
    if (options->summary) {
      ++i;
      pretty = 0;
      break;
    }
    if (!is_map || i % 2 == 0) {
      if (pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else
        wrap_here(n_spaces(2 + 2 * recurse));
    }
    if (is_map && i % 2 == 0)
      fputs_filtered("[", stream);
    else if (is_array) {
      if (options->print_array_indexes)
        fprintf_filtered(stream, "[%d] = ", i);
    } else if (!is_map) {
      fputs_filtered(name, stream);
      fputs_filtered(" = ", stream);
    }
    if (kvtpy_is_lazy_string(py_v)) {
      print_lazy_string(py_v, stream, options);
    } else if (kvtpy_is_string(py_v)) {
      char *output = python_string_to_host_string(py_v);
      if (!output)
        print_printer_stack();
      else {
        fputs_filtered(output, stream);
        xfree(output);
      }
    } else {
      value *v = convert_value_from_python(py_v);
      if (v == nullptr) {
        print_printer_stack();
        error(_("Error while executing Python code."));
      }
      common_val_print(v, stream, recurse + 1, options, language);
    }
    if (is_map && i % 2 == 0)
      fputs_filtered("] = ", stream);
  }
  if (i) {
    if (!done_flag) {
      if (pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      }
      fputs_filtered("...", stream);
    }
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
    fputs_filtered("}", stream);
  }
}

static int apply_pretty_printer_1(type *t, const unsigned char *valaddr, int embedded_offset,
                                  CORE_ADDR address, ui_file *stream, int recurse, value *val,
                                  const value_print_options *options,
                                  const language_defn *language, kvtarch *arch);

int apply_val_pretty_printer(type *t, const unsigned char *valaddr, int embedded_offset,
                             CORE_ADDR address, ui_file *stream, int recurse, value *val,
                             const value_print_options *options, const language_defn *language) {
  // What a printer's call or command prints is printed without printers.
  if (!kvtpy_running() || printer_callouts > 0)
    return 0;
  // Each element of a large array asks: with no printer registered the
  // answer is kept until Python code runs again (only then can a list have
  // changed), and the look itself takes the interpreter lock alone.  A
  // Python thread of a script that registers a printer meanwhile is seen at
  // the next entry.
  static unsigned long none_since = ~0UL;
  if (none_since == kvtpy_entry_count)
    return 0;
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject *etype, *evalue, *etb;
  PyErr_Fetch(&etype, &evalue, &etb);
  bool any = any_printer_registered();
  PyErr_Restore(etype, evalue, etb);
  PyGILState_Release(state);
  if (!any) {
    none_since = kvtpy_entry_count;
    return 0;
  }
  none_since = ~0UL;
  kvtarch *arch = get_type_arch(t);
  cleanup *c = ensure_python_env(arch, language);
  // The body holds Python references: a debugger error inside it must drop
  // them while the interpreter lock is still held, so it is caught here and
  // thrown on once Python is left.
  int result = 0;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    printer_running running;
    result = apply_pretty_printer_1(t, valaddr, embedded_offset, address, stream, recurse, val,
                                    options, language, arch);
  });
  do_cleanups(c);
  if (e.reason < 0)
    throw_exception(e);
  return result;
}

static int apply_pretty_printer_1(type *t, const unsigned char *valaddr, int embedded_offset,
                                  CORE_ADDR address, ui_file *stream, int recurse, value *val,
                                  const value_print_options *options,
                                  const language_defn *language, kvtarch *arch) {
  cleanup *c = make_cleanup(null_cleanup, nullptr);
  int result = 0;
  value *replacement =
      value_from_contents_and_address(t, valaddr ? valaddr + embedded_offset : nullptr,
                                      address + embedded_offset);
  if (val != nullptr) {
    set_value_component_location(replacement, val);
    enum lval_type lv = VALUE_LVAL(replacement);
    if (lv != lval_internalvar && lv != lval_internalvar_component && lv != lval_computed)
      set_value_address(replacement, address + embedded_offset);
  }
  py_ref val_obj(value_to_value_object(replacement));
  if (!val_obj) {
    print_stack_unless_memory_error(stream);
    do_cleanups(c);
    return 0;
  }
  py_ref printer(find_pretty_printer(val_obj.get()));
  val_obj.reset();
  if (!printer || printer.get() == Py_None) {
    if (!printer)
      print_stack_unless_memory_error(stream);
    do_cleanups(c);
    return 0;
  }
  printing_value self{t, VALUE_LVAL(replacement), address + embedded_offset,
                      valaddr != nullptr, std::string()};
  if (valaddr != nullptr)
    self.contents.assign(reinterpret_cast<const char *>(valaddr + embedded_offset),
                         TYPE_LENGTH(check_typedef(t)));
  if (printing.size() >= max_printer_depth || printing_already(self)) {
    fprintf_filtered(stream, _("<printers nested too deeply>"));
    do_cleanups(c);
    return 1;
  }
  if (printing.empty()) {
    children_taken = 0;
    // Python code that runs long in a printer stops at a Ctrl-C too.
    kvtpy_watch_for_quit();
  }
  printing.push_back(std::move(self));
  make_cleanup(pop_printing, nullptr);
  char *hint = kvtpy_get_display_hint(printer.get());
  make_cleanup(xfree, hint);
  int printed = print_string_repr(printer.get(), hint, stream, recurse, options, language, arch);
  if (printed >= 0)
    print_children(printer.get(), hint, stream, recurse, options, language, printed == 0);
  result = 1;
  if (PyErr_Occurred())
    print_stack_unless_memory_error(stream);
  do_cleanups(c);
  return result;
}

PyObject *kvtpy_get_varobj_pretty_printer(value *v) {
  value *copy = nullptr;
  if (!kvtpy_try([&] { copy = value_copy(v); }))
    return nullptr;
  py_ref val_obj(value_to_value_object(copy));
  if (!val_obj)
    return nullptr;
  return find_pretty_printer(val_obj.get());
}

PyObject *apply_varobj_pretty_printer(PyObject *printer, value **replacement, ui_file *stream) {
  *replacement = nullptr;
  PyObject *r = pretty_print_one_value(printer, replacement);
  if (r == nullptr && *replacement == nullptr)
    print_stack_unless_memory_error(stream);
  return r;
}

PyObject *kvtpy_default_visualizer(PyObject *, PyObject *args) {
  PyObject *val_obj;
  if (!PyArg_ParseTuple(args, "O", &val_obj))
    return nullptr;
  if (!kvtpy_is_value_object(val_obj)) {
    PyErr_SetString(PyExc_TypeError, _("Argument must be a kvt.Value."));
    return nullptr;
  }
  return find_pretty_printer(val_obj);
}
