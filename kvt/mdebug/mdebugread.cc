// ECOFF symbolic information: the partial pass over external and local
// symbols (and the stab scan of files whose locals are encapsulated stabs),
// the type decoder of auxiliary entries, and the expansion of one file into
// a symbol table with nested blocks and compressed line numbers.
//
// Every index the file gives (symbols, auxiliary entries, strings, line
// bytes, procedure and relative descriptors) is checked against the slice
// of the table that the file descriptor owns, and each slice against the
// table itself, before anything is read; a bad one is a complaint.
#include "kvt/mdebug/mdebugread.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/source/symsearch.h"
#include "kvt/stabs/stabs.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "oxl/ecoff.h"

namespace {

// Storage classes.
enum : unsigned {
  // These values are stored in the symbol records of the file, so they must keep their numbers.
  // The sc_is_ predicates below group them, and the groups decide which section offset a value
  // receives.
  scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6, scInfo = 11,
  scSData = 13, scSBss = 14, scRData = 15, scVar = 16, scCommon = 17, scSCommon = 18, scVarRegister = 19,
  scSUndefined = 21, scInit = 22, scXData = 24, scPData = 25, scFini = 26, scRConst = 27,
};
// Symbol types.
enum : unsigned {
  // stBlock opens code blocks as well as aggregates; the storage class tells them apart. stEnd
  // closes procedures, blocks and aggregates alike, so the reader needs its parse stack to know
  // what is ending.
  stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6, stBlock = 7,
  stEnd = 8, stMember = 9, stTypedef = 10, stFile = 11, stRegReloc = 12, stForward = 13, stStaticProc = 14,
  stConstant = 15, stStruct = 26, stUnion = 27, stEnum = 28, stIndirect = 34,
};
// Basic types.
enum : unsigned {
  // btMax is no type: it bounds the table of types that basic_type keeps for an objfile. Codes for
  // which basic_type returns null, such as btStruct or btRange, need further auxiliary entries to
  // be decoded.
  btNil = 0, btAdr = 1, btChar = 2, btUChar = 3, btShort = 4, btUShort = 5, btInt = 6, btUInt = 7,
  btLong = 8, btULong = 9, btFloat = 10, btDouble = 11, btStruct = 12, btUnion = 13, btEnum = 14,
  btTypedef = 15, btRange = 16, btSet = 17, btComplex = 18, btDComplex = 19, btIndirect = 20,
  btFixedDec = 21, btFloatDec = 22, btString = 23, btVoid = 26, btLong64 = 30, btULong64 = 31,
  btLongLong64 = 32, btULongLong64 = 33, btAdr64 = 34, btInt64 = 35, btUInt64 = 36, btMax = 64,
};
// Type qualifiers.
enum : unsigned { tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqVol = 5, tqConst = 6 };

// Marks a symbol that has no auxiliary entry. It has to be tested before the index is used, since
// type decoding treats it as a plain int.
constexpr unsigned indexNil = 0xfffff;
// A relative file number with this value does not fit its field; the real number then stands in
// the next auxiliary word. Each reader of a cross reference must therefore be ready to consume one
// entry more.
constexpr unsigned ST_RFDESCAPE = 0xfff;
// Stabs hide their type code in the low eight bits of a symbol's index, under this mark. An index
// of 0x8F324 passes is_stab, and unmark_stab gives 0x24.
constexpr unsigned STABS_CODE = 0x8F300;
constexpr int langCplusplus = 10;
// The name of a file's second local symbol when its locals are encapsulated stabs. Both the
// partial pass and the expansion test it to choose their reader.
const char stabs_symbol[] = "@stabs";

bool sc_is_text(unsigned sc) { return sc == scText || sc == scRConst || sc == scInit || sc == scFini; }
bool sc_is_data(unsigned sc) {
  return sc == scData || sc == scSData || sc == scRData || sc == scPData || sc == scXData;
}
bool sc_is_common(unsigned sc) { return sc == scCommon || sc == scSCommon; }
bool sc_is_bss(unsigned sc) { return sc == scBss; }
bool sc_is_sbss(unsigned sc) { return sc == scSBss; }
bool sc_is_undef(unsigned sc) { return sc == scUndefined || sc == scSUndefined; }
bool is_stab(const ecoff_symr &s) { return (s.index & 0xFFF00) == STABS_CODE; }
int unmark_stab(unsigned index) { return static_cast<int>(index) - static_cast<int>(STABS_CODE); }

// What a partial table remembers for its expansion.
struct mdebug_pending_type {
  mdebug_pending_type *next;
  const void *s; // the raw record that defines the type
  type *t;
};

// Carries all that an expansion needs to restore the module state long after the partial pass has
// ended. It is allocated on the objfile and so lives as long as the partial table that points to
// it.
struct mdebug_psymtab_private {
  int fdr_idx;
  oxl *cur_oxl;
  const ecoff_debug_swap *debug_swap;
  ecoff_symbolic_info *debug_info;
  // One array for the whole objfile, indexed by file number, so that a type referred to from
  // several files is created once.
  mdebug_pending_type **pending_list;
  ecoff_extr *extern_tab; // this table's slice of the external symbols
  int extern_count;
  enum language pst_language;
};

// A procedure's frame data, hung on its "__KVT_EFI_INFO__" symbol.
struct mdebug_proc_info {
  ecoff_pdr pdr;
  int numargs;
};
const char mdebug_efi_symbol_name[] = "__KVT_EFI_INFO__";

// Used during the partial pass only: the table made for each file and where its externals lie in
// the sorted external array. N_GLOBALS is a count first and a fill position later.
struct mdebug_file_map_entry {
  partial_symtab *pst;
  long globals_offset;
  long n_globals;
};

// ---- Module state (of the pass or expansion that runs) ----

oxl *cur_oxl;
const ecoff_debug_swap *debug_swap;
ecoff_symbolic_info *debug_info;
ecoff_fdr *cur_fdr;
int cur_fd;
// The local symbol being read, relative to the file's first. It is shared with
// mdebug_next_symbol_text, which moves it forward when a continued stab takes further records.
long cur_sdx;
// The pending lists of the objfile in work; psymtab_to_symtab_1 sets the pointer anew for each
// table from its private data.
mdebug_pending_type **pending_list;
enum language psymtab_language = language_unknown;
objfile *mdebug_objfile; // the objfile being read or expanded
int prev_so_symnum = -10; // the previous source-file stab number of the scan
// Set when a parameter, code block, aggregate or typedef is read. parse_procedure uses it to tell
// a function that returns void from one compiled without debugging information.
bool found_ecoff_debugging_info;
int n_undef_symbols, n_undef_labels, n_undef_vars, n_undef_procs;

const struct objfile_data *basic_type_data;

const ecoff_hdrr &hdr() { return debug_info->symbolic_header; }
long nfiles() { return std::max(0L, hdr().ifdMax); }
ecoff_fdr *fdr_at(int fd) { return fd >= 0 && fd < nfiles() ? debug_info->fdr + fd : nullptr; }

// ---- Checked access to the raw tables ----

// The local symbol I of file F (relative to its first); null when the file
// has no such symbol.
const void *raw_local(const ecoff_fdr *f, long i) {
  if (f == nullptr || i < 0 || i >= f->csym)
    return nullptr;
  return static_cast<const char *>(debug_info->external_sym) +
         static_cast<size_t>(f->isymBase + i) * debug_swap->external_sym_size;
}
// Swaps a record into host form. On false OUT is left untouched, so callers must test the result
// unless their index is already within csym. RAW gives the record's address, which serves as the
// identity of a type in the pending lists.
bool local_sym(const ecoff_fdr *f, long i, ecoff_symr *out, const void **raw = nullptr) {
  const void *p = raw_local(f, i);
  if (p == nullptr)
    return false;
  debug_swap->swap_sym_in(cur_oxl, p, out);
  if (raw != nullptr)
    *raw = p;
  return true;
}
// A text of file F's string slice; "" when ISS lies outside it.
const char *local_string(const ecoff_fdr *f, long iss) {
  if (f == nullptr || iss < 0 || iss >= f->cbSs)
    return "";
  return debug_info->ss + f->issBase + iss;
}
const char *ext_string(long iss) {
  if (iss < 0 || iss >= hdr().issExtMax)
    return "";
  return debug_info->ssext + iss;
}
// Auxiliary entries are four bytes each. What an entry means depends on its position after the
// symbol's index, so the callers below pick the decoding.
const uint8_t *aux_entry(const ecoff_fdr *f, long i) {
  if (f == nullptr || i < 0 || i >= f->caux)
    return nullptr;
  return debug_info->external_aux + static_cast<size_t>(f->iauxBase + i) * 4;
}
// The word is sign extended through int32_t, which is what lets callers compare a file number with
// -1.
bool aux_word(const ecoff_fdr *f, long i, int bigend, long *out) {
  const uint8_t *p = aux_entry(f, i);
  if (p == nullptr)
    return false;
  *out = static_cast<int32_t>(bigend ? oxl_getb32(p) : oxl_getl32(p));
  return true;
}
// The byte order comes from the file descriptor and not from the object file, because each file's
// auxiliary entries keep the order of the machine that wrote them.
bool aux_tir(const ecoff_fdr *f, long i, int bigend, ecoff_tir *out) {
  const uint8_t *p = aux_entry(f, i);
  if (p == nullptr)
    return false;
  debug_swap->swap_tir_in(bigend, p, out);
  return true;
}
bool aux_rndx(const ecoff_fdr *f, long i, int bigend, ecoff_rndxr *out) {
  const uint8_t *p = aux_entry(f, i);
  if (p == nullptr)
    return false;
  debug_swap->swap_rndx_in(bigend, p, out);
  return true;
}

// Cuts each file's slices to the tables, and the string spaces to their
// last NUL, so that no later read leaves the data.
void check_slice(int fd, const char *what, long *base, long *count, long max) {
  // COUNT is compared with MAX - BASE rather than BASE + COUNT with MAX, so the test cannot
  // overflow. With max 100, base 90 and count 20 the count becomes 10; with base 120 both become
  // 0.
  if (*count < 0 || *base < 0 || *base > max || *count > max - *base) {
    complaint(&symfile_complaints, _("file %d: its %s lie outside the symbolic information"), fd, what);
    if (*base < 0 || *base > max)
      *base = 0, *count = 0;
    else if (*count < 0)
      *count = 0;
    else
      *count = max - *base;
  }
}

// Must run once the file descriptors are swapped in and before the first symbol is read: the
// accessors above compare with the slices only and rely on the slices lying inside the tables.
void check_symbolic_info() {
  ecoff_hdrr &h = debug_info->symbolic_header;
  for (long *c : {&h.cbLine, &h.ipdMax, &h.isymMax, &h.iauxMax, &h.issMax, &h.issExtMax, &h.ifdMax, &h.crfd,
                  &h.iextMax})
    if (*c < 0)
      *c = 0;
  // The space is shortened until it ends in a NUL. Every string that starts below the new limit is
  // then terminated inside the table, so the accessors need to check the start only.
  while (h.issMax > 0 && debug_info->ss[h.issMax - 1] != '\0')
    h.issMax--;
  while (h.issExtMax > 0 && debug_info->ssext[h.issExtMax - 1] != '\0')
    h.issExtMax--;
  for (int fd = 0; fd < h.ifdMax; fd++) {
    ecoff_fdr *f = debug_info->fdr + fd;
    check_slice(fd, "symbols", &f->isymBase, &f->csym, h.isymMax);
    check_slice(fd, "auxiliary entries", &f->iauxBase, &f->caux, h.iauxMax);
    check_slice(fd, "strings", &f->issBase, &f->cbSs, h.issMax);
    check_slice(fd, "procedures", &f->ipdFirst, &f->cpd, h.ipdMax);
    check_slice(fd, "relative file descriptors", &f->rfdBase, &f->crfd, h.crfd);
    check_slice(fd, "line numbers", &f->cbLineOffset, &f->cbLine, h.cbLine);
    // Each line entry takes at least one byte.
    f->cline = std::clamp(f->cline, 0L, f->cbLine);
  }
}

// ---- Relocation ----

CORE_ADDR section_offset(objfile *objfile, int index, const char *message) {
  if (index < 0)
    internal_error(__FILE__, __LINE__, "%s", message);
  return ANOFFSET(objfile->section_offsets, index);
}
CORE_ADDR text_offset(objfile *o) { return section_offset(o, o->sect_index_text, _("sect_index_text not initialized")); }
CORE_ADDR data_offset(objfile *o) { return section_offset(o, o->sect_index_data, _("sect_index_data not initialized")); }
CORE_ADDR bss_offset(objfile *o) { return section_offset(o, o->sect_index_bss, _("Section index is uninitialized")); }

int text_index(objfile *o) {
  if (o->sect_index_text < 0)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  return o->sect_index_text;
}
int data_index(objfile *o) {
  if (o->sect_index_data < 0)
    internal_error(__FILE__, __LINE__, _("sect_index_data not initialized"));
  return o->sect_index_data;
}

// Small data and read-only data move with the data section, small bss with bss. Classes not
// listed, absolute values and registers among them, come back unchanged.
CORE_ADDR relocate_by_class(objfile *objfile, unsigned sc, CORE_ADDR value) {
  switch (sc) {
  case scText:
  case scRConst:
    return value + text_offset(objfile);
  case scData:
  case scSData:
  case scRData:
  case scPData:
  case scXData:
    return value + data_offset(objfile);
  case scBss:
  case scSBss:
    return value + bss_offset(objfile);
  default:
    return value;
  }
}

// ---- Complaints shared across the reader ----

void index_complaint(const char *name) {
  complaint(&symfile_complaints, _("bad aux index at symbol %s"), name);
}
void unknown_ext_complaint(const char *name) {
  complaint(&symfile_complaints, _("unknown external symbol %s"), name);
}
void function_outside_compilation_unit_complaint(const char *name) {
  complaint(&symfile_complaints, _("function `%s' appears to be defined outside of all compilation units"),
            name);
}
void unexpected_type_code_complaint(const char *name) {
  complaint(&symfile_complaints, _("unexpected type code for %s"), name);
}
void bad_rfd_entry_complaint(const char *name, int fd, int index) {
  complaint(&symfile_complaints, _("bad rfd entry for %s: file %d, index %d"), name, fd, index);
}
void bad_tag_guess_complaint(const char *name) {
  complaint(&symfile_complaints, _("guessed tag type of %s incorrectly"), name);
}

// ---- Names and minimal symbols ----

const char *fdr_name(const ecoff_fdr *f) {
  // A file whose name was stripped still needs a name for its partial table, and these two fixed
  // texts supply it. parse_procedure tests the same -1 to choose between local and external
  // symbols.
  if (f->rss == -1)
    return "<stripped file>";
  if (f->rss == 0)
    return "<NFY>";
  return local_string(f, f->rss);
}

// Records a minimal symbol in the section its storage class names.
void record_minimal_symbol(const char *name, CORE_ADDR address, minimal_symbol_type ms_type, unsigned sc,
                           objfile *objfile) {
  int section;
  const char *section_name;
  // Text and data must have a section index, which text_index and data_index enforce, while a
  // missing bss index is passed on as it is. The other named sections are looked up by name; a
  // class without a section gets -1 and a null section.
  switch (sc) {
  case scText:
    section = text_index(objfile);
    section_name = ".text";
    break;
  case scData:
    section = data_index(objfile);
    section_name = ".data";
    break;
  case scBss:
    section = objfile->sect_index_bss;
    section_name = ".bss";
    break;
  case scSData: section_name = ".sdata"; section = get_section_index(objfile, section_name); break;
  case scSBss: section_name = ".sbss"; section = get_section_index(objfile, section_name); break;
  case scRData: section_name = ".rdata"; section = get_section_index(objfile, section_name); break;
  case scInit: section_name = ".init"; section = get_section_index(objfile, section_name); break;
  case scXData: section_name = ".xdata"; section = get_section_index(objfile, section_name); break;
  case scPData: section_name = ".pdata"; section = get_section_index(objfile, section_name); break;
  case scFini: section_name = ".fini"; section = get_section_index(objfile, section_name); break;
  case scRConst: section_name = ".rconst"; section = get_section_index(objfile, section_name); break;
  default:
    section = -1;
    section_name = nullptr;
    break;
  }
  oxl_section *sect = section_name != nullptr ? oxl_get_section_by_name(cur_oxl, section_name) : nullptr;
  prim_record_minimal_symbol_and_info(name, address, ms_type, section, sect, objfile);
}

// Whether symbol SH of file F refers to an opaque struct, union or enum.
bool has_opaque_xref(const ecoff_fdr *f, const ecoff_symr &sh) {
  // The reference is laid out as a type record at INDEX, a cross reference at INDEX + 1 and, when
  // that is escaped, the file number at INDEX + 2. A file number of -1 means that the aggregate is
  // defined in no known file.
  if (sh.index == indexNil)
    return false;
  ecoff_tir tir;
  if (!aux_tir(f, sh.index, f->fBigendian, &tir))
    return false;
  if (tir.bt != btStruct && tir.bt != btUnion && tir.bt != btEnum)
    return false;
  ecoff_rndxr rn;
  if (!aux_rndx(f, sh.index + 1, f->fBigendian, &rn))
    return false;
  long word;
  if (rn.rfd == ST_RFDESCAPE)
    return aux_word(f, sh.index + 2, f->fBigendian, &word) && word == -1;
  return false;
}

char *mdebug_next_symbol_text(objfile *) {
  // A continued string never runs past the file's last local symbol.
  ecoff_symr sh;
  // Handed to the stabs reader to fetch the rest of a continued string. Past the last symbol it
  // gives an empty string, which lets the reader finish instead of reading another file's records.
  if (cur_sdx + 1 >= cur_fdr->csym) {
    static char empty[1];
    return empty;
  }
  // Advancing the shared position also makes the loop in expand_stabs skip the record that was
  // consumed here.
  cur_sdx++;
  local_sym(cur_fdr, cur_sdx, &sh);
  return const_cast<char *>(local_string(cur_fdr, sh.iss));
}

void mdebug_psymtab_to_symtab(partial_symtab *pst);

// ---- The stabs scan of one file (locals encapsulated as stabs) ----

struct stabs_scan {
  objfile *ofile;
  // Stays on the file's own table while PST may be cleared, so that an N_RBRAC or a later source
  // name can still reach it.
  partial_symtab *file_pst;
  partial_symtab *pst; // the current table; cleared by source-file stabs
  bool relocatable;
  kvtarch *arch;
  std::vector<const char *> *includes;
  int *textlow_not_set;
  // Strings pieced together from continued records. A deque keeps its elements in place as it
  // grows, so the pointers into them held in INCLUDES stay valid.
  std::deque<std::string> *joined;
};

void add_stab_psymbol(const char *name, const char *colon, domain_enum domain, address_class aclass,
                      psymbol_allocation_list *list, long value, CORE_ADDR address, objfile *objfile) {
  add_psymbol_to_list(name, static_cast<int>(colon - name), 1, domain, aclass, list, value, address,
                      psymtab_language, objfile);
}

// Enters one stab as a partial symbol according to the letter after the colon. The name runs up to
// that colon; a string without a colon defines nothing and is ignored.
void stab_descriptor(stabs_scan &sc, const char *namestring, CORE_ADDR value) {
  objfile *objfile = sc.ofile;
  const char *p = strchr(namestring, ':');
  if (p == nullptr)
    return;
  switch (p[1]) {
  case 'S': {
    value += data_offset(objfile);
    const char *name = namestring;
    // Some targets decorate the names of statics, so the architecture may supply another name. P
    // still points into the original string and is used for the length.
    if (kvtarch_static_transform_name_p(sc.arch))
      name = kvtarch_static_transform_name(sc.arch, const_cast<char *>(namestring));
    add_stab_psymbol(name, p, VAR_DOMAIN, LOC_STATIC, &objfile->static_psymbols, 0, value, objfile);
    return;
  }
  case 'G':
    value += data_offset(objfile);
    add_stab_psymbol(namestring, p, VAR_DOMAIN, LOC_STATIC, &objfile->global_psymbols, 0, value, objfile);
    return;
  case 'T':
    // An empty name or a single blank marks an unnamed aggregate, which gets no tag. Its
    // enumerators are still entered further down.
    if (p - namestring > 1 || (p - namestring == 1 && namestring[0] != ' ')) {
      add_stab_psymbol(namestring, p, STRUCT_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                       static_cast<long>(value), 0, objfile);
      // "Tt" defines a tag and a typedef of the same name at once, so "Foo:Tt1=..." is entered in
      // both domains. P then moves on by one so that P + 2 lies behind both letters when the
      // enumerators are scanned.
      if (p[2] == 't') {
        add_stab_psymbol(namestring, p, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                         static_cast<long>(value), 0, objfile);
        p++;
      }
    } else if (p[2] == 't')
      p++;
    add_stab_enumerators(p + 2, objfile, psymtab_language, nullptr);
    return;
  // A typedef without a name gets no symbol, but the type behind it may be an enum, so its
  // enumerators are collected either way.
  case 't':
    if (p != namestring)
      add_stab_psymbol(namestring, p, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                       static_cast<long>(value), 0, objfile);
    add_stab_enumerators(p + 2, objfile, psymtab_language, nullptr);
    return;
  case 'c':
    add_stab_psymbol(namestring, p, VAR_DOMAIN, LOC_CONST, &objfile->static_psymbols, static_cast<long>(value), 0,
                     objfile);
    return;
  case 'f':
  case 'F': {
    value += text_offset(objfile);
    // A function outside a compilation unit draws a complaint and is entered all the same, so that
    // it can still be found by name.
    if (sc.pst == nullptr)
      function_outside_compilation_unit_complaint(std::string(namestring, p).c_str());
    add_stab_psymbol(namestring, p, VAR_DOMAIN, LOC_BLOCK,
                     p[1] == 'F' ? &objfile->global_psymbols : &objfile->static_psymbols, 0, value, objfile);
    return;
  }
  default:
    unhandled_stab_descriptor(p[1]);
    return;
  }
}

void scan_stabs_file(stabs_scan &sc) {
  objfile *objfile = sc.ofile;
  sc.pst = sc.file_pst;
  sc.includes->clear();
  // The first two symbols are skipped; the second is the "@stabs" marker that led here.
  for (cur_sdx = 2; cur_sdx < cur_fdr->csym; cur_sdx++) {
    ecoff_symr sh;
    local_sym(cur_fdr, cur_sdx, &sh);
    if (!is_stab(sh)) {
      if (sh.st == stProc || sh.st == stStaticProc) {
        CORE_ADDR procaddr = sh.value + text_offset(objfile);
        if (sh.st == stStaticProc)
          record_minimal_symbol(local_string(cur_fdr, sh.iss), procaddr, mst_file_text, sh.sc, objfile);
        long isym;
        ecoff_symr eh;
        // The auxiliary word gives the index just past the procedure's end symbol, hence the - 1.
        // The end symbol's value is the procedure's length: a start of 0x1000 and a value of 0x40
        // raise texthigh to 0x1040.
        if (aux_word(cur_fdr, sh.index, cur_fdr->fBigendian, &isym) && local_sym(cur_fdr, isym - 1, &eh) &&
            eh.st == stEnd && sc.pst != nullptr) {
          CORE_ADDR high = procaddr + eh.value;
          // A textlow of 0 counts as not yet known. In a relocatable file 0 can be a real start,
          // so textlow is left alone there.
          if (!sc.relocatable && (sc.pst->textlow == 0 || procaddr < sc.pst->textlow))
            sc.pst->textlow = procaddr;
          if (high > sc.pst->texthigh)
            sc.pst->texthigh = high;
        }
      } else if (sh.st == stStatic) {
        // Undefined, classless and absolute statics have no place in a section and so make no
        // minimal symbol.
        if (sc_is_undef(sh.sc) || sh.sc == scNil || sh.sc == scAbs)
          continue;
        const char *name = local_string(cur_fdr, sh.iss);
        if (sc_is_data(sh.sc))
          record_minimal_symbol(name, sh.value + data_offset(objfile), mst_file_data, sh.sc, objfile);
        else
          record_minimal_symbol(name, sh.value + bss_offset(objfile), mst_file_bss, sh.sc, objfile);
      }
      continue;
    }

    int type_code = unmark_stab(sh.index);
    const char *namestring = local_string(cur_fdr, sh.iss);
    size_t len = strlen(namestring);
    // A string ending in a backslash goes on in the next record, but
    // never beyond the file's last local symbol.
    std::string *joined = nullptr;
    while (len > 0 && namestring[len - 1] == '\\' && cur_sdx + 1 < cur_fdr->csym) {
      // The first continuation copies the string into JOINED, and later ones append to that copy.
      // Each round drops the trailing backslash first; c_str() is fetched again because appending
      // may move the characters.
      if (joined == nullptr) {
        sc.joined->emplace_back(namestring);
        joined = &sc.joined->back();
      }
      joined->pop_back();
      cur_sdx++;
      ecoff_symr next;
      local_sym(cur_fdr, cur_sdx, &next);
      *joined += local_string(cur_fdr, next.iss);
      namestring = joined->c_str();
      len = joined->size();
    }
    CORE_ADDR value = sh.value;
    switch (type_code) {
    case N_SO: {
      text_offset(objfile);
      *sc.textlow_not_set = value == 0 && kvtarch_sofun_address_maybe_missing(sc.arch);
      if (prev_so_symnum != symnum - 1) {
        sc.pst = nullptr;
        sc.includes->clear();
      }
      prev_so_symnum = symnum;
      size_t n = strlen(namestring);
      // An empty name closes a unit and a trailing slash names a directory, so neither is the
      // source file itself.
      if (n == 0 || namestring[n - 1] == '/')
        break;
      if (sc.pst == nullptr)
        sc.pst = sc.file_pst;
      break;
    }
    case N_SOL: {
      enum language tmp = deduce_language_from_filename(namestring);
      // An included file may change the language, except from C++ to C: a header whose name
      // suggests C is still C++ when a C++ file includes it.
      if (tmp != language_unknown && (tmp != language_c || psymtab_language != language_cplus))
        psymtab_language = tmp;
      if (sc.pst != nullptr && strcmp(namestring, sc.pst->filename) == 0)
        break;
      // The same include can be named many times as the code moves in and out of it, so it is
      // listed once.
      bool seen = false;
      for (const char *i : *sc.includes)
        if (strcmp(namestring, i) == 0)
          seen = true;
      if (!seen)
        sc.includes->push_back(namestring);
      break;
    }
    case N_ENDM:
      // Where function addresses may be missing from the source-file stabs, the end of a module is
      // the only sign that the current table is over.
      if (sc.pst != nullptr && kvtarch_sofun_address_maybe_missing(sc.arch)) {
        sc.pst = nullptr;
        sc.includes->clear();
      }
      break;
    case N_RBRAC:
      // The end of a block can lie beyond the bounds gathered from the procedures, and the file's
      // table must cover it.
      if (value > sc.file_pst->texthigh)
        sc.file_pst->texthigh = value;
      break;
    case N_GSYM: case N_FUN: case N_STSYM: case N_LCSYM: case N_ROSYM: case N_PC: case N_M2C: case N_LSYM:
    case N_SCOPE: case N_NBSTS: case N_NBLCS:
      stab_descriptor(sc, namestring, value);
      break;
    // Known codes that add nothing to a partial table. Listing them keeps the default branch for
    // codes that are really unknown.
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0a: case 0x0b: case 0x0c:
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1a: case 0x1b: case 0x1c:
    case 0x1d: case 0x1f:
    case 0x22: case 0x2a: case 0x32: case 0x38: case 0x3c: case 0x40: case 0x44: case 0x46: case 0x48:
    case 0x4a: case 0x50: case 0x54: case 0x60: case 0x6c: case 0x82: case 0xa0: case 0xa2: case 0xa4:
    case 0xc0: case 0xc2: case 0xe2: case 0xe4: case 0xe8:
    case 0xf0: case 0xf1: case 0xf2: case 0xf3: case 0xf4: case 0xf5: case 0xfe:
      break;
    default:
      complaint(&symfile_complaints, _("unknown symbol type %s"), hex_string(type_code));
      break;
    }
  }
}

// ---- The ECOFF scan of one file ----

void scan_ecoff_file(objfile *objfile, partial_symtab *pst, bool relocatable) {
  // The loop has no step of its own: each case moves the position, by one or past a whole
  // procedure or aggregate. A branch that left it unchanged would loop forever.
  for (cur_sdx = 0; cur_sdx < cur_fdr->csym;) {
    ecoff_symr sh;
    local_sym(cur_fdr, cur_sdx, &sh);
    // Entries without a class or type information are passed over. A static without an auxiliary
    // index is kept unless it is absolute, because its name and address are useful even with no
    // type.
    if (is_stab(sh) || sc_is_undef(sh.sc) || sh.sc == scNil ||
        (sh.index == indexNil && (sh.st != stStatic || sh.sc == scAbs))) {
      cur_sdx++;
      continue;
    }
    const char *name = local_string(cur_fdr, sh.iss);
    CORE_ADDR value = sh.value;
    // The value of an end symbol in text is a length, not an address, so it must not be relocated.
    if (!((sh.sc == scText || sh.sc == scRConst) && sh.st == stEnd))
      value = relocate_by_class(objfile, sh.sc, value);

    switch (sh.st) {
    case stStaticProc:
      prim_record_minimal_symbol_and_info(name, value, mst_file_text, text_index(objfile), nullptr, objfile);
      [[fallthrough]];
    case stProc: {
      long procend;
      if (!aux_word(cur_fdr, sh.index, cur_fdr->fBigendian, &procend)) {
        index_complaint(name);
        procend = cur_sdx + 1;
      }
      // An end index at or before the procedure would send the scan backwards, so it is replaced
      // by the next symbol.
      if (procend <= cur_sdx) {
        complaint(&symfile_complaints, _("bad proc end in aux found from symbol %s"), name);
        procend = cur_sdx + 1;
      }
      if (sh.st == stProc && sh.sc != scText) {
        cur_sdx++;
        break;
      }
      add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN, LOC_BLOCK,
                          sh.st == stProc ? &objfile->global_psymbols : &objfile->static_psymbols, 0, value,
                          psymtab_language, objfile);
      // Jumping to the procedure's end leaves out its parameters, locals and inner blocks, which
      // matter only to the expansion.
      cur_sdx = procend;
      ecoff_symr eh;
      if (local_sym(cur_fdr, cur_sdx - 1, &eh) && eh.st == stEnd) {
        CORE_ADDR high = value + eh.value;
        // Lowers the table's start to this procedure, since the address in the file descriptor may
        // be 0 or too high.
        if (!relocatable && (pst->textlow == 0 || value < pst->textlow))
          pst->textlow = value;
        if (high > pst->texthigh)
          pst->texthigh = high;
      }
      break;
    }
    case stStatic:
      if (sc_is_data(sh.sc))
        prim_record_minimal_symbol_and_info(name, value, mst_file_data, data_index(objfile), nullptr, objfile);
      else
        prim_record_minimal_symbol_and_info(name, value, mst_file_bss, objfile->sect_index_bss, nullptr, objfile);
      add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN, LOC_STATIC,
                          &objfile->static_psymbols, 0, value, psymtab_language, objfile);
      cur_sdx++;
      break;
    case stConstant:
      add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN, LOC_CONST,
                          &objfile->static_psymbols, 0, value, psymtab_language, objfile);
      cur_sdx++;
      break;
    case stTypedef:
      if (sh.iss != 0 && !has_opaque_xref(cur_fdr, sh))
        add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN, LOC_TYPEDEF,
                            &objfile->static_psymbols, 0, value, psymtab_language, objfile);
      cur_sdx++;
      break;
    case stBlock:
    case stStruct:
    case stUnion:
    case stEnum: {
      // An index of two beyond the current symbol means that the end follows at once: with the
      // block at 10 and its end at 11 the index is 12. Such an aggregate has no members, so it is
      // only a declaration and gets no tag here.
      if ((sh.sc == scInfo || sc_is_common(sh.sc)) && sh.iss != 0 && sh.index != cur_sdx + 2)
        add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, STRUCT_DOMAIN, LOC_TYPEDEF,
                            &objfile->static_psymbols, 0, 0, psymtab_language, objfile);
      bool enumerators = sh.st == stEnum;
      ecoff_symr mh;
      // A plain stBlock does not say what it declares, so the first member decides. A member
      // without an index, or with an unqualified nil or void type, is an enumerator; a btEnum type
      // counts only when the block's size is 0. parse_symbol applies the same test and the two
      // must agree.
      if (sh.st == stBlock && local_sym(cur_fdr, cur_sdx + 1, &mh) && mh.st == stMember) {
        ecoff_tir tir;
        enumerators = mh.index == indexNil || (mh.index == 0 && sh.value == 0) ||
                      (aux_tir(cur_fdr, mh.index, cur_fdr->fBigendian, &tir) &&
                       (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && sh.value == 0)) &&
                       tir.tq0 == tqNil);
      }
      if (enumerators)
        for (long i = cur_sdx + 1; local_sym(cur_fdr, i, &mh) && mh.st == stMember; i++) {
          // Enumerators are constants visible in the surrounding scope, so each gets its own
          // symbol. The value stays 0 here; the expansion supplies it.
          const char *mname = local_string(cur_fdr, mh.iss);
          add_psymbol_to_list(mname, static_cast<int>(strlen(mname)), 1, VAR_DOMAIN, LOC_CONST,
                              &objfile->static_psymbols, 0, 0, psymtab_language, objfile);
        }
      // INDEX names the symbol after the aggregate's end, so its members are not scanned as
      // symbols of their own. An index that does not lead forward is replaced by the next symbol.
      long next = sh.index;
      if (next <= cur_sdx) {
        complaint(&symfile_complaints, _("bad aux index at block symbol %s"), name);
        next = cur_sdx + 1;
      }
      cur_sdx = next;
      break;
    }
    case stFile:
    case stLabel:
    case stEnd:
    case stLocal:
    case stIndirect:
      cur_sdx++;
      break;
    default:
      complaint(&symfile_complaints, _("unknown local symbol %s"), name);
      complaint(&symfile_complaints, _("with type %d"), static_cast<int>(sh.st));
      cur_sdx++;
      break;
    }
  }
}

