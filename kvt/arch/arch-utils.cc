// Default architecture methods, displaced-stepping helpers, the completion
// of search keys, selection of the current architecture, and the "set
// architecture" and "set endian" settings.
#include "kvt/arch/arch-utils.h"

#include <cstring>

#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/frame/frame.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/ui-file.h"

// ---- Default methods ----

CORE_ADDR generic_skip_trampoline_code(frame_record *, CORE_ADDR) { return 0; }
CORE_ADDR generic_skip_solib_resolver(kvtarch *, CORE_ADDR) { return 0; }
int generic_in_solib_return_trampoline(kvtarch *, CORE_ADDR, const char *) { return 0; }
int generic_in_function_epilogue_p(kvtarch *, CORE_ADDR) { return 0; }
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs) { return lhs < rhs; }
int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs) { return lhs > rhs; }
CORE_ADDR core_addr_identity(kvtarch *, CORE_ADDR addr) { return addr; }
CORE_ADDR convert_from_func_ptr_addr_identity(kvtarch *, CORE_ADDR addr, target_ops *) {
  return addr;
}
int no_op_reg_to_regnum(kvtarch *, int regnum) { return regnum; }
void default_elf_make_msymbol_special(oxl_symbol *, minimal_symbol *) {}
void default_coff_make_msymbol_special(int, minimal_symbol *) {}
int cannot_register_not(kvtarch *, int) { return 0; }
int generic_convert_register_p(kvtarch *, int, type *) { return 0; }
int default_stabs_argument_has_addr(kvtarch *, type *) { return 0; }
int generic_instruction_nullified(kvtarch *, regcache *) { return 0; }
int default_remote_register_number(kvtarch *, int regno) { return regno; }
int default_has_shared_address_space(kvtarch *) { return 0; }

int default_fast_tracepoint_valid_at(kvtarch *, CORE_ADDR, int *, char **msg) {
  if (msg != nullptr)
    *msg = nullptr;
  return 1;
}

void default_remote_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *kindptr) {
  kvtarch_breakpoint_from_pc(arch, pcptr, kindptr);
}

void legacy_virtual_frame_pointer(kvtarch *arch, CORE_ADDR, int *frame_regnum,
                                  LONGEST *frame_offset) {
  // Only raw registers qualify: a pseudo register cannot be a frame base.
  int num_regs = kvtarch_num_regs(arch);
  if (kvtarch_deprecated_fp_regnum(arch) >= 0 && kvtarch_deprecated_fp_regnum(arch) < num_regs)
    *frame_regnum = kvtarch_deprecated_fp_regnum(arch);
  else if (kvtarch_sp_regnum(arch) >= 0 && kvtarch_sp_regnum(arch) < num_regs)
    *frame_regnum = kvtarch_sp_regnum(arch);
  else
    internal_error(__FILE__, __LINE__, _("No virtual frame pointer available"));
  *frame_offset = 0;
}

int legacy_register_sim_regno(kvtarch *kvtarch, int regnum) {
  kvt_assert(regnum >= 0 && regnum < kvtarch_num_regs (kvtarch));
  const char *name = kvtarch_register_name(kvtarch, regnum);
  if (name == nullptr || name[0] == '\0')
    return -2;
  return regnum;
}

int default_displaced_step_hw_singlestep(kvtarch *arch, displaced_step_closure *) {
  return !kvtarch_software_single_step_p(arch);
}

displaced_step_closure *simple_displaced_step_copy_insn(kvtarch *arch, CORE_ADDR from,
                                                        CORE_ADDR to, regcache *) {
  size_t len = kvtarch_max_insn_length(arch);
  unsigned char *buf = static_cast<unsigned char *>(xmalloc(len));
  cleanup *old_chain = make_cleanup(xfree, buf);
  read_memory(from, buf, len);
  write_memory(to, buf, len);
  if (debug_displaced) {
    fprintf_unfiltered(kvt_stdlog, "displaced: copy %s->%s: ", paddress(kvtarch_addr_bit(arch), from),
                       paddress(kvtarch_addr_bit(arch), to));
    displaced_step_dump_bytes(kvt_stdlog, buf, len);
  }
  discard_cleanups(old_chain);
  return reinterpret_cast<displaced_step_closure *>(buf);
}

