// Address-to-line lookup over stabs: an index of the functions (and of
// files without functions) sorted by address is built on the first query;
// a query bisects it and walks the line stabs of one function, and the last
// line found is cached so that nearby queries resume there.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "oxl/cursor.h"
#include "oxl/dwarf2.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

// Answers which source file, function and line a section offset belongs to. The first query copies
// both stab sections, relocates the copy and builds the index; everything is kept in a state
// object that the caller holds through a slot pointer and releases with _oxl_stab_free_state. Each
// query then picks an index entry, from the cache or by bisection, and walks the stabs that follow
// it. Names found in the stabs point into the state, so they do not outlive it, and a joined path
// lasts until another query joins one.
enum : unsigned int { N_UNDF = 0, N_FUN = 0x24, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48, N_SO = 0x64,
                      N_SOL = 0x84 };
// Four bytes of string index, one of type, one that is skipped, two of desc and four of value.
constexpr size_t stab_size = 12;

struct stab {
  uint32_t strx;
  unsigned int type;
  unsigned int desc;
  uint32_t value;
};

// One function, or one file that had none, in which case function is null. strbase is kept so that
// N_SOL names met during a later walk resolve in the right unit.
struct index_entry {
  uint32_t addr;
  size_t stab;  // number of the stab
  size_t strbase;
  // These point into stab_state::strs, so that buffer must not change once the index is built.
  const char *dir, *file, *function;
};

struct stab_state {
  // empty is set when the file has no stab sections and ends all later queries early; built is set
  // once the index has entries.
  bool built = false, empty = false;
  std::vector<uint8_t> stabs, strs;
  std::vector<index_entry> index;
  bool cached = false;
  size_t cache_stab = 0, cache_entry = 0;
  uint32_t cache_addr = 0;
  // The file name in force at cache_stab. A resumed walk does not see the N_SOL before that point
  // again.
  const char *cache_file = nullptr;
  // Owns the directory and file text handed to the caller.
  std::string joined;
  bool big = false;

  // The division drops an incomplete stab at the end.
  size_t count() const { return stabs.size() / stab_size; }
  stab at(size_t i) const {
    oxl_cursor c(stabs.data() + i * stab_size, stab_size, big);
    stab s;
    s.strx = c.u32();
    s.type = c.u8();
    c.u8();
    s.desc = c.u16();
    s.value = c.u32();
    return s;
  }
  // The string at STRX of the part at BASE; empty when outside the table.
  const char *str(size_t base, uint32_t strx) {
    if (base > strs.size() || strx >= strs.size() - base) return "";
    // A string with no zero before the end of the table counts as empty, so callers can use string
    // functions on the result.
    const void *nul = memchr(strs.data() + base + strx, 0, strs.size() - base - strx);
    return nul ? reinterpret_cast<const char *>(strs.data() + base + strx) : "";
  }
};

bool read_whole(oxl *abfd, oxl_section *sec, std::vector<uint8_t> &out) {
  const uint8_t *data;
  size_t size;
  uint8_t *owned;
  if (!_oxl_dwarf_section_bytes(abfd, sec, nullptr, &data, &size, &owned)) return false;
  out.assign(data, data + size);
  free(owned);
  return true;
}

// Accepts just a relocation that replaces a whole 32-bit word with an absolute value, the one form
// relocate_stabs can apply.
bool plain_abs32(const reloc_howto *h) {
  return h->rightshift == 0 && h->size == 2 && h->bitsize == 32 && !h->pc_relative && h->bitpos == 0 &&
         h->dst_mask == 0xffffffffu;
}

