// Target vectors: the list, lookup by name, environment and triplet, and the
// default slot routines that vectors share.
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <type_traits>

#include "oxl/internal.h"
#include "oxl/targets.h"

namespace {

template <typename F> struct refuse;
template <typename R, typename... A> struct refuse<R (*)(A...)> {
  static R fn(A...) {
    oxl_set_error(oxl_error_invalid_operation);
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (std::is_pointer_v<R>) return nullptr;
    else if constexpr (std::is_same_v<R, bool>) return false;
    else return R(-1);
  }
};

} // namespace

void _oxl_target_fill_refusing(oxl_target *t) {
#define OXL_SLOT(ret, name, args) t->name = refuse<decltype(t->name)>::fn;
#include "oxl/target-slots.def"
#undef OXL_SLOT
  for (int f = 0; f < oxl_type_end; f++) {
    t->check_format[f] = _oxl_dummy_target;
    t->set_format[f] = oxl_false;
    t->write_contents[f] = oxl_false;
  }
  t->core_file_failing_command = _oxl_nocore_core_file_failing_command;
  t->core_file_failing_signal = _oxl_nocore_core_file_failing_signal;
  t->core_file_matches_executable_p = _oxl_nocore_core_file_matches_executable_p;
  t->core_file_pid = _oxl_nocore_core_file_pid;
  t->get_section_contents_in_window = _oxl_generic_get_section_contents_in_window;
  t->init_private_section_data = _oxl_generic_init_private_section_data;
  t->find_line = _oxl_generic_find_line;
  t->is_group_section = oxl_generic_is_group_section;
  t->discard_group = oxl_generic_discard_group;
  t->make_debug_symbol = refuse<decltype(t->make_debug_symbol)>::fn;
}

void _oxl_target_set_swaps(oxl_target *t, bool big_data, bool big_header) {
  if (big_data) {
    t->getx64 = oxl_getb64, t->getx_signed_64 = oxl_getb_signed_64, t->putx64 = oxl_putb64;
    t->getx32 = oxl_getb32, t->getx_signed_32 = oxl_getb_signed_32, t->putx32 = oxl_putb32;
    t->getx16 = oxl_getb16, t->getx_signed_16 = oxl_getb_signed_16, t->putx16 = oxl_putb16;
  } else {
    t->getx64 = oxl_getl64, t->getx_signed_64 = oxl_getl_signed_64, t->putx64 = oxl_putl64;
    t->getx32 = oxl_getl32, t->getx_signed_32 = oxl_getl_signed_32, t->putx32 = oxl_putl32;
    t->getx16 = oxl_getl16, t->getx_signed_16 = oxl_getl_signed_16, t->putx16 = oxl_putl16;
  }
  if (big_header) {
    t->h_getx64 = oxl_getb64, t->h_getx_signed_64 = oxl_getb_signed_64, t->h_putx64 = oxl_putb64;
    t->h_getx32 = oxl_getb32, t->h_getx_signed_32 = oxl_getb_signed_32, t->h_putx32 = oxl_putb32;
    t->h_getx16 = oxl_getb16, t->h_getx_signed_16 = oxl_getb_signed_16, t->h_putx16 = oxl_putb16;
  } else {
    t->h_getx64 = oxl_getl64, t->h_getx_signed_64 = oxl_getl_signed_64, t->h_putx64 = oxl_putl64;
    t->h_getx32 = oxl_getl32, t->h_getx_signed_32 = oxl_getl_signed_32, t->h_putx32 = oxl_putl32;
    t->h_getx16 = oxl_getl16, t->h_getx_signed_16 = oxl_getl_signed_16, t->h_putx16 = oxl_putl16;
  }
}

// ------------------------------------------------------------ shared routines

