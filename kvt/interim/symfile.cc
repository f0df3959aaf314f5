// Python and the object-file library until they exist.
#include "kvt/defs.h"
#include "kvt/interim.h"

int kvtpy_global_auto_load = 1;
void finish_python_initialization(void) {}
void load_auto_scripts_for_objfiles(void) {}

void oxl_set_error_none(void) {}
