// INTERIM: the services of later subsystems that the architecture record,
// its defaults and the register cache call, until those subsystems are on
// main: the IEEE float-format pairs, default routines and the few
// questions asked of a register type (types and values); the thread and
// register-transfer hooks of the target stack; the frame cache reset.
// Each has the real interface's name and shape and the least behaviour.
// The definitions are weak, so the real ones replace them at link time;
// this file goes when those subsystems land.
#ifndef KVT_ARCH_INTERIM_H
#define KVT_ARCH_INTERIM_H

#include <sys/types.h>

#include "kvt/arch/kvtarch.h"

// ---- Types and values ----

extern const struct floatformat *floatformats_ieee_half[2];
extern const struct floatformat *floatformats_ieee_single[2];
extern const struct floatformat *floatformats_ieee_double[2];

void default_print_registers_info(kvtarch *arch, ui_file *file, frame_record *frame, int regnum,
                                  int all);
value *default_value_from_register(type *type, int regnum, frame_record *frame);
CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *type, const unsigned char *buf);
void unsigned_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr);
const char *default_auto_charset(void);
LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order);
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order);
void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val);
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val);
const char *default_auto_wide_charset(void);

// A register type as the register cache and the groups see it: a name, a
// length in bytes, floating-point or not, vector or not.
enum { ARCH_TYPE_INT, ARCH_TYPE_FLT, ARCH_TYPE_VECTOR };
type *arch_interim_type(kvtarch *arch, const char *name, int length, int kind);
int arch_type_length(type *type);
const char *arch_type_name(type *type);
int arch_type_is_float(type *type);
int arch_type_is_vector(type *type);

// ---- Execution control ----

int default_memory_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
int default_memory_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
kvtarch_signal default_target_signal_from_host(kvtarch *arch, int hostsig);
int default_target_signal_to_host(kvtarch *arch, kvtarch_signal sig);

struct address_space;
extern ptid_t inferior_ptid;
extern ptid_t null_ptid;
extern ptid_t minus_one_ptid;
int ptid_equal(ptid_t a, ptid_t b);
int ptid_match(ptid_t ptid, ptid_t filter);
cleanup *save_inferior_ptid(void);
int target_has_registers_1(void);
int target_has_stack_1(void);

// The register transfers of the current target, and its answers about a
// thread.  Until the target stack exists they go to the layer in
// interim_register_target (null: no target).
void target_fetch_registers(regcache *regcache, int regno);
void target_store_registers(regcache *regcache, int regno);
void target_prepare_to_store(regcache *regcache);
kvtarch *target_thread_architecture(ptid_t ptid);
address_space *target_thread_address_space(ptid_t ptid);

struct interim_register_layer {
  void (*fetch_registers)(interim_register_layer *self, regcache *regcache, int regno);
  void (*store_registers)(interim_register_layer *self, regcache *regcache, int regno);
  void (*prepare_to_store)(interim_register_layer *self, regcache *regcache);
  kvtarch *(*thread_architecture)(interim_register_layer *self, ptid_t ptid);
  address_space *(*thread_address_space)(interim_register_layer *self, ptid_t ptid);
};
extern interim_register_layer *interim_register_target;

void read_memory(CORE_ADDR memaddr, unsigned char *myaddr, ssize_t len);
void write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, ssize_t len);
extern int debug_displaced;
void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len);

// ---- Symbol files ----

CORE_ADDR entry_point_address(void);

// ---- Target descriptions ----

const struct target_desc *target_current_description(void);
const struct oxl_arch_info *tdesc_architecture(const struct target_desc *desc);
int tdesc_compatible_p(const struct target_desc *desc, const struct oxl_arch_info *arch);
enum kvt_osabi tdesc_osabi(const struct target_desc *desc);

// ---- Frames ----

void reinit_frame_cache(void);
int has_stack_frames(void);
frame_record *get_selected_frame(const char *message);
kvtarch *get_frame_arch(frame_record *frame);

#endif
