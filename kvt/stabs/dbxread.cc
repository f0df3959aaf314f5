// Stab tables: reading the 12-byte records and their strings, the entry
// points that set a table up (ELF ".stab" sections, named sections, the
// a.out reader record), the minimal symbols of non-debugging stabs, and the
// quick scan that makes one partial symbol table per source file.
#include "kvt/stabs/stabs.h"
#include "libmerrow/filenames.h"
#include "kvt/stabs/stabsread.h"

#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-support.h"
#include "kvt/format.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "oxl/cursor.h"

// Reads stab tables in two passes. An entry point fills the object file's stabs state and calls
// read_stab_section, which loads strings and records and scans them into one partial symtab per
// source file plus minimal symbols. Later dbx_psymtab_to_symtab loads the records again and
// replays the slice of one unit, after its dependencies, through process_one_symbol. Both passes
// share module-level state (the current stab number, the string base, the record buffer), so it
// must be set up before a record is read and one table handled at a time. The records are dropped
// after each pass, while the strings stay in the object file's pool.
int *this_object_header_files;
// Entries in use. Each entry is an index into the object file's header_files, appended when an
// N_BINCL or N_EXCL stab is processed.
int n_this_object_header_files;
int n_allocated_this_object_header_files;

namespace {

// ---- Module state: one table is read at a time ----

// The stabs of the table being read, whole (relocated for an object file).
std::vector<uint8_t> stabs_data;
// The file whose byte order read_record follows; both passes set it before their first record.
oxl *symfile_oxl;
// Bytes per stab. read_record divides by it, so it must be set, and not zero, before a record is
// read.
int symbol_size;
int symbol_table_offset;
int string_table_offset;
// Where the current unit's strings begin in the whole string table. The string offset of a stab
// counts from here, not from the start of the table.
unsigned int file_string_table_offset;
unsigned int next_file_string_table_offset;
// The string table of the object file being read and its size.
char *stringtab_global;
// Does not count the extra NUL that read_string_table puts after the strings.
int stringtab_size;
// Starts at the highest address and is lowered by record_minimal_symbol; the scan uses it to work
// out where the last unit ends.
CORE_ADDR lowest_text_address;
int symfile_relocatable;
// Nonzero when line and block addresses count from the start of their function; zero when blocks
// count from the start of the source file and lines from the text offset.
int block_address_function_relative;
// The number of stabs in the table (the one being read is the builder's
// symnum).
int symcount;

// Kept from one scan to the next.
int prev_so_symnum = -10;
// The first stab of a run of adjacent N_SO stabs, so that a unit's slice takes in the directory
// stab before its file name.
int first_so_symnum;
// Heap copy of the directory from an N_SO stab, held until the file name after it starts a unit
// that takes it over.
char *dirname_nso;

// Set by a line stab; it keeps end_psymtab from discarding a unit that has lines but no symbols.
int has_line_numbers;
// Points at the whole stab string, descriptor included, so users must cut it at the ':'.
const char *last_function_name;
enum language psymtab_language = language_unknown;

// One N_BINCL met during the scan, and the unit that contains it. A later N_EXCL of the same name
// and instance makes its own unit depend on that one.
struct header_file_location {
  const char *name;
  int instance;
  partial_symtab *pst;
};
std::vector<header_file_location> bincl_list;

// Nonzero where the architecture says that N_SO and N_FUN stabs may hold 0 instead of an address.
// Unit bounds and function addresses are then worked out from minimal symbols.
int sofun_address_maybe_missing(objfile *objfile) {
  return kvtarch_sofun_address_maybe_missing(get_objfile_arch(objfile));
}

// A negative index means that the section was not found. Stopping here keeps it from being used as
// an index into the offsets.
int sect_index(objfile *objfile, int index, const char *what) {
  if (index < 0)
    internal_error(__FILE__, __LINE__, "%s", what);
  (void)objfile;
  return index;
}
CORE_ADDR text_offset(objfile *objfile, const CORE_ADDR *offsets) {
  return offsets[sect_index(objfile, objfile->sect_index_text, _("sect_index_text not initialized"))];
}
// The data offset of the 'S' and 'G' descriptors: data, else bss, else
// read-only data.
int data_sect_index(objfile *objfile) {
  if (objfile->sect_index_data >= 0)
    return objfile->sect_index_data;
  if (objfile->sect_index_bss >= 0)
    return objfile->sect_index_bss;
  return sect_index(objfile, objfile->sect_index_rodata, _("sect_index_rodata not initialized"));
}

// One stab record, decoded.
struct stab_record {
  unsigned int strx;
  unsigned char type;
  unsigned short desc;
  CORE_ADDR value;
};

bool big_endian_file(oxl *abfd) { return abfd->target != nullptr && abfd->target->header_byteorder == OXL_ENDIAN_BIG; }

// Record INDEX starts at INDEX times the record size: record 3 at byte 36. The layout is a 4-byte
// string offset, a type byte, a byte that is skipped, a 2-byte descriptor and a 4-byte value, in
// the file's byte order.
stab_record read_record(int index) {
  stab_record r{};
  size_t at = static_cast<size_t>(index) * static_cast<size_t>(symbol_size);
  // The division undoes the multiplication and so catches a product that wrapped round. A negative
  // index becomes a huge one in the cast and fails here too.
  if (at + 12 > stabs_data.size() || at / static_cast<size_t>(symbol_size) != static_cast<size_t>(index))
    error(_("Premature end of file reading symbol table"));
  oxl_cursor c(stabs_data.data() + at, 12, big_endian_file(symfile_oxl));
  r.strx = c.u32();
  r.type = c.u8();
  c.u8();
  r.desc = c.u16();
  r.value = static_cast<CORE_ADDR>(c.u32());
  return r;
}

// The string of a stab: at its offset within the current unit's strings.
const char *namestring_of(const stab_record &r, objfile *objfile) {
  unsigned int at = r.strx + file_string_table_offset;
  // The sum is unsigned, so a result smaller than one of its terms means that it wrapped. The
  // placeholder returned has no ':' in it, and the scan therefore passes it over where it expects
  // a symbol.
  if (at < r.strx || at >= static_cast<unsigned int>(stringtab_size) || stringtab_global == nullptr) {
    complaint(&symfile_complaints, _("bad string table offset in symbol %d"), symnum);
    return "<bad string table offset>";
  }
  (void)objfile;
  return stringtab_global + at;
}

// How far a text, data or bss minimal symbol moves with its section.
CORE_ADDR section_offset_of(int type, objfile *objfile, const CORE_ADDR *offsets) {
  switch (type) {
  case N_TEXT | N_EXT:
  case N_NBTEXT | N_EXT:
    return text_offset(objfile, offsets);
  case N_DATA:
  case N_DATA | N_EXT:
  case N_NBDATA | N_EXT:
    return offsets[sect_index(objfile, objfile->sect_index_data, _("sect_index_data not initialized"))];
  default:
    return offsets[sect_index(objfile, objfile->sect_index_bss, _("Section index is uninitialized"))];
  }
}

// Takes an unused pointer because it is run as a cleanup. Clearing alone would keep the capacity,
// and the table can be large.
void free_stabs_data(void *) {
  stabs_data.clear();
  stabs_data.shrink_to_fit();
}

// The stab section's contents into stabs_data: relocated for an object
// file, else as they stand in the file.
void load_stabs_data(objfile *objfile, oxl_section *sect);

// The stabs of a COFF file may span several sections: the first loaded as
// any other, the others after it.
void load_all_stabs_data(objfile *objfile, stabs_objfile_state *st) {
  load_stabs_data(objfile, st->stab_section);
  for (int i = 0; i < st->n_more_stab_sections; i++) {
    oxl_section *sect = st->more_stab_sections[i];
    std::vector<uint8_t> first;
    // load_stabs_data overwrites stabs_data, so what has been gathered is moved aside first, the
    // new section appended to it, and the whole moved back.
    first.swap(stabs_data);
    load_stabs_data(objfile, sect);
    // Whole records only, as the symbol count has it.
    stabs_data.resize(stabs_data.size() / 12 * 12);
    first.insert(first.end(), stabs_data.begin(), stabs_data.end());
    first.swap(stabs_data);
  }
}

void load_stabs_data(objfile *objfile, oxl_section *sect) {
  oxl *abfd = objfile->obfd;
  // The size comes from the file's own headers. Comparing it with the file's size first keeps a
  // damaged header from causing a huge allocation.
  if (sect->size > static_cast<oxl_size_type>(oxl_get_size(abfd)))
    error(_("Premature end of file reading symbol table"));
  stabs_data.assign(static_cast<size_t>(sect->size), 0);
  // An empty section has nothing to read, nor to relocate (its
  // relocations, if any, lie outside it).
  if (stabs_data.empty())
    return;
  if ((abfd->flags & HAS_RELOCS) != 0 && (sect->flags & SEC_RELOC) != 0 && objfile->sf != nullptr &&
      objfile->sf->sym_relocate != nullptr) {
    // The result may be the buffer passed in, a separate heap block, which is copied and freed
    // here, or null. Null falls through to the plain read below.
    uint8_t *r = objfile->sf->sym_relocate(objfile, sect, stabs_data.data());
    if (r != nullptr) {
      if (r != stabs_data.data()) {
        memcpy(stabs_data.data(), r, stabs_data.size());
        free(r);
      }
      return;
    }
  }
  if (!oxl_get_section_contents(abfd, sect, stabs_data.data(), 0, sect->size))
    perror_with_name(objfile->name);
}

// The string table: SIZE bytes at file position POS, and a NUL after them.
void read_string_table(objfile *objfile, stabs_objfile_state *st, file_ptr pos, unsigned int size) {
  oxl *abfd = objfile->obfd;
  file_ptr file_size = oxl_get_size(abfd);
  // The upper limit keeps the size within an int, and keeps the size + 1 allocated below from
  // wrapping.
  if (static_cast<file_ptr>(size) > file_size || size > 0x7fffffffu)
    error(_("ridiculous string table size: %d bytes"), static_cast<int>(size));
  st->stringtab_size = static_cast<int>(size);
  // Pool memory lasts as long as the object file, which matters because include names and the
  // current function name are pointers into this table, not copies.
  st->stringtab = static_cast<char *>(objfile_pool_alloc(objfile, size + 1));
  OBJSTAT(objfile, sz_strtab) += static_cast<int>(size) + 1;
  st->stringtab[size] = '\0';
  // The test is a subtraction because POS plus SIZE could overflow. With a file of 1000 bytes and
  // a table of 200, the last valid position is 800.
  if (pos < 0 || pos > file_size - static_cast<file_ptr>(size) || oxl_seek(abfd, pos, SEEK_SET) != 0 ||
      oxl_bread(st->stringtab, size, abfd) != static_cast<file_ptr>(size))
    perror_with_name(objfile->name);
}

void reset_for_new_table(void);

// The common end of the entries: the table of STABSECT with its strings
// at STR_POS, scanned.
void read_stab_section(objfile *objfile, stabs_objfile_state *st, oxl_section *stabsect,
                       file_ptr str_pos, unsigned int str_size) {
  st->symbol_size = 12;
  oxl_size_type records = stabsect->size / 12;
  // Each section is rounded down to whole records before adding: sections of 24 and 30 bytes count
  // as 2 + 2 stabs, not 54 / 12.
  for (int i = 0; i < st->n_more_stab_sections; i++)
    records += st->more_stab_sections[i]->size / 12;
  st->symcount = static_cast<int>(records);
  st->symtab_offset = stabsect->file_position;
  st->stab_section = stabsect;
  read_string_table(objfile, st, str_pos, str_size);
  reset_for_new_table();
  // Registered before the load, so that an error in the load or in the scan still releases the
  // records.
  cleanup *back_to = make_cleanup(free_stabs_data, nullptr);
  load_all_stabs_data(objfile, st);
  dbx_symfile_read(objfile, 0);
  do_cleanups(back_to);
}

void reset_for_new_table(void) {
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();
  // Lets the scan treat an N_UNDF stab whose string offset is 1 as a unit header that moves the
  // string base.
  processing_acc_compilation = 1;
}

} // namespace

