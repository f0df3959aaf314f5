// Symbol-file readers and loading: the reader registry, opening a file for
// its symbols, driving the reader, the loading messages and "symbol-file".
#include "kvt/symtab/symfile.h"

#include <readline/tilde.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/completer.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/observer.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/source/source.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/target.h"
#include "kvt/lang/expression.h"
#include "kvt/main.h"
#include "kvt/remote/remote.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/varobj.h"
#include "oxl/oxl.h"
#include "oxl/relocate.h"


// Loads symbols in a chain: symbol_file_add opens a file as a checked handle,
// symbol_file_add_from_oxl wraps the handle in an objfile, and syms_from_objfile picks a reader by
// object format and calls its hooks in the order sym_init, sym_offsets, sym_read. Section
// addresses enter as absolute values in a section_addr_info list, are made relative to the file's
// own addresses, and end as one offset per section in the objfile. Readers must be registered
// before a file is loaded, since the registry is searched at that time. Failures leave through
// error(), so half-built state is held by cleanups that are discarded once a stage succeeds.
// Re-reading repeats the reader calls on an existing objfile, and the file name table decides the
// source language of new symtabs.
int readnow_symbol_files;

// Searched from the front, so of two readers for the same flavour the one registered first is
// used.
static std::vector<const sym_fns *> symtab_fns;

void add_symtab_fns(const sym_fns *sf) { symtab_fns.push_back(sf); }

// There are two ways of finding nothing. The three flavours tested first give null, which callers
// take as a file without a symbol reader and carry on; any other flavour that no registered reader
// claims raises an error and does not return.
const sym_fns *find_sym_fns(oxl *abfd) {
  oxl_flavour our_flavour = abfd->target->flavour;
  if (our_flavour == oxl_target_srec_flavour || our_flavour == oxl_target_ihex_flavour ||
      our_flavour == oxl_target_tekhex_flavour)
    return nullptr;
  for (const sym_fns *sf : symtab_fns)
    if (our_flavour == sf->sym_flavour)
      return sf;
  error(_("I'm sorry, Vardo, I can't do that.  Symbol format `%s' unknown."), abfd->target->name);
}

// SIZE leaves out the terminator, and PTR need not be terminated: one more byte is allocated and
// set to zero here. The copy lives as long as POOL and must not be freed by itself.
char *obsavestring(const char *ptr, int size, struct objalloc *pool) {
  char *p = static_cast<char *>(objalloc_alloc(pool, static_cast<size_t>(size) + 1));
  if (p == nullptr)
    xmalloc_failed(static_cast<size_t>(size) + 1);
  memcpy(p, ptr, static_cast<size_t>(size));
  p[size] = '\0';
  return p;
}

// Returns a handle whose format has been checked, or leaves through error(); callers need no null
// test. The handle keeps a pointer to a heap-allocated name, so whoever closes it last must free
// that name too, as close_oxl_cleanup does.
oxl *symfile_oxl_open(const char *cname) {
  if (remote_filename_p(cname)) {
    // Read through the stub; the handle owns its name.
    char *remote_name = xstrdup(cname);
    oxl *sym_oxl = remote_oxl_open(remote_name, zuktarget);
    if (sym_oxl == nullptr) {
      // The error message still prints the name, so it cannot be freed before error() is called,
      // and nothing runs after it. A cleanup frees it while the error unwinds. The other failure
      // branches here do the same.
      make_cleanup(xfree, remote_name);
      error(_("`%s': can't open to read symbols: %s."), remote_name,
            oxl_errmsg(oxl_get_error()));
    }
    if (!oxl_check_format(sym_oxl, oxl_object)) {
      // The message is copied before the handle is closed, because closing may change the
      // library's error state that the text is taken from.
      std::string msg = oxl_errmsg(oxl_get_error());
      oxl_close(sym_oxl);
      make_cleanup(xfree, remote_name);
      error(_("`%s': can't read symbols: %s."), remote_name, msg.c_str());
    }
    return sym_oxl;
  }
  char *name = tilde_expand(cname);
  char *absolute_name = nullptr;
  // A bare name is looked for along PATH too, after the current directory.
  int desc = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, name, O_RDONLY, &absolute_name);
  if (desc < 0) {
    make_cleanup(xfree, name);
    perror_with_name(name);
  }
  xfree(name);
  // The handle owns its name from here; the last unreference frees it.
  oxl *sym_oxl = oxl_fopen(absolute_name, zuktarget, "rb", desc);
  if (sym_oxl == nullptr) {
    // No handle exists to take over the descriptor that openp returned, so it has to be closed
    // here.
    close(desc);
    make_cleanup(xfree, absolute_name);
    error(_("`%s': can't open to read symbols: %s."), absolute_name, oxl_errmsg(oxl_get_error()));
  }
  if (!oxl_check_format(sym_oxl, oxl_object)) {
    std::string msg = oxl_errmsg(oxl_get_error());
    oxl_close(sym_oxl);
    make_cleanup(xfree, absolute_name);
    error(_("`%s': can't read symbols: %s."), absolute_name, msg.c_str());
  }
  return sym_oxl;
}

// ------------------------------------------------------------ section address lists

section_addr_info *alloc_section_addr_info(size_t num_sections) {
  // The structure already contains one other_sections element, so N sections need N - 1 more:
  // three sections take the structure plus two elements. Zero is handled apart because 0 - 1 would
  // wrap round in an unsigned size.
  size_t size = sizeof(section_addr_info) +
                (num_sections > 0 ? num_sections - 1 : 0) * sizeof(other_sections);
  // Zeroed memory matters: a null name marks the end of the used entries, so a list may be
  // allocated for more sections than are filled in.
  section_addr_info *sap = static_cast<section_addr_info *>(xcalloc(1, size));
  sap->num_sections = static_cast<int>(num_sections);
  return sap;
}

// Goes over the full capacity, not just the used entries, and frees each name. Names put into a
// list must therefore be heap copies of their own, never pointers into a section or a command
// line.
void free_section_addr_info(section_addr_info *sap) {
  if (sap == nullptr)
    return;
  for (int i = 0; i < sap->num_sections; i++)
    xfree(sap->other[i].name);
  xfree(sap);
}

static void free_section_addr_info_cleanup(void *sap) {
  free_section_addr_info(static_cast<section_addr_info *>(sap));
}

