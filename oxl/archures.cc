// Architecture descriptors, their lookup and the ARM machines.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "oxl/cursor.h"
#include "oxl/internal.h"

namespace {

bool arm_scan(const oxl_arch_info *info, const char *string);
const oxl_arch_info *arm_compatible(const oxl_arch_info *a, const oxl_arch_info *b);

// Processor names and the machines they stand for.
struct processor {
  unsigned long mach;
  const char *name;
};
const processor processors[] = {
    {1, "arm2"},          {2, "arm250"},        {2, "arm3"},     {3, "arm6"},      {3, "arm60"},
    {3, "arm600"},        {3, "arm610"},        {3, "arm7"},     {3, "arm710"},    {3, "arm7500"},
    {3, "arm7d"},         {3, "arm7di"},        {4, "arm7dm"},   {4, "arm7dmi"},   {6, "arm7tdmi"},
    {5, "arm8"},          {5, "arm810"},        {5, "arm9"},     {5, "arm920"},    {6, "arm920t"},
    {6, "arm9tdmi"},      {5, "sa1"},           {5, "strongarm"}, {5, "strongarm110"}, {5, "strongarm1100"},
    {10, "xscale"},       {11, "ep9312"},       {12, "iwmmxt"},  {13, "iwmmxt2"},
};

bool arm_scan(const oxl_arch_info *info, const char *string) {
  if (strcasecmp(string, info->printable_name) == 0) return true;
  for (size_t i = sizeof(processors) / sizeof(processors[0]); i-- > 0;)
    if (strcasecmp(string, processors[i].name) == 0) return info->mach == processors[i].mach;
  if (strcasecmp(string, "arm") == 0) return info->the_default;
  return false;
}

const oxl_arch_info *arm_compatible(const oxl_arch_info *a, const oxl_arch_info *b) {
  if (a->arch != b->arch) return nullptr;
  if (a->mach == b->mach) return a;
  if (a->the_default) return b;
  if (b->the_default) return a;
  return a->mach < b->mach ? b : a;
}

// Machine names as written in ".note.zuk.arm.ident" notes.
struct note_arch {
  unsigned int mach;
  const char *name;
};
const note_arch architectures[] = {
    {1, "armv2"},  {2, "armv2a"},  {3, "armv3"},   {4, "armv3M"}, {5, "armv4"},   {6, "armv4t"},  {7, "armv5"},
    {8, "armv5t"}, {9, "armv5te"}, {10, "XScale"}, {11, "ep9312"}, {12, "iWMMXt"}, {13, "iWMMXt2"},
};
constexpr size_t n_architectures = sizeof(architectures) / sizeof(architectures[0]);

const char note_name[] = "arch: ";

// A note in the buffer: header, then the name padded to 4, then the
// description.  The description pointer and its declared size come back.
bool arm_check_note(oxl *abfd, const uint8_t *buffer, size_t buffer_size, const char *expected_name,
                    const char **description, size_t *description_size) {
  oxl_cursor c(buffer, buffer_size, abfd->target->byteorder == OXL_ENDIAN_BIG);
  uint32_t namesz = c.u32(), descsz = c.u32();
  c.skip(4);
  if (c.failed() || uint64_t(namesz) + descsz > c.remaining()) return false;
  oxl_cursor name = c.sub(namesz);
  if (expected_name) {
    if (namesz != ((strlen(expected_name) + 1 + 3) & ~size_t(3))) return false;
    if (name.cstr() != expected_name) return false;
  } else if (namesz != 0) {
    return false;
  }
  size_t desc_at = 12 + ((size_t(namesz) + 3) & ~size_t(3));
  if (desc_at > buffer_size) return false;
  if (description) *description = reinterpret_cast<const char *>(buffer + desc_at);
  if (description_size) *description_size = descsz;
  return true;
}

// Reads a note section whole into a NUL-terminated heap buffer.
uint8_t *read_note_section(oxl *abfd, oxl_section *arm_arch_section, size_t *size) {
  *size = arm_arch_section->size;
  uint8_t *buffer = nullptr;
  if (!oxl_malloc_and_get_section(abfd, arm_arch_section, &buffer)) return nullptr;
  uint8_t *terminated = static_cast<uint8_t *>(oxl_realloc_or_free(buffer, *size + 1));
  if (terminated) terminated[*size] = 0;
  return terminated;
}

} // namespace

