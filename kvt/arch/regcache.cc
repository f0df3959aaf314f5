// The register cache: per-architecture layouts, live caches per thread and
// read-only copies, raw and cooked access, copies between caches, the
// program counter, invalidation, and the register tables of "maintenance
// print".
#include "kvt/arch/regcache.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kvt/arch/arch-utils.h"
#include "kvt/value/value.h"
#include "kvt/frame/frame.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"
#include "kvt/arch/reggroups.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/ui-file.h"

namespace {

// __FILE__ and __LINE__ give the position of this helper, not of the check that failed, so a
// report can be traced only by the function name and the expression text. Keeping the call cold
// and out of line leaves little more than a predicted branch at each check.
[[noreturn]] __attribute__((cold, noinline)) void assertion_failed(const char *function,
                                                             const char *text) {
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), function, text);
}

// The function name is a literal given by hand and need not be the enclosing function:
// regcache_new reports itself as "regcache_xmalloc". The do/while wrapper makes the check a single
// statement, which the unbraced if/else in regcache_valid_p relies on.
#define REGCACHE_ASSERT(function, expr)                                        \
  do {                                                                         \
    if (__builtin_expect(!(expr), 0))                                          \
      assertion_failed(function, #expr);                                       \
  } while (0)

} // namespace

// ---- Layout ----

struct regcache_descr {
  struct kvtarch *kvtarch;
  // Raw registers are numbered from 0 to nr_raw_registers - 1 and pseudo registers follow up to
  // nr_cooked_registers - 1, so one comparison with this count tells the two kinds apart.
  int nr_raw_registers;
  // Set equal to cooked_bytes, as raw_valid_bytes is to cooked_valid_bytes. The buffer of a live
  // cache therefore also has room for pseudo registers, though only read-only copies fill that
  // part.
  long raw_bytes;
  long raw_valid_bytes;
  int nr_cooked_registers;
  long cooked_bytes;
  long cooked_valid_bytes;
  // Byte positions within a cache's register_bytes. Registers are packed without padding, so a
  // position promises no alignment and values must be moved with memcpy rather than through a
  // typed pointer.
  long *offset_of_register;
  long *sizeof_register;
  type **type_of_register;
};

namespace {

// The key under which each architecture keeps its layout. It is set by _initialize_regcache, which
// must run before anything asks for a register's size, type or cache.
struct kvtarch_data *regcache_descr_handle;

// Builds the layout from the register counts and types the architecture reports. Everything is
// allocated on the architecture's obstack, so the layout lives as long as the architecture and no
// code here frees it.
void *init_regcache_descr(kvtarch *arch) {
  regcache_descr *descr = KVTARCH_OBSTACK_ZALLOC(arch, regcache_descr);
  descr->kvtarch = arch;
  descr->nr_cooked_registers = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  descr->cooked_valid_bytes = descr->nr_cooked_registers;
  // The extra element keeps the request non-empty even for an architecture with no registers; the
  // loops never touch it.
  descr->type_of_register = KVTARCH_OBSTACK_CALLOC(arch, descr->nr_cooked_registers + 1, type *);
  for (int i = 0; i < descr->nr_cooked_registers; i++)
    descr->type_of_register[i] = kvtarch_register_type(arch, i);
  descr->nr_raw_registers = kvtarch_num_regs(arch);
  // One flag byte per register, pseudo registers included, because regcache_save marks those valid
  // in a copy as well.
  descr->raw_valid_bytes = descr->cooked_valid_bytes;
  descr->offset_of_register = KVTARCH_OBSTACK_CALLOC(arch, descr->nr_cooked_registers + 1, long);
  descr->sizeof_register = KVTARCH_OBSTACK_CALLOC(arch, descr->nr_cooked_registers + 1, long);
  // Sizes of 4, 4 and 8 give offsets 0, 4 and 8 and leave this at 16, which becomes both
  // cooked_bytes and raw_bytes. The three flags are counted apart from it.
  long offset = 0;
  for (int i = 0; i < descr->nr_cooked_registers; i++) {
    // The accessors below read into stack buffers of MAX_REGISTER_SIZE bytes without testing the
    // length again. The bound asserted in this loop is what keeps a wide register from overrunning
    // them.
    descr->sizeof_register[i] = TYPE_LENGTH(descr->type_of_register[i]);
    descr->offset_of_register[i] = offset;
    offset += descr->sizeof_register[i];
    // An architecture built in code promises this; descriptions read from
    // outside are bounded where they are read.
    REGCACHE_ASSERT("init_regcache_descr", descr->sizeof_register[i] <= MAX_REGISTER_SIZE);
  }
  descr->cooked_bytes = offset;
  descr->raw_bytes = descr->cooked_bytes;
  return descr;
}

// The layout needs the finished record: a family initialiser cannot ask
// for it.
regcache_descr *regcache_descr_of(kvtarch *arch) {
  regcache_descr *descr =
      static_cast<regcache_descr *>(kvtarch_data(arch, regcache_descr_handle));
  REGCACHE_ASSERT("regcache_descr", descr != NULL);
  return descr;
}

} // namespace

// The upper bound is worked out from the architecture's own counts, the same sum
// init_regcache_descr stored as nr_cooked_registers, so pseudo registers are accepted here just as
// in register_type.
int register_size(kvtarch *arch, int regnum) {
  regcache_descr *descr = regcache_descr_of(arch);
  REGCACHE_ASSERT("register_size",
                  regnum >= 0 && regnum < (kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch)));
  return descr->sizeof_register[regnum];
}

type *register_type(kvtarch *arch, int regnum) {
  regcache_descr *descr = regcache_descr_of(arch);
  REGCACHE_ASSERT("register_type", regnum >= 0 && regnum < descr->nr_cooked_registers);
  return descr->type_of_register[regnum];
}

// ---- Caches ----

