// Values written into the program for Ada expressions: aggregates applied
// component by component to a copy of the left side and stored once,
// assignment of components that occupy part of a byte, indexing of
// (packed) arrays, and the conversion of call arguments into what an Ada
// subprogram expects.
#include <cstring>
#include <vector>

#include "kvt/ada/ada-eval.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/observer.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// ---- The interval set of an aggregate ----

void add_component_interval(LONGEST low, LONGEST high, LONGEST *indices, int *size, int max) {
  // INDICES holds *SIZE numbers, taken as pairs of low and high bound, ascending and disjoint.
  // assign_aggregate puts one pair on each side of the real index range, so whatever lies between
  // two neighbouring pairs has not been assigned yet. Touching pairs such as 3..5 and 6..7 stay
  // separate, since the gap between them is empty anyway.
  int i;
  for (i = 0; i < *size; i += 2) {
    // The new interval shares an index with pair I, so it is merged and not inserted. With 0..0,
    // 3..5, 7..8, 11..11 held, adding 2..9 meets 3..5 first and KH runs on to 11..11. The pair
    // becomes 2..9, 7..8 is dropped and *SIZE falls from 8 to 6.
    if (high >= indices[i] && low <= indices[i + 1]) {
      int kh;
      for (kh = i + 2; kh < *size; kh += 2)
        if (high < indices[kh])
          break;
      if (low < indices[i])
        indices[i] = low;
      indices[i + 1] = indices[kh - 1];
      if (high > indices[i + 1])
        indices[i + 1] = high;
      memmove(indices + i + 2, indices + kh,
              static_cast<size_t>(*size - kh) * sizeof(LONGEST));
      *size -= kh - i - 2;
      return;
    }
    if (high < indices[i])
      break;
  }
  // Tested before anything is written. *SIZE grows by two, so this equality can stop it only if
  // MAX is even, as 4 * num_specs + 4 is.
  if (*size == max)
    error(_("Internal error: miscounted aggregate components."));
  *size += 2;
  // Runs from the end backwards, so that no number is overwritten before it has been moved up.
  for (int j = *size - 1; j >= i + 2; j--)
    indices[j] = indices[j - 2];
  indices[i] = low;
  indices[i + 1] = high;
}

// ---- Components ----

// Whether branch FIELD_NUM of the variant part T is its "others" branch
// (declared with the type services in ada-types.h):
// such a branch is named from the letter 'O'.
int ada_is_others_clause(type *t, int field_num) {
  const char *name = TYPE_FIELD_NAME(t, field_num);
  return name != nullptr && name[0] == 'O';
}

static type *array_index_type_of(type *t) { return TYPE_INDEX_TYPE(check_typedef(t)); }

