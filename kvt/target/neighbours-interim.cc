// INTERIM: see neighbours-interim.h.  Each definition goes when the module
// that owns it lands.
#include "kvt/target/neighbours-interim.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/interim.h"

void prepare_for_detach(void) {}
void update_observer_mode(void) {}
void (*deprecated_detach_hook)(void);
int get_traceframe_number(void) { return -1; }
void target_clear_description(void) {}

