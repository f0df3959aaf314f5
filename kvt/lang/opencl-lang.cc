// The OpenCL C language: its built-in scalar and vector types, relational
// and logical operators on vectors giving vectors of 0 and -1, the
// element-wise conditional, and vector components by name (x, y, z, w,
// s0 to sF, lo, hi, even, odd), a selection that can be assigned to being
// a computed lvalue over the vector it came from.
#include "kvt/lang/opencl-lang.h"

#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/doublest.h"
#include "kvt/value/value.h"

// ---- Built-in types ----

static struct kvtarch_data *opencl_type_data;

// The 11 scalar rows below give 6 types each (the scalar and its vectors of 2, 3, 4, 8 and 16),
// and 10 more types follow: 11 * 6 + 10 = 76. Adding a type means raising this number, since it
// sizes the table and is checked at the end of the build.
enum { OPENCL_TYPE_COUNT = 76 };

// Builds one architecture's table on that architecture's obstack. One entry beyond the count is
// reserved for the null that ends the scan in lookup_opencl_vector_type.
static void *build_opencl_types(kvtarch *arch) {
  auto **types = static_cast<type **>(
      kvtarch_obstack_zalloc(arch, (OPENCL_TYPE_COUNT + 1) * sizeof(type *)));
  int i = 0;
  // A row for the loop below. The format is set for the floating types alone; integer rows leave
  // it null and use the sign flag instead.
  struct scalar {
    const char *name;
    enum type_code code;
    int bit;
    int is_unsigned;
    const struct floatformat **format;
  };
  // The order of these rows matters: opencl_language_arch_info picks char and int by position, so
  // a row put in ahead of int shifts its index.
  const scalar scalars[] = {
      {"char", TYPE_CODE_INT, 8, 0, nullptr},
      {"uchar", TYPE_CODE_INT, 8, 1, nullptr},
      {"short", TYPE_CODE_INT, 16, 0, nullptr},
      {"ushort", TYPE_CODE_INT, 16, 1, nullptr},
      {"int", TYPE_CODE_INT, 32, 0, nullptr},
      {"uint", TYPE_CODE_INT, 32, 1, nullptr},
      {"long", TYPE_CODE_INT, 64, 0, nullptr},
      {"ulong", TYPE_CODE_INT, 64, 1, nullptr},
      {"half", TYPE_CODE_FLT, 16, 0, floatformats_ieee_half},
      {"float", TYPE_CODE_FLT, 32, 0, floatformats_ieee_single},
      {"double", TYPE_CODE_FLT, 64, 0, floatformats_ieee_double},
  };
  for (const scalar &s : scalars) {
    type *el = s.code == TYPE_CODE_INT ? arch_integer_type(arch, s.bit, s.is_unsigned, s.name)
                                       : arch_float_type(arch, s.bit, s.name, s.format);
    types[i++] = el;
    // Each scalar is followed directly by its five vectors, so scalar number k sits at index 6 *
    // k.
    for (int n : {2, 3, 4, 8, 16}) {
      type *v = init_vector_type(el, n);
      // The name is the scalar's with the count appended, such as "float4". Only the characters
      // are copied below; the extra zeroed byte of the allocation serves as the closing NUL.
      std::string name = std::string(s.name) + std::to_string(n);
      TYPE_NAME(v) = static_cast<char *>(
          memcpy(kvtarch_obstack_zalloc(arch, name.size() + 1), name.c_str(), name.size()));
      // A vector of 3 takes the room of 4.
      if (n == 3)
        TYPE_LENGTH(v) = 4 * TYPE_LENGTH(el);
      types[i++] = v;
    }
  }
  // The size and pointer-difference types take the width of a pointer on this architecture, unlike
  // the fixed widths of the types above.
  int ptr_bit = kvtarch_ptr_bit(arch);
  types[i++] = arch_boolean_type(arch, 32, 1, "bool");
  types[i++] = arch_integer_type(arch, 8, 1, "unsigned char");
  types[i++] = arch_integer_type(arch, 16, 1, "unsigned short");
  types[i++] = arch_integer_type(arch, 32, 1, "unsigned int");
  types[i++] = arch_integer_type(arch, 64, 1, "unsigned long");
  types[i++] = arch_integer_type(arch, ptr_bit, 1, "size_t");
  types[i++] = arch_integer_type(arch, ptr_bit, 0, "ptrdiff_t");
  types[i++] = arch_integer_type(arch, ptr_bit, 0, "intptr_t");
  types[i++] = arch_integer_type(arch, ptr_bit, 1, "uintptr_t");
  types[i++] = arch_type(arch, TYPE_CODE_VOID, 1, "void");
  // Catches a row added or removed without a change to the count, though only once the entries
  // have been stored.
  kvt_assert(i == OPENCL_TYPE_COUNT);
  types[i] = nullptr;
  return types;
}