bool oxl_true(oxl *) { return true; }
bool oxl_false(oxl *) {
  oxl_set_error(oxl_error_invalid_operation);
  return false;
}
void oxl_void(oxl *) {}
const oxl_target *_oxl_dummy_target(oxl *) {
  oxl_set_error(oxl_error_wrong_format);
  return nullptr;
}
long _oxl_norelocs_get_reloc_upper_bound(oxl *, oxl_section *) { return sizeof(oxl_reloc_entry *); }
long _oxl_norelocs_canonicalize_reloc(oxl *, oxl_section *, oxl_reloc_entry **relptr, oxl_symbol **) {
  *relptr = nullptr;
  return 0;
}
char *_oxl_nocore_core_file_failing_command(oxl *) {
  oxl_set_error(oxl_error_invalid_operation);
  return nullptr;
}
int _oxl_nocore_core_file_failing_signal(oxl *) {
  oxl_set_error(oxl_error_invalid_operation);
  return 0;
}
int _oxl_nocore_core_file_pid(oxl *) {
  oxl_set_error(oxl_error_invalid_operation);
  return 0;
}
bool _oxl_nocore_core_file_matches_executable_p(oxl *, oxl *) {
  oxl_set_error(oxl_error_invalid_operation);
  return false;
}
bool oxl_generic_is_local_label_name(oxl *abfd, const char *name) {
  char locals_prefix = abfd->target->symbol_leading_char == '_' ? 'L' : '.';
  return name[0] == locals_prefix;
}
bool _oxl_generic_find_line(oxl *, oxl_symbol **, oxl_symbol *, const char **, unsigned int *) { return false; }
bool _oxl_generic_init_private_section_data(oxl *, oxl_section *, oxl *, oxl_section *, oxl_link_info *) {
  return true;
}
bool _oxl_generic_get_section_contents_in_window(oxl *, oxl_section *, oxl_window *, file_ptr, oxl_size_type) {
  _oxl_abort(__FILE__, __LINE__, "_oxl_generic_get_section_contents_in_window");
}
bool oxl_generic_is_group_section(oxl *, const oxl_section *) { return false; }
bool oxl_generic_discard_group(oxl *, oxl_section *) { return true; }

// ------------------------------------------------------------ the list

const oxl_target *const oxl_target_vector[] = {
    &oxl_elf32_littlearm_vec, &oxl_elf32_bigarm_vec, &oxl_elf32_little_generic_vec, &oxl_elf32_big_generic_vec,
    &oxl_srec_vec,            &oxl_symbolsrec_vec,   &oxl_verilog_vec,              &oxl_tekhex_vec,
    &oxl_binary_vec,          &oxl_ihex_vec,         nullptr,
};

const oxl_target *oxl_default_vector[] = {&oxl_elf32_littlearm_vec, nullptr};

const size_t _oxl_target_vector_entries = sizeof(oxl_target_vector) / sizeof(oxl_target_vector[0]);

namespace {

struct target_map {
  const char *triplet;
  const oxl_target *vector;
};

// Shell patterns of configuration triplets; an entry without a vector takes
// the vector of the next entry that has one.
const target_map oxl_target_match[] = {
    {"armeb-*-netbsdelf*", &oxl_elf32_bigarm_vec},
    {"arm-*-netbsdelf*", &oxl_elf32_littlearm_vec},
    {"arm-*-nto*", nullptr},
    {"nto*arm*", &oxl_elf32_littlearm_vec},
    {"arm-*-rtems*", &oxl_elf32_littlearm_vec},
    {"armeb-*-elf", nullptr},
    {"arm*b-*-linux-*", &oxl_elf32_bigarm_vec},
    {"arm-*-kaos*", nullptr},
    {"strongarm-*-kaos*", &oxl_elf32_littlearm_vec},
    {"arm-*-elf", nullptr},
    {"arm-*-freebsd*", nullptr},
    {"arm*-*-linux-*", nullptr},
    {"arm*-*-conix*", nullptr},
    {"arm*-*-uclinux*", nullptr},
    {"arm-*-kfreebsd*-zuk", nullptr},
    {"arm*-*-eabi*", &oxl_elf32_littlearm_vec},
    {"arm9e-*-elf", &oxl_elf32_littlearm_vec},
    {"thumb-*-elf", &oxl_elf32_littlearm_vec},
    {"strongarm-*-elf", &oxl_elf32_littlearm_vec},
    {"xscale-*-elf", &oxl_elf32_littlearm_vec},
    {nullptr, nullptr},
};

const oxl_target *find_target(const char *name) {
  for (const oxl_target *const *target = oxl_target_vector; *target; target++)
    if (strcmp(name, (*target)->name) == 0) return *target;
  for (const target_map *m = oxl_target_match; m->triplet; m++)
    if (fnmatch(m->triplet, name, 0) == 0) {
      while (!m->vector && m[1].triplet) ++m;
      return m->vector;
    }
  oxl_set_error(oxl_error_invalid_target);
  return nullptr;
}

const oxl_target *default_vector() { return oxl_default_vector[0] ? oxl_default_vector[0] : oxl_target_vector[0]; }

} // namespace