const oxl_arch_info oxl_default_arch_struct = {32,    32, 8, oxl_arch_unknown, 0, "unknown", "unknown", 2, true,
                                               oxl_default_compatible, oxl_default_scan, nullptr};

// The ARM chain: the family default, then the machines in number order.
extern const oxl_arch_info oxl_arm_machines[13];
#define ARM_ENTRY(mach, name, dflt, next) {32, 32, 8, oxl_arch_arm, mach, "arm", name, 4, dflt, arm_compatible, arm_scan, next}
const oxl_arch_info oxl_arm_arch = ARM_ENTRY(0, "arm", true, &oxl_arm_machines[0]);
const oxl_arch_info oxl_arm_machines[13] = {
    ARM_ENTRY(1, "armv2", false, &oxl_arm_machines[1]),    ARM_ENTRY(2, "armv2a", false, &oxl_arm_machines[2]),
    ARM_ENTRY(3, "armv3", false, &oxl_arm_machines[3]),    ARM_ENTRY(4, "armv3m", false, &oxl_arm_machines[4]),
    ARM_ENTRY(5, "armv4", false, &oxl_arm_machines[5]),    ARM_ENTRY(6, "armv4t", false, &oxl_arm_machines[6]),
    ARM_ENTRY(7, "armv5", false, &oxl_arm_machines[7]),    ARM_ENTRY(8, "armv5t", false, &oxl_arm_machines[8]),
    ARM_ENTRY(9, "armv5te", false, &oxl_arm_machines[9]),  ARM_ENTRY(10, "xscale", false, &oxl_arm_machines[10]),
    ARM_ENTRY(11, "ep9312", false, &oxl_arm_machines[11]), ARM_ENTRY(12, "iwmmxt", false, &oxl_arm_machines[12]),
    ARM_ENTRY(13, "iwmmxt2", false, nullptr),
};
#undef ARM_ENTRY

const oxl_arch_info *const oxl_archures_list[] = {&oxl_arm_arch, nullptr};

namespace {
const oxl_arch_info *list_head(size_t i) { return oxl_archures_list[i]; }
} // namespace

const oxl_arch_info *oxl_get_arch_info(const oxl *abfd) { return abfd->arch_info; }
void oxl_set_arch_info(oxl *abfd, const oxl_arch_info *arg) { abfd->arch_info = arg; }
int oxl_get_arch(const oxl *abfd) { return abfd->arch_info->arch; }
unsigned long oxl_get_mach(const oxl *abfd) { return abfd->arch_info->mach; }
unsigned int oxl_arch_bits_per_byte(const oxl *abfd) { return abfd->arch_info->bits_per_byte; }
unsigned int oxl_arch_bits_per_address(const oxl *abfd) { return abfd->arch_info->bits_per_address; }
const char *oxl_printable_name(const oxl *abfd) { return abfd->arch_info->printable_name; }

const oxl_arch_info *oxl_lookup_arch(int arch, unsigned long machine) {
  for (size_t i = 0; list_head(i); i++)
    for (const oxl_arch_info *ap = list_head(i); ap; ap = ap->next)
      if (ap->arch == arch && (ap->mach == machine || (machine == 0 && ap->the_default))) return ap;
  return nullptr;
}

const char *oxl_printable_arch_mach(int arch, unsigned long machine) {
  const oxl_arch_info *ap = oxl_lookup_arch(arch, machine);
  return ap ? ap->printable_name : "UNKNOWN!";
}

unsigned int oxl_arch_mach_octets_per_byte(int arch, unsigned long mach) {
  const oxl_arch_info *ap = oxl_lookup_arch(arch, mach);
  return ap ? ap->bits_per_byte / 8 : 1;
}

unsigned int oxl_octets_per_byte(const oxl *abfd) {
  return oxl_arch_mach_octets_per_byte(oxl_get_arch(abfd), oxl_get_mach(abfd));
}

const oxl_arch_info *oxl_scan_arch(const char *string) {
  for (size_t i = 0; list_head(i); i++)
    for (const oxl_arch_info *ap = list_head(i); ap; ap = ap->next)
      if (ap->scan(ap, string)) return ap;
  return nullptr;
}

