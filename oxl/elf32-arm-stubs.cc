// ARM interworking glue, BX veneers and long-branch stubs: which branches
// need them, where they go (one stub section per group of input sections),
// and the code written for each.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

namespace {

// ------------------------------------------------------------ stub templates

#define THUMB16(x) {uint32_t(x), THUMB16_TYPE, R_ARM_NONE, 0}
// The addend of 1 is a flag and not an addend: it tells arm_build_one_stub to copy the condition
// of the veneered branch into this halfword. No relocation is applied to it.
#define THUMB16_BCOND(x) {uint32_t(x), THUMB16_TYPE, R_ARM_NONE, 1}
// The addend -4 cancels the Thumb pc, which reads 4 bytes past the branch, so the relocated branch
// lands exactly on the value passed in.
#define THUMB32_B(x) {uint32_t(x), THUMB32_TYPE, R_ARM_THM_JUMP24, -4}
#define ARM_INSN(x) {uint32_t(x), ARM_TYPE, R_ARM_NONE, 0}
// Users pass -8 as the addend because the ARM pc reads 8 bytes past the instruction.
#define ARM_REL_INSN(x, a) {uint32_t(x), ARM_TYPE, R_ARM_JUMP24, a}
#define DATA_WORD(x, r, a) {uint32_t(x), DATA_TYPE, r, a}

// LDR pc, [pc, #-4]: pc reads as stub+8, so the load takes the word at stub+4, right behind the
// instruction. Bit 0 of that word selects the state entered, which a load into pc honours from
// ARMv5T on; the v4t templates end in BX instead.
const insn_sequence long_branch_any_any[] = {ARM_INSN(0xe51ff004), DATA_WORD(0, R_ARM_ABS32, 0)};
// LDR ip, [pc] at offset 0 reads offset 8, the data word, and BX ip then switches state by bit 0
// of the address.
const insn_sequence long_branch_v4t_arm_thumb[] = {ARM_INSN(0xe59fc000), ARM_INSN(0xe12fff1c),
                                                   DATA_WORD(0, R_ARM_ABS32, 0)};
// For cores without ARM state. The 16-bit literal load can only fill a low register, so r0 is
// pushed, used to carry the address into ip and popped again. The load at offset 2 reads (2+4
// rounded down to 4)+8 = 12, and the closing NOP is what puts the data word at 12.
const insn_sequence long_branch_thumb_only[] = {THUMB16(0xb401), THUMB16(0x4802), THUMB16(0x4684),
                                                THUMB16(0xbc01), THUMB16(0x4760), THUMB16(0xbf00),
                                                DATA_WORD(0, R_ARM_ABS32, 0)};
// BX pc at offset 0 reads pc as stub+4 with bit 0 clear, so execution goes on in ARM state at
// offset 4, past the filler halfword. This works only if the stub starts on a word boundary.
const insn_sequence long_branch_v4t_thumb_thumb[] = {THUMB16(0x4778), THUMB16(0x46c0), ARM_INSN(0xe59fc000),
                                                     ARM_INSN(0xe12fff1c), DATA_WORD(0, R_ARM_ABS32, 0)};
const insn_sequence long_branch_v4t_thumb_arm[] = {THUMB16(0x4778), THUMB16(0x46c0), ARM_INSN(0xe51ff004),
                                                   DATA_WORD(0, R_ARM_ABS32, 0)};
// After the switch to ARM state a plain B does the rest, which saves the data word but limits the
// reach to that of an ARM branch.
const insn_sequence short_branch_v4t_thumb_arm[] = {THUMB16(0x4778), THUMB16(0x46c0),
                                                    ARM_REL_INSN(0xea000000, -8)};
// The ADD at offset 4 sees pc as stub+12, while the data word sits at stub+8. The addend -4 makes
// up the difference: (target - (stub+8) - 4) + (stub+12) = target.
const insn_sequence long_branch_any_arm_pic[] = {ARM_INSN(0xe59fc000), ARM_INSN(0xe08ff00c),
                                                 DATA_WORD(0, R_ARM_REL32, -4)};
// The data word lies at stub+12, which is also the pc value the ADD at offset 4 reads, so the
// addend is 0. BX is used at the end so that bit 0 of the sum selects Thumb state.
const insn_sequence long_branch_any_thumb_pic[] = {ARM_INSN(0xe59fc004), ARM_INSN(0xe08fc00c),
                                                   ARM_INSN(0xe12fff1c), DATA_WORD(0, R_ARM_REL32, 0)};
const insn_sequence long_branch_v4t_thumb_thumb_pic[] = {THUMB16(0x4778),      THUMB16(0x46c0),
                                                         ARM_INSN(0xe59fc004), ARM_INSN(0xe08fc00c),
                                                         ARM_INSN(0xe12fff1c), DATA_WORD(0, R_ARM_REL32, 0)};
const insn_sequence long_branch_v4t_arm_thumb_pic[] = {ARM_INSN(0xe59fc004), ARM_INSN(0xe08fc00c),
                                                       ARM_INSN(0xe12fff1c), DATA_WORD(0, R_ARM_REL32, 0)};
// The ADD at offset 8 reads pc as stub+16 and the word is at stub+12, hence the addend -4. Adding
// into pc stays in ARM state, so this form serves ARM targets.
const insn_sequence long_branch_v4t_thumb_arm_pic[] = {THUMB16(0x4778), THUMB16(0x46c0), ARM_INSN(0xe59fc000),
                                                       ARM_INSN(0xe08cf00f), DATA_WORD(0, R_ARM_REL32, -4)};
// MOV ip, pc at offset 4 yields stub+8, but the data word is at stub+12. The addend 4 corrects for
// that: target - (stub+12) + 4 + (stub+8) = target.
const insn_sequence long_branch_thumb_only_pic[] = {THUMB16(0xb401), THUMB16(0x4802), THUMB16(0x46fc),
                                                    THUMB16(0x4484), THUMB16(0xbc01), THUMB16(0x4760),
                                                    DATA_WORD(0, R_ARM_REL32, 4)};
// The first halfword, taken when the condition holds, jumps from offset 0 to 0+4+2 = 6, the second
// wide branch, which goes to the original target. Otherwise control falls to the wide branch at
// offset 2, which returns to the instruction after the veneered one. arm_build_one_stub relies on
// this order of the two branches.
const insn_sequence a8_veneer_b_cond[] = {THUMB16_BCOND(0xd001), THUMB32_B(0xf000b800), THUMB32_B(0xf000b800)};
const insn_sequence a8_veneer_b[] = {THUMB32_B(0xf000b800)};
// A plain branch is enough for a call, since the patched BL in the section has already set the
// return address.
const insn_sequence a8_veneer_bl[] = {THUMB32_B(0xf000b800)};
// The patched BLX arrives in ARM state, so the veneer is an ARM branch and needs word alignment,
// unlike the three Thumb veneers.
const insn_sequence a8_veneer_blx[] = {ARM_REL_INSN(0xea000000, -8)};

struct stub_def {
  const insn_sequence *seq;
  int length;
};
#define DEF(a) {a, int(sizeof(a) / sizeof(a[0]))}
// Indexed directly by elf32_arm_stub_type, so the rows must stay in the order of that enumeration,
// and a new kind needs its row at the same position. The first row is a placeholder with no
// template.
const stub_def stub_definitions[arm_stub_type_count] = {
    {nullptr, 0},
    DEF(long_branch_any_any),
    DEF(long_branch_v4t_arm_thumb),
    DEF(long_branch_thumb_only),
    DEF(long_branch_v4t_thumb_thumb),
    DEF(long_branch_v4t_thumb_arm),
    DEF(short_branch_v4t_thumb_arm),
    DEF(long_branch_any_arm_pic),
    DEF(long_branch_any_thumb_pic),
    DEF(long_branch_v4t_thumb_thumb_pic),
    DEF(long_branch_v4t_arm_thumb_pic),
    DEF(long_branch_v4t_thumb_arm_pic),
    DEF(long_branch_thumb_only_pic),
    DEF(a8_veneer_b_cond),
    DEF(a8_veneer_b),
    DEF(a8_veneer_bl),
    DEF(a8_veneer_blx),
};
#undef DEF

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: once with no buffer to learn the length, then into a string of that size. A
// formatting error gives an empty string.
std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf call uses up its argument list, so the second one needs a copy made
  // beforehand.
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? size_t(n) : 0, '\0');
  // The size n+1 lets vsnprintf put its terminating zero where the string keeps its own.
  if (n > 0) vsnprintf(&s[0], size_t(n) + 1, fmt, ap2);
  va_end(ap2);
  return s;
}

