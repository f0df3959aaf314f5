// The OS ABI names, sniffers and per-OS-ABI handlers, the generic ELF
// sniffer with its note reader, and the "set osabi" setting.
#include "kvt/arch/osabi.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "oxl/cursor.h"
#include "oxl/elf.h"

namespace {

// Indexed by enum kvt_osabi, with one name for each row of osabi.def and "<invalid>" in the slot
// after the last. Row order is therefore enum order.
const char *const kvt_osabi_names[] = {
#define KVT_OSABI(symbol, name) name,
#include "kvt/arch/osabi.def"
#undef KVT_OSABI
    "<invalid>"};
// Catches a name table and enum that differ in length, which would shift or overrun the lookups by
// index.
static_assert(sizeof(kvt_osabi_names) / sizeof(kvt_osabi_names[0]) == KVT_OSABI_INVALID + 1);

// A sniffer guesses the OS ABI from an object file. It is asked only about files of its flavour
// and, unless arch is oxl_arch_unknown, of its architecture.
struct kvt_osabi_sniffer {
  kvt_osabi_sniffer *next;
  int arch;
  int flavour;
  kvt_osabi_sniffer_ftype *sniffer;
};
kvt_osabi_sniffer *kvt_osabi_sniffer_list;

// A handler fills in a record for one OS ABI on one architecture entry. The pair (arch_info,
// osabi) is the key and may be registered once.
struct kvt_osabi_handler {
  kvt_osabi_handler *next;
  const struct oxl_arch_info *arch_info;
  enum kvt_osabi osabi;
  kvt_osabi_init_ftype *init_osabi;
};
kvt_osabi_handler *kvt_osabi_handler_list;

// "auto", "default", "none", then the OS ABIs that have a handler.
const char set_osabi_auto[] = "auto";
const char set_osabi_default[] = "default";
const char set_osabi_none[] = "none";
// Sized for the worst case: three fixed words, KVT_OSABI_INVALID - 1 OS ABIs (the unknown one is
// refused at registration) and the closing null make KVT_OSABI_INVALID + 3.
const char *kvt_osabi_available_names[KVT_OSABI_INVALID + 3] = {set_osabi_auto, set_osabi_default,
                                                                 set_osabi_none, nullptr};

enum { osabi_auto, osabi_default, osabi_user };
int user_osabi_state;
// Read only while user_osabi_state is osabi_user, so a value left from an earlier choice does no
// harm in the auto state.
enum kvt_osabi user_selected_osabi;
const char *set_osabi_string;

} // namespace

// The unsigned comparison folds both ends of the range check into one: a negative value turns into
// a huge number and gets "<invalid>" instead of indexing before the table.
const char *kvtarch_osabi_name(enum kvt_osabi osabi) {
  if (static_cast<unsigned>(osabi) < static_cast<unsigned>(KVT_OSABI_INVALID))
    return kvt_osabi_names[osabi];
  return kvt_osabi_names[KVT_OSABI_INVALID];
}

// Needs an exact, case-sensitive match. The loop stops before the "<invalid>" slot, so that text
// gives KVT_OSABI_UNKNOWN like any other unmatched string.
enum kvt_osabi osabi_from_tdesc_string(const char *text) {
  for (int i = 0; i < KVT_OSABI_INVALID; i++)
    if (strcmp(text, kvt_osabi_names[i]) == 0)
      return static_cast<enum kvt_osabi>(i);
  return KVT_OSABI_UNKNOWN;
}

void kvtarch_register_osabi_sniffer(int arch, int flavour, kvt_osabi_sniffer_ftype *sniffer) {
  kvt_osabi_sniffer *s = static_cast<kvt_osabi_sniffer *>(xmalloc(sizeof(kvt_osabi_sniffer)));
  s->arch = arch;
  s->flavour = flavour;
  s->sniffer = sniffer;
  // Pushed on the front, so the sniffer registered last is asked first.
  s->next = kvt_osabi_sniffer_list;
  kvt_osabi_sniffer_list = s;
}

