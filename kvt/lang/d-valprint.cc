// D values: a dynamic array (a length and a pointer) prints as the array
// it describes.
#include "kvt/arch/kvtarch.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/d-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/target/target.h"

// Whether T is a dynamic array: two fields, an integer "length" and a
// "ptr".
static bool dynamic_array_type_p(type *t) {
  return TYPE_CODE(t) == TYPE_CODE_STRUCT && TYPE_NFIELDS(t) == 2 &&
         TYPE_CODE(check_typedef(TYPE_FIELD_TYPE(t, 0))) == TYPE_CODE_INT &&
         TYPE_FIELD_NAME(t, 0) != nullptr && strcmp(TYPE_FIELD_NAME(t, 0), "length") == 0 &&
         TYPE_FIELD_NAME(t, 1) != nullptr && strcmp(TYPE_FIELD_NAME(t, 1), "ptr") == 0 &&
         TYPE_CODE(check_typedef(TYPE_FIELD_TYPE(t, 1))) == TYPE_CODE_PTR;
}

// How many of COUNT elements of SIZE bytes at ADDR can be read, in
// steps of 64 KB.
static LONGEST readable_elements(CORE_ADDR addr, LONGEST size, LONGEST count) {
  const LONGEST step = 65536;
  std::vector<kvt_byte> buf(step);
  LONGEST total = size * count, done = 0;
  while (done < total) {
    LONGEST n = total - done < step ? total - done : step;
    if (target_read_memory(addr + done, buf.data(), static_cast<int>(n)) != 0)
      break;
    done += n;
  }
  // The first element is read anyway, so that an unreadable array says so.
  return done >= total ? count : std::max<LONGEST>(done / size, 1);
}

int d_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                ui_file *stream, int recurse, const value *val,
                const value_print_options *options) {
  type *dtype = check_typedef(t);
  if (dynamic_array_type_p(dtype) &&
      (val == nullptr ||
       value_bits_valid(val, TARGET_CHAR_BIT * embedded_offset,
                        TARGET_CHAR_BIT * static_cast<int>(TYPE_LENGTH(dtype))))) {
    type *length_type = check_typedef(TYPE_FIELD_TYPE(dtype, 0));
    type *ptr_type = check_typedef(TYPE_FIELD_TYPE(dtype, 1));
    const unsigned char *base = valaddr + embedded_offset;
    LONGEST length = unpack_long(length_type, base + TYPE_FIELD_BITPOS(dtype, 0) / 8);
    type *elttype = check_typedef(TYPE_TARGET_TYPE(ptr_type));
    CORE_ADDR addr = unpack_pointer(ptr_type, base + TYPE_FIELD_BITPOS(dtype, 1) / 8);
    // Only what prints is read: a bogus length stops one element past the
    // print limit (the array printer then shows "..."), or without a limit
    // at the first memory that cannot be read.
    LONGEST shown = length < 0 ? 0 : length;
    LONGEST size = TYPE_LENGTH(elttype);
    if (size == 0)
      shown = 0;
    if (options->print_max != 0 && shown > static_cast<LONGEST>(options->print_max) + 1)
      shown = options->print_max + 1;
    else if (options->print_max == 0 && shown > 0)
      shown = readable_elements(addr, size, shown);
    type *array_type = lookup_array_range_type(elttype, 0, shown - 1);
    value *arr = value_at(array_type, addr);
    return d_val_print(value_type(arr), value_contents(arr), 0, addr, stream, recurse + 1,
                       nullptr, options);
  }
  return c_val_print(t, valaddr, embedded_offset, address, stream, recurse, val, options);
}