// Copies S with its terminator into memory allocated from ABFD, for names that must outlive the
// temporary string they were built in. Returns null if the allocation fails; callers check for it.
char *pool_strdup(oxl *abfd, const std::string &s) {
  char *p = static_cast<char *>(oxl_alloc(abfd, s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Decides whether the "interworking not enabled" warnings are due. A null file, one without format
// data and one that is not ELF count as interworking, as does a linker-created file, so no warning
// is given for them.
bool interworking_file(oxl *abfd) {
  if (!abfd || !abfd->format_data || abfd->target->flavour != oxl_target_elf_flavour) return true;
  uint32_t flags = elf_elfheader(abfd)->e_flags;
  return EF_ARM_EABI_VERSION(flags) >= 4 || (flags & 0x4) || (abfd->flags & LINKER_CREATED_FILE);
}

// The choice of stub kinds, the size of ARM-to-Thumb glue and the code written for that glue all
// ask this one question. They must get the same answer, or glue would be written with another size
// than was reserved.
bool pic_output(oxl_link_info *info, elf32_arm_link_hash_table *globals) {
  return info->shared_output || globals->root.relocatable_executable || globals->pic_stubs;
}

oxl_vma output_address(const oxl_section *s) {
  return (s->output_section ? s->output_section->vma : 0) + s->output_offset;
}

// Flips the sign bit and subtracts it again. With 21 bits, 0x1ffffe becomes 0x0ffffe after the
// XOR, and minus 0x100000 that is -2. Bits above the given width are dropped first.
int64_t sign_extend_bits(uint32_t v, unsigned int bits) {
  uint32_t m = uint32_t(1) << (bits - 1);
  v &= (m << 1) - 1;
  return int64_t(int32_t((v ^ m) - m));
}

} // namespace

// ------------------------------------------------------------ stub kinds and names

int arm_stub_required_alignment(elf32_arm_stub_type kind) {
  // Two-byte alignment is enough for veneers made of Thumb instructions alone. The others hold ARM
  // instructions, data words or a BX pc, which need word alignment. arm_build_one_stub also uses
  // the result to sort stubs into its two passes. A kind outside the range aborts.
  switch (kind) {
  case arm_stub_a8_veneer_b_cond:
  case arm_stub_a8_veneer_b:
  case arm_stub_a8_veneer_bl: return 2;
  default:
    if (kind >= arm_stub_long_branch_any_any && kind < arm_stub_type_count) return 4;
    _oxl_abort(__FILE__, __LINE__, "arm_stub_required_alignment");
  }
}

const insn_sequence *arm_stub_template(elf32_arm_stub_type kind, int *length) {
  // Also guards the table index: the none kind and values past the end give a null template with
  // length 0.
  if (kind <= arm_stub_none || kind >= arm_stub_type_count) {
    *length = 0;
    return nullptr;
  }
  *length = stub_definitions[kind].length;
  return stub_definitions[kind].seq;
}

// Adds up the template's elements, for example 2+4+4 = 10 bytes for the conditional veneer. Either
// output pointer may be null. The size is not rounded; arm_size_one_stub does that itself for the
// stubs it sizes.
unsigned int find_stub_size_and_template(elf32_arm_stub_type kind, const insn_sequence **stub_template,
                                         int *length) {
  int n = 0;
  const insn_sequence *seq = arm_stub_template(kind, &n);
  if (stub_template) *stub_template = seq;
  if (length) *length = n;
  unsigned int size = 0;
  for (int i = 0; i < n; i++) {
    switch (seq[i].type) {
    case THUMB16_TYPE: size += 2; break;
    case ARM_TYPE:
    case THUMB32_TYPE:
    case DATA_TYPE: size += 4; break;
    default: oxl_assert(__FILE__, __LINE__); return 0;
    }
  }
  return size;
}

// Returns arm_stub_none when the branch can reach its target and get into the right state by
// itself. The checks run in two families, Thumb callers and ARM callers, because the reach and the
// way of changing state differ. ACTUAL_ST_TYPE is both read and written: a symbol reached through
// the PLT comes back as STT_FUNC.
elf32_arm_stub_type arm_type_of_stub(oxl_link_info *info, oxl_section *input_sec, const elf_internal_rela *rel,
                                     unsigned int *actual_st_type, arm_link_entry *hash, oxl_vma destination,
                                     oxl_section *sym_sec, oxl *input, const char *name) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  unsigned int st_type = *actual_st_type;
  if (st_type == STT_SECTION || !globals) return arm_stub_none;
  const unsigned int r_type = rel->r_info & 0xff;
  bool via_plt = false;
  // An offset of all ones means that the symbol has no PLT entry. With an entry, the PLT replaces
  // the caller's destination, since that is where the branch will go.
  if (hash && globals->plt_sec && hash->root.plt.offset != uint32_t(-1)) {
    oxl_section *plt = globals->plt_sec;
    destination = plt->output_section->vma + plt->output_offset + hash->root.plt.offset;
    st_type = STT_FUNC;
    *actual_st_type = st_type;
    via_plt = true;
  }
  const bool thumb_target = st_type == STT_ARM_TFUNC;
  const oxl_vma location = output_address(input_sec) + rel->r_offset;
  // The cut to 32 bits makes distances wrap with the address space: from 0xfffffff0 to 0x10 is
  // +0x20, not a huge negative distance.
  const int64_t branch_offset = int64_t(int32_t(destination - location));
  const bool pic = pic_output(info, globals);
  elf32_arm_stub_type kind = arm_stub_none;
  oxl *target_file = sym_sec && sym_sec->owner ? sym_sec->owner : nullptr;

  if (r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24) {
    // The limits are the encodable offsets plus the 4 bytes by which the Thumb pc is ahead. For
    // Thumb-2 that is 0xfffffe + 4 = 0x1000002 forward and -16777216 + 4 = -16777212 backward; the
    // older BL pair reaches about 4 MB with the same correction.
    const bool thumb2 = using_thumb2(globals);
    const bool far = thumb2 ? branch_offset > 0x1000002 || branch_offset < -16777212
                            : branch_offset > 0x400002 || branch_offset < -4194300;
    // Only a call can be turned into BLX; a jump cannot change state. When this holds, the stub
    // may start with ARM code, otherwise it has to be entered in Thumb state.
    const bool blx_call = r_type == R_ARM_THM_CALL && globals->blx_allowed;
    // Besides distance, a stub is needed when a Thumb branch has to enter ARM code and cannot
    // become BLX. PLT entries are exempt from that second test, since a Thumb branch can enter
    // them at their Thumb halfwords.
    if (far || (!thumb_target && !via_plt && (r_type == R_ARM_THM_JUMP24 || !globals->blx_allowed))) {
      if (thumb_target) {
        // Without ARM state the templates holding ARM instructions cannot run, so this test comes
        // before the others.
        if (using_thumb_only(globals)) kind = pic ? arm_stub_long_branch_thumb_only_pic : arm_stub_long_branch_thumb_only;
        else if (pic) kind = blx_call ? arm_stub_long_branch_any_thumb_pic : arm_stub_long_branch_v4t_thumb_thumb_pic;
        else kind = blx_call ? arm_stub_long_branch_any_any : arm_stub_long_branch_v4t_thumb_thumb;
      } else {
        if (target_file && !interworking_file(target_file))
          (*_oxl_error_handler)(_("%B(%s): warning: interworking not enabled.\n  first occurrence: %B: Thumb call to ARM"),
                                target_file, input, name ? name : "");
        if (pic) kind = blx_call ? arm_stub_long_branch_any_arm_pic : arm_stub_long_branch_v4t_thumb_arm_pic;
        else {
          kind = blx_call ? arm_stub_long_branch_any_any : arm_stub_long_branch_v4t_thumb_arm;
          // The ARM branch in the short stub reaches about 32 MB. A target within 4 MB of the
          // caller therefore leaves some 28 MB for the distance between the caller and the stub.
          if (kind == arm_stub_long_branch_v4t_thumb_arm && branch_offset <= 0x400002 && branch_offset >= -4194300)
            kind = arm_stub_short_branch_v4t_thumb_arm;
        }
      }
    }
  } else if (r_type == R_ARM_CALL || r_type == R_ARM_JUMP24 || r_type == R_ARM_PLT32) {
    if (thumb_target) {
      if (target_file && !interworking_file(target_file))
        (*_oxl_error_handler)(_("%B(%s): warning: interworking not enabled.\n  first occurrence: %B: ARM call to Thumb"),
                              target_file, input, name ? name : "");
      // BLX can also encode a halfword step, so its forward limit is 0x1fffffe + 8 = 0x2000006,
      // two more than for the ARM target below. Apart from distance, jumps to Thumb code need a
      // stub in any case, because B cannot change state, and calls need one when BLX is not
      // allowed.
      if (branch_offset > 0x2000006 || branch_offset < -33554424 ||
          (r_type == R_ARM_CALL && !globals->blx_allowed) || r_type == R_ARM_JUMP24 || r_type == R_ARM_PLT32) {
        // Without BLX the v4t forms are taken, which change state through BX and not through a
        // load into pc.
        if (pic) kind = globals->blx_allowed ? arm_stub_long_branch_any_thumb_pic : arm_stub_long_branch_v4t_arm_thumb_pic;
        else kind = globals->blx_allowed ? arm_stub_long_branch_any_any : arm_stub_long_branch_v4t_arm_thumb;
      }
    } else if (branch_offset > 0x2000004 || branch_offset < -33554424) {
      // No state change is involved here, so distance alone decides.
      kind = pic ? arm_stub_long_branch_any_arm_pic : arm_stub_long_branch_any_any;
    }
  }
  return kind;
}

namespace {

// Builds the key of the stub table. Callers pass the link section of the group as INPUT_SECTION,
// so branches of one group to the same target share a stub while another group gets its own. Group
// id 0x12, symbol memcpy, addend 0 and kind 1 give "00000012_memcpy+0_1". A local symbol is named
// by its section id and symbol index instead.
std::string stub_name(const oxl_section *input_section, const oxl_section *sym_sec, const elf_link_hash_entry *h,
                      const elf_internal_rela *rel, elf32_arm_stub_type kind) {
  if (h)
    return format("%08x_%s+%x_%d", input_section->id & 0xffffffff, h->root.root.string,
                  unsigned(int32_t(rel->r_addend)) & 0xffffffff, int(kind));
  return format("%08x_%x:%x+%x_%d", input_section->id & 0xffffffff, sym_sec ? sym_sec->id & 0xffffffff : 0,
                unsigned(rel->r_info >> 8) & 0xffffffff, unsigned(int32_t(rel->r_addend)) & 0xffffffff, int(kind));
}

} // namespace

// Finds the stub that elf32_arm_size_stubs made for a branch and creates nothing. The name must
// come out as it did there, so the caller has to pass the same kind, target section and addend.
// Null means that the section is not code, belongs to no group, or has no such stub.
arm_stub_entry *elf32_arm_get_stub_entry(oxl_section *input_section, oxl_section *sym_sec, elf_link_hash_entry *h,
                                         const elf_internal_rela *rel, elf32_arm_link_hash_table *htab,
                                         elf32_arm_stub_type kind) {
  if (!(input_section->flags & SEC_CODE) || !htab->group_map || input_section->id > htab->max_section_id)
    return nullptr;
  oxl_section *id_sec = htab->group_map[input_section->id].link_sec;
  if (!id_sec) return nullptr;
  auto *hash = reinterpret_cast<arm_link_entry *>(h);
  // Many branches in a row tend to go to one symbol, so the last stub found is kept in the symbol.
  // It is reused only for the same group and kind, as a caller in another group needs a nearer
  // stub.
  if (hash && hash->last_stub && hash->last_stub->group_section == id_sec && hash->last_stub->stub_kind == kind &&
      hash->last_stub->symbol_entry == hash)
    return hash->last_stub;
  std::string name = stub_name(id_sec, sym_sec, h, rel, kind);
  auto *e = reinterpret_cast<arm_stub_entry *>(oxl_hash_lookup(&htab->stub_table, name.c_str(), false, false));
  if (hash) hash->last_stub = e;
  return e;
}

// ------------------------------------------------------------ grouping and sizing

int elf32_arm_setup_section_lists(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  // The results are 0 when there is no ARM hash table, -1 when memory runs out and 1 on success.
  if (!htab) return 0;
  unsigned int top_id = 0, files = 0;
  for (oxl *f = info->input_oxls; f; f = f->link_next) {
    files++;
    for (oxl_section *s = f->sections; s; s = s->next) top_id = std::max(top_id, s->id);
  }
  htab->input_file_count = files;
  free(htab->group_map);
  // Indexed by section id, hence one slot more than the highest id. The zeroed slots mean "in no
  // group", which the later lookups test for.
  htab->group_map = static_cast<arm_stub_group *>(calloc(size_t(top_id) + 1, sizeof(arm_stub_group)));
  if (!htab->group_map) return -1;
  htab->max_section_id = top_id;
  int top_index = 0;
  for (oxl_section *s = output->sections; s; s = s->next) top_index = std::max(top_index, int(s->index));
  htab->max_output_index = top_index;
  free(htab->code_lists);
  htab->code_lists = static_cast<oxl_section **>(calloc(size_t(top_index) + 1, sizeof(oxl_section *)));
  if (!htab->code_lists) return -1;
  // All ones: not wanted; null: an empty list.
  oxl_section *const unwanted = reinterpret_cast<oxl_section *>(~uintptr_t(0));
  for (int i = 0; i <= top_index; i++) htab->code_lists[i] = unwanted;
  // Code sections go from unwanted to the empty list, and elf32_arm_next_input_section adds to
  // these lists alone.
  for (oxl_section *s = output->sections; s; s = s->next)
    if (s->flags & SEC_CODE) htab->code_lists[s->index] = nullptr;
  return 1;
}

// Puts ISEC at the front of its output section's list. The caller must pass the sections in output
// order, as group_sections reverses the lists once and then relies on rising offsets.
void elf32_arm_next_input_section(oxl_link_info *info, oxl_section *isec) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab || !htab->code_lists || !htab->group_map || !isec->output_section || !(isec->flags & SEC_CODE)) return;
  // Sections made after elf32_arm_setup_section_lists may have ids or indexes past the arrays, so
  // they are left out.
  if (int(isec->output_section->index) > htab->max_output_index ||
      isec->id > htab->max_section_id)
    return;
  oxl_section **list = &htab->code_lists[isec->output_section->index];
  if (*list == reinterpret_cast<oxl_section *>(~uintptr_t(0))) return;
  // The group's link is used as the list's chain until grouping.
  htab->group_map[isec->id].link_sec = *list;
  *list = isec;
}