section_addr_info *build_section_addr_info_from_section_table(const target_section *start,
                                                              const target_section *end) {
  section_addr_info *sap = alloc_section_addr_info(static_cast<size_t>(end - start));
  int i = 0;
  for (const target_section *stp = start; stp != end; stp++) {
    const oxl_section *sec = stp->the_oxl_section;
    if ((sec->flags & (SEC_ALLOC | SEC_LOAD)) == 0)
      continue;
    sap->other[i].addr = stp->addr;
    sap->other[i].name = xstrdup(sec->name);
    sap->other[i].sectindex = static_cast<int>(sec->index);
    i++;
  }
  return sap;
}

section_addr_info *build_section_addr_info_from_oxl(oxl *abfd) {
  section_addr_info *sap = alloc_section_addr_info(abfd->section_count);
  int i = 0;
  for (oxl_section *sec = abfd->sections; sec != nullptr && i < sap->num_sections;
       sec = sec->next) {
    if ((sec->flags & (SEC_ALLOC | SEC_LOAD)) == 0)
      continue;
    sap->other[i].addr = static_cast<CORE_ADDR>(sec->vma);
    sap->other[i].name = xstrdup(sec->name);
    sap->other[i].sectindex = static_cast<int>(sec->index);
    i++;
  }
  return sap;
}

// Gives the addresses the sections have in the running program: the file's own address plus the
// offset the objfile was loaded with. With .text at 0x1000 in the file and an offset of 0x400000,
// the entry reads 0x401000.
section_addr_info *build_section_addr_info_from_objfile(const objfile *objfile) {
  section_addr_info *sap = build_section_addr_info_from_oxl(objfile->obfd);
  for (int i = 0; i < sap->num_sections && sap->other[i].name != nullptr; i++) {
    int idx = sap->other[i].sectindex;
    if (idx >= 0 && idx < objfile->num_sections)
      sap->other[i].addr += objfile->section_offsets[idx];
  }
  return sap;
}

namespace {

// ".dynbss" is ".bss" and ".sdynbss" is ".sbss" for matching.
const char *addr_section_name(const char *s) {
  if (strcmp(s, ".dynbss") == 0)
    return ".bss";
  if (strcmp(s, ".sdynbss") == 0)
    return ".sbss";
  return s;
}

// The named entries by equivalent name, then section index (an entry
// without an address counts as index 0), null-ended.
std::vector<other_sections *> addrs_section_sort(section_addr_info *addrs) {
  // Pointers are sorted instead of the entries themselves, so the list keeps its order.
  // addr_info_make_relative relies on that order, both to carry an offset from one entry to the
  // next and to look at the entry before.
  std::vector<other_sections *> array;
  for (int i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++)
    array.push_back(&addrs->other[i]);
  std::stable_sort(array.begin(), array.end(), [](other_sections *a, other_sections *b) {
    int c = strcmp(addr_section_name(a->name), addr_section_name(b->name));
    if (c != 0)
      return c < 0;
    int ai = a->addr == 0 ? 0 : a->sectindex;
    int bi = b->addr == 0 ? 0 : b->sectindex;
    return ai < bi;
  });
  return array;
}

} // namespace

// Turns the absolute addresses in ADDRS into offsets from where ABFD places the same sections, and
// sets each sectindex to ABFD's section index. It works in two passes: sections are first paired
// by name over two sorted lists, then the entries are rewritten in their original order. An
// address of 0 on entry means that none was given.
void addr_info_make_relative(section_addr_info *addrs, oxl *abfd) {
  // The lowest loadable section is where a section without an address
  // starts moving from.
  oxl_section *lower_sect = nullptr;
  for (oxl_section *sect = abfd->sections; sect != nullptr; sect = sect->next) {
    if ((sect->flags & (SEC_ALLOC | SEC_LOAD)) == 0)
      continue;
    if (lower_sect == nullptr || sect->vma < lower_sect->vma ||
        (sect->vma == lower_sect->vma && sect->size >= lower_sect->size))
      lower_sect = sect;
  }
  CORE_ADDR lower_offset;
  if (lower_sect == nullptr) {
    warning(_("no loadable sections found in added symbol-file %s"), abfd->filename);
    lower_offset = 0;
  } else {
    lower_offset = static_cast<CORE_ADDR>(lower_sect->vma);
  }

  section_addr_info *abfd_addrs = build_section_addr_info_from_oxl(abfd);
  cleanup *my_cleanup = make_cleanup(free_section_addr_info_cleanup, abfd_addrs);
  std::vector<other_sections *> addrs_sorted = addrs_section_sort(addrs);
  std::vector<other_sections *> abfd_sorted = addrs_section_sort(abfd_addrs);
  // Indexed by position in ADDRS, not by sorted position, so that the second pass can walk the
  // list in the caller's order. A null element means ABFD has no such section.
  std::vector<other_sections *> addrs_to_abfd(static_cast<size_t>(addrs->num_sections), nullptr);

  // Both lists are sorted by the same names, so one forward walk pairs them. AI also moves past a
  // section once it is taken, so two entries of the same name get two successive sections of ABFD
  // instead of sharing one.
  size_t ai = 0;
  for (other_sections *sect : addrs_sorted) {
    const char *sect_name = addr_section_name(sect->name);
    while (ai < abfd_sorted.size() &&
           strcmp(addr_section_name(abfd_sorted[ai]->name), sect_name) < 0)
      ai++;
    if (ai < abfd_sorted.size() && strcmp(addr_section_name(abfd_sorted[ai]->name), sect_name) == 0) {
      size_t index_in_addrs = static_cast<size_t>(sect - addrs->other);
      kvt_assert(addrs_to_abfd[index_in_addrs] == NULL);
      addrs_to_abfd[index_in_addrs] = abfd_sorted[ai];
      ai++;
    }
  }

  for (int i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
    other_sections *sect = addrs_to_abfd[i];
    if (sect != nullptr) {
      addrs->other[i].sectindex = sect->sectindex;
      // A given address becomes an offset, which entries without an address then inherit until the
      // next given one. With .text at 0x1000 in the file and given as 0x401000, the offset is
      // 0x400000; a following .data without an address gets 0x400000 too and so keeps its distance
      // from .text.
      if (addrs->other[i].addr != 0) {
        addrs->other[i].addr -= sect->addr;
        lower_offset = addrs->other[i].addr;
      } else {
        addrs->other[i].addr = lower_offset;
      }
    } else {
      const char *sect_name = addrs->other[i].name;
      // An entry without a counterpart ends with offset 0 and index -1, and
      // relative_addr_info_to_section_offsets passes over both. The warning is held back for two
      // special sections and for a .bss or .sbss whose dynamic variant stands just before it and
      // was paired.
      addrs->other[i].addr = 0;
      // The dynamic variants came before and took the file's section.
      if (strcmp(sect_name, ".zuk.liblist") != 0 && strcmp(sect_name, ".zuk.conflict") != 0 &&
          !(strcmp(sect_name, ".bss") == 0 && i > 0 &&
            strcmp(addrs->other[i - 1].name, ".dynbss") == 0 && addrs_to_abfd[i - 1] != nullptr) &&
          !(strcmp(sect_name, ".sbss") == 0 && i > 0 &&
            strcmp(addrs->other[i - 1].name, ".sdynbss") == 0 && addrs_to_abfd[i - 1] != nullptr))
        warning(_("section %s not found in %s"), sect_name, abfd->filename);
      addrs->other[i].sectindex = -1;
    }
  }
  do_cleanups(my_cleanup);
}