// Evaluates the expression at *POS into component INDEX of LHS and moves *POS past it. LHS is the
// object the current aggregate describes and gives the component's type and address; CONTAINER is
// the whole left side, whose copied bytes are changed.
static void assign_component(value *container, value *lhs, LONGEST index, expression *exp,
                             int *pos) {
  // An aggregate can set a great many components, so the temporaries of each one are released at
  // the end. CONTAINER was made before the mark and survives.
  value *mark = value_mark();
  value *elt;
  type *lhs_type = check_typedef(value_type(lhs));
  if (TYPE_CODE(lhs_type) == TYPE_CODE_ARRAY) {
    type *index_type = builtin_type(exp->kvtarch)->builtin_int;
    value *index_val = value_from_longest(index_type, index);
    elt = unwrap_value(ada_value_subscript(lhs, 1, &index_val));
  } else {
    // For a record, INDEX counts components from 0 in the numbering that assign_aggregate gets
    // from find_struct_field.
    elt = ada_index_struct_field(static_cast<int>(index), lhs, 0, value_type(lhs));
    elt = ada_to_fixed_value(unwrap_value(elt));
  }

  // A nested aggregate takes this component as its left side but keeps the same CONTAINER, so its
  // offsets are still measured from the start of the whole object.
  if (static_cast<int>(exp->elts[*pos].opcode) == OP_AGGREGATE) {
    assign_aggregate(container, elt, exp, pos, EVAL_NORMAL);
  } else {
    value *v = ada_evaluate_subexp(nullptr, exp, pos, EVAL_NORMAL);
    v = value_cast(value_type(elt), v);
    // The address difference gives the whole bytes, the bit position the rest. A 5-bit component
    // at byte 2, bit 3 needs 2 + (3 + 5 + 7) / 8 = 3 bytes of the container, which the length test
    // below compares with its size.
    int offset = static_cast<int>(value_address(elt) - value_address(container));
    int bit_offset = (value_bitpos(elt) - value_bitpos(container)) + value_bitpos(container);
    int bits = value_bitsize(elt) != 0 ? value_bitsize(elt)
                                       : static_cast<int>(TARGET_CHAR_BIT * TYPE_LENGTH(value_type(elt)));
    int src_offset = 0;
    kvtarch *arch = exp->kvtarch;
    // The low-order bits of a big-endian scalar lie at its end, so a four-byte value going into 5
    // bits is read from bit 32 - 5 = 27.
    if (kvtarch_bits_big_endian(arch))
      src_offset = static_cast<int>(TYPE_LENGTH(value_type(v)) * TARGET_CHAR_BIT) - bits;
    if (offset >= 0 && offset + (bit_offset + bits + 7) / 8 <=
                           static_cast<int>(TYPE_LENGTH(value_type(container))))
      move_bits(value_contents_raw(container) + offset, bit_offset, value_contents(v),
                src_offset, bits, kvtarch_bits_big_endian(arch));
  }
  value_free_to_mark(mark);
}

