// The iWMMXt decode hook that the core calls on an iWMMXt variant.
#include "sim/arm/emcor.h"

// Only an iWMMXt variant decodes these; none is modelled yet.
unsigned Emcor_HandleIwmmxt(Emcor_State *, ARMword) { return 0; }
