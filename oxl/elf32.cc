// The ELF32 class layer: recognition of ELF32 files and the conversions
// between external records and their host-order forms.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/cursor.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-private.h"
#include "oxl/internal.h"

namespace {

// The sizes are the packed sizes of the external records. The file header is 16 identification
// bytes, two halfwords, five words and six halfwords: 16 + 4 + 20 + 12 = 52. A section header is
// ten words and a program header eight.
constexpr unsigned int EHDR_SIZE = 52, SHDR_SIZE = 40, PHDR_SIZE = 32;

// Headers follow the vector's header byte order, which is a separate field from its data byte
// order. The conversions in both directions take their order from here, so what one writes the
// other reads back.
bool header_big(const oxl *abfd) { return abfd->target->header_byteorder == OXL_ENDIAN_BIG; }

// Addresses are 32-bit, so the back ends' sign-extension of addresses read
// from ELF32 fields changes nothing here.

void read_shdr(oxl_cursor &c, elf_internal_shdr *dst) {
  // The cursor moves on four bytes per call, so the order of these statements is the layout of the
  // record. Swapping two of them would swap the fields without an error.
  dst->sh_name = c.u32();
  dst->sh_type = c.u32();
  dst->sh_flags = c.u32();
  dst->sh_addr = c.u32();
  dst->sh_offset = c.u32();
  dst->sh_size = c.u32();
  dst->sh_link = c.u32();
  dst->sh_info = c.u32();
  dst->sh_addralign = c.u32();
  dst->sh_entsize = c.u32();
  // These two have no counterpart in the file. They are cleared so that later code can test them
  // against null, as oxl_elf32_checksum_contents does with contents.
  dst->section = nullptr;
  dst->contents = nullptr;
}

void read_phdr(oxl_cursor &c, elf_internal_phdr *dst) {
  dst->p_type = c.u32();
  dst->p_offset = c.u32();
  dst->p_vaddr = c.u32();
  dst->p_paddr = c.u32();
  dst->p_filesz = c.u32();
  dst->p_memsz = c.u32();
  // In ELF32 the flags come after the sizes. The 64-bit class puts them second, so this order
  // cannot be shared with it.
  dst->p_flags = c.u32();
  dst->p_align = c.u32();
}

} // namespace

// Converts the 52 bytes as they stand. Counts that the file holds as escapes, such as a section
// count of 0 or a string table index of 0xffff, are left unresolved here; oxl_elf32_object_p
// replaces them once it has read section header 0.
void elf_swap_ehdr_in(oxl *abfd, const uint8_t *src, elf_internal_ehdr *dst) {
  oxl_cursor c(src, EHDR_SIZE, header_big(abfd));
  // The identification is a byte string, so it is copied without regard to byte order. The cursor
  // then stands at byte 16, where the halfwords and words begin.
  memcpy(dst->e_ident, c.bytes(EI_NIDENT).data(), EI_NIDENT);
  dst->e_type = c.u16();
  dst->e_machine = c.u16();
  dst->e_version = c.u32();
  dst->e_entry = c.u32();
  dst->e_phoff = c.u32();
  dst->e_shoff = c.u32();
  dst->e_flags = c.u32();
  dst->e_ehsize = c.u16();
  dst->e_phentsize = c.u16();
  dst->e_phnum = c.u16();
  dst->e_shentsize = c.u16();
  dst->e_shnum = c.u16();
  dst->e_shstrndx = c.u16();
}

// Converts one header from its own buffer. oxl_elf32_object_p uses it for header 0 and runs
// read_shdr over one long cursor for the rest.
void elf_swap_shdr_in(oxl *abfd, const uint8_t *src, elf_internal_shdr *dst) {
  oxl_cursor c(src, SHDR_SIZE, header_big(abfd));
  read_shdr(c, dst);
}

