// Aggregate literals: brace lists evaluated into structures, arrays and
// sets of an expected type, or into plain arrays.
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/value/value.h"

// Steps over an OP_LABELED record and returns its label, or null.
static const char *get_label(expression *exp, int *pos) {
  int pc = *pos;
  if (exp->elts[pc].opcode != OP_LABELED)
    return nullptr;
  int tem = static_cast<int>(exp->elts[pc + 1].longconst);
  const char *name = &exp->elts[pc + 2].string;
  *pos += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
  return name;
}

static value *evaluate_struct_tuple(value *struct_val, expression *exp, int *pos,
                                    enum noside noside, int nargs) {
  type *struct_type = check_typedef(value_type(struct_val));
  type *substruct_type = struct_type;
  int fieldno = -1;
  int variantno = -1;
  int subfieldno = -1;
  while (--nargs >= 0) {
    int pc = *pos;
    value *val = nullptr;
    int nlabels = 0;
    int bitpos, bitsize;
    unsigned char *addr;

    // Skip over the labels, and count them.
    while (get_label(exp, pos) != nullptr)
      nlabels++;
    do {
      const char *label = nullptr;
      if (nlabels > 0)
        label = &exp->elts[pc + 2].string;
      if (label != nullptr) {
        for (fieldno = 0; fieldno < TYPE_NFIELDS(struct_type); fieldno++) {
          const char *field_name = TYPE_FIELD_NAME(struct_type, fieldno);
          if (field_name != nullptr && strcmp(field_name, label) == 0) {
            variantno = -1;
            subfieldno = fieldno;
            substruct_type = struct_type;
            goto found;
          }
        }
        for (fieldno = 0; fieldno < TYPE_NFIELDS(struct_type); fieldno++) {
          const char *field_name = TYPE_FIELD_NAME(struct_type, fieldno);
          type *field_type = TYPE_FIELD_TYPE(struct_type, fieldno);
          if ((field_name == nullptr || *field_name == '\0') &&
              TYPE_CODE(field_type) == TYPE_CODE_UNION) {
            for (variantno = 0; variantno < TYPE_NFIELDS(field_type); variantno++) {
              type *vt = TYPE_FIELD_TYPE(field_type, variantno);
              if (TYPE_CODE(vt) != TYPE_CODE_STRUCT)
                continue;
              for (subfieldno = 0; subfieldno < TYPE_NFIELDS(vt); subfieldno++) {
                const char *n = TYPE_FIELD_NAME(vt, subfieldno);
                if (n != nullptr && strcmp(n, label) == 0) {
                  substruct_type = vt;
                  goto found;
                }
              }
            }
          }
        }
        error(_("there is no field named %s"), label);
      found:;
      } else {
        // Unlabeled tuple element - go to next field.
        if (variantno >= 0) {
          subfieldno++;
          if (subfieldno >= TYPE_NFIELDS(substruct_type)) {
            variantno = -1;
            substruct_type = struct_type;
          }
        }
        if (variantno < 0) {
          fieldno++;
          // Skip static fields.
          while (fieldno < TYPE_NFIELDS(struct_type) &&
                 field_is_static(&TYPE_FIELD(struct_type, fieldno)))
            fieldno++;
          subfieldno = fieldno;
          if (fieldno >= TYPE_NFIELDS(struct_type))
            error(_("too many initializers"));
        }
      }

      // Evaluate the value once, at its first assignment.
      type *field_type = TYPE_FIELD_TYPE(substruct_type, subfieldno);
      if (val == nullptr) {
        val = evaluate_subexp(field_type, exp, pos, noside);
        if (value_type(val) != field_type)
          val = value_cast(field_type, val);
      }

      bitsize = TYPE_FIELD_BITSIZE(substruct_type, subfieldno);
      bitpos = TYPE_FIELD_BITPOS(struct_type, fieldno);
      if (variantno >= 0)
        bitpos += TYPE_FIELD_BITPOS(substruct_type, subfieldno);
      if (bitpos < 0 || static_cast<unsigned>(bitpos / 8) >= TYPE_LENGTH(struct_type) + 1)
        error(_("too many initializers"));
      addr = value_contents_writeable(struct_val) + bitpos / 8;
      if (bitsize)
        modify_field(struct_type, addr, value_as_long(val), bitpos % 8, bitsize);
      else {
        unsigned len = TYPE_LENGTH(value_type(val));
        if (bitpos / 8 + len > TYPE_LENGTH(struct_type))
          error(_("too many initializers"));
        memcpy(addr, value_contents(val), len);
      }
    } while (--nlabels > 0);
  }
  return struct_val;
}