// The file's external symbols as its global partial symbols.
void enter_file_externals(objfile *objfile, mdebug_psymtab_private *priv, int f_idx) {
  for (int i = 0; i < priv->extern_count; i++) {
    ecoff_extr *ext = priv->extern_tab + i;
    // The slice was filled by file number in parse_partial_symbols, so another file's entry here
    // means that the sort or its offsets are broken.
    if (ext->ifd != f_idx)
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    ecoff_symr &sym = ext->asym;
    if (sc_is_undef(sym.sc) || sym.sc == scNil)
      continue;
    const char *name = ext_string(sym.iss);
    CORE_ADDR value = relocate_by_class(objfile, sym.sc, sym.value);
    address_class aclass;
    switch (sym.st) {
    // Procedures were already entered from the local symbols; adding them here would list them
    // twice.
    case stNil:
    case stProc:
    case stStaticProc:
      continue;
    case stLabel:
      aclass = LOC_LABEL;
      break;
    case stGlobal:
      // A common symbol has no address yet, so it cannot be entered with a value.
      if (sc_is_common(sym.sc))
        continue;
      aclass = LOC_STATIC;
      break;
    default:
      unknown_ext_complaint(name);
      aclass = LOC_STATIC;
      break;
    }
    add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN, aclass, &objfile->global_psymbols, 0,
                        value, psymtab_language, objfile);
  }
}