void oxl_elf32_swap_phdr_in(oxl *abfd, const uint8_t *src, elf_internal_phdr *dst) {
  oxl_cursor c(src, PHDR_SIZE, header_big(abfd));
  read_phdr(c, dst);
}

void oxl_elf32_swap_reloc_in(oxl *abfd, const uint8_t *src, elf_internal_rela *dst) {
  oxl_cursor c(src, 8, header_big(abfd));
  dst->r_offset = c.u32();
  dst->r_info = c.u32();
  // An 8-byte record has no addend field. Setting zero lets code that takes elf_internal_rela
  // handle both record kinds without reading an unset value.
  dst->r_addend = 0;
}

void oxl_elf32_swap_reloca_in(oxl *abfd, const uint8_t *src, elf_internal_rela *dst) {
  oxl_cursor c(src, 12, header_big(abfd));
  dst->r_offset = c.u32();
  dst->r_info = c.u32();
  // The cast makes the addend signed before it is stored: the word 0xfffffffc becomes -4, not
  // 4294967292.
  dst->r_addend = int32_t(c.u32());
}

void oxl_elf32_swap_dyn_in(oxl *abfd, const void *src, elf_internal_dyn *dst) {
  oxl_cursor c(src, 8, header_big(abfd));
  // Tags are signed in the internal form, so a word with its top bit set becomes negative.
  // oxl_elf32_swap_dyn_out casts it back to the same 32 bits.
  dst->d_tag = int32_t(c.u32());
  dst->d_val = c.u32();
}

namespace {

// Writes fields in the header byte order of the file's vector.
struct writer {
  // The next byte to write. Each call moves it past the field, so the calls must follow the
  // record's layout and the caller's buffer must hold the whole record.
  uint8_t *p;
  bool big;
  void u16(uint32_t v) {
    if (big) oxl_putb16(v, p);
    else oxl_putl16(v, p);
    p += 2;
  }
  void u32(uint32_t v) {
    if (big) oxl_putb32(v, p);
    else oxl_putl32(v, p);
    p += 4;
  }
};

} // namespace

// Writes 52 bytes. The two section fields and the program header count are 16 bits wide, so larger
// values are replaced by escapes and the true values must go into section header 0, which
// oxl_elf32_write_shdrs_and_ehdr takes care of.
void elf_swap_ehdr_out(oxl *abfd, const elf_internal_ehdr *src, uint8_t *dst) {
  memcpy(dst, src->e_ident, EI_NIDENT);
  writer w{dst + EI_NIDENT, header_big(abfd)};
  w.u16(src->e_type);
  w.u16(src->e_machine);
  w.u32(src->e_version);
  w.u32(src->e_entry);
  w.u32(src->e_phoff);
  w.u32(src->e_shoff);
  w.u32(src->e_flags);
  w.u16(src->e_ehsize);
  w.u16(src->e_phentsize);
  // A count of 70000 is written as 0xffff. A count of exactly 0xffff is written unchanged and
  // looks the same to a reader, which is why the writer below also stores that count in section
  // header 0.
  w.u16(src->e_phnum < 0x10000 ? src->e_phnum : 0xffff);
  w.u16(src->e_shentsize);
  // Section numbers from 0xff00 up are reserved, so 65280 or more sections are written as 0, and a
  // reader takes the count from sh_size of section header 0.
  w.u16(src->e_shnum < 0xff00 ? src->e_shnum : 0);
  // The index has its own escape, 0xffff, because 0 already means that there is no section name
  // table.
  w.u16(src->e_shstrndx < 0xff00 ? src->e_shstrndx : 0xffff);
}

void elf_swap_shdr_out(oxl *abfd, const elf_internal_shdr *src, uint8_t *dst) {
  writer w{dst, header_big(abfd)};
  w.u32(src->sh_name);
  w.u32(src->sh_type);
  w.u32(src->sh_flags);
  w.u32(src->sh_addr);
  w.u32(uint32_t(src->sh_offset));
  w.u32(src->sh_size);
  w.u32(src->sh_link);
  w.u32(src->sh_info);
  w.u32(src->sh_addralign);
  w.u32(src->sh_entsize);
}

