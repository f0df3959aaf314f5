// Processor state, banked registers, status registers, memory lanes and the
// event wheel.
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the emulator core through its C-level calls: a test builds a Machine, pokes fields of its
// Emcor_State or calls a helper, then reads the result back. Only the coprocessor test executes
// instructions; the others call the core's functions directly. Some state belongs to the process
// rather than to a Machine: the shared tables, SWI_vector_installed, the coprocessor registers and
// the fired counter. Tests that write the flag or the counter therefore set it to a known value
// first.
TEST(State, NewAndReset) {
  Machine m; // makes the shared tables
  Emcor_State *s = Emcor_NewState();
  EXPECT_EQ(s->reg[15], 0u);
  EXPECT_EQ(Emcor_GetCPSR(s), 0xD3u);
  EXPECT_EQ(s->bank, static_cast<ARMword>(SVCBANK));
  s->prog32 = 0;
  Emcor_Reset(s);
  EXPECT_EQ(s->reg[15], 0x0C000003u);
  EXPECT_EQ(s->mode, 3u);
  Emcor_FreeState(s);
}

TEST(State, ProcessorProperties) {
  Machine m;
  Emcor_SelectProcessor(m.s, PROP_V5);
  EXPECT_EQ(m.s->has_v4, 1u);
  EXPECT_EQ(m.s->has_v5, 1u);
  // Selecting again must clear the has_ flags that PROP_V5 left set, not add to them.
  Emcor_SelectProcessor(m.s, PROP_LOCK);
  EXPECT_EQ(m.s->has_v4 | m.s->has_v5 | m.s->has_v5e | m.s->has_v6 | m.s->has_xscale, 0u);
  EXPECT_EQ(m.s->prog32, 1u);
  Emcor_SelectProcessor(m.s, PROP_FIX26);
  EXPECT_EQ(m.s->prog32, 0u);
  EXPECT_EQ(m.s->data32, 0u);
}

TEST(State, Tables) {
  Machine m;
  // The index is an ARM immediate operand: the low eight bits rotated right by twice the next
  // four. 0x4FF is 0xFF rotated by 8, 0x1FF is 0xFF rotated by 2.
  EXPECT_EQ(Emcor_ImmedTable[0x4FF], 0xFF000000u);
  EXPECT_EQ(Emcor_ImmedTable[0x1FF], 0xC000003Fu);
  EXPECT_EQ(Emcor_BitList[0xFF], 32u);
  EXPECT_EQ(Emcor_MultTable[0], 1u);
  EXPECT_EQ(Emcor_MultTable[15], 9u);
  EXPECT_EQ(Emcor_MultTable[31], 16u);
}

TEST(Registers, FiqBankSwap) {
  Machine m;
  for (unsigned i = 8; i < 15; i++)
    m.s->reg[i] = 0x100 + i;
  Emcor_SetCPSR(m.s, 0xD1); // FIQ
  for (unsigned i = 8; i < 15; i++)
    m.s->reg[i] = 0x200 + i;
  // Supervisor mode shares r8 with user mode, so the value written before the switch is found in
  // the user bank while FIQ is current.
  EXPECT_EQ(Emcor_GetReg(m.s, USER32MODE, 8), 0x108u);
  Emcor_SetCPSR(m.s, 0xD3);
  for (unsigned i = 8; i < 15; i++)
    EXPECT_EQ(m.s->reg[i], 0x100 + i) << i;
  EXPECT_EQ(Emcor_GetReg(m.s, FIQ32MODE, 8), 0x208u);
}

TEST(Registers, UserAndSystemShareABank) {
  Machine m;
  Emcor_SetCPSR(m.s, 0x10);
  m.s->reg[13] = 0x1234;
  Emcor_SetCPSR(m.s, 0x1F);
  EXPECT_EQ(m.s->reg[13], 0x1234u);
}

TEST(Registers, ModeWithoutBankReadsZero) {
  Machine m;
  m.s->reg[8] = 5;
  m.s->reg[14] = 6;
  Emcor_SetCPSR(m.s, 0xD4); // mode 20 has no bank
  EXPECT_EQ(m.s->reg[8], 0u);
  EXPECT_EQ(m.s->reg[14], 0u);
}

