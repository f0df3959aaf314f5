// DWARF 2-4 units, abbreviations, attributes, line programs and the
// nearest-line, symbol-line and inliner queries on top of them.
//
// Every read of a debug section goes through oxl_cursor bounded by the
// section (or the unit), so damaged data ends a record with a message and a
// "nothing found" answer.  A query reads unit headers only until one answers;
// a unit's line table and function list are decoded when a query first lands
// in it and are then kept, with sorted indexes so later queries bisect.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "oxl/cursor.h"
#include "oxl/dwarf2.h"
#include "oxl/internal.h"

oxl *_oxl_dwarf2_open_debug_file(oxl *abfd);

namespace {

// ---------------------------------------------------------------- constants

enum section_kind { k_abbrev = 0, k_aranges, k_frame, k_info, k_line, k_loc, k_macinfo, k_pubnames,
                    k_pubtypes, k_ranges, k_static_func, k_static_vars, k_str, k_types, k_count };

const char *const plain_names[k_count] = {
    ".debug_abbrev", ".debug_aranges", ".debug_frame",       ".debug_info",        ".debug_line",
    ".debug_loc",    ".debug_macinfo", ".debug_pubnames",    ".debug_pubtypes",    ".debug_ranges",
    ".debug_static_func", ".debug_static_vars", ".debug_str", ".debug_types"};
const char *const compressed_names[k_count] = {
    ".zdebug_abbrev", ".zdebug_aranges", ".zdebug_frame",       ".zdebug_info",        ".zdebug_line",
    ".zdebug_loc",    ".zdebug_macinfo", ".zdebug_pubnames",    ".zdebug_pubtypes",    ".zdebug_ranges",
    ".zdebug_static_func", ".zdebug_static_vars", ".zdebug_str", ".zdebug_types"};

enum : uint32_t {
  DW_TAG_entry_point = 0x03, DW_TAG_inlined_subroutine = 0x1d, DW_TAG_subprogram = 0x2e, DW_TAG_variable = 0x34,
  DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b, DW_AT_abstract_origin = 0x31, DW_AT_decl_file = 0x3a, DW_AT_decl_line = 0x3b,
  DW_AT_external = 0x3f, DW_AT_specification = 0x47, DW_AT_ranges = 0x55, DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59, DW_AT_linkage_name = 0x6e, DW_AT_MIPS_linkage_name = 0x2007,
};
enum : uint32_t {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05, DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09, DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d, DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11, DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16, DW_FORM_sec_offset = 0x17, DW_FORM_exprloc = 0x18, DW_FORM_flag_present = 0x19,
  DW_FORM_ref_sig8 = 0x20,
};
constexpr uint8_t DW_OP_addr = 0x03;
// Nested DW_FORM_indirect, abstract-origin and DW_AT_specification chains longer
// than this are damage (or a loop).
constexpr int max_reference_depth = 16;

void dwarf_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void dwarf_error(const char *format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  (*_oxl_error_handler)("%s", text);
  oxl_set_error(oxl_error_bad_value);
}

// ---------------------------------------------------------------- records

struct range {
  uint32_t low, high;
};

// Adds LOW..HIGH to a chain: extends a record it touches, else fills an
// empty first record, else goes directly after the first.
void arange_add(std::vector<range> &chain, uint32_t low, uint32_t high) {
  if (chain.empty() || chain[0].high == 0) {
    if (chain.empty()) chain.push_back({low, high});
    else chain[0] = {low, high};
    return;
  }
  // Long chains (a hostile range list can hold thousands of pairs) only
  // join the newest record, which keeps adding linear.
  if (chain.size() > 64) {
    if (chain.back().high == low) chain.back().high = high;
    else chain.push_back({low, high});
    return;
  }
  for (range &r : chain)
    if (r.high == low) {
      r.high = high;
      return;
    }
  for (range &r : chain)
    if (r.low == high) {
      r.low = low;
      return;
    }
  chain.insert(chain.begin() + 1, {low, high});
}

// Units collect one range per line sequence: appending (joining only the
// last one) keeps that linear; the unit index sorts them later.
void unit_range_add(std::vector<range> &chain, uint32_t low, uint32_t high) {
  if (!chain.empty() && chain.back().high == low) chain.back().high = high;
  else if (!chain.empty() && chain.back().high == 0) chain.back() = {low, high};
  else chain.push_back({low, high});
}

struct attr_def {
  uint32_t name, form;
};

struct abbrev {
  uint32_t number = 0, tag = 0;
  bool children = false;
  std::vector<attr_def> attrs;
  // Size of the attribute values when every form has a fixed size (-1 when
  // one has not), for the unit shape in fixed_key; entries the collection
  // does not look at are stepped over with one skip.
  mutable int32_t fixed = -2;
  mutable uint32_t fixed_key = 0;
};

struct abbrev_table {
  std::vector<abbrev> list;
  std::vector<int32_t> dense;  // number -> index in list, for small numbers
  std::unordered_map<uint32_t, uint32_t> sparse;
  const abbrev *find(uint64_t number) const {
    if (number < dense.size()) return dense[number] < 0 ? nullptr : &list[dense[number]];
    auto it = sparse.find(uint32_t(number));
    return number <= UINT32_MAX && it != sparse.end() ? &list[it->second] : nullptr;
  }
};

struct attribute {
  uint32_t name = 0, form = 0;
  bool strp = false;  // u holds a .debug_str offset, read when the text is wanted
  const char *str = nullptr;
  const uint8_t *block = nullptr;
  size_t block_size = 0;
  uint64_t u = 0;
  int64_t s = 0;
};

struct line_table;

struct funcinfo {
  funcinfo *caller = nullptr;
  line_table *lines = nullptr;  // resolves the file numbers
  uint32_t call_file = UINT32_MAX, decl_file = UINT32_MAX;  // all ones: none
  unsigned int call_line = 0;
  unsigned int decl_line = 0;
  uint32_t tag = 0;
  const char *name = nullptr;
  std::vector<range> ranges;
  oxl_section *sec = nullptr;
  uint32_t order = 0;  // position in the unit, for ties
};

struct varinfo {
  line_table *lines = nullptr;
  uint32_t file = UINT32_MAX;  // all ones: none
  unsigned int line = 0;
  uint32_t tag = 0;
  const char *name = nullptr;
  uint64_t addr = 0;
  oxl_section *sec = nullptr;
  bool stack = true;
};

struct file_entry {
  const char *name;
  uint32_t dir, mtime, length;
};

struct line_row {
  uint32_t addr;
  uint32_t line;
  uint16_t file;  // file number as the program gave it (0: unknown); none_file for none
  uint8_t op_index;
  uint8_t end_sequence;
};
constexpr uint16_t none_file = UINT16_MAX;

struct line_sequence {
  uint32_t low;
  uint32_t first, count;  // rows[first .. first+count), the last one ends it
};

struct line_table {
  const char *comp_dir = nullptr;
  std::vector<const char *> dirs;
  std::vector<file_entry> files;
  std::vector<line_row> rows;
  std::vector<line_sequence> seqs;
  std::deque<std::string> names;  // resolved paths, by file number
  std::vector<int32_t> name_index;
};

struct lookup_state;

struct comp_unit {
  lookup_state *stash = nullptr;
  uint32_t index = 0;  // read order
  size_t start = 0, end = 0, first_child = 0, section_start = 0;
  bool has_children = false;
  uint16_t version = 0;
  uint8_t addr_size = 0, offset_size = 0;
  const abbrev_table *abbrevs = nullptr;
  const char *name = nullptr;
  const char *comp_dir = nullptr;
  bool stmt = false;
  uint64_t line_offset = 0;
  uint64_t base = 0;
  std::vector<range> ranges;
  // How much of RANGES the unit index holds: the count, and the end of the
  // last one then (line sequences may still join it).
  uint32_t indexed = 0, indexed_high = 0;
  bool index_queued = false;
  bool vars_scanned = false;
  bool error = false;
  std::unique_ptr<line_table> lines;
  std::deque<funcinfo> funcs;
  std::deque<varinfo> vars;
  // Functions' ranges sorted by low address, with the running maximum of
  // their ends, so a lookup bisects and walks back only over overlaps.
  struct func_range {
    uint32_t low, high;
    funcinfo *func;
    uint32_t rank;  // position of the range in its function's chain
  };
  std::vector<func_range> func_index;
  std::vector<uint32_t> func_index_max;
};

struct section_buffer {
  bool tried = false, ok = false;
  const uint8_t *data = nullptr;
  size_t size = 0;
  uint8_t *owned = nullptr;
  const char *name = nullptr;
};

struct entry_section {
  oxl_section *sec;
  size_t start;
};

struct lookup_state {
  oxl *abfd = nullptr;
  oxl *debug_file = nullptr;  // the file that holds the debug information
  bool debug_file_opened = false;
  bool located = false, have_data = false, stop_reading = false;
  section_buffer info;
  std::vector<entry_section> entry_sections;
  size_t cur_entry = 0;
  size_t read_pos = 0;
  oxl_symbol **syms = nullptr;
  section_buffer sects[k_count];
  std::unordered_map<uint64_t, std::unique_ptr<abbrev_table>> abbrev_cache;
  std::deque<comp_unit> units;
  // Ranges of all units read so far, in sorted runs of falling sizes: new
  // ranges make a run, which absorbs the runs no larger than itself.  Each
  // range is merged O(log n) times, so a file of many tiny units read one
  // per query stays O(n log n) overall, and a query bisects each run.
  struct unit_range {
    uint32_t low, high;
    uint32_t unit;
  };
  struct unit_run {
    std::vector<unit_range> ranges;
    std::vector<uint32_t> max;  // running maximum of the ends
  };
  std::vector<unit_run> unit_runs;
  std::vector<uint32_t> units_to_index;
  // Queries since the index last changed: once they outnumber the indexed
  // ranges, the runs are merged into one (paid for by those queries).
  size_t quiet_queries = 0, indexed_ranges = 0;
  funcinfo *inliner = nullptr;
  std::vector<std::pair<oxl_section *, oxl_vma>> adjusted;
  bool adjusted_done = false;
  unsigned int symbol_queries = 0;
  // Name tables of the symbol query, built on its 101st call: 0 not built,
  // 1 on, 2 off for good.  Lists run in section order; the newest entry is
  // asked first.
  int tables = 0;
  size_t units_entered = 0;
  std::unordered_map<std::string_view, std::vector<funcinfo *>> func_table;
  std::unordered_map<std::string_view, std::vector<varinfo *>> var_table;
  // Rows of the line program being decoded; the table keeps an exact copy.
  std::vector<line_row> scratch_rows;

