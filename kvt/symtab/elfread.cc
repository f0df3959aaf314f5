// The ELF symbol reader: minimal symbols from the static and dynamic symbol
// tables and the synthetic PLT symbols; ARM mapping symbols go to the
// architecture.
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <memory>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/main.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/dwarf/dwarf2read.h"
#include "kvt/stabs/stabs.h"
#include "kvt/mdebug/mdebugread.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symfile.h"
#include "oxl/dwarf2.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"
#include "libmerrow/filenames.h"


// Turns an ELF file's symbol tables into minimal symbols, then starts the debug-information
// readers on the file. elf_symfile_read drives it: it runs elf_symtab_read over the static, the
// dynamic and the synthetic symbols in that order, within one minimal symbol collection, and
// installs the result before the ECOFF, stabs and DWARF readers get their turn. If no partial
// symbols come of that, it looks for a separate debug file by build-id and then by debug link. The
// variables stripped and pending_stab_section_info carry state through the passes, so the passes
// of two files must not interleave. Callers reach the reader through the sym_fns tables at the
// end.
extern const sym_fns elf_sym_fns;
extern const sym_fns elf_sym_fns_kvt_index;

namespace {

// Which table a pass of elf_symtab_read works on. The dynamic pass turns undefined functions into
// trampolines and takes its other symbols only from a stripped file; the synthetic pass ignores
// ELF section indexes and adds a trampoline for a name ending in "@plt".
enum { ST_REGULAR = 0, ST_DYNAMIC = 1, ST_SYNTHETIC = 2 };

// Raw section indexes that elf_symtab_read looks for on symbols the library filed under the
// absolute section.
constexpr unsigned SHN_MIPS_ACOMMON_ = 0xff00;
constexpr unsigned SHN_MIPS_TEXT_ = 0xff01;
constexpr unsigned SHN_MIPS_DATA_ = 0xff02;

// NAME_LEN lets a caller record just the front part of NAME, as the "@plt" step does. The result
// is null when prim_record_minimal_symbol_full drops a compiler marker, so callers test it.
// OXL_SECTION must not be null, since its index is read here.
minimal_symbol *record_minimal_symbol(const char *name, int name_len, int copy_name,
                                      CORE_ADDR address, minimal_symbol_type ms_type,
                                      oxl_section *oxl_section, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  // Only the two text types go through the architecture's adjustment of code addresses; a
  // trampoline's address is recorded as given.
  if (ms_type == mst_text || ms_type == mst_file_text)
    address = kvtarch_smash_text_address(arch, address);
  return prim_record_minimal_symbol_full(name, name_len, copy_name, address, ms_type,
                                         static_cast<int>(oxl_section->index), oxl_section, objfile);
}

// The ELF symbol behind an oxl symbol of an ELF file, or null for one the
// library made up without one.
const elf_symbol *elf_symbol_of(const oxl_symbol *sym) {
  // The cast below holds only for a symbol embedded at the start of an elf_symbol. Synthetic
  // symbols come as an array of plain oxl_symbol, so reading ELF fields there would run into the
  // next element.
  if ((sym->flags & SYM_SYNTHETIC) != 0)
    return nullptr;
  return reinterpret_cast<const elf_symbol *>(sym);
}

// The regular symbol table of the file being read is empty.
bool stripped;
// The section-information record the current file's special symbols fill.
elf_stab_section_info *pending_stab_section_info;

// "Bbss.bss", "Ddata.data" and "Drodata.rodata" name where the current
// source file's bss, data and read-only data start, for its stabs; they
// make no minimal symbol.  False for any other name.
bool record_stab_section_address(objfile *objfile, const char *name, const char *filesymname,
                                 CORE_ADDR symaddr) {
  int index;
  if (strcmp(name, "Bbss.bss") == 0)
    index = objfile->sect_index_bss;
  else if (strcmp(name, "Ddata.data") == 0) {
    if (objfile->sect_index_data == -1)
      internal_error(__FILE__, __LINE__, _("sect_index_data not initialized"));
    index = objfile->sect_index_data;
  } else if (strcmp(name, "Drodata.rodata") == 0) {
    if (objfile->sect_index_rodata == -1)
      internal_error(__FILE__, __LINE__, _("sect_index_rodata not initialized"));
    index = objfile->sect_index_rodata;
  } else
    return false;
  // The bss index was not checked above, so a -1 can arrive here; on false the caller records the
  // name as an ordinary local symbol. The test also guarantees that INDEX is usable as a subscript
  // below.
  if (index < 0 || index >= objfile->num_sections)
    return false;
  stabs_objfile_state *st = dbx_objfile_state_alloc(objfile);
  // The first special symbol after a file symbol makes the record and the following ones fill it,
  // until elf_symtab_read clears the pointer at the next file symbol.
  if (pending_stab_section_info == nullptr) {
    elf_stab_section_info *p = static_cast<elf_stab_section_info *>(xcalloc(1, sizeof *p));
    // The array is subscripted by section index, so it needs one slot more than the greatest: bss
    // 25, data 24 and rodata 15 give 26. A section that is absent (-1) cannot win, as INDEX is at
    // least 0 here.
    int n = std::max({objfile->sect_index_bss, objfile->sect_index_data, objfile->sect_index_rodata, index}) + 1;
    p->num_sections = n;
    p->sections = static_cast<CORE_ADDR *>(xcalloc(static_cast<size_t>(n), sizeof(CORE_ADDR)));
    // The pointer is kept, not the text. That works because elf_symtab_read saves file names on
    // the object file's obstack.
    if (filesymname != nullptr && *filesymname != '\0')
      p->filename = filesymname;
    else
      complaint(&symfile_complaints,
                _("elf/stab section information %s without a preceding file symbol"), name);
    // New records go to the head of the list, so it runs from the last source file to the first.
    p->next = st->stab_section_info;
    st->stab_section_info = p;
    pending_stab_section_info = p;
  }
  elf_stab_section_info *p = pending_stab_section_info;
  // Zero stands for not yet set, since the array came cleared. A repeat only draws a complaint;
  // the later address replaces the earlier one.
  if (p->sections[index] != 0)
    complaint(&symfile_complaints, _("duplicated elf/stab section information for %s"),
              p->filename != nullptr ? p->filename : "");
  p->sections[index] = symaddr;
  return true;
}

// Each symbol passes a row of filters, gets its type from its section's flags and its binding, and
// is recorded. The order of the filters matters: undefined dynamic functions must be handled
// before the test that drops the rest of the dynamic table. COPY_NAMES is 1 for synthetic symbols,
// whose array the caller frees while the minimal symbols live on.
void elf_symtab_read(objfile *objfile, int type, long number_of_symbols, oxl_symbol **symbol_table,
                     int copy_names) {
  kvtarch *arch = get_objfile_arch(objfile);
  const char *filesymname = "";
  // A record left over from the previous pass would otherwise take this table's section addresses.
  pending_stab_section_info = nullptr;
  // The names table is probed at random: the probe of a symbol some places
  // ahead is started early.
  constexpr long ahead = 8;
  prefetched_names_scope prefetches;
  for (long i = 0; i < number_of_symbols; i++) {
    // The bound keeps the look-ahead inside the table: the last eight symbols start no probe, and
    // symbols 0 to 7 are never probed early.
    if (i + ahead < number_of_symbols && symbol_table[i + ahead]->name != nullptr)
      prefetch_symbol_name(objfile, symbol_table[i + ahead]->name);
    oxl_symbol *sym = symbol_table[i];
    if (sym->name == nullptr || *sym->name == '\0')
      continue;
    // Special symbols never become minimal symbols here: the architecture takes them if it has a
    // hook for them, and otherwise they are dropped. The dynamic pass does not make this test.
    if (type != ST_DYNAMIC && oxl_is_target_special_symbol(objfile->obfd, sym)) {
      if (kvtarch_record_special_symbol_p(arch))
        kvtarch_record_special_symbol(arch, objfile, sym);
      continue;
    }
    oxl_section *sect = sym->section;
    if (sect == nullptr)
      continue;
    CORE_ADDR offset = 0;
    // Only a section of this very file has an entry in section_offsets; for a section of another
    // owner the offset stays 0.
    if (sect->owner == objfile->obfd) {
      if (static_cast<int>(sect->index) >= objfile->num_sections)
        internal_error(__FILE__, __LINE__, _("Section index is uninitialized"));
      offset = ANOFFSET(objfile->section_offsets, sect->index);
    }
    if (type == ST_DYNAMIC && sect == oxl_und_section && (sym->flags & SYM_FUNCTION) != 0) {
      CORE_ADDR symaddr = static_cast<CORE_ADDR>(sym->value);
      // A zero value means that the reference offers no PLT address to record.
      if (symaddr == 0)
        continue;
      // A reference to a shared library's function: the value is its PLT
      // entry, in whichever allocated section holds it.
      oxl_section *s;
      // Comparing the distance from the section's start avoids an overflow of vma + size at the
      // top of the address space. With vma 0x1000 and size 0x40, 0x103f is inside and 0x1040 is
      // not.
      for (s = objfile->obfd->sections; s != nullptr; s = s->next)
        if ((s->flags & SEC_ALLOC) != 0 && symaddr >= s->vma && symaddr - s->vma < s->size)
          break;
      if (s == nullptr)
        continue;
      // The value of an undefined symbol is already a full link-time address, so only the load
      // offset is added, not the section's vma.
      symaddr += ANOFFSET(objfile->section_offsets, s->index);
      minimal_symbol *msym = record_minimal_symbol(sym->name, static_cast<int>(strlen(sym->name)),
                                                   copy_names, symaddr, mst_solib_trampoline, s,
                                                   objfile);
      if (msym != nullptr)
        msym->filename = filesymname;
      continue;
    }
    // With a regular table present, the dynamic pass adds nothing beyond the trampolines above.
    // This relies on elf_symfile_read having set stripped from the regular table first.
    if (type == ST_DYNAMIC && !stripped)
      continue;
    if ((sym->flags & SYM_FILE) != 0) {
      // The name is copied because every following minimal symbol, and the stabs record, keeps a
      // pointer to it. ELF puts local symbols before global ones, so globals carry the last file's
      // name; lookup_minimal_symbol therefore compares file names for file-local types only.
      filesymname = obsavestring(sym->name, static_cast<int>(strlen(sym->name)),
                                 objfile->objfile_obstack);
      // The next file's special symbols start a record of their own.
      pending_stab_section_info = nullptr;
      continue;
    }
    // Section symbols are skipped, and so is a symbol with no binding flag at all.
    if ((sym->flags & SYM_SECTION_SYM) != 0 ||
        (sym->flags & (SYM_LOCAL | SYM_GLOBAL | SYM_WEAK)) == 0)
      continue;
    // Symbol values are relative to their section. Value 0x20 in a section at 0x401000 gives
    // 0x401020, and a load offset of 0x10000 then makes it 0x411020.
    CORE_ADDR symaddr = static_cast<CORE_ADDR>(sym->value + sect->vma);
    // An absolute symbol does not move with the file, and a thread-local one names a place in the
    // thread template, so neither takes the load offset.
    if (sect != oxl_abs_section && (sect->flags & SEC_THREAD_LOCAL) == 0)
      symaddr += offset;
    minimal_symbol_type ms_type;
    if (sect == oxl_abs_section) {
      const elf_symbol *esym = elf_symbol_of(sym);
      // Symbols with a MIPS reserved index arrive under the absolute section as well, so the raw
      // st_shndx is needed to tell text, data and common from true absolute values. Synthetic
      // symbols have no ELF symbol to ask.
      unsigned shndx = esym != nullptr && type != ST_SYNTHETIC ? esym->internal_elf_sym.st_shndx : 0;
      if (type == ST_SYNTHETIC)
        ms_type = mst_abs;
      else if (shndx == SHN_MIPS_TEXT_ || shndx == SHN_MIPS_DATA_ || shndx == SHN_MIPS_ACOMMON_) {
        if (sym->name[0] == '.')
          continue;
        ms_type = shndx == SHN_MIPS_TEXT_ ? mst_text : shndx == SHN_MIPS_DATA_ ? mst_data : mst_bss;
        symaddr += offset;
      } else
        ms_type = mst_abs;
    } else if ((sect->flags & SEC_CODE) != 0) {
      // Binding is tested first, so a global named ".Lfoo" is kept as text, while local labels
      // such as ".L12" or "$L12" are dropped. Other local symbols become file-local text.
      if ((sym->flags & (SYM_GLOBAL | SYM_WEAK)) != 0)
        ms_type = mst_text;
      else if ((sym->name[0] == '.' && sym->name[1] == 'L') ||
               (sym->name[0] == '$' && sym->name[1] == 'L'))
        continue;
      else
        ms_type = mst_file_text;
    } else if ((sect->flags & SEC_ALLOC) != 0) {
      // An allocated section without SEC_LOAD has no contents in the file, which separates bss
      // from data.
      if ((sym->flags & (SYM_GLOBAL | SYM_WEAK)) != 0)
        ms_type = (sect->flags & SEC_LOAD) != 0 ? mst_data : mst_bss;
      else if ((sym->flags & SYM_LOCAL) != 0) {
        // True means that the symbol was taken for the stabs record and must not be recorded
        // again. SYMADDR already includes the load offset.
        if (record_stab_section_address(objfile, sym->name, filesymname, symaddr))
          continue;
        ms_type = (sect->flags & SEC_LOAD) != 0 ? mst_file_data : mst_file_bss;
      } else
        ms_type = mst_unknown;
    } else
      continue;
    int len = static_cast<int>(strlen(sym->name));
    minimal_symbol *msym =
        record_minimal_symbol(sym->name, len, copy_names, symaddr, ms_type, sect, objfile);
    if (msym != nullptr) {
      // A synthetic symbol keeps the size 0 of its cleared record, which search_by_pc treats as an
      // unknown extent.
      const elf_symbol *esym = elf_symbol_of(sym);
      if (esym != nullptr)
        msym->size = esym->internal_elf_sym.st_size;
      msym->filename = filesymname;
      // Comes after the size and file name are set, so the architecture's hook gets a filled-in
      // record.
      kvtarch_elf_make_msymbol_special(arch, sym, msym);
    }
    // A PLT entry also stands for the function it reaches.
    if (msym != nullptr && type == ST_SYNTHETIC && ms_type == mst_text && len > 4 &&
        strcmp(sym->name + len - 4, "@plt") == 0) {
      // Drops the four characters of "@plt": "puts@plt", length 8, gives a trampoline named
      // "puts". The name must be copied, because the shortened form has no terminator of its own
      // in the source string.
      minimal_symbol *mtramp = record_minimal_symbol(sym->name, len - 4, 1, symaddr,
                                                     mst_solib_trampoline, sect, objfile);
      if (mtramp != nullptr) {
        mtramp->size = msym->size;
        mtramp->filename = filesymname;
        kvtarch_elf_make_msymbol_special(arch, sym, mtramp);
      }
    }
  }
}

void elf_new_init(objfile *) {}

void elf_symfile_init(objfile *objfile) { objfile->flags |= OBJF_REORDERED; }

void elf_symfile_finish(objfile *objfile) {
  // The stabs state is made on demand, for instance by record_stab_section_address, so many files
  // have none to finish.
  if (dbx_objfile_state(objfile) != nullptr)
    dbx_symfile_finish(objfile);
  dwarf2_free_objfile(objfile);
}

// The build-id of ABFD into *ID: false unless it is an ELF object file
// with a build-id note.
bool build_id_oxl_get(oxl *abfd, std::vector<uint8_t> *id) {
  // The format check has to come first, and elf_tdata may be read only once the flavour is known
  // to be ELF.
  if (!oxl_check_format(abfd, oxl_object) || abfd->target->flavour != oxl_target_elf_flavour)
    return false;
  const elf_file_data *t = elf_tdata(abfd);
  if (t == nullptr || t->build_id == nullptr)
    return false;
  // The bytes are copied, so ID stays usable after ABFD is closed; build_id_to_debug_filename
  // closes the file before it compares.
  id->assign(t->build_id, t->build_id + t->build_id_size);
  return true;
}

// The debug file for BUILD_ID under each debug-file directory:
// DIR/.build-id/XX/YYYY....debug, whose own build-id must be the same; a
// heap path, or null.
char *build_id_to_debug_filename(const std::vector<uint8_t> &build_id) {
  std::string dirs = debug_file_directory != nullptr ? debug_file_directory : "";
  size_t pos = 0;
  for (;;) {
    size_t colon = dirs.find(':', pos);
    // Takes one colon-separated directory per round. "/usr/lib/debug:/opt/debug" gives the part
    // before position 14, then continues at 15.
    std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // Runs of ":" name no directory, but an empty setting is one.
    if (!dir.empty() || dirs.empty()) {
      std::string path = dir + "/.build-id/";
      char hex[3];
      for (size_t i = 0; i < build_id.size(); i++) {
        // The first byte names the subdirectory and the others the file: bytes ab cd ef give
        // "/.build-id/ab/cdef.debug".
        if (i == 1)
          path += "/";
        snprintf(hex, sizeof hex, "%02x", build_id[i]);
        path += hex;
      }
      path += ".debug";
      // A directory without such an entry is passed over quietly; the warnings below are for files
      // that exist but do not fit.
      if (access(path.c_str(), F_OK) == 0) {
        // The resolved path is what the caller gets, and what elf_symfile_read compares with the
        // object file's own name to notice a link back to the same file.
        char *canonical = lrealpath(path.c_str());
        oxl *abfd = canonical != nullptr ? oxl_openr(canonical, nullptr) : nullptr;
        if (abfd != nullptr) {
          std::vector<uint8_t> found;
          bool have = build_id_oxl_get(abfd, &found);
          oxl_close(abfd);
          if (!have)
            warning(_("File \"%s\" has no build-id, file skipped"), canonical);
          else if (found != build_id)
            warning(_("File \"%s\" has a different build-id, file skipped"), canonical);
          else
            return canonical;
        }
        // Reached whenever the candidate was not returned; the search then goes on with the next
        // directory. A returned path belongs to the caller.
        xfree(canonical);
      }
    }
    if (colon == std::string::npos)
      break;
    pos = colon + 1;
  }
  return nullptr;
}

void elf_symfile_read(objfile *objfile, int symfile_flags) {
  oxl *abfd = objfile->obfd;
  init_minimal_symbol_collection();
  // An error() further down leaves through this cleanup, so symbols collected for a file that
  // failed do not stay behind.
  cleanup *back_to = make_cleanup_discard_minimal_symbols();

  long storage_needed = oxl_get_symtab_upper_bound(abfd);
  if (storage_needed < 0)
    error(_("Can't read symbols from %s: %s"), abfd->filename,
          oxl_errmsg(oxl_get_error()));
  std::vector<oxl_symbol *> symbol_table;
  // Stays true when there is no regular table at all; otherwise the count read below decides. The
  // dynamic pass depends on it, so the regular table must be read first.
  stripped = true;
  if (storage_needed > 0) {
    // The bound is in bytes: 80 bytes with 8-byte pointers ask for 10 slots, and one is added.
    symbol_table.resize(static_cast<size_t>(storage_needed) / sizeof(oxl_symbol *) + 1);
    long symcount = oxl_canonicalize_symtab(abfd, symbol_table.data());
    if (symcount < 0)
      error(_("Can't read symbols from %s: %s"), abfd->filename,
            oxl_errmsg(oxl_get_error()));
    // Trimmed to the real count, since size() is later passed on as the number of symbols when the
    // synthetic ones are made.
    symbol_table.resize(static_cast<size_t>(symcount));
    stripped = symcount == 0;
    expect_symbol_names(objfile, static_cast<size_t>(symcount));
    elf_symtab_read(objfile, ST_REGULAR, symcount, symbol_table.data(), 0);
  }

  std::vector<oxl_symbol *> dyn_symbol_table;
  long dynsymcount = 0;
  storage_needed = oxl_get_dynamic_symtab_upper_bound(abfd);
  // Unlike for the regular table, a negative bound is no error here: the file is simply read
  // without dynamic symbols.
  if (storage_needed > 0) {
    dyn_symbol_table.resize(static_cast<size_t>(storage_needed) / sizeof(oxl_symbol *) + 1);
    dynsymcount = oxl_canonicalize_dynamic_symtab(abfd, dyn_symbol_table.data());
    if (dynsymcount < 0)
      error(_("Can't read symbols from %s: %s"), abfd->filename,
            oxl_errmsg(oxl_get_error()));
    dyn_symbol_table.resize(static_cast<size_t>(dynsymcount));
    elf_symtab_read(objfile, ST_DYNAMIC, dynsymcount, dyn_symbol_table.data(), 0);
  }

  oxl_symbol *synthsyms = nullptr;
  long synthcount =
      _oxl_elf_get_synthetic_symtab(abfd, static_cast<long>(symbol_table.size()), symbol_table.data(),
                                    dynsymcount, dyn_symbol_table.data(), &synthsyms);
  if (synthcount > 0) {
    // elf_symtab_read takes a table of pointers, while the library returns one array of symbols.
    std::vector<oxl_symbol *> synth_symbol_table(static_cast<size_t>(synthcount));
    for (long i = 0; i < synthcount; i++)
      synth_symbol_table[static_cast<size_t>(i)] = synthsyms + i;
    elf_symtab_read(objfile, ST_SYNTHETIC, synthcount, synth_symbol_table.data(), 1);
  }
  // Can come before the installation because the synthetic pass asked for copied names. With no
  // synthetic symbols the pointer is still null, which free accepts.
  free(synthsyms);

  install_minimal_symbols(objfile);
  // Discards the bunches, which is possible only now that install_minimal_symbols has copied the
  // records out of them.
  do_cleanups(back_to);

  // ECOFF symbolic information, when the back end can read it.
  if (oxl_section *mdebug = oxl_get_section_by_name(abfd, ".mdebug")) {
    const elf_back_end_data *bed = get_elf_backend_data(abfd);
    if (bed != nullptr && bed->elf_backend_ecoff_debug_swap != nullptr)
      elfmdebug_build_psymtabs(objfile, bed->elf_backend_ecoff_debug_swap, mdebug);
  }

  // Stabs, when the file has them with their strings (the last section of
  // each name counts).
  oxl_section *stabsect = nullptr;
  for (oxl_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->name != nullptr && strcmp(s->name, ".stab") == 0)
      stabsect = s;
  if (stabsect != nullptr) {
    oxl_section *str_sect = oxl_get_section_by_name(abfd, ".stabstr");
    // The size is passed as an unsigned int, so a larger one is capped: 0x100000010 becomes
    // 0xffffffff instead of wrapping to 0x10.
    if (str_sect != nullptr)
      elfstab_build_psymtabs(objfile, stabsect, str_sect->file_position,
                             str_sect->size > 0xffffffffu ? 0xffffffffu
                                                          : static_cast<unsigned int>(str_sect->size));
  }

  // On success the file's function table is swapped, so later symbol queries go to the index
  // functions instead of psym_functions.
  if (dwarf2_has_info(objfile) && dwarf2_initialize_objfile(objfile))
    objfile->sf = &elf_sym_fns_kvt_index;

  if (!objfile_has_partial_symbols(objfile)) {
    // A debug file named by the build-id first, then by the debug link.
    std::vector<uint8_t> build_id;
    if (build_id_oxl_get(objfile->obfd, &build_id)) {
      char *debugfile = build_id_to_debug_filename(build_id);
      if (debugfile != nullptr) {
        cleanup *back = make_cleanup(xfree, debugfile);
        // The build-id path may lead back to the file being read. Adding it again would bring
        // nothing new, so the debug link is tried instead.
        if (strcmp(debugfile, objfile->name) != 0) {
          symbol_file_add_separate(symfile_oxl_open(debugfile), symfile_flags, objfile);
          do_cleanups(back);
          return;
        }
        warning(_("\"%s\": separate debug info file has no debug info"), debugfile);
        do_cleanups(back);
      }
    }
    char *debugfile = find_separate_debug_file_by_debuglink(objfile);
    if (debugfile != nullptr) {
      cleanup *back = make_cleanup(xfree, debugfile);
      symbol_file_add_separate(symfile_oxl_open(debugfile), symfile_flags, objfile);
      do_cleanups(back);
    }
  }
}

// The file's loadable segments from its program headers, and which of them
// holds each allocated section: what a target that reports where segments
// were placed (a stub's segment offsets, a library list of segments) needs
// to move the sections.
symfile_segment_data *elf_symfile_segments(oxl *abfd) {
  long phdrs_size = oxl_get_elf_phdr_upper_bound(abfd);
  if (phdrs_size == -1)
    return nullptr;
  // The extra element keeps the buffer non-empty even when the file has no program headers.
  std::vector<elf_internal_phdr> phdrs(static_cast<size_t>(phdrs_size) / sizeof(elf_internal_phdr) +
                                       1);
  int num_phdrs = oxl_get_elf_phdrs(abfd, phdrs.data());
  if (num_phdrs == -1)
    return nullptr;
  // Holds pointers into phdrs, which must therefore not be resized from here on.
  std::vector<const elf_internal_phdr *> segments;
  for (int i = 0; i < num_phdrs; i++)
    if (phdrs[i].p_type == 1 /* PT_LOAD */)
      segments.push_back(&phdrs[i]);
  if (segments.empty())
    return nullptr;

  // The result and its three arrays are separate heap blocks, all handed to the caller.
  auto *data = static_cast<symfile_segment_data *>(xcalloc(1, sizeof(symfile_segment_data)));
  data->num_segments = static_cast<int>(segments.size());
  data->segment_bases = static_cast<CORE_ADDR *>(xcalloc(segments.size(), sizeof(CORE_ADDR)));
  data->segment_sizes = static_cast<CORE_ADDR *>(xcalloc(segments.size(), sizeof(CORE_ADDR)));
  for (size_t i = 0; i < segments.size(); i++) {
    data->segment_bases[i] = static_cast<CORE_ADDR>(segments[i]->p_vaddr);
    data->segment_sizes[i] = static_cast<CORE_ADDR>(segments[i]->p_memsz);
  }
  // Subscripted by section index. Zero means in no segment, so segments are numbered from 1 here,
  // although the base and size arrays start at 0.
  data->segment_info = static_cast<int *>(xcalloc(abfd->section_count + 1, sizeof(int)));
  for (oxl_section *sect = abfd->sections; sect != nullptr; sect = sect->next) {
    if ((sect->flags & SEC_ALLOC) == 0)
      continue;
    CORE_ADDR vma = static_cast<CORE_ADDR>(sect->vma);
    int which = 0;
    // The first segment holding the section's start wins; its end is not looked at. With segments
    // at 0x400000 and 0x401000, each of size 0x1000, a section at 0x401200 gets 2.
    for (size_t j = 0; j < segments.size(); j++)
      if (segments[j]->p_memsz != 0 && vma >= segments[j]->p_vaddr &&
          vma - segments[j]->p_vaddr < segments[j]->p_memsz) {
        which = static_cast<int>(j) + 1;
        break;
      }
    if (sect->index <= abfd->section_count)
      data->segment_info[sect->index] = which;
    // Zero-filled data need not be in any segment's file image.
    if (which == 0 && sect->size > 0 && (sect->flags & SEC_LOAD) != 0)
      warning(_("Loadable segment \"%s\" outside of ELF segments"), sect->name);
  }
  return data;
}

} // namespace

// The two tables differ only in their last entry, which is why elf_symfile_read can exchange one
// for the other in the middle of a read.
const sym_fns elf_sym_fns = {
    oxl_target_elf_flavour, elf_new_init, elf_symfile_init, elf_symfile_read, elf_symfile_finish,
    default_symfile_offsets, elf_symfile_segments, nullptr, default_symfile_relocate,
    &psym_functions,
};

// The reader once the file's index section is in use (or it is read at once).
const sym_fns elf_sym_fns_kvt_index = {
    oxl_target_elf_flavour, elf_new_init, elf_symfile_init, elf_symfile_read, elf_symfile_finish,
    default_symfile_offsets, elf_symfile_segments, nullptr, default_symfile_relocate,
    &dwarf2_kvt_index_functions,
};

// Only the plain table is registered; elf_symfile_read puts in the index one for a file that needs
// it.
void _initialize_elfread(void) { add_symtab_fns(&elf_sym_fns); }