// ADDRS must already hold offsets, as addr_info_make_relative leaves them. The table is cleared
// first because sections that the list doesn't mention must not move, and an index outside the
// table, such as -1 for an unmatched section, is ignored. If two entries name the same section,
// the later one wins.
void relative_addr_info_to_section_offsets(CORE_ADDR *section_offsets, int num_sections,
                                           const section_addr_info *addrs) {
  for (int i = 0; i < num_sections; i++)
    section_offsets[i] = 0;
  for (int i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
    const other_sections *osp = &addrs->other[i];
    if (osp->addr == 0)
      continue;
    if (osp->sectindex >= 0 && osp->sectindex < num_sections)
      section_offsets[osp->sectindex] = osp->addr;
  }
}

int get_section_index(objfile *objfile, const char *section_name) {
  oxl_section *sect = oxl_get_section_by_name(objfile->obfd, section_name);
  return sect != nullptr ? static_cast<int>(sect->index) : -1;
}

// Settles the four well-known section indices in three steps, each filling only what is still -1
// after the one before: exact section names, then the reader's segments, then index 0 if nothing
// is relocated. The section offsets must be set before this is called, since the last step reads
// them.
void init_objfile_sect_indices(objfile *objfile) {
  oxl_section *sect;
  if ((sect = oxl_get_section_by_name(objfile->obfd, ".text")) != nullptr)
    objfile->sect_index_text = static_cast<int>(sect->index);
  if ((sect = oxl_get_section_by_name(objfile->obfd, ".data")) != nullptr)
    objfile->sect_index_data = static_cast<int>(sect->index);
  if ((sect = oxl_get_section_by_name(objfile->obfd, ".bss")) != nullptr)
    objfile->sect_index_bss = static_cast<int>(sect->index);
  if ((sect = oxl_get_section_by_name(objfile->obfd, ".rodata")) != nullptr)
    objfile->sect_index_rodata = static_cast<int>(sect->index);

  // A reader's segment layout fills what the names left open.
  symfile_segment_data *data = get_symfile_segment_data(objfile->obfd);
  // Only layouts of one or two segments are used, the first standing for text and read-only data
  // and the second for data and bss. segment_info is indexed by section and counts segments from
  // 1, with 0 for a section in none. The first section found in a segment supplies the missing
  // index.
  if (data != nullptr && data->num_segments >= 1 && data->num_segments <= 2) {
    for (sect = objfile->obfd->sections; sect != nullptr; sect = sect->next) {
      int which = data->segment_info[sect->index];
      if (which == 1) {
        if (objfile->sect_index_text == -1)
          objfile->sect_index_text = static_cast<int>(sect->index);
        if (objfile->sect_index_rodata == -1)
          objfile->sect_index_rodata = static_cast<int>(sect->index);
      } else if (which == 2) {
        if (objfile->sect_index_data == -1)
          objfile->sect_index_data = static_cast<int>(sect->index);
        if (objfile->sect_index_bss == -1)
          objfile->sect_index_bss = static_cast<int>(sect->index);
      }
    }
  }
  free_symfile_segment_data(data);

  // Without any relocation every index may stand in for the others.
  int i;
  for (i = 0; i < objfile->num_sections; i++)
    if (objfile->section_offsets[i] != 0)
      break;
  if (i == objfile->num_sections) {
    if (objfile->sect_index_text == -1)
      objfile->sect_index_text = 0;
    if (objfile->sect_index_data == -1)
      objfile->sect_index_data = 0;
    if (objfile->sect_index_bss == -1)
      objfile->sect_index_bss = 0;
    if (objfile->sect_index_rodata == -1)
      objfile->sect_index_rodata = 0;
  }
}

namespace {

// Gives SECT the lowest address from *LOWEST, aligned to the section, that
// overlaps no section placed so far.  Sections are placed upwards from
// *LOWEST, so only those whose places were given beforehand (FIXED) can be
// in the way: looking only at them keeps a file of many sections linear.
void place_section(oxl_section *sect, CORE_ADDR *offsets, const std::vector<oxl_section *> &fixed,
                   CORE_ADDR *lowest) {
  // A nonzero offset means that the place was given beforehand. Such a section stays put and
  // doesn't move *LOWEST; the sections placed around it avoid it through FIXED.
  if (offsets[sect->index] != 0)
    return;
  CORE_ADDR align = CORE_ADDR(1) << sect->alignment_power;
  // Rounds up to the section's alignment, a power of two. With alignment 16 and *LOWEST at 0x13,
  // (0x13 + 0xf) & -0x10 gives 0x20; an address that is already aligned stays as it is.
  CORE_ADDR start_addr = (*lowest + align - 1) & -align;
  bool done;
  // After each move the fixed sections are checked again from the first, since the new address may
  // run into one that was already passed. For a section aligned to 16 at 0x20, a fixed one at 0x20
  // of size 0x18 pushes the start to 0x38, which rounds up to 0x40. The address only ever grows,
  // so the loop ends.
  do {
    done = true;
    for (oxl_section *cur : fixed) {
      CORE_ADDR at = offsets[cur->index];
      if (cur == sect || at == 0)
        continue;
      if (start_addr + sect->size > at && start_addr < at + cur->size) {
        start_addr = at + cur->size;
        start_addr = (start_addr + align - 1) & -align;
        done = false;
        break;
      }
    }
  } while (!done);
  offsets[sect->index] = start_addr;
  *lowest = start_addr + sect->size;
}

} // namespace

