// kvt.Value: a debugger value seen from Python, with the debugger's own
// arithmetic, comparisons, member access, casts, calls and printing; and
// the conversion of any Python object into a debugger value.
#include "kvt/python/python-internal.h"

#include <climits>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/charset.h"
#include "kvt/value/dfp.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Wraps debugger values as Python objects and turns Python objects back into debugger values.
// Python reaches the code through the slot, method and getset tables at the end. A typical
// operation converts its operands with convert_value_from_python, runs the debugger call inside
// kvtpy_try so that a debugger error becomes a Python exception, and wraps the result with
// value_to_value_object. Wrappers are chained on a global list, which they join on creation and
// leave on deallocation. kvtpy_initialize_values has to run first, because creating a wrapper and
// testing for one both use the type object it stores.
PyTypeObject *value_object_type;

// The Python object behind kvt.Value. It is a node in the list of live Values and also caches
// three attributes, whose pointers stay null until the attribute is first read.
struct value_object {
  // Must stay the first member: the code casts freely between PyObject * and value_object *.
  PyObject_HEAD
  value_object *next;
  // Null exactly for the list head, which is how valpy_dealloc knows to move values_in_python
  // instead of a neighbour's link.
  value_object *prev;
  // Holds one reference, taken by value_to_value_object and given up in valpy_dealloc.
  value *val;
  // Null means not asked for yet, while Py_None means that taking the address failed. Either way a
  // non-null pointer is an owned reference.
  PyObject *address;
  PyObject *type;
  // May be the same Python object as type, held with a reference of its own, when no run-time type
  // was found.
  PyObject *dynamic_type;
};

// Every live Value, so that an object file going away can preserve their
// types.
static value_object *values_in_python;

// Pushes at the front, so linking takes constant time and the newest Value is the head. Call it
// once per object, as a second call would tie the list into a loop.
static void note_value(value_object *self) {
  self->next = values_in_python;
  self->prev = nullptr;
  if (self->next)
    self->next->prev = self;
  values_in_python = self;
}

// Takes the object off the list before giving up its value, so that preserve_python_values can't
// meet a node whose value is gone.
static void valpy_dealloc(PyObject *obj) {
  value_object *self = reinterpret_cast<value_object *>(obj);
  if (self->prev)
    self->prev->next = self->next;
  else {
    // A node without a predecessor has to be the head. This fails for an object that never went
    // through note_value.
    kvt_assert(values_in_python == self);
    values_in_python = self->next;
  }
  if (self->next)
    self->next->prev = self->prev;
  value_free(self->val);
  // The caches may never have been filled, hence the X forms, which accept null.
  Py_XDECREF(self->address);
  Py_XDECREF(self->type);
  Py_XDECREF(self->dynamic_type);
  kvtpy_free_object(obj);
}

// Returns a new Python reference, or null with the Python error set if allocation fails. It takes
// its own reference on V, so the same value can stand behind several Python objects, as
// valpy_positive relies on.
PyObject *value_to_value_object(value *v) {
  value_object *self = PyObject_New(value_object, value_object_type);
  if (self == nullptr)
    return nullptr;
  self->val = v;
  value_incref(v);
  // PyObject_New leaves the fields after the header unset, so the caches must be cleared here: the
  // getters and valpy_dealloc both test them for null.
  self->address = nullptr;
  self->type = nullptr;
  self->dynamic_type = nullptr;
  note_value(self);
  return reinterpret_cast<PyObject *>(self);
}

// Also true for a subtype of kvt.Value, should one exist. It sets no Python error when the answer
// is no.
int kvtpy_is_value_object(PyObject *object) {
  return PyObject_TypeCheck(object, value_object_type);
}

// The checked way from Python object to value: null, with no Python error set, for anything but a
// Value. The result is borrowed and no reference is added, so keep SELF alive while using it.
value *value_object_to_value(PyObject *self) {
  if (!kvtpy_is_value_object(self))
    return nullptr;
  return reinterpret_cast<value_object *>(self)->val;
}

// Walks the live Values and then hands the same COPIED_TYPES table to the type objects, so both
// passes share one record of the types already copied.
void preserve_python_values(objfile *o, htab *copied_types) {
  for (value_object *iter = values_in_python; iter; iter = iter->next)
    preserve_one_value(iter->val, o, copied_types);
  kvtpy_preserve_type_objects(o, copied_types);
}

// The unchecked counterpart of value_object_to_value. Use it only where the object is known to be
// a Value, as SELF is in a method of the type; the binary operators can't assume that.
static value *valpy(PyObject *self) { return reinterpret_cast<value_object *>(self)->val; }

// ---- Conversion from Python ----

