// Real executables with damaged debug information: the input is a list of
// edits made to the DWARF sections of one of a few fixture programs built
// by clang, after which the debugger reads the file as a user's "file"
// command would and looks at it the usual ways (every unit expanded, main
// and a source line looked up, listings, scopes, types, a breakpoint at a
// line; with the run flag also the program stopped on the simulator where
// that line is in the intact file, its locals and backtrace printed).  Every edit must end in the reader's
// errors or complaints, never a crash, a hang or runaway memory.
//
// Input: byte 0 picks the program (low bits) and whether it runs (bit 7);
// then edits of 6 bytes each: section, operation, a 24-bit little-endian
// position (taken modulo what it indexes) and an operand.
//
//   section    .debug_info .debug_abbrev .debug_line .debug_ranges
//              .debug_loc .debug_str .debug_frame .debug_aranges
//   operation  0 set the byte      1 xor the byte     2 add to the byte
//              3 set the 32-bit word to the operand, or to 0xffffff00 +
//                the operand when its top bit is set
//              4 cut the section's size to the position
//              5 zero operand + 1 bytes
//              6 abbrevs: the form of attribute number <position>
//              7 abbrevs: the name of attribute number <position>
//              8 abbrevs: the children flag or tag of entry <position>
//              9 units: add the signed operand to the length of unit
//                <position> (.debug_info) or line program (.debug_line)
//             10 entries: set the low byte of the value of attribute
//                number <position> of .debug_info (any section chosen)
//             11 entries: xor that byte with the operand
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../kvt/batch_shell.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

struct program {
  const char *path;     // under the fixtures directory
  const char *function; // looked up, listed and scoped
  const char *line;     // a breakpoint's source line
  const char *type;     // a type the program declares
};

// A plain C program with a structure, one with inlined calls (abstract
// origins), one with bit fields and unions, one whose locals live in
// location lists, a C++ one (specifications, classes, templates), and
// two whose entries were written by hand.
const program kPrograms[] = {
    {"elf/sample-arm4t.elf", "factorial", "sample.c:33", "struct point"},
    {"elf/inline-arm4t-O2.elf", "outer", "inline.c:11", "int"},
    {"road/kinds-arm4t.elf", "ret_bits", "kinds.c:84", "union word"},
    {"elf/locs-arm4t-O2.elf", "spread", "locs.c:18", "long long"},
    {"elf/cxx-arm4t.elf", "geo::detail::max_of<int>", "cxx.cc:41", "Rect"},
    // Crafted ones: members outside their structures and partly described
    // values; an abstract origin in another unit with a dangling child.
    {"faults-dwarf/bits-arm4t.elf", "probe", "*probe_stop", "struct farbits"},
    {"faults-dwarf/origin-arm4t.elf", "probe", "*probe_stop", "int"},
};
constexpr size_t kPrograms_n = sizeof kPrograms / sizeof kPrograms[0];

const char *const kSections[] = {".debug_info",   ".debug_abbrev", ".debug_line",  ".debug_ranges",
                                 ".debug_loc",    ".debug_str",    ".debug_frame", ".debug_aranges"};
constexpr size_t kSections_n = sizeof kSections / sizeof kSections[0];
constexpr int kMaxEdits = 16;

struct section {
  size_t header = 0; // file offset of its section header
  size_t offset = 0;
  size_t size = 0;
};

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  if (at + 4 > b.size())
    return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  if (at + 4 > b.size())
    return;
  for (int i = 0; i < 4; i++)
    b[at + i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const std::vector<uint8_t> &b, size_t at) {
  return at + 2 > b.size() ? 0 : uint16_t(b[at] | b[at + 1] << 8);
}