  ~lookup_state() {
    for (auto &s : sects) free(s.owned);
    free(info.owned);
    if (debug_file_opened && debug_file) oxl_close(debug_file);
  }
};

// ---------------------------------------------------------------- sections

oxl_section *find_named(oxl *abfd, section_kind kind) {
  oxl_section *s = oxl_get_section_by_name(abfd, plain_names[kind]);
  if (!s) s = oxl_get_section_by_name(abfd, compressed_names[kind]);
  return s;
}

bool load_section(lookup_state *st, oxl_section *sec, section_buffer *buf) {
  buf->tried = true;
  buf->name = sec->name;
  buf->ok = _oxl_dwarf_section_bytes(st->debug_file, sec, st->syms, &buf->data, &buf->size, &buf->owned);
  return buf->ok;
}

bool read_section(lookup_state *st, section_kind kind, uint64_t offset) {
  section_buffer *buf = &st->sects[kind];
  if (!buf->tried) {
    buf->tried = true;
    oxl_section *sec = find_named(st->debug_file, kind);
    if (!sec) {
      dwarf_error(_("Dwarf Error: Can't find %s section."), compressed_names[kind]);
      return false;
    }
    if (!load_section(st, sec, buf)) return false;
  }
  if (!buf->ok) return false;
  if (offset != 0 && offset >= buf->size) {
    dwarf_error(_("Dwarf Error: Offset (%lu) greater than or equal to %s size (%lu)."), (unsigned long)offset,
                plain_names[kind], (unsigned long)buf->size);
    return false;
  }
  return true;
}

const char *read_string_at(lookup_state *st, uint64_t offset) {
  if (!read_section(st, k_str, offset)) return nullptr;
  const section_buffer &b = st->sects[k_str];
  oxl_cursor c(b.data, b.size);
  c.seek(size_t(offset));
  const char *s = c.c_str();
  return s && *s ? s : nullptr;
}

// ---------------------------------------------------------------- attributes

bool is_constant_form(uint32_t form) {
  return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_data8 ||
         form == DW_FORM_sdata || form == DW_FORM_udata;
}

void read_block(oxl_cursor &c, attribute *a, size_t n) {
  std::span<const uint8_t> b = c.bytes(n);
  a->block = b.data();
  a->block_size = b.size();
}

// Reads one value of FORM at the cursor; false (after the message for an
// unknown form) when the value cannot be read.
bool read_attribute_value(attribute *a, uint32_t form, const comp_unit *u, oxl_cursor &c, int depth = 0) {
  a->form = form;
  a->strp = false;
  a->str = nullptr;
  a->block = nullptr;
  a->block_size = 0;
  a->u = 0;
  a->s = 0;
  switch (form) {
  case DW_FORM_addr: a->u = c.address(u->addr_size); break;
  case DW_FORM_ref_addr:
    a->u = u->version == 2 ? c.address(u->addr_size) : c.address(u->offset_size);
    break;
  case DW_FORM_block2: read_block(c, a, c.u16()); break;
  case DW_FORM_block4: read_block(c, a, c.u32()); break;
  case DW_FORM_data2: case DW_FORM_ref2: a->u = c.u16(); break;
  case DW_FORM_data4: case DW_FORM_ref4: a->u = c.u32(); break;
  case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sig8: a->u = c.u64(); break;
  case DW_FORM_string: {
    std::string_view s = c.cstr();
    a->str = s.empty() ? nullptr : s.data();
    break;
  }
  case DW_FORM_block: case DW_FORM_exprloc: {
    uint64_t n = c.uleb();
    if (n > c.remaining()) c.fail();
    else read_block(c, a, size_t(n));
    break;
  }
  case DW_FORM_block1: read_block(c, a, c.u8()); break;
  case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: a->u = c.u8(); break;
  case DW_FORM_sdata: a->s = int32_t(c.sleb()); a->u = uint64_t(a->s); break;
  case DW_FORM_strp:
    a->u = c.address(u->offset_size);
    a->strp = true;
    break;
  case DW_FORM_udata: case DW_FORM_ref_udata: a->u = c.uleb(); break;
  case DW_FORM_sec_offset: a->u = c.address(u->offset_size); break;
  case DW_FORM_flag_present: a->u = 1; break;
  case DW_FORM_indirect: {
    uint64_t f = c.uleb();
    if (!c.ok()) return false;
    if (depth >= max_reference_depth || f > UINT32_MAX) {
      dwarf_error(_("Dwarf Error: Invalid or unhandled FORM value: %u."), unsigned(f));
      return false;
    }
    return read_attribute_value(a, uint32_t(f), u, c, depth + 1);
  }
  default:
    dwarf_error(_("Dwarf Error: Invalid or unhandled FORM value: %u."), form);
    return false;
  }
  return c.ok();
}

// The text of a string attribute.
const char *attr_str(const comp_unit *u, const attribute &a) {
  return a.strp ? read_string_at(u->stash, a.u) : a.str;
}

// The bytes of a value of FORM when they do not depend on the data, else -1.
int fixed_form_size(uint32_t form, const comp_unit *u) {
  switch (form) {
  case DW_FORM_addr: return u->addr_size;
  case DW_FORM_ref_addr: return u->version == 2 ? u->addr_size : u->offset_size;
  case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: return 1;
  case DW_FORM_data2: case DW_FORM_ref2: return 2;
  case DW_FORM_data4: case DW_FORM_ref4: return 4;
  case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sig8: return 8;
  case DW_FORM_strp: case DW_FORM_sec_offset: return u->offset_size;
  case DW_FORM_flag_present: return 0;
  default: return -1;
  }
}

// Steps over one value of FORM; false (after the message for an unknown
// form) when it cannot be read.
bool skip_attribute_value(uint32_t form, const comp_unit *u, oxl_cursor &c) {
  int n = fixed_form_size(form, u);
  if (n >= 0) {
    if (!c.has(size_t(n))) return false;
    c.skip(size_t(n));
    return true;
  }
  switch (form) {
  case DW_FORM_block1: c.skip(c.u8()); break;
  case DW_FORM_block2: c.skip(c.u16()); break;
  case DW_FORM_block4: c.skip(c.u32()); break;
  case DW_FORM_block: case DW_FORM_exprloc: {
    uint64_t len = c.uleb();
    if (len > c.remaining()) return false;
    c.skip(size_t(len));
    break;
  }
  case DW_FORM_string: c.cstr(); break;
  case DW_FORM_sdata: c.sleb(); break;
  case DW_FORM_udata: case DW_FORM_ref_udata: c.uleb(); break;
  default: {
    attribute a;  // indirect forms and the message for unknown ones
    return read_attribute_value(&a, form, u, c);
  }
  }
  return c.ok();
}

int32_t fixed_entry_size(const abbrev *ab, const comp_unit *u) {
  uint32_t key = u->addr_size | uint32_t(u->offset_size) << 8 | uint32_t(u->version) << 16;
  if (ab->fixed != -2 && ab->fixed_key == key) return ab->fixed;
  int32_t total = 0;
  for (const attr_def &def : ab->attrs) {
    int n = fixed_form_size(def.form, u);
    if (n < 0) {
      total = -1;
      break;
    }
    total += n;
  }
  ab->fixed = total;
  ab->fixed_key = key;
  return total;
}

bool read_attribute(attribute *a, const attr_def &def, const comp_unit *u, oxl_cursor &c) {
  a->name = def.name;
  return read_attribute_value(a, def.form, u, c);
}

// ---------------------------------------------------------------- abbreviations

const abbrev_table *read_abbrevs(lookup_state *st, uint64_t offset) {
  auto it = st->abbrev_cache.find(offset);
  if (it != st->abbrev_cache.end()) return it->second.get();
  if (!read_section(st, k_abbrev, offset)) return nullptr;
  const section_buffer &b = st->sects[k_abbrev];
  oxl_cursor c(b.data, b.size);
  c.seek(size_t(offset));
  auto table = std::make_unique<abbrev_table>();
  uint64_t number = c.uleb();
  while (c.ok() && number != 0) {
    abbrev ab;
    ab.number = uint32_t(number);
    ab.tag = uint32_t(c.uleb());
    ab.children = c.u8() != 0;
    for (;;) {
      uint64_t name = c.uleb(), form = c.uleb();
      if (!c.ok() || name == 0) break;
      ab.attrs.push_back({uint32_t(name), uint32_t(form)});
    }
    if (!c.ok()) break;
    uint32_t idx = uint32_t(table->list.size());
    table->list.push_back(std::move(ab));
    if (number < 4096 + 4 * uint64_t(idx)) {
      if (table->dense.size() <= number) table->dense.resize(size_t(number) + 1, -1);
      table->dense[size_t(number)] = int32_t(idx);
    } else {
      table->sparse[uint32_t(number)] = idx;
    }
    if (c.at_end()) break;
    // Tables of different units may follow each other without a separator.
    number = c.uleb();
    if (table->find(number)) break;
  }
  const abbrev_table *result = table.get();
  st->abbrev_cache[offset] = std::move(table);
  return result;
}

// ---------------------------------------------------------------- ranges

void queue_for_index(comp_unit *u) {
  if (u->index_queued) return;
  u->index_queued = true;
  u->stash->units_to_index.push_back(u->index);
}

bool read_rangelist(comp_unit *u, std::vector<range> &chain, uint64_t offset) {
  lookup_state *st = u->stash;
  if (!st->sects[k_ranges].tried && !read_section(st, k_ranges, 0)) return false;
  const section_buffer &b = st->sects[k_ranges];
  if (!b.ok) return false;
  if (offset >= b.size) return offset == 0 && b.size == 0;
  oxl_cursor c(b.data, b.size);
  c.seek(size_t(offset));
  uint64_t base = u->base;
  uint64_t all_ones = u->addr_size == 2 ? 0xffff : 0xffffffffu;
  while (!c.at_end()) {
    uint64_t lo = c.address(u->addr_size), hi = c.address(u->addr_size);
    if (!c.ok()) break;
    if (lo == 0 && hi == 0) break;
    if (lo == all_ones && hi != all_ones) {
      base = hi;
      continue;
    }
    arange_add(chain, uint32_t(base + lo), uint32_t(base + hi));
  }
  return true;
}

bool unit_contains(const comp_unit *u, uint64_t addr) {
  if (u->error) return false;
  for (const range &r : u->ranges)
    if (r.low <= addr && addr < r.high) return true;
  return false;
}

// ---------------------------------------------------------------- line programs

const char *unknown_name = "<unknown>";

// The path of a file number; the message goes out for a bad non-zero one.
std::string concat_filename(const line_table *t, uint64_t file) {
  if (file == 0 || file > t->files.size()) {
    if (file != 0) dwarf_error(_("Dwarf Error: mangled line number section (bad file number)."));
    return unknown_name;
  }
  const file_entry &f = t->files[size_t(file - 1)];
  if (f.name[0] == '/') return f.name;
  const char *dir = f.dir != 0 && f.dir <= t->dirs.size() ? t->dirs[f.dir - 1] : nullptr;
  if (dir && dir[0] == '/') return std::string(dir) + "/" + f.name;
  if (t->comp_dir) {
    if (dir) return std::string(t->comp_dir) + "/" + dir + "/" + f.name;
    return std::string(t->comp_dir) + "/" + f.name;
  }
  if (dir) return std::string(dir) + "/" + f.name;
  return f.name;
}

// The pooled path of a file number (kept for the life of the table).
const char *row_filename(line_table *t, uint32_t file) {
  if (file == 0 || file > t->files.size()) return unknown_name;
  if (t->name_index.size() <= file) t->name_index.resize(t->files.size() + 1, -1);
  if (t->name_index[file] < 0) {
    t->names.push_back(concat_filename(t, file));
    t->name_index[file] = int32_t(t->names.size() - 1);
  }
  const std::string &s = t->names[size_t(t->name_index[file])];
  return s.empty() ? nullptr : s.c_str();
}

// A file number of an entry's attribute, checked now (0 stands for a bad
// one, which reads as "<unknown>").
uint32_t file_number(const line_table *t, uint64_t file) {
  if (file == 0 || file <= t->files.size()) return uint32_t(file);
  dwarf_error(_("Dwarf Error: mangled line number section (bad file number)."));
  return 0;
}

bool read_file_entry(oxl_cursor &c, line_table *t, const char *name) {
  file_entry f;
  f.name = name;
  f.dir = uint32_t(c.uleb());
  f.mtime = uint32_t(c.uleb());
  f.length = uint32_t(c.uleb());
  if (!c.ok()) return false;
  t->files.push_back(f);
  return true;
}

// Row order within a sequence: address, then operation index, then the
// end-of-sequence row before an ordinary row at the same place.
bool row_before(const line_row &a, const line_row &b) {
  if (a.addr != b.addr) return a.addr < b.addr;
  if (a.op_index != b.op_index) return a.op_index < b.op_index;
  return a.end_sequence > b.end_sequence;
}
bool row_same(const line_row &a, const line_row &b) {
  return a.addr == b.addr && a.op_index == b.op_index && a.end_sequence == b.end_sequence;
}

// Moves the rows of one sequence into the table, sorted; of rows at the
// same place the later one stays.  A row that repeats the file and line of
// the row before it changes no answer (columns are not kept), so it is
// dropped: compilers write many of them.
void finish_sequence(line_table *t, std::vector<line_row> &rows, size_t first, bool sorted, bool filtered) {
  size_t n = rows.size();
  if (n == first) return;
  if (filtered) {
    t->seqs.push_back({rows[first].addr, uint32_t(first), uint32_t(n - first)});
    return;
  }
  if (!sorted) std::stable_sort(rows.begin() + ptrdiff_t(first), rows.end(), row_before);
  size_t w = first;
  for (size_t i = first; i < n; i++) {
    bool last = i + 1 == n;
    if (!last && row_same(rows[i], rows[i + 1])) continue;
    const line_row r = rows[i];
    if (!last && !r.end_sequence && w > first) {
      const line_row &prev = rows[w - 1];
      if (!prev.end_sequence && prev.file == r.file && prev.line == r.line) continue;
    }
    rows[w++] = r;
  }
  rows.resize(w);
  t->seqs.push_back({rows[first].addr, uint32_t(first), uint32_t(w - first)});
}

std::unique_ptr<line_table> decode_line_info(comp_unit *u) {
  lookup_state *st = u->stash;
  if (!read_section(st, k_line, u->line_offset)) return nullptr;
  const section_buffer &b = st->sects[k_line];
  auto t = std::make_unique<line_table>();
  t->comp_dir = u->comp_dir;

  oxl_cursor c(b.data, b.size, st->debug_file->target->byteorder == OXL_ENDIAN_BIG);
  c.seek(size_t(u->line_offset));
  uint64_t length = c.u32();
  unsigned int offset_size = 4;
  if (length == 0xffffffffu) {
    length = c.u64();
    offset_size = 8;
  }
  oxl_cursor p = c.sub_clipped(size_t(std::min<uint64_t>(length, SIZE_MAX)));
  unsigned int version = p.u16();
  if (!p.ok() || version < 2 || version > 4) {
    dwarf_error(_("Dwarf Error: Unhandled .debug_line version %d."), int(version));
    return nullptr;
  }
  p.address(offset_size);  // header length: the program follows the tables
  unsigned int min_insn = p.u8();
  unsigned int max_ops = 1;
  if (version >= 4) {
    max_ops = p.u8();
    if (p.ok() && max_ops == 0) {
      dwarf_error(_("Dwarf Error: Invalid maximum operations per instruction."));
      return nullptr;
    }
  }
  p.u8();  // default is-statement
  int line_base = int8_t(p.u8());
  unsigned int line_range = p.u8();
  unsigned int opcode_base = p.u8();
  if (!p.ok() || line_range == 0) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }
  uint8_t opcode_lengths[256] = {1};
  for (unsigned int i = 1; i < opcode_base; i++) opcode_lengths[i] = p.u8();
  for (;;) {
    const char *d = p.c_str();
    if (!d || !*d) break;
    t->dirs.push_back(d);
  }
  for (;;) {
    const char *n = p.c_str();
    if (!n || !*n) break;
    if (!read_file_entry(p, t.get(), n)) break;
  }
  if (!p.ok()) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }

  // Rows are filtered as they come (as finish_sequence would) while the
  // program runs in address order, which compilers write; a sequence out of
  // order means running the program again without the filter, with the
  // messages already given not repeated.
  std::vector<line_row> &rows = st->scratch_rows;
  const oxl_cursor program = p;
  const size_t files_before = t->files.size();
  const std::vector<range> ranges_before = u->ranges;
  bool filter = true, restart = false;
  size_t quiet_until = 0;
  for (;;) {
    rows.clear();
    while (!p.at_end() && !restart) {
      size_t seq_first = rows.size();
      bool sorted = true;
      uint64_t address = 0;
      unsigned int op_index = 0;
      uint16_t file = t->files.empty() ? none_file : 1;
      int64_t line = 1;
      uint32_t lowest = UINT32_MAX, highest = 0;
      bool end = false;
      auto advance = [&](uint64_t op_advance) __attribute__((always_inline)) {
        if (max_ops == 1) {
          address += op_advance * min_insn;
        } else {
          address += ((op_index + op_advance) / max_ops) * min_insn;
          op_index = unsigned((op_index + op_advance) % max_ops);
        }
      };
      auto add_row = [&](bool end_seq) __attribute__((always_inline)) {
        line_row r{uint32_t(address), uint32_t(line), file, uint8_t(op_index), uint8_t(end_seq)};
        lowest = std::min(lowest, r.addr);
        highest = std::max(highest, r.addr);
        size_t n = rows.size();
        if (n > seq_first) {
          line_row &back = rows[n - 1];
          if (row_before(r, back)) {
            sorted = false;
            if (filter) restart = true;
          } else if (filter) {
            // Of rows at one place the later stays; the row before this one is
            // final now and goes when it repeats its predecessor's file and line.
            if (row_same(back, r)) {
              back = r;
              return;
            }
            if (!back.end_sequence && n - 1 > seq_first) {
              const line_row &prev = rows[n - 2];
              if (!prev.end_sequence && prev.file == back.file && prev.line == back.line) {
                back = r;
                return;
              }
            }
          }
        }
        rows.push_back(r);
      };
      while (!end && !p.at_end() && !restart) {
        unsigned int op = p.u8();
        if (op >= opcode_base) {
          unsigned int adjusted = op - opcode_base;
          advance(adjusted / line_range);
          line += line_base + int(adjusted % line_range);
          add_row(false);
          continue;
        }
        switch (op) {
        case 0: {
          p.uleb();  // the length is not needed for the opcodes read here
          if (!p.ok()) break;
          unsigned int ext = p.u8();
          switch (ext) {
          case 1:
            add_row(true);
            if (restart) break;
            finish_sequence(t.get(), rows, seq_first, sorted, filter);
            if (lowest <= highest) unit_range_add(u->ranges, lowest, highest);
            queue_for_index(u);
            end = true;
            break;
          case 2:
            address = p.address(u->addr_size);
            op_index = 0;
            break;
          case 3: {
            const char *n = p.c_str();
            if (n) read_file_entry(p, t.get(), n);
            break;
          }
          case 4: p.uleb(); break;
          default:
            if (!p.ok()) break;
            dwarf_error(_("Dwarf Error: mangled line number section."));
            return nullptr;
          }
          break;
        }
        case 1: add_row(false); break;
        case 2: advance(p.uleb()); break;
        case 3: line += int32_t(p.sleb()); break;
        case 4: {
          uint64_t f = p.uleb();
          if (f != 0 && f > t->files.size() && p.pos() > quiet_until)
            dwarf_error(_("Dwarf Error: mangled line number section (bad file number)."));
          file = f < none_file ? uint16_t(f) : 0;
          break;
        }
        case 5: p.uleb(); break;
        case 6: case 7: break;
        case 8: advance((255 - opcode_base) / line_range); break;
        case 9: address += p.u16(); op_index = 0; break;
        default:
          for (unsigned int i = 0; i < opcode_lengths[op]; i++) p.uleb();
          break;
        }
      }
      // A program that stops inside a sequence keeps the rows it had.
      if (!end && !restart) finish_sequence(t.get(), rows, seq_first, sorted, filter);
    }
    if (!restart) break;
    quiet_until = p.pos();
    p = program;
    filter = restart = false;
    t->files.resize(files_before);
    t->seqs.clear();
    u->ranges = ranges_before;
  }

  t->rows.assign(rows.begin(), rows.end());
  // Sort the sequences for bisection and drop overlaps.
  auto last = [&](const line_sequence &s) -> const line_row & { return rows[s.first + s.count - 1]; };
  std::stable_sort(t->seqs.begin(), t->seqs.end(), [&](const line_sequence &a, const line_sequence &b) {
    if (a.low != b.low) return a.low < b.low;
    if (last(a).addr != last(b).addr) return last(a).addr > last(b).addr;
    return last(a).op_index > last(b).op_index;
  });
  size_t kept = 0;
  uint32_t prev_end = 0;
  for (size_t i = 0; i < t->seqs.size(); i++) {
    line_sequence s = t->seqs[i];
    if (kept > 0 && s.low < prev_end) {
      if (last(s).addr <= prev_end) continue;
      s.low = prev_end;
    }
    t->seqs[kept++] = s;
    prev_end = last(s).addr;
  }
  t->seqs.resize(kept);
  t->seqs.shrink_to_fit();
  return t;
}