namespace {

// Splits each list into runs of sections that can share one stub section, and makes link_sec of
// every member point to the section the stubs follow. With a group size of 100 and four sections
// of 40 bytes, the first two form a run (80 < 100, 120 is too much). Unless stubs must come after
// their callers, the other two, ending 40 and 80 bytes past that run, join it as well.
void group_sections(elf32_arm_link_hash_table *htab, oxl_size_type stub_group_size, bool stubs_always_after) {
  oxl_section *const unwanted = reinterpret_cast<oxl_section *>(~uintptr_t(0));
  for (int i = 0; i <= htab->max_output_index; i++) {
    oxl_section *tail = htab->code_lists[i];
    if (tail == unwanted) continue;
    // Reverse the list into output order.
    oxl_section *head = nullptr;
    while (tail) {
      // The link must be read before it is turned round, since one field serves for both
      // directions.
      oxl_section *next = htab->group_map[tail->id].link_sec;
      htab->group_map[tail->id].link_sec = head;
      head = tail;
      tail = next;
    }
    while (head) {
      oxl_section *curr = head, *next;
      const oxl_vma start = head->output_offset;
      // Only the following section is tested, so a section larger than the group size still forms
      // a group of its own.
      while ((next = htab->group_map[curr->id].link_sec) != nullptr &&
             next->output_offset + next->size - start < stub_group_size)
        curr = next;
      // CURR represents the group from HEAD to it.
      oxl_section *after = htab->group_map[curr->id].link_sec;
      // From here on link_sec changes its meaning from "next in list" to "group", one section at a
      // time, so the next section is saved first.
      do {
        next = htab->group_map[head->id].link_sec;
        htab->group_map[head->id].link_sec = curr;
        head = next;
      } while (head && head != after);
      if (!stubs_always_after) {
        // Sections behind the stubs can branch backward to them. The distance is measured from the
        // end of CURR, where the stubs go.
        while (head && head->output_offset + head->size - (curr->output_offset + curr->size) < stub_group_size) {
          next = htab->group_map[head->id].link_sec;
          htab->group_map[head->id].link_sec = curr;
          head = next;
        }
      }
    }
  }
  // Clearing the pointer keeps elf32_arm_size_stubs from grouping again, when the links no longer
  // form a chain.
  free(htab->code_lists);
  htab->code_lists = nullptr;
}

// Gives the stub section for SECTION's group, making it on first use. It is kept in the slot of
// the link section, which the whole group shares, and copied into the slot of the asking section.
// Null means no group, no way to make sections, or a failed allocation.
oxl_section *create_or_find_stub_sec(oxl_section **link_sec_p, oxl_section *section,
                                     elf32_arm_link_hash_table *htab) {
  oxl_section *link_sec = htab->group_map[section->id].link_sec;
  if (link_sec_p) *link_sec_p = link_sec;
  if (!link_sec) return nullptr;
  oxl_section *stub_sec = htab->group_map[section->id].stub_sec;
  if (!stub_sec) {
    stub_sec = htab->group_map[link_sec->id].stub_sec;
    if (!stub_sec) {
      if (!htab->make_stub_section || !htab->stub_file) return nullptr;
      // The ".stub" suffix is more than a label: sizing and building find the stub sections by
      // looking for it in the name.
      std::string name = std::string(link_sec->name) + ".stub";
      char *s_name = pool_strdup(htab->stub_file, name);
      if (!s_name) return nullptr;
      stub_sec = htab->make_stub_section(s_name, link_sec);
      if (!stub_sec) return nullptr;
      htab->group_map[link_sec->id].stub_sec = stub_sec;
    }
    htab->group_map[section->id].stub_sec = stub_sec;
  }
  return stub_sec;
}

// Called for each entry of the stub table. It stores the template and its size in the entry and
// adds to the size of the stub section, which must have been reset before. A false return stops
// the traversal.
bool arm_size_one_stub(oxl_hash_entry *gen, void *) {
  auto *e = reinterpret_cast<arm_stub_entry *>(gen);
  if (e->stub_kind <= arm_stub_none || e->stub_kind >= arm_stub_type_count) return false;
  const insn_sequence *tmpl;
  int len;
  unsigned int size = find_stub_size_and_template(e->stub_kind, &tmpl, &len);
  e->code_bytes = size;
  e->stub_template = tmpl;
  e->template_length = len;
  // Reserves multiples of 8, so a 12-byte stub takes 16. arm_build_one_stub places stubs by their
  // exact size, so the reserved space is an upper bound and the rest stays zero.
  size = (size + 7) & ~7u;
  e->stub_section->size += size;
  return true;
}

// Sizes are added up afresh in every pass, so without this the stubs of earlier passes would be
// counted again.
bool reset_stub_sizes(elf32_arm_link_hash_table *htab) {
  for (oxl_section *s = htab->stub_file ? htab->stub_file->sections : nullptr; s; s = s->next)
    if (strstr(s->name, ".stub")) s->size = 0;
  return true;
}

// The reserved indexes name no section of the file, so they are mapped to the common
// pseudo-sections before the file is asked.
oxl_section *section_of_index(oxl *abfd, unsigned int shndx) {
  if (shndx == SHN_UNDEF) return oxl_und_section;
  if (shndx == SHN_ABS) return oxl_abs_section;
  if (shndx == SHN_COMMON) return oxl_com_section;
  return oxl_section_from_elf_index(abfd, shndx);
}

// ------------------------------------------------------------ the Cortex-A8 erratum

// The fix of the branch at OFFSET of SECTION, kept in the table at NUMBER:
// a fix the previous pass had there keeps its stub name.
bool record_a8_fix(elf32_arm_link_hash_table *htab, unsigned int number, unsigned int prev_total, oxl *input,
                   oxl_section *section, oxl_vma offset, oxl_vma addend, uint32_t insn, elf32_arm_stub_type kind,
                   unsigned int st_type, bool *stub_changed) {
  // Grows the table by doubling, starting at 10 entries. Numbers come in rising order, so one step
  // is enough.
  if (number >= htab->a8_fix_capacity) {
    unsigned int cap = htab->a8_fix_capacity ? htab->a8_fix_capacity * 2 : 10;
    auto *t = static_cast<a8_erratum_fix *>(realloc(htab->a8_fix_table, cap * sizeof(a8_erratum_fix)));
    if (!t) return false;
    for (unsigned int k = htab->a8_fix_capacity; k < cap; k++) t[k] = a8_erratum_fix{};
    htab->a8_fix_table = t;
    htab->a8_fix_capacity = cap;
  }
  a8_erratum_fix &f = htab->a8_fix_table[number];
  char *name = nullptr;
  // Slots below PREV_TOTAL hold fixes of the previous pass. Finding the same branch in the same
  // slot means that nothing moved; another branch there, or a slot not used before, asks for one
  // more pass.
  if (number < prev_total) {
    if (f.section == section && f.offset == offset) name = f.stub_name;
    else {
      free(f.stub_name);
      f.stub_name = nullptr;
      *stub_changed = true;
    }
  } else {
    *stub_changed = true;
  }
  if (!name) {
    // Section id and offset in hex, such as "3a:1ffe". The names made by stub_name contain an
    // underscore, so the two kinds cannot clash in the stub table.
    std::string n = format("%x:%x", section->id, unsigned(offset));
    name = strdup(n.c_str());
    if (!name) return false;
  }
  // The table owns the name. It is freed when the slot goes to another branch or when the fix is
  // dropped at the end of a pass.
  f = a8_erratum_fix{input, section, offset, addend, insn, name, kind, st_type};
  return true;
}

// The 32-bit Thumb-2 branches that end a 4 KB page after a 32-bit
// non-branch instruction and reach into the page: each gets a veneer
// elsewhere.  RELOCS are the file's candidate branches, sorted.
bool cortex_a8_erratum_scan(oxl *input, oxl_link_info *info, std::vector<a8_erratum_reloc> &relocs,
                            unsigned int *total, unsigned int prev_total, bool *stub_changed) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  for (oxl_section *section = input->sections; section; section = section->next) {
    arm_elf_section_data *d = get_arm_elf_section_data(section);
    if (!d || d->elf.this_hdr.sh_type != SHT_PROGBITS || !(d->elf.this_hdr.sh_flags & SHF_EXECINSTR) ||
        (section->flags & SEC_EXCLUDE) || ((section->bits & SEC_BIT_EDITED_MASK) >> 7) == 4 ||
        !section->output_section || oxl_is_abs_section(section->output_section) || d->map_count == 0 ||
        !d->map_entries || section->size == 0)
      continue;
    std::vector<uint8_t> contents(section->size);
    if (!oxl_get_section_contents(input, section, contents.data(), 0, section->size)) return false;
    // A span ends where the next mapping entry begins, so the entries have to be in address order.
    qsort(d->map_entries, d->map_count, sizeof(arm_map_entry), elf32_arm_compare_mapping);
    const oxl_vma base_vma = output_address(section);
    for (unsigned int span = 0; span < d->map_count; span++) {
      if (d->map_entries[span].kind != 't') continue;
      oxl_vma span_start = d->map_entries[span].address;
      oxl_vma span_end = span + 1 < d->map_count ? d->map_entries[span + 1].address : section->size;
      if (span_end > section->size) span_end = section->size;
      // A span that lies within one 4 KB page cannot hold a branch that straddles two pages.
      if (span_start >= span_end ||
          ((base_vma + span_start) & ~oxl_vma(0xfff)) == ((base_vma + span_end - 1) & ~oxl_vma(0xfff)))
        continue;
      // Reset for each span, so whatever stands before the span is not taken for a preceding
      // 32-bit instruction.
      bool last_was_32bit = false, last_was_branch = false;
      for (oxl_vma i = span_start; i + 2 <= span_end;) {
        uint32_t insn = uint32_t(contents[i]) | (uint32_t(contents[i + 1]) << 8);
        // A halfword starts a 32-bit instruction when its top five bits are 11101, 11110 or 11111.
        // 0xf000 does, while 0xe7fe, a short branch, does not.
        const bool insn_32bit = (insn & 0xe000) == 0xe000 && (insn & 0x1800) != 0;
        if (insn_32bit) {
          // Half an instruction at the end of a span is not decoded.
          if (i + 4 > span_end) break;
          insn = (insn << 16) | uint32_t(contents[i + 2]) | (uint32_t(contents[i + 3]) << 8);
        }
        // The masks leave out bits 13 and 11 of the second halfword, since these carry offset bits
        // in the branch forms.
        const bool is_b = insn_32bit && (insn & 0xf800d000) == 0xf0009000;
        bool is_bl = insn_32bit && (insn & 0xf800d000) == 0xf000d000;
        bool is_blx = insn_32bit && (insn & 0xf800d000) == 0xf000c000;
        const bool is_bcc = insn_32bit && (insn & 0xf800d000) == 0xf0008000 && (insn & 0x07f00000) != 0x03800000;
        const bool is_32bit_branch = is_b || is_bl || is_blx || is_bcc;
        // The branch must begin in the last halfword of a page, for example at 0x8ffe with its
        // second half at 0x9000, and follow a 32-bit instruction that is not a branch.
        if (((base_vma + i) & 0xfff) == 0xffe && is_32bit_branch && last_was_32bit && !last_was_branch) {
          a8_erratum_reloc key{};
          key.from = base_vma + i;
          // The binary search needs the relocations sorted by address, which elf32_arm_size_stubs
          // has done before the call.
          auto *found = static_cast<a8_erratum_reloc *>(
              relocs.empty() ? nullptr
                             : bsearch(&key, relocs.data(), relocs.size(), sizeof(a8_erratum_reloc), a8_reloc_compare));
          bool force_arm = false, force_thumb = false, use_plt = false;
          if (found) {
            const char *error = nullptr;
            // If Thumb glue exists for the symbol, the branch is treated like one that already has
            // a stub and gets no veneer.
            if (found->sym_name && find_thumb_glue(info, found->sym_name, &error)) found->non_a8_stub = true;
            use_plt = htab->plt_sec && found->hash && found->hash->root.plt.offset != uint32_t(-1);
            // The instruction may still be written as BL or BLX regardless of its target. What the
            // target is decides which of the two it will become.
            if (found->r_type == R_ARM_THM_CALL) {
              if (found->st_type != STT_ARM_TFUNC || use_plt) force_arm = true;
              else force_thumb = true;
            }
          }
          elf32_arm_stub_type kind = arm_stub_none;
          int64_t offset = 0;
          if (found && found->non_a8_stub) {
            // The stub already made for the branch moves it away.
          } else if (is_bcc) {
            kind = arm_stub_a8_veneer_b_cond;
            // Offset of the conditional form: 11 bits from the second halfword, 6 from the first,
            // then bits 13, 11 and 26 of the instruction as offset bits 18, 19 and 20. Unlike in
            // the form below, these bits are used as they stand.
            uint32_t o = (insn & 0x7ff) << 1;
            o |= (insn & 0x3f0000) >> 4;
            o |= (insn & 0x2000) ? 0x40000 : 0;
            o |= (insn & 0x800) ? 0x80000 : 0;
            o |= (insn & 0x4000000) ? 0x100000 : 0;
            offset = sign_extend_bits(o, 21);
          } else if (is_b || is_bl || is_blx) {
            uint32_t sbit = (insn >> 26) & 1, j1 = (insn >> 13) & 1, j2 = (insn >> 11) & 1;
            // Bits 23 and 24 below are stored XORed with the sign and inverted. For 0xf000b800 the
            // sign is 0 and both stored bits are 1, so both come out as 0 and the offset is 0.
            uint32_t i1 = !(j1 ^ sbit), i2 = !(j2 ^ sbit);
            uint32_t o = (insn & 0x7ff) << 1;
            o |= (insn & 0x3ff0000) >> 4;
            o |= i2 << 22;
            o |= i1 << 23;
            o |= sbit << 24;
            offset = sign_extend_bits(o, 25);
            if (is_blx) offset &= ~int64_t(3);
            kind = is_blx ? arm_stub_a8_veneer_blx : is_bl ? arm_stub_a8_veneer_bl : arm_stub_a8_veneer_b;
          }
          if (kind != arm_stub_none) {
            if (htab->blx_allowed && force_arm && kind == arm_stub_a8_veneer_bl) {
              kind = arm_stub_a8_veneer_blx;
              is_blx = true;
              is_bl = false;
            } else if (force_thumb && kind == arm_stub_a8_veneer_blx) {
              kind = arm_stub_a8_veneer_bl;
              is_blx = false;
              is_bl = true;
            }
            oxl_vma pc = base_vma + i + 4;
            // BLX counts from the pc rounded down to a word. A branch at 0x8ffe has pc 0x9002, and
            // 0x9000 as BLX.
            if (is_blx) pc &= ~oxl_vma(3);
            // The relocation knows where the branch will go, so it takes precedence over the
            // offset held in the instruction.
            if (found) offset = int64_t(int32_t(uint32_t(found->destination - pc)));
            // A Thumb branch to a PLT entry enters at its Thumb halfwords.
            if (kind != arm_stub_a8_veneer_blx && use_plt) offset -= 4;
            const oxl_vma target = pc + oxl_vma(offset);
            // Only a target in the page of the branch's first halfword counts. From 0x8ffe a
            // branch to 0x8f00 gets a veneer, one to 0x9100 does not.
            if (((base_vma + i) & ~oxl_vma(0xfff)) == (target & ~oxl_vma(0xfff))) {
              // The veneer is given the target relative to the branch.
              if (!record_a8_fix(htab, *total, prev_total, input, section, i, target - (base_vma + i), insn, kind,
                                 is_blx ? STT_FUNC : STT_ARM_TFUNC, stub_changed))
                return false;
              ++*total;
            }
          }
        }
        // The length and kind of this instruction are carried over, as they decide whether the
        // next one can be affected.
        i += insn_32bit ? 4 : 2;
        last_was_32bit = insn_32bit;
        last_was_branch = is_32bit_branch;
      }
    }
  }
  return true;
}

} // namespace

