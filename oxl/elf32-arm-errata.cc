// The VFP11 erratum workaround: ARM code is scanned for a floating-point
// instruction that may bounce followed too closely by one that overwrites
// an operand; the first instruction moves into a veneer in ".vfp11_veneer"
// and a branch takes its place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

namespace {

// What the decoder returns. VFP11_FMAC and VFP11_DS mark instructions the scan may take as the
// first of a pair; VFP11_LS can only be the overwriting one; VFP11_BAD ends up meaning no effect
// on the VFP registers that the scan tracks.
enum vfp11_pipe { VFP11_FMAC = 0, VFP11_LS = 1, VFP11_DS = 2, VFP11_BAD = 3 };

// format_data is tested first because elf_tdata is read through afterwards.
bool is_arm_elf(oxl *abfd) {
  return abfd->format_data && abfd->target->flavour == oxl_target_elf_flavour &&
         elf_tdata(abfd)->target_id == ARM_ELF_DATA;
}

// Gives 0 when there is no output file or it has no format data yet, which the caller then treats
// as an architecture before v7.
int output_arch(elf32_arm_link_hash_table *globals) {
  oxl *out = globals->output_file;
  return out && out->format_data ? int(elf_tdata(out)->known_attributes[OBJ_ATTR_PROC][Tag_CPU_arch].i) : 0;
}

} // namespace

// Turns VFP11_DEFAULT into VFP11_NONE on every architecture, so it has to run before the scan,
// which asserts on an unresolved default. A mode chosen explicitly is kept, even on v7 and later,
// where it just draws a warning.
void oxl_elf32_arm_set_vfp11_fix(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return;
  if (output_arch(globals) >= TAG_CPU_ARCH_V7) {
    switch (globals->vfp11_mode) {
    case VFP11_DEFAULT:
    case VFP11_NONE: globals->vfp11_mode = VFP11_NONE; break;
    default:
      (*_oxl_error_handler)(_("%B: warning: selected VFP11 erratum workaround is not necessary for target "
                              "architecture"),
                            output);
      break;
    }
  } else if (globals->vfp11_mode == VFP11_DEFAULT) {
    globals->vfp11_mode = VFP11_NONE;
  }
}

// Single registers come out as 0 to 31 and doubles as 32 to 63, so one number tells both register
// and precision. The extra bit is the lowest bit of a single but the highest of a double: field 3
// with the bit set is 7 (s7) as a single and 51 (d19) as a double.
unsigned int oxl_arm_vfp11_regno(uint32_t insn, bool is_double, unsigned int rx, unsigned int x) {
  if (is_double) return (((insn >> x) & 1) << 4 | ((insn >> rx) & 0xf)) + 32;
  return ((insn >> rx) & 0xf) << 1 | ((insn >> x) & 1);
}

// The mask has one bit per single register, and a double sets the two singles it overlaps: d1 is
// 33, giving 3 << 2, the bits of s2 and s3. Numbers from 48 up (d16 to d31) overlap no single and
// leave the mask alone. Bits are only added, so the caller must start from zero.
void oxl_arm_vfp11_write_mask(unsigned int *wmask, unsigned int reg) {
  if (reg < 32) *wmask |= 1u << reg;
  else if (reg < 48) *wmask |= 3u << ((reg - 32) * 2);
}

// True if an operand in regs overlaps a register in wmask, even across precisions: a write to s2
// (mask 0x4) hits operand d1 (mask 0xc). An empty list gives false.
bool oxl_arm_vfp11_antidependency(unsigned int wmask, const int *regs, int numregs) {
  for (int i = 0; i < numregs; i++) {
    unsigned int reg = unsigned(regs[i]);
    if (reg < 32 && (wmask & (1u << reg))) return true;
    // For a single register this wraps round to a huge unsigned value, so the test for doubles
    // below fails as it should.
    reg -= 32;
    if (reg < 16 && (wmask & (3u << (reg * 2)))) return true;
  }
  return false;
}

