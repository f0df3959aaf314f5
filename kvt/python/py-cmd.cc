// kvt.Command: commands written in Python, entered in the command registry
// like built-in ones (prefixes, help classes, completion); the command-name
// parser kvt.Parameter shares; and the module's string_to_argv.
#include "kvt/python/python-internal.h"

#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/lang/language.h"
#include "kvt/source/symsearch.h"
#include "kvt/top.h"
#include "kvt/utils.h"

namespace {

// The object and its registry element point at each other. cmdpy_init stores the element in
// command, makes the object the element's context and takes a reference on the registry's behalf;
// cmdpy_destroyer clears the pointer and drops that reference. The registry calls in through
// cmdpy_function and cmdpy_completer, which enter Python and get the object back from the context.
// A null command means the object is not registered, either not yet or no longer.
struct cmdpy_object {
  PyObject_HEAD
  cmd_list_element *command;
  // The sub-commands, when the command is a prefix.
  cmd_list_element *sub_list;
};

} // namespace

static PyTypeObject *cmdpy_object_type;
static PyObject *invoke_cst;
static PyObject *complete_cst;

static cmdpy_object *cmdpy(PyObject *o) { return reinterpret_cast<cmdpy_object *>(o); }

// Indexed by the COMPLETE_* values exported at the end of the file, so the order here and the
// numbers there must change together: COMPLETE_LOCATION is 2 and picks location_completer. Both
// the constructor's completer_class and an integer returned by a complete method index this table.
static completer_ftype *const completers[] = {
    noop_completer, filename_completer, location_completer, command_completer,
    make_symbol_completion_list_fn};
static const int n_completers = sizeof(completers) / sizeof(completers[0]);

// A script can pass any int as the class, so cmdpy_init asks here before it casts the number to
// the enum.
int kvtpy_valid_command_class(int cmdtype) {
  return cmdtype == no_class || (cmdtype >= class_run && cmdtype <= class_trace) ||
         cmdtype == class_obscure || cmdtype == class_maintenance;
}

// ---- Names ----

