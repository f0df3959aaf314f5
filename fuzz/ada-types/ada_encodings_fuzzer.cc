// The scanners of Ada-encoded names on arbitrary names: enumeration
// literals, discriminant names, decoded type names, range and fixed-point
// encodings, packed element sizes and variant choices.  They must answer
// or fail with their errors, never crash or read past the name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "kvt/ada/ada-types.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  static kvtarch *arch;
  if (!ready) {
    start_batch_shell();
    arch = target_kvtarch;
    ready = true;
  }
  std::string name(reinterpret_cast<const char *>(data), size);
  name = name.substr(0, name.find('\0'));
  const char *n = name.c_str();
  ui_file *sink = kvt_stdout;
  kvt_catch(uiout, mask_all, [&] {
    ada_enum_name(n);
    LONGEST v;
    int k;
    for (size_t i = 0; i < name.size(); i++)
      ada_scan_number(n, static_cast<int>(i), &v, &k);
  });
  // Types named by the input, of each kind the encodings are read from;
  // made once (an architecture's types live as long as it does) and
  // renamed for each input.
  static type *base, *range, *integer, *uni, *rec;
  if (base == nullptr) {
    base = builtin_type(arch)->builtin_int;
    range = create_range_type(alloc_type_arch(arch), base, 1, 10);
    integer = arch_integer_type(arch, 32, 0, "i");
    uni = arch_composite_type(arch, "u", TYPE_CODE_UNION);
    append_composite_type_field(uni, "f", base);
    append_composite_type_field(uni, "S1R3T5O", base);
    rec = arch_composite_type(arch, "r", TYPE_CODE_STRUCT);
    append_composite_type_field(rec, "disc", base);
    append_composite_type_field(rec, "v", uni);
  }
  TYPE_NAME(range) = TYPE_NAME(integer) = TYPE_NAME(uni) = n;
  TYPE_FIELD_NAME(uni, 0) = n;
  for (type *t : {range, integer, uni, rec}) {
    kvt_catch(uiout, mask_all, [&] {
      decoded_type_name(t);
      ada_variant_discrim_name(t);
      fixed_type_info(t);
      ada_delta(t);
      scaling_factor(t);
      ULONGEST m;
      ada_modulus_from_name(t, &m);
    });
    kvt_catch(uiout, mask_all, [&] { ada_print_type(t, n, sink, 1, 0); });
    kvt_catch(uiout, mask_all, [&] {
      if (TYPE_CODE(t) == TYPE_CODE_RANGE || TYPE_CODE(t) == TYPE_CODE_INT)
        to_fixed_range_type(t, nullptr);
    });
    kvt_catch(uiout, mask_all, [&] {
      if (strstr(n, "___XP") != nullptr)
        decode_packed_array_bitsize(t);
    });
  }
  kvt_catch(uiout, mask_all, [&] {
    for (int i = 0; i < TYPE_NFIELDS(uni); i++)
      ada_in_variant(3, uni, i);
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  // The name is this input's: nothing keeps it past the run.
  TYPE_NAME(range) = TYPE_NAME(integer) = TYPE_NAME(uni) = "x";
  TYPE_FIELD_NAME(uni, 0) = "x";
  return 0;
}
