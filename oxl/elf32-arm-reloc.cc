// The ARM relocation types: the howto records, the lookups by type, by
// generic code and by name, and the small routines the relocation code
// shares (12-bit absolute fields, ALU-immediate groups).
#include <strings.h>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

// Maps ARM relocation numbers, generic relocation codes and relocation names to howto records, and
// gives the relocation code two arithmetic helpers. The records sit in two constant tables filled
// from one .def, where a macro picks the part to include. A generic code is first turned into an
// ARM type by the map table, and that type then goes through elf32_arm_howto_from_type, as does
// the type byte of an ELF record; the name lookup walks the howto tables directly. Nothing here
// changes at run time, so the functions may be called in any order.
const reloc_howto elf32_arm_howto_table_1[] = {
#define ARM_HOWTO_TABLE_ONE
#include "oxl/elf32-arm-howtos.def"
#undef ARM_HOWTO_TABLE_ONE
};

const reloc_howto elf32_arm_howto_table_2[] = {
#define ARM_HOWTO_TABLE_TWO
#include "oxl/elf32-arm-howtos.def"
#undef ARM_HOWTO_TABLE_TWO
};

// A type number is used directly as an index, so this table must cover 0 to 111 without holes. A
// record dropped from the .def would shift each later type onto its neighbour's howto.
static_assert(sizeof(elf32_arm_howto_table_1) / sizeof(reloc_howto) == 112);
static_assert(sizeof(elf32_arm_howto_table_2) / sizeof(reloc_howto) == 4);

struct elf32_arm_reloc_map {
  int oxl_reloc_val;
  // One byte is enough, since a type takes up only the low 8 bits of r_info.
  unsigned char elf_reloc_val;
};

// Generic codes to ARM types; searched in order, so the first pair of a
// code wins.
const elf32_arm_reloc_map elf32_arm_reloc_map_table[] = {
    {OXL_RELOC_NONE, 0},
    {OXL_RELOC_ARM_PCREL_BRANCH, 1},
    {OXL_RELOC_ARM_PCREL_CALL, 28},
    {OXL_RELOC_ARM_PCREL_JUMP, 29},
    {OXL_RELOC_ARM_PCREL_BLX, 15},
    {OXL_RELOC_THUMB_PCREL_BLX, 16},
    {OXL_RELOC_32, 2},
    {OXL_RELOC_32_PCREL, 3},
    {OXL_RELOC_8, 8},
    {OXL_RELOC_16, 5},
    {OXL_RELOC_ARM_OFFSET_IMM, 6},
    {OXL_RELOC_ARM_THUMB_OFFSET, 7},
    {OXL_RELOC_THUMB_PCREL_BRANCH25, 30},
    {OXL_RELOC_THUMB_PCREL_BRANCH23, 10},
    {OXL_RELOC_THUMB_PCREL_BRANCH12, 102},
    {OXL_RELOC_THUMB_PCREL_BRANCH20, 51},
    {OXL_RELOC_THUMB_PCREL_BRANCH9, 103},
    {OXL_RELOC_THUMB_PCREL_BRANCH7, 52},
    {OXL_RELOC_ARM_GLOB_DAT, 21},
    {OXL_RELOC_ARM_JUMP_SLOT, 22},
    {OXL_RELOC_ARM_RELATIVE, 23},
    {OXL_RELOC_ARM_GOTOFF, 24},
    {OXL_RELOC_ARM_GOTPC, 25},
    {OXL_RELOC_ARM_GOT_PREL, 96},
    {OXL_RELOC_ARM_GOT32, 26},
    {OXL_RELOC_ARM_PLT32, 27},
    {OXL_RELOC_ARM_TARGET1, 38},
    {OXL_RELOC_ARM_ROSEGREL32, 39},
    {OXL_RELOC_ARM_SBREL32, 9},
    {OXL_RELOC_ARM_PREL31, 42},
    {OXL_RELOC_ARM_TARGET2, 41},
    {OXL_RELOC_ARM_PLT32, 27},
    {OXL_RELOC_ARM_TLS_GD32, 104},
    {OXL_RELOC_ARM_TLS_LDO32, 106},
    {OXL_RELOC_ARM_TLS_LDM32, 105},
    {OXL_RELOC_ARM_TLS_DTPMOD32, 17},
    {OXL_RELOC_ARM_TLS_DTPOFF32, 18},
    {OXL_RELOC_ARM_TLS_TPOFF32, 19},
    {OXL_RELOC_ARM_TLS_IE32, 107},
    {OXL_RELOC_ARM_TLS_LE32, 108},
    {OXL_RELOC_VTABLE_INHERIT, 101},
    {OXL_RELOC_VTABLE_ENTRY, 100},
    {OXL_RELOC_ARM_MOVW, 43},
    {OXL_RELOC_ARM_MOVT, 44},
    {OXL_RELOC_ARM_MOVW_PCREL, 45},
    {OXL_RELOC_ARM_MOVT_PCREL, 46},
    {OXL_RELOC_ARM_THUMB_MOVW, 47},
    {OXL_RELOC_ARM_THUMB_MOVT, 48},
    {OXL_RELOC_ARM_THUMB_MOVW_PCREL, 49},
    {OXL_RELOC_ARM_THUMB_MOVT_PCREL, 50},
    {OXL_RELOC_ARM_ALU_PC_G0_NC, 57},
    {OXL_RELOC_ARM_ALU_PC_G0, 58},
    {OXL_RELOC_ARM_ALU_PC_G1_NC, 59},
    {OXL_RELOC_ARM_ALU_PC_G1, 60},
    {OXL_RELOC_ARM_ALU_PC_G2, 61},
    {OXL_RELOC_ARM_LDR_PC_G0, 4},
    {OXL_RELOC_ARM_LDR_PC_G1, 62},
    {OXL_RELOC_ARM_LDR_PC_G2, 63},
    {OXL_RELOC_ARM_LDRS_PC_G0, 64},
    {OXL_RELOC_ARM_LDRS_PC_G1, 65},
    {OXL_RELOC_ARM_LDRS_PC_G2, 66},
    {OXL_RELOC_ARM_LDC_PC_G0, 67},
    {OXL_RELOC_ARM_LDC_PC_G1, 68},
    {OXL_RELOC_ARM_LDC_PC_G2, 69},
    {OXL_RELOC_ARM_ALU_SB_G0_NC, 70},
    {OXL_RELOC_ARM_ALU_SB_G0, 71},
    {OXL_RELOC_ARM_ALU_SB_G1_NC, 72},
    {OXL_RELOC_ARM_ALU_SB_G1, 73},
    {OXL_RELOC_ARM_ALU_SB_G2, 74},
    {OXL_RELOC_ARM_LDR_SB_G0, 75},
    {OXL_RELOC_ARM_LDR_SB_G1, 76},
    {OXL_RELOC_ARM_LDR_SB_G2, 77},
    {OXL_RELOC_ARM_LDRS_SB_G0, 78},
    {OXL_RELOC_ARM_LDRS_SB_G1, 79},
    {OXL_RELOC_ARM_LDRS_SB_G2, 80},
    {OXL_RELOC_ARM_LDC_SB_G0, 81},
    {OXL_RELOC_ARM_LDC_SB_G1, 82},
    {OXL_RELOC_ARM_LDC_SB_G2, 83},
    {OXL_RELOC_ARM_V4BX, 40},
    {0, 0},
};

