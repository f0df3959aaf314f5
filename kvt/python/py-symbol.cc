// kvt.Symbol: the debug symbols of the program, tied to the object file of
// their symbol table, and the module's lookup_symbol.
#include "kvt/python/python-internal.h"

#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"

namespace {

// A Python handle on a symbol that it points to but does not own. The sym pointer is set once, by
// symbol_to_symbol_object, and becomes null when the object file of its symbol table goes away.
// The link member puts the object on that file's chain, which is how the cleanup finds it.
struct symbol_object {
  PyObject_HEAD
  symbol *sym;
  kvtpy_objfile_link link;
};

} // namespace

// Filled in by kvtpy_initialize_symbols. Making a Symbol dereferences it, so no symbol can be
// wrapped before that call has succeeded.
PyTypeObject *symbol_object_type;
// Selects the per-file data slot used for the chain of Symbol objects. Linking and unlinking must
// use the same key, so it has to be registered before the first Symbol is made.
static const struct objfile_data *sympy_objfile_data_key;

static symbol_object *sympy(PyObject *o) { return reinterpret_cast<symbol_object *>(o); }

// Returns a new reference, or null with the allocation's Python error set. Every call makes a
// separate object, and the type has no comparison slot, so two wrappers of the same symbol compare
// unequal in Python.
PyObject *symbol_to_symbol_object(symbol *sym) {
  PyObject *o = symbol_object_type->tp_alloc(symbol_object_type, 0);
  if (o == nullptr)
    return nullptr;
  sympy(o)->sym = sym;
  // A symbol without a symbol table has no object file to follow, so it is linked with a null
  // owner.
  objfile *owner = SYMBOL_SYMTAB(sym) != nullptr ? SYMBOL_SYMTAB(sym)->objfile : nullptr;
  kvtpy_link_to_objfile(&sympy(o)->link, o, owner, sympy_objfile_data_key);
  return o;
}

// Null means either that the object is not a kvt.Symbol or that its symbol was invalidated.
// Neither case sets a Python error, so the caller has to raise its own.
symbol *symbol_object_to_symbol(PyObject *object) {
  if (!PyObject_TypeCheck(object, symbol_object_type))
    return nullptr;
  return sympy(object)->sym;
}

static void sympy_dealloc(PyObject *o) {
  // Unlinking comes before the memory is released. An object freed while still on a chain would
  // leave the later invalidation walking through dead memory.
  kvtpy_unlink_from_objfile(&sympy(o)->link, sympy_objfile_data_key);
  sympy(o)->sym = nullptr;
  kvtpy_free_object(o);
}

// Only the pointer is cleared. The Python object lives on for as long as scripts hold it, and its
// getters then raise through valid_symbol.
static void invalidate_symbol(PyObject *o) { sympy(o)->sym = nullptr; }

// Cleanup for one object file, where datum is its chain of Symbol objects. Clearing them here
// keeps a script from reaching symbols that went with the file.
static void del_objfile_symbols(objfile *, void *datum) {
  kvtpy_invalidate_objfile_chain(datum, invalidate_symbol);
}