void simple_displaced_step_free_closure(kvtarch *, displaced_step_closure *closure) {
  xfree(closure);
}

CORE_ADDR displaced_step_at_entry_point(kvtarch *arch) {
  CORE_ADDR addr = entry_point_address();
  int bp_len;
  kvtarch_breakpoint_from_pc(arch, &addr, &bp_len);
  return addr + bp_len * 2;
}

void print_to_stdout_or_file(const char *file_name, const char *command,
                             void (*print)(void *data, ui_file *file), void *data) {
  if (file_name == nullptr) {
    print(data, kvt_stdout);
    return;
  }
  ui_file *file = kvt_fopen(file_name, "w");
  if (file == nullptr)
    perror_with_name(command);
  cleanup *old_cleanups = make_cleanup_ui_file_delete(file);
  print(data, file);
  do_cleanups(old_cleanups);
}

// ---- Byte order and architecture choices ----

const struct oxl_arch_info *default_oxl_arch = &oxl_arm_arch;
int default_byte_order = OXL_ENDIAN_UNKNOWN;
const struct oxl_arch_info *target_architecture_user;
int target_byte_order_user = OXL_ENDIAN_UNKNOWN;

namespace {

const char endian_big[] = "big";
const char endian_little[] = "little";
const char endian_auto[] = "auto";
const char *const endian_enum[] = {endian_big, endian_little, endian_auto, nullptr};
const char *set_endian_string;

const char **arches;
const char *set_architecture_string;

void show_endian(ui_file *file, int, cmd_list_element *, const char *) {
  if (target_byte_order_user == OXL_ENDIAN_UNKNOWN) {
    if (kvtarch_byte_order(get_current_arch()) == OXL_ENDIAN_BIG)
      fprintf_unfiltered(file, _("The target endianness is set automatically (currently big endian)\n"));
    else
      fprintf_unfiltered(file,
                         _("The target endianness is set automatically (currently little endian)\n"));
  } else if (target_byte_order_user == OXL_ENDIAN_BIG)
    fprintf_unfiltered(file, _("The target is assumed to be big endian\n"));
  else
    fprintf_unfiltered(file, _("The target is assumed to be little endian\n"));
}

void set_endian(char *, int from_tty, cmd_list_element *) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  if (set_endian_string == endian_auto) {
    target_byte_order_user = OXL_ENDIAN_UNKNOWN;
    if (!kvtarch_update_p(info))
      internal_error(__FILE__, __LINE__, _("set_endian: architecture update failed"));
  } else if (set_endian_string == endian_little) {
    info.byte_order = OXL_ENDIAN_LITTLE;
    if (!kvtarch_update_p(info))
      printf_unfiltered(_("Little endian target not supported by KVT\n"));
    else
      target_byte_order_user = OXL_ENDIAN_LITTLE;
  } else if (set_endian_string == endian_big) {
    info.byte_order = OXL_ENDIAN_BIG;
    if (!kvtarch_update_p(info))
      printf_unfiltered(_("Big endian target not supported by KVT\n"));
    else
      target_byte_order_user = OXL_ENDIAN_BIG;
  } else
    internal_error(__FILE__, __LINE__, _("set_endian: bad value"));
  show_endian(kvt_stdout, from_tty, nullptr, nullptr);
}

void show_architecture(ui_file *file, int, cmd_list_element *, const char *) {
  if (target_architecture_user != nullptr)
    fprintf_filtered(file, _("The target architecture is assumed to be %s\n"),
                     set_architecture_string);
  else
    fprintf_filtered(file, _("The target architecture is set automatically (currently %s)\n"),
                     kvtarch_oxl_arch_info(get_current_arch())->printable_name);
}