static bool name_char(char c) {
  // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
  return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Works backwards from the end of TEXT: the last word is the new command's name and whatever
// precedes it must name an existing prefix. Returns the name in memory the caller must xfree and
// sets *BASE_LIST to the list it belongs in. On failure it returns null with a Python exception
// set and leaves *BASE_LIST alone.
char *kvtpy_parse_command_name(const char *text, cmd_list_element ***base_list,
                               cmd_list_element **start_list) {
  int len = static_cast<int>(strlen(text));
  int i = len - 1;
  while (i >= 0 && (text[i] == ' ' || text[i] == '\t'))
    --i;
  if (i < 0) {
    PyErr_SetString(PyExc_RuntimeError, _("No command name found."));
    return nullptr;
  }
  // For "info foo  " the blanks are skipped to last = 7, the scan below stops at the blank at 4,
  // and the name is characters 5 to 7, "foo". The prefix is then characters 0 to 3, "info".
  int last = i;
  // The last character belongs to the name whatever it is ("foo!").
  --i;
  while (i >= 0 && name_char(text[i]))
    --i;
  std::string name(text + i + 1, text + last + 1);
  while (i >= 0 && (text[i] == ' ' || text[i] == '\t'))
    --i;
  // Nothing stands before the name, so the command goes in the starting list itself.
  if (i < 0) {
    *base_list = start_list;
    return xstrdup(name.c_str());
  }
  std::string prefix(text, text + i + 1);
  char *p = prefix.data();
  // The look-up moves p past the words it used, so anything but blanks left at p means that only
  // part of the prefix was recognised.
  cmd_list_element *elt = lookup_cmd_1(&p, *start_list, nullptr, 1);
  while (*p == ' ' || *p == '\t')
    ++p;
  // A word the look-up did not use names no prefix either.
  if (elt == nullptr || elt == CMD_LIST_AMBIGUOUS || *p != '\0') {
    PyErr_Format(PyExc_RuntimeError, _("Could not find command prefix %s."), prefix.c_str());
    return nullptr;
  }
  // The words name a real command, but one without a list to hold sub-commands.
  if (elt->prefixlist == nullptr) {
    PyErr_Format(PyExc_RuntimeError, _("'%s' is not a prefix command."), prefix.c_str());
    return nullptr;
  }
  *base_list = elt->prefixlist;
  return xstrdup(name.c_str());
}

// ---- Running the command ----

static void cmdpy_function(cmd_list_element *command, char *args, int from_tty) {
  // A normal return must run do_cleanups(c) itself, or the Python state entered here stays in
  // force.
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  PyObject *obj = static_cast<PyObject *>(get_cmd_context(command));
  if (obj == nullptr)
    error(_("Invalid invocation of Python command object."));
  if (!PyObject_HasAttr(obj, invoke_cst)) {
    if (command->prefixname != nullptr) {
      // A prefix command without invoke does nothing alone.
      do_cleanups(c);
      return;
    }
    error(_("Python command object missing 'invoke' method."));
  }
  // With no arguments the registry passes null; invoke still gets a string, the empty one.
  if (args == nullptr)
    args = const_cast<char *>("");
  PyObject *argobj = host_string_to_python_string(args);
  if (argobj == nullptr) {
    kvtpy_print_stack();
    error(_("Could not convert arguments to Python string."));
  }
  // Released by do_cleanups(c) along with the Python state, which is why the success path below
  // does not drop it.
  make_cleanup_py_decref(argobj);
  PyObject *result = PyObject_CallMethodObjArgs(obj, invoke_cst, argobj,
                                                from_tty ? Py_True : Py_False, nullptr);
  // What invoke returns is ignored; only a null, meaning an exception, counts as failure.
  if (result != nullptr) {
    Py_DECREF(result);
    do_cleanups(c);
    return;
  }
  PyObject *ptype, *pvalue, *ptraceback;
  // Fetching clears the pending error and hands over three references. Each path below must either
  // drop them or give them back with PyErr_Restore.
  PyErr_Fetch(&ptype, &pvalue, &ptraceback);
  PyErr_NormalizeException(&ptype, &pvalue, &ptraceback);
  char *msg = kvtpy_exception_to_string(ptype, pvalue);
  make_cleanup(xfree, msg);
  if (msg == nullptr) {
    // Computing the message failed: its error is the one pending now.
    printf_filtered(_("An error occurred in a Python command\nand then another occurred "
                      "computing the error message.\n"));
    kvtpy_print_stack();
  }
  // An exception of the kvtpy_kvterror_exc kind is an ordinary command error: the user sees its
  // message alone, with no Python stack. Any other exception gets the stack printed and then a
  // general error that quotes the message.
  if (msg != nullptr && *msg != '\0' &&
      PyErr_GivenExceptionMatches(ptype, kvtpy_kvterror_exc)) {
    Py_XDECREF(ptype);
    Py_XDECREF(pvalue);
    Py_XDECREF(ptraceback);
    error("%s", msg);
  }
  // The error must be pending again for kvtpy_print_stack to have something to print; the restore
  // also gives the three references away, so none is dropped here.
  PyErr_Restore(ptype, pvalue, ptraceback);
  kvtpy_print_stack();
  if (msg != nullptr && *msg != '\0')
    error(_("Error occurred in Python command: %s"), msg);
  error(_("Error occurred in Python command."));
}

// The completions OBJ's complete method gives, inside Python: its
// references are all dropped before the caller leaves Python.
static char **complete_from_python(PyObject *obj, cmd_list_element *command, char *text,
                                   char *word) {
  char **result = nullptr;
  if (!PyObject_HasAttr(obj, complete_cst))
    return nullptr;
  py_ref textobj(host_string_to_python_string(text));
  py_ref wordobj(host_string_to_python_string(word));
  if (!textobj || !wordobj) {
    PyErr_Clear();
    error(_("Could not convert argument to Python string."));
  }
  py_ref answer(
      PyObject_CallMethodObjArgs(obj, complete_cst, textobj.get(), wordobj.get(), nullptr));
  if (!answer) {
    PyErr_Clear();
  } else if (PySequence_Check(answer.get())) {
    Py_ssize_t len = PySequence_Size(answer.get());
    if (len < 0) {
      PyErr_Clear();
    } else {
      // One more slot than there are items, so the closing null fits even when every item is kept.
      // An empty sequence gives an empty array, not null.
      result = static_cast<char **>(xcalloc(len + 1, sizeof(char *)));
      int out = 0;
      for (Py_ssize_t i = 0; i < len; ++i) {
        py_ref elt(PySequence_GetItem(answer.get(), i));
        // Items that are not strings, or cannot be fetched or converted, are left out without
        // failing the completion. out advances only for kept items, so ["a", 3, "b"] gives "a",
        // "b" and the closing null with no gap.
        if (!elt || !kvtpy_is_string(elt.get())) {
          PyErr_Clear();
          continue;
        }
        char *item = python_string_to_host_string(elt.get());
        if (item == nullptr) {
          PyErr_Clear();
          continue;
        }
        result[out++] = item;
      }
      result[out] = nullptr;
    }
  } else if (PyLong_Check(answer.get())) {
    // -1 is both a possible value and the error mark, hence the PyErr_Occurred test. Integers
    // outside 0 to 4 give no completions.
    long value = PyLong_AsLong(answer.get());
    if (value == -1 && PyErr_Occurred())
      PyErr_Clear();
    else if (value >= 0 && value < n_completers)
      result = completers[value](command, text, word);
  }
  return result;
}

// Installed only when the constructor was left with completer_class -1; otherwise the registry
// calls one of the built-in completers directly.
static char **cmdpy_completer(cmd_list_element *command, char *text, char *word) {
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  PyObject *obj = static_cast<PyObject *>(get_cmd_context(command));
  if (obj == nullptr)
    error(_("Invalid invocation of Python command object."));
  char **result = complete_from_python(obj, command, text, word);
  do_cleanups(c);
  return result;
}

static void cmdpy_destroyer(cmd_list_element *self, void *context) {
  cleanup *c = ensure_python_env(get_current_arch(), current_language);
  PyObject *obj = static_cast<PyObject *>(context);
  // Cleared before the reference is dropped, since that may free the object. An object that a
  // script still holds then counts as uninitialised for cmdpy_init.
  cmdpy(obj)->command = nullptr;
  Py_DECREF(obj);
  // The name and documentation go with the element (see the flags set at
  // construction); the prefix name is ours.
  if (!self->running)
    xfree(const_cast<char *>(self->prefixname));
  self->prefixname = nullptr;
  do_cleanups(c);
}

// ---- Construction ----

static int cmdpy_init(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"name", "command_class", "completer_class", "prefix",
                                   nullptr};
  if (cmdpy(self)->command != nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Command object already initialized."));
    return -1;
  }
  const char *name;
  // -1 stands for no built-in completer and leads to cmdpy_completer; a script may also pass it
  // explicitly.
  int cmdtype, completetype = -1;
  PyObject *is_prefix = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "si|iO", const_cast<char **>(keywords), &name,
                                   &cmdtype, &completetype, &is_prefix))
    return -1;
  if (!kvtpy_valid_command_class(cmdtype)) {
    PyErr_SetString(PyExc_RuntimeError, _("Invalid command class argument."));
    return -1;
  }
  if (completetype < -1 || completetype >= n_completers) {
    PyErr_SetString(PyExc_RuntimeError, _("Invalid completion type argument."));
    return -1;
  }
  cmd_list_element **cmd_list;
  char *cmd_name = kvtpy_parse_command_name(name, &cmd_list, &cmdlist);
  if (cmd_name == nullptr)
    return -1;
  char *pfx_name = nullptr;
  if (is_prefix != nullptr) {
    // A negative result means the object's own truth test raised; that exception is left pending
    // for the caller.
    int r = PyObject_IsTrue(is_prefix);
    if (r < 0) {
      xfree(cmd_name);
      return -1;
    }
    if (r) {
      // Every word followed by one blank: "info foo " for "info foo".
      std::string pfx;
      for (const char *p = name; *p;) {
        while (*p == ' ' || *p == '\t')
          ++p;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t')
          ++p;
        pfx.append(start, p);
        pfx += ' ';
      }
      pfx_name = xstrdup(pfx.c_str());
    }
  }
  char *docstring = nullptr;
  if (PyObject_HasAttr(self, kvtpy_doc_cst)) {
    py_ref ds(PyObject_GetAttr(self, kvtpy_doc_cst));
    // A doc attribute that is not a string is passed over in favour of the default text, whereas a
    // string that cannot be converted fails the construction.
    if (ds && kvtpy_is_string(ds.get())) {
      docstring = python_string_to_host_string(ds.get());
      if (docstring == nullptr) {
        xfree(cmd_name);
        xfree(pfx_name);
        return -1;
      }
    }
    PyErr_Clear();
  }
  // Copied to the heap even though it is a constant, because MALLOCED_DOC below makes the element
  // free it.
  if (docstring == nullptr)
    docstring = xstrdup(_("This command is not documented."));
  // This is the registry's reference: it keeps the object alive when the script keeps none.
  // cmdpy_destroyer drops it.
  Py_INCREF(self);
  cmd_list_element *cmd = nullptr;
  // Errors thrown by the registry are caught here and turned into a Python exception, because a
  // tp_init function reports failure by returning -1.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    if (pfx_name != nullptr) {
      // A prefix takes unknown words only if the object has an invoke method to receive them.
      int allow_unknown = PyObject_HasAttr(self, invoke_cst);
      cmd = add_prefix_cmd(cmd_name, static_cast<enum command_class>(cmdtype), nullptr, docstring,
                           &cmdpy(self)->sub_list, pfx_name, allow_unknown, cmd_list);
    } else {
      cmd = add_cmd(cmd_name, static_cast<enum command_class>(cmdtype), nullptr, docstring,
                    cmd_list);
    }
    cmd->flags |= MALLOCED_NAME | MALLOCED_DOC;
    cmd->func = cmdpy_function;
    cmd->destroyer = cmdpy_destroyer;
    cmdpy(self)->command = cmd;
    set_cmd_context(cmd, self);
    // For example, completer_class 1 installs filename_completer, and a complete method on the
    // object is then not called.
    set_cmd_completer(cmd, completetype == -1 ? cmdpy_completer : completers[completetype]);
  });
  if (e.reason < 0) {
    // No element was made, so the strings still belong to this function.
    if (cmd == nullptr) {
      xfree(cmd_name);
      xfree(docstring);
      xfree(pfx_name);
    }
    Py_DECREF(self);
    kvtpy_raise_constructor_error(e);
    return -1;
  }
  return 0;
}

