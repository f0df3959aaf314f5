// Modula-2 values: sets as {1, 3..5}, long sets across their fields, open
// array parameters with their HIGH, booleans as TRUE and FALSE.
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/m2-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// The members of the long set T at VALADDR: a run continues across the
// fields' boundaries.
static void m2_print_long_set(type *t, const unsigned char *valaddr, int embedded_offset,
                              ui_file *stream) {
  LONGEST low_bound, high_bound;
  int len = TYPE_NFIELDS(t);
  int i = TYPE_N_BASECLASSES(t);
  fprintf_filtered(stream, "{");
  if (!get_long_set_bounds(t, &low_bound, &high_bound)) {
    fprintf_filtered(stream, " %s }", _("<unknown bounds of set>"));
    return;
  }
  type *range = TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, i));
  LONGEST field_low, field_high;
  if (get_discrete_bounds(range, &field_low, &field_high) >= 0) {
    type *target = TYPE_TARGET_TYPE(range);
    bool element_seen = false;
    int run = 0; // members in the current run
    for (LONGEST j = low_bound; j <= high_bound; j++) {
      int element = value_bit_index(TYPE_FIELD_TYPE(t, i),
                                    valaddr + embedded_offset + TYPE_FIELD_BITPOS(t, i) / 8,
                                    static_cast<int>(j));
      if (element < 0)
        error(_("bit test is out of range"));
      if (element) {
        if (run == 0) {
          if (element_seen)
            fprintf_filtered(stream, ", ");
          print_type_scalar(target, j, stream);
          element_seen = true;
        }
        run++;
      } else if (run > 0) {
        if (run > 1) {
          fprintf_filtered(stream, "..");
          print_type_scalar(target, j - 1, stream);
        }
        run = 0;
      }
          if (j == field_high) {
        i++;
        if (i >= len)
          break;
        range = TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, i));
        if (get_discrete_bounds(range, &field_low, &field_high) < 0)
          break;
        target = TYPE_TARGET_TYPE(range);
      }
    }
    if (run > 1) {
      fprintf_filtered(stream, "..");
      print_type_scalar(target, high_bound, stream);
    }
  }
  fprintf_filtered(stream, "}");
}

// An open array: its HIGH + 1 elements at the address in _m2_contents.
static void m2_print_unbounded_array(type *t, const unsigned char *valaddr, int embedded_offset,
                                     ui_file *stream, int recurse,
                                     const value_print_options *options) {
  type *content_type = TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 0));
  CORE_ADDR addr = unpack_pointer(TYPE_FIELD_TYPE(t, 0),
                                  valaddr + embedded_offset + TYPE_FIELD_BITPOS(t, 0) / 8);
  LONGEST len = unpack_field_as_long(t, valaddr + embedded_offset, 1);
  fprintf_filtered(stream, "{");
  type *elttype = check_typedef(content_type);
  if (TYPE_LENGTH(elttype) > 0 && len >= 0) {
    if (options->prettyprint_arrays)
      print_spaces_filtered(2 + 2 * recurse, stream);
    bool stringlike = TYPE_LENGTH(elttype) == 1 &&
                      (TYPE_CODE(elttype) == TYPE_CODE_INT ||
                       (TYPE_CODE(elttype) == TYPE_CODE_CHAR &&
                        current_language->la_language == language_m2));
    if (stringlike && (options->format == 0 || options->format == 's')) {
      // Only what prints is read.
      LONGEST n = len + 1;
      if (options->print_max != 0 && n > static_cast<LONGEST>(options->print_max))
        n = options->print_max;
      std::vector<kvt_byte> bytes(n);
      read_memory(addr, bytes.data(), n);
      current_language->la_printstr(stream, content_type, bytes.data(),
                                    static_cast<unsigned>(n), nullptr, n < len + 1, options);
    } else {
      // Only what prints is read.
      LONGEST shown = len + 1;
      if (options->print_max != 0 && shown > static_cast<LONGEST>(options->print_max) + 1)
        shown = options->print_max + 1;
      value *arr = value_at(lookup_array_range_type(content_type, 0, static_cast<int>(shown - 1)),
                            addr);
      fprintf_filtered(stream, "{");
      val_print_array_elements(value_type(arr), value_contents(arr), addr, stream, recurse,
                               nullptr, options, 0);
      fprintf_filtered(stream, "}");
    }
  }
  fprintf_filtered(stream, ", HIGH = %d}", static_cast<int>(len));
}

