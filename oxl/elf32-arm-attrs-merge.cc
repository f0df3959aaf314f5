// Merging one ARM input's build attributes and header flags into a link
// output: whether the two can be combined, and what the output records.
#include <algorithm>
#include <cstring>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

namespace {

// Folds the EABI build attributes and ELF header flags of one ARM input after another into the
// link output, and refuses inputs whose ABI choices cannot be mixed. The first input seeds the
// output's attributes and flags; later ones are checked against what has built up there, so the
// output itself holds the running result. Attributes go first, with a merge rule for each group of
// tags, and header flags are reached only if that did not fail. Conflicts go to the error handler
// and make the result false, while some mismatches only warn.
bool is_arm_elf(oxl *abfd) {
  return abfd->target->flavour == oxl_target_elf_flavour && abfd->format_data &&
         elf_tdata(abfd)->target_id == ARM_ELF_DATA;
}

// The result points into the file's own table, so a write through it changes that file. The file
// must already be known as ARM ELF, because its ELF data is read here without a test.
obj_attribute *proc_attrs(oxl *abfd) { return elf_tdata(abfd)->known_attributes[OBJ_ATTR_PROC]; }

// Architecture combinations for the higher value 8 to 14, by the lower.
const int comb[7][15] = {
    {8, 8, 8, 8, 8, 8, 8, 10, 8, -1, -1, -1, -1, -1, -1},
    {9, 9, 9, 9, 9, 9, 9, 7, 10, 9, -1, -1, -1, -1, -1},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, -1, -1, -1, -1},
    {-1, -1, 9, 9, 9, 9, 9, 7, 10, 9, 10, 11, -1, -1, -1},
    {-1, -1, 9, 9, 9, 9, 9, 7, 10, 9, 10, 12, 12, -1, -1},
    {-1, -1, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, -1},
    {-1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
};

// Indexed by the Tag_CPU_arch value, 0 to 12. The merge can also produce 13, which has no name
// here, so the reader tests the index against the array size first.
const char *const arch_names[] = {"Pre v4",    "ARM v4",  "ARM v4T", "ARM v5T", "ARM v5TE",
                                  "ARM v5TEJ", "ARM v6",  "ARM v6KZ", "ARM v6T2", "ARM v6K",
                                  "ARM v7",    "ARM v6-M", "ARM v6S-M"};

// Writes the mark that get_secondary_compatible_arch reads back: the tag byte, one value byte and
// a zero. An existing string is overwritten in place, so it must have room for three bytes. For
// v6-M the bytes are Tag_CPU_arch, 11, 0. An arch of -1 drops the mark, and a failed allocation
// leaves the output without one.
void set_secondary_compatible_arch(oxl *abfd, int arch) {
  obj_attribute *attr = &proc_attrs(abfd)[Tag_also_compatible_with];
  if (arch != -1) {
    if (!attr->s) attr->s = static_cast<char *>(oxl_alloc(abfd, 3));
    if (!attr->s) return;
    attr->s[0] = Tag_CPU_arch;
    attr->s[1] = char(arch);
    attr->s[2] = '\0';
  } else {
    attr->s = nullptr;
  }
}

// Returns the lowest architecture that can run code of both sides, or -1 after reporting an error.
// The secondary value of the output is passed by pointer because it is an input to the combination
// and may be replaced by it; the caller stores it back into the attribute.
int tag_cpu_arch_combine(oxl *ibfd, int oldtag, int *secondary_compat_out, int newtag, int secondary_compat) {
  if (oldtag > MAX_TAG_CPU_ARCH || newtag > MAX_TAG_CPU_ARCH) {
    (*_oxl_error_handler)(_("error: %B: Unknown CPU architecture"), ibfd);
    return -1;
  }
  // ARM v4T together with v6-M has no single tag value of its own; it is spelled as one of the two
  // with the other as secondary mark. Either spelling is folded into one pseudo value here so that
  // the table can treat the pair as an ordinary architecture.
  if ((oldtag == TAG_CPU_ARCH_V6_M && *secondary_compat_out == TAG_CPU_ARCH_V4T) ||
      (oldtag == TAG_CPU_ARCH_V4T && *secondary_compat_out == TAG_CPU_ARCH_V6_M))
    oldtag = TAG_CPU_ARCH_V4T_PLUS_V6_M;
  if ((newtag == TAG_CPU_ARCH_V6_M && secondary_compat == TAG_CPU_ARCH_V4T) ||
      (newtag == TAG_CPU_ARCH_V4T && secondary_compat == TAG_CPU_ARCH_V6_M))
    newtag = TAG_CPU_ARCH_V4T_PLUS_V6_M;
  int tagh = oldtag > newtag ? oldtag : newtag;
  int tagl = oldtag > newtag ? newtag : oldtag;
  // Up to v6KZ each architecture contains the ones below it, so the higher one wins: 2 (v4T) with
  // 3 (v5T) gives 3. The secondary mark is left as it was on this path.
  if (tagh <= TAG_CPU_ARCH_V6KZ) return tagh;
  // The row is the higher tag less v6T2's 8, the column the lower tag. For v6K (9) with v6T2 (8)
  // this reads comb[1][8], which is 10: neither contains the other, and v7 is the first to contain
  // both. An entry of -1 means no architecture runs both, as for v6-M (11) with pre-v4 (0).
  int result = comb[tagh - TAG_CPU_ARCH_V6T2][tagl];
  // The pseudo value must not reach the output, so it is unfolded into v4T with v6-M as the
  // secondary mark. Other results cover both sides by themselves, and an old mark is cleared.
  if (result == TAG_CPU_ARCH_V4T_PLUS_V6_M) {
    result = TAG_CPU_ARCH_V4T;
    *secondary_compat_out = TAG_CPU_ARCH_V6_M;
  } else {
    *secondary_compat_out = -1;
  }
  if (result == -1) {
    (*_oxl_error_handler)(_("error: %B: Conflicting CPU architectures %d/%d"), ibfd, oldtag, newtag);
    return -1;
  }
  return result;
}

// The rank of a value in the "0, 2, 1" order.
int rank_021(unsigned int v) { return v == 0 ? 0 : v == 2 ? 1 : 2; }

// Used for the enum size warning only. Values from 4 up come from the input file unchecked, so
// they must not index the table.
const char *aeabi_enum_name(unsigned int v) {
  static const char *const names[] = {"", "variable-size", "32-bit", ""};
  return v < 4 ? names[v] : "<unknown>";
}

// Returns false on a conflict, but most conflicts only clear the result and let the loop go on, so
// that one run reports as many of them as it can. The output may then be partly merged.
bool merge_attributes(oxl *ibfd, oxl *obfd) {
  obj_attribute *in_attr = proc_attrs(ibfd);
  obj_attribute *out_attr = proc_attrs(obfd);
  // Slot 0 of the output's table holds no real attribute and serves as the mark that an input has
  // been copied. The first input is taken whole, with nothing to compare it against.
  if (!out_attr[0].i) {
    _oxl_elf_copy_obj_attributes(ibfd, obfd);
    out_attr[0].i = 1;
    if (out_attr[Tag_MPextension_use_legacy].i != 0) {
      if (out_attr[Tag_MPextension_use].i != 0 &&
          out_attr[Tag_MPextension_use_legacy].i != out_attr[Tag_MPextension_use].i) {
        (*_oxl_error_handler)(_("Error: %B has both the current and legacy Tag_MPextension_use attributes"), ibfd);
        return false;
      }
      // The legacy tag's value moves to the current tag and the old slot is emptied, so later
      // merges have to look at one output slot only. If both are present they must agree, as the
      // test above makes sure.
      out_attr[Tag_MPextension_use] = out_attr[Tag_MPextension_use_legacy];
      out_attr[Tag_MPextension_use_legacy].type = 0;
      out_attr[Tag_MPextension_use_legacy].i = 0;
    }
    return true;
  }

  bool result = true;
  // This must come before the loop, which raises Tag_ABI_FP_number_model in the output. A number
  // model of 0 means no floating point is used, so that side's argument convention carries no
  // weight: the output's is replaced and the input's ignored. Only when both sides use floating
  // point does a difference end the merge, before the other attributes are touched.
  if (in_attr[Tag_ABI_VFP_args].i != out_attr[Tag_ABI_VFP_args].i) {
    if (out_attr[Tag_ABI_FP_number_model].i == 0) {
      out_attr[Tag_ABI_VFP_args].i = in_attr[Tag_ABI_VFP_args].i;
    } else if (in_attr[Tag_ABI_FP_number_model].i != 0) {
      if (in_attr[Tag_ABI_VFP_args].i)
        (*_oxl_error_handler)(_("error: %B uses VFP register arguments, %B does not"), ibfd, obfd);
      else (*_oxl_error_handler)(_("error: %B uses VFP register arguments, %B does not"), obfd, ibfd);
      return false;
    }
  }

  static const unsigned char vfp_versions[7][2] = {{0, 0}, {1, 16}, {2, 16}, {3, 32}, {3, 16}, {4, 32}, {4, 16}};
  // Tags are visited in rising order, and some cases lean on it: Tag_ABI_PCS_R9_use is merged
  // before Tag_ABI_PCS_RW_data looks at the output's R9 value.
  for (int i = 2; i < NUM_KNOWN_OBJ_ATTRIBUTES; i++) {
    switch (i) {
    // These tags have no rule of their own. The two CPU names and the secondary mark are settled
    // with Tag_CPU_arch, the hard FP use with Tag_FP_arch, and the VFP arguments before the loop.
    // The optimization goals stay as the first input gave them.
    case Tag_CPU_raw_name:
    case Tag_CPU_name:
    case Tag_ABI_HardFP_use:
    case Tag_ABI_VFP_args:
    case Tag_ABI_optimization_goals:
    case Tag_ABI_FP_optimization_goals:
    case Tag_compatibility:
    case Tag_nodefaults:
    case Tag_also_compatible_with: break;

    case Tag_CPU_arch: {
      int secondary_compat = get_secondary_compatible_arch(ibfd);
      int secondary_compat_out = get_secondary_compatible_arch(obfd);
      unsigned int before = out_attr[i].i;
      int arch = tag_cpu_arch_combine(ibfd, int(out_attr[i].i), &secondary_compat_out, int(in_attr[i].i),
                                      secondary_compat);
      if (arch == -1) {
        set_secondary_compatible_arch(obfd, -1);
        result = false;
        break;
      }
      out_attr[i].i = unsigned(arch);
      set_secondary_compatible_arch(obfd, secondary_compat_out);
      if (out_attr[i].i != before) {
        // A CPU name is only right for the architecture it came with. If the result is the input's
        // architecture, the input's names are copied; if it is a third one, as v7 from v6K and
        // v6T2, neither side's name fits, both are cleared, and the generic "ARM v7" is filled in
        // below.
        if (out_attr[i].i == in_attr[i].i) {
          out_attr[Tag_CPU_name].s = in_attr[Tag_CPU_name].s ? _oxl_elf_attr_strdup(obfd, in_attr[Tag_CPU_name].s)
                                                              : nullptr;
          out_attr[Tag_CPU_raw_name].s =
              in_attr[Tag_CPU_raw_name].s ? _oxl_elf_attr_strdup(obfd, in_attr[Tag_CPU_raw_name].s) : nullptr;
        } else {
          out_attr[Tag_CPU_name].s = nullptr;
          out_attr[Tag_CPU_raw_name].s = nullptr;
        }
      }
      if (!out_attr[Tag_CPU_name].s && out_attr[i].i < sizeof arch_names / sizeof arch_names[0])
        out_attr[Tag_CPU_name].s = _oxl_elf_attr_strdup(obfd, arch_names[out_attr[i].i]);
      break;
    }

    case Tag_CPU_arch_profile:
      if (out_attr[i].i != in_attr[i].i) {
        // Profile 0 yields to anything, and 'S' stands for either 'A' or 'R', so it yields to the
        // narrower one: 'S' with 'A' gives 'A' in both directions. Other pairs, such as 'A' with
        // 'M', conflict.
        if (out_attr[i].i == 0 || (out_attr[i].i == 'S' && (in_attr[i].i == 'A' || in_attr[i].i == 'R')))
          out_attr[i].i = in_attr[i].i;
        else if (in_attr[i].i == 0 || (in_attr[i].i == 'S' && (out_attr[i].i == 'A' || out_attr[i].i == 'R')))
          ;
        else {
          (*_oxl_error_handler)(_("error: %B: Conflicting architecture profiles %c/%c"), ibfd, int(in_attr[i].i),
                                int(out_attr[i].i));
          result = false;
        }
      }
      break;

    case Tag_ARM_ISA_use:
    case Tag_THUMB_ISA_use:
    case Tag_WMMX_arch:
    case Tag_Advanced_SIMD_arch:
    case Tag_ABI_FP_rounding:
    case Tag_ABI_FP_exceptions:
    case Tag_ABI_FP_user_exceptions:
    case Tag_ABI_FP_number_model:
    case Tag_CPU_unaligned_access:
    case Tag_FP_HP_extension:
    case Tag_MPextension_use:
    case Tag_T2EE_use:
      // For these tags a larger value asks for more, so the output takes the maximum.
      if (in_attr[i].i > out_attr[i].i) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_ABI_PCS_RO_data:
    case Tag_ABI_align_preserved:
      // Here a smaller value is the weaker promise, and the output can only promise what each
      // input keeps.
      if (in_attr[i].i < out_attr[i].i) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_ABI_PCS_GOT_use:
    case Tag_ABI_FP_denormal:
    case Tag_ABI_align_needed:
      // Values 0 to 2 are ranked 0, 2, 1, so input 1 replaces output 2 but input 2 does not
      // replace output 1. Values above 2 are compared as plain numbers and beat the known ones.
      if (in_attr[i].i > 2 && in_attr[i].i > out_attr[i].i) out_attr[i].i = in_attr[i].i;
      else if (in_attr[i].i <= 2 && out_attr[i].i <= 2 && rank_021(in_attr[i].i) > rank_021(out_attr[i].i))
        out_attr[i].i = in_attr[i].i;
      break;

    case Tag_FP_arch: {
      if (out_attr[i].i == 0) {
        if (out_attr[Tag_ABI_HardFP_use].i != 0) oxl_assert(__FILE__, __LINE__);
        out_attr[i].i = in_attr[i].i;
        out_attr[Tag_ABI_HardFP_use].i = in_attr[Tag_ABI_HardFP_use].i;
        break;
      }
      if (in_attr[i].i == 0) {
        if (in_attr[Tag_ABI_HardFP_use].i != 0) oxl_assert(__FILE__, __LINE__);
        break;
      }
      if (in_attr[Tag_ABI_HardFP_use].i != out_attr[Tag_ABI_HardFP_use].i) out_attr[Tag_ABI_HardFP_use].i = 3;
      if (in_attr[i].i > 6 && in_attr[i].i > out_attr[i].i) {
        out_attr[i] = in_attr[i];
        break;
      }
      // Each known value stands for a pair of version and register count, and the output needs the
      // larger of both. Value 3 is (3, 32) and value 6 is (4, 16), which gives (4, 32), found
      // again as value 5.
      unsigned int in_v = in_attr[i].i < 7 ? in_attr[i].i : 0, out_v = out_attr[i].i < 7 ? out_attr[i].i : 0;
      unsigned char ver = std::max(vfp_versions[in_v][0], vfp_versions[out_v][0]);
      unsigned char regs = std::max(vfp_versions[in_v][1], vfp_versions[out_v][1]);
      int newval = 0;
      for (int j = 6; j > 0; j--)
        if (vfp_versions[j][0] == ver && vfp_versions[j][1] == regs) {
          newval = j;
          break;
        }
      out_attr[i].i = unsigned(newval);
      break;
    }

    case Tag_PCS_config:
      if (out_attr[i].i == 0) out_attr[i].i = in_attr[i].i;
      else if (in_attr[i].i != 0 && out_attr[i].i != in_attr[i].i)
        (*_oxl_error_handler)(_("Warning: %B: Conflicting platform configuration"), ibfd);
      break;

    case Tag_ABI_PCS_R9_use:
      // Value 3 means R9 is not used, which agrees with any use on the other side. The output then
      // takes the input's value.
      if (in_attr[i].i != out_attr[i].i && out_attr[i].i != 3 && in_attr[i].i != 3) {
        (*_oxl_error_handler)(_("error: %B: Conflicting use of R9"), ibfd);
        result = false;
      }
      if (out_attr[i].i == 3) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_ABI_PCS_RW_data:
      // SB-relative data needs R9 as the static base, so the merged R9 use must be 1, or 3 for not
      // used otherwise.
      if (in_attr[i].i == 2 && out_attr[Tag_ABI_PCS_R9_use].i != 1 && out_attr[Tag_ABI_PCS_R9_use].i != 3) {
        (*_oxl_error_handler)(_("error: %B: SB relative addressing conflicts with use of R9"), ibfd);
        result = false;
      }
      if (in_attr[i].i < out_attr[i].i) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_ABI_PCS_wchar_t:
      if (out_attr[i].i && in_attr[i].i && out_attr[i].i != in_attr[i].i &&
          !reinterpret_cast<arm_elf_file_data *>(elf_tdata(obfd))->quiet_wchar_size)
        (*_oxl_error_handler)(_("warning: %B uses %u-byte wchar_t yet the output is to use %u-byte wchar_t; use "
                                "of wchar_t values across objects may fail"),
                              ibfd, in_attr[i].i, out_attr[i].i);
      else if (in_attr[i].i && !out_attr[i].i) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_ABI_enum_size:
      if (in_attr[i].i != 0) {
        // A 3 fits with either enum size, so it is replaced by a definite size and never warned
        // about. A real mismatch keeps the output's value and does not fail the link.
        if (out_attr[i].i == 0 || out_attr[i].i == 3) out_attr[i].i = in_attr[i].i;
        else if (in_attr[i].i != 3 && in_attr[i].i != out_attr[i].i &&
                 !reinterpret_cast<arm_elf_file_data *>(elf_tdata(obfd))->quiet_enum_size)
          (*_oxl_error_handler)(_("warning: %B uses %s enums yet the output is to use %s enums; use of enum values "
                                  "across objects may fail"),
                                ibfd, aeabi_enum_name(in_attr[i].i), aeabi_enum_name(out_attr[i].i));
      }
      break;

    case Tag_ABI_WMMX_args:
      if (in_attr[i].i != out_attr[i].i) {
        (*_oxl_error_handler)(_("error: %B uses iWMMXt register arguments, %B does not"), ibfd, obfd);
        result = false;
      }
      break;

    case Tag_ABI_FP_16bit_format:
      if (in_attr[i].i != 0 && out_attr[i].i != 0) {
        if (in_attr[i].i != out_attr[i].i) {
          (*_oxl_error_handler)(_("error: fp16 format mismatch between %B and %B"), ibfd, obfd);
          result = false;
        }
      }
      if (in_attr[i].i != 0) out_attr[i].i = in_attr[i].i;
      break;

    case Tag_DIV_use:
      if (in_attr[i].i == 1) break;
      if (out_attr[i].i != 1 && out_attr[i].i != in_attr[i].i) {
        (*_oxl_error_handler)(_("DIV usage mismatch between %B and %B"), ibfd, obfd);
        result = false;
      }
      out_attr[i].i = in_attr[i].i;
      break;

    case Tag_conformance:
      if (!(in_attr[i].s && out_attr[i].s && strcmp(in_attr[i].s, out_attr[i].s) == 0)) out_attr[i].s = nullptr;
      break;

    case Tag_Virtualization_use:
      if (out_attr[i].i == 0) out_attr[i].i = in_attr[i].i;
      else if (in_attr[i].i != 0 && in_attr[i].i != out_attr[i].i) {
        // Values 1 and 2 are separate features and 3 is both together, so two different values in
        // this range combine to 3. Larger values are unknown and cannot be combined.
        if (in_attr[i].i <= 3 && out_attr[i].i <= 3) out_attr[i].i = 3;
        else {
          (*_oxl_error_handler)(_("error: %B: unable to merge virtualization attributes with %B"), obfd, ibfd);
          result = false;
        }
      }
      break;

    case Tag_MPextension_use_legacy:
      if (in_attr[i].i != 0) {
        if (in_attr[Tag_MPextension_use].i != 0 && in_attr[Tag_MPextension_use].i != in_attr[i].i) {
          (*_oxl_error_handler)(_("%B has has both the current and legacy Tag_MPextension_use attributes"), ibfd);
          result = false;
        }
        // Inputs may still carry the legacy tag, but its value is merged into the current tag's
        // slot, as was done when the output was seeded.
        if (in_attr[i].i > out_attr[Tag_MPextension_use].i) out_attr[Tag_MPextension_use] = in_attr[i];
      }
      break;

    default:
      if (result && !_oxl_elf_merge_unknown_attribute_low(ibfd, obfd, i)) result = false;
      break;
    }
    // A value taken over above may sit in a slot that had no type in the output yet; the input's
    // type is needed with it.
    if (in_attr[i].type && !out_attr[i].type) out_attr[i].type = in_attr[i].type;
  }
  if (!_oxl_elf_merge_object_attributes(ibfd, obfd)) return false;
  if (!_oxl_elf_merge_unknown_attribute_list(ibfd, obfd)) return false;
  return result;
}

} // namespace

