// The ELF32 target vectors: the two ARM vectors of the target list (with
// their VxWorks and Symbian variants, complete but in no list) and the two
// generic ones, and their back-end records.
#include <cstring>

#include "oxl/archive.h"
#include "oxl/dwarf2.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/elf.h"
#include "oxl/internal.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/elflink.h"
#include "oxl/linker.h"
#include "oxl/targets.h"

namespace {

bool elf32_arm_is_target_special_symbol(oxl *, oxl_symbol *sym) {
  return oxl_is_arm_special_symbol_name(sym->name, OXL_ARM_SPECIAL_SYM_TYPE_ANY);
}

bool true2(oxl *, oxl *) { return true; }
bool set_flags_true(oxl *, uint32_t) { return true; }
bool generic_special_symbol(oxl *, oxl_symbol *) {
  oxl_set_error(oxl_error_invalid_operation);
  return false;
}

// What every ELF32 back end here has in common.
elf_back_end_data elf32_base_bed() {
  elf_back_end_data b{};
  b.elf_osabi = ELFOSABI_NONE;
  b.dynamic_sec_flags = 0x104103;
  b.elf_backend_section_from_phdr = reinterpret_cast<elf_backend_fn>(_oxl_elf_make_section_from_phdr);
  b.elf_backend_oxl_from_remote_memory = reinterpret_cast<elf_backend_fn>(_oxl_elf32_oxl_from_remote_memory);
  b.get_sec_type_attr = _oxl_elf_get_sec_type_attr;
  b.link_order_error_handler = _oxl_default_error_handler;
  b.static_tls_alignment = 1;
  return b;
}

elf_back_end_data generic_bed() {
  elf_back_end_data b = elf32_base_bed();
  b.arch = oxl_arch_unknown;
  b.target_id = GENERIC_ELF_DATA;
  b.elf_machine_code = EM_NONE;
  b.maxpagesize = 1;
  b.minpagesize = 1;
  b.commonpagesize = 1;
  b.elf_info_to_howto = reinterpret_cast<elf_backend_fn>(elf_generic_info_to_howto);
  b.elf_info_to_howto_rel = reinterpret_cast<elf_backend_fn>(elf_generic_info_to_howto_rel);
  b.elf_backend_section_from_shdr = _oxl_elf_make_section_from_shdr;
  b.is_function_type = _oxl_elf_is_function_type;
  b.s = &_oxl_elf32_size_info;
  b.obj_attrs_section_type = SHT_ZUK_ATTRIBUTES;
  b.flags = 0x2c2038;
  return b;
}

// The ARM class record: the ELF32 one, whose symbol conversions the ARM
// symbol support replaces.
elf_size_info arm_size_info() {
  elf_size_info s = _oxl_elf32_size_info;
  s.swap_symbol_in = elf32_arm_swap_symbol_in;
  s.swap_symbol_out = elf32_arm_swap_symbol_out;
  return s;
}
elf_size_info elf32_arm_size_info = arm_size_info();

elf_back_end_data arm_bed() {
  elf_back_end_data b = elf32_base_bed();
  b.arch = oxl_arch_arm;
  b.target_id = ARM_ELF_DATA;
  b.elf_machine_code = EM_ARM;
  b.maxpagesize = 0x8000;
  b.minpagesize = 0x1000;
  b.commonpagesize = 0x1000;
  b.elf_backend_object_p = elf32_arm_object_p;
  b.elf_info_to_howto_rel = reinterpret_cast<elf_backend_fn>(elf32_arm_info_to_howto);
  b.elf_backend_symbol_processing = reinterpret_cast<elf_backend_fn>(elf32_arm_symbol_processing);
  b.elf_backend_get_symbol_type = reinterpret_cast<elf_backend_fn>(elf32_arm_get_symbol_type);
  b.elf_backend_grok_prstatus = reinterpret_cast<elf_backend_fn>(elf32_arm_nabi_grok_prstatus);
  b.elf_backend_grok_psinfo = reinterpret_cast<elf_backend_fn>(elf32_arm_nabi_grok_psinfo);
  b.elf_backend_section_from_shdr = elf32_arm_section_from_shdr;
  b.elf_backend_section_flags = elf32_arm_section_flags;
  b.elf_backend_fake_sections = elf32_arm_fake_sections;
  b.elf_backend_final_write_processing = elf32_arm_final_write_processing;
  b.elf_backend_additional_program_headers = elf32_arm_additional_program_headers;
  b.elf_backend_modify_segment_map = elf32_arm_modify_segment_map;
  b.elf_backend_post_process_headers = elf32_arm_post_process_headers;
  b.is_function_type = elf32_arm_is_function_type;
  b.s = &elf32_arm_size_info;
  b.got_header_size = 12;
  b.obj_attrs_vendor = "aeabi";
  b.obj_attrs_section = ".ARM.attributes";
  b.obj_attrs_arg_type = elf32_arm_obj_attrs_arg_type;
  b.obj_attrs_section_type = SHT_ARM_ATTRIBUTES;
  b.obj_attrs_order = elf32_arm_obj_attrs_order;
  b.obj_attrs_handle_unknown = elf32_arm_obj_attrs_handle_unknown;
  b.flags = 0x2f2304;
  _oxl_elf32_arm_set_back_end_link_hooks(&b);
  return b;
}

elf_back_end_data arm_vxworks_bed() {
  elf_back_end_data b = arm_bed();
  b.maxpagesize = 0x1000;
  b.elf_backend_final_write_processing = elf32_arm_vxworks_final_write_processing;
  b.flags = 0x2f2738;
  return b;
}

const elf_special_section symbian_special_sections[] = {
    {".dynamic", 8, 0, SHT_DYNAMIC, 0},
    {".dynstr", 7, 0, SHT_STRTAB, 0},
    {".dynsym", 7, 0, SHT_DYNSYM, 0},
    {".got", 4, 0, SHT_PROGBITS, 0},
    {".hash", 5, 0, SHT_HASH, 0},
    {".init_array", 11, 0, SHT_INIT_ARRAY, SHF_ALLOC},
    {".fini_array", 11, 0, SHT_FINI_ARRAY, SHF_ALLOC},
    {".preinit_array", 14, 0, SHT_PREINIT_ARRAY, SHF_ALLOC},
    {nullptr, 0, 0, 0, 0},
};

elf_back_end_data arm_symbian_bed() {
  elf_back_end_data b = arm_bed();
  b.dynamic_sec_flags = 0x104100;
  b.got_header_size = 0;
  b.flags = 0x2f2204;
  b.special_sections = symbian_special_sections;
  return b;
}

// Back-end records are written by the page-size setters, so they are not
// constant.
elf_back_end_data elf32_bed = generic_bed();
elf_back_end_data elf32_arm_bed = arm_bed();
elf_back_end_data elf32_arm_vxworks_bed = arm_vxworks_bed();
elf_back_end_data elf32_arm_symbian_bed = arm_symbian_bed();

// The slots every ELF32 vector shares; slots of parts still to come keep
// their refusing routines.
oxl_target elf32_common(const char *name, bool big, const oxl_target *twin, const elf_back_end_data *bed) {
  oxl_target t{};
  t.name = name;
  t.flavour = oxl_target_elf_flavour;
  t.byteorder = big ? OXL_ENDIAN_BIG : OXL_ENDIAN_LITTLE;
  t.header_byteorder = t.byteorder;
  t.object_flags = 0x181ff;
  t.section_flags = 0x3c1a13f;
  t.symbol_leading_char = 0;
  t.ar_pad_char = '/';
  t.ar_max_namelen = 15;
  _oxl_target_set_swaps(&t, big, big);
  _oxl_target_fill_refusing(&t);
  t.check_format[oxl_object] = oxl_elf32_object_p;
  _oxl_target_set_archive_ops(&t);
  t.set_format[oxl_object] = oxl_elf_make_object;
  t.set_format[oxl_core] = oxl_elf_mkcorefile;
  t.write_contents[oxl_object] = _oxl_elf_write_object_contents;
  t.write_contents[oxl_core] = _oxl_elf_write_corefile_contents;
  t.set_section_contents = _oxl_elf_set_section_contents;
  t.copy_private_oxl_data = _oxl_elf_copy_private_oxl_data;
  t.init_private_section_data = _oxl_elf_init_private_section_data;
  t.copy_private_section_data = _oxl_elf_copy_private_section_data;
  t.copy_private_symbol_data = _oxl_elf_copy_private_symbol_data;
  t.copy_private_header_data = _oxl_elf_copy_private_header_data;
  t.print_symbol = oxl_elf_print_symbol;
  t.check_format[oxl_core] = oxl_elf32_core_file_p;
  t.core_file_failing_command = oxl_elf32_core_file_failing_command;
  t.core_file_failing_signal = oxl_elf32_core_file_failing_signal;
  t.core_file_pid = oxl_elf32_core_file_pid;
  t.core_file_matches_executable_p = oxl_elf32_core_file_matches_executable_p;
  t.close_and_cleanup = _oxl_elf_close_and_cleanup;
  t.free_cached_info = _oxl_free_cached_info;
  t.new_section_hook = _oxl_elf_new_section_hook;
  t.get_section_contents = _oxl_generic_get_section_contents;
  t.merge_private_oxl_data = true2;
  t.set_private_flags = set_flags_true;
  t.print_private_oxl_data = _oxl_elf_print_private_oxl_data;
  t.make_empty_symbol = _oxl_elf_make_empty_symbol;
  t.get_symtab_upper_bound = _oxl_elf_get_symtab_upper_bound;
  t.get_dynamic_symtab_upper_bound = _oxl_elf_get_dynamic_symtab_upper_bound;
  t.get_reloc_upper_bound = _oxl_elf_get_reloc_upper_bound;
  t.canonicalize_symtab = _oxl_elf_canonicalize_symtab;
  t.canonicalize_dynamic_symtab = _oxl_elf_canonicalize_dynamic_symtab;
  t.get_symbol_info = _oxl_elf_get_symbol_info;
  t.get_lineno = _oxl_elf_get_lineno;
  t.canonicalize_reloc = _oxl_elf_canonicalize_reloc;
  t.get_dynamic_reloc_upper_bound = _oxl_elf_get_dynamic_reloc_upper_bound;
  t.canonicalize_dynamic_reloc = _oxl_elf_canonicalize_dynamic_reloc;
  t.sizeof_headers = _oxl_elf_sizeof_headers;
  t.is_local_label_name = _oxl_elf_is_local_label_name;
  t.is_target_special_symbol = generic_special_symbol;
  t.read_minisymbols = _oxl_generic_read_minisymbols;
  t.minisymbol_to_symbol = _oxl_generic_minisymbol_to_symbol;
  t.find_nearest_line = _oxl_elf_find_nearest_line;
  t.find_line = _oxl_elf_find_line;
  t.find_inliner_info = _oxl_elf_find_inliner_info;
  t.get_synthetic_symtab = _oxl_elf_get_synthetic_symtab;
  t.set_arch_mach = _oxl_elf_set_arch_mach;
  t.is_group_section = oxl_elf_is_group_section;
  _oxl_target_set_generic_link_ops(&t);
  _oxl_target_set_elf_link_ops(&t);
  t.alternative_target = twin;
  t.backend_data = bed;
  return t;
}

// The generic vectors refuse to link files of machines they do not know.
oxl_target elf32_generic(const char *name, bool big, const oxl_target *twin) {
  oxl_target t = elf32_common(name, big, twin, &elf32_bed);
  t.link_add_symbols = elf32_generic_link_add_symbols;
  return t;
}

oxl_target elf32_arm(const char *name, bool big, const oxl_target *twin, const elf_back_end_data *bed) {
  oxl_target t = elf32_common(name, big, twin, bed);
  t.set_format[oxl_object] = elf32_arm_mkobject;
  t.new_section_hook = elf32_arm_new_section_hook;
  t.copy_private_oxl_data = elf32_arm_copy_private_oxl_data;
  t.set_private_flags = elf32_arm_set_private_flags;
  t.print_private_oxl_data = elf32_arm_print_private_oxl_data;
  t.is_target_special_symbol = elf32_arm_is_target_special_symbol;
  t.reloc_type_lookup = elf32_arm_reloc_type_lookup;
  t.reloc_name_lookup = elf32_arm_reloc_name_lookup;
  t.find_nearest_line = elf32_arm_find_nearest_line;
  t.find_inliner_info = elf32_arm_find_inliner_info;
  _oxl_elf32_arm_set_link_ops(&t);
  return t;
}

extern const oxl_target oxl_elf32_littlearm_vxworks_vec;
extern const oxl_target oxl_elf32_bigarm_vxworks_vec;
extern const oxl_target oxl_elf32_littlearm_symbian_vec;
extern const oxl_target oxl_elf32_bigarm_symbian_vec;

} // namespace