// Orders by branch address, and serves both the sort and the binary search. Comparing rather than
// subtracting avoids a difference that does not fit an int.
int a8_reloc_compare(const void *a, const void *b) {
  const auto *ra = static_cast<const a8_erratum_reloc *>(a);
  const auto *rb = static_cast<const a8_erratum_reloc *>(b);
  return ra->from < rb->from ? -1 : ra->from > rb->from ? 1 : 0;
}

// Finds the stubs that are needed and reserves room for them. Stubs move code, which can put more
// branches out of reach, so the search is repeated until a pass changes nothing. Entries in the
// stub table are kept from pass to pass. elf32_arm_setup_section_lists must have run, and each
// code section must have been passed to elf32_arm_next_input_section.
bool elf32_arm_size_stubs(oxl *output, oxl *stub_file, oxl_link_info *info, long group_size,
                          arm_make_stub_section_fn add_stub_section, arm_relayout_fn layout_sections_again) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab || !htab->group_map) return false;
  if (stub_file) oxl_set_arch_mach(stub_file, oxl_get_arch(output), oxl_get_mach(output));
  htab->stub_file = stub_file;
  htab->make_stub_section = add_stub_section;
  htab->relayout = layout_sections_again;
  // A negative group size asks for stubs placed after their callers; the Cortex-A8 mode has the
  // same effect.
  const bool always_after = group_size < 0 || htab->cortex_a8_mode == 1;
  oxl_size_type stub_group_size = oxl_size_type(group_size < 0 ? -group_size : group_size);
  // A size of 1 selects the default. It lies 24304 bytes below the 4194304 bytes a Thumb-1 call
  // can reach, which leaves room for the stubs themselves.
  if (stub_group_size == 1) stub_group_size = 4170000;
  if (htab->code_lists) group_sections(htab, stub_group_size, always_after);
  // The erratum depends on page offsets, so the layout is redone before the first scan looks at
  // addresses.
  if (htab->cortex_a8_mode == 1 && htab->relayout) htab->relayout();

  htab->sizing_passes = 0;
  unsigned int prev_fixes = 0;
  for (;;) {
    unsigned int num_fixes = 0;
    if (++htab->sizing_passes > 100) {
      (*_oxl_error_handler)(_("%B: stub sizing did not settle after 100 passes"), output);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    bool stub_changed = false;
    for (oxl *input = info->input_oxls; input; input = input->link_next) {
      if (!input->format_data || input->target->flavour != oxl_target_elf_flavour ||
          elf_tdata(input)->target_id != ARM_ELF_DATA || (input->flags & DYNAMIC))
        continue;
      elf_file_data *t = elf_tdata(input);
      elf_internal_shdr *symtab_hdr = &t->symtab_header;
      if (symtab_hdr->sh_info == 0) continue;
      const size_t locsymcount = elf_local_symbol_count(input);
      std::unique_ptr<elf_internal_sym, decltype(&free)> local_syms(nullptr, free);
      std::vector<a8_erratum_reloc> a8_relocs;
      for (oxl_section *section = input->sections; section; section = section->next) {
        if (!(section->flags & SEC_RELOC) || section->reloc_count == 0 || !(section->flags & SEC_CODE) ||
            !section->output_section || section->output_section->owner != output ||
            oxl_is_abs_section(section->output_section) || (section->flags & SEC_EXCLUDE))
          continue;
        elf_internal_rela *relocs = _oxl_elf_link_read_relocs(input, section, nullptr, nullptr, info->keep_memory);
        if (!relocs) return false;
        std::unique_ptr<elf_internal_rela, decltype(&free)> own(nullptr, free);
        // Relocations cached in the section belong to it; a separate buffer is freed at the end of
        // this round.
        if (relocs != elf_section_data_of(section)->relocs) own.reset(relocs);
        const size_t nrel = section->reloc_count;
        for (size_t i = 0; i < nrel; i++) {
          const elf_internal_rela *irela = &relocs[i];
          unsigned int r_type = irela->r_info & 0xff;
          const size_t r_indx = irela->r_info >> 8;
          if (r_type != R_ARM_CALL && r_type != R_ARM_THM_CALL && r_type != R_ARM_JUMP24 &&
              r_type != R_ARM_THM_JUMP19 && r_type != R_ARM_THM_XPC22 && r_type != R_ARM_THM_JUMP24 &&
              r_type != R_ARM_PLT32)
            continue;
          if (r_indx >= elf_file_symbol_count(input) && r_indx != 0) {
            (*_oxl_error_handler)(_("%B: bad symbol index: %d"), input, int(r_indx));
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
          oxl_section *sym_sec;
          oxl_vma sym_value, destination;
          unsigned int st_type;
          const char *sym_name;
          arm_link_entry *hash = nullptr;
          // The addend of a REL branch is in its instruction, which the
          // stub name leaves out; the relocation's addend field is 0.
          elf_internal_rela rel = *irela;
          if (htab->rel_only) rel.r_addend = 0;
          if (r_indx < locsymcount) {
            // Local symbols are read at the first branch that needs them and then shared by the
            // file's other sections.
            if (!local_syms) {
              local_syms.reset(oxl_elf_get_elf_syms(input, symtab_hdr, locsymcount, 0, nullptr, nullptr, nullptr));
              if (!local_syms) return false;
            }
            elf_internal_sym *sym = local_syms.get() + r_indx;
            sym_sec = section_of_index(input, sym->st_shndx);
            if (!sym_sec) continue;
            sym_value = elf_st_type(sym->st_info) == STT_SECTION ? 0 : sym->st_value;
            destination = sym_value + oxl_vma(rel.r_addend) + output_address(sym_sec);
            st_type = elf_st_type(sym->st_info);
            sym_name = oxl_elf_sym_name(input, symtab_hdr, sym, sym_sec);
          } else {
            auto **hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
            // With a bad symbol table the hash array starts at symbol 0, otherwise it starts
            // behind the local symbols.
            size_t e_indx = r_indx - (t->bad_symtab ? 0 : locsymcount);
            elf_link_hash_entry *h = hashes ? hashes[e_indx] : nullptr;
            if (!h) continue;
            h = elf_follow_link(h);
            hash = reinterpret_cast<arm_link_entry *>(h);
            if (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) {
              sym_sec = h->root.u.def.section;
              sym_value = h->root.u.def.value;
              // A PLT entry takes precedence even over a definition, matching what
              // arm_type_of_stub does with the destination.
              if (htab->plt_sec && h->plt.offset != uint32_t(-1)) {
                sym_sec = htab->plt_sec;
                sym_value = h->plt.offset;
                destination = output_address(sym_sec) + sym_value;
              } else {
                destination = sym_value + oxl_vma(rel.r_addend) + output_address(sym_sec);
              }
            } else if (h->root.type == link_sym_undefined || h->root.type == link_sym_undefined_weak) {
              // An undefined symbol without a PLT entry has no address to branch to, so no stub is
              // made.
              if (!(htab->plt_sec && h->plt.offset != uint32_t(-1))) continue;
              sym_sec = htab->plt_sec;
              sym_value = h->plt.offset;
              destination = output_address(sym_sec) + sym_value;
            } else {
              oxl_set_error(oxl_error_bad_value);
              return false;
            }
            st_type = h->type;
            sym_name = h->root.root.string;
          }
          elf32_arm_stub_type kind =
              arm_type_of_stub(info, section, &rel, &st_type, hash, destination, sym_sec, input, sym_name);
          // Thumb branches at the end of a page are the erratum's candidates;
          // whether they reach into the page is known only when scanning.
          if (htab->cortex_a8_mode == 1 &&
              (r_type == R_ARM_THM_JUMP24 || r_type == R_ARM_THM_JUMP19 || r_type == R_ARM_THM_CALL ||
               r_type == R_ARM_THM_XPC22)) {
            // The branch is noted even if it needs no stub, as the scan wants its real
            // destination. The last field says whether a stub already takes it elsewhere.
            oxl_vma from = output_address(section) + irela->r_offset;
            if ((from & 0xfff) == 0xffe)
              a8_relocs.push_back({from, destination, hash, sym_name, r_type, st_type, kind, kind != arm_stub_none});
          }
          if (kind == arm_stub_none) continue;
          oxl_section *id_sec = htab->group_map[section->id].link_sec;
          if (!id_sec) continue;
          std::string name = stub_name(id_sec, sym_sec, hash ? &hash->root : nullptr, &rel, kind);
          auto *e = reinterpret_cast<arm_stub_entry *>(oxl_hash_lookup(&htab->stub_table, name.c_str(), false, false));
          // Another branch of the group, or an earlier pass, has made this stub. Refreshing the
          // value is enough and does not call for another pass.
          if (e) {
            e->dest_value = sym_value;
            continue;
          }
          oxl_section *link_sec;
          oxl_section *stub_sec = create_or_find_stub_sec(&link_sec, section, htab);
          if (!stub_sec) return false;
          e = reinterpret_cast<arm_stub_entry *>(oxl_hash_lookup(&htab->stub_table, name.c_str(), true, true));
          if (!e) {
            (*_oxl_error_handler)(_("%s: cannot create stub entry %s"), input->filename, name.c_str());
            return false;
          }
          e->stub_section = stub_sec;
          e->placed_at = 0;
          e->group_section = link_sec;
          e->dest_value = sym_value;
          e->dest_section = sym_sec;
          e->stub_kind = kind;
          e->symbol_entry = hash;
          e->dest_type = st_type;
          const char *target = sym_name && *sym_name ? sym_name : "unnamed";
          // The name tells the direction: a Thumb call to the ARM function puts gives
          // "__puts_from_thumb", an ARM call to a Thumb one "__puts_from_arm". Where no state
          // change is involved it is "__puts_veneer".
          std::string local;
          if ((r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24) && st_type != STT_ARM_TFUNC)
            local = format("__%s_from_thumb", target);
          else if ((r_type == R_ARM_CALL || r_type == R_ARM_JUMP24) && st_type == STT_ARM_TFUNC)
            local = format("__%s_from_arm", target);
          else local = format("__%s_veneer", target);
          e->local_name = pool_strdup(htab->stub_file, local);
          if (!e->local_name) return false;
          stub_changed = true;
        }
      }
      if (htab->cortex_a8_mode == 1) {
        if (!a8_relocs.empty())
          qsort(a8_relocs.data(), a8_relocs.size(), sizeof(a8_erratum_reloc), a8_reloc_compare);
        // NUM_FIXES runs on across the input files, so the numbering of the fixes depends on the
        // order in which files and sections are visited.
        if (!cortex_a8_erratum_scan(input, info, a8_relocs, &num_fixes, prev_fixes, &stub_changed)) return false;
      }
    }
    // Catches the case of fewer fixes, which record_a8_fix alone would not notice.
    if (num_fixes != prev_fixes) stub_changed = true;
    // Fixes of the last pass beyond this pass's are dropped.
    for (unsigned int k = num_fixes; k < prev_fixes && k < htab->a8_fix_capacity; k++) {
      free(htab->a8_fix_table[k].stub_name);
      htab->a8_fix_table[k] = a8_erratum_fix{};
    }
    prev_fixes = num_fixes;
    htab->a8_fix_total = num_fixes;
    if (!stub_changed) break;
    // The order matters: sizes go to zero, the ordinary stubs are added, then the veneers, and the
    // new layout comes last so that the next pass sees it.
    reset_stub_sizes(htab);
    oxl_hash_traverse(&htab->stub_table, arm_size_one_stub, nullptr);
    // The veneers are not in the stub table yet, so the traversal above has not counted them.
    for (unsigned int k = 0; k < num_fixes; k++) {
      oxl_section *stub_sec = create_or_find_stub_sec(nullptr, htab->a8_fix_table[k].section, htab);
      if (!stub_sec) return false;
      stub_sec->size += find_stub_size_and_template(htab->a8_fix_table[k].stub_type, nullptr, nullptr);
    }
    if (htab->relayout) htab->relayout();
  }
  // The veneers join the stub table, to be built after the other stubs.
  for (unsigned int k = 0; k < htab->a8_fix_total; k++) {
    const a8_erratum_fix &f = htab->a8_fix_table[k];
    if (!f.section || f.section->id > htab->max_section_id) continue;
    auto *e = reinterpret_cast<arm_stub_entry *>(oxl_hash_lookup(&htab->stub_table, f.stub_name, true, true));
    if (!e) {
      (*_oxl_error_handler)(_("%s: cannot create stub entry %s"), f.input->filename, f.stub_name);
      return false;
    }
    e->stub_section = htab->group_map[f.section->id].stub_sec;
    e->group_section = htab->group_map[f.section->id].link_sec;
    e->placed_at = 0;
    e->stub_kind = f.stub_type;
    // The destination is the veneered branch itself; dest_addend then leads on to the real target.
    // This lets the conditional veneer find its way back as well, 4 bytes past the branch.
    e->dest_section = f.section;
    e->dest_value = f.offset;
    e->dest_addend = f.addend;
    e->branch_insn = f.orig_insn;
    e->dest_type = f.st_type;
    e->code_bytes = find_stub_size_and_template(f.stub_type, &e->stub_template, &e->template_length);
    if (!e->stub_section) return false;
  }
  return true;
}

// Redirects the veneered branches of SEC to their veneers, in CONTENTS. It must run after
// elf32_arm_build_stubs, which sets the place of each veneer. Fixes that belong to other sections
// are passed over.
bool elf32_arm_write_a8_branches(oxl *output, oxl_link_info *info, oxl_section *sec, uint8_t *contents) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab || htab->cortex_a8_mode == 0 || htab->a8_fix_total == 0) return true;
  (void)output;
  for (unsigned int k = 0; k < htab->a8_fix_total; k++) {
    const a8_erratum_fix &f = htab->a8_fix_table[k];
    if (f.section != sec || !f.stub_name) continue;
    auto *e = reinterpret_cast<arm_stub_entry *>(oxl_hash_lookup(&htab->stub_table, f.stub_name, false, false));
    if (!e || !e->stub_section || !e->stub_section->output_section) continue;
    if (f.offset + 4 > (sec->stored_size ? sec->stored_size : sec->size)) continue;
    oxl_vma branch = output_address(sec) + f.offset;
    // Kept unrounded for the page test below, as the rounding for BLX serves the offset alone.
    const oxl_vma veneered = branch;
    if (f.stub_type == arm_stub_a8_veneer_blx) branch &= ~oxl_vma(3);
    const oxl_vma veneer = output_address(e->stub_section) + e->placed_at;
    // A veneer in the same page as the branch would bring back the very condition it is meant to
    // remove.
    if ((veneered & ~oxl_vma(0xfff)) == (veneer & ~oxl_vma(0xfff))) {
      (*_oxl_error_handler)(_("%B: error: Cortex-A8 erratum stub is allocated in unsafe location"), f.input);
      return false;
    }
    // A branch at 0x8ffe to a veneer at 0xa010 has the offset 0xa010 - 0x8ffe - 4 = 0x100e. Its
    // low part gives 7, its page part 1, and with sign 0 bits 13 and 11 are set, so B.W becomes
    // 0xf001b807.
    const int64_t offset = int64_t(veneer) - int64_t(branch) - 4;
    if (offset < -16777216 || offset > 16777214) {
      (*_oxl_error_handler)(_("%B: error: Cortex-A8 erratum stub out of range (input file too large)"), f.input);
      return false;
    }
    // A conditional branch is replaced by an unconditional one too, because its condition has
    // moved into the veneer.
    uint32_t insn = f.stub_type == arm_stub_a8_veneer_bl    ? 0xf000d000u
                    : f.stub_type == arm_stub_a8_veneer_blx ? 0xf000e800u
                                                            : 0xf0009000u;
    const uint32_t o = uint32_t(offset);
    const uint32_t sbit = (o >> 24) & 1;
    insn |= (o >> 1) & 0x7ff;
    insn |= ((o >> 12) & 0x3ff) << 16;
    insn |= sbit << 26;
    insn |= ((((o >> 23) & 1) ^ 1) ^ sbit) << 13;
    insn |= ((((o >> 22) & 1) ^ 1) ^ sbit) << 11;
    // The first halfword is the upper one in memory order, so a 32-bit Thumb instruction is
    // written as two halfwords and not as one word.
    f.input->target->putx16(insn >> 16, contents + f.offset);
    f.input->target->putx16(insn & 0xffff, contents + f.offset + 2);
  }
  return true;
}

