// A simulated processor for tests: loads an assembled snippet, sets
// registers, runs to a breakpoint placed after it (or steps), and reads back.
#ifndef TESTS_UNIT_SIM_MACHINE_H
#define TESTS_UNIT_SIM_MACHINE_H

#include "sim/arm/copro_models.h"
#include "sim/arm/emcor.h"
#include "sim/common/callback.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

struct Snippet {
  const char *name;
  bool thumb;
  std::vector<uint8_t> bytes;
};

inline const std::vector<Snippet> &Snippets() {
  static const std::vector<Snippet> all = {
#define SIM_SNIPPET(name, thumb, ...) {#name, thumb != 0, {__VA_ARGS__}},
#include "tests/fixtures/sim/snippets.inc"
#undef SIM_SNIPPET
  };
  return all;
}

inline const Snippet &FindSnippet(const std::string &name) {
  for (const Snippet &s : Snippets())
    if (name == s.name)
      return s;
  throw std::runtime_error("no snippet " + name);
}

// Processor variants used by the tests.
constexpr ARMword kV5TE = PROP_V5 | PROP_V5E;
constexpr ARMword kV6 = PROP_V5 | PROP_V5E | PROP_V6;
constexpr ARMword kXScale = PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_V6;

constexpr ARMword kCode = 0x8000;
constexpr ARMword kData = 0x20000;

class Machine {
  static inline Emcor_State *running = nullptr;

public:
  explicit Machine(ARMword properties = kV6, bool big_endian = false) {
    static bool tables = [] {
      Emcor_EmulateInit();
      default_callback.init(&default_callback);
      return true;
    }();
    (void)tables;
    Emcor_Callback = &default_callback;
    Emcor_SWIMask = ~0u;
    stop_simulator = 0;
    deprecated_ui_loop_hook = nullptr;
    s = Emcor_NewState();
    s->big_endian = big_endian;
    Emcor_MemoryInit(s, 0);
    Emcor_OSInit(s);
    Emcor_SelectProcessor(s, properties);
    // The XScale debug words are process-wide and outlive a selection:
    // each machine starts without the breakpoints an earlier one set.
    for (unsigned crm : {3u, 4u, 8u, 9u})
      write_cp15_reg(s, 14, 0, crm, 0);
    Emcor_SetCPSR(s, 0x13);
  }
  ~Machine() {
    deprecated_ui_loop_hook = nullptr;
    Emcor_FreeState(s);
  }
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // Places the snippet at `at` and a breakpoint SWI just after it (in the
  // snippet's own state unless told otherwise); the pc starts at `at`.
  void Load(const std::string &name, ARMword at = kCode) {
    const Snippet &sn = FindSnippet(name);
    for (size_t i = 0; i < sn.bytes.size(); i++)
      Emcor_SafeWriteByte(s, at + static_cast<ARMword>(i), sn.bytes[i]);
    end = at + static_cast<ARMword>(sn.bytes.size());
    thumb = sn.thumb;
    if (thumb)
      StopThumb(end);
    else
      StopArm(end);
    s->reg[15] = at;
    s->t_flag = thumb ? 1 : 0;
    s->next_instr = 8;
  }
  // Places the ARM words of CODE at kCode and a breakpoint SWI after them,
  // whose address it returns; the pc starts at kCode.
  template <typename Words> ARMword LoadArm(const Words &code) {
    ARMword at = kCode;
    for (ARMword w : code) {
      Word(at, w);
      at += 4;
    }
    StopArm(at);
    s->reg[15] = kCode;
    s->next_instr = 8;
    return at;
  }
  void StopArm(ARMword at) { Word(at, 0xEF180000); }
  void StopThumb(ARMword at) {
    Emcor_SafeWriteByte(s, at, s->big_endian ? 0xDF : 0x18);
    Emcor_SafeWriteByte(s, at + 1, s->big_endian ? 0x18 : 0xDF);
  }

  // Runs until the run stops; a runaway program is stopped by the host hook.
  ARMword Run() {
    running = s;
    deprecated_ui_loop_hook = [](int) {
      running->emulate = EMU_STOP;
      stop_simulator = 1;
      return 0;
    };
    s->end_condition = 0;
    stop_simulator = 0;
    s->next_instr = 8;
    ARMword pc = Emcor_DoProg(s);
    s->reg[15] = pc;
    s->next_instr |= 4;
    deprecated_ui_loop_hook = nullptr;
    bool runaway = stop_simulator != 0;
    stop_simulator = 0;
    if (runaway)
      throw std::runtime_error("runaway");
    return pc;
  }

  ARMword Step() {
    s->end_condition = 0;
    ARMword pc = Emcor_DoInstr(s);
    s->reg[15] = pc;
    s->next_instr |= 4;
    return pc;
  }

  void Word(ARMword address, ARMword value) {
    for (unsigned i = 0; i < 4; i++)
      Emcor_SafeWriteByte(s, address + i, value >> (s->big_endian ? 8 * (3 - i) : 8 * i));
  }
  ARMword Word(ARMword address) {
    ARMword v = 0;
    for (unsigned i = 0; i < 4; i++)
      v |= Emcor_SafeReadByte(s, address + i) << (s->big_endian ? 8 * (3 - i) : 8 * i);
    return v;
  }
  void Bytes(ARMword address, const std::string &text) {
    for (size_t i = 0; i <= text.size(); i++)
      Emcor_SafeWriteByte(s, address + static_cast<ARMword>(i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }

  // NZCV as four bits.
  unsigned Flags() const { return (s->n_flag << 3) | (s->z_flag << 2) | (s->c_flag << 1) | s->v_flag; }
  void SetFlags(unsigned nzcv) {
    s->n_flag = (nzcv >> 3) & 1;
    s->z_flag = (nzcv >> 2) & 1;
    s->c_flag = (nzcv >> 1) & 1;
    s->v_flag = nzcv & 1;
  }

  Emcor_State *s;
  ARMword end = 0;
  bool thumb = false;
};

// What the simulator says through the host callbacks while one lives.
class CallbackCapture {
public:
  CallbackCapture() {
    text().clear();
    cb_ = default_callback;
    cb_.vprintf_filtered = [](host_callback *, const char *format, va_list ap) {
      char buf[256];
      vsnprintf(buf, sizeof buf, format, ap);
      text() += buf;
    };
    Emcor_Callback = &cb_;
  }
  ~CallbackCapture() { Emcor_Callback = &default_callback; }
  CallbackCapture(const CallbackCapture &) = delete;
  CallbackCapture &operator=(const CallbackCapture &) = delete;
  static std::string &text() {
    static std::string captured;
    return captured;
  }

private:
  host_callback cb_;
};

// A test name made of a case's label.
inline std::string LabelName(const char *label) {
  std::string n;
  for (const char *p = label; *p; p++)
    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

#endif