// The named sections of a little-endian ELF32 file (the fixtures' own
// layout; anything odd leaves a section out).
std::vector<section> find_sections(const std::vector<uint8_t> &elf) {
  std::vector<section> out(kSections_n);
  const size_t shoff = get32(elf, 0x20), shentsize = get16(elf, 0x2e), shnum = get16(elf, 0x30),
               shstrndx = get16(elf, 0x32);
  if (shentsize < 40 || shstrndx >= shnum || shoff + shnum * shentsize > elf.size())
    return out;
  const size_t strtab = get32(elf, shoff + shstrndx * shentsize + 16);
  for (size_t i = 0; i < shnum; i++) {
    size_t h = shoff + i * shentsize;
    size_t name = strtab + get32(elf, h);
    if (name >= elf.size())
      continue;
    const char *n = reinterpret_cast<const char *>(elf.data() + name);
    size_t room = elf.size() - name;
    for (size_t s = 0; s < kSections_n; s++)
      if (strnlen(n, room) == strlen(kSections[s]) && strncmp(n, kSections[s], room) == 0) {
        size_t off = get32(elf, h + 16), size = get32(elf, h + 20);
        if (off <= elf.size() && size <= elf.size() - off)
          out[s] = section{h, off, size};
      }
  }
  return out;
}

// Positions within an abbreviation table: of every attribute's name and
// form, and of every entry's tag and children flag.
struct abbrev_map {
  std::vector<size_t> names, forms, entries;
};

bool uleb(const uint8_t *p, size_t n, size_t *at, uint64_t *v) {
  *v = 0;
  for (int shift = 0; *at < n && shift < 64; shift += 7) {
    uint8_t b = p[(*at)++];
    *v |= uint64_t(b & 0x7f) << shift;
    if ((b & 0x80) == 0)
      return true;
  }
  return false;
}

abbrev_map map_abbrevs(const uint8_t *p, size_t n) {
  abbrev_map m;
  size_t at = 0;
  uint64_t v;
  while (at < n) {
    if (!uleb(p, n, &at, &v))
      break;
    if (v == 0)
      continue; // the end of one unit's table
    m.entries.push_back(at);
    if (!uleb(p, n, &at, &v) || at >= n)
      break;
    m.entries.push_back(at++); // children flag
    for (;;) {
      size_t name_at = at;
      uint64_t name, form;
      if (!uleb(p, n, &at, &name))
        return m;
      size_t form_at = at;
      if (!uleb(p, n, &at, &form))
        return m;
      if (name == 0 && form == 0)
        break;
      m.names.push_back(name_at);
      m.forms.push_back(form_at);
    }
  }
  return m;
}