const char **oxl_arch_list() {
  size_t vec_length = 0;
  for (size_t i = 0; list_head(i); i++)
    for (const oxl_arch_info *ap = list_head(i); ap; ap = ap->next) vec_length++;
  const char **name_list = static_cast<const char **>(oxl_malloc((vec_length + 1) * sizeof(char *)));
  if (!name_list) return nullptr;
  const char **name_ptr = name_list;
  for (size_t i = 0; list_head(i); i++)
    for (const oxl_arch_info *ap = list_head(i); ap; ap = ap->next) *name_ptr++ = ap->printable_name;
  *name_ptr = nullptr;
  return name_list;
}

bool oxl_default_set_arch_mach(oxl *abfd, int arch, unsigned long mach) {
  abfd->arch_info = oxl_lookup_arch(arch, mach);
  if (abfd->arch_info) return true;
  abfd->arch_info = &oxl_default_arch_struct;
  oxl_set_error(oxl_error_bad_value);
  return false;
}

bool oxl_set_arch_mach(oxl *abfd, int arch, unsigned long mach) { return abfd->target->set_arch_mach(abfd, arch, mach); }

const oxl_arch_info *oxl_arch_get_compatible(const oxl *abfd, const oxl *bbfd, bool accept_unknowns) {
  const oxl *ubfd = nullptr;
  if (abfd->arch_info->arch == oxl_arch_unknown) ubfd = abfd;
  else if (bbfd->arch_info->arch == oxl_arch_unknown) ubfd = bbfd;
  if (ubfd) {
    if (accept_unknowns || strcmp(ubfd->target->name, "binary") == 0) return ubfd->arch_info;
    return nullptr;
  }
  return abfd->arch_info->compatible(abfd->arch_info, bbfd->arch_info);
}

const oxl_arch_info *oxl_default_compatible(const oxl_arch_info *a, const oxl_arch_info *b) {
  if (a->arch != b->arch) return nullptr;
  if (a->bits_per_word != b->bits_per_word) return nullptr;
  if (a->mach > b->mach) return a;
  if (b->mach > a->mach) return b;
  return a;
}

bool oxl_default_scan(const oxl_arch_info *info, const char *string) {
  if (strcasecmp(string, info->printable_name) == 0) return true;
  if (strcasecmp(string, info->arch_name) == 0 && info->the_default) return true;
  const char *printable_name_colon = strchr(info->printable_name, ':');
  if (printable_name_colon) {
    size_t strlen_arch_name = printable_name_colon - info->printable_name;
    if (strncasecmp(string, info->printable_name, strlen_arch_name) == 0) {
      if (string[strlen_arch_name] == ':') {
        if (strcasecmp(string + strlen_arch_name + 1, printable_name_colon + 1) == 0) return true;
      } else if (strcasecmp(string + strlen_arch_name, printable_name_colon + 1) == 0) {
        return true;
      }
    }
  } else {
    size_t strlen_arch_name = strlen(info->arch_name);
    if (strncasecmp(string, info->arch_name, strlen_arch_name) == 0) {
      const char *rest = string + strlen_arch_name;
      if (*rest == ':') rest++;
      if (strcasecmp(rest, info->printable_name) == 0) return true;
    }
  }
  const char *ptr_src = info->arch_name;
  const char *ptr_tst = string;
  while (*ptr_src && *ptr_tst && *ptr_src == *ptr_tst) {
    ptr_src++;
    ptr_tst++;
  }
  if (*ptr_tst == ':') ptr_tst++;
  if (*ptr_tst == 0) return info->the_default;
  // A processor number of another family: none of them is unknown or ARM.
  return false;
}

bool oxl_is_arm_special_symbol_name(const char *name, int type) {
  if (!name || name[0] != '$') return false;
  if (name[1] == 'a' || name[1] == 't' || name[1] == 'd') type &= OXL_ARM_SPECIAL_SYM_TYPE_MAP;
  else if (name[1] == 'm' || name[1] == 'f' || name[1] == 'p') type &= OXL_ARM_SPECIAL_SYM_TYPE_TAG;
  else if (name[1] >= 'a' && name[1] <= 'z') type &= OXL_ARM_SPECIAL_SYM_TYPE_OTHER;
  else return false;
  return type != 0 && (name[2] == 0 || name[2] == '.');
}

