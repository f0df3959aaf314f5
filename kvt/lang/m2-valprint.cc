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
  // The loop goes over element values, not fields: J runs from the first field's low bound to the
  // last field's high bound, while I, FIELD_HIGH and TARGET keep step. With fields 0..31 and
  // 32..63 and the members 30 to 33, J crosses into the second field at 32 and the output is
  // "{30..33}".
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
        // A run's first member prints at once, its last one when the run ends, because the length
        // is unknown until then. For the members 1, 3, 4 and 5, the gap at 2 ends a run of one and
        // adds nothing; the gap at 6 ends a run of three and adds "..5", which gives "{1, 3..5}".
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
          // The step to the next field comes after J has been tested, so that J + 1 meets the
          // field that holds it. RUN is not reset here.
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
    // A run that lasts to the final element meets no gap that would close it, so its end is
    // printed here. A run of one has already been printed in full.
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
  // LEN holds HIGH, the last index, and not a count: five elements give 4. A value of -1 means no
  // elements, and the block below is skipped.
  LONGEST len = unpack_field_as_long(t, valaddr + embedded_offset, 1);
  fprintf_filtered(stream, "{");
  type *elttype = check_typedef(content_type);
  if (TYPE_LENGTH(elttype) > 0 && len >= 0) {
    if (options->prettyprint_arrays)
      print_spaces_filtered(2 + 2 * recurse, stream);
    // One-byte integers count as text in any current language, one-byte characters only while that
    // language is Modula-2.
    bool stringlike = TYPE_LENGTH(elttype) == 1 &&
                      (TYPE_CODE(elttype) == TYPE_CODE_INT ||
                       (TYPE_CODE(elttype) == TYPE_CODE_CHAR &&
                        current_language->la_language == language_m2));
    if (stringlike && (options->format == 0 || options->format == 's')) {
      // Only what prints is read.
      LONGEST n = len + 1;
      // With a limit of 200 and HIGH = 999, N drops from 1000 to 200, and the ellipsis argument
      // below is true because 200 < 1000. A limit of 0 leaves N as it is.
      if (options->print_max != 0 && n > static_cast<LONGEST>(options->print_max))
        n = options->print_max;
      std::vector<kvt_byte> bytes(n);
      read_memory(addr, bytes.data(), n);
      current_language->la_printstr(stream, content_type, bytes.data(),
                                    static_cast<unsigned>(n), nullptr, n < len + 1, options);
    } else {
      // Only what prints is read.
      LONGEST shown = len + 1;
      // One element past the limit is kept, unlike in the string case: a limit of 200 and HIGH =
      // 999 give SHOWN = 201 and an array type 0..200. The element printer can thus see that the
      // array goes on after the last element it may print.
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
  // A pointer to a procedure is finished here, so the address and string steps below deal with
  // data pointers alone.
  if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
    val_print_function_pointer(arch, addr, stream, options->addressprint);
    return;
  }
  (void)address;
  // Format 's' asks for the text, so the address in front of it is dropped.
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
  // V already includes the offset. Functions that take VALADDR and EMBEDDED_OFFSET as a pair add
  // it themselves, so V must not be handed to them together with the offset, or it would count
  // twice.
  const unsigned char *v = valaddr + embedded_offset;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_LENGTH(t) > 0 && TYPE_LENGTH(elttype) > 0) {
      unsigned eltlen = TYPE_LENGTH(elttype);
      // A 40-byte array of 4-byte elements has 10 of them. The test above rules out a division by
      // zero.
      unsigned len = TYPE_LENGTH(t) / eltlen;
      if (options->prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      // For an array of chars, print with string syntax.
      if (eltlen == 1 &&
          (TYPE_CODE(elttype) == TYPE_CODE_INT ||
           (TYPE_CODE(elttype) == TYPE_CODE_CHAR && current_language->la_language == language_m2)) &&
          (options->format == 0 || options->format == 's')) {
        unsigned shown = val_print_string_length(v, len, 1, kvtarch_byte_order(arch), options);
        current_language->la_printstr(stream, TYPE_TARGET_TYPE(t), v, shown, nullptr, 0, options);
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

  case TYPE_CODE_REF:
    val_print_reference(t, v, stream, recurse, options);
    break;

  case TYPE_CODE_UNION:
    // A union either ends here, when the helper reports that it was elided, or goes on into the
    // record case.
    if (val_print_union_elided(recurse, options, stream))
      break;
    [[fallthrough]];
  case TYPE_CODE_STRUCT:
    // Both special shapes are records by type code, so they are tested before the C printer, which
    // gets the remaining records and unions.
    if (m2_is_long_set(t))
      m2_print_long_set(t, valaddr, embedded_offset, stream);
    else if (m2_is_unbounded_array(t))
      m2_print_unbounded_array(t, valaddr, embedded_offset, stream, recurse, options);
    else
      c_val_print(t, valaddr, embedded_offset, address, stream, recurse, original_value,
                  options);
    break;

  case TYPE_CODE_RANGE:
    // The target type reads as many bytes as its own length says, so a subrange is handed on only
    // if the two lengths agree. A one-byte range over a four-byte integer is instead printed as an
    // integer through the range type itself.
    if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_LENGTH(t) == TYPE_LENGTH(TYPE_TARGET_TYPE(t))) {
      m2_val_print(TYPE_TARGET_TYPE(t), valaddr, embedded_offset, address, stream, recurse,
                   original_value, options);
      break;
    }
    val_print_int(t, v, options, stream);
    break;

  case TYPE_CODE_METHOD:
    break;

  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_SET: {
    type *elttype = check_typedef(TYPE_INDEX_TYPE(t));
    // An incomplete index type has no bounds to offer, so the set is given up before its opening
    // brace is printed.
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

  default:
    // Modula-2 has no flags type.
    if (TYPE_CODE(t) == TYPE_CODE_FLAGS ||
        !generic_val_print(t, v, address, stream, options, "FALSE", "TRUE"))
      error(_("Invalid m2 type code %d in symbol table."), TYPE_CODE(t));
  }
  // Reached from the cases that break out of the switch, so the text of a nested value is flushed
  // as well; the result is 0 for all of them.
  kvt_flush(stream);
  return 0;
}