// Applies the aggregate at *POS to LHS, which is CONTAINER or a part of it, and returns CONTAINER
// with the new components in its contents. The caller does the storing, so when a component raises
// an error none of them has been stored. *POS ends after the aggregate in the skipping modes too.
value *assign_aggregate(value *container, value *lhs, expression *exp, int *pos,
                        enum noside noside) {
  int n = static_cast<int>(exp->elts[*pos + 1].longconst);
  *pos += 3;
  if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) {
    // No value is wanted, but the clauses still have to be walked to bring *POS to the end of the
    // aggregate.
    for (int i = 0; i < n; i++)
      ada_evaluate_subexp(nullptr, exp, pos, noside);
    return container;
  }

  container = ada_coerce_ref(container);
  if (ada_is_direct_array_type(value_type(container)))
    container = ada_coerce_to_simple_array(container);
  // The components are changed in the debugger's copy, which must hold
  // the program's bytes first.
  if (value_lazy(container))
    value_fetch_lazy(container);
  lhs = ada_coerce_ref(lhs);
  if (!deprecated_value_modifiable(lhs))
    error(_("Left operand of assignment is not a modifiable lvalue."));

  type *lhs_type = check_typedef(value_type(lhs));
  LONGEST low_index, high_index;
  bool is_array;
  if (ada_is_direct_array_type(lhs_type)) {
    lhs = ada_coerce_to_simple_array(lhs);
    lhs_type = check_typedef(value_type(lhs));
    low_index = TYPE_LOW_BOUND(array_index_type_of(lhs_type));
    high_index = TYPE_HIGH_BOUND(array_index_type_of(lhs_type));
    is_array = true;
  } else if (TYPE_CODE(lhs_type) == TYPE_CODE_STRUCT) {
    low_index = 0;
    int nfields = 0;
    // With a null name the search is used only for its count of the components.
    find_struct_field(nullptr, lhs_type, 0, nullptr, nullptr, nullptr, nullptr, &nfields);
    high_index = nfields - 1;
    is_array = false;
  } else {
    error(_("Left-hand side must be array or record."));
  }

  // Count the component specifications: one per choice, one per other.
  int num_specs = 0;
  {
    // Counts on a copy of the position, because the pass that assigns must start again at the
    // first clause.
    int p = *pos;
    for (int i = 0; i < n; i++) {
      if (static_cast<int>(exp->elts[p].opcode) == OP_CHOICES)
        num_specs += static_cast<int>(exp->elts[p + 1].longconst);
      else
        num_specs++;
      ada_evaluate_subexp(nullptr, exp, &p, EVAL_SKIP);
    }
  }
  // Each specification adds at most one pair, so this leaves room to spare beyond the two outer
  // pairs.
  int max_indices = 4 * num_specs + 4;
  std::vector<LONGEST> indices(static_cast<size_t>(max_indices));
  // The outer pairs stand just outside the index range: 0..0 and 11..11 for an array 1 .. 10. They
  // give the "others" loop a gap to find before the first and after the last assigned index.
  indices[0] = indices[1] = low_index - 1;
  indices[2] = indices[3] = high_index + 1;
  int num_indices = 4;

  for (int i = 0; i < n; i++) {
    switch (static_cast<int>(exp->elts[*pos].opcode)) {
    case OP_CHOICES: {
      int k = static_cast<int>(exp->elts[*pos + 1].longconst);
      int choice_pos = *pos + 3;
      int p = choice_pos;
      // The choices precede the expression they share, so they are skipped once to find it. They
      // are evaluated afterwards from choice_pos, when *POS already stands at the next clause.
      for (int j = 0; j < k; j++)
        ada_evaluate_subexp(nullptr, exp, &p, EVAL_SKIP);
      int expr_pc = p;
      ada_evaluate_subexp(nullptr, exp, &p, EVAL_SKIP);
      *pos = p;
      for (int j = 0; j < k; j++) {
        LONGEST lower, upper;
        int op = exp->elts[choice_pos].opcode;
        if (op == OP_DISCRETE_RANGE) {
          choice_pos += 1;
          lower = value_as_long(ada_evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
          upper = value_as_long(ada_evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
        } else if (is_array) {
          lower = value_as_long(ada_evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
          upper = lower;
        } else {
          const char *name;
          if (op == OP_NAME)
            name = &exp->elts[choice_pos + 2].string;
          else if (op == OP_VAR_VALUE)
            name = SYMBOL_NATURAL_NAME(exp->elts[choice_pos + 2].symbol);
          else
            error(_("Invalid record component association."));
          ada_evaluate_subexp(nullptr, exp, &choice_pos, EVAL_SKIP);
          int ind = 0;
          if (!find_struct_field(name, lhs_type, 0, nullptr, nullptr, nullptr, nullptr, &ind)) {
            // A name the parser took for a visible variable (pkg.x for x)
            // still names the component by its last part.
            // The index counts the fields passed, so it starts again.
            const char *last = op == OP_VAR_VALUE ? strrchr(name, '.') : nullptr;
            ind = 0;
            if (last == nullptr ||
                !find_struct_field(last + 1, lhs_type, 0, nullptr, nullptr, nullptr, nullptr, &ind))
              error(_("Unknown component name: %s."), name);
          }
          lower = upper = ind;
        }
        if (lower <= upper && (lower < low_index || upper > high_index))
          error(_("Index in component association out of bounds."));
        // Overlapping choices are accepted: the intervals merge and the later assignment
        // overwrites the earlier one.
        add_component_interval(lower, upper, indices.data(), &num_indices, max_indices);
        for (LONGEST ind = lower; ind <= upper; ind++) {
          // Restarting at expr_pc evaluates the expression anew for each component, so a function
          // called in it runs once per component.
          int vpos = expr_pc;
          assign_component(container, lhs, ind, exp, &vpos);
        }
      }
      break;
    }
    case OP_POSITIONAL: {
      // Positional components are numbered from 0: in an array 5 .. 7, number 2 is index 7. Number
      // 3 gives 8, one past the end, and is the only one that warns, so further extras are skipped
      // without repeating the message.
      LONGEST ind = static_cast<LONGEST>(exp->elts[*pos + 1].longconst) + low_index;
      if (ind == high_index + 1)
        warning(_("Extra components in aggregate ignored."));
      if (ind <= high_index) {
        add_component_interval(ind, ind, indices.data(), &num_indices, max_indices);
        *pos += 3;
        assign_component(container, lhs, ind, exp, pos);
      } else {
        ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      }
      break;
    }
    case OP_OTHERS: {
      // The clause fills what the others left, so the interval set has to be complete when it is
      // reached.
      if (i != n - 1)
        error(_("Misplaced 'others' clause"));
      int expr_pc = *pos + 1;
      // Visits the gaps between neighbouring pairs. With 0..0, 3..7, 11..11 it assigns 1, 2 and
      // then 8, 9, 10.
      for (int k = 0; k < num_indices - 2; k += 2)
        for (LONGEST ind = indices[static_cast<size_t>(k) + 1] + 1;
             ind < indices[static_cast<size_t>(k) + 2]; ind++) {
          int vpos = expr_pc;
          assign_component(container, lhs, ind, exp, &vpos);
        }
      // The loop moved only copies of the position; if there was no gap the expression has not
      // been walked at all.
      ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      break;
    }
    default:
      error(_("Internal error: bad aggregate clause"));
    }
  }
  return container;
}

// ---- Assignment ----

value *ada_value_assign(value *toval, value *fromval) {
  type *t = value_type(toval);
  int bits = value_bitsize(toval);
  toval = ada_coerce_ref(toval);
  fromval = ada_coerce_ref(fromval);
  if (ada_is_direct_array_type(value_type(toval)))
    toval = ada_coerce_to_simple_array(toval);
  if (ada_is_direct_array_type(value_type(fromval)))
    fromval = ada_coerce_to_simple_array(fromval);
  if (!deprecated_value_modifiable(toval))
    error(_("Left operand of assignment is not a modifiable lvalue."));

  type *ct = check_typedef(t);
  // Packed floats and records are merged into the surrounding bytes here; other targets go to
  // value_assign at the end.
  if (VALUE_LVAL(toval) == lval_memory && bits > 0 &&
      (TYPE_CODE(ct) == TYPE_CODE_FLT || TYPE_CODE(ct) == TYPE_CODE_STRUCT)) {
    // Counts each byte the component touches: 13 bits from bit 3 give (3 + 13 + 7) / 8 = 2. These
    // bytes are read first so that neighbouring components sharing them keep their bits.
    int len = (value_bitpos(toval) + bits + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
    std::vector<unsigned char> buffer(static_cast<size_t>(len));
    CORE_ADDR to_addr = value_address(toval);
    if (TYPE_CODE(ct) == TYPE_CODE_FLT)
      fromval = value_cast(t, fromval);
    read_memory(to_addr, buffer.data(), len);
    int from_size = value_bitsize(fromval);
    if (from_size == 0)
      from_size = static_cast<int>(TYPE_LENGTH(value_type(fromval)) * TARGET_CHAR_BIT);
    kvtarch *arch = get_type_arch(t);
    if (kvtarch_bits_big_endian(arch))
      move_bits(buffer.data(), value_bitpos(toval), value_contents(fromval), from_size - bits,
                bits, 1);
    else
      move_bits(buffer.data(), value_bitpos(toval), value_contents(fromval), 0, bits, 0);
    write_memory(to_addr, buffer.data(), len);
    // This path bypasses value_assign, so it announces the changed memory itself.
    observer_notify_memory_changed(to_addr, len, buffer.data());
    value *val = value_copy(toval);
    // The smaller length keeps the copy inside both buffers when the two types differ in size.
    size_t n = TYPE_LENGTH(t) < TYPE_LENGTH(value_type(fromval)) ? TYPE_LENGTH(t)
                                                                  : TYPE_LENGTH(value_type(fromval));
    memcpy(value_contents_raw(val), value_contents(fromval), n);
    deprecated_set_value_type(val, t);
    return val;
  }
  return value_assign(toval, fromval);
}

// ---- Indexing ----

value *ada_value_subscript(value *arr, int arity, value **ind) {
  value *elt = ada_coerce_to_simple_array(arr);
  type *elt_type = ada_check_typedef(value_type(elt));
  // A non-zero bit size on the array's field marks a packed array, whose elements need not start
  // on a byte.
  if (TYPE_CODE(elt_type) == TYPE_CODE_ARRAY && TYPE_FIELD_BITSIZE(elt_type, 0) > 0) {
    long bits = 0;
    int elt_bits = 0;
    for (int k = 0; k < arity; k++) {
      if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY || TYPE_FIELD_BITSIZE(elt_type, 0) == 0)
        error(_("attempt to do packed indexing of something other than a packed array"));
      LONGEST lowerbound, upperbound;
      if (get_discrete_bounds(TYPE_INDEX_TYPE(elt_type), &lowerbound, &upperbound) < 0) {
        lim_warning(_("don't know bounds of array"));
        lowerbound = upperbound = 0;
      }
      LONGEST idx = pos_atr(ind[k]);
      if (idx < lowerbound || idx > upperbound)
        lim_warning(_("packed array index %ld out of bounds"), static_cast<long>(idx));
      // In an outer dimension this is the size of a whole row. For 1 .. 4 by 1 .. 8 elements of 3
      // bits, index (2, 5) gives 1 * 24 + 4 * 3 = 36 bits, which is byte 4, bit 4.
      elt_bits = TYPE_FIELD_BITSIZE(elt_type, 0);
      // An index so far out that its bit offset passes 64 bits would wrap
      // round to some element.
      LONGEST rel_bits;
      if (__builtin_sub_overflow(idx, lowerbound, &rel_bits) ||
          __builtin_mul_overflow(rel_bits, static_cast<LONGEST>(elt_bits), &rel_bits) ||
          __builtin_add_overflow(bits, rel_bits, &bits))
        error(_("Value out of range."));
      elt_type = ada_check_typedef(TYPE_TARGET_TYPE(elt_type));
    }
    if (arity == 0)
      return ada_value_primitive_packed_val(elt, nullptr, 0, 0, 0, elt_type);
    return ada_value_primitive_packed_val(elt, nullptr, bits / 8, static_cast<int>(bits % 8),
                                          elt_bits, elt_type);
  }
  for (int k = 0; k < arity; k++) {
    // K is the number of dimensions already used up, so a third subscript on a two-dimensional
    // array reports 2 expected.
    if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY)
      error(_("too many subscripts (%d expected)"), k);
    elt = value_subscript(elt, pos_atr(ind[k]));
    elt_type = ada_check_typedef(value_type(elt));
  }
  return elt;
}

// ---- Call arguments ----

value *ensure_lval(value *val) {
  // VAL itself is changed into a memory value, not a copy of it. A value in a register is left
  // alone, which is why ada_convert_actual copies such an argument first.
  if (VALUE_LVAL(val) == not_lval || VALUE_LVAL(val) == lval_internalvar) {
    int len = static_cast<int>(TYPE_LENGTH(ada_check_typedef(value_type(val))));
    CORE_ADDR addr = value_as_long(value_allocate_space_in_inferior(len));
    set_value_address(val, addr);
    VALUE_LVAL(val) = lval_memory;
    write_memory(addr, value_contents(val), len);
  }
  return val;
}

// The address of VAL as the integer that a pointer of type T would hold, using the target's own
// pointer representation. VAL must already be in memory.
ULONGEST value_pointer(value *val, type *t) {
  kvtarch *arch = get_type_arch(t);
  unsigned len = TYPE_LENGTH(t);
  std::vector<unsigned char> buf(len);
  kvtarch_address_to_pointer(arch, t, buf.data(), value_address(val));
  return extract_unsigned_integer(buf.data(), static_cast<int>(len), kvtarch_byte_order(arch));
}

static void store_field(value *v, int field, ULONGEST x) {
  type *t = value_type(v);
  // A bit size of 0 means the field is not a bit-field and fills its type's whole length.
  int bitsize = TYPE_FIELD_BITSIZE(t, field);
  if (bitsize == 0)
    bitsize = static_cast<int>(TARGET_CHAR_BIT * TYPE_LENGTH(TYPE_FIELD_TYPE(t, field)));
  modify_field(t, value_contents_raw(v), static_cast<LONGEST>(x), TYPE_FIELD_BITPOS(t, field),
               bitsize);
}

// A descriptor of type TYPE (a descriptor or a pointer to one) for the
// array ARR, with its bounds, both in program memory.
static value *make_array_descriptor(type *t, value *arr) {
  type *bounds_type = desc_bounds_type(t);
  type *desc_type = desc_base_type(t);
  value *descriptor = allocate_value(desc_type);
  value *bounds = allocate_value(bounds_type);
  // The bound fields are found from the descriptor's type, which leads to
  // the bounds record.
  for (int i = ada_array_arity(ada_check_typedef(value_type(arr))); i > 0; i--) {
    modify_field(value_type(bounds), value_contents_raw(bounds), ada_array_bound(arr, i, 0),
                 desc_bound_bitpos(t, i, 0), desc_bound_bitsize(t, i, 0));
    modify_field(value_type(bounds), value_contents_raw(bounds), ada_array_bound(arr, i, 1),
                 desc_bound_bitpos(t, i, 1), desc_bound_bitsize(t, i, 1));
  }
  // The bounds must be complete before this call, which copies them to the program; only then do
  // they have an address for the descriptor. The descriptor is filled and copied after them for
  // the same reason.
  bounds = ensure_lval(bounds);
  store_field(descriptor, 0, value_pointer(ensure_lval(arr), TYPE_FIELD_TYPE(desc_type, 0)));
  store_field(descriptor, 1, value_pointer(bounds, TYPE_FIELD_TYPE(desc_type, 1)));
  descriptor = ensure_lval(descriptor);
  if (TYPE_CODE(t) == TYPE_CODE_PTR)
    return value_addr(descriptor);
  return descriptor;
}

value *ada_convert_actual(value *actual, type *formal_type0) {
  type *actual_type = ada_check_typedef(value_type(actual));
  type *formal_type = ada_check_typedef(formal_type0);
  type *formal_target = TYPE_CODE(formal_type) == TYPE_CODE_PTR
                            ? ada_check_typedef(TYPE_TARGET_TYPE(formal_type))
                            : formal_type;
  type *actual_target = TYPE_CODE(actual_type) == TYPE_CODE_PTR
                            ? ada_check_typedef(TYPE_TARGET_TYPE(actual_type))
                            : actual_type;

  if (ada_is_array_descriptor_type(formal_target) &&
      TYPE_CODE(actual_target) == TYPE_CODE_ARRAY)
    return make_array_descriptor(formal_type, actual);

  if (TYPE_CODE(formal_type) == TYPE_CODE_PTR || TYPE_CODE(formal_type) == TYPE_CODE_REF) {
    // The formal wants only the elements, so the descriptor's data pointer is passed and the
    // bounds are dropped.
    if (TYPE_CODE(formal_target) == TYPE_CODE_ARRAY &&
        ada_is_array_descriptor_type(actual_target))
      return value_cast_pointers(formal_type, desc_data(actual));
    if (TYPE_CODE(actual_type) != TYPE_CODE_PTR) {
      // An argument outside memory has no address to pass. The fresh copy is no lvalue, so
      // ensure_lval gives it space in the program; what the subprogram writes through the address
      // reaches that copy only.
      if (VALUE_LVAL(actual) != lval_memory) {
        actual_type = ada_check_typedef(value_type(actual));
        value *val = allocate_value(actual_type);
        memcpy(value_contents_raw(val), value_contents(actual), TYPE_LENGTH(actual_type));
        actual = ensure_lval(val);
      }
      return value_cast_pointers(formal_type, value_addr(actual));
    }
    return actual;
  }
  if (TYPE_CODE(actual_type) == TYPE_CODE_PTR)
    return ada_value_ind(actual);
  return actual;
}