// Builds the offset table from ADDRS, lays out a relocatable object if needed, and only then looks
// up the section indices, which depend on the final offsets. The table comes from the objfile's
// pool and has room for at least one element even when the file has no sections.
void default_symfile_offsets(objfile *objfile, section_addr_info *addrs) {
  objfile->num_sections = static_cast<int>(objfile->obfd->section_count);
  objfile->section_offsets = static_cast<CORE_ADDR *>(objfile_pool_alloc(
      objfile, sizeof(CORE_ADDR) * (objfile->num_sections > 0 ? objfile->num_sections : 1)));
  relative_addr_info_to_section_offsets(objfile->section_offsets, objfile->num_sections, addrs);

  // A relocatable object linked nowhere: lay its sections out one after
  // another, so that its symbols are read at distinct addresses.
  oxl *abfd = objfile->obfd;
  if ((abfd->flags & (EXECUTABLE | DYNAMIC)) == 0) {
    // A single section with a nonzero address means that the file already has a layout, and then
    // none is made up for it.
    oxl_section *cur;
    for (cur = abfd->sections; cur != nullptr; cur = cur->next)
      if (cur->vma != 0)
        break;
    if (cur == nullptr) {
      CORE_ADDR *offsets = objfile->section_offsets;
      CORE_ADDR lowest = 0;
      // Collected before anything is placed. place_section writes its results into the same
      // offsets, so a later scan could no longer tell the given places from the computed ones.
      std::vector<oxl_section *> fixed;
      for (cur = abfd->sections; cur != nullptr; cur = cur->next)
        if ((cur->flags & SEC_ALLOC) != 0 && offsets[cur->index] != 0)
          fixed.push_back(cur);
      for (cur = abfd->sections; cur != nullptr; cur = cur->next)
        if ((cur->flags & SEC_ALLOC) != 0)
          place_section(cur, offsets, fixed, &lowest);
      std::vector<section_move> moves;
      for (cur = abfd->sections; cur != nullptr; cur = cur->next) {
        if ((cur->flags & SEC_ALLOC) == 0)
          continue;
        // The chosen place moves from the offset table into the section itself, and the offset
        // goes back to 0. Leaving both would count the place twice wherever an offset is added to
        // a section's address: a section placed at 0x40 would appear at 0x80.
        cur->vma = offsets[cur->index];
        cur->lma = offsets[cur->index];
        cur->bits |= SEC_BIT_USER_SET_VMA;
        moves.push_back({static_cast<int>(cur->index), offsets[cur->index]});
        offsets[cur->index] = 0;
      }
      exec_set_section_addresses(abfd->filename, moves);
    }
  }
  init_objfile_sect_indices(objfile);
}

// Null means no layout is known, either because the format has no symbol reader or because its
// reader offers no segments. An unknown format still raises the error of find_sym_fns. The caller
// owns the result and gives it to free_symfile_segment_data, which accepts null.
symfile_segment_data *get_symfile_segment_data(oxl *abfd) {
  const sym_fns *sf = find_sym_fns(abfd);
  if (sf == nullptr || sf->sym_segments == nullptr)
    return nullptr;
  return sf->sym_segments(abfd);
}

void free_symfile_segment_data(symfile_segment_data *data) {
  if (data == nullptr)
    return;
  xfree(data->segment_bases);
  xfree(data->segment_sizes);
  xfree(data->segment_info);
  xfree(data);
}

// Treats all allocated sections as one segment that moves as a whole, which holds only for linked
// files, so relocatable objects get null. The segment runs from the lowest start to the highest
// end: .text at 0x1000 of size 0x500 and .data at 0x3000 of size 0x200 give base 0x1000 and size
// 0x2200.
symfile_segment_data *default_symfile_segments(oxl *abfd) {
  if ((abfd->flags & (EXECUTABLE | DYNAMIC)) == 0)
    return nullptr;
  oxl_section *sect;
  for (sect = abfd->sections; sect != nullptr; sect = sect->next)
    if ((sect->flags & SEC_ALLOC) != 0)
      break;
  if (sect == nullptr)
    return nullptr;
  CORE_ADDR low = static_cast<CORE_ADDR>(sect->vma);
  CORE_ADDR high = low + static_cast<CORE_ADDR>(sect->size);
  symfile_segment_data *data = static_cast<symfile_segment_data *>(xcalloc(1, sizeof *data));
  // Zeroed, so sections that are not allocated keep 0, which means no segment. The extra element
  // keeps the size above zero.
  data->segment_info = static_cast<int *>(xcalloc(abfd->section_count + 1, sizeof(int)));
  for (sect = abfd->sections; sect != nullptr; sect = sect->next) {
    if ((sect->flags & SEC_ALLOC) == 0)
      continue;
    CORE_ADDR vma = static_cast<CORE_ADDR>(sect->vma);
    if (vma < low)
      low = vma;
    if (vma + sect->size > high)
      high = vma + static_cast<CORE_ADDR>(sect->size);
    data->segment_info[sect->index] = 1;
  }
  data->num_segments = 1;
  data->segment_bases = static_cast<CORE_ADDR *>(xmalloc(sizeof(CORE_ADDR)));
  data->segment_sizes = static_cast<CORE_ADDR *>(xmalloc(sizeof(CORE_ADDR)));
  data->segment_bases[0] = low;
  data->segment_sizes[0] = high - low;
  return data;
}

// Writes, for each section in a segment, how far that segment moved from its place in the file;
// entries of sections in no segment are left as they were. DATA must describe ABFD, since
// segment_info is read by ABFD's section indices.
int symfile_map_offsets_to_segments(oxl *abfd, const symfile_segment_data *data,
                                    CORE_ADDR *offsets, int num_segment_bases,
                                    const CORE_ADDR *segment_bases) {
  kvt_assert(num_segment_bases > 0);
  kvt_assert(data != NULL);
  kvt_assert(data->num_segments > 0);
  for (oxl_section *sect = abfd->sections; sect != nullptr; sect = sect->next) {
    int which = data->segment_info[sect->index];
    kvt_assert(0 <= which && which <= data->num_segments);
    if (which == 0)
      continue;
    // When fewer bases are given than the file has segments, the remaining ones move along with
    // the last base given. With segments at 0x0 and 0x10000 and the single base 0x400000, sections
    // of both get the offset 0x400000, which keeps the distance between them.
    if (which > num_segment_bases)
      which = num_segment_bases;
    offsets[sect->index] = segment_bases[which - 1] - data->segment_bases[which - 1];
  }
  return 1;
}

// The symbol table relocations are computed with, one per object file for
// its life: the library keeps a section's relocations once read, pointing
// into the table they were first read with.
static const struct objfile_data *relocation_symbols_key;

