// Hand-assembled DWARF units and the ELF executables that carry them, for
// the reader's tests.
#ifndef TESTS_UNIT_DWARF_CRAFTED_DWARF_H
#define TESTS_UNIT_DWARF_CRAFTED_DWARF_H

#include <cstring>
#include <zlib.h>

#include "dwarf_test_util.h"
#include "tests/unit/oxl/elf_builder.h"

// Assembles one small DWARF unit byte by byte, wraps it in an ELF image and asks the reader about
// addresses in it. Options steer make_dwarf, whose section bytes a test may alter before make_elf
// packs them; lookup_file then writes the image to a temporary file, opens it and turns each query
// into an answer. Lengths and forward references are written as zero and patched once the
// positions are known. The abbreviation table and the entries are written separately, so a change
// to the attributes or forms of one must be matched in the other.
enum dwarf_codes : uint32_t {
  TAG_cu = 0x11, TAG_sub = 0x2e, TAG_inl = 0x1d,
  AT_name = 0x03, AT_stmt = 0x10, AT_low = 0x11, AT_high = 0x12, AT_comp_dir = 0x1b, AT_origin = 0x31,
  AT_spec = 0x47, AT_call_file = 0x58, AT_call_line = 0x59, AT_linkage = 0x6e, AT_ranges = 0x55,
  F_addr = 0x01, F_data1 = 0x0b, F_data4 = 0x06, F_string = 0x08, F_strp = 0x0e, F_ref4 = 0x13,
  F_sec_offset = 0x17, F_flag_present = 0x19, F_ref_addr = 0x10,
};

// The defaults describe a unit that reads without complaint; a test changes the one or two fields
// it is about.
struct options {
  unsigned int version = 4;
  unsigned int line_version = 4;
  unsigned int addr_size = 4;
  bool high_offset = true;       // DW_AT_high_pc as a constant
  unsigned int max_ops = 1;
  bool self_spec = false;        // abstract origin -> entry that specifies itself
  bool cu_name_strp_bad = false; // DW_AT_name strp past the end of .debug_str
  bool zdebug = false;           // .zdebug_info with the "ZLIB" header
  bool twin = false;             // a second function with f's range, later
};

struct crafted {
  std::vector<uint8_t> abbrev, info, line, str, ranges;
};