// Applies the stabs section's relocations in place.
bool relocate_stabs(oxl *abfd, oxl_section *sec, oxl_symbol **symbols, stab_state *st) {
  if (!(sec->flags & SEC_RELOC) || !symbols) return true;
  long size = oxl_get_reloc_upper_bound(abfd, sec);
  if (size < 0) return false;
  if (size == 0) return true;
  // The extra slot is null, so the loop below stops even if the list fills the rest.
  std::vector<oxl_reloc_entry *> relocs(size_t(size) / sizeof(oxl_reloc_entry *) + 1);
  long count = oxl_canonicalize_reloc(abfd, sec, relocs.data(), symbols);
  if (count < 0) return false;
  for (long i = 0; i < count && relocs[size_t(i)]; i++) {
    const oxl_reloc_entry *r = relocs[size_t(i)];
    if (!r->howto || r->howto->dst_mask == 0) continue;
    if (!plain_abs32(r->howto)) {
      (*_oxl_error_handler)(_("Unsupported .stab relocation"));
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    // A relocation without four bytes of room is skipped; subtracting keeps the test from
    // wrapping.
    if (r->address > st->stabs.size() || st->stabs.size() - r->address < 4) continue;
    uint8_t *p = st->stabs.data() + r->address;
    const oxl_symbol *sym = *r->sym_ptr_ptr;
    // The word already in place counts as an addend, next to the symbol's address and the entry's
    // own addend.
    uint32_t word = (abfd->target->getx32(p) & r->howto->src_mask) + sym->value +
                    (sym->section ? sym->section->vma : 0) + r->addend;
    abfd->target->putx32(word, p);
  }
  return true;
}

// One pass in file order that carries the current string base, directory and file, followed by a
// sort on address.
void build_index(stab_state *st) {
  size_t n = st->count();
  size_t strbase = 0, part = 0;
  const char *dir = nullptr, *file = nullptr;
  bool file_open = false, file_had_function = false;
  size_t so_stab = 0;
  uint32_t so_addr = 0;
  auto close_file = [&] {
    if (file_open && !file_had_function) st->index.push_back({so_addr, so_stab, strbase, dir, file, nullptr});
    file_open = false;
  };
  for (size_t i = 0; i < n; i++) {
    stab s = st->at(i);
    switch (s.type) {
    case N_UNDF:
      // A unit header gives the size of its own strings, so the base moves by the previous unit's
      // size. With sizes 100 and 60 the units start at 0 and 100, and a third would start at 160.
      if (strbase + part < st->strs.size()) strbase += part;
      part = s.value;
      break;
    case N_SO: {
      const char *name = st->str(strbase, s.strx);
      if (!*name) {
        close_file();
        dir = file = nullptr;
        break;
      }
      // Must come before dir and file change, since the entry for the previous file is made from
      // them.
      close_file();
      so_stab = i;
      so_addr = s.value;
      dir = nullptr;
      file = name;
      // Two N_SO stabs in a row give directory and then file, such as "/src/" and "a.c". The
      // second is consumed here so that it does not open another file.
      if (i + 1 < n) {
        stab next = st->at(i + 1);
        const char *second = next.type == N_SO ? st->str(strbase, next.strx) : "";
        if (*second) {
          dir = name;
          file = second;
          i++;
        }
      }
      file_open = true;
      file_had_function = false;
      break;
    }
    case N_SOL: file = st->str(strbase, s.strx); break;
    case N_FUN: {
      const char *name = st->str(strbase, s.strx);
      // An N_FUN with an empty name opens no function and gets no entry.
      if (!*name) break;
      st->index.push_back({s.value, i, strbase, dir, file, name});
      file_had_function = true;
      break;
    }
    default: break;
    }
  }
  close_file();
  if (st->index.empty()) return;
  std::stable_sort(st->index.begin(), st->index.end(),
                   [](const index_entry &a, const index_entry &b) { return a.addr < b.addr; });
  // An end marker, so that each real entry has a successor. The cache test and the walk both read
  // entry + 1.
  st->index.push_back({0xffffffffu, n, strbase, nullptr, nullptr, nullptr});
}

} // namespace

void _oxl_stab_free_state(void *state) { delete static_cast<stab_state *>(state); }

