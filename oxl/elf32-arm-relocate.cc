// Applying ARM relocations in a link: symbol resolution for one input
// section's relocations, the ARM and Thumb instruction encodings, and the
// redirection of branches to glue, stubs and PLT entries.
#include <cstdlib>
#include <cstring>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

// Patches the contents of one input section so that its instructions and data refer to final
// addresses. elf32_arm_relocate_section walks the relocations, resolves each symbol and deals with
// merged, discarded and relocatable-output cases; elf32_arm_final_link_relocate then picks the
// real destination (symbol, glue, stub, PLT entry or GOT slot) and encodes it. Section addresses
// and the places of stubs, PLT entries and GOT slots must be fixed beforehand. GOT slots are
// shared between relocations, so bit 0 of a stored slot offset records that the slot has been
// dealt with. Problems come back as a status, which the section loop turns into linker callbacks.
bool discarded(const oxl_section *s) {
  return s && s->output_section && oxl_is_abs_section(s->output_section) && !oxl_is_abs_section(s);
}

// The howto's size is a code, not a byte count: 0 is one byte, 1 is two, and anything else is
// four.
unsigned int field_bytes(const reloc_howto *howto) { return howto->size == 0 ? 1 : howto->size == 1 ? 2 : 4; }

uint32_t get_field(oxl *abfd, const reloc_howto *howto, const uint8_t *loc) {
  switch (field_bytes(howto)) {
  case 1: return loc[0];
  case 2: return uint32_t(abfd->target->getx16(loc));
  default: return uint32_t(abfd->target->getx32(loc));
  }
}

void put_field(oxl *abfd, const reloc_howto *howto, uint32_t v, uint8_t *loc) {
  switch (field_bytes(howto)) {
  case 1: loc[0] = uint8_t(v); break;
  case 2: abfd->target->putx16(v & 0xffff, loc); break;
  default: abfd->target->putx32(v, loc); break;
  }
}

uint32_t top_bit(uint32_t mask) {
  // __builtin_clz is undefined for zero, so an empty mask has to leave early. A mask of 0x00ffffff
  // gives 0x00800000.
  if (!mask) return 0;
  return uint32_t(1) << (31 - __builtin_clz(mask));
}

// The in-place addend: the field through the source mask, sign-extended
// from the mask's top bit.
int32_t rel_addend(oxl *abfd, const reloc_howto *howto, const uint8_t *loc) {
  uint32_t mask = howto->src_mask;
  uint32_t a = get_field(abfd, howto, loc) & mask;
  uint32_t top = top_bit(mask);
  // With mask 0x00ffffff, a field of 0xfffffe has its top bit set and becomes -2. The result is in
  // the field's own unit, so a branch yields words rather than bytes and the caller has to scale
  // it. An empty mask has no top bit and gives 0.
  if (a & top) a |= ~mask;
  return int32_t(a);
}

// Flipping the sign bit and subtracting it again extends the sign without a branch: 0xfffe with 16
// bits becomes 0x7ffe, then -2. BITS must be from 1 to 32.
int32_t sign_extend(uint32_t v, unsigned int bits) {
  uint32_t m = uint32_t(1) << (bits - 1);
  v &= (bits >= 32 ? 0xffffffffu : (m << 1) - 1);
  return int32_t((v ^ m) - m);
}

// The place's instruction halves for Thumb-2 encodings, high first.
uint32_t get_thumb32(oxl *abfd, const uint8_t *loc) {
  return (uint32_t(abfd->target->getx16(loc)) << 16) | uint32_t(abfd->target->getx16(loc + 2));
}
// The halves are written separately because each has the target's byte order while the high half
// always comes first; one 32-bit store would swap them on a little-endian target.
void put_thumb32(oxl *abfd, uint32_t insn, uint8_t *loc) {
  abfd->target->putx16(insn >> 16, loc);
  abfd->target->putx16(insn & 0xffff, loc + 2);
}

// An output without ELF data reports 0, the value of TAG_CPU_ARCH_PRE_V4, so callers fall back to
// the oldest encodings.
int output_arch(oxl *output) {
  if (!output->format_data) return 0;
  return int(elf_tdata(output)->known_attributes[OBJ_ATTR_PROC][Tag_CPU_arch].i);
}

bool is_undefweak(const elf_link_hash_entry *h) { return h && h->root.type == link_sym_undefined_weak; }

// Valid only after has_plt has said yes: it uses plt_sec and the entry offset without testing
// them.
oxl_vma plt_address(elf32_arm_link_hash_table *globals, const elf_link_hash_entry *h) {
  oxl_section *plt = globals->plt_sec;
  return plt->output_section->vma + plt->output_offset + h->plt.offset;
}

// An offset of all ones means that the symbol got no PLT entry. H may be null, as it is for local
// symbols.
bool has_plt(elf32_arm_link_hash_table *globals, const elf_link_hash_entry *h) {
  return h && globals->plt_sec && h->plt.offset != uint32_t(-1);
}

oxl_vma stub_address(const arm_stub_entry *e) {
  return e->stub_section->output_section->vma + e->stub_section->output_offset + e->placed_at;
}

// The group relocations: which instruction class, which group, and
// whether a residual is allowed.
enum group_class { group_alu, group_ldr, group_ldrs, group_ldc };
// N is the group index from 0 to 2, NC accepts a value that does not split completely, and PC
// tells whether the place is subtracted.
struct group_reloc {
  group_class kind;
  int n;
  bool nc;
  bool pc;
};
bool group_of(unsigned int r_type, group_reloc *g) {
  // This type has number 4, far from the run of 57 to 83 that the table covers, so it is handled
  // on its own.
  if (r_type == R_ARM_LDR_PC_G0) {
    *g = {group_ldr, 0, false, true};
    return true;
  }
  // Indexed by type minus 57, so the rows must stay in relocation-number order. Type 62, for
  // instance, is entry 5: an LDR using group 1, relative to the place.
  static const group_reloc table[] = {
      {group_alu, 0, true, true},   {group_alu, 0, false, true},  {group_alu, 1, true, true},
      {group_alu, 1, false, true},  {group_alu, 2, false, true},  {group_ldr, 1, false, true},
      {group_ldr, 2, false, true},  {group_ldrs, 0, false, true}, {group_ldrs, 1, false, true},
      {group_ldrs, 2, false, true}, {group_ldc, 0, false, true},  {group_ldc, 1, false, true},
      {group_ldc, 2, false, true},  {group_alu, 0, true, false},  {group_alu, 0, false, false},
      {group_alu, 1, true, false},  {group_alu, 1, false, false}, {group_alu, 2, false, false},
      {group_ldr, 0, false, false}, {group_ldr, 1, false, false}, {group_ldr, 2, false, false},
      {group_ldrs, 0, false, false}, {group_ldrs, 1, false, false}, {group_ldrs, 2, false, false},
      {group_ldc, 0, false, false}, {group_ldc, 1, false, false}, {group_ldc, 2, false, false},
  };
  if (r_type < R_ARM_ALU_PC_G0_NC || r_type > R_ARM_LDC_SB_G2) return false;
  *g = table[r_type - R_ARM_ALU_PC_G0_NC];
  return true;
}