TEST(Registers, StatusRegisterWrites) {
  Machine m;
  Emcor_SetCPSR(m.s, 0x10);
  // Preset so that a change request from the next write would show; 0x10 to 0xD3 stays within the
  // 32-bit modes and must leave it alone.
  m.s->emulate = EMU_RUN;
  Emcor_SetCPSR(m.s, 0xD3);
  EXPECT_EQ(m.s->mode, 19u);
  EXPECT_EQ(m.s->if_flags, 3u);
  EXPECT_EQ(m.s->emulate, static_cast<ARMword>(EMU_RUN));
  // From a 26-bit mode into a 32-bit one: the build changes and R15 loses
  // its status bits.
  Emcor_SetCPSR(m.s, 0xC3);
  m.s->reg[15] |= 0xF0000000;
  m.s->emulate = EMU_RUN;
  Emcor_SetCPSR(m.s, 0x13);
  EXPECT_EQ(m.s->emulate, static_cast<ARMword>(EMU_CHANGEMODE));
  EXPECT_EQ(m.s->reg[15] & 0xFC000003, 0u);
}

TEST(Registers, UserModeMsrChangesOnlyFlags) {
  Machine m;
  Emcor_SetCPSR(m.s, 0x10);
  // The mask selects all four status bytes, but user mode may alter only the top one: the flags
  // become 0xF and the mode stays 0x10.
  Emcor_FixCPSR(m.s, 0x000F0000, 0xF00000D3);
  EXPECT_EQ(Emcor_GetCPSR(m.s), 0xF0000010u);
}

TEST(Registers, PcAndSpsrHelpers) {
  Machine m;
  Emcor_SetPC(m.s, 0x8001);
  EXPECT_EQ(m.s->reg[15], 0x8000u);
  EXPECT_EQ(m.s->t_flag, 0u);
  // User mode has no SPSR, so asking for it yields the CPSR.
  Emcor_SetCPSR(m.s, 0x30000010);
  EXPECT_EQ(Emcor_GetSPSR(m.s, USER32MODE), 0x30000010u);
  EXPECT_EQ(Emcor_NthReg(0b1010, 0), 1u);
  EXPECT_EQ(Emcor_NthReg(0b1010, 1), 3u);
  Emcor_AddCarry(m.s, 0xFFFFFFFF, 1, 0);
  EXPECT_EQ(m.s->c_flag, 1u);
  // C is the inverse of borrow: 0 - 1 borrows, so it ends clear.
  Emcor_SubCarry(m.s, 0, 1, 0xFFFFFFFF);
  EXPECT_EQ(m.s->c_flag, 0u);
}

TEST(Memory, ByteAndHalfwordLanes) {
  for (bool big : {false, true}) {
    Machine m(kV6, big);
    Emcor_WriteWord(m.s, 0x1000, 0x11223344);
    EXPECT_EQ(Emcor_ReadByte(m.s, 0x1000), big ? 0x11u : 0x44u);
    EXPECT_EQ(Emcor_LoadHalfWord(m.s, 0x1002), big ? 0x3344u : 0x1122u);
    // The low two address bits are ignored, with no rotation of the word.
    EXPECT_EQ(Emcor_ReadWord(m.s, 0x1003), 0x11223344u);
  }
}

TEST(Memory, SwiVectorInstalledByStoresAtEight) {
  Machine m;
  SWI_vector_installed = 0;
  Emcor_WriteByte(m.s, 9, 1);
  EXPECT_EQ(SWI_vector_installed, 0u);
  Emcor_StoreHalfWord(m.s, 8, 1);
  EXPECT_EQ(SWI_vector_installed, 1u);
  SWI_vector_installed = 0;
}

