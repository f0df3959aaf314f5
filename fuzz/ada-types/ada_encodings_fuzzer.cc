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
  // Types named by the input, of each kind the encodings are read from.
  type *base = builtin_type(arch)->builtin_int;
  type *range = create_range_type(alloc_type_arch(arch), base, 1, 10);
  TYPE_NAME(range) = n;
  type *integer = arch_integer_type(arch, 32, 0, n);
  type *uni = arch_composite_type(arch, n, TYPE_CODE_UNION);
  append_composite_type_field(uni, n, base);
  append_composite_type_field(uni, "S1R3T5O", base);
  type *rec = arch_composite_type(arch, "r", TYPE_CODE_STRUCT);
  append_composite_type_field(rec, "disc", base);
  append_composite_type_field(rec, "v", uni);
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
  return 0;
}