// ------------------------------------------------------------ building stubs

namespace {

// Passed through the traversal of the stub table. The first pass builds the word-aligned stubs,
// the second the two-byte aligned ones; FAILED brings an error back to elf32_arm_build_stubs.
struct build_state {
  oxl_link_info *info;
  bool second_pass;
  bool failed;
};

void put_insn_bytes(oxl *abfd, uint32_t word, int halfwords, uint8_t *loc) {
  if (halfwords == 1) abfd->target->putx16(word & 0xffff, loc);
  else abfd->target->putx32(word, loc);
}

bool arm_build_one_stub(oxl_hash_entry *gen, void *data) {
  auto *e = reinterpret_cast<arm_stub_entry *>(gen);
  auto *state = static_cast<build_state *>(data);
  oxl_link_info *info = state->info;
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals || !e->stub_template) return true;
  // The Thumb veneers go last because a 10-byte one would leave the place after it off a word
  // boundary.
  if (state->second_pass != (arm_stub_required_alignment(e->stub_kind) == 2)) return true;
  oxl_section *stub_sec = e->stub_section;
  oxl *stub_file = globals->stub_file;
  // During building the section's size is the write position; elf32_arm_build_stubs sets it to
  // zero first.
  e->placed_at = stub_sec->size;
  // The stub must fit into the space that sizing reserved, or the build stops here.
  if (!stub_sec->contents || e->placed_at + e->code_bytes > stub_sec->stored_size) {
    state->failed = true;
    return false;
  }
  uint8_t *loc = stub_sec->contents + e->placed_at;
  unsigned int size = 0;
  int relocs[2] = {-1, -1};
  int nrelocs = 0;
  unsigned int reloc_offsets[2] = {0, 0};
  for (int i = 0; i < e->template_length; i++) {
    const insn_sequence &w = e->stub_template[i];
    switch (w.type) {
    case THUMB16_TYPE: {
      uint32_t half = w.word;
      // Bits 22 to 25 of the veneered branch hold its condition. For a BNE that is 1, and 0xd001
      // becomes 0xd101.
      if (w.reloc_addend != 0) {
        OXL_ASSERT((half & 0xff00) == 0xd000);
        half |= ((e->branch_insn >> 22) & 0xf) << 8;
      }
      put_insn_bytes(stub_file, half, 1, loc + size);
      size += 2;
      break;
    }
    case THUMB32_TYPE:
      stub_file->target->putx16((w.word >> 16) & 0xffff, loc + size);
      stub_file->target->putx16(w.word & 0xffff, loc + size + 2);
      if (w.r_type != R_ARM_NONE && nrelocs < 2) {
        relocs[nrelocs] = i;
        reloc_offsets[nrelocs++] = size;
      }
      size += 4;
      break;
    case ARM_TYPE:
      stub_file->target->putx32(w.word, loc + size);
      if (w.r_type == R_ARM_JUMP24 && nrelocs < 2) {
        relocs[nrelocs] = i;
        reloc_offsets[nrelocs++] = size;
      }
      size += 4;
      break;
    // Data words hold the target address or distance, so they are relocated whatever their type;
    // instructions are relocated only if they carry a branch.
    case DATA_TYPE:
      stub_file->target->putx32(w.word, loc + size);
      if (nrelocs < 2) {
        relocs[nrelocs] = i;
        reloc_offsets[nrelocs++] = size;
      }
      size += 4;
      break;
    }
  }
  stub_sec->size += size;
  OXL_ASSERT(size == e->code_bytes);
  OXL_ASSERT(nrelocs >= 1 && nrelocs <= 2);
  oxl_vma sym_value = e->dest_value + (e->dest_section ? output_address(e->dest_section) : 0);
  // Bit 0 marks a Thumb target, so that the BX or load in the stub enters the right state.
  if (e->dest_type == STT_ARM_TFUNC) sym_value |= 1;
  for (int i = 0; i < nrelocs; i++) {
    const insn_sequence &w = e->stub_template[relocs[i]];
    elf_internal_rela rel{};
    rel.r_offset = e->placed_at + reloc_offsets[i];
    rel.r_info = w.r_type;
    const reloc_howto *howto = elf32_arm_howto_from_type(w.r_type);
    bool unresolved = false;
    const char *msg = nullptr;
    // The relocation reads no addend from the template word.
    const bool saved_rel_only = globals->rel_only;
    // The switch is shared by the whole link, so it is put back after each relocation.
    globals->rel_only = false;
    if (w.r_type == R_ARM_THM_JUMP24 || w.r_type == R_ARM_THM_JUMP19 || w.r_type == R_ARM_THM_CALL ||
        w.r_type == R_ARM_THM_XPC22) {
      // For a veneer this is the address of the branch plus the distance to its target.
      oxl_vma value = sym_value + e->dest_addend;
      // The conditional veneer's first branch returns after the veneered one.
      if (e->stub_kind == arm_stub_a8_veneer_b_cond && i == 0) value = sym_value + 4;
      rel.r_addend = w.reloc_addend;
      elf32_arm_final_link_relocate(howto, stub_file, info->output_oxl, stub_sec, stub_sec->contents, &rel, value,
                                    info, e->dest_section, "", w.r_type == R_ARM_THM_XPC22 ? 0 : STT_ARM_TFUNC,
                                    nullptr, &unresolved, &msg);
    } else {
      // Here the template's addend goes into the value and not into the relocation, such as the -4
      // of long_branch_any_arm_pic.
      rel.r_addend = 0;
      elf32_arm_final_link_relocate(howto, stub_file, info->output_oxl, stub_sec, stub_sec->contents, &rel,
                                    sym_value + e->dest_addend + oxl_vma(w.reloc_addend), info, e->dest_section, "",
                                    e->dest_type, nullptr, &unresolved, &msg);
    }
    globals->rel_only = saved_rel_only;
  }
  return true;
}

} // namespace

