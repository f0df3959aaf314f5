// A small ELF32 reader behind the loader's object-file view, used until the
// object-file library takes its place.  The file is read once; headers are
// decoded at open through one checked cursor and contents are handed out on
// request.
#include "sim/common/objfile.h"

#include "sim/common/cursor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

struct sim_objfile {
  std::string filename;
  std::vector<unsigned char> data;
  bool big_endian = false;
  bool checked = false;
  std::vector<sim_section_info> sections;
  std::vector<uint32_t> offsets;
  uint32_t entry = 0;
  unsigned long mach = 0;
};

namespace {

constexpr const char *kNotRecognized = "File format not recognized";
constexpr const char *kTruncated = "File truncated";

enum { SHT_NULL = 0, SHT_NOBITS = 8, SHF_ALLOC = 2, PT_LOAD = 1, EM_ARM = 40 };

// Machine names of the "arch: " note, numbered from 1.
const char *const note_machines[] = {"armv2", "armv2a", "armv3", "armv3M", "armv4", "armv4t", "armv5",
                                     "armv5t", "armv5te", "XScale", "ep9312", "iWMMXt", "iWMMXt2"};

unsigned long MachFromNote(std::span<const unsigned char> sec, bool big) {
  SimCursor c(sec, big);
  uint32_t namesz = c.u32(), descsz = c.u32();
  c.u32();
  const std::string_view want = "arch: ";
  if (!c.ok() || namesz != ((want.size() + 1 + 3) & ~3u))
    return 0;
  auto name = c.bytes(namesz);
  auto desc = c.bytes(descsz);
  if (!c.ok() || std::memcmp(name.data(), want.data(), want.size()) != 0 || name[want.size()] != 0)
    return 0;
  size_t len = 0;
  while (len < desc.size() && desc[len] != 0)
    len++;
  if (len == desc.size())
    return 0;
  std::string_view d(reinterpret_cast<const char *>(desc.data()), len);
  for (size_t i = std::size(note_machines); i-- > 0;)
    if (d == note_machines[i])
      return i + 1;
  return 0;
}

bool Parse(sim_objfile *f, std::string *error) {
  const auto &d = f->data;
  if (d.size() < 52 || std::memcmp(d.data(), "\177ELF", 4) != 0 || d[4] != 1 || (d[5] != 1 && d[5] != 2) ||
      d[6] != 1) {
    *error = kNotRecognized;
    return false;
  }
  f->big_endian = d[5] == 2;
  SimCursor c(d, f->big_endian);
  c.seek(16);
  c.u16(); // e_type
  const uint16_t machine = c.u16();
  c.u32(); // e_version
  f->entry = c.u32();
  const uint32_t phoff = c.u32(), shoff = c.u32(), flags = c.u32();
  c.u16(); // e_ehsize
  const uint16_t phentsize = c.u16(), phnum = c.u16(), shentsize = c.u16();
  uint32_t shnum = c.u16(), shstrndx = c.u16();
  if (shoff != 0 && shentsize < 40) {
    *error = kNotRecognized;
    return false;
  }
  struct Shdr {
    uint32_t name, type, flags, addr, offset, size, link;
  };
  auto read_shdr = [&](uint32_t i) {
    c.seek(static_cast<uint64_t>(shoff) + static_cast<uint64_t>(i) * shentsize);
    Shdr h;
    h.name = c.u32();
    h.type = c.u32();
    h.flags = c.u32();
    h.addr = c.u32();
    h.offset = c.u32();
    h.size = c.u32();
    h.link = c.u32();
    return h;
  };
  if (shoff != 0 && (shnum == 0 || shstrndx == 0xFFFF)) {
    Shdr first = read_shdr(0);
    if (shnum == 0)
      shnum = first.size;
    if (shstrndx == 0xFFFF)
      shstrndx = first.link;
  }
  if (shoff == 0)
    shnum = 0;
  // Each header takes shentsize bytes of the file, which bounds the count.
  if (shnum > 0 && (static_cast<uint64_t>(shnum) * shentsize > d.size())) {
    *error = kTruncated;
    return false;
  }
  std::vector<Shdr> hdrs;
  hdrs.reserve(shnum);
  for (uint32_t i = 0; i < shnum; i++)
    hdrs.push_back(read_shdr(i));
  if (!c.ok()) {
    *error = kTruncated;
    return false;
  }
  std::span<const unsigned char> strtab;
  if (shstrndx < shnum && hdrs[shstrndx].type != SHT_NOBITS) {
    SimCursor sc(d, f->big_endian);
    sc.seek(hdrs[shstrndx].offset);
    strtab = sc.bytes(hdrs[shstrndx].size);
  }
  struct Phdr {
    uint32_t offset, vaddr, paddr, filesz, memsz;
  };
  std::vector<Phdr> loads;
  if (phoff != 0 && phentsize >= 32 && static_cast<uint64_t>(phnum) * phentsize <= d.size()) {
    for (uint32_t i = 0; i < phnum; i++) {
      c.seek(static_cast<uint64_t>(phoff) + static_cast<uint64_t>(i) * phentsize);
      uint32_t type = c.u32();
      Phdr p;
      p.offset = c.u32();
      p.vaddr = c.u32();
      p.paddr = c.u32();
      p.filesz = c.u32();
      p.memsz = c.u32();
      if (c.ok() && type == PT_LOAD)
        loads.push_back(p);
    }
  }
  for (uint32_t i = 1; i < shnum; i++) {
    const Shdr &h = hdrs[i];
    if (h.type == SHT_NULL)
      continue;
    sim_section_info s;
    if (!strtab.empty() && h.name < strtab.size()) {
      SimCursor nc(strtab, false);
      nc.seek(h.name);
      s.name = std::string(nc.cstr());
    }
    s.flags = 0;
    if (h.flags & SHF_ALLOC) {
      s.flags |= SIM_SEC_ALLOC;
      if (h.type != SHT_NOBITS)
        s.flags |= SIM_SEC_LOAD;
    }
    s.size = h.size;
    s.vma = s.lma = h.addr;
    if (h.type != SHT_NOBITS && static_cast<uint64_t>(h.offset) + h.size > d.size()) {
      *error = kTruncated;
      return false;
    }
    for (const Phdr &p : loads) {
      if (h.type != SHT_NOBITS && h.offset >= p.offset && h.offset - p.offset < p.filesz &&
          h.addr - p.vaddr < p.memsz) {
        s.lma = h.addr + (p.paddr - p.vaddr);
        break;
      }
    }
    f->sections.push_back(std::move(s));
    f->offsets.push_back(h.type == SHT_NOBITS ? UINT32_MAX : h.offset);
  }
  if (machine == EM_ARM) {
    for (size_t i = 0; i < f->sections.size(); i++) {
      if (f->sections[i].name == ".note.zuk.arm.ident" && f->offsets[i] != UINT32_MAX) {
        SimCursor nc(d, f->big_endian);
        nc.seek(f->offsets[i]);
        f->mach = MachFromNote(nc.bytes(f->sections[i].size), f->big_endian);
        break;
      }
    }
    if (f->mach == 0 && (flags & 0x800))
      f->mach = 11;
  }
  return true;
}

} // namespace