struct regcache {
  // Fixes the size of the block and the meaning of every register number. Caches may exchange
  // bytes wholesale only when their layouts belong to the same architecture.
  regcache_descr *descr;
  address_space *aspace;
  // Points just behind the record in the same allocation, with valid_flags behind the bytes in
  // turn. Neither is freed by itself, and the record cannot be copied by plain assignment without
  // still pointing into the old block.
  unsigned char *register_bytes;
  // One byte per register: 0 for not held, 1 for a value, 2 for known to be unavailable. Tests for
  // "held" treat 1 and 2 alike; only regcache_raw_unavailable_p tells them apart.
  unsigned char *valid_flags;
  // Nonzero for a copy, which never asks the target for a raw register and refuses raw writes,
  // supplies and invalidation. Zero for a live cache, which fetches on demand and passes writes
  // through.
  int readonly_p;
  // The thread to select around target calls. A copy keeps minus_one_ptid, since it belongs to no
  // thread.
  ptid_t ptid;
  // The next live cache; null for a copy.
  regcache *next;
  // The order in which caches were made (a spare one taken again counts
  // as made anew).
  unsigned long made;
};

namespace {

// The live caches, newest first, and the memo of the last thread asked
// for with its architecture.
regcache *current_regcache;
// Meaningful only while current_thread_arch is not null; a null architecture marks the memo as
// empty.
ptid_t current_thread_ptid;
kvtarch *current_thread_arch;
// A live cache dropped by the last invalidation, kept for the next one:
// every resume and step drops the current thread's cache and makes it
// again.
regcache *spare_regcache;
// Live caches dropped while frames given up may still read them (a
// printer called the program under a backtrace): freed with those frames.
std::vector<regcache *> dropped_regcaches;
// Raised before each use, so the first cache gets number 1 and 0 stands for "before any cache".
// Numbers are compared by free_dropped_regcaches to tell caches made after a given moment.
unsigned long regcaches_made;

// Record, buffer and flags in one block: every resume and step rebuilds
// the live cache.
regcache *regcache_new(kvtarch *arch, address_space *aspace, int readonly_p) {
  // xzalloc clears the whole block, so a new cache starts with zero bytes and all flags 0. With 16
  // register bytes and 3 registers the block is the record plus 19 bytes, the flags starting 16
  // bytes after register_bytes.
  REGCACHE_ASSERT("regcache_xmalloc", arch != NULL);
  regcache_descr *descr = regcache_descr_of(arch);
  size_t size = sizeof(regcache) + descr->raw_bytes + descr->raw_valid_bytes;
  regcache *cache = static_cast<regcache *>(xzalloc(size));
  cache->descr = descr;
  cache->register_bytes = reinterpret_cast<unsigned char *>(cache + 1);
  cache->valid_flags = cache->register_bytes + descr->raw_bytes;
  cache->aspace = aspace;
  cache->readonly_p = readonly_p;
  cache->ptid = minus_one_ptid;
  cache->made = ++regcaches_made;
  return cache;
}

// Adapts regcache_xfree to the void pointer signature make_cleanup expects.
void do_regcache_xfree(void *cache) { regcache_xfree(static_cast<regcache *>(cache)); }

// Does no range check of its own: callers must have tested the register number against the raw or
// cooked count first.
unsigned char *register_buffer(const regcache *cache, int regnum) {
  return cache->register_bytes + cache->descr->offset_of_register[regnum];
}

} // namespace

// Makes an empty read-only copy owned by the caller. Its flags are all 0 until regcache_save or
// regcache_cpy_no_passthrough fills it.
regcache *regcache_xmalloc(kvtarch *arch, address_space *aspace) {
  return regcache_new(arch, aspace, 1);
}

// Frees the record, bytes and flags together, as they are one block. It does not unlink: a live
// cache must first be taken off the current_regcache list, as registers_changed_ptid does, or the
// list would lead into freed memory.
void regcache_xfree(regcache *cache) { xfree(cache); }

cleanup *make_cleanup_regcache_xfree(regcache *cache) {
  return make_cleanup(do_regcache_xfree, cache);
}

kvtarch *get_regcache_arch(const regcache *cache) { return cache->descr->kvtarch; }

address_space *get_regcache_aspace(const regcache *cache) { return cache->aspace; }

// Finds the live cache for this thread and architecture or makes one, taking the spare if its
// layout fits. One thread can have several caches, one per architecture, so both must match. The
// result stays owned by the list; callers must not free it or keep it past an invalidation.
regcache *get_thread_arch_regcache(ptid_t ptid, kvtarch *arch) {
  for (regcache *cache = current_regcache; cache != nullptr; cache = cache->next)
    if (ptid_equal(cache->ptid, ptid) && get_regcache_arch(cache) == arch)
      return cache;
  // The address space first: finding it may fail.
  address_space *aspace = target_thread_address_space(ptid);
  regcache *new_regcache = nullptr;
  // Equal layout pointers mean the same architecture, hence a block of exactly the right size. A
  // spare with another layout is left where it is for a later request.
  if (spare_regcache != nullptr && spare_regcache->descr == regcache_descr_of(arch)) {
    new_regcache = spare_regcache;
    spare_regcache = nullptr;
    regcache_descr *descr = new_regcache->descr;
    // Bytes and flags lie next to each other, so one memset clears both. Without it the values of
    // the thread that last used the block would still be marked valid. readonly_p needs no reset,
    // because only live caches become the spare.
    memset(new_regcache->register_bytes, 0, descr->raw_bytes + descr->raw_valid_bytes);
    new_regcache->aspace = aspace;
    new_regcache->made = ++regcaches_made;
  } else {
    new_regcache = regcache_new(arch, aspace, 0);
  }
  // Checked before the cache is linked, so that the failure leaves no half-made entry in the list.
  // A spare taken above is already detached, so freeing it here leaves no stale pointer behind.
  if (new_regcache->aspace == nullptr) {
    regcache_xfree(new_regcache);
    assertion_failed("get_thread_arch_regcache", "new_regcache->aspace != NULL");
  }
  // A reused block still carries the ptid of its former thread, so this must be set before the
  // cache becomes reachable through the list.
  new_regcache->ptid = ptid;
  new_regcache->next = current_regcache;
  current_regcache = new_regcache;
  return new_regcache;
}