// ---- The object file's state ----

stabs_objfile_state *dbx_objfile_state(objfile *objfile) {
  return static_cast<stabs_objfile_state *>(objfile->deprecated_sym_private);
}

// The first call makes zeroed state and later calls return the same one, so repeated set-up for
// one object file keeps its header files. dbx_symfile_finish frees it.
stabs_objfile_state *dbx_objfile_state_alloc(objfile *objfile) {
  if (objfile->deprecated_sym_private == nullptr)
    objfile->deprecated_sym_private = xcalloc(1, sizeof(stabs_objfile_state));
  return dbx_objfile_state(objfile);
}

void init_header_files(void) {
  // A second set-up without a free in between drops the old array.
  xfree(this_object_header_files);
  n_this_object_header_files = 0;
  // The array grows by doubling, so the capacity must not be zero when a header file is added.
  n_allocated_this_object_header_files = 10;
  this_object_header_files = static_cast<int *>(xmalloc(10 * sizeof(int)));
}

void free_header_files(void) {
  xfree(this_object_header_files);
  // Cleared so that the xfree in a later init_header_files does not release the same array twice.
  this_object_header_files = nullptr;
  n_allocated_this_object_header_files = 0;
}

void dbx_new_init(objfile *) {
  stabsread_new_init();
  buildsym_new_init();
  init_header_files();
}

void free_elf_stab_section_info(stabs_objfile_state *st) {
  for (elf_stab_section_info *p = st->stab_section_info; p != nullptr;) {
    // Read before the entry is freed, as the link lives inside the entry.
    elf_stab_section_info *next = p->next;
    xfree(p->sections);
    xfree(p);
    p = next;
  }
  st->stab_section_info = nullptr;
}

// Gives a unit its own section offsets, found by base name among the entries recorded for the
// object file. Without a matching entry the unit keeps the offsets it has.
void elfstab_offset_sections(objfile *objfile, partial_symtab *pst) {
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  if (st == nullptr || pst->filename == nullptr)
    return;
  const char *filename = lbasename(pst->filename);
  elf_stab_section_info *maybe = nullptr, *questionable = nullptr;
  for (elf_stab_section_info *p = st->stab_section_info; p != nullptr; p = p->next)
    if (p->filename != nullptr && strcmp(filename, p->filename) == 0) {
      // Several units may share a base name, so the first entry not yet used is taken. With two
      // entries for "util.c", the first two units get one each; a third gets the last entry again,
      // with a complaint.
      if (p->found == 0) {
        maybe = p;
        break;
      }
      questionable = p;
    }
  if (maybe == nullptr && questionable != nullptr) {
    complaint(&symfile_complaints, _("elf/stab section information questionable for %s"), filename);
    maybe = questionable;
  }
  if (maybe == nullptr) {
    // An object file with no section entries at all is an ordinary case and draws no complaint.
    if (st->stab_section_info != nullptr)
      complaint(&symfile_complaints, _("elf/stab section information missing for %s"), filename);
    return;
  }
  // Marks the entry as used, so that the next unit of this base name moves on to the following
  // one.
  maybe->found++;
  int n = objfile->num_sections;
  CORE_ADDR *offsets = static_cast<CORE_ADDR *>(objfile_pool_alloc(objfile, sizeof(CORE_ADDR) * (n > 0 ? n : 1)));
  // A section the file named no address for keeps the object file's
  // offset.
  for (int i = 0; i < n; i++)
    offsets[i] = i < maybe->num_sections && maybe->sections[i] != 0 ? maybe->sections[i]
                                                                    : objfile->section_offsets[i];
  // Replaces the offsets of this unit alone; the object file's own array is left as it was.
  pst->section_offsets = offsets;
}

// Frees the heap parts of the state. The string table is not freed here because it belongs to the
// object file's pool.
void dbx_symfile_finish(objfile *objfile) {
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  if (st != nullptr) {
    free_elf_stab_section_info(st);
    for (int i = 0; i < st->n_header_files; i++) {
      xfree(st->header_files[i].name);
      xfree(st->header_files[i].vector);
    }
    xfree(st->header_files);
    xfree(st->more_stab_sections);
    xfree(st);
    objfile->deprecated_sym_private = nullptr;
  }
  free_header_files();
}

char *dbx_next_symbol_text(objfile *objfile) {
  // At the end of the table a continuation yields an empty string instead of a read past the last
  // record.
  if (symnum + 1 >= symcount)
    return const_cast<char *>("");
  // Moving the shared stab number is what consumes the continuation: the loops of both passes go
  // on from symnum, so they do not see this stab again as one of its own.
  symnum++;
  stab_record r = read_record(symnum);
  OBJSTAT(objfile, n_stabs)++;
  return const_cast<char *>(namestring_of(r, objfile));
}

// ---- Minimal symbols ----

void unhandled_stab_descriptor(char descriptor) {
  // These pass in silence. A digit, '(' or '-' begins a type number, as in "i:1" or "i:(0,1)",
  // which is a local variable without a descriptor letter.
  switch (descriptor) {
  case 'V':
  case '(':
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
  case '-':
  case '#':
  case ':':
    return;
  default:
    complaint(&symfile_complaints, _("unknown symbol descriptor `%c'"), descriptor);
  }
}

