// ECOFF symbolic information in its host form, and the record through which
// a back end that knows an ECOFF layout converts the raw tables.  No back
// end of the library defines one: the record exists so that the debugger's
// reader can be handed one by a file's vector (an ECOFF-flavour vector's
// back-end data, or an ELF back end carrying ".mdebug").
#ifndef OXL_ECOFF_H
#define OXL_ECOFF_H

#include <cstdint>

#include "oxl/oxl.h"

// The symbolic header: counts of the tables, in entries (bytes for the
// line and string spaces).
struct ecoff_hdrr {
  long ilineMax;   // line entries of all files
  long cbLine;     // bytes of line numbers
  long idnMax;
  long ipdMax;     // procedure descriptors
  long isymMax;    // local symbols
  long ioptMax;
  long iauxMax;    // auxiliary entries
  long issMax;     // bytes of local strings
  long issExtMax;  // bytes of external strings
  long ifdMax;     // file descriptors
  long crfd;       // relative file descriptors
  long iextMax;    // external symbols
};

// A file descriptor.
struct ecoff_fdr {
  oxl_vma adr;
  long rss;        // name: offset in the file's strings; -1 stripped, 0 unknown
  long issBase;
  long cbSs;
  long isymBase;
  long csym;
  long ilineBase;
  long cline;
  long ioptBase;
  long copt;
  long ipdFirst;
  long cpd;
  long iauxBase;
  long caux;
  long rfdBase;
  long crfd;
  unsigned lang : 5;
  unsigned fMerge : 1;
  unsigned fReadin : 1;
  unsigned fBigendian : 1;
  unsigned glevel : 2;
  long cbLineOffset;
  long cbLine;
};

// A local symbol.
struct ecoff_symr {
  long iss;
  oxl_vma value;
  unsigned st : 6;
  unsigned sc : 5;
  unsigned reserved : 1;
  unsigned index : 20;
};

// An external symbol.
struct ecoff_extr {
  unsigned jmptbl : 1;
  unsigned cobol_main : 1;
  unsigned weakext : 1;
  unsigned reserved : 13;
  int ifd;
  ecoff_symr asym;
};

// A procedure descriptor.
struct ecoff_pdr {
  oxl_vma adr;
  long isym;
  long iline;
  long regmask;
  long regoffset;
  long iopt;
  long fregmask;
  long fregoffset;
  long frameoffset;
  short framereg;
  short pcreg;
  long lnLow;
  long lnHigh;
  long cbLineOffset;
};

// A type information record.
struct ecoff_tir {
  unsigned fBitfield : 1;
  unsigned continued : 1;
  unsigned bt : 6;
  unsigned tq4 : 4;
  unsigned tq5 : 4;
  unsigned tq0 : 4;
  unsigned tq1 : 4;
  unsigned tq2 : 4;
  unsigned tq3 : 4;
};

// A relative index: a file number (0xfff: the file index is the next
// auxiliary word) and a symbol index.
struct ecoff_rndxr {
  unsigned rfd : 12;
  unsigned index : 20;
};

typedef long ecoff_rfdt;

// One object file's symbolic information: the swapped header, the raw
// tables, and the swapped file descriptors (null until a reader fills them).
struct ecoff_symbolic_info {
  ecoff_hdrr symbolic_header;
  const uint8_t *line;
  const void *external_dnr;
  const void *external_pdr;
  const void *external_sym;
  const void *external_opt;
  const uint8_t *external_aux; // 32-bit words in the file's byte order
  const char *ss;
  const char *ssext;
  const void *external_fdr;
  const void *external_rfd;
  const void *external_ext;
  ecoff_fdr *fdr;
};

struct ecoff_debug_swap {
  oxl_size_type external_pdr_size;
  oxl_size_type external_sym_size;
  oxl_size_type external_fdr_size;
  oxl_size_type external_rfd_size;
  oxl_size_type external_ext_size;
  void (*swap_pdr_in)(oxl *, const void *, ecoff_pdr *);
  void (*swap_sym_in)(oxl *, const void *, ecoff_symr *);
  void (*swap_fdr_in)(oxl *, const void *, ecoff_fdr *);
  void (*swap_rfd_in)(oxl *, const void *, ecoff_rfdt *);
  void (*swap_ext_in)(oxl *, const void *, ecoff_extr *);
  void (*swap_tir_in)(int bigend, const void *, ecoff_tir *);
  void (*swap_rndx_in)(int bigend, const void *, ecoff_rndxr *);
  // Fills the record from SECTION (null: the file's own symbolic
  // information); false with the library's error set when it cannot.
  bool (*read_debug_info)(oxl *, oxl_section *, ecoff_symbolic_info *);
};

// The back-end data of a vector of the ECOFF flavour, and the format data
// of a file it opened.
struct ecoff_backend_data {
  ecoff_debug_swap debug_swap;
};
struct ecoff_file_data {
  ecoff_symbolic_info debug_info;
};

inline const ecoff_backend_data *ecoff_backend(const oxl *abfd) {
  return static_cast<const ecoff_backend_data *>(abfd->target->backend_data);
}
inline ecoff_file_data *ecoff_data(const oxl *abfd) { return static_cast<ecoff_file_data *>(abfd->format_data); }

#endif
