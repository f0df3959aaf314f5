// Printing Java values: an object under its run-time class, arrays with
// their length and runs of equal elements, strings as text, references
// as "@" and an address, and class instances with their superclass's
// fields first.
#include <cstring>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

namespace {
// The elements of a Java array, read from target memory a block at a
// time.
class element_reader {
public:
  // START is the target address of element 0, STRIDE the bytes per element and LENGTH the number
  // of elements. Nothing is read until at() is called.
  element_reader(CORE_ADDR start, int stride, LONGEST length)
      : start_(start), stride_(stride), length_(length) {}
  // The bytes of element I (valid until the next call).
  const kvt_byte *at(LONGEST i) {
    if (i < first_ || i >= first_ + static_cast<LONGEST>(count_)) {
      // Gives the user a chance to interrupt a scan over a huge array between blocks.
      QUIT;
      first_ = i;
      count_ = static_cast<size_t>(std::min<LONGEST>(length_ - i, block_elements));
      buf_.resize(count_ * stride_);
      read_memory(start_ + static_cast<CORE_ADDR>(i) * stride_, buf_.data(),
                  static_cast<ssize_t>(buf_.size()));
    }
    return buf_.data() + (i - first_) * stride_;
  }
  bool equal(LONGEST i, LONGEST j, int len) {
    std::vector<kvt_byte> a(at(i), at(i) + len);
    return memcmp(a.data(), at(j), len) == 0;
  }

private:
  // Counted in elements, not bytes, so the buffer takes up to 1024 times the stride.
  static constexpr LONGEST block_elements = 1024;
  CORE_ADDR start_;
  int stride_;
  LONGEST length_;
  LONGEST first_ = 0;
  // A count of zero makes the window empty, so the first at() reads from the target.
  size_t count_ = 0;
  std::vector<kvt_byte> buf_;
};
} // namespace

// "{length: N, i: e, j..k: e...}" for the array object at ADDRESS of the
// class type T.
static int print_java_array(kvtarch *arch, type *t, CORE_ADDR address, ui_file *stream,
                            const value_print_options *options) {
  // The callers have checked that the tag name exists and ends in "]". Dropping two characters
  // turns "int[]" into "int"; a name that is no primitive type leaves el_type null, which marks an
  // array of references from here on.
  const char *name = TYPE_TAG_NAME(t);
  type *el_type =
      java_primitive_type_from_name(arch, name, static_cast<int>(strlen(name)) - 2);
  int byte_order = kvtarch_byte_order(arch);
  // The object is laid out as its header, a 4-byte length and then the elements. With a header of
  // 8 bytes the length is at address + 8 and element 0 at address + 12.
  CORE_ADDR length_addr = address + get_java_object_header_size(arch);
  kvt_byte buf[4];
  read_memory(length_addr, buf, 4);
  LONGEST length = extract_signed_integer(buf, 4, byte_order);
  fprintf_filtered(stream, "{length: %ld", static_cast<long>(length));

  CORE_ADDR start = length_addr + 4;
  int stride = el_type == nullptr ? kvtarch_ptr_bit(arch) / 8 : static_cast<int>(TYPE_LENGTH(el_type));
  int compared = el_type == nullptr ? 4 : stride;
  element_reader elements(start, stride, length);
  value_print_options opts = *options;
  opts.deref_ref = 1;
  LONGEST i = 0;
  unsigned int things_printed = 0;
  // Each run of equal elements counts once against print_max, however long it is. For 5, 5, 5, 7
  // the first pass finds reps = 3 and prints "0..2: 5", then i becomes 3 and the second prints "3:
  // 7". A length of zero or less prints no elements.
  while (i < length && things_printed < options->print_max) {
    fputs_filtered(", ", stream);
    wrap_here("  ");
    LONGEST reps = 1;
    while (i + reps < length && elements.equal(i, i + reps, compared))
      reps++;
    if (reps == 1)
      fprintf_filtered(stream, "%d: ", static_cast<int>(i));
    else
      fprintf_filtered(stream, "%d..%d: ", static_cast<int>(i), static_cast<int>(i + reps - 1));
    if (el_type == nullptr) {
      CORE_ADDR element = extract_unsigned_integer(elements.at(i), 4, byte_order);
      // The objects referred to are not followed, so an array that contains itself cannot make the
      // printing recurse.
      if (element == 0)
        fputs_filtered("null", stream);
      else
        fprintf_filtered(stream, "@%s", paddress(kvtarch_addr_bit(arch), element));
    } else {
      // The value is fetched from the target by address rather than built from the reader's
      // buffer, which serves only for the comparison here.
      value *v = value_at(el_type, start + static_cast<CORE_ADDR>(i) * stride);
      common_val_print(v, stream, 1, &opts, current_language);
    }
    things_printed++;
    i += reps;
  }
  // Elements are left over only when print_max ended the loop.
  if (i < length)
    fputs_filtered("...", stream);
  fputs_filtered("}", stream);
  return 0;
}