mdebug_psymtab_private *new_private(objfile *objfile, int fd) {
  mdebug_psymtab_private *priv =
      static_cast<mdebug_psymtab_private *>(objfile_pool_alloc(objfile, sizeof(mdebug_psymtab_private)));
  // Zeroing leaves the table without external symbols and with language 0 until the caller fills
  // them in. Tables read from stabs keep an extern_count of 0.
  memset(priv, 0, sizeof *priv);
  priv->fdr_idx = fd;
  priv->cur_oxl = cur_oxl;
  priv->debug_swap = debug_swap;
  priv->debug_info = debug_info;
  priv->pending_list = pending_list;
  return priv;
}

// The minimal symbol of one external symbol, as its type gives it.
void external_minimal_symbol(objfile *objfile, const ecoff_extr &ext, const char *name) {
  const ecoff_symr &s = ext.asym;
  CORE_ADDR value = s.value;
  minimal_symbol_type ms_type;
  switch (s.st) {
  case stProc:
    value += text_offset(objfile);
    ms_type = mst_text;
    break;
  case stStaticProc:
    value += text_offset(objfile);
    ms_type = mst_file_text;
    break;
  case stGlobal:
    if (sc_is_common(s.sc))
      return;
    if (sc_is_data(s.sc)) {
      ms_type = mst_data;
      value += data_offset(objfile);
    } else if (sc_is_bss(s.sc)) {
      ms_type = mst_bss;
      value += bss_offset(objfile);
    } else if (sc_is_sbss(s.sc)) {
      int sbss = get_section_index(objfile, ".sbss");
      // Small bss has no index of its own in the objfile and is looked up by name. Without the
      // section there is no offset to add, so the symbol is dropped with a complaint.
      if (sbss < 0) {
        complaint(&symfile_complaints, _("small-bss symbol %s without a \".sbss\" section"), name);
        return;
      }
      ms_type = mst_bss;
      value += ANOFFSET(objfile->section_offsets, sbss);
    } else
      ms_type = mst_abs;
    break;
  case stLabel:
    if (sc_is_text(s.sc)) {
      if (objfile->sect_index_text < 0)
        return;
      ms_type = mst_file_text;
      value += ANOFFSET(objfile->section_offsets, objfile->sect_index_text);
    } else if (sc_is_data(s.sc)) {
      if (objfile->sect_index_data < 0)
        return;
      ms_type = mst_file_data;
      value += ANOFFSET(objfile->section_offsets, objfile->sect_index_data);
    } else if (sc_is_bss(s.sc)) {
      if (objfile->sect_index_bss < 0)
        return;
      ms_type = mst_file_bss;
      value += ANOFFSET(objfile->section_offsets, objfile->sect_index_bss);
    } else if (sc_is_sbss(s.sc)) {
      int sbss = get_section_index(objfile, ".sbss");
      if (sbss < 0)
        return;
      ms_type = mst_file_bss;
      value += ANOFFSET(objfile->section_offsets, sbss);
    } else
      ms_type = mst_abs;
    break;
  case stLocal:
  case stNil:
    // Names that start with a dot are left out here without a complaint.
    if (name[0] == '.')
      return;
    [[fallthrough]];
  default:
    unknown_ext_complaint(name);
    ms_type = mst_unknown;
    break;
  }
  oxl_section *mdebug = oxl_get_section_by_name(cur_oxl, ".mdebug");
  // An ELF file with an .mdebug section has its own symbol table to give the minimal symbols, so
  // recording these as well would duplicate them.
  if (!(cur_oxl->target != nullptr && cur_oxl->target->flavour == oxl_target_elf_flavour && mdebug != nullptr))
    record_minimal_symbol(name, value, ms_type, s.sc, objfile);
}

// Sorts the external symbols by file, scans each file into a partial table, then links the tables
// by their file references. The links have to wait for the end because a file may refer to one
// that comes later.
void parse_partial_symbols(objfile *objfile) {
  const long files = nfiles();
  const long next = hdr().iextMax;
  oxl_section *text = oxl_get_section_by_name(cur_oxl, ".text");
  const bool relocatable = text != nullptr && (text->flags & SEC_RELOC) != 0;

  // On the objfile's pool because each private record keeps a pointer into it for the expansion.
  ecoff_extr *extern_tab =
      static_cast<ecoff_extr *>(objfile_pool_alloc(objfile, std::max(1L, next) * sizeof(ecoff_extr)));
  next_symbol_text_func = mdebug_next_symbol_text;
  xfree(last_source_file);
  last_source_file = nullptr;

  // One slot more than there are files, so that FMAP may be indexed with -1 for externals that
  // belong to no file.
  std::vector<mdebug_file_map_entry> file_map(static_cast<size_t>(files + 1));
  mdebug_file_map_entry *fmap = file_map.data() + 1; // index -1 is the dummy's
  partial_symtab *dummy = allocate_psymtab("", objfile);
  dummy->section_offsets = objfile->section_offsets;
  dummy->read_symtab_private = new_private(objfile, -1);
  dummy->read_symtab = mdebug_psymtab_to_symtab;
  fmap[-1].pst = dummy;

  pending_list = static_cast<mdebug_pending_type **>(
      objfile_pool_alloc(objfile, std::max(1L, files) * sizeof(mdebug_pending_type *)));
  memset(pending_list, 0, std::max(1L, files) * sizeof(mdebug_pending_type *));
  // The dummy's private record was made before the pending array existed and holds the old
  // pointer, so it is corrected by hand. Records made later pick up the new one in new_private.
  static_cast<mdebug_psymtab_private *>(dummy->read_symtab_private)->pending_list = pending_list;

  std::vector<ecoff_extr> ext_in(static_cast<size_t>(next));
  for (long i = 0; i < next; i++)
    debug_swap->swap_ext_in(cur_oxl,
                            static_cast<const char *>(debug_info->external_ext) + i * debug_swap->external_ext_size,
                            &ext_in[static_cast<size_t>(i)]);

  // First half of a counting sort. The conditions must accept exactly the entries that the filling
  // loop below accepts, or a file's entries would run into the next file's slice.
  for (const ecoff_extr &e : ext_in)
    if (e.ifd >= -1 && e.ifd < files && e.asym.iss >= 0 && e.asym.iss < hdr().issExtMax)
      fmap[e.ifd].n_globals++;
  // Turns the counts into start positions and clears them for reuse. Counts of 1, 2 and 3 for
  // files -1, 0 and 1 give the offsets 0, 1 and 3.
  long running = 0;
  for (long f = -1; f < files; f++) {
    fmap[f].globals_offset = running;
    running += fmap[f].n_globals;
    fmap[f].n_globals = 0;
  }

  for (const ecoff_extr &e : ext_in) {
    if (e.ifd < -1 || e.ifd >= files) {
      complaint(&symfile_complaints, _("bad ifd for external symbol: %d (max %ld)"), e.ifd, files);
      continue;
    }
    if (e.asym.iss < 0 || e.asym.iss >= hdr().issExtMax) {
      complaint(&symfile_complaints, _("bad iss for external symbol: %ld (max %ld)"), e.asym.iss,
                hdr().issExtMax);
      continue;
    }
    // The count now serves as the next free place in the file's slice, so the entries keep their
    // order within a file.
    extern_tab[fmap[e.ifd].globals_offset + fmap[e.ifd].n_globals++] = e;
    // Undefined entries stay in the slice, where the expansion counts them, but have no address
    // for a minimal symbol.
    if (sc_is_undef(e.asym.sc) || e.asym.sc == scNil)
      continue;
    external_minimal_symbol(objfile, e, debug_info->ssext + e.asym.iss);
  }

  int textlow_not_set = 1;
  std::vector<const char *> includes;
  std::deque<std::string> joined;
  kvtarch *arch = get_objfile_arch(objfile);
  for (int f = 0; f < files; f++) {
    cur_fd = f;
    cur_fdr = debug_info->fdr + f;
    if (cur_fdr->csym == 0) {
      fmap[f].pst = nullptr;
      continue;
    }
    CORE_ADDR textlow = 0;
    // The descriptor's address is used only if the file has procedures. A zero address in a linked
    // file is taken as unset and stays 0; in a relocatable file it is a real start and gets the
    // offset.
    if (cur_fdr->cpd != 0) {
      textlow = cur_fdr->adr;
      if (relocatable || textlow != 0)
        textlow += text_offset(objfile);
    }
    partial_symtab *pst = start_psymtab_common(objfile, objfile->section_offsets, fdr_name(cur_fdr), textlow,
                                               objfile->global_psymbols.next, objfile->static_psymbols.next);
    mdebug_psymtab_private *priv = new_private(objfile, f);
    pst->read_symtab_private = priv;
    pst->read_symtab = mdebug_psymtab_to_symtab;

    enum language prev_language = psymtab_language;
    if (cur_fdr->lang == langCplusplus)
      psymtab_language = language_cplus;
    else
      psymtab_language = deduce_language_from_filename(fdr_name(cur_fdr));
    // A name that gives no language leaves the previous file's language in force.
    if (psymtab_language == language_unknown)
      psymtab_language = prev_language;
    priv->pst_language = psymtab_language;
    // The table starts as an empty range, which the scan widens as it meets procedures.
    pst->texthigh = pst->textlow;

    processing_xqr_compilation = 0;
    ecoff_symr second;
    includes.clear();
    // The marker decides for the whole file. The stabs branch leaves the external slice unset
    // because global variables come from the stabs themselves.
    if (cur_fdr->csym >= 2 && local_sym(cur_fdr, 1, &second) &&
        strcmp(local_string(cur_fdr, second.iss), stabs_symbol) == 0) {
      processing_xqr_compilation = 2;
      stabs_scan sc{objfile, pst, pst, relocatable, arch, &includes, &textlow_not_set, &joined};
      scan_stabs_file(sc);
    } else {
      scan_ecoff_file(objfile, pst, relocatable);
      priv->extern_tab = extern_tab + fmap[f].globals_offset;
      priv->extern_count = static_cast<int>(fmap[f].n_globals);
      enter_file_externals(objfile, priv, f);
    }
    partial_symtab *kept = end_psymtab(pst, includes.data(), static_cast<int>(includes.size()), -1, pst->texthigh,
                                       nullptr, 0, textlow_not_set);
    // Has to follow end_psymtab, since the include names passed to it may point into these
    // strings.
    joined.clear();
    fmap[f].pst = kept;
    // Looks for an earlier table that this one overlaps only in part. A table at 0x1000-0x2000 and
    // this one at 0x1800-0x2800 set the flag, while a range nested inside another does not. One
    // such pair settles it for the objfile, so the test is then skipped.
    if (kept != nullptr && kept->textlow != 0 && (objfile->flags & OBJF_REORDERED) == 0) {
      partial_symtab *t;
      ALL_OBJFILE_PSYMTABS(objfile, t) {
        if (t != kept && t->textlow <= kept->textlow && kept->textlow < t->texthigh &&
            t->texthigh < kept->texthigh) {
          objfile->flags |= OBJF_REORDERED;
          break;
        }
      }
    }
  }

  for (int f = 0; f < files; f++) {
    ecoff_fdr *fh = debug_info->fdr + f;
    partial_symtab *pst = fmap[f].pst;
    // Entry 0 is left out of the dependencies, so a file with at most one entry has none.
    if (pst == nullptr || fh->crfd <= 1)
      continue;
    // Room for the largest possible number of dependencies; bad numbers, the file itself and files
    // without a table are dropped, so the count may stay lower.
    pst->dependencies = static_cast<partial_symtab **>(
        objfile_pool_alloc(objfile, static_cast<size_t>(fh->crfd - 1) * sizeof(partial_symtab *)));
    pst->number_of_dependencies = 0;
    for (long s = 1; s < fh->crfd; s++) {
      ecoff_rfdt rh;
      debug_swap->swap_rfd_in(cur_oxl,
                              static_cast<const char *>(debug_info->external_rfd) +
                                  static_cast<size_t>(fh->rfdBase + s) * debug_swap->external_rfd_size,
                              &rh);
      if (rh < 0 || rh >= files) {
        complaint(&symfile_complaints, _("bad file number %ld"), rh);
        continue;
      }
      if (rh == f || fmap[rh].pst == nullptr)
        continue;
      pst->dependencies[pst->number_of_dependencies++] = fmap[rh].pst;
    }
  }

  partial_symtab *head = objfile->psymtabs;
  // If the only table is the dummy and it is still empty, the list is cleared, so that the objfile
  // appears to have no symbols instead of one meaningless table.
  if (head != nullptr && head->next == nullptr && head->number_of_dependencies == 0 && head->n_global_syms == 0 &&
      head->n_static_syms == 0)
    objfile->psymtabs = nullptr;
}

