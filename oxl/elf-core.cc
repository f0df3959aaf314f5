// ELF32 core files: recognition, the segments and notes that make their
// sections, and the answers to the core-file questions of the target
// vector; the ARM back end's process-status and process-information notes.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "oxl/cursor.h"
#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

constexpr unsigned int EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40;

bool claims(const oxl_target *target, unsigned int machine) {
  if (target->flavour != oxl_target_elf_flavour) return false;
  const elf_back_end_data *back = static_cast<const elf_back_end_data *>(target->backend_data);
  if (!back || back->s->arch_size != 32) return false;
  return back->elf_machine_code == int(machine) || (back->elf_machine_alt1 != 0 && back->elf_machine_alt1 == int(machine)) ||
         (back->elf_machine_alt2 != 0 && back->elf_machine_alt2 == int(machine));
}

void read_phdr(oxl *abfd, const uint8_t *src, elf_internal_phdr *dst) { oxl_elf32_swap_phdr_in(abfd, src, dst); }

} // namespace

const oxl_target *oxl_elf32_core_file_p(oxl *abfd) {
  const oxl_target *target = abfd->target;
  const elf_back_end_data *ebd = get_elf_backend_data(abfd);
  oxl_preserve preserve;
  preserve.marker = nullptr;
  bool saved = false;
  auto wrong = [&]() -> const oxl_target * {
    oxl_set_error(oxl_error_wrong_format);
    if (saved) oxl_preserve_restore(abfd, &preserve);
    return nullptr;
  };
  auto give_up = [&]() -> const oxl_target * {
    if (saved) oxl_preserve_restore(abfd, &preserve);
    return nullptr;
  };

  uint8_t x_ehdr[EHDR_SIZE];
  if (oxl_bread(x_ehdr, EHDR_SIZE, abfd) != EHDR_SIZE) {
    if (oxl_get_error() == oxl_error_system_call) return give_up();
    return wrong();
  }
  if (x_ehdr[0] != 0x7f || x_ehdr[1] != 'E' || x_ehdr[2] != 'L' || x_ehdr[3] != 'F' || x_ehdr[EI_CLASS] != ELFCLASS32)
    return wrong();
  switch (x_ehdr[EI_DATA]) {
  case ELFDATA2LSB:
    if (target->byteorder != OXL_ENDIAN_LITTLE) return wrong();
    break;
  case ELFDATA2MSB:
    if (target->byteorder != OXL_ENDIAN_BIG) return wrong();
    break;
  default: return wrong();
  }
  if (!oxl_preserve_save(abfd, &preserve)) return give_up();
  saved = true;
  if (!target->set_format[oxl_core](abfd)) return give_up();
  preserve.marker = abfd->format_data;
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_ehdr *i_ehdrp = &t->elf_header;
  elf_swap_ehdr_in(abfd, x_ehdr, i_ehdrp);

  if (!claims(target, i_ehdrp->e_machine)) {
    if (ebd->elf_machine_code != EM_NONE) return wrong();
    for (const oxl_target *const *tp = oxl_target_vector; *tp; tp++)
      if (*tp != target && claims(*tp, i_ehdrp->e_machine)) return wrong();
  }
  if (i_ehdrp->e_phoff == 0 || i_ehdrp->e_type != ET_CORE || i_ehdrp->e_phentsize != PHDR_SIZE) return wrong();

  if (i_ehdrp->e_shoff != 0 && i_ehdrp->e_phnum == 0xffff) {
    uint8_t x_shdr[SHDR_SIZE];
    if (oxl_seek(abfd, i_ehdrp->e_shoff, SEEK_SET) != 0) return give_up();
    if (oxl_bread(x_shdr, SHDR_SIZE, abfd) != SHDR_SIZE) return give_up();
    elf_internal_shdr i_shdr;
    elf_swap_shdr_in(abfd, x_shdr, &i_shdr);
    if (i_shdr.sh_info != 0) i_ehdrp->e_phnum = i_shdr.sh_info;
  }
  unsigned int phnum = i_ehdrp->e_phnum;
  if (phnum > 1) {
    if (phnum > 134217727u) return wrong();
    uint32_t where = i_ehdrp->e_phoff + (phnum - 1) * PHDR_SIZE;
    if (where <= i_ehdrp->e_phoff) return wrong();
    uint8_t x_phdr[PHDR_SIZE];
    if (oxl_seek(abfd, where, SEEK_SET) != 0) return give_up();
    if (oxl_bread(x_phdr, PHDR_SIZE, abfd) != PHDR_SIZE) return give_up();
  }
  if (oxl_seek(abfd, i_ehdrp->e_phoff, SEEK_SET) != 0) return wrong();
  // The last header was read above, so the table is in the file.
  if (phnum) {
    t->program_headers = static_cast<elf_internal_phdr *>(oxl_alloc2(abfd, phnum, sizeof(elf_internal_phdr)));
    if (!t->program_headers) return give_up();
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t(phnum) * PHDR_SIZE]);
    if (!raw) {
      oxl_set_error(oxl_error_no_memory);
      return give_up();
    }
    if (oxl_bread(raw.get(), file_ptr(phnum) * PHDR_SIZE, abfd) != file_ptr(phnum) * PHDR_SIZE) return give_up();
    for (unsigned int i = 0; i < phnum; i++) read_phdr(abfd, raw.get() + i * PHDR_SIZE, &t->program_headers[i]);
  }
  if (!oxl_default_set_arch_mach(abfd, ebd->arch, 0) && ebd->elf_machine_code != EM_NONE) return give_up();
  if (ebd->elf_backend_object_p && !ebd->elf_backend_object_p(abfd)) return wrong();
  for (unsigned int i = 0; i < phnum; i++)
    if (!oxl_section_from_phdr(abfd, &t->program_headers[i], int(i))) return give_up();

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
  oxl_preserve_finish(abfd, &preserve);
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
