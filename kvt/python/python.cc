// The embedded interpreter: its start-up, the module "kvt" with its
// functions, the "python" command and python blocks, script files, the
// Python maintenance settings, the entry protocol every call into Python
// follows, and the queue through which other threads post work to the
// debugger's thread.
#include "kvt/python/python-internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <csignal>
#include <pthread.h>
#include <mutex>
#include <string>
#include <thread>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/load/solib.h"
#include "kvt/target/progspace.h"
#include "kvt/main.h"
#include "kvt/remote/serial.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/charset.h"
#include "kvt/value/value.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_HAS_ASAN 1
#endif
#endif
#ifndef KVT_HAS_ASAN
#define KVT_HAS_ASAN 0
#endif

#ifndef KVT_PYTHON_PREFIX
#define KVT_PYTHON_PREFIX "/usr"
#endif
#ifndef KVT_HOST_TRIPLET
#define KVT_HOST_TRIPLET "x86_64-pc-linux"
#endif

PyObject *kvt_module;
kvtarch *python_kvtarch;
const language_defn *python_language;
int kvtpy_should_print_stack = 1;
PyObject *kvtpy_kvt_error;
PyObject *kvtpy_kvt_memory_error;
PyObject *kvtpy_kvterror_exc;
PyObject *kvtpy_to_string_cst;
PyObject *kvtpy_children_cst;
PyObject *kvtpy_display_hint_cst;
PyObject *kvtpy_doc_cst;
PyObject *kvtpy_enabled_cst;
objfile *kvtpy_current_objfile;
cmd_list_element *set_python_list;
cmd_list_element *show_python_list;

int kvtpy_no_start;
static int python_started;
// Start-up found the interpreter's library and prepared it; the
// interpreter itself starts on the first entry, which most sessions never
// make.
static int python_startable;
// The second start-up step came before the interpreter started: its script
// runs as soon as the interpreter does.
static int startup_script_due;
// What the interpreter takes from start-up, kept for a later start.
static std::string python_home;
static bool python_home_from_env;
static std::string python_dir;
static PyThreadState *main_thread_state;

int kvtpy_available(void) { return python_started || python_startable; }
int kvtpy_running(void) { return python_started; }

// ---- Entering and leaving Python ----

struct python_env {
  PyGILState_STATE state;
  kvtarch *kvtarch_saved;
  const language_defn *language_saved;
  PyObject *error_type, *error_value, *error_traceback;
};

static void restore_python_env(void *p) {
  python_env *env = static_cast<python_env *>(p);
  if (PyErr_Occurred()) {
    kvtpy_print_stack();
    warning(_("internal error: Unhandled Python exception"));
  }
  PyErr_Restore(env->error_type, env->error_value, env->error_traceback);
  PyGILState_Release(env->state);
  python_kvtarch = env->kvtarch_saved;
  python_language = env->language_saved;
  delete env;
}

unsigned long kvtpy_entry_count;

cleanup *ensure_python_env(kvtarch *arch, const language_defn *language) {
  if (!python_started && !kvtpy_start())
    error(_("Python scripting is not supported in this copy of KVT."));
  ++kvtpy_entry_count;
  python_env *env = new python_env;
  env->state = PyGILState_Ensure();
  env->kvtarch_saved = python_kvtarch;
  env->language_saved = python_language;
  python_kvtarch = arch;
  python_language = language;
  PyErr_Fetch(&env->error_type, &env->error_value, &env->error_traceback);
  return make_cleanup(restore_python_env, env);
}

void kvtpy_print_stack(void) {
  if (kvtpy_should_print_stack) {
    PyErr_Print();
    begin_line();
  } else {
    PyErr_Clear();
  }
}

// ---- Interrupting running code ----

// Ctrl-C only sets the debugger's quit flag, which Python code never looks
// at, and SIGTERM or a hangup only ask for the end.  While a command runs
// Python code, a helper thread watches the flags and, once the interpreter
// is between steps or blocked in a call (a sleep, a select, a wait for a
// child), trips the interpreter's own SIGINT handling and pokes the
// debugger's thread with SIGQUIT (caught and ignored), so that a blocking
// call returns at once and the interpreter runs quit_at_safe_point on the
// debugger's thread.  That ends the session for SIGTERM and a hangup, and
// raises KeyboardInterrupt for a quit, so the command ends with "Error
// while executing Python code.".
// Never destroyed: the helper thread may still wait on them at exit.
static std::mutex &watch_mutex = *new std::mutex;
static std::condition_variable &watch_cv = *new std::condition_variable;
static int watch_depth;

static pthread_t python_main_pthread;

static bool quit_asked(void) { return quit_flag || terminate_requested; }