value *convert_value_from_python(PyObject *obj) {
  // The order of the tests below matters in one place: Python's bool is a subclass of int, so True
  // would come out as an integer if the PyLong test ran first.
  kvt_assert(obj != nullptr);
  value *result = nullptr;
  PyObject *pending_error = nullptr;
  // Debugger errors are caught here and not by kvtpy_try, so they can go through
  // kvtpy_raise_constructor_error. A Python error set inside the lambda isn't thrown: it simply
  // leaves result null.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    const struct builtin_type *bt = builtin_type(python_kvtarch);
    if (PyBool_Check(obj)) {
      result = value_from_longest(language_bool_type(python_language, python_kvtarch),
                                  obj == Py_True);
    } else if (PyLong_Check(obj)) {
      // Worked cases: 5 becomes a long, 3000000000 a long long, 2**63 overflows upwards and is
      // retried as an unsigned long long, and 2**64 fails that retry with Python's own
      // OverflowError.
      int overflow = 0;
      long long l = PyLong_AsLongLongAndOverflow(obj, &overflow);
      // -1 is both a legal number and the error return, so only PyErr_Occurred can tell the two
      // apart.
      if (overflow == 0 && !(l == -1 && PyErr_Occurred())) {
        // A number in the 32-bit int range is an int, of the target's long;
        // anything wider a long long.
        if (l >= INT_MIN && l <= INT_MAX)
          result = value_from_longest(bt->builtin_long, l);
        else
          result = value_from_longest(bt->builtin_long_long, l);
      } else if (overflow > 0) {
        // Reached only for numbers above the long long range, so the unsigned type is never chosen
        // for a number that a signed one can hold.
        unsigned long long ul = PyLong_AsUnsignedLongLong(obj);
        if (!PyErr_Occurred())
          result = value_from_ulongest(bt->builtin_unsigned_long_long, ul);
      } else if (!PyErr_Occurred()) {
        // A number below the long long range has no wider type to go to. The overflow call reports
        // this through its flag and sets no error, so one is set here.
        PyErr_SetString(PyExc_OverflowError, _("Python int too large to convert to C long"));
      }
    } else if (PyFloat_Check(obj)) {
      double d = PyFloat_AsDouble(obj);
      if (!PyErr_Occurred())
        result = value_from_double(bt->builtin_double, d);
    } else if (kvtpy_is_string(obj)) {
      // The text arrives as bytes in the target character set. The length is passed along with the
      // pointer, so a zero byte inside the string doesn't end it early.
      PyObject *s = python_string_to_target_python_string(obj);
      if (s != nullptr) {
        cleanup *c = make_cleanup_py_decref(s);
        result = value_cstring(PyBytes_AS_STRING(s), PyBytes_GET_SIZE(s),
                               language_string_char_type(python_language, python_kvtarch));
        do_cleanups(c);
      }
    } else if (kvtpy_is_value_object(obj)) {
      // A copy, so the caller gets a value separate from the one held by the Python object.
      result = value_copy(valpy(obj));
    } else if (kvtpy_is_lazy_string(obj)) {
      PyObject *v = PyObject_CallMethod(obj, "value", nullptr);
      if (v != nullptr) {
        // Copy before dropping V: this may be the last reference to that Value, and its
        // deallocation gives up the value underneath.
        result = value_copy(valpy(v));
        Py_DECREF(v);
      }
    } else {
      // No conversion fits. The object's own text goes into the TypeError; if producing that text
      // fails, the Python error from that attempt is left standing instead.
      PyObject *str = PyObject_Str(obj);
      char *text = str ? python_string_to_host_string(str) : nullptr;
      Py_XDECREF(str);
      if (text != nullptr) {
        PyErr_Format(PyExc_TypeError, _("Could not convert Python object: %s."), text);
        xfree(text);
      }
    }
  });
  (void)pending_error;
  if (e.reason < 0) {
    kvtpy_raise_constructor_error(e);
    return nullptr;
  }
  // Keeps the rule callers depend on: a null result comes with a Python error set. An error
  // already set is more precise and isn't overwritten.
  if (result == nullptr && !PyErr_Occurred())
    PyErr_SetString(PyExc_RuntimeError, _("Could not convert Python object."));
  return result;
}

// ---- Construction ----

static PyObject *valpy_new(PyTypeObject *, PyObject *args, PyObject *) {
  if (PyTuple_Size(args) != 1) {
    PyErr_SetString(PyExc_TypeError, _("Value object creation takes only 1 argument"));
    return nullptr;
  }
  // PyTuple_GetItem lends its reference, so nothing is released here. A failed conversion has
  // already set the error.
  value *v = convert_value_from_python(PyTuple_GetItem(args, 0));
  if (v == nullptr)
    return nullptr;
  PyObject *r = value_to_value_object(v);
  if (r == nullptr)
    PyErr_SetString(PyExc_MemoryError, _("Could not allocate memory to create Value object."));
  return r;
}

