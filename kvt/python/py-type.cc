// kvt.Type and kvt.Field: debugger types seen from Python, their fields,
// derived types, template arguments and structural comparison; and the
// module function "lookup_type".  A Type whose type belongs to an object
// file switches to a deep copy when that file goes.
#include "kvt/python/python-internal.h"

#include <structmember.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kvt/cp/cp-support.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"
#include "libmerrow/hashtab.h"

// Both types stay null until kvtpy_initialize_types has made them. type_to_type_object and
// field_new allocate from them and so cannot run earlier.
PyTypeObject *type_object_type;
static PyTypeObject *field_object_type;

// A Python handle on a debugger type, which it does not own. The prev and next pointers join the
// handles whose types share an owner. They hold no references, so typy_dealloc must take an object
// out of its chain before its memory goes. At the head of a chain prev is null, and an object on
// no chain has both null.
struct type_object {
  PyObject_HEAD
  type *t;
  type_object *prev;
  type_object *next;
};

// What a script can read from a field lives in dict. convert_field stores the values as ordinary
// attributes, and the __dictoffset__ member further down tells Python to keep them in this slot.
struct field_object {
  PyObject_HEAD
  PyObject *dict;
};

// The chain of Type objects of each object file, headed in the file's data
// slot.
static const struct objfile_data *typy_objfile_data_key;

// Null when the file has no Type objects on its chain.
static type_object *chain_head(objfile *o) {
  return static_cast<type_object *>(objfile_data(o, typy_objfile_data_key));
}

static void set_chain_head(objfile *o, type_object *head) {
  set_objfile_data(o, typy_objfile_data_key, head);
}

// Null stands for a type owned by an architecture. The flag has to be tested first, because the
// owner's objfile member is meaningful only when it is set.
static objfile *typy_owner(type *t) { return TYPE_OBJFILE_OWNED(t) ? TYPE_OWNER(t).objfile : nullptr; }

// The Type objects of types owned by an architecture.  Most lead to no
// object file; one made on the fly from a file's types (a member pointer
// into the file's class) does, and is copied when that file goes.
static type_object *arch_type_objects;

// Writes all three fields, since PyObject_New leaves them uninitialised. The chain is chosen from
// the owner of t, and typy_dealloc chooses it again in the same way. So while an object is linked,
// its type may be replaced only by one with the same owner. A null type goes on no chain.
static void set_type(type_object *obj, type *t) {
  obj->t = t;
  obj->prev = nullptr;
  obj->next = nullptr;
  objfile *o = t ? typy_owner(t) : nullptr;
  if (t == nullptr)
    return;
  // New objects go in at the head. Adding C to the chain A, B sets C's next to A and A's prev to
  // C, then moves the head to C.
  type_object *head = o ? chain_head(o) : arch_type_objects;
  obj->next = head;
  if (head)
    head->prev = obj;
  if (o)
    set_chain_head(o, obj);
  else
    arch_type_objects = obj;
}

static void typy_dealloc(PyObject *o) {
  type_object *obj = reinterpret_cast<type_object *>(o);
  // An object with a predecessor is simply bypassed. Without one it is either a head, and then the
  // head must move to next, or it is on no chain. Comparing with the stored head tells the two
  // apart, so an object detached by save_objfile_types leaves the heads untouched.
  if (obj->prev)
    obj->prev->next = obj->next;
  else if (obj->t && typy_owner(obj->t) && chain_head(typy_owner(obj->t)) == obj)
    set_chain_head(typy_owner(obj->t), obj->next);
  else if (arch_type_objects == obj)
    arch_type_objects = obj->next;
  if (obj->next)
    obj->next->prev = obj->prev;
  kvtpy_free_object(o);
}

void kvtpy_preserve_type_objects(objfile *o, htab *copied_types) {
  // Only the type pointer changes. The copy belongs to an architecture like the type it replaces,
  // so the object keeps its place and its links. The caller's table serves the whole walk. Every t
  // here is non-null, because set_type does not link null types.
  for (type_object *obj = arch_type_objects; obj; obj = obj->next)
    if (type_reaches_objfile(obj->t, o))
      obj->t = copy_type_recursive(o, obj->t, copied_types);
}

