// Execution control until targets, inferiors and run control exist: there is
// no program, no live process and no thread, so the operations that act on
// them have nothing to do.
#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/interim.h"

int epoch_interface;
int baud_rate = -1;
int remote_timeout = 2;