// The table is kept per architecture under a key that _initialize_opencl_language registers, so
// this works only after that function has run.
type **builtin_opencl_type(kvtarch *arch) {
  return static_cast<type **>(kvtarch_data(arch, opencl_type_data));
}

// Finds the built-in vector type by a linear scan on element kind, element size, signedness and
// count; null when the table has no match. A count other than 2, 3, 4, 8 or 16 raises an error
// rather than giving null, so callers check it first if they want their own message.
type *lookup_opencl_vector_type(kvtarch *arch, enum type_code code, unsigned el_length,
                                int flag_unsigned, int n) {
  if (n != 2 && n != 3 && n != 4 && n != 8 && n != 16)
    error(_("Invalid OpenCL vector size: %d"), n);
  // A vector of 3 elements has the length of 4.
  unsigned length = el_length * (n == 3 ? 4 : n);
  // Length alone can't tell a vector of 3 from one of 4: with 4-byte elements both are 16 bytes
  // long. The bounds decide, 0 to 2 against 0 to 3. The sign flag is compared as a number, so it
  // must be exactly 0 or 1.
  for (type **t = builtin_opencl_type(arch); *t != nullptr; t++) {
    LONGEST lowb, highb;
    if (TYPE_CODE(*t) == TYPE_CODE_ARRAY && TYPE_VECTOR(*t) &&
        get_array_bounds(*t, &lowb, &highb) && TYPE_CODE(TYPE_TARGET_TYPE(*t)) == code &&
        TYPE_UNSIGNED(TYPE_TARGET_TYPE(*t)) == flag_unsigned &&
        TYPE_LENGTH(TYPE_TARGET_TYPE(*t)) == el_length && TYPE_LENGTH(*t) == length &&
        highb - lowb + 1 == n)
      return *t;
  }
  return nullptr;
}

static void opencl_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  // Each scalar takes 6 entries and int is the fifth scalar, hence index 4 * 6 = 24; entry 0 is
  // char. Since int stands as the boolean type here, scalar comparisons give an int, not the
  // table's "bool".
  type **types = builtin_opencl_type(arch);
  *lai = {types, types[0], "int", types[4 * 6] /* int */};
}

// Typedefs are stripped first, so a named alias of a vector counts as a vector. A plain array does
// not, because the vector flag is needed too.
static bool is_vector(type *t) {
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_VECTOR(t);
}

// ---- Selections of components as lvalues ----

namespace {
// What a computed lvalue remembers of its selection: which elements of which vector. Copies of the
// value share one closure through the count, so its other fields must not change after creation.
struct lval_closure {
  int refc;
  // Number of selected components, which for a selection of 3 is less than the 4 elements its type
  // has room for.
  int n;
  // Element numbers in the source vector, in the order selected: zx gives {2, 0}. The closure owns
  // this array.
  int *indices;
  // The source vector, on which the closure holds its own reference.
  value *val;
};
} // namespace

// Copies the indices, because the caller's array lives on its stack, and takes a reference on VAL
// so that the vector outlasts the expression step that produced it. The count starts at 1 for the
// value about to be created; lval_func_free_closure undoes all of this.
static lval_closure *allocate_lval_closure(const int *indices, int n, value *val) {
  auto *c = static_cast<lval_closure *>(xzalloc(sizeof(lval_closure)));
  c->refc = 1;
  c->n = n;
  c->indices = static_cast<int *>(xcalloc(n, sizeof(int)));
  memcpy(c->indices, indices, n * sizeof(int));
  value_incref(val);
  c->val = val;
  return c;
}

