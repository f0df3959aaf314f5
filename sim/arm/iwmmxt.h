// iWMMXt register file and the helpers shared by its decoder, transfers
// and data operations.
#ifndef SIM_ARM_IWMMXT_H
#define SIM_ARM_IWMMXT_H

#include "sim/arm/emcor.h"

#include <cstdint>

namespace iwmmxt {

// Process-wide: the registers keep their values across runs and
// processor selections.
extern uint64_t wR[16];
extern ARMword wC[16];

enum : unsigned { wCID = 0, wCon = 1, wCSSF = 2, wCASF = 3, wCGR0 = 8 };
enum : ARMword { MUP = 2, CUP = 1 };

inline unsigned Bits(ARMword i, unsigned lo, unsigned n) { return (i >> lo) & ((1u << n) - 1); }
inline unsigned RdField(ARMword i) { return Bits(i, 12, 4); }
inline unsigned RnField(ARMword i) { return Bits(i, 16, 4); }
inline unsigned RmField(ARMword i) { return Bits(i, 0, 4); }
inline unsigned SizeField(ARMword i) { return Bits(i, 22, 2); }

// Element `e` of size `sz` (0 byte .. 3 doubleword), element 0 lowest.
inline unsigned Width(unsigned sz) { return 8u << sz; }
inline unsigned Count(unsigned sz) { return 8u >> sz; }
inline uint64_t Mask(unsigned sz) { return sz == 3 ? ~0ull : (1ull << Width(sz)) - 1; }
inline uint64_t Get(uint64_t v, unsigned sz, unsigned e) { return (v >> (e * Width(sz))) & Mask(sz); }
inline int64_t GetS(uint64_t v, unsigned sz, unsigned e) {
  const unsigned sh = 64 - Width(sz);
  return static_cast<int64_t>(Get(v, sz, e) << sh) >> sh;
}
inline uint64_t Put(uint64_t v, unsigned sz, unsigned e, uint64_t x) {
  const unsigned sh = e * Width(sz);
  return (v & ~(Mask(sz) << sh)) | ((x & Mask(sz)) << sh);
}
// Position of element e's N Z C V nibble in wCASF, and of its wCSSF bit.
inline unsigned FlagShift(unsigned sz, unsigned e) { return (e + 1) * (4u << sz) - 4; }
inline unsigned SatBit(unsigned sz, unsigned e) { return (e + 1) * (1u << sz) - 1; }
inline ARMword Nibble(unsigned n, unsigned z, unsigned c, unsigned v) { return (n << 3) | (z << 2) | (c << 1) | v; }
// N and Z of every element of a result.
ARMword NZFlags(uint64_t v, unsigned sz);

bool Allowed();

// Data operations of the coprocessor 0 and 1 data space; `key` is bits
// 20-23 above bits 4-11.  CP_BUSY means no iWMMXt instruction has the key.
unsigned DataOperation(Emcor_State *s, ARMword instr, unsigned key);

} // namespace iwmmxt

unsigned Process_Instruction(Emcor_State *s, ARMword instr);
ARMword Compute_Iwmmxt_Address(Emcor_State *s, ARMword instr, int *invalid);
void Iwmmxt_Load_Word(Emcor_State *s, ARMword address, ARMword *value);
void Iwmmxt_Store_Word(Emcor_State *s, ARMword address, ARMword value);
int Fetch_Iwmmxt_Register(unsigned number, unsigned char *buffer);
int Store_Iwmmxt_Register(unsigned number, const unsigned char *buffer);

#endif
