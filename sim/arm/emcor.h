// Internals of the ARM simulator: the processor state record, the memory
// model, register and mode handling, exceptions, coprocessor dispatch and the
// semihosting services.  Only sim/ includes this header; the outside world
// goes through sim/common/sim_iface.h.
#ifndef SIM_ARM_EMCOR_H
#define SIM_ARM_EMCOR_H

#include <cstddef>
#include <cstdint>

struct host_callback;

typedef uint32_t ARMword;

// Coprocessor call kinds and answers.
enum { CP_FIRST = 0, CP_TRANSFER = 1, CP_BUSY = 2, CP_DATA = 3, CP_INTERRUPT = 4 };
enum { CP_DONE = 0, CP_CANT = 1, CP_INC = 3 };

// Processor property bits for Emcor_SelectProcessor.
enum : uint32_t {
  PROP_FIX26 = 0x1,
  PROP_LOCK = 0x20,
  PROP_V4 = 0x40,
  PROP_V5 = 0x80,
  PROP_V5E = 0x100,
  PROP_XSCALE = 0x200,
  PROP_MAVERICK = 0x400,
  PROP_IWMMXT = 0x800,
  PROP_V6 = 0x1000,
};

// Run states.
enum { EMU_STOP = 0, EMU_CHANGEMODE = 1, EMU_ONCE = 2, EMU_RUN = 3 };

// End conditions other than the vector numbers 1 to 8.
enum { END_NORMAL = 0, END_UNHANDLED = 3, END_BREAKPOINT = 143, END_NO_PAGE = 144 };

// Modes.
enum {
  USER26MODE = 0, FIQ26MODE = 1, IRQ26MODE = 2, SVC26MODE = 3,
  USER32MODE = 16, FIQ32MODE = 17, IRQ32MODE = 18, SVC32MODE = 19,
  ABORT32MODE = 23, UNDEF32MODE = 27, SYSTEM32MODE = 31,
};
enum { USERBANK = 0, FIQBANK = 1, IRQBANK = 2, SVCBANK = 3, ABORTBANK = 4, UNDEFBANK = 5, DUMMYBANK = 6 };

struct Emcor_State;

// Small routines on the emulator's hot paths: inlined wherever they are used.
#define EMCOR_HOT inline __attribute__((always_inline))

typedef unsigned (*Emcor_CPInit)(Emcor_State *);
typedef unsigned (*Emcor_CPExit)(Emcor_State *);
typedef unsigned (*Emcor_LDCs)(Emcor_State *, unsigned type, ARMword instr, ARMword data);
typedef unsigned (*Emcor_STCs)(Emcor_State *, unsigned type, ARMword instr, ARMword *data);
typedef unsigned (*Emcor_MRCs)(Emcor_State *, unsigned type, ARMword instr, ARMword *value);
typedef unsigned (*Emcor_MCRs)(Emcor_State *, unsigned type, ARMword instr, ARMword value);
typedef unsigned (*Emcor_CDPs)(Emcor_State *, unsigned type, ARMword instr);
typedef unsigned (*Emcor_CPReads)(Emcor_State *, unsigned reg, ARMword *value);
typedef unsigned (*Emcor_CPWrites)(Emcor_State *, unsigned reg, ARMword value);

struct Emcor_Event {
  void (*func)(Emcor_State *);
  Emcor_Event *next;
};

enum { OS_FEATURES_HANDLES = 4 };

struct Emcor_OSBlock {
  ARMword error_pointer;
  ARMword error_number;
  // Where each open handle of the monitor's features file reads next;
  // 0xFFFFFFFF when the handle is closed.
  ARMword features_pos[OS_FEATURES_HANDLES];
};

enum { EVENT_WHEEL = 1024 };
enum { MEM_PAGE_COUNT = 65536, MEM_PAGE_WORDS = 16384 };