void oxl_elf32_swap_phdr_out(oxl *abfd, const elf_internal_phdr *src, uint8_t *dst) {
  writer w{dst, header_big(abfd)};
  // Some back ends want the physical address written as zero. Just the external record is
  // affected; the internal header keeps its p_paddr.
  bool paddr_zero = (get_elf_backend_data(abfd)->flags & ELF_BED_WANT_P_PADDR_SET_TO_ZERO) != 0;
  w.u32(src->p_type);
  w.u32(src->p_offset);
  w.u32(src->p_vaddr);
  w.u32(paddr_zero ? 0 : src->p_paddr);
  w.u32(src->p_filesz);
  w.u32(src->p_memsz);
  w.u32(src->p_flags);
  w.u32(src->p_align);
}

// Writes the offset and the info word and drops r_addend, for which this record has no room. A
// caller with a nonzero addend must keep it elsewhere, by convention in the bytes being relocated.
void oxl_elf32_swap_reloc_out(oxl *abfd, const elf_internal_rela *src, uint8_t *dst) {
  writer w{dst, header_big(abfd)};
  w.u32(src->r_offset);
  w.u32(src->r_info);
}

void oxl_elf32_swap_reloca_out(oxl *abfd, const elf_internal_rela *src, uint8_t *dst) {
  writer w{dst, header_big(abfd)};
  w.u32(src->r_offset);
  w.u32(src->r_info);
  w.u32(uint32_t(src->r_addend));
}

void oxl_elf32_swap_dyn_out(oxl *abfd, const elf_internal_dyn *src, void *dst) {
  writer w{static_cast<uint8_t *>(dst), header_big(abfd)};
  w.u32(uint32_t(src->d_tag));
  w.u32(src->d_val);
}

// Writes at the current file position, so the caller must have sought to the program header table
// first. Returns 0 on success, also for a count of zero, and -1 at the first short write, with the
// earlier headers already written.
int oxl_elf32_write_out_phdrs(oxl *abfd, const elf_internal_phdr *phdr, unsigned int count) {
  for (unsigned int i = 0; i < count; i++) {
    uint8_t extphdr[PHDR_SIZE];
    oxl_elf32_swap_phdr_out(abfd, &phdr[i], extphdr);
    if (oxl_bwrite(extphdr, PHDR_SIZE, abfd) != PHDR_SIZE) return -1;
  }
  return 0;
}

// Writes the file header at offset 0 and the section headers at e_shoff. The caller must have
// settled e_shoff, the counts and the header array beforehand. Header 0 may be changed in memory
// as well as in the file.
bool oxl_elf32_write_shdrs_and_ehdr(oxl *abfd) {
  elf_internal_ehdr *i_ehdrp = elf_elfheader(abfd);
  elf_internal_shdr **i_shdrp = elf_elfsections(abfd);
  uint8_t x_ehdr[EHDR_SIZE];
  elf_swap_ehdr_out(abfd, i_ehdrp, x_ehdr);
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || oxl_bwrite(x_ehdr, EHDR_SIZE, abfd) != EHDR_SIZE) return false;
  // Counts and the string table index too large for the file header go to
  // section header 0.
  if (i_ehdrp->e_phnum >= 0xffff) i_shdrp[0]->sh_info = i_ehdrp->e_phnum;
  // These stores must come before the conversion loop, or header 0 would go out without them. With
  // 65280 sections the file header holds 0 and sh_size here holds 65280, which oxl_elf32_object_p
  // turns back into the count.
  if (i_ehdrp->e_shnum >= 0xff00) i_shdrp[0]->sh_size = i_ehdrp->e_shnum;
  if (i_ehdrp->e_shstrndx >= 0xff00) i_shdrp[0]->sh_link = i_ehdrp->e_shstrndx;
  unsigned int count = i_ehdrp->e_shnum;
  // The buffer is allocated on the file and is not released here. Building the table in memory
  // lets it go out in a single write.
  uint8_t *x_shdrp = static_cast<uint8_t *>(oxl_alloc2(abfd, count, SHDR_SIZE));
  if (!x_shdrp) return false;
  for (unsigned int i = 0; i < count; i++) elf_swap_shdr_out(abfd, i_shdrp[i], x_shdrp + size_t(i) * SHDR_SIZE);
  size_t amt = size_t(count) * SHDR_SIZE;
  return oxl_seek(abfd, i_ehdrp->e_shoff, SEEK_SET) == 0 && oxl_bwrite(x_shdrp, file_ptr(amt), abfd) == file_ptr(amt);
}