// Classifies one ARM word, adds the registers it overwrites to destmask and lists the operands
// that matter if it is the first of a pair. regs and numregs are set on the FMAC and DS paths but
// left untouched on the load and transfer paths, so callers must preset the count to 0.
int oxl_arm_vfp11_insn_decode(uint32_t insn, unsigned int *destmask, int *regs, int *numregs) {
  int vpipe = VFP11_BAD;
  // The coprocessor number in bits 8 to 11 gives the precision: 11 is double, 10 is single.
  bool is_double = ((insn & 0xf00) == 0xb00) ? true : false;
  if ((insn & 0x0f000e10) == 0x0e000a00) {
    // Gathers bit 23, bits 21 and 20, and bit 6 into a four-bit opcode. For fadds s0, s1, s2
    // (0xee300a81) this gives 6, so the mask gets bit 0 and regs becomes 1 and 2.
    unsigned int pqrs = ((insn & 0x00800000) >> 20) | ((insn & 0x00300000) >> 19) | ((insn & 0x00000040) >> 6);
    unsigned int fd = oxl_arm_vfp11_regno(insn, is_double, 12, 22);
    unsigned int fn = oxl_arm_vfp11_regno(insn, is_double, 16, 7);
    unsigned int fm = oxl_arm_vfp11_regno(insn, is_double, 0, 5);
    switch (pqrs) {
    case 0:
    case 1:
    case 2:
    case 3:
      vpipe = VFP11_FMAC;
      oxl_arm_vfp11_write_mask(destmask, fd);
      // Multiply-accumulate forms also read their destination, so fd counts as an operand here,
      // unlike in the cases below.
      regs[0] = int(fd);
      regs[1] = int(fn);
      regs[2] = int(fm);
      *numregs = 3;
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      vpipe = VFP11_FMAC;
      oxl_arm_vfp11_write_mask(destmask, fd);
      regs[0] = int(fn);
      regs[1] = int(fm);
      *numregs = 2;
      break;
    case 8:
      vpipe = VFP11_DS;
      oxl_arm_vfp11_write_mask(destmask, fd);
      regs[0] = int(fn);
      regs[1] = int(fm);
      *numregs = 2;
      break;
    case 15: {
      // For opcode 15 the Fn field and bit 7 hold no register but select the operation.
      unsigned int extn = ((insn >> 15) & 0x1e) | ((insn >> 7) & 1);
      switch (extn) {
      case 0:
      case 1:
      case 2:
      case 8:
      case 9:
      case 10:
      case 11:
      case 16:
      case 17:
      case 24:
      case 25:
      case 26:
      case 27:
        // With an empty operand list the overlap test cannot succeed, so these never get a veneer
        // as the first instruction.
        vpipe = VFP11_FMAC;
        *numregs = 0;
        break;
      case 3:
        vpipe = VFP11_DS;
        // The destination is still recorded, since this instruction can overwrite an operand of an
        // earlier one, though it lists no operands of its own.
        oxl_arm_vfp11_write_mask(destmask, fd);
        *numregs = 0;
        break;
      case 15:
        vpipe = VFP11_FMAC;
        // A precision conversion writes the opposite precision to the one it reads, hence the
        // negated flag.
        oxl_arm_vfp11_write_mask(destmask, oxl_arm_vfp11_regno(insn, !is_double, 12, 22));
        *numregs = 0;
        // Bit 8 set means a double source narrowed to single; the widening direction lists no
        // operand.
        if (insn & 0x100) {
          regs[0] = int(fm);
          *numregs = 1;
        }
        break;
      default: return VFP11_BAD;
      }
      break;
    }
    default: return VFP11_BAD;
    }
  } else if ((insn & 0x0fe00ed0) == 0x0c400a10) {
    // Two-register transfers.
    if (!(insn & 0x00100000)) {
      unsigned int fm = oxl_arm_vfp11_regno(insn, is_double, 0, 5);
      oxl_arm_vfp11_write_mask(destmask, fm);
      // The single form fills two consecutive registers, while the double form fills one double.
      if (!is_double) oxl_arm_vfp11_write_mask(destmask, fm + 1);
    }
    vpipe = VFP11_LS;
  } else if ((insn & 0x0e100e00) == 0x0c100a00) {
    unsigned int fd = oxl_arm_vfp11_regno(insn, is_double, 12, 22);
    // Packs the P, U and W address bits as P*4 + U*2 + W, which separates load-multiple (2, 3, 5)
    // from single loads (4 and 6).
    unsigned int puw = ((insn >> 21) & 0x1) | (((insn >> 23) & 3) << 1);
    switch (puw) {
    case 0:  // not a valid load: a word that only looks like one
    case 1:
    case 7: return VFP11_BAD;
    case 2:
    case 3:
    case 5: {
      unsigned int n = insn & 0xff;
      // The low byte counts words, so a double load covers half as many registers. A count of 4
      // starting at d2 marks 34 and 35, which is mask 0xf0. An odd count is rounded down.
      if (is_double) n /= 2;
      for (unsigned int i = fd; i < fd + n; i++) oxl_arm_vfp11_write_mask(destmask, i);
      break;
    }
    default: oxl_arm_vfp11_write_mask(destmask, fd); break;
    }
    vpipe = VFP11_LS;
  } else if ((insn & 0x0f100e10) == 0x0e000a10) {
    unsigned int opcode = (insn >> 21) & 7;
    unsigned int fn = oxl_arm_vfp11_regno(insn, is_double, 16, 7);
    // Other opcodes write no numbered register, so the mask stays empty. A transfer to one half of
    // a double marks the whole double.
    if (opcode == 0 || opcode == 1) oxl_arm_vfp11_write_mask(destmask, fn);
    vpipe = VFP11_LS;
  }
  return vpipe;
}

