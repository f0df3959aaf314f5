// INTERIM: see interim.h.
#include "kvt/symtab/interim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kvt/symtab/symfile.h"


void symbol_set_names(minimal_symbol *msym, const char *linkagename, int len, int copy_name,
                      objfile *objfile) {
  if (!copy_name && linkagename[len] == '\0') {
    msym->name = linkagename;
    return;
  }
  msym->name = kvtsym::obsavestring(linkagename, len, objfile->objfile_obstack);
}

int matching_obj_sections(obj_section *obj_first, obj_section *obj_second) {
  return obj_first == obj_second ||
         obj_first->the_oxl_section == obj_second->the_oxl_section;
}

int symtab_interim_has_full_symbols(objfile *) { return 0; }
void symtab_interim_set_cp_abi_default(const char *) {}
int symtab_interim_overlay_debugging(void) { return 0; }

static int psym_has_symbols(objfile *) { return 0; }
static void psym_expand_all_symtabs(objfile *) {}
const quick_symbol_functions psym_functions = {psym_has_symbols, psym_expand_all_symtabs};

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
