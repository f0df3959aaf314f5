// ELF segments on input: every program header of a core file becomes one
// or two sections named after its type and index, so that memory images
// are read like sections; note segments are parsed for the process data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

struct segment_name {
  uint32_t type;
  const char *name;
  const char *display;
};

const segment_name segment_names[] = {
    {PT_NULL, "null", "NULL"},           {PT_LOAD, "load", "LOAD"},   {PT_DYNAMIC, "dynamic", "DYNAMIC"},
    {PT_INTERP, "interp", "INTERP"},     {PT_NOTE, "note", "NOTE"},   {PT_SHLIB, "shlib", "SHLIB"},
    {PT_PHDR, "phdr", "PHDR"},           {PT_TLS, nullptr, "TLS"},    {PT_ZUK_EH_FRAME, "eh_frame_hdr", "EH_FRAME"},
    {PT_ZUK_STACK, "stack", "STACK"},    {PT_ZUK_RELRO, "relro", "RELRO"},
};

const char *pool_name(oxl *abfd, const char *type_name, int index, const char *split) {
  char namebuf[64];
  snprintf(namebuf, sizeof namebuf, "%s%d%s", type_name, index, split);
  size_t len = strlen(namebuf) + 1;
  char *name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
  if (name) memcpy(name, namebuf, len);
  return name;
}

} // namespace

const char *get_segment_type(unsigned int p_type) {
  for (const segment_name &s : segment_names)
    if (s.type == p_type) return s.display;
  return nullptr;
}

bool _oxl_elf_make_section_from_phdr(oxl *abfd, elf_internal_phdr *hdr, int hdr_index, const char *type_name) {
  if (hdr->p_memsz == 0 && hdr->p_filesz == 0) return true;
  bool split = hdr->p_memsz > 0 && hdr->p_filesz > 0 && hdr->p_memsz > hdr->p_filesz;
  if (hdr->p_filesz > 0) {
    const char *name = pool_name(abfd, type_name, hdr_index, split ? "a" : "");
    if (!name) return false;
    oxl_section *newsect = oxl_make_section_anyway(abfd, name);
    if (!newsect) return false;
    newsect->vma = hdr->p_vaddr;
    newsect->lma = hdr->p_paddr;
    newsect->size = hdr->p_filesz;
    newsect->file_position = hdr->p_offset;
    newsect->flags |= SEC_HAS_CONTENTS;
    newsect->alignment_power = oxl_log2(hdr->p_align);
    if (hdr->p_type == PT_LOAD) {
      newsect->flags |= SEC_ALLOC | SEC_LOAD;
      if (hdr->p_flags & PF_X) newsect->flags |= SEC_CODE;
    }
    if (!(hdr->p_flags & PF_W)) newsect->flags |= SEC_READONLY;
  }
  if (hdr->p_memsz > hdr->p_filesz) {
    const char *name = pool_name(abfd, type_name, hdr_index, split ? "b" : "");
    if (!name) return false;
    oxl_section *newsect = oxl_make_section_anyway(abfd, name);
    if (!newsect) return false;
    newsect->vma = hdr->p_vaddr + hdr->p_filesz;
    newsect->lma = hdr->p_paddr + hdr->p_filesz;
    newsect->size = hdr->p_memsz - hdr->p_filesz;
    newsect->file_position = hdr->p_offset + hdr->p_filesz;
    // The alignment the address allows, no more than the segment's.
    oxl_vma align = newsect->vma & -newsect->vma;
    if (align == 0 || align > hdr->p_align) align = hdr->p_align;
    newsect->alignment_power = oxl_log2(align);
    if (hdr->p_type == PT_LOAD) {
      // Memory that a core file did not write has no contents.
      if (abfd->format == oxl_core) newsect->size = 0;
      newsect->flags |= SEC_ALLOC;
      if (hdr->p_flags & PF_X) newsect->flags |= SEC_CODE;
    }
    if (!(hdr->p_flags & PF_W)) newsect->flags |= SEC_READONLY;
  }
  return true;
}

bool oxl_section_from_phdr(oxl *abfd, elf_internal_phdr *hdr, int hdr_index) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const char *type_name = nullptr;
  for (const segment_name &s : segment_names)
    if (s.type == hdr->p_type) type_name = s.name;
  if (!type_name) {
    auto hook = reinterpret_cast<elf_section_from_phdr_fn>(bed->elf_backend_section_from_phdr);
    return hook ? hook(abfd, hdr, hdr_index, "proc") : _oxl_elf_make_section_from_phdr(abfd, hdr, hdr_index, "proc");
  }
  if (!_oxl_elf_make_section_from_phdr(abfd, hdr, hdr_index, type_name)) return false;
  if (hdr->p_type != PT_NOTE || hdr->p_filesz == 0) return true;
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *buf = _oxl_elf_file_bytes(abfd, hdr->p_offset, hdr->p_filesz, hold);
  if (!buf) return false;
  return elf_parse_notes(abfd, reinterpret_cast<const char *>(buf), hdr->p_filesz, hdr->p_offset);
}