// Goes by the name alone, as in "int[]". The type's own code is tested, so callers resolve
// typedefs first.
static bool is_java_array_class(type *t) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT || TYPE_TAG_NAME(t) == nullptr)
    return false;
  size_t len = strlen(TYPE_TAG_NAME(t));
  return len >= 2 && TYPE_TAG_NAME(t)[len - 1] == ']';
}

// Works in stages: swap the declared type for the run-time class, print the class name of a
// non-null reference, then hand arrays and strings to their own printers and the rest to
// common_val_print. The later stages look at the replaced t and val, so the order matters.
int java_value_print(value *val, ui_file *stream, const value_print_options *options) {
  type *t = value_type(val);
  CORE_ADDR address = value_address(val);
  kvtarch *arch = get_type_arch(t);

  if (is_object_type(t)) {
    // A null reference has no object to read a class from, so it keeps its declared type.
    CORE_ADDR obj_addr = value_as_address(val);
    if (obj_addr != 0) {
      type *clas = type_from_class(arch, java_class_from_object(val));
      if (clas != nullptr && TYPE_CODE(clas) == TYPE_CODE_STRUCT) {
        t = lookup_pointer_type(clas);
        // Anything but memory (a register, a computed value) keeps its
        // pointer as it is.
        val = VALUE_LVAL(val) == lval_memory ? value_at(t, address) : value_from_pointer(t, obj_addr);
      }
    }
  }

  type *target = nullptr;
  // Target stays null for anything but a pointer, and the array and string tests below depend on
  // that.
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_PTR) {
    target = TYPE_TARGET_TYPE(check_typedef(t));
    if (!value_logical_not(val))
      type_print(target, "", stream, -1);
  }

  // An array arrives either through a reference, where the pointer's value is the object's
  // address, or as the object itself, where the address of the value is.
  if (target != nullptr && is_java_array_class(check_typedef(target)) && !value_logical_not(val))
    return print_java_array(arch, check_typedef(target), value_as_address(val), stream, options);
  if (is_java_array_class(check_typedef(t)))
    return print_java_array(arch, check_typedef(t), address, stream, options);

  // Text is shown only for a non-null reference whose value has a non-zero address, and only with
  // no format or with 's'; other formats fall through to the common printer.
  if (target != nullptr && TYPE_TAG_NAME(check_typedef(target)) != nullptr &&
      strcmp(TYPE_TAG_NAME(check_typedef(target)), "java.lang.String") == 0 &&
      (options->format == 0 || options->format == 's') && address != 0 &&
      value_as_address(val) != 0) {
    // The member lookups create temporary values. Their results are kept as plain numbers, so the
    // temporaries can be released at once.
    value *mark = value_mark();
    value *temp = val;
    // The lookup takes the address of temp and may change it, so temp is set back to val before
    // each one. Boffset is added to data unscaled and so counts bytes, while count is in
    // characters: data 0x1000, boffset 0x10 and count 3 print three characters from 0x1010.
    CORE_ADDR data = value_as_address(value_struct_elt(&temp, nullptr, "data", nullptr, nullptr));
    temp = val;
    CORE_ADDR boffset = value_as_address(value_struct_elt(&temp, nullptr, "boffset", nullptr, nullptr));
    temp = val;
    CORE_ADDR count = value_as_address(value_struct_elt(&temp, nullptr, "count", nullptr, nullptr));
    value_free_to_mark(mark);
    type *char_type = builtin_java_type(arch)->builtin_char;
    // Java characters are UTF-16 code units.
    const char *encoding = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? "UTF-16BE" : "UTF-16LE";
    val_print_string(char_type, encoding, data + boffset, static_cast<int>(count), stream, options);
    return 0;
  }

  value_print_options opts = *options;
  opts.deref_ref = 1;
  return common_val_print(val, stream, 0, &opts, current_language);
}