static void watch_quit_flag(void) {
  std::unique_lock<std::mutex> lock(watch_mutex);
  for (;;) {
    watch_cv.wait(lock, [] { return watch_depth > 0; });
    while (watch_depth > 0) {
      if (quit_asked()) {
        // The debugger's thread holds the interpreter lock while it runs
        // Python and takes the mutex to stop watching: wait for the lock
        // without the mutex.  Holding the lock, a depth above 0 means the
        // Python code has not ended yet; the lock is free only between
        // the interpreter's steps or in a call that blocks, never while
        // the debugger's own code runs for Python.
        lock.unlock();
        PyGILState_STATE state = PyGILState_Ensure();
        lock.lock();
        if (watch_depth > 0 && quit_asked()) {
          PyErr_SetInterruptEx(SIGINT);
          // Only a caught SIGQUIT pokes: the default one would end the
          // process, an ignored one cuts nothing short.
          struct sigaction quit_action;
          if (sigaction(SIGQUIT, nullptr, &quit_action) == 0 &&
              quit_action.sa_handler != SIG_DFL && quit_action.sa_handler != SIG_IGN)
            pthread_kill(python_main_pthread, SIGQUIT);
        }
        lock.unlock();
        PyGILState_Release(state);
        lock.lock();
        // Until the quit is taken: a poke that came just before a call
        // blocked did not cut it short.
        watch_cv.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      watch_cv.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
}

// The interpreter's SIGINT handler, run on the debugger's thread where the
// interpreter checks for signals: the debugger's safe point inside Python
// code.
static PyObject *quit_at_safe_point(PyObject *, PyObject *) {
  try {
    leave_if_terminated();
  } catch (const kvt_exception &) {
    // Leaving exits; what is left is a quit.
  }
  if (!quit_asked())
    Py_RETURN_NONE;
  quit_flag = 0;
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return nullptr;
}

static PyMethodDef quit_at_safe_point_def = {"_quit_at_safe_point", quit_at_safe_point,
                                             METH_VARARGS, nullptr};

// Makes quit_at_safe_point the interpreter's SIGINT handler while the
// process keeps the debugger's own: the interpreter's signal module sets
// both, so the debugger's is put back at once, with SIGINT held meanwhile.
static void take_python_interrupts(void) {
  python_main_pthread = pthread_self();
  sigset_t sigint, saved;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sigint, &saved);
  struct sigaction ours;
  sigaction(SIGINT, nullptr, &ours);
  PyObject *handler = PyCFunction_New(&quit_at_safe_point_def, nullptr);
  PyObject *signal_module = PyImport_ImportModule("signal");
  PyObject *r = nullptr;
  if (handler != nullptr && signal_module != nullptr)
    r = PyObject_CallMethod(signal_module, "signal", "iO", SIGINT, handler);
  if (r == nullptr)
    PyErr_Clear();
  Py_XDECREF(r);
  Py_XDECREF(signal_module);
  Py_XDECREF(handler);
  sigaction(SIGINT, &ours, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

static void stop_watching(void *) {
  std::lock_guard<std::mutex> lock(watch_mutex);
  --watch_depth;
}

cleanup *kvtpy_watch_for_quit(void) {
  static bool started = [] {
    // The helper takes no signals: they stay with the debugger's thread,
    // where they cut a blocking call short.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    std::thread(watch_quit_flag).detach();
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return true;
  }();
  (void)started;
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    ++watch_depth;
  }
  watch_cv.notify_one();
  return make_cleanup(stop_watching, nullptr);
}

// ---- Running code ----

static int run_python_text(const char *text) {
  cleanup *c = kvtpy_watch_for_quit();
  int r = PyRun_SimpleString(text);
  do_cleanups(c);
  return r;
}

static void require_python(void) {
  if (!kvtpy_start())
    error(_("Python scripting is not supported in this copy of KVT."));
}

static void python_command(char *arg, int from_tty) {
  require_python();
  while (arg && *arg && isspace((unsigned char)*arg))
    ++arg;
  if (arg && *arg) {
    cleanup *c = ensure_python_env(get_current_arch(), current_language);
    if (run_python_text(arg)) {
      kvtpy_print_stack();
      error(_("Error while executing Python code."));
    }
    do_cleanups(c);
  } else {
    command_line *l = get_command_line(python_control, (char *)"");
    if (l == nullptr)
      return;
    cleanup *c = make_cleanup_free_command_lines(&l);
    execute_control_command_untraced(l);
    do_cleanups(c);
  }
  (void)from_tty;
}

void eval_python_from_control_command(command_line *cmd) {
  require_python();
  if (cmd->body_count != 1)
    error(_("Invalid \"python\" block structure."));
  std::string script;
  for (command_line *iter = cmd->body_list[0]; iter; iter = iter->next) {
    script += iter->line;
    script += '\n';
  }
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  if (run_python_text(script.c_str())) {
    kvtpy_print_stack();
    error(_("Error while executing Python code."));
  }
  do_cleanups(c);
}

// Runs the file open on STREAM.  The interpreter reads through its own
// buffer, so the stream's descriptor is duplicated: the caller still owns
// and closes STREAM.
static void run_python_file(FILE *stream, const char *file) {
  int fd = dup(fileno(stream));
  FILE *own = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (own == nullptr) {
    if (fd >= 0)
      close(fd);
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, file);
    PyErr_Print();
    return;
  }
  // Closing OWN is the interpreter's job (closeit).
  cleanup *c = kvtpy_watch_for_quit();
  PyRun_SimpleFileExFlags(own, file, 1, nullptr);
  do_cleanups(c);
}

void source_python_script(FILE *stream, const char *file) {
  require_python();
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  run_python_file(stream, file);
  do_cleanups(c);
}

static void clear_current_objfile(void *) { kvtpy_current_objfile = nullptr; }

void source_python_script_for_objfile(objfile *o, FILE *stream, const char *file) {
  if (!kvtpy_start())
    return;
  cleanup *c = ensure_python_env(get_objfile_arch(o), current_language);
  kvtpy_current_objfile = o;
  make_cleanup(clear_current_objfile, nullptr);
  run_python_file(stream, file);
  do_cleanups(c);
}

// ---- Module functions ----

static PyObject *execute_kvt_command(PyObject *, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"command", "from_tty", "to_string", nullptr};
  PyObject *command_obj, *from_tty_obj = nullptr, *to_string_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "O|O!O!", const_cast<char **>(keywords),
                                   &command_obj, &PyBool_Type, &from_tty_obj, &PyBool_Type,
                                   &to_string_obj))
    return nullptr;
  int from_tty = from_tty_obj != nullptr && PyObject_IsTrue(from_tty_obj);
  int to_string = to_string_obj != nullptr && PyObject_IsTrue(to_string_obj);
  char *copy = python_string_to_host_string(command_obj);
  if (copy == nullptr)
    return nullptr;
  char *result = nullptr;
  bool ok = kvtpy_try([&] {
    // The command may change its text: it runs on the copy.  It may run
    // in the middle of an expression or a printout, whose values stay.
    value_floor_hold floor;
    cleanup *c = make_cleanup(xfree, copy);
    auto run = [&] {
      if (to_string)
        result = execute_command_to_string(copy, from_tty);
      else
        execute_command(copy, from_tty);
    };
    if (printers_running > 0) {
      // A printer's command prints on an output builder of its own: its
      // lists and tuples do not nest inside those of the printout.
      static ui_out *printer_uiout = cli_out_new(kvt_stdout);
      cli_out_set_stream(printer_uiout, kvt_stdout);
      printer_callout from_printer;
      kvt_exception e = kvt_catch(printer_uiout, mask_all, run);
      if (e.reason < 0)
        throw_exception(e);
    } else
      run();
    do_cleanups(c);
    bpstat_do_actions();
  });
  if (!ok) {
    xfree(result);
    return nullptr;
  }
  if (result != nullptr) {
    PyObject *r = host_string_to_python_string(result);
    xfree(result);
    return r;
  }
  Py_RETURN_NONE;
}

