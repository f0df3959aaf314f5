// iWMMXt: the register file, the decoder in front of the coprocessor
// dispatch, the loads and stores, and the transfers between ARM registers,
// iWMMXt registers and flags.  The data operations are iwmmxt_ops.cpp.
#include "sim/arm/iwmmxt.h"

#include <cstdio>
#include <cstring>

namespace iwmmxt {

// The registers live outside Emcor_State, so there is one set per process.
uint64_t wR[16];
ARMword wC[16] = {0x69051010};

// Builds one flag nibble per element: N is its top bit, Z is set if the whole element is zero, C
// and V stay 0. For words, 0x0000000080000000 gives N for element 0 and Z for element 1.
ARMword NZFlags(uint64_t v, unsigned sz) {
  ARMword f = 0;
  for (unsigned e = 0; e < Count(sz); e++) {
    const uint64_t x = Get(v, sz, e);
    f |= Nibble((x >> (Width(sz) - 1)) & 1, x == 0, 0, 0) << FlagShift(sz, e);
  }
  return f;
}

// Coprocessors 0 and 1 must both be enabled in the XScale access register.
bool Allowed() { return (read_cp15_reg(15, 0, 1) & 3) == 3; }

namespace {

// R15 runs 8 bytes ahead of the executing ARM instruction.
ARMword InstrAddress(const Emcor_State *s) { return (s->reg[15] - 8) & ~3u; }

void CheckAborted(Emcor_State *s) {
  if (s->aborted)
    Emcor_Abort(s, 0x10);
}

// Halfwords and words: a misaligned address faults when alignment faults
// are enabled (the access is still made), otherwise it is rounded down.
ARMword Align(Emcor_State *s, ARMword address, ARMword size) {
  // The mask works only for sizes that are powers of two: 0x1003 with size 4 has low bits 3 and is
  // rounded to 0x1000.
  if ((address & (size - 1)) == 0)
    return address;
  if (read_cp15_reg(1, 0, 0) & 2) {
    Emcor_Abort(s, 0x10);
    return address;
  }
  return address & ~(size - 1);
}

// The low two bits of R15 are not part of an ARM instruction address, so they are masked off.
ARMword ArmReg(const Emcor_State *s, unsigned n) { return n == 15 ? s->reg[15] & ~3u : s->reg[n]; }

void SetCPSRFlags(Emcor_State *s, ARMword nibble) {
  // Bits 3 to 0 of the nibble become N, Z, C and V: nibble 4 sets Z alone. The other CPSR bits are
  // kept.
  Emcor_SetCPSR(s, (Emcor_GetCPSR(s) & 0x0FFFFFFF) | ((nibble & 0xF) << 28));
}

// Loads and stores.

unsigned Transfer(Emcor_State *s, ARMword instr) {
  int invalid = 0;
  // This also does the base write-back, so the base register has already moved when the access is
  // made.
  const ARMword address = Compute_Iwmmxt_Address(s, instr, &invalid);
  if (invalid)
    return CP_CANT;
  const bool load = (instr >> 20) & 1;
  const unsigned crd = RdField(instr);
  // The condition value 0xF marks the control register form; the other values move data registers.
  if ((instr >> 28) == 0xF) {
    if (load) {
      ARMword v;
      Iwmmxt_Load_Word(s, address, &v);
      wC[crd] = v;
      wC[wCon] |= MUP;
    } else {
      Iwmmxt_Store_Word(s, address, wC[crd]);
    }
    return CP_DONE;
  }
  // Bit 8 is the high bit and bit 22 the low one, giving 0 byte, 1 halfword, 2 word, 3 doubleword.
  const unsigned form = (((instr >> 8) & 1) << 1) | ((instr >> 22) & 1);
  switch (form) {
  case 0: // byte
    if (load) {
      // The whole 64-bit register is replaced, so the bits above the loaded byte become zero;
      // halfword and word loads do the same.
      wR[crd] = Emcor_LoadByte(s, address);
      CheckAborted(s);
      Emcor_Icycles(s, 1, 0);
    } else {
      Emcor_StoreByte(s, address, static_cast<ARMword>(wR[crd] & 0xFF));
      CheckAborted(s);
    }
    break;
  case 1: { // halfword
    const ARMword a = Align(s, address, 2);
    if (load) {
      wR[crd] = Emcor_LoadHalfWord(s, a);
      CheckAborted(s);
      Emcor_Icycles(s, 1, 0);
    } else {
      Emcor_StoreHalfWord(s, a, static_cast<ARMword>(wR[crd] & 0xFFFF));
      CheckAborted(s);
    }
    break;
  }
  case 2: // word
    if (load) {
      ARMword v;
      Iwmmxt_Load_Word(s, address, &v);
      wR[crd] = v;
    } else {
      Iwmmxt_Store_Word(s, address, static_cast<ARMword>(wR[crd]));
    }
    break;
  default: { // doubleword
    if (address & 7) {
      std::fprintf(stderr, "iWMMXt: At addr 0x%x: Unaligned double word %s 0x%x\n", InstrAddress(s),
                   load ? "load from" : "store to", address);
      Emcor_Abort(s, 0x10);
    }
    // On a big-endian target the low word is the second one: for address 0x1000 it is at 0x1004
    // and the high word at 0x1000.
    const ARMword first = s->big_endian ? 4 : 0; // where the low word goes
    if (load) {
      const ARMword lo = Emcor_LoadWordN(s, address + first);
      CheckAborted(s);
      const ARMword hi = Emcor_LoadWordN(s, address + (4 - first));
      CheckAborted(s);
      wR[crd] = (static_cast<uint64_t>(hi) << 32) | lo;
    } else {
      Emcor_StoreWordN(s, address + first, static_cast<ARMword>(wR[crd]));
      CheckAborted(s);
      Emcor_StoreWordN(s, address + (4 - first), static_cast<ARMword>(wR[crd] >> 32));
      CheckAborted(s);
    }
    if (!s->aborted)
      Emcor_Icycles(s, 2, 0);
    break;
  }
  }
  if (load)
    wC[wCon] |= MUP;
  return CP_DONE;
}

// Register transfers.

unsigned TMCR(Emcor_State *s, ARMword instr) {
  if (RmField(instr) != 0)
    return CP_CANT;
  const ARMword v = ArmReg(s, RdField(instr));
  const unsigned n = RnField(instr);
  // Writes to wCID are ignored. In wCon a written 1 clears its bit: 3 written with 1 becomes 2.
  // wCSSF keeps only 8 bits. The rest are stored whole, and a stored value sets CUP.
  switch (n) {
  case wCID: break;
  case wCon: wC[wCon] &= ~(v & 3); break;
  case wCSSF:
    wC[wCSSF] = v & 0xFF;
    wC[wCon] |= CUP;
    break;
  default:
    wC[n] = v;
    wC[wCon] |= CUP;
    break;
  }
  return CP_DONE;
}

unsigned TMRC(Emcor_State *s, ARMword instr) {
  if (RmField(instr) != 0)
    return CP_CANT;
  // There are two ways to refuse. CP_CANT leaves the trap to Emcor_HandleIwmmxt; here the trap is
  // raised on the spot, and CP_DONE keeps the caller from raising a second one.
  if (RdField(instr) == 15) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  s->reg[RdField(instr)] = wC[RnField(instr)];
  return CP_DONE;
}

unsigned TMCRR(Emcor_State *s, ARMword instr) {
  if (RdField(instr) == 15 || RnField(instr) == 15)
    return CP_CANT;
  // Rd supplies the low half and Rn the high half: 1 and 2 give 0x0000000200000001.
  wR[RmField(instr)] = (static_cast<uint64_t>(s->reg[RnField(instr)]) << 32) | s->reg[RdField(instr)];
  wC[wCon] |= MUP;
  return CP_DONE;
}

unsigned TMRRC(Emcor_State *s, ARMword instr) {
  if (RdField(instr) == 15 || RnField(instr) == 15 || Bits(instr, 4, 8) != 0) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  s->reg[RdField(instr)] = static_cast<ARMword>(wR[RmField(instr)]);
  // Written second, so if both fields name the same register it ends up with the high half.
  s->reg[RnField(instr)] = static_cast<ARMword>(wR[RmField(instr)] >> 32);
  return CP_DONE;
}

// Element number of TINSR and TEXTRM: as many low bits as the size needs.
unsigned ElementIndex(ARMword instr, unsigned sz) { return instr & (Count(sz) - 1); }

unsigned TINSR(Emcor_State *s, ARMword instr) {
  const unsigned sz = Bits(instr, 6, 2);
  wC[wCon] |= MUP;
  if (sz == 3) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  const unsigned r = RnField(instr);
  wR[r] = Put(wR[r], sz, ElementIndex(instr, sz), s->reg[RdField(instr)]);
  return CP_DONE;
}

unsigned TEXTRM(Emcor_State *s, ARMword instr) {
  const unsigned sz = SizeField(instr);
  if (sz == 3 || RdField(instr) == 15) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  const unsigned e = ElementIndex(instr, sz);
  // Bit 3 asks for sign extension: a byte 0x80 arrives as 0xFFFFFF80 with it and as 0x80 without.
  const uint64_t v = (instr & 8) ? static_cast<uint64_t>(GetS(wR[RnField(instr)], sz, e)) : Get(wR[RnField(instr)], sz, e);
  s->reg[RdField(instr)] = static_cast<ARMword>(v);
  return CP_DONE;
}

unsigned TBCST(Emcor_State *s, ARMword instr) {
  const unsigned sz = Bits(instr, 6, 2);
  wC[wCon] |= MUP;
  if (sz == 3) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  const ARMword v = ArmReg(s, RdField(instr));
  // The value is repeated in every element: 0xAB as bytes fills the register with
  // 0xABABABABABABABAB.
  uint64_t r = 0;
  for (unsigned e = 0; e < Count(sz); e++)
    r = Put(r, sz, e, v);
  wR[RnField(instr)] = r;
  return CP_DONE;
}

unsigned TMOVMSK(Emcor_State *s, ARMword instr) {
  if (RmField(instr) != 0)
    return CP_CANT;
  const unsigned sz = SizeField(instr);
  if (sz == 3) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  // Gathers the top bit of each element, element 0 into bit 0: bytes of 0x80000000000000FF give
  // 0x81.
  ARMword m = 0;
  for (unsigned e = 0; e < Count(sz); e++)
    m |= static_cast<ARMword>((Get(wR[RnField(instr)], sz, e) >> (Width(sz) - 1)) & 1) << e;
  s->reg[RdField(instr)] = m;
  return CP_DONE;
}

unsigned TEXTRC(Emcor_State *s, ARMword instr) {
  // The destination field must be 15, as the result goes to the CPSR flags and not to a register.
  if (RdField(instr) != 15 || RnField(instr) != 3 || (instr & 8) != 0)
    return CP_CANT;
  const unsigned sz = SizeField(instr);
  if (sz == 3) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  SetCPSRFlags(s, wC[wCASF] >> FlagShift(sz, ElementIndex(instr, sz)));
  return CP_DONE;
}

// TANDC and TORC: all element nibbles combined.
unsigned CombineFlags(Emcor_State *s, ARMword instr, bool all) {
  if (RdField(instr) != 15 || RnField(instr) != 3 || RmField(instr) != 0)
    return CP_CANT;
  const unsigned sz = SizeField(instr);
  if (sz == 3) {
    Emcor_UndefInstr(s, instr);
    return CP_DONE;
  }
  // Each start value leaves its operation unchanged: all ones for AND, zero for OR. Nibbles 8 and
  // 0xC combine to 8 with AND and to 0xC with OR.
  ARMword f = all ? 0xF : 0;
  for (unsigned e = 0; e < Count(sz); e++) {
    const ARMword n = (wC[wCASF] >> FlagShift(sz, e)) & 0xF;
    f = all ? (f & n) : (f | n);
  }
  SetCPSRFlags(s, f);
  return CP_DONE;
}

bool In(unsigned hi, unsigned a, unsigned b, unsigned c, unsigned d) { return hi == a || hi == b || hi == c || hi == d; }

} // namespace
} // namespace iwmmxt