// The object file O is about to go: every Type of its chain takes a deep
// copy owned by the architecture and leaves the chain.
static void save_objfile_types(objfile *o, void *datum) {
  if (!kvtpy_running())
    return;
  // Enters the Python environment for the file's architecture. The do_cleanups call at the end
  // leaves it again, so a return added in between would skip that.
  cleanup *c = ensure_python_env(get_objfile_arch(o), current_language);
  htab *copied = create_copied_types_hash(o);
  type_object *obj = static_cast<type_object *>(datum);
  // The head has already been taken from datum. Emptying the slot keeps the file from leading to
  // objects whose types no longer belong to it.
  set_chain_head(o, nullptr);
  while (obj) {
    // Read before next is cleared below, or the walk would end after the first object.
    type_object *next = obj->next;
    // Starting from an empty table gives each Type its own copy, sharing nothing with the copies
    // made for earlier objects.
    htab_empty(copied);
    obj->t = copy_type_recursive(o, obj->t, copied);
    // With both links null, and with a type that no longer has an owning file, typy_dealloc later
    // finds nothing to unlink for this object.
    obj->next = nullptr;
    obj->prev = nullptr;
    obj = next;
  }
  htab_delete(copied);
  do_cleanups(c);
}

// Returns a new reference, or null with an error set when allocation fails. The same type wrapped
// twice gives two Python objects, so scripts must compare with == and not with "is".
PyObject *type_to_type_object(type *t) {
  type_object *obj = PyObject_New(type_object, type_object_type);
  if (obj)
    set_type(obj, t);
  return reinterpret_cast<PyObject *>(obj);
}

// Null means that the object is not a kvt.Type or that it holds no type. No Python error is set.
type *type_object_to_type(PyObject *o) {
  if (!PyObject_TypeCheck(o, type_object_type))
    return nullptr;
  return reinterpret_cast<type_object *>(o)->t;
}

static type *typy(PyObject *self) { return reinterpret_cast<type_object *>(self)->t; }

// ---- Fields ----

static void field_dealloc(PyObject *o) {
  field_object *f = reinterpret_cast<field_object *>(o);
  // The dict is null when field_new failed to create it, so the X form is needed.
  Py_XDECREF(f->dict);
  kvtpy_free_object(o);
}

static PyObject *field_new(void) {
  // PyObject_New does not clear the memory, so dict must be assigned before anything can release
  // the object and run field_dealloc.
  field_object *f = PyObject_New(field_object, field_object_type);
  if (f == nullptr)
    return nullptr;
  f->dict = PyDict_New();
  if (f->dict == nullptr) {
    Py_DECREF(f);
    return nullptr;
  }
  return reinterpret_cast<PyObject *>(f);
}

// Takes over the caller's reference to val and drops it whether or not the store succeeds. A null
// val means that the call producing it failed with its error already set. That is why callers can
// pass a constructor call directly and check only this result.
static int set_attr(PyObject *obj, const char *name, PyObject *val) {
  if (val == nullptr)
    return -1;
  int r = PyObject_SetAttrString(obj, name, val);
  Py_DECREF(val);
  return r;
}

static PyObject *convert_field(type *t, int field) {
  // Any early return below drops the partly filled Field through the py_ref, with the Python error
  // left in place.
  py_ref result(field_new());
  if (!result)
    return nullptr;
  PyObject *r = result.get();
  if (TYPE_CODE(t) == TYPE_CODE_ENUM) {
    // An enumerator's value, in all its bits, signed or not as its
    // enumeration; under both names.
    LONGEST v = TYPE_FIELD_BITPOS(t, field);
    // A value with all 64 bits set reads as -1 in a signed enumeration and as 18446744073709551615
    // in an unsigned one. Each pass makes a new number, because set_attr consumes the one it is
    // given.
    for (const char *attr : {"bitpos", "enumval"})
      if (set_attr(r, attr, TYPE_UNSIGNED(t) ? PyLong_FromUnsignedLongLong(ULONGEST(v)) : PyLong_FromLongLong(v)) < 0)
        return nullptr;
  } else if (!field_is_static(&TYPE_FIELD(t, field))) {
    // A static member has no position inside the object, so its Field has no bitpos attribute at
    // all, and reading it raises AttributeError.
    if (set_attr(r, "bitpos", PyLong_FromLongLong(TYPE_FIELD_BITPOS(t, field))) < 0)
      return nullptr;
  }
  // A missing name becomes None. It is incremented because set_attr will drop one reference.
  PyObject *name;
  if (TYPE_FIELD_NAME(t, field))
    name = host_string_to_python_string(TYPE_FIELD_NAME(t, field));
  else {
    name = Py_None;
    Py_INCREF(name);
  }
  if (set_attr(r, "name", name) < 0)
    return nullptr;
  if (set_attr(r, "artificial", PyBool_FromLong(TYPE_FIELD_ARTIFICIAL(t, field))) < 0)
    return nullptr;
  // Base classes take up the first fields of a struct. With two bases and five fields, indexes 0
  // and 1 are bases and 2 to 4 are members.
  int base = TYPE_CODE(t) == TYPE_CODE_STRUCT && field < TYPE_N_BASECLASSES(t);
  if (set_attr(r, "is_base_class", PyBool_FromLong(base)) < 0)
    return nullptr;
  if (set_attr(r, "bitsize", PyLong_FromLong(TYPE_FIELD_BITSIZE(t, field))) < 0)
    return nullptr;
  // Some fields have no type of their own, enumerators for example, and they report None.
  PyObject *ft;
  if (TYPE_FIELD_TYPE(t, field))
    ft = type_to_type_object(TYPE_FIELD_TYPE(t, field));
  else {
    ft = Py_None;
    Py_INCREF(ft);
  }
  if (set_attr(r, "type", ft) < 0)
    return nullptr;
  return result.release();
}