// The row of ADDR: file and line, or false.
bool lookup_row(line_table *t, uint64_t addr, const char **file, unsigned int *line) {
  size_t lo = 0, hi = t->seqs.size();
  const line_sequence *found = nullptr;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const line_sequence &s = t->seqs[mid];
    if (addr < s.low) hi = mid;
    else if (addr >= t->rows[s.first + s.count - 1].addr) lo = mid + 1;
    else {
      found = &s;
      break;
    }
  }
  if (!found || found->count < 2) return false;
  auto begin = t->rows.begin() + found->first;
  auto end = begin + (found->count - 1);
  auto it = std::upper_bound(begin, end, addr, [](uint64_t a, const line_row &r) { return a < r.addr; });
  if (it == begin) return false;
  const line_row &r = *(it - 1);
  if (r.end_sequence) return false;
  *file = r.file == none_file ? nullptr : row_filename(t, r.file);
  *line = r.line;
  return true;
}

// ---------------------------------------------------------------- entries

// Finds the unit whose entries hold POS (units already read only).
comp_unit *unit_at(lookup_state *st, comp_unit *hint, size_t pos) {
  if (hint && pos >= hint->start && pos < hint->end) return hint;
  // Units are read in order, so their starts rise.
  auto it = std::upper_bound(st->units.begin(), st->units.end(), pos,
                             [](size_t p, const comp_unit &u) { return p < u.start; });
  if (it == st->units.begin()) return nullptr;
  --it;
  return pos < it->end ? &*it : nullptr;
}