namespace {

// The symbol is added as global so that it sits in the link hash table, where the address pass
// finds it by name; forced_local then keeps it from being exported.
bool define_local_func(oxl_link_info *info, oxl *abfd, const char *name, oxl_section *sec, oxl_vma value) {
  oxl_link_hash_entry *bh = nullptr;
  if (!_oxl_generic_link_add_one_symbol(info, abfd, name, SYM_GLOBAL, sec, value, nullptr, true, false, &bh))
    return false;
  auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
  h->type = STT_FUNC;
  h->regular_def = 1;
  h->forced_local = 1;
  return true;
}

// Pushes onto the front, so records run newest first. The count must stay in step with the list,
// because the writing pass skips a section whose count is zero.
void add_record(oxl_section *sec, elf32_vfp11_erratum_list *rec) {
  arm_elf_section_data *d = get_arm_elf_section_data(sec);
  rec->next = static_cast<elf32_vfp11_erratum_list *>(d->vfp11_erratum_list);
  d->vfp11_erratum_list = rec;
  d->vfp11_erratum_count++;
}

// Makes the veneer's half of the pair, links it to branch both ways and defines two labels: the
// veneer's entry in the glue section and the return point in sec. The third veneer has id 2,
// starts at byte 16 and uses __vfp11_veneer_2 and __vfp11_veneer_2_r. The totals advance only
// after everything has succeeded.
bool record_vfp11_erratum_veneer(oxl_link_info *info, elf32_vfp11_erratum_list *branch, oxl *abfd,
                                 oxl_section *sec, oxl_vma offset) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  oxl_section *s = oxl_get_section_by_name(globals->glue_file, ".vfp11_veneer");
  if (!s) return false;
  char name[64];
  snprintf(name, sizeof name, "__vfp11_veneer_%x", globals->vfp11_veneer_total);
  if (oxl_link_hash_lookup(info->hash, name, false, false, false)) oxl_assert(__FILE__, __LINE__);
  if (!define_local_func(info, globals->glue_file, name, s, globals->vfp11_veneer_bytes)) return false;
  auto *veneer = static_cast<elf32_vfp11_erratum_list *>(oxl_zalloc(globals->glue_file, sizeof(elf32_vfp11_erratum_list)));
  if (!veneer) return false;
  veneer->kind = VFP11_ERRATUM_ARM_VENEER;
  // All ones means the address is not known yet; the writing pass skips records still in that
  // state.
  veneer->vma = oxl_vma(-1);
  veneer->u.v.branch = branch;
  veneer->u.v.id = globals->vfp11_veneer_total;
  branch->u.b.veneer = veneer;
  add_record(s, veneer);
  // The place the veneer returns to; an input that already names it would
  // make the branch back go astray.
  snprintf(name, sizeof name, "__vfp11_veneer_%x_r", globals->vfp11_veneer_total);
  if (oxl_link_hash_entry *clash = oxl_link_hash_lookup(info->hash, name, false, false, false)) {
    (void)clash;
    (*_oxl_error_handler)(_("%B: the VFP11 veneer return label `%s' is already defined"), abfd, name);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  // The return point is the instruction after the one being moved, four bytes on.
  if (!define_local_func(info, abfd, name, sec, offset + 4)) return false;
  // Done once, for the first veneer: the $a symbol and map entry mark the glue section as ARM
  // code. The test relies on the byte count being raised further down.
  if (globals->vfp11_veneer_bytes == 0) {
    oxl_link_hash_entry *bh = nullptr;
    if (!_oxl_generic_link_add_one_symbol(info, globals->glue_file, "$a", SYM_LOCAL, s, 0, nullptr, true, false,
                                          &bh))
      return false;
    auto *mh = reinterpret_cast<elf_link_hash_entry *>(bh);
    mh->type = STT_NOTYPE;
    mh->forced_local = 1;
    elf32_arm_section_map_add(s, 'a', 0);
  }
  // Each veneer is two words, the moved instruction and a branch back; the writing pass depends on
  // this size.
  globals->vfp11_veneer_bytes += 8;
  s->size += 8;
  globals->vfp11_veneer_total++;
  return true;
}

} // namespace