void kvtarch_register_osabi(int arch, unsigned long machine, enum kvt_osabi osabi,
                            kvt_osabi_init_ftype *init_osabi) {
  const struct oxl_arch_info *arch_info = oxl_lookup_arch(arch, machine);
  // Tested before arch_info is asserted, so this message prints the architecture from the raw
  // numbers and not from a pointer that may be null.
  if (osabi == KVT_OSABI_UNKNOWN) {
    internal_error(__FILE__, __LINE__,
                   _("kvtarch_register_osabi: An attempt to register a handler for OS ABI \"%s\" "
                     "for architecture %s was made.  The handler will not be registered"),
                   kvtarch_osabi_name(osabi), oxl_printable_arch_mach(arch, machine));
    return;
  }
  kvt_assert(arch_info);
  // The walk does two jobs: it looks for a duplicate key and leaves handler_p at the final null
  // link (the list head if the list is empty), where the new node is hung. Handlers thus stay in
  // registration order, which kvtarch_init_osabi depends on when several fit.
  kvt_osabi_handler **handler_p = &kvt_osabi_handler_list;
  for (; *handler_p != nullptr; handler_p = &(*handler_p)->next)
    if ((*handler_p)->arch_info == arch_info && (*handler_p)->osabi == osabi)
      internal_error(__FILE__, __LINE__,
                     _("kvtarch_register_osabi: A handler for OS ABI \"%s\" has already been "
                       "registered for architecture %s"),
                     kvtarch_osabi_name(osabi), arch_info->printable_name);
  kvt_osabi_handler *h = static_cast<kvt_osabi_handler *>(xmalloc(sizeof(kvt_osabi_handler)));
  h->next = nullptr;
  h->arch_info = arch_info;
  h->osabi = osabi;
  h->init_osabi = init_osabi;
  *handler_p = h;

  const char *name = kvtarch_osabi_name(osabi);
  const char **name_ptr = kvt_osabi_available_names;
  // Comparing pointers is enough because every OS ABI name comes from kvt_osabi_names. An OS ABI
  // registered for a second architecture finds its name here and returns, so it is listed once.
  for (; *name_ptr != nullptr; name_ptr++)
    if (*name_ptr == name)
      return;
  *name_ptr++ = name;
  *name_ptr = nullptr;
}

// The user's choice wins outright, even with no file. Otherwise every fitting sniffer is asked,
// not just the first, so that conflicting answers are noticed.
enum kvt_osabi kvtarch_lookup_osabi(oxl *abfd) {
  if (user_osabi_state == osabi_user)
    return user_selected_osabi;
  if (abfd == nullptr)
    return KVT_OSABI_UNKNOWN;

  enum kvt_osabi match = KVT_OSABI_UNKNOWN;
  bool match_specific = false;
  for (kvt_osabi_sniffer *sniffer = kvt_osabi_sniffer_list; sniffer != nullptr;
       sniffer = sniffer->next) {
    if ((sniffer->arch != oxl_arch_unknown && sniffer->arch != oxl_get_arch(abfd)) ||
        sniffer->flavour != abfd->target->flavour)
      continue;
    enum kvt_osabi osabi = sniffer->sniffer(abfd);
    // KVT_OSABI_UNKNOWN is a valid answer meaning "not mine" and falls through both branches.
    if (osabi < KVT_OSABI_UNKNOWN || osabi >= KVT_OSABI_INVALID) {
      internal_error(__FILE__, __LINE__,
                     _("kvtarch_lookup_osabi: invalid OS ABI (%d) from sniffer for "
                       "architecture %s flavour %d"),
                     static_cast<int>(osabi), oxl_printable_arch_mach(oxl_get_arch(abfd), 0),
                     static_cast<int>(abfd->target->flavour));
    } else if (osabi != KVT_OSABI_UNKNOWN) {
      bool specific = sniffer->arch != oxl_arch_unknown;
      if (match != KVT_OSABI_UNKNOWN) {
        // Two answers of equal rank are an error even if they name the same OS ABI. With unequal
        // ranks the architecture-specific one wins in either order: a specific answer replaces a
        // generic match, and a generic answer after a specific match is dropped.
        if (specific == match_specific)
          internal_error(__FILE__, __LINE__,
                         _("kvtarch_lookup_osabi: multiple %sspecific OS ABI match for "
                           "architecture %s flavour %d: first match \"%s\", second match \"%s\""),
                         match_specific ? "" : "non-",
                         oxl_printable_arch_mach(oxl_get_arch(abfd), 0),
                         static_cast<int>(abfd->target->flavour), kvtarch_osabi_name(match),
                         kvtarch_osabi_name(osabi));
        else if (specific) {
          match_specific = true;
          match = osabi;
        }
      } else {
        match_specific = specific;
        match = osabi;
      }
    }
  }
  return match;
}

