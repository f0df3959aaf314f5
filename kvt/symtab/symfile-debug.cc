// Separate debug files named by a program's ".zuk_debuglink" section: the
// file name and the CRC-32 of the debug file's contents.  A candidate is
// accepted only when it is another regular file with that CRC.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/format.h"
#include "kvt/main.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "libmerrow/filenames.h"
#include "oxl/cursor.h"
#include "oxl/oxl.h"

namespace {

// The link's name and CRC.  The name is taken only as a plain file name in
// the candidate directories: one holding "/" or naming "." or ".." would
// let a debugged file open any path of the host.
bool read_debuglink(objfile *objfile, std::string *name, uint32_t *crc) {
  oxl *abfd = objfile->obfd;
  oxl_section *sect = oxl_get_section_by_name(abfd, ".zuk_debuglink");
  if (sect == nullptr)
    return false;
  std::vector<uint8_t> contents(sect->size);
  if (sect->size == 0 || !oxl_get_section_contents(abfd, sect, contents.data(), 0, sect->size)) {
    complaint(&symfile_complaints, _("cannot read the debug link of `%s'"), objfile->name);
    return false;
  }
  const void *nul = memchr(contents.data(), 0, contents.size());
  if (nul == nullptr) {
    complaint(&symfile_complaints, _("the debug link of `%s' has no terminated file name"),
              objfile->name);
    return false;
  }
  size_t len = static_cast<size_t>(static_cast<const uint8_t *>(nul) - contents.data());
  name->assign(reinterpret_cast<const char *>(contents.data()), len);
  if (name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") {
    complaint(&symfile_complaints, _("the debug link of `%s' names no plain file: \"%s\""),
              objfile->name, name->c_str());
    return false;
  }
  bool big = abfd->target != nullptr && abfd->target->byteorder == OXL_ENDIAN_BIG;
  oxl_cursor c(contents.data(), contents.size(), big);
  c.seek((len + 4) & ~size_t(3));
  *crc = c.u32();
  if (c.failed()) {
    complaint(&symfile_complaints, _("the debug link of `%s' ends before its CRC"),
              objfile->name);
    return false;
  }
  return true;
}

} // namespace

int separate_debug_file_exists(const char *name, unsigned long crc, objfile *parent_objfile) {
  if (strcmp(name, parent_objfile->name) == 0)
    return 0;
  // Only regular files: reading a FIFO or a device for its CRC would hang.
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  struct stat parent_st;
  if (stat(parent_objfile->name, &parent_st) == 0 && st.st_dev == parent_st.st_dev &&
      st.st_ino == parent_st.st_ino && st.st_ino != 0)
    return 0;
  FILE *f = fopen(name, "rb");
  if (f == nullptr)
    return 0;
  unsigned long file_crc = 0;
  std::vector<unsigned char> buffer(8 * 1024);
  size_t count;
  while ((count = fread(buffer.data(), 1, buffer.size(), f)) > 0)
    file_crc = zuk_debuglink_crc32(file_crc, buffer.data(), count);
  fclose(f);
  if (crc == file_crc)
    return 1;
  warning(_("the debug information found in \"%s\" does not match \"%s\" (CRC mismatch).\n"), name,
          parent_objfile->name);
  return 0;
}

char *find_separate_debug_file_by_debuglink(objfile *objfile) {
  std::string basename;
  uint32_t crc;
  if (!read_debuglink(objfile, &basename, &crc))
    return nullptr;
  std::string dir = objfile->name;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  char *canon = dir.empty() ? nullptr : lrealpath(dir.c_str());
  std::string canon_dir = canon != nullptr ? canon : "";
  bool have_canon = canon != nullptr;
  free(canon);

  std::vector<std::string> candidates{dir + basename, dir + ".debug/" + basename};
  const char *sysroot = kvt_sysroot != nullptr ? kvt_sysroot : "";
  size_t sysroot_len = strlen(sysroot);
  const char *p = debug_file_directory != nullptr ? debug_file_directory : "";
  for (;;) {
    while (*p == ':')
      p++;
    const char *end = strchr(p, ':');
    std::string d = end != nullptr ? std::string(p, end) : std::string(p);
    candidates.push_back(d + "/" + dir + basename);
    if (have_canon && canon_dir.compare(0, sysroot_len, sysroot) == 0 &&
        canon_dir.size() > sysroot_len && canon_dir[sysroot_len] == '/')
      candidates.push_back(d + canon_dir.substr(sysroot_len) + "/" + basename);
    if (end == nullptr)
      break;
    p = end + 1;
  }
  for (const std::string &candidate : candidates)
    if (separate_debug_file_exists(candidate.c_str(), crc, objfile))
      return xstrdup(candidate.c_str());
  return nullptr;
}