// Works on sign and magnitude: the signed distance decides between ADD and SUB or sets the U bit,
// and its absolute value is split into groups. On overflow the instruction is left as it was and
// the error has already been printed here.
oxl_reloc_status_type group_relocate(const reloc_howto *howto, oxl *input, oxl_section *sec, uint8_t *loc,
                                     const elf_internal_rela *rel, bool rel_only, oxl_vma value, oxl_vma place,
                                     bool thumb, const group_reloc &g) {
  uint32_t insn = uint32_t(input->target->getx32(loc));
  int32_t addend = int32_t(rel->r_addend);
  if (rel_only) {
    switch (g.kind) {
    case group_alu: {
      uint32_t opcode = (insn >> 21) & 0xf;
      uint32_t rot = ((insn >> 8) & 0xf) * 2;
      uint32_t imm = insn & 0xff;
      // A rotation of 0 is taken apart because shifting by 32 is undefined. The immediate 0xb48 is
      // 0x48 rotated right by 22, which is 0x12000.
      uint32_t v = rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
      // The immediate itself has no sign; opcode 2 is SUB and 4 is ADD, so the opcode supplies it.
      // Any other operation cannot be flipped between the two and is refused.
      if (opcode == 2) addend = -int32_t(v);
      else if (opcode == 4) addend = int32_t(v);
      else {
        (*_oxl_error_handler)(
            _("%B(%A+0x%lx): Only ADD or SUB instructions are allowed for ALU group relocations"), input, sec,
            static_cast<unsigned long>(rel->r_offset));
        return oxl_reloc_overflow;
      }
      break;
    }
    case group_ldr: addend = int32_t(insn & 0xfff); break;
    case group_ldrs: addend = int32_t(((insn >> 4) & 0xf0) | (insn & 0xf)); break;
    case group_ldc: addend = int32_t((insn & 0xff) << 2); break;
    }
    // Loads and stores keep the sign in the U bit, bit 23, where clear means subtract. The ALU
    // case got its sign from the opcode above.
    if (g.kind != group_alu && !(insn & (1u << 23))) addend = -addend;
  }
  int32_t v = int32_t(value + uint32_t(addend) - (g.pc ? place : 0));
  if (g.kind == group_alu && thumb) v |= 1;
  // Negating in 64 bits keeps the most negative value well defined; it becomes 0x80000000.
  uint32_t av = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
  oxl_vma residual;
  if (g.kind == group_alu) {
    oxl_vma gn = calculate_group_reloc_mask(av, g.n, &residual);
    // Only the last instruction of a sequence has to use up the value, so the NC types let a
    // residual pass.
    if (!g.nc && residual != 0) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): Overflow whilst splitting 0x%lx for group relocation %s"), input, sec,
                            static_cast<unsigned long>(rel->r_offset), static_cast<unsigned long>(av), howto->name);
      return oxl_reloc_overflow;
    }
    // Bits 21 to 23 are cleared with the immediate, because the sign of the final distance may
    // differ from that of the original addend and the instruction then has to change between ADD
    // and SUB. The S bit and the registers are kept.
    insn = (insn & 0xff1ff000u) | (v >= 0 ? 4u << 21 : 2u << 21) | uint32_t(gn);
  } else {
    // A load with group N takes what the ALU instructions of groups 0 to N - 1 left over. For
    // 0x12345 and group 1 the ALU part covers 0x12000, and the load gets 0x345, which fits in 12
    // bits.
    if (g.n == 0) residual = av;
    else calculate_group_reloc_mask(av, g.n - 1, &residual);
    // LDR has a 12-bit offset and LDRS an 8-bit one. LDC counts words in 8 bits, so its offset
    // must be a multiple of 4 and at most 0x3fc.
    bool fits = g.kind == group_ldr    ? residual <= 0xfff
                : g.kind == group_ldrs ? residual <= 0xff
                                       : (residual & 3) == 0 && residual <= 0x3fc;
    if (!fits) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): Overflow whilst splitting 0x%lx for group relocation %s"), input, sec,
                            static_cast<unsigned long>(rel->r_offset), static_cast<unsigned long>(av), howto->name);
      return oxl_reloc_overflow;
    }
    uint32_t u = v >= 0 ? 1u << 23 : 0;
    switch (g.kind) {
    case group_ldr: insn = (insn & 0xff7ff000u) | u | residual; break;
    // The 8-bit offset of this class is split: its high nibble goes to bits 8 to 11 and its low
    // nibble to bits 0 to 3.
    case group_ldrs: insn = (insn & 0xff7ff0f0u) | u | ((residual & 0xf0) << 4) | (residual & 0xf); break;
    default: insn = (insn & 0xff7fff00u) | u | (residual >> 2); break;
    }
  }
  input->target->putx32(insn, loc);
  return oxl_reloc_ok;
}

// The generic relocation: VALUE + ADDEND, minus the place for a
// pc-relative howto, into the howto's field.
oxl_reloc_status_type generic_relocate(const reloc_howto *howto, oxl *input, uint8_t *loc, oxl_vma value,
                                       oxl_vma addend, oxl_vma place) {
  oxl_vma relocation = value + addend - (howto->pc_relative ? place : 0);
  return _oxl_relocate_contents(howto, input, relocation, loc);
}

} // namespace

int elf32_arm_reloc_type_class(const elf_internal_rela *rela) {
  switch (rela->r_info & 0xff) {
  case R_ARM_RELATIVE: return 1;
  case R_ARM_JUMP_SLOT: return 2;
  case R_ARM_COPY: return 3;
  default: return 0;
  }
}