static PyObject *typy_fields(PyObject *self, PyObject *) {
  // Resolving typedefs first makes a typedef of a struct list the struct's members. Only the local
  // pointer changes, so the Type still stands for the typedef.
  type *t = typy(self);
  if (!kvtpy_try([&] { t = check_typedef(t); }))
    return nullptr;
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  for (int i = 0; i < TYPE_NFIELDS(t); ++i) {
    PyObject *f = convert_field(t, i);
    if (f == nullptr)
      return nullptr;
    // PyList_Append takes its own reference, so the local one is dropped before the result is even
    // looked at.
    int r = PyList_Append(list.get(), f);
    Py_DECREF(f);
    if (r < 0)
      return nullptr;
  }
  return list.release();
}

// ---- Attributes ----

static PyObject *typy_get_code(PyObject *self, void *) { return PyLong_FromLong(TYPE_CODE(typy(self))); }

static PyObject *typy_get_tag(PyObject *self, void *) {
  const char *tag = TYPE_TAG_NAME(typy(self));
  if (!tag)
    Py_RETURN_NONE;
  return host_string_to_python_string(tag);
}

static PyObject *typy_get_sizeof(PyObject *self, void *) {
  type *t = typy(self);
  // A typedef reports the size of what it names; errors leave the typedef.
  kvt_catch(uiout, mask_all, [&] { check_typedef(t); });
  return PyLong_FromLong(TYPE_LENGTH(t));
}

// ---- Derived types ----

template <typename F> static PyObject *typy_derive(F &&make) {
  // Calls make at once, so lambdas that capture locals by reference are fine. A debugger error
  // becomes a Python exception and a null return. On success the result gets a Type of its own,
  // chained by its own owner, which need not be the owner of the type it came from.
  type *res = nullptr;
  if (!kvtpy_try([&] { res = make(); }))
    return nullptr;
  return type_to_type_object(res);
}

static PyObject *typy_array(PyObject *self, PyObject *args) {
  // Both bounds are inclusive, and a single argument is the upper bound with 0 below it. So
  // array(3) runs from 0 to 3 and has 4 elements, as does array(2, 5).
  int n1;
  PyObject *n2_obj = nullptr;
  if (!PyArg_ParseTuple(args, "i|O", &n1, &n2_obj))
    return nullptr;
  long n2;
  if (n2_obj) {
    if (!PyLong_Check(n2_obj)) {
      PyErr_SetString(PyExc_RuntimeError, _("Array bound must be an integer"));
      return nullptr;
    }
    n2 = PyLong_AsLong(n2_obj);
    // PyLong_AsLong returns -1 on failure, but -1 is also a possible bound, so only the pending
    // error tells them apart.
    if (PyErr_Occurred())
      return nullptr;
  } else {
    n2 = n1;
    n1 = 0;
  }
  // Since n1 is an int, this test also bounds n2 from below. Together with the INT_MAX test it
  // ensures that the cast to int at the end loses nothing.
  if (n2 < n1) {
    PyErr_SetString(PyExc_ValueError, _("Array length must not be negative"));
    return nullptr;
  }
  if (n2 > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, _("Array bound is too large"));
    return nullptr;
  }
  type *t = typy(self);
  // An array whose bytes the 32-bit length cannot count would claim some
  // other size (none at all when it wrapped), as in an expression's cast.
  ULONGEST elt_len = 0;
  if (!kvtpy_try([&] { elt_len = TYPE_LENGTH(check_typedef(t)); }))
    return nullptr;
  // Widened before subtracting, because the difference of two ints may not fit in an int. Bounds
  // of -2147483648 and 2147483647 give a count of 4294967296.
  ULONGEST count = static_cast<ULONGEST>(static_cast<LONGEST>(n2) - n1) + 1;
  // Dividing the limit avoids an overflow that multiplying could cause. With 8-byte elements the
  // limit is 536870911, so a count of 536870912 is refused. Elements of size zero skip the test,
  // which would otherwise divide by zero.
  if (elt_len != 0 && count > UINT_MAX / elt_len) {
    PyErr_SetString(PyExc_OverflowError, _("Array bound is too large"));
    return nullptr;
  }
  return typy_derive([&] { return lookup_array_range_type(t, n1, (int)n2); });
}