// Entry check of the getters. When it returns null the RuntimeError is already set, so the getter
// just returns null in turn.
static symbol *valid_symbol(PyObject *self) {
  symbol *s = sympy(self)->sym;
  if (s == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Symbol is invalid."));
  return s;
}

static PyObject *sympy_get_symtab(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return symtab_to_symtab_object(SYMBOL_SYMTAB(s));
}

static PyObject *sympy_get_name(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return host_string_to_python_string(SYMBOL_NATURAL_NAME(s));
}

static PyObject *sympy_get_linkage_name(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return host_string_to_python_string(SYMBOL_LINKAGE_NAME(s));
}

static PyObject *sympy_get_print_name(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return host_string_to_python_string(SYMBOL_PRINT_NAME(s));
}

// Sharing the print_name path means that str() on an invalidated symbol raises as well.
static PyObject *sympy_str(PyObject *self) { return sympy_get_print_name(self, nullptr); }

static PyObject *sympy_get_addr_class(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  // The number can be compared with the SYMBOL_LOC_ constants that kvtpy_initialize_symbols adds
  // to the module.
  return PyLong_FromLong(SYMBOL_CLASS(s));
}

static PyObject *sympy_is_argument(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return PyBool_FromLong(SYMBOL_IS_ARGUMENT(s));
}

static PyObject *sympy_is_constant(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  unsigned c = SYMBOL_CLASS(s);
  return PyBool_FromLong(c == LOC_CONST || c == LOC_CONST_BYTES);
}

static PyObject *sympy_is_function(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  return PyBool_FromLong(SYMBOL_CLASS(s) == LOC_BLOCK);
}

static PyObject *sympy_is_variable(PyObject *self, void *) {
  symbol *s = valid_symbol(self);
  if (s == nullptr)
    return nullptr;
  unsigned c = SYMBOL_CLASS(s);
  // Arguments are excluded explicitly because they can share a storage class with locals. An
  // argument with class LOC_REGISTER is reported by is_argument and must not be reported here too.
  return PyBool_FromLong(!SYMBOL_IS_ARGUMENT(s) &&
                         (c == LOC_LOCAL || c == LOC_REGISTER || c == LOC_STATIC ||
                          c == LOC_COMPUTED || c == LOC_OPTIMIZED_OUT));
}

// Returns a pair: the Symbol or None, then whether the name was found as a field of the current
// "this" object. An unknown name is therefore not an error. Without a block argument the search
// starts from the selected frame's block.
PyObject *kvtpy_lookup_symbol(PyObject *, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"name", "block", "domain", nullptr};
  const char *name;
  PyObject *block_obj = nullptr;
  int domain = VAR_DOMAIN;
  // With "O!" the parser itself rejects a block argument of another type, and that includes None.
  if (!PyArg_ParseTupleAndKeywords(args, kw, "s|O!i", const_cast<char **>(keywords), &name,
                                   block_object_type, &block_obj, &domain))
    return nullptr;
  const block *b = nullptr;
  if (block_obj != nullptr) {
    b = block_object_to_block(block_obj);
  } else if (!kvtpy_try([&] {
               // Reached only when no block was passed, so a call with an explicit block needs no
               // frame. The try wrapper turns a debugger error into a Python exception, which lets
               // the code below simply return null.
               frame_record *f = get_selected_frame(_("No frame selected."));
               b = get_frame_block(f, nullptr);
             })) {
    return nullptr;
  }
  symbol *sym = nullptr;
  int is_a_field_of_this = 0;
  if (!kvtpy_try([&] {
        sym = lookup_symbol(name, b, static_cast<domain_enum>(domain), &is_a_field_of_this);
      }))
    return nullptr;
  py_ref sym_obj;
  if (sym != nullptr) {
    sym_obj.reset(symbol_to_symbol_object(sym));
    if (!sym_obj)
      return nullptr;
  } else {
    // The py_ref gives up one reference when it goes out of scope, so None must be given one
    // first.
    Py_INCREF(Py_None);
    sym_obj.reset(Py_None);
  }
  // "O" takes its own references. The pair survives the release of sym_obj, and the two booleans
  // need no increment here.
  return Py_BuildValue("(OO)", sym_obj.get(), is_a_field_of_this ? Py_True : Py_False);
}

// ---- The type ----