struct Emcor_State {
  ARMword emulate;
  ARMword end_condition;
  // Set when a single-instruction run ends by completing its instruction,
  // not by the program stopping the simulator (an exit).
  int once_completed;
  ARMword reg[16];
  ARMword reg_bank[7][16];
  uint64_t accumulator;
  ARMword cpsr;
  ARMword spsr[7];
  ARMword n_flag, z_flag, c_flag, v_flag;
  // The Thumb engine's flags while it runs (see EngineFlagsIn): N is bit 31
  // of lazy_n, Z is lazy_z == 0, and C and V are the words above unless
  // lazy_cv has them from the addition or subtraction of lazy_a and lazy_b
  // that set them last (a shift since takes the carry back to its word).
  // (The T bit beside lazy_cv, so that code going into Thumb code writes
  // both at once.)
  ARMword lazy_n, lazy_z;
  ARMword t_flag, lazy_cv;
  ARMword lazy_a, lazy_b;
  ARMword if_flags;
  ARMword s_flag;
  ARMword bank;
  ARMword mode;
  ARMword pc, loaded, decoded;
  // Counters are kept 64-bit so that long benchmark runs do not wrap.
  uint64_t num_s_cycles, num_n_cycles, num_i_cycles, num_c_cycles;
  uint64_t num_instrs;
  // What runs in host code count on their ways out, until the engine that
  // entered them takes it into the counters above: instructions in the
  // low 16 bits, sequential cycles above.  (A run that goes on into the
  // next without a branch first takes it back to the engine where the
  // instructions reach 0x8000; a branch looks for a stop at least every
  // 256th time, so that the low bits never carry.)
  uint64_t run_counts;
  ARMword next_instr;
  // The branches the engines take before they look for a stop again.
  ARMword stop_test;
  ARMword **mem_pages;
  // The same for reading: a page never written is the shared zero page
  // here, so that a read needs no test.  Each entry is the host address
  // of its page less the page's own address, so that the host address of
  // byte `a` is read_pages[a >> 16] + a (see Emcor_ReadPtr).
  uintptr_t *read_pages;
  // Where the host can reserve it, the whole 32-bit space as one host
  // mapping (null otherwise): byte `a` is at flat_memory + a, every page
  // made is its part of the mapping, and the parts never stored into read
  // as zero.  read_pages then holds flat_memory for every page.
  unsigned char *flat_memory;
  ARMword mem_size;
  Emcor_OSBlock *os_block;
  char *command_text;
  Emcor_CPInit cp_init[16];
  Emcor_CPExit cp_exit[16];
  Emcor_LDCs cp_ldc[16];
  Emcor_STCs cp_stc[16];
  Emcor_MRCs cp_mrc[16];
  Emcor_MCRs cp_mcr[16];
  Emcor_CDPs cp_cdp[16];
  Emcor_CPReads cp_read[16];
  Emcor_CPWrites cp_write[16];
  void *cp_data[16];
  const unsigned char *cp_reg_words[16];
  uint64_t cp14_last_time;
  int64_t cp14_ccd_count;
  ARMword event_count;
  ARMword event_now;
  Emcor_Event **event_table;
  ARMword exception;
  ARMword reset_line, fiq_line, irq_line;
  // Nothing raises the abort line at present: it stays clear, and the
  // execution engines' transfers, which cannot abort, leave it alone.
  ARMword abort_line;
  // (Beside the abort line, so that runs test both at once.)
  ARMword aborted;
  ARMword trans_line;
  ARMword big_endian;
  ARMword prog32;
  ARMword data32;
  ARMword late_abort;
  ARMword base;
  ARMword abort_addr;
  ARMword has_v4, has_v5, has_v5e, has_v6, has_xscale, has_iwmmxt, has_maverick;
  ARMword verbose;
  // Set by the XScale models while relocation, alignment faults or data
  // breakpoints can change an access, and while the clock counter or the
  // instruction breakpoints are live; the hot paths test these once instead
  // of calling the models on every access.
  ARMword xscale_memacc_live;
  ARMword xscale_debug_live;
  // One byte per 4 KB of memory, set once the execution engine has decoded
  // an instruction there: stores into such memory go through
  // Emcor_CodeWrite, which drops the decoded forms they overwrite.
  unsigned char *code_map;
  // Per 4 KB of memory, the host address of its first word where the
  // engines may store with no test at all: the page is made, nothing there
  // is decoded code, and it is not the first 4 KB (the vectors).  Filled by
  // the engines' first store there, cleared when code is decoded there.
  ARMword **store_grains;
  // Per 4 KB of memory that holds decoded code, in a page made (null
  // elsewhere, and for the first 4 KB, all of which counts as code), the
  // words of it that decoded code rests on: a store into any other word
  // changes nothing decoded, so that data beside code is stored into
  // without the long way (see Emcor_MayMeetCode).
  struct Emcor_CodeWords **code_words;
  // Set when a store needed a page the host refused (in a simulator a
  // debugger drives), until Emcor_TakePageError reports it: the engines
  // end their run after such a store, where the plain loop ends it.
  ARMword page_refused;
  struct Emcor_Engine *engine;
};