// Applies one relocation at its place. VALUE is the symbol's address without the Thumb bit, which
// is derived from ST_TYPE. Three routes are tried in order: a PLT entry for a few types, a dynamic
// relocation for words in shared-like outputs, then the switch over the types. *UNRESOLVED_RELOC
// is cleared where a PLT entry, a GOT slot or a dynamic relocation supplies the destination, and
// *ERROR_MESSAGE goes with a dangerous status.
oxl_reloc_status_type elf32_arm_final_link_relocate(const reloc_howto *howto, oxl *input, oxl *output,
                                                    oxl_section *input_section, uint8_t *contents,
                                                    elf_internal_rela *rel, oxl_vma value, oxl_link_info *info,
                                                    oxl_section *sym_sec, const char *sym_name, unsigned int st_type,
                                                    elf_link_hash_entry *h, bool *unresolved_reloc,
                                                    const char **error_message) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return oxl_reloc_notsupported;
  if (output->start_address != 0) elf_elfheader(output)->e_flags |= 0x2;
  const unsigned int r_type = howto->type;
  const size_t r_symndx = rel->r_info >> 8;
  const oxl_vma offset = rel->r_offset;
  uint8_t *hit = contents + offset;
  // The run-time address of the patched field. The distance between an instruction and the pc it
  // reads is not added here; for most types it is expected to be part of the addend.
  const oxl_vma place =
      input_section->output_section->vma + input_section->output_offset + offset;
  const bool rel_only = globals->rel_only;
  // Nothing is read for R_ARM_NONE: its place need not lie in the section.
  if (r_type == R_ARM_NONE) return oxl_reloc_ok;
  // For REL input this is the raw masked field, which is right for plain words and still unscaled
  // for ARM branches. The Thumb and MOVW cases decode their split fields again themselves.
  int32_t addend = rel_only ? rel_addend(input, howto, hit) : int32_t(rel->r_addend);
  oxl_vma branch_type = st_type == STT_ARM_TFUNC ? 1 : 0;
  const char *shown = sym_name ? sym_name : "(local)";

  // Calls through the PLT reach the symbol's entry.
  if (has_plt(globals, h) && (r_type == R_ARM_PC24 || r_type == R_ARM_XPC25 || r_type == R_ARM_PREL31)) {
    *unresolved_reloc = false;
    // Only these three types go straight to the PLT. The other branches wait for the switch, where
    // a stub is considered first.
    return generic_relocate(howto, input, hit, plt_address(globals, h), oxl_vma(int32_t(rel->r_addend)), place);
  }

  // A shared or relocatable-executable output passes word relocations on
  // to the dynamic linker.
  const bool shared_like = info->shared_output || globals->root.relocatable_executable;
  const bool word_reloc = r_type == R_ARM_ABS32 || r_type == R_ARM_ABS32_NOI || r_type == R_ARM_XPC25 ||
                          r_type == R_ARM_REL32 || r_type == R_ARM_REL32_NOI ||
                          (r_type == R_ARM_ABS12 && globals->is_vxworks);
  // Only loaded sections count, and stub sections are left out. A pc-relative word needs the
  // dynamic linker only if the symbol may bind elsewhere, since distances inside one module do not
  // change with its load address. An undefined weak symbol with non-default visibility is settled
  // in this link.
  if (shared_like && word_reloc && (input_section->flags & SEC_ALLOC) &&
      !(globals->is_vxworks && strcmp(input_section->output_section->name, ".tls_vars") == 0) &&
      !strstr(input_section->name, ".stub") &&
      ((r_type != R_ARM_REL32 && r_type != R_ARM_REL32_NOI) || !_oxl_elf_symbol_refs_local_p(h, info, true)) &&
      (!h || elf_visibility(h->other) == STV_DEFAULT || h->root.type != link_sym_undefined_weak)) {
    *unresolved_reloc = false;
    oxl_section *sreloc = elf_section_data_of(input_section)->sreloc;
    if (!sreloc) return oxl_reloc_notsupported;
    elf_internal_rela outrel{};
    bool skip = false, relocate = false;
    oxl_vma at = _oxl_elf_section_offset(output, info, input_section, rel->r_offset);
    // An offset of -1 drops the relocation, while -2 drops it but still has the value written
    // below. A record is appended in both cases, zeroed, which makes it an R_ARM_NONE.
    if (at == oxl_vma(-1)) skip = true;
    else if (at == oxl_vma(-2)) skip = relocate = true;
    outrel.r_offset = at + input_section->output_section->vma + input_section->output_offset;
    // A REL record has no addend field. For a symbol bound at run time the addend then simply
    // stays in the section contents, which are not touched on that path.
    outrel.r_addend = rel_only ? 0 : addend;
    if (skip) {
      outrel = elf_internal_rela{};
    } else if (h && h->dynamic_index != -1 && (!info->shared_output || !info->bind_symbolic || !h->regular_def)) {
      outrel.r_info = (uint32_t(h->dynamic_index) << 8) | r_type;
    } else {
      value |= branch_type;
      // The target is bound in this link, so the loader only has to add the load address. The full
      // value, Thumb bit included, goes into the section contents for REL or into the record's
      // addend for RELA.
      outrel.r_info = R_ARM_RELATIVE;
      if (globals->is_symbian) {
        // Symbian names the section the target lies in.
        oxl_section *osec = sym_sec && sym_sec->output_section ? sym_sec->output_section : nullptr;
        long indx = osec && osec->format_data ? elf_section_data_of(osec)->dynindx : 0;
        // Without a usable index for the target's own section, the index section for read-only or
        // for writable input stands in, and 0 is the last resort.
        if (indx <= 0) {
          oxl_section *isec = (input_section->flags & SEC_READONLY) ? globals->root.text_index_section
                                                                     : globals->root.data_index_section;
          indx = isec && isec->format_data ? elf_section_data_of(isec)->dynindx : 0;
        }
        outrel.r_info = (uint32_t(indx > 0 ? indx : 0) << 8) | r_type;
      }
      if (rel_only) relocate = true;
      else outrel.r_addend += int32_t(value);
    }
    elf32_arm_add_dynreloc(output, globals, sreloc, &outrel);
    if (!relocate) return oxl_reloc_ok;
    return _oxl_relocate_contents(howto, input, value, hit);
  }

  switch (r_type) {
  case R_ARM_NONE: return oxl_reloc_ok;

  case R_ARM_ABS12: {
    // On VxWorks this type is handled only by the dynamic route above; if it gets here it ends as
    // unsupported.
    if (globals->is_vxworks) break;
    return elf32_arm_abs12_reloc(input, hit, value + oxl_vma(addend));
  }

  case R_ARM_PC24:
  case R_ARM_XPC25:
  case R_ARM_CALL:
  case R_ARM_JUMP24:
  case R_ARM_PLT32: {
    if (r_type == R_ARM_XPC25 && !branch_type)
      (*_oxl_error_handler)(_("%B: Warning: Arm BLX instruction targets Arm function '%s'."), input, shown);
    uint32_t insn = uint32_t(input->target->getx32(hit));
    // This type's branch cannot change the instruction set, so a Thumb target is reached through
    // the ARM-to-Thumb glue. Without a glue section or entry the branch is refused rather than
    // pointed at Thumb code in ARM state.
    if (r_type == R_ARM_PC24 && branch_type) {
      oxl_section *glue = globals->glue_file ? oxl_get_section_by_name(globals->glue_file, ".glue_7") : nullptr;
      elf_link_hash_entry *myh = glue ? elf32_arm_create_thumb_stub(info, sym_name ? sym_name : "", input, output,
                                                                    sym_sec, value, glue, error_message)
                                      : nullptr;
      if (!myh) {
        if (!*error_message) *error_message = _("no ARM-to-Thumb glue for a branch to Thumb code");
        return oxl_reloc_dangerous;
      }
      oxl_vma glue_addr = glue->output_section->vma + glue->output_offset + (myh->root.u.def.value & ~oxl_vma(1));
      int32_t d = int32_t(glue_addr - place - oxl_vma(addend));
      insn = (insn & 0xff000000u) | (uint32_t((d >> 2) - 2) & 0xffffff);
      input->target->putx32(insn, hit);
      return oxl_reloc_ok;
    }
    bool stubbed = false;
    if (r_type == R_ARM_CALL || r_type == R_ARM_JUMP24 || r_type == R_ARM_PLT32) {
      // arm_type_of_stub gets a copy of the symbol type, so whatever it stores there does not
      // alter the type used in the rest of this function.
      unsigned int t = st_type;
      elf32_arm_stub_type stub = arm_type_of_stub(info, input_section, rel, &t,
                                                  reinterpret_cast<arm_link_entry *>(h), value, sym_sec, input,
                                                  sym_name);
      // A stub takes precedence over the PLT entry. If one is called for but no entry is found,
      // the original target is kept and the range check below decides.
      if (stub != arm_stub_none) {
        arm_stub_entry *e = elf32_arm_get_stub_entry(input_section, sym_sec, h, rel, globals, stub);
        if (e) {
          value = stub_address(e);
          stubbed = true;
        }
      } else if (has_plt(globals, h)) {
        value = plt_address(globals, h);
        *unresolved_reloc = false;
        // The PLT entry is entered in ARM state, so the Thumb nature of the symbol must not turn
        // the BL into a BLX.
        branch_type = 0;
      }
    }
    // The in-place addend counts words, and shifting by the howto's size code, 2 for a 32-bit
    // field, turns it into bytes: -2 becomes -8. The shift is done unsigned because left-shifting
    // a negative number is not portable.
    int32_t v = int32_t(value - place + (rel_only ? uint32_t(addend) << howto->size : uint32_t(addend)));
    int32_t field = v >> howto->rightshift;
    // A call to an absent weak function must fall through to the next instruction, so the branch
    // becomes a no-op under its old condition. The listed architectures get the NOP hint, the
    // others a MOV r0, r0.
    if ((is_undefweak(h) && !has_plt(globals, h)) ||
        (!h && r_symndx != 0 && sym_sec && oxl_is_und_section(sym_sec))) {
      int arch = output_arch(output);
      bool hint = arch == TAG_CPU_ARCH_V6T2 || arch == TAG_CPU_ARCH_V6K || arch == TAG_CPU_ARCH_V7 ||
                  arch == TAG_CPU_ARCH_V7E_M;
      insn = (insn & 0xf0000000u) | (hint ? 0x0320f000u : 0x01a00000u);
      input->target->putx32(insn, hit);
      return oxl_reloc_ok;
    }
    oxl_reloc_status_type status = oxl_reloc_ok;
    // The limits follow from the field mask: 0x00ffffff gives -0x800000 to 0x7fffff words, or
    // about 32 MB either way. An overflowing branch is still written, truncated, and the status
    // reports it.
    int32_t lo = -int32_t((uint64_t(howto->dst_mask) + 1) / 2), hi = int32_t(howto->dst_mask / 2);
    if (field < lo || field > hi) status = oxl_reloc_overflow;
    insn = (insn & ~howto->dst_mask) | (uint32_t(field) & howto->dst_mask);
    if (r_type == R_ARM_CALL) {
      if (branch_type && !stubbed) {
        // BLX reaches Thumb code at halfword steps. Bit 1 of the distance, which the word field
        // cannot hold, moves to bit 24, and setting bit 28 turns condition 0xe into the 0xf that
        // marks BLX.
        insn = (insn & ~(1u << 24)) | ((uint32_t(v) & 2) << 23) | (1u << 28);
      } else {
        // The reverse change: an input BLX whose target turns out to be ARM code, a stub or a PLT
        // entry becomes a plain BL.
        insn = (insn & ~(1u << 28)) | (1u << 24);
      }
    }
    input->target->putx32(insn, hit);
    return status;
  }

  case R_ARM_ABS32:
    input->target->putx32((value + uint32_t(addend)) | branch_type, hit);
    return oxl_reloc_ok;
  case R_ARM_REL32:
    // The Thumb bit is merged into the target address before the place is subtracted. Done
    // afterwards, it would be lost whenever the difference is already odd.
    input->target->putx32(((value + uint32_t(addend)) | branch_type) - place, hit);
    return oxl_reloc_ok;
  // The NOI types differ from the two above only in leaving the Thumb bit out.
  case R_ARM_ABS32_NOI:
    input->target->putx32(value + uint32_t(addend), hit);
    return oxl_reloc_ok;
  case R_ARM_REL32_NOI:
    input->target->putx32(value + uint32_t(addend) - place, hit);
    return oxl_reloc_ok;

  case R_ARM_PREL31: {
    uint32_t word = uint32_t(input->target->getx32(hit));
    int32_t a = rel_only ? sign_extend(word & 0x7fffffff, 31) : addend;
    uint32_t v = value + uint32_t(a) - place;
    oxl_reloc_status_type status = oxl_reloc_ok;
    // A signed 31-bit offset fits when bits 30 and 31 agree: 0x3fffffff passes and 0x40000000 does
    // not. An undefined weak target is let through, as its distance from address 0 may well be too
    // long.
    if (((v >> 30) ^ (v >> 31)) & 1 && !is_undefweak(h)) status = oxl_reloc_overflow;
    // Bit 31 is not part of the offset and keeps the value that the input gave it.
    word = (word & 0x80000000u) | (v & 0x7fffffff) | uint32_t(branch_type);
    input->target->putx32(word, hit);
    return status;
  }

  case R_ARM_ABS16:
  case R_ARM_ABS8: {
    int64_t v = int64_t(int32_t(value)) + addend;
    if (value > 0x7fffffff) v = int64_t(value) + addend;
    // Signed and unsigned readings of the field are both accepted, so a 16-bit field takes -0x8000
    // to 0xffff and a byte takes -128 to 255.
    bool ok = r_type == R_ARM_ABS16 ? v >= -0x8000 && v <= 0xffff : v >= -128 && v <= 255;
    if (!ok) return oxl_reloc_overflow;
    put_field(input, howto, uint32_t(v), hit);
    return oxl_reloc_ok;
  }

  case R_ARM_THM_ABS5: {
    uint32_t insn = uint32_t(input->target->getx16(hit));
    int32_t a = rel_only ? int32_t((insn >> 6) & 0x1f) : addend;
    int64_t v = int64_t(value) + a;
    if (v < -16 || v > 31) return oxl_reloc_overflow;
    insn = (insn & 0xf83f) | ((uint32_t(v) & 0x1f) << 6);
    input->target->putx16(insn, hit);
    return oxl_reloc_ok;
  }

  case R_ARM_THM_PC8: {
    uint32_t insn = uint32_t(input->target->getx16(hit));
    // The field counts words, so the in-place addend is multiplied by 4 before it joins byte
    // addresses.
    int32_t a = rel_only ? int32_t((insn & 0xff) << 2) : addend;
    int32_t v = int32_t(value + uint32_t(a) - place);
    uint32_t av = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
    insn = (insn & 0xff00) | ((av & 0x3fc) >> 2);
    input->target->putx16(insn, hit);
    return oxl_reloc_ok;
  }

  case R_ARM_THM_CALL:
  case R_ARM_THM_XPC22:
  case R_ARM_THM_JUMP24: {
    uint32_t upper = uint32_t(input->target->getx16(hit));
    uint32_t lower = uint32_t(input->target->getx16(hit + 2));
    // A branch to an absent weak function must do nothing. Architectures with a 32-bit Thumb NOP
    // get that; elsewhere 0xe000 is a short branch over the second halfword, so both halves are
    // passed without effect.
    if (is_undefweak(h) && !has_plt(globals, h)) {
      int arch = output_arch(output);
      if (arch == TAG_CPU_ARCH_V6T2 || arch == TAG_CPU_ARCH_V7 || arch == TAG_CPU_ARCH_V7E_M) {
        input->target->putx16(0xf3af, hit);
        input->target->putx16(0x8000, hit + 2);
      } else {
        input->target->putx16(0xe000, hit);
        input->target->putx16(0xbf00, hit + 2);
      }
      return oxl_reloc_ok;
    }
    int32_t a = addend;
    if (rel_only) {
      uint32_t s = (upper >> 10) & 1, j1 = (lower >> 13) & 1, j2 = (lower >> 11) & 1;
      // Bits 23 and 22 of the offset are stored inverted and combined with the sign. For the
      // halves 0xf7ff 0xfffe, S, J1 and J2 are all 1, so I1 and I2 come out as 1 and the addend is
      // -4.
      uint32_t i1 = (j1 ^ s) ^ 1, i2 = (j2 ^ s) ^ 1;
      uint32_t off = (s << 24) | (i1 << 23) | (i2 << 22) | ((upper & 0x3ff) << 12) | ((lower & 0x7ff) << 1);
      a = sign_extend(off, 25);
    }
    if (r_type == R_ARM_THM_XPC22 && branch_type)
      (*_oxl_error_handler)(_("%B: Warning: Thumb BLX instruction targets thumb function '%s'."), input, shown);
    if (r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24) {
      // Bit 12 of the lower half selects BL when set, for a Thumb target, and BLX when clear, for
      // an ARM one. Bit 11 is set here too but does not matter, since it is rewritten as J2 at the
      // end.
      if (branch_type && globals->blx_allowed && r_type == R_ARM_THM_CALL) lower |= 0x1800;
      else if (!branch_type && st_type != STT_SECTION && !has_plt(globals, h) && globals->blx_allowed &&
               r_type == R_ARM_THM_CALL)
        lower = (lower & ~0x1000u) | 0x0800;
      // The choice made above followed the symbol itself. A stub or PLT entry can be in the other
      // instruction set, so the instruction is adjusted again once the real destination is known.
      unsigned int t = st_type;
      elf32_arm_stub_type stub = arm_type_of_stub(info, input_section, rel, &t,
                                                  reinterpret_cast<arm_link_entry *>(h), value, sym_sec, input,
                                                  sym_name);
      arm_stub_entry *e =
          stub != arm_stub_none ? elf32_arm_get_stub_entry(input_section, sym_sec, h, rel, globals, stub) : nullptr;
      if (e) {
        value = stub_address(e);
        if (globals->blx_allowed && r_type == R_ARM_THM_CALL) {
          // The first instruction of the stub's template tells in which state the stub has to be
          // entered.
          if (e->stub_template && e->stub_template[0].type == ARM_TYPE) lower = (lower & ~0x1000u) | 0x0800;
          else lower |= 0x1800;
        }
      } else if (stub == arm_stub_none && has_plt(globals, h)) {
        value = plt_address(globals, h);
        // A BLX can enter the ARM code of the PLT entry directly. A plain branch stays in Thumb
        // state and goes 4 bytes earlier, to the Thumb halfwords ahead of that entry.
        if (globals->blx_allowed && r_type == R_ARM_THM_CALL) lower = (lower & ~0x1000u) | 0x0800;
        else value -= 4;
        *unresolved_reloc = false;
      }
    }
    int32_t v = int32_t(value + uint32_t(a) - place);
    // With Thumb-2 the offset has 24 bits of halfwords, about 16 MB either way. Without it J1 and
    // J2 carry no range and 22 bits remain, about 4 MB.
    unsigned int bits = 24 - (using_thumb2(globals) ? 0 : 2);
    int32_t half = v >> 1;
    oxl_reloc_status_type status = oxl_reloc_ok;
    if (half < -(int32_t(1) << (bits - 1)) || half > (int32_t(1) << (bits - 1)) - 1) status = oxl_reloc_overflow;
    // A set bit 14 with a clear bit 12 is a BLX, which counts from the pc rounded down to a word.
    // At 0x1002 with target 0x2000 and addend -4, the distance 0xffa is rounded to 0xffc, and
    // 0x1004 + 0xffc is 0x2000.
    if ((lower & 0x5000) == 0x4000) v = int32_t((uint32_t(v) + 2) & ~3u);
    uint32_t s = uint32_t(v < 0);
    uint32_t j1 = (((uint32_t(v) >> 23) & 1) ^ 1) ^ s;
    uint32_t j2 = (((uint32_t(v) >> 22) & 1) ^ 1) ^ s;
    upper = (upper & 0xf800) | (s << 10) | ((uint32_t(v) >> 12) & 0x3ff);
    // The inverse of the decoding above. The masks keep only the opcode bits, including bit 12
    // with the BL or BLX choice.
    lower = (lower & 0xd000) | (j1 << 13) | (j2 << 11) | ((uint32_t(v) >> 1) & 0x7ff);
    input->target->putx16(upper, hit);
    input->target->putx16(lower, hit + 2);
    return status;
  }

  case R_ARM_THM_JUMP19: {
    uint32_t upper = uint32_t(input->target->getx16(hit));
    uint32_t lower = uint32_t(input->target->getx16(hit + 2));
    int32_t a = addend;
    if (rel_only) {
      // Unlike in BL, J1 and J2 hold bits 18 and 19 as they are, without inversion, and J2 is the
      // higher of the two.
      uint32_t off = (((upper >> 10) & 1) << 20) | (((lower >> 11) & 1) << 19) | (((lower >> 13) & 1) << 18) |
                     ((upper & 0x3f) << 12) | ((lower & 0x7ff) << 1);
      a = sign_extend(off, 21);
    }
    if (has_plt(globals, h)) {
      // A conditional branch has no form that changes state, so it always enters the PLT at the
      // Thumb halfwords 4 bytes ahead.
      value = plt_address(globals, h) - 4;
      *unresolved_reloc = false;
    }
    int32_t v = int32_t(value + uint32_t(a) - place);
    // The 21-bit signed byte offset reaches 1 MB either way; 0xffffe is the largest even value.
    oxl_reloc_status_type status = v < -0x100000 || v > 0xffffe ? oxl_reloc_overflow : oxl_reloc_ok;
    uint32_t s = uint32_t(v < 0);
    upper = (upper & 0xfbc0) | (s << 10) | ((uint32_t(v) >> 12) & 0x3f);
    lower = (lower & 0xd000) | (((uint32_t(v) >> 18) & 1) << 13) | (((uint32_t(v) >> 19) & 1) << 11) |
            ((uint32_t(v) >> 1) & 0x7ff);
    input->target->putx16(upper, hit);
    input->target->putx16(lower, hit + 2);
    return status;
  }

  case R_ARM_THM_JUMP6:
  case R_ARM_THM_JUMP11:
  case R_ARM_THM_JUMP8: {
    uint32_t insn = uint32_t(input->target->getx16(hit));
    int32_t a = addend;
    if (rel_only) {
      // The six bits of a CBZ offset are split: bit 9 holds the top one and bits 3 to 7 the rest.
      // They count halfwords, hence the extra shift by one.
      if (r_type == R_ARM_THM_JUMP6) a = int32_t((((insn >> 9) & 1) << 6) | (((insn >> 3) & 0x1f) << 1));
      else a = sign_extend((insn & howto->src_mask) << 1, howto->bitsize + 1);
    }
    int32_t v = int32_t(value + uint32_t(a) - place) >> 1;
    int32_t hi = (int32_t(1) << (howto->bitsize - 1)) - 1;
    // CBZ jumps only forward, so its lower limit is 0; with six bits it covers 0 to 63 halfwords.
    // The other two are signed: a bitsize of 11 allows -1024 to 1023.
    int32_t lo = r_type == R_ARM_THM_JUMP6 ? 0 : -(int32_t(1) << (howto->bitsize - 1));
    // A CBZ offset is unsigned: all six bits count.
    if (r_type == R_ARM_THM_JUMP6) hi = (int32_t(1) << howto->bitsize) - 1;
    oxl_reloc_status_type status = v < lo || v > hi ? oxl_reloc_overflow : oxl_reloc_ok;
    if (r_type == R_ARM_THM_JUMP6)
      insn = (insn & ~0x02f8u) | ((uint32_t(v) & 0x1f) << 3) | (((uint32_t(v) >> 5) & 1) << 9);
    else insn = (insn & ~howto->dst_mask) | (uint32_t(v) & howto->dst_mask);
    input->target->putx16(insn, hit);
    return status;
  }

  case R_ARM_THM_ALU_PREL_11_0: {
    uint32_t insn = get_thumb32(input, hit);
    int32_t a = addend;
    if (rel_only) {
      a = int32_t((((insn >> 26) & 1) << 11) | (((insn >> 12) & 7) << 8) | (insn & 0xff));
      // Bits 21 and 23 both set mean the subtracting form of ADR, whose immediate is itself
      // unsigned.
      if ((insn & 0x00a00000) == 0x00a00000) a = -a;
    }
    // ADR's base is the word-aligned pc.
    int32_t v = int32_t(value + uint32_t(a) - (place & ~oxl_vma(3)));
    uint32_t av = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
    if (av > 4095) return oxl_reloc_overflow;
    // The form is chosen again from the sign of the result: -20 becomes the subtracting form with
    // immediate 20. The twelve bits are scattered, with bit 11 at 26, bits 8 to 10 at 12 to 14,
    // and the low byte in place.
    insn = (insn & 0xfb5f8f00u) | (v < 0 ? 0x00a00000u : 0) | ((av & 0x800) << 15) | ((av & 0x700) << 4) |
           (av & 0xff);
    put_thumb32(input, insn, hit);
    return oxl_reloc_ok;
  }

  case R_ARM_THM_PC12: {
    uint32_t insn = get_thumb32(input, hit);
    int32_t a = addend;
    if (rel_only) {
      a = int32_t(insn & 0xfff);
      if (!(insn & (1u << 23))) a = -a;
    }
    // As with ADR, a literal load counts from the word-aligned pc. The sign ends up in bit 23 and
    // the magnitude in the low 12 bits.
    int32_t v = int32_t(value + uint32_t(a) - (place & ~oxl_vma(3)));
    uint32_t av = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
    if (av > 4095) return oxl_reloc_overflow;
    insn = (insn & 0xff7ff000u) | (v >= 0 ? 1u << 23 : 0) | av;
    put_thumb32(input, insn, hit);
    return oxl_reloc_ok;
  }

  case R_ARM_MOVW_ABS_NC:
  case R_ARM_MOVT_ABS:
  case R_ARM_MOVW_PREL_NC:
  case R_ARM_MOVT_PREL:
  case R_ARM_MOVW_BREL_NC:
  case R_ARM_MOVT_BREL:
  case R_ARM_MOVW_BREL:
  case R_ARM_THM_MOVW_ABS_NC:
  case R_ARM_THM_MOVT_ABS:
  case R_ARM_THM_MOVW_PREL_NC:
  case R_ARM_THM_MOVT_PREL:
  case R_ARM_THM_MOVW_BREL_NC:
  case R_ARM_THM_MOVT_BREL:
  case R_ARM_THM_MOVW_BREL: {
    const bool thumb = r_type >= R_ARM_THM_MOVW_ABS_NC && r_type <= R_ARM_THM_MOVT_PREL
                           ? true
                           : r_type >= R_ARM_THM_MOVW_BREL_NC;
    uint32_t insn = thumb ? get_thumb32(input, hit) : uint32_t(input->target->getx32(hit));
    int32_t a = addend;
    if (rel_only) {
      uint32_t imm = thumb ? ((insn >> 4) & 0xf000) | ((insn >> 15) & 0x0800) | ((insn >> 4) & 0x0700) | (insn & 0xff)
                           : ((insn >> 4) & 0xf000) | (insn & 0xfff);
      // A MOVW and MOVT pair has room for only 16 addend bits in each instruction, so REL addends
      // run from -32768 to 32767. A MOVT addend counts bytes too and is not shifted up.
      a = sign_extend(imm, 16);
    }
    const bool prel = r_type == R_ARM_MOVW_PREL_NC || r_type == R_ARM_MOVT_PREL || r_type == R_ARM_THM_MOVW_PREL_NC ||
                      r_type == R_ARM_THM_MOVT_PREL;
    const bool movt = r_type == R_ARM_MOVT_ABS || r_type == R_ARM_MOVT_PREL || r_type == R_ARM_MOVT_BREL ||
                      r_type == R_ARM_THM_MOVT_ABS || r_type == R_ARM_THM_MOVT_PREL || r_type == R_ARM_THM_MOVT_BREL;
    // The whole 32-bit sum is formed before either half is taken, so a carry reaches MOVT. For
    // 0x1fff0 plus 0x20 the sum is 0x20010: MOVT gets 2 and MOVW gets 0x10.
    uint32_t v = value + uint32_t(a) - (prel ? place : 0);
    // Only the two types that stand for a complete 16-bit offset are checked; the NC and MOVT
    // types just take their half.
    if ((r_type == R_ARM_MOVW_BREL || r_type == R_ARM_THM_MOVW_BREL) && v > 0xffff) return oxl_reloc_overflow;
    // The Thumb bit belongs in the low half, so MOVT leaves it out.
    if (movt) v >>= 16;
    else v |= uint32_t(branch_type);
    if (thumb) {
      insn = (insn & 0xfbf08f00u) | ((v & 0xf000) << 4) | ((v & 0x0800) << 15) | ((v & 0x0700) << 4) | (v & 0xff);
      put_thumb32(input, insn, hit);
    } else {
      insn = (insn & 0xfff0f000u) | ((v & 0xf000) << 4) | (v & 0xfff);
      input->target->putx32(insn, hit);
    }
    return oxl_reloc_ok;
  }

  case R_ARM_V4BX:
    if (globals->v4bx_mode) elf32_arm_fix_v4bx(globals, input, input_section, hit, offset);
    return oxl_reloc_ok;

  case R_ARM_ZUK_VTENTRY:
  case R_ARM_ZUK_VTINHERIT: return oxl_reloc_ok;

  case R_ARM_ALU_PCREL_7_0:
  case R_ARM_ALU_PCREL_15_8:
  case R_ARM_ALU_PCREL_23_15: {
    uint32_t insn = uint32_t(input->target->getx32(hit));
    uint32_t v = value + uint32_t(addend) - place;
    unsigned int pos = howto->bitpos;
    // There is no range check, since the value is meant to be spread over several instructions
    // that each take one byte. The mask on the rotation below turns 16 into 0 for position 0.
    uint32_t byte = (v >> pos) & 0xff;
    // The byte rotated right by 32 - POS lands at bit POS.
    uint32_t rot = ((32 - pos) / 2) & 0xf;
    insn = (insn & ~0xfffu) | (rot << 8) | byte;
    input->target->putx32(insn, hit);
    return oxl_reloc_ok;
  }

  case R_ARM_GOTOFF32:
  case R_ARM_GOTPC: {
    oxl_section *got = globals->root.got_section;
    if (!got || !got->output_section) return oxl_reloc_notsupported;
    // Offsets are measured from the start of the output section that holds the GOT. R_ARM_GOT32
    // below uses the same base, so code can mix both kinds with one register.
    oxl_vma got_base = got->output_section->vma;
    if (r_type == R_ARM_GOTOFF32)
      return generic_relocate(howto, input, hit, (value | branch_type) - got_base, oxl_vma(rel->r_addend), place);
    return generic_relocate(howto, input, hit, got_base, oxl_vma(rel->r_addend), place);
  }

  case R_ARM_GOT32:
  case R_ARM_GOT_PREL: {
    oxl_section *sgot = globals->got_sec;
    if (!sgot || !sgot->contents || !sgot->output_section) {
      *error_message = _("GOT relocation without a .got section");
      return oxl_reloc_dangerous;
    }
    oxl_vma off;
    const bool dyn = globals->root.dynamic_sections_created;
    if (h) {
      off = h->got.offset;
      // All ones means that no slot was assigned. This must be tested before bit 0 is read as the
      // filled mark, because all ones has that bit set too.
      if (off == oxl_vma(uint32_t(-1)) || (off & ~oxl_vma(1)) + 4 > sgot->size) {
        *error_message = _("GOT relocation against a symbol without a GOT entry");
        return oxl_reloc_dangerous;
      }
      // True when the slot is left to the dynamic linking code, unless the next test finds that
      // the symbol binds in this output after all. In that case the slot is handled here once and
      // then marked.
      const bool finished = dyn && (info->shared_output || !h->forced_local) &&
                            (h->dynamic_index != -1 || h->forced_local);
      if (!finished || (info->shared_output && _oxl_elf_symbol_refs_local_p(h, info, false)) ||
          (elf_visibility(h->other) != STV_DEFAULT && h->root.type == link_sym_undefined_weak)) {
        // Filled here; in a shared output the dynamic linker rebases it.
        if (off & 1) off &= ~oxl_vma(1);
        else {
          if (rel_only) output->target->putx32(value | branch_type, sgot->contents + off);
          // Slots are word-aligned, so bit 0 of the offset is free to serve as the mark. Every
          // reader has to strip it before using the offset.
          h->got.offset |= 1;
        }
      } else {
        *unresolved_reloc = false;
      }
    } else {
      elf_gotplt_value *local_got = elf32_arm_local_got(input);
      if (!local_got || r_symndx >= elf_local_symbol_count(input) || local_got[r_symndx].offset == uint32_t(-1) ||
          (local_got[r_symndx].offset & ~1u) + 4 > sgot->size) {
        *error_message = _("GOT relocation against a symbol without a GOT entry");
        return oxl_reloc_dangerous;
      }
      off = local_got[r_symndx].offset;
      if (off & 1) off &= ~oxl_vma(1);
      else {
        if (rel_only) output->target->putx32(value | branch_type, sgot->contents + off);
        // The slot holds an absolute address, so in a shared output the loader must add the load
        // address. The mark set below keeps this to one record per slot, however many relocations
        // use it.
        if (info->shared_output && globals->relgot_sec) {
          elf_internal_rela outrel{};
          outrel.r_offset = sgot->output_section->vma + sgot->output_offset + off;
          outrel.r_info = R_ARM_RELATIVE;
          outrel.r_addend = rel_only ? 0 : int32_t(value | branch_type);
          elf32_arm_add_dynreloc(output, globals, globals->relgot_sec, &outrel);
        }
        local_got[r_symndx].offset |= 1;
      }
    }
    // R_ARM_GOT32 wants the slot's offset from the start of the output section, while
    // R_ARM_GOT_PREL starts from its full address.
    oxl_vma v = sgot->output_offset + off;
    if (r_type != R_ARM_GOT32) v += sgot->output_section->vma;
    return generic_relocate(howto, input, hit, v, oxl_vma(rel->r_addend), place);
  }

  case R_ARM_TLS_LDO32:
  case R_ARM_TLS_LE32: {
    oxl_section *tls = globals->root.tls_section;
    oxl_vma tls_start = tls ? tls->vma : 0;
    if (r_type == R_ARM_TLS_LDO32)
      return generic_relocate(howto, input, hit, value - tls_start, oxl_vma(addend), place);
    // The distance from the thread pointer is known at link time only for the executable's own TLS
    // block, so a shared object cannot use this type.
    if (info->shared_output) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): R_ARM_TLS_LE32 relocation not permitted in shared object"), input,
                            input_section, static_cast<unsigned long>(offset));
      return oxl_reloc_notsupported;
    }
    oxl_vma tp = 0;
    if (tls) {
      oxl_vma align = oxl_vma(1) << (tls->alignment_power < 31 ? tls->alignment_power : 31);
      // The thread pointer lies before the TLS block, with 8 bytes in between that are rounded up
      // to the block's alignment. With 16-byte alignment the block starts at offset 16, so a
      // variable 4 bytes into it gets 20. The cap of 31 above keeps the shift defined.
      tp = value - tls_start + ((8 + align - 1) & ~(align - 1));
    }
    return generic_relocate(howto, input, hit, tp, oxl_vma(addend), place);
  }

  case R_ARM_TLS_LDM32: {
    oxl_section *sgot = globals->got_sec;
    // One pair of GOT words serves all uses of this type in the output, so the offset and its
    // filled mark live in the link table and not with a symbol.
    oxl_vma off = globals->tls_module_slot.offset;
    if (!sgot || !sgot->contents || !sgot->output_section || off == oxl_vma(-1) ||
        (off & ~oxl_vma(1)) + 8 > sgot->size) {
      *error_message = _("TLS relocation without a .got section");
      return oxl_reloc_dangerous;
    }
    const oxl_vma got_base = sgot->output_section->vma + sgot->output_offset;
    if ((off & 1) == 0) {
      if (info->shared_output && globals->relgot_sec) {
        elf_internal_rela outrel{};
        outrel.r_offset = got_base + off;
        outrel.r_info = R_ARM_TLS_DTPMOD32;
        elf32_arm_add_dynreloc(output, globals, globals->relgot_sec, &outrel);
      } else {
        // Outside a shared output the module number is known to be 1, so no dynamic relocation is
        // needed.
        output->target->putx32(1, sgot->contents + off);
      }
      globals->tls_module_slot.offset |= 1;
    }
    off &= ~oxl_vma(1);
    // The place is subtracted by hand because generic_relocate does so only for a howto marked
    // pc-relative; marking the howto as well would subtract it twice. The GD and IE types below do
    // the same.
    return generic_relocate(howto, input, hit, got_base + off - place, oxl_vma(rel->r_addend), place);
  }

  case R_ARM_TLS_GD32:
  case R_ARM_TLS_IE32: {
    oxl_section *sgot = globals->got_sec;
    if (!sgot || !sgot->contents || !sgot->output_section) {
      *error_message = _("TLS relocation without a .got section");
      return oxl_reloc_dangerous;
    }
    oxl_section *tls = globals->root.tls_section;
    const oxl_vma tls_start = tls ? tls->vma : 0;
    oxl_vma tp = 0;
    if (tls) {
      oxl_vma align = oxl_vma(1) << (tls->alignment_power < 31 ? tls->alignment_power : 31);
      tp = value - tls_start + ((8 + align - 1) & ~(align - 1));
    }
    const bool dyn = globals->root.dynamic_sections_created;
    // Stays 0 when the symbol binds in this output. A nonzero index makes the dynamic linker look
    // the symbol up.
    long indx = 0;
    oxl_vma off;
    uint8_t kind;
    uint32_t *mark;
    if (h) {
      if (dyn && (info->shared_output || !h->forced_local) && (h->dynamic_index != -1 || h->forced_local) &&
          (!info->shared_output || !_oxl_elf_symbol_refs_local_p(h, info, false)))
        indx = h->dynamic_index;
      // Points at the stored offset of either a global or a local symbol, so the code below can
      // read it and set the filled mark without caring which it has.
      mark = &h->got.offset;
      kind = reinterpret_cast<arm_link_entry *>(h)->tls_kind;
    } else {
      elf_gotplt_value *local_got = elf32_arm_local_got(input);
      if (!local_got || r_symndx >= elf_local_symbol_count(input)) {
        *error_message = _("TLS relocation against a symbol without a GOT entry");
        return oxl_reloc_dangerous;
      }
      mark = &local_got[r_symndx].offset;
      kind = elf32_arm_local_tls_kinds(input)[r_symndx];
    }
    off = *mark;
    // A symbol used in both ways owns 12 bytes: the GD pair first, then the IE word. All of them
    // are filled on first use, whichever type comes first.
    const unsigned int need = ((kind & GOT_TLS_GD) ? 8 : 0) + ((kind & GOT_TLS_IE) ? 4 : 0);
    if (off == oxl_vma(uint32_t(-1)) || need == 0 || (off & ~oxl_vma(1)) + need > sgot->size) {
      *error_message = _("TLS relocation against a symbol without a GOT entry");
      return oxl_reloc_dangerous;
    }
    const oxl_vma got_base = sgot->output_section->vma + sgot->output_offset;
    if (off & 1) off &= ~oxl_vma(1);
    else {
      // An undefined weak symbol with non-default visibility resolves here, so its slots get plain
      // values even in a shared output.
      const bool need_relocs = (info->shared_output || indx != 0) &&
                               (!h || elf_visibility(h->other) == STV_DEFAULT || h->root.type != link_sym_undefined_weak);
      oxl_vma cur = off;
      if (kind & GOT_TLS_GD) {
        if (need_relocs && globals->relgot_sec) {
          elf_internal_rela outrel{};
          outrel.r_offset = got_base + cur;
          outrel.r_info = (uint32_t(indx) << 8) | R_ARM_TLS_DTPMOD32;
          if (rel_only) output->target->putx32(0, sgot->contents + cur);
          elf32_arm_add_dynreloc(output, globals, globals->relgot_sec, &outrel);
          if (indx == 0) {
            // With the symbol bound here its offset in the module's block is already final; only
            // the module number has to wait for the loader.
            output->target->putx32(value - tls_start, sgot->contents + cur + 4);
          } else {
            outrel.r_info = (uint32_t(indx) << 8) | R_ARM_TLS_DTPOFF32;
            outrel.r_offset += 4;
            if (rel_only) output->target->putx32(0, sgot->contents + cur + 4);
            elf32_arm_add_dynreloc(output, globals, globals->relgot_sec, &outrel);
          }
        } else {
          // Bound here: the executable is module 1.
          output->target->putx32(1, sgot->contents + cur);
          output->target->putx32(value - tls_start, sgot->contents + cur + 4);
        }
        cur += 8;
      }
      if (kind & GOT_TLS_IE) {
        if (need_relocs && globals->relgot_sec) {
          elf_internal_rela outrel{};
          // Record index 0 names no symbol, so the offset within the TLS block has to travel as
          // the addend and the dynamic linker adds the block's own position.
          outrel.r_addend = indx == 0 ? int32_t(value - tls_start) : 0;
          outrel.r_offset = got_base + cur;
          outrel.r_info = (uint32_t(indx) << 8) | R_ARM_TLS_TPOFF32;
          if (rel_only) {
            // A REL record cannot hold the addend, so it is kept in the slot, and the record's
            // copy is cleared so that it is not counted twice.
            output->target->putx32(uint32_t(outrel.r_addend), sgot->contents + cur);
            outrel.r_addend = 0;
          }
          elf32_arm_add_dynreloc(output, globals, globals->relgot_sec, &outrel);
        } else {
          output->target->putx32(tp, sgot->contents + cur);
        }
      }
      *mark |= 1;
    }
    // Steps over the GD pair to the IE word. With the slots at 0x20, GD uses 0x20 and IE uses
    // 0x28.
    if ((kind & GOT_TLS_GD) && r_type != R_ARM_TLS_GD32) off += 8;
    return generic_relocate(howto, input, hit, got_base + off - place, oxl_vma(rel->r_addend), place);
  }

  default: {
    group_reloc g;
    if (group_of(r_type, &g))
      return group_relocate(howto, input, input_section, hit, rel, rel_only, value, place, branch_type != 0, g);
    break;
  }
  }
  // Reached by types without a case above and by R_ARM_ABS12 on VxWorks when the dynamic route did
  // not take it.
  return oxl_reloc_notsupported;
}