regcache *get_thread_regcache(ptid_t ptid) {
  // The memo saves asking the target for the architecture on each register access.
  // registers_changed_ptid empties it, since a thread may run with another architecture after it
  // resumes.
  if (current_thread_arch == nullptr || !ptid_equal(current_thread_ptid, ptid)) {
    current_thread_ptid = ptid;
    current_thread_arch = target_thread_architecture(ptid);
  }
  return get_thread_arch_regcache(ptid, current_thread_arch);
}

// With no thread selected there are no registers to have a cache of:
// the user is told so, whatever command asked.
regcache *get_current_regcache(void) {
  if (ptid_equal(inferior_ptid, null_ptid))
    error(_("No selected thread."));
  return get_thread_regcache(inferior_ptid);
}

// ---- Raw registers ----

void regcache_raw_read(regcache *regcache, int regnum, unsigned char *buf) {
  // Copies the register out of the cache, fetching it first only if the cache is live and its flag
  // is 0. A copy goes straight to its buffer, so a register it never held reads as the zeros it
  // was made with.
  REGCACHE_ASSERT("regcache_raw_read", regcache != NULL && buf != NULL);
  REGCACHE_ASSERT("regcache_raw_read",
                  regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  if (!regcache->readonly_p && !regcache->valid_flags[regnum]) {
    // The usual case, the current thread's cache, needs no switch.
    if (ptid_equal(inferior_ptid, regcache->ptid)) {
      target_fetch_registers(regcache, regnum);
    } else {
      // The fetch works on the selected thread, so another thread's cache has to switch
      // inferior_ptid for the call. The cleanup puts the previous selection back.
      cleanup *old_chain = save_inferior_ptid();
      inferior_ptid = regcache->ptid;
      target_fetch_registers(regcache, regnum);
      do_cleanups(old_chain);
    }
  }
  // The flag is not looked at again after the fetch. A register supplied as unavailable has flag 2
  // and zero bytes, so callers that care must ask regcache_raw_unavailable_p.
  memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
}

// Counts the stores into register caches: what was worked out from their
// contents before one is stale.
static unsigned long register_stores;

// Lets a caller remember the count and compare it later: a changed number means its results may be
// stale. Writes that return early are not counted, while one the target refuses is, since the
// count rises before the target is asked.
unsigned long regcache_store_count(void) { return register_stores; }

void regcache_raw_write(regcache *regcache, int regnum, const unsigned char *buf) {
  // Writes through to the target at once; there is no deferred flush. The cache is updated first
  // because target_store_registers is handed the cache and a register number, not the bytes, and
  // has to find the new value there.
  REGCACHE_ASSERT("regcache_raw_write", regcache != NULL && buf != NULL);
  REGCACHE_ASSERT("regcache_raw_write",
                  regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  REGCACHE_ASSERT("regcache_raw_write", !regcache->readonly_p);
  // A register the architecture says cannot be stored is skipped silently: the caller gets no
  // error and the cache keeps its old value.
  if (kvtarch_cannot_store_register(get_regcache_arch(regcache), regnum))
    return;
  unsigned char *regbuf = register_buffer(regcache, regnum);
  long size = regcache->descr->sizeof_register[regnum];
  if (regcache->valid_flags[regnum] && memcmp(regbuf, buf, size) == 0)
    return;
  // Whoever stores a register (an assignment, the machine interface, a
  // call of the program's function) changes the frames worked out from it.
  frame_cache_before_write();
  cleanup *old_chain = save_inferior_ptid();
  inferior_ptid = regcache->ptid;
  // Runs before the new bytes are copied in. Should preparing refresh this register from the
  // target, the new value still lands on top and is the one stored.
  target_prepare_to_store(regcache);
  memcpy(regbuf, buf, size);
  // The flag has to be set before the store, so that the cache presents the register as held while
  // the target reads it.
  regcache->valid_flags[regnum] = 1;
  register_stores++;
  try {
    target_store_registers(regcache, regnum);
  } catch (...) {
    // The target kept its own value: the next read must fetch it rather
    // than show the refused one as valid.
    regcache->valid_flags[regnum] = 0;
    throw;
  }
  // A store can change registers besides its own on the target (a mode
  // switched in the status register brings in another bank of sp and lr):
  // the rest are read again from the target when next asked for,
  // whichever way the store came.
  for (int other = 0; other < regcache->descr->nr_raw_registers; other++)
    if (other != regnum)
      regcache->valid_flags[other] = 0;
  do_cleanups(old_chain);
}





// Puts a value into a live cache without touching the target, the frames or the store count, which
// makes it the way in for fetched values. A null BUF stores zeros, and the register still counts
// as valid with flag 1.
void regcache_raw_supply(regcache *regcache, int regnum, const void *buf) {
  REGCACHE_ASSERT("regcache_raw_supply", regcache != NULL);
  REGCACHE_ASSERT("regcache_raw_supply",
                  regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  REGCACHE_ASSERT("regcache_raw_supply", !regcache->readonly_p);
  unsigned char *regbuf = register_buffer(regcache, regnum);
  long size = regcache->descr->sizeof_register[regnum];
  if (buf != nullptr)
    memcpy(regbuf, buf, size);
  else
    memset(regbuf, 0, size);
  regcache->valid_flags[regnum] = 1;
}

// The valid flag 2 marks a register supplied without a value.
void regcache_raw_supply_unavailable(regcache *regcache, int regnum) {
  // The order matters: the supply zeroes the bytes but also sets the flag to 1, which is then
  // replaced by 2. As 2 is nonzero, the register is not fetched again on every read.
  regcache_raw_supply(regcache, regnum, nullptr);
  regcache->valid_flags[regnum] = 2;
}

int regcache_raw_unavailable_p(const regcache *regcache, int regnum) {
  REGCACHE_ASSERT("regcache_raw_unavailable_p", regcache != NULL);
  REGCACHE_ASSERT("regcache_raw_unavailable_p",
                  regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  return regcache->valid_flags[regnum] == 2;
}

// The counterpart of regcache_raw_supply: hands out the cached bytes as they are, with no fetch
// and no look at the valid flag. It accepts copies as well as live caches.
void regcache_raw_collect(const regcache *regcache, int regnum, void *buf) {
  REGCACHE_ASSERT("regcache_raw_collect", regcache != NULL && buf != NULL);
  REGCACHE_ASSERT("regcache_raw_collect",
                  regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
}

void regcache_invalidate(regcache *regcache, int regnum) {
  REGCACHE_ASSERT("regcache_invalidate", regcache != NULL);
  REGCACHE_ASSERT("regcache_invalidate", regnum >= 0);
  REGCACHE_ASSERT("regcache_invalidate", !regcache->readonly_p);
  REGCACHE_ASSERT("regcache_invalidate", regnum < regcache->descr->nr_raw_registers);
  // The old bytes stay in the buffer; clearing the flag is enough to make the next
  // regcache_raw_read fetch. Frames worked out from the register are not touched.
  regcache->valid_flags[regnum] = 0;
}

// Returns the flag itself, so the result may be 2 and should be tested for nonzero rather than
// compared with 1. Pseudo register numbers are accepted only for a copy, because a live cache
// never marks them.
int regcache_valid_p(const regcache *regcache, int regnum) {
  REGCACHE_ASSERT("regcache_valid_p", regcache != NULL);
  REGCACHE_ASSERT("regcache_valid_p", regnum >= 0);
  if (regcache->readonly_p)
    REGCACHE_ASSERT("regcache_valid_p", regnum < regcache->descr->nr_cooked_registers);
  else
    REGCACHE_ASSERT("regcache_valid_p", regnum < regcache->descr->nr_raw_registers);
  return regcache->valid_flags[regnum];
}

// ---- Cooked registers ----

void regcache_cooked_read(regcache *regcache, int regnum, unsigned char *buf) {
  // Raw numbers go to regcache_raw_read. A pseudo register comes from the saved bytes when a copy
  // holds it; otherwise the architecture works it out, and it gets the cache itself to read from.
  // A live cache keeps no pseudo values, so they cannot go stale when a raw register changes.
  REGCACHE_ASSERT("regcache_cooked_read", regnum >= 0);
  REGCACHE_ASSERT("regcache_cooked_read", regnum < regcache->descr->nr_cooked_registers);
  if (regnum < regcache->descr->nr_raw_registers)
    regcache_raw_read(regcache, regnum, buf);
  else if (regcache->readonly_p && regcache->valid_flags[regnum])
    memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
  else
    kvtarch_pseudo_register_read(get_regcache_arch(regcache), regcache, regnum, buf);
}

void regcache_cooked_write(regcache *regcache, int regnum, const unsigned char *buf) {
  // A pseudo register has no storage to write in a live cache: the architecture's method receives
  // the cache and turns the value into changes of the registers behind it.
  REGCACHE_ASSERT("regcache_cooked_write", regnum >= 0);
  REGCACHE_ASSERT("regcache_cooked_write", regnum < regcache->descr->nr_cooked_registers);
  if (regnum < regcache->descr->nr_raw_registers)
    regcache_raw_write(regcache, regnum, buf);
  else
    kvtarch_pseudo_register_write(get_regcache_arch(regcache), regcache, regnum, buf);
}





// ---- Registers as integers ----

namespace {

// The register's bytes as a 64-bit integer in the architecture's byte order.
template <typename T>
void read_integer(regcache *regcache, int regnum, T *val,
                  void (*read)(struct regcache *, int, unsigned char *)) {
  // Big enough for any register by the bound asserted in init_regcache_descr. The parameter named
  // regcache hides the type of that name, which is why the signatures here spell out struct
  // regcache.
  unsigned char buf[MAX_REGISTER_SIZE];
  read(regcache, regnum, buf);
  int size = regcache->descr->sizeof_register[regnum];
  int byte_order = kvtarch_byte_order(get_regcache_arch(regcache));
  // T picks the extension for registers narrower than 64 bits: the big-endian bytes ff ff ff fe
  // give -2 for a signed T and 4294967294 for an unsigned one.
  if constexpr (std::is_signed_v<T>)
    *val = extract_signed_integer(buf, size, byte_order);
  else
    *val = extract_unsigned_integer(buf, size, byte_order);
}

template <typename T>
void write_integer(regcache *regcache, int regnum, T val,
                   void (*write)(struct regcache *, int, const unsigned char *)) {
  // The mirror of read_integer: VAL is laid out in the register's own width and byte order before
  // the write. For a 2-byte little-endian register, 0x1234 becomes the bytes 34 12.
  unsigned char buf[MAX_REGISTER_SIZE];
  int size = regcache->descr->sizeof_register[regnum];
  int byte_order = kvtarch_byte_order(get_regcache_arch(regcache));
  if constexpr (std::is_signed_v<T>)
    store_signed_integer(buf, size, byte_order, val);
  else
    store_unsigned_integer(buf, size, byte_order, val);
  write(regcache, regnum, buf);
}

} // namespace

// Both range macros expect variables named regcache and regnum where they are used. The check has
// to come before read_integer, write_integer or regcache_xfer_part, which index sizeof_register
// with the number unchecked.
#define REGCACHE_RAW_RANGE(function)                                           \
  REGCACHE_ASSERT(function, regnum >= 0 && regnum < regcache->descr->nr_raw_registers)
#define REGCACHE_COOKED_RANGE(function)                                        \
  REGCACHE_ASSERT(function, regnum >= 0 && regnum < regcache->descr->nr_cooked_registers)

// The integer accessors of one kind of register (raw or cooked), each
// checking the register number against that kind's range.
#define REGCACHE_INTEGER_ACCESSORS(kind, RANGE)                                                    \
  void regcache_##kind##_read_signed(regcache *regcache, int regnum, LONGEST *val) {               \
    RANGE("regcache_" #kind "_read_signed");                                                       \
    read_integer(regcache, regnum, val, regcache_##kind##_read);                                   \
  }                                                                                                \
  void regcache_##kind##_read_unsigned(regcache *regcache, int regnum, ULONGEST *val) {            \
    RANGE("regcache_" #kind "_read_unsigned");                                                     \
    read_integer(regcache, regnum, val, regcache_##kind##_read);                                   \
  }                                                                                                \
  void regcache_##kind##_write_signed(regcache *regcache, int regnum, LONGEST val) {               \
    RANGE("regcache_" #kind "_write_signed");                                                      \
    write_integer(regcache, regnum, val, regcache_##kind##_write);                                 \
  }                                                                                                \
  void regcache_##kind##_write_unsigned(regcache *regcache, int regnum, ULONGEST val) {            \
    RANGE("regcache_" #kind "_write_unsigned");                                                    \
    write_integer(regcache, regnum, val, regcache_##kind##_write);                                 \
  }

// Expands to four raw accessors, followed by four cooked ones. The function names are pasted
// together from the kind, so searching for regcache_raw_read_signed as a whole word will not find
// its definition.
REGCACHE_INTEGER_ACCESSORS(raw, REGCACHE_RAW_RANGE)
REGCACHE_INTEGER_ACCESSORS(cooked, REGCACHE_COOKED_RANGE)

#undef REGCACHE_INTEGER_ACCESSORS

// ---- Parts ----

namespace {

// Function types matching the raw and cooked accessors, so that regcache_xfer_part serves both
// kinds.
typedef void(regcache_read_ftype)(regcache *regcache, int regnum, unsigned char *buf);
typedef void(regcache_write_ftype)(regcache *regcache, int regnum, const unsigned char *buf);

// Transfers LEN bytes at OFFSET, reading into IN or writing from OUT; the accessors below pass
// null for the other. Registers are only ever read and written whole, so a partial write is a
// read, a change and a write back. Writing 2 bytes at offset 2 of an 8-byte register reads all 8,
// replaces bytes 2 and 3, and writes 8.
void regcache_xfer_part(regcache *regcache, int regnum, int offset, int len, void *in,
                        const void *out, regcache_read_ftype *read, regcache_write_ftype *write) {
  regcache_descr *descr = regcache->descr;
  REGCACHE_ASSERT("regcache_xfer_part", offset >= 0 && offset <= descr->sizeof_register[regnum]);
  REGCACHE_ASSERT("regcache_xfer_part",
                  len >= 0 && offset + len <= descr->sizeof_register[regnum]);
  // Nothing was asked for at the very start of the register, so neither the cache nor the target
  // is bothered.
  if (offset + len == 0)
    return;
  unsigned char reg[MAX_REGISTER_SIZE];
  // A write of the whole register need not read it first.
  if (in != nullptr || offset > 0 || offset + len < descr->sizeof_register[regnum])
    read(regcache, regnum, reg);
  if (in != nullptr)
    memcpy(in, reg + offset, len);
  if (out != nullptr) {
    memcpy(reg + offset, out, len);
    write(regcache, regnum, reg);
  }
}

} // namespace

// The part accessors of one kind of register (raw or cooked).
#define REGCACHE_PART_ACCESSORS(kind, RANGE)                                                       \
  void regcache_##kind##_read_part(regcache *regcache, int regnum, int offset, int len,            \
                                   unsigned char *buf) {                                           \
    RANGE("regcache_" #kind "_read_part");                                                         \
    regcache_xfer_part(regcache, regnum, offset, len, buf, nullptr, regcache_##kind##_read,        \
                       regcache_##kind##_write);                                                   \
  }                                                                                                \
  void regcache_##kind##_write_part(regcache *regcache, int regnum, int offset, int len,           \
                                    const unsigned char *buf) {                                    \
    RANGE("regcache_" #kind "_write_part");                                                        \
    regcache_xfer_part(regcache, regnum, offset, len, nullptr, buf, regcache_##kind##_read,        \
                       regcache_##kind##_write);                                                   \
  }

// Expands to regcache_raw_read_part and regcache_raw_write_part, then the cooked pair. Offsets
// count bytes as they lie in the buffer, so which end of the value offset 0 means depends on the
// architecture's byte order.
REGCACHE_PART_ACCESSORS(raw, REGCACHE_RAW_RANGE)
REGCACHE_PART_ACCESSORS(cooked, REGCACHE_COOKED_RANGE)

#undef REGCACHE_PART_ACCESSORS

// ---- Copies ----

void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read,
                   void *cooked_read_context) {
  // Fills the copy DST by asking COOKED_READ for each register of the save group, pseudo registers
  // included. A result of 0 leaves the register unheld, and 2 reports a raw register as
  // unavailable. The source is known only through the callback, so it need not be a register
  // cache.
  kvtarch *arch = dst->descr->kvtarch;
  REGCACHE_ASSERT("regcache_save", dst->readonly_p);
  // Earlier contents are dropped first, so registers outside the save group, or ones the reader
  // has nothing for, end up as zeros with flag 0 instead of keeping old values.
  memset(dst->register_bytes, 0, dst->descr->cooked_bytes);
  memset(dst->valid_flags, 0, dst->descr->cooked_valid_bytes);
  unsigned char buf[MAX_REGISTER_SIZE];
  for (int regnum = 0; regnum < dst->descr->nr_cooked_registers; regnum++) {
    if (!kvtarch_register_reggroup_p(arch, regnum, save_reggroup))
      continue;
    int got = cooked_read(cooked_read_context, regnum, buf);
    if (got == 2 && regnum < dst->descr->nr_raw_registers) {
      // Unavailable, as a raw register supplied without a value.
      memset(register_buffer(dst, regnum), 0, dst->descr->sizeof_register[regnum]);
      dst->valid_flags[regnum] = 2;
    } else if (got) {
      memcpy(register_buffer(dst, regnum), buf, dst->descr->sizeof_register[regnum]);
      dst->valid_flags[regnum] = 1;
    }
  }
}

void regcache_restore(regcache *dst, regcache_cooked_read_ftype *cooked_read,
                      void *cooked_read_context) {
  // Writes the registers of the restore group into a live cache in ascending number order, raw
  // ones before pseudo ones. Each goes through regcache_cooked_write and so reaches the target,
  // and registers the reader returns 0 for keep their present value.
  kvtarch *arch = dst->descr->kvtarch;
  REGCACHE_ASSERT("regcache_restore", !dst->readonly_p);
  unsigned char buf[MAX_REGISTER_SIZE];
  for (int regnum = 0; regnum < dst->descr->nr_cooked_registers; regnum++)
    if (kvtarch_register_reggroup_p(arch, regnum, restore_reggroup) &&
        cooked_read(cooked_read_context, regnum, buf))
      regcache_cooked_write(dst, regnum, buf);
}

namespace {

// The reader regcache_cpy hands to both regcache_save and regcache_restore, with the source cache
// as its context. A live source always answers, fetching from the target where needed.
int do_cooked_read(void *src, int regnum, unsigned char *buf) {
  regcache *cache = static_cast<regcache *>(src);
  // A copy has nothing to say about a register it never held.
  if (cache->readonly_p && !cache->valid_flags[regnum])
    return 0;
  regcache_cooked_read(cache, regnum, buf);
  return 1;
}

} // namespace

void regcache_cpy(regcache *dst, regcache *src) {
  REGCACHE_ASSERT("regcache_cpy", src != NULL && dst != NULL);
  REGCACHE_ASSERT("regcache_cpy", src->descr->kvtarch == dst->descr->kvtarch);
  REGCACHE_ASSERT("regcache_cpy", src != dst);
  // Two live caches are refused, so a live source implies a read-only destination, as
  // regcache_save demands. The three branches are live to copy, copy to live, and copy to copy.
  REGCACHE_ASSERT("regcache_cpy", src->readonly_p || dst->readonly_p);
  if (!src->readonly_p)
    regcache_save(dst, do_cooked_read, src);
  else if (!dst->readonly_p)
    regcache_restore(dst, do_cooked_read, src);
  else
    regcache_cpy_no_passthrough(dst, src);
}

// Restores a saved copy even if the thread's architecture has changed since. With the same
// architecture it is a plain regcache_cpy; otherwise raw registers are paired by name, because
// their numbers need not agree between the two.
void regcache_restore_from(regcache *dst, regcache *src) {
  if (src->descr->kvtarch == dst->descr->kvtarch) {
    regcache_cpy(dst, src);
    return;
  }
  REGCACHE_ASSERT("regcache_restore_from", src->readonly_p && !dst->readonly_p);
  kvtarch *src_arch = src->descr->kvtarch, *dst_arch = dst->descr->kvtarch;
  for (int d = 0; d < dst->descr->nr_raw_registers; d++) {
    const char *name = kvtarch_register_name(dst_arch, d);
    // Registers without a name cannot be paired, and two empty names would otherwise count as a
    // match.
    if (name == nullptr || *name == '\0')
      continue;
    for (int s = 0; s < src->descr->nr_raw_registers; s++) {
      const char *src_name = kvtarch_register_name(src_arch, s);
      if (src_name == nullptr || strcmp(name, src_name) != 0)
        continue;
      // The width must agree too: a saved 4-byte register is written to a 4-byte one of the same
      // name, while an 8-byte namesake is left alone, as the bytes alone do not say how to widen
      // them.
      if (src->valid_flags[s] && src->descr->sizeof_register[s] == dst->descr->sizeof_register[d])
        regcache_raw_write(dst, d, register_buffer(src, s));
      // The first register of that name settles the matter, whether or not it could be written;
      // later namesakes are not tried.
      break;
    }
  }
}

// Copies bytes and flags as they stand, never asking the target. From a live source, registers not
// yet fetched arrive with flag 0, and flag 2 is kept. The architectures must match because the
// blocks are copied by size alone.
void regcache_cpy_no_passthrough(regcache *dst, regcache *src) {
  REGCACHE_ASSERT("regcache_cpy_no_passthrough", src != NULL && dst != NULL);
  REGCACHE_ASSERT("regcache_cpy_no_passthrough", src->descr->kvtarch == dst->descr->kvtarch);
  REGCACHE_ASSERT("regcache_cpy_no_passthrough", dst->readonly_p);
  memcpy(dst->register_bytes, src->register_bytes, dst->descr->raw_bytes);
  memcpy(dst->valid_flags, src->valid_flags, dst->descr->raw_valid_bytes);
}

// The duplicate is read-only and belongs to the caller, who may hand it to
// make_cleanup_regcache_xfree. Duplicating a live cache fetches whatever the save group still
// lacks, so it can fail where regcache_dup_no_passthrough would not ask the target at all.
regcache *regcache_dup(regcache *src) {
  regcache *newbuf = regcache_xmalloc(src->descr->kvtarch, get_regcache_aspace(src));
  regcache_cpy(newbuf, src);
  return newbuf;
}

regcache *regcache_dup_no_passthrough(regcache *src) {
  regcache *newbuf = regcache_xmalloc(src->descr->kvtarch, get_regcache_aspace(src));
  regcache_cpy_no_passthrough(newbuf, src);
  return newbuf;
}

// ---- Program counter ----

CORE_ADDR regcache_read_pc(regcache *regcache) {
  kvtarch *arch = get_regcache_arch(regcache);
  // The architecture's own method comes first, for machines whose program counter is not simply
  // one register. The plain register is the fallback, and having neither is an internal error.
  if (kvtarch_read_pc_p(arch))
    return kvtarch_read_pc(arch, regcache);
  if (kvtarch_pc_regnum(arch) >= 0) {
    ULONGEST raw_val;
    regcache_cooked_read_unsigned(regcache, kvtarch_pc_regnum(arch), &raw_val);
    // Strips the bits the architecture does not count as part of an address. regcache_write_pc
    // does no such masking and stores the value it is given.
    return kvtarch_addr_bits_remove(arch, raw_val);
  }
  internal_error(__FILE__, __LINE__, _("regcache_read_pc: Unable to find PC"));
}

void regcache_write_pc(regcache *regcache, CORE_ADDR pc) {
  kvtarch *arch = get_regcache_arch(regcache);
  if (kvtarch_write_pc_p(arch))
    kvtarch_write_pc(arch, regcache, pc);
  else if (kvtarch_pc_regnum(arch) >= 0)
    regcache_cooked_write_unsigned(regcache, kvtarch_pc_regnum(arch), pc);
  else
    internal_error(__FILE__, __LINE__, _("regcache_write_pc: Unable to update PC"));
  // Frames are worked out from the program counter, so they are discarded whichever way it was
  // written.
  reinit_frame_cache();
}

// ---- Invalidation ----

void registers_changed_ptid(ptid_t ptid) {
  // LINK points at the pointer that leads to the current cache, so unlinking the head needs no
  // special case. After a removal it stays put, since it already leads to the next cache.
  regcache **link = &current_regcache;
  while (*link != nullptr) {
    regcache *cache = *link;
    if (ptid_match(cache->ptid, ptid)) {
      *link = cache->next;
      // While given-up frames may still hold pointers to it, the cache is only parked. Otherwise
      // it becomes the spare, or is freed if there is one already. In each case it is off the
      // list, so the next request starts with nothing valid.
      if (frames_retired_p())
        dropped_regcaches.push_back(cache);
      else if (spare_regcache == nullptr)
        spare_regcache = cache;
      else
        regcache_xfree(cache);
    } else
      link = &cache->next;
  }
  // Cleared whichever threads were asked for, so the architecture is looked up afresh next time.
  current_thread_ptid = null_ptid;
  current_thread_arch = nullptr;
  reinit_frame_cache();
}

void registers_changed(void) { registers_changed_ptid(minus_one_ptid); }

// Frees the parked caches numbered above MADE_AFTER and keeps the rest. With parked numbers 3, 7
// and 5 and a limit of 4, number 3 stays while 7 and 5 are freed; a limit of 0 frees them all.
void free_dropped_regcaches(unsigned long made_after) {
  std::vector<regcache *> caches;
  auto kept = std::stable_partition(dropped_regcaches.begin(), dropped_regcaches.end(),
                                    [&](regcache *cache) { return cache->made <= made_after; });
  // The doomed caches are moved to a local list and erased from the shared one before any is
  // freed, so dropped_regcaches never holds a dangling pointer.
  caches.assign(kept, dropped_regcaches.end());
  dropped_regcaches.erase(kept, dropped_regcaches.end());
  for (regcache *cache : caches)
    regcache_xfree(cache);
}

unsigned long regcache_made_count(void) { return regcaches_made; }

// The number changes when a spare is taken again, so it identifies one use of the block, not its
// address.
unsigned long regcache_made_number(const regcache *cache) { return cache->made; }

// ---- Register tables ----

namespace {

// Chooses the last column of the table. With regcache_dump_none the rows end after the type.
enum regcache_dump_what { regcache_dump_none, regcache_dump_raw, regcache_dump_cooked,
                          regcache_dump_groups };

// Prints the most significant byte first whatever the byte order, so the digits read as a number:
// the little-endian bytes 34 12 come out as 1234.
void dump_endian_bytes(ui_file *file, int byte_order, const unsigned char *buf, long len) {
  switch (byte_order) {
  case OXL_ENDIAN_BIG:
    for (long i = 0; i < len; i++)
      fprintf_unfiltered(file, "%02x", buf[i]);
    break;
  case OXL_ENDIAN_LITTLE:
    for (long i = len - 1; i >= 0; i--)
      fprintf_unfiltered(file, "%02x", buf[i]);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("Bad switch"));
  }
}

void regcache_dump(regcache *regcache, ui_file *file, enum regcache_dump_what what_to_dump) {
  // An empty cleanup serves as a mark: the do_cleanups at the end releases every footnote string
  // made since.
  cleanup *cleanups = make_cleanup(null_cleanup, nullptr);
  kvtarch *arch = regcache->descr->kvtarch;
  // Footnotes are numbered in the order they first turn up, and later rows reuse the number. Zero
  // in either variable below means that its footnote was not needed.
  int footnote_nr = 0;
  int footnote_register_offset = 0;
  int footnote_register_type_name_null = 0;
  long register_offset = 0;
  unsigned char buf[MAX_REGISTER_SIZE];

  REGCACHE_ASSERT("regcache_dump", regcache->descr->nr_cooked_registers ==
                                       (kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch)));

  // Row -1 is the heading. Each column handles it next to its values, which keeps the heading and
  // field widths together.
  for (int regnum = -1; regnum < regcache->descr->nr_cooked_registers; regnum++) {
    // The raw and cooked columns read the register their own way.
    auto print_value = [&](void (*read)(struct regcache *, int, unsigned char *)) {
      read(regcache, regnum, buf);
      fprintf_unfiltered(file, "0x");
      dump_endian_bytes(file, kvtarch_byte_order(arch), buf,
                        regcache->descr->sizeof_register[regnum]);
    };
    if (regnum < 0)
      fprintf_unfiltered(file, " %-10s", "Name");
    else {
      const char *p = kvtarch_register_name(arch, regnum);
      if (p == nullptr)
        p = "";
      else if (p[0] == '\0')
        p = "''";
      fprintf_unfiltered(file, " %-10s", p);
    }

    if (regnum < 0)
      fprintf_unfiltered(file, " %4s", "Nr");
    else
      fprintf_unfiltered(file, " %4d", regnum);

    if (regnum < 0)
      fprintf_unfiltered(file, " %4s", "Rel");
    else if (regnum < kvtarch_num_regs(arch))
      fprintf_unfiltered(file, " %4d", regnum);
    else
      fprintf_unfiltered(file, " %4d", regnum - kvtarch_num_regs(arch));

    if (regnum < 0)
      fprintf_unfiltered(file, " %6s  ", "Offset");
    else {
      long offset = regcache->descr->offset_of_register[regnum];
      fprintf_unfiltered(file, " %6ld", offset);
      // register_offset holds the end of the previous register, 8 after one of size 4 at offset 4.
      // Any gap or overlap gets the mark; init_regcache_descr packs registers end to end, so its
      // layouts show none.
      if (register_offset != offset) {
        if (!footnote_register_offset)
          footnote_register_offset = ++footnote_nr;
        fprintf_unfiltered(file, "*%d", footnote_register_offset);
      } else
        fprintf_unfiltered(file, "  ");
      register_offset = offset + regcache->descr->sizeof_register[regnum];
    }

    if (regnum < 0)
      fprintf_unfiltered(file, " %5s ", "Size");
    else
      fprintf_unfiltered(file, " %5ld", regcache->descr->sizeof_register[regnum]);

    {
      const char *t;
      if (regnum < 0)
        t = "Type";
      else {
        static const char blt[] = "builtin_type";
        t = TYPE_NAME(register_type(arch, regnum));
        if (t == nullptr) {
          if (!footnote_register_type_name_null)
            footnote_register_type_name_null = ++footnote_nr;
          char *n = xstrprintf("*%d", footnote_register_type_name_null);
          // T points into this string until the row is printed, so it is released at the end of
          // the table rather than here.
          make_cleanup(xfree, n);
          t = n;
        }
        // Shortens the built-in names to fit the column: "builtin_type_int32" is shown as
        // "_int32".
        if (strncmp(t, blt, strlen(blt)) == 0)
          t += strlen(blt);
      }
      fprintf_unfiltered(file, " %-15s", t);
    }

    fprintf_unfiltered(file, " ");

    // Raw values are shown only as far as they are cached; an unfetched register prints
    // "<invalid>" instead of being read. Pseudo registers must be sorted out first, since
    // regcache_valid_p asserts a raw number for a live cache.
    if (what_to_dump == regcache_dump_raw) {
      if (regnum < 0)
        fprintf_unfiltered(file, "Raw value");
      else if (regnum >= regcache->descr->nr_raw_registers)
        fprintf_unfiltered(file, "<cooked>");
      else if (!regcache_valid_p(regcache, regnum))
        fprintf_unfiltered(file, "<invalid>");
      else {
        print_value(regcache_raw_read);
      }
    }

    // Unlike the raw column, this one reads every register, so printing it may fetch from the
    // target and fill the cache.
    if (what_to_dump == regcache_dump_cooked) {
      if (regnum < 0)
        fprintf_unfiltered(file, "Cooked value");
      else {
        print_value(regcache_cooked_read);
      }
    }

    if (what_to_dump == regcache_dump_groups) {
      if (regnum < 0)
        fprintf_unfiltered(file, "Groups");
      else {
        const char *sep = "";
        // A null group starts the walk and a null result ends it. A register can be in several
        // groups, hence the separator that is empty only before the first.
        for (reggroup *group = reggroup_next(arch, nullptr); group != nullptr;
             group = reggroup_next(arch, group))
          if (kvtarch_register_reggroup_p(arch, regnum, group)) {
            fprintf_unfiltered(file, "%s%s", sep, reggroup_name(group));
            sep = ",";
          }
      }
    }

    fprintf_unfiltered(file, "\n");
  }

  if (footnote_register_offset)
    fprintf_unfiltered(file, "*%d: Inconsistent register offsets.\n", footnote_register_offset);
  if (footnote_register_type_name_null)
    fprintf_unfiltered(file, "*%d: Register type's name NULL.\n",
                       footnote_register_type_name_null);
  do_cleanups(cleanups);
}

// Carries the arguments of regcache_dump through the single void pointer of
// print_to_stdout_or_file. The lambda used there captures nothing, so that it can convert to a
// plain function pointer.
struct regcache_dump_request {
  regcache *cache;
  enum regcache_dump_what what;
};

void regcache_print(const char *command, char *args, enum regcache_dump_what what_to_dump) {
  // Without a thread there is no cache to show.
  if (!target_has_registers_1())
    error(_("No registers."));
  regcache_dump_request request = {get_current_regcache(), what_to_dump};
  print_to_stdout_or_file(
      args, command,
      [](void *data, ui_file *file) {
        regcache_dump_request *r = static_cast<regcache_dump_request *>(data);
        regcache_dump(r->cache, file, r->what);
      },
      &request);
}

void maintenance_print_registers(char *args, int) {
  regcache_print("maintenance print registers", args, regcache_dump_none);
}

void maintenance_print_raw_registers(char *args, int) {
  regcache_print("maintenance print raw-registers", args, regcache_dump_raw);
}

void maintenance_print_cooked_registers(char *args, int) {
  regcache_print("maintenance print cooked-registers", args, regcache_dump_cooked);
}

void maintenance_print_register_groups(char *args, int) {
  regcache_print("maintenance print register-groups", args, regcache_dump_groups);
}

// Drops every thread's cache, not just the current one's. Values are fetched again when next asked
// for, and the message appears only for a command typed by the user.
void reg_flush_command(char *, int from_tty) {
  registers_changed();
  if (from_tty)
    printf_filtered(_("Register cache flushed.\n"));
}

void regcache_observer_target_changed(target_ops *) { registers_changed(); }

// Renames the caches in place, so values already fetched survive the change of ptid. The loop does
// not stop at the first match, because a thread may have a cache for each architecture.
void regcache_thread_ptid_changed(ptid_t old_ptid, ptid_t new_ptid) {
  for (regcache *cache = current_regcache; cache != nullptr; cache = cache->next)
    if (ptid_equal(cache->ptid, old_ptid))
      cache->ptid = new_ptid;
}

} // namespace

void _initialize_regcache(void) {
  // Post-init registration puts off building a layout until the architecture is complete, as
  // init_regcache_descr needs its final register counts and types.
  regcache_descr_handle = kvtarch_data_register_post_init(init_regcache_descr);
  observer_attach_target_changed(regcache_observer_target_changed);
  observer_attach_thread_ptid_changed(regcache_thread_ptid_changed);

  add_com("flushregs", class_maintenance, reg_flush_command,
          _("Force kvt to flush its register cache (maintainer command)"));
  // The texts are only marked for translation with N_ in this static table; the translation itself
  // happens in the loop below, when each command is added.
  static const struct {
    const char *name;
    cmd_cfunc_ftype *func;
    const char *doc;
  } dumps[] = {
      {"registers", maintenance_print_registers,
       N_("Print the internal register configuration.\nTakes an optional file parameter.")},
      {"raw-registers", maintenance_print_raw_registers,
       N_("Print the internal register configuration including raw values.\n"
          "Takes an optional file parameter.")},
      {"cooked-registers", maintenance_print_cooked_registers,
       N_("Print the internal register configuration including cooked values.\n"
          "Takes an optional file parameter.")},
      {"register-groups", maintenance_print_register_groups,
       N_("Print the internal register configuration including each register's group.\n"
          "Takes an optional file parameter.")},
  };
  for (const auto &d : dumps)
    add_cmd(d.name, class_maintenance, d.func, _(d.doc), &maintenanceprintlist);
}