// The simulator is linked statically: its own words need no interposable
// (GOT) access from position-independent code on the hot paths.
#define EMCOR_LOCAL __attribute__((visibility("hidden")))

// Shared tables (Emcor_EmulateInit).
extern EMCOR_LOCAL ARMword Emcor_ImmedTable[4096];
extern EMCOR_LOCAL unsigned char Emcor_BitList[256];
extern EMCOR_LOCAL const ARMword Emcor_MultTable[32];

// Process-wide words of the emulator.
extern EMCOR_LOCAL ARMword isize;
extern EMCOR_LOCAL volatile ARMword stop_simulator;
extern EMCOR_LOCAL ARMword SWI_vector_installed;
extern int (*deprecated_ui_loop_hook)(int);
extern int ui_loop_hook_counter;

// State.
void Emcor_EmulateInit();
Emcor_State *Emcor_NewState();
void Emcor_FreeState(Emcor_State *state);
void Emcor_Reset(Emcor_State *state);
void Emcor_SelectProcessor(Emcor_State *state, ARMword properties);

// Memory.
unsigned Emcor_MemoryInit(Emcor_State *state, ARMword size);
void Emcor_MemoryExit(Emcor_State *state);
ARMword *Emcor_NewPage(Emcor_State *state, ARMword address, int store);
// A page the host cannot give ends the process, except in a simulator a
// debugger drives (Emcor_PageFailureStops set), whose session must outlive
// its program: there the run stops as at a host's stop request, the store
// goes nowhere, and the host's error number is kept until
// Emcor_TakePageError reports it (0 when none); every later page fails
// the same way.  For that session's own needs afterwards, host memory is
// held back while the program runs (Emcor_HoldPageReserve) and given up
// when a page fails.
extern ARMword Emcor_PageFailureStops;
void Emcor_HoldPageReserve();
int Emcor_TakePageError(Emcor_State *state);
// `misalign` holds the address bits that must be clear for the access's
// size (3 for a word, 1 for a halfword, 0 for a byte).
void XScale_check_memacc(Emcor_State *state, ARMword *address, int store, ARMword misalign = 3);