void set_architecture(char *, int from_tty, cmd_list_element *) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  if (strcmp(set_architecture_string, "auto") == 0) {
    target_architecture_user = nullptr;
    if (!kvtarch_update_p(info))
      internal_error(__FILE__, __LINE__, _("could not select an architecture automatically"));
  } else {
    info.oxl_arch_info = oxl_scan_arch(set_architecture_string);
    if (info.oxl_arch_info == nullptr)
      internal_error(__FILE__, __LINE__, _("set_architecture: oxl_scan_arch failed"));
    if (kvtarch_update_p(info))
      target_architecture_user = info.oxl_arch_info;
    else
      printf_unfiltered(_("Architecture `%s' not recognized.\n"), set_architecture_string);
  }
  show_architecture(kvt_stdout, from_tty, nullptr, nullptr);
}

} // namespace

int selected_byte_order(void) { return target_byte_order_user; }

const char *selected_architecture_name(void) {
  return target_architecture_user == nullptr ? nullptr : set_architecture_string;
}

// ---- Keys and selection ----

void kvtarch_info_fill(kvtarch_info *info) {
  // An unknown or obscure file architecture says nothing.
  if (info->oxl_arch_info == nullptr && target_architecture_user != nullptr)
    info->oxl_arch_info = target_architecture_user;
  if (info->oxl_arch_info == nullptr && info->aoxl != nullptr &&
      oxl_get_arch(info->aoxl) != oxl_arch_unknown && oxl_get_arch(info->aoxl) != oxl_arch_obscure)
    info->oxl_arch_info = oxl_get_arch_info(info->aoxl);

  if (info->target_desc != nullptr) {
    const struct oxl_arch_info *selected = info->oxl_arch_info;
    const struct oxl_arch_info *reported = tdesc_architecture(info->target_desc);
    if (selected == nullptr)
      info->oxl_arch_info = reported;
    else if (reported != nullptr && reported != selected) {
      const struct oxl_arch_info *compat1 = selected->compatible(selected, reported);
      const struct oxl_arch_info *compat2 = reported->compatible(reported, selected);
      if (compat1 == nullptr && compat2 == nullptr) {
        if (tdesc_compatible_p(info->target_desc, selected))
          info->oxl_arch_info = reported;
        else
          warning(_("Selected architecture %s is not compatible with reported target architecture %s"),
                  selected->printable_name, reported->printable_name);
      } else if (compat1 == nullptr)
        info->oxl_arch_info = compat2;
      else if (compat2 == nullptr || compat1 == compat2)
        info->oxl_arch_info = compat1;
      else if (compat1->the_default)
        info->oxl_arch_info = compat2;
      else if (compat2->the_default)
        info->oxl_arch_info = compat1;
      else
        warning(_("Selected architecture %s is ambiguous with reported target architecture %s"),
                selected->printable_name, reported->printable_name);
    }
  }
  if (info->oxl_arch_info == nullptr)
    info->oxl_arch_info = default_oxl_arch;

  if (info->byte_order == OXL_ENDIAN_UNKNOWN && target_byte_order_user != OXL_ENDIAN_UNKNOWN)
    info->byte_order = target_byte_order_user;
  if (info->byte_order == OXL_ENDIAN_UNKNOWN && info->aoxl != nullptr &&
      info->aoxl->target->byteorder != OXL_ENDIAN_UNKNOWN)
    info->byte_order = info->aoxl->target->byteorder;
  if (info->byte_order == OXL_ENDIAN_UNKNOWN)
    info->byte_order = default_byte_order;
  info->byte_order_for_code = info->byte_order;

  if (info->osabi == KVT_OSABI_UNINITIALIZED)
    info->osabi = kvtarch_lookup_osabi(info->aoxl);
  if (info->osabi == KVT_OSABI_UNKNOWN && info->target_desc != nullptr)
    info->osabi = tdesc_osabi(info->target_desc);

  if (info->oxl_arch_info == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "kvtarch_info_fill",
                   "info->oxl_arch_info != NULL");
}

