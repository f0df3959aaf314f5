// ELF32 core files: recognition, the segments and notes that make their
// sections, and the answers to the core-file questions of the target
// vector; the ARM back end's process-status and process-information notes.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <sys/stat.h>

#include "oxl/cursor.h"
#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

constexpr unsigned int EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40;

void read_phdr(oxl *abfd, const uint8_t *src, elf_internal_phdr *dst) { oxl_elf32_swap_phdr_in(abfd, src, dst); }

} // namespace

const oxl_target *oxl_elf32_core_file_p(oxl *abfd) {
  const oxl_target *target = abfd->target;
  const elf_back_end_data *ebd = get_elf_backend_data(abfd);
  elf32_probe probe{abfd};

  uint8_t x_ehdr[EHDR_SIZE];
  // A core file is matched by the vector's data byte order and whatever its
  // version byte says; an object file by its header order and version.
  if (!probe.identified(x_ehdr, target->byteorder, false) || !probe.attached(oxl_core)) return nullptr;
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_ehdr *i_ehdrp = &t->elf_header;
  elf_swap_ehdr_in(abfd, x_ehdr, i_ehdrp);

  if (!elf32_machine_fits(target, i_ehdrp->e_machine)) return probe.wrong();
  if (i_ehdrp->e_phoff == 0 || i_ehdrp->e_type != ET_CORE || i_ehdrp->e_phentsize != PHDR_SIZE) return probe.wrong();

  if (i_ehdrp->e_shoff != 0 && i_ehdrp->e_phnum == 0xffff) {
    uint8_t x_shdr[SHDR_SIZE];
    if (oxl_seek(abfd, i_ehdrp->e_shoff, SEEK_SET) != 0) return probe.give_up();
    if (oxl_bread(x_shdr, SHDR_SIZE, abfd) != SHDR_SIZE) return probe.give_up();
    elf_internal_shdr i_shdr;
    elf_swap_shdr_in(abfd, x_shdr, &i_shdr);
    if (i_shdr.sh_info != 0) i_ehdrp->e_phnum = i_shdr.sh_info;
  }
  unsigned int phnum = i_ehdrp->e_phnum;
  if (phnum > 1) {
    if (phnum > 134217727u) return probe.wrong();
    uint32_t where = i_ehdrp->e_phoff + (phnum - 1) * PHDR_SIZE;
    if (where <= i_ehdrp->e_phoff) return probe.wrong();
    uint8_t x_phdr[PHDR_SIZE];
    if (oxl_seek(abfd, where, SEEK_SET) != 0) return probe.give_up();
    if (oxl_bread(x_phdr, PHDR_SIZE, abfd) != PHDR_SIZE) return probe.give_up();
  }
  if (oxl_seek(abfd, i_ehdrp->e_phoff, SEEK_SET) != 0) return probe.wrong();
  // The last header was read above, so the table is in the file.
  if (phnum) {
    t->program_headers = static_cast<elf_internal_phdr *>(oxl_alloc2(abfd, phnum, sizeof(elf_internal_phdr)));
    if (!t->program_headers) return probe.give_up();
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t(phnum) * PHDR_SIZE]);
    if (!raw) {
      oxl_set_error(oxl_error_no_memory);
      return probe.give_up();
    }
    if (oxl_bread(raw.get(), file_ptr(phnum) * PHDR_SIZE, abfd) != file_ptr(phnum) * PHDR_SIZE) return probe.give_up();
    for (unsigned int i = 0; i < phnum; i++) read_phdr(abfd, raw.get() + i * PHDR_SIZE, &t->program_headers[i]);
  }
  if (!oxl_default_set_arch_mach(abfd, ebd->arch, 0) && ebd->elf_machine_code != EM_NONE) return probe.give_up();
  if (ebd->elf_backend_object_p && !ebd->elf_backend_object_p(abfd)) return probe.wrong();
  for (unsigned int i = 0; i < phnum; i++)
    if (!oxl_section_from_phdr(abfd, &t->program_headers[i], int(i))) return probe.give_up();

  uint64_t high = 0;
  for (unsigned int i = 0; i < phnum; i++) {
    const elf_internal_phdr &p = t->program_headers[i];
    if (p.p_filesz && uint64_t(p.p_offset) + p.p_filesz > high) high = uint64_t(p.p_offset) + p.p_filesz;
  }
  struct stat st;
  if (high && oxl_stat(abfd, &st) == 0 && uint64_t(st.st_size) < high)
    (*_oxl_error_handler)(_("Warning: %B is truncated: expected core file size >= %lu, found: %lu."), abfd,
                          static_cast<unsigned long>(high), static_cast<unsigned long>(st.st_size));

  abfd->start_address = i_ehdrp->e_entry;
  oxl_preserve_finish(abfd, &probe.preserve);
  return target;
}