enum { CODE_GRAIN_SHIFT = 12, CODE_GRAIN_BYTES = 1 << CODE_GRAIN_SHIFT };
// The bytes of a 4 KB that decoded code rests on, by whole words:
// `bytes[i]` is set once an engine has decoded an instruction that rests
// on the word holding byte i (its own, or one its decode read), or a run
// in host code has a store whose pipeline holds that word; it stays set,
// although the code may go again.  `grain` is the host address of the
// 4 KB's first byte (made only once its page is).  (The bytes past the
// last are there for the runs in host code, which look at a block's
// words before they know it stays within the 4 KB.)
struct Emcor_CodeWords {
  unsigned char *grain;
  unsigned char bytes[CODE_GRAIN_BYTES + 64];
};
Emcor_CodeWords *Emcor_NewCodeWords(Emcor_State *s, ARMword a);
void Emcor_CodeWrite(Emcor_State *s, ARMword a);
// Notes that the 4 KB holding `a` holds decoded code from now on, which
// rests on the word holding `a`.
inline void Emcor_MarkCode(Emcor_State *s, ARMword a) {
  const ARMword g = a >> CODE_GRAIN_SHIFT;
  s->code_map[g] = 1;
  s->store_grains[g] = nullptr;
  Emcor_CodeWords *w = s->code_words[g];
  if (__builtin_expect(w == nullptr, 0))
    w = Emcor_NewCodeWords(s, a);
  if (w != nullptr)
    __builtin_memset(w->bytes + (a & (CODE_GRAIN_BYTES - 4)), 1, 4);
}
// Whether a store at `a`, in a 4 KB that holds decoded code, may change
// what an engine has decoded: where it hits a word decoded code rests on,
// or the words a running engine's pipeline holds (those after the
// instruction whose R15 is `r15`: see Emcor_CodeWrite), or where the
// 4 KB's words are not known.  Elsewhere Emcor_CodeWrite would find
// nothing to do.
EMCOR_HOT bool Emcor_MayMeetCode(const Emcor_State *s, ARMword a, ARMword r15) {
  const Emcor_CodeWords *w = s->code_words[a >> CODE_GRAIN_SHIFT];
  return w == nullptr || w->bytes[a & (CODE_GRAIN_BYTES - 1)] != 0 || (a & ~3u) - (r15 - 8) < 12;
}
// Every store into simulated memory comes through here first.
EMCOR_HOT void Emcor_CodeCheck(Emcor_State *s, ARMword a) {
  if (__builtin_expect(s->code_map[a >> CODE_GRAIN_SHIFT], 0) && Emcor_MayMeetCode(s, a, s->reg[15]))
    Emcor_CodeWrite(s, a);
}
// The decoded forms of the execution engine (32-bit build only).
void Emcor_EngineFree(Emcor_State *s);
extern EMCOR_LOCAL ARMword Emcor_EngineEnabled;
// Whether the ARM engine makes straight-line runs of its operations into
// host code where the host can (see translate.h).
extern EMCOR_LOCAL ARMword Emcor_TranslateEnabled;
// The bytes of host code it keeps before it drops all and starts again.
extern EMCOR_LOCAL size_t Emcor_TranslateRoom;
// Code that stores keep changing runs without runs in host code, which
// each store would drop: a 4 KB of code is so once Emcor_WrittenChanges
// stores in a row changed its decoded code, each within Emcor_WrittenGap
// stop tests of the engines (one every 256 branches taken) of the one
// before, and until as many go by without one.
extern EMCOR_LOCAL ARMword Emcor_WrittenChanges;
extern EMCOR_LOCAL uint64_t Emcor_WrittenGap;
// How many bytes of decoded code the engine keeps before it starts over:
// a run through memory it has never seen (a jump into nothing executes the
// zeros there) would otherwise decode the whole address space.
extern EMCOR_LOCAL size_t Emcor_EngineBudget;
size_t Emcor_EngineDecodedBytes(const Emcor_State *s);
// How many runs the engines made into host code, how many of them
// stores into their code dropped, and how many times the engines entered
// one (a run goes on into the next without the engine).
uint64_t Emcor_EngineRunsMade(const Emcor_State *s);
uint64_t Emcor_EngineRunsDropped(const Emcor_State *s);
uint64_t Emcor_EngineRunsEntered(const Emcor_State *s);

// Whether a state's memory is made one flat host mapping where the host
// can reserve it (see Emcor_State::flat_memory), at Emcor_MemoryInit.
extern EMCOR_LOCAL ARMword Emcor_FlatMemoryEnabled;

// Memory never written reads as zero from one shared page, so that a
// program reading or running over the empty address space costs no host
// memory; only a store makes a page of its own.  A read pointer must not
// be written through.
extern EMCOR_LOCAL const ARMword Emcor_ZeroPage[MEM_PAGE_WORDS];
// The host address of byte `a` for reading (the bytes of a word in host
// order).
EMCOR_HOT const unsigned char *Emcor_ReadPtr(const Emcor_State *s, ARMword a) {
  return reinterpret_cast<const unsigned char *>(s->read_pages[a >> 16] + a);
}
// Where a page's host memory is read from, for `read_pages`.
inline uintptr_t Emcor_ReadBias(const ARMword *page, unsigned index) {
  return reinterpret_cast<uintptr_t>(page) - (uintptr_t{index} << 16);
}
EMCOR_HOT ARMword *Emcor_WordPtr(Emcor_State *s, ARMword a, int store) {
  if (!store)
    return reinterpret_cast<ARMword *>(s->read_pages[a >> 16] + (a & ~3u));
  ARMword *p = s->mem_pages[a >> 16];
  if (__builtin_expect(p == nullptr, 0))
    p = store ? Emcor_NewPage(s, a, store) : const_cast<ARMword *>(Emcor_ZeroPage);
  return p + ((a >> 2) & (MEM_PAGE_WORDS - 1));
}
// Whether the program ever stored into the 64 KB page holding `a`.
EMCOR_HOT bool Emcor_PageWritten(const Emcor_State *s, ARMword a) { return s->mem_pages[a >> 16] != nullptr; }