// Code at 0x1000..0x1040: f 0x1000-0x1020 (lines 3, 4 of a.c), g 0x1020-0x1040
// (line 10 of inc/b.h) into which h is inlined at 0x1028-0x1030, called from
// a.c line 7.
inline crafted make_dwarf(const options &o) {
  crafted c;
  dw_bytes ab;
  // Writes one abbreviation: code, tag, children flag, attribute and form pairs, then the 0, 0
  // pair that ends the list.
  auto abbrev = [&](unsigned int code, unsigned int tag, bool children, std::vector<std::pair<unsigned, unsigned>> a) {
    ab.uleb(code).uleb(tag).u8(children);
    for (auto &p : a) ab.uleb(p.first).uleb(p.second);
    ab.u8(0).u8(0);
  };
  // As a constant, high_pc is the distance from low_pc: f stores 0x20 rather than 0x1020. The
  // lambda high() below makes the same choice and must stay in step.
  uint32_t high_form = o.high_offset ? F_data4 : F_addr;
  abbrev(1, TAG_cu, true,
         {{AT_name, o.cu_name_strp_bad ? F_strp : F_string}, {AT_stmt, o.version >= 4 ? F_sec_offset : F_data4},
          {AT_low, F_addr}, {AT_high, high_form}, {AT_comp_dir, F_string}});
  abbrev(2, TAG_sub, false, {{AT_name, F_string}, {AT_low, F_addr}, {AT_high, high_form}, {0x3a, F_data1}, {0x3b, F_data1}});
  abbrev(3, TAG_sub, true, {{AT_name, F_string}, {AT_linkage, F_string}, {AT_low, F_addr}, {AT_high, high_form}});
  abbrev(4, TAG_inl, false,
         {{AT_origin, F_ref4}, {AT_low, F_addr}, {AT_high, high_form}, {AT_call_file, F_data1}, {AT_call_line, F_data1}});
  abbrev(5, TAG_sub, false, {{AT_name, F_string}, {0x3f, F_flag_present}});
  abbrev(6, TAG_sub, false, {{AT_spec, F_ref4}});
  ab.u8(0);
  c.abbrev = ab.v;

  dw_bytes in;
  // Length (patched last), version, abbreviation offset, address size: 4 + 2 + 4 + 1 = 11 bytes,
  // which puts the address size at offset 10.
  in.u32(0).u16(o.version).u32(0).u8(o.addr_size);
  auto addr = [&](uint32_t a) {
    if (o.addr_size == 8) in.u32(a).u32(0);
    else if (o.addr_size == 2) in.u16(a);
    else in.u32(a);
  };
  auto high = [&](uint32_t lo, uint32_t hi) {
    if (o.high_offset) in.u32(hi - lo);
    else addr(hi);
  };
  in.uleb(1);
  // Far past the two bytes of .debug_str built below.
  if (o.cu_name_strp_bad) in.u32(0x1000);
  else in.str("a.c");
  in.u32(0);
  addr(0x1000);
  high(0x1000, 0x1040);
  in.str("/cd");
  in.uleb(2).str("f");
  addr(0x1000);
  high(0x1000, 0x1020);
  in.u8(1).u8(2);  // declared at a.c:2
  if (o.twin) {
    in.uleb(2).str("f_twin");
    addr(0x1000);
    high(0x1000, 0x1020);
    in.u8(2).u8(9);
  }
  in.uleb(3).str("g").str("_Z1gv");
  addr(0x1020);
  high(0x1020, 0x1040);
  // Abbreviation code 4 takes one byte, so the reference starts one byte on. It points forward to
  // h's entry, whose position is not known yet.
  size_t origin_field = in.size() + 1;
  in.uleb(4).u32(0);
  addr(0x1028);
  high(0x1028, 0x1030);
  in.u8(1).u8(7);
  in.u8(0);  // end of g's children
  size_t h_entry = in.size();
  if (o.self_spec) {
    // The entry names itself as its own specification, so a reader that follows such references
    // without a limit would never finish.
    in.uleb(6).u32(uint32_t(h_entry));
  } else {
    in.uleb(5).str("h");
  }
  in.u8(0);  // end of the unit's children
  // F_ref4 counts from the start of the unit; the unit starts at 0, so the position in the buffer
  // serves as it is.
  in.put32(origin_field, uint32_t(h_entry));
  in.put32(0, uint32_t(in.size() - 4));
  c.info = in.v;

  dw_bytes ln;
  ln.u32(0).u16(o.line_version);
  size_t header_length_at = ln.size();
  ln.u32(0);
  size_t header_start = ln.size();
  ln.u8(1);                             // minimum instruction length
  // The field exists only from line version 4 on; writing it earlier would shift the rest of the
  // header.
  if (o.line_version >= 4) ln.u8(o.max_ops);
  // The last value, the opcode base 13, calls for exactly 12 operand counts, the list in the next
  // line.
  ln.u8(1).u8(uint8_t(-5)).u8(14).u8(13);
  for (unsigned int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) ln.u8(n);
  ln.str("inc").u8(0);
  // After the name come directory index, time and length. Directory 0 is the compilation
  // directory, giving /cd/a.c; b.h uses directory 1, giving /cd/inc/b.h.
  ln.str("a.c").uleb(0).uleb(0).uleb(0);
  ln.str("b.h").uleb(1).uleb(0).uleb(0);
  ln.u8(0);
  // Counts from just after this field to the first opcode of the line program.
  ln.put32(header_length_at, uint32_t(ln.size() - header_start));
  // An extended opcode: 0, then a length that covers the opcode byte and the address, then 2 to
  // set the address.
  ln.u8(0).uleb(o.addr_size + 1).u8(2);
  // The check on i avoids shifting a 32-bit value by 32 or more when addresses are 8 bytes wide.
  for (unsigned int i = 0; i < o.addr_size; i++) ln.u8(i < 4 ? uint8_t(0x1000 >> (8 * i)) : 0);
  // The line register starts at 1, so advancing by 2 gives 3; later steps add 1 for 4, then 6 for
  // 10.
  ln.u8(3).sleb(2).u8(1);                    // line 3 at 0x1000
  ln.u8(2).uleb(0x10).u8(3).sleb(1).u8(1);   // line 4 at 0x1010
  ln.u8(2).uleb(0x10).u8(4).uleb(2).u8(3).sleb(6).u8(1);  // b.h line 10 at 0x1020
  ln.u8(2).uleb(0x20).u8(0).uleb(1).u8(1);   // end at 0x1040
  ln.put32(0, uint32_t(ln.size() - 4));
  c.line = ln.v;
  c.str = {'x', 0};
  return c;
}

