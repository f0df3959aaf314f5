// A PE image's export table as minimal symbols: each exported name, once
// as "DLL!name" and once plain, typed by the section (".text", ".data" or
// ".bss") its address lies in.  Every offset is checked against the file
// and the export table read; an entry that points outside is passed over
// with a complaint.
#include <cstring>
#include <string>
#include <vector>

#include "kvt/coff/coffread.h"
#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace {

// An RVA in [rva_start, rva_end) belongs to the section; adding vma_offset to it gives the address
// recorded, with ms_type as the symbol's kind.
struct read_pe_section_data {
  CORE_ADDR vma_offset;
  unsigned long rva_start;
  unsigned long rva_end;
  minimal_symbol_type ms_type;
};

// Little-endian fields at file offsets; false past the end.
struct pe_file_reader {
  oxl *abfd = nullptr;
  // Sticky: once a read fails, each later get returns 0 without touching the file, so a caller can
  // make several reads and test ok once.
  bool ok = true;
  uint8_t buf[4] = {};
  uint32_t get(file_ptr pos, int size) {
    file_ptr file_size = oxl_get_size(abfd);
    // Comparing with file_size - size avoids a sum that could overflow; a file shorter than SIZE
    // gives a negative bound and fails.
    if (!ok || pos < 0 || pos > file_size - size || oxl_seek(abfd, pos, SEEK_SET) != 0 ||
        oxl_bread(buf, size, abfd) != size) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    // From the last byte down: the bytes 34 12 (hex) give 0x12, then 0x1234.
    for (int i = size - 1; i >= 0; i--)
      v = v << 8 | buf[i];
    return v;
  }
  uint32_t get16(file_ptr pos) { return get(pos, 2); }
  uint32_t get32(file_ptr pos) { return get(pos, 4); }
};

// The caller must have checked that four bytes lie at AT. The top byte is widened to unsigned
// before its shift, as one of 0x80 or more would not fit a signed int.
uint32_t pe_get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t pe_get16(const std::vector<uint8_t> &b, size_t at) { return b[at] | b[at + 1] << 8; }

} // namespace