const char *find_abstract_instance_name(comp_unit *u, const attribute &attr, int depth) {
  lookup_state *st = u->stash;
  if (depth >= max_reference_depth) return nullptr;
  size_t pos;
  if (attr.form == DW_FORM_ref_addr) {
    // Relative to the entry section the unit lies in.
    if (attr.u > st->info.size - u->section_start) return nullptr;
    pos = u->section_start + size_t(attr.u);
  } else {
    if (attr.u >= u->end - u->start) return nullptr;
    pos = u->start + size_t(attr.u);
  }
  comp_unit *target = unit_at(st, u, pos);
  if (!target || pos < target->first_child) return nullptr;
  oxl_cursor c(st->info.data + target->start, target->end - target->start,
               st->debug_file->target->byteorder == OXL_ENDIAN_BIG);
  c.seek(pos - target->start);
  uint64_t number = c.uleb();
  if (!c.ok() || number == 0) return nullptr;
  const abbrev *ab = target->abbrevs->find(number);
  if (!ab) {
    dwarf_error(_("Dwarf Error: Could not find abbrev number %u."), unsigned(number));
    return nullptr;
  }
  const char *name = nullptr;
  for (const attr_def &def : ab->attrs) {
    attribute a;
    if (!read_attribute(&a, def, target, c)) break;
    switch (a.name) {
    case DW_AT_name:
      if (!name) name = attr_str(target, a);
      break;
    case DW_AT_linkage_name: case DW_AT_MIPS_linkage_name: name = attr_str(target, a); break;
    case DW_AT_specification: name = find_abstract_instance_name(target, a, depth + 1); break;
    default: break;
    }
  }
  return name;
}

