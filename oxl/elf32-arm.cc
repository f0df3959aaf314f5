// The ARM back end's hooks for reading and describing ARM ELF files: the
// per-file and per-section ARM data, the machine, section types and flags,
// the header flags, and the attribute tag rules the attribute reader needs.
#include <cstring>

#include "oxl/elf.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

arm_elf_section_data *get_arm_elf_section_data(oxl_section *sec) {
  if (sec && sec->owner && sec->owner->target->flavour == oxl_target_elf_flavour && sec->owner->format_data &&
      elf_tdata(sec->owner)->target_id == ARM_ELF_DATA)
    return static_cast<arm_elf_section_data *>(sec->format_data);
  return nullptr;
}

bool elf32_arm_mkobject(oxl *abfd) { return oxl_elf_allocate_object(abfd, sizeof(arm_elf_file_data), ARM_ELF_DATA); }

bool elf32_arm_object_p(oxl *abfd) {
  unsigned int mach = oxl_arm_get_mach_from_notes(abfd, ".note.zuk.arm.ident");
  if (mach == oxl_mach_arm_unknown && (elf_elfheader(abfd)->e_flags & 0x800)) mach = oxl_mach_arm_ep9312;
  oxl_default_set_arch_mach(abfd, oxl_arch_arm, mach);
  return true;
}

bool elf32_arm_new_section_hook(oxl *abfd, oxl_section *sec) {
  if (!sec->format_data) {
    sec->format_data = oxl_zalloc(abfd, sizeof(arm_elf_section_data));
    if (!sec->format_data) return false;
  }
  return _oxl_elf_new_section_hook(abfd, sec);
}

bool elf32_arm_section_from_shdr(oxl *abfd, elf_internal_shdr *hdr, const char *name, int shindex) {
  switch (hdr->sh_type) {
  case SHT_ARM_EXIDX:
  case SHT_ARM_PREEMPTMAP:
  case SHT_ARM_ATTRIBUTES: return _oxl_elf_make_section_from_shdr(abfd, hdr, name, shindex);
  default: return false;
  }
}

bool elf32_arm_section_flags(uint32_t *flags, const elf_internal_shdr *hdr) {
  if (hdr->sh_type == SHT_NOTE) *flags |= SEC_LINK_ONCE | SEC_LINK_DUPLICATES_SAME_CONTENTS;
  return true;
}

bool elf32_arm_fake_sections(oxl *, elf_internal_shdr *hdr, oxl_section *sec) {
  const char *name = sec->name;
  if (strncmp(name, ".ARM.exidx", 10) == 0 || strncmp(name, ".zuk.linkonce.armexidx.", 23) == 0) {
    hdr->sh_type = SHT_ARM_EXIDX;
    hdr->sh_flags |= SHF_LINK_ORDER;
  } else if (strcmp(name, ".ARM.attributes") == 0) {
    // A link's merged attributes keep the attribute section's type.
    hdr->sh_type = SHT_ARM_ATTRIBUTES;
  }
  return true;
}

bool elf32_arm_set_private_flags(oxl *abfd, uint32_t flags) {
  elf_file_data *t = elf_tdata(abfd);
  if (t->flags_initialised && t->elf_header.e_flags != flags) {
    if (EF_ARM_EABI_VERSION(flags) == 0) {
      if (flags & 0x4)
        (*_oxl_error_handler)(
            _("Warning: Not setting interworking flag of %B since it has already been specified as non-interworking"),
            abfd);
      else
        (*_oxl_error_handler)(_("Warning: Clearing the interworking flag of %B due to outside request"), abfd);
    }
  } else {
    t->elf_header.e_flags = flags;
    t->flags_initialised = true;
  }
  return true;
}

namespace {
bool is_arm_elf(oxl *abfd) {
  return abfd->target->flavour == oxl_target_elf_flavour && abfd->format_data &&
         elf_tdata(abfd)->target_id == ARM_ELF_DATA;
}
} // namespace