unsigned int oxl_arm_get_mach_from_notes(oxl *abfd, const char *note_section) {
  oxl_section *arm_arch_section = oxl_get_section_by_name(abfd, note_section);
  // A note section that takes no file space (a damaged header can make
  // one NOBITS) has nothing to read, however large it says it is.
  if (!arm_arch_section || arm_arch_section->size == 0 || !(arm_arch_section->flags & SEC_HAS_CONTENTS))
    return oxl_mach_arm_unknown;
  size_t buffer_size;
  uint8_t *buffer = read_note_section(abfd, arm_arch_section, &buffer_size);
  if (!buffer) return oxl_mach_arm_unknown;
  unsigned int mach = oxl_mach_arm_unknown;
  const char *arch_string;
  size_t desc_size;
  if (arm_check_note(abfd, buffer, buffer_size, note_name, &arch_string, &desc_size)) {
    // The description must end inside the section.
    size_t at = arch_string - reinterpret_cast<const char *>(buffer);
    if (memchr(arch_string, 0, buffer_size + 1 - at))
      for (size_t i = n_architectures; i-- > 0;)
        if (strcmp(arch_string, architectures[i].name) == 0) {
          mach = architectures[i].mach;
          break;
        }
  }
  free(buffer);
  return mach;
}

bool oxl_arm_update_notes(oxl *abfd, const char *note_section) {
  oxl_section *arm_arch_section = oxl_get_section_by_name(abfd, note_section);
  if (!arm_arch_section) return true;
  if (arm_arch_section->size == 0) return false;
  size_t buffer_size;
  uint8_t *buffer = read_note_section(abfd, arm_arch_section, &buffer_size);
  if (!buffer) return false;
  const char *arch_string;
  size_t desc_size;
  bool ok = false;
  if (arm_check_note(abfd, buffer, buffer_size, note_name, &arch_string, &desc_size)) {
    unsigned long mach = oxl_get_mach(abfd);
    const char *expected = "unknown";
    for (size_t i = 0; i < n_architectures; i++)
      if (architectures[i].mach == mach) expected = architectures[i].name;
    size_t at = arch_string - reinterpret_cast<const char *>(buffer);
    if (strncmp(arch_string, expected, buffer_size - at) == 0 && strlen(expected) < desc_size) {
      ok = true;
    } else if (strlen(expected) + 1 <= desc_size) {
      char *desc = reinterpret_cast<char *>(buffer) + at;
      memset(desc, 0, desc_size);
      memcpy(desc, expected, strlen(expected));
      if (oxl_set_section_contents(abfd, arm_arch_section, buffer, 0, oxl_size_type(buffer_size))) {
        ok = true;
      } else {
        (*_oxl_error_handler)(_("warning: unable to update contents of %s section in %s"), note_section,
                              abfd->filename);
      }
    }
  }
  free(buffer);
  return ok;
}

bool oxl_arm_merge_machines(oxl *ibfd, oxl *obfd) {
  unsigned long in = oxl_get_mach(ibfd);
  unsigned long out = oxl_get_mach(obfd);
  if (out == oxl_mach_arm_unknown) {
    oxl_set_arch_mach(obfd, oxl_arch_arm, in);
    return true;
  }
  if (in == oxl_mach_arm_unknown) {
    oxl_set_arch_mach(obfd, oxl_arch_arm, oxl_mach_arm_unknown);
    return true;
  }
  if (out == in) return true;
  auto is_xscale_like = [](unsigned long m) {
    return m == oxl_mach_arm_XScale || m == oxl_mach_arm_iWMMXt || m == oxl_mach_arm_iWMMXt2;
  };
  if (in == oxl_mach_arm_ep9312 && is_xscale_like(out)) {
    (*_oxl_error_handler)(_("error: %B is compiled for the EP9312, whereas %B is compiled for XScale"), ibfd, obfd);
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  if (out == oxl_mach_arm_ep9312 && is_xscale_like(in)) {
    (*_oxl_error_handler)(_("error: %B is compiled for the EP9312, whereas %B is compiled for XScale"), obfd, ibfd);
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  if (in > out) oxl_set_arch_mach(obfd, oxl_arch_arm, in);
  return true;
}