static PyObject *typy_pointer(PyObject *self, PyObject *) {
  type *t = typy(self);
  return typy_derive([&] { return lookup_pointer_type(t); });
}

static PyObject *typy_reference(PyObject *self, PyObject *) {
  type *t = typy(self);
  return typy_derive([&] { return lookup_reference_type(t); });
}

static PyObject *typy_const(PyObject *self, PyObject *) {
  type *t = typy(self);
  // The two flags stand for const and volatile, in that order. typy_volatile and typy_unqualified
  // differ from this only in the flags they pass.
  return typy_derive([&] { return make_cv_type(1, 0, t, nullptr); });
}

static PyObject *typy_volatile(PyObject *self, PyObject *) {
  type *t = typy(self);
  return typy_derive([&] { return make_cv_type(0, 1, t, nullptr); });
}

static PyObject *typy_unqualified(PyObject *self, PyObject *) {
  type *t = typy(self);
  return typy_derive([&] { return make_cv_type(0, 0, t, nullptr); });
}

static PyObject *typy_strip_typedefs(PyObject *self, PyObject *) {
  type *t = typy(self);
  return typy_derive([&] { return check_typedef(t); });
}

static PyObject *typy_target(PyObject *self, PyObject *) {
  type *t = typy(self);
  // Checked here because set_type accepts null, and the script would otherwise receive a Type with
  // nothing behind it.
  if (!TYPE_TARGET_TYPE(t)) {
    PyErr_SetString(PyExc_RuntimeError, _("Type does not have a target."));
    return nullptr;
  }
  return type_to_type_object(TYPE_TARGET_TYPE(t));
}

static PyObject *typy_range(PyObject *self, PyObject *) {
  type *t = typy(self);
  LONGEST low, high;
  // Arrays and strings keep their bounds on a separate index type, while a range type carries its
  // own. A C array int[4] gives (0, 3).
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRING:
    low = TYPE_LOW_BOUND(TYPE_INDEX_TYPE(t));
    high = TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(t));
    break;
  case TYPE_CODE_RANGE:
    low = TYPE_LOW_BOUND(t);
    high = TYPE_HIGH_BOUND(t);
    break;
  default:
    PyErr_SetString(PyExc_RuntimeError, _("This type does not have a range."));
    return nullptr;
  }
  // "L" reads a long long from the variable arguments, so the casts make the argument types match
  // the format.
  return Py_BuildValue("(LL)", (long long)low, (long long)high);
}

// ---- Lookup ----

static type *typy_lookup_typename(const char *type_name, const block *b) {
  type *t = nullptr;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    // The space belongs to each keyword, so a type called "structure" is not taken for a struct.
    // The offsets skip keyword and space: "struct node" is looked up as "node". Only the
    // plain-name branch passes the block on.
    if (!strncmp(type_name, "struct ", 7))
      t = lookup_struct(type_name + 7, nullptr);
    else if (!strncmp(type_name, "union ", 6))
      t = lookup_union(type_name + 6, nullptr);
    else if (!strncmp(type_name, "enum ", 5))
      t = lookup_enum(type_name + 5, nullptr);
    else
      t = lookup_typename(python_language, python_kvtarch, type_name, b, 0);
  });
  // The failed lookup is turned into a Python exception here, so callers that get null simply
  // return.
  if (e.reason < 0) {
    kvtpy_raise_constructor_error(e);
    return nullptr;
  }
  return t;
}