bool elf32_arm_copy_private_oxl_data(oxl *ibfd, oxl *obfd) {
  if (!is_arm_elf(ibfd) || !is_arm_elf(obfd)) return true;
  uint32_t in_flags = elf_elfheader(ibfd)->e_flags;
  uint32_t out_flags = elf_elfheader(obfd)->e_flags;
  if (elf_tdata(obfd)->flags_initialised && EF_ARM_EABI_VERSION(out_flags) == 0 && in_flags != out_flags) {
    if ((in_flags & 0x8) != (out_flags & 0x8)) return false;
    if ((in_flags & 0x10) != (out_flags & 0x10)) return false;
    if ((in_flags & 0x4) != (out_flags & 0x4)) {
      if (out_flags & 0x4)
        (*_oxl_error_handler)(
            _("Warning: Clearing the interworking flag of %B because non-interworking code in %B has been linked with it"),
            obfd, ibfd);
      in_flags &= ~0x4u;
    }
    if ((in_flags & 0x20) != (out_flags & 0x20)) in_flags &= ~0x20u;
  }
  elf_elfheader(obfd)->e_flags = in_flags;
  elf_tdata(obfd)->flags_initialised = true;
  elf_elfheader(obfd)->e_ident[EI_OSABI] = elf_elfheader(ibfd)->e_ident[EI_OSABI];
  _oxl_elf_copy_obj_attributes(ibfd, obfd);
  return true;
}

bool elf32_arm_print_private_oxl_data(oxl *abfd, FILE *file) {
  if (!abfd || !file) {
    oxl_assert(__FILE__, __LINE__);
    return true;
  }
  _oxl_elf_print_private_oxl_data(abfd, file);
  uint32_t flags = elf_elfheader(abfd)->e_flags;
  fprintf(file, _("private flags = %lx:"), static_cast<unsigned long>(flags));
  switch (EF_ARM_EABI_VERSION(flags)) {
  case 0:
    if (flags & 0x4) fprintf(file, "%s", _(" [interworking enabled]"));
    if (flags & 0x8) fprintf(file, " [APCS-26]");
    else fprintf(file, " [APCS-32]");
    if (flags & 0x400) fprintf(file, "%s", _(" [VFP float format]"));
    else if (flags & 0x800) fprintf(file, "%s", _(" [Maverick float format]"));
    else fprintf(file, "%s", _(" [FPA float format]"));
    if (flags & 0x10) fprintf(file, "%s", _(" [floats passed in float registers]"));
    if (flags & 0x20) fprintf(file, "%s", _(" [position independent]"));
    if (flags & 0x80) fprintf(file, "%s", _(" [new ABI]"));
    if (flags & 0x100) fprintf(file, "%s", _(" [old ABI]"));
    if (flags & 0x200) fprintf(file, "%s", _(" [software FP]"));
    flags &= ~0xfbcu;
    break;
  case 1:
    fprintf(file, "%s", _(" [Version1 EABI]"));
    if (flags & 0x4) fprintf(file, "%s", _(" [sorted symbol table]"));
    else fprintf(file, "%s", _(" [unsorted symbol table]"));
    flags &= ~0x4u;
    break;
  case 2:
    fprintf(file, "%s", _(" [Version2 EABI]"));
    if (flags & 0x4) fprintf(file, "%s", _(" [sorted symbol table]"));
    else fprintf(file, "%s", _(" [unsorted symbol table]"));
    if (flags & 0x8) fprintf(file, "%s", _(" [dynamic symbols use segment index]"));
    if (flags & 0x10) fprintf(file, "%s", _(" [mapping symbols precede others]"));
    flags &= ~0x1cu;
    break;
  case 3: fprintf(file, "%s", _(" [Version3 EABI]")); break;
  case 4:
  case 5:
    fprintf(file, "%s", EF_ARM_EABI_VERSION(flags) == 4 ? _(" [Version4 EABI]") : _(" [Version5 EABI]"));
    if (flags & 0x800000) fprintf(file, "%s", _(" [BE8]"));
    if (flags & 0x400000) fprintf(file, "%s", _(" [LE8]"));
    flags &= ~0xc00000u;
    break;
  default: fprintf(file, "%s", _(" <EABI version unrecognised>")); break;
  }
  flags &= ~EF_ARM_EABIMASK;
  if (flags & 0x1) fprintf(file, "%s", _(" [relocatable executable]"));
  if (flags & 0x2) fprintf(file, "%s", _(" [has entry point]"));
  flags &= ~0x3u;
  if (flags) fprintf(file, "%s", _("<Unrecognised flag bits set>"));
  fputc('\n', file);
  return true;
}

