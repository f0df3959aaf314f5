// DWARF version 1 lookup: entries in ".debug", line tables in ".line".
// Units are read as a query reaches them; a unit's line entries and its
// top-level functions are read the first time a query lands in it.
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include "oxl/cursor.h"
#include "oxl/dwarf2.h"
#include "oxl/internal.h"

namespace {

// The low four bits of an attribute code name the form of its value, and parse_die switches on
// them: AT_sibling 0x0012 has form 2, a four-byte reference, and AT_name 0x0038 has form 8, a
// string.
enum : unsigned int {
  TAG_padding = 0x0000, TAG_entry_point = 0x0003, TAG_global_subroutine = 0x0006, TAG_compile_unit = 0x0011,
  TAG_subroutine = 0x0014, TAG_inlined_subroutine = 0x001d,
  AT_sibling = 0x0012, AT_name = 0x0038, AT_stmt_list = 0x0106, AT_low_pc = 0x0111, AT_high_pc = 0x0121,
};

struct die_info {
  uint32_t length = 0;
  uint32_t sibling = 0;
  uint32_t low_pc = 0, high_pc = 0;
  uint32_t stmt_list_offset = 0;
  const char *name = nullptr;
  bool has_stmt_list = false;
  unsigned int tag = 0;
};

struct line_entry {
  uint32_t addr, line;
};

struct func_entry {
  const char *name;
  uint32_t low, high;
};

// The name pointers here and in funcs point into the debug bytes held by the state, so a unit must
// not outlive that buffer.
struct unit {
  const char *name = nullptr;
  uint32_t low = 0, high = 0;
  bool has_stmt_list = false;
  uint32_t stmt_list_offset = 0;
  size_t first_child = 0;  // 0: none (an offset of 0 is the unit itself)
  bool lines_read = false;
  std::vector<line_entry> lines;
  std::vector<func_entry> funcs;  // newest first
};

struct state {
  oxl *abfd = nullptr;
  bool tried = false, ok = false;
  const uint8_t *debug = nullptr;
  size_t debug_size = 0;
  uint8_t *debug_owned = nullptr;
  bool line_tried = false;
  const uint8_t *line = nullptr;
  size_t line_size = 0;
  uint8_t *line_owned = nullptr;
  std::deque<unit> units;  // in reading order; searched newest first
  size_t next = 0;
  ~state() {
    free(debug_owned);
    free(line_owned);
  }
};

// One entry at POS; false when it does not lie wholly before the end.
bool parse_die(const state *st, die_info *d, size_t pos) {
  *d = die_info();
  bool big = st->abfd->target->byteorder == OXL_ENDIAN_BIG;
  oxl_cursor c(st->debug, st->debug_size, big);
  c.seek(pos);
  d->length = c.u32();
  // The sum is taken in 64 bits so that a huge length cannot wrap. A zero length is refused
  // because the caller steps by it and would never advance.
  if (!c.ok() || d->length == 0 || uint64_t(pos) + d->length >= st->debug_size) return false;
  // Too short for the four-byte length and two-byte tag, so it counts as padding that the scan can
  // still step over.
  if (d->length < 6) {
    d->tag = TAG_padding;
    return true;
  }
  // This second cursor ends with the entry, so a damaged value cannot run on into the next one.
  oxl_cursor e(st->debug + pos, d->length, big);
  e.seek(4);
  d->tag = e.u16();
  while (e.ok() && !e.at_end()) {
    unsigned int attr = e.u16();
    switch (attr & 0xf) {
    case 1: {
      uint32_t v = e.u32();
      if (attr == AT_low_pc) d->low_pc = v;
      else if (attr == AT_high_pc) d->high_pc = v;
      break;
    }
    case 2: {
      uint32_t v = e.u32();
      if (attr == AT_sibling) d->sibling = v;
      break;
    }
    case 3: e.skip(e.u16()); break;
    case 4: e.skip(e.u32()); break;
    case 5: e.u16(); break;
    case 6: {
      uint32_t v = e.u32();
      if (attr == AT_stmt_list) {
        d->has_stmt_list = true;
        d->stmt_list_offset = v;
      }
      break;
    }
    case 7: e.u64(); break;
    case 8: {
      const char *s = e.c_str();
      if (attr == AT_name) d->name = s;
      break;
    }
    default: break;
    }
  }
  // A value cut short ends the loop but not the entry: the attributes read before it are kept.
  return true;
}

bool is_function_tag(unsigned int tag) {
  return tag == TAG_entry_point || tag == TAG_global_subroutine || tag == TAG_subroutine ||
         tag == TAG_inlined_subroutine;
}

bool unit_find_nearest_line(state *st, unit *u, uint32_t addr, const char **file, const char **function,
                            unsigned int *line) {
  if (addr < u->low || addr >= u->high || !u->has_stmt_list) return false;
  if (!u->lines_read) {
    if (!st->line_tried) {
      st->line_tried = true;
      oxl_section *sec = oxl_get_section_by_name(st->abfd, ".line");
      if (!sec) return false;
      if (!_oxl_dwarf_section_bytes(st->abfd, sec, nullptr, &st->line, &st->line_size, &st->line_owned))
        return false;
    }
    if (!st->line) return false;
    // Set before decoding, so a unit whose table offset is out of range is not tried again.
    u->lines_read = true;
    if (u->stmt_list_offset < st->line_size) {
      oxl_cursor c(st->line, st->line_size, st->abfd->target->byteorder == OXL_ENDIAN_BIG);
      c.seek(u->stmt_list_offset);
      uint32_t length = c.u32();
      uint32_t base = c.u32();
      // The length includes its own eight-byte header, and a row takes ten bytes: line, two
      // skipped bytes, address delta. A length of 38 gives (38 - 8) / 10 = 3 rows. The clamp below
      // keeps a false length from reserving more than the section can hold.
      uint32_t count = length >= 8 ? (length - 8) / 10 : 0;
      if (count > c.remaining() / 10) count = uint32_t(c.remaining() / 10);
      u->lines.reserve(count);
      for (uint32_t i = 0; i < count; i++) {
        uint32_t l = c.u32();
        c.u16();
        uint32_t a = c.u32() + base;
        u->lines.push_back({a, l});
      }
    }
  }
  if (u->funcs.empty() && u->first_child) {
    // Only the unit's own level: nested entries are stepped over by their
    // siblings.  Offsets must move forward, so a loop cannot form.
    size_t pos = u->first_child;
    while (pos < st->debug_size) {
      die_info d;
      if (!parse_die(st, &d, pos)) return false;
      if (is_function_tag(d.tag)) u->funcs.insert(u->funcs.begin(), {d.name, d.low_pc, d.high_pc});
      if (d.sibling == 0 || d.sibling <= pos) break;
      pos = d.sibling;
    }
  }
  bool found_line = false;
  for (size_t i = 0; i + 1 < u->lines.size(); i++)
    if (u->lines[i].addr <= addr && addr < u->lines[i + 1].addr) {
      *file = u->name;
      *line = u->lines[i].line;
      found_line = true;
      break;
    }
  for (const func_entry &f : u->funcs)
    if (f.low <= addr && addr < f.high) {
      *function = f.name;
      return true;
    }
  return found_line;
}

void cleanup(void *p) { delete static_cast<state *>(p); }

} // namespace