// The number of elements V's type covers: an array's by its bounds, a
// scalar one.
static int covered_elements(value *v) {
  // A scalar occurs when the value is a single element taken out of a selection rather than the
  // whole selection.
  type *t = check_typedef(value_type(v));
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY)
    return 1;
  LONGEST lowb, highb;
  if (!get_array_bounds(t, &lowb, &highb))
    error(_("Could not determine the vector bounds"));
  return static_cast<int>(highb - lowb + 1);
}

// The elements of the selection C that the piece V covers: the type of
// the elements, the first one's place in the selection, their number.
static type *covered_selection(value *v, const lval_closure *c, int *first, int *n) {
  // The element type comes from the source vector, not from V, since V may itself be a single
  // element. The offset is in bytes: with 4-byte elements, offset 8 means the piece starts at
  // selected component 2. A piece must start on an element boundary.
  type *eltype = check_typedef(TYPE_TARGET_TYPE(check_typedef(value_type(c->val))));
  int elsize = static_cast<int>(TYPE_LENGTH(eltype));
  int offset = value_offset(v);
  *n = covered_elements(v);
  kvt_assert(offset % elsize == 0);
  *first = offset / elsize;
  return eltype;
}

// Fills the value by gathering elements from the source vector. For zx on 4-byte elements, bytes 8
// to 11 of the source go to bytes 0 to 3, and bytes 0 to 3 go to bytes 4 to 7. A piece that starts
// within the selection writes from the front of its own buffer, hence the subtraction of the
// offset.
static void lval_func_read(value *v) {
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  int offset, n;
  type *eltype = covered_selection(v, c, &offset, &n);
  int elsize = static_cast<int>(TYPE_LENGTH(eltype));
  kvt_assert(offset + n <= c->n);
  for (int i = offset; i < n + offset; i++)
    memcpy(value_contents_raw(v) + (i - offset) * elsize,
           value_contents(c->val) + c->indices[i] * elsize, elsize);
}

// Scatters FROMVAL back into the source vector, one element at a time. Each element goes through
// value_subscript and value_assign, so the store takes whatever route the source needs, including
// another selection when the source is itself one, as in v.hi.x.
static void lval_func_write(value *v, value *fromval) {
  value *mark = value_mark();
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  int offset, n;
  type *eltype = covered_selection(v, c, &offset, &n);
  int elsize = static_cast<int>(TYPE_LENGTH(eltype));
  // Do not write past the selection.
  if (offset + n > c->n)
    n = c->n - offset;
  for (int i = offset; i < n + offset; i++) {
    // FROMVAL holds just the piece being written, so its bytes are counted from the start of the
    // piece, while the target is looked up by place in the whole selection.
    value *from_elm_val = allocate_value(eltype);
    value *to_elm_val = value_subscript(c->val, c->indices[i]);
    memcpy(value_contents_writeable(from_elm_val),
           value_contents(fromval) + (i - offset) * elsize, elsize);
    value_assign(to_elm_val, from_elm_val);
  }
  // Releases the two temporary values made for each element, which would otherwise stay on the
  // value chain.
  value_free_to_mark(mark);
}

// OFFSET and LENGTH count bits within the selection, whose elements may be scattered in the
// source. The range is therefore cut into elements, and each is looked up through the indices in
// the source vector.
static int lval_func_check_validity(const value *v, int offset, int length) {
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  // Size of the target type in bits.
  int elsize = static_cast<int>(
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(check_typedef(value_type(c->val))))) * 8);
  // With 32-bit elements, a range at bit 40 starts in component 1, 8 bits in. If it is 32 bits
  // long it ends at bit 72, which is 8 bits into component 2, so the end is rounded up to 3.
  int startrest = offset % elsize;
  int start = offset / elsize;
  int endrest = (offset + length) % elsize;
  int end = (offset + length) / elsize;
  if (endrest)
    end++;
  // A range that runs past the selected components has no source elements behind it and counts as
  // not valid.
  if (end > c->n)
    return 0;
  for (int i = start; i < end; i++) {
    int comp_offset = i == start ? startrest : 0;
    int comp_length = i == end ? endrest : elsize;
    if (!value_bits_valid(c->val, c->indices[i] * elsize + comp_offset, comp_length))
      return 0;
  }
  return 1;
}