// Feeds the process callback the file header, the program headers, and then each section header
// from 1 on, followed by its contents. The table offsets and sh_offset are zeroed in copies, so
// where the tables and sections lie in the file does not enter through those fields, and the
// internal headers stay unchanged.
bool oxl_elf32_checksum_contents(oxl *abfd, void (*process)(const void *, size_t, void *), void *arg) {
  elf_internal_ehdr i_ehdr = *elf_elfheader(abfd);
  i_ehdr.e_phoff = i_ehdr.e_shoff = 0;
  // Sized for the largest of the three records, 52 bytes against 40 and 32, so the loops below can
  // reuse it.
  uint8_t buf[EHDR_SIZE];
  elf_swap_ehdr_out(abfd, &i_ehdr, buf);
  process(buf, EHDR_SIZE, arg);
  const elf_internal_phdr *phdr = elf_tdata(abfd)->program_headers;
  for (unsigned int i = 0; phdr && i < i_ehdr.e_phnum; i++) {
    oxl_elf32_swap_phdr_out(abfd, &phdr[i], buf);
    process(buf, PHDR_SIZE, arg);
  }
  for (unsigned int count = 1; count < elf_numsections(abfd); count++) {
    elf_internal_shdr i_shdr = *elf_elfsections(abfd)[count];
    i_shdr.sh_offset = 0;
    elf_swap_shdr_out(abfd, &i_shdr, buf);
    process(buf, SHDR_SIZE, arg);
    // A section whose contents are not in memory adds its header but no bytes to the stream.
    if (i_shdr.contents) process(i_shdr.contents, i_shdr.sh_size, arg);
  }
  return true;
}

// The class record; the symbol and relocation tables and the relocation
// writer arrive with the parts that read symbols and write files.
const elf_size_info _oxl_elf32_size_info = {
    52, 32, 40, 8, 12, 16, 8, 13, 4, 1, 32, 2, ELFCLASS32, EV_CURRENT,
    oxl_elf32_write_out_phdrs, oxl_elf32_write_shdrs_and_ehdr, oxl_elf32_checksum_contents, oxl_elf32_write_relocs,
    oxl_elf32_swap_symbol_in, oxl_elf32_swap_symbol_out, oxl_elf32_slurp_reloc_table, oxl_elf32_slurp_symbol_table,
    oxl_elf32_swap_dyn_in, oxl_elf32_swap_dyn_out, oxl_elf32_swap_reloc_in, oxl_elf32_swap_reloc_out,
    oxl_elf32_swap_reloca_in, oxl_elf32_swap_reloca_out,
};

// Tells whether a vector names this machine as its main or alternate code. Vectors of another
// flavour, without back end data or of the 64-bit class are turned down first, so it can be called
// on any entry of the vector list.
bool elf32_machine_claimed_by(const oxl_target *target, unsigned int machine) {
  if (target->flavour != oxl_target_elf_flavour) return false;
  const elf_back_end_data *back = static_cast<const elf_back_end_data *>(target->backend_data);
  if (!back || back->s->arch_size != 32) return false;
  // An alternate code of 0 means that there is none. Without the test against 0, a file with
  // machine 0 would match every vector that has no alternates.
  return back->elf_machine_code == int(machine) || (back->elf_machine_alt1 != 0 && back->elf_machine_alt1 == int(machine)) ||
         (back->elf_machine_alt2 != 0 && back->elf_machine_alt2 == int(machine));
}