static PyObject *cmdpy_dont_repeat(PyObject *, PyObject *) {
  dont_repeat();
  Py_RETURN_NONE;
}

// ---- string_to_argv ----

PyObject *kvtpy_string_to_argv(PyObject *, PyObject *args) {
  const char *input;
  if (!PyArg_ParseTuple(args, "s", &input))
    return nullptr;
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  // An empty input gives an empty list without calling the splitter.
  if (*input == '\0')
    return list.release();
  char **argv = nullptr;
  if (!kvtpy_try([&] { argv = kvt_buildargv(input); }))
    return nullptr;
  bool ok = true;
  // The first failed conversion ends the loop through ok rather than returning, so that argv is
  // freed on every path.
  for (char **p = argv; ok && p != nullptr && *p != nullptr; ++p) {
    py_ref s(host_string_to_python_string(*p));
    // PyList_Append takes its own reference, so s can drop its one at the end of each round.
    ok = s && PyList_Append(list.get(), s.get()) == 0;
  }
  freeargv(argv);
  if (!ok)
    return nullptr;
  return list.release();
}

// ---- The type ----

static PyMethodDef cmdpy_object_methods[] = {
    {"dont_repeat", cmdpy_dont_repeat, METH_NOARGS,
     "Prevent command repetition when user enters empty line."},
    {nullptr, nullptr, 0, nullptr}};