// Writes the code of the stubs that elf32_arm_size_stubs has laid out. Each stub section gets
// zeroed memory, its size is kept in stored_size as the limit, and size restarts at zero as the
// write position.
bool elf32_arm_build_stubs(oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  for (oxl_section *s = htab->stub_file ? htab->stub_file->sections : nullptr; s; s = s->next) {
    if (!strstr(s->name, ".stub")) continue;
    oxl_size_type size = s->size;
    s->contents = size ? static_cast<uint8_t *>(oxl_zalloc(htab->stub_file, size)) : nullptr;
    if (!s->contents && size) return false;
    s->stored_size = size;
    s->flags |= SEC_IN_MEMORY;
    s->size = 0;
  }
  build_state state{info, false, false};
  oxl_hash_traverse(&htab->stub_table, arm_build_one_stub, &state);
  if (htab->cortex_a8_mode == 1) {
    // The value -1 no longer matches the tests for 1, but elf32_arm_write_a8_branches looks for 0
    // and so still patches the branches.
    htab->cortex_a8_mode = -1;
    state.second_pass = true;
    oxl_hash_traverse(&htab->stub_table, arm_build_one_stub, &state);
  }
  // The sections keep the size they were laid out with.
  for (oxl_section *s = htab->stub_file ? htab->stub_file->sections : nullptr; s; s = s->next)
    if (strstr(s->name, ".stub")) s->size = s->stored_size;
  return !state.failed;
}

