// The sim_ entry points: one lazily made processor per process.
#include "sim/arm/emcor.h"
#include "sim/arm/copro_models.h"
#include "sim/arm/iwmmxt.h"
#include "sim/arm/testing.h"

#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Null until Init makes the processor, and again after Emcor_InterfaceDiscard.
Emcor_State *state = nullptr;
int init_done = 0;
SIM_OPEN_KIND open_kind = SIM_OPEN_STANDALONE;
char *myname = nullptr;
host_callback *sim_callback = nullptr;
// Init copies verbosity, big_endian and mem_size into the processor it makes. A later change to
// them reaches only the next processor, so options must be set before the first call that runs
// Init.
int verbosity = 0;
int big_endian = 0;
ARMword mem_size = 0x200000;
// The last single step stopped at the program's own breakpoint.
int program_breakpoint = 0;

// A token that only has to differ from null, which sim_open returns on failure. It points at
// nothing and must not be dereferenced.
SIM_DESC const kHandle = reinterpret_cast<SIM_DESC>(1);

struct SwiName {
  const char *name;
  ARMword bits;
};
// Matching is case sensitive, so each name is listed in upper and lower case; a mixed form such as
// Angel is not found.
const SwiName swi_names[] = {
    {"ALL", ~0u}, {"REDBOOT", SWI_MASK_REDBOOT}, {"ANGEL", SWI_MASK_ANGEL}, {"DEMON", SWI_MASK_DEMON},
    {"NONE", 0},  {"all", ~0u},                  {"redboot", SWI_MASK_REDBOOT}, {"angel", SWI_MASK_ANGEL},
    {"demon", SWI_MASK_DEMON}, {"none", 0},
};

// keep_reset_mode leaves the CPSR as processor selection left it; otherwise sim_create_inferior
// sets supervisor mode, in ARM or Thumb state.
struct MachineRow {
  ARMword properties;
  bool keep_reset_mode;
};
// Indexed by the object-file library's ARM machine number, 0 to 12.
const MachineRow machines[] = {
    {PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_V6, false},
    {PROP_FIX26, true},
    {PROP_FIX26, true},
    {PROP_LOCK, true},
    {PROP_LOCK, true},
    {PROP_V4, false},
    {PROP_V4, false},
    {PROP_V5, false}, // COFF files get the XScale word instead
    {PROP_V5, false},
    {PROP_V5 | PROP_V5E, false},
    {PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_V6, false},
    {PROP_MAVERICK | PROP_V4, false},
    {PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_IWMMXT, false},
};

host_callback *Callbacks() { return sim_callback != nullptr ? sim_callback : &default_callback; }

void Init() {
  // Makes the processor once; later calls return here. Without a page table the process exits with
  // status 12, so callers need not test state afterwards.
  if (init_done)
    return;
  Emcor_EmulateInit();
  state = Emcor_NewState();
  state->big_endian = big_endian ? 1 : 0;
  if (!Emcor_MemoryInit(state, mem_size)) {
    std::fputs("Emcorsim can't allocate its page table\n", stderr);
    std::exit(12);
  }
  Emcor_OSInit(state);
  state->verbose = verbosity ? 1 : 0;
  init_done = 1;
}

void ParseSwiOptions(const char *text) {
  // The list replaces the old mask instead of adding to it. In "ANGEL,demon" the first name
  // matches as a prefix, text moves on 5 characters and past the comma, and demon follows. NONE
  // adds no bits, so "ANGEL,NONE" still enables ANGEL. An unknown name ends the parse but keeps
  // the bits gathered so far.
  Emcor_SWIMask = 0;
  while (*text != '\0') {
    const SwiName *hit = nullptr;
    for (const SwiName &n : swi_names) {
      if (std::strncmp(text, n.name, std::strlen(n.name)) == 0) {
        hit = &n;
        break;
      }
    }
    if (hit == nullptr) {
      std::fprintf(stderr, "Ignoring swi options: %s\n", text);
      return;
    }
    Emcor_SWIMask |= hit->bits;
    text += std::strlen(hit->name);
    if (*text == ',')
      text++;
  }
}

void Print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Print(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Callbacks()->vprintf_filtered(Callbacks(), fmt, ap);
  va_end(ap);
}