// Turns a parsed template argument into a type, or returns null with a Python error set. The outer
// layers are peeled off by recursion and put back on the way out. For "char const*" it goes
// through the pointer and the const, looks up char, makes it const and then builds the pointer.
static type *typy_lookup_type(demangle_component *comp, const block *b) {
  demangle_component_type kind = comp->type;
  if (kind == DEMANGLE_COMPONENT_POINTER || kind == DEMANGLE_COMPONENT_REFERENCE ||
      kind == DEMANGLE_COMPONENT_CONST || kind == DEMANGLE_COMPONENT_VOLATILE) {
    type *inner = typy_lookup_type(comp->u.s_binary.left, b);
    if (inner == nullptr)
      return nullptr;
    type *res = nullptr;
    if (!kvtpy_try([&] {
          switch (kind) {
          case DEMANGLE_COMPONENT_POINTER: res = lookup_pointer_type(inner); break;
          case DEMANGLE_COMPONENT_REFERENCE: res = lookup_reference_type(inner); break;
          case DEMANGLE_COMPONENT_CONST: res = make_cv_type(1, 0, inner, nullptr); break;
          default: res = make_cv_type(0, 1, inner, nullptr); break;
          }
        }))
      return nullptr;
    return res;
  }
  // Whatever is not one of the four layers above is turned back into text and looked up by name.
  // The text is allocated here and freed whether or not the lookup succeeds.
  char *text = cp_comp_to_string(comp, 10);
  if (text == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Cannot name the template argument."));
    return nullptr;
  }
  type *t = typy_lookup_typename(text, b);
  xfree(text);
  return t;
}

PyObject *kvtpy_lookup_type(PyObject *, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"name", "block", nullptr};
  PyObject *name_obj, *block_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "O|O", const_cast<char **>(keywords), &name_obj,
                                   &block_obj))
    return nullptr;
  const block *b = nullptr;
  // None counts as no block. A null from the conversion is reported as a bad argument and not
  // silently treated as no block.
  if (block_obj != nullptr && block_obj != Py_None) {
    b = block_object_to_block(block_obj);
    if (b == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, _("'block' argument must be a Block."));
      return nullptr;
    }
  }
  char *name = python_string_to_host_string(name_obj);
  if (name == nullptr)
    return nullptr;
  type *t = typy_lookup_typename(name, b);
  // Freed before the result is tested, so a failed lookup releases the name too.
  xfree(name);
  if (t == nullptr)
    return nullptr;
  return type_to_type_object(t);
}

// Arguments are counted from 0. If the type has template arguments recorded as symbols, the answer
// comes from those and may be a Type or a value object. Otherwise the type's name is parsed, and
// the answer is a Type.
static PyObject *typy_template_argument(PyObject *self, PyObject *args) {
  int argno;
  PyObject *block_obj = nullptr;
  if (!PyArg_ParseTuple(args, "i|O", &argno, &block_obj))
    return nullptr;
  const block *b = nullptr;
  if (block_obj != nullptr && block_obj != Py_None) {
    b = block_object_to_block(block_obj);
    if (b == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, _("Second argument must be block."));
      return nullptr;
    }
  }
  type *t = typy(self);
  // A reference to a class answers for the class itself. Typedefs are resolved both before and
  // after the reference is removed, since either side may be one.
  if (!kvtpy_try([&] {
        t = check_typedef(t);
        if (TYPE_CODE(t) == TYPE_CODE_REF)
          t = check_typedef(TYPE_TARGET_TYPE(t));
      }))
    return nullptr;
  // The order matters: the C++ data is looked at only once the type is known to be a struct or
  // union, and the argument count only once that data exists.
  bool recorded = (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) &&
                  TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_N_TEMPLATE_ARGUMENTS(t) != 0;
  if (!recorded) {
    if (TYPE_NAME(t) == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, _("Null type name."));
      return nullptr;
    }
    std::string name = TYPE_NAME(t);
    const char *err = nullptr;
    demangle_component *demangled = nullptr;
    if (!kvtpy_try([&] { demangled = cp_demangled_name_to_comp(name.c_str(), &err); }))
      return nullptr;
    if (demangled == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, err ? err : _("Cannot parse the type name."));
      return nullptr;
    }
    // In a qualified name the scope is on the left and the rest on the right. For "ns::Box<int>"
    // one step right leaves "Box<int>", the template.
    while (demangled->type == DEMANGLE_COMPONENT_QUAL_NAME ||
           demangled->type == DEMANGLE_COMPONENT_LOCAL_NAME)
      demangled = demangled->u.s_binary.right;
    if (demangled->type != DEMANGLE_COMPONENT_TEMPLATE) {
      PyErr_SetString(PyExc_RuntimeError, _("Type is not a template."));
      return nullptr;
    }
    // The arguments form a linked list in which left holds an argument and right leads to the next
    // cell. For "Pair<int, char>" and argno 1, one step reaches the cell that holds char.
    demangle_component *arg = demangled->u.s_binary.right;
    for (int i = 0; arg && i < argno; ++i)
      arg = arg->u.s_binary.right;
    // A negative argno skips the loop and leaves arg at the first argument, so it needs its own
    // test. A null arg means the list ended before argno was reached.
    if (argno < 0 || arg == nullptr) {
      PyErr_Format(PyExc_RuntimeError, _("No argument %d in template."), argno);
      return nullptr;
    }
    type *at = typy_lookup_type(arg->u.s_binary.left, b);
    if (at == nullptr)
      return nullptr;
    return type_to_type_object(at);
  }
  if (argno < 0 || argno >= TYPE_N_TEMPLATE_ARGUMENTS(t)) {
    PyErr_Format(PyExc_RuntimeError, _("No argument %d in template."), argno);
    return nullptr;
  }
  symbol *sym = TYPE_TEMPLATE_ARGUMENT(t, argno);
  // The symbol's class tells the kinds apart. A typedef symbol stands for a type argument. Others
  // stand for a value, which is read below unless it was optimized out.
  if (SYMBOL_CLASS(sym) == LOC_TYPEDEF)
    return type_to_type_object(SYMBOL_TYPE(sym));
  if (SYMBOL_CLASS(sym) == LOC_OPTIMIZED_OUT) {
    PyErr_SetString(PyExc_RuntimeError, _("Template argument is optimized out"));
    return nullptr;
  }
  value *val = nullptr;
  if (!kvtpy_try([&] { val = value_of_variable(sym, b); }))
    return nullptr;
  return value_to_value_object(val);
}

