// Process record and replay: a target layer that logs what every executed
// instruction changes, so the program can run backwards and forwards
// again over the log.  An architecture's recording method reports the
// changes through the record_arch_list_add_* calls.
#ifndef KVT_RECORD_RECORD_H
#define KVT_RECORD_RECORD_H

#include "kvt/defs.h"
#include "kvt/target/target.h"

struct kvtarch;
struct oxl;
struct regcache;

// The magic number that opens a saved log.
constexpr unsigned int RECORD_FILE_MAGIC = 0x20091016;

extern int record_debug;
extern int record_memory_query;

// For recording methods: each saves the current contents of what the
// instruction about to run will change; 0 on success.
int record_arch_list_add_reg(regcache *regcache, int num);
int record_arch_list_add_mem(CORE_ADDR addr, int len);
int record_arch_list_add_end(void);

// Reads a saved log (the contents of a core file's log section) into the
// empty log, positioned at its start.  FILENAME names the file in
// messages; ARCH gives the register sizes.  An error leaves the log empty.
void record_read_log(const kvt_byte *data, ULONGEST size, kvtarch *arch, const char *filename);
// Restores the log saved in CORE (a core file "record save" wrote) over
// the record layer: the log is read, the limit raised when it must be,
// and the current frame shown.
void record_restore(oxl *core, const char *filename);
// Frees the whole log.
void record_list_release_all(void);
// The number of instructions in the log.
int record_log_insn_num(void);

#endif