// Names returned by earlier queries point into the debug bytes, so they must not be used once a
// state that owns those bytes is freed.
void _oxl_dwarf1_free_state(void *p) { cleanup(p); }

bool _oxl_dwarf1_find_nearest_line(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                                   const char **file, const char **function, unsigned int *line, void **slot) {
  uint32_t addr = offset + section->vma;
  *file = nullptr;
  *function = nullptr;
  *line = 0;
  state *st = static_cast<state *>(*slot);
  if (!st) {
    st = new (std::nothrow) state;
    if (!st) return false;
    st->abfd = abfd;
    *slot = st;
  }
  if (!st->tried) {
    // Set before the lookup, so a missing section is remembered and later queries stop at the
    // check below.
    st->tried = true;
    oxl_section *sec = oxl_get_section_by_name(abfd, ".debug");
    if (!sec) return false;
    st->ok = _oxl_dwarf_section_bytes(abfd, sec, symbols, &st->debug, &st->debug_size, &st->debug_owned);
  }
  if (!st->ok || !st->debug) return false;
  // The newest unit that covers the address settles the query, even when it finds nothing; no
  // further units are read then.
  for (auto u = st->units.rbegin(); u != st->units.rend(); ++u)
    if (u->low <= addr && addr < u->high) return unit_find_nearest_line(st, &*u, addr, file, function, line);
  // The position is kept in the state, so each query resumes where the last one stopped. It does
  // not move past an entry that fails to parse.
  while (st->next < st->debug_size) {
    size_t pos = st->next;
    die_info d;
    if (!parse_die(st, &d, pos)) return false;
    // The next entry: the sibling when there is one (skipping children),
    // which must lie further on.
    st->next = d.sibling > pos ? d.sibling : pos + d.length;
    if (d.tag != TAG_compile_unit) continue;
    st->units.emplace_back();
    unit *u = &st->units.back();
    u->name = d.name;
    u->low = d.low_pc;
    u->high = d.high_pc;
    u->has_stmt_list = d.has_stmt_list;
    u->stmt_list_offset = d.stmt_list_offset;
    size_t child = pos + d.length;
    // The entry right after the unit is its first child unless it is already the sibling. A unit
    // at 0 with length 40 and sibling 200 has its first child at 40; with sibling 40 it has none.
    if (d.sibling && child < st->debug_size && child != d.sibling) u->first_child = child;
    if (u->low <= addr && addr < u->high) return unit_find_nearest_line(st, u, addr, file, function, line);
  }
  return false;
}