const oxl_target oxl_elf32_littlearm_vec = elf32_arm("elf32-littlearm", false, &oxl_elf32_bigarm_vec, &elf32_arm_bed);
const oxl_target oxl_elf32_bigarm_vec = elf32_arm("elf32-bigarm", true, &oxl_elf32_littlearm_vec, &elf32_arm_bed);
const oxl_target oxl_elf32_little_generic_vec = elf32_generic("elf32-little", false, &oxl_elf32_big_generic_vec);
const oxl_target oxl_elf32_big_generic_vec = elf32_generic("elf32-big", true, &oxl_elf32_little_generic_vec);

namespace {
[[maybe_unused]] const oxl_target oxl_elf32_littlearm_vxworks_vec =
    elf32_arm("elf32-littlearm-vxworks", false, &oxl_elf32_bigarm_vxworks_vec, &elf32_arm_vxworks_bed);
[[maybe_unused]] const oxl_target oxl_elf32_bigarm_vxworks_vec =
    elf32_arm("elf32-bigarm-vxworks", true, &oxl_elf32_littlearm_vxworks_vec, &elf32_arm_vxworks_bed);
[[maybe_unused]] const oxl_target oxl_elf32_littlearm_symbian_vec =
    elf32_arm("elf32-littlearm-symbian", false, &oxl_elf32_bigarm_symbian_vec, &elf32_arm_symbian_bed);
[[maybe_unused]] const oxl_target oxl_elf32_bigarm_symbian_vec =
    elf32_arm("elf32-bigarm-symbian", true, &oxl_elf32_littlearm_symbian_vec, &elf32_arm_symbian_bed);
} // namespace