// Finds the pairs and reserves veneers, without changing any code. Inputs that need no scan count
// as success; false means a read, allocation or symbol failure.
bool oxl_elf32_arm_vfp11_erratum_scan(oxl *abfd, oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (info->relocatable || !globals || !is_arm_elf(abfd) || globals->vfp11_mode == VFP11_NONE ||
      (abfd->flags & (EXECUTABLE | DYNAMIC)) || !globals->glue_file)
    return true;
  if (globals->vfp11_mode == VFP11_DEFAULT) {
    oxl_assert(__FILE__, __LINE__);
    return true;
  }
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    elf_section_data *ed = sec->format_data ? elf_section_data_of(sec) : nullptr;
    arm_elf_section_data *d = get_arm_elf_section_data(sec);
    if (!ed || !d || ed->this_hdr.sh_type != SHT_PROGBITS || !(ed->this_hdr.sh_flags & SHF_EXECINSTR) ||
        (sec->flags & SEC_EXCLUDE) || !sec->output_section || oxl_is_abs_section(sec->output_section) ||
        strcmp(sec->name, ".vfp11_veneer") == 0 || d->map_count == 0 || !d->map_entries)
      continue;
    uint8_t *contents = nullptr;
    if (!oxl_get_full_section_contents(abfd, sec, &contents)) return false;
    const oxl_size_type size = sec->stored_size ? sec->stored_size : sec->size;
    // Each span ends where the next entry begins, so the map must be in order before it is walked.
    qsort(d->map_entries, d->map_count, sizeof(arm_map_entry), elf32_arm_compare_mapping);
    for (unsigned int span = 0; span < d->map_count; span++) {
      // Only ARM spans are decoded; Thumb code and data would be misread as ARM words.
      if (d->map_entries[span].kind != 'a') continue;
      oxl_vma start = d->map_entries[span].address;
      oxl_vma end = span + 1 < d->map_count ? d->map_entries[span + 1].address : size;
      if (end > size) end = size;
      // State 0 looks for a first instruction, state 1 has two following instructions left to
      // check and state 2 has one. Vector mode starts at 1, scalar mode at 2.
      int state = 0, numregs = 0, regs[3] = {0, 0, 0};
      oxl_vma first_i = 0;
      uint32_t first_insn = 0;
      for (oxl_vma i = start; i + 4 <= end; i += 4) {
        uint32_t insn = uint32_t(abfd->target->getx32(contents + i));
        unsigned int writemask = 0;
        bool veneer_of_insn = false;
        if (state == 0) {
          int pipe = oxl_arm_vfp11_insn_decode(insn, &writemask, regs, &numregs);
          if (pipe == VFP11_FMAC || pipe == VFP11_DS) {
            first_i = i;
            first_insn = insn;
            state = globals->vfp11_mode == VFP11_VECTOR ? 1 : 2;
          }
        } else {
          // REGS keeps the first instruction's operands.
          int other[3], n_other = 0;
          int pipe = oxl_arm_vfp11_insn_decode(insn, &writemask, other, &n_other);
          if (pipe != VFP11_BAD && oxl_arm_vfp11_antidependency(writemask, regs, numregs)) {
            veneer_of_insn = true;
          } else if (state == 1) {
            state = 2;
          } else {
            state = 0;
            // Nothing matched in the window, so go back; the loop's own step then resumes just
            // after the first instruction. With a first at 0x10 in vector mode, 0x14 and 0x18 are
            // checked and scanning restarts at 0x14, which may itself begin a pair.
            i = first_i;
          }
        }
        if (veneer_of_insn) {
          auto *branch = static_cast<elf32_vfp11_erratum_list *>(oxl_zalloc(abfd, sizeof(elf32_vfp11_erratum_list)));
          if (!branch) {
            free(contents);
            return false;
          }
          branch->kind = VFP11_ERRATUM_BRANCH_TO_ARM_VENEER;
          branch->vma = oxl_vma(-1);
          // The original word is kept here because the writing pass puts a branch over it and
          // copies it into the veneer.
          branch->u.b.vfp_insn = first_insn;
          add_record(sec, branch);
          if (!record_vfp11_erratum_veneer(info, branch, abfd, sec, first_i)) {
            free(contents);
            return false;
          }
          state = 0;
        }
      }
    }
    free(contents);
  }
  return true;
}

