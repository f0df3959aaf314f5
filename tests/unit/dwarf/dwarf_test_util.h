// Helpers of the DWARF lookup tests: the symbols of a fixture (read here
// with the checked cursor, so the tests do not depend on the library's own
// symbol reader), the marked lines of a source, small DWARF assembled by
// hand, and temporary files.
#ifndef TESTS_UNIT_DWARF_DWARF_TEST_UTIL_H
#define TESTS_UNIT_DWARF_DWARF_TEST_UTIL_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "oxl/cursor.h"
#include "oxl/oxl.h"

inline std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct fixture_symbol {
  std::string name;
  uint32_t value, size;
  unsigned int shndx;
};

// The function symbols (STT_FUNC) of an ELF32 file.
inline std::vector<fixture_symbol> function_symbols(const std::vector<uint8_t> &d) {
  std::vector<fixture_symbol> out;
  if (d.size() < 52) return out;
  bool big = d[5] == 2;
  oxl_cursor h(d.data(), d.size(), big);
  h.seek(0x20);
  uint32_t shoff = h.u32();
  h.seek(0x2e);
  unsigned int shentsize = h.u16(), shnum = h.u16();
  struct sh {
    uint32_t type, offset, size, link;
  };
  std::vector<sh> secs;
  for (unsigned int i = 0; i < shnum; i++) {
    oxl_cursor c(d.data(), d.size(), big);
    c.seek(shoff + size_t(i) * shentsize + 4);
    sh s;
    s.type = c.u32();
    c.skip(8);
    s.offset = c.u32();
    s.size = c.u32();
    s.link = c.u32();
    secs.push_back(s);
  }
  for (const sh &s : secs) {
    if (s.type != 2 || s.link >= secs.size()) continue;
    const sh &str = secs[s.link];
    for (uint32_t i = 0; i + 16 <= s.size; i += 16) {
      oxl_cursor c(d.data(), d.size(), big);
      c.seek(s.offset + i);
      uint32_t name = c.u32(), value = c.u32(), size = c.u32();
      uint8_t info = c.u8();
      c.u8();
      unsigned int shndx = c.u16();
      if ((info & 0xf) != 2 || !c.ok()) continue;
      oxl_cursor n(d.data() + str.offset, str.size);
      n.seek(name);
      out.push_back({std::string(n.cstr()), value, size, shndx});
    }
  }
  return out;
}

// Marker name -> line number for the "LINE:name" markers of a source.
inline std::map<std::string, unsigned int> marked_lines(const std::string &path) {
  std::map<std::string, unsigned int> out;
  std::ifstream in(path);
  std::string text;
  unsigned int n = 0;
  while (std::getline(in, text)) {
    n++;
    size_t at = text.find("LINE:");
    if (at == std::string::npos) continue;
    size_t end = at + 5;
    while (end < text.size() && (isalnum(uint8_t(text[end])) || text[end] == '_')) end++;
    out[text.substr(at + 5, end - at - 5)] = n;
  }
  return out;
}

// A little-endian byte sink for hand-made debug sections.
struct dw_bytes {
  std::vector<uint8_t> v;
  dw_bytes &u8(uint64_t x) {
    v.push_back(uint8_t(x));
    return *this;
  }
  dw_bytes &u16(uint64_t x) { return u8(x).u8(x >> 8); }
  dw_bytes &u32(uint64_t x) { return u16(x).u16(x >> 16); }
  dw_bytes &uleb(uint64_t x) {
    do {
      uint8_t b = x & 0x7f;
      x >>= 7;
      u8(b | (x ? 0x80 : 0));
    } while (x);
    return *this;
  }
  dw_bytes &sleb(int64_t x) {
    bool more = true;
    while (more) {
      uint8_t b = x & 0x7f;
      x >>= 7;
      more = !((x == 0 && !(b & 0x40)) || (x == -1 && (b & 0x40)));
      u8(b | (more ? 0x80 : 0));
    }
    return *this;
  }
  dw_bytes &str(const std::string &s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
    return *this;
  }
  size_t size() const { return v.size(); }
  void put32(size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
  }
};

// A temporary file that goes when the object does.
struct temp_file {
  std::string path;
  explicit temp_file(const std::vector<uint8_t> &data, const std::string &name = "") {
    char tmpl[] = "/tmp/dwarf-test-XXXXXX";
    if (name.empty()) {
      int fd = mkstemp(tmpl);
      if (fd >= 0) close(fd);
      path = tmpl;
    } else {
      path = name;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
  }
  ~temp_file() { unlink(path.c_str()); }
};

// Collects the library's messages.
inline std::string &captured_messages() {
  static std::string text;
  return text;
}
inline void capture_handler(const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  captured_messages() += buf;
  captured_messages() += '\n';
}

#endif
