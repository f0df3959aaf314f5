// The coprocessor models that fill the slots: the control-register,
// validation and interrupt coprocessors of plain processors, the XScale
// CP13, CP14 and CP15, and MaverickCrunch.
#ifndef SIM_ARM_COPRO_MODELS_H
#define SIM_ARM_COPRO_MODELS_H

#include "sim/arm/emcor.h"

// Attaches every model the processor variant has; slots are empty before.
void Emcor_AttachModels(Emcor_State *s);
void Emcor_AttachXScale(Emcor_State *s);
void Emcor_AttachMaverick(Emcor_State *s);

// The debugger's view of MaverickCrunch registers 0 to 15 (8 bytes each, as
// held) and 16, the status and control word (4 bytes): the byte count
// moved, 0 for another number or a buffer too short.
int Emcor_MaverickRegister(unsigned number, unsigned char *buffer, int length, bool store);

void write_cp15_reg(Emcor_State *s, unsigned crn, unsigned opcode_2, unsigned crm, ARMword value);

#endif