EMCOR_HOT ARMword Emcor_GetWord(Emcor_State *s, ARMword a) {
  if (__builtin_expect(s->xscale_memacc_live, 0))
    XScale_check_memacc(s, &a, 0);
  return *Emcor_WordPtr(s, a, 0);
}

EMCOR_HOT void Emcor_PutWord(Emcor_State *s, ARMword a, ARMword d) {
  if (__builtin_expect(s->xscale_memacc_live, 0))
    XScale_check_memacc(s, &a, 1);
  if (__builtin_expect(a == 8, 0))
    SWI_vector_installed = 1;
  Emcor_CodeCheck(s, a);
  *Emcor_WordPtr(s, a, 1) = d;
}

EMCOR_HOT ARMword Emcor_ReadWord(Emcor_State *s, ARMword a) { return Emcor_GetWord(s, a); }
EMCOR_HOT void Emcor_WriteWord(Emcor_State *s, ARMword a, ARMword d) { Emcor_PutWord(s, a, d); }
EMCOR_HOT ARMword Emcor_LoadWordN(Emcor_State *s, ARMword a) {
  s->num_n_cycles++;
  return Emcor_GetWord(s, a);
}
EMCOR_HOT ARMword Emcor_LoadWordS(Emcor_State *s, ARMword a) {
  s->num_s_cycles++;
  return Emcor_GetWord(s, a);
}
EMCOR_HOT void Emcor_StoreWordN(Emcor_State *s, ARMword a, ARMword d) {
  s->num_n_cycles++;
  Emcor_PutWord(s, a, d);
}
EMCOR_HOT void Emcor_StoreWordS(Emcor_State *s, ARMword a, ARMword d) {
  s->num_s_cycles++;
  Emcor_PutWord(s, a, d);
}
EMCOR_HOT unsigned Emcor_ByteShift(Emcor_State *s, ARMword a) { return 8 * ((a & 3) ^ (s->big_endian ? 3 : 0)); }
EMCOR_HOT unsigned Emcor_HalfShift(Emcor_State *s, ARMword a) { return 8 * ((a & 2) ^ (s->big_endian ? 2 : 0)); }
// Sub-word accesses are checked once, against their own size, and then
// work on the containing word (relocation only ORs high bits into the
// address, so the lane shift can use the original).
EMCOR_HOT ARMword *Emcor_SubWordPtr(Emcor_State *s, ARMword a, int store, ARMword misalign) {
  if (__builtin_expect(s->xscale_memacc_live, 0))
    XScale_check_memacc(s, &a, store, misalign);
  if (store) {
    if (__builtin_expect(a == 8, 0))
      SWI_vector_installed = 1;
    Emcor_CodeCheck(s, a);
  }
  return Emcor_WordPtr(s, a, store);
}
// Words are held in host order; on a little-endian host a byte or
// halfword lane of a word is the host byte or halfword at the lane's
// offset, so sub-word accesses need no shifting and masking.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
EMCOR_HOT unsigned Emcor_ByteLane(Emcor_State *s, ARMword a) { return (a & 3) ^ (s->big_endian ? 3 : 0); }
EMCOR_HOT unsigned Emcor_HalfLane(Emcor_State *s, ARMword a) { return (a & 2) ^ (s->big_endian ? 2 : 0); }
EMCOR_HOT ARMword Emcor_ReadByte(Emcor_State *s, ARMword a) {
  return reinterpret_cast<const unsigned char *>(Emcor_SubWordPtr(s, a, 0, 0))[Emcor_ByteLane(s, a)];
}
EMCOR_HOT void Emcor_WriteByte(Emcor_State *s, ARMword a, ARMword d) {
  reinterpret_cast<unsigned char *>(Emcor_SubWordPtr(s, a, 1, 0))[Emcor_ByteLane(s, a)] = static_cast<unsigned char>(d);
}
EMCOR_HOT ARMword Emcor_ReadHalf(Emcor_State *s, ARMword a) {
  uint16_t h;
  __builtin_memcpy(&h, reinterpret_cast<const unsigned char *>(Emcor_SubWordPtr(s, a, 0, 1)) + Emcor_HalfLane(s, a), 2);
  return h;
}
EMCOR_HOT void Emcor_WriteHalf(Emcor_State *s, ARMword a, ARMword d) {
  const uint16_t h = static_cast<uint16_t>(d);
  __builtin_memcpy(reinterpret_cast<unsigned char *>(Emcor_SubWordPtr(s, a, 1, 1)) + Emcor_HalfLane(s, a), &h, 2);
}
#else
EMCOR_HOT ARMword Emcor_ReadByte(Emcor_State *s, ARMword a) {
  return (*Emcor_SubWordPtr(s, a, 0, 0) >> Emcor_ByteShift(s, a)) & 0xFF;
}
EMCOR_HOT void Emcor_WriteByte(Emcor_State *s, ARMword a, ARMword d) {
  ARMword *p = Emcor_SubWordPtr(s, a, 1, 0);
  unsigned sh = Emcor_ByteShift(s, a);
  *p = (*p & ~(0xFFu << sh)) | ((d & 0xFF) << sh);
}
EMCOR_HOT ARMword Emcor_ReadHalf(Emcor_State *s, ARMword a) {
  return (*Emcor_SubWordPtr(s, a, 0, 1) >> Emcor_HalfShift(s, a)) & 0xFFFF;
}
EMCOR_HOT void Emcor_WriteHalf(Emcor_State *s, ARMword a, ARMword d) {
  ARMword *p = Emcor_SubWordPtr(s, a, 1, 1);
  unsigned sh = Emcor_HalfShift(s, a);
  *p = (*p & ~(0xFFFFu << sh)) | ((d & 0xFFFF) << sh);
}
#endif
EMCOR_HOT ARMword Emcor_LoadByte(Emcor_State *s, ARMword a) {
  s->num_n_cycles++;
  return Emcor_ReadByte(s, a);
}
EMCOR_HOT void Emcor_StoreByte(Emcor_State *s, ARMword a, ARMword d) {
  s->num_n_cycles++;
  Emcor_WriteByte(s, a, d);
}
EMCOR_HOT ARMword Emcor_LoadHalfWord(Emcor_State *s, ARMword a) {
  s->num_n_cycles++;
  return Emcor_ReadHalf(s, a);
}
EMCOR_HOT void Emcor_StoreHalfWord(Emcor_State *s, ARMword a, ARMword d) {
  s->num_n_cycles++;
  Emcor_WriteHalf(s, a, d);
}
inline ARMword Emcor_SwapWord(Emcor_State *s, ARMword a, ARMword d) {
  s->num_n_cycles++;
  s->num_s_cycles++;
  ARMword old = Emcor_GetWord(s, a);
  Emcor_PutWord(s, a, d);
  return old;
}
inline ARMword Emcor_SwapByte(Emcor_State *s, ARMword a, ARMword d) {
  ARMword old = Emcor_LoadByte(s, a);
  Emcor_StoreByte(s, a, d);
  return old;
}
ARMword Emcor_ThumbHalfFetch(Emcor_State *s, ARMword a);
inline ARMword Emcor_ReLoadInstr(Emcor_State *s, ARMword a, ARMword size) {
  if (size != 2 || (a & 2) == 0)
    return Emcor_GetWord(s, a);
  return Emcor_ThumbHalfFetch(s, a);
}
inline ARMword Emcor_LoadInstrS(Emcor_State *s, ARMword a, ARMword size) {
  s->num_s_cycles++;
  return Emcor_ReLoadInstr(s, a, size);
}
inline ARMword Emcor_LoadInstrN(Emcor_State *s, ARMword a, ARMword size) {
  s->num_n_cycles++;
  return Emcor_ReLoadInstr(s, a, size);
}
ARMword Emcor_SafeReadByte(Emcor_State *s, ARMword a);
void Emcor_SafeWriteByte(Emcor_State *s, ARMword a, ARMword d);
inline void Emcor_Icycles(Emcor_State *s, unsigned n, ARMword) {
  s->num_i_cycles += n;
  s->abort_line = 0;
}
inline void Emcor_Ccycles(Emcor_State *s, unsigned n, ARMword) {
  s->num_c_cycles += n;
  s->abort_line = 0;
}
inline ARMword Emcor_Align(Emcor_State *, ARMword a, ARMword d) {
  unsigned r = 8 * (a & 3);
  return r ? (d >> r) | (d << (32 - r)) : d;
}

