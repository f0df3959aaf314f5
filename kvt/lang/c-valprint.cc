// The C and C++ value printers: numbers, characters, strings, pointers
// with the symbols they point to, arrays, structures, and C++ classes with
// their base classes and static members.
#include <cstring>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/setting-rows.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/python/python.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

static int textual_name(const char *name) {
  return strcmp(name, "wchar_t") == 0 || strcmp(name, "char16_t") == 0 ||
         strcmp(name, "char32_t") == 0;
}

int c_textual_element_type(type *t, char format) {
  if (format != 0 && format != 's')
    return 0;
  type *true_type = check_typedef(t);
  if (TYPE_CODE(true_type) == TYPE_CODE_CHAR)
    return 1;
  if (TYPE_CODE(true_type) != TYPE_CODE_INT)
    return 0;

  // A textual typedef name decides, one layer at a time.
  type *iter_type = t;
  while (iter_type != nullptr) {
    if (TYPE_NAME(iter_type) != nullptr && textual_name(TYPE_NAME(iter_type)))
      return 1;
    if (TYPE_CODE(iter_type) != TYPE_CODE_TYPEDEF)
      break;
    if (TYPE_TARGET_TYPE(iter_type) != nullptr)
      iter_type = TYPE_TARGET_TYPE(iter_type);
    else
      iter_type = check_typedef(iter_type);
  }

  if (format == 's') {
    if (TYPE_CODE(true_type) == TYPE_CODE_INT && TYPE_LENGTH(true_type) == 1)
      return 1;
  } else {
    // Vectors of one-byte integers are numbers, not text.
    if (TYPE_CODE(true_type) == TYPE_CODE_INT && TYPE_LENGTH(true_type) == 1 &&
        !TYPE_NOTTEXT_P(true_type))
      return 1;
  }
  return 0;
}

int cp_is_vtbl_ptr_type(type *t) { return val_print_vtbl_ptr_type_p(t); }

int cp_is_vtbl_member(type *t) {
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    t = TYPE_TARGET_TYPE(t);
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      t = TYPE_TARGET_TYPE(t);
      if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_PTR)
        return cp_is_vtbl_ptr_type(t);
    } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
      return cp_is_vtbl_ptr_type(t);
    else if (TYPE_CODE(t) == TYPE_CODE_PTR)
      return cp_is_vtbl_ptr_type(t);
  }
  return 0;
}

// The member of *DOMAIN at BITPOS: its own members first, then those of
// each base whose bits hold the offset, recursively.  A base's length
// counts its virtual bases, which the derived class places elsewhere, so
// a base that holds the offset may still not hold the member: the next
// one is tried.  Virtual bases have no fixed position and are skipped.
// Gives the field number and sets *DOMAIN to its class, or -1.
static int find_class_member(type **domain, LONGEST bitpos) {
  type *t = check_typedef(*domain);
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (TYPE_FIELD_BITPOS(t, i) == bitpos) {
      *domain = t;
      return i;
    }
  }
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    if (BASETYPE_VIA_VIRTUAL(t, i))
      continue;
    LONGEST bp = TYPE_FIELD_BITPOS(t, i);
    LONGEST bitsize = 8 * TYPE_LENGTH(check_typedef(TYPE_FIELD_TYPE(t, i)));
    if (bitpos < bp || bitpos >= bp + bitsize)
      continue;
    type *base = TYPE_FIELD_TYPE(t, i);
    int fieldno = find_class_member(&base, bitpos - bp);
    if (fieldno >= 0) {
      *domain = base;
      return fieldno;
    }
  }
  return -1;
}