// Stops with 1 at the first selected element whose bits are valid in the source; elements of the
// source that weren't selected have no say.
static int lval_func_check_any_valid(const value *v) {
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  int elsize = static_cast<int>(
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(check_typedef(value_type(c->val))))) * 8);
  for (int i = 0; i < c->n; i++)
    if (value_bits_valid(c->val, c->indices[i] * elsize, elsize))
      return 1;
  return 0;
}

// The copy gets the same closure with one more reference, so each copy needs its own call to
// lval_func_free_closure.
static void *lval_func_copy_closure(const value *v) {
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  ++c->refc;
  return c;
}

// Only the last holder releases anything: first the reference on the source vector and the index
// array, then the closure that points to them.
static void lval_func_free_closure(value *v) {
  auto *c = static_cast<lval_closure *>(value_computed_closure(v));
  if (--c->refc == 0) {
    value_free(c->val);
    xfree(c->indices);
    xfree(c);
  }
}

// The entries are matched by position, so their order has to follow the members of lval_funcs.
static const lval_funcs opencl_value_funcs = {lval_func_read,           lval_func_write,
                                              lval_func_check_validity, lval_func_check_any_valid,
                                              lval_func_copy_closure,   lval_func_free_closure};

// The components INDICES (N of them) of the vector VAL.
static value *create_value(kvtarch *arch, value *val, enum noside noside, const int *indices,
                           int n) {
  // N must be 1, 2, 3, 4, 8 or 16, and the indices must lie within the vector's storage;
  // opencl_component_ref checks both before calling.
  type *vtype = check_typedef(value_type(val));
  type *elm_type = TYPE_TARGET_TYPE(vtype);
  // A single component needs no closure: it is an ordinary element of the vector, obtained by
  // subscript.
  if (n == 1) {
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return allocate_value(elm_type);
    return value_subscript(val, indices[0]);
  }
  type *dst_type = lookup_opencl_vector_type(arch, TYPE_CODE(elm_type),
                                                    TYPE_LENGTH(elm_type),
                                                    TYPE_UNSIGNED(elm_type), n);
  if (dst_type == nullptr)
    dst_type = init_vector_type(elm_type, n);
  // The selection takes over const and volatile from the vector, as the type found in the table
  // carries neither.
  dst_type = make_cv_type(TYPE_CONST(vtype), TYPE_VOLATILE(vtype), dst_type, nullptr);
  if (noside == EVAL_AVOID_SIDE_EFFECTS)
    return allocate_value(dst_type);
  // A copy when the vector is no lvalue or a component is named twice.
  bool duplicates = false;
  // Naming a component twice, as in v.xx, would make an assignment store two values in one
  // element, so such a selection becomes a detached copy. At 16 components this compares at most
  // 120 pairs.
  for (int i = 0; i < n && !duplicates; i++)
    for (int j = i + 1; j < n && !duplicates; j++)
      duplicates = indices[i] == indices[j];
  if (VALUE_LVAL(val) == not_lval || duplicates) {
    value *ret = allocate_value(dst_type);
    unsigned elsize = TYPE_LENGTH(elm_type);
    for (int i = 0; i < n; i++)
      memcpy(value_contents_writeable(ret) + (i * elsize), value_contents(val) + (indices[i] * elsize),
             elsize);
    return ret;
  }
  // From here on the components are distinct and the vector can be assigned to, so the result
  // refers back to it instead of holding a copy.
  lval_closure *c = allocate_lval_closure(indices, n, val);
  return allocate_computed_value(dst_type, &opencl_value_funcs, c);
}