// Null is the answer both when the section has no relocations and when the symbols can't be read,
// so a caller can't tell the two apart from the result.
uint8_t *default_symfile_relocate(objfile *objfile, oxl_section *sectp, uint8_t *buf) {
  // A relocatable object's debug sections hold addresses only through
  // their relocations, computed against the sections where the object was
  // laid out.
  if ((sectp->flags & SEC_RELOC) == 0)
    return nullptr;
  oxl *abfd = objfile->obfd;
  oxl_symbol **symbols = static_cast<oxl_symbol **>(objfile_data(objfile, relocation_symbols_key));
  if (symbols == nullptr) {
    long storage = oxl_get_symtab_upper_bound(abfd);
    if (storage <= 0)
      return nullptr;
    symbols = static_cast<oxl_symbol **>(objfile_pool_alloc(objfile, static_cast<size_t>(storage)));
    if (oxl_canonicalize_symtab(abfd, symbols) < 0)
      return nullptr;
    // Stored only once the table has been filled. After a failure nothing is kept, and the next
    // call tries again. The memory belongs to the objfile's pool, so it lasts as long as the
    // objfile that the table is attached to.
    set_objfile_data(objfile, relocation_symbols_key, symbols);
  }
  return oxl_simple_get_relocated_section_contents(abfd, sectp, buf, symbols);
}

static void clear_symtab_users_cleanup(void *) { clear_symtab_users(0); }

// Fills a newly allocated objfile through its reader. A file whose format has no reader returns
// early with a null sf and stays a valid objfile without symbols, which is why callers test sf
// before using it. ADDRS is changed in place: absolute addresses on entry, offsets afterwards.
static void syms_from_objfile(objfile *objfile, section_addr_info *addrs, int add_flags) {
  int mainline = add_flags & SYMFILE_MAINLINE;
  init_entry_point_info(objfile);
  objfile->sf = find_sym_fns(objfile->obfd);
  if (objfile->sf == nullptr)
    return;
  // Marks the start of the stretch in which an error frees the objfile. Cleanups made after this
  // one go with it, so for a main file an error also resets the symbol users, whose old tables may
  // already be gone.
  cleanup *old_chain = make_cleanup_free_objfile(objfile);
  if (mainline) {
    make_cleanup(clear_symtab_users_cleanup, nullptr);
    struct objfile *old = current_program_space->symfile_object_file;
    if (old != nullptr) {
      // The old main file goes before the reader starts on the new one. From here on a failed load
      // leaves no main symbol file; the previous one does not come back.
      free_objfile(old);
      kvt_assert(current_program_space->symfile_object_file == NULL);
    }
    (*objfile->sf->sym_new_init)(objfile);
  }
  // Without an address list every section stays where the file puts it.
  section_addr_info *local_addr = nullptr;
  if (addrs == nullptr) {
    local_addr = alloc_section_addr_info(objfile->obfd->section_count);
    make_cleanup(free_section_addr_info_cleanup, local_addr);
    addrs = local_addr;
  }
  // A list without a named first entry, such as the empty one made above, skips this step. It
  // gives all-zero offsets, and no warnings about missing sections.
  if (addrs->num_sections > 0 && addrs->other[0].name != nullptr)
    addr_info_make_relative(addrs, objfile->obfd);
  (*objfile->sf->sym_init)(objfile);
  clear_complaints(&symfile_complaints, 1, add_flags & SYMFILE_VERBOSE);
  (*objfile->sf->sym_offsets)(objfile, addrs);
  (*objfile->sf->sym_read)(objfile, add_flags);
  // Discarding drops the cleanups without running them, so the local list has to be freed by hand.
  // It is null when the caller supplied ADDRS, and the caller keeps that list.
  discard_cleanups(old_chain);
  free_section_addr_info(local_addr);
}

// A handle that nothing holds yet (one just opened for this) goes with the
// name it owns; one that a library or a JIT entry holds stays theirs.
static void close_oxl_cleanup(void *p) {
  oxl *abfd = static_cast<oxl *>(p);
  if (abfd->user_data != nullptr)
    return;
  // Fetched before the close because the handle can't be read afterwards, and freed after it
  // because the handle uses the name until then.
  char *name = const_cast<char *>(abfd->filename);
  kvt_oxl_close_or_warn(abfd);
  xfree(name);
}

// Takes over ABFD: until the objfile exists, an error closes the handle by way of the cleanup, and
// afterwards the objfile holds it. ADDRS stays with the caller, though its contents are rewritten.
objfile *symbol_file_add_from_oxl(oxl *abfd, int add_flags, section_addr_info *addrs, int flags) {
  const char *name = abfd->filename;
  int from_tty = add_flags & SYMFILE_VERBOSE;
  int mainline = add_flags & SYMFILE_MAINLINE;
  int should_print = from_tty || info_verbose;
  cleanup *my_cleanups = make_cleanup(close_oxl_cleanup, abfd);
  // Asks only when a user's command would replace the main symbols and some are loaded. Refusing
  // raises an error before anything has been freed, so the present symbols stay.
  if ((have_full_symbols() || have_partial_symbols()) && mainline && from_tty &&
      !query(_("Load new symbol table from \"%s\"? "), name))
    error(_("Not confirmed."));
  // The global setting has the same effect as -readnow on a single command: the reader's quick
  // functions expand every symtab right after the read.
  if (readnow_symbol_files)
    flags |= OBJF_READNOW;
  objfile *objfile = allocate_objfile(abfd, flags);
  discard_cleanups(my_cleanups);
  // The objfile holds the handle now; the name goes with it.
  name = objfile->name;
  if (should_print) {
    printf_unfiltered(_("Reading symbols from %s..."), name);
    wrap_here("");
    kvt_flush(kvt_stdout);
  }
  syms_from_objfile(objfile, addrs, add_flags);
  if ((flags & OBJF_READNOW) != 0) {
    if (should_print) {
      printf_unfiltered(_("expanding to full symbols..."));
      wrap_here("");
      kvt_flush(kvt_stdout);
    }
    if (objfile->sf != nullptr)
      objfile->sf->qf->expand_all_symtabs(objfile);
  }
  if (should_print) {
    if (!objfile_has_symbols(objfile)) {
      wrap_here("");
      printf_unfiltered(_("(no debugging symbols found)..."));
      wrap_here("");
    }
    printf_unfiltered(_("done.\n"));
  }
  kvt_flush(kvt_stdout);
  if (objfile->sf != nullptr) {
    if (mainline) {
      // Set before clear_symtab_users, so that the breakpoints and other users reset there already
      // find the new main file. That call also resets the breakpoints unless this is deferred, so
      // the other branch does it only for files that are not the main one.
      current_program_space->symfile_object_file = objfile;
      clear_symtab_users(add_flags);
    } else if ((add_flags & SYMFILE_DEFER_BP_RESET) == 0)
      breakpoint_re_set();
    clear_complaints(&symfile_complaints, 0, add_flags & SYMFILE_VERBOSE);
  }
  observer_notify_new_objfile(objfile);
  if (objfile->sf != nullptr)
    oxl_cache_close_all();
  return objfile;
}