// ---- Types ----

type *basic_type(int bt, objfile *objfile) {
  if (bt < 0 || bt >= static_cast<int>(btMax))
    return nullptr;
  type **map = static_cast<type **>(objfile_data(objfile, basic_type_data));
  if (map == nullptr) {
    map = static_cast<type **>(objfile_pool_alloc(objfile, btMax * sizeof(type *)));
    memset(map, 0, btMax * sizeof(type *));
    set_objfile_data(objfile, basic_type_data, map);
  }
  if (map[bt] != nullptr)
    return map[bt];
  // Only floating point, decimal and enum-independent int sizes are asked of the architecture; the
  // integer and address codes carry fixed widths, so btLong is 4 bytes and btLong64 is 8 on every
  // target.
  kvtarch *arch = get_objfile_arch(objfile);
  const int float_size = kvtarch_float_bit(arch) / TARGET_CHAR_BIT;
  const int double_size = kvtarch_double_bit(arch) / TARGET_CHAR_BIT;
  const int int_size = kvtarch_int_bit(arch) / TARGET_CHAR_BIT;
  type *tp;
  switch (bt) {
  case btNil:
  case btVoid: tp = objfile_type(objfile)->builtin_void; break;
  case btAdr:
    tp = init_type(TYPE_CODE_PTR, 4, TYPE_FLAG_UNSIGNED, "adr_32", objfile);
    TYPE_TARGET_TYPE(tp) = objfile_type(objfile)->builtin_void;
    break;
  case btChar: tp = init_type(TYPE_CODE_INT, 1, 0, "char", objfile); break;
  case btUChar: tp = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", objfile); break;
  case btShort: tp = init_type(TYPE_CODE_INT, 2, 0, "short", objfile); break;
  case btUShort: tp = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short", objfile); break;
  case btInt: tp = init_type(TYPE_CODE_INT, 4, 0, "int", objfile); break;
  case btUInt: tp = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int", objfile); break;
  case btLong: tp = init_type(TYPE_CODE_INT, 4, 0, "long", objfile); break;
  case btULong: tp = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long", objfile); break;
  case btFloat: tp = init_type(TYPE_CODE_FLT, float_size, 0, "float", objfile); break;
  case btDouble: tp = init_type(TYPE_CODE_FLT, double_size, 0, "double", objfile); break;
  case btComplex:
    tp = init_type(TYPE_CODE_COMPLEX, 2 * float_size, 0, "complex", objfile);
    // The part type comes from the same table, so a complex type and a plain float share one type
    // object.
    TYPE_TARGET_TYPE(tp) = basic_type(btFloat, objfile);
    break;
  case btDComplex:
    tp = init_type(TYPE_CODE_COMPLEX, 2 * double_size, 0, "double complex", objfile);
    TYPE_TARGET_TYPE(tp) = basic_type(btDouble, objfile);
    break;
  case btFixedDec: tp = init_type(TYPE_CODE_INT, int_size, 0, "fixed decimal", objfile); break;
  case btFloatDec: tp = init_type(TYPE_CODE_ERROR, double_size, 0, "floating decimal", objfile); break;
  case btString: tp = init_type(TYPE_CODE_STRING, 1, 0, "string", objfile); break;
  case btLong64: tp = init_type(TYPE_CODE_INT, 8, 0, "long", objfile); break;
  case btULong64: tp = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long", objfile); break;
  case btLongLong64: tp = init_type(TYPE_CODE_INT, 8, 0, "long long", objfile); break;
  case btULongLong64: tp = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long", objfile); break;
  case btAdr64:
    tp = init_type(TYPE_CODE_PTR, 8, TYPE_FLAG_UNSIGNED, "adr_64", objfile);
    TYPE_TARGET_TYPE(tp) = objfile_type(objfile)->builtin_void;
    break;
  case btInt64: tp = init_type(TYPE_CODE_INT, 8, 0, "int", objfile); break;
  case btUInt64: tp = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned int", objfile); break;
  default: return nullptr;
  }
  map[bt] = tp;
  return tp;
}

type *int_type() { return basic_type(btInt, mdebug_objfile); }

// Types are identified by the address of their raw record and not by name, so equal names in
// different files stay apart. FH must point into the descriptor array, as its position selects the
// list.
mdebug_pending_type *is_pending_symbol(const ecoff_fdr *fh, const void *sh) {
  int f_idx = static_cast<int>(fh - debug_info->fdr);
  for (mdebug_pending_type *p = pending_list[f_idx]; p != nullptr; p = p->next)
    if (p->s == sh)
      return p;
  return nullptr;
}

void add_pending(const ecoff_fdr *fh, const void *sh, type *t) {
  // The first type entered for a record wins. References already handed out point to it, so a
  // second one would split the type in two.
  if (is_pending_symbol(fh, sh) != nullptr)
    return;
  int f_idx = static_cast<int>(fh - debug_info->fdr);
  mdebug_pending_type *p =
      static_cast<mdebug_pending_type *>(objfile_pool_alloc(mdebug_objfile, sizeof(mdebug_pending_type)));
  p->s = sh;
  p->t = t;
  p->next = pending_list[f_idx];
  pending_list[f_idx] = p;
}

// The file that relative file number RF of file FD designates; -1 when it
// designates none.
int get_rfd(int fd, long rf) {
  const ecoff_fdr *f = fdr_at(fd);
  if (f == nullptr)
    return -1;
  // Without a relative table the number is already a file number and is only checked for range.
  // Otherwise it selects an entry in the file's own table: with rfdBase 40, number 3 reads entry
  // 43, whose content is the result.
  if (f->rfdBase == 0)
    return rf >= 0 && rf < nfiles() ? static_cast<int>(rf) : -1;
  if (rf < 0 || rf >= f->crfd)
    return -1;
  ecoff_rfdt rfd;
  debug_swap->swap_rfd_in(cur_oxl,
                          static_cast<const char *>(debug_info->external_rfd) +
                              static_cast<size_t>(f->rfdBase + rf) * debug_swap->external_rfd_size,
                          &rfd);
  return rfd >= 0 && rfd < nfiles() ? static_cast<int>(rfd) : -1;
}

// Type references that lead back to one being decoded are cut, and so are
// chains too deep to be anything but hostile.
std::set<std::pair<int, long>> types_in_progress;
// The same for the raw records that cross_ref is following, since a loop can also run through
// symbols.
std::set<const void *> xrefs_in_progress;
// Counts nested decodings in parse_type and cross_ref together and bounds the recursion for chains
// that never repeat a record. The guard in mdebug_psymtab_to_symtab clears it if an error cuts a
// decoding short.
int type_depth;
constexpr int max_type_depth = 200;

void circular_type_complaint(const char *name) {
  complaint(&symfile_complaints, _("type reference of %s leads back to itself"), name);
}

type *parse_type(int fd, long aux_index, int *bs, int bigend, const char *sym_name);

// Resolves a reference to a type in this or another file. Returns the number of auxiliary entries
// used, 1 or 2 when escaped, so that the caller can read on behind it. TPP may still be null on
// return and the caller must then supply a type; PNAME gets the tag or a placeholder in angle
// brackets.
int cross_ref(int fd, long ax, type **tpp, type_code code, const char **pname, int bigend, const char *sym_name) {
  *tpp = nullptr;
  const ecoff_fdr *f = fdr_at(fd);
  ecoff_rndxr rn;
  if (!aux_rndx(f, ax, bigend, &rn)) {
    index_complaint(sym_name);
    *pname = "<illegal>";
    return 1;
  }
  int result = 1;
  long rf = rn.rfd;
  if (rn.rfd == ST_RFDESCAPE) {
    result = 2;
    if (!aux_word(f, ax + 1, bigend, &rf)) {
      index_complaint(sym_name);
      *pname = "<illegal>";
      return result;
    }
  }
  // File number -1 stands for a type defined nowhere in this program, so a stub is made that a
  // later lookup can complete.
  if (rf == -1) {
    *pname = "<undefined>";
    *tpp = init_type(code, 0, TYPE_FLAG_STUB, nullptr, mdebug_objfile);
    return result;
  }
  if (rn.rfd == ST_RFDESCAPE && rn.index == 0) {
    *pname = "<undefined>";
    return result;
  }
  int xref_fd = get_rfd(fd, rf);
  const ecoff_fdr *xfh = fdr_at(xref_fd);
  // Either the file number or the symbol index may be out of range. The complaint shows the
  // resolved file if there is one, else the raw number.
  if (xfh == nullptr || rn.index >= xfh->csym) {
    *pname = "<illegal>";
    bad_rfd_entry_complaint(sym_name, xref_fd < 0 ? static_cast<int>(rf) : xref_fd, static_cast<int>(rn.index));
    return result;
  }
  ecoff_symr sh;
  const void *esh;
  local_sym(xfh, rn.index, &sh, &esh);
  // Only symbols that define a type may be referred to. Anything else would have its value or
  // index read as a type's.
  bool defines_type = ((sh.st == stBlock || sh.st == stTypedef || sh.st == stIndirect || sh.st == stStruct ||
                        sh.st == stUnion || sh.st == stEnum) &&
                       sh.sc == scInfo) ||
                      (sh.st == stBlock && sc_is_common(sh.sc));
  if (!defines_type) {
    *pname = "<illegal>";
    bad_rfd_entry_complaint(sym_name, xref_fd, static_cast<int>(rn.index));
    return result;
  }
  *pname = local_string(xfh, sh.iss);
  // A record already seen gives the type made for it, whether complete or still waiting for its
  // definition. This is how all references come to share one object.
  if (mdebug_pending_type *pend = is_pending_symbol(xfh, esh)) {
    *tpp = pend->t;
    return result;
  }
  // Following the record again would never end, so int stands in for the type.
  if (xrefs_in_progress.count(esh) != 0 || type_depth > max_type_depth) {
    circular_type_complaint(sym_name);
    *tpp = int_type();
    return result;
  }
  xrefs_in_progress.insert(esh);
  // An unnamed typedef or an indirect symbol only forwards to another type, so its own type record
  // is read to find the target.
  if ((sh.st == stTypedef && sh.iss == 0) || sh.st == stIndirect) {
    ecoff_tir tir;
    if (!aux_tir(xfh, sh.index, bigend, &tir)) {
      index_complaint(sym_name);
      *tpp = init_type(code, 0, 0, nullptr, mdebug_objfile);
    } else {
      if (tir.tq0 != tqNil)
        complaint(&symfile_complaints, _("illegal tq0 in forward typedef for %s"), sym_name);
      switch (tir.bt) {
      case btVoid:
        *tpp = init_type(code, 0, 0, nullptr, mdebug_objfile);
        *pname = "<undefined>";
        break;
      case btStruct:
      case btUnion:
      case btEnum:
        type_depth++;
        // The target is another cross reference, which starts one entry after the type record. The
        // count it returns is ignored because those entries belong to the other file, not to the
        // caller's position.
        cross_ref(xref_fd, sh.index + 1, tpp, code, pname, xfh->fBigendian, sym_name);
        type_depth--;
        break;
      case btTypedef:
        *tpp = parse_type(xref_fd, sh.index, nullptr, xfh->fBigendian, *pname);
        add_pending(xfh, esh, *tpp);
        break;
      default:
        complaint(&symfile_complaints, _("illegal bt %d in forward typedef for %s"), static_cast<int>(tir.bt),
                  sym_name);
        *tpp = init_type(code, 0, 0, nullptr, mdebug_objfile);
        break;
      }
    }
    xrefs_in_progress.erase(esh);
    return result;
  }
  if (sh.st == stTypedef)
    *tpp = parse_type(xref_fd, sh.index, nullptr, xfh->fBigendian, *pname);
  else
    *tpp = init_type(code, 0, 0, nullptr, mdebug_objfile);
  xrefs_in_progress.erase(esh);
  // For an aggregate an empty type is registered. When parse_symbol reaches the definition it
  // finds this same object and fills it in, so earlier references become complete without being
  // touched.
  add_pending(xfh, esh, *tpp);
  return result;
}

