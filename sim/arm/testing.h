// Hooks for tests and fuzz drivers: reach the interface's processor, and
// throw it away so that the next call makes a fresh one.
#ifndef SIM_ARM_TESTING_H
#define SIM_ARM_TESTING_H

struct Emcor_State;

Emcor_State *Emcor_InterfaceState();
void Emcor_InterfaceDiscard();
// The host refuses the `pages`-th page the simulator makes from now on
// (1: the next), and every page after it, as a host out of memory does,
// until the memory is freed; 0 for none.
void Emcor_RefusePageAfter(unsigned pages);

#endif