const oxl_target *oxl_find_target(const char *target_name, oxl *abfd) {
  const char *targname = target_name ? target_name : getenv("ZUKTARGET");
  if (!targname || strcmp(targname, "default") == 0) {
    const oxl_target *t = default_vector();
    if (abfd) {
      abfd->target = t;
      abfd->bits |= OXL_TARGET_DEFAULTED;
    }
    return t;
  }
  if (abfd) abfd->bits &= ~OXL_TARGET_DEFAULTED;
  const oxl_target *target = find_target(targname);
  if (!target) return nullptr;
  if (abfd) abfd->target = target;
  return target;
}

bool oxl_set_default_target(const char *name) {
  if (oxl_default_vector[0] && strcmp(name, oxl_default_vector[0]->name) == 0) return true;
  const oxl_target *target = find_target(name);
  if (!target) return false;
  oxl_default_vector[0] = target;
  return true;
}

const char **oxl_target_list() {
  size_t vec_length = _oxl_target_vector_entries;
  const char **name_list = static_cast<const char **>(oxl_malloc(vec_length * sizeof(char *)));
  if (!name_list) return nullptr;
  const char **name_ptr = name_list;
  for (const oxl_target *const *target = oxl_target_vector; *target; target++)
    if (target == &oxl_target_vector[0] || *target != oxl_target_vector[0]) *name_ptr++ = (*target)->name;
  *name_ptr = nullptr;
  return name_list;
}

const oxl_target *oxl_search_for_target(bool (*search_func)(const oxl_target *, void *), void *data) {
  for (const oxl_target *const *target = oxl_target_vector; *target; target++)
    if (search_func(*target, data)) return *target;
  return nullptr;
}

namespace {

// Whether the text occurs in the printable name at its start or right
// after a ':', and ends it.
bool arch_matches(const char *text, const char *printable) {
  size_t tl = strlen(text), pl = strlen(printable);
  if (tl > pl) return false;
  const char *tail = printable + pl - tl;
  if (strcmp(tail, text) != 0) return false;
  return tail == printable || tail[-1] == ':';
}

const char *find_arch(const char **arches, const char *text) {
  for (const char **a = arches; *a; a++)
    if (arch_matches(text, *a)) return *a;
  return nullptr;
}

} // namespace

const oxl_target *oxl_get_target_info(const char *target_name, oxl *abfd, bool *is_bigendian, int *underscoring,
                                      const char **def_target_arch) {
  if (is_bigendian) *is_bigendian = false;
  if (underscoring) *underscoring = -1;
  if (def_target_arch) *def_target_arch = nullptr;
  const oxl_target *target_vec = oxl_find_target(target_name, abfd);
  if (!target_vec) return nullptr;
  if (is_bigendian) *is_bigendian = target_vec->byteorder == OXL_ENDIAN_BIG;
  if (underscoring) *underscoring = target_vec->symbol_leading_char;
  if (def_target_arch) {
    const char **arches = oxl_arch_list();
    if (!arches) return target_vec;
    const char *tname = target_vec->name;
    const char *hyp = strchr(tname, '-');
    const char *found = nullptr;
    if (!hyp) {
      found = find_arch(arches, tname);
    } else {
      const char *rest = hyp + 1;
      found = find_arch(arches, rest);
      if (!found) {
        char new_tname[50];
        strncpy(new_tname, rest, sizeof(new_tname) - 1);
        new_tname[sizeof(new_tname) - 1] = 0;
        char *cut;
        while (!found && (cut = strrchr(new_tname, '-')) != nullptr) {
          *cut = 0;
          found = find_arch(arches, new_tname);
        }
      }
    }
    *def_target_arch = found;
    free(arches);
  }
  return target_vec;
}