// The value of COMP, a component accessor, of the vector VAL.
static value *opencl_component_ref(expression *exp, value *val, const char *comp,
                                   enum noside noside) {
  // Turns the accessor's text into element numbers in three ways: the half names, s with
  // hexadecimal digits, or the letters x, y, z and w. The count and the storage limit are then
  // checked for all three together.
  LONGEST lowb, highb;
  if (!get_array_bounds(check_typedef(value_type(val)), &lowb, &highb))
    error(_("Could not determine the vector bounds"));
  int src_len = static_cast<int>(highb - lowb + 1);
  if (src_len != 2 && src_len != 3 && src_len != 4 && src_len != 8 && src_len != 16)
    error(_("Invalid OpenCL vector size"));
  int dst_len;
  int indices[16];
  if (strcmp(comp, "lo") == 0 || strcmp(comp, "hi") == 0 || strcmp(comp, "even") == 0 ||
      strcmp(comp, "odd") == 0) {
    // A vector of 3 is treated as one of 4, so its halves have 2 components: hi gives {2, 3} and
    // odd gives {1, 3}. On a vector of 2 the half is 1, and the result is a scalar.
    dst_len = src_len == 3 ? 2 : src_len / 2;
    for (int i = 0; i < dst_len; i++) {
      if (comp[0] == 'l')
        indices[i] = i;
      else if (comp[0] == 'h')
        indices[i] = i + dst_len;
      else if (comp[0] == 'e')
        indices[i] = i * 2;
      else
        indices[i] = i * 2 + 1;
    }
  } else if (comp[0] == 's' || comp[0] == 'S') {
    // Each character after the s is one hexadecimal digit, in either case: s3A selects elements 3
    // and 10, which needs a vector of 16.
    dst_len = static_cast<int>(strlen(comp)) - 1;
    // Must come before the loop, since indices has room for 16 entries.
    if (dst_len > 16)
      error(_("Invalid OpenCL vector component accessor %s"), comp);
    for (int i = 0; i < dst_len; i++) {
      int c = static_cast<unsigned char>(comp[i + 1]);
      if (c >= '0' && c <= '9')
        indices[i] = c - '0';
      else if (c >= 'A' && c <= 'F')
        indices[i] = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        indices[i] = c - 'a' + 10;
      else
        error(_("Invalid OpenCL vector component accessor %s"), comp);
      // Digits are held to the vector's real element count, so s3 on a vector of 3 is refused even
      // though its storage has a fourth place.
      if (indices[i] >= src_len)
        error(_("Invalid OpenCL vector component accessor %s"), comp);
    }
  } else {
    dst_len = static_cast<int>(strlen(comp));
    if (dst_len > 16)
      error(_("Invalid OpenCL vector component accessor %s"), comp);
    for (int i = 0; i < dst_len; i++) {
      // x and y need no check because the vector has at least 2 elements by now. Letters may
      // repeat and come in any order, so yx and xxyy are both accepted.
      switch (comp[i]) {
      case 'x': indices[i] = 0; break;
      case 'y': indices[i] = 1; break;
      case 'z':
        if (src_len < 3)
          error(_("Invalid OpenCL vector component accessor %s"), comp);
        indices[i] = 2;
        break;
      case 'w':
        if (src_len < 4)
          error(_("Invalid OpenCL vector component accessor %s"), comp);
        indices[i] = 3;
        break;
      default:
        error(_("Invalid OpenCL vector component accessor %s"), comp);
      }
    }
  }
  // The number of components must itself be a scalar's or a vector's. This also turns away an
  // accessor of a lone s, whose count is 0, and one such as xyzxy, whose count is 5.
  if (dst_len != 1 && dst_len != 2 && dst_len != 3 && dst_len != 4 && dst_len != 8 &&
      dst_len != 16)
    error(_("Invalid OpenCL vector component accessor %s"), comp);
  // A component past the vector's storage (hi and odd of a vector of 3
  // reach the element that completes it) has nothing to read.
  type *t = check_typedef(value_type(val));
  // Measured in bytes of the type's length: with 4-byte elements, index 3 ends at byte 16. It
  // passes when the vector of 3 is stored in 16 bytes and fails when it takes only 12.
  unsigned elsize = TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t)));
  for (int i = 0; i < dst_len; i++)
    if (elsize == 0 || static_cast<unsigned>(indices[i] + 1) * elsize > TYPE_LENGTH(t))
      error(_("Invalid OpenCL vector component accessor %s"), comp);
  return create_value(exp->kvtarch, val, noside, indices, dst_len);
}

// ---- Operators ----

