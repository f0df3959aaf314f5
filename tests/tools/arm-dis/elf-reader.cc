/*
 * Loads a whole file into memory and decodes its ELF32 header, section headers and first symbol
 * table into an ElfFile. read_elf does the file work and hands the bytes to parse_elf, which reads
 * each field through a Cursor over the stored image. Ranges of whole tables are checked up front
 * with their own messages, while a bad single field or string only sets the cursor's error flag,
 * tested once at the end. After a failure the output may be partly filled.
 */
#include "tests/tools/arm-dis/elf-reader.h"

#include <cstdio>
#include <cstring>

namespace armdis {
namespace {

// Reads fixed-size fields; a read past the end sets a sticky error.
class Cursor {
 public:
  // Keeps a reference, so the vector must stay alive and unchanged while the cursor is in use.
  Cursor(const std::vector<unsigned char> &b, bool be) : b_(b), be_(be) {}
  uint32_t u(uint64_t off, int n) {
    // Subtracting only after off is known to be within the buffer keeps the unsigned difference
    // from wrapping.
    if (off > b_.size() || static_cast<uint64_t>(n) > b_.size() - off) {
      bad_ = true;
      return 0;
    }
    uint32_t v = 0;
    // Assembles from the least significant byte up: bytes 12 34 give 0x1234 when big-endian and
    // 0x3412 otherwise.
    for (int i = 0; i < n; i++) v |= static_cast<uint32_t>(b_[off + (be_ ? n - 1 - i : i)]) << (8 * i);
    return v;
  }
  uint32_t u32(uint64_t off) { return u(off, 4); }
  uint32_t u16(uint64_t off) { return u(off, 2); }
  uint32_t u8(uint64_t off) { return u(off, 1); }
  bool in_range(uint64_t off, uint64_t len) const { return off <= b_.size() && len <= b_.size() - off; }
  // A NUL-terminated string within [base, base + limit).
  std::string str(uint64_t base, uint64_t limit, uint64_t idx) {
    if (idx >= limit || !in_range(base, limit)) {
      bad_ = true;
      return {};
    }
    const char *p = reinterpret_cast<const char *>(b_.data() + base + idx);
    size_t n = strnlen(p, limit - idx);
    // No NUL turned up before the table's end, so the string is unterminated.
    if (n == limit - idx) {
      bad_ = true;
      return {};
    }
    return std::string(p, n);
  }
  bool bad() const { return bad_; }

 private:
  const std::vector<unsigned char> &b_;
  bool be_;
  bool bad_ = false;
};

}  // namespace

bool parse_elf(std::vector<unsigned char> bytes, ElfFile &out, std::string &error) {
  out = ElfFile{};
  out.bytes = std::move(bytes);
  const auto &b = out.bytes;
  // 52 bytes is the ELF32 header size, so the header reads below cannot run short. The literal is
  // split because E would otherwise count as a hex digit of the escape.
  if (b.size() < 52 || std::memcmp(b.data(), "\x7f" "ELF", 4) != 0) {
    error = "not an ELF file";
    return false;
  }
  if (b[4] != 1) {
    error = "not a 32-bit ELF file";
    return false;
  }
  out.big_endian = b[5] == 2;
  Cursor c(b, out.big_endian);
  out.type = c.u16(16);
  out.flags = c.u32(36);
  uint32_t shoff = c.u32(32);
  uint32_t shentsize = c.u16(46), shnum = c.u16(48), shstrndx = c.u16(50);
  // A file without section headers is valid and leaves both lists empty.
  if (shnum == 0) return true;
  // Entries larger than the standard 40 bytes are accepted, since the loops step by shentsize.
  if (shentsize < 40 || !c.in_range(shoff, static_cast<uint64_t>(shentsize) * shnum)) {
    error = "section headers out of range";
    return false;
  }
  // Name offsets wait here because the name table is itself a section, located only once the
  // headers are read.
  std::vector<uint32_t> name_idx;
  for (uint32_t i = 0; i < shnum; i++) {
    uint64_t h = shoff + static_cast<uint64_t>(i) * shentsize;
    ElfSection s;
    name_idx.push_back(c.u32(h));
    s.type = c.u32(h + 4);
    s.flags = c.u32(h + 8);
    s.addr = c.u32(h + 12);
    s.offset = c.u32(h + 16);
    s.size = c.u32(h + 20);
    out.sections.push_back(s);
  }
  if (shstrndx < shnum) {
    const ElfSection &st = out.sections[shstrndx];
    if (!c.in_range(st.offset, st.size)) {
      error = "section name table out of range";
      return false;
    }
    for (uint32_t i = 0; i < shnum; i++) out.sections[i].name = c.str(st.offset, st.size, name_idx[i]);
  }
  for (uint32_t i = 0; i < shnum; i++) {
    const ElfSection &s = out.sections[i];
    if (s.type != 2) continue;  // SHT_SYMTAB
    uint32_t link = c.u32(shoff + static_cast<uint64_t>(i) * shentsize + 24);
    if (link >= shnum || !c.in_range(s.offset, s.size) ||
        !c.in_range(out.sections[link].offset, out.sections[link].size)) {
      error = "symbol table out of range";
      return false;
    }
    const ElfSection &strs = out.sections[link];
    // Symbols take 16 bytes each; a partial one at the end is ignored, so 40 bytes yield two.
    for (uint64_t off = s.offset; off + 16 <= static_cast<uint64_t>(s.offset) + s.size; off += 16) {
      ElfSymbol sym;
      sym.name = c.str(strs.offset, strs.size, c.u32(off));
      sym.value = c.u32(off + 4);
      sym.size = c.u32(off + 8);
      sym.info = c.u8(off + 12);
      sym.shndx = c.u16(off + 14);
      out.symbols.push_back(sym);
    }
    // Only the first symbol table is read.
    break;
  }
  if (c.bad()) {
    error = "truncated or malformed ELF file";
    return false;
  }
  return true;
}

bool read_elf(const std::string &path, ElfFile &out, std::string &error) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
    // Tested after each append, so the buffer passes 256 MiB by at most one read before giving up.
    if (bytes.size() > (256u << 20)) {
      std::fclose(f);
      error = path + ": file too large";
      return false;
    }
  }
  std::fclose(f);
  if (!parse_elf(std::move(bytes), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace armdis