// Wraps the type in one qualifier and returns how many auxiliary entries the qualifier used. Only
// arrays use any, so the caller must add the result before it handles the next qualifier.
int upgrade_type(int fd, type **tpp, int tq, long ax, int bigend, const char *sym_name) {
  switch (tq) {
  case tqPtr:
    *tpp = lookup_pointer_type(*tpp);
    return 0;
  case tqProc:
    *tpp = lookup_function_type(*tpp);
    return 0;
  case tqArray: {
    const ecoff_fdr *f = fdr_at(fd);
    ecoff_rndxr rn;
    int off = 0;
    long rf = 0, lower = 0, upper = 0, width = 0;
    // An array takes a reference to its index type, then the lower bound, the upper bound and the
    // element width. That is 4 entries, or 5 when the file number is escaped: OFF is 1 or 2 and 3
    // follow.
    bool ok = aux_rndx(f, ax, bigend, &rn);
    if (ok) {
      rf = rn.rfd;
      off = 1;
      if (rn.rfd == ST_RFDESCAPE) {
        ok = aux_word(f, ax + 1, bigend, &rf);
        off = 2;
      }
    }
    ok = ok && aux_word(f, ax + off, bigend, &lower) && aux_word(f, ax + off + 1, bigend, &upper) &&
         aux_word(f, ax + off + 2, bigend, &width);
    if (!ok) {
      index_complaint(sym_name);
      return off + 3;
    }
    int xfd = get_rfd(fd, rf);
    type *indx = xfd < 0 ? int_type() : parse_type(xfd, rn.index, nullptr, bigend, sym_name);
    // The bounds need an integer type beneath them, so any other index type is replaced by int.
    if (TYPE_CODE(indx) != TYPE_CODE_INT) {
      complaint(&symfile_complaints, _("illegal array index type for %s, assuming int"), sym_name);
      indx = objfile_type(mdebug_objfile)->builtin_int;
    }
    type *range = create_range_type(nullptr, indx, static_cast<int32_t>(lower), static_cast<int32_t>(upper));
    type *t = create_array_type(nullptr, *tpp, range);
    // The element has no size yet, so the array's length cannot be right. The mark tells later
    // users to work it out again once the element is complete.
    if (TYPE_LENGTH(*tpp) == 0)
      TYPE_TARGET_STUB(t) = 1;
    *tpp = t;
    return off + 3;
  }
  case tqVol:
  // Volatile and const are accepted and leave the type as it is.
  case tqConst:
    return 0;
  default:
    complaint(&symfile_complaints, _("unknown type qualifier 0x%x"), tq);
    return 0;
  }
}

// Does the decoding for parse_type, which guards against loops; recursion must go through
// parse_type and not come here directly. A failed read gives int, so callers do not have to expect
// null.
type *parse_type_1(int fd, long aux_index, int *bs, int bigend, const char *sym_name) {
  if (aux_index == indexNil)
    return int_type();
  const ecoff_fdr *f = fdr_at(fd);
  ecoff_tir t;
  if (!aux_tir(f, aux_index, bigend, &t)) {
    index_complaint(sym_name);
    return int_type();
  }
  type *tp = basic_type(t.bt, mdebug_objfile);
  type_code code = TYPE_CODE_UNDEF;
  if (tp == nullptr) {
    switch (t.bt) {
    case btStruct: code = TYPE_CODE_STRUCT; break;
    case btUnion: code = TYPE_CODE_UNION; break;
    case btEnum: code = TYPE_CODE_ENUM; break;
    case btRange: code = TYPE_CODE_RANGE; break;
    case btSet: code = TYPE_CODE_SET; break;
    case btIndirect:
    case btTypedef: code = TYPE_CODE_ERROR; break;
    default:
      complaint(&symfile_complaints, _("cannot map ECOFF basic type 0x%x for %s"), static_cast<unsigned>(t.bt),
                sym_name);
      return int_type();
    }
  }
  // AX walks over the entries behind the type record, whose order is fixed: bit field width, cross
  // reference, range bounds, then the data of array qualifiers. Each step must consume exactly its
  // own entries, or everything after it is misread.
  long ax = aux_index + 1;
  if (t.fBitfield) {
    long width = 0;
    if (!aux_word(f, ax, bigend, &width)) {
      index_complaint(sym_name);
      return int_type();
    }
    ax++;
    // Members pass BS and receive the width. Elsewhere a width of 8 on a short means a char stored
    // that way, and the width of an enum is ignored.
    if (bs != nullptr)
      *bs = static_cast<int>(width);
    else if (t.bt == btShort && width == 8)
      tp = basic_type(btChar, mdebug_objfile);
    else if (t.bt == btUShort && width == 8)
      tp = basic_type(btUChar, mdebug_objfile);
    else if (t.bt != btEnum)
      complaint(&symfile_complaints, _("can't handle TIR fBitfield for %s"), sym_name);
  }
  if (t.bt == btIndirect) {
    ecoff_rndxr rn;
    long rf = 0;
    if (!aux_rndx(f, ax, bigend, &rn)) {
      index_complaint(sym_name);
      return int_type();
    }
    ax++;
    rf = rn.rfd;
    if (rn.rfd == ST_RFDESCAPE) {
      if (!aux_word(f, ax, bigend, &rf)) {
        index_complaint(sym_name);
        return int_type();
      }
      ax++;
    }
    if (rf == -1) {
      complaint(&symfile_complaints, _("unable to cross ref btIndirect for %s"), sym_name);
      return int_type();
    }
    // The target lies in another file, so the decoding goes on with that file's number and its own
    // byte order.
    int xfd = get_rfd(fd, rf);
    if (xfd < 0) {
      complaint(&symfile_complaints, _("unable to cross ref btIndirect for %s"), sym_name);
      return int_type();
    }
    tp = parse_type(xfd, rn.index, nullptr, fdr_at(xfd)->fBigendian, sym_name);
  }
  if (t.bt == btStruct || t.bt == btUnion || t.bt == btEnum || t.bt == btSet) {
    const char *name = "";
    ax += cross_ref(fd, ax, &tp, code, &name, bigend, sym_name);
    if (tp == nullptr)
      tp = init_type(code, 0, 0, nullptr, mdebug_objfile);
    // A reference may lead to a type that already carries qualifiers. These are removed to reach
    // the aggregate, because the tag and the code below belong to it.
    while (TYPE_CODE(tp) == TYPE_CODE_PTR || TYPE_CODE(tp) == TYPE_CODE_ARRAY)
      tp = TYPE_TARGET_TYPE(tp);
    if (TYPE_CODE(tp) != TYPE_CODE_STRUCT && TYPE_CODE(tp) != TYPE_CODE_UNION && TYPE_CODE(tp) != TYPE_CODE_ENUM)
      unexpected_type_code_complaint(sym_name);
    else {
      // The type may have been created from an earlier reference that named another kind. Mixing
      // an enum with a struct or union draws a complaint, and in either case the code of this
      // reference is taken.
      if ((TYPE_CODE(tp) == TYPE_CODE_ENUM) != (code == TYPE_CODE_ENUM))
        bad_tag_guess_complaint(sym_name);
      if (TYPE_CODE(tp) != code)
        tp->main_type->code = code;
      // An empty name or one that starts with a dot was made up for an unnamed aggregate and must
      // not show as a tag.
      if (name[0] == '\0' || name[0] == '.')
        TYPE_TAG_NAME(tp) = nullptr;
      else if (TYPE_TAG_NAME(tp) == nullptr || strcmp(TYPE_TAG_NAME(tp), name) != 0)
        TYPE_TAG_NAME(tp) = obsavestring(name, static_cast<int>(strlen(name)), mdebug_objfile->objfile_obstack);
    }
  }
  if (t.bt == btRange) {
    const char *name = "";
    ax += cross_ref(fd, ax, &tp, code, &name, bigend, sym_name);
    if (tp == nullptr)
      tp = init_type(code, 0, 0, nullptr, mdebug_objfile);
    if (TYPE_CODE(tp) != TYPE_CODE_RANGE)
      unexpected_type_code_complaint(sym_name);
    else if (TYPE_NAME(tp) == nullptr || strcmp(TYPE_NAME(tp), name) != 0)
      TYPE_NAME(tp) = obsavestring(name, static_cast<int>(strlen(name)), mdebug_objfile->objfile_obstack);
  }
  if (t.bt == btTypedef) {
    const char *name = "";
    ax += cross_ref(fd, ax, &tp, code, &name, bigend, sym_name);
    if (tp == nullptr) {
      complaint(&symfile_complaints, _("unable to cross ref btTypedef for %s"), sym_name);
      tp = int_type();
    }
  }
  if (t.bt == btRange) {
    long low = 0, high = 0;
    if (!aux_word(f, ax, bigend, &low) || !aux_word(f, ax + 1, bigend, &high))
      index_complaint(sym_name);
    if (TYPE_CODE(tp) == TYPE_CODE_RANGE) {
      TYPE_NFIELDS(tp) = 0;
      range_bounds *b = static_cast<range_bounds *>(TYPE_ZALLOC(tp, sizeof(range_bounds)));
      memset(b, 0, sizeof *b);
      b->low = static_cast<uint32_t>(low);
      b->high = static_cast<uint32_t>(high);
      TYPE_RANGE_DATA(tp) = b;
    }
    // The bounds are passed over even if the type turned out not to be a range, as the qualifiers'
    // data comes after them.
    ax += 2;
  }

  // The qualifiers, over as many continued records as there are.
  for (;;) {
    // A record holds six qualifiers, applied from the first on, so that with tqPtr then tqArray
    // the result is an array of pointers. A nil qualifier ends the list; six full ones and the
    // continued mark lead to another record.
    const unsigned tq[6] = {t.tq0, t.tq1, t.tq2, t.tq3, t.tq4, t.tq5};
    int applied = 0;
    for (; applied < 6 && tq[applied] != tqNil; applied++)
      ax += upgrade_type(fd, &tp, static_cast<int>(tq[applied]), ax, bigend, sym_name);
    if (applied < 6 || !t.continued)
      break;
    // If the next record cannot be read, T keeps its continued mark, and the check after the loop
    // turns that into a complaint.
    if (!aux_tir(f, ax, bigend, &t))
      break;
    ax++;
  }
  if (t.continued)
    complaint(&symfile_complaints, _("illegal TIR continued for %s"), sym_name);
  return tp;
}

type *parse_type(int fd, long aux_index, int *bs, int bigend, const char *sym_name) {
  std::pair<int, long> key(fd, aux_index);
  // The insertion and removal of the key must enclose the decoding, and the early return comes
  // before either, so the outer call's key stays in place.
  if (types_in_progress.count(key) != 0 || type_depth > max_type_depth) {
    circular_type_complaint(sym_name);
    return int_type();
  }
  types_in_progress.insert(key);
  type_depth++;
  type *t = parse_type_1(fd, aux_index, bs, bigend, sym_name);
  type_depth--;
  types_in_progress.erase(key);
  return t;
}

// ---- Full symbols ----

struct mdebug_parse_frame {
  // The frame describes what encloses the record being read. CUR_TYPE is the aggregate or function
  // being filled, CUR_FIELD its next free field, and PROCADR the procedure's start, to which block
  // addresses are relative.
  symtab *cur_st;
  block *cur_block;
  int blocktype;
  type *cur_type;
  int cur_field;
  CORE_ADDR procadr;
  int numargs;
};

// The parse levels; level 0 stands below every file.
std::vector<mdebug_parse_frame> parse_stack(1);
size_t parse_top;
size_t parse_base; // pops never go below the level of the file being read

mdebug_parse_frame &top_stack() { return parse_stack[parse_top]; }
void push_parse_stack() {
  // The new frame is a copy of the one below, so it inherits the symbol table, block and procedure
  // address; callers change what differs. Growing the vector may move the frames, so no reference
  // to a frame may be held across a push.
  if (parse_top + 1 == parse_stack.size())
    parse_stack.push_back(parse_stack[parse_top]);
  else
    parse_stack[parse_top + 1] = parse_stack[parse_top];
  parse_top++;
}
void pop_parse_stack() {
  // Surplus end symbols in a file find nothing to pop and leave the file's base frame intact.
  if (parse_top > parse_base)
    parse_top--;
}

// The blocks of the symbol table being built; their dictionaries grow
// while it is read and are made fixed ones on the objfile at the end.
struct building_block {
  block *b;
  // Remembers which kind of dictionary the block started with, so that freeze_blocks makes the
  // fixed one of the same kind.
  bool linear;
};
std::vector<building_block> building_blocks;

block *new_block(bool function) {
  // Function blocks get a linear dictionary because the order of the parameters matters: the end
  // of a procedure reads them back in sequence to fill in the function type. Other blocks are
  // hashed for quick lookup.
  block *b = allocate_block(mdebug_objfile->objfile_obstack);
  BLOCK_DICT(b) = function ? dict_create_linear_expandable() : dict_create_hashed_expandable();
  building_blocks.push_back({b, function});
  return b;
}

// Replaces the growing dictionaries with fixed ones on the objfile. It also runs from the guard
// after an error, so it works from BUILDING_BLOCKS alone and does not need the symbol table in
// progress.
void freeze_blocks() {
  for (const building_block &bb : building_blocks) {
    std::vector<symbol *> syms;
    dict_iterator iter;
    for (symbol *s = dict_iterator_first(BLOCK_DICT(bb.b), &iter); s != nullptr; s = dict_iterator_next(&iter))
      syms.push_back(s);
    // A list of pending nodes, newest first, each oldest first.
    std::vector<pending> nodes((syms.size() + PENDINGSIZE - 1) / PENDINGSIZE);
    for (size_t i = 0; i < syms.size(); i++) {
      pending &n = nodes[i / PENDINGSIZE];
      n.symbol[n.nsyms++] = syms[i];
    }
    // The chain runs from the last node back to the first, which is the order the constructors
    // expect of a pending list.
    for (size_t i = 1; i < nodes.size(); i++)
      nodes[i].next = &nodes[i - 1];
    const pending *list = nodes.empty() ? nullptr : &nodes.back();
    dictionary *fixed = bb.linear ? dict_create_linear(mdebug_objfile->objfile_obstack, list)
                                  : dict_create_hashed(mdebug_objfile->objfile_obstack, list);
    // The symbols were gathered before this point, since the old dictionary can no longer be
    // walked once it is freed.
    dict_free(BLOCK_DICT(bb.b));
    BLOCK_DICT(bb.b) = fixed;
  }
  building_blocks.clear();
}

struct symtab_in_progress {
  symtab *st;
  // The first two places are fixed because global_block and static_block index them; sort_blocks
  // reorders only what follows.
  std::vector<block *> blocks; // global, static, then the others
};
symtab_in_progress *cur_building;

symbol *new_symbol(const char *name) {
  symbol *s = static_cast<symbol *>(objfile_pool_alloc(mdebug_objfile, sizeof(symbol)));
  // Zeroing matters because most callers set only the fields that their kind of symbol needs.
  memset(s, 0, sizeof *s);
  symbol_set_language(s, psymtab_language);
  SYMBOL_SET_NAMES(s, name, static_cast<int>(strlen(name)), 1, mdebug_objfile);
  return s;
}

void add_symbol(symbol *s, symtab *st, block *b) {
  SYMBOL_SYMTAB(s) = st;
  dict_add_symbol(BLOCK_DICT(b), s);
}

void add_block(block *b) { cur_building->blocks.push_back(b); }

block *global_block() { return cur_building->blocks[GLOBAL_BLOCK]; }
block *static_block() { return cur_building->blocks[STATIC_BLOCK]; }

symbol *mylookup_symbol(const char *name, const block *b, domain_enum domain, address_class aclass) {
  // Searches from B outward through the enclosing blocks, so an inner definition hides an outer
  // one. Comparing the first character first avoids most calls of strcmp.
  for (; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    dict_iterator iter;
    for (symbol *s = dict_iterator_first(BLOCK_DICT(b), &iter); s != nullptr; s = dict_iterator_next(&iter))
      if (SYMBOL_LINKAGE_NAME(s)[0] == name[0] && strcmp(SYMBOL_LINKAGE_NAME(s), name) == 0 &&
          SYMBOL_DOMAIN(s) == domain && SYMBOL_CLASS(s) == aclass)
        return s;
  }
  return nullptr;
}