// The pointer to a data member: the class and member it designates.
void cp_print_class_member(const unsigned char *valaddr, type *t, ui_file *stream,
                           const char *prefix) {
  int byte_order = kvtarch_byte_order(get_type_arch(t));
  LONGEST val = extract_signed_integer(valaddr, TYPE_LENGTH(t), byte_order);
  if (val == -1) {
    fprintf_filtered(stream, "NULL");
    return;
  }
  type *self_type = TYPE_DOMAIN_TYPE(t);
  if (self_type == nullptr) {
    fprintf_filtered(stream, "%ld", static_cast<long>(val));
    return;
  }
  type *domain = self_type;
  int fieldno = find_class_member(&domain, val * 8);
  if (fieldno >= 0) {
    fputs_filtered(prefix, stream);
    const char *name = type_name_no_tag(domain);
    if (name != nullptr)
      fputs_filtered(name, stream);
    else
      c_type_print_base(domain, stream, 0, 0);
    fprintf_filtered(stream, "::");
    fputs_filtered(TYPE_FIELD_NAME(domain, fieldno), stream);
  } else
    fprintf_filtered(stream, "%ld", static_cast<long>(val));
}

// ---- Structures and classes ----

// Guards against printing the same virtual base or static member twice.
static std::vector<type *> dont_print_vb;
static std::vector<CORE_ADDR> dont_print_statmem;
static std::vector<type *> dont_print_stat_array;
static int last_set_recurse = -1;

static void cp_print_value_fields(type *t, type *real_type, const unsigned char *valaddr,
                                  int offset, CORE_ADDR address, ui_file *stream, int recurse,
                                  const value *val, const value_print_options *options,
                                  std::vector<type *> *dont_print_vb_list, int dont_print_statmem_flag);

static void cp_print_static_field(type *t, value *val, ui_file *stream, int recurse,
                                  const value_print_options *options) {
  if (value_entirely_optimized_out(val)) {
    fputs_filtered("<optimized out>", stream);
    return;
  }
  type *real_type = check_typedef(t);
  if (TYPE_CODE(real_type) == TYPE_CODE_STRUCT) {
    CORE_ADDR addr = value_address(val);
    for (CORE_ADDR a : dont_print_statmem)
      if (a == addr) {
        fputs_filtered("<same as static member of an already seen type>", stream);
        return;
      }
    dont_print_statmem.push_back(addr);
    cp_print_value_fields(real_type, value_enclosing_type(val), value_contents_for_printing(val),
                          value_embedded_offset(val), addr, stream, recurse, val, options,
                          nullptr, 1);
    return;
  }
  if (TYPE_CODE(real_type) == TYPE_CODE_ARRAY) {
    type *target_type = TYPE_TARGET_TYPE(t);
    for (type *seen : dont_print_stat_array)
      if (seen == target_type) {
        fputs_filtered("<same as static member of an already seen type>", stream);
        return;
      }
    dont_print_stat_array.push_back(target_type);
  }
  value_print_options opts = *options;
  opts.deref_ref = 0;
  val_print(t, value_contents_for_printing(val), value_embedded_offset(val), value_address(val),
            stream, recurse, val, &opts, current_language);
}