// Turns the stab type into a minimal symbol kind, where N_EXT generally separates the global kinds
// from the file-local ones, then records it with the matching section. The object file's stabs
// state must exist, since the section pointers come from it.
void record_minimal_symbol(const char *name, CORE_ADDR address, int type, objfile *objfile) {
  minimal_symbol_type ms_type;
  switch (type) {
  case N_TEXT | N_EXT: ms_type = mst_text; break;
  case N_DATA | N_EXT:
  case N_SETV | N_EXT: ms_type = mst_data; break;
  case N_BSS | N_EXT: ms_type = mst_bss; break;
  case N_ABS | N_EXT: ms_type = mst_abs; break;
  case N_SETV: ms_type = mst_file_data; break;
  case N_TEXT:
  case N_NBTEXT:
  case N_FN:
  case N_FN_SEQ: ms_type = mst_file_text; break;
  case N_DATA: {
    ms_type = mst_file_data;
    // Names the run-time looks for keep their global kind.
    const char *tempstring = name;
    if (strcmp("__DYNAMIC", name) == 0)
      ms_type = mst_data;
    else {
      // The target's leading character, often '_', is not part of the name and would hide a vtable
      // name from the test below.
      if (tempstring[0] != '\0' && tempstring[0] == objfile->obfd->target->symbol_leading_char)
        ++tempstring;
      if (is_vtable_name(tempstring))
        ms_type = mst_data;
    }
    break;
  }
  case N_BSS: ms_type = mst_file_bss; break;
  default: ms_type = mst_unknown; break;
  }
  // The section follows from the kind; absolute and unknown ones have none.
  int section = -1;
  oxl_section *oxl_sect = nullptr;
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  switch (ms_type) {
  case mst_text:
  case mst_file_text:
    section = objfile->sect_index_text;
    oxl_sect = st->text_section;
    break;
  case mst_data:
  case mst_file_data:
    section = objfile->sect_index_data;
    oxl_sect = st->data_section;
    break;
  case mst_bss:
  case mst_file_bss:
    section = objfile->sect_index_bss;
    oxl_sect = st->bss_section;
    break;
  default: break;
  }
  // Tracks the lowest text address for read_dbx_symtab, which adds the text size to it to end the
  // last unit.
  if ((ms_type == mst_file_text || ms_type == mst_text) && address < lowest_text_address)
    lowest_text_address = address;
  prim_record_minimal_symbol_and_info(name, address, ms_type, section, oxl_sect, objfile);
}

// ---- Entry points ----

void elfstab_build_psymtabs(objfile *objfile, oxl_section *stabsect, file_ptr stabstroffset,
                            unsigned int stabstrsize) {
  oxl *sym_oxl = objfile->obfd;
  stabs_objfile_state *st = dbx_objfile_state_alloc(objfile);

  // The text range caps the last unit.
  oxl_vma lo = 0, hi = 0;
  // Needed because 0 is a possible section address, so LO and HI cannot show by themselves whether
  // a code section has been seen.
  bool any = false;
  for (oxl_section *s = sym_oxl->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_CODE) == 0)
      continue;
    // The range spans gaps too: code at 0x1000 of size 0x200 and at 0x3000 of size 0x100 gives
    // address 0x1000 and size 0x2100.
    if (!any || s->vma < lo)
      lo = s->vma;
    if (!any || s->vma + s->size > hi)
      hi = s->vma + s->size;
    any = true;
  }
  if (!any)
    error(_("Can't find any code sections in symbol file"));
  st->text_addr = static_cast<CORE_ADDR>(lo);
  st->text_size = static_cast<int>(hi - lo);
  st->text_section = oxl_get_section_by_name(sym_oxl, ".text");
  st->data_section = oxl_get_section_by_name(sym_oxl, ".data");
  st->bss_section = oxl_get_section_by_name(sym_oxl, ".bss");

  read_stab_section(objfile, st, stabsect, stabstroffset, stabstrsize);
  // Only start_psymtab, during the scan, looks at these entries. After an error dbx_symfile_finish
  // frees them instead.
  free_elf_stab_section_info(st);
}

void coffstab_build_psymtabs(objfile *objfile, CORE_ADDR textaddr, unsigned int textsize,
                             const std::vector<oxl_section *> &stabsects, file_ptr stabstroffset,
                             unsigned int stabstrsize) {
  oxl *sym_oxl = objfile->obfd;
  stabs_objfile_state *st = dbx_objfile_state_alloc(objfile);
  st->text_addr = textaddr;
  st->text_size = static_cast<int>(textsize);
  st->text_section = oxl_get_section_by_name(sym_oxl, ".text");
  st->data_section = oxl_get_section_by_name(sym_oxl, ".data");
  st->bss_section = oxl_get_section_by_name(sym_oxl, ".bss");
  // A second call for the same object file would otherwise leak the earlier array, or count its
  // sections again.
  xfree(st->more_stab_sections);
  st->more_stab_sections = nullptr;
  st->n_more_stab_sections = 0;
  // The first section is taken without a test, so the list must not be empty.
  oxl_size_type total = stabsects[0]->size / 12 * 12;
  if (stabsects.size() > 1) {
    st->n_more_stab_sections = static_cast<int>(stabsects.size() - 1);
    st->more_stab_sections = static_cast<oxl_section **>(
        xcalloc(stabsects.size() - 1, sizeof(oxl_section *)));
    for (size_t i = 1; i < stabsects.size(); i++) {
      st->more_stab_sections[i - 1] = stabsects[i];
      total += stabsects[i]->size / 12 * 12;
    }
  }
  // load_stabs_data compares single sections with the file's size. Sections that each pass could
  // still add up to more than the file holds, so the sum is tested before loading.
  if (total > static_cast<oxl_size_type>(oxl_get_size(sym_oxl)))
    error(_("Premature end of file reading symbol table"));
  read_stab_section(objfile, st, stabsects[0], stabstroffset, stabstrsize);
}

void stabsect_build_psymtabs(objfile *objfile, const char *stab_name, const char *stabstr_name,
                             const char *text_name) {
  oxl *sym_oxl = objfile->obfd;
  oxl_section *stabsect = oxl_get_section_by_name(sym_oxl, stab_name);
  // A file without this stab section simply has nothing to read. Stabs without their strings are
  // an error, since the names could not be resolved.
  if (stabsect == nullptr)
    return;
  oxl_section *stabstrsect = oxl_get_section_by_name(sym_oxl, stabstr_name);
  if (stabstrsect == nullptr)
    error(_("stabsect_build_psymtabs:  Found stabs (%s), but not string section (%s)"), stab_name,
          stabstr_name);
  stabs_objfile_state *st = dbx_objfile_state_alloc(objfile);
  st->text_section = oxl_get_section_by_name(sym_oxl, text_name);
  if (st->text_section == nullptr)
    error(_("Can't find %s section in symbol file"), text_name);
  st->text_addr = static_cast<CORE_ADDR>(st->text_section->vma);
  st->text_size = static_cast<int>(st->text_section->size);
  st->data_section = oxl_get_section_by_name(sym_oxl, ".data");
  st->bss_section = oxl_get_section_by_name(sym_oxl, ".bss");
  // Tested before the cast in the call below, which would cut a size of more than 32 bits down to
  // a smaller, plausible one.
  if (stabstrsect->size > static_cast<oxl_size_type>(oxl_get_size(sym_oxl)))
    error(_("ridiculous string table size: %d bytes"), static_cast<int>(stabstrsect->size));
  read_stab_section(objfile, st, stabsect, stabstrsect->file_position,
                    static_cast<unsigned int>(stabstrsect->size));
}