// Loads ABFD as the debug file of OBJFILE at the addresses where the parent runs. The parent's
// absolute addresses go in, and the load subtracts the debug file's own: 0x401000 for a .text that
// the debug file has at 0x1000 gives the parent's offset of 0x400000. The two are linked only
// after the read has succeeded.
void symbol_file_add_separate(oxl *abfd, int symfile_flags, objfile *objfile) {
  section_addr_info *sap = build_section_addr_info_from_objfile(objfile);
  cleanup *my_cleanup = make_cleanup(free_section_addr_info_cleanup, sap);
  // The parent is the main file, not this one.
  struct objfile *new_objfile = symbol_file_add_from_oxl(
      abfd, symfile_flags & ~SYMFILE_MAINLINE, sap,
      objfile->flags & (OBJF_REORDERED | OBJF_SHARED | OBJF_READNOW | OBJF_USERLOADED));
  do_cleanups(my_cleanup);
  add_separate_debug_objfile(new_objfile, objfile);
}

objfile *symbol_file_add(const char *name, int add_flags, section_addr_info *addrs, int flags) {
  return symbol_file_add_from_oxl(symfile_oxl_open(name), add_flags, addrs, flags);
}

// ------------------------------------------------------------ re-reading

void reread_symbols(void) {
  int reread_one = 0;
  for (objfile *objfile = current_program_space->objfiles; objfile != nullptr;
       objfile = objfile->next) {
    if (objfile->obfd == nullptr || objfile->separate_debug_objfile_backlink != nullptr)
      continue;
    // A member stands or falls with its archive.
    const char *path =
        objfile->obfd->archive != nullptr ? objfile->obfd->archive->filename : objfile->name;
    struct stat st;
    if (stat(path, &st) != 0) {
      printf_unfiltered(_("`%s' has disappeared; keeping its symbols.\n"), objfile->name);
      continue;
    }
    // The file's time to the file system's full resolution, its size and
    // its inode: a file replaced twice within a second is seen too.
    if (oxl_file_unchanged(objfile->obfd, &st))
      continue;
    printf_unfiltered(_("`%s' has changed; re-reading symbols.\n"), objfile->name);
    // From here until the discard below, an error frees this objfile and resets the symbol users
    // instead of leaving it half re-read. The error also ends the loop, so later objfiles are not
    // checked in that call.
    cleanup *old_cleanups = make_cleanup_free_objfile(objfile);
    make_cleanup(clear_symtab_users_cleanup, nullptr);

    // A copy is needed because the old handle owns this string, and both the executable and the
    // objfile are about to change handles.
    std::string name = objfile->obfd->filename;
    if (exec_oxl != nullptr && strcmp(exec_oxl->filename, name.c_str()) == 0)
      exec_file_attach(name.data(), 0);
    // The handle owns its name, freed with its last reference.
    char *own_name = xstrdup(name.c_str());
    oxl *abfd = oxl_openr(own_name, zuktarget);
    if (abfd == nullptr) {
      xfree(own_name);
      error(_("Can't open %s to read symbols."), objfile->name);
    }
    if (!oxl_check_format(abfd, oxl_object)) {
      std::string msg = oxl_errmsg(oxl_get_error());
      oxl_close(abfd);
      xfree(own_name);
      error(_("Can't read symbols from %s: %s."), objfile->name, msg.c_str());
    }
    objfile_start_reread(objfile, kvt_oxl_ref(abfd));

    // The reader is called in the same order as for a first load, but without sym_offsets, as
    // there is no new address list to apply. The flags are 0 even for the main file, so
    // sym_new_init is chosen by comparing objfiles instead.
    if (objfile->sf != nullptr) {
      if (objfile == current_program_space->symfile_object_file)
        (*objfile->sf->sym_new_init)(objfile);
      (*objfile->sf->sym_init)(objfile);
      clear_complaints(&symfile_complaints, 1, 1);
      (*objfile->sf->sym_read)(objfile, 0);
    }
    if (!objfile_has_symbols(objfile)) {
      wrap_here("");
      printf_unfiltered(_("(no debugging symbols found)\n"));
      wrap_here("");
    }
    clear_complaints(&symfile_complaints, 0, 1);
    reinit_frame_cache();

    discard_cleanups(old_cleanups);
    objfile->mtime = oxl_get_mtime(objfile->obfd);
    init_entry_point_info(objfile);
    reread_one = 1;
  }
  // Done once after the loop, however many files changed, since it resets everything that uses
  // symbols.
  if (reread_one) {
    objfiles_changed();
    clear_symtab_users(0);
  }
}

static void symbol_file_add_main_1(const char *args, int from_tty, int flags) {
  int add_flags = SYMFILE_MAINLINE | (from_tty ? SYMFILE_VERBOSE : 0);
  symbol_file_add(args, add_flags, nullptr, flags);
  reinit_frame_cache();
  set_initial_language();
}

// Tries three sources in turn: the language recorded for the main function, the extension of its
// source file, and then C. Symbols must be loaded first, or the first two have nothing to go on.
void set_initial_language(void) {
  enum language lang = language_of_main;
  if (lang == language_unknown) {
    const char *filename = find_main_filename();
    if (filename != nullptr)
      lang = deduce_language_from_filename(filename);
  }
  // C when nothing tells.
  if (lang == language_unknown)
    lang = language_c;
  set_language(lang);
  expected_language = current_language;
}

void symbol_file_add_main(char *args, int from_tty) { symbol_file_add_main_1(args, from_tty, 0); }

// Has to run whenever symbol tables have been freed or replaced, because the state reset here may
// point into them. Of ADD_FLAGS only SYMFILE_DEFER_BP_RESET counts; a caller that passes it must
// reset the breakpoints itself later.
void clear_symtab_users(int add_flags) {
  // Every user of symbol tables starts again from the symbols there are
  // now: displays name blocks, the default position a symtab.
  clear_current_source_symtab_and_line();
  clear_displays();
  if ((add_flags & SYMFILE_DEFER_BP_RESET) == 0)
    breakpoint_re_set();
  set_default_breakpoint(0, nullptr, 0, nullptr, 0);
  clear_pc_function_cache();
  // Null stands for a change of the whole set of symbols, not the arrival of one file.
  // symbol_file_add_from_oxl follows up with a second notice that names the new objfile.
  observer_notify_new_objfile(nullptr);
  innermost_block = nullptr;
  expression_context_block = nullptr;
  varobj_invalidate();
}