static void cp_print_value(type *t, type *real_type, const unsigned char *valaddr, int offset,
                           CORE_ADDR address, ui_file *stream, int recurse, const value *val,
                           const value_print_options *options,
                           std::vector<type *> *dont_print_vb_list) {
  std::vector<type *> local_list;
  bool outermost = dont_print_vb_list == nullptr;
  if (outermost)
    dont_print_vb_list = &local_list;
  int n_baseclasses = TYPE_N_BASECLASSES(t);

  for (int i = 0; i < n_baseclasses; i++) {
    LONGEST boffset = 0;
    int skip = 0;
    type *baseclass = check_typedef(TYPE_BASECLASS(t, i));
    const char *basename = TYPE_NAME(baseclass);
    const unsigned char *base_valaddr = valaddr;
    int base_offset = offset;
    CORE_ADDR base_address = address;
    type *base_real_type = real_type;
    std::vector<unsigned char> buf;

    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      bool seen = false;
      for (type *first : *dont_print_vb_list)
        if (baseclass == first)
          seen = true;
      if (seen)
        continue;
      dont_print_vb_list->push_back(baseclass);
    }

    // A virtual base is found through the object's virtual table, which
    // cannot be read before the constructor has run or once the program
    // has overwritten it: that base alone is then invalid.
    boffset = -1;
    kvt_catch(uiout, mask_error,
              [&] {
                boffset = value_baseclass_offset(t, i, val, valaddr + offset, address + offset);
              });
    skip = (boffset == -1 || (boffset + offset) < 0) ? 1 : -1;

    if (BASETYPE_VIA_VIRTUAL(t, i) && skip < 0) {
      // The virtual base may lie outside the object as printed, wholly or
      // in part (a base's own virtual base sits elsewhere in a derived
      // object than in a complete one): read it.
      if (boffset + offset < 0 ||
          boffset + offset + static_cast<LONGEST>(TYPE_LENGTH(baseclass)) >
              static_cast<LONGEST>(TYPE_LENGTH(real_type))) {
        buf.resize(TYPE_LENGTH(baseclass));
        if (target_read_memory(address + offset + boffset, buf.data(),
                               TYPE_LENGTH(baseclass)) != 0)
          skip = 1;
        base_valaddr = buf.data();
        base_offset = 0;
        base_address = address + offset + boffset;
        boffset = 0;
        base_real_type = baseclass;
      }
    }

    val_print_base_heading(basename, recurse, options, stream);

    if (skip >= 1)
      fprintf_filtered(stream, "<invalid address>");
    else if (!BASETYPE_VIA_VIRTUAL(t, i) && !field_within_type(t, i))
      fputs_filtered(_("<outside the object>"), stream);
    else {
      // A Python printer of the base class prints the base part.
      int printed = 0;
      if (!options->raw)
        printed = apply_val_pretty_printer(baseclass, base_valaddr, base_offset + boffset,
                                           base_address, stream, recurse,
                                           const_cast<value *>(val), options, current_language);
      if (!printed)
        cp_print_value_fields(baseclass, base_real_type, base_valaddr, base_offset + boffset,
                              base_address, stream, recurse, val, options, dont_print_vb_list,
                              0);
    }
    fputs_filtered(", ", stream);
  }
}