PyObject *kvtpy_parameter_value(enum var_types type, void *var) {
  switch (type) {
  case var_string:
  case var_string_noescape:
  case var_optional_filename:
  case var_filename:
  case var_enum: {
    const char *str = *static_cast<char **>(var);
    return host_string_to_python_string(str ? str : "");
  }
  case var_boolean:
    if (*static_cast<int *>(var))
      Py_RETURN_TRUE;
    Py_RETURN_FALSE;
  case var_auto_boolean: {
    enum auto_boolean ab = *static_cast<enum auto_boolean *>(var);
    if (ab == AUTO_BOOLEAN_TRUE)
      Py_RETURN_TRUE;
    if (ab == AUTO_BOOLEAN_FALSE)
      Py_RETURN_FALSE;
    Py_RETURN_NONE;
  }
  case var_integer:
    if (*static_cast<int *>(var) == INT_MAX)
      Py_RETURN_NONE;
    return PyLong_FromLong(*static_cast<int *>(var));
  case var_zinteger:
    return PyLong_FromLong(*static_cast<int *>(var));
  case var_uinteger: {
    unsigned int val = *static_cast<unsigned int *>(var);
    if (val == UINT_MAX)
      Py_RETURN_NONE;
    return PyLong_FromUnsignedLong(val);
  }
  default:
    break;
  }
  PyErr_SetString(PyExc_RuntimeError, _("Programmer error: unhandled type."));
  return nullptr;
}

