// kvt.Parameter: settings written in Python, a "set" and a "show" command
// whose storage is a field of the Python object, so that the user's "set"
// and Python's assignments change the same value.
#include "kvt/python/python-internal.h"

#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/utils.h"

namespace {

// Holds one setting's storage, and the object's type field tells which member is live. A string or
// filename setting uses stringval, a heap string that is freed when replaced. An enumeration uses
// cstringval, which only borrows an item of the object's enumeration and must not be freed.
union parmpy_variable {
  int intval;
  unsigned int uintval;
  enum auto_boolean autoboolval;
  char *stringval;
  const char *cstringval;
};

// PyObject_HEAD has to stay first, since parmpy() gets from a PyObject pointer to this struct by a
// plain cast.
struct parmpy_object {
  PyObject_HEAD
  enum var_types type;
  // The set and show commands are registered with the address of a member of this union, so a
  // change from the command line shows up in Python without any copying.
  parmpy_variable value;
  // For an enumeration: the items, ending in null; VALUE points to one.
  char **enumeration;
};

} // namespace

static PyTypeObject *parmpy_object_type;
static PyObject *set_doc_cst;
static PyObject *show_doc_cst;

static parmpy_object *parmpy(PyObject *o) { return reinterpret_cast<parmpy_object *>(o); }

// The type check comes first because PyUnicode_CompareWithASCIIString may only be given a str.
static bool is_value_name(PyObject *name) {
  return PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "value") == 0;
}

// Handling "value" before the generic lookup means that an attribute of that name on a subclass or
// instance is not consulted.
static PyObject *get_attr(PyObject *self, PyObject *name) {
  if (is_value_name(name))
    return kvtpy_parameter_value(parmpy(self)->type, &parmpy(self)->value);
  return PyObject_GenericGetAttr(self, name);
}

// Sets a RuntimeError and returns the -1 that Python's int-returning slots use for failure, so
// callers can write "return refuse(...)".
static int refuse(const char *message) {
  PyErr_SetString(PyExc_RuntimeError, message);
  return -1;
}

// Checks VALUE against the setting's type and stores it in the matching union member. Each case
// validates before it writes, so a refused assignment leaves the old value in place.
static int set_parameter_value(parmpy_object *self, PyObject *value) {
  long l;
  switch (self->type) {
  case var_string:
  case var_string_noescape:
  case var_optional_filename:
  case var_filename: {
    // None gets past this test for every type in this group but var_filename. It is then stored as
    // an empty string for var_optional_filename and as a null pointer for the two string types.
    if (!kvtpy_is_string(value) && (self->type == var_filename || value != Py_None))
      return refuse(_("String required for filename."));
    char *s = nullptr;
    if (value == Py_None) {
      if (self->type == var_optional_filename)
        s = xstrdup("");
    } else {
      s = python_string_to_host_string(value);
      if (s == nullptr)
        return -1;
    }
    // The old string is released only once the new one exists, so a failed conversion above keeps
    // the old value usable.
    xfree(self->value.stringval);
    self->value.stringval = s;
    return 0;
  }
  case var_enum: {
    if (!kvtpy_is_string(value))
      return refuse(_("ENUM arguments must be a string."));
    char *str = python_string_to_host_string(value);
    if (str == nullptr)
      return -1;
    for (int i = 0; self->enumeration[i] != nullptr; ++i)
      if (strcmp(self->enumeration[i], str) == 0) {
        // Stores the pointer to the setting's own item rather than STR, which is a temporary copy
        // freed on the next line.
        self->value.cstringval = self->enumeration[i];
        xfree(str);
        return 0;
      }
    xfree(str);
    return refuse(_("The value must be member of an enumeration."));
  }
  case var_boolean:
    if (!PyBool_Check(value))
      return refuse(_("A boolean argument is required."));
    // PyBool_Check leaves only the singletons True and False, so comparing pointers gives exactly
    // 1 or 0.
    self->value.intval = value == Py_True;
    return 0;
  case var_auto_boolean:
    if (!PyBool_Check(value) && value != Py_None)
      return refuse(_("A boolean or None is required"));
    self->value.autoboolval = value == Py_True    ? AUTO_BOOLEAN_TRUE
                              : value == Py_False ? AUTO_BOOLEAN_FALSE
                                                  : AUTO_BOOLEAN_AUTO;
    return 0;
  case var_integer:
  case var_zinteger:
  case var_uinteger:
    // An int beyond the 32-bit range takes the path of a long.
    if (!kvtpy_is_small_int(value, &l))
      return refuse(_("The value must be integer."));
    if (self->type == var_uinteger) {
      if (l < 0)
        return refuse(_("Range exceeded."));
      // Zero stands for "unlimited" and is stored as the largest value: 0 becomes UINT_MAX, while
      // 5 stays 5.
      self->value.uintval = l == 0 ? UINT_MAX : static_cast<unsigned int>(l);
    } else if (self->type == var_integer) {
      // Here too 0 is replaced, by INT_MAX; a negative number such as -1 is kept. Only
      // var_zinteger, below, stores 0 as it is.
      self->value.intval = l == 0 ? INT_MAX : static_cast<int>(l);
    } else {
      self->value.intval = static_cast<int>(l);
    }
    return 0;
  default:
    return refuse(_("Unhandled type in parameter value."));
  }
}