// Collects the unit's functions or (VARS) its variables with static
// addresses.  Address queries need only the functions; the variables are
// collected the first time a symbol query needs them, as a second walk.
bool scan_unit_for_symbols(comp_unit *u, bool vars) {
  lookup_state *st = u->stash;
  oxl_cursor c(st->info.data + u->start, u->end - u->start, st->debug_file->target->byteorder == OXL_ENDIAN_BIG);
  c.seek(u->first_child - u->start);
  std::vector<funcinfo *> nesting(32, nullptr);
  size_t level = 1;
  uint32_t order = 0;
  auto open_level = [&] {
    level++;
    if (level >= nesting.size()) nesting.resize(nesting.size() * 2, nullptr);
    nesting[level] = nullptr;
  };
  while (level > 0 && !c.at_end()) {
    uint64_t number = c.uleb();
    if (!c.ok()) break;
    if (number == 0) {
      level--;
      continue;
    }
    const abbrev *ab = u->abbrevs->find(number);
    if (!ab) {
      dwarf_error(_("Dwarf Error: Could not find abbrev number %u."), unsigned(number));
      return false;
    }
    funcinfo *func = nullptr;
    varinfo *var = nullptr;
    if (vars) {
      if (ab->tag == DW_TAG_variable) {
        u->vars.emplace_back();
        var = &u->vars.back();
        var->tag = ab->tag;
        var->lines = u->lines.get();
      }
    } else if (ab->tag == DW_TAG_subprogram || ab->tag == DW_TAG_entry_point ||
               ab->tag == DW_TAG_inlined_subroutine) {
      u->funcs.emplace_back();
      func = &u->funcs.back();
      func->tag = ab->tag;
      func->order = order++;
      func->lines = u->lines.get();
      nesting[level] = func;
      if (ab->tag == DW_TAG_inlined_subroutine)
        for (size_t i = level; i-- > 1;)
          if (nesting[i]) {
            func->caller = nesting[i];
            break;
          }
    } else {
      nesting[level] = nullptr;
    }
    if (!func && !var) {
      // Nothing of this entry is kept: step over its values.
      int32_t fixed = fixed_entry_size(ab, u);
      if (fixed >= 0) {
        if (!c.has(size_t(fixed))) return false;
        c.skip(size_t(fixed));
      } else {
        for (const attr_def &def : ab->attrs)
          if (!skip_attribute_value(def.form, u, c)) return false;
      }
      if (ab->children) open_level();
      continue;
    }
    uint64_t low = 0, high = 0;
    bool high_is_offset = false;
    attribute var_name;
    for (const attr_def &def : ab->attrs) {
      attribute a;
      if (!read_attribute(&a, def, u, c)) return false;
      if (func) {
        switch (a.name) {
        case DW_AT_name:
          if (!func->name) func->name = attr_str(u, a);
          break;
        case DW_AT_linkage_name: case DW_AT_MIPS_linkage_name: func->name = attr_str(u, a); break;
        case DW_AT_abstract_origin: func->name = find_abstract_instance_name(u, a, 0); break;
        case DW_AT_low_pc: low = a.u; break;
        case DW_AT_high_pc:
          high = a.u;
          high_is_offset = is_constant_form(a.form);
          break;
        case DW_AT_ranges:
          if (!read_rangelist(u, func->ranges, a.u)) return false;
          break;
        case DW_AT_decl_file: func->decl_file = file_number(u->lines.get(), a.u); break;
        case DW_AT_decl_line: func->decl_line = unsigned(a.u); break;
        case DW_AT_call_file: func->call_file = file_number(u->lines.get(), a.u); break;
        case DW_AT_call_line: func->call_line = unsigned(a.u); break;
        default: break;
        }
      } else if (var) {
        switch (a.name) {
        case DW_AT_name: var_name = a; break;
        case DW_AT_decl_file: var->file = file_number(u->lines.get(), a.u); break;
        case DW_AT_decl_line: var->line = unsigned(a.u); break;
        case DW_AT_external:
          if (a.u != 0) var->stack = false;
          break;
        case DW_AT_location:
          if (a.block && a.block_size > 0 && a.block[0] == DW_OP_addr) {
            var->stack = false;
            if (a.block_size == size_t(u->addr_size) + 1) {
              oxl_cursor b(a.block + 1, u->addr_size, c.big_endian());
              var->addr = b.address(u->addr_size);
            }
          }
          break;
        default: break;
        }
      }
    }
    // Only variables with a static address can answer a symbol query.
    if (var && var->stack) u->vars.pop_back();
    else if (var) var->name = attr_str(u, var_name);
    if (func) {
      if (high_is_offset) high += low;
      if (high != 0) arange_add(func->ranges, uint32_t(low), uint32_t(high));
    }
    if (ab->children) open_level();
  }
  if (!c.ok()) return false;
  if (vars) return true;

  for (funcinfo &f : u->funcs)
    for (size_t i = 0; i < f.ranges.size(); i++)
      if (f.ranges[i].low < f.ranges[i].high)
        u->func_index.push_back({f.ranges[i].low, f.ranges[i].high, &f, uint32_t(i)});
  std::sort(u->func_index.begin(), u->func_index.end(),
            [](const comp_unit::func_range &a, const comp_unit::func_range &b) { return a.low < b.low; });
  u->func_index_max.resize(u->func_index.size());
  uint32_t m = 0;
  for (size_t i = 0; i < u->func_index.size(); i++) u->func_index_max[i] = m = std::max(m, u->func_index[i].high);
  return true;
}