using namespace iwmmxt;

unsigned Process_Instruction(Emcor_State *s, ARMword instr) {
  // The key joins bits 20 to 23 and bits 4 to 11, so 0x011 means 0 in the first field and 0x11 in
  // the second.
  const unsigned key = (Bits(instr, 20, 4) << 8) | Bits(instr, 4, 8);
  const unsigned hi = key >> 8, lo = key & 0xFF;
  if (key == 0x011)
    return Allowed() ? TMCR(s, instr) : static_cast<unsigned>(CP_CANT);
  if (key == 0x111)
    return Allowed() ? TMRC(s, instr) : static_cast<unsigned>(CP_CANT);
  // The four values differ only in their upper two bits, which hold the element size, so one case
  // serves every size. A low part not listed falls through to the data operations.
  if (hi != 2 && In(hi, 1, 5, 9, 0xD)) {
    unsigned (*op)(Emcor_State *, ARMword) = nullptr;
    switch (lo) {
    case 0x03: op = TMOVMSK; break;
    case 0x07: op = TEXTRM; break;
    case 0x17: op = TEXTRC; break;
    case 0x13: op = [](Emcor_State *st, ARMword i) { return CombineFlags(st, i, true); }; break;
    case 0x15: op = [](Emcor_State *st, ARMword i) { return CombineFlags(st, i, false); }; break;
    default: break;
    }
    if (op != nullptr)
      return Allowed() ? op(s, instr) : static_cast<unsigned>(CP_CANT);
  }
  // Here the size sits in bits 2 and 3 of lo; 0x0D is size 3, which TBCST and TINSR refuse
  // themselves.
  if ((hi == 4 || hi == 6) && (lo == 0x01 || lo == 0x05 || lo == 0x09 || lo == 0x0D)) {
    if (!Allowed())
      return CP_CANT;
    return hi == 4 ? TBCST(s, instr) : TINSR(s, instr);
  }
  return DataOperation(s, instr, key);
}