static int set_attr(PyObject *self, PyObject *name, PyObject *value) {
  if (is_value_name(name)) {
    // Python calls this slot with a null value for "del p.value", which must be turned away before
    // the type checks look at the object.
    if (value == nullptr)
      return refuse(_("Cannot delete a parameter's value."));
    return set_parameter_value(parmpy(self), value);
  }
  return PyObject_GenericSetAttr(self, name, value);
}

// The object's documentation attribute ATTR as a host string, or the
// default text.
static char *get_doc_string(PyObject *self, PyObject *attr) {
  // Stays null if the attribute is absent, isn't a string or can't be converted, and the default
  // text is then copied. Either way the caller gets a heap string that it must free.
  char *result = nullptr;
  if (PyObject_HasAttr(self, attr)) {
    py_ref ds(PyObject_GetAttr(self, attr));
    if (ds && kvtpy_is_string(ds.get())) {
      result = python_string_to_host_string(ds.get());
      if (result == nullptr)
        kvtpy_print_stack();
    }
    // Drops an error left by a failed attribute read; otherwise the constructor could report
    // success with an exception still pending.
    PyErr_Clear();
  }
  return result != nullptr ? result : xstrdup(_("This command is not documented."));
}

// Stops at the first null, so it also handles an array that was only partly filled.
static void free_enumeration(char **e) {
  if (e == nullptr)
    return;
  for (char **p = e; *p != nullptr; ++p)
    xfree(*p);
  xfree(e);
}

// The items of an enumeration argument, or null with the error set.
static char **compute_enum_values(PyObject *enum_values) {
  // A str is a sequence too: "abc" yields the items "a", "b" and "c".
  if (!PySequence_Check(enum_values)) {
    PyErr_SetString(PyExc_RuntimeError, _("The enumeration is not a sequence."));
    return nullptr;
  }
  Py_ssize_t size = PySequence_Size(enum_values);
  if (size < 0)
    return nullptr;
  if (size == 0) {
    PyErr_SetString(PyExc_RuntimeError, _("The enumeration is empty."));
    return nullptr;
  }
  // The extra zeroed slot is the terminator. With three items there are four slots, and if
  // converting the second fails, slot 1 is still null and free_enumeration releases just the
  // first.
  char **items = static_cast<char **>(xcalloc(size + 1, sizeof(char *)));
  for (Py_ssize_t i = 0; i < size; ++i) {
    py_ref item(PySequence_GetItem(enum_values, i));
    if (!item) {
      free_enumeration(items);
      return nullptr;
    }
    if (!kvtpy_is_string(item.get())) {
      free_enumeration(items);
      PyErr_SetString(PyExc_RuntimeError, _("The enumeration item not a string."));
      return nullptr;
    }
    items[i] = python_string_to_host_string(item.get());
    if (items[i] == nullptr) {
      free_enumeration(items);
      return nullptr;
    }
  }
  return items;
}

// The element of LIST called NAME, made just now by the setting's
// registration, marked as owning its allocated documentation; NAME
// itself, when the element uses it, too.
static cmd_list_element *own_setting(cmd_list_element *list, const char *name) {
  for (cmd_list_element *c = list; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0) {
      c->flags |= MALLOCED_DOC;
      // Compares pointers, not text: it asks whether the element holds this very allocation, in
      // which case the element becomes its owner.
      if (c->name == name)
        c->flags |= MALLOCED_NAME;
      return c;
    }
  return nullptr;
}