// PyType_GenericNew gives zeroed memory, so command starts out null; the check for a second
// initialisation in cmdpy_init depends on it.
static PyType_Slot cmdpy_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(cmdpy_init)},
    {Py_tp_doc, const_cast<char *>("KVT command object")},
    {Py_tp_methods, cmdpy_object_methods},
    {0, nullptr}};

// Py_TPFLAGS_BASETYPE lets scripts derive from the type, which is how they supply invoke and
// complete.
static PyType_Spec cmdpy_object_spec = {"kvt.Command", sizeof(cmdpy_object), 0,
                                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                                        cmdpy_object_slots};

// Returns nonzero on success and 0 on failure.
int kvtpy_initialize_commands(PyObject *module) {
  cmdpy_object_type = kvtpy_make_type(&cmdpy_object_spec);
  if (cmdpy_object_type == nullptr)
    return 0;
  static const kvtpy_int_constant constants[] = {
      {"COMMAND_NONE", no_class},
      {"COMMAND_RUNNING", class_run},
      {"COMMAND_DATA", class_vars},
      {"COMMAND_STACK", class_stack},
      {"COMMAND_FILES", class_files},
      {"COMMAND_SUPPORT", class_support},
      {"COMMAND_STATUS", class_info},
      {"COMMAND_BREAKPOINTS", class_breakpoint},
      {"COMMAND_TRACEPOINTS", class_trace},
      {"COMMAND_OBSCURE", class_obscure},
      {"COMMAND_MAINTENANCE", class_maintenance},
      {"COMPLETE_NONE", 0},
      {"COMPLETE_FILENAME", 1},
      {"COMPLETE_LOCATION", 2},
      {"COMPLETE_COMMAND", 3},
      {"COMPLETE_SYMBOL", 4},
  };
  if (!kvtpy_add_int_constants(module, constants))
    return 0;
  // Made once and kept, as every attribute test and method call above uses them. They come before
  // the type is added to the module, so no command can be created without them.
  invoke_cst = PyUnicode_InternFromString("invoke");
  complete_cst = PyUnicode_InternFromString("complete");
  return invoke_cst != nullptr && complete_cst != nullptr &&
         kvtpy_add_type(module, "Command", cmdpy_object_type);
}