// Makes the symbol that hangs a procedure's frame data in its block. The frame register is -1
// until parse_procedure copies the real descriptor over it.
symbol *new_proc_info_symbol(int numargs) {
  mdebug_proc_info *e = static_cast<mdebug_proc_info *>(objfile_pool_alloc(mdebug_objfile, sizeof *e));
  memset(e, 0, sizeof *e);
  e->numargs = numargs;
  e->pdr.framereg = -1;
  symbol *s = new_symbol(mdebug_efi_symbol_name);
  SYMBOL_DOMAIN(s) = LABEL_DOMAIN;
  SYMBOL_CLASS(s) = LOC_CONST;
  SYMBOL_TYPE(s) = objfile_type(mdebug_objfile)->builtin_void;
  SYMBOL_VALUE_BYTES(s) = reinterpret_cast<const unsigned char *>(e);
  return s;
}

// VALUE is the file's register number and must be the unrelocated one; the architecture turns it
// into the debugger's own number.
int register_number(CORE_ADDR value) {
  return kvtarch_ecoff_reg_to_regnum(get_objfile_arch(mdebug_objfile), static_cast<int>(value));
}

// Fields not (yet) described by a record read as unnamed ints, so that a
// member list shorter than its count leaves no field without a type.
void clear_fields(type *t, int n) {
  // Clears at least one entry, which matches callers that allocate at least one field even for an
  // empty aggregate.
  memset(TYPE_FIELDS(t), 0, std::max(1, n) * sizeof(field));
  for (int i = 0; i < n; i++) {
    FIELD_TYPE(TYPE_FIELD(t, i)) = objfile_type(mdebug_objfile)->builtin_int;
    FIELD_NAME(TYPE_FIELD(t, i)) = "";
  }
}

// A symbol of the data rule: its class, its block and its type.
void add_data_symbol(const ecoff_symr &sh, int aux_fd, int bigend, symbol *s, address_class aclass, block *b,
                     const char *name) {
  SYMBOL_DOMAIN(s) = VAR_DOMAIN;
  SYMBOL_CLASS(s) = aclass;
  add_symbol(s, top_stack().cur_st, b);
  // Without a type the symbol is marked as data with no debugging information. That keeps it apart
  // from a variable whose type is known to be int.
  if (sc_is_undef(sh.sc) || sh.sc == scNil || sh.index == indexNil)
    SYMBOL_TYPE(s) = objfile_type(mdebug_objfile)->nodebug_data_symbol;
  else
    SYMBOL_TYPE(s) = parse_type(aux_fd, sh.index, nullptr, bigend, name);
}

// Makes what record SH (local symbol SDX of the current file, or an
// external symbol when EXT_SH is null) describes; returns the number of
// records it consumed.
int parse_symbol(const ecoff_symr &sh_in, int aux_fd, const void *ext_sh, long sdx, int bigend) {
  objfile *objfile = mdebug_objfile;
  ecoff_symr sh = sh_in;
  const char *name = ext_sh == nullptr ? ext_string(sh.iss) : local_string(cur_fdr, sh.iss);
  // The value as stored is kept because registers and frame offsets must not be relocated.
  const CORE_ADDR svalue = sh.value;
  // The value of a block or end symbol in text is relative to its procedure, so adding the section
  // offset would count the offset twice.
  if (!((sh.sc == scText || sh.sc == scRConst) && (sh.st == stBlock || sh.st == stEnd)))
    sh.value = relocate_by_class(objfile, sh.sc, sh.value);
  int count = 1;
  symbol *s;
  switch (sh.st) {
  case stNil:
  case stRegReloc:
  case stForward:
  case stConstant:
  case stIndirect:
    break;

  case stGlobal:
    s = new_symbol(name);
    SYMBOL_VALUE_ADDRESS(s) = sh.value;
    add_data_symbol(sh, aux_fd, bigend, s, LOC_STATIC, global_block(), name);
    break;

  case stStatic:
    s = new_symbol(name);
    // The address of a common symbol is settled by the linker. The symbol is put on a hash chain
    // instead, where scan_file_globals finds it after the expansion and fills in the address.
    if (sc_is_common(sh.sc)) {
      int bucket = hashname(SYMBOL_LINKAGE_NAME(s));
      SYMBOL_VALUE_CHAIN(s) = global_sym_chain[bucket];
      global_sym_chain[bucket] = s;
    } else
      SYMBOL_VALUE_ADDRESS(s) = sh.value;
    add_data_symbol(sh, aux_fd, bigend, s, LOC_STATIC, top_stack().cur_block, name);
    break;

  case stLocal:
    s = new_symbol(name);
    if (sh.sc == scRegister) {
      SYMBOL_VALUE(s) = register_number(svalue);
      add_data_symbol(sh, aux_fd, bigend, s, LOC_REGISTER, top_stack().cur_block, name);
    } else {
      SYMBOL_VALUE(s) = static_cast<long>(svalue);
      add_data_symbol(sh, aux_fd, bigend, s, LOC_LOCAL, top_stack().cur_block, name);
    }
    break;

  case stParam: {
    found_ecoff_debugging_info = true;
    // Counted in the procedure's frame, so that its end symbol knows how many argument types to
    // collect.
    top_stack().numargs++;
    // The compiler's marked name for the object parameter is turned into the name that users write
    // in expressions.
    if (is_cplus_marker(name[0]) && name[1] == 't' && name[2] == '\0')
      name = "this";
    s = new_symbol(name);
    SYMBOL_DOMAIN(s) = VAR_DOMAIN;
    SYMBOL_IS_ARGUMENT(s) = 1;
    // The class tells where the argument lives: the value itself in a register, or its address on
    // the stack or in a register. Otherwise the value is an offset in the frame.
    switch (sh.sc) {
    case scRegister:
      SYMBOL_CLASS(s) = LOC_REGISTER;
      SYMBOL_VALUE(s) = register_number(svalue);
      break;
    case scVar:
      SYMBOL_CLASS(s) = LOC_REF_ARG;
      SYMBOL_VALUE(s) = static_cast<long>(svalue);
      break;
    case scVarRegister:
      SYMBOL_CLASS(s) = LOC_REGPARM_ADDR;
      SYMBOL_VALUE(s) = register_number(svalue);
      break;
    default:
      SYMBOL_CLASS(s) = LOC_ARG;
      SYMBOL_VALUE(s) = static_cast<long>(svalue);
      break;
    }
    SYMBOL_TYPE(s) = parse_type(aux_fd, sh.index, nullptr, bigend, name);
    add_symbol(s, top_stack().cur_st, top_stack().cur_block);
    break;
  }

  case stLabel:
    s = new_symbol(name);
    SYMBOL_DOMAIN(s) = VAR_DOMAIN;
    SYMBOL_CLASS(s) = LOC_LABEL;
    SYMBOL_VALUE_ADDRESS(s) = sh.value;
    SYMBOL_TYPE(s) = objfile_type(objfile)->builtin_int;
    add_symbol(s, top_stack().cur_st, top_stack().cur_block);
    break;

  case stProc:
  case stStaticProc: {
    if (sh.st == stProc && sh.sc != scText) {
      // No procedure: its parameters and its end go with it.
      ecoff_symr r;
      for (long i = sdx + 1; local_sym(cur_fdr, i, &r); i++) {
        count++;
        if (r.st == stEnd)
          break;
        if (r.st != stParam)
          complaint(&symfile_complaints, _("unknown symbol type 0x%x"), static_cast<unsigned>(r.st));
      }
      break;
    }
    s = new_symbol(name);
    SYMBOL_DOMAIN(s) = VAR_DOMAIN;
    SYMBOL_CLASS(s) = LOC_BLOCK;
    type *t;
    if (sc_is_undef(sh.sc) || sh.sc == scNil)
      t = objfile_type(objfile)->builtin_int;
    else {
      // The entry at INDEX holds the procedure's end, so the return type starts one entry later.
      t = parse_type(aux_fd, static_cast<long>(sh.index) + 1, nullptr, bigend, name);
      // A malloc declared as returning void is given a pointer result, since otherwise calling it
      // from an expression would yield no address.
      if (strcmp(name, "malloc") == 0 && TYPE_CODE(t) == TYPE_CODE_VOID)
        t = make_pointer_type(t, nullptr);
    }
    block *b = top_stack().cur_block;
    // A global procedure at file level goes to the global block. One whose address equals the
    // enclosing procedure's is a second name for it and goes there too; a truly nested procedure
    // stays in its block.
    if (sh.st == stProc && (b == static_block() || sh.value == top_stack().procadr))
      b = global_block();
    add_symbol(s, top_stack().cur_st, b);
    SYMBOL_TYPE(s) = lookup_function_type(t);
    if (SYMBOL_LANGUAGE(s) == language_cplus)
      TYPE_PROTOTYPED(SYMBOL_TYPE(s)) = 1;
    block *fb = new_block(true);
    SYMBOL_BLOCK_VALUE(s) = fb;
    BLOCK_FUNCTION(fb) = s;
    // The block starts out empty. The procedure's end symbol later adds the length to the end
    // address.
    BLOCK_START(fb) = BLOCK_END(fb) = sh.value;
    BLOCK_SUPERBLOCK(fb) = top_stack().cur_block;
    add_block(fb);
    // An undefined procedure has no body, so no frame is pushed for it.
    if (sc_is_undef(sh.sc) || sh.sc == scNil)
      break;
    push_parse_stack();
    top_stack().cur_block = fb;
    top_stack().blocktype = static_cast<int>(sh.st);
    top_stack().cur_type = SYMBOL_TYPE(s);
    // No field is open in a function type, and the -1 makes a stray member record be ignored.
    top_stack().cur_field = -1;
    top_stack().procadr = sh.value;
    top_stack().numargs = 0;
    break;
  }

  case stBlock:
    if (sh.sc != scInfo && !sc_is_common(sh.sc)) {
      found_ecoff_debugging_info = true;
      int below = top_stack().blocktype;
      push_parse_stack();
      // The outermost block of a procedure makes no block of its own. Its variables go straight
      // into the function's block, where a lookup by function name finds them. The stNil frame is
      // there only for the matching end symbol to pop.
      if (below == stProc || below == stStaticProc)
        top_stack().blocktype = stNil;
      else {
        top_stack().blocktype = stBlock;
        block *b = new_block(false);
        // The block's value is its distance from the procedure: with the procedure at 0x1000 and a
        // value of 0x10 it starts at 0x1010.
        BLOCK_START(b) = sh.value + top_stack().procadr;
        BLOCK_SUPERBLOCK(b) = top_stack().cur_block;
        top_stack().cur_block = b;
        add_block(b);
      }
      break;
    }
    [[fallthrough]];
  case stStruct:
  case stUnion:
  case stEnum: {
    type_code code = sh.st == stStruct  ? TYPE_CODE_STRUCT
                     : sh.st == stUnion ? TYPE_CODE_UNION
                     : sh.st == stEnum  ? TYPE_CODE_ENUM
                                        : TYPE_CODE_UNDEF;
    found_ecoff_debugging_info = true;
    push_parse_stack();
    top_stack().blocktype = stBlock;

    int nfields = 0;
    long max_value = 0;
    ecoff_symr tsym;
    // Walks ahead over the members to learn their number and the kind of aggregate before the
    // fields are allocated. The members themselves are read later as records of their own, except
    // those of an enum. An external symbol has no members to walk.
    for (long i = sdx + 1; ext_sh != nullptr && local_sym(cur_fdr, i, &tsym); i++) {
      bool done = false;
      switch (tsym.st) {
      case stMember:
        if (nfields == 0 && code == TYPE_CODE_UNDEF) {
          ecoff_tir tir;
          if (tsym.index == indexNil || (tsym.index == 0 && sh.value == 0) ||
              (aux_tir(fdr_at(aux_fd), tsym.index, bigend, &tir) &&
               (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && sh.value == 0)) && tir.tq0 == tqNil))
            code = TYPE_CODE_ENUM;
        }
        nfields++;
        if (static_cast<long>(tsym.value) > max_value)
          max_value = static_cast<long>(tsym.value);
        break;
      case stBlock:
      case stUnion:
      case stEnum:
      case stStruct:
        // The members of a nested definition must not be counted as the outer one's, so the walk
        // jumps to its end; the loop's step makes up for the - 1.
        if (tsym.index != 0) {
          // The walk goes on at the nested definition's end, never back.
          if (static_cast<long>(tsym.index) <= i) {
            complaint(&symfile_complaints, _("bad aux index at block symbol %s"), local_string(cur_fdr, tsym.iss));
            done = true;
          } else
            i = static_cast<long>(tsym.index) - 1;
        }
        break;
      case stTypedef:
      case stIndirect:
        break;
      case stEnd:
        // Either an unnamed end or one that repeats the aggregate's name closes it.
        if (tsym.iss == 0 || strcmp(local_string(cur_fdr, tsym.iss), name) == 0)
          done = true;
        break;
      default:
        complaint(&symfile_complaints, _("declaration block contains unhandled symbol type %d"),
                  static_cast<int>(tsym.st));
        break;
      }
      if (done)
        break;
    }
    // The file did not say which kind it is, so it is guessed: several members all at offset 0
    // make a union. Members at 0 and 32 make a struct, and so does a single member.
    if (code == TYPE_CODE_UNDEF)
      code = nfields > 1 && max_value == 0 ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;

    type *t = nullptr;
    // An earlier reference may have created the type already. Filling in that object, and not a
    // new one, completes the references made before.
    if (ext_sh != nullptr)
      if (mdebug_pending_type *pend = is_pending_symbol(cur_fdr, ext_sh))
        t = pend->t;
    if (t == nullptr) {
      t = alloc_type(objfile);
      INIT_CPLUS_SPECIFIC(t);
      if (ext_sh != nullptr)
        add_pending(cur_fdr, ext_sh, t);
    }
    if (sh.iss == 0 || name[0] == '.' || name[0] == '\0')
      TYPE_TAG_NAME(t) = nullptr;
    else
      TYPE_TAG_NAME(t) = obsavestring(name, static_cast<int>(strlen(name)), objfile->objfile_obstack);
    t->main_type->code = code;
    TYPE_LENGTH(t) = static_cast<unsigned>(sh.value);
    TYPE_NFIELDS(t) = nfields;
    TYPE_FIELDS(t) = static_cast<field *>(TYPE_ZALLOC(t, std::max(1, nfields) * sizeof(field)));
    clear_fields(t, nfields);

    if (code == TYPE_CODE_ENUM) {
      // Some files store the number of enumerators, or 0, where the size belongs, so both cases
      // are replaced by the size of an int. For 5 enumerators a size of 5 is replaced and a size
      // of 4 is kept.
      if (TYPE_LENGTH(t) == static_cast<unsigned>(nfields) || TYPE_LENGTH(t) == 0)
        TYPE_LENGTH(t) = kvtarch_int_bit(get_objfile_arch(objfile)) / TARGET_CHAR_BIT;
      bool unsigned_enum = true;
      int k = 0;
      for (long i = sdx + 1; k < nfields && local_sym(cur_fdr, i, &tsym) && tsym.st == stMember; i++, k++) {
        field *f = &TYPE_FIELD(t, k);
        const char *mname = local_string(cur_fdr, tsym.iss);
        // An enumerator keeps its value in the field's position, not a bit offset.
        SET_FIELD_BITPOS(*f, static_cast<int>(tsym.value));
        FIELD_TYPE(*f) = t;
        FIELD_NAME(*f) = mname;
        FIELD_BITSIZE(*f) = 0;
        symbol *enum_sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
        memset(enum_sym, 0, sizeof *enum_sym);
        enum_sym->name = obsavestring(mname, static_cast<int>(strlen(mname)), objfile->objfile_obstack);
        SYMBOL_CLASS(enum_sym) = LOC_CONST;
        SYMBOL_TYPE(enum_sym) = t;
        SYMBOL_DOMAIN(enum_sym) = VAR_DOMAIN;
        SYMBOL_VALUE(enum_sym) = static_cast<int32_t>(tsym.value);
        if (SYMBOL_VALUE(enum_sym) < 0)
          unsigned_enum = false;
        add_symbol(enum_sym, top_stack().cur_st, top_stack().cur_block);
        // Each enumerator handled here counts as consumed, so the main loop does not read it again
        // as a member. The end symbol is left for it, as that one pops the frame.
        count++;
      }
      if (unsigned_enum)
        TYPE_UNSIGNED(t) = 1;
    }
    top_stack().cur_type = t;
    top_stack().cur_field = 0;
    // An unnamed aggregate needs no tag symbol, and the pushed frame stays open for its members.
    if (sh.iss == 0)
      break;
    if (nfields == 0) {
      // With no members the definition is elsewhere, so the type is marked for a later lookup.
      TYPE_STUB(t) = 1;
      break;
    }
    s = new_symbol(name);
    SYMBOL_DOMAIN(s) = STRUCT_DOMAIN;
    SYMBOL_CLASS(s) = LOC_TYPEDEF;
    SYMBOL_VALUE(s) = 0;
    SYMBOL_TYPE(s) = t;
    add_symbol(s, top_stack().cur_st, top_stack().cur_block);
    break;
  }

  case stEnd: {
    mdebug_parse_frame &top = top_stack();
    if (sh.sc == scInfo || sc_is_common(sh.sc))
      top.cur_type = nullptr;
    else if (sh.sc == scText && (top.blocktype == stProc || top.blocktype == stStaticProc)) {
      block *b = top.cur_block;
      // The end was set to the start, so adding the length completes it: 0x1000 plus 0x40 gives
      // 0x1040.
      BLOCK_END(b) += sh.value;
      add_symbol(new_proc_info_symbol(top.numargs), top.cur_st, b);
      // A child block whose start and end both equal the procedure's address was recorded without
      // bounds. It takes over the whole range of the procedure, as otherwise no address would ever
      // fall into it.
      for (block *bl : cur_building->blocks)
        if (BLOCK_SUPERBLOCK(bl) == b && BLOCK_START(bl) == top.procadr && BLOCK_END(bl) == top.procadr) {
          BLOCK_START(bl) = BLOCK_START(b);
          BLOCK_END(bl) = BLOCK_END(b);
        }
      type *ftype = top.cur_type;
      // The parameters were stored as symbols while the body was read; now their number is known
      // and their types are copied into the function type. Types that already have fields are left
      // alone.
      if (ftype != nullptr && TYPE_NFIELDS(ftype) == 0 && top.numargs > 0) {
        TYPE_FIELDS(ftype) = static_cast<field *>(TYPE_ZALLOC(ftype, top.numargs * sizeof(field)));
        clear_fields(ftype, top.numargs);
        TYPE_NFIELDS(ftype) = top.numargs;
        int iparams = 0;
        dict_iterator iter;
        for (symbol *sym = dict_iterator_first(BLOCK_DICT(b), &iter); sym != nullptr && iparams < top.numargs;
             sym = dict_iterator_next(&iter))
          if (SYMBOL_IS_ARGUMENT(sym)) {
            TYPE_FIELD_TYPE(ftype, iparams) = SYMBOL_TYPE(sym);
            TYPE_FIELD_ARTIFICIAL(ftype, iparams) = 0;
            iparams++;
          }
      }
    } else if (sh.sc == scText && top.blocktype == stBlock)
      BLOCK_END(top.cur_block) = sh.value + top.procadr;
    else if (sh.sc == scText && (top.blocktype == stNil || top.blocktype == stFile))
      ;
    else
      complaint(&symfile_complaints, _("stEnd with storage class %d not handled"), static_cast<int>(sh.sc));
    // Every end symbol pops one frame, also after a complaint, to match the push made when the
    // construct opened.
    pop_parse_stack();
    break;
  }

  case stMember: {
    mdebug_parse_frame &top = top_stack();
    // Ignores members outside an aggregate and those beyond the number counted at its start, since
    // the field array has no room for more.
    if (top.cur_type == nullptr || top.cur_field < 0 || top.cur_field >= TYPE_NFIELDS(top.cur_type))
      break;
    field *f = &TYPE_FIELD(top.cur_type, top.cur_field);
    top.cur_field++;
    FIELD_NAME(*f) = name;
    SET_FIELD_BITPOS(*f, static_cast<int>(sh.value));
    int bitsize = 0;
    FIELD_TYPE(*f) = parse_type(aux_fd, sh.index, &bitsize, bigend, name);
    FIELD_BITSIZE(*f) = static_cast<unsigned>(bitsize) & 0x1fffffff;
    break;
  }

  case stTypedef: {
    found_ecoff_debugging_info = true;
    if (sh.iss == 0)
      break;
    type *t = nullptr;
    // The type may have been decoded already through a reference, and the same object must be used
    // for the typedef symbol.
    if (ext_sh != nullptr)
      if (mdebug_pending_type *pend = is_pending_symbol(cur_fdr, ext_sh))
        t = pend->t;
    if (t == nullptr) {
      t = parse_type(aux_fd, sh.index, nullptr, bigend, name);
      if (ext_sh != nullptr)
        add_pending(cur_fdr, ext_sh, t);
    }
    // The aggregate is unknown in this file, so no symbol is made; it would hide a full definition
    // found elsewhere. The type itself is already registered.
    if (has_opaque_xref(cur_fdr, sh))
      break;
    s = new_symbol(name);
    SYMBOL_DOMAIN(s) = VAR_DOMAIN;
    SYMBOL_CLASS(s) = LOC_TYPEDEF;
    SYMBOL_TYPE(s) = t;
    add_symbol(s, top_stack().cur_st, top_stack().cur_block);
    // Gives an unnamed type the typedef's name for printing. Pointers and functions are shared by
    // all their users and print by their target, so they keep no name; empty structs and unions
    // stay unnamed too.
    if (TYPE_NAME(t) == nullptr &&
        (TYPE_NFIELDS(t) != 0 || (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)) &&
        TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_FUNC)
      TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(s);
    break;
  }

  case stFile:
    push_parse_stack();
    top_stack().blocktype = stFile;
    break;

  default:
    complaint(&symfile_complaints, _("unknown symbol type 0x%x"), static_cast<unsigned>(sh.st));
    break;
  }
  return count;
}