namespace {

// Whether the family entry of the key can run code made for HANDLER.
bool can_run_code_for(const struct oxl_arch_info *a, const struct oxl_arch_info *b) {
  // The identity test comes first and settles the plain case. Otherwise compatible must pick a
  // itself; if it picks b, the handler is for a machine that a does not cover.
  return a == b || a->compatible(a, b) == a;
}

} // namespace

// Runs the first handler in registration order that has the key's OS ABI and a machine the key's
// entry can run. An unknown OS ABI leaves the record untouched without a warning; a known one with
// no fitting handler warns and also leaves it untouched.
void kvtarch_init_osabi(kvtarch_info info, kvtarch *arch) {
  if (info.osabi == KVT_OSABI_UNKNOWN)
    return;
  for (kvt_osabi_handler *handler = kvt_osabi_handler_list; handler != nullptr;
       handler = handler->next) {
    if (handler->osabi != info.osabi)
      continue;
    if (can_run_code_for(info.oxl_arch_info, handler->arch_info)) {
      handler->init_osabi(info, arch);
      return;
    }
  }
  warning(_("A handler for the OS ABI \"%s\" is not built into this configuration\n"
            "of KVT.  Attempting to continue with the default %s settings.\n"),
          kvtarch_osabi_name(info.osabi), info.oxl_arch_info->printable_name);
}

// ---- The generic ELF sniffer ----

namespace {

// Upper limit on the bytes read from a note section, and on the padded name and descriptor that
// check_note accepts.
constexpr size_t MAX_NOTESZ = 128;

// A note NAME with descriptor size DESCSZ and type TYPE at the start of the
// NOTE bytes (SIZE of them, all read from the section).
bool check_note(oxl *abfd, const unsigned char *note, size_t size, const char *name,
                unsigned long descsz, unsigned long type) {
  size_t namelen = strlen(name) + 1;
  // Name and descriptor are each padded to 4 bytes. "NetBSD" with its null is 7, padded to 8, and
  // a 4-byte descriptor stays 4, so notesz is 12 and the section must supply 24 bytes with the
  // 12-byte header.
  size_t notesz = ((namelen + 3) & ~size_t(3)) + ((descsz + 3) & ~size_t(3));
  kvt_assert(notesz <= MAX_NOTESZ);
  // Must precede the memcmp below, which reads the name straight from the buffer without the
  // cursor's bounds check.
  if (12 + notesz > size)
    return false;
  oxl_cursor c(note, size, abfd->target->byteorder == OXL_ENDIAN_BIG);
  // The header words lie in this order in the note, and the declarators are evaluated left to
  // right, so they must not be reordered.
  uint32_t namesz = c.u32(), desc = c.u32(), ntype = c.u32();
  if (c.failed() || namesz != namelen)
    return false;
  if (memcmp(note + 12, name, namelen) != 0)
    return false;
  return desc == descsz && ntype == type;
}

} // namespace