static PyObject *kvtpy_parameter(PyObject *, PyObject *args) {
  PyObject *name_obj;
  if (!PyArg_ParseTuple(args, "O", &name_obj))
    return nullptr;
  char *arg = python_string_to_host_string(name_obj);
  if (arg == nullptr)
    return nullptr;
  std::string name = arg;
  xfree(arg);
  std::string newarg = "show " + name;
  cmd_list_element *alias, *prefix, *cmd;
  int found = 0;
  if (!kvtpy_try([&] { found = lookup_cmd_composition(newarg.c_str(), &alias, &prefix, &cmd); }))
    return nullptr;
  if (!found)
    return PyErr_Format(PyExc_RuntimeError, _("Could not find parameter `%s'."), name.c_str());
  if (cmd->var == nullptr)
    return PyErr_Format(PyExc_RuntimeError, _("`%s' is not a parameter."), name.c_str());
  return kvtpy_parameter_value(cmd->var_type, cmd->var);
}

static PyObject *kvtpy_parse_and_eval(PyObject *, PyObject *args) {
  PyObject *expr_obj;
  if (!PyArg_ParseTuple(args, "O", &expr_obj))
    return nullptr;
  char *expr = python_string_to_host_string(expr_obj);
  if (expr == nullptr)
    return nullptr;
  value *result = nullptr;
  bool ok = kvtpy_try([&] {
    cleanup *c = make_cleanup(xfree, expr);
    result = parse_and_eval(expr);
    do_cleanups(c);
  });
  if (!ok)
    return nullptr;
  return value_to_value_object(result);
}

static PyObject *kvtpy_target_charset(PyObject *, PyObject *) {
  return PyUnicode_Decode(target_charset(python_kvtarch), strlen(target_charset(python_kvtarch)),
                          host_charset(), nullptr);
}

static PyObject *kvtpy_target_wide_charset(PyObject *, PyObject *) {
  const char *cset = target_wide_charset(python_kvtarch);
  return PyUnicode_Decode(cset, strlen(cset), host_charset(), nullptr);
}

static PyObject *kvtpy_write(PyObject *, PyObject *args) {
  PyObject *text_obj;
  if (!PyArg_ParseTuple(args, "O", &text_obj))
    return nullptr;
  char *text = python_string_to_host_string(text_obj);
  if (text == nullptr)
    return nullptr;
  bool ok = kvtpy_try([&] {
    cleanup *c = make_cleanup(xfree, text);
    printf_filtered("%s", text);
    do_cleanups(c);
  });
  if (!ok)
    return nullptr;
  Py_RETURN_NONE;
}

static PyObject *kvtpy_flush(PyObject *, PyObject *) {
  kvt_flush(kvt_stdout);
  Py_RETURN_NONE;
}

// "solib_name": the shared library holding an address of the current
// program space, or None.
static PyObject *kvtpy_solib_name(PyObject *, PyObject *args) {
  unsigned long long pc;
  if (!PyArg_ParseTuple(args, "K", &pc))
    return nullptr;
  const char *soname = nullptr;
  if (!kvtpy_try([&] {
        soname = solib_name_from_address(current_program_space, static_cast<CORE_ADDR>(pc));
      }))
    return nullptr;
  if (soname == nullptr)
    Py_RETURN_NONE;
  return PyUnicode_Decode(soname, strlen(soname), host_charset(), nullptr);
}

// "decode_line": a location list decoded the way "break" decodes it, and
// the text it did not use.
static PyObject *kvtpy_decode_line(PyObject *, PyObject *args) {
  const char *arg = nullptr;
  if (!PyArg_ParseTuple(args, "|s", &arg))
    return nullptr;
  symtabs_and_lines sals = {nullptr, 0};
  symtab_and_line sal;
  init_sal(&sal);
  std::string rest;
  bool ok = kvtpy_try([&] {
    if (arg != nullptr) {
      std::string copy = arg;
      char *p = copy.data();
      sals = decode_line_1(&p, 0, nullptr, 0, nullptr, nullptr);
      rest = p;
    } else {
      set_default_source_symtab_and_line();
      sal = get_current_source_symtab_and_line();
    }
  });
  if (!ok)
    return nullptr;
  std::unique_ptr<symtab_and_line, decltype(&xfree)> owned(sals.sals, xfree);
  py_ref locations;
  if (arg == nullptr) {
    locations.reset(PyTuple_New(1));
    if (!locations)
      return nullptr;
    PyObject *o = symtab_and_line_to_sal_object(sal);
    if (o == nullptr)
      return nullptr;
    PyTuple_SET_ITEM(locations.get(), 0, o);
  } else if (sals.nelts > 0) {
    locations.reset(PyTuple_New(sals.nelts));
    if (!locations)
      return nullptr;
    for (int i = 0; i < sals.nelts; i++) {
      PyObject *o = symtab_and_line_to_sal_object(sals.sals[i]);
      if (o == nullptr)
        return nullptr;
      PyTuple_SET_ITEM(locations.get(), i, o);
    }
  } else {
    Py_INCREF(Py_None);
    locations.reset(Py_None);
  }
  py_ref unparsed;
  if (!rest.empty()) {
    unparsed.reset(host_string_to_python_string(rest.c_str()));
    if (!unparsed)
      return nullptr;
  } else {
    Py_INCREF(Py_None);
    unparsed.reset(Py_None);
  }
  return PyTuple_Pack(2, unparsed.get(), locations.get());
}