// Applies procedure descriptor PR to its function symbol, looked up in
// SEARCH_SYMTAB's static block or, without one, from the current block out.
void parse_procedure(const ecoff_pdr &pr, symtab *search_symtab) {
  const char *name;
  // In a file stripped of local symbols the descriptor's symbol number refers to the external
  // table, and -1 there means that a static procedure's name is lost.
  if (cur_fdr->rss == -1) {
    if (pr.isym == -1) {
      complaint(&symfile_complaints, _("can't handle PDR for static proc at 0x%lx"),
                static_cast<unsigned long>(pr.adr));
      return;
    }
    if (pr.isym < 0 || pr.isym >= hdr().iextMax)
      return;
    ecoff_extr she;
    debug_swap->swap_ext_in(cur_oxl,
                            static_cast<const char *>(debug_info->external_ext) +
                                static_cast<size_t>(pr.isym) * debug_swap->external_ext_size,
                            &she);
    name = ext_string(she.asym.iss);
  } else {
    ecoff_symr sh;
    if (!local_sym(cur_fdr, pr.isym, &sh)) {
      complaint(&symfile_complaints, _("PDR for %s, but no symbol"), "<unknown>");
      return;
    }
    name = local_string(cur_fdr, sh.iss);
  }
  symbol *s;
  // The stabs path comes here after its table is finished and has no parse stack, so it searches
  // that table. The lookup goes on from the static to the global block, so both kinds of function
  // are found.
  if (search_symtab != nullptr)
    s = mylookup_symbol(name, BLOCKVECTOR_BLOCK(BLOCKVECTOR(search_symtab), STATIC_BLOCK), VAR_DOMAIN, LOC_BLOCK);
  else
    s = mylookup_symbol(name, top_stack().cur_block, VAR_DOMAIN, LOC_BLOCK);
  if (s == nullptr) {
    complaint(&symfile_complaints, _("PDR for %s, but no symbol"), name);
    return;
  }
  block *b = SYMBOL_BLOCK_VALUE(s);
  if (symbol *i = mylookup_symbol(mdebug_efi_symbol_name, b, LABEL_DOMAIN, LOC_CONST)) {
    mdebug_proc_info *e = reinterpret_cast<mdebug_proc_info *>(const_cast<unsigned char *>(SYMBOL_VALUE_BYTES(i)));
    e->pdr = pr;
    // The descriptor's address is replaced by the block's start, which is relocated, so that users
    // of the frame data can compare it with real addresses.
    e->pdr.adr = BLOCK_START(b);
  }
  // A nil return type reads as void, which is also what a file without debugging information
  // gives. If the file showed no sign of such information, the function is marked as having none
  // rather than as returning void.
  if (processing_xqr_compilation == 0 && !found_ecoff_debugging_info && SYMBOL_TYPE(s) != nullptr &&
      TYPE_TARGET_TYPE(SYMBOL_TYPE(s)) != nullptr &&
      TYPE_CODE(TYPE_TARGET_TYPE(SYMBOL_TYPE(s))) == TYPE_CODE_VOID)
    SYMBOL_TYPE(s) = objfile_type(mdebug_objfile)->nodebug_text_symbol;
}

// The slice was cut to the table by check_symbolic_info, so CPD entries can be read without
// further tests.
std::vector<ecoff_pdr> file_procedures(const ecoff_fdr *fh) {
  std::vector<ecoff_pdr> pdrs(static_cast<size_t>(fh->cpd));
  for (long i = 0; i < fh->cpd; i++)
    debug_swap->swap_pdr_in(cur_oxl,
                            static_cast<const char *>(debug_info->external_pdr) +
                                static_cast<size_t>(fh->ipdFirst + i) * debug_swap->external_pdr_size,
                            &pdrs[static_cast<size_t>(i)]);
  return pdrs;
}

// Decodes the compressed line numbers of the file's procedures into LT,
// which has room for MAXLINES entries.
void parse_lines(const ecoff_fdr *fh, const std::vector<ecoff_pdr> &pdrs, linetable *lt, int maxlines,
                 CORE_ADDR textlow, CORE_ADDR lowest_pdr_addr) {
  const uint8_t *base = debug_info->line + fh->cbLineOffset;
  int last = 0;
  for (size_t j = 0; j < pdrs.size(); j++) {
    const ecoff_pdr &pr = pdrs[j];
    // A procedure lacking a line index or line bounds has no line numbers to decode.
    if (pr.iline == -1 || pr.lnLow == -1 || pr.lnHigh == -1)
      continue;
    long start = pr.cbLineOffset;
    // The bytes carry no length of their own: a procedure's run ends where the next one's begins,
    // and the last one ends with the file's data.
    long end = j + 1 < pdrs.size() ? pdrs[j + 1].cbLineOffset : fh->cbLine;
    if (start < 0 || start > fh->cbLine)
      continue;
    end = std::min(end, fh->cbLine);
    // Counted in four-byte instructions, the unit of the compressed form, and turned back into
    // bytes when an entry is stored. Subtracting the lowest address makes the descriptors
    // relative, and TEXTLOW then places them.
    CORE_ADDR adr = (textlow + pr.adr - lowest_pdr_addr) >> 2;
    int lineno = static_cast<int>(pr.lnLow);
    for (long p = start; p < end;) {
      // The low half of a byte is the number of instructions less one, and the high half is a
      // signed line step. The byte 0x23 moves on 2 lines for 4 instructions; 0xF0 goes back 1 line
      // for 1 instruction.
      int count = (base[p] & 0x0f) + 1;
      int delta = base[p] >> 4;
      if (delta >= 8)
        delta -= 16;
      // A step of -8 is an escape: the real step follows as a signed 16-bit number, high byte
      // first, so the entry takes 3 bytes. The bytes 0x80 0x01 0x00 move on 256 lines for 1
      // instruction.
      if (delta == -8) {
        if (p + 3 > end)
          break;
        delta = static_cast<int16_t>(base[p + 1] << 8 | base[p + 2]);
        p += 3;
      } else
        p++;
      lineno += delta;
      if (lt->nitems >= maxlines) {
        complaint(&symfile_complaints, _("guessed size of linetable for %s incorrectly"), fdr_name(fh));
        break;
      }
      int l = lineno == 0 ? 1 : lineno;
      // Successive entries for the same line are merged, so the table gets an entry only where the
      // line changes.
      if (l != last) {
        lt->item[lt->nitems].line = l;
        lt->item[lt->nitems].pc = adr << 2;
        lt->nitems++;
      }
      last = l;
      adr += static_cast<CORE_ADDR>(count);
    }
  }
}

// Makes a symbol table with its global and static blocks ready to receive symbols. CUR_BUILDING
// must already be set, as its block list is started here.
symtab *new_symtab(const char *name, int maxlines, objfile *objfile, linetable **lt) {
  symtab *s = allocate_symtab(name, objfile);
  *lt = static_cast<linetable *>(
      objfile_pool_alloc(objfile, sizeof(linetable) + std::max(0, maxlines) * sizeof(linetable_entry)));
  (*lt)->nitems = 0;
  // The structure already holds one block pointer, so one more makes room for two. This small
  // vector is provisional; sort_blocks replaces it with one for all blocks.
  blockvector *bv = static_cast<blockvector *>(objfile_pool_alloc(objfile, sizeof(blockvector) + sizeof(block *)));
  memset(bv, 0, sizeof(blockvector) + sizeof(block *));
  BLOCKVECTOR_NBLOCKS(bv) = 2;
  block *global = new_block(false);
  block *stat = new_block(false);
  BLOCK_SUPERBLOCK(stat) = global;
  BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK) = global;
  BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK) = stat;
  BLOCKVECTOR(s) = bv;
  s->free_code = free_linetable;
  s->debugformat = "ECOFF";
  cur_building->blocks = {global, stat};
  return s;
}

// Sorts by start, and puts the larger block first when starts are equal. A block thus comes before
// the blocks nested in it: 0x1000-0x1100 precedes 0x1000-0x1040.
bool compare_blocks(const block *a, const block *b) {
  if (BLOCK_START(a) != BLOCK_START(b))
    return BLOCK_START(a) < BLOCK_START(b);
  return BLOCK_END(a) > BLOCK_END(b);
}