ARMword Compute_Iwmmxt_Address(Emcor_State *s, ARMword instr, int *invalid) {
  const unsigned rn = RnField(instr);
  const ARMword base = s->reg[rn];
  // Bit 8 scales the offset by 4: a field of 3 means 12 bytes with it and 3 without.
  const ARMword offset = (instr & 0xFF) << (((instr >> 8) & 1) ? 2 : 0);
  const bool up = (instr >> 23) & 1, pre = (instr >> 24) & 1, wb = (instr >> 21) & 1;
  const ARMword moved = up ? base + offset : base - offset;
  *invalid = 0;
  // Pre-indexing returns the moved address, post-indexing the old base. With neither, the plain
  // base is used, and the up bit must be set. Write-back to R15 is invalid and is rejected before
  // any register changes.
  if (pre) {
    if (wb) {
      if (rn == 15) {
        *invalid = 1;
        return 0;
      }
      s->reg[rn] = moved;
    }
    return moved;
  }
  if (wb) {
    if (rn == 15) {
      *invalid = 1;
      return 0;
    }
    s->reg[rn] = moved;
    return base;
  }
  if (!up)
    *invalid = 1;
  return base;
}

void Iwmmxt_Load_Word(Emcor_State *s, ARMword address, ARMword *value) {
  *value = Emcor_LoadWordN(s, Align(s, address, 4));
  CheckAborted(s);
  if (!s->aborted)
    Emcor_Icycles(s, 1, 0);
}