// ---- The event queue ----

struct kvtpy_event {
  PyObject *event;
  kvtpy_event *next;
};

static kvtpy_event *kvtpy_event_list;
static kvtpy_event **kvtpy_event_list_end;
static serial *kvtpy_event_fds[2];

// Runs on the debugger's thread when the wake-up byte arrives.
static void kvtpy_run_events(serial *scb, void *) {
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  while (serial_readchar(scb, 0) >= 0)
    ;
  while (kvtpy_event_list) {
    kvtpy_event *item = kvtpy_event_list;
    kvtpy_event_list = item->next;
    if (kvtpy_event_list == nullptr)
      kvtpy_event_list_end = &kvtpy_event_list;
    PyObject *r = PyObject_CallObject(item->event, nullptr);
    Py_XDECREF(r);
    if (r == nullptr)
      PyErr_Clear();
    Py_DECREF(item->event);
    delete item;
  }
  do_cleanups(c);
}

int kvtpy_event_pipe_fd(void) { return kvtpy_event_fds[0] ? kvtpy_event_fds[0]->fd : -1; }

static PyObject *kvtpy_post_event(PyObject *, PyObject *args) {
  PyObject *func;
  if (!PyArg_ParseTuple(args, "O", &func))
    return nullptr;
  if (!PyCallable_Check(func)) {
    PyErr_SetString(PyExc_RuntimeError, _("Posted event is not callable"));
    return nullptr;
  }
  if (kvtpy_event_list_end == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("The event loop cannot be reached from Python."));
    return nullptr;
  }
  Py_INCREF(func);
  int wakeup = kvtpy_event_list == nullptr;
  kvtpy_event *item = new kvtpy_event{func, nullptr};
  *kvtpy_event_list_end = item;
  kvtpy_event_list_end = &item->next;
  if (wakeup && serial_write(kvtpy_event_fds[1], "q", 1)) {
    errno = errno ? errno : EIO;
    return PyErr_SetFromErrno(PyExc_IOError);
  }
  Py_RETURN_NONE;
}

// ---- The module ----

#define KVTPY_FN(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

static PyMethodDef KvtMethods[] = {
    {"history", kvtpy_history, METH_VARARGS, "Get a value from history"},
    {"execute", KVTPY_FN(execute_kvt_command), METH_VARARGS | METH_KEYWORDS,
     "Execute a kvt command"},
    {"parameter", kvtpy_parameter, METH_VARARGS, "Return a kvt parameter's value"},
    {"breakpoints", kvtpy_breakpoints, METH_NOARGS, "Return a tuple of all breakpoint objects"},
    {"default_visualizer", kvtpy_default_visualizer, METH_VARARGS,
     "Find the default visualizer for a Value."},
    {"current_progspace", kvtpy_get_current_progspace, METH_NOARGS,
     "Return the current Progspace."},
    {"progspaces", kvtpy_progspaces, METH_NOARGS, "Return a sequence of all progspaces."},
    {"current_objfile", kvtpy_get_current_objfile, METH_NOARGS,
     "Return the current Objfile being loaded, or None."},
    {"objfiles", kvtpy_objfiles, METH_NOARGS, "Return a sequence of all loaded objfiles."},
    {"selected_frame", kvtpy_selected_frame, METH_NOARGS,
     "selected_frame () -> kvt.Frame.\nReturn the selected frame object."},
    {"frame_stop_reason_string", kvtpy_frame_stop_reason_string, METH_VARARGS,
     "stop_reason_string (Integer) -> String.\nReturn a string explaining unwind stop reason."},
    {"lookup_type", KVTPY_FN(kvtpy_lookup_type), METH_VARARGS | METH_KEYWORDS,
     "lookup_type (name [, block]) -> type\nReturn a Type corresponding to the given name."},
    {"lookup_symbol", KVTPY_FN(kvtpy_lookup_symbol), METH_VARARGS | METH_KEYWORDS,
     "lookup_symbol (name [, block] [, domain]) -> (symbol, is_field_of_this)\nReturn a tuple "
     "with the symbol corresponding to the given name (or None) and\na boolean indicating if "
     "name is a field of the current implied argument\n`this' (when the current language is "
     "object-oriented)."},
    {"block_for_pc", kvtpy_block_for_pc, METH_VARARGS,
     "Return the block containing the given pc value, or None."},
    {"solib_name", kvtpy_solib_name, METH_VARARGS,
     "solib_name (Long) -> String.\nReturn the name of the shared library holding a given "
     "address, or None."},
    {"decode_line", kvtpy_decode_line, METH_VARARGS,
     "decode_line (String) -> Tuple.  Decode a string argument the way\nthat 'break' or 'edit' "
     "does.  Return a tuple containing two elements.\nThe first element contains any unparsed "
     "portion of the String parameter\n(or None if the string was fully parsed).  The second "
     "element contains\na tuple that contains all the locations that match, represented "
     "as\nkvt.Symtab_and_line objects (or None)."},
    {"parse_and_eval", kvtpy_parse_and_eval, METH_VARARGS,
     "parse_and_eval (String) -> Value.\nParse String as an expression, evaluate it, and return "
     "the result as a Value."},
    {"post_event", kvtpy_post_event, METH_VARARGS, "Post an event into kvt's event loop."},
    {"target_charset", kvtpy_target_charset, METH_NOARGS,
     "target_charset () -> string.\nReturn the name of the current target charset."},
    {"target_wide_charset", kvtpy_target_wide_charset, METH_NOARGS,
     "target_wide_charset () -> string.\nReturn the name of the current target wide charset."},
    {"string_to_argv", kvtpy_string_to_argv, METH_VARARGS,
     "string_to_argv (String) -> Array.\nParse String and return an argv-like array.\nArguments "
     "are separate by spaces and may be quoted."},
    {"write", kvtpy_write, METH_VARARGS, "Write a string using kvt's filtered stream."},
    {"flush", kvtpy_flush, METH_NOARGS, "Flush kvt's filtered stdout stream."},
    {"selected_thread", kvtpy_selected_thread, METH_NOARGS,
     "selected_thread () -> kvt.InferiorThread.\nReturn the selected thread object."},
    {"inferiors", kvtpy_inferiors, METH_NOARGS,
     "inferiors () -> (kvt.Inferior, ...).\nReturn a tuple containing all inferiors."},
    {nullptr, nullptr, 0, nullptr}};