sim_objfile *sim_obj_openr(const char *path, std::string *error) {
  FILE *fp = std::fopen(path, "rb");
  if (fp == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  auto *f = new sim_objfile;
  f->filename = path;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
    f->data.insert(f->data.end(), buf, buf + n);
  bool failed = std::ferror(fp);
  std::fclose(fp);
  if (failed) {
    *error = std::strerror(EIO);
    delete f;
    return nullptr;
  }
  return f;
}

bool sim_obj_check_format(sim_objfile *f, std::string *error) {
  if (f->checked)
    return true;
  f->sections.clear();
  f->offsets.clear();
  if (!Parse(f, error)) {
    f->sections.clear();
    f->offsets.clear();
    return false;
  }
  f->checked = true;
  return true;
}

void sim_obj_close(sim_objfile *f) { delete f; }
void sim_obj_cache_close(sim_objfile *) {}
const char *sim_obj_filename(const sim_objfile *f) { return f->filename.c_str(); }
size_t sim_obj_section_count(const sim_objfile *f) { return f->sections.size(); }
const sim_section_info &sim_obj_section(const sim_objfile *f, size_t i) { return f->sections[i]; }

bool sim_obj_section_contents(sim_objfile *f, size_t i, void *buffer, uint32_t offset, uint32_t count) {
  if (i >= f->sections.size() || f->offsets[i] == UINT32_MAX)
    return false;
  SimCursor c(f->data, f->big_endian);
  c.seek(static_cast<uint64_t>(f->offsets[i]) + offset);
  if (static_cast<uint64_t>(offset) + count > f->sections[i].size)
    return false;
  auto bytes = c.bytes(count);
  if (!c.ok())
    return false;
  if (count != 0)
    std::memcpy(buffer, bytes.data(), count);
  return true;
}

uint32_t sim_obj_start_address(const sim_objfile *f) { return f->entry; }
unsigned long sim_obj_mach(const sim_objfile *f) { return f->mach; }
int sim_obj_byte_order(const sim_objfile *f) {
  return f->checked ? (f->big_endian ? SIM_OBJ_BIG : SIM_OBJ_LITTLE) : SIM_OBJ_UNKNOWN;
}
bool sim_obj_is_coff(const sim_objfile *) { return false; }