static PyGetSetDef symbol_object_getset[] = {
    {"symtab", sympy_get_symtab, nullptr, "Symbol table in which the symbol appears.", nullptr},
    {"name", sympy_get_name, nullptr, "Name of the symbol, as it appears in the source code.",
     nullptr},
    {"linkage_name", sympy_get_linkage_name, nullptr,
     "Name of the symbol, as used by the linker (i.e., may be mangled).", nullptr},
    {"print_name", sympy_get_print_name, nullptr,
     "Name of the symbol in a form suitable for output.\nThis is either name or linkage_name, "
     "depending on whether the user asked KVT\nto display demangled or mangled names.",
     nullptr},
    {"addr_class", sympy_get_addr_class, nullptr, "Address class of the symbol.", nullptr},
    {"is_argument", sympy_is_argument, nullptr, "True if the symbol is an argument of a function.",
     nullptr},
    {"is_constant", sympy_is_constant, nullptr, "True if the symbol is a constant.", nullptr},
    {"is_function", sympy_is_function, nullptr, "True if the symbol is a function or method.",
     nullptr},
    {"is_variable", sympy_is_variable, nullptr, "True if the symbol is a variable.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot symbol_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(sympy_dealloc)},
    {Py_tp_str, reinterpret_cast<void *>(sympy_str)},
    {Py_tp_doc, const_cast<char *>("KVT symbol object")},
    {Py_tp_getset, symbol_object_getset},
    {0, nullptr}};

// Scripts cannot call kvt.Symbol() themselves, so they do not get a Symbol whose sym and link were
// never set.
static PyType_Spec symbol_object_spec = {"kvt.Symbol", sizeof(symbol_object), 0,
                                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                         symbol_object_slots};

// Has to run before any Symbol is linked, since the key it stores is passed to each link and
// unlink call.
void kvtpy_register_symbol_hooks(void) {
  sympy_objfile_data_key = register_objfile_data_with_cleanup(nullptr, del_objfile_symbols);
}

// Returns 0 on failure, unlike the CPython convention of -1.
int kvtpy_initialize_symbols(PyObject *module) {
  symbol_object_type = kvtpy_make_type(&symbol_object_spec);
  if (symbol_object_type == nullptr)
    return 0;
  static const kvtpy_int_constant constants[] = {
      {"SYMBOL_LOC_UNDEF", LOC_UNDEF},
      {"SYMBOL_LOC_CONST", LOC_CONST},
      {"SYMBOL_LOC_STATIC", LOC_STATIC},
      {"SYMBOL_LOC_REGISTER", LOC_REGISTER},
      {"SYMBOL_LOC_ARG", LOC_ARG},
      {"SYMBOL_LOC_REF_ARG", LOC_REF_ARG},
      {"SYMBOL_LOC_LOCAL", LOC_LOCAL},
      {"SYMBOL_LOC_TYPEDEF", LOC_TYPEDEF},
      {"SYMBOL_LOC_LABEL", LOC_LABEL},
      {"SYMBOL_LOC_BLOCK", LOC_BLOCK},
      {"SYMBOL_LOC_CONST_BYTES", LOC_CONST_BYTES},
      {"SYMBOL_LOC_UNRESOLVED", LOC_UNRESOLVED},
      {"SYMBOL_LOC_OPTIMIZED_OUT", LOC_OPTIMIZED_OUT},
      {"SYMBOL_LOC_COMPUTED", LOC_COMPUTED},
      {"SYMBOL_LOC_REGPARM_ADDR", LOC_REGPARM_ADDR},
      {"SYMBOL_UNDEF_DOMAIN", UNDEF_DOMAIN},
      {"SYMBOL_VAR_DOMAIN", VAR_DOMAIN},
      {"SYMBOL_STRUCT_DOMAIN", STRUCT_DOMAIN},
      {"SYMBOL_LABEL_DOMAIN", LABEL_DOMAIN},
      {"SYMBOL_VARIABLES_DOMAIN", VARIABLES_DOMAIN},
      {"SYMBOL_FUNCTIONS_DOMAIN", FUNCTIONS_DOMAIN},
      {"SYMBOL_TYPES_DOMAIN", TYPES_DOMAIN},
  };
  if (!kvtpy_add_int_constants(module, constants))
    return 0;
  return kvtpy_add_type(module, "Symbol", symbol_object_type);
}
