// Hooks for tests and fuzz drivers: reach the interface's processor, and
// throw it away so that the next call makes a fresh one.
#ifndef SIM_ARM_TESTING_H
#define SIM_ARM_TESTING_H

struct Emcor_State;

Emcor_State *Emcor_InterfaceState();
void Emcor_InterfaceDiscard();

#endif