// Registers the set and show pair for TYPE, handing over the address of the union member that
// set_parameter_value writes for the same type. The two switches must agree on that member.
static void add_setshow_generic(enum var_types type, enum command_class cmdclass,
                                const char *name, parmpy_object *self, const char *set_doc,
                                const char *show_doc, const char *help_doc,
                                cmd_list_element **set_list, cmd_list_element **show_list) {
  parmpy_variable *v = &self->value;
  switch (type) {
  case var_boolean:
    add_setshow_boolean_cmd(name, cmdclass, &v->intval, set_doc, show_doc, help_doc, nullptr,
                            nullptr, set_list, show_list);
    break;
  case var_auto_boolean:
    add_setshow_auto_boolean_cmd(name, cmdclass, &v->autoboolval, set_doc, show_doc, help_doc,
                                 nullptr, nullptr, set_list, show_list);
    break;
  case var_uinteger:
    add_setshow_uinteger_cmd(name, cmdclass, &v->uintval, set_doc, show_doc, help_doc, nullptr,
                             nullptr, set_list, show_list);
    break;
  case var_integer:
    add_setshow_integer_cmd(name, cmdclass, &v->intval, set_doc, show_doc, help_doc, nullptr,
                            nullptr, set_list, show_list);
    break;
  case var_string:
    add_setshow_string_cmd(name, cmdclass, &v->stringval, set_doc, show_doc, help_doc, nullptr,
                           nullptr, set_list, show_list);
    break;
  case var_string_noescape:
    add_setshow_string_noescape_cmd(name, cmdclass, &v->stringval, set_doc, show_doc, help_doc,
                                    nullptr, nullptr, set_list, show_list);
    break;
  case var_optional_filename:
    add_setshow_optional_filename_cmd(name, cmdclass, &v->stringval, set_doc, show_doc,
                                      help_doc, nullptr, nullptr, set_list, show_list);
    break;
  case var_filename:
    add_setshow_filename_cmd(name, cmdclass, &v->stringval, set_doc, show_doc, help_doc, nullptr,
                             nullptr, set_list, show_list);
    break;
  case var_zinteger:
    add_setshow_zinteger_cmd(name, cmdclass, &v->intval, set_doc, show_doc, help_doc, nullptr,
                             nullptr, set_list, show_list);
    break;
  case var_enum:
    add_setshow_enum_cmd(name, cmdclass, self->enumeration, &v->cstringval, set_doc, show_doc,
                         help_doc, nullptr, nullptr, set_list, show_list);
    // The value was zeroed before registration, so the first item becomes the initial choice. It
    // exists because compute_enum_values rejects an empty sequence.
    v->cstringval = self->enumeration[0];
    break;
  default:
    break;
  }
}