bool maybe_decode_line_info(comp_unit *u) {
  if (u->error) return false;
  if (u->lines) return true;
  if (!u->stmt) {
    u->error = true;
    return false;
  }
  u->lines = decode_line_info(u);
  if (!u->lines) {
    u->error = true;
    return false;
  }
  if (u->first_child < u->end && !scan_unit_for_symbols(u, false)) {
    u->error = true;
    return false;
  }
  return true;
}

// The unit decoded and its variables collected.  The walk is the one that
// already succeeded for the functions, so it meets no new damage.
bool maybe_decode_vars(comp_unit *u) {
  if (!maybe_decode_line_info(u)) return false;
  if (!u->vars_scanned) {
    u->vars_scanned = true;
    if (u->first_child < u->end) scan_unit_for_symbols(u, true);
  }
  return true;
}

// Parses the unit whose length field is at the read position.  Null on
// damage (the message is out) and, with EMPTY set, for an empty unit.
comp_unit *parse_unit(lookup_state *st, size_t *next, bool *empty) {
  *empty = false;
  bool big = st->debug_file->target->byteorder == OXL_ENDIAN_BIG;
  oxl_cursor c(st->info.data, st->info.size, big);
  size_t start = st->read_pos;
  c.seek(start);
  uint64_t length = c.u32();
  unsigned int offset_size = 4;
  if (length == 0xffffffffu) {
    length = c.u64();
    offset_size = 8;
  } else if (length == 0) {
    length = c.u32();
    offset_size = 8;
    if (c.ok() && length == 0) {
      *empty = true;
      *next = c.pos();
      return nullptr;
    }
  }
  if (!c.ok() || length > c.remaining()) {
    dwarf_error(_("Dwarf Error: Offset (%lu) greater than or equal to %s size (%lu)."),
                (unsigned long)(c.ok() ? c.pos() + length : start), plain_names[k_info], (unsigned long)st->info.size);
    return nullptr;
  }
  size_t end = c.pos() + size_t(length);
  *next = end;
  oxl_cursor h = c.sub(size_t(length));
  unsigned int version = h.u16();
  uint64_t abbrev_offset = h.address(offset_size);
  unsigned int addr_size = h.u8();
  if (!h.ok()) {
    dwarf_error(_("Dwarf Error: found dwarf version '%u', this reader only handles version 2, 3 and 4 information."),
                version);
    return nullptr;
  }
  if (version < 2 || version > 4) {
    dwarf_error(_("Dwarf Error: found dwarf version '%u', this reader only handles version 2, 3 and 4 information."),
                version);
    return nullptr;
  }
  if (addr_size > 4) {
    dwarf_error(_("Dwarf Error: found address size '%u', this reader can not handle sizes greater than '%u'."),
                addr_size, 4u);
    return nullptr;
  }
  if (addr_size != 2 && addr_size != 4) {
    dwarf_error("Dwarf Error: found address size '%u', this reader can only handle address sizes '2', '4' and '8'.",
                addr_size);
    return nullptr;
  }
  const abbrev_table *abbrevs = read_abbrevs(st, abbrev_offset);
  if (!abbrevs) return nullptr;

  st->units.emplace_back();
  comp_unit *u = &st->units.back();
  u->stash = st;
  u->index = uint32_t(st->units.size() - 1);
  u->start = start;
  u->end = end;
  u->version = uint16_t(version);
  u->addr_size = uint8_t(addr_size);
  u->offset_size = uint8_t(offset_size);
  u->abbrevs = abbrevs;
  u->section_start = st->entry_sections[st->cur_entry].start;

  oxl_cursor e(st->info.data + start, end - start, big);
  e.seek(end - size_t(length) + h.pos() - start);
  uint64_t number = e.uleb();
  const abbrev *ab = nullptr;
  if (number == 0) {
    dwarf_error(_("Dwarf Error: Bad abbrev number: %u."), unsigned(number));
  } else if (!(ab = abbrevs->find(number))) {
    dwarf_error(_("Dwarf Error: Could not find abbrev number %u."), unsigned(number));
  }
  if (!ab || !e.ok()) {
    st->units.pop_back();
    return nullptr;
  }
  u->has_children = ab->children;
  uint64_t low = 0, high = 0, ranges_offset = 0;
  bool high_is_offset = false, have_ranges = false;
  for (const attr_def &def : ab->attrs) {
    attribute a;
    if (!read_attribute(&a, def, u, e)) {
      st->units.pop_back();
      return nullptr;
    }
    switch (a.name) {
    case DW_AT_name: u->name = attr_str(u, a); break;
    case DW_AT_stmt_list:
      u->stmt = true;
      u->line_offset = a.u;
      break;
    case DW_AT_low_pc:
      low = a.u;
      u->base = a.u;
      break;
    case DW_AT_high_pc:
      high = a.u;
      high_is_offset = is_constant_form(a.form);
      break;
    case DW_AT_comp_dir: {
      const char *d = attr_str(u, a);
      // A "host:/path" directory keeps only the path.
      if (d) {
        const char *colon = strchr(d, ':');
        if (colon && colon != d && colon[-1] == '.' && colon[1] == '/') d = colon + 1;
      }
      u->comp_dir = d;
      break;
    }
    case DW_AT_ranges:
      have_ranges = true;
      ranges_offset = a.u;
      break;
    default: break;
    }
  }
  if (have_ranges && !read_rangelist(u, u->ranges, ranges_offset)) {
    st->units.pop_back();
    return nullptr;
  }
  if (high_is_offset) high += low;
  if (high != 0) arange_add(u->ranges, uint32_t(low), uint32_t(high));
  u->first_child = e.pos() + start;
  queue_for_index(u);
  return u;
}

// ---------------------------------------------------------------- queries

bool comp_unit_find_nearest_line(comp_unit *u, uint64_t addr, const char **file, const char **function,
                                 unsigned int *line) {
  if (!maybe_decode_line_info(u)) return false;
  lookup_state *st = u->stash;
  // Candidates: the ranges that contain the address.
  struct cand {
    funcinfo *f;
    uint32_t rank;
  };
  // Few ranges overlap an address; more than the array holds go to the heap.
  cand small[16];
  std::vector<cand> big;
  size_t n = 0;
  auto it = std::upper_bound(u->func_index.begin(), u->func_index.end(), addr,
                             [](uint64_t a, const comp_unit::func_range &r) { return a < r.low; });
  for (size_t i = size_t(it - u->func_index.begin()); i-- > 0;) {
    if (u->func_index_max[i] <= addr) break;
    const comp_unit::func_range &r = u->func_index[i];
    if (addr >= r.high) continue;
    if (n == 16) big.assign(small, small + 16);
    if (n >= 16) big.push_back({r.func, r.rank});
    else small[n] = {r.func, r.rank};
    n++;
  }
  cand *cands = n > 16 ? big.data() : small;
  // Functions later in the section are asked first; a strictly shorter
  // range wins.
  std::sort(cands, cands + n, [](const cand &a, const cand &b) {
    if (a.f->order != b.f->order) return a.f->order > b.f->order;
    return a.rank < b.rank;
  });
  funcinfo *best = nullptr;
  for (const cand &c : std::span<const cand>(cands, n)) {
    const range &r = c.f->ranges[c.rank];
    if (!best || r.high - r.low < best->ranges[0].high - best->ranges[0].low) best = c.f;
  }
  if (best) {
    *function = best->name;
    if (best->tag == DW_TAG_inlined_subroutine) st->inliner = best;
  }
  if (lookup_row(u->lines.get(), addr, file, line)) return true;
  *file = nullptr;
  return best != nullptr;
}