// ---- Attributes ----

static PyObject *valpy_get_address(PyObject *self, void *) {
  value_object *obj = reinterpret_cast<value_object *>(self);
  if (obj->address == nullptr) {
    value *res = nullptr;
    // Uses kvt_catch and not kvtpy_try because failure is an answer here: a value without an
    // address, such as a computed number, reads as None and raises nothing.
    kvt_exception e = kvt_catch(uiout, mask_all, [&] { res = value_addr(obj->val); });
    if (e.reason < 0 || res == nullptr) {
      // The None is cached as well, so a failed attempt isn't repeated on later reads.
      obj->address = Py_None;
      Py_INCREF(Py_None);
    } else {
      obj->address = value_to_value_object(res);
      if (obj->address == nullptr)
        return nullptr;
    }
  }
  // The cache keeps its reference and the caller gets another. Without this the caller's release
  // would leave the cache dangling.
  Py_INCREF(obj->address);
  return obj->address;
}

static PyObject *valpy_get_type(PyObject *self, void *) {
  value_object *obj = reinterpret_cast<value_object *>(self);
  if (obj->type == nullptr) {
    // The static type, exactly as the value carries it: typedefs aren't stripped.
    obj->type = type_to_type_object(value_type(obj->val));
    if (obj->type == nullptr)
      return nullptr;
  }
  Py_INCREF(obj->type);
  return obj->type;
}

// Looks up the run-time type of a structure, or of the structure behind a pointer or reference,
// and gives the answer the same shape as the original. For a Base * that points at a Derived the
// result is Derived *. Other values, and structures with no run-time type, report their static
// type.
static PyObject *valpy_get_dynamic_type(PyObject *self, void *) {
  value_object *obj = reinterpret_cast<value_object *>(self);
  if (obj->dynamic_type != nullptr) {
    Py_INCREF(obj->dynamic_type);
    return obj->dynamic_type;
  }
  type *t = nullptr;
  if (!kvtpy_try([&] {
        value *val = obj->val;
        type *vt = check_typedef(value_type(val));
        if ((TYPE_CODE(vt) == TYPE_CODE_PTR || TYPE_CODE(vt) == TYPE_CODE_REF) &&
            TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(vt))) == TYPE_CODE_STRUCT) {
          // The pointer is followed to examine the object itself, so a bad pointer can raise an
          // exception here. In that case nothing is cached and the next read tries again.
          value *target = value_ind(val);
          type *rt = value_rtti_type(target, nullptr, nullptr, nullptr);
          if (rt != nullptr)
            t = TYPE_CODE(vt) == TYPE_CODE_PTR ? lookup_pointer_type(rt)
                                               : lookup_reference_type(rt);
        } else if (TYPE_CODE(vt) == TYPE_CODE_STRUCT) {
          t = value_rtti_type(val, nullptr, nullptr, nullptr);
        }
      }))
    return nullptr;
  if (t == nullptr) {
    // valpy_get_type returns a new reference, which becomes the one the cache owns. The increment
    // below is the caller's.
    obj->dynamic_type = valpy_get_type(self, nullptr);
  } else {
    obj->dynamic_type = type_to_type_object(t);
  }
  if (obj->dynamic_type == nullptr)
    return nullptr;
  Py_INCREF(obj->dynamic_type);
  return obj->dynamic_type;
}

static PyObject *valpy_get_is_optimized_out(PyObject *self, void *) {
  if (value_optimized_out(valpy(self)))
    Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

// ---- Methods ----

enum cast_kind { cast_plain, cast_dynamic, cast_reinterpret };

// Shared body of the three casts, which differ only in the debugger function that KIND selects.
static PyObject *valpy_do_cast(PyObject *self, PyObject *args, cast_kind kind) {
  PyObject *type_obj;
  if (!PyArg_ParseTuple(args, "O", &type_obj))
    return nullptr;
  // A null here means the argument isn't a kvt.Type. No Python error is assumed to be set, so one
  // is set before returning.
  type *t = type_object_to_type(type_obj);
  if (t == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Argument must be a type."));
    return nullptr;
  }
  value *res = nullptr;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        if (kind == cast_dynamic)
          res = value_dynamic_cast(t, v);
        else if (kind == cast_reinterpret)
          res = value_reinterpret_cast(t, v);
        else
          res = value_cast(t, v);
      }))
    return nullptr;
  return value_to_value_object(res);
}