// ------------------------------------------------------------ interworking glue

namespace {

const char *const ARM2THUMB_GLUE = ".glue_7";
const char *const THUMB2ARM_GLUE = ".glue_7t";
const char *const VFP11_VENEER = ".vfp11_veneer";
const char *const ARM_BX_GLUE = ".v4_bx";

// Does nothing if the section exists, so it may be called again for the same file. The keep flag
// and the mark are there so that garbage collection leaves the section in place, although no input
// refers to it yet.
bool arm_make_glue_section(oxl *abfd, const char *name) {
  if (oxl_get_section_by_name(abfd, name)) return true;
  oxl_section *sec = oxl_make_section_with_flags(abfd, name, 0x10411b);
  if (!sec) return false;
  sec->alignment_power = 2;
  sec->bits |= SEC_BIT_GC_MARK;
  sec->flags |= SEC_KEEP;
  return true;
}

// Must agree with put_a2t_glue, which writes four words for position-independent output, two with
// BLX and three otherwise.
unsigned int a2t_glue_size(oxl_link_info *info, elf32_arm_link_hash_table *globals) {
  if (pic_output(info, globals)) return 16;
  return globals->blx_allowed ? 8 : 12;
}

elf_link_hash_entry *define_glue_symbol(oxl_link_info *info, elf32_arm_link_hash_table *globals, const char *name,
                                        oxl_section *s, oxl_vma value) {
  oxl_link_hash_entry *bh = nullptr;
  if (!_oxl_generic_link_add_one_symbol(info, globals->glue_file, name, SYM_GLOBAL, s, value, nullptr, true, false,
                                        &bh))
    return nullptr;
  auto *myh = reinterpret_cast<elf_link_hash_entry *>(bh);
  myh->type = STT_FUNC;
  myh->regular_def = 1;
  myh->forced_local = 1;
  return myh;
}

} // namespace

// Reserves glue once per symbol; a second call finds the name and returns the same entry. Space is
// counted here, and the code is written later by elf32_arm_create_thumb_stub.
elf_link_hash_entry *record_arm_to_thumb_glue(oxl_link_info *info, elf_link_hash_entry *h) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  oxl_section *s = oxl_get_section_by_name(globals->glue_file, ARM2THUMB_GLUE);
  if (!s) return nullptr;
  std::string name = format("__%s_from_arm", h->root.root.string);
  auto *myh = reinterpret_cast<elf_link_hash_entry *>(
      oxl_link_hash_lookup(&globals->root.root, name.c_str(), false, false, true));
  if (myh) return myh;
  // The extra 1 marks glue that is reserved but not written. Offsets are multiples of 4, so bit 0
  // is free for it.
  myh = define_glue_symbol(info, globals, name.c_str(), s, globals->a2t_glue_bytes + 1);
  if (!myh) return nullptr;
  unsigned int size = a2t_glue_size(info, globals);
  s->size += size;
  globals->a2t_glue_bytes += size;
  return myh;
}

namespace {

// Reserves one 12-byte veneer per register, for numbers 0 to 14. The slot holds the offset with
// bit 1 set, so that even offset 0 reads as taken: the first register gets 2, the second 12 | 2 =
// 14. Bit 0 is added once the code is written.
void record_arm_bx_glue(oxl_link_info *info, int reg) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (globals->bx_veneer_slot[reg]) return;
  oxl_section *s = oxl_get_section_by_name(globals->glue_file, ARM_BX_GLUE);
  if (!s) return;
  std::string name = format("__bx_r%d", reg);
  if (!define_glue_symbol(info, globals, name.c_str(), s, globals->bx_veneer_bytes)) return;
  s->size += 12;
  globals->bx_veneer_slot[reg] = globals->bx_veneer_bytes | 2;
  globals->bx_veneer_bytes += 12;
}

} // namespace

bool oxl_elf32_arm_add_glue_sections_to_oxl(oxl *abfd, oxl_link_info *info) {
  if (info->relocatable) return true;
  return arm_make_glue_section(abfd, ARM2THUMB_GLUE) && arm_make_glue_section(abfd, THUMB2ARM_GLUE) &&
         arm_make_glue_section(abfd, VFP11_VENEER) && arm_make_glue_section(abfd, ARM_BX_GLUE);
}

bool oxl_elf32_arm_get_oxl_for_interworking(oxl *abfd, oxl_link_info *info) {
  if (info->relocatable) return true;
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return true;
  if (abfd->flags & DYNAMIC) {
    oxl_assert(__FILE__, __LINE__);
    return true;
  }
  // The first file offered holds the glue of the whole link; later ones change nothing.
  if (!globals->glue_file) globals->glue_file = abfd;
  return true;
}

bool oxl_elf32_arm_process_before_allocation(oxl *abfd, oxl_link_info *info) {
  if (info->relocatable) return true;
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return true;
  // This comes before any glue is recorded, because the size of the glue depends on blx_allowed.
  check_use_blx(globals);
  if (globals->swap_code_bytes && abfd->target->byteorder == OXL_ENDIAN_LITTLE) {
    (*_oxl_error_handler)(_("%B: BE8 images only valid in big-endian mode."), abfd);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  if (!globals->glue_file) return true;
  if (!abfd->format_data || abfd->target->flavour != oxl_target_elf_flavour) return true;
  elf_file_data *t = elf_tdata(abfd);
  const size_t locsymcount = elf_local_symbol_count(abfd);
  auto **hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (sec->reloc_count == 0 || (sec->flags & SEC_EXCLUDE) || !(sec->flags & SEC_RELOC)) continue;
    elf_internal_rela *relocs = _oxl_elf_link_read_relocs(abfd, sec, nullptr, nullptr, info->keep_memory);
    if (!relocs) return false;
    std::unique_ptr<elf_internal_rela, decltype(&free)> own(nullptr, free);
    if (relocs != elf_section_data_of(sec)->relocs) own.reset(relocs);
    std::unique_ptr<uint8_t, decltype(&free)> contents(nullptr, free);
    for (size_t i = 0; i < sec->reloc_count; i++) {
      unsigned int r_type = relocs[i].r_info & 0xff;
      size_t r_index = relocs[i].r_info >> 8;
      // Newer call and jump relocations are served by the stubs, so glue is recorded for PC24
      // alone. BX instructions matter only in the modes that use veneers.
      if (r_type != R_ARM_PC24 && (r_type != R_ARM_V4BX || globals->v4bx_mode < 2)) continue;
      if (r_type == R_ARM_V4BX) {
        if (!contents) {
          uint8_t *buf = nullptr;
          if (!oxl_get_full_section_contents(abfd, sec, &buf)) return false;
          contents.reset(buf);
        }
        oxl_size_type limit = sec->stored_size ? sec->stored_size : sec->size;
        // Testing the offset first keeps the subtraction from wrapping round.
        if (relocs[i].r_offset > limit || limit - relocs[i].r_offset < 4) continue;
        uint32_t insn = uint32_t(abfd->target->getx32(contents.get() + relocs[i].r_offset));
        int reg = int(insn & 0xf);
        if (reg != 15) record_arm_bx_glue(info, reg);
        continue;
      }
      if (r_index < locsymcount || !hashes) continue;
      size_t e_index = r_index - (t->bad_symtab ? 0 : locsymcount);
      if (e_index >= elf_file_symbol_count(abfd)) continue;
      elf_link_hash_entry *h = hashes[e_index];
      if (!h) continue;
      h = elf_follow_link(h);
      if (h->type != STT_ARM_TFUNC) continue;
      // A branch to a symbol with a PLT entry goes to that entry and not to the Thumb code.
      if (globals->plt_sec && h->plt.offset != uint32_t(-1)) continue;
      if (!record_arm_to_thumb_glue(info, h)) return false;
    }
  }
  return true;
}