// The positions of the attribute values of every entry of a DWARF 2 to 4
// .debug_info, read with the units' abbreviations; a form this does not
// know ends its unit.
std::vector<size_t> map_values(const uint8_t *info, size_t n, const uint8_t *abbrev, size_t an) {
  std::vector<size_t> out;
  size_t unit = 0;
  while (unit + 11 <= n && out.size() < 65536) {
    uint32_t len = uint32_t(info[unit]) | uint32_t(info[unit + 1]) << 8 | uint32_t(info[unit + 2]) << 16 |
                   uint32_t(info[unit + 3]) << 24;
    uint16_t version = uint16_t(info[unit + 4] | info[unit + 5] << 8);
    size_t end = unit + 4 + size_t(len);
    if (len >= 0xfffffff0u || end > n || version < 2 || version > 4)
      break;
    size_t aoff = size_t(info[unit + 6]) | size_t(info[unit + 7]) << 8 | size_t(info[unit + 8]) << 16 |
                  size_t(info[unit + 9]) << 24;
    // Code -> the (name, form) list of that abbreviation.
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> table;
    size_t at = aoff;
    uint64_t v;
    while (at < an && table.size() < 4096) {
      uint64_t code;
      if (!uleb(abbrev, an, &at, &code) || code == 0)
        break;
      if (!uleb(abbrev, an, &at, &v) || at >= an)
        break;
      at++;
      std::vector<uint64_t> forms;
      for (;;) {
        uint64_t name, form;
        if (!uleb(abbrev, an, &at, &name) || !uleb(abbrev, an, &at, &form) || (name == 0 && form == 0))
          break;
        forms.push_back(form);
      }
      table.emplace_back(code, std::move(forms));
    }
    at = unit + 11;
    bool ok = true;
    while (ok && at < end) {
      uint64_t code;
      if (!uleb(info, end, &at, &code))
        break;
      if (code == 0)
        continue;
      const std::vector<uint64_t> *forms = nullptr;
      for (auto &e : table)
        if (e.first == code)
          forms = &e.second;
      if (forms == nullptr)
        break;
      for (uint64_t form : *forms) {
        if (at >= end) {
          ok = false;
          break;
        }
        out.push_back(at);
        size_t size = 0;
        switch (form) {
        case 0x11: case 0x0c: case 0x0b: size = 1; break;         // data1 flag ref1
        case 0x05: case 0x12: size = 2; break;                     // data2 ref2
        case 0x01: case 0x06: case 0x0e: case 0x10: case 0x13: case 0x17: size = 4; break;
        case 0x07: case 0x14: case 0x20: size = 8; break;          // data8 ref8 sig8
        case 0x19: size = 0; break;                                // flag_present
        case 0x0d: case 0x0f: case 0x15: uleb(info, end, &at, &v); break;
        case 0x08: while (at < end && info[at] != 0) at++; at++; break;
        case 0x0a: size = at < end ? 1 + info[at] : 0; break;      // block1
        case 0x18: case 0x09: {                                    // exprloc block
          size_t l = at;
          uleb(info, end, &l, &v);
          size = l - at + size_t(v);
          break;
        }
        default: ok = false; break;
        }
        at += size;
      }
    }
    unit = end;
  }
  return out;
}

// Offsets of the unit lengths of .debug_info or .debug_line (32-bit form).
std::vector<size_t> unit_lengths(const uint8_t *p, size_t n) {
  std::vector<size_t> out;
  size_t at = 0;
  while (at + 4 <= n && out.size() < 256) {
    uint32_t len = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                   uint32_t(p[at + 3]) << 24;
    if (len == 0 || len >= 0xfffffff0u)
      break;
    out.push_back(at);
    at += 4 + size_t(len);
  }
  return out;
}

void apply_edit(std::vector<uint8_t> &elf, std::vector<section> &secs, const uint8_t *e) {
  const int op = e[1] % 12;
  section &s = secs[op >= 10 ? 0 : e[0] % kSections_n];
  if (s.size == 0)
    return;
  const size_t pos = size_t(e[2]) | size_t(e[3]) << 8 | size_t(e[4]) << 16;
  const uint8_t operand = e[5];
  uint8_t *p = elf.data() + s.offset;
  const size_t at = pos % s.size;
  switch (op) {
  case 0:
    p[at] = operand;
    break;
  case 1:
    p[at] ^= operand;
    break;
  case 2:
    p[at] = uint8_t(p[at] + operand);
    break;
  case 3:
    if (at + 4 <= s.size)
      put32(elf, s.offset + at, operand & 0x80 ? 0xffffff00u + operand : operand);
    break;
  case 4:
    // The section header says less; the bytes stay where they are.
    s.size = at;
    put32(elf, s.header + 20, uint32_t(at));
    break;
  case 5:
    memset(p + at, 0, std::min<size_t>(size_t(operand) + 1, s.size - at));
    break;
  case 6:
  case 7:
  case 8: {
    abbrev_map m = map_abbrevs(p, s.size);
    std::vector<size_t> &list = op == 6 ? m.forms : op == 7 ? m.names : m.entries;
    if (!list.empty())
      p[list[pos % list.size()]] = operand & 0x7f;
    break;
  }
  case 9: {
    std::vector<size_t> units = unit_lengths(p, s.size);
    if (!units.empty()) {
      size_t u = s.offset + units[pos % units.size()];
      put32(elf, u, get32(elf, u) + uint32_t(int32_t(int8_t(operand))));
    }
    break;
  }
  case 10:
  case 11: {
    const section &a = secs[1];
    if (a.size == 0)
      break;
    std::vector<size_t> values = map_values(p, s.size, elf.data() + a.offset, a.size);
    if (!values.empty()) {
      uint8_t &b = p[values[pos % values.size()]];
      b = op == 10 ? operand : uint8_t(b ^ operand);
    }
    break;
  }
  }
}