// Registers, modes and status registers.
extern EMCOR_LOCAL const unsigned char Emcor_ModeToBank[32];
inline unsigned Emcor_BankOf(ARMword mode) { return mode < 32 ? Emcor_ModeToBank[mode] : static_cast<unsigned>(DUMMYBANK); }
inline bool Emcor_Mode26(ARMword mode) { return mode < 4; }
ARMword Emcor_GetPC(Emcor_State *s);
ARMword Emcor_GetNextPC(Emcor_State *s);
void Emcor_SetPC(Emcor_State *s, ARMword value);
ARMword Emcor_GetR15(Emcor_State *s);
void Emcor_SetR15(Emcor_State *s, ARMword value);
void Emcor_R15Altered(Emcor_State *s);
ARMword Emcor_GetCPSR(Emcor_State *s);
void Emcor_SetCPSR(Emcor_State *s, ARMword value);
void Emcor_CPSRAltered(Emcor_State *s);
void Emcor_FixCPSR(Emcor_State *s, ARMword instr, ARMword value);
ARMword Emcor_GetSPSR(Emcor_State *s, ARMword mode);
void Emcor_SetSPSR(Emcor_State *s, ARMword mode, ARMword value);
void Emcor_FixSPSR(Emcor_State *s, ARMword instr, ARMword value);
ARMword Emcor_GetReg(Emcor_State *s, ARMword mode, unsigned reg);
void Emcor_SetReg(Emcor_State *s, ARMword mode, unsigned reg, ARMword value);
ARMword Emcor_SwitchMode(Emcor_State *s, ARMword oldmode, ARMword newmode);
unsigned Emcor_NthReg(ARMword list, unsigned n);
inline void Emcor_NegZero(Emcor_State *s, ARMword r) {
  s->n_flag = r >> 31;
  s->z_flag = r == 0;
}
inline void Emcor_AddCarry(Emcor_State *s, ARMword a, ARMword b, ARMword r) {
  s->c_flag = ((a & b) | ((a | b) & ~r)) >> 31;
}
inline ARMword Emcor_AddOverflow(Emcor_State *s, ARMword a, ARMword b, ARMword r) {
  s->v_flag = ((a ^ r) & (b ^ r)) >> 31;
  return s->v_flag;
}
inline void Emcor_SubCarry(Emcor_State *s, ARMword a, ARMword b, ARMword r) {
  s->c_flag = ((a & ~b) | (a & ~r) | (~b & ~r)) >> 31;
}
inline ARMword Emcor_SubOverflow(Emcor_State *s, ARMword a, ARMword b, ARMword r) {
  s->v_flag = ((a ^ b) & (a ^ r)) >> 31;
  return s->v_flag;
}
inline bool AddOverflow(ARMword a, ARMword b, ARMword r) { return ((a ^ r) & (b ^ r)) >> 31; }
inline bool SubOverflow(ARMword a, ARMword b, ARMword r) { return ((a ^ b) & (a ^ r)) >> 31; }