// Writes in the target's byte order: 0x11223344 gives 11 22 33 44 on a big-endian target and 44 33
// 22 11 on a little-endian one. GetWord is the inverse. Both read state, so Init must have run.
void PutWord(unsigned char *buf, ARMword v) {
  for (unsigned i = 0; i < 4; i++)
    buf[i] = static_cast<unsigned char>(v >> (state->big_endian ? 8 * (3 - i) : 8 * i));
}

// Reports a page the host could not give, as the standalone runner's
// message says it; false when none failed.
bool ReportPageError() {
  int err = Emcor_TakePageError(state);
  if (err == 0)
    return false;
  sim_cb_eprintf(Callbacks(), "Emcorsim can't allocate VM page: %s\n", std::strerror(err));
  return true;
}

ARMword GetWord(const unsigned char *buf) {
  ARMword v = 0;
  // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would not fit
  // when shifted by 24.
  for (unsigned i = 0; i < 4; i++)
    v |= static_cast<ARMword>(buf[i]) << (state->big_endian ? 8 * (3 - i) : 8 * i);
  return v;
}

} // namespace

Emcor_State *Emcor_InterfaceState() {
  Init();
  return state;
}

// Pointers from Emcor_InterfaceState are dead after this. The SWI mask goes back to all protocols,
// undoing --swi-support, while memory size, byte order and callbacks stay for the next Init.
void Emcor_InterfaceDiscard() {
  Emcor_FreeState(state);
  state = nullptr;
  init_done = 0;
  Emcor_SWIMask = ~0u;
  SWI_vector_installed = 0;
  stop_simulator = 0;
}

void Emcor_ConsolePrint(Emcor_State *s, const char *format, ...) {
  // Prints to stdout directly, not through the host callbacks, and only if the processor was made
  // with verbosity on.
  if (!s->verbose)
    return;
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
}

void sim_set_callbacks(host_callback *callbacks) {
  // The pointer is kept twice: Callbacks() replaces a null one with the default set, while
  // Emcor_Callback receives it unchanged.
  sim_callback = callbacks;
  Emcor_Callback = callbacks;
}

SIM_DESC sim_open(SIM_OPEN_KIND kind, host_callback *callbacks, oxl *file, char *const *argv) {
  // Makes no processor itself: it records settings for Init to use later.
  open_kind = kind;
  Emcor_PageFailureStops = kind == SIM_OPEN_DEBUG;
  std::free(myname);
  // A copy is kept, because the argument vector belongs to the caller and sim_load needs the name
  // later.
  myname = argv != nullptr && argv[0] != nullptr ? xstrdup(argv[0]) : nullptr;
  sim_set_callbacks(callbacks);
  if (argv != nullptr) {
    int argc = 0;
    while (argv[argc] != nullptr)
      argc++;
    // The parse may take elements out; work on a copy of the vector.
    char **copy = static_cast<char **>(xmalloc(sizeof(char *) * static_cast<size_t>(argc + 1)));
    std::memcpy(copy, argv, sizeof(char *) * static_cast<size_t>(argc + 1));
    sim_target_parse_command_line(argc, copy);
    std::free(copy);
  }
  // A given file decides the byte order, and -E and -m are then not looked at.
  if (file != nullptr) {
    big_endian = file->target->byteorder == OXL_ENDIAN_BIG;
    return kHandle;
  }
  if (argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0' && argv[1] != nullptr) {
    for (int i = 1; argv[i] != nullptr && argv[i][0] != '\0'; i++) {
      const char *a = argv[i];
      // This loop reads the caller's vector, where --swi-support is still present; its second
      // character is '-', so it is passed over.
      if (a[0] != '-' || (a[1] != 'E' && a[1] != 'm'))
        continue;
      const char *value = a + 2;
      // The value may be joined or separate: -EB and -E B are equal, and the separate form uses up
      // the next argument. A missing value makes the open fail for -m but only prints a message
      // for -E.
      if (*value == '\0') {
        if (argv[i + 1] == nullptr) {
          if (a[1] == 'm') {
            Print("Missing argument to -m option\n");
            return nullptr;
          }
          Print("No argument to -E option provided\n");
          continue;
        }
        value = a[1] == 'E' ? argv[i + 1] : argv[i + 1];
        i++;
      }
      if (a[1] == 'E') {
        char c = value[0];
        if (c == 'B' || c == 'b')
          big_endian = 1;
        else if (c == 'L' || c == 'l')
          big_endian = 0;
        else if (c == '\0')
          Print("No argument to -E option provided\n");
        else
          Print("Unrecognised argument to -E option\n");
      } else {
        // The size is read as decimal digits; a 0x prefix would yield 0.
        sim_size(std::atoi(value));
      }
    }
  }
  return kHandle;
}