static void java_print_value_fields(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                    ui_file *stream, int recurse, const value *val,
                                    const value_print_options *options) {
  t = check_typedef(t);
  fprintf_filtered(stream, "{");
  int len = TYPE_NFIELDS(t);
  int n_baseclasses = TYPE_N_BASECLASSES(t);

  if (n_baseclasses > 0) {
    for (int i = 0; i < n_baseclasses; i++) {
      type *baseclass = check_typedef(TYPE_FIELD_TYPE(t, i));
      // Classes read from the program have only their tag name.
      const char *basename = TYPE_NAME(baseclass) ? TYPE_NAME(baseclass) : TYPE_TAG_NAME(baseclass);
      // Virtual bases are the interfaces, and java.lang.Object is left out as well, which ends the
      // walk up the superclasses without an empty heading.
      if (BASETYPE_VIA_VIRTUAL(t, i))
        continue;
      if (basename != nullptr && strcmp(basename, "java.lang.Object") == 0)
        continue;
      val_print_base_heading(basename, recurse + 1, options, stream);
      // The superclass gets the same valaddr and address as the object: its fields are taken to
      // start at offset 0.
      java_print_value_fields(baseclass, valaddr, address, stream, recurse + 1, val, options);
      fputs_filtered(", ", stream);
    }
  }

  if (len > n_baseclasses) {
    int fields_seen = 0;
    for (int i = n_baseclasses; i < len; i++) {
      bool is_static = TYPE_FIELD_LOC_KIND(t, i) == FIELD_LOC_KIND_PHYSADDR ||
                       TYPE_FIELD_LOC_KIND(t, i) == FIELD_LOC_KIND_PHYSNAME;
      // A static field: not when static members are hidden, and never the
      // class object.
      if (is_static) {
        const char *name = TYPE_FIELD_NAME(t, i);
        if (!options->static_field_print)
          continue;
        if (name != nullptr && strcmp(name, "class") == 0)
          continue;
      }
      // The lead differs for the first field printed. That need not be the first in the list,
      // since static fields may have been skipped, hence the separate flag.
      val_print_field_lead(t, !fields_seen, n_baseclasses, recurse, options, stream);
      fields_seen = 1;
      type *ftype = TYPE_FIELD_TYPE(t, i);
      if (options->inspect_it) {
        if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_PTR)
          fputs_filtered("\"( ptr \"", stream);
        else
          fputs_filtered("\"( nodef \"", stream);
        if (is_static)
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), language_cplus,
                                DMGL_PARAMS | DMGL_ANSI);
        fputs_filtered("\" \"", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), language_cplus,
                                DMGL_PARAMS | DMGL_ANSI);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(ftype);
        if (is_static)
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), language_cplus,
                                DMGL_PARAMS | DMGL_ANSI);
        fputs_filtered(": ", stream);
      }

      value_print_options opts = *options;
      opts.deref_ref = 0;
      // Tested before any of the field's bytes are used, because a field beyond the end of the
      // type has no data in valaddr.
      if (!field_within_type(t, i))
        fputs_filtered(_("<outside the object>"), stream);
      else if (!is_static && TYPE_FIELD_PACKED(t, i)) {
        // A packed field may start or end inside a byte, so it is unpacked to an integer and
        // wrapped in a new value. Its bits are checked first, as some may not be available.
        if (TYPE_FIELD_IGNORE(t, i))
          fputs_filtered("<optimized out or zero length>", stream);
        else if (value_bits_valid(val, TYPE_FIELD_BITPOS(t, i), TYPE_FIELD_BITSIZE(t, i))) {
          value *v = value_from_longest(ftype, unpack_field_as_long(t, valaddr, i));
          common_val_print(v, stream, recurse + 1, &opts, current_language);
        } else
          fputs_filtered(_("<value optimized out>"), stream);
      } else if (TYPE_FIELD_IGNORE(t, i))
        fputs_filtered("<optimized out or zero length>", stream);
      else if (ftype == nullptr)
        fputs_filtered("<unknown type>", stream);
      else if (is_static) {
        value *v = value_static_field(t, i);
        if (v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else {
          // A static object is turned into a pointer and prints as a reference. Printing its
          // fields could go on without end when a class holds a static instance of itself.
          type *vt = check_typedef(value_type(v));
          if (TYPE_CODE(vt) == TYPE_CODE_STRUCT)
            v = value_addr(v);
          common_val_print(v, stream, recurse + 1, &opts, current_language);
        }
      } else
        val_print(ftype, valaddr + TYPE_FIELD_BITPOS(t, i) / 8, 0,
                  address + TYPE_FIELD_BITPOS(t, i) / 8, stream, recurse + 1, val, &opts,
                  current_language);
    }
  }

  print_pretty_newline(2 * recurse, options, stream);
  fprintf_filtered(stream, "}");
}