// Callback for oxl_map_over_sections, with obj pointing to the caller's OS ABI. It writes there
// only on a match, so the caller's starting value survives otherwise, and a later matching section
// overrides an earlier one.
void generic_elf_osabi_sniff_abi_tag_sections(oxl *abfd, oxl_section *sect, void *obj) {
  enum kvt_osabi *osabi = static_cast<enum kvt_osabi *>(obj);
  const char *name = sect->name;
  if (name == nullptr)
    return;
  bool abi_tag = strcmp(name, ".note.ABI-tag") == 0;
  bool netbsd = strcmp(name, ".note.netbsd.ident") == 0;
  bool openbsd = strcmp(name, ".note.openbsd.ident") == 0;
  // The section name alone decides here; the contents are not read.
  if (strcmp(name, ".note.netbsdcore.procinfo") == 0) {
    *osabi = KVT_OSABI_NETBSD_ELF;
    return;
  }
  if (!abi_tag && !netbsd && !openbsd)
    return;

  // Only the first bytes can hold the notes looked for; a short section
  // gives fewer, and every note is checked against what was read.
  unsigned char note[MAX_NOTESZ];
  size_t size = sect->size < sizeof(note) ? sect->size : sizeof(note);
  if (!oxl_get_section_contents(abfd, sect, note, 0, size))
    return;

  if (abi_tag) {
    if (check_note(abfd, note, size, "ZUK", 16, 1)) {
      // The descriptor starts at 16: a 12-byte header plus "ZUK" and its null. check_note has
      // already required 32 bytes, so size - 16 cannot wrap. The first descriptor word is the OS
      // number.
      oxl_cursor c(note + 16, size - 16, abfd->target->byteorder == OXL_ENDIAN_BIG);
      uint32_t abi_tag_os = c.u32();
      switch (abi_tag_os) {
      case 0:
        *osabi = KVT_OSABI_LINUX;
        break;
      case 1:
        *osabi = KVT_OSABI_BRENN;
        break;
      case 2:
        *osabi = KVT_OSABI_SOLARIS;
        break;
      case 3:
        *osabi = KVT_OSABI_FREEBSD_ELF;
        break;
      case 4:
        *osabi = KVT_OSABI_NETBSD_ELF;
        break;
      default:
        // A number from a file: it matches nothing.
        warning(_("generic_elf_osabi_sniff_abi_tag_sections: unknown OS number %d"),
                static_cast<int>(abi_tag_os));
      }
      return;
    }
    // FreeBSD uses the same section name with its own note name and a 4-byte descriptor, so it is
    // tried once the first form fails.
    if (check_note(abfd, note, size, "FreeBSD", 4, 1))
      *osabi = KVT_OSABI_FREEBSD_ELF;
    return;
  }
  if (netbsd && check_note(abfd, note, size, "NetBSD", 4, 1)) {
    *osabi = KVT_OSABI_NETBSD_ELF;
    return;
  }
  if (openbsd && check_note(abfd, note, size, "OpenBSD", 4, 1))
    *osabi = KVT_OSABI_OPENBSD_ELF;
}

// The header's OS ABI byte decides when it names a system. Notes are searched only when it is
// ELFOSABI_NONE or HP-UX; a value not listed leaves the result unknown.
enum kvt_osabi generic_elf_osabi_sniffer(oxl *abfd) {
  enum kvt_osabi osabi = KVT_OSABI_UNKNOWN;
  const unsigned char *ident = elf_elfheader(abfd)->e_ident;
  switch (ident[EI_OSABI]) {
  case ELFOSABI_NONE:
    oxl_map_over_sections(abfd, generic_elf_osabi_sniff_abi_tag_sections, &osabi);
    break;
  case 1: // HP-UX
    // Set before the search as a fallback, which a recognised note replaces.
    osabi = KVT_OSABI_HPUX_ELF;
    oxl_map_over_sections(abfd, generic_elf_osabi_sniff_abi_tag_sections, &osabi);
    break;
  case 2: // NetBSD
    osabi = KVT_OSABI_NETBSD_ELF;
    break;
  case 3: // Linux
    osabi = KVT_OSABI_LINUX;
    break;
  case 4: // Hurd
    osabi = KVT_OSABI_BRENN;
    break;
  case 6: // Solaris
    osabi = KVT_OSABI_SOLARIS;
    break;
  case 9: // FreeBSD
    osabi = KVT_OSABI_FREEBSD_ELF;
    break;
  }
  // Older FreeBSD files carry the name as text in the identification bytes. The 8 bytes compared,
  // null included, are ident[8] to ident[15], the end of the 16-byte array.
  if (osabi == KVT_OSABI_UNKNOWN && memcmp(&ident[8], "FreeBSD", sizeof("FreeBSD")) == 0)
    osabi = KVT_OSABI_FREEBSD_ELF;
  return osabi;
}