// Exceptions, run loop, events and coprocessor dispatch.
void Emcor_Abort(Emcor_State *s, ARMword vector);
inline void Emcor_UndefInstr(Emcor_State *s, ARMword) { Emcor_Abort(s, 4); }
unsigned IntPending(Emcor_State *s);
ARMword Emcor_DoProg(Emcor_State *s);
ARMword Emcor_DoInstr(Emcor_State *s);
inline uint64_t Emcor_Time(Emcor_State *s) {
  return s->num_s_cycles + s->num_n_cycles + s->num_i_cycles + s->num_c_cycles;
}
void Emcor_ScheduleEvent(Emcor_State *s, unsigned delay, void (*func)(Emcor_State *));
void Emcor_EnvokeEvent(Emcor_State *s);
void Emcor_CDP(Emcor_State *s, ARMword instr);
ARMword Emcor_MRC(Emcor_State *s, ARMword instr);
void Emcor_MCR(Emcor_State *s, ARMword instr, ARMword source);
void Emcor_LDC(Emcor_State *s, ARMword instr, ARMword address);
void Emcor_STC(Emcor_State *s, ARMword instr, ARMword address);

// Coprocessor slots.
void Emcor_CoProAttach(Emcor_State *s, unsigned number, Emcor_CPInit init, Emcor_CPExit exit,
                       Emcor_LDCs ldc, Emcor_STCs stc, Emcor_MRCs mrc, Emcor_MCRs mcr, Emcor_CDPs cdp,
                       Emcor_CPReads read, Emcor_CPWrites write);