static PyModuleDef kvt_module_def = {
    PyModuleDef_HEAD_INIT, "kvt", nullptr, -1, KvtMethods, nullptr, nullptr, nullptr, nullptr};

int kvtpy_add_type(PyObject *module, const char *name, PyTypeObject *type) {
  Py_INCREF(type);
  if (PyModule_AddObject(module, name, reinterpret_cast<PyObject *>(type)) < 0) {
    Py_DECREF(type);
    return 0;
  }
  return 1;
}

PyTypeObject *kvtpy_make_type(PyType_Spec *spec) {
  return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(spec));
}

void kvtpy_free_object(PyObject *object) {
  PyTypeObject *tp = Py_TYPE(object);
  tp->tp_free(object);
  // Instances of heap types hold a reference to their type.
  Py_DECREF(tp);
}

int kvtpy_add_int_constants(PyObject *module, const kvtpy_int_constant *table, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (PyModule_AddIntConstant(module, table[i].name, table[i].value) < 0)
      return 0;
  return 1;
}

void kvtpy_raise_constructor_error(const kvt_exception &e) {
  PyErr_Format(e.reason == reason_quit ? PyExc_KeyboardInterrupt : PyExc_RuntimeError, "%s",
               e.message ? e.message : "");
}

static PyObject *kvtpy_init_module(void) {
  PyObject *m = PyModule_Create(&kvt_module_def);
  if (m == nullptr)
    return nullptr;
  kvt_module = m;
  if (PyModule_AddStringConstant(m, "VERSION", kvt_version()) < 0 ||
      PyModule_AddStringConstant(m, "HOST_CONFIG", KVT_HOST_TRIPLET) < 0 ||
      PyModule_AddStringConstant(m, "TARGET_CONFIG", "arm-tamborvale-eabi") < 0 ||
      PyModule_AddStringConstant(m, "PYTHONDIR", python_dir.c_str()) < 0)
    return nullptr;
  kvtpy_kvt_error = PyErr_NewException("kvt.error", PyExc_RuntimeError, nullptr);
  kvtpy_kvt_memory_error = PyErr_NewException("kvt.MemoryError", kvtpy_kvt_error, nullptr);
  kvtpy_kvterror_exc = PyErr_NewException("kvt.KvtError", nullptr, nullptr);
  if (!kvtpy_kvt_error || !kvtpy_kvt_memory_error || !kvtpy_kvterror_exc)
    return nullptr;
  Py_INCREF(kvtpy_kvt_error);
  Py_INCREF(kvtpy_kvt_memory_error);
  Py_INCREF(kvtpy_kvterror_exc);
  PyModule_AddObject(m, "error", kvtpy_kvt_error);
  PyModule_AddObject(m, "MemoryError", kvtpy_kvt_memory_error);
  PyModule_AddObject(m, "KvtError", kvtpy_kvterror_exc);
  if (!kvtpy_initialize_values(m) || !kvtpy_initialize_frames(m) ||
      !kvtpy_initialize_commands(m) || !kvtpy_initialize_symbols(m) ||
      !kvtpy_initialize_symtabs(m) || !kvtpy_initialize_blocks(m) ||
      !kvtpy_initialize_functions(m) || !kvtpy_initialize_parameters(m) ||
      !kvtpy_initialize_types(m) ||
      !kvtpy_initialize_pspace(m) || !kvtpy_initialize_objfile(m) ||
      !kvtpy_initialize_breakpoints(m) || !kvtpy_initialize_lazy_string() ||
      !kvtpy_initialize_thread(m) || !kvtpy_initialize_inferior(m))
    return nullptr;
  return m;
}