// The byte-swapped-code request of a link adds BE8 once the ARM link hash
// table is there.
void elf32_arm_post_process_headers(oxl *abfd, oxl_link_info *info) {
  elf_internal_ehdr *i_ehdrp = elf_elfheader(abfd);
  i_ehdrp->e_ident[EI_OSABI] = EF_ARM_EABI_VERSION(i_ehdrp->e_flags) == 0 ? ELFOSABI_ARM : 0;
  i_ehdrp->e_ident[EI_ABIVERSION] = 0;
  elf32_arm_link_hash_table *globals = info ? elf32_arm_hash_table(info) : nullptr;
  if (globals && globals->swap_code_bytes) i_ehdrp->e_flags |= 0x800000;
}

void elf32_arm_final_write_processing(oxl *abfd, bool) { oxl_arm_update_notes(abfd, ".note.zuk.arm.ident"); }

int elf32_arm_additional_program_headers(oxl *abfd, oxl_link_info *) {
  oxl_section *sec = oxl_get_section_by_name(abfd, ".ARM.exidx");
  return sec && (sec->flags & SEC_LOAD) ? 1 : 0;
}

bool elf32_arm_modify_segment_map(oxl *abfd, oxl_link_info *) {
  oxl_section *sec = oxl_get_section_by_name(abfd, ".ARM.exidx");
  if (!sec || !(sec->flags & SEC_LOAD)) return true;
  for (elf_segment_map *m = elf_tdata(abfd)->segment_map; m; m = m->next)
    if (m->p_type == PT_ARM_EXIDX) return true;
  elf_segment_map *m = static_cast<elf_segment_map *>(oxl_zalloc(abfd, sizeof(elf_segment_map)));
  if (!m) return false;
  m->p_type = PT_ARM_EXIDX;
  m->count = 1;
  m->sections[0] = sec;
  m->next = elf_tdata(abfd)->segment_map;
  elf_tdata(abfd)->segment_map = m;
  return true;
}

// Attribute tag rules of the processor vendor.
int elf32_arm_obj_attrs_arg_type(int tag) {
  if (tag == Tag_compatibility) return ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_STR_VAL;
  if (tag == 64) return ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_NO_DEFAULT;
  if (tag == 4 || tag == 5) return ATTR_TYPE_FLAG_STR_VAL;
  if (tag < 32) return ATTR_TYPE_FLAG_INT_VAL;
  return (tag & 1) ? ATTR_TYPE_FLAG_STR_VAL : ATTR_TYPE_FLAG_INT_VAL;
}

int elf32_arm_obj_attrs_order(int num) {
  if (num == 2) return 67;
  if (num == 3) return 64;
  if (num >= 4 && num <= 65) return num - 2;
  if (num == 66 || num == 67) return num - 1;
  return num;
}

bool elf32_arm_obj_attrs_handle_unknown(oxl *abfd, int tag) {
  if ((tag & 127) < 64) {
    (*_oxl_error_handler)(_("%B: Unknown mandatory EABI object attribute %d"), abfd, tag);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  (*_oxl_error_handler)(_("Warning: %B: Unknown EABI object attribute %d"), abfd, tag);
  return true;
}