void Emcor_CoProDetach(Emcor_State *s, unsigned number);
unsigned Emcor_CoProInit(Emcor_State *s);
void Emcor_CoProExit(Emcor_State *s);

// XScale services used by the core.
ARMword read_cp15_reg(unsigned crn, unsigned opcode_2, unsigned crm);
unsigned XScale_debug_moe(Emcor_State *s, int moe);
void XScale_set_fsr_far(Emcor_State *s, ARMword fsr, ARMword far);

// Emulator.
ARMword Emcor_Emulate32(Emcor_State *s);
ARMword Emcor_Emulate26(Emcor_State *s);
unsigned Emcor_HandleIwmmxt(Emcor_State *s, ARMword instr);

enum thumb_result { thumb_undefined = 0, thumb_translated = 1, thumb_executed = 2 };
thumb_result Emcor_ThumbDecode(Emcor_State *s, ARMword pc, ARMword fetched, ARMword *arm);
// The ARM word of a Thumb instruction that translates without the
// processor's state, or 1; kept in a process-wide table filled on first use
// (0 there: not yet translated).
ARMword Emcor_ThumbTranslate(ARMword tinstr);
// Targets of the Thumb B<cond> (8-bit offset) and B (11-bit offset) at pc.
EMCOR_HOT ARMword Emcor_ThumbCondTarget(ARMword pc, ARMword tinstr) {
  return pc + 4 + (static_cast<ARMword>(static_cast<int32_t>(tinstr << 24) >> 24) << 1);
}
EMCOR_HOT ARMword Emcor_ThumbTarget(ARMword pc, ARMword tinstr) {
  return pc + 4 + (static_cast<ARMword>(static_cast<int32_t>(tinstr << 21) >> 21) << 1);
}
extern EMCOR_LOCAL ARMword Emcor_ThumbWords[65536];
EMCOR_HOT ARMword Emcor_ThumbWord(ARMword tinstr) {
  ARMword w = Emcor_ThumbWords[tinstr];
  if (__builtin_expect(w == 0, 0))
    w = Emcor_ThumbWords[tinstr] = Emcor_ThumbTranslate(tinstr);
  return w;
}

// Semihosting.
unsigned Emcor_OSInit(Emcor_State *s);
// A new program starts: the handles of the monitor's features file that
// an earlier run of the same processor left open are closed, or a program
// restarted often enough would find none left and lose its exit status.
void Emcor_OSStartProgram(Emcor_State *s);
unsigned Emcor_OSHandleSWI(Emcor_State *s, ARMword number);
ARMword Emcor_OSLastErrorP(Emcor_State *s);
unsigned Emcor_OSException(Emcor_State *s, ARMword vector, ARMword address);
void Emcor_OSExit(Emcor_State *s);
extern ARMword Emcor_SWIMask;
extern host_callback *Emcor_Callback;
// Diagnostics of the emulator go through the host callbacks, so that a
// debugger hosting the simulator shows them in its own output.
void Emcor_HostPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
enum { SWI_MASK_DEMON = 1, SWI_MASK_ANGEL = 2, SWI_MASK_REDBOOT = 4 };

// Size and entry of the floating-point emulator image at 0x2000.
enum : ARMword { FPE_BASE = 0x2000, FPE_SIZE = 21248 };

void Emcor_ConsolePrint(Emcor_State *s, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