char *oxl_elf32_core_file_failing_command(oxl *abfd) { return elf_tdata(abfd)->core_command; }
int oxl_elf32_core_file_failing_signal(oxl *abfd) { return elf_tdata(abfd)->core_signal; }
int oxl_elf32_core_file_pid(oxl *abfd) { return elf_tdata(abfd)->core_pid; }

bool oxl_elf32_core_file_matches_executable_p(oxl *core, oxl *exec) {
  if (core->target != exec->target) {
    oxl_set_error(oxl_error_system_call);
    return false;
  }
  const char *corename = elf_tdata(core)->core_program;
  if (corename) {
    const char *execname = strrchr(exec->filename, '/');
    execname = execname ? execname + 1 : exec->filename;
    return strcmp(execname, corename) == 0;
  }
  return true;
}

// ------------------------------------------------------------ ARM notes

bool elf32_arm_nabi_grok_prstatus(oxl *abfd, elf_internal_note *note) {
  if (note->descsz != 148) return false;
  elf_file_data *t = elf_tdata(abfd);
  t->core_signal = int(abfd->target->getx16(note->descdata + 12));
  t->core_lwpid = int(abfd->target->getx32(note->descdata + 24));
  return _oxl_elfcore_make_pseudosection(abfd, ".reg", 72, note->descpos + 72);
}

bool elf32_arm_nabi_grok_psinfo(oxl *abfd, elf_internal_note *note) {
  if (note->descsz != 124) return false;
  elf_file_data *t = elf_tdata(abfd);
  t->core_program = _oxl_elfcore_strndup(abfd, note->descdata + 28, 16);
  t->core_command = _oxl_elfcore_strndup(abfd, note->descdata + 44, 80);
  // The command line ends in one space that is not part of it.
  char *command = t->core_command;
  if (!command) return false;
  size_t n = strlen(command);
  if (n > 0 && command[n - 1] == ' ') command[n - 1] = '\0';
  return true;
}

// ------------------------------------------------------------ images in target memory