// ---- Text and comparison ----

static PyObject *typy_str(PyObject *self) {
  return kvtpy_printed_string([&](ui_file *stb) { type_print(typy(self), "", stb, -1); });
}

// Two missing names are equal, but a missing name and a present one are not. The null test also
// keeps strcmp from being given a null pointer.
static bool names_equal(const char *a, const char *b) {
  if (a == nullptr || b == nullptr)
    return a == b;
  return !strcmp(a, b);
}

// Depth first over pairs of types; pairs already seen are equal as far as
// this walk goes, so recursive types end.
static bool types_deeply_equal(type *a, type *b) {
  // An explicit stack takes the place of recursion, so long chains of types do not use up the call
  // stack.
  std::vector<std::pair<type *, type *>> stack{{a, b}};
  std::set<std::pair<type *, type *>> seen;
  while (!stack.empty()) {
    auto [t1, t2] = stack.back();
    stack.pop_back();
    // For struct node { node *next; } compared with a copy of itself, the walk goes from the
    // structs to the pointer fields and from there back to the structs. That pair is already in
    // the set, so the loop stops.
    if (!seen.insert({t1, t2}).second)
      continue;
    // Typedefs are stripped on both sides, so a typedef is equal to the type it names.
    t1 = check_typedef(t1);
    t2 = check_typedef(t2);
    if (t1 == t2)
      continue;
    // Besides rejecting most differences early, this establishes that both types have the same
    // code and number of fields. The code below relies on it when it uses one index, and one kind
    // of data, for both.
    if (TYPE_CODE(t1) != TYPE_CODE(t2) || TYPE_LENGTH(t1) != TYPE_LENGTH(t2) ||
        TYPE_UNSIGNED(t1) != TYPE_UNSIGNED(t2) || TYPE_NOSIGN(t1) != TYPE_NOSIGN(t2) ||
        TYPE_VARARGS(t1) != TYPE_VARARGS(t2) || TYPE_VECTOR(t1) != TYPE_VECTOR(t2) ||
        TYPE_INSTANCE_FLAGS(t1) != TYPE_INSTANCE_FLAGS(t2) ||
        TYPE_NFIELDS(t1) != TYPE_NFIELDS(t2) || !names_equal(TYPE_TAG_NAME(t1), TYPE_TAG_NAME(t2)) ||
        !names_equal(TYPE_NAME(t1), TYPE_NAME(t2)))
      return false;
    if (TYPE_CODE(t1) == TYPE_CODE_RANGE) {
      range_bounds *r1 = TYPE_RANGE_DATA(t1), *r2 = TYPE_RANGE_DATA(t2);
      if (r1->low != r2->low || r1->high != r2->high || r1->low_undefined != r2->low_undefined ||
          r1->high_undefined != r2->high_undefined)
        return false;
    } else {
      for (int i = 0; i < TYPE_NFIELDS(t1); ++i) {
        const field &f1 = TYPE_FIELD(t1, i), &f2 = TYPE_FIELD(t2, i);
        if (f1.artificial != f2.artificial || f1.loc_kind != f2.loc_kind ||
            f1.bitsize != f2.bitsize || !names_equal(f1.name, f2.name))
          return false;
        // The location kinds were just found equal, so the kind of f1 also says which member of
        // f2's location may be read.
        switch (FIELD_LOC_KIND(f1)) {
        case FIELD_LOC_KIND_BITPOS:
          if (f1.loc.bitpos != f2.loc.bitpos)
            return false;
          break;
        case FIELD_LOC_KIND_PHYSADDR:
          if (f1.loc.physaddr != f2.loc.physaddr)
            return false;
          break;
        case FIELD_LOC_KIND_PHYSNAME:
          if (!names_equal(f1.loc.physname, f2.loc.physname))
            return false;
          break;
        default:
          break;
        }
        // Field types are queued and compared later. Two missing types are accepted, and one
        // missing type is a difference.
        if (f1.type != nullptr && f2.type != nullptr)
          stack.push_back({f1.type, f2.type});
        else if (f1.type != f2.type)
          return false;
      }
    }
    // The target is the type a pointer leads to, an array's element type or a function's return
    // type. When neither side has one, this pair is finished.
    type *tt1 = TYPE_TARGET_TYPE(t1), *tt2 = TYPE_TARGET_TYPE(t2);
    if (tt1 == nullptr && tt2 == nullptr)
      continue;
    if (tt1 == nullptr || tt2 == nullptr)
      return false;
    stack.push_back({tt1, tt2});
  }
  return true;
}