// A vector with a machine of its own takes just what it claims. A generic one, whose code is
// EM_NONE, takes a machine when no other vector in the list claims it, so adding a specific vector
// takes its files away from the generic one.
bool elf32_machine_fits(const oxl_target *target, unsigned int machine) {
  if (elf32_machine_claimed_by(target, machine)) return true;
  if (static_cast<const elf_back_end_data *>(target->backend_data)->elf_machine_code != EM_NONE) return false;
  for (const oxl_target *const *tp = oxl_target_vector; *tp; tp++)
    if (*tp != target && elf32_machine_claimed_by(*tp, machine)) return false;
  return true;
}

// Reads the whole 52-byte header from the current position into x_ehdr, not just the
// identification, so the caller can convert it without a second read. The result keeps a failed
// system call apart from a file of another kind; a file that is merely too short counts as the
// latter.
elf32_ident elf32_read_ident(oxl *abfd, uint8_t *x_ehdr, int byteorder, bool check_version) {
  if (oxl_bread(x_ehdr, EHDR_SIZE, abfd) != EHDR_SIZE)
    return oxl_get_error() == oxl_error_system_call ? elf32_ident::read_failed : elf32_ident::wrong;
  if (x_ehdr[0] != 0x7f || x_ehdr[1] != 'E' || x_ehdr[2] != 'L' || x_ehdr[3] != 'F' ||
      (check_version && x_ehdr[EI_VERSION] != EV_CURRENT) || x_ehdr[EI_CLASS] != ELFCLASS32)
    return elf32_ident::wrong;
  // The data byte must name the byte order asked for, so a big-endian file is refused by a
  // little-endian vector and left for its counterpart.
  switch (x_ehdr[EI_DATA]) {
  case ELFDATA2MSB: return byteorder == OXL_ENDIAN_BIG ? elf32_ident::ok : elf32_ident::wrong;
  case ELFDATA2LSB: return byteorder == OXL_ENDIAN_LITTLE ? elf32_ident::ok : elf32_ident::wrong;
  default: return elf32_ident::wrong;
  }
}