// Scans the table prepared by read_stab_section. The state must already hold the symbol size, the
// stab count and the strings, and the records must be loaded.
void dbx_symfile_read(objfile *objfile, int) {
  oxl *sym_oxl = objfile->obfd;
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  symfile_oxl = sym_oxl;
  symfile_relocatable = (sym_oxl->flags & HAS_RELOCS) != 0;
  const char *name = sym_oxl->target != nullptr ? sym_oxl->target->name : "";
  // Decided by the start of the target's name: "elf32-i386" makes block addresses relative to the
  // function, while "a.out-i386" leaves them relative to the source file.
  block_address_function_relative =
      strncmp(name, "elf", 3) == 0 || strncmp(name, "som", 3) == 0 ||
      strncmp(name, "coff", 4) == 0 || strncmp(name, "pe", 2) == 0 ||
      strncmp(name, "epoc-pe", 7) == 0 || strncmp(name, "nlm", 3) == 0;
  // Partial symbols already put there by another table are kept; the lists are set up only when
  // both are empty.
  if (objfile->global_psymbols.size == 0 && objfile->static_psymbols.size == 0)
    init_psymbol_list(objfile, st->symcount);
  symbol_size = st->symbol_size;
  symbol_table_offset = static_cast<int>(st->symtab_offset);

  free_pending_blocks();
  cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
  // Collection must be open before the scan records its first minimal symbol. The discard
  // registered next drops a half-made collection if the scan fails; on success the symbols are
  // installed before the cleanups run.
  init_minimal_symbol_collection();
  make_cleanup_discard_minimal_symbols();
  read_dbx_symtab(objfile);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

// ---- The partial-symbol scan ----

namespace {

// The name is not copied. It points into the string table, which outlives the list.
void add_bincl_to_list(partial_symtab *pst, const char *name, int instance) {
  bincl_list.push_back({name, instance, pst});
}

// Name and instance must both agree, because one header can be included with different contents.
// No match gives null, and the scan then records no dependency.
partial_symtab *find_corresponding_bincl_psymtab(const char *name, int instance) {
  for (const header_file_location &b : bincl_list)
    if (b.instance == instance && strcmp(name, b.name) == 0)
      return b.pst;
  complaint(&symfile_complaints, _("\"repeated\" header file %s not previously seen, at symtab pos %d"),
            name, symnum);
  return nullptr;
}

partial_symtab *start_psymtab(objfile *objfile, const char *filename, CORE_ADDR textlow, int ldsymoff) {
  // The current ends of the two symbol lists mark where this unit's symbols begin. end_psymtab
  // subtracts these marks to count them, so units must be opened and closed one at a time.
  partial_symtab *result =
      start_psymtab_common(objfile, objfile->section_offsets, filename, textlow,
                           objfile->global_psymbols.next, objfile->static_psymbols.next);
  stabs_psymtab_extent *ext =
      static_cast<stabs_psymtab_extent *>(objfile_pool_alloc(objfile, sizeof(stabs_psymtab_extent)));
  memset(ext, 0, sizeof *ext);
  // A byte offset into the stabs, not a stab number: stab 40 is stored as 480. The length stays 0
  // until end_psymtab sets it.
  ext->ldsymoff = ldsymoff;
  ext->symbol_size = symbol_size;
  ext->symbol_offset = symbol_table_offset;
  ext->string_offset = string_table_offset;
  // The string base is worked out from headers met in order during the scan. Expansion starts in
  // the middle of the table and could not find it again, so it is saved here.
  ext->file_string_offset = static_cast<int>(file_string_table_offset);
  result->read_symtab_private = ext;
  result->read_symtab = dbx_psymtab_to_symtab;
  if (objfile->obfd->target != nullptr && objfile->obfd->target->flavour == oxl_target_elf_flavour)
    elfstab_offset_sections(objfile, result);
  psymtab_language = deduce_language_from_filename(filename);
  return result;
}

// Language of an included file: known languages replace the unit's,
// except that C headers leave a C++ unit C++.
void include_language(const char *name) {
  enum language tmp = deduce_language_from_filename(name);
  if (tmp != language_unknown && (tmp != language_c || psymtab_language != language_cplus))
    psymtab_language = tmp;
}

} // namespace

// Adds a constant to the static list for each enumerator, if the type is an enumeration. For
// "(0,5)=eRED:0,GREEN:1,;" the type number is skipped, 'e' accepted, RED and GREEN added, and ';'
// ends the list. Another type returns at the 'e' test.
void add_stab_enumerators(const char *p, objfile *objfile, enum language language, char **next_text) {
  // Past the type number and any '=' chains.
  while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=')
    p++;
  if (*p++ != 'e')
    return;
  // A leading '-' part (the enumeration's size) is skipped.
  if (*p == '-') {
    while (*p != '\0' && *p != ':')
      p++;
    if (*p == ':')
      p++;
  }
  while (*p != '\0' && *p != ';' && *p != ',') {
    // A string ending in '\' or '?' continues in the next stab.
    if (*p == '\\' || (*p == '?' && p[1] == '\0')) {
      // Consumes a stab, so the scan resumes after it. The new string is also handed back through
      // NEXT_TEXT when the caller passed one.
      char *next = next_symbol_text_func(objfile);
      if (next_text != nullptr)
        *next_text = next;
      p = next;
    }
    const char *q = p;
    while (*q != '\0' && *q != ':')
      q++;
    // The address and value are passed as 0; the partial symbol records that the name exists in
    // this unit, not what it equals.
    add_psymbol_to_list(p, static_cast<int>(q - p), 1, VAR_DOMAIN, LOC_CONST,
                        &objfile->static_psymbols, 0, 0, language, objfile);
    p = q;
    while (*p != '\0' && *p != ',')
      p++;
    if (*p != '\0')
      p++;
  }
}

// Looks up the name before the ':' as a minimal symbol, then the name with "_" added, first within
// FILENAME and then in the whole object file. "main:F1" tries "main", then "main_". The result is
// 0 if none is found, so callers take 0 as unknown.
CORE_ADDR find_stab_function_addr(const char *namestring, const char *filename, objfile *objfile) {
  const char *colon = strchr(namestring, ':');
  std::string p = colon != nullptr ? std::string(namestring, colon) : std::string();
  minimal_symbol *msym = lookup_minimal_symbol(p.c_str(), filename, objfile);
  if (msym == nullptr)
    msym = lookup_minimal_symbol((p + "_").c_str(), filename, objfile);
  if (msym == nullptr && filename != nullptr)
    msym = lookup_minimal_symbol(p.c_str(), nullptr, objfile);
  if (msym == nullptr && filename != nullptr)
    msym = lookup_minimal_symbol((p + "_").c_str(), nullptr, objfile);
  return msym == nullptr ? 0 : SYMBOL_VALUE_ADDRESS(msym);
}

// Closes a unit: sets its length and address range, counts its symbols, copies its dependencies
// and makes a small partial symtab for each include. Returns null when the unit was empty and has
// been discarded, after which PST must not be used.
partial_symtab *end_psymtab(partial_symtab *pst, const char **include_list, int num_includes,
                            int capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab **dependency_list, int number_dependencies,
                            int textlow_not_set) {
  objfile *objfile = pst->objfile;
  stabs_psymtab_extent *ext = static_cast<stabs_psymtab_extent *>(pst->read_symtab_private);
  // Both are byte offsets. A unit from stab 10 to the N_SO at stab 50 gets 600 - 120 = 480 bytes,
  // or 40 stabs. An offset of -1 leaves the length as it is.
  if (capping_symbol_offset != -1)
    ext->ldsymlen = capping_symbol_offset - ext->ldsymoff;
  pst->texthigh = capping_text;

  // No end address is known, so the end of the last function is used: its minimal symbol's address
  // plus its size.
  if (pst->texthigh == 0 && last_function_name != nullptr &&
      sofun_address_maybe_missing(objfile)) {
    const char *colon = strchr(last_function_name, ':');
    std::string p = colon != nullptr ? std::string(last_function_name, colon)
                                     : std::string(last_function_name);
    minimal_symbol *minsym = lookup_minimal_symbol(p.c_str(), pst->filename, objfile);
    if (minsym == nullptr)
      minsym = lookup_minimal_symbol((p + "_").c_str(), pst->filename, objfile);
    if (minsym != nullptr)
      pst->texthigh = SYMBOL_VALUE_ADDRESS(minsym) + MSYMBOL_SIZE(minsym);
    last_function_name = nullptr;
  }
  if (sofun_address_maybe_missing(objfile)) {
    // The unit had no function to give it a start, so its range is made empty at its end.
    if (textlow_not_set)
      pst->textlow = pst->texthigh;
    else {
      partial_symtab *p1;
      // Earlier units whose end is still unknown are taken to run up to the start of this one.
      ALL_OBJFILE_PSYMTABS(objfile, p1) {
        if (p1->texthigh == 0 && p1->textlow != 0 && p1 != pst)
          p1->texthigh = pst->textlow;
      }
    }
  }

  // The mark is an offset, not a pointer, so the count stays right even if the list was moved
  // while it grew.
  pst->n_global_syms =
      static_cast<int>(objfile->global_psymbols.next - (objfile->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms =
      static_cast<int>(objfile->static_psymbols.next - (objfile->static_psymbols.list + pst->statics_offset));

  pst->number_of_dependencies = number_dependencies;
  // Copied into the pool, because the caller clears and reuses its list for the next unit.
  if (number_dependencies > 0) {
    pst->dependencies = static_cast<partial_symtab **>(
        objfile_pool_alloc(objfile, number_dependencies * sizeof(partial_symtab *)));
    memcpy(pst->dependencies, dependency_list, number_dependencies * sizeof(partial_symtab *));
  } else
    pst->dependencies = nullptr;

  // An include gets no symbols, text or stabs of its own. Its one dependency is the including
  // unit, so asking for the include's symbols makes expansion read that unit.
  for (int i = 0; i < num_includes; i++) {
    partial_symtab *subpst = allocate_psymtab(include_list[i], objfile);
    subpst->section_offsets = pst->section_offsets;
    stabs_psymtab_extent *sub = static_cast<stabs_psymtab_extent *>(
        objfile_pool_alloc(objfile, sizeof(stabs_psymtab_extent)));
    memset(sub, 0, sizeof *sub);
    subpst->read_symtab_private = sub;
    subpst->textlow = 0;
    subpst->texthigh = 0;
    subpst->dependencies =
        static_cast<partial_symtab **>(objfile_pool_alloc(objfile, sizeof(partial_symtab *)));
    subpst->dependencies[0] = pst;
    subpst->number_of_dependencies = 1;
    subpst->globals_offset = subpst->n_global_syms = subpst->statics_offset =
        subpst->n_static_syms = 0;
    subpst->readin = 0;
    subpst->symtab = nullptr;
    subpst->read_symtab = pst->read_symtab;
  }

  // Done after the counts are set and the unit has received its last symbol.
  sort_pst_symbols(pst);

  // A unit with no includes, dependencies, symbols or lines could answer no query, so it is
  // dropped.
  if (num_includes == 0 && number_dependencies == 0 && pst->n_global_syms == 0 &&
      pst->n_static_syms == 0 && has_line_numbers == 0) {
    discard_psymtab(pst);
    return nullptr;
  }
  return pst;
}

// The first pass. It walks the whole table once, opens a partial symtab at a source file stab,
// adds names to it, and closes it when the next file begins or the table ends. Addresses of other
// symbols go to record_minimal_symbol.
void read_dbx_symtab(objfile *objfile) {
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  CORE_ADDR text_addr = st->text_addr;
  int text_size = st->text_size;
  file_string_table_offset = next_file_string_table_offset = 0;
  stringtab_global = st->stringtab;
  stringtab_size = st->stringtab_size;
  symcount = st->symcount;
  bincl_list.clear();
  bincl_list.reserve(20);
  // The entries point at partial symtabs and at strings of this object file, so the list is
  // emptied on an error as well.
  cleanup *back_to = make_cleanup([](void *) { bincl_list.clear(); }, nullptr);
  xfree(last_source_file);
  last_source_file = nullptr;
  lowest_text_address = static_cast<CORE_ADDR>(-1);
  next_symbol_text_func = dbx_next_symbol_text;
  has_line_numbers = 0;
  last_function_name = nullptr;

  const CORE_ADDR *offsets = objfile->section_offsets;
  int data_index = -1;
  symnum = 0;
  // An empty table leaves before data_sect_index, which stops with an internal error when the file
  // has no data, bss or read-only data section.
  if (symcount == 0) {
    do_cleanups(back_to);
    return;
  }
  data_index = data_sect_index(objfile);

  partial_symtab *pst = nullptr;
  std::vector<const char *> psymtab_include_list;
  psymtab_include_list.reserve(30);
  std::vector<partial_symtab *> dependency_list;
  dependency_list.reserve(30);
  bool past_first_source_file = false;
  // Nonzero while the open unit's start address is unknown; the first function found then supplies
  // it.
  int textlow_not_set = 1;
  CORE_ADDR last_function_start = 0;

  // Closes the open unit and clears what was gathered for it, so that includes, dependencies and
  // the line flag do not leak into the next one. PST must not be null here.
  auto close_unit = [&](int capping_offset, CORE_ADDR capping_text, int not_set) {
    end_psymtab(pst, psymtab_include_list.data(), static_cast<int>(psymtab_include_list.size()),
                capping_offset, capping_text, dependency_list.data(),
                static_cast<int>(dependency_list.size()), not_set);
    pst = nullptr;
    psymtab_include_list.clear();
    dependency_list.clear();
    has_line_numbers = 0;
  };
  auto record_include = [&](const char *name) { psymtab_include_list.push_back(name); };

  // The counter is the shared symnum, not a local, because reading a continuation stab advances it
  // from inside the loop body.
  for (symnum = 0; symnum < symcount; symnum++) {
    QUIT;
    stab_record nlist = read_record(symnum);
    // Line stabs, the most frequent, are only counted.
    if (nlist.type == N_SLINE) {
      has_line_numbers = 1;
      continue;
    }
    OBJSTAT(objfile, n_stabs)++;
    const char *namestring;
    CORE_ADDR value = nlist.value;

    switch (nlist.type) {
    case N_UNDF:
      if (processing_acc_compilation && nlist.strx == 1) {
        // A unit's header: its strings start where the last unit's ended.
        file_string_table_offset = next_file_string_table_offset;
        // The header's value is the size of its unit's strings. Headers of 200 and then 150 give
        // the first unit base 0 and the second base 200, with the next at 350.
        unsigned int next = file_string_table_offset + static_cast<unsigned int>(nlist.value);
        if (next < file_string_table_offset)
          error(_("string table offset backs up at %d"), symnum);
        next_file_string_table_offset = next;
        past_first_source_file = true;
      }
      continue;

    case N_UNDF | N_EXT:
      // A common symbol would take its address from the target's own
      // symbol lookup; no target of this system has one, and a failed
      // lookup leaves the stab ignored.
      continue;

    case N_ABS:
    case N_INDR:
    case N_INDR | N_EXT:
    case N_SETA:
    case N_SETA | N_EXT:
    case N_SETT:
    case N_SETT | N_EXT:
    case N_SETD:
    case N_SETD | N_EXT:
    case N_SETB:
    case N_SETB | N_EXT:
    case N_SETV:
      continue;

    case N_ABS | N_EXT:
      namestring = namestring_of(nlist, objfile);
      record_minimal_symbol(namestring, value, nlist.type, objfile);
      continue;

    case N_TEXT:
    case N_FN_SEQ:
    case N_FN:
    case N_NBTEXT: {
      value += text_offset(objfile, offsets);
      namestring = namestring_of(nlist, objfile);
      size_t len = strlen(namestring);
      // A name such as "-lm" or "main.o" marks where a linked object file begins; other names are
      // ordinary local text symbols.
      bool object_name = (namestring[0] == '-' && namestring[1] == 'l') ||
                         (len > 2 && namestring[len - 2] == '.' && namestring[len - 1] == 'o');
      if (object_name) {
        // The value must not lie below the open unit's start, or the unit would end before it
        // begins.
        if (past_first_source_file && pst != nullptr && value >= pst->textlow)
          close_unit(symnum * symbol_size, value > pst->texthigh ? value : pst->texthigh, textlow_not_set);
        else
          past_first_source_file = true;
      } else
        record_minimal_symbol(namestring, value, nlist.type, objfile);
      continue;
    }

    case N_TEXT | N_EXT:
    case N_NBTEXT | N_EXT:
    case N_DATA:
    case N_DATA | N_EXT:
    case N_NBDATA | N_EXT:
    case N_BSS:
    case N_BSS | N_EXT:
    case N_SETV | N_EXT:
    case N_NBBSS | N_EXT:
      value += section_offset_of(nlist.type, objfile, offsets);
      record_minimal_symbol(namestring_of(nlist, objfile), value, nlist.type, objfile);
      continue;

    case N_FNAME:
    case N_MAIN:
    case N_NSYMS:
    case N_OBJ:
    case N_OPT:
    case N_RSYM:
    case N_DSLINE:
    case N_BSLINE:
    case N_DEFD:
    case N_EHDECL:
    case N_CATCH:
    case N_SSYM:
    case N_ALIAS:
    case N_PSYM:
    case N_EINCL:
    case N_ENTRY:
    case N_LBRAC:
    case N_RBRAC:
    case N_PATCH:
    case N_BCOMM:
    case N_ECOMM:
    case N_ECOML:
    case N_NBDATA:
    case N_NBBSS:
    case N_LENG:
      continue;

    case N_ENDM:
      // The end is passed as 0, meaning unknown, so that end_psymtab derives it from the last
      // function.
      if (pst != nullptr && sofun_address_maybe_missing(objfile))
        close_unit(symnum * symbol_size, 0, textlow_not_set);
      continue;

    case N_SO: {
      CORE_ADDR valu = value + text_offset(objfile, offsets);
      // Saved because the flag is about to be set for the new unit, while close_unit below still
      // needs the value that belongs to the old one.
      int prev_textlow_not_set = textlow_not_set;
      if (nlist.value == 0 && sofun_address_maybe_missing(objfile)) {
        textlow_not_set = 1;
        valu = 0;
      } else
        textlow_not_set = 0;
      past_first_source_file = true;
      // A directory and a file name come as two adjacent N_SO stabs. With "/src/" at stab 40 and
      // "main.c" at 41, the old unit closes at 40, nothing closes at 41, and the new unit starts
      // at byte 480.
      if (prev_so_symnum != symnum - 1) {
        first_so_symnum = symnum;
        if (pst != nullptr)
          close_unit(symnum * symbol_size, valu > pst->texthigh ? valu : pst->texthigh,
                     prev_textlow_not_set);
      }
      prev_so_symnum = symnum;
      namestring = namestring_of(nlist, objfile);
      // An N_SO without a name ends a unit and does not begin another.
      if (*namestring == '\0')
        continue;
      size_t len = strlen(namestring);
      if (namestring[len - 1] == '/') {
        xfree(dirname_nso);
        dirname_nso = xstrdup(namestring);
        continue;
      }
      if (pst == nullptr) {
        pst = start_psymtab(objfile, namestring, valu, first_so_symnum * symbol_size);
        // Moves the directory into the pool with the unit and clears the heap copy, so that a
        // later unit without a directory stab does not inherit it.
        if (dirname_nso != nullptr) {
          pst->dirname = obsavestring(dirname_nso, static_cast<int>(strlen(dirname_nso)),
                                      objfile->objfile_obstack);
          xfree(dirname_nso);
          dirname_nso = nullptr;
        }
      }
      continue;
    }

    case N_BINCL:
      namestring = namestring_of(nlist, objfile);
      include_language(namestring);
      if (pst == nullptr) {
        complaint(&symfile_complaints, _("N_BINCL %s not in entries for any file, at symtab pos %d"),
                  namestring, symnum);
        continue;
      }
      add_bincl_to_list(pst, namestring, static_cast<int>(nlist.value));
      record_include(namestring);
      continue;

    case N_SOL: {
      namestring = namestring_of(nlist, objfile);
      include_language(namestring);
      // An N_SOL that names the unit's own file marks the return from an include and is not an
      // include itself.
      if (pst != nullptr && strcmp(namestring, pst->filename) == 0)
        continue;
      bool seen = false;
      for (const char *inc : psymtab_include_list)
        if (strcmp(inc, namestring) == 0)
          seen = true;
      // The compiler names an include again whenever the code goes back to it; one partial symtab
      // for it is enough.
      if (!seen)
        record_include(namestring);
      continue;
    }

    case N_EXCL: {
      namestring = namestring_of(nlist, objfile);
      partial_symtab *needed = find_corresponding_bincl_psymtab(namestring, static_cast<int>(nlist.value));
      // A unit that depended on itself would be expanded again from within its own expansion, as
      // it is not yet marked as read in.
      if (needed == nullptr || needed == pst)
        continue;
      bool found = false;
      for (partial_symtab *d : dependency_list)
        if (d == needed)
          found = true;
      // Several headers may come from the same earlier unit; it is listed once.
      if (!found)
        dependency_list.push_back(needed);
      continue;
    }

    case N_GSYM:
    case N_FUN:
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM:
    case N_PC:
    case N_M2C:
    case N_LSYM:
    case N_SCOPE:
    case N_NBSTS:
    case N_NBLCS: {
      char *text = const_cast<char *>(namestring_of(nlist, objfile));
      namestring = text;
      // An empty function stab ends a function: its value is the size.
      if (nlist.type == N_FUN && *namestring == '\0') {
        if (pst != nullptr) {
          // With a function at 0x1000 and a size of 0x40, the unit ends no lower than 0x1040.
          CORE_ADDR valu = nlist.value + last_function_start;
          if (pst->texthigh == 0 || valu > pst->texthigh)
            pst->texthigh = valu;
        }
        continue;
      }
      const char *p = strchr(namestring, ':');
      // Without a ':' there is no descriptor, so the string does not define a symbol.
      if (p == nullptr)
        continue;
      std::string name(namestring, p);
      const char *sym_name = name.c_str();
      int sym_len = static_cast<int>(name.size());
      char *canon = nullptr;
      if (psymtab_language == language_cplus) {
        // C++ names are stored in one standard spelling, so that lookups in that spelling match.
        // The result is a heap string, hence the copy into the pool before it is freed; with no
        // result the name stays as written.
        canon = cp_canonicalize_string(name.c_str());
        if (canon != nullptr && *canon != '\0') {
          sym_name = obsavestring(canon, static_cast<int>(strlen(canon)), objfile->objfile_obstack);
          sym_len = static_cast<int>(strlen(canon));
        }
        xfree(canon);
      }
      switch (p[1]) {
      case 'S':
        add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_STATIC, &objfile->static_psymbols,
                            0, nlist.value + offsets[data_index], psymtab_language, objfile);
        continue;
      case 'G':
        add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_STATIC, &objfile->global_psymbols,
                            0, nlist.value + offsets[data_index], psymtab_language, objfile);
        continue;
      case 'T':
        // An unnamed type has an empty name or a single blank. It gets no symbol, but its
        // enumerators below are still added.
        if (sym_len > 0 && !(sym_len == 1 && sym_name[0] == ' ')) {
          add_psymbol_to_list(sym_name, sym_len, 1, STRUCT_DOMAIN, LOC_TYPEDEF,
                              &objfile->static_psymbols, static_cast<long>(nlist.value), 0,
                              psymtab_language, objfile);
          // "Tt" defines a tag and a typedef of the same name, so the name goes into both domains.
          // P then steps over the 't', so that the enumerator scan begins at the type number.
          if (p[2] == 't') {
            add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_TYPEDEF,
                                &objfile->static_psymbols, static_cast<long>(nlist.value), 0,
                                psymtab_language, objfile);
            p += 1;
          }
        }
        add_stab_enumerators(p + 2, objfile, psymtab_language, &text);
        continue;
      case 't':
        if (sym_len > 0)
          add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_TYPEDEF,
                              &objfile->static_psymbols, static_cast<long>(nlist.value), 0,
                              psymtab_language, objfile);
        add_stab_enumerators(p + 2, objfile, psymtab_language, &text);
        continue;
      case 'c':
        add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_CONST, &objfile->static_psymbols,
                            static_cast<long>(nlist.value), 0, psymtab_language, objfile);
        continue;
      case 'f':
      case 'F': {
        if (pst == nullptr)
          complaint(&symfile_complaints,
                    _("function `%s' appears to be defined outside of all compilation units"),
                    name.c_str());
        CORE_ADDR toff = text_offset(objfile, offsets);
        CORE_ADDR valu = nlist.value + toff;
        // Kept for end_psymtab, which may need the last function to find where the unit ends.
        last_function_name = namestring;
        // A value equal to the text offset means that the stab itself held 0. The minimal symbol's
        // address is used if there is one, else the value stays.
        if (valu == toff && sofun_address_maybe_missing(objfile)) {
          CORE_ADDR minsym_valu =
              find_stab_function_addr(namestring, pst != nullptr ? pst->filename : nullptr, objfile);
          if (minsym_valu != 0)
            valu = minsym_valu;
        }
        if (pst != nullptr && textlow_not_set && sofun_address_maybe_missing(objfile)) {
          pst->textlow = valu;
          textlow_not_set = 0;
        }
        last_function_start = valu;
        // A function below the unit's start lowers it: start 0x2000 and a function at 0x1f00 give
        // 0x1f00. An address still equal to the text offset is left out, as it may stand for an
        // unknown one.
        if (pst != nullptr && (textlow_not_set || (valu < pst->textlow && valu != toff))) {
          pst->textlow = valu;
          textlow_not_set = 0;
        }
        // 'F' is a global function and goes to the global list; 'f' is local to its file and goes
        // to the static list.
        add_psymbol_to_list(sym_name, sym_len, 1, VAR_DOMAIN, LOC_BLOCK,
                            p[1] == 'F' ? &objfile->global_psymbols : &objfile->static_psymbols, 0,
                            valu, psymtab_language, objfile);
        continue;
      }
      default:
        unhandled_stab_descriptor(p[1]);
        continue;
      }
    }

    default:
      complaint(&symfile_complaints, _("unknown symbol type %s"), hex_string(nlist.type));
      continue;
    }
  }

  if (pst != nullptr) {
    // The last unit has no following stab to end it. Its end is the lowest text address plus the
    // text size, 0x1000 + 0x500 = 0x1500 for instance; if no text symbol was recorded, the
    // section's own address is used.
    CORE_ADDR text_end = (lowest_text_address == static_cast<CORE_ADDR>(-1)
                              ? text_addr + text_offset(objfile, offsets)
                              : lowest_text_address) +
                         static_cast<CORE_ADDR>(text_size);
    close_unit(symnum * symbol_size, text_end > pst->texthigh ? text_end : pst->texthigh,
               textlow_not_set);
  }
  do_cleanups(back_to);
}