static PyObject *typy_richcompare(PyObject *self, PyObject *other, int op) {
  type *t2 = type_object_to_type(other);
  // Returning NotImplemented leaves the decision to Python. Comparing with a foreign object by ==
  // then usually falls back to identity, and ordering with < raises TypeError.
  if (t2 == nullptr || (op != Py_EQ && op != Py_NE))
    Py_RETURN_NOTIMPLEMENTED;
  type *t1 = typy(self);
  bool equal = t1 == t2;
  if (!equal) {
    // An error during the walk, such as one from resolving a typedef, makes the types unequal and
    // does not reach the script as an exception.
    kvt_exception e = kvt_catch(uiout, mask_all, [&] { equal = types_deeply_equal(t1, t2); });
    if (e.reason < 0)
      equal = false;
  }
  // One test serves both operators. For unequal types and Py_NE both sides are false, so the
  // result is True.
  if (equal == (op == Py_EQ))
    Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

// ---- The types ----

static PyGetSetDef type_object_getset[] = {
    {"code", typy_get_code, nullptr, "The code for this type.", nullptr},
    {"sizeof", typy_get_sizeof, nullptr, "The size of this type, in bytes.", nullptr},
    {"tag", typy_get_tag, nullptr, "The tag name for this type, or None.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyMethodDef type_object_methods[] = {
    {"array", typy_array, METH_VARARGS,
     "array (N) -> Type\nReturn a type which represents an array of N objects of this type."},
    {"const", typy_const, METH_NOARGS, "const () -> Type\nReturn a const variant of this type."},
    {"fields", typy_fields, METH_NOARGS,
     "field () -> list\nReturn a sequence holding all the fields of this type.\nEach field is a "
     "dictionary."},
    {"pointer", typy_pointer, METH_NOARGS,
     "pointer () -> Type\nReturn a type of pointer to this type."},
    {"range", typy_range, METH_NOARGS,
     "range () -> tuple\nReturn a tuple containing the lower and upper range for this type."},
    {"reference", typy_reference, METH_NOARGS,
     "reference () -> Type\nReturn a type of reference to this type."},
    {"strip_typedefs", typy_strip_typedefs, METH_NOARGS,
     "strip_typedefs () -> Type\nReturn a type formed by stripping this type of all typedefs."},
    {"target", typy_target, METH_NOARGS,
     "target () -> Type\nReturn the target type of this type."},
    {"template_argument", typy_template_argument, METH_VARARGS,
     "template_argument (arg, [block]) -> Type\nReturn the type of a template argument."},
    {"unqualified", typy_unqualified, METH_NOARGS,
     "unqualified () -> Type\nReturn a variant of this type without const or volatile "
     "attributes."},
    {"volatile", typy_volatile, METH_NOARGS,
     "volatile () -> Type\nReturn a volatile variant of this type"},
    {nullptr, nullptr, 0, nullptr}};

// Comparing without hashing leaves the type unhashable.
static PyType_Slot type_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(typy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT type object")},
    {Py_tp_getset, type_object_getset},
    {Py_tp_methods, type_object_methods},
    {Py_tp_str, reinterpret_cast<void *>(typy_str)},
    {Py_tp_richcompare, reinterpret_cast<void *>(typy_richcompare)},
    {Py_tp_hash, reinterpret_cast<void *>(PyObject_HashNotImplemented)},
    {0, nullptr}};

static PyType_Spec type_object_spec = {"kvt.Type", sizeof(type_object), 0,
                                       Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                       type_object_slots};

// Tells Python where an instance keeps its attribute dictionary. Without it the attribute stores
// in set_attr would have nowhere to put their values and would fail.
static PyMemberDef field_object_members[] = {
    {"__dictoffset__", T_PYSSIZET, offsetof(field_object, dict), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

static PyType_Slot field_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(field_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT field object")},
    {Py_tp_members, field_object_members},
    {0, nullptr}};

static PyType_Spec field_object_spec = {"kvt.Field", sizeof(field_object), 0,
                                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                        field_object_slots};

// Pairs each type code with its own spelling through the # operator, so a name cannot drift from
// its value. The macro supplies the commas between entries, so a new code needs only one more use
// of it.
static const struct {
  int code;
  const char *name;
} pyty_codes[] = {
#define KVTPY_TYPE_CODE(c) {c, #c},
    KVTPY_TYPE_CODE(TYPE_CODE_PTR) KVTPY_TYPE_CODE(TYPE_CODE_ARRAY)
    KVTPY_TYPE_CODE(TYPE_CODE_STRUCT) KVTPY_TYPE_CODE(TYPE_CODE_UNION)
    KVTPY_TYPE_CODE(TYPE_CODE_ENUM) KVTPY_TYPE_CODE(TYPE_CODE_FLAGS)
    KVTPY_TYPE_CODE(TYPE_CODE_FUNC) KVTPY_TYPE_CODE(TYPE_CODE_INT)
    KVTPY_TYPE_CODE(TYPE_CODE_FLT) KVTPY_TYPE_CODE(TYPE_CODE_VOID)
    KVTPY_TYPE_CODE(TYPE_CODE_SET) KVTPY_TYPE_CODE(TYPE_CODE_RANGE)
    KVTPY_TYPE_CODE(TYPE_CODE_STRING) KVTPY_TYPE_CODE(TYPE_CODE_BITSTRING)
    KVTPY_TYPE_CODE(TYPE_CODE_ERROR) KVTPY_TYPE_CODE(TYPE_CODE_METHOD)
    KVTPY_TYPE_CODE(TYPE_CODE_METHODPTR) KVTPY_TYPE_CODE(TYPE_CODE_MEMBERPTR)
    KVTPY_TYPE_CODE(TYPE_CODE_REF) KVTPY_TYPE_CODE(TYPE_CODE_CHAR)
    KVTPY_TYPE_CODE(TYPE_CODE_BOOL) KVTPY_TYPE_CODE(TYPE_CODE_COMPLEX)
    KVTPY_TYPE_CODE(TYPE_CODE_TYPEDEF) KVTPY_TYPE_CODE(TYPE_CODE_NAMESPACE)
    KVTPY_TYPE_CODE(TYPE_CODE_DECFLOAT) KVTPY_TYPE_CODE(TYPE_CODE_INTERNAL_FUNCTION)
#undef KVTPY_TYPE_CODE
};

// The function goes in the first callback slot, while the symbol and symtab hooks use the second.
// It has to copy types out of the file, so it needs them still intact when it runs.
void kvtpy_register_type_hooks(void) {
  typy_objfile_data_key = register_objfile_data_with_cleanup(save_objfile_types, nullptr);
}

int kvtpy_initialize_types(PyObject *module) {
  type_object_type = kvtpy_make_type(&type_object_spec);
  field_object_type = kvtpy_make_type(&field_object_spec);
  // Both types are checked before the module is changed. As in the other initializers, 0 reports
  // failure.
  if (type_object_type == nullptr || field_object_type == nullptr)
    return 0;
  for (const auto &c : pyty_codes)
    if (PyModule_AddIntConstant(module, c.name, c.code) < 0)
      return 0;
  return kvtpy_add_type(module, "Type", type_object_type) &&
         kvtpy_add_type(module, "Field", field_object_type);
}