static int scalar_relop(value *val1, value *val2, enum exp_opcode op) {
  // The ordering tests are all built from value_less and value_equal, with the operands swapped
  // for "greater". "Greater or equal" isn't the negation of "less", so a pair for which both tests
  // fail gives 0. For the logical operators both operands have already been evaluated here; only
  // the tests are cut short.
  switch (op) {
  case BINOP_EQUAL: return value_equal(val1, val2);
  case BINOP_NOTEQUAL: return !value_equal(val1, val2);
  case BINOP_LESS: return value_less(val1, val2);
  case BINOP_GTR: return value_less(val2, val1);
  case BINOP_GEQ: return value_less(val2, val1) || value_equal(val1, val2);
  case BINOP_LEQ: return value_less(val1, val2) || value_equal(val1, val2);
  case BINOP_LOGICAL_AND: return !value_logical_not(val1) && !value_logical_not(val2);
  case BINOP_LOGICAL_OR: return !value_logical_not(val1) || !value_logical_not(val2);
  default: error(_("Attempt to perform an unsupported operation"));
  }
}

// The signed integer vector of N elements of EL_LENGTH bytes, the result
// of the element-wise operators.
static type *signed_result_vector(kvtarch *arch, unsigned el_length, int n) {
  // The elements are as wide as the operands': comparing two float4 gives int4, and two double2
  // give long2. With no signed integer of that width in the table, the operation is refused.
  type *t = lookup_opencl_vector_type(arch, TYPE_CODE_INT, el_length, 0, n);
  if (t == nullptr)
    error(_("Attempt to perform an unsupported operation"));
  return t;
}

// Compares two vectors of like shape element by element, giving -1 for true and 0 for false. With
// {1, 5, 3, 3} < {2, 2, 3, 4} the result is {-1, 0, 0, -1}.
static value *vector_relop(expression *exp, value *val1, value *val2, enum exp_opcode op) {
  type *type1 = check_typedef(value_type(val1));
  type *type2 = check_typedef(value_type(val2));
  if (!is_vector(type1) || !is_vector(type2))
    error(_("Vector operations are not supported on scalar types"));
  type *eltype1 = check_typedef(TYPE_TARGET_TYPE(type1));
  type *eltype2 = check_typedef(TYPE_TARGET_TYPE(type2));
  LONGEST lowb1, highb1, lowb2, highb2;
  if (!get_array_bounds(type1, &lowb1, &highb1) || !get_array_bounds(type2, &lowb2, &highb2))
    error(_("Could not determine the vector bounds"));
  // No conversion happens between vectors: element kind, size, signedness and bounds must agree,
  // so int4 against uint4 is an error.
  if (TYPE_CODE(eltype1) != TYPE_CODE(eltype2) || TYPE_LENGTH(eltype1) != TYPE_LENGTH(eltype2) ||
      TYPE_UNSIGNED(eltype1) != TYPE_UNSIGNED(eltype2) || lowb1 != lowb2 || highb1 != highb2)
    error(_("Cannot perform operation on vectors with different types"));
  int n = static_cast<int>(highb1 - lowb1 + 1);
  type *rettype = signed_result_vector(exp->kvtarch, TYPE_LENGTH(eltype1), n);
  value *ret = allocate_value(rettype);
  unsigned elsize = TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(rettype)));
  for (int i = 0; i < n; i++) {
    int tmp = scalar_relop(value_subscript(val1, i), value_subscript(val2, i), op) ? -1 : 0;
    // Filling each byte with -1 sets every bit, which reads as -1 in a signed integer of any
    // width, so no case per element size is needed.
    memset(value_contents_writeable(ret) + i * elsize, tmp, elsize);
  }
  return ret;
}

// Chooses the form of the result by operand: two scalars give 0 or 1 in the language's boolean
// type, while one vector is enough to give a vector of 0 and -1.
static value *opencl_relop(expression *exp, value *val1, value *val2, enum exp_opcode op) {
  type *type1 = check_typedef(value_type(val1));
  type *type2 = check_typedef(value_type(val2));
  bool t1_is_vec = is_vector(type1), t2_is_vec = is_vector(type2);
  if (!t1_is_vec && !t2_is_vec) {
    int tmp = scalar_relop(val1, val2, op);
    type *t = language_bool_type(exp->language_defn, exp->kvtarch);
    return value_from_longest(t, tmp);
  }
  if (t1_is_vec && t2_is_vec)
    return vector_relop(exp, val1, val2, op);
  // One vector: the scalar is converted to the vector's type.
  type *t = t1_is_vec ? type2 : type1;
  // Checked before the cast so that a struct or pointer next to a vector gets this message.
  // Whichever side is cast stays on its side, as the order matters for < and >.
  if (TYPE_CODE(t) != TYPE_CODE_FLT && !is_integral_type(t))
    error(_("Argument to operation not a number or boolean."));
  if (t1_is_vec)
    val2 = value_cast(type1, val2);
  else
    val1 = value_cast(type2, val1);
  return vector_relop(exp, val1, val2, op);
}