int java_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                   ui_file *stream, int recurse, const value *val,
                   const value_print_options *options) {
  type *ct = check_typedef(t);
  switch (TYPE_CODE(ct)) {
  case TYPE_CODE_PTR: {
    // An explicit format such as 'x' applies to the pointer itself; 's' is let through because it
    // asks for text.
    if (options->format && options->format != 's') {
      print_scalar_formatted(valaddr, ct, options, 0, stream);
      break;
    }
    CORE_ADDR addr = unpack_pointer(ct, valaddr);
    if (addr == 0) {
      fputs_filtered("null", stream);
      return 0;
    }
    type *target = check_typedef(TYPE_TARGET_TYPE(ct));
    if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
      // Try to print what function it points to.
      print_address_demangle(get_type_arch(ct), addr, stream, demangle);
      return 0;
    }
    // With addressprint off, or under 's', a non-null reference adds no text here.
    if (options->addressprint && options->format != 's') {
      fputs_filtered("@", stream);
      print_longest(stream, 'x', 0, static_cast<LONGEST>(addr));
    }
    return 0;
  }
  case TYPE_CODE_CHAR:
  case TYPE_CODE_INT:
    // The format given for this print wins over the general output format. Without either, a
    // 2-byte integer type named "char" is shown as a character just like a real character type,
    // and other integers as numbers.
    if (options->format || options->output_format) {
      value_print_options opts = *options;
      opts.format = options->format ? options->format : options->output_format;
      print_scalar_formatted(valaddr, ct, &opts, 0, stream);
    } else if (TYPE_CODE(ct) == TYPE_CODE_CHAR ||
               (TYPE_CODE(ct) == TYPE_CODE_INT && TYPE_LENGTH(ct) == 2 && TYPE_NAME(ct) != nullptr &&
                strcmp(TYPE_NAME(ct), "char") == 0))
      current_language->la_printchar(static_cast<int>(unpack_long(ct, valaddr)), ct, stream);
    else
      val_print_type_code_int(ct, valaddr, stream);
    break;
  case TYPE_CODE_STRUCT:
    java_print_value_fields(ct, valaddr, address, stream, recurse, val, options);
    break;
  default:
    return c_val_print(t, valaddr, embedded_offset, address, stream, recurse, val, options);
  }
  return 0;
}