static PyObject *valpy_cast(PyObject *self, PyObject *args) {
  return valpy_do_cast(self, args, cast_plain);
}
static PyObject *valpy_dynamic_cast(PyObject *self, PyObject *args) {
  return valpy_do_cast(self, args, cast_dynamic);
}
static PyObject *valpy_reinterpret_cast(PyObject *self, PyObject *args) {
  return valpy_do_cast(self, args, cast_reinterpret);
}

static PyObject *valpy_dereference(PyObject *self, PyObject *) {
  value *res = nullptr;
  if (!kvtpy_try([&] { res = value_ind(valpy(self)); }))
    return nullptr;
  return value_to_value_object(res);
}

// Describes a string by address, length, encoding and type without decoding it here. Compare
// valpy_string, which fetches and decodes the text at once.
static PyObject *valpy_lazy_string(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"encoding", "length", nullptr};
  const char *user_encoding = nullptr;
  Py_ssize_t length = -1;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "|zn", const_cast<char **>(keywords),
                                   &user_encoding, &length))
    return nullptr;
  // -1 is the default for an omitted length, so it has to pass. Lower numbers and those above
  // INT_MAX are refused before anything else is done.
  if (length < -1 || length > INT_MAX) {
    PyErr_SetString(PyExc_ValueError, _("Invalid length."));
    return nullptr;
  }
  PyObject *result = nullptr;
  bool made = false;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        if (TYPE_CODE(value_type(v)) == TYPE_CODE_PTR)
          v = value_ind(v);
        // For a pointer, v is by now the thing pointed to, so the address is that of the
        // characters and not that of the pointer variable.
        result = kvtpy_create_lazy_string_object(value_address(v), (long)length, user_encoding,
                                                 value_type(v));
        made = true;
      }))
    return nullptr;
  (void)made;
  return result;
}

// Has the language fetch the characters into a buffer, then decodes them into a Python str. The
// buffer belongs to this function and is freed on both the failure and the normal path.
static PyObject *valpy_string(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"encoding", "errors", "length", nullptr};
  const char *user_encoding = nullptr;
  const char *errors = nullptr;
  Py_ssize_t user_length = -1;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "|zzn", const_cast<char **>(keywords),
                                   &user_encoding, &errors, &user_length))
    return nullptr;
  if (user_length < -1 || user_length > INT_MAX) {
    PyErr_SetString(PyExc_ValueError, _("Invalid length."));
    return nullptr;
  }
  // Starts as null because the failure path frees it even when la_get_string stopped before
  // allocating.
  unsigned char *buffer = nullptr;
  // Both input and output: the requested length, or -1, goes in, and the code below reads back the
  // number of characters fetched.
  int length = static_cast<int>(user_length);
  type *char_type = nullptr;
  const char *la_encoding = nullptr;
  if (!kvtpy_try([&] {
        python_language->la_get_string(valpy(self), &buffer, &length, &char_type, &la_encoding);
      })) {
    xfree(buffer);
    return nullptr;
  }
  // An empty encoding counts as none given, and the encoding reported by the language is used.
  const char *encoding = (user_encoding && *user_encoding) ? user_encoding : la_encoding;
  // length counts characters while the decoder wants bytes: 5 characters of a 4-byte type make 20
  // bytes. A null errors argument selects Python's strict handling.
  PyObject *u = PyUnicode_Decode(reinterpret_cast<const char *>(buffer),
                                 (Py_ssize_t)length * TYPE_LENGTH(char_type), encoding, errors);
  xfree(buffer);
  return u;
}

// ---- Numbers ----

enum valpy_opcode {
  VALPY_ADD,
  VALPY_SUB,
  VALPY_MUL,
  VALPY_DIV,
  VALPY_REM,
  VALPY_POW,
  VALPY_LSH,
  VALPY_RSH,
  VALPY_BITAND,
  VALPY_BITOR,
  VALPY_BITXOR
};