// Returns false just for errors. An address that nothing covers returns true with *found false.
bool _oxl_stab_section_find_nearest_line(oxl *abfd, oxl_symbol **symbols, oxl_section *section, oxl_vma offset,
                                         bool *found, const char **filename, const char **function,
                                         unsigned int *line, void **slot) {
  *found = false;
  *filename = abfd->filename;
  *function = nullptr;
  *line = 0;
  stab_state *st = static_cast<stab_state *>(*slot);
  if (!st) {
    st = new (std::nothrow) stab_state;
    if (!st) {
      oxl_set_error(oxl_error_no_memory);
      return false;
    }
    *slot = st;
  }
  if (st->empty) return true;
  if (!st->built) {
    oxl_section *stabsec = oxl_get_section_by_name(abfd, ".stab");
    oxl_section *strsec = oxl_get_section_by_name(abfd, ".stabstr");
    if (!stabsec || !strsec) {
      stabsec = oxl_get_section_by_name(abfd, "$KVT_SYMBOLS$");
      strsec = oxl_get_section_by_name(abfd, "$KVT_STRINGS$");
    }
    if (!stabsec || !strsec) {
      st->empty = true;
      return true;
    }
    st->big = abfd->target->byteorder == OXL_ENDIAN_BIG;
    // After a failure built stays false and the next query reads again, replacing the copies
    // instead of adding to them.
    if (!read_whole(abfd, stabsec, st->stabs) || !read_whole(abfd, strsec, st->strs)) return false;
    if (!relocate_stabs(abfd, stabsec, symbols, st)) return false;
    build_index(st);
    if (st->index.empty()) return true;  // built again on the next call
    st->built = true;
  }

  uint32_t addr = offset + section->vma;
  size_t entry, start;
  const char *file;
  // The cached position serves addresses from its line up to the next index entry; the walk
  // restarts at the cached stab itself.
  if (st->cached && addr >= st->cache_addr && addr < st->index[st->cache_entry + 1].addr) {
    entry = st->cache_entry;
    start = st->cache_stab;
    file = st->cache_file;
  } else {
    // The entry whose address is not above ADDR and whose successor's is.
    auto it = std::upper_bound(st->index.begin(), st->index.end() - 1, addr,
                               [](uint32_t a, const index_entry &e) { return a < e.addr; });
    if (it == st->index.begin()) return true;
    entry = size_t(it - st->index.begin()) - 1;
    // Fails just for the address 0xffffffff, which the end marker does not exceed.
    if (!(addr < st->index[entry + 1].addr)) return true;
    start = st->index[entry].stab + 1;
    file = st->index[entry].file;
  }
  const index_entry &e = st->index[entry];
  size_t end = std::min(st->index[entry + 1].stab, st->count());
  bool saw_line = false, saw_other = false;
  for (size_t i = start; i < end; i++) {
    stab s = st->at(i);
    if (s.type == N_SLINE || s.type == N_DSLINE || s.type == N_BSLINE) {
      // Line values count from the function's start: 0x14 in a function at 0x1000 means 0x1014. In
      // a file without functions they are addresses already.
      uint32_t val = s.value + (e.function ? e.addr : 0);
      // The first line is taken even if it lies above the address, so an address before it still
      // gets a line.
      if (!saw_line || val <= addr) {
        *line = s.desc;
        st->cached = true;
        st->cache_stab = i;
        st->cache_addr = val;
        st->cache_file = file;
        st->cache_entry = entry;
      }
      saw_line = true;
      if (val > addr) break;
    } else if (s.type == N_FUN || s.type == N_SO) {
      // One N_SO or N_FUN ahead of any line is passed over, because a file's entry points at the
      // first stab of its N_SO pair. Another one, or one after a line, ends the walk.
      if (saw_line || saw_other) break;
      saw_other = true;
    } else if (s.type == N_SOL && s.value <= addr) {
      // Lines seen so far belong to the previous file, so the line number starts again at 0.
      file = st->str(e.strbase, s.strx);
      *line = 0;
    }
  }
  *found = true;
  if (file && file[0] != '/' && e.dir) {
    // Nothing is put between the two parts, so the directory has to bring its own slash.
    st->joined = std::string(e.dir) + file;
    *filename = st->joined.c_str();
  } else if (file) {
    *filename = file;
  }
  if (e.function) {
    // Stabs function names carry their type after a ':'.
    char *colon = const_cast<char *>(strchr(e.function, ':'));
    // Cuts the name inside the state's copy: "main:F(0,1)" becomes "main", and later queries find
    // it already cut.
    if (colon) *colon = '\0';
    *function = e.function;
  }
  return true;
}