// Resolves the labels to final addresses, so it must follow layout and precede the writing pass.
// It has to see both the inputs and the glue file, as each holds one half of every pair.
bool oxl_elf32_arm_vfp11_fix_veneer_locations(oxl *abfd, oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (info->relocatable || !globals || !is_arm_elf(abfd)) return true;
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    arm_elf_section_data *d = get_arm_elf_section_data(sec);
    if (!d) continue;
    for (auto *rec = static_cast<elf32_vfp11_erratum_list *>(d->vfp11_erratum_list); rec; rec = rec->next) {
      char name[64];
      if (rec->kind == VFP11_ERRATUM_BRANCH_TO_ARM_VENEER)
        snprintf(name, sizeof name, "__vfp11_veneer_%x", rec->u.b.veneer ? rec->u.b.veneer->u.v.id : 0);
      else if (rec->kind == VFP11_ERRATUM_ARM_VENEER)
        snprintf(name, sizeof name, "__vfp11_veneer_%x_r", rec->u.v.id);
      else {
        (*_oxl_error_handler)(_("%B: VFP11 erratum record of unknown kind %d"), abfd, rec->kind);
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, name, false, false, true);
      if (!h || (h->type != link_sym_defined && h->type != link_sym_defined_weak) || !h->u.def.section->output_section) {
        (*_oxl_error_handler)(_("%B: unable to find VFP11 veneer `%s'"), abfd, name);
        // The partner's address stays at all ones, so neither half of this pair is written.
        continue;
      }
      oxl_vma vma = h->u.def.section->output_section->vma + h->u.def.section->output_offset + h->u.def.value;
      // Each record is told where the other one's end lies: the veneer
      // where the branch goes, the branch where the veneer returns.
      if (rec->kind == VFP11_ERRATUM_BRANCH_TO_ARM_VENEER) {
        if (rec->u.b.veneer) rec->u.b.veneer->vma = vma;
      } else if (rec->u.v.branch) {
        // This is the return address, so a branch record's vma lies four bytes past the
        // instruction it replaces.
        rec->u.v.branch->vma = vma;
      }
    }
  }
  return true;
}