// Strips typedefs and, for a reference, takes its target.
static type *valpy_operand_type(value *v) {
  type *t = check_typedef(value_type(v));
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// Python calls a number slot when either operand is a Value, so in 1 + v SELF is the plain int.
// Both sides are therefore converted, and neither may be read with valpy.
static PyObject *valpy_binop(valpy_opcode opcode, PyObject *self, PyObject *other) {
  value *res = nullptr;
  // Tells a failed conversion apart from a debugger error. The lambda returns normally in that
  // case, so kvtpy_try reports success although the Python error is already set.
  bool converted = true;
  if (!kvtpy_try([&] {
        value *arg1 = convert_value_from_python(self);
        if (arg1 == nullptr) {
          converted = false;
          return;
        }
        value *arg2 = convert_value_from_python(other);
        if (arg2 == nullptr) {
          converted = false;
          return;
        }
        enum exp_opcode op;
        switch (opcode) {
        // Pointer arithmetic is separated from plain addition, with the integer allowed on either
        // side: p + 2 and 2 + p both reach value_ptradd with the pointer first.
        case VALPY_ADD: {
          type *ltype = valpy_operand_type(arg1);
          type *rtype = valpy_operand_type(arg2);
          if (TYPE_CODE(ltype) == TYPE_CODE_PTR && is_integral_type(rtype))
            res = value_ptradd(arg1, value_as_long(arg2));
          else if (TYPE_CODE(rtype) == TYPE_CODE_PTR && is_integral_type(ltype))
            res = value_ptradd(arg2, value_as_long(arg1));
          else
            res = value_binop(arg1, arg2, BINOP_ADD);
          return;
        }
        // Unlike addition this isn't symmetric: pointer minus pointer gives a long, pointer minus
        // integer gives a pointer, and integer minus pointer is left to value_binop.
        case VALPY_SUB: {
          type *ltype = valpy_operand_type(arg1);
          type *rtype = valpy_operand_type(arg2);
          if (TYPE_CODE(ltype) == TYPE_CODE_PTR && TYPE_CODE(rtype) == TYPE_CODE_PTR)
            res = value_from_longest(builtin_type(python_kvtarch)->builtin_long,
                                     value_as_long(value_ptrdiff(arg1, arg2)));
          else if (TYPE_CODE(ltype) == TYPE_CODE_PTR && is_integral_type(rtype))
            res = value_ptrsub(arg1, value_as_long(arg2));
          else
            res = value_binop(arg1, arg2, BINOP_SUB);
          return;
        }
        case VALPY_MUL: op = BINOP_MUL; break;
        case VALPY_DIV: op = BINOP_DIV; break;
        case VALPY_REM: op = BINOP_REM; break;
        case VALPY_POW: op = BINOP_EXP; break;
        case VALPY_LSH: op = BINOP_LSH; break;
        case VALPY_RSH: op = BINOP_RSH; break;
        case VALPY_BITAND: op = BINOP_BITWISE_AND; break;
        case VALPY_BITOR: op = BINOP_BITWISE_IOR; break;
        // Stands for VALPY_BITXOR. An opcode added to the enum without a case of its own would
        // silently become an exclusive or.
        default: op = BINOP_BITWISE_XOR; break;
        }
        res = value_binop(arg1, arg2, op);
      }))
    return nullptr;
  if (!converted)
    return nullptr;
  return value_to_value_object(res);
}

static PyObject *valpy_add(PyObject *a, PyObject *b) { return valpy_binop(VALPY_ADD, a, b); }
static PyObject *valpy_subtract(PyObject *a, PyObject *b) { return valpy_binop(VALPY_SUB, a, b); }
static PyObject *valpy_multiply(PyObject *a, PyObject *b) { return valpy_binop(VALPY_MUL, a, b); }
static PyObject *valpy_divide(PyObject *a, PyObject *b) { return valpy_binop(VALPY_DIV, a, b); }
static PyObject *valpy_remainder(PyObject *a, PyObject *b) { return valpy_binop(VALPY_REM, a, b); }
static PyObject *valpy_lsh(PyObject *a, PyObject *b) { return valpy_binop(VALPY_LSH, a, b); }
static PyObject *valpy_rsh(PyObject *a, PyObject *b) { return valpy_binop(VALPY_RSH, a, b); }
static PyObject *valpy_and(PyObject *a, PyObject *b) { return valpy_binop(VALPY_BITAND, a, b); }
static PyObject *valpy_or(PyObject *a, PyObject *b) { return valpy_binop(VALPY_BITOR, a, b); }
static PyObject *valpy_xor(PyObject *a, PyObject *b) { return valpy_binop(VALPY_BITXOR, a, b); }

// The ** operator passes None as the third operand. Only pow(a, b, c) supplies a modulus, and that
// form is refused.
static PyObject *valpy_power(PyObject *a, PyObject *b, PyObject *c) {
  if (c != Py_None) {
    PyErr_SetString(PyExc_NotImplementedError, _("Invalid operation on kvt.Value."));
    return nullptr;
  }
  return valpy_binop(VALPY_POW, a, b);
}

// Runs a one-argument debugger operation on the value. OP is called inside kvtpy_try, so it's free
// to throw.
static PyObject *valpy_unop(PyObject *self, value *(*op)(value *)) {
  value *res = nullptr;
  if (!kvtpy_try([&] { res = op(valpy(self)); }))
    return nullptr;
  return value_to_value_object(res);
}

static PyObject *valpy_negative(PyObject *self) { return valpy_unop(self, value_neg); }
static PyObject *valpy_invert(PyObject *self) { return valpy_unop(self, value_complement); }
// Wraps the same value in a new Python object without copying it.
static PyObject *valpy_positive(PyObject *self) { return value_to_value_object(valpy(self)); }

static PyObject *valpy_absolute(PyObject *self) {
  int negative = 0;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        // Compares with a zero of the value's own type. For -5 the test holds and valpy_negative
        // yields 5; for 5 the value comes back through valpy_positive.
        negative = value_less(v, value_zero(value_type(v), not_lval));
      }))
    return nullptr;
  return negative ? valpy_negative(self) : valpy_positive(self);
}