void symbol_file_clear(int from_tty) {
  // The question is put only when a user typed the command and there is something to lose, and it
  // names the main file if there is one. Refusing leaves through error() before anything is freed.
  if ((have_full_symbols() || have_partial_symbols()) && from_tty &&
      (current_program_space->symfile_object_file != nullptr
           ? !query(_("Discard symbol table from `%s'? "),
                    current_program_space->symfile_object_file->name)
           : !query(_("Discard symbol table? "))))
    error(_("Not confirmed."));
  free_all_objfiles();
  kvt_assert(current_program_space->symfile_object_file == NULL);
  if (from_tty)
    printf_unfiltered(_("No symbol file now.\n"));
}

void symbol_file_command(char *args, int from_tty) {
  dont_repeat();
  if (args == nullptr) {
    symbol_file_clear(from_tty);
    return;
  }
  char **argv = kvt_buildargv(args);
  cleanup *cleanups = make_cleanup_freeargv(argv);
  int flags = OBJF_USERLOADED;
  char *name = nullptr;
  // Arguments take effect as they are met, so -readnow applies only to names after it: in "a
  // -readnow b", A is read without it and B with it. Each name is loaded as the main file and
  // replaces the one before, and an error in a later argument doesn't undo an earlier load.
  for (char **p = argv; *p != nullptr; p++) {
    if (strcmp(*p, "-readnow") == 0)
      flags |= OBJF_READNOW;
    else if (**p == '-')
      error(_("unknown option `%s'"), *p);
    else {
      symbol_file_add_main_1(*p, from_tty, flags);
      name = *p;
    }
  }
  if (name == nullptr)
    error(_("no symbol file name was specified"));
  do_cleanups(cleanups);
}

void add_symbol_file_command(char *args, int from_tty) {
  dont_repeat();
  if (args == nullptr)
    error(_("add-symbol-file takes a file name and an address"));
  char **argv = kvt_buildargv(args);
  cleanup *my_cleanups = make_cleanup_freeargv(argv);
  struct sect_opt {
    const char *name;
    const char *value;
  };
  std::vector<sect_opt> sect_opts;
  sect_opts.reserve(16);
  char *filename = nullptr;
  int flags = OBJF_USERLOADED;
  // At most one of these is set. After -s the next argument is taken as a section name and the one
  // after it as an address, even if they begin with "-", because both flags are tested before
  // options are.
  int expecting_sec_name = 0, expecting_sec_addr = 0;
  for (int argcnt = 0; argv[argcnt] != nullptr; argcnt++) {
    char *arg = argv[argcnt];
    if (argcnt == 0) {
      filename = tilde_expand(arg);
      make_cleanup(xfree, filename);
    } else if (argcnt == 1) {
      // The text address, whatever it looks like.
      sect_opts.push_back({".text", arg});
    } else if (expecting_sec_name) {
      sect_opts.push_back({arg, nullptr});
      expecting_sec_name = 0;
      expecting_sec_addr = 1;
    } else if (expecting_sec_addr) {
      sect_opts.back().value = arg;
      expecting_sec_addr = 0;
    } else if (*arg == '-') {
      if (strcmp(arg, "-readnow") == 0)
        flags |= OBJF_READNOW;
      else if (strcmp(arg, "-s") == 0)
        expecting_sec_name = 1;
      // Other options of older versions (-mapped) mean nothing now.
    } else {
      error(_("USAGE: add-symbol-file <filename> <textaddress> [-mapped] [-readnow] [-s <secname> <addr>]*"));
    }
  }
  // The text address is the first pair stored, so an empty list means that only a file name was
  // given.
  if (sect_opts.empty())
    error(_("The address where %s has been loaded is missing"), filename);

  printf_unfiltered(_("add symbol table from file \"%s\" at\n"), filename);
  section_addr_info *section_addrs = alloc_section_addr_info(sect_opts.size());
  make_cleanup(free_section_addr_info_cleanup, section_addrs);
  int sec_num = 0;
  kvtarch *arch = get_current_arch();
  for (const sect_opt &opt : sect_opts) {
    if (opt.value == nullptr)
      continue;
    // Addresses are evaluated as expressions in the current language, so arithmetic and known
    // symbols work as well as plain numbers. The list and the file name are already held by
    // cleanups, so an error in an expression frees them.
    CORE_ADDR addr = static_cast<CORE_ADDR>(parse_and_eval_long(opt.value));
    section_addrs->other[sec_num].name = xstrdup(opt.name);
    section_addrs->other[sec_num].addr = addr;
    printf_unfiltered("\t%s_addr = %s\n", opt.name, paddress(kvtarch_addr_bit(arch), addr));
    sec_num++;
  }
  if (from_tty && !query("%s", ""))
    error(_("Not confirmed."));
  symbol_file_add(filename, from_tty ? SYMFILE_VERBOSE : 0, section_addrs, flags);
  reinit_frame_cache();
  do_cleanups(my_cleanups);
}

// ------------------------------------------------------------ symtabs

int currently_reading_symtab;

static void decrement_reading_symtab(void *) { currently_reading_symtab--; }

// Calls may nest, which is why this is a count and not a flag. The caller must run the returned
// cleanup when its reading is over; an error during the reading runs it as well, so the count
// can't stay raised.
cleanup *increment_reading_symtab(void) {
  ++currently_reading_symtab;
  return make_cleanup(decrement_reading_symtab, nullptr);
}

// The symtab lives in the objfile's pool and goes with it. It is put at the head of the objfile's
// list, so the newest comes first. A null file name is stored as an empty one, which leaves the
// language unknown.
symtab *allocate_symtab(const char *filename, objfile *objfile) {
  symtab *s = static_cast<symtab *>(objfile_pool_alloc(objfile, sizeof(symtab)));
  memset(s, 0, sizeof(symtab));
  if (filename == nullptr)
    filename = "";
  // The length includes the terminator, so the cached bytes form a complete string. Equal names
  // share one copy in the cache, and therefore the stored name must not be modified.
  s->filename = static_cast<const char *>(
      bcache(filename, static_cast<int>(strlen(filename)) + 1, objfile->filename_cache));
  s->fullname = nullptr;
  s->language = deduce_language_from_filename(filename);
  s->debugformat = "unknown";
  s->objfile = objfile;
  s->next = objfile->symtabs;
  objfile->symtabs = s;
  return s;
}

// ------------------------------------------------------------ languages of file names