oxl *_oxl_elf32_oxl_from_remote_memory(oxl *templ, oxl_vma ehdr_vma, oxl_vma *loadbasep,
                                       int (*target_read_memory)(oxl_vma, uint8_t *, int)) {
  uint8_t x_ehdr[EHDR_SIZE];
  int err = target_read_memory(ehdr_vma, x_ehdr, int(sizeof x_ehdr));
  if (err) {
    oxl_set_error(oxl_error_system_call);
    errno = err;
    return nullptr;
  }
  if (x_ehdr[0] != 0x7f || x_ehdr[1] != 'E' || x_ehdr[2] != 'L' || x_ehdr[3] != 'F' ||
      x_ehdr[EI_VERSION] != EV_CURRENT || x_ehdr[EI_CLASS] != ELFCLASS32) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  switch (x_ehdr[EI_DATA]) {
  case ELFDATA2MSB:
    if (templ->target->header_byteorder != OXL_ENDIAN_BIG) {
      oxl_set_error(oxl_error_wrong_format);
      return nullptr;
    }
    break;
  case ELFDATA2LSB:
    if (templ->target->header_byteorder != OXL_ENDIAN_LITTLE) {
      oxl_set_error(oxl_error_wrong_format);
      return nullptr;
    }
    break;
  default: oxl_set_error(oxl_error_wrong_format); return nullptr;
  }
  elf_internal_ehdr i_ehdr;
  elf_swap_ehdr_in(templ, x_ehdr, &i_ehdr);
  if (i_ehdr.e_phentsize != PHDR_SIZE || i_ehdr.e_phnum == 0) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  unsigned int phnum = i_ehdr.e_phnum;
  std::unique_ptr<uint8_t[]> x_phdrs(new (std::nothrow) uint8_t[size_t(phnum) * PHDR_SIZE]);
  std::unique_ptr<elf_internal_phdr[]> i_phdrs(new (std::nothrow) elf_internal_phdr[phnum]);
  if (!x_phdrs || !i_phdrs) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  err = target_read_memory(ehdr_vma + i_ehdr.e_phoff, x_phdrs.get(), int(phnum * PHDR_SIZE));
  if (err) {
    oxl_set_error(oxl_error_system_call);
    errno = err;
    return nullptr;
  }
  uint64_t contents_size = 0;
  const elf_internal_phdr *last_phdr = nullptr;
  oxl_vma loadbase = ehdr_vma;
  bool base_found = false;
  for (unsigned int i = 0; i < phnum; i++) {
    oxl_elf32_swap_phdr_in(templ, x_phdrs.get() + i * PHDR_SIZE, &i_phdrs[i]);
    const elf_internal_phdr &p = i_phdrs[i];
    if (p.p_type != PT_LOAD) continue;
    uint64_t align = p.p_align ? p.p_align : 1;
    uint64_t segment_end = (uint64_t(p.p_offset) + p.p_filesz + align - 1) & ~(align - 1);
    if (segment_end > contents_size) contents_size = segment_end;
    if (!base_found && (p.p_offset & ~(align - 1)) == 0) {
      loadbase = ehdr_vma - oxl_vma(p.p_vaddr & ~(align - 1));
      base_found = true;
    }
    last_phdr = &p;
  }
  if (!last_phdr) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  // Keep the section headers when the loaded image reaches them.
  uint64_t last_end = uint64_t(last_phdr->p_offset) + last_phdr->p_filesz;
  uint64_t shdr_end = uint64_t(i_ehdr.e_shoff) + uint64_t(i_ehdr.e_shnum) * i_ehdr.e_shentsize;
  if (contents_size > last_end && contents_size >= shdr_end) contents_size = std::max(last_end, shdr_end);
  else contents_size = last_end;
  // An image a 32-bit target cannot hold is not read.
  if (contents_size > UINT32_MAX || contents_size < EHDR_SIZE) {
    oxl_set_error(contents_size < EHDR_SIZE ? oxl_error_wrong_format : oxl_error_no_memory);
    return nullptr;
  }
  uint8_t *contents = static_cast<uint8_t *>(calloc(1, size_t(contents_size)));
  if (!contents) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  for (unsigned int i = 0; i < phnum; i++) {
    const elf_internal_phdr &p = i_phdrs[i];
    if (p.p_type != PT_LOAD) continue;
    uint64_t align = p.p_align ? p.p_align : 1;
    uint64_t start = p.p_offset & ~(align - 1);
    uint64_t end = (uint64_t(p.p_offset) + p.p_filesz + align - 1) & ~(align - 1);
    if (end > contents_size) end = contents_size;
    // Segments out of file order may start beyond the image: nothing to read.
    if (start >= end) continue;
    err = target_read_memory(oxl_vma(loadbase + (p.p_vaddr & ~(align - 1))), contents + start, int(end - start));
    if (err) {
      free(contents);
      oxl_set_error(oxl_error_system_call);
      errno = err;
      return nullptr;
    }
  }
  if (contents_size < shdr_end) {
    // The section headers were not loaded: the image has none.
    templ->target->h_putx32(0, x_ehdr + 32);
    templ->target->h_putx16(0, x_ehdr + 48);
    templ->target->h_putx16(0, x_ehdr + 50);
  }
  memcpy(contents, x_ehdr, sizeof x_ehdr);
  oxl_in_memory *bim = static_cast<oxl_in_memory *>(malloc(sizeof(oxl_in_memory)));
  if (!bim) {
    free(contents);
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  oxl *nbfd = _oxl_new_oxl();
  if (!nbfd) {
    free(bim);
    free(contents);
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  nbfd->filename = "<in-memory>";
  nbfd->target = templ->target;
  bim->size = oxl_size_type(contents_size);
  bim->buffer = contents;
  nbfd->stream = bim;
  nbfd->iovec = &_oxl_memory_iovec;
  nbfd->flags = IN_MEMORY;
  nbfd->origin = 0;
  nbfd->direction = read_direction;
  nbfd->mtime = long(time(nullptr));
  nbfd->bits |= OXL_MTIME_SET;
  if (loadbasep) *loadbasep = loadbase;
  return nbfd;
}