// Truth as Python's bool() and if see it. Integers, pointers and binary or decimal floats are
// false when zero; other kinds, structures for example, keep the initial 1 and are true. -1
// signals an exception, so it must not be used as a truth value.
static int valpy_nonzero(PyObject *self) {
  int nonzero = 1;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        type *t = check_typedef(value_type(v));
        if (is_integral_type(t) || TYPE_CODE(t) == TYPE_CODE_PTR)
          nonzero = value_as_long(v) != 0;
        else if (TYPE_CODE(t) == TYPE_CODE_FLT)
          nonzero = value_as_double(v) != 0;
        else if (TYPE_CODE(t) == TYPE_CODE_DECFLOAT)
          nonzero = !decimal_is_zero(value_contents(v), TYPE_LENGTH(t),
                                     kvtarch_byte_order(get_type_arch(t)));
      }))
    return -1;
  return nonzero;
}

static PyObject *valpy_int(PyObject *self) {
  LONGEST l = 0;
  // Set inside the lambda and acted on after it, since a wrong type is reported as a Python error
  // and not thrown as a debugger error.
  bool bad_type = false, is_unsigned = false;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        type *t = check_typedef(value_type(v));
        if (!is_integral_type(t) && TYPE_CODE(t) != TYPE_CODE_PTR) {
          bad_type = true;
          return;
        }
        is_unsigned = TYPE_UNSIGNED(t);
        l = value_as_long(v);
      }))
    return nullptr;
  if (bad_type) {
    PyErr_SetString(PyExc_RuntimeError, _("Cannot convert value to int."));
    return nullptr;
  }
  // A Python int holds any number: an unsigned 64-bit one keeps its value
  // rather than turning negative.
  if (is_unsigned)
    return PyLong_FromUnsignedLongLong(static_cast<ULONGEST>(l));
  // For signed types only. An unsigned 64-bit value with all bits set arrives in l as -1 and has
  // already left above as 18446744073709551615.
  return PyLong_FromLongLong(l);
}

static PyObject *valpy_float(PyObject *self) {
  double d = 0;
  bool bad_type = false;
  if (!kvtpy_try([&] {
        value *v = valpy(self);
        type *t = check_typedef(value_type(v));
        // Stricter than Python's own float(): an integer value is refused, so float(kvt.Value(3))
        // raises RuntimeError.
        if (TYPE_CODE(t) != TYPE_CODE_FLT) {
          bad_type = true;
          return;
        }
        d = value_as_double(v);
      }))
    return nullptr;
  if (bad_type) {
    PyErr_SetString(PyExc_RuntimeError, _("Cannot convert value to float."));
    return nullptr;
  }
  return PyFloat_FromDouble(d);
}

// ---- Comparisons, hashing, mapping, call, text ----

