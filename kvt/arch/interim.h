// INTERIM: the services of later subsystems that the architecture record,
// its defaults and the register cache call, until those subsystems are on
// main: the register printer of "info registers" and the default
// character sets (printing and character sets); the displaced
// stepping switches of run control; the entry point (symbol files).
// Each has the real interface's name and shape and the least behaviour.
// The definitions are weak, so the real ones replace them at link time;
// this file goes when those subsystems land.
#ifndef KVT_ARCH_INTERIM_H
#define KVT_ARCH_INTERIM_H

#include <sys/types.h>

#include "kvt/arch/kvtarch.h"

// ---- Values and printing ----

void default_print_registers_info(kvtarch *arch, ui_file *file, frame_record *frame, int regnum,
                                  int all);
const char *default_auto_charset(void);
const char *default_auto_wide_charset(void);

// A type of a name, a length in bytes and a kind, made with the type
// system's constructors on the record's pool; other stand-ins make their
// few types with it.
enum { ARCH_TYPE_INT, ARCH_TYPE_FLT, ARCH_TYPE_VECTOR };
type *arch_interim_type(kvtarch *arch, const char *name, int length, int kind);

// ---- Run control ----

extern int debug_displaced;
void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len);

// ---- Symbol files ----

CORE_ADDR entry_point_address(void);

#endif