static void cp_print_value_fields(type *t, type *real_type, const unsigned char *valaddr,
                                  int offset, CORE_ADDR address, ui_file *stream, int recurse,
                                  const value *val, const value_print_options *options,
                                  std::vector<type *> *dont_print_vb_list,
                                  int dont_print_statmem_flag) {
  int i, len, n_baseclasses;
  int fields_seen = 0;
  size_t statmem_size = 0;
  size_t stat_array_size = 0;

  t = check_typedef(t);
  if (recurse == 0) {
    // Left over from an error in an earlier print.
    dont_print_statmem.clear();
    dont_print_stat_array.clear();
  }

  fprintf_filtered(stream, "{");
  len = TYPE_NFIELDS(t);
  n_baseclasses = TYPE_N_BASECLASSES(t);

  if (n_baseclasses > 0)
    cp_print_value(t, real_type, valaddr, offset, address, stream, recurse + 1, val, options,
                   dont_print_vb_list);

  if (len == n_baseclasses || !len)
    fprintf_filtered(stream, "<No data fields>");
  else {
    if (!dont_print_statmem_flag) {
      statmem_size = dont_print_statmem.size();
      if (last_set_recurse != recurse) {
        stat_array_size = dont_print_stat_array.size();
        last_set_recurse = recurse;
      }
    }

    for (i = n_baseclasses; i < len; i++) {
      // If requested, skip printing of static fields.
      if (!options->static_field_print && field_is_static(&TYPE_FIELD(t, i)))
        continue;

      val_print_field_lead(t, !fields_seen, n_baseclasses, recurse, options, stream);
      fields_seen = 1;

      if (options->inspect_it) {
        if (TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_PTR)
          fputs_filtered("\"( ptr \"", stream);
        else
          fputs_filtered("\"( nodef \"", stream);
        if (field_is_static(&TYPE_FIELD(t, i)))
          fputs_filtered("static ", stream);
        fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
        fputs_filtered("\" \"", stream);
        fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(TYPE_FIELD_TYPE(t, i));
        if (field_is_static(&TYPE_FIELD(t, i)))
          fputs_filtered("static ", stream);
        const char *name = TYPE_FIELD_NAME(t, i);
        fputs_filtered(name != nullptr ? name : "", stream);
        annotate_field_name_end();
        // Do not print leading '=' in case of anonymous unions.
        if (name != nullptr && strcmp(name, ""))
          fputs_filtered(" = ", stream);
        annotate_field_value();
      }

      if (!field_within_type(t, i))
        fputs_filtered(_("<outside the object>"), stream);
      else if (!field_is_static(&TYPE_FIELD(t, i)) && TYPE_FIELD_PACKED(t, i)) {
        // Bitfields require special handling, especially due to byte
        // order problems.
        if (TYPE_FIELD_IGNORE(t, i))
          fputs_filtered("<optimized out or zero length>", stream);
        else if (val != nullptr &&
                 !value_bits_valid(val, TARGET_CHAR_BIT * offset + TYPE_FIELD_BITPOS(t, i),
                                  TYPE_FIELD_BITSIZE(t, i)))
          fputs_filtered(_("<value optimized out>"), stream);
        else {
          value_print_options opts = *options;
          opts.deref_ref = 0;
          value *v = value_from_longest(TYPE_FIELD_TYPE(t, i),
                                        unpack_field_as_long(t, valaddr + offset, i));
          common_val_print(v, stream, recurse + 1, &opts, current_language);
        }
      } else {
        if (TYPE_FIELD_IGNORE(t, i))
          fputs_filtered("<optimized out or zero length>", stream);
        else if (field_is_static(&TYPE_FIELD(t, i))) {
          value *v = nullptr;
          kvt_exception e = kvt_catch(uiout, mask_error, [&] { v = value_static_field(t, i); });
          if (e.reason < 0 || v == nullptr)
            fputs_filtered("<optimized out>", stream);
          else
            cp_print_static_field(TYPE_FIELD_TYPE(t, i), v, stream, recurse + 1, options);
        } else {
          value_print_options opts = *options;
          opts.deref_ref = 0;
          val_print(TYPE_FIELD_TYPE(t, i), valaddr, offset + TYPE_FIELD_BITPOS(t, i) / 8,
                    address, stream, recurse + 1, val, &opts, current_language);
        }
      }
      annotate_field_end();
    }

    if (dont_print_statmem_flag == 0) {
      dont_print_statmem.resize(statmem_size);
      if (last_set_recurse != recurse) {
        dont_print_stat_array.resize(stat_array_size);
        last_set_recurse = -1;
      }
    }

    print_pretty_newline(2 * recurse, options, stream);
  }
  fprintf_filtered(stream, "}");
}

static void cp_print_value_fields_rtti(type *t, const unsigned char *valaddr, int offset,
                                       CORE_ADDR address, ui_file *stream, int recurse,
                                       const value *val, const value_print_options *options,
                                       std::vector<type *> *dont_print_vb_list,
                                       int dont_print_statmem_flag) {
  type *real_type = nullptr;
  // The run-time type needs all of the object.
  if (val == nullptr || value_bits_valid(val, TARGET_CHAR_BIT * offset,
                                         TARGET_CHAR_BIT * TYPE_LENGTH(t))) {
    int full, top, using_enc;
    value *value = value_from_contents_and_address(t, valaddr + offset, address + offset);
    real_type = value_rtti_type(value, &full, &top, &using_enc);
  }
  // The run-time type bounds which virtual bases lie in the contents; the
  // contents hold only an object of T, so a larger run-time type would
  // send the printer past them.
  if (real_type == nullptr || TYPE_LENGTH(real_type) > TYPE_LENGTH(t))
    real_type = t;
  cp_print_value_fields(t, real_type, valaddr, offset, address, stream, recurse, val, options,
                        dont_print_vb_list, dont_print_statmem_flag);
}

// ---- The C printer ----