bool comp_unit_find_line(comp_unit *u, oxl_symbol *sym, uint64_t addr, const char **file, unsigned int *line) {
  if (!((sym->flags & SYM_FUNCTION) ? maybe_decode_line_info(u) : maybe_decode_vars(u))) return false;
  if (sym->flags & SYM_FUNCTION) {
    funcinfo *best = nullptr;
    for (auto f = u->funcs.rbegin(); f != u->funcs.rend(); ++f) {
      if (f->sec && f->sec != sym->section) continue;
      if (!f->name || strcmp(f->name, sym->name) != 0) continue;
      for (const range &r : f->ranges)
        if (r.low <= addr && addr < r.high &&
            (!best || r.high - r.low < best->ranges[0].high - best->ranges[0].low))
          best = &*f;
    }
    if (!best) return false;
    best->sec = sym->section;
    *file = best->decl_file == UINT32_MAX ? nullptr : row_filename(best->lines, best->decl_file);
    *line = best->decl_line;
    return true;
  }
  for (auto v = u->vars.rbegin(); v != u->vars.rend(); ++v) {
    if (v->stack || v->file == UINT32_MAX || !v->name || v->addr != addr) continue;
    if (v->sec && v->sec != sym->section) continue;
    if (strcmp(v->name, sym->name) != 0) continue;
    v->sec = sym->section;
    *file = row_filename(u->lines.get(), v->file);
    *line = v->line;
    return true;
  }
  return false;
}

// Enters the units read since the last update into the name tables; a unit
// that cannot be decoded switches them off.
bool update_tables(lookup_state *st) {
  for (; st->units_entered < st->units.size(); st->units_entered++) {
    comp_unit *u = &st->units[st->units_entered];
    if (!maybe_decode_vars(u)) {
      st->tables = 2;
      return false;
    }
    for (funcinfo &f : u->funcs)
      if (f.name) st->func_table[f.name].push_back(&f);
    for (varinfo &v : u->vars)
      if (!v.stack && v.file != UINT32_MAX && v.name) st->var_table[v.name].push_back(&v);
  }
  return true;
}

bool hash_find_line(lookup_state *st, oxl_symbol *sym, uint64_t addr, const char **file, unsigned int *line) {
  if (!sym->name) return false;
  if (sym->flags & SYM_FUNCTION) {
    auto it = st->func_table.find(sym->name);
    if (it == st->func_table.end()) return false;
    funcinfo *best = nullptr;
    for (auto f = it->second.rbegin(); f != it->second.rend(); ++f) {
      if ((*f)->sec && (*f)->sec != sym->section) continue;
      for (const range &r : (*f)->ranges)
        if (r.low <= addr && addr < r.high &&
            (!best || r.high - r.low < best->ranges[0].high - best->ranges[0].low))
          best = *f;
    }
    if (!best) return false;
    best->sec = sym->section;
    *file = best->decl_file == UINT32_MAX ? nullptr : row_filename(best->lines, best->decl_file);
    *line = best->decl_line;
    return true;
  }
  auto it = st->var_table.find(sym->name);
  if (it == st->var_table.end()) return false;
  for (auto v = it->second.rbegin(); v != it->second.rend(); ++v) {
    if ((*v)->addr != addr || ((*v)->sec && (*v)->sec != sym->section)) continue;
    (*v)->sec = sym->section;
    *file = row_filename((*v)->lines, (*v)->file);
    *line = (*v)->line;
    return true;
  }
  return false;
}

// Enters the ranges the queued units gained since they were last indexed.
// A last range that grew goes in again; the smaller copy left behind only
// names the unit a second time, which the query folds.
void merge_unit_runs(lookup_state *st, lookup_state::unit_run &run, size_t down_to) {
  using unit_range = lookup_state::unit_range;
  auto by_low = [](const unit_range &a, const unit_range &b) { return a.low < b.low; };
  while (!st->unit_runs.empty() && st->unit_runs.back().ranges.size() <= down_to) {
    std::vector<unit_range> merged(run.ranges.size() + st->unit_runs.back().ranges.size());
    std::merge(run.ranges.begin(), run.ranges.end(), st->unit_runs.back().ranges.begin(),
               st->unit_runs.back().ranges.end(), merged.begin(), by_low);
    run.ranges.swap(merged);
    st->unit_runs.pop_back();
    if (down_to != SIZE_MAX) down_to = run.ranges.size();
  }
  run.max.resize(run.ranges.size());
  uint32_t m = 0;
  for (size_t i = 0; i < run.ranges.size(); i++) run.max[i] = m = std::max(m, run.ranges[i].high);
  st->unit_runs.push_back(std::move(run));
}

void update_unit_index(lookup_state *st) {
  if (st->units_to_index.empty()) {
    if (st->unit_runs.size() > 1 && ++st->quiet_queries > st->indexed_ranges) {
      lookup_state::unit_run all = std::move(st->unit_runs.back());
      st->unit_runs.pop_back();
      merge_unit_runs(st, all, SIZE_MAX);
    }
    return;
  }
  st->quiet_queries = 0;
  using unit_range = lookup_state::unit_range;
  lookup_state::unit_run run;
  for (uint32_t idx : st->units_to_index) {
    comp_unit &u = st->units[idx];
    u.index_queued = false;
    size_t from = u.indexed;
    if (from > u.ranges.size()) from = 0;
    if (from > 0 && u.ranges[from - 1].high != u.indexed_high) from--;
    for (size_t i = from; i < u.ranges.size(); i++)
      if (u.ranges[i].low < u.ranges[i].high) run.ranges.push_back({u.ranges[i].low, u.ranges[i].high, u.index});
    u.indexed = uint32_t(u.ranges.size());
    u.indexed_high = u.ranges.empty() ? 0 : u.ranges.back().high;
  }
  st->units_to_index.clear();
  if (run.ranges.empty()) return;
  st->indexed_ranges += run.ranges.size();
  std::sort(run.ranges.begin(), run.ranges.end(),
            [](const unit_range &a, const unit_range &b) { return a.low < b.low; });
  merge_unit_runs(st, run, run.ranges.size());
}

bool is_entry_section(oxl_section *s) {
  return strcmp(s->name, ".debug_info") == 0 || strcmp(s->name, ".zdebug_info") == 0 ||
         strncmp(s->name, ".zuk.linkonce.wi.", 17) == 0;
}

oxl_section *find_debug_info(oxl *abfd, oxl_section *after) {
  for (oxl_section *s = after ? after->next : abfd->sections; s; s = s->next)
    if (is_entry_section(s)) return s;
  return nullptr;
}