// ---- Expansion of a partial symbol table ----

namespace {

// Added to the value of a line stab, and to a block stab where those are relative to the function.
// It is then the start of the current function, else the text offset.
CORE_ADDR function_start_offset;
// The address of the latest named N_FUN, to which the size in the closing, nameless N_FUN is
// added.
CORE_ADDR last_function_start_full;
// Cleared at a named N_FUN and set by the first line inside it, so that the first line can be
// treated specially.
int sline_found_in_function = 1;
// Set by an N_OPT stab other than the "xqr2" marker and cleared at an N_SO. While it is set, block
// stabs with a descriptor of 1 are ignored.
int n_opt_found;
// Shows whether an N_SO directly follows another, in which case it renames the open file and does
// not start a new one.
int previous_stab_code;
// Include files entered and not yet left in the unit being read: a unit
// may end inside one, and an N_EINCL may come without its N_BINCL.
int include_depth;

// Registers a header under N_BINCL in two lists: the object file's, which owns the name and an
// empty type vector, and the current unit's, which holds just the index. Units that exclude the
// header later find the first list by name and instance.
void add_new_header_file(objfile *objfile, const char *name, int instance) {
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  if (st->n_header_files == st->n_allocated_header_files) {
    st->n_allocated_header_files = st->n_allocated_header_files == 0 ? 10 : st->n_allocated_header_files * 2;
    st->header_files = static_cast<stabs_header_file *>(
        xrealloc(st->header_files, st->n_allocated_header_files * sizeof(stabs_header_file)));
  }
  int i = st->n_header_files++;
  // Taken after the possible xrealloc above, which may move the array.
  stabs_header_file *h = &st->header_files[i];
  h->name = xstrdup(name);
  h->instance = instance;
  h->length = 10;
  h->vector = static_cast<struct type **>(xcalloc(10, sizeof(struct type *)));
  if (n_this_object_header_files == n_allocated_this_object_header_files) {
    n_allocated_this_object_header_files *= 2;
    this_object_header_files = static_cast<int *>(
        xrealloc(this_object_header_files, n_allocated_this_object_header_files * sizeof(int)));
  }
  this_object_header_files[n_this_object_header_files++] = i;
}

// Serves N_EXCL: the header's contents were left out here because an earlier unit has them.
// Appending the same index lets this unit share the types of that one, which must therefore have
// been expanded first.
void add_old_header_file(objfile *objfile, const char *name, int instance) {
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  for (int i = 0; i < st->n_header_files; i++)
    if (strcmp(st->header_files[i].name, name) == 0 && st->header_files[i].instance == instance) {
      if (n_this_object_header_files == n_allocated_this_object_header_files) {
        n_allocated_this_object_header_files *= 2;
        this_object_header_files = static_cast<int *>(
            xrealloc(this_object_header_files, n_allocated_this_object_header_files * sizeof(int)));
      }
      this_object_header_files[n_this_object_header_files++] = i;
      return;
    }
  complaint(&symfile_complaints, _("\"repeated\" header file %s not previously seen, at symtab pos %d"),
            name, symnum);
}

CORE_ADDR offset_at(objfile *objfile, const CORE_ADDR *offsets, int index, const char *what) {
  return offsets[sect_index(objfile, index, what)];
}

// Blocks still open inside the function when its file ends: their symbols
// have no block to go to.
void drop_open_blocks(void) {
  // Stops at depth 1, which leaves the function's own entry on the stack. Each popped entry
  // restores the locals that were pending outside it, and those found inside are released.
  while (context_stack_depth > 1) {
    struct context_stack *ctx = pop_context();
    if (local_symbols != nullptr)
      add_free_pendings(local_symbols);
    local_symbols = ctx->locals;
  }
  // Locals outside any function have no block at all.
  if (context_stack_depth == 0 && local_symbols != nullptr) {
    add_free_pendings(local_symbols);
    local_symbols = nullptr;
  }
}

void finish_function_block(objfile *objfile, struct context_stack *ctx, CORE_ADDR end) {
  // Symbols still in local_symbols at this point become those of the function's outermost block.
  // CTX must already have been popped, and its fields used before another push reuses the entry.
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, objfile);
  // What was pending outside the function has no block of its own.
  add_free_pendings(ctx->locals);
  add_free_pendings(ctx->params);
}