// Stores ELEMENT at the indexes a designator names; returns the index
// from which positional elements continue.
static LONGEST init_array_element(value *array, value *element, expression *exp, int *pos,
                                  enum noside noside, LONGEST low_bound, LONGEST high_bound) {
  int element_size = TYPE_LENGTH(value_type(element));
  if (exp->elts[*pos].opcode == BINOP_COMMA) {
    (*pos)++;
    init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
    return init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
  }
  if (exp->elts[*pos].opcode == BINOP_RANGE) {
    (*pos)++;
    LONGEST low = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
    LONGEST high = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
    if (low < low_bound || high > high_bound)
      error(_("tuple range index out of range"));
    for (LONGEST index = low; index <= high; index++)
      memcpy(value_contents_raw(array) + (index - low_bound) * element_size,
             value_contents(element), element_size);
    return high;
  }
  LONGEST index = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  if (index < low_bound || index > high_bound)
    error(_("tuple index out of range"));
  memcpy(value_contents_raw(array) + (index - low_bound) * element_size, value_contents(element),
         element_size);
  return index;
}

value *evaluate_array_literal(type *expect_type, expression *exp, int *pos,
                              enum noside noside) {
  int pc = *pos;
  (*pos) += 4;
  int tem2 = longest_to_int(exp->elts[pc + 1].longconst);
  int tem3 = longest_to_int(exp->elts[pc + 2].longconst);
  int nargs = tem3 - tem2 + 1;
  type *t = expect_type != nullptr ? check_typedef(expect_type) : nullptr;
  int tem;

  if (t != nullptr && noside != EVAL_SKIP && TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    value *rec = allocate_value(expect_type);
    memset(value_contents_raw(rec), '\0', TYPE_LENGTH(t));
    return evaluate_struct_tuple(rec, exp, pos, noside, nargs);
  }

  if (t != nullptr && noside != EVAL_SKIP && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    type *range_type = TYPE_INDEX_TYPE(t);
    type *element_type = TYPE_TARGET_TYPE(t);
    value *array = allocate_value(expect_type);
    int element_size = TYPE_LENGTH(check_typedef(element_type));
    LONGEST low_bound, high_bound, index;
    if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0) {
      low_bound = 0;
      // An element of no size leaves no room at all.
      high_bound = element_size > 0 ? (TYPE_LENGTH(t) / element_size) - 1 : -1;
    }
    index = low_bound;
    memset(value_contents_raw(array), 0, TYPE_LENGTH(t));
    for (tem3 = nargs; --nargs >= 0;) {
      value *element;
      int index_pc = 0;
      if (exp->elts[*pos].opcode == BINOP_RANGE) {
        index_pc = ++(*pos);
        evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      }
      element = evaluate_subexp(element_type, exp, pos, noside);
      if (value_type(element) != element_type)
        element = value_cast(element_type, element);
      if (index_pc) {
        int continue_pc = *pos;
        *pos = index_pc;
        index = init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
        *pos = continue_pc;
      } else {
        if (index > high_bound)
          // To avoid memory corruption.
          error(_("Too many array elements"));
        memcpy(value_contents_raw(array) + (index - low_bound) * element_size,
               value_contents(element), element_size);
      }
      index++;
    }
    return array;
  }

  if (t != nullptr && noside != EVAL_SKIP && TYPE_CODE(t) == TYPE_CODE_SET) {
    value *set = allocate_value(expect_type);
    unsigned char *valaddr = value_contents_raw(set);
    type *element_type = TYPE_INDEX_TYPE(t);
    type *check_type = element_type;
    LONGEST low_bound, high_bound;

    // Get targettype of elementtype.
    while (TYPE_CODE(check_type) == TYPE_CODE_RANGE || TYPE_CODE(check_type) == TYPE_CODE_TYPEDEF)
      check_type = TYPE_TARGET_TYPE(check_type);

    if (get_discrete_bounds(element_type, &low_bound, &high_bound) < 0)
      error(_("(power)set type with unknown size"));
    memset(valaddr, '\0', TYPE_LENGTH(t));
    for (tem = 0; tem < nargs; tem++) {
      LONGEST range_low, high;
      type *range_low_type, *range_high_type;
      value *elem_val;
      if (exp->elts[*pos].opcode == BINOP_RANGE) {
        (*pos)++;
        elem_val = evaluate_subexp(element_type, exp, pos, noside);
        range_low_type = value_type(elem_val);
        range_low = value_as_long(elem_val);
        elem_val = evaluate_subexp(element_type, exp, pos, noside);
        range_high_type = value_type(elem_val);
        high = value_as_long(elem_val);
      } else {
        elem_val = evaluate_subexp(element_type, exp, pos, noside);
        range_low_type = range_high_type = value_type(elem_val);
        range_low = high = value_as_long(elem_val);
      }
      // Check types of elements to avoid mixture of elements from
      // different types.  Also check if type of element is "compatible"
      // with element type of powerset.
      if (TYPE_CODE(range_low_type) == TYPE_CODE_RANGE)
        range_low_type = TYPE_TARGET_TYPE(range_low_type);
      if (TYPE_CODE(range_high_type) == TYPE_CODE_RANGE)
        range_high_type = TYPE_TARGET_TYPE(range_high_type);
      if ((TYPE_CODE(range_low_type) != TYPE_CODE(range_high_type)) ||
          (TYPE_CODE(range_low_type) == TYPE_CODE_ENUM && (range_low_type != range_high_type)))
        // different element modes.
        error(_("POWERSET tuple elements of different mode"));
      if ((TYPE_CODE(check_type) != TYPE_CODE(range_low_type)) ||
          (TYPE_CODE(check_type) == TYPE_CODE_ENUM && range_low_type != check_type))
        error(_("incompatible POWERSET tuple elements"));
      if (range_low > high) {
        warning(_("empty POWERSET tuple range"));
        continue;
      }
      if (range_low < low_bound || high > high_bound)
        error(_("POWERSET tuple element out of range"));
      range_low -= low_bound;
      high -= low_bound;
      for (; range_low <= high; range_low++) {
        int bit_index = static_cast<unsigned>(range_low) % 8;
        if (kvtarch_bits_big_endian(exp->kvtarch))
          bit_index = 7 - bit_index;
        valaddr[static_cast<unsigned>(range_low) / 8] |= 1 << bit_index;
      }
    }
    return set;
  }

  std::vector<value *> argvec(nargs > 0 ? nargs : 1);
  for (tem = 0; tem < nargs; tem++)
    // Ensure that array expressions are coerced into pointer objects.
    argvec[tem] = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  return value_array(tem2, tem3, argvec.data());
}

int calc_f77_array_dims(type *array_type) {
  if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY)
    error(_("Can't get dimensions for a non-array type"));
  int ndimen = 1;
  type *tmp_type = array_type;
  while ((tmp_type = TYPE_TARGET_TYPE(tmp_type)) != nullptr)
    if (TYPE_CODE(tmp_type) == TYPE_CODE_ARRAY)
      ++ndimen;
  return ndimen;
}
