// A process-stratum layer of a test program's own, as the fuzz targets and
// tests that stand in for a live process set it up.
#ifndef FUZZ_KVT_PROCESS_LAYER_H
#define FUZZ_KVT_PROCESS_LAYER_H

#include "kvt/target/target.h"

// Names OPS and gives it a live process's memory, stack, registers and
// execution; what it reads and writes is the caller's to set.
inline void init_live_process_layer(target_ops &ops, const char *shortname, const char *longname) {
  ops.to_shortname = shortname;
  ops.to_longname = longname;
  ops.to_stratum = process_stratum;
  ops.to_magic = OPS_MAGIC;
  ops.to_has_all_memory = return_zero_ops;
  ops.to_has_memory = [](target_ops *) { return 1; };
  ops.to_has_stack = [](target_ops *) { return 1; };
  ops.to_has_registers = [](target_ops *) { return 1; };
  ops.to_has_execution = [](target_ops *) { return 1; };
}

#endif