// The second pass, for one unit: replays its slice of the stabs and builds the full symtab. The
// caller must have loaded the records and set symbol_size and the string base for this unit.
void read_ofile_symtab(partial_symtab *pst) {
  objfile *objfile = pst->objfile;
  stabs_psymtab_extent *ext = static_cast<stabs_psymtab_extent *>(pst->read_symtab_private);
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  int sym_offset = ext->ldsymoff;
  int sym_size = ext->ldsymlen;
  current_objfile = objfile;
  stringtab_global = st->stringtab;
  stringtab_size = st->stringtab_size;
  xfree(last_source_file);
  last_source_file = nullptr;
  symfile_oxl = objfile->obfd;
  symcount = st->symcount;

  // Byte offsets become stab numbers: 480 / 12 is stab 40, and a length of 480 covers 40 stabs.
  int first = sym_offset / symbol_size;
  processing_xqr_compilation = 0;
  // Includes left open by a read that failed part way are taken off, so that the subfile stack
  // starts level.
  for (; include_depth > 0; include_depth--)
    pop_subfile();
  if (first >= st->symcount)
    error(_("First symbol in segment of executable not a source symbol"));
  stab_record head = read_record(first);
  // The slice must begin at a source file stab, since process_one_symbol ignores whatever comes
  // before one.
  if (head.type != N_SO)
    error(_("First symbol in segment of executable not a source symbol"));

  int count = sym_size / symbol_size;
  for (int i = 0; i < count; i++) {
    QUIT;
    symnum = first + i;
    if (symnum >= st->symcount)
      break;
    stab_record r = read_record(symnum);
    OBJSTAT(objfile, n_stabs)++;
    const char *namestring = namestring_of(r, objfile);
    // Debugging stabs have one of the N_STAB bits set; plain linker symbols have none, and here
    // they matter only as compiler markers.
    if ((r.type & N_STAB) != 0)
      process_one_symbol(r.type, r.desc, r.value, namestring, pst->section_offsets, objfile);
    else if (r.type == N_TEXT) {
      if (strcmp(namestring, "xqr_compiled.") == 0)
        processing_xqr_compilation = 1;
      else if (strcmp(namestring, "xqr2_compiled.") == 0)
        processing_xqr_compilation = 2;
    }
    // Catches up with continuation stabs read on the way. If stab 45 took two of them, symnum is
    // 47 and i becomes 7, so the next turn reads stab 48.
    i = symnum - first;
  }
  if (last_source_start_addr == 0 || last_source_start_addr > pst->textlow)
    last_source_start_addr = pst->textlow;
  for (; include_depth > 0; include_depth--)
    pop_subfile();
  if (last_source_file != nullptr) {
    // Unfinished types are settled and stray blocks dropped while the unit is still open;
    // end_symtab then closes it and gives the finished symtab.
    cleanup_undefined_types(objfile);
    drop_open_blocks();
    pst->symtab = end_symtab(pst->texthigh, objfile, objfile->sect_index_text);
  }
  end_stabs();
  current_objfile = nullptr;
}

