// The ARM link table: the ELF link table with the state of one ARM link,
// its entries, and the options a link driver sets before the link runs.
#include <cstdlib>
#include <cstring>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

namespace {

oxl_hash_entry *stub_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](arm_stub_entry *e) {
    e->stub_section = nullptr;
    e->placed_at = 0;
    e->dest_value = 0;
    e->dest_section = nullptr;
    e->dest_addend = 0;
    e->branch_insn = 0;
    e->stub_kind = arm_stub_none;
    e->code_bytes = 0;
    e->stub_template = nullptr;
    e->template_length = 0;
    e->symbol_entry = nullptr;
    e->dest_type = 0;
    e->group_section = nullptr;
    e->local_name = nullptr;
  };
  return oxl_extended_hash_newfunc<arm_stub_entry>(entry, table, string, oxl_hash_newfunc, init);
}

int output_attr(elf32_arm_link_hash_table *globals, int tag) {
  oxl *out = globals->output_file;
  if (!out || !out->format_data || out->target->flavour != oxl_target_elf_flavour) return 0;
  return int(elf_tdata(out)->known_attributes[OBJ_ATTR_PROC][tag].i);
}

} // namespace

oxl_hash_entry *elf32_arm_link_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](arm_link_entry *e) {
    e->dynreloc_counts = nullptr;
    e->tls_kind = GOT_UNKNOWN;
    e->thumb_plt_refs = 0;
    e->maybe_thumb_plt_refs = 0;
    e->gotplt_slot = oxl_vma(-1);
    e->export_stub_marker = nullptr;
    e->last_stub = nullptr;
  };
  return oxl_extended_hash_newfunc<arm_link_entry>(entry, table, string, _oxl_elf_link_hash_newfunc, init);
}

oxl_link_hash_table *elf32_arm_link_hash_table_create(oxl *output) {
  if (!output || output->target->flavour != oxl_target_elf_flavour || !output->target->backend_data) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  auto *ret = static_cast<elf32_arm_link_hash_table *>(oxl_malloc(sizeof(elf32_arm_link_hash_table)));
  if (!ret) return nullptr;
  memset(ret, 0, sizeof *ret);
  if (!_oxl_elf_link_hash_table_init(&ret->root, output, elf32_arm_link_hash_newfunc, sizeof(arm_link_entry),
                                     ARM_ELF_DATA)) {
    free(ret);
    return nullptr;
  }
  ret->target2_type = R_ARM_NONE;
  ret->vfp11_mode = VFP11_NONE;
  ret->plt_first_bytes = 20;
  ret->plt_slot_bytes = 12;
  ret->rel_only = true;
  ret->output_file = output;
  if (!oxl_hash_table_init(&ret->stub_table, stub_hash_newfunc, sizeof(arm_stub_entry))) {
    _oxl_elf_link_hash_table_free(&ret->root.root);
    return nullptr;
  }
  return &ret->root.root;
}

void elf32_arm_hash_table_free(oxl_link_hash_table *hash) {
  if (!hash) return;
  auto *ret = reinterpret_cast<elf32_arm_link_hash_table *>(hash);
  if (is_elf_hash_table(hash) && ret->root.target_id == ARM_ELF_DATA) {
    oxl_hash_table_free(&ret->stub_table);
    free(ret->group_map);
    free(ret->code_lists);
    if (ret->a8_fix_table) {
      for (unsigned int i = 0; i < ret->a8_fix_total; i++) free(ret->a8_fix_table[i].stub_name);
      free(ret->a8_fix_table);
    }
  }
  _oxl_elf_link_hash_table_free(hash);
}