int kvtarch_update_p(kvtarch_info info) {
  if (info.aoxl == nullptr)
    info.aoxl = exec_oxl;
  if (info.aoxl == nullptr)
    info.aoxl = core_oxl;
  if (info.target_desc == nullptr)
    info.target_desc = target_current_description();
  kvtarch *new_kvtarch = kvtarch_find_by_info(info);
  if (new_kvtarch == nullptr) {
    if (kvtarch_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtarch_update_p: Architecture not found\n");
    return 0;
  }
  if (new_kvtarch == target_kvtarch) {
    if (kvtarch_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtarch_update_p: Architecture %s (%s) unchanged\n",
                         host_address_to_string(new_kvtarch),
                         kvtarch_oxl_arch_info(new_kvtarch)->printable_name);
    return 1;
  }
  if (kvtarch_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtarch_update_p: New architecture %s (%s) selected\n",
                       host_address_to_string(new_kvtarch),
                       kvtarch_oxl_arch_info(new_kvtarch)->printable_name);
  deprecated_target_kvtarch_select_hack(new_kvtarch);
  return 1;
}

kvtarch *kvtarch_from_oxl(oxl *abfd) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.aoxl = abfd;
  return kvtarch_find_by_info(info);
}

void set_kvtarch_from_file(oxl *abfd) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.aoxl = abfd;
  info.target_desc = target_current_description();
  kvtarch *arch = kvtarch_find_by_info(info);
  if (arch == nullptr)
    error(_("Architecture of file not recognized."));
  deprecated_target_kvtarch_select_hack(arch);
}

kvtarch *get_current_arch(void) {
  if (has_stack_frames())
    return get_frame_arch(get_selected_frame(nullptr));
  return target_kvtarch;
}

void initialize_current_architecture(void) {
  arches = kvtarch_printable_names();
  kvtarch_info info;
  kvtarch_info_init(&info);

  if (default_oxl_arch == nullptr) {
    const char *chosen = arches[0];
    for (const char **arch = arches; *arch != nullptr; arch++)
      if (strcmp(*arch, chosen) < 0)
        chosen = *arch;
    if (chosen == nullptr)
      internal_error(__FILE__, __LINE__, _("initialize_current_architecture: No arch"));
    default_oxl_arch = oxl_scan_arch(chosen);
    if (default_oxl_arch == nullptr)
      internal_error(__FILE__, __LINE__, _("initialize_current_architecture: Arch not found"));
  }
  info.oxl_arch_info = default_oxl_arch;

  if (default_byte_order == OXL_ENDIAN_UNKNOWN && oxl_default_vector[0] != nullptr &&
      oxl_default_vector[0]->byteorder != OXL_ENDIAN_UNKNOWN)
    default_byte_order = oxl_default_vector[0]->byteorder;
  if (default_byte_order == OXL_ENDIAN_UNKNOWN) {
    // The configured target's name tells: "el" just before the first "-"
    // means little-endian.
    const char *target_name = "arm-tamborvale-eabi";
    const char *chp = strchr(target_name, '-');
    if (chp != nullptr && chp - 2 >= target_name && strncmp(chp - 2, "el", 2) == 0)
      default_byte_order = OXL_ENDIAN_LITTLE;
    else
      default_byte_order = OXL_ENDIAN_BIG;
  }
  info.byte_order = default_byte_order;
  info.byte_order_for_code = info.byte_order;

  if (!kvtarch_update_p(info))
    internal_error(__FILE__, __LINE__,
                   _("initialize_current_architecture: Selection of initial architecture failed"));

  // The choices are every machine's printable name, then "auto".
  size_t count = 0;
  while (arches[count] != nullptr)
    count++;
  arches = static_cast<const char **>(xrealloc(arches, sizeof(const char *) * (count + 2)));
  arches[count] = "auto";
  arches[count + 1] = nullptr;
  add_setshow_enum_cmd("architecture", class_support, arches, &set_architecture_string,
                       _("Set architecture of target."), _("Show architecture of target."),
                       nullptr, set_architecture, show_architecture, &setlist, &showlist);
  add_alias_cmd("processor", "architecture", class_support, 1, &setlist);
}

void _initialize_kvtarch_utils(void) {
  add_setshow_enum_cmd("endian", class_support, endian_enum, &set_endian_string,
                       _("Set endianness of target."), _("Show endianness of target."), nullptr,
                       set_endian, show_endian, &setlist, &showlist);
}