// Returns 0 after a fatal problem and 1 otherwise. A callback that returns true lets the loop go
// on, so one run can report several errors. The relocations are changed in place, as are the
// contents, so a section must go through here only once.
int elf32_arm_relocate_section(oxl *output, oxl_link_info *info, oxl *input, oxl_section *sec, uint8_t *contents,
                               elf_internal_rela *relocs, elf_internal_sym *local_syms,
                               oxl_section **local_sections) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return 0;
  elf_file_data *t = elf_tdata(input);
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  const size_t nsyms = elf_file_symbol_count(input);
  const size_t locsymcount = elf_local_symbol_count(input);
  // Normally locals come first and the hash array starts at the first global. In a bad symbol
  // table the two are mixed: the array then covers every symbol, and a local is recognised by
  // having an entry in LOCAL_SECTIONS.
  const size_t extsymoff = t->bad_symtab ? 0 : locsymcount;
  auto **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  elf_section_data *d = elf_section_data_of(sec);
  size_t count = 0;
  for (const elf_internal_shdr *hdr : {d->rel.hdr, d->rela.hdr})
    if (hdr && hdr->sh_entsize) count += hdr->sh_size / hdr->sh_entsize;
  // The array holds the REL entries first and the RELA entries after them, so an index from this
  // count on belongs to a RELA entry.
  const size_t rel_count = d->rel.hdr && d->rel.hdr->sh_entsize ? d->rel.hdr->sh_size / d->rel.hdr->sh_entsize : 0;
  const oxl_size_type limit = sec->stored_size ? sec->stored_size : sec->size;

  for (size_t i = 0; i < count; i++) {
    elf_internal_rela *rel = &relocs[i];
    // The link options can substitute another type, so the code below must use this value and not
    // the one in r_info.
    unsigned int r_type = arm_real_reloc_type(globals, rel->r_info & 0xff);
    const size_t r_symndx = rel->r_info >> 8;
    if (r_type == R_ARM_ZUK_VTENTRY || r_type == R_ARM_ZUK_VTINHERIT) continue;
    const reloc_howto *howto = elf32_arm_howto_from_type(r_type);
    // The howto table has nameless records for unassigned numbers, so a non-null record alone does
    // not prove that the type is known.
    if (!howto || !howto->name) {
      (*_oxl_error_handler)(_("%B: unrecognized relocation (0x%x) in section `%A'"), input, sec, r_type);
      oxl_set_error(oxl_error_bad_value);
      return 0;
    }
    // The RELA entries carry their addends; the REL ones read them in place.
    if (i >= rel_count && globals->rel_only) rel->r_addend = 0;
    // The offset is compared first so that the subtraction cannot wrap. Thumb branches made of two
    // halfwords need 4 bytes whatever their howto says: at offset 0xfe of 0x100 bytes a short
    // field fits, but a BL would run past the end.
    const bool in_range = rel->r_offset <= limit && limit - rel->r_offset >= field_bytes(howto) &&
                          (!(r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24 || r_type == R_ARM_THM_XPC22 ||
                             r_type == R_ARM_THM_JUMP19) ||
                           limit - rel->r_offset >= 4);
    if (!in_range) {
      // R_ARM_NONE changes nothing, wherever it points.
      if (r_type != R_ARM_NONE &&
          !info->callbacks->reloc_dangerous(info, _("out of range"), input, sec, rel->r_offset))
        return 0;
      continue;
    }
    uint8_t *loc = contents + rel->r_offset;

    elf_link_hash_entry *h = nullptr;
    elf_internal_sym *sym = nullptr;
    oxl_section *sym_sec = nullptr;
    oxl_vma relocation = 0;
    bool unresolved = false;
    const char *name = nullptr;
    if (r_symndx < extsymoff || (t->bad_symtab && r_symndx < locsymcount && local_sections[r_symndx])) {
      if (r_symndx >= locsymcount) {
        oxl_set_error(oxl_error_bad_value);
        return 0;
      }
      sym = &local_syms[r_symndx];
      sym_sec = local_sections[r_symndx];
      name = oxl_elf_sym_name(input, symtab_hdr, sym, sym_sec);
      // Weak symbols and index 0, which stands for no symbol, may stay undefined without a report.
      if (sym_sec && oxl_is_und_section(sym_sec) && elf_st_bind(sym->st_info) != STB_WEAK && r_symndx != 0 &&
          r_type != R_ARM_NONE && r_type != R_ARM_V4BX && !info->relocatable) {
        if (!info->callbacks->undefined_symbol(info, name, input, sec, rel->r_offset, true)) return 0;
      }
      if (sym_sec && !oxl_is_und_section(sym_sec) && sym_sec->output_section) {
        relocation = (oxl_is_abs_section(sym_sec) ? 0 : sym_sec->output_section->vma + sym_sec->output_offset) +
                     sym->st_value;
        // Duplicates in a merged section have been removed, so section start plus old addend no
        // longer finds the data. Only section symbols need this, because there the addend alone
        // selects the item.
        if (!info->relocatable && elf_st_type(sym->st_info) == STT_SECTION && (sym_sec->flags & SEC_MERGE) &&
            !discarded(sym_sec)) {
          // The addend names a byte of the merged contents: find where it went.
          const bool movw = r_type == R_ARM_MOVW_ABS_NC || r_type == R_ARM_MOVT_ABS ||
                            r_type == R_ARM_MOVW_PREL_NC || r_type == R_ARM_MOVT_PREL;
          const bool tmovw = r_type >= R_ARM_THM_MOVW_ABS_NC && r_type <= R_ARM_THM_MOVT_PREL;
          uint32_t mask = howto->src_mask;
          // The addend is read as a byte offset, so the field must be unscaled and start at bit 0.
          // The test lets masks such as 0xfff or 0xffffffff through and stops 0xff0.
          if (!movw && !tmovw && (howto->rightshift || (mask & (mask + 1)) != 0)) {
            (*_oxl_error_handler)(_("%B(%A+0x%lx): %s relocation against SEC_MERGE section"), input, sec,
                                  static_cast<unsigned long>(rel->r_offset), howto->name);
            oxl_set_error(oxl_error_bad_value);
            return 0;
          }
          int32_t a;
          uint32_t insn = movw || tmovw ? (tmovw ? get_thumb32(input, loc) : uint32_t(input->target->getx32(loc)))
                                        : get_field(input, howto, loc);
          if (movw) a = sign_extend(((insn >> 4) & 0xf000) | (insn & 0xfff), 16);
          else if (tmovw)
            a = sign_extend(((insn >> 4) & 0xf000) | ((insn >> 15) & 0x0800) | ((insn >> 4) & 0x0700) | (insn & 0xff),
                            16);
          else a = rel_addend(input, howto, loc);
          oxl_section *msec = sym_sec;
          oxl_vma off = _oxl_elf_rel_local_sym(output, sym, &msec, oxl_vma(a));
          // The new addend is the item's final address minus the symbol value, so the normal sum
          // later lands on it. With the symbol at 0x8000 and the item now at 0x8040, 0x40 is
          // stored.
          uint32_t na = msec->output_section->vma + msec->output_offset + off - relocation;
          if (movw) input->target->putx32((insn & 0xfff0f000u) | ((na & 0xf000) << 4) | (na & 0xfff), loc);
          else if (tmovw)
            put_thumb32(input,
                        (insn & 0xfbf08f00u) | ((na & 0xf000) << 4) | ((na & 0x0800) << 15) | ((na & 0x0700) << 4) |
                            (na & 0xff),
                        loc);
          else put_field(input, howto, (insn & ~mask) | (na & mask), loc);
        }
      }
    } else {
      size_t gi = r_symndx - extsymoff;
      h = sym_hashes && r_symndx >= extsymoff && gi < nsyms - extsymoff ? sym_hashes[gi] : nullptr;
      if (!h) {
        (*_oxl_error_handler)(_("%B: bad symbol index: %d"), input, int(r_symndx));
        oxl_set_error(oxl_error_bad_value);
        return 0;
      }
      // Indirect symbols are followed to the real one, so the state, section and name below are
      // those of the final definition.
      h = elf_follow_link(h);
      name = h->root.root.string;
      if (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) {
        sym_sec = h->root.u.def.section;
        // A definition whose section has no output section gives no address. That is not yet an
        // error: the relocation step clears the flag if a PLT entry, a GOT slot or a dynamic
        // relocation takes over.
        if (!sym_sec->output_section) unresolved = true;
        else relocation = h->root.u.def.value + sym_sec->output_section->vma + sym_sec->output_offset;
      } else if (h->root.type == link_sym_undefined_weak) {
        relocation = 0;
      } else if (!info->relocatable) {
        // A shared output may leave a symbol for the loader to find, unless it binds its own
        // symbols symbolically. In other cases the callback decides whether the link goes on, with
        // 0 as the address.
        bool ignorable = info->shared_output && !info->bind_symbolic;
        if (!ignorable && !info->callbacks->undefined_symbol(info, name, input, sec, rel->r_offset, true)) return 0;
      }
    }

    // The target was removed from the link. The field is cleared and the relocation becomes an
    // R_ARM_NONE, so that nothing later refers to code without an address.
    if (sym_sec && discarded(sym_sec) && !(sym_sec->flags & SEC_MERGE)) {
      _oxl_clear_contents(howto, input, sec, loc);
      rel->r_info = 0;
      rel->r_addend = 0;
      continue;
    }

    // A relocatable output keeps its relocations for a later link. Only those against section
    // symbols change: the section now starts at some offset inside the output section, and the
    // addend has to grow by it.
    if (info->relocatable) {
      if (sym && elf_st_type(sym->st_info) == STT_SECTION && sym_sec && globals->rel_only) {
        oxl_vma off = sym_sec->output_offset;
        if (off == 0) continue;
        if (r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24) {
          uint32_t upper = uint32_t(input->target->getx16(loc)), lower = uint32_t(input->target->getx16(loc + 2));
          uint32_t s = (upper >> 10) & 1, j1 = (lower >> 13) & 1, j2 = (lower >> 11) & 1;
          uint32_t enc = (s << 24) | (((j1 ^ s) ^ 1) << 23) | (((j2 ^ s) ^ 1) << 22) | ((upper & 0x3ff) << 12) |
                         ((lower & 0x7ff) << 1);
          // The split Thumb addend has to be decoded, moved and encoded again: an addend of -4
          // with the section at 0x40 becomes 0x3c.
          uint32_t v = uint32_t(sign_extend(enc, 25)) + off;
          uint32_t ns = (v >> 24) & 1;
          upper = (upper & 0xf800) | (ns << 10) | ((v >> 12) & 0x3ff);
          lower = (lower & 0xd000) | (((((v >> 23) & 1) ^ 1) ^ ns) << 13) | (((((v >> 22) & 1) ^ 1) ^ ns) << 11) |
                  ((v >> 1) & 0x7ff);
          input->target->putx16(upper, loc);
          input->target->putx16(lower, loc + 2);
        } else if (r_type == R_ARM_PC24 || r_type == R_ARM_PLT32 || r_type == R_ARM_CALL || r_type == R_ARM_JUMP24) {
          uint32_t insn = uint32_t(input->target->getx32(loc));
          // The field counts units of the howto's right shift, so the offset is scaled first: with
          // a shift of 2, 0x40 bytes add 0x10. Carries beyond the field are cut off.
          uint32_t imm = (insn & howto->dst_mask) + (off >> howto->rightshift);
          input->target->putx32((insn & ~howto->dst_mask) | (imm & howto->dst_mask), loc);
        } else {
          uint32_t w = get_field(input, howto, loc);
          uint32_t field = (w & howto->dst_mask) + uint32_t(off);
          put_field(input, howto, (w & ~howto->dst_mask) | (field & howto->dst_mask), loc);
        }
      } else if (sym && elf_st_type(sym->st_info) == STT_SECTION && sym_sec) {
        // RELA keeps the addend in the record, so the section contents stay unchanged.
        rel->r_addend += int32_t(sym_sec->output_offset);
      }
      continue;
    }

    // Section symbols usually have no name, so the section's name takes its place in messages and
    // in the calls that receive the symbol name.
    if (!name || !*name) name = sym_sec ? sym_sec->name : "";
    const unsigned int st_type = h ? h->type : sym ? elf_st_type(sym->st_info) : 0;

    // Undefined globals are left out, since no definition has settled whether they are TLS
    // symbols.
    if (r_symndx != 0 && r_type != R_ARM_NONE &&
        (!h || h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak)) {
      const bool tls_reloc = r_type == R_ARM_TLS_GD32 || r_type == R_ARM_TLS_LDO32 || r_type == R_ARM_TLS_LDM32 ||
                             r_type == R_ARM_TLS_DTPOFF32 || r_type == R_ARM_TLS_DTPMOD32 ||
                             r_type == R_ARM_TLS_TPOFF32 || r_type == R_ARM_TLS_IE32 || r_type == R_ARM_TLS_LE32;
      // A mismatch in either direction is reported, but the relocation is still applied.
      if (tls_reloc != (st_type == STT_TLS))
        (*_oxl_error_handler)(st_type == STT_TLS ? _("%B(%A+0x%lx): %s used with TLS symbol %s")
                                                 : _("%B(%A+0x%lx): %s used with non-TLS symbol %s"),
                              input, sec, static_cast<unsigned long>(rel->r_offset), howto->name, name);
    }

    const char *error_message = nullptr;
    oxl_reloc_status_type r = elf32_arm_final_link_relocate(howto, input, output, sec, contents, rel, relocation,
                                                            info, sym_sec, name, st_type, h, &unresolved,
                                                            &error_message);
    // Debugging sections may name a symbol that only a shared library defines, and this is
    // accepted without an address. Elsewhere an address that nothing supplied ends the link.
    if (unresolved && !((sec->flags & SEC_DEBUGGING) && h && h->shared_def)) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): unresolvable %s relocation against symbol `%s'"), input, sec,
                            static_cast<unsigned long>(rel->r_offset), howto->name, name);
      oxl_set_error(oxl_error_bad_value);
      return 0;
    }
    if (r == oxl_reloc_ok) continue;
    bool go_on = true;
    switch (r) {
    case oxl_reloc_overflow:
      // An undefined symbol was already dealt with during resolution, and an overflow from its
      // zero address would only repeat that problem.
      if (!h || h->root.type != link_sym_undefined)
        go_on = info->callbacks->reloc_overflow(info, h ? &h->root : nullptr, name, howto->name,
                                                oxl_vma(rel->r_addend), input, sec, rel->r_offset);
      break;
    case oxl_reloc_undefined:
      go_on = info->callbacks->undefined_symbol(info, name, input, sec, rel->r_offset, true);
      break;
    // The statuses from here on share one callback and differ only in the text. A dangerous status
    // normally brings its message from the relocation step, with a fixed text as fallback.
    case oxl_reloc_outofrange: error_message = _("out of range"); goto dangerous;
    case oxl_reloc_notsupported: error_message = _("unsupported relocation"); goto dangerous;
    case oxl_reloc_dangerous: goto dangerous;
    default:
      error_message = _("unknown error");
    dangerous:
      go_on = info->callbacks->reloc_dangerous(info, error_message ? error_message : _("unknown error"), input, sec,
                                               rel->r_offset);
      break;
    }
    if (!go_on) return 0;
  }
  return 1;
}