int sim_target_parse_command_line(int argc, char **argv) {
  static const char kOption[] = "--swi-support";
  const size_t len = sizeof kOption - 1;
  // Stops at the first argument without a leading dash, so options meant for the simulated program
  // are left alone.
  for (int i = 1; i < argc; i++) {
    char *a = argv[i];
    if (a == nullptr || a[0] != '-')
      break;
    if (std::strncmp(a, kOption, len) != 0)
      continue;
    const char *value;
    int take;
    if (a[len] != '\0') {
      value = a + len + 1;
      take = 1;
    } else if (i + 1 < argc) {
      value = argv[i + 1];
      take = 2;
    } else {
      value = "";
      take = 1;
    }
    ParseSwiOptions(value);
    // The move includes the closing null pointer, so argv[argc] must exist. With run,
    // --swi-support, ANGEL, prog and argc 4, i is 1 and take is 2, so 2 pointers move (prog and
    // the null) and argc becomes 2. Stepping i back then has the moved element examined too.
    std::memmove(&argv[i], &argv[i + take], sizeof(char *) * static_cast<size_t>(argc - i - take + 1));
    argc -= take;
    i--;
  }
  return argc;
}

void sim_target_display_usage(int to_stdout) {
  std::fprintf(to_stdout ? stdout : stderr,
               "%s=<list>  Comma seperated list of SWI protocols to supoport.\n"
               "                This list can contain: NONE, DEMON, ANGEL, REDBOOT and/or ALL.\n",
               "--swi-support");
}

SIM_RC sim_load(SIM_DESC sd, const char *prog, oxl *file, int) {
  // The image reaches simulated memory through sim_write, which runs Init itself.
  oxl *f = sim_load_file(sd, myname != nullptr ? myname : "", Callbacks(), prog, file,
                                 open_kind == SIM_OPEN_DEBUG, 0, sim_write);
  if (f == nullptr)
    return SIM_RC_FAIL;
  Init();
  Emcor_SetPC(state, f->start_address);
  // With no file passed in, the one opened by the loader belongs to this function and is closed,
  // after its start address has been read. A caller's own file stays open.
  if (file == nullptr)
    oxl_close(f);
  return SIM_RC_OK;
}

SIM_RC sim_create_inferior(SIM_DESC, oxl *file, char *const *argv, char *const *env) {
  Init();
  Emcor_OSStartProgram(state);
  Emcor_SetPC(state, file != nullptr ? file->start_address : 0);
  // Without a file the machine number is 0, whose row is also the fallback for numbers beyond the
  // table.
  unsigned long mach = file != nullptr ? oxl_get_mach(file) : 0;
  ARMword props;
  bool keep_mode = false;
  if (mach < std::size(machines)) {
    props = machines[mach].properties;
    keep_mode = machines[mach].keep_reset_mode;
    // Machine 7 is the one number whose properties depend on the file format.
    if (mach == 7 && file != nullptr &&
        (file->target->flavour == oxl_target_coff_flavour || file->target->flavour == oxl_target_xcoff_flavour))
      props = PROP_V5 | PROP_V5E | PROP_XSCALE;
  } else {
    Print("Unknown machine type '%d'; please update sim_create_inferior.\n", static_cast<int>(mach));
    props = machines[0].properties;
  }
  if (mach == 12 && SWI_vector_installed == 0) {
    for (ARMword v = 0; v < 0x20; v += 4)
      Emcor_WriteWord(state, v, 0);
    SWI_vector_installed = 0;
  }
  Emcor_SelectProcessor(state, props);
  if (!keep_mode) {
    // An odd entry address is Thumb code, entered as a BX to it would
    // enter it.
    const ARMword start = file != nullptr ? file->start_address : 0;
    // 0x13 is supervisor mode, and 0x33 adds the Thumb bit, 0x20. An entry of 0x8001 gives R15
    // 0x8000: bit 0 selects the state and is not part of the address.
    Emcor_SetCPSR(state, (start & 1) ? 0x33 : 0x13);
    if (start & 1) {
      state->reg[15] = start & ~1u;
      state->next_instr |= 4;
    }
  }
  if (argv != nullptr) {
    std::free(state->command_text);
    // One byte for the terminator, plus each length and a space: "a" and "bc" need 1 + 2 + 3 = 6
    // bytes for "a bc " with its trailing space. If allocation fails, the command text stays null.
    size_t n = 1;
    for (int i = 0; argv[i] != nullptr; i++)
      n += std::strlen(argv[i]) + 1;
    state->command_text = static_cast<char *>(std::malloc(n));
    if (state->command_text != nullptr) {
      char *p = state->command_text;
      for (int i = 0; argv[i] != nullptr; i++) {
        size_t l = std::strlen(argv[i]);
        std::memcpy(p, argv[i], l);
        p += l;
        *p++ = ' ';
      }
      *p = '\0';
    }
  }
  if (env != nullptr) {
    // Base 0 accepts decimal, octal and 0x forms, and the last MEMSIZE wins. It changes the
    // processor's own field, not the size kept for the next Init.
    for (int i = 0; env[i] != nullptr; i++)
      if (std::strncmp(env[i], "MEMSIZE=", 8) == 0)
        state->mem_size = static_cast<ARMword>(std::strtoul(env[i] + 8, nullptr, 0));
  }
  return SIM_RC_OK;
}