TEST(Memory, ThumbFetchAcrossWords) {
  Machine m;
  Emcor_WriteWord(m.s, 0x2000, 0xBBBBAAAA);
  Emcor_WriteWord(m.s, 0x2004, 0xDDDDCCCC);
  // The upper half of the first word lands in the low 16 bits, the lower half of the next word
  // above it.
  EXPECT_EQ(Emcor_ReLoadInstr(m.s, 0x2002, 2), 0xCCCCBBBBu);
}

TEST(Memory, SafeAccessorsCountNoCycles) {
  Machine m;
  uint64_t before = Emcor_Time(m.s);
  Emcor_SafeWriteByte(m.s, 0x123456, 7);
  EXPECT_EQ(Emcor_SafeReadByte(m.s, 0x123456), 7u);
  EXPECT_EQ(Emcor_Time(m.s), before);
}

TEST(OSInit, LowMemory) {
  Machine m;
  // This is ldr pc, [pc, #0x838]: at address 8 the PC reads as 16, so the target comes from 0x848,
  // the word checked next.
  EXPECT_EQ(Emcor_ReadWord(m.s, 8), 0xE59FF838u);
  EXPECT_EQ(Emcor_ReadWord(m.s, 0x848), 0xBA0u);
  EXPECT_EQ(SWI_vector_installed, 0u);
  EXPECT_EQ(m.s->reg[13], 0x800u);
  // The undefined-instruction vector branches to the emulator image.
  ARMword w = Emcor_ReadWord(m.s, 4);
  EXPECT_EQ(4 + 8 + ((w & 0xFFFFFF) << 2), static_cast<ARMword>(FPE_BASE));
  EXPECT_EQ(Emcor_ReadWord(m.s, 0x2184), 0xE59FF838u);
}

int fired;
void Fire(Emcor_State *) { fired++; }

TEST(Events, FireWhenTheWheelMoves) {
  Machine m;
  fired = 0;
  // A delay of 0 does not fire on scheduling; it waits for Emcor_EnvokeEvent after the clock has
  // moved.
  Emcor_ScheduleEvent(m.s, 0, Fire);
  Emcor_ScheduleEvent(m.s, 10, Fire);
  EXPECT_EQ(m.s->event_count, 2u);
  m.s->num_i_cycles += 1;
  Emcor_EnvokeEvent(m.s);
  EXPECT_EQ(fired, 1);
  // The clock jumps to 21 cycles, past the second event's time of 10, and the event must still
  // fire, once.
  m.s->num_i_cycles += 20;
  Emcor_EnvokeEvent(m.s);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(m.s->event_count, 0u);
}

// The coprocessor models' registers are the process's, but a new
// processor does not see what the one before it wrote into them.
TEST(Coprocessors, ANewProcessorStartsWithTheirRegistersClear) {
  {
    Machine before;
    before.LoadArm(std::vector<ARMword>{0xEE021410, 0xEE021F10}); // mcr p4 and p15, 0, r1, c2, c0, 0
    before.s->reg[1] = 0x1234;
    before.Run();
  }
  Machine m;
  m.LoadArm(std::vector<ARMword>{0xEE120410, 0xEE123F10}); // mrc p4, 0, r0, c2 and p15, 0, r3, c2
  // Nonzero beforehand, so the zeros below can only come from the MRCs.
  m.s->reg[0] = m.s->reg[3] = 0x5555;
  m.Run();
  EXPECT_EQ(m.s->reg[0], 0u);
  EXPECT_EQ(m.s->reg[3], 0u);
}

TEST(Interrupts, IrqLineEntersIrqMode) {
  Machine m;
  Emcor_SetCPSR(m.s, 0x13); // interrupts enabled
  // The line is active low: 0 requests the interrupt.
  m.s->irq_line = 0;
  m.s->exception = 1;
  m.s->reg[15] = 0x8008;
  EXPECT_EQ(IntPending(m.s), 1u);
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(IRQ32MODE));
  // R15 runs 8 ahead, so 0x8000 is the interrupted instruction; the link is that plus 4, which a
  // handler undoes with subs pc, lr, #4.
  EXPECT_EQ(m.s->reg[14], 0x8004u);
  m.s->exception = 0;
}

} // namespace