int get_secondary_compatible_arch(oxl *abfd) {
  const obj_attribute *attr = &proc_attrs(abfd)[Tag_also_compatible_with];
  // Accepts only the simple form of the attribute: the CPU architecture tag, one value byte below
  // 128 and a closing zero. A byte with bit 7 set would begin a longer number. Anything else
  // counts as no secondary architecture, -1.
  if (attr->s && attr->s[0] == Tag_CPU_arch && (attr->s[1] & 128) != 128 && attr->s[1] != 0 && attr->s[2] == 0)
    return attr->s[1];
  return -1;
}

bool elf32_arm_merge_private_oxl_data(oxl *ibfd, oxl *obfd) {
  if (!_oxl_generic_verify_endian_match(ibfd, obfd)) return false;
  // A file that is not ARM ELF has no attributes or flags to compare, so it is let through without
  // a complaint.
  if (!is_arm_elf(ibfd) || !is_arm_elf(obfd)) return true;
  if (!(ibfd->flags & LINKER_CREATED_FILE) && !merge_attributes(ibfd, obfd)) return false;

  uint32_t in_flags = elf_elfheader(ibfd)->e_flags;
  uint32_t out_flags = elf_elfheader(obfd)->e_flags;
  if (EF_ARM_EABI_VERSION(in_flags) >= 4 && !(ibfd->flags & DYNAMIC) && (in_flags & 0x800000)) {
    (*_oxl_error_handler)(_("error: %B is already in final BE8 format"), ibfd);
    return false;
  }
  if (!elf_tdata(obfd)->flags_initialised) {
    // An input of default architecture with no flags says nothing about the output, so the flags
    // stay open for the next input to set.
    if (oxl_get_arch_info(ibfd) == &oxl_default_arch_struct && in_flags == 0) return true;
    elf_tdata(obfd)->flags_initialised = true;
    elf_elfheader(obfd)->e_flags = in_flags;
    if (oxl_get_arch(obfd) == oxl_get_arch(ibfd) && oxl_get_arch_info(obfd) == &oxl_default_arch_struct)
      return oxl_set_arch_mach(obfd, oxl_get_arch(ibfd), oxl_get_mach(ibfd));
    return true;
  }
  if (!oxl_arm_merge_machines(ibfd, obfd)) return false;
  if (in_flags == out_flags) return true;
  if (!(ibfd->flags & DYNAMIC)) {
    bool only_data = true;
    oxl_section *sec;
    // The glue sections are passed over, so an input that has nothing else ends with a null
    // section, counts as data only, and cannot conflict by its flags.
    for (sec = ibfd->sections; sec; sec = sec->next)
      if (strcmp(sec->name, ".glue_7") != 0 && strcmp(sec->name, ".glue_7t") != 0) break;
    if (sec && (sec->flags & 0x112) == 0x112) only_data = false;
    if (only_data) return true;
  }
  unsigned int in_v = EF_ARM_EABI_VERSION(in_flags), out_v = EF_ARM_EABI_VERSION(out_flags);
  // EABI versions 4 and 5 may be mixed in either order; other differing versions may not.
  if (in_v != out_v && !((in_v == 4 && out_v == 5) || (in_v == 5 && out_v == 4))) {
    (*_oxl_error_handler)(_("error: Source object %B has EABI version %d, but target %B has EABI version %d"), ibfd,
                          obfd, int(in_v), int(out_v));
    return false;
  }
  bool ok = true;
  const bool vxworks = strstr(ibfd->target->name, "vxworks") || strstr(obfd->target->name, "vxworks");
  // The flag bits below are compared only for version 0 objects, and not for VxWorks targets. Each
  // mismatch is reported before the result is returned.
  if (!vxworks && in_v == 0) {
    if ((in_flags & 0x8) != (out_flags & 0x8)) {
      (*_oxl_error_handler)(_("error: %B is compiled for APCS-%d, whereas target %B uses APCS-%d"), ibfd, obfd,
                            (in_flags & 0x8) ? 26 : 32, (out_flags & 0x8) ? 26 : 32);
      ok = false;
    }
    if ((in_flags & 0x10) != (out_flags & 0x10)) {
      (*_oxl_error_handler)((in_flags & 0x10)
                                ? _("error: %B passes floats in float registers, whereas %B passes them in integer registers")
                                : _("error: %B passes floats in integer registers, whereas %B passes them in float registers"),
                            ibfd, obfd);
      ok = false;
    }
    if ((in_flags & 0x400) != (out_flags & 0x400)) {
      (*_oxl_error_handler)((in_flags & 0x400) ? _("error: %B uses VFP instructions, whereas %B does not")
                                                : _("error: %B uses FPA instructions, whereas %B does not"),
                            ibfd, obfd);
      ok = false;
    }
    if ((in_flags & 0x800) != (out_flags & 0x800)) {
      (*_oxl_error_handler)((in_flags & 0x800) ? _("error: %B uses Maverick instructions, whereas %B does not")
                                                : _("error: %B does not use Maverick instructions, whereas %B does"),
                            ibfd, obfd);
      ok = false;
    }
    // The software FP bit is skipped for an input that uses VFP (0x400) without passing floats in
    // float registers (0x10). Input flags 0x600 against output 0x400 therefore pass, while 0x200
    // against 0 is an error.
    if ((in_flags & 0x200) != (out_flags & 0x200) && ((in_flags & 0x10) || !(in_flags & 0x400))) {
      (*_oxl_error_handler)((in_flags & 0x200) ? _("error: %B uses software FP, whereas %B uses hardware FP")
                                                : _("error: %B uses hardware FP, whereas %B uses software FP"),
                            ibfd, obfd);
      ok = false;
    }
    // Missing interworking support is only a warning and leaves the result alone.
    if ((in_flags & 0x4) != (out_flags & 0x4)) {
      (*_oxl_error_handler)((in_flags & 0x4) ? _("Warning: %B supports interworking, whereas %B does not")
                                              : _("Warning: %B does not support interworking, whereas %B does"),
                            ibfd, obfd);
    }
  }
  return ok;
}