// A stop asked for by the host stays asked for until sim_stop_reason
// reports it: one that comes just before a run starts (a SIGINT as `run`
// starts the program) stops that run at once instead of being lost.
void sim_resume(SIM_DESC, int step, int) {
  Init();
  if (Emcor_PageFailureStops)
    Emcor_HoldPageReserve();
  state->end_condition = 0;
  program_breakpoint = 0;
  if (step) {
    state->once_completed = 0;
    state->reg[15] = Emcor_DoInstr(state);
    // Must be worked out before the lines below, which give a completed step the same
    // END_BREAKPOINT; afterwards the two cases could not be told apart.
    program_breakpoint = state->end_condition == END_BREAKPOINT && !state->once_completed;
    // An instruction that ended the program (an exit call) is an exit,
    // not a completed step.
    if (state->end_condition == 0 && state->once_completed)
      state->end_condition = END_BREAKPOINT;
  } else {
    // Makes the run start from R15 as it now stands, so a PC changed while stopped takes effect.
    state->next_instr = 8;
    state->reg[15] = Emcor_DoProg(state);
  }
  state->next_instr |= 4;
  // A page the host could not give stopped the run (the stop request was
  // the simulator's own).
  if (ReportPageError()) {
    // Cleared so that sim_stop_reason reports the page failure and not a stop by the host.
    stop_simulator = 0;
    state->end_condition = END_NO_PAGE;
  }
}

int sim_stopped_at_program_breakpoint(SIM_DESC) { return program_breakpoint; }

// emulate ends a run in progress, but Emcor_DoProg sets it again on each pass; stop_simulator is
// what makes the request last. It works before a processor exists.
int sim_stop(SIM_DESC) {
  if (state != nullptr)
    state->emulate = EMU_STOP;
  stop_simulator = 1;
  return 1;
}

// A run that ends on an unhandled instruction, an abort or an exception
// without a handler is reported with a signal, never as a clean stop.
void sim_stop_reason(SIM_DESC, enum sim_stop *reason, int *sigrc) {
  Init();
  // The host's stop goes before any end condition and is used up by being reported, as signal 2.
  if (stop_simulator) {
    stop_simulator = 0;
    *reason = sim_stopped;
    *sigrc = 2;
    return;
  }
  // Zero means the program exited by itself. The status is the low byte of R0, so 0x1FF reports
  // 255.
  if (state->end_condition == 0) {
    *reason = sim_exited;
    *sigrc = static_cast<int>(state->reg[0] & 0xFF);
    return;
  }
  *reason = sim_stopped;
  // Numbers 2 to 6 are those the vector table gives for undefined instruction, SWI, prefetch
  // abort, data abort and address exception.
  switch (state->end_condition) {
  case END_BREAKPOINT: *sigrc = 5; break;
  case 2: case 3: *sigrc = 4; break;
  case 4: case 5: case 6: case END_NO_PAGE: *sigrc = 10; break;
  default: *sigrc = 5; break;
  }
}