void read_pe_exported_syms(objfile *objfile) {
  oxl *dll = objfile->obfd;
  const char *target = dll->target != nullptr ? dll->target->name : "";
  bool is_pe64 = strcmp(target, "pe-x86-64") == 0 || strcmp(target, "pei-x86-64") == 0;
  bool is_pe32 = strcmp(target, "pe-i386") == 0 || strcmp(target, "pei-i386") == 0 ||
                 strcmp(target, "pe-arm-wince-little") == 0 ||
                 strcmp(target, "pei-arm-wince-little") == 0;
  if (!is_pe32 && !is_pe64)
    return;

  pe_file_reader r;
  r.abfd = dll;
  // The word at 0x3c holds the offset of the PE header; the optional header follows its 4-byte
  // signature and 20-byte COFF header.
  file_ptr pe_header_offset = r.get32(0x3c);
  file_ptr opthdr_ofs = pe_header_offset + 4 + 20;
  // The PE32+ optional header has wider fields, which puts the directory count and the export
  // entry 16 bytes further on than in PE32.
  uint32_t num_entries = is_pe64 ? r.get32(opthdr_ofs + 108) : r.get32(opthdr_ofs + 92);
  if (!r.ok || num_entries < 1)
    return;
  uint32_t export_rva = is_pe64 ? r.get32(opthdr_ofs + 112) : r.get32(opthdr_ofs + 96);
  uint32_t export_size = is_pe64 ? r.get32(opthdr_ofs + 116) : r.get32(opthdr_ofs + 100);
  uint32_t nsections = r.get16(pe_header_offset + 4 + 2);
  file_ptr secptr = pe_header_offset + 4 + 20 + r.get16(pe_header_offset + 4 + 16);
  if (!r.ok || export_size == 0)
    return;

  // The section that holds the export table gives its place in the file.
  file_ptr expptr = -1;
  for (uint32_t i = 0; i < nsections && r.ok; i++) {
    file_ptr secptr1 = secptr + 40 * static_cast<file_ptr>(i);
    uint32_t vaddr = r.get32(secptr1 + 12);
    // The size of the raw data, not the virtual size: the table is read from the file, so its RVA
    // must map to bytes the section has there.
    uint32_t vsize = r.get32(secptr1 + 16);
    uint32_t fptr = r.get32(secptr1 + 20);
    if (r.ok && vaddr <= export_rva && export_rva - vaddr < vsize) {
      expptr = static_cast<file_ptr>(fptr) + (export_rva - vaddr);
      // The table may not run past its section: with 0x100 bytes left after its start, an
      // export_size of 0x180 becomes 0x100.
      if (export_size > vsize - (export_rva - vaddr))
        export_size = vsize - (export_rva - vaddr);
      break;
    }
  }
  // The fixed export directory takes 40 bytes, and its fields are read below without further
  // checks. A table in no section's raw data ends the read without a complaint.
  if (!r.ok || expptr < 0 || export_size < 40) {
    if (!r.ok || expptr >= 0)
      complaint(&symfile_complaints, _("%s: bad PE export table"), objfile->name);
    return;
  }

  // Start 1 and end 0 make an empty range, so a section the file lacks matches no RVA.
  read_pe_section_data sections[3] = {{0, 1, 0, mst_text}, {0, 1, 0, mst_data}, {0, 1, 0, mst_bss}};
  const char *names[3] = {".text", ".data", ".bss"};
  for (uint32_t i = 0; i < nsections && r.ok; i++) {
    file_ptr secptr1 = secptr + 40 * static_cast<file_ptr>(i);
    char sec_name[9] = {};
    for (int k = 0; k < 8; k++)
      sec_name[k] = static_cast<char>(r.get(secptr1 + k, 1));
    uint32_t vsize = r.get32(secptr1 + 8);
    uint32_t vaddr = r.get32(secptr1 + 12);
    for (int s = 0; s < 3; s++)
      if (strcmp(sec_name, names[s]) == 0) {
        sections[s].rva_start = vaddr;
        sections[s].rva_end = static_cast<unsigned long>(vaddr) + vsize;
        oxl_section *sect = oxl_get_section_by_name(dll, names[s]);
        // For a .text at RVA 0x1000 with vma 0x401000, vma_offset is 0x400000 before the load
        // offset is added, and RVA 0x1234 becomes 0x401234.
        CORE_ADDR base = sect != nullptr ? static_cast<CORE_ADDR>(sect->vma) : vaddr;
        sections[s].vma_offset = base - vaddr +
                                 (objfile->sect_index_text >= 0
                                      ? ANOFFSET(objfile->section_offsets, objfile->sect_index_text)
                                      : 0);
      }
  }

  // The table must lie in the file: its size is never trusted for an
  // allocation.
  file_ptr file_size = oxl_get_size(dll);
  if (expptr > file_size || static_cast<file_ptr>(export_size) > file_size - expptr) {
    complaint(&symfile_complaints, _("%s: bad PE export table"), objfile->name);
    return;
  }
  std::vector<uint8_t> expdata(export_size);
  if (!r.ok || oxl_seek(dll, expptr, SEEK_SET) != 0 ||
      oxl_bread(expdata.data(), static_cast<file_ptr>(export_size), dll) !=
          static_cast<file_ptr>(export_size)) {
    complaint(&symfile_complaints, _("%s: bad PE export table"), objfile->name);
    return;
  }
  // Offsets inside the table: RVAs less the table's own.
  auto at = [&](uint32_t rva, uint32_t len, size_t *out) {
    // The subtraction wraps for an RVA below the table, hence the test of rva itself; comparing
    // LEN with what is left avoids a sum that could overflow.
    uint32_t off = rva - export_rva;
    if (rva < export_rva || off > export_size || len > export_size - off)
      return false;
    *out = off;
    return true;
  };
  auto string_at = [&](uint32_t rva, std::string *out) {
    size_t off;
    if (!at(rva, 1, &off))
      return false;
    const uint8_t *p = expdata.data() + off;
    const void *nul = memchr(p, 0, export_size - off);
    if (nul == nullptr)
      return false;
    out->assign(reinterpret_cast<const char *>(p), static_cast<const uint8_t *>(nul) - p);
    return true;
  };

  std::string dll_name;
  if (!string_at(pe_get32(expdata, 12), &dll_name)) {
    complaint(&symfile_complaints, _("%s: bad PE export table"), objfile->name);
    return;
  }
  size_t dot = dll_name.find('.');
  if (dot != std::string::npos)
    dll_name.resize(dot);
  uint32_t nexp = pe_get32(expdata, 24);
  uint32_t exp_funcbase = pe_get32(expdata, 28);
  uint32_t name_rvas = pe_get32(expdata, 32);
  uint32_t ordinals = pe_get32(expdata, 36);
  size_t name_table, ord_table;
  // Bounding nexp first keeps nexp * 4 from wrapping round 32 bits and slipping through the range
  // check.
  if (nexp > export_size / 4 || !at(name_rvas, nexp * 4, &name_table) ||
      !at(ordinals, nexp * 2, &ord_table)) {
    complaint(&symfile_complaints, _("%s: bad PE export table"), objfile->name);
    return;
  }
  for (uint32_t i = 0; i < nexp; i++) {
    std::string name;
    // A name's position picks a 16-bit index from the ordinal table, and that index picks the RVA
    // from the function table.
    uint32_t ordinal = pe_get16(expdata, ord_table + 2 * i);
    size_t func_at;
    if (!string_at(pe_get32(expdata, name_table + 4 * i), &name) ||
        !at(exp_funcbase + 4 * ordinal, 4, &func_at)) {
      complaint(&symfile_complaints, _("%s: bad PE export entry %u"), objfile->name, i);
      continue;
    }
    uint32_t func_rva = pe_get32(expdata, func_at);
    for (const read_pe_section_data &s : sections) {
      // An RVA in none of the three sections records nothing, without a complaint.
      if (func_rva >= s.rva_start && func_rva < s.rva_end) {
        CORE_ADDR addr = func_rva + s.vma_offset;
        std::string qualified = dll_name + "!" + name;
        prim_record_minimal_symbol(qualified.c_str(), addr, s.ms_type, objfile);
        prim_record_minimal_symbol(name.c_str(), addr, s.ms_type, objfile);
        break;
      }
    }
  }
}