int c_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                ui_file *stream, int recurse, const value *original_value,
                const value_print_options *options) {
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  unsigned len;
  type *elttype, *unresolved_elttype;
  type *unresolved_type = t;
  unsigned eltlen;
  CORE_ADDR addr;

  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
    unresolved_elttype = TYPE_TARGET_TYPE(t);
    elttype = check_typedef(unresolved_elttype);
    if (TYPE_LENGTH(t) > 0 && TYPE_LENGTH(unresolved_elttype) > 0) {
      LONGEST low_bound, high_bound;
      if (!get_array_bounds(t, &low_bound, &high_bound))
        error(_("Could not determine the array high bound"));
      eltlen = TYPE_LENGTH(elttype);
      len = static_cast<unsigned>(high_bound - low_bound + 1);
      if (options->prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);

      // Print arrays of textual chars with a string syntax, as long as
      // the entire array is valid.
      if (c_textual_element_type(unresolved_elttype, options->format) &&
          (original_value == nullptr ||
           value_bits_valid(original_value, TARGET_CHAR_BIT * embedded_offset,
                            TARGET_CHAR_BIT * TYPE_LENGTH(t)))) {
        len = val_print_string_length(valaddr + embedded_offset, len, eltlen, byte_order,
                                      options);
        current_language->la_printstr(stream, unresolved_elttype, valaddr + embedded_offset, len,
                                      nullptr, 0, options);
      } else
        val_print_vtbl_array(t, elttype, valaddr + embedded_offset, address + embedded_offset,
                             stream, recurse, original_value, options, len);
      break;
    }
    // Array of unspecified length: treat like pointer to first elt.
    addr = address + embedded_offset;
    goto print_unpacked_pointer;

  case TYPE_CODE_MEMBERPTR:
    if (options->format) {
      print_scalar_formatted(valaddr + embedded_offset, t, options, 0, stream);
      break;
    }
    cp_print_class_member(valaddr + embedded_offset, t, stream, "&");
    break;

  case TYPE_CODE_METHODPTR:
    cplus_print_method_ptr(valaddr + embedded_offset, t, stream);
    break;

  case TYPE_CODE_PTR:
    if (options->format && options->format != 's') {
      print_scalar_formatted(valaddr + embedded_offset, t, options, 0, stream);
      break;
    }
    if (options->vtblprint && cp_is_vtbl_ptr_type(t)) {
      // Print the unmangled name if desired.  Print vtable entry - we
      // only get here if we ARE using -fvtable_thunks.
      CORE_ADDR a = extract_typed_address(valaddr + embedded_offset, t);
      val_print_function_pointer(arch, a, stream, options->addressprint);
      break;
    }
    unresolved_elttype = TYPE_TARGET_TYPE(t);
    elttype = check_typedef(unresolved_elttype);
    addr = unpack_pointer(t, valaddr + embedded_offset);
  print_unpacked_pointer:
    if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
      // Try to print what function it points to.
      val_print_function_pointer(arch, addr, stream, options->addressprint);
      return 0;
    }
    if (options->addressprint)
      fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);

    // For a pointer to a textual type, also print the string pointed
    // to, unless pointer is null.
    if (c_textual_element_type(unresolved_elttype, options->format) && addr != 0)
      return val_print_string(unresolved_elttype, nullptr, addr, -1, stream, options);
    if (cp_is_vtbl_member(t))
      val_print_vtbl_pointer(unresolved_elttype, addr, stream, recurse, options);
    return 0;

  case TYPE_CODE_REF:
    val_print_reference(t, valaddr + embedded_offset, stream, recurse, options);
    break;

  case TYPE_CODE_UNION:
    if (val_print_union_elided(recurse, options, stream))
      break;
    [[fallthrough]];
  case TYPE_CODE_STRUCT:
    if (options->vtblprint && cp_is_vtbl_ptr_type(t)) {
      // Print the unmangled name if desired.
      int offset = embedded_offset + TYPE_FIELD_BITPOS(t, 2) / 8;
      type *field_type = TYPE_FIELD_TYPE(t, 2);
      CORE_ADDR a = extract_typed_address(valaddr + offset, field_type);
      val_print_function_pointer(arch, a, stream, options->addressprint);
    } else
      cp_print_value_fields_rtti(t, valaddr, embedded_offset, address, stream, recurse,
                                 original_value, options, nullptr, 0);
    break;

  case TYPE_CODE_METHOD:
    val_print_function(t, valaddr + embedded_offset, address, options, stream);
    break;

  // Booleans, integers and characters print as the other languages' do
  // but for a boolean other than 0 or 1 as the bare number, and a
  // character (or a one-byte integer) as its declared, perhaps wide, type.
  case TYPE_CODE_BOOL:
    if (!val_print_scalar_in_format(t, valaddr + embedded_offset, options, stream)) {
      LONGEST val = unpack_long(t, valaddr + embedded_offset);
      if (val == 0)
        fputs_filtered("false", stream);
      else if (val == 1)
        fputs_filtered("true", stream);
      else
        print_longest(stream, 'd', 0, val);
    }
    break;

  case TYPE_CODE_RANGE:
  case TYPE_CODE_INT:
    if (!val_print_scalar_in_format(t, valaddr + embedded_offset, options, stream)) {
      val_print_type_code_int(t, valaddr + embedded_offset, stream);
      // C and C++ has no single byte int type, char is used instead.
      // Since we don't know whether the value is really intended to be
      // used as an integer or a character, print the character
      // equivalent as well.
      if (c_textual_element_type(unresolved_type, options->format)) {
        fputs_filtered(" ", stream);
        current_language->la_printchar(
            static_cast<int>(unpack_long(t, valaddr + embedded_offset)), unresolved_type, stream);
      }
    }
    break;

  case TYPE_CODE_CHAR:
    if (!val_print_scalar_in_format(t, valaddr + embedded_offset, options, stream)) {
      LONGEST val = unpack_long(t, valaddr + embedded_offset);
      if (TYPE_UNSIGNED(t))
        fprintf_filtered(stream, "%u", static_cast<unsigned int>(val));
      else
        fprintf_filtered(stream, "%d", static_cast<int>(val));
      fputs_filtered(" ", stream);
      current_language->la_printchar(static_cast<int>(val), unresolved_type, stream);
    }
    break;

  case TYPE_CODE_DECFLOAT:
    if (options->format)
      print_scalar_formatted(valaddr + embedded_offset, t, options, 0, stream);
    else
      print_decimal_floating(valaddr + embedded_offset, t, stream);
    break;

  case TYPE_CODE_COMPLEX:
    val_print_float(TYPE_TARGET_TYPE(t), valaddr + embedded_offset, options, stream);
    fprintf_filtered(stream, " + ");
    val_print_float(TYPE_TARGET_TYPE(t),
                    valaddr + embedded_offset + TYPE_LENGTH(TYPE_TARGET_TYPE(t)), options, stream);
    fprintf_filtered(stream, " * I");
    break;

  default:
    if (!generic_val_print(t, valaddr + embedded_offset, address, stream, options, "false",
                           "true"))
      error(_("Invalid C/C++ type code %d in symbol table."), TYPE_CODE(t));
  }
  // The outermost value flushes what it printed; a flush per element made
  // a write per element of a large array.
  if (recurse == 0)
    kvt_flush(stream);
  return 0;
}

