// The per-architecture unwinder lists and the value builders of
// prev_register implementations.
#include "kvt/frame/frame-unwind.h"

#include "kvt/frame/dummy-frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "libmerrow/objalloc.h"

// Holds each architecture's ordered list of unwinders, finds the one that accepts a frame, and
// builds the values with which unwinders report a caller's registers. The list starts with the
// dummy and inline unwinders, followed by the prepended and then the appended ones. The value
// builders type their results by the caller's architecture, which can differ from the frame's own.
static struct kvtarch_data *frame_unwind_data;

struct frame_unwind_table_entry {
  const frame_unwind *unwinder;
  frame_unwind_table_entry *next;
};

struct frame_unwind_table {
  frame_unwind_table_entry *list;
  // The link after which prepended unwinders go: after the dummy-frame and
  // inline-frame unwinders.
  frame_unwind_table_entry **osabi_head;
};

static void *pool_zalloc(objalloc *pool, size_t size) {
  void *p = objalloc_alloc(pool, size);
  if (p == nullptr)
    nomem(size);
  memset(p, 0, size);
  return p;
}

// Receives only the pool and no kvtarch, so the first entries cannot come from
// kvtarch_obstack_zalloc as the later ones do.
static void *frame_unwind_init(objalloc *obstack) {
  frame_unwind_table *table =
      static_cast<frame_unwind_table *>(pool_zalloc(obstack, sizeof(frame_unwind_table)));
  // Dummy frames first: a frame the debugger pushed is never analysed as
  // code.  Inline frames second: inlined functions get their frames before
  // the real frame's unwinder is tried.
  table->list = static_cast<frame_unwind_table_entry *>(
      pool_zalloc(obstack, sizeof(frame_unwind_table_entry)));
  table->list->unwinder = &dummy_frame_unwind;
  table->list->next = static_cast<frame_unwind_table_entry *>(
      pool_zalloc(obstack, sizeof(frame_unwind_table_entry)));
  table->list->next->unwinder = &inline_frame_unwind;
  // Points at the link after the inline entry, which stays in place however many unwinders are
  // added.
  table->osabi_head = &table->list->next->next;
  return table;
}

static frame_unwind_table *table_of(kvtarch *arch) {
  return static_cast<frame_unwind_table *>(kvtarch_data(arch, frame_unwind_data));
}

// The newest goes first: prepending A and then B gives dummy, inline, B, A.
void frame_unwind_prepend_unwinder(kvtarch *arch, const frame_unwind *unwinder) {
  frame_unwind_table *table = table_of(arch);
  frame_unwind_table_entry *entry = static_cast<frame_unwind_table_entry *>(
      kvtarch_obstack_zalloc(arch, sizeof(frame_unwind_table_entry)));
  entry->unwinder = unwinder;
  entry->next = *table->osabi_head;
  *table->osabi_head = entry;
}

// Goes to the very end, so unwinders appended earlier are asked earlier, and prepended ones come
// before them all.
void frame_unwind_append_unwinder(kvtarch *arch, const frame_unwind *unwinder) {
  frame_unwind_table *table = table_of(arch);
  frame_unwind_table_entry **ip = &table->list;
  while (*ip != nullptr)
    ip = &(*ip)->next;
  *ip = static_cast<frame_unwind_table_entry *>(
      kvtarch_obstack_zalloc(arch, sizeof(frame_unwind_table_entry)));
  (*ip)->unwinder = unwinder;
}

void frame_unwind_find_by_frame(frame_record *this_frame, void **this_cache) {
  frame_unwind_table *table = table_of(get_frame_arch(this_frame));
  for (frame_unwind_table_entry *entry = table->list; entry != nullptr; entry = entry->next) {
    // Installs the candidate in the frame while its sniffer runs; the cleanup takes it out again.
    cleanup *old = frame_prepare_for_sniffer(this_frame, entry->unwinder);
    if (entry->unwinder->sniffer(entry->unwinder, this_frame, this_cache)) {
      // Dropping the cleanup without running it is what leaves the accepted unwinder installed.
      discard_cleanups(old);
      return;
    }
    do_cleanups(old);
  }
  // Reached only when every unwinder refused, so a list needs a last entry that accepts any frame.
  internal_error(__FILE__, __LINE__, _("frame_unwind_find_by_frame failed"));
}

// Accepts every frame, so an unwinder placed behind one that uses this sniffer is never asked.
int default_frame_sniffer(const frame_unwind *, frame_record *, void **) { return 1; }

value *frame_unwind_got_optimized(frame_record *frame, int regnum) {
  kvtarch *arch = frame_unwind_arch(frame);
  value *reg_val = value_zero(register_type(arch, regnum), not_lval);
  set_value_optimized_out(reg_val, 1);
  return reg_val;
}

// For a caller's register that still sits in a register of this frame: the value names new_regnum
// here and is read when needed. The caller's own register number is not used.
value *frame_unwind_got_register(frame_record *frame, int, int new_regnum) {
  return value_of_register_lazy(frame, new_regnum);
}

// Only the address is recorded now; the save slot is read when the contents are needed, so an
// unreadable slot fails then.
value *frame_unwind_got_memory(frame_record *frame, int regnum, CORE_ADDR addr) {
  kvtarch *arch = frame_unwind_arch(frame);
  value *v = value_at_lazy(register_type(arch, regnum), addr);
  set_value_stack(v, 1);
  return v;
}

// For a value known by rule. It is stored in the architecture's byte order and, being no lvalue,
// cannot be assigned.
value *frame_unwind_got_constant(frame_record *frame, int regnum, ULONGEST val) {
  kvtarch *arch = frame_unwind_arch(frame);
  value *reg_val = value_zero(register_type(arch, regnum), not_lval);
  store_unsigned_integer(value_contents_writeable(reg_val), register_size(arch, regnum),
                         kvtarch_byte_order(arch), val);
  return reg_val;
}

// buf must hold the register's full size, already in target byte order, since the bytes are copied
// unchanged.
value *frame_unwind_got_bytes(frame_record *frame, int regnum, const unsigned char *buf) {
  kvtarch *arch = frame_unwind_arch(frame);
  value *reg_val = value_zero(register_type(arch, regnum), not_lval);
  memcpy(value_contents_raw(reg_val), buf, register_size(arch, regnum));
  return reg_val;
}

// Unlike the constant builder, this converts the address according to the register's type.
value *frame_unwind_got_address(frame_record *frame, int regnum, CORE_ADDR addr) {
  kvtarch *arch = frame_unwind_arch(frame);
  value *reg_val = value_zero(register_type(arch, regnum), not_lval);
  pack_long(value_contents_writeable(reg_val), register_type(arch, regnum), addr);
  return reg_val;
}

void _initialize_frame_unwind(void) {
  frame_unwind_data = kvtarch_data_register_pre_init(frame_unwind_init);
}