// ---- Settings ----

static void user_set_python(char *, int) {
  help_list(set_python_list, "maintenance set python ", all_commands, kvt_stdout);
}

static void user_show_python(char *args, int from_tty) {
  cmd_show_list(show_python_list, from_tty, "");
  (void)args;
}

// ---- Start-up ----

// Whether the interpreter's library can be found under HOME (the first of
// its colon-separated parts): a start that cannot find it fails noisily
// inside the interpreter, so it is not attempted.
static bool python_home_usable(const char *home) {
  std::string h = home;
  size_t colon = h.find(':');
  if (colon != std::string::npos)
    h.resize(colon);
  std::string probe = h + "/lib/python" + std::to_string(PY_MAJOR_VERSION) + "." +
                      std::to_string(PY_MINOR_VERSION) + "/encodings/__init__.py";
  struct stat st;
  return stat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The part of the interpreter's start that the rest of the debugger can
// see from start-up on is done at once: the check for its library (with
// its warning), the pre-initialisation (which sets the locale and may
// coerce a C locale, changing the environment programs inherit) and the
// event pipe.  The interpreter proper starts in kvtpy_start.
static void prepare_python(void) {
  if (kvtpy_no_start)
    return;
  const char *env_home = getenv("PYTHONHOME");
  const char *home = env_home && *env_home ? env_home : KVT_PYTHON_PREFIX;
  if (!python_home_usable(home)) {
    warning(_("Python could not start: no Python library under \"%s\"; Python scripting is not "
              "available."),
            home);
    return;
  }
  PyPreConfig preconfig;
  PyPreConfig_InitPythonConfig(&preconfig);
#if defined(__SANITIZE_ADDRESS__) || KVT_HAS_ASAN
  // The interpreter's own allocator keeps its objects in arenas the leak
  // checker does not scan, so everything they point to would show as a
  // leak at exit: under the address checker Python allocates with malloc.
  preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
  PyStatus pre = Py_PreInitialize(&preconfig);
  if (PyStatus_Exception(pre)) {
    warning(_("Python could not start: %s; Python scripting is not available."),
            pre.err_msg ? pre.err_msg : "unknown error");
    return;
  }
  python_home = home;
  python_home_from_env = env_home && *env_home;
  python_dir = std::string(kvt_datadir ? kvt_datadir : "") + "/python";
  if (PyImport_AppendInittab("kvt", kvtpy_init_module) < 0) {
    warning(_("Python could not start: %s; Python scripting is not available."),
            "cannot register the kvt module");
    return;
  }
  if (serial_pipe(kvtpy_event_fds) == 0) {
    kvtpy_event_list_end = &kvtpy_event_list;
    serial_async(kvtpy_event_fds[0], kvtpy_run_events, nullptr);
  }
  python_startable = 1;
}

static void run_startup_script(void);

int kvtpy_start(void) {
  if (python_started)
    return 1;
  if (!python_startable)
    return 0;
  // One attempt: a failed start leaves the debugger without Python.
  python_startable = 0;
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.install_signal_handlers = 0;
  config.parse_argv = 0;
  // The debugger's own standard streams keep their buffering.
  config.configure_c_stdio = 0;
  std::string program = python_libdir ? python_libdir : KVT_PYTHON_PREFIX "/lib";
  char *dir = ldirname(program.c_str());
  program = std::string(dir ? dir : KVT_PYTHON_PREFIX) + "/bin/python3";
  xfree(dir);
  PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, program.c_str());
  if (!PyStatus_Exception(status) && !python_home_from_env)
    status = PyConfig_SetBytesString(&config, &config.home, python_home.c_str());
  if (!PyStatus_Exception(status))
    status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    warning(_("Python could not start: %s; Python scripting is not available."),
            status.err_msg ? status.err_msg : "unknown error");
    return 0;
  }

  if (PyRun_SimpleString("import kvt") != 0 ||
      PyRun_SimpleString("kvt.pretty_printers = []") != 0) {
    warning(_("Python could not start: the kvt module failed to load; Python scripting is not "
              "available."));
    main_thread_state = PyEval_SaveThread();
    return 0;
  }
  take_python_interrupts();
  kvtpy_to_string_cst = PyUnicode_InternFromString("to_string");
  kvtpy_children_cst = PyUnicode_InternFromString("children");
  kvtpy_display_hint_cst = PyUnicode_InternFromString("display_hint");
  kvtpy_doc_cst = PyUnicode_InternFromString("__doc__");
  kvtpy_enabled_cst = PyUnicode_InternFromString("enabled");
  python_started = 1;
  // From now on the debugger holds the interpreter lock only inside
  // ensure_python_env.
  main_thread_state = PyEval_SaveThread();
  kvtpy_adopt_breakpoints();
  kvtpy_adopt_threads();
  if (startup_script_due) {
    startup_script_due = 0;
    run_startup_script();
  }
  return 1;
}