// Orders the blocks and gives the symbol table its block vector.
void sort_blocks(symtab *s) {
  std::vector<block *> &blocks = cur_building->blocks;
  block *global = blocks[GLOBAL_BLOCK], *stat = blocks[STATIC_BLOCK];
  if (blocks.size() == 2) {
    // Without any function the two blocks have no end address, and a start left over from the
    // partial table would make an inverted range.
    if (BLOCK_END(global) == 0)
      BLOCK_START(global) = 0;
    if (BLOCK_END(stat) == 0)
      BLOCK_START(stat) = 0;
  } else {
    // The global and static blocks keep their fixed places. A stable sort leaves blocks with equal
    // bounds in the order in which they were read.
    std::stable_sort(blocks.begin() + 2, blocks.end(), compare_blocks);
    CORE_ADDR high = 0;
    for (size_t i = 2; i < blocks.size(); i++)
      high = std::max(high, BLOCK_END(blocks[i]));
    BLOCK_END(global) = BLOCK_END(stat) = high;
    // The first block after sorting has the lowest start. The highest end had to be searched for,
    // since the last block need not end last.
    BLOCK_START(global) = BLOCK_START(stat) = BLOCK_START(blocks[2]);
  }
  size_t n = blocks.size();
  blockvector *bv =
      static_cast<blockvector *>(objfile_pool_alloc(mdebug_objfile, sizeof(blockvector) + (n - 1) * sizeof(block *)));
  memset(bv, 0, sizeof(blockvector) + (n - 1) * sizeof(block *));
  BLOCKVECTOR_NBLOCKS(bv) = static_cast<int>(n);
  for (size_t i = 0; i < n; i++)
    BLOCKVECTOR_BLOCK(bv, i) = blocks[i];
  BLOCKVECTOR(s) = bv;
}

void count_undefined(const ecoff_extr &ext) {
  const char *what;
  switch (ext.asym.st) {
  case stNil:
    return;
  case stProc:
  case stStaticProc:
    n_undef_procs++;
    what = "procedure";
    break;
  case stGlobal:
    n_undef_vars++;
    what = "variable";
    break;
  case stLabel:
    n_undef_labels++;
    what = "label";
    break;
  default:
    what = "symbol";
    break;
  }
  n_undef_symbols++;
  if (info_verbose)
    printf_filtered(_("Warning: %s `%s' is undefined (in %s)\n"), what, ext_string(ext.asym.iss),
                    cur_fdr != nullptr ? fdr_name(cur_fdr) : "");
}

// Builds the full table of one file from its local symbols, then its procedures and lines, then
// its external symbols. FH is null for the dummy table, which has no locals.
symtab *expand_ecoff(partial_symtab *pst, mdebug_psymtab_private *priv) {
  objfile *objfile = pst->objfile;
  const ecoff_fdr *fh = cur_fdr;
  symtab_in_progress building;
  cur_building = &building;
  linetable *lt;
  // A guess at the number of line entries, at twice the count in the descriptor; parse_lines stops
  // with a complaint when it is full. The cap keeps the product within an int.
  int maxlines = fh == nullptr ? 0 : static_cast<int>(std::min(fh->cline * 2, static_cast<long>(INT32_MAX / 2)));
  symtab *st;
  if (fh == nullptr)
    st = new_symtab("unknown", 0, objfile, &lt);
  else {
    st = new_symtab(pst->filename, maxlines, objfile, &lt);
    st->language = priv->pst_language;
  }
  psymtab_language = st->language;

  const size_t saved_top = parse_top, saved_base = parse_base;
  // From here on a pop cannot go below the frame pushed on the next line, whatever end symbols the
  // file contains.
  parse_base = parse_top + 1;
  push_parse_stack();
  // This reference may be used only up to the first parse_symbol call, which can push frames and
  // so move the vector. After the loop the frame is reached through the index again.
  mdebug_parse_frame &top = top_stack();
  top.cur_st = st;
  top.cur_block = static_block();
  BLOCK_START(top.cur_block) = pst->textlow;
  BLOCK_END(top.cur_block) = 0;
  top.blocktype = stFile;
  top.cur_type = nullptr;
  top.cur_field = 0;
  top.procadr = 0;
  top.numargs = 0;
  found_ecoff_debugging_info = false;

  if (fh != nullptr) {
    for (cur_sdx = 0; cur_sdx < fh->csym;) {
      ecoff_symr sh;
      const void *raw;
      local_sym(fh, cur_sdx, &sh, &raw);
      // The return value says how many records were used, at least one, so the loop always
      // advances.
      cur_sdx += parse_symbol(sh, cur_fd, raw, cur_sdx, fh->fBigendian);
    }
    if (fh->cpd > 0) {
      std::vector<ecoff_pdr> pdrs = file_procedures(fh);
      CORE_ADDR lowest = pdrs[0].adr;
      // The procedures need not be sorted by address, so the lowest one is searched for; line
      // addresses are measured from it.
      for (const ecoff_pdr &p : pdrs)
        lowest = std::min(lowest, static_cast<CORE_ADDR>(p.adr));
      if (fh->cbLine > 0)
        parse_lines(fh, pdrs, lt, maxlines, pst->textlow, lowest);
      // Follows the reading of the symbols because it looks up the function symbols and the frame
      // data made there.
      for (const ecoff_pdr &p : pdrs)
        parse_procedure(p, nullptr);
    }
  }
  LINETABLE(st) = lt;

  // The file's share of the external symbols, in the global block.
  parse_stack[parse_top].cur_block = global_block();
  parse_stack[parse_top].blocktype = stFile;
  const int bigend = fh != nullptr ? fh->fBigendian : 0;
  for (int i = 0; i < priv->extern_count; i++) {
    const ecoff_extr &ext = priv->extern_tab[i];
    int aux_fd;
    // These externals name no file, so no auxiliary entries can be decoded for them: fdr_at(-1) is
    // null. File 0 is made current only so that code that needs a current file has one.
    if (ext.ifd == -1) {
      cur_fd = 0;
      cur_fdr = fdr_at(0);
      aux_fd = -1;
    } else {
      cur_fd = ext.ifd;
      cur_fdr = fdr_at(ext.ifd);
      aux_fd = ext.ifd;
    }
    if (sc_is_undef(ext.asym.sc) || ext.asym.sc == scNil) {
      count_undefined(ext);
      continue;
    }
    // Procedures are known from the local symbols, and common symbols have no address, so only
    // placed variables and labels are read here.
    if ((ext.asym.st == stGlobal || ext.asym.st == stLabel) && !sc_is_common(ext.asym.sc))
      parse_symbol(ext.asym, aux_fd, nullptr, -1, bigend);
  }
  if (info_verbose && n_undef_symbols != 0) {
    printf_filtered(_("File %s contains %d unresolved references:"), st->filename, n_undef_symbols);
    printf_filtered("\n\t%4d variables\n\t%4d procedures\n\t%4d labels\n", n_undef_vars, n_undef_procs,
                    n_undef_labels);
    n_undef_symbols = n_undef_labels = n_undef_vars = n_undef_procs = 0;
  }
  parse_top = saved_top;
  parse_base = saved_base;
  st->primary = 1;
  sort_blocks(st);
  freeze_blocks();
  // BUILDING is a local variable, so the pointer to it must not outlive this function.
  cur_building = nullptr;
  return st;
}

// Feeds a file's encapsulated stabs to the common stabs reader, which builds the table through the
// buildsym state. Returns null when the file holds nothing after its marker or no source-file stab
// opened a table.
symtab *expand_stabs(partial_symtab *pst) {
  objfile *objfile = pst->objfile;
  const ecoff_fdr *fh = cur_fdr;
  if (fh->csym <= 2)
    return nullptr;
  buildsym_init();
  // Gives back the pending symbol lists, also when an error leaves this function early.
  cleanup *old_chain = make_cleanup(really_free_pendings, nullptr);
  xfree(last_source_file);
  last_source_file = nullptr;
  symtab *st = nullptr;
  bool last_symtab_ended = false;
  int previous_stab = 0;
  kvtarch *arch = get_objfile_arch(objfile);
  for (cur_sdx = 2; cur_sdx < fh->csym; cur_sdx++) {
    ecoff_symr sh;
    local_sym(fh, cur_sdx, &sh);
    const char *name = local_string(fh, sh.iss);
    CORE_ADDR valu = sh.value;
    if (is_stab(sh) || name[0] == '#') {
      int type_code = unmark_stab(sh.index);
      if ((type_code & N_STAB) != 0) {
        // An unnamed source-file stab ends the unit at the given address. Right after another N_SO
        // it does not count as an end.
        if (type_code == N_SO && name[0] == '\0' && last_source_file != nullptr && previous_stab != N_SO) {
          previous_stab = N_SO;
          st = end_symtab(valu + text_offset(objfile), objfile, objfile->sect_index_text);
          end_stabs();
          last_symtab_ended = true;
        } else {
          last_symtab_ended = false;
          process_one_symbol(type_code, 0, valu, name, pst->section_offsets, objfile);
          previous_stab = type_code;
        }
      } else if (name[0] == '#')
        process_one_symbol(N_SLINE, 0, valu, name, pst->section_offsets, objfile);
      if (type_code == N_FUN && last_source_file != nullptr)
        add_symbol_to_list(new_proc_info_symbol(0), &local_symbols);
    } else {
      switch (sh.st) {
      case stLabel:
        // In a stabs file line numbers come as labels whose index is the line. Without an open
        // subfile there is nothing to attach the line to.
        if (sh.index != indexNil && current_subfile != nullptr && last_source_file != nullptr)
          record_line(current_subfile, static_cast<int>(sh.index),
                      kvtarch_addr_bits_remove(arch, valu + text_offset(objfile)));
        break;
      case stStatic:
      case stProc:
      case stEnd:
      case stStaticProc:
        break;
      default:
        complaint(&symfile_complaints, _("unknown stabs symbol %s"), name);
        break;
      }
    }
  }
  // A file that ends without a closing source-file stab is closed here, at the upper bound found
  // by the partial pass.
  if (!last_symtab_ended && last_source_file != nullptr) {
    st = end_symtab(pst->texthigh, objfile, objfile->sect_index_text);
    end_stabs();
  }
  do_cleanups(old_chain);
  if (st != nullptr && fh->cpd > 0) {
    std::vector<ecoff_pdr> pdrs = file_procedures(fh);
    for (const ecoff_pdr &p : pdrs)
      parse_procedure(p, st);
  }
  return st;
}

void psymtab_to_symtab_1(partial_symtab *pst) {
  if (pst->readin)
    return;
  // Marked before the dependencies are read, so that two files that depend on each other do not
  // recurse without end.
  pst->readin = 1;
  for (int i = 0; i < pst->number_of_dependencies; i++)
    if (!pst->dependencies[i]->readin) {
      announce_psymtab_dependency(pst->dependencies[i]);
      psymtab_to_symtab_1(pst->dependencies[i]);
    }
  // A table with neither symbols nor text, such as an unused dummy, is done once its dependencies
  // are.
  if (pst->n_global_syms == 0 && pst->n_static_syms == 0 && pst->textlow == 0 && pst->texthigh == 0)
    return;

  mdebug_psymtab_private *priv = static_cast<mdebug_psymtab_private *>(pst->read_symtab_private);
  // The module state is set only after the dependencies, because each of them sets the same
  // variables for itself.
  cur_oxl = priv->cur_oxl;
  debug_swap = priv->debug_swap;
  debug_info = priv->debug_info;
  pending_list = priv->pending_list;
  mdebug_objfile = current_objfile = pst->objfile;
  cur_fd = priv->fdr_idx;
  cur_fdr = fdr_at(cur_fd);
  processing_xqr_compilation = 0;
  ecoff_symr second;
  bool stabs = cur_fdr != nullptr && cur_fdr->csym >= 2 && local_sym(cur_fdr, 1, &second) &&
               strcmp(local_string(cur_fdr, second.iss), stabs_symbol) == 0;
  if (stabs)
    processing_xqr_compilation = 2;
  symtab *st = stabs ? expand_stabs(pst) : expand_ecoff(pst, priv);
  if (st != nullptr)
    pst->symtab = st;
  current_objfile = nullptr;
}

void mdebug_psymtab_to_symtab(partial_symtab *pst) {
  if (pst == nullptr)
    return;
  if (info_verbose) {
    printf_filtered(_("Reading in symbols for %s..."), pst->filename);
    kvt_flush(kvt_stdout);
  }
  next_symbol_text_func = mdebug_next_symbol_text;
  // Blocks of an expansion that an error cut short still give their
  // dictionaries back.
  struct guard {
    ~guard() {
      if (!building_blocks.empty())
        freeze_blocks();
      cur_building = nullptr;
      parse_top = parse_base = 0;
      types_in_progress.clear();
      xrefs_in_progress.clear();
      type_depth = 0;
    }
  } g;
  psymtab_to_symtab_1(pst);
  // Follows the expansion because it resolves the common symbols that were put on the hash chains
  // while reading.
  scan_file_globals(pst->objfile);
  if (info_verbose)
    printf_filtered(_("done.\n"));
}

} // namespace

// Entry point for tables already read into INFO. INFO and SWAP must stay valid as long as the
// objfile, since each partial table keeps pointers to them for its later expansion. Minimal
// symbols are recorded too, so the caller must have begun their collection.
void mdebug_build_psymtabs(objfile *objfile, const ecoff_debug_swap *swap, ecoff_symbolic_info *info) {
  cur_oxl = objfile->obfd;
  debug_swap = swap;
  debug_info = info;
  mdebug_objfile = objfile;
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();
  // Encapsulated stabs keep their include files in the stabs reader's
  // state; their strings are the local strings.
  stabs_objfile_state *stabs = dbx_objfile_state_alloc(objfile);
  // Not every reader swaps the file descriptors itself. The count is not yet checked here, so a
  // negative one is taken as 0.
  if (info->fdr == nullptr) {
    long files = std::max(0L, info->symbolic_header.ifdMax);
    info->fdr = static_cast<ecoff_fdr *>(objfile_pool_alloc(objfile, std::max(1L, files) * sizeof(ecoff_fdr)));
    for (long i = 0; i < files; i++)
      swap->swap_fdr_in(cur_oxl, static_cast<const char *>(info->external_fdr) + i * swap->external_fdr_size,
                        info->fdr + i);
  }
  check_symbolic_info();
  // The stabs reader measures strings against this size, so it must be at least that of the local
  // strings.
  if (info->symbolic_header.issMax > stabs->stringtab_size)
    stabs->stringtab_size = static_cast<int>(std::min(info->symbolic_header.issMax, long(INT32_MAX)));
  parse_partial_symbols(objfile);
}

// Reads the .mdebug section of an ELF file and passes it on. The minimal symbol collection has to
// enclose the reading: it is started first, installed after success and otherwise discarded by the
// cleanup.
void elfmdebug_build_psymtabs(objfile *objfile, const ecoff_debug_swap *swap, oxl_section *sec) {
  oxl *abfd = objfile->obfd;
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  // On the objfile's pool because the partial tables refer to it after this function has returned.
  ecoff_symbolic_info *info =
      static_cast<ecoff_symbolic_info *>(objfile_pool_alloc(objfile, sizeof(ecoff_symbolic_info)));
  memset(info, 0, sizeof *info);
  if (!swap->read_debug_info(abfd, sec, info))
    error(_("Error reading ECOFF debugging information: %s"), oxl_errmsg(oxl_get_error()));
  mdebug_build_psymtabs(objfile, swap, info);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

// The key must exist before basic_type is first called, as it is what finds an objfile's type
// table.
void _initialize_mdebugread(void) { basic_type_data = register_objfile_data(); }