// The expression is a flat array, and *POS must end up just past the subexpression on each path,
// skipped operands included, or the caller would go on reading at the wrong element. That is why
// operands are still evaluated under EVAL_SKIP before the early returns.
static value *evaluate_subexp_opencl(type *expect_type, expression *exp, int *pos,
                                     enum noside noside) {
  enum exp_opcode op = exp->elts[*pos].opcode;
  value *arg1, *arg2;
  switch (op) {
  COMPARISON_OPCODE_CASES:
    (*pos)++;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return opencl_relop(exp, arg1, arg2, op);

  case UNOP_LOGICAL_NOT: {
    (*pos)++;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *type1 = check_typedef(value_type(arg1));
    // On a vector each zero element becomes -1 and the others 0: {0, 7, 0, 1} gives {-1, 0, -1,
    // 0}. The result has signed integer elements even for a floating operand.
    if (is_vector(type1)) {
      LONGEST lowb, highb;
      if (!get_array_bounds(type1, &lowb, &highb))
        error(_("Could not determine the vector bounds"));
      type *eltype = check_typedef(TYPE_TARGET_TYPE(type1));
      int n = static_cast<int>(highb - lowb + 1);
      type *rettype = signed_result_vector(exp->kvtarch, TYPE_LENGTH(eltype), n);
      value *ret = allocate_value(rettype);
      unsigned elsize = TYPE_LENGTH(eltype);
      for (int i = 0; i < n; i++) {
        int tmp = value_logical_not(value_subscript(arg1, i)) ? -1 : 0;
        memset(value_contents_writeable(ret) + i * elsize, tmp, elsize);
      }
      return ret;
    }
    type *rettype = language_bool_type(exp->language_defn, exp->kvtarch);
    return value_from_longest(rettype, value_logical_not(arg1));
  }

  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR: {
    (*pos)++;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP) {
      evaluate_subexp(nullptr, exp, pos, noside);
      return eval_skip_value(exp);
    }
    // Only the type is wanted here, to learn whether either side is a vector before deciding to
    // cut the evaluation short. The operand is evaluated from *pos again below, so this step must
    // leave *pos at its start.
    arg2 = evaluate_subexp_type_only(exp, pos);
    type *type1 = check_typedef(value_type(arg1));
    type *type2 = check_typedef(value_type(arg2));
    // With a vector involved the second operand is always needed, because elements of the first
    // may differ in truth.
    if (is_vector(type1) || is_vector(type2)) {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      return opencl_relop(exp, arg1, arg2, op);
    }
    // Short-circuit as in C.
    int tmp = value_logical_not(arg1);
    // After this, tmp says that the first operand alone settles the result: it is zero for &&, or
    // nonzero for ||.
    if (op == BINOP_LOGICAL_OR)
      tmp = !tmp;
    arg2 = evaluate_subexp(nullptr, exp, pos, tmp ? EVAL_SKIP : noside);
    type *t = language_bool_type(exp->language_defn, exp->kvtarch);
    // tmp is tested first because a skipped second operand has only a placeholder value that must
    // not be examined. For 0 && x, tmp is 1 and the result 0; for 5 || x, tmp is 1 and the result
    // 1.
    int result = op == BINOP_LOGICAL_AND ? !tmp && !value_logical_not(arg2)
                                         : tmp || !value_logical_not(arg2);
    return value_from_longest(t, result);
  }

  case TERNOP_COND: {
    (*pos)++;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    type *type1 = check_typedef(value_type(arg1));
    // A vector condition picks per element, so both other operands are evaluated in full, unlike
    // the scalar case further down.
    if (is_vector(type1)) {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      value *arg3 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP)
        return eval_skip_value(exp);
      type *type2 = check_typedef(value_type(arg2));
      type *type3 = check_typedef(value_type(arg3));
      // A scalar second operand takes the third's vector type; otherwise
      // the third takes the second's type.
      if (!is_vector(type2) && is_vector(type3)) {
        arg2 = value_cast(type3, arg2);
        type2 = value_type(arg2);
      } else {
        arg3 = value_cast(type2, arg3);
        type3 = value_type(arg3);
      }
      type2 = check_typedef(type2);
      type3 = check_typedef(type3);
      LONGEST lowb1, highb1, lowb2, highb2, lowb3, highb3;
      if (!get_array_bounds(type1, &lowb1, &highb1) || !get_array_bounds(type2, &lowb2, &highb2) ||
          !get_array_bounds(type3, &lowb3, &highb3))
        error(_("Could not determine the vector bounds"));
      type *eltype2 = check_typedef(TYPE_TARGET_TYPE(type2));
      type *eltype3 = check_typedef(TYPE_TARGET_TYPE(type3));
      if (TYPE_CODE(eltype2) != TYPE_CODE(eltype3) ||
          TYPE_LENGTH(eltype2) != TYPE_LENGTH(eltype3) ||
          TYPE_UNSIGNED(eltype2) != TYPE_UNSIGNED(eltype3) || lowb2 != lowb3 || highb2 != highb3)
        error(_("Cannot perform operation on vectors with different types"));
      // The condition takes part only through the truth of its elements, so its bounds are
      // compared but not its element type.
      if (lowb1 != lowb2 || highb1 != highb2)
        error(_("Cannot perform conditional operation on vectors with different sizes"));
      value *ret = allocate_value(type2);
      unsigned elsize = TYPE_LENGTH(eltype2);
      for (LONGEST i = 0; i < highb2 - lowb2 + 1; i++) {
        // A zero element takes the third operand's element, any other the second's: {-1, 0} ? {1,
        // 2} : {3, 4} gives {1, 4}.
        value *src = value_logical_not(value_subscript(arg1, i)) ? arg3 : arg2;
        memcpy(value_contents_writeable(ret) + i * elsize, value_contents_all(src) + i * elsize,
               elsize);
      }
      return ret;
    }
    // Both paths step over two operands, evaluating one and skipping the other, so *pos ends at
    // the same place whichever is chosen.
    if (value_logical_not(arg1)) {
      // Evaluate the third operand only.
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return evaluate_subexp(nullptr, exp, pos, noside);
    }
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    return arg2;
  }

  case STRUCTOP_STRUCT: {
    // pc stays at the opcode; the name's length is at pc + 1 and its text starts at pc + 2. The
    // position then moves past the text with its NUL and three further single elements, to where
    // the operand begins.
    int pc = (*pos)++;
    int tem = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    type *type1 = check_typedef(value_type(arg1));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (is_vector(type1))
      return opencl_component_ref(exp, arg1, &exp->elts[pc + 2].string, noside);
    // Only the member's type is looked up here, and a zero value marked as lying in memory stands
    // in for the member.
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(lookup_struct_elt_type(value_type(arg1), &exp->elts[pc + 2].string, 0),
                        lval_memory);
    return value_struct_elt(&arg1, nullptr, &exp->elts[pc + 2].string, nullptr, "structure");
  }

  default:
    break;
  }
  // The opcodes not handled above have left *pos at the opcode, which the C evaluator reads again
  // for itself.
  return evaluate_subexp_c(expect_type, exp, pos, noside);
}

static const exp_descriptor exp_descriptor_opencl =
    exp_descriptor_evaluating(evaluate_subexp_opencl);

// OpenCL is C with its vector evaluation and types.
static const language_defn opencl_language_defn = [] {
  // Starts from the C family's definition and replaces just the evaluator and the type table, so
  // the remaining settings are the ones C uses.
  language_defn l = c_family_language("opencl", language_opencl);
  l.la_exp_desc = &exp_descriptor_opencl;
  l.la_language_arch_info = opencl_language_arch_info;
  return l;
}();

// The table key is registered before the language is added, as the language's type callback
// depends on it.
void _initialize_opencl_language(void) {
  opencl_type_data = kvtarch_data_register_post_init(build_opencl_types);
  add_language(&opencl_language_defn);
}
