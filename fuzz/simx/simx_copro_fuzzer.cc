// Feeds instruction words to the coprocessor models: the iWMMXt decoder,
// the MaverickCrunch slots and the XScale and plain-processor slots.  The
// first byte picks the processor variant; each further 4 bytes are one
// word, given to every entry point that could see it.  Semihosting output
// goes nowhere and no word reaches a host file.
#include "sim/arm/copro_models.h"
#include "sim/arm/emcor.h"
#include "sim/common/callback.h"

#include <cstdint>
#include <cstring>

namespace {

void Quiet(host_callback *, const char *, va_list) {}
int Discard(host_callback *, const char *, int len) { return len; }

constexpr ARMword kVariants[] = {
    PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_IWMMXT,
    PROP_MAVERICK | PROP_V4,
    PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_V6,
    PROP_V5 | PROP_V5E,
};
constexpr size_t kMaxWords = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static host_callback cb = [] {
    host_callback c = default_callback;
    c.vprintf_filtered = Quiet;
    c.evprintf_filtered = Quiet;
    c.write_stdout = Discard;
    c.write_stderr = Discard;
    c.init(&c);
    Emcor_EmulateInit();
    return c;
  }();
  if (size == 0)
    return 0;
  Emcor_Callback = &cb;
  Emcor_SWIMask = 0;
  Emcor_State *s = Emcor_NewState();
  Emcor_MemoryInit(s, 0);
  Emcor_OSInit(s);
  Emcor_SelectProcessor(s, kVariants[data[0] % 4]);
  Emcor_SetCPSR(s, 0x13);
  if (s->has_xscale)
    write_cp15_reg(s, 15, 0, 1, data[0] & 0x80 ? 0x3FFF : 3);
  data++;
  size--;
  for (size_t i = 0; i + 4 <= size && i / 4 < kMaxWords; i += 4) {
    ARMword w;
    std::memcpy(&w, data + i, 4);
    s->reg[15] = 0x8008;
    s->emulate = EMU_RUN;
    if (s->has_xscale && Emcor_HandleIwmmxt(s, w))
      continue;
    const unsigned cp = (w >> 8) & 0xF;
    ARMword v = 0;
    switch ((w >> 24) & 0xF) {
    case 0xE:
      if (w & 0x10) {
        if (w & (1u << 20))
          s->cp_mrc[cp](s, CP_FIRST, w, &v);
        else
          s->cp_mcr[cp](s, CP_FIRST, w, w ^ 0x5A5A5A5A);
      } else {
        s->cp_cdp[cp](s, CP_FIRST, w);
      }
      break;
    case 0xC:
    case 0xD:
      if (w & (1u << 20)) {
        s->cp_ldc[cp](s, CP_FIRST, w, 0);
        s->cp_ldc[cp](s, CP_DATA, w, w);
        s->cp_ldc[cp](s, CP_DATA, w, ~w);
      } else {
        s->cp_stc[cp](s, CP_FIRST, w, &v);
        s->cp_stc[cp](s, CP_DATA, w, &v);
        s->cp_stc[cp](s, CP_DATA, w, &v);
      }
      break;
    default: {
      ARMword a = w;
      if (s->xscale_memacc_live)
        XScale_check_memacc(s, &a, w & 1);
      break;
    }
    }
  }
  Emcor_FreeState(s);
  return 0;
}
