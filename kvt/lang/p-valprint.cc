// Pascal values: string records and pointers to them as strings, sets as
// lists of members and ranges in brackets, enumerations by name, booleans
// as false/true, objects with their base classes, and the setting that
// hides static members.
#include <cstring>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/p-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"
#include "kvt/value/value.h"

// Unlike C++'s, only a pointer to an array of entries is a table.
static int pascal_object_is_vtbl_member(type *t) {
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    t = TYPE_TARGET_TYPE(t);
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      t = TYPE_TARGET_TYPE(t);
      if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_PTR)
        return val_print_vtbl_ptr_type_p(t);
    }
  }
  return 0;
}

// Virtual bases and static members already printed during one top-level
// print.
static std::vector<type *> dont_print_vb;
static std::vector<CORE_ADDR> dont_print_statmem;
// What a base's own print is given for the list: never null, so that it
// does not start a fresh list of its own (the list's data is null while
// it is empty) and a virtual base reached through two paths prints once.
static type *nested_vb_list[1];

static void pascal_object_print_value(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                      ui_file *stream, int recurse, const value *val,
                                      const value_print_options *options, type **top) {
  size_t saved = dont_print_vb.size();
  bool top_level = top == nullptr;
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    type *baseclass = check_typedef(TYPE_BASECLASS(t, i));
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      bool seen = false;
      for (type *vb : dont_print_vb)
        seen |= vb == baseclass;
      if (seen)
        continue;
      dont_print_vb.push_back(baseclass);
    }
    // A virtual base is found through the object's virtual table, which
    // cannot be read before the constructor has run: that base alone is
    // then invalid.
    int boffset = -1;
    kvt_catch(uiout, mask_error,
              [&] { boffset = value_baseclass_offset(t, i, val, valaddr, address); });
    val_print_base_heading(type_name_no_tag(baseclass), recurse, options, stream);
    if (boffset == -1)
      fprintf_filtered(stream, "<invalid address>");
    else {
      const unsigned char *base_valaddr = valaddr + boffset;
      std::vector<kvt_byte> buf;
      bool readable = true;
      // A base outside the object lies elsewhere in memory.
      if (boffset < 0 || boffset >= static_cast<int>(TYPE_LENGTH(t))) {
        buf.resize(TYPE_LENGTH(baseclass));
        readable = target_read_memory(address + boffset, buf.data(),
                                      static_cast<int>(TYPE_LENGTH(baseclass))) == 0;
        base_valaddr = buf.data();
      }
      if (!readable)
        fprintf_filtered(stream, "<invalid address>");
      else
        pascal_object_print_value_fields(baseclass, base_valaddr, address + boffset, stream,
                                         recurse, val, options, nested_vb_list, 0);
    }
    fputs_filtered(", ", stream);
  }
  if (top_level)
    dont_print_vb.resize(saved);
}

void pascal_object_print_value_fields(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                      ui_file *stream, int recurse, const value *val,
                                      const value_print_options *options, type **dont_print_vb_p,
                                      int dont_print_statmem_flag) {
  t = check_typedef(t);
  fprintf_filtered(stream, "{");
  int len = TYPE_NFIELDS(t);
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  if (n_baseclasses > 0)
    pascal_object_print_value(t, valaddr, address, stream, recurse + 1, val, options,
                              dont_print_vb_p);
  if (len == n_baseclasses || len == 0)
    fprintf_filtered(stream, "<No data fields>");
  else {
    size_t statmem_saved = dont_print_statmem.size();
    int fields_seen = 0;
    for (int i = n_baseclasses; i < len; i++) {
      bool is_static = field_is_static(&TYPE_FIELD(t, i));
      if (!options->pascal_static_field_print && is_static)
        continue;
      val_print_field_lead(t, !fields_seen, n_baseclasses, recurse, options, stream);
      fields_seen = 1;
      const char *fname = TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "";
      if (options->inspect_it) {
        fputs_filtered(TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_PTR ? "\"( ptr \""
                                                                         : "\"( nodef \"",
                       stream);
        if (is_static)
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, fname, current_language->la_language,
                                DMGL_PARAMS | DMGL_ANSI);
        fputs_filtered("\" \"", stream);
        fprintf_symbol_filtered(stream, fname, current_language->la_language,
                                DMGL_PARAMS | DMGL_ANSI);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(TYPE_FIELD_TYPE(t, i));
        if (is_static)
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, fname, current_language->la_language,
                                DMGL_PARAMS | DMGL_ANSI);
        annotate_field_name_end();
        fputs_filtered(" = ", stream);
        annotate_field_value();
      }
      value_print_options opts = *options;
      opts.deref_ref = 0;
      if (TYPE_FIELD_IGNORE(t, i))
        fputs_filtered("<optimized out or zero length>", stream);
      else if (!field_within_type(t, i))
        fputs_filtered(_("<outside the object>"), stream);
      else if (!is_static && TYPE_FIELD_PACKED(t, i)) {
        if (val != nullptr &&
            !value_bits_valid(val, TYPE_FIELD_BITPOS(t, i), TYPE_FIELD_BITSIZE(t, i)))
          fputs_filtered(_("<value optimized out>"), stream);
        else {
          value *v =
              value_from_longest(TYPE_FIELD_TYPE(t, i), unpack_field_as_long(t, valaddr, i));
          common_val_print(v, stream, recurse + 1, &opts, current_language);
        }
      } else if (is_static) {
        value *v = nullptr;
        kvt_exception e = kvt_catch(uiout, mask_error, [&] { v = value_static_field(t, i); });
        if (e.reason < 0 || v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else if (TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_STRUCT) {
          CORE_ADDR addr = value_address(v);
          bool seen = false;
          for (CORE_ADDR a : dont_print_statmem)
            seen |= a == addr;
          if (seen)
            fputs_filtered("<same as static member of an already seen type>", stream);
          else {
            dont_print_statmem.push_back(addr);
            pascal_object_print_value_fields(check_typedef(value_type(v)), value_contents(v),
                                             addr, stream, recurse + 1, nullptr, options,
                                             nullptr, 1);
          }
        } else
          common_val_print(v, stream, recurse + 1, &opts, current_language);
      } else
        val_print(TYPE_FIELD_TYPE(t, i), valaddr, static_cast<int>(TYPE_FIELD_BITPOS(t, i) / 8),
                  address, stream, recurse + 1, val, &opts, current_language);
      annotate_field_end();
    }
    if (dont_print_statmem_flag == 0)
      dont_print_statmem.resize(statmem_saved);
    print_pretty_newline(2 * recurse, options, stream);
  }
  fprintf_filtered(stream, "}");
}