static const char python_startup_script[] =
    "import os\n"
    "import sys\n"
    "\n"
    "class KvtOutputFile:\n"
    "  def close(self):\n"
    "    # Do nothing.\n"
    "    return None\n"
    "\n"
    "  def isatty(self):\n"
    "    return False\n"
    "\n"
    "  def write(self, s):\n"
    "    kvt.write(s)\n"
    "\n"
    "  def writelines(self, iterable):\n"
    "    for line in iterable:\n"
    "      self.write(line)\n"
    "\n"
    "  def flush(self):\n"
    "    kvt.flush()\n"
    "\n"
    "sys.stderr = KvtOutputFile()\n"
    "sys.stdout = KvtOutputFile()\n"
    "\n"
    "def KvtSetPythonDirectory(dir):\n"
    "  \"Set kvt.PYTHONDIR and update sys.path,etc.\"\n"
    "  old_dir = kvt.PYTHONDIR\n"
    "  kvt.PYTHONDIR = dir\n"
    "  # The debugger's own python scripts are stored inside kvt.PYTHONDIR.  So insert\n"
    "  # that at the front of sys.path and remove the old directory.\n"
    "  if old_dir in sys.path:\n"
    "    sys.path.remove(old_dir)\n"
    "  sys.path.insert(0, kvt.PYTHONDIR)\n"
    "\n"
    "  # Tell python where to find submodules of kvt.\n"
    "  kvt.__path__ = [kvt.PYTHONDIR + '/kvt']\n"
    "\n"
    "  # The kvt module is implemented in C rather than in Python.  As a result,\n"
    "  # the associated __init__.py file is not automatically loaded.\n"
    "  ipy = kvt.PYTHONDIR + '/kvt/__init__.py'\n"
    "  if os.path.exists(ipy):\n"
    "    with open(ipy) as f:\n"
    "      exec(compile(f.read(), ipy, 'exec'))\n"
    "\n"
    "# Install the default kvt.PYTHONDIR.\n"
    "KvtSetPythonDirectory(kvt.PYTHONDIR)\n";

static void run_startup_script(void) {
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  PyRun_SimpleString(python_startup_script);
  do_cleanups(c);
}

void finish_python_initialization(void) {
  if (python_started) {
    run_startup_script();
    return;
  }
  if (!python_startable)
    return;
  startup_script_due = 1;
  // The script runs the data directory's own Python start-up file, which
  // may add commands, settings or printers: with such a file the
  // interpreter starts now, as its effects are seen from start-up on.
  std::string init = python_dir + "/kvt/__init__.py";
  struct stat st;
  if (stat(init.c_str(), &st) == 0)
    kvtpy_start();
}

void _initialize_python(void);

void _initialize_python(void) {
  add_com("python", class_obscure, python_command,
          _("Evaluate a Python command.\n\nThe command can be given as an argument, for "
            "instance:\n\n    python print(23)\n\nIf no argument is given, the following lines "
            "are read and used\nas the Python commands.  Type a line containing \"end\" to "
            "indicate\nthe end of the command."));
  add_prefix_cmd("python", no_class, user_show_python,
                 _("Prefix command for python maintenance settings."), &show_python_list,
                 "maintenance show python ", 0, &maintenance_show_cmdlist);
  add_prefix_cmd("python", no_class, user_set_python,
                 _("Prefix command for python maintenance settings."), &set_python_list,
                 "maintenance set python ", 0, &maintenance_set_cmdlist);
  add_setshow_boolean_cmd("print-stack", class_maintenance, &kvtpy_should_print_stack,
                          _("Enable or disable printing of Python stack dump on error."),
                          _("Show whether Python stack will be printed on error."),
                          _("Enables or disables printing of Python stack traces."), nullptr,
                          nullptr, &set_python_list, &show_python_list);
  kvtpy_initialize_auto_load();
  // In the order of the module's own initialisation: cleanups of one kind of
  // data run in the order of their keys.
  kvtpy_register_symbol_hooks();
  kvtpy_register_symtab_hooks();
  kvtpy_register_block_hooks();
  kvtpy_register_type_hooks();
  kvtpy_register_objfile_hooks();
  kvtpy_register_breakpoint_hooks();
  kvtpy_register_inferior_hooks();
  prepare_python();
}