// The closing {0, 0} pair is left out of the count, so it can never match a code.
constexpr size_t searched_pairs = sizeof(elf32_arm_reloc_map_table) / sizeof(elf32_arm_reloc_map) - 1;
static_assert(searched_pairs == 79);

} // namespace

// Types 112 to 251 and those above 255 give null, which callers must test. Type 253, for example,
// is entry 1 of the second table.
const reloc_howto *elf32_arm_howto_from_type(unsigned int r_type) {
  if (r_type < 112) return &elf32_arm_howto_table_1[r_type];
  if (r_type >= 252 && r_type <= 255) return &elf32_arm_howto_table_2[r_type - 252];
  return nullptr;
}

// The symbol index sits above the type byte: r_info 0x51c is symbol 5 with type 28. An unknown
// type leaves a null howto in the entry.
void elf32_arm_info_to_howto(oxl *, oxl_reloc_entry *oxl_reloc, const elf_internal_rela *elf_reloc) {
  oxl_reloc->howto = elf32_arm_howto_from_type(elf_reloc->r_info & 0xff);
}

const reloc_howto *elf32_arm_reloc_type_lookup(oxl *, int code) {
  for (size_t i = 0; i < searched_pairs; i++)
    if (elf32_arm_reloc_map_table[i].oxl_reloc_val == code)
      return elf32_arm_howto_from_type(elf32_arm_reloc_map_table[i].elf_reloc_val);
  return nullptr;
}

// Case is ignored, and records without a name are stepped over because strcasecmp needs a real
// string.
const reloc_howto *elf32_arm_reloc_name_lookup(oxl *, const char *r_name) {
  for (const reloc_howto &h : elf32_arm_howto_table_1)
    if (h.name && strcasecmp(h.name, r_name) == 0) return &h;
  for (const reloc_howto &h : elf32_arm_howto_table_2)
    if (h.name && strcasecmp(h.name, r_name) == 0) return &h;
  return nullptr;
}

// VALUE is unsigned, so a negative sum arrives as a huge number and is refused along with those
// above 0xfff. On overflow the instruction stays untouched; otherwise only its low 12 bits change.
oxl_reloc_status_type elf32_arm_abs12_reloc(oxl *abfd, uint8_t *data, oxl_vma value) {
  if (value > 0xfff) return oxl_reloc_overflow;
  uint32_t field = abfd->target->getx32(data);
  field = (field & ~uint32_t(0xfff)) | value;
  abfd->target->putx32(field, data);
  return oxl_reloc_ok;
}

// Peels N + 1 chunks off the top of VALUE, each 8 bits wide at an even bit position, and returns
// the last one as an ARM rotated immediate. For 0x12345, group 0 is 0x12000, encoded 0xb48, with
// 0x345 left over; group 1 is 0x344, encoded 0xfd1, with 1 left over.
oxl_vma calculate_group_reloc_mask(oxl_vma value, int n, oxl_vma *final_residual) {
  oxl_vma g_n = 0;
  oxl_vma encoded_g_n = 0;
  oxl_vma residual = value;
  for (int current_n = 0; current_n <= n; current_n++) {
    if (residual != 0) {
      int msb = 30;
      while (msb >= 0 && !(residual & (oxl_vma(3) << msb))) msb -= 2;
      int shift = msb - 6 > 0 ? msb - 6 : 0;
      g_n = residual & (oxl_vma(0xff) << shift);
      // A chunk of at most 0xff has shift 0 and needs no rotation; computing one would give 16,
      // which does not fit the 4-bit field.
      encoded_g_n = (g_n >> shift) | (g_n > 0xff ? oxl_vma((32 - shift) / 2) << 8 : 0);
      residual &= ~g_n;
    } else {
      // Once nothing is left, further groups encode as 0, so their instructions add nothing.
      g_n = 0;
      encoded_g_n = 0;
    }
  }
  *final_residual = residual;
  return encoded_g_n;
}