void run(const std::string &command) { run_batch_command(command); }

// Damaged information may send a command round for long: it is
// interrupted after half a second of processor time.
void arm_timer(bool on) { batch_interrupt_timer(on ? 500000 : 0, 50000); }

std::vector<uint8_t> fixtures[kPrograms_n];
// Where each program stops when run: its line's address as the intact
// file gives it.  A damaged line table may place a breakpoint inside an
// instruction, and the program then goes where no input could tell.
std::string stops[kPrograms_n];
char scratch[64];

bool write_scratch(const std::vector<uint8_t> &bytes) { return ::write_scratch(scratch, bytes.data(), bytes.size()); }

std::string stop_of(const program &prog) {
  run(std::string("file ") + scratch);
  int before = breakpoint_count;
  run(std::string("break ") + prog.line);
  std::string at;
  if (breakpoint_count != before)
    if (breakpoint *b = get_breakpoint(breakpoint_count); b != nullptr && b->loc != nullptr)
      at = "*" + std::to_string(b->loc->address);
  run("delete");
  run("file");
  return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    ready = true;
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
    batch_interrupts_on_timer();
    scratch_name(scratch, "dwarf-mutate", ".elf");
    for (size_t i = 0; i < kPrograms_n; i++) {
      std::ifstream in(std::string(KVT_FIXTURES) + "/" + kPrograms[i].path, std::ios::binary);
      fixtures[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!fixtures[i].empty() && write_scratch(fixtures[i]))
        stops[i] = stop_of(kPrograms[i]);
    }
  }
  if (size == 0)
    return 0;
  const program &prog = kPrograms[(data[0] & 0x7f) % kPrograms_n];
  const bool run_it = (data[0] & 0x80) != 0;
  std::vector<uint8_t> elf = fixtures[&prog - kPrograms];
  if (elf.empty())
    return 0;
  std::vector<section> secs = find_sections(elf);
  int edits = 0;
  for (size_t at = 1; at + 6 <= size && edits < kMaxEdits; at += 6, edits++)
    apply_edit(elf, secs, data + at);

  if (!write_scratch(elf))
    return 0;

  arm_timer(true);
  run(std::string("file ") + scratch);
  // Every unit's symbols, as a search over all of them would read them.
  kvt_catch(nullptr, mask_all, [] {
    objfile *o;
    ALL_OBJFILES(o) {
      int n = 0;
      for (partial_symtab *p = o->psymtabs; p != nullptr && n < 64; p = p->next, n++)
        if (!p->readin)
          kvt_catch(nullptr, mask_all, [&] { psymtab_to_symtab(p); });
    }
  });
  const std::string fn = prog.function;
  for (const std::string &c :
       {"info line " + fn, "list " + fn, "info scope " + fn, "info address " + fn, "ptype " + fn,
        "ptype " + std::string(prog.type), "info scope " + std::string(prog.line), "break " + std::string(prog.line),
        std::string("info functions ^ma"), std::string("info variables ."), std::string("info types ."),
        std::string("maintenance check-symtabs")})
    run(c);
  run("delete");
  arm_timer(false);
  if (run_it && !stops[&prog - kPrograms].empty()) {
    arm_timer(true);
    run("break " + stops[&prog - kPrograms]);
    run("target sim");
    run("load");
    run("run");
    for (const char *c : {"info locals", "info args", "bt full", "info frame", "up", "info locals", "finish"})
      run(c);
    if (target_has_execution)
      run("kill");
    run("detach");
    arm_timer(false);
  }
  run("delete");
  run("file");
  quit_flag = 0;
  unlink(scratch);
  return 0;
}