// Validates all arguments and resolves both command lists before touching the object, then fills
// it in and registers the commands.
static int parmpy_init(PyObject *self_obj, PyObject *args, PyObject *kw) {
  parmpy_object *self = parmpy(self_obj);
  if (kw != nullptr && PyDict_Size(kw) > 0) {
    PyErr_SetString(PyExc_TypeError, _("kvt.Parameter takes no keyword arguments"));
    return -1;
  }
  const char *name;
  int cmdtype, parmclass;
  PyObject *enum_values = nullptr;
  if (!PyArg_ParseTuple(args, "sii|O", &name, &cmdtype, &parmclass, &enum_values))
    return -1;
  if (!kvtpy_valid_command_class(cmdtype))
    return refuse(_("Invalid command class argument."));
  // Relies on the order of enum var_types: whatever is declared between var_boolean and
  // var_zinteger passes, and var_enum is tested by itself.
  if ((parmclass < var_boolean || parmclass > var_zinteger) && parmclass != var_enum)
    return refuse(_("Invalid parameter class argument."));
  if (enum_values != nullptr && parmclass != var_enum)
    return refuse(_("Only PARAM_ENUM accepts a fourth argument."));
  char **enumeration = nullptr;
  if (parmclass == var_enum) {
    if (enum_values == nullptr)
      return refuse(_("An enumeration is required for PARAM_ENUM."));
    // Until it is stored in the object, this array belongs to this function, so each early return
    // below has to free it.
    enumeration = compute_enum_values(enum_values);
    if (enumeration == nullptr)
      return -1;
  }
  cmd_list_element **set_list, **show_list;
  char *set_word = kvtpy_parse_command_name(name, &set_list, &setlist);
  if (set_word == nullptr) {
    free_enumeration(enumeration);
    return -1;
  }
  // The first parse is needed only for set_list; the word from the second parse serves as the name
  // of both commands.
  xfree(set_word);
  char *cmd_name = kvtpy_parse_command_name(name, &show_list, &showlist);
  if (cmd_name == nullptr) {
    free_enumeration(enumeration);
    return -1;
  }
  // PyType_GenericNew zeroes the object, so on a first initialization this pointer is null and
  // nothing is freed.
  free_enumeration(self->enumeration);
  // Must be set before add_setshow_generic runs, which reads the enumeration from the object.
  self->enumeration = enumeration;
  self->type = static_cast<enum var_types>(parmclass);
  memset(&self->value, 0, sizeof(self->value));
  char *set_doc = get_doc_string(self_obj, set_doc_cst);
  char *show_doc = get_doc_string(self_obj, show_doc_cst);
  char *doc = get_doc_string(self_obj, kvtpy_doc_cst);
  // The registry's settings point into the object: it lives for the run.
  Py_INCREF(self_obj);
  // A debugger error is caught here, so that it becomes a Python exception instead of unwinding
  // through the interpreter's frames.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    add_setshow_generic(self->type, static_cast<enum command_class>(cmdtype), cmd_name, self,
                        set_doc, show_doc, doc, set_list, show_list);
  });
  // The registry keeps copies of the texts, and the name.
  xfree(set_doc);
  xfree(show_doc);
  xfree(doc);
  if (e.reason < 0) {
    xfree(cmd_name);
    Py_DECREF(self_obj);
    kvtpy_raise_constructor_error(e);
    return -1;
  }
  // The two commands own their texts and a name each, so that a parameter
  // made again under the same name (a script sourced twice) frees the
  // ones it replaces.
  cmd_list_element *set_cmd = own_setting(*set_list, cmd_name);
  cmd_list_element *show_cmd = own_setting(*show_list, cmd_name);
  if (show_cmd != nullptr && set_cmd != nullptr) {
    // Both commands were registered with the same cmd_name. The set command keeps that allocation
    // and the show command gets its own copy, so the name isn't freed twice.
    show_cmd->name = xstrdup(cmd_name);
    show_cmd->flags |= MALLOCED_NAME;
  }
  return 0;
}

static PyType_Slot parmpy_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(parmpy_init)},
    {Py_tp_getattro, reinterpret_cast<void *>(get_attr)},
    {Py_tp_setattro, reinterpret_cast<void *>(set_attr)},
    {Py_tp_doc, const_cast<char *>("KVT parameter object")},
    {0, nullptr}};

// Py_TPFLAGS_BASETYPE lets scripts subclass the type, and set_doc and show_doc can then be plain
// class attributes, since get_doc_string uses ordinary attribute lookup.
static PyType_Spec parmpy_object_spec = {"kvt.Parameter", sizeof(parmpy_object), 0,
                                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                                         parmpy_object_slots};

// Returns 0 on failure, the reverse of the -1 convention used by the slots above.
int kvtpy_initialize_parameters(PyObject *module) {
  parmpy_object_type = kvtpy_make_type(&parmpy_object_spec);
  if (parmpy_object_type == nullptr)
    return 0;
  set_doc_cst = PyUnicode_InternFromString("set_doc");
  show_doc_cst = PyUnicode_InternFromString("show_doc");
  if (set_doc_cst == nullptr || show_doc_cst == nullptr)
    return 0;
  // Scripts pass these numbers back as the constructor's third argument. A new kind needs an entry
  // here, a case in both set_parameter_value and add_setshow_generic, and a place within the
  // constructor's range check.
  static const kvtpy_int_constant constants[] = {
      {"PARAM_BOOLEAN", var_boolean},
      {"PARAM_AUTO_BOOLEAN", var_auto_boolean},
      {"PARAM_UINTEGER", var_uinteger},
      {"PARAM_INTEGER", var_integer},
      {"PARAM_STRING", var_string},
      {"PARAM_STRING_NOESCAPE", var_string_noescape},
      {"PARAM_OPTIONAL_FILENAME", var_optional_filename},
      {"PARAM_FILENAME", var_filename},
      {"PARAM_ZINTEGER", var_zinteger},
      {"PARAM_ENUM", var_enum},
  };
  if (!kvtpy_add_int_constants(module, constants))
    return 0;
  return kvtpy_add_type(module, "Parameter", parmpy_object_type);
}