inline std::vector<uint8_t> zlib_section(const std::vector<uint8_t> &plain) {
  uLongf len = compressBound(uLong(plain.size()));
  // Sized for the worst case, then cut to the header plus what compress() reports in len.
  std::vector<uint8_t> out(12 + len);
  memcpy(out.data(), "ZLIB", 4);
  for (int i = 0; i < 4; i++) out[8 + i] = uint8_t(plain.size() >> (8 * (3 - i)));
  compress(out.data() + 12, &len, plain.data(), uLong(plain.size()));
  out.resize(12 + len);
  return out;
}

// With with_debug false, c is ignored and the file holds .text and the extra sections, in that
// order.
inline std::vector<uint8_t> make_elf(const crafted &c, bool zdebug = false, bool with_debug = true,
                              const std::vector<test_section> &extra = {}, uint16_t machine = 40) {
  test_elf e;
  e.machine = machine;
  e.type = 2;  // an executable: no provisional section addresses
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = 0x1000;
  text.data.assign(0x40, 0);
  e.sections.push_back(text);
  auto add = [&](const char *name, const std::vector<uint8_t> &data) {
    test_section s;
    s.name = name;
    s.data = data;
    e.sections.push_back(s);
  };
  if (with_debug) {
    add(".debug_abbrev", c.abbrev);
    if (zdebug) add(".zdebug_info", zlib_section(c.info));
    else add(".debug_info", c.info);
    add(".debug_line", c.line);
    add(".debug_str", c.str);
  }
  for (const test_section &s : extra) e.sections.push_back(s);
  return e.bytes();
}

struct answer {
  bool found = false;
  std::string file, function;
  unsigned int line = 0;
  std::vector<std::string> chain;  // "function file:line" of each outer frame
};

// A file that fails the format check is closed and abfd set to null, after which ask() reports a
// miss.
struct lookup_file {
  temp_file tmp;
  oxl *abfd = nullptr;
  oxl_section *text = nullptr;
  explicit lookup_file(const std::vector<uint8_t> &bytes) : tmp(bytes) {
    abfd = oxl_openr(tmp.path.c_str(), nullptr);
    if (abfd && !oxl_check_format(abfd, oxl_object)) {
      oxl_close(abfd);
      abfd = nullptr;
    }
    if (abfd) text = oxl_get_section_by_name(abfd, ".text");
  }
  ~lookup_file() {
    if (abfd) oxl_close(abfd);
  }
  // Takes an absolute address of at least 0x1000, where .text starts, and passes on the section
  // offset: 0x102c becomes 0x2c.
  answer ask(uint32_t addr) {
    answer a;
    const char *file = nullptr, *function = nullptr;
    unsigned int line = 0;
    if (!abfd || !text) return a;
    a.found = oxl_find_nearest_line(abfd, text, nullptr, addr - 0x1000, &file, &function, &line);
    // What the outputs hold after a miss is no part of the answer.
    if (!a.found) return a;
    a.file = file ? file : "";
    a.function = function ? function : "";
    a.line = line;
    if (a.found)
      while (oxl_find_inliner_info(abfd, &file, &function, &line))
        a.chain.push_back(std::string(function ? function : "") + " " + (file ? file : "") + ":" +
                          std::to_string(line));
    return a;
  }
};

// Declare it before the lookups whose messages matter: it swaps the handler and empties the shared
// message buffer, and the old handler returns at the end of the scope.
struct quiet {
  oxl_error_handler_type old;
  quiet() : old(oxl_set_error_handler(capture_handler)) { captured_messages().clear(); }
  ~quiet() { oxl_set_error_handler(old); }
};

#endif
