// The object-file library until it exists.
#include "kvt/defs.h"
#include "kvt/interim.h"


void oxl_set_error_none(void) {}
