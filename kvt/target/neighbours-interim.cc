// INTERIM: see neighbours-interim.h.  Each definition goes when the module
// that owns it lands.
#include "kvt/target/neighbours-interim.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/interim.h"

int get_traceframe_number(void) { return -1; }

