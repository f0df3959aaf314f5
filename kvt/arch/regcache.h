// The register cache: the register contents of one thread for one
// architecture.  A live cache (one per thread and architecture) fetches an
// invalid raw register from the target on read and stores a raw register
// on write; a read-only copy never talks to the target and may also hold
// pseudo registers.  Cooked registers are the raw ones followed by the
// architecture's pseudo registers.
#ifndef KVT_ARCH_REGCACHE_H
#define KVT_ARCH_REGCACHE_H

#include "kvt/arch/kvtarch.h"

struct regcache;
struct address_space;

// Every register, raw or pseudo, fits in this many bytes.
enum { MAX_REGISTER_SIZE = 64 };

// ---- Layout ----

int register_size(kvtarch *arch, int regnum);
type *register_type(kvtarch *arch, int regnum);

// ---- Creation and release ----

regcache *regcache_xmalloc(kvtarch *arch, address_space *aspace);
void regcache_xfree(regcache *regcache);
cleanup *make_cleanup_regcache_xfree(regcache *regcache);

regcache *get_thread_arch_regcache(ptid_t ptid, kvtarch *arch);
regcache *get_thread_regcache(ptid_t ptid);
regcache *get_current_regcache(void);
kvtarch *get_regcache_arch(const regcache *regcache);
address_space *get_regcache_aspace(const regcache *regcache);

// ---- Raw registers ----

void regcache_raw_read(regcache *regcache, int regnum, unsigned char *buf);
void regcache_raw_write(regcache *regcache, int regnum, const unsigned char *buf);
// Changes with every store into a register cache.
unsigned long regcache_store_count(void);
void regcache_raw_read_signed(regcache *regcache, int regnum, LONGEST *val);
void regcache_raw_read_unsigned(regcache *regcache, int regnum, ULONGEST *val);
void regcache_raw_write_signed(regcache *regcache, int regnum, LONGEST val);
void regcache_raw_write_unsigned(regcache *regcache, int regnum, ULONGEST val);
// For targets filling a live cache: BUF null supplies zero bytes; either
// way the register becomes valid.
void regcache_raw_supply(regcache *regcache, int regnum, const void *buf);
// For targets: the register has no value they can give (zero bytes, not
// fetched again); reads that copy or save registers go on.
void regcache_raw_supply_unavailable(regcache *regcache, int regnum);
int regcache_raw_unavailable_p(const regcache *regcache, int regnum);
// Copies the bytes out without fetching.
void regcache_raw_collect(const regcache *regcache, int regnum, void *buf);
void regcache_invalidate(regcache *regcache, int regnum);
int regcache_valid_p(const regcache *regcache, int regnum);

// ---- Cooked registers ----

void regcache_cooked_read(regcache *regcache, int regnum, unsigned char *buf);
void regcache_cooked_write(regcache *regcache, int regnum, const unsigned char *buf);
void regcache_cooked_read_signed(regcache *regcache, int regnum, LONGEST *val);
void regcache_cooked_read_unsigned(regcache *regcache, int regnum, ULONGEST *val);
void regcache_cooked_write_signed(regcache *regcache, int regnum, LONGEST val);
void regcache_cooked_write_unsigned(regcache *regcache, int regnum, ULONGEST val);

// ---- Parts of a register ----

void regcache_raw_read_part(regcache *regcache, int regnum, int offset, int len,
                            unsigned char *buf);
void regcache_raw_write_part(regcache *regcache, int regnum, int offset, int len,
                             const unsigned char *buf);
void regcache_cooked_read_part(regcache *regcache, int regnum, int offset, int len,
                               unsigned char *buf);
void regcache_cooked_write_part(regcache *regcache, int regnum, int offset, int len,
                                const unsigned char *buf);

// ---- Copies ----

// Reads a cooked register of SRC into BUF; 0 when it has no value, and
// for regcache_save 2 when a raw register is to be held as unavailable.
typedef int(regcache_cooked_read_ftype)(void *src, int regnum, unsigned char *buf);

void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *cooked_read_context);
void regcache_restore(regcache *dst, regcache_cooked_read_ftype *cooked_read,
                      void *cooked_read_context);
regcache *regcache_dup(regcache *src);
regcache *regcache_dup_no_passthrough(regcache *src);
void regcache_cpy(regcache *dst, regcache *src);
void regcache_cpy_no_passthrough(regcache *dst, regcache *src);
// As regcache_cpy from a read-only SRC into the live DST, but SRC may have
// been saved under another architecture (the user may change it while a
// call or a frame waits to be unwound): then the raw registers that both
// name alike and size alike are written, and only those.
void regcache_restore_from(regcache *dst, regcache *src);

// ---- Program counter ----

CORE_ADDR regcache_read_pc(regcache *regcache);
void regcache_write_pc(regcache *regcache, CORE_ADDR pc);

// ---- Invalidation ----

// Drops the live caches of the threads PTID matches (every thread for
// minus_one_ptid) and the frame cache.
void registers_changed_ptid(ptid_t ptid);
void registers_changed(void);
// Frees the live caches dropped while frames given up could read them:
// all of them, or those made after the cache numbered MADE_AFTER (the
// older ones are still read by frames kept longer).
void free_dropped_regcaches(unsigned long made_after = 0);
// The number of the last cache made: caches are numbered as they are
// made, from 1.
unsigned long regcache_made_count(void);
unsigned long regcache_made_number(const regcache *cache);

#endif