void elf32_arm_copy_indirect_symbol(oxl_link_info *info, elf_link_hash_entry *dir, elf_link_hash_entry *ind) {
  auto *edir = reinterpret_cast<arm_link_entry *>(dir);
  auto *eind = reinterpret_cast<arm_link_entry *>(ind);
  if (eind->dynreloc_counts) {
    if (edir->dynreloc_counts) {
      arm_dyn_reloc_count **pp = &eind->dynreloc_counts;
      arm_dyn_reloc_count *p;
      while ((p = *pp) != nullptr) {
        arm_dyn_reloc_count *q;
        for (q = edir->dynreloc_counts; q; q = q->next)
          if (q->section == p->section) {
            q->pc_count += p->pc_count;
            q->count += p->count;
            *pp = p->next;
            break;
          }
        if (!q) pp = &p->next;
      }
      *pp = edir->dynreloc_counts;
    }
    edir->dynreloc_counts = eind->dynreloc_counts;
    eind->dynreloc_counts = nullptr;
  }
  if (ind->root.type == link_sym_indirect) {
    edir->thumb_plt_refs += eind->thumb_plt_refs;
    edir->maybe_thumb_plt_refs += eind->maybe_thumb_plt_refs;
    eind->thumb_plt_refs = 0;
    eind->maybe_thumb_plt_refs = 0;
    if (dir->got.refcount <= 0) {
      edir->tls_kind = eind->tls_kind;
      eind->tls_kind = GOT_UNKNOWN;
    }
  }
  _oxl_elf_link_hash_copy_indirect(info, dir, ind);
}

void oxl_elf32_arm_set_target_relocs(oxl *output, oxl_link_info *info, int target1_relative, const char *target2,
                                     int v4bx_mode, int use_blx, int vfp11_mode, int no_enum_warn,
                                     int no_wchar_warn, int pic_veneer, int fix_cortex_a8) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return;
  globals->target1_relative = target1_relative != 0;
  if (target2 && strcmp(target2, "rel") == 0) globals->target2_type = R_ARM_REL32;
  else if (target2 && strcmp(target2, "abs") == 0) globals->target2_type = R_ARM_ABS32;
  else if (target2 && strcmp(target2, "got-rel") == 0) globals->target2_type = R_ARM_GOT_PREL;
  else (*_oxl_error_handler)(_("Invalid TARGET2 relocation type '%s'."), target2 ? target2 : "");
  globals->v4bx_mode = v4bx_mode;
  globals->blx_allowed = globals->blx_allowed || use_blx != 0;
  globals->vfp11_mode = vfp11_mode;
  globals->pic_stubs = pic_veneer != 0;
  globals->cortex_a8_mode = fix_cortex_a8;
  if (!output || !output->format_data || elf_tdata(output)->target_id != ARM_ELF_DATA) {
    oxl_assert(__FILE__, __LINE__);
    return;
  }
  auto *t = reinterpret_cast<arm_elf_file_data *>(elf_tdata(output));
  t->quiet_enum_size = no_enum_warn;
  t->quiet_wchar_size = no_wchar_warn;
}

void oxl_elf32_arm_set_byteswap_code(oxl_link_info *info, int byteswap) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (globals) globals->swap_code_bytes = byteswap != 0;
}

void oxl_elf32_arm_set_cortex_a8_fix(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals || globals->cortex_a8_mode != -1) return;
  (void)output;
  int arch = output_attr(globals, Tag_CPU_arch);
  int profile = output_attr(globals, Tag_CPU_arch_profile);
  globals->cortex_a8_mode = arch == TAG_CPU_ARCH_V7 && (profile == 'A' || profile == 0) ? 1 : 0;
}

void check_use_blx(elf32_arm_link_hash_table *globals) {
  if (output_attr(globals, Tag_CPU_arch) > TAG_CPU_ARCH_V4T) globals->blx_allowed = true;
}

bool using_thumb2(elf32_arm_link_hash_table *globals) {
  int arch = output_attr(globals, Tag_CPU_arch);
  return arch == TAG_CPU_ARCH_V6T2 || arch > TAG_CPU_ARCH_V6K;
}

bool using_thumb_only(elf32_arm_link_hash_table *globals) {
  int arch = output_attr(globals, Tag_CPU_arch);
  if (arch == TAG_CPU_ARCH_V6_M || arch == TAG_CPU_ARCH_V6S_M) return true;
  if (arch != TAG_CPU_ARCH_V7 && arch != TAG_CPU_ARCH_V7E_M) return false;
  return output_attr(globals, Tag_CPU_arch_profile) == 'M';
}

unsigned int arm_real_reloc_type(elf32_arm_link_hash_table *globals, unsigned int r_type) {
  switch (r_type) {
  case R_ARM_TARGET1: return globals->target1_relative ? R_ARM_REL32 : R_ARM_ABS32;
  case R_ARM_TARGET2: return globals->target2_type;
  default: return r_type;
  }
}