static PyObject *valpy_richcompare(PyObject *self, PyObject *other, int op) {
  // None can't be converted to a debugger value, so it's answered here and ordered below any
  // Value: v == None is false, while v != None and v > None are true.
  if (other == Py_None) {
    switch (op) {
    case Py_LT:
    case Py_LE:
    case Py_EQ:
      Py_RETURN_FALSE;
    default:
      Py_RETURN_TRUE;
    }
  }
  int result = 0;
  bool converted = true;
  if (!kvtpy_try([&] {
        value *v2 = convert_value_from_python(other);
        if (v2 == nullptr) {
          converted = false;
          return;
        }
        value *v1 = valpy(self);
        // value_less and value_equal are enough for all six operators. Greater-than swaps the
        // operands, and the default case is Py_GE.
        switch (op) {
        case Py_LT: result = value_less(v1, v2); break;
        case Py_LE: result = value_less(v1, v2) || value_equal(v1, v2); break;
        case Py_EQ: result = value_equal(v1, v2); break;
        case Py_NE: result = !value_equal(v1, v2); break;
        case Py_GT: result = value_less(v2, v1); break;
        default: result = value_less(v2, v1) || value_equal(v1, v2); break;
        }
      }))
    return nullptr;
  if (!converted)
    return nullptr;
  if (result)
    Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

// By identity: two Values on equal values hash differently.
static Py_hash_t valpy_hash(PyObject *self) { return _Py_HashPointer(self); }

// Fails on purpose for len(). Truth tests don't come this way, because Python prefers the nb_bool
// slot when a type has one.
static Py_ssize_t valpy_length(PyObject *) {
  PyErr_SetString(PyExc_NotImplementedError, _("Invalid operation on kvt.Value."));
  return -1;
}

// v['name'] looks up a structure member, and any other key is used as an index. The kind of key
// decides this, not the type of the value.
static PyObject *valpy_getitem(PyObject *self, PyObject *key) {
  // Stays null for an index, and the lambda uses that to choose its path. A string key makes it an
  // allocated copy that this function owns.
  char *field = nullptr;
  if (kvtpy_is_string(key)) {
    field = python_string_to_host_string(key);
    if (field == nullptr)
      return nullptr;
  }
  value *res = nullptr;
  bool converted = true;
  bool ok = kvtpy_try([&] {
    value *tmp = valpy(self);
    if (field != nullptr) {
      res = value_struct_elt(&tmp, nullptr, field, nullptr, nullptr);
      return;
    }
    value *idx = convert_value_from_python(key);
    if (idx == nullptr) {
      converted = false;
      return;
    }
    // Lets a reference to an array or pointer be indexed like the thing it refers to. The type is
    // read afterwards so that it describes the result.
    tmp = coerce_ref(tmp);
    type *t = check_typedef(value_type(tmp));
    if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR)
      error(_("Cannot subscript requested type."));
    res = value_subscript(tmp, value_as_long(idx));
  });
  // Freed before either failure is examined, so the early return below doesn't leak it.
  xfree(field);
  if (!ok || !converted)
    return nullptr;
  return value_to_value_object(res);
}

// Python calls this for v[k] = x and for del v[k] alike; both raise.
static int valpy_setitem(PyObject *, PyObject *, PyObject *) {
  PyErr_SetString(PyExc_NotImplementedError,
                  _("Setting of struct elements is not currently supported."));
  return -1;
}

// Calls a function in the debugged program. The steps run in order: check the type, convert the
// arguments, then make the call, so a bad argument stops everything before the program runs.
static PyObject *valpy_call(PyObject *self, PyObject *args, PyObject *) {
  type *ftype = nullptr;
  if (!kvtpy_try([&] { ftype = check_typedef(value_type(valpy(self))); }))
    return nullptr;
  // Only a function itself passes. A pointer to one is refused and has to be dereferenced first.
  if (TYPE_CODE(ftype) != TYPE_CODE_FUNC) {
    PyErr_SetString(PyExc_RuntimeError, _("Value is not callable (not TYPE_CODE_FUNC)."));
    return nullptr;
  }
  Py_ssize_t nargs = PyTuple_Size(args);
  std::vector<value *> vargs;
  for (Py_ssize_t i = 0; i < nargs; i++) {
    // Needs no kvtpy_try around it, as the conversion catches debugger errors itself and returns
    // null with the Python error set.
    value *a = convert_value_from_python(PyTuple_GetItem(args, i));
    if (a == nullptr)
      return nullptr;
    vargs.push_back(a);
  }
  value *res = nullptr;
  if (!kvtpy_try([&] {
        res = call_function_by_hand(valpy(self), (int)nargs, vargs.empty() ? nullptr : vargs.data());
      }))
    return nullptr;
  return value_to_value_object(res);
}

static PyObject *valpy_str(PyObject *self) {
  return kvtpy_printed_string([&](ui_file *stb) {
    value_print_options opts;
    get_user_print_options(&opts);
    // Overrides that one user setting; the remaining print options apply as the user chose them.
    opts.deref_ref = 0;
    common_val_print(valpy(self), stb, 0, &opts, python_language);
  });
}

// ---- History ----

PyObject *kvtpy_history(PyObject *, PyObject *args) {
  // The number goes to the value history unchanged, and a refusal there reaches Python as an
  // exception.
  int i;
  if (!PyArg_ParseTuple(args, "i", &i))
    return nullptr;
  value *res = nullptr;
  if (!kvtpy_try([&] { res = access_value_history(i); }))
    return nullptr;
  return value_to_value_object(res);
}

// ---- The type ----

#define KVTPY_FN(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