int c_value_print(value *val, ui_file *stream, const value_print_options *options) {
  type *t, *real_type, *val_type;
  int full, top, using_enc;
  value_print_options opts = *options;
  opts.deref_ref = 1;

  // If it is a pointer, indicate what it points to.  Print type also if
  // it is a reference.  C++: if it is a member pointer, we will take
  // care of that when we print it.
  val_type = value_type(val);
  t = check_typedef(val_type);

  if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    // Hack: remove (char *) for char strings.  Their type is indicated
    // by the quoted string anyway.
    type *original_type = val_type;
    if (TYPE_CODE(original_type) == TYPE_CODE_PTR && TYPE_NAME(original_type) == nullptr &&
        TYPE_NAME(TYPE_TARGET_TYPE(original_type)) != nullptr &&
        (strcmp(TYPE_NAME(TYPE_TARGET_TYPE(original_type)), "char") == 0 ||
         textual_name(TYPE_NAME(TYPE_TARGET_TYPE(original_type))))) {
      // Print nothing.
    } else if (options->objectprint &&
               (TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_STRUCT)) {
      if (TYPE_CODE(t) == TYPE_CODE_REF) {
        // Copy value, change to pointer, so we don't get an error about
        // a non-pointer type in value_rtti_target_type.
        value *temparg = value_copy(val);
        deprecated_set_value_type(temparg, lookup_pointer_type(TYPE_TARGET_TYPE(t)));
        val = temparg;
      }
      // Pointer to class, check real type of object.
      fprintf_filtered(stream, "(");
      real_type = value_rtti_target_type(val, &full, &top, &using_enc);
      if (real_type != nullptr) {
        // RTTI entry found.
        if (TYPE_CODE(t) == TYPE_CODE_PTR) {
          // Create a pointer type pointing to the real type.
          t = lookup_pointer_type(real_type);
        } else {
          // Create a reference type referencing the real type.
          t = lookup_reference_type(real_type);
        }
        // Need to adjust pointer value.
        val = value_from_pointer(t, value_as_address(val) - top);
        // Note: When we look up RTTI entries, we don't get any
        // information on const or volatile attributes.
      }
      type_print(t, "", stream, -1);
      fprintf_filtered(stream, ") ");
      val_type = t;
    } else {
      // normal case
      fprintf_filtered(stream, "(");
      type_print(value_type(val), "", stream, -1);
      fprintf_filtered(stream, ") ");
    }
  }

  if (!value_initialized(val))
    fprintf_filtered(stream, " [uninitialized] ");

  if (options->objectprint && (TYPE_CODE(t) == TYPE_CODE_STRUCT)) {
    // Attempt to determine real type of object.
    real_type = value_rtti_type(val, &full, &top, &using_enc);
    if (real_type != nullptr) {
      // We have RTTI information, so use it.
      val = value_full_object(val, real_type, full, top, using_enc);
      fprintf_filtered(stream, "(%s%s) ", TYPE_NAME(real_type),
                       full ? "" : _(" [incomplete object]"));
      // Print out object: enclosing type is same as real_type if full.
      return val_print(value_enclosing_type(val), value_contents_for_printing(val), 0,
                       value_address(val), stream, 0, val, &opts, current_language);
    } else if (t != check_typedef(value_enclosing_type(val))) {
      // No RTTI information, so let's do our best.
      fprintf_filtered(stream, "(%s ?) ", TYPE_NAME(value_enclosing_type(val)));
      return val_print(value_enclosing_type(val), value_contents_for_printing(val), 0,
                       value_address(val), stream, 0, val, &opts, current_language);
    }
    // Otherwise, we end up at the return outside this "if".
  }

  return val_print(val_type, value_contents_for_printing(val), value_embedded_offset(val),
                   value_address(val), stream, 0, val, &opts, current_language);
}

// ---- Settings ----

void _initialize_cp_valprint(void) {
  value_print_options &o = user_print_options;
  const setting_row rows[] = {
      {"static-members", class_support, var_boolean, &o.static_field_print,
       _("Set printing of C++ static members."), _("Show printing of C++ static members."),
       nullptr, _("Printing of C++ static members is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"vtbl", class_support, var_boolean, &o.vtblprint,
       _("Set printing of C++ virtual function tables."),
       _("Show printing of C++ virtual function tables."), nullptr,
       _("Printing of C++ virtual function tables is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"object", class_support, var_boolean, &o.objectprint,
       _("Set printing of object's derived type based on vtable info."),
       _("Show printing of object's derived type based on vtable info."), nullptr,
       _("Printing of object's derived type based on vtable info is %s.\n"), nullptr,
       &setprintlist, &showprintlist},
  };
  add_setting_rows(rows);
}