// Tries to recognise the file for the vector in abfd->target and returns that vector, or leaves
// through the probe on failure. The steps build on one another: the identification is checked
// before state is replaced, counts are resolved and bounded before memory is allocated, and
// sections are made once the headers are converted.
const oxl_target *oxl_elf32_object_p(oxl *abfd) {
  const oxl_target *target = abfd->target;
  const elf_back_end_data *ebd = get_elf_backend_data(abfd);
  uint8_t x_ehdr[EHDR_SIZE];
  elf32_probe probe{abfd};

  // 1-3: identification.
  if (!probe.identified(x_ehdr, target->header_byteorder, true)) return nullptr;

  // 4: save the state and attach fresh ELF data.
  if (!probe.attached(oxl_object)) return nullptr;

  elf_file_data *tdata = elf_tdata(abfd);
  elf_internal_ehdr *i_ehdrp = &tdata->elf_header;
  // The conversion waits until here because its destination is the ELF data that the probe has
  // just attached.
  elf_swap_ehdr_in(abfd, x_ehdr, i_ehdrp);

  // 6-7: kinds of file this layer does not take.
  if (i_ehdrp->e_type == ET_CORE) return probe.wrong();
  if (i_ehdrp->e_type == ET_REL && i_ehdrp->e_shoff == 0) return probe.wrong();
  if (i_ehdrp->e_shentsize != SHDR_SIZE && i_ehdrp->e_shnum != 0) return probe.wrong();
  if (i_ehdrp->e_shoff == 0 && i_ehdrp->e_shnum != 0) return probe.wrong();
  if (ebd->s->arch_size != 32) return probe.wrong();

  // 8: machine match; a generic vector leaves machines that others claim.
  if (!elf32_machine_fits(target, i_ehdrp->e_machine)) return probe.wrong();

  // 9-11: file flags, architecture and OS ABI.
  if (i_ehdrp->e_type == ET_EXEC) abfd->flags |= EXECUTABLE;
  else if (i_ehdrp->e_type == ET_DYN) abfd->flags |= DYNAMIC;
  // Paging is assumed for files with program headers and withdrawn in step 14 if a loaded
  // section's address and file offset do not agree.
  if (i_ehdrp->e_phnum > 0) abfd->flags |= DEMAND_PAGED;
  if (!oxl_default_set_arch_mach(abfd, ebd->arch, 0)) {
    // A generic vector carries on without a known architecture; for a specific one the failure
    // ends the attempt.
    if (ebd->elf_machine_code != EM_NONE) return probe.give_up();
  } else if (ebd->elf_machine_code != EM_NONE) {
    // On a differing OS ABI byte, a vector with an ABI of its own refuses the file. One with
    // ELFOSABI_NONE keeps it unless another ELF vector of the same byte orders names both that ABI
    // and the machine.
    if (i_ehdrp->e_ident[EI_OSABI] != ebd->elf_osabi) {
      if (ebd->elf_osabi != ELFOSABI_NONE) return probe.wrong();
      for (const oxl_target *const *tp = oxl_target_vector; *tp; tp++) {
        if (*tp == target || (*tp)->flavour != oxl_target_elf_flavour) continue;
        if ((*tp)->byteorder != target->byteorder || (*tp)->header_byteorder != target->header_byteorder) continue;
        const elf_back_end_data *back = static_cast<const elf_back_end_data *>((*tp)->backend_data);
        if (back->elf_osabi == i_ehdrp->e_ident[EI_OSABI] && elf32_machine_claimed_by(*tp, i_ehdrp->e_machine))
          return probe.wrong();
      }
    }
  }

  // 12: section header 0 and the escapes of large counts.
  elf_internal_shdr i_shdr{};
  uint8_t x_shdr[SHDR_SIZE];
  if (i_ehdrp->e_shoff != 0) {
    if (oxl_seek(abfd, i_ehdrp->e_shoff, SEEK_SET) != 0) return probe.give_up();
    if (oxl_bread(x_shdr, SHDR_SIZE, abfd) != SHDR_SIZE) return probe.give_up();
    elf_swap_shdr_in(abfd, x_shdr, &i_shdr);
    // A table offset with a zero count is the escape for large counts. If sh_size of header 0 is
    // zero too, there is no count to use and the file is refused.
    if (i_ehdrp->e_shnum == 0) {
      i_ehdrp->e_shnum = i_shdr.sh_size;
      if (i_ehdrp->e_shnum == 0) return probe.wrong();
    }
    if (i_ehdrp->e_shstrndx == 0xffff) i_ehdrp->e_shstrndx = i_shdr.sh_link;
    // 0xffff can also be the real number of program headers, so it is replaced only when header 0
    // supplies a value.
    if (i_ehdrp->e_phnum == 0xffff && i_shdr.sh_info != 0) i_ehdrp->e_phnum = i_shdr.sh_info;
  }

  // 13: the last section header must be in the file.
  if (i_ehdrp->e_shnum != 1 && i_ehdrp->e_shoff != 0) {
    if (i_ehdrp->e_shnum > 82595524u) return probe.wrong();
    // With 5 headers at offset 52 the last one starts at 52 + 4 * 40 = 212. The limit above keeps
    // the product within 32 bits, so a sum that wraps comes out below e_shoff and is caught by the
    // next test.
    uint32_t where = i_ehdrp->e_shoff + (i_ehdrp->e_shnum - 1) * SHDR_SIZE;
    if (where <= i_ehdrp->e_shoff) return probe.wrong();
    if (oxl_seek(abfd, where, SEEK_SET) != 0) return probe.give_up();
    // Reading the last header shows that the table ends inside the file before memory is allocated
    // for the full count. The seek that follows returns to header 1, where step 14 goes on
    // reading.
    if (oxl_bread(x_shdr, SHDR_SIZE, abfd) != SHDR_SIZE) return probe.give_up();
    if (oxl_seek(abfd, file_ptr(i_ehdrp->e_shoff) + SHDR_SIZE, SEEK_SET) != 0) return probe.give_up();
  }

  // 14: all section headers, read in one piece and converted one by one.
  if (i_ehdrp->e_shnum != 0 && i_ehdrp->e_shoff != 0) {
    unsigned int num_sec = i_ehdrp->e_shnum;
    elf_internal_shdr *i_shdrp =
        static_cast<elf_internal_shdr *>(oxl_alloc2(abfd, num_sec, sizeof(elf_internal_shdr)));
    tdata->section_headers =
        static_cast<elf_internal_shdr **>(oxl_alloc2(abfd, num_sec, sizeof(elf_internal_shdr *)));
    if (!i_shdrp || !tdata->section_headers) return probe.give_up();
    tdata->section_header_count = num_sec;
    // Header 0 was read in step 12, so it is copied and the bulk read covers the remaining num_sec
    // - 1 headers. With a single header nothing more is read.
    i_shdrp[0] = i_shdr;
    tdata->section_headers[0] = &i_shdrp[0];
    std::vector<uint8_t> raw;
    size_t rest = size_t(num_sec - 1) * SHDR_SIZE;
    if (rest) {
      raw.resize(rest);
      if (oxl_bread(raw.data(), file_ptr(rest), abfd) != file_ptr(rest)) return probe.give_up();
    }
    oxl_cursor c(raw.data(), raw.size(), header_big(abfd));
    static const int reserved_link_machines[] = {2, 3, 6, 11, 18, 43, 62};
    bool reserved_links = false;
    for (int m : reserved_link_machines)
      if (ebd->elf_machine_code == m) reserved_links = true;
    for (unsigned int shindex = 1; shindex < num_sec; shindex++) {
      elf_internal_shdr *h = &i_shdrp[shindex];
      read_shdr(c, h);
      tdata->section_headers[shindex] = h;
      // sh_link must be an index in the table. For the listed machine codes the two values 0xff00
      // and 0xff01 are accepted as well, though they may lie beyond the table.
      if (h->sh_link >= num_sec && !(reserved_links && (h->sh_link == 0xff00 || h->sh_link == 0xff01)))
        return probe.wrong();
      // sh_info is a section index just for relocation sections and for headers flagged
      // SHF_INFO_LINK. Elsewhere it can be another number, such as a symbol count, and must not be
      // bounded.
      if (((h->sh_flags & SHF_INFO_LINK) || h->sh_type == SHT_RELA || h->sh_type == SHT_REL) &&
          h->sh_info >= num_sec)
        return probe.wrong();
      // A page can be mapped from the file only if address and offset agree modulo the page size.
      // Address 0x8048100 at offset 0x100 passes with 0x1000-byte pages; at offset 0x200 it does
      // not. SHT_NOBITS sections have no file bytes and are exempt.
      if (h->sh_size != 0 && (h->sh_flags & SHF_ALLOC) && h->sh_type != SHT_NOBITS && ebd->minpagesize != 0 &&
          ((h->sh_addr - uint32_t(h->sh_offset)) % ebd->minpagesize) != 0)
        abfd->flags &= ~DEMAND_PAGED;
    }
  }

  // 15: a string table index outside the table is ignored.
  if (i_ehdrp->e_shnum != 0) {
    if (i_ehdrp->e_shstrndx >= tdata->section_header_count) {
      (*_oxl_error_handler)(_("warning: %s has a corrupt string table index - ignoring"), abfd->filename);
      // With index 0 steps 17 and 20 are skipped, so the file is still recognised but no sections
      // are made from its headers.
      i_ehdrp->e_shstrndx = 0;
    }
  } else if (i_ehdrp->e_shstrndx != 0) {
    return probe.wrong();
  }

  // 16: program headers; their count must fit the file, like the sections.
  if (i_ehdrp->e_phnum == 0) {
    tdata->program_headers = nullptr;
  } else {
    unsigned int phnum = i_ehdrp->e_phnum;
    file_ptr filesize = oxl_get_size(abfd);
    // The sums are done in 64 bits so they cannot wrap. Three headers at offset 52 need 52 + 96 =
    // 148 bytes; a 100-byte file is reported as truncated. A table too large for 32 bits is
    // refused as the wrong format, and a size of zero or less skips the comparison with the file.
    if (uint64_t(phnum) * PHDR_SIZE > UINT32_MAX ||
        (filesize > 0 && uint64_t(i_ehdrp->e_phoff) + uint64_t(phnum) * PHDR_SIZE > uint64_t(filesize))) {
      if (filesize > 0 && uint64_t(phnum) * PHDR_SIZE <= UINT32_MAX) {
        oxl_set_error(oxl_error_file_truncated);
        return probe.give_up();
      }
      return probe.wrong();
    }
    tdata->program_headers = static_cast<elf_internal_phdr *>(oxl_alloc2(abfd, phnum, sizeof(elf_internal_phdr)));
    if (!tdata->program_headers) return probe.give_up();
    if (oxl_seek(abfd, i_ehdrp->e_phoff, SEEK_SET) != 0) return probe.give_up();
    std::vector<uint8_t> raw(size_t(phnum) * PHDR_SIZE);
    if (oxl_bread(raw.data(), file_ptr(raw.size()), abfd) != file_ptr(raw.size())) return probe.give_up();
    oxl_cursor c(raw.data(), raw.size(), header_big(abfd));
    for (unsigned int i = 0; i < phnum; i++) read_phdr(c, &tdata->program_headers[i]);
  }

  // 17: sections, groups and linked-order sections.
  if (i_ehdrp->e_shstrndx != 0 && i_ehdrp->e_shoff != 0) {
    _oxl_hash_table_reserve(&abfd->section_table, elf_numsections(abfd));
    for (unsigned int shindex = 1; shindex < elf_numsections(abfd); shindex++)
      if (!oxl_section_from_shdr(abfd, shindex)) return probe.give_up();
    if (!_oxl_elf_setup_sections(abfd)) return probe.wrong();
  }

  // 18-19: the back end's check, then the entry point.
  if (ebd->elf_backend_object_p && !ebd->elf_backend_object_p(abfd)) return probe.wrong();
  abfd->start_address = i_ehdrp->e_entry;

  // 20: relocations of debugging sections are debugging too.
  if (i_ehdrp->e_shstrndx != 0 && i_ehdrp->e_shoff != 0) {
    // This pass runs after step 17 because the target of a relocation section is looked up as a
    // finished section. A .rel.debug_info whose sh_info names a debugging section becomes
    // debugging itself, and so can be stripped with it.
    for (oxl_section *s = abfd->sections; s; s = s->next) {
      elf_internal_shdr &h = elf_section_data_of(s)->this_hdr;
      if ((h.sh_type == SHT_REL || h.sh_type == SHT_RELA) && h.sh_info > 0) {
        oxl_section *target_sect = oxl_section_from_elf_index(abfd, h.sh_info);
        if (target_sect && (target_sect->flags & SEC_DEBUGGING)) s->flags |= SEC_DEBUGGING;
      }
    }
  }

  // Ends the saved state on success. No step after this one can fail.
  oxl_preserve_finish(abfd, &probe.preserve);
  return target;
}
