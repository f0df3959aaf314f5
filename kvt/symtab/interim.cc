// INTERIM: see interim.h.
#include "kvt/symtab/interim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kvt/symtab/symfile.h"


int matching_obj_sections(obj_section *obj_first, obj_section *obj_second) {
  return obj_first == obj_second ||
         obj_first->the_oxl_section == obj_second->the_oxl_section;
}

namespace kvtsym {
int symtab_interim_overlay_debugging(void) { return 0; }
obj_section *find_pc_mapped_section(CORE_ADDR) { return nullptr; }
obj_section *find_pc_overlay(CORE_ADDR) { return nullptr; }
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *) { return pc; }
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *) { return pc; }
int pc_in_unmapped_range(CORE_ADDR, obj_section *) { return 0; }
int section_is_overlay(obj_section *) { return 0; }
int section_is_mapped(obj_section *) { return 0; }
} // namespace kvtsym

int dwarf2_has_info(objfile *) { return 0; }
int dwarf2_initialize_objfile(objfile *) { return 0; }

int symtab_interim_openp(const char *filename, std::string *found) {
  int fd = open(filename, O_RDONLY);
  if (fd >= 0 || strchr(filename, '/') != nullptr) {
    *found = filename;
    return fd;
  }
  const char *path = getenv("PATH");
  for (const char *p = path != nullptr ? path : ""; *p != '\0';) {
    const char *colon = strchr(p, ':');
    std::string dir(p, colon != nullptr ? static_cast<size_t>(colon - p) : strlen(p));
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + filename;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      fd = open(full.c_str(), O_RDONLY);
      if (fd >= 0) {
        *found = full;
        return fd;
      }
    }
    if (colon == nullptr)
      break;
    p = colon + 1;
  }
  *found = filename;
  errno = ENOENT;
  return -1;
}

int symtab_interim_find_source(const char *filename, const char *dirname, std::string *found) {
  std::string candidates[2];
  int n = 0;
  if (dirname != nullptr && filename[0] != '/')
    candidates[n++] = std::string(dirname) + "/" + filename;
  candidates[n++] = filename;
  for (int i = 0; i < n; i++) {
    int fd = open(candidates[i].c_str(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      char *full = realpath(candidates[i].c_str(), nullptr);
      *found = full != nullptr ? full : candidates[i];
      free(full);
      return 1;
    }
  }
  return 0;
}