// A unit read in twice would hold its symbols twice: say so and leave it.
bool nothing_to_read(partial_symtab *pst) {
  if (pst == nullptr)
    return true;
  if (!pst->readin)
    return false;
  fprintf_unfiltered(kvt_stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", pst->filename);
  return true;
}

// Expands dependencies first, depth first, because an N_EXCL in this unit refers to header files
// that those units register.
void dbx_psymtab_to_symtab_1(partial_symtab *pst) {
  if (nothing_to_read(pst))
    return;
  for (int i = 0; i < pst->number_of_dependencies; i++)
    if (!pst->dependencies[i]->readin) {
      announce_psymtab_dependency(pst->dependencies[i]);
      dbx_psymtab_to_symtab_1(pst->dependencies[i]);
    }
  stabs_psymtab_extent *ext = static_cast<stabs_psymtab_extent *>(pst->read_symtab_private);
  // Include partial symtabs have length 0. For them the work is done by the dependency above, and
  // just the mark below remains.
  if (ext != nullptr && ext->ldsymlen != 0) {
    buildsym_init();
    cleanup *old_chain = make_cleanup(really_free_pendings, nullptr);
    // Puts back what start_psymtab saved. It must come after the recursion, which sets these same
    // variables for the dependencies.
    file_string_table_offset = static_cast<unsigned int>(ext->file_string_offset);
    symbol_size = ext->symbol_size;
    read_ofile_symtab(pst);
    do_cleanups(old_chain);
  }
  pst->readin = 1;
}

} // namespace

void dbx_psymtab_to_symtab(partial_symtab *pst) {
  if (nothing_to_read(pst))
    return;
  stabs_psymtab_extent *ext = static_cast<stabs_psymtab_extent *>(pst->read_symtab_private);
  if ((ext != nullptr && ext->ldsymlen != 0) || pst->number_of_dependencies != 0) {
    objfile *objfile = pst->objfile;
    if (info_verbose) {
      printf_filtered(_("Reading in symbols for %s..."), pst->filename);
      kvt_flush(kvt_stdout);
    }
    next_symbol_text_func = dbx_next_symbol_text;
    // Symbols of an expansion that failed part way may still wait for
    // their addresses; their object file may be gone.
    stabsread_new_init();
    stabs_objfile_state *st = dbx_objfile_state(objfile);
    cleanup *back_to = make_cleanup(free_stabs_data, nullptr);
    // The scan released the records when it ended, so they are loaded again for this expansion and
    // freed by the cleanup.
    if (st != nullptr && st->stab_section != nullptr)
      load_all_stabs_data(objfile, st);
    dbx_psymtab_to_symtab_1(pst);
    // Runs once the unit and its dependencies are in, to fill in the addresses of globals, which
    // their stabs do not carry.
    scan_file_globals(objfile);
    do_cleanups(back_to);
    if (info_verbose)
      printf_filtered(_("done.\n"));
  } else
    pst->readin = 1;
}