int sim_read(SIM_DESC, uint32_t address, unsigned char *buffer, int length) {
  Init();
  for (int i = 0; i < length; i++)
    buffer[i] = static_cast<unsigned char>(Emcor_SafeReadByte(state, address + static_cast<ARMword>(i)));
  return length;
}

// A page the host cannot give ends the write there.
int sim_write(SIM_DESC, uint32_t address, const unsigned char *buffer, int length) {
  Init();
  // A failed page raises a stop request of its own. Restoring the saved value drops that one but
  // keeps a stop the host had asked for. The result counts the bytes written before the failure.
  const ARMword stop_asked = stop_simulator;
  for (int i = 0; i < length; i++) {
    Emcor_SafeWriteByte(state, address + static_cast<ARMword>(i), buffer[i]);
    if (ReportPageError()) {
      stop_simulator = stop_asked;
      return i;
    }
  }
  return length;
}

// MaverickCrunch and iWMMXt registers; a buffer too short for the register
// moves nothing.
static int CoprocessorRegister(int regno, unsigned char *buffer, int length, bool store) {
  if (regno >= SIM_REG_MAVERICK0 && regno <= SIM_REG_MAVERICK_DSPSC)
    return Emcor_MaverickRegister(static_cast<unsigned>(regno - SIM_REG_MAVERICK0), buffer, length, store);
  if (regno >= SIM_REG_IWMMXT0 && regno < SIM_REG_IWMMXT0 + 32) {
    const unsigned n = static_cast<unsigned>(regno - SIM_REG_IWMMXT0);
    // Numbers 0 to 15 are the 8-byte data registers, 16 to 31 the 4-byte control registers: n = 20
    // is wC[4] and needs 4 bytes.
    if (length < (n < 16 ? 8 : 4))
      return 0;
    return store ? Store_Iwmmxt_Register(n, buffer) : Fetch_Iwmmxt_Register(n, buffer);
  }
  return 0;
}

int sim_fetch_register(SIM_DESC, int regno, unsigned char *buffer, int length) {
  Init();
  if (regno < 0)
    return 0;
  if (regno <= 15 || regno == SIM_REG_CPSR) {
    if (length < 4)
      return -1;
    PutWord(buffer, regno == SIM_REG_CPSR ? Emcor_GetCPSR(state) : Emcor_GetReg(state, state->mode, regno));
    // Clears whole words only: a length of 12 zeroes bytes 4 to 11, while a length of 6 leaves
    // bytes 4 and 5 untouched.
    for (int i = 4; i + 4 <= length; i += 4)
      std::memset(buffer + i, 0, 4);
    return -1;
  }
  // Registers 16 to 24 have no contents here: they read as zero, and sim_store_register ignores
  // writes to them.
  if (regno <= 24) {
    if (length > 0)
      std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  }
  return CoprocessorRegister(regno, buffer, length, false);
}

int sim_store_register(SIM_DESC, int regno, unsigned char *buffer, int length) {
  Init();
  if (regno < 0)
    return 0;
  if (regno <= 15) {
    // A buffer too short changes nothing, yet the result is -1 as for a completed store.
    if (length >= 4)
      Emcor_SetReg(state, state->mode, regno, GetWord(buffer));
    return -1;
  }
  if (regno <= 24)
    return -1;
  if (regno == SIM_REG_CPSR) {
    if (length >= 4)
      Emcor_SetCPSR(state, GetWord(buffer));
    return -1;
  }
  return CoprocessorRegister(regno, buffer, length, true);
}

// Frees only the name; the processor and its memory stay until Emcor_InterfaceDiscard.
void sim_close(SIM_DESC, int) {
  std::free(myname);
  myname = nullptr;
}

void sim_info(SIM_DESC, int) {}

void sim_do_command(SIM_DESC, const char *) { Print("This simulator does not accept any commands.\n"); }

int sim_trace(SIM_DESC) {
  Print("This simulator does not support tracing\n");
  return 1;
}

void sim_set_verbose(int v) { verbosity = v; }

// Takes effect when Init next makes a processor.
void sim_size(int size) { mem_size = static_cast<ARMword>(size); }