// ---- "set osabi" ----

namespace {

void set_osabi(char *, int, cmd_list_element *) {
  if (strcmp(set_osabi_string, "auto") == 0)
    user_osabi_state = osabi_auto;
  else if (strcmp(set_osabi_string, "default") == 0 || strcmp(set_osabi_string, "none") == 0) {
    // Both words count as a user choice of the unknown OS ABI, so kvtarch_lookup_osabi returns it
    // without sniffing and kvtarch_init_osabi installs nothing.
    user_selected_osabi = KVT_OSABI_UNKNOWN;
    user_osabi_state = osabi_user;
  } else {
    int i;
    for (i = 1; i < KVT_OSABI_INVALID; i++)
      if (strcmp(set_osabi_string, kvt_osabi_names[i]) == 0) {
        user_selected_osabi = static_cast<enum kvt_osabi>(i);
        user_osabi_state = osabi_user;
        break;
      }
    // The loop ends with i at KVT_OSABI_INVALID only if no name matched, since a match breaks out
    // earlier.
    if (i == KVT_OSABI_INVALID)
      internal_error(__FILE__, __LINE__, _("Invalid OS ABI \"%s\" passed to command handler."),
                     set_osabi_string);
  }
  // An empty key asks for a fresh selection. The user state is stored beforehand so that a lookup
  // during the update sees the new setting.
  kvtarch_info info;
  kvtarch_info_init(&info);
  if (!kvtarch_update_p(info))
    internal_error(__FILE__, __LINE__, _("Updating OS ABI failed."));
}

// In the auto state the name shown is the one held by the current architecture's record; otherwise
// it is the stored choice, so "default" and "none" show the name of the unknown OS ABI.
void show_osabi(ui_file *file, int, cmd_list_element *, const char *) {
  if (user_osabi_state == osabi_auto)
    fprintf_filtered(file, _("The current OS ABI is \"auto\" (currently \"%s\").\n"),
                     kvtarch_osabi_name(kvtarch_osabi(get_current_arch())));
  else
    fprintf_filtered(file, _("The current OS ABI is \"%s\".\n"),
                     kvtarch_osabi_name(user_selected_osabi));
}

} // namespace

void _initialize_kvt_osabi(void) {
  if (strcmp(kvt_osabi_names[KVT_OSABI_INVALID], "<invalid>") != 0)
    internal_error(__FILE__, __LINE__, _("_initialize_kvt_osabi: kvt_osabi_names[] is inconsistent"));
  // Registered for oxl_arch_unknown, which makes it generic: an architecture's own ELF sniffer can
  // override its answer without causing a conflict.
  kvtarch_register_osabi_sniffer(oxl_arch_unknown, oxl_target_elf_flavour,
                                 generic_elf_osabi_sniffer);
  add_setshow_enum_cmd("osabi", class_support, kvt_osabi_available_names, &set_osabi_string,
                       _("Set OS ABI of target."), _("Show OS ABI of target."), nullptr, set_osabi,
                       show_osabi, &setlist, &showlist);
  user_osabi_state = osabi_auto;
}