// Locates the entry data on the first query of a file.
void locate_entry_data(lookup_state *st, oxl *abfd, oxl_symbol **syms) {
  st->located = true;
  st->abfd = abfd;
  st->debug_file = abfd;
  st->syms = syms;
  oxl_section *first = find_debug_info(abfd, nullptr);
  if (!first) {
    oxl *dbg = _oxl_dwarf2_open_debug_file(abfd);
    if (!dbg) return;
    first = find_debug_info(dbg, nullptr);
    if (!first) {
      oxl_close(dbg);
      return;
    }
    st->debug_file = dbg;
    st->debug_file_opened = true;
    st->syms = nullptr;
  }
  std::vector<oxl_section *> list;
  for (oxl_section *s = first; s; s = find_debug_info(st->debug_file, s)) list.push_back(s);
  if (list.size() == 1) {
    if (!load_section(st, first, &st->info)) return;
    st->entry_sections.push_back({first, 0});
  } else {
    // Several entry sections go into one buffer; their summed size must
    // not wrap.
    std::vector<section_buffer> parts(list.size());
    size_t total = 0;
    for (size_t i = 0; i < list.size(); i++) {
      if (!load_section(st, list[i], &parts[i]) || parts[i].size > SIZE_MAX - total) {
        for (auto &p : parts) free(p.owned);
        if (parts[i].ok) oxl_set_error(oxl_error_file_too_big);
        return;
      }
      total += parts[i].size;
    }
    uint8_t *buf = static_cast<uint8_t *>(oxl_malloc(total ? total : 1));
    if (!buf) {
      for (auto &p : parts) free(p.owned);
      return;
    }
    size_t at = 0;
    for (size_t i = 0; i < list.size(); i++) {
      if (parts[i].size) memcpy(buf + at, parts[i].data, parts[i].size);
      st->entry_sections.push_back({list[i], at});
      at += parts[i].size;
      free(parts[i].owned);
    }
    st->info.tried = st->info.ok = true;
    st->info.data = st->info.owned = buf;
    st->info.size = total;
  }
  st->have_data = true;
}

// Relocatable files: give sections provisional addresses so that the
// sections' code does not overlap in the answers; undone after each query.
void place_sections(lookup_state *st, oxl *abfd) {
  if (abfd->flags & (EXECUTABLE | DYNAMIC)) return;
  if (!st->adjusted_done) {
    st->adjusted_done = true;
    oxl_vma last_entry = 0, last = 0;
    bool first = true;
    for (oxl_section *s = abfd->sections; s; s = s->next) {
      oxl_size_type sz = s->stored_size ? s->stored_size : s->size;
      if (s->vma != 0 || sz == 0) continue;
      bool entry = is_entry_section(s);
      if (!entry && !(s->flags & SEC_LOAD)) continue;
      if (entry) {
        st->adjusted.push_back({s, last_entry});
        last_entry += sz;
      } else {
        oxl_vma at = 0;
        if (!first) {
          oxl_vma align = oxl_vma(1) << std::min(s->alignment_power, 31u);
          at = (last + align - 1) & ~(align - 1);
        }
        first = false;
        st->adjusted.push_back({s, at});
        last = at + sz;
      }
    }
  }
  for (auto &a : st->adjusted) a.first->vma = a.second;
}

void unplace_sections(lookup_state *st) {
  for (auto &a : st->adjusted) a.first->vma = 0;
}

lookup_state *get_state(oxl *abfd, void **slot) {
  if (*slot) return static_cast<lookup_state *>(*slot);
  lookup_state *st = new (std::nothrow) lookup_state;
  if (!st) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  st->abfd = abfd;
  *slot = st;
  return st;
}

// Reads the next unit; false when there are no more or one is damaged
// (after which no further units are read).
comp_unit *read_next_unit(lookup_state *st) {
  while (!st->stop_reading && st->read_pos < st->info.size) {
    size_t next = 0;
    bool empty = false;
    comp_unit *u = parse_unit(st, &next, &empty);
    if (!u && !empty) {
      st->stop_reading = true;
      return nullptr;
    }
    st->read_pos = next;
    while (st->cur_entry + 1 < st->entry_sections.size() && st->read_pos >= st->entry_sections[st->cur_entry + 1].start)
      st->cur_entry++;
    if (u) return u;
  }
  return nullptr;
}

bool ranges_exclude(const comp_unit *u, uint64_t addr) {
  if (u->ranges.empty()) return false;
  for (const range &r : u->ranges)
    if (r.low <= addr && addr < r.high) return false;
  return true;
}

} // namespace

// ---------------------------------------------------------------- entry points

bool _oxl_dwarf2_find_nearest_line(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                                   const char **file, const char **function, unsigned int *line, unsigned int,
                                   void **slot) {
  lookup_state *st = get_state(abfd, slot);
  if (!st) return false;
  place_sections(st, abfd);
  uint64_t addr = offset;
  if (section->output_section) addr += section->output_section->vma + section->output_offset;
  else addr += section->vma;
  *file = nullptr;
  *function = nullptr;
  *line = 0;
  if (!st->located) locate_entry_data(st, abfd, symbols);
  bool found = false;
  if (st->have_data) {
    st->inliner = nullptr;
    update_unit_index(st);
    // Units already read that contain the address, newest first.
    uint32_t small[8];
    std::vector<uint32_t> big;
    size_t n = 0;
    for (const lookup_state::unit_run &run : st->unit_runs) {
      auto it = std::upper_bound(run.ranges.begin(), run.ranges.end(), addr,
                                 [](uint64_t a, const lookup_state::unit_range &r) { return a < r.low; });
      for (size_t i = size_t(it - run.ranges.begin()); i-- > 0;) {
        if (run.max[i] <= addr) break;
        if (addr >= run.ranges[i].high) continue;
        if (n == 8) big.assign(small, small + 8);
        if (n >= 8) big.push_back(run.ranges[i].unit);
        else small[n] = run.ranges[i].unit;
        n++;
      }
    }
    uint32_t *hits = n > 8 ? big.data() : small;
    std::sort(hits, hits + n, std::greater<uint32_t>());
    n = size_t(std::unique(hits, hits + n) - hits);
    for (uint32_t idx : std::span<const uint32_t>(hits, n)) {
      comp_unit *u = &st->units[idx];
      if (unit_contains(u, addr) && comp_unit_find_nearest_line(u, addr, file, function, line)) {
        found = true;
        break;
      }
    }
    while (!found) {
      comp_unit *u = read_next_unit(st);
      if (!u) break;
      if (ranges_exclude(u, addr)) continue;
      found = comp_unit_find_nearest_line(u, addr, file, function, line);
    }
  }
  unplace_sections(st);
  return found;
}

bool _oxl_dwarf2_find_line(oxl *abfd, oxl_symbol **symbols, oxl_symbol *sym, const char **file, unsigned int *line,
                           unsigned int, void **slot) {
  lookup_state *st = get_state(abfd, slot);
  if (!st) return false;
  place_sections(st, abfd);
  oxl_section *section = sym->section;
  uint64_t addr = sym->value;
  if (section && section->output_section) addr += section->output_section->vma + section->output_offset;
  else if (section) addr += section->vma;
  *file = nullptr;
  *line = 0;
  if (!st->located) locate_entry_data(st, abfd, symbols);
  bool found = false;
  if (st->have_data) {
    st->inliner = nullptr;
    if (st->tables == 0 && ++st->symbol_queries > 100) st->tables = 1;
    bool is_func = (sym->flags & SYM_FUNCTION) != 0;
    if (st->tables == 1 && update_tables(st)) {
      found = hash_find_line(st, sym, addr, file, line);
    } else {
      for (auto u = st->units.rbegin(); u != st->units.rend() && !found; ++u)
        if (!is_func || unit_contains(&*u, addr)) found = comp_unit_find_line(&*u, sym, addr, file, line);
    }
    while (!found) {
      comp_unit *u = read_next_unit(st);
      if (!u) break;
      if (is_func && ranges_exclude(u, addr)) continue;
      found = comp_unit_find_line(u, sym, addr, file, line);
    }
  }
  unplace_sections(st);
  return found;
}

bool _oxl_dwarf2_find_inliner_info(oxl *, const char **file, const char **function, unsigned int *line,
                                   void **slot) {
  lookup_state *st = slot ? static_cast<lookup_state *>(*slot) : nullptr;
  if (!st || !st->inliner || !st->inliner->caller) return false;
  funcinfo *f = st->inliner;
  *file = f->call_file == UINT32_MAX ? nullptr : row_filename(f->lines, f->call_file);
  *line = f->call_line;
  *function = f->caller->name;
  st->inliner = f->caller;
  return true;
}

void _oxl_dwarf2_free_state(void *state) { delete static_cast<lookup_state *>(state); }