// Handles one stab of the second pass. The switch adjusts the value by the right section offset
// and keeps the file, block and line state; types that define a symbol set a flag and are passed
// to define_symbol after the switch.
void process_one_symbol(int type, int desc, CORE_ADDR valu, const char *name,
                        const CORE_ADDR *section_offsets, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  if (!block_address_function_relative)
    function_start_offset = text_offset(objfile, section_offsets);
  // Until an N_SO has opened a source file there is no unit to attach anything to.
  if (last_source_file == nullptr && type != N_SO)
    return;

  bool define = false;
  switch (type) {
  case N_FUN:
  case N_FNAME:
    if (*name == '\0') {
      // The end of a function: the value is its size.
      if (context_stack_depth <= 0) {
        complaint(&symfile_complaints, _("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d"), symnum);
        break;
      }
      if (sline_found_in_function)
        record_line(current_subfile, 0, kvtarch_addr_bits_remove(arch, last_function_start_full + valu));
      within_function = 0;
      struct context_stack *ctx = pop_context();
      finish_function_block(objfile, ctx, ctx->start_addr + valu);
      if (block_address_function_relative)
        function_start_offset = 0;
      break;
    }
    sline_found_in_function = 0;
    valu += text_offset(objfile, section_offsets);
    valu = kvtarch_smash_text_address(arch, valu);
    last_function_start_full = valu;
    define = true;
    break;

  case N_LBRAC:
  case N_RBRAC: {
    if (n_opt_found && desc == 1)
      break;
    // With a function at 0x1000, a value of 0x10 is address 0x1010 on function-relative targets;
    // elsewhere the value counts from the start of the source file.
    CORE_ADDR addr = block_address_function_relative ? valu + function_start_offset
                                                     : valu + last_source_start_addr;
    if (type == N_LBRAC) {
      push_context(desc, addr);
      break;
    }
    if (context_stack_depth <= 0) {
      complaint(&symfile_complaints, _("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d"), symnum);
      break;
    }
    struct context_stack *ctx = pop_context();
    if (desc != ctx->depth)
      complaint(&symfile_complaints, _("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d"), symnum);
    // Locals are expected before the N_LBRAC of their block, so some still pending at the N_RBRAC
    // belong nowhere.
    if (local_symbols != nullptr) {
      complaint(&symfile_complaints,
                _("misplaced N_LBRAC entry; discarding local symbols which have no enclosing block"));
      add_free_pendings(local_symbols);
    }
    // push_context put these aside at the N_LBRAC; they are the symbols of the block that ends
    // here.
    local_symbols = ctx->locals;
    // The function has the bottom entry, so depth 1 after the pop means that the outermost pair
    // has closed. Its symbols stay pending and go into the function's own block, and no extra
    // block is made for them.
    if (context_stack_depth > 1) {
      if (local_symbols != nullptr) {
        CORE_ADDR start = ctx->start_addr;
        // Cut down to an empty block, so that a block does not end before it starts.
        if (start > addr) {
          complaint(&symfile_complaints, _("block start larger than block end"));
          start = addr;
        }
        finish_block(nullptr, &local_symbols, ctx->old_blocks, start, addr, objfile);
      }
    } else
      within_function = 0;
    break;
  }

  case N_FN:
  case N_FN_SEQ:
    break;

  case N_SO: {
    valu += text_offset(objfile, section_offsets);
    n_opt_found = 0;
    if (last_source_file != nullptr) {
      // The first of two N_SO stabs opened the unit under the directory's name; this one supplies
      // the file name, and the unit stays open.
      if (previous_stab_code == N_SO) {
        patch_subfile_names(current_subfile, const_cast<char *>(name));
        break;
      }
      // The includes still open end with the file.
      for (; include_depth > 0; include_depth--)
        pop_subfile();
      cleanup_undefined_types(objfile);
      drop_open_blocks();
      end_symtab(valu, objfile, objfile->sect_index_text);
      end_stabs();
    }
    // A nameless N_SO has closed the unit above and opens no other.
    if (*name == '\0')
      break;
    if (block_address_function_relative)
      function_start_offset = 0;
    start_stabs();
    start_symtab(name, nullptr, valu);
    record_debugformat("stabs");
    break;
  }

  case N_SOL:
    valu += text_offset(objfile, section_offsets);
    start_subfile(name, current_subfile->dirname);
    break;

  case N_BINCL:
    // Saves the including file before start_subfile switches away from it, so that the matching
    // N_EINCL can go back. For this stab the value is the header's instance, not an address.
    push_subfile();
    include_depth++;
    add_new_header_file(objfile, name, static_cast<int>(valu));
    start_subfile(name, current_subfile->dirname);
    break;

  case N_EINCL:
    // Without this test an unmatched N_EINCL would pop an empty stack.
    if (include_depth == 0) {
      complaint(&symfile_complaints, _("N_EINCL without N_BINCL at symtab pos %d"), symnum);
      break;
    }
    include_depth--;
    start_subfile(pop_subfile(), current_subfile->dirname);
    break;

  case N_EXCL:
    add_old_header_file(objfile, name, static_cast<int>(valu));
    break;

  case N_SLINE: {
    CORE_ADDR addr = valu + function_start_offset;
    // For the first line of a function, marker 2 replaces the stab's address by the start of the
    // function. Later lines take the address as given.
    if (within_function && sline_found_in_function == 0) {
      CORE_ADDR at = processing_xqr_compilation == 2 ? last_function_start_full : addr;
      record_line(current_subfile, desc, kvtarch_addr_bits_remove(arch, at));
      sline_found_in_function = 1;
    } else
      record_line(current_subfile, desc, kvtarch_addr_bits_remove(arch, addr));
    break;
  }

  case N_BCOMM:
    common_block_start(name, objfile);
    break;
  case N_ECOMM:
    common_block_end(objfile);
    break;

  case N_STSYM:
  case N_LCSYM:
  case N_ROSYM: {
    const char *p = strchr(name, ':');
    // In a file without relocations an 'S' static moves with the text offset. Otherwise the
    // section follows from the stab type: data for N_STSYM, bss for N_LCSYM, read-only data for
    // N_ROSYM.
    if (!symfile_relocatable && p != nullptr && p[1] == 'S')
      valu += text_offset(objfile, section_offsets);
    else if (type == N_STSYM)
      valu += offset_at(objfile, section_offsets, objfile->sect_index_data,
                        _("sect_index_data not initialized"));
    else if (type == N_LCSYM)
      valu += offset_at(objfile, section_offsets, objfile->sect_index_bss,
                        _("Section index is uninitialized"));
    else
      valu += offset_at(objfile, section_offsets, objfile->sect_index_rodata,
                        _("sect_index_rodata not initialized"));
    define = true;
    break;
  }
  case N_DSLINE:
    valu += offset_at(objfile, section_offsets, objfile->sect_index_data,
                      _("sect_index_data not initialized"));
    define = true;
    break;
  case N_BSLINE:
    valu += offset_at(objfile, section_offsets, objfile->sect_index_bss,
                      _("Section index is uninitialized"));
    define = true;
    break;
  case N_ENTRY:
    valu += text_offset(objfile, section_offsets);
    define = true;
    break;

  case N_GSYM:
  case N_NSYMS:
  case N_NOMAP:
  case N_RSYM:
  case N_DEFD:
  case N_SSYM:
  case N_LSYM:
  case N_PSYM:
  case N_LENG:
    // The value goes on unchanged, because for these it is typically a register number, a stack
    // offset or a size and not an address that moves with a section.
    define = true;
    break;

  case N_OPT:
    if (strcmp(name, "xqr2_compiled.") == 0)
      processing_xqr_compilation = 2;
    else
      n_opt_found = 1;
    break;

  case N_MAIN:
    if (*name != '\0')
      set_main_name(name);
    break;

  case N_OBJ:
  case N_PATCH:
  case N_ENDM:
  case N_ALIAS:
    break;

  default:
    complaint(&symfile_complaints, _("unknown symbol type %s"), hex_string(type));
    // A stab of unknown type may still carry a normal definition, so it is tried after the
    // complaint.
    define = true;
    break;
  }

  if (define && *name != '\0') {
    const char *colon = strchr(name, ':');
    if (colon != nullptr && (colon[1] == 'f' || colon[1] == 'F')) {
      // The stab held 0, so the address is looked up as in the first pass, this time by the open
      // source file.
      if (type == N_FUN && valu == text_offset(objfile, section_offsets) &&
          sofun_address_maybe_missing(objfile)) {
        CORE_ADDR a = find_stab_function_addr(name, last_source_file, objfile);
        if (a != 0)
          valu = a;
      }
      if (block_address_function_relative)
        function_start_offset = valu;
      within_function = 1;
      // A block is still open from the function before. The complaint replaces the definition,
      // since a new entry on this stack would sit inside that block.
      if (context_stack_depth > 1) {
        complaint(&symfile_complaints, _("unmatched N_LBRAC before symtab pos %d"), symnum);
      } else {
        // The previous function had no closing stab, so it ends where this one starts.
        if (context_stack_depth == 1) {
          struct context_stack *ctx = pop_context();
          finish_function_block(objfile, ctx, valu);
        }
        // The push sets aside the symbols pending so far, so parameters and locals read after this
        // point belong to the new function. Its symbol is stored in the entry, for
        // finish_function_block to name the block with.
        struct context_stack *ctx = push_context(0, valu);
        ctx->name = define_symbol(valu, name, desc, type, objfile);
      }
    } else
      define_symbol(valu, name, desc, type, objfile);
  }
  // Reached after the switch, which leaves with break and not return, so that the next stab can
  // tell what came before it.
  previous_stab_code = type;
}

// ---- The a.out reader record: registered, though no a.out file reaches it ----

namespace {

void dbx_symfile_init(objfile *objfile) {
  // No object format of this system is a.out: the record is here so that
  // the registry names it, and a file of its flavour fails plainly.
  stabs_objfile_state *st = dbx_objfile_state_alloc(objfile);
  st->text_section = oxl_get_section_by_name(objfile->obfd, ".text");
  st->data_section = oxl_get_section_by_name(objfile->obfd, ".data");
  st->bss_section = oxl_get_section_by_name(objfile->obfd, ".bss");
  // The section's address and size are needed to end the last unit of the scan, so a file without
  // it cannot go on.
  if (st->text_section == nullptr)
    error(_("Can't find .text section in symbol file"));
  st->text_addr = static_cast<CORE_ADDR>(st->text_section->vma);
  st->text_size = static_cast<int>(st->text_section->size);
  st->symbol_size = 12;
}

} // namespace

// The flavour in the first field selects this record for an object file. The functions after it
// are set-up for new symbols, per-file initialisation, reading and release.
const sym_fns aout_sym_fns = {
    oxl_target_aout_flavour, dbx_new_init, dbx_symfile_init, dbx_symfile_read, dbx_symfile_finish,
    default_symfile_offsets, default_symfile_segments, nullptr, default_symfile_relocate,
    &psym_functions,
};

void _initialize_dbxread(void) { add_symtab_fns(&aout_sym_fns); }