// The pointer ADDR of type T (resolved target ELTTYPE) as Pascal prints
// it: the address, then a string it points at.
static int print_pointer(type *t, type *elttype, CORE_ADDR addr, ui_file *stream, int recurse,
                         const value_print_options *options) {
  kvtarch *arch = get_type_arch(t);
  if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
    print_address_demangle(arch, addr, stream, demangle);
    return 0;
  }
  if (options->addressprint && options->format != 's')
    fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
  int printed = 0;
  unsigned len = TYPE_LENGTH(elttype);
  bool charlike = (len == 1 && (TYPE_CODE(elttype) == TYPE_CODE_INT ||
                                TYPE_CODE(elttype) == TYPE_CODE_CHAR)) ||
                  ((len == 2 || len == 4) && TYPE_CODE(elttype) == TYPE_CODE_CHAR);
  int length_pos, length_size, string_pos;
  type *char_type;
  if (charlike && (options->format == 0 || options->format == 's') && addr != 0)
    printed = val_print_string(TYPE_TARGET_TYPE(t), nullptr, addr, -1, stream, options);
  else if (is_pascal_string_type(elttype, &length_pos, &length_size, &string_pos, &char_type,
                                 nullptr) &&
           addr != 0) {
    std::vector<kvt_byte> buffer(length_size > 0 ? length_size : 1);
    read_memory(addr + length_pos, buffer.data(), length_size);
    ULONGEST string_length = extract_unsigned_integer(buffer.data(), length_size,
                                                      kvtarch_byte_order(arch));
    printed = val_print_string(char_type, nullptr, addr + string_pos,
                               static_cast<int>(string_length), stream, options);
  } else if (pascal_object_is_vtbl_member(t))
    val_print_vtbl_pointer(TYPE_TARGET_TYPE(t), addr, stream, recurse, options);
  return printed;
}

