// The simple formats of the target list.  Their readers and writers come
// with the simple-format support; until then each vector is complete in
// identity, byte order and masks, recognises nothing and refuses every
// operation.
#include "oxl/internal.h"
#include "oxl/targets.h"

namespace {

oxl_target simple_vec(const char *name, oxl_flavour flavour, uint32_t object_flags, uint32_t section_flags) {
  oxl_target t{};
  t.name = name;
  t.flavour = flavour;
  t.byteorder = OXL_ENDIAN_UNKNOWN;
  t.header_byteorder = OXL_ENDIAN_UNKNOWN;
  t.object_flags = object_flags;
  t.section_flags = section_flags;
  t.symbol_leading_char = 0;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 16;
  _oxl_target_set_swaps(&t, true, true);
  _oxl_target_fill_refusing(&t);
  t.close_and_cleanup = oxl_true;
  t.free_cached_info = _oxl_free_cached_info;
  t.new_section_hook = _oxl_generic_new_section_hook;
  t.make_empty_symbol = _oxl_generic_make_empty_symbol;
  t.get_reloc_upper_bound = _oxl_norelocs_get_reloc_upper_bound;
  t.canonicalize_reloc = _oxl_norelocs_canonicalize_reloc;
  t.set_arch_mach = oxl_default_set_arch_mach;
  t.is_local_label_name = oxl_generic_is_local_label_name;
  t.get_section_contents = _oxl_generic_get_section_contents;
  return t;
}

} // namespace

const oxl_target oxl_tekhex_vec = simple_vec("tekhex", oxl_target_tekhex_flavour, 0x1bf, 0x177);