void Iwmmxt_Store_Word(Emcor_State *s, ARMword address, ARMword value) {
  Emcor_StoreWordN(s, Align(s, address, 4), value);
  CheckAborted(s);
}

// Returns 1 if the instruction was dealt with, including by a trap, and 0 if it is not an iWMMXt
// one. Vector 4 is the undefined instruction.
unsigned Emcor_HandleIwmmxt(Emcor_State *s, ARMword instr) {
  if (Bits(instr, 24, 4) == 0xE) {
    const unsigned r = Process_Instruction(s, instr);
    if (r == CP_CANT) {
      Emcor_Abort(s, 4);
      return 1;
    }
    return r == CP_DONE ? 1 : 0;
  }
  if (Bits(instr, 25, 3) != 6)
    return 0;
  const unsigned op = Bits(instr, 20, 5);
  unsigned r;
  // Operation 4 with bits 4 to 11 clear is the two-register move into wR; it has to be picked out
  // before the general load and store case.
  if (Bits(instr, 4, 8) == 0 && op == 4) {
    r = Allowed() ? TMCRR(s, instr) : static_cast<unsigned>(CP_CANT);
  } else {
    // Bits 9 to 11 must be clear, which leaves coprocessors 0 and 1; other numbers are not handled
    // here.
    if (Bits(instr, 9, 3) != 0)
      return 0;
    if (!Allowed())
      r = CP_CANT;
    else if (op == 5)
      r = TMRRC(s, instr);
    else
      r = Transfer(s, instr);
  }
  if (r == CP_CANT)
    Emcor_Abort(s, 4);
  return 1;
}

int Fetch_Iwmmxt_Register(unsigned number, unsigned char *buffer) {
  if (number < 16) {
    // The low word goes first, and each word is in host byte order whatever the target's is. The
    // caller must provide 8 bytes, or 4 for a control register.
    const ARMword w[2] = {static_cast<ARMword>(wR[number]), static_cast<ARMword>(wR[number] >> 32)};
    std::memcpy(buffer, w, 8);
    return 8;
  }
  if (number < 32) {
    std::memcpy(buffer, &wC[number - 16], 4);
    return 4;
  }
  return 0;
}

int Store_Iwmmxt_Register(unsigned number, const unsigned char *buffer) {
  if (number < 16) {
    ARMword w[2];
    std::memcpy(w, buffer, 8);
    wR[number] = (static_cast<uint64_t>(w[1]) << 32) | w[0];
    return 8;
  }
  if (number < 32) {
    // Stores the control register as given: the rules of TMCR do not apply, so wCID can change too
    // and CUP is not set.
    std::memcpy(&wC[number - 16], buffer, 4);
    return 4;
  }
  return 0;
}