// Gives the glue sections their memory, once the input files have been through
// oxl_elf32_arm_process_before_allocation and the totals are final. Sections that stayed empty are
// excluded from the output.
bool oxl_elf32_arm_allocate_interworking_sections(oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals || !globals->glue_file) return true;
  struct {
    const char *name;
    oxl_size_type bytes;
  } glue[] = {{ARM2THUMB_GLUE, globals->a2t_glue_bytes},
              {THUMB2ARM_GLUE, globals->t2a_glue_bytes},
              {VFP11_VENEER, globals->vfp11_veneer_bytes},
              {ARM_BX_GLUE, globals->bx_veneer_bytes}};
  for (auto &g : glue) {
    oxl_section *s = oxl_get_section_by_name(globals->glue_file, g.name);
    if (!s) continue;
    // The section size and the running total are raised together when glue is recorded, and the
    // offsets handed out rest on that.
    OXL_ASSERT(s->size == g.bytes);
    if (g.bytes == 0) {
      s->flags |= SEC_EXCLUDE;
      continue;
    }
    // Zeroed: glue recorded but never written leaves no stray bytes.
    s->contents = static_cast<uint8_t *>(oxl_zalloc(globals->glue_file, g.bytes));
    if (!s->contents) return false;
    s->flags |= SEC_IN_MEMORY;
  }
  return true;
}

elf_link_hash_entry *find_thumb_glue(oxl_link_info *info, const char *name, const char **error_message) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  std::string glue = format("__%s_from_thumb", name);
  auto *h = reinterpret_cast<elf_link_hash_entry *>(
      oxl_link_hash_lookup(&globals->root.root, glue.c_str(), false, false, true));
  if (!h && error_message) {
    // The caller gets a pointer into this string, which holds until the next failed lookup in the
    // same thread.
    static thread_local std::string msg;
    msg = format(_("unable to find THUMB glue '%s' for '%s'"), glue.c_str(), name);
    *error_message = msg.c_str();
  }
  return h;
}

namespace {

void put_a2t_glue(oxl_link_info *info, elf32_arm_link_hash_table *globals, oxl *output, oxl_section *s,
                  oxl_vma my_offset, oxl_vma target) {
  oxl *glue = globals->glue_file;
  uint8_t *p = s->contents + my_offset;
  if (my_offset + a2t_glue_size(info, globals) > s->size) return;
  (void)output;
  if (pic_output(info, globals)) {
    glue->target->putx32(0xe59fc004, p);
    // The ADD reads pc as the glue's start plus 12, where the word itself lies, hence the 12
    // subtracted below. With glue at 0x8000 and a target of 0x9000 the word is 0xff4 | 1 = 0xff5,
    // and 0x800c + 0xff5 = 0x9001, the Thumb address.
    glue->target->putx32(0xe08cc00f, p + 4);
    glue->target->putx32(0xe12fff1c, p + 8);
    oxl_vma here = s->output_section->vma + s->output_offset + my_offset;
    glue->target->putx32((target - here - 12) | 1, p + 12);
  } else if (globals->blx_allowed) {
    glue->target->putx32(0xe51ff004, p);
    glue->target->putx32(target | 1, p + 4);
  } else {
    glue->target->putx32(0xe59fc000, p);
    glue->target->putx32(0xe12fff1c, p + 4);
    glue->target->putx32(target | 1, p + 8);
  }
}

} // namespace

// Returns the glue symbol for NAME and writes its code on the first call. If the glue was not
// recorded beforehand, the result is null and ERROR_MESSAGE, which must not be null, receives the
// reason.
elf_link_hash_entry *elf32_arm_create_thumb_stub(oxl_link_info *info, const char *name, oxl *input, oxl *output,
                                                 oxl_section *sym_sec, oxl_vma val, oxl_section *s,
                                                 const char **error_message) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  std::string glue = format("__%s_from_arm", name);
  auto *myh = reinterpret_cast<elf_link_hash_entry *>(
      oxl_link_hash_lookup(&globals->root.root, glue.c_str(), false, false, true));
  if (!myh || (myh->root.type != link_sym_defined && myh->root.type != link_sym_defined_weak)) {
    static thread_local std::string msg;
    msg = format(_("unable to find ARM glue '%s' for '%s'"), glue.c_str(), name);
    *error_message = msg.c_str();
    return nullptr;
  }
  oxl_vma my_offset = myh->root.u.def.value;
  // An odd value means not written yet. Glue at offset 12 was recorded as 13; it is set to 12
  // here, so later calls skip both the warning and the writing.
  if (my_offset & 1) {
    if (sym_sec && sym_sec->owner && !interworking_file(sym_sec->owner))
      (*_oxl_error_handler)(_("%B(%s): warning: interworking not enabled.\n  first occurrence: %B: arm call to thumb"),
                            sym_sec->owner, input, name);
    --my_offset;
    myh->root.u.def.value = my_offset;
    if (s->contents) put_a2t_glue(info, globals, output, s, my_offset, val);
  }
  return myh;
}

// Rewrites a BX for cores that lack it. With veneers in use it becomes a branch to the register's
// veneer, otherwise a plain move into pc. The condition of the instruction is kept either way.
void elf32_arm_fix_v4bx(elf32_arm_link_hash_table *globals, oxl *input, oxl_section *sec, uint8_t *loc,
                        oxl_vma offset) {
  uint32_t insn = uint32_t(input->target->getx32(loc));
  if ((insn & 0x0ffffff0) != 0x012fff10) {
    oxl_assert(__FILE__, __LINE__);
    return;
  }
  unsigned int reg = insn & 0xf;
  if (globals->v4bx_mode == 2 && reg != 15 && globals->glue_file) {
    oxl_section *s = oxl_get_section_by_name(globals->glue_file, ARM_BX_GLUE);
    oxl_vma slot = globals->bx_veneer_slot[reg];
    if (s && s->contents && (slot & 2)) {
      oxl_vma off = slot & ~oxl_vma(3);
      // The first use of a register writes its veneer: TST of bit 0, MOVEQ into pc for an ARM
      // address, BX for a Thumb one. On a core without Thumb the BX is thus not reached.
      if (!(slot & 1) && off + 12 <= s->size) {
        oxl *g = globals->glue_file;
        g->target->putx32(0xe3100001 | (reg << 16), s->contents + off);
        g->target->putx32(0x01a0f000 | reg, s->contents + off + 4);
        g->target->putx32(0xe12fff10 | reg, s->contents + off + 8);
        globals->bx_veneer_slot[reg] |= 1;
      }
      oxl_vma veneer = s->output_section->vma + s->output_offset + off;
      oxl_vma place = sec->output_section->vma + sec->output_offset + offset;
      // From 0x8000 to a veneer at 0x9000 the field is (0x1000 - 8) >> 2 = 0x3fe, so an
      // unconditional BX turns into 0xea0003fe.
      insn = (insn & 0xf0000000u) | 0x0a000000u | (((veneer - place - 8) >> 2) & 0xffffff);
      input->target->putx32(insn, loc);
      return;
    }
  }
  // Keeps the condition and the register: 0xe12fff1e, BX lr, becomes 0xe1a0f00e, MOV pc, lr.
  input->target->putx32((insn & 0xf000000fu) | 0x01a0f000u, loc);
}

bool elf32_arm_output_glue_section(oxl_link_info *info, oxl *output, oxl *glue_file, const char *name) {
  oxl_section *sec = oxl_get_section_by_name(glue_file, name);
  if (!sec || (sec->flags & SEC_EXCLUDE) || !sec->contents || !sec->output_section ||
      oxl_is_abs_section(sec->output_section))
    return true;
  // If elf32_arm_write_section reports true, the ordinary write below is left out.
  if (elf32_arm_write_section(output, info, sec, sec->contents)) return true;
  return oxl_set_section_contents(output, sec->output_section, sec->contents, file_ptr(sec->output_offset),
                                  sec->size);
}

namespace {

// Writes the ARM entry glue of one exported Thumb symbol. Symbols without a marker are passed
// over, and the true result keeps the traversal going.
bool export_stub_step(oxl_link_hash_entry *gen, void *data) {
  auto *info = static_cast<oxl_link_info *>(data);
  auto *eh = reinterpret_cast<arm_link_entry *>(gen);
  if (!eh->export_stub_marker) return true;
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  oxl_section *s = globals->glue_file ? oxl_get_section_by_name(globals->glue_file, ".glue_7") : nullptr;
  elf_link_hash_entry *marker = eh->export_stub_marker;
  if (!s || !s->contents || !s->output_section || !(marker->root.type == link_sym_defined ||
                                                    marker->root.type == link_sym_defined_weak))
    return true;
  oxl_section *msec = marker->root.u.def.section;
  oxl_vma val = marker->root.u.def.value + output_address(msec);
  const char *error = nullptr;
  // The glue is the exported symbol's own ("__NAME_from_arm"), entering
  // the Thumb code at the marker.
  oxl_section *hsec = eh->root.root.u.def.section;
  elf32_arm_create_thumb_stub(info, eh->root.root.root.string, hsec && hsec->owner ? hsec->owner : globals->glue_file,
                              info->output_oxl, msec, val, s, &error);
  return true;
}

} // namespace

bool elf32_arm_to_thumb_export_stub(oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (globals) oxl_link_hash_traverse(&globals->root.root, export_stub_step, info);
  return true;
}

void elf32_arm_begin_write_processing(oxl *, oxl_link_info *info) {
  // Export glue is written only when BLX is not allowed, and INFO may be null.
  elf32_arm_link_hash_table *globals = info ? elf32_arm_hash_table(info) : nullptr;
  if (globals && !globals->blx_allowed) elf32_arm_to_thumb_export_stub(info);
}