namespace {

struct filename_language {
  std::string ext;
  enum language lang;
};

std::vector<filename_language> filename_language_table;

// An empty table is the sign that the built-in entries are still to be added. Deduction, the set
// command and the listing call this first, so the table is filled on first use and later calls do
// nothing.
void init_filename_language_table(void) {
  if (!filename_language_table.empty())
    return;
  static const struct {
    const char *ext;
    enum language lang;
  } builtin[] = {
      {".c", language_c},         {".d", language_d},         {".C", language_cplus},
      {".cc", language_cplus},    {".cp", language_cplus},    {".pqz", language_cplus},
      {".cxx", language_cplus},   {".c++", language_cplus},   {".java", language_java},
      {".class", language_java},  {".m", language_objc},      {".f", language_fortran},
      {".F", language_fortran},   {".for", language_fortran}, {".FOR", language_fortran},
      {".ftn", language_fortran}, {".FTN", language_fortran}, {".fpp", language_fortran},
      {".FPP", language_fortran}, {".f90", language_fortran}, {".F90", language_fortran},
      {".f95", language_fortran}, {".F95", language_fortran}, {".f03", language_fortran},
      {".F03", language_fortran}, {".f08", language_fortran}, {".F08", language_fortran},
      {".s", language_asm},       {".sx", language_asm},      {".S", language_asm},
      {".pas", language_pascal},  {".p", language_pascal},    {".pp", language_pascal},
      {".adb", language_ada},     {".ads", language_ada},     {".a", language_ada},
      {".ada", language_ada},     {".dg", language_ada},
  };
  for (const auto &e : builtin)
    add_filename_language(e.ext, e.lang);
}

} // namespace

// Appends without looking for an existing entry. Since deduction stops at the first match, a
// second entry for the same extension would have no effect; set_ext_lang_command therefore changes
// an existing entry in place and comes here only for a new extension.
void add_filename_language(const char *ext, enum language lang) {
  filename_language_table.push_back(filename_language{ext, lang});
}

// Looks at the text from the last dot on, and case counts: "a.b.c" is C by its ".c", while "x.C"
// is C++. For "/src.d/main" that text is ".d/main", which matches no built-in entry, so a dot in a
// directory name does no harm there.
enum language deduce_language_from_filename(const char *filename) {
  if (filename == nullptr)
    return language_unknown;
  const char *cp = strrchr(filename, '.');
  if (cp == nullptr)
    return language_unknown;
  init_filename_language_table();
  for (const filename_language &e : filename_language_table)
    if (e.ext == cp)
      return e.lang;
  return language_unknown;
}

// ------------------------------------------------------------ settings

namespace {

int symbol_reloading;
char *ext_args;

void show_symbol_reloading(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Dynamic symbol table reloading multiple times in one run is %s.\n"),
                   value);
}

void show_ext_args(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Mapping between filename extension and source language is \"%s\".\n"),
                   value);
}

void show_debug_file_directory(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("The directory where separate debug symbols are searched for is \"%s\".\n"),
                   value);
}

// Runs after the setting has been stored, so it reads ext_args instead of its own arguments. For
// ".foo bar" the extension is ".foo" and the language name starts at "bar". Both parts are checked
// before the table is touched, so a malformed setting doesn't alter the mapping.
void set_ext_lang_command(char *, int, cmd_list_element *) {
  const char *args = ext_args != nullptr ? ext_args : "";
  if (*args != '.')
    error(_("'%s': Filename extension must begin with '.'"), args);
  const char *cp = args;
  while (*cp != '\0' && !isspace(static_cast<unsigned char>(*cp)))
    cp++;
  std::string ext(args, cp);
  while (*cp != '\0' && isspace(static_cast<unsigned char>(*cp)))
    cp++;
  if (*cp == '\0')
    error(_("'%s': two arguments required -- filename extension and language"), args);
  enum language lang = language_enum(cp);
  init_filename_language_table();
  for (filename_language &entry : filename_language_table)
    if (entry.ext == ext) {
      entry.lang = lang;
      return;
    }
  add_filename_language(ext.c_str(), lang);
}

void info_ext_lang_command(char *, int) {
  init_filename_language_table();
  printf_filtered(_("Filename extensions and the languages they represent:"));
  printf_filtered("\n\n");
  for (const filename_language &entry : filename_language_table)
    printf_filtered("\t%s\t- %s\n", entry.ext.c_str(), language_str(entry.lang));
}

} // namespace

void _initialize_symfile(void) {
  // default_symfile_relocate looks its symbol table up under this key, so the key has to be
  // registered before any section is relocated.
  relocation_symbols_key = register_objfile_data();
  cmd_list_element *c =
      add_cmd("symbol-file", class_files, symbol_file_command,
              _("Load symbol table from executable file FILE.\nThe `file' command can also load "
                "symbol tables, as well as setting the file\nto execute."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_cmd("add-symbol-file", class_files, add_symbol_file_command,
              _("Load symbols from FILE, assuming FILE has been dynamically loaded.\nUsage: "
                "add-symbol-file FILE ADDR [-s <SECT> <SECT_ADDR> -s <SECT> <SECT_ADDR> ...]\n"
                "ADDR is the starting address of the file's text.\nThe optional arguments are "
                "section-name section-address pairs and\nshould be specified if the data and bss "
                "segments are not contiguous\nwith the text.  SECT is a section name to be "
                "loaded at SECT_ADDR."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);

  add_setshow_boolean_cmd("symbol-reloading", class_support, &symbol_reloading,
                          _("Set dynamic symbol table reloading multiple times in one run."),
                          _("Show dynamic symbol table reloading multiple times in one run."),
                          nullptr, nullptr, show_symbol_reloading, &setlist, &showlist);
  add_setshow_string_noescape_cmd("extension-language", class_files, &ext_args,
                                  _("Set mapping between filename extension and source language."),
                                  _("Show mapping between filename extension and source language."),
                                  _("Usage: set extension-language .foo bar"), set_ext_lang_command,
                                  show_ext_args, &setlist, &showlist);
  add_info("extensions", info_ext_lang_command,
           _("All filename extensions associated with a source language."));
  add_setshow_optional_filename_cmd(
      "debug-file-directory", class_support, &debug_file_directory,
      _("Set the directories where separate debug symbols are searched for."),
      _("Show the directories where separate debug symbols are searched for."),
      _("Separate debug symbols are first searched for in the same\ndirectory as the binary, "
        "then in the `.debug' subdirectory,\nand lastly at the path of the directory of the "
        "binary with\neach global debug-file-directory component prepended."),
      nullptr, show_debug_file_directory, &setlist, &showlist);
}