// The null second function in each entry is the setter, which makes these attributes read-only
// from Python.
static PyGetSetDef value_object_getset[] = {
    {"address", valpy_get_address, nullptr, "The address of the value.", nullptr},
    {"is_optimized_out", valpy_get_is_optimized_out, nullptr,
     "Boolean telling whether the value is optimized out (i.e., not available).", nullptr},
    {"type", valpy_get_type, nullptr, "Type of the value.", nullptr},
    {"dynamic_type", valpy_get_dynamic_type, nullptr, "Dynamic type of the value.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// lazy_string and string take a third, keyword argument. Their flags must include METH_KEYWORDS to
// match, or Python would call them with the wrong number of arguments.
static PyMethodDef value_object_methods[] = {
    {"cast", valpy_cast, METH_VARARGS, "Cast the value to the supplied type."},
    {"dynamic_cast", valpy_dynamic_cast, METH_VARARGS,
     "dynamic_cast (kvt.Type) -> kvt.Value\nCast the value to the supplied type, as if by the "
     "C++ dynamic_cast operator."},
    {"reinterpret_cast", valpy_reinterpret_cast, METH_VARARGS,
     "reinterpret_cast (kvt.Type) -> kvt.Value\nCast the value to the supplied type, as if by "
     "the C++\nreinterpret_cast operator."},
    {"dereference", valpy_dereference, METH_NOARGS, "Dereferences the value."},
    {"lazy_string", KVTPY_FN(valpy_lazy_string), METH_VARARGS | METH_KEYWORDS,
     "lazy_string ([encoding]  [, length]) -> lazy_string\nReturn a lazy string representation "
     "of the value."},
    {"string", KVTPY_FN(valpy_string), METH_VARARGS | METH_KEYWORDS,
     "string ([encoding] [, errors] [, length]) -> string\nReturn Unicode string representation "
     "of the value."},
    {nullptr, nullptr, 0, nullptr}};

// Ties the functions above to Python's operators. Division is filled in for / only, so // isn't
// supported. The hash slot must stay listed beside the comparison slot, since a type that defines
// comparison without a hash becomes unhashable.
static PyType_Slot value_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(valpy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT value object")},
    {Py_tp_new, reinterpret_cast<void *>(valpy_new)},
    {Py_tp_getset, value_object_getset},
    {Py_tp_methods, value_object_methods},
    {Py_tp_richcompare, reinterpret_cast<void *>(valpy_richcompare)},
    {Py_tp_hash, reinterpret_cast<void *>(valpy_hash)},
    {Py_tp_call, reinterpret_cast<void *>(valpy_call)},
    {Py_tp_str, reinterpret_cast<void *>(valpy_str)},
    {Py_nb_add, reinterpret_cast<void *>(valpy_add)},
    {Py_nb_subtract, reinterpret_cast<void *>(valpy_subtract)},
    {Py_nb_multiply, reinterpret_cast<void *>(valpy_multiply)},
    {Py_nb_true_divide, reinterpret_cast<void *>(valpy_divide)},
    {Py_nb_remainder, reinterpret_cast<void *>(valpy_remainder)},
    {Py_nb_power, reinterpret_cast<void *>(valpy_power)},
    {Py_nb_negative, reinterpret_cast<void *>(valpy_negative)},
    {Py_nb_positive, reinterpret_cast<void *>(valpy_positive)},
    {Py_nb_absolute, reinterpret_cast<void *>(valpy_absolute)},
    {Py_nb_bool, reinterpret_cast<void *>(valpy_nonzero)},
    {Py_nb_invert, reinterpret_cast<void *>(valpy_invert)},
    {Py_nb_lshift, reinterpret_cast<void *>(valpy_lsh)},
    {Py_nb_rshift, reinterpret_cast<void *>(valpy_rsh)},
    {Py_nb_and, reinterpret_cast<void *>(valpy_and)},
    {Py_nb_or, reinterpret_cast<void *>(valpy_or)},
    {Py_nb_xor, reinterpret_cast<void *>(valpy_xor)},
    {Py_nb_int, reinterpret_cast<void *>(valpy_int)},
    {Py_nb_float, reinterpret_cast<void *>(valpy_float)},
    {Py_mp_length, reinterpret_cast<void *>(valpy_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(valpy_getitem)},
    {Py_mp_ass_subscript, reinterpret_cast<void *>(valpy_setitem)},
    {0, nullptr}};

// sizeof(value_object) gives PyObject_New room for the fields after the header. The flags leave
// out Py_TPFLAGS_BASETYPE, so Python code can't derive a class from kvt.Value.
static PyType_Spec value_object_spec = {"kvt.Value", sizeof(value_object), 0, Py_TPFLAGS_DEFAULT,
                                        value_object_slots};

// Returns 0 when the type can't be made, and otherwise whatever kvtpy_add_type reports. Run it
// before any Value exists: resetting the list later would cut live objects off from it and trip
// the assertion in valpy_dealloc.
int kvtpy_initialize_values(PyObject *module) {
  value_object_type = kvtpy_make_type(&value_object_spec);
  if (value_object_type == nullptr)
    return 0;
  values_in_python = nullptr;
  return kvtpy_add_type(module, "Value", value_object_type);
}