// The pointer ADDR of type T as Modula-2 prints it.
static void print_unpacked_pointer(type *t, CORE_ADDR address, CORE_ADDR addr,
                                   const value_print_options *options, ui_file *stream) {
  kvtarch *arch = get_type_arch(t);
  type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
    // The function's entry, which a function pointer may encode.
    CORE_ADDR func_addr = kvtarch_convert_from_func_ptr_addr(arch, addr, &current_target);
    if (options->addressprint && func_addr != addr) {
      fputs_filtered("@", stream);
      fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
      fputs_filtered(": ", stream);
    }
    print_address_demangle(arch, func_addr, stream, demangle);
    return;
  }
  (void)address;
  if (options->addressprint && options->format != 's')
    fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
  // For a pointer to char or unsigned char, also print the string pointed
  // to, unless pointer is null.
  if (TYPE_LENGTH(elttype) == 1 && TYPE_CODE(elttype) == TYPE_CODE_INT &&
      (options->format == 0 || options->format == 's') && addr != 0)
    val_print_string(TYPE_TARGET_TYPE(t), nullptr, addr, -1, stream, options);
}

int m2_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                 ui_file *stream, int recurse, const value *original_value,
                 const value_print_options *options) {
  kvtarch *arch = get_type_arch(t);
  t = check_typedef(t);
  const unsigned char *v = valaddr + embedded_offset;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_LENGTH(t) > 0 && TYPE_LENGTH(elttype) > 0) {
      unsigned eltlen = TYPE_LENGTH(elttype);
      unsigned len = TYPE_LENGTH(t) / eltlen;
      if (options->prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      // For an array of chars, print with string syntax.
      if (eltlen == 1 &&
          (TYPE_CODE(elttype) == TYPE_CODE_INT ||
           (TYPE_CODE(elttype) == TYPE_CODE_CHAR && current_language->la_language == language_m2)) &&
          (options->format == 0 || options->format == 's')) {
        // If requested, look for the first null char and only print
        // elements up to it.
        if (options->stop_print_at_null) {
          unsigned int temp_len;
          for (temp_len = 0; temp_len < len && temp_len < options->print_max &&
                             v[temp_len] != 0;
               ++temp_len)
            ;
          len = temp_len;
        }
        current_language->la_printstr(stream, TYPE_TARGET_TYPE(t), v, len, nullptr, 0, options);
      } else {
        fprintf_filtered(stream, "{");
        val_print_array_elements(t, v, address, stream, recurse, original_value, options, 0);
        fprintf_filtered(stream, "}");
      }
      break;
    }
    // Array of unspecified length: treat like pointer to first elt.
    print_unpacked_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)), address, address, options,
                           stream);
    break;
  }

  case TYPE_CODE_PTR:
    if (TYPE_CONST(t)) {
      // A constant pointer: its address, then the object.
      CORE_ADDR addr = unpack_pointer(t, v);
      fprintf_filtered(stream, "[");
      fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
      fprintf_filtered(stream, "] : ");
      if (TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_UNDEF)
        common_val_print(value_at(TYPE_TARGET_TYPE(t), addr), stream, recurse, options,
                         current_language);
      else
        fputs_filtered("???", stream);
    } else if (options->format && options->format != 's')
      print_scalar_formatted(v, t, options, 0, stream);
    else
      print_unpacked_pointer(t, address, unpack_pointer(t, v), options, stream);
    break;

  case TYPE_CODE_REF: {
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (options->addressprint) {
      CORE_ADDR addr = extract_typed_address(v, t);
      fputs_filtered("@", stream);
      fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
      if (options->deref_ref)
        fputs_filtered(": ", stream);
    }
    if (options->deref_ref) {
      if (TYPE_CODE(elttype) != TYPE_CODE_UNDEF)
        common_val_print(value_at(TYPE_TARGET_TYPE(t), unpack_pointer(t, v)), stream, recurse,
                         options, current_language);
      else
        fputs_filtered("???", stream);
    }
    break;
  }

  case TYPE_CODE_UNION:
    if (recurse && !options->unionprint) {
      fprintf_filtered(stream, "{...}");
      break;
    }
    [[fallthrough]];
  case TYPE_CODE_STRUCT:
    if (m2_is_long_set(t))
      m2_print_long_set(t, valaddr, embedded_offset, stream);
    else if (m2_is_unbounded_array(t))
      m2_print_unbounded_array(t, valaddr, embedded_offset, stream, recurse, options);
    else
      c_val_print(t, valaddr, embedded_offset, address, stream, recurse, original_value,
                  options);
    break;

  case TYPE_CODE_ENUM: {
    if (options->format) {
      print_scalar_formatted(v, t, options, 0, stream);
      break;
    }
    LONGEST val = unpack_long(t, v);
    int i, len = TYPE_NFIELDS(t);
    for (i = 0; i < len; i++) {
      QUIT;
      if (val == TYPE_FIELD_BITPOS(t, i))
        break;
    }
    if (i < len)
      fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    else
      print_longest(stream, 'd', 0, val);
    break;
  }

  case TYPE_CODE_FUNC:
    if (options->format) {
      print_scalar_formatted(v, t, options, 0, stream);
      break;
    }
    fprintf_filtered(stream, "{");
    type_print(t, "", stream, -1);
    fprintf_filtered(stream, "} ");
    print_address_demangle(arch, address, stream, demangle);
    break;

  case TYPE_CODE_BOOL:
    if (val_print_scalar_in_format(t, v, options, stream))
      break;
    {
      LONGEST val = unpack_long(t, v);
      if (val == 0)
        fputs_filtered("FALSE", stream);
      else if (val == 1)
        fputs_filtered("TRUE", stream);
      else
        fprintf_filtered(stream, "TRUE (%ld)", static_cast<long>(val));
    }
    break;

  case TYPE_CODE_RANGE:
    if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_LENGTH(t) == TYPE_LENGTH(TYPE_TARGET_TYPE(t))) {
      m2_val_print(TYPE_TARGET_TYPE(t), valaddr, embedded_offset, address, stream, recurse,
                   original_value, options);
      break;
    }
    [[fallthrough]];
  case TYPE_CODE_INT:
    if (!val_print_scalar_in_format(t, v, options, stream))
      val_print_type_code_int(t, v, stream);
    break;

  case TYPE_CODE_CHAR:
    if (val_print_scalar_in_format(t, v, options, stream))
      break;
    val_print_char_code(t, v, stream);
    break;

  case TYPE_CODE_FLT:
    if (options->format)
      print_scalar_formatted(v, t, options, 0, stream);
    else
      print_floating(v, t, stream);
    break;

  case TYPE_CODE_METHOD:
    break;

  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_SET: {
    type *elttype = check_typedef(TYPE_INDEX_TYPE(t));
    if (TYPE_STUB(elttype)) {
      fprintf_filtered(stream, _("<incomplete type>"));
      break;
    }
    int is_bitstring = TYPE_CODE(t) == TYPE_CODE_BITSTRING;
    fputs_filtered(is_bitstring ? "B'" : "{", stream);
    LONGEST low_bound, high_bound;
    if (get_discrete_bounds(elttype, &low_bound, &high_bound) < 0)
      fputs_filtered(_("<error value>"), stream);
    else {
      val_print_set_members(t, v, elttype, low_bound, high_bound, is_bitstring, stream);
    }
    fputs_filtered(is_bitstring ? "'" : "}", stream);
    break;
  }

  case TYPE_CODE_VOID:
    fprintf_filtered(stream, "void");
    break;

  case TYPE_CODE_ERROR:
    fprintf_filtered(stream, "%s", TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : _("<error type>"));
    break;

  case TYPE_CODE_UNDEF:
    fprintf_filtered(stream, _("<incomplete type>"));
    break;

  default:
    error(_("Invalid m2 type code %d in symbol table."), TYPE_CODE(t));
  }
  kvt_flush(stream);
  return 0;
}
