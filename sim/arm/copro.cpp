// Coprocessor slots.  Which model fills which slot for a variant is
// copro_models.cpp; an empty slot refuses, so its coprocessor instructions
// take the undefined-instruction trap.
#include "sim/arm/copro_models.h"

// Handlers are held per slot in the processor state. Detaching puts refusing functions in the
// instruction handlers and nulls the rest; attaching lays a model's handlers over them. Start-up
// detaches, attaches and then initialises.
static unsigned NoCoPro3R(Emcor_State *, unsigned, ARMword) { return CP_CANT; }
static unsigned NoCoPro4R(Emcor_State *, unsigned, ARMword, ARMword) { return CP_CANT; }
static unsigned NoCoPro4W(Emcor_State *, unsigned, ARMword, ARMword *) { return CP_CANT; }

// A null argument keeps the handler already there, so a model without an LDC handler keeps the
// refusing one from the detach.
void Emcor_CoProAttach(Emcor_State *s, unsigned n, Emcor_CPInit init, Emcor_CPExit exit, Emcor_LDCs ldc,
                       Emcor_STCs stc, Emcor_MRCs mrc, Emcor_MCRs mcr, Emcor_CDPs cdp, Emcor_CPReads read,
                       Emcor_CPWrites write) {
  if (init != nullptr)
    s->cp_init[n] = init;
  if (exit != nullptr)
    s->cp_exit[n] = exit;
  if (ldc != nullptr)
    s->cp_ldc[n] = ldc;
  if (stc != nullptr)
    s->cp_stc[n] = stc;
  if (mrc != nullptr)
    s->cp_mrc[n] = mrc;
  if (mcr != nullptr)
    s->cp_mcr[n] = mcr;
  if (cdp != nullptr)
    s->cp_cdp[n] = cdp;
  if (read != nullptr)
    s->cp_read[n] = read;
  if (write != nullptr)
    s->cp_write[n] = write;
}

void Emcor_CoProDetach(Emcor_State *s, unsigned n) {
  Emcor_CoProAttach(s, n, nullptr, nullptr, NoCoPro4R, NoCoPro4W, NoCoPro4W, NoCoPro4R, NoCoPro3R, nullptr,
                    nullptr);
  // Attaching ignores null, so these four must be cleared directly.
  s->cp_init[n] = nullptr;
  s->cp_exit[n] = nullptr;
  s->cp_read[n] = nullptr;
  s->cp_write[n] = nullptr;
}

unsigned Emcor_CoProInit(Emcor_State *s) {
  for (unsigned i = 0; i < 16; i++)
    Emcor_CoProDetach(s, i);
  Emcor_AttachModels(s);
  // Initialisers run only after all models are attached.
  for (unsigned i = 0; i < 16; i++)
    if (s->cp_init[i] != nullptr)
      s->cp_init[i](s);
  return 1;
}

void Emcor_CoProExit(Emcor_State *s) {
  // Exit handlers run first, since detaching clears their pointers.
  for (unsigned i = 0; i < 16; i++)
    if (s->cp_exit[i] != nullptr)
      s->cp_exit[i](s);
  for (unsigned i = 0; i < 16; i++)
    Emcor_CoProDetach(s, i);
}