bool elf32_arm_write_vfp11_fixes(oxl *output, oxl_section *sec, uint8_t *contents) {
  arm_elf_section_data *d = get_arm_elf_section_data(sec);
  if (!d || !d->vfp11_erratum_count || !sec->output_section) return true;
  const oxl_vma base = sec->output_section->vma + sec->output_offset;
  const bool big = output->target->byteorder == OXL_ENDIAN_BIG;
  auto put = [&](uint32_t word, oxl_vma at) {
    // Also catches an address below the section's base, since the subtraction then wraps to a huge
    // offset.
    if (at > sec->size || sec->size - at < 4) return;
    // XOR with 3 reverses the byte order, so on big-endian output the lowest byte goes to the last
    // position.
    for (int k = 0; k < 4; k++) contents[at + (big ? (k ^ 3) : k)] = uint8_t(word >> (8 * k));
  };
  for (auto *rec = static_cast<elf32_vfp11_erratum_list *>(d->vfp11_erratum_list); rec; rec = rec->next) {
    if (rec->kind == VFP11_ERRATUM_BRANCH_TO_ARM_VENEER) {
      if (rec->vma == oxl_vma(-1) || !rec->u.b.veneer || rec->u.b.veneer->vma == oxl_vma(-1)) continue;
      // The branch sits at vma - 4 and ARM reads the PC as 8 further on, leaving 4 to subtract.
      // With vma 0x8004 and the veneer at 0x9000 the offset is 0xff8, encoded as 0x3fe words. A
      // signed 24-bit word count reaches 32 MB either way.
      int64_t to = int64_t(rec->u.b.veneer->vma) - int64_t(rec->vma) - 4;
      if (to < -0x2000000 || to > 0x1ffffff) (*_oxl_error_handler)(_("%B: error: VFP11 veneer out of range"), output);
      // The branch takes over the instruction's condition, so when that fails, execution simply
      // falls through as before.
      uint32_t insn = (rec->u.b.vfp_insn & 0xf0000000u) | 0x0a000000u | (uint32_t(to >> 2) & 0xffffff);
      put(insn, rec->vma - 4 - base);
    } else if (rec->kind == VFP11_ERRATUM_ARM_VENEER) {
      elf32_vfp11_erratum_list *branch = rec->u.v.branch;
      if (rec->vma == oxl_vma(-1) || !branch || branch->vma == oxl_vma(-1)) continue;
      // The return branch is the veneer's second word, so 4 plus the PC's 8 are subtracted. With
      // the same addresses this gives -0x1008, encoded as 0xeafffbfe.
      int64_t back = int64_t(branch->vma) - int64_t(rec->vma) - 12;
      if (back < -0x2000000 || back > 0x1ffffff)
        (*_oxl_error_handler)(_("%B: error: VFP11 veneer out of range"), output);
      put(branch->u.b.vfp_insn, rec->vma - base);
      put(0xea000000u | (uint32_t(back >> 2) & 0xffffff), rec->vma - base + 4);
    } else {
      (*_oxl_error_handler)(_("%B: VFP11 erratum record of unknown kind %d"), output, rec->kind);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
  }
  return true;
}