int pascal_val_print(type *t, const unsigned char *valaddr, int embedded_offset,
                     CORE_ADDR address, ui_file *stream, int recurse,
                     const value *original_value, const value_print_options *options) {
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  t = check_typedef(t);
  const unsigned char *v = valaddr + embedded_offset;
  int result = 0;
  type *elttype;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    LONGEST low_bound, high_bound;
    if (get_array_bounds(t, &low_bound, &high_bound)) {
      elttype = check_typedef(TYPE_TARGET_TYPE(t));
      unsigned eltlen = TYPE_LENGTH(elttype);
      LONGEST len = high_bound - low_bound + 1;
      if (options->prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      if (options->format == 's' ||
          (!options->format && TYPE_CODE(elttype) == TYPE_CODE_CHAR &&
           (eltlen == 1 || eltlen == 2 || eltlen == 4))) {
        current_language->la_printstr(
            stream, TYPE_TARGET_TYPE(t), v,
            val_print_string_length(v, len, eltlen, byte_order, options),
            nullptr, 0, options);
      } else
        val_print_vtbl_array(t, elttype, v, address, stream, recurse, original_value, options,
                             static_cast<unsigned>(len));
      break;
    }
    // An array of unknown bounds prints like a pointer to its first
    // element.
    elttype = check_typedef(TYPE_TARGET_TYPE(t));
    result = print_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)), elttype, address, stream,
                           recurse, options);
    break;
  }

  case TYPE_CODE_PTR:
    if (options->format && options->format != 's') {
      print_scalar_formatted(v, t, options, 0, stream);
      break;
    }
    if (options->vtblprint && val_print_vtbl_ptr_type_p(t)) {
      // The function a virtual table entry points to.
      CORE_ADDR addr = extract_unsigned_integer(v, TYPE_LENGTH(t), byte_order);
      print_address_demangle(arch, addr, stream, demangle);
      break;
    }
    elttype = check_typedef(TYPE_TARGET_TYPE(t));
    result = print_pointer(t, elttype, unpack_pointer(t, v), stream, recurse, options);
    break;

  case TYPE_CODE_REF:
    val_print_reference(t, v, stream, recurse + 1, options);
    break;

  case TYPE_CODE_UNION:
    if (val_print_union_elided(recurse, options, stream))
      break;
    [[fallthrough]];
  case TYPE_CODE_STRUCT: {
    int length_pos, length_size, string_pos;
    type *char_type;
    if (options->vtblprint && val_print_vtbl_ptr_type_p(t)) {
      // The function address of a virtual table entry is in field 2.
      CORE_ADDR addr = extract_unsigned_integer(v + TYPE_FIELD_BITPOS(t, 2) / 8,
                                                TYPE_LENGTH(TYPE_FIELD_TYPE(t, 2)), byte_order);
      print_address_demangle(arch, addr, stream, demangle);
    } else if (is_pascal_string_type(t, &length_pos, &length_size, &string_pos, &char_type,
                                     nullptr)) {
      ULONGEST len = extract_unsigned_integer(v + length_pos, length_size, byte_order);
      // Only what the record holds.
      ULONGEST room = TYPE_LENGTH(t) > static_cast<unsigned>(string_pos)
                          ? (TYPE_LENGTH(t) - string_pos) /
                                (TYPE_LENGTH(char_type) > 0 ? TYPE_LENGTH(char_type) : 1)
                          : 0;
      if (len > room)
        len = room;
      current_language->la_printstr(stream, char_type, v + string_pos,
                                    static_cast<unsigned>(len), nullptr, 0, options);
    } else
      pascal_object_print_value_fields(t, v, address, stream, recurse, original_value, options,
                                       nullptr, 0);
    break;
  }

  // Unlike Modula-2's, a set is in brackets and one without a range has
  // as many members as it has bits.
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_SET: {
    elttype = TYPE_INDEX_TYPE(t);
    elttype = check_typedef(elttype);
    if (TYPE_STUB(elttype)) {
      fprintf_filtered(stream, "<incomplete type>");
      kvt_flush(stream);
      break;
    }
    type *range = elttype;
    LONGEST low_bound, high_bound;
    int is_bitstring = TYPE_CODE(t) == TYPE_CODE_BITSTRING;
    fputs_filtered(is_bitstring ? "B'" : "[", stream);
    int i = get_discrete_bounds(range, &low_bound, &high_bound);
    if (low_bound == 0 && high_bound == -1 && TYPE_LENGTH(t) > 0) {
      // The range was not given: all the set's bits.
      high_bound = TYPE_LENGTH(t) * 8 - 1;
      if (TYPE_CODE(range) == TYPE_CODE_RANGE)
        TYPE_HIGH_BOUND(range) = high_bound;
    }
    if (i < 0) {
      fputs_filtered("<error value>", stream);
    } else {
      val_print_set_members(t, v, range, low_bound, high_bound, is_bitstring, stream);
    }
    fputs_filtered(is_bitstring ? "'" : "]", stream);
    break;
  }

  default:
    if (!generic_val_print(t, v, address, stream, options, "false", "true"))
      error(_("Invalid pascal type code %d in symbol table."), TYPE_CODE(t));
  }
  kvt_flush(stream);
  return result;
}

int pascal_value_print(value *val, ui_file *stream, const value_print_options *options) {
  type *t = value_type(val);
  value_print_options opts = *options;
  opts.deref_ref = 1;
  // A pointer shows its type first, unless it is an unnamed pointer to
  // char; a reference always does.
  if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    type *original_type = t;
    if (TYPE_CODE(original_type) == TYPE_CODE_PTR && TYPE_NAME(original_type) == nullptr &&
        TYPE_NAME(TYPE_TARGET_TYPE(original_type)) != nullptr &&
        strcmp(TYPE_NAME(TYPE_TARGET_TYPE(original_type)), "char") == 0)
      ; // Print nothing.
    else {
      fprintf_filtered(stream, "(");
      type_print(t, "", stream, -1);
      fprintf_filtered(stream, ") ");
    }
  }
  return common_val_print(val, stream, 0, &opts, current_language);
}

static void show_pascal_static_field_print(ui_file *file, int, cmd_list_element *,
                                           const char *value) {
  fprintf_filtered(file, _("Printing of pascal static members is %s.\n"), value);
}

void _initialize_pascal_valprint(void) {
  add_setshow_boolean_cmd("pascal_static-members", class_support,
                          &user_print_options.pascal_static_field_print,
                          _("Set printing of pascal static members."),
                          _("Show printing of pascal static members."), nullptr, nullptr,
                          show_pascal_static_field_print, &setprintlist, &showprintlist);
}
