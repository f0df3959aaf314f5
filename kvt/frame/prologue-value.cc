// Prologue values and the stack-area model of prologue analysers.
#include "kvt/frame/prologue-value.h"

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

// Tracks register and stack contents symbolically: a value is unknown, a constant, or a register
// plus a constant, and arithmetic whose result fits none of these forms gives unknown. A stack
// area records such values by their offset from one base register, in a circular list that a store
// edits and a fetch searches. Both rely on the items staying in address order and never
// overlapping. An area must be made before use and freed once, directly or through its cleanup.
pv_t pv_unknown(void) { return pv_t{pv_kind_unknown, 0, 0}; }

pv_t pv_constant(CORE_ADDR k) { return pv_t{pv_kind_constant, -1, k & 0xffffffffu}; }

pv_t pv_register(int reg, CORE_ADDR k) { return pv_t{pv_kind_register, reg, k & 0xffffffffu}; }

// Addresses are 32 bits wide: arithmetic wraps there.
static CORE_ADDR wrap(CORE_ADDR k) { return k & 0xffffffffu; }

// A lone constant always comes second.
static void constant_last(pv_t *a, pv_t *b) {
  if (a->kind == pv_kind_constant && b->kind != pv_kind_constant) {
    pv_t temp = *a;
    *a = *b;
    *b = temp;
  }
}

// Constants are folded into the register's offset, so 8 plus (r + 0xfffffffc) gives r + 4. The sum
// of two registers has no representable form and is unknown.
pv_t pv_add(pv_t a, pv_t b) {
  constant_last(&a, &b);
  if (a.kind == pv_kind_register && b.kind == pv_kind_constant)
    return pv_register(a.reg, wrap(a.k + b.k));
  if (a.kind == pv_kind_constant && b.kind == pv_kind_constant)
    return pv_constant(wrap(a.k + b.k));
  return pv_unknown();
}

pv_t pv_add_constant(pv_t v, CORE_ADDR k) { return pv_add(v, pv_constant(k)); }

// Operand order matters here, so the constant is not moved last. Two offsets from the same
// register cancel it: (r - 8) - (r - 24) is the constant 16. A constant minus a register is
// unknown.
pv_t pv_subtract(pv_t a, pv_t b) {
  if (a.kind == pv_kind_constant && b.kind == pv_kind_constant)
    return pv_constant(wrap(a.k - b.k));
  if (a.kind == pv_kind_register && b.kind == pv_kind_constant)
    return pv_register(a.reg, wrap(a.k - b.k));
  if (a.kind == pv_kind_register && b.kind == pv_kind_register && a.reg == b.reg)
    return pv_constant(wrap(a.k - b.k));
  return pv_unknown();
}

pv_t pv_logical_and(pv_t a, pv_t b) {
  constant_last(&a, &b);
  if (a.kind == pv_kind_constant && b.kind == pv_kind_constant)
    return pv_constant(a.k & b.k);
  // Zero clears every bit, so the result is known even when the other operand is not.
  if (b.kind == pv_kind_constant && b.k == 0)
    return pv_constant(0);
  if (b.kind == pv_kind_constant && b.k == 0xffffffffu)
    return a;
  // A value masked with itself is unchanged. Any other mask on a register, such as 0xfffffff0,
  // gives unknown because the register's actual bits are not known.
  if (a.kind == pv_kind_register && b.kind == pv_kind_register && a.reg == b.reg && a.k == b.k)
    return a;
  return pv_unknown();
}

int pv_is_constant(pv_t a) { return a.kind == pv_kind_constant; }

int pv_is_register(pv_t a, int r) { return a.kind == pv_kind_register && a.reg == r; }

int pv_is_register_k(pv_t a, int r, CORE_ADDR k) {
  return a.kind == pv_kind_register && a.reg == r && a.k == wrap(k);
}

int pv_is_identical(pv_t a, pv_t b) {
  if (a.kind != b.kind)
    return 0;
  switch (a.kind) {
  // Two unknowns compare as identical in form; this does not show that they hold the same number
  // at run time.
  case pv_kind_unknown:
    return 1;
  case pv_kind_constant:
    return a.k == b.k;
  case pv_kind_register:
    return a.reg == b.reg && a.k == b.k;
  default:
    internal_error(__FILE__, __LINE__, "%s: %s", "pv_is_identical",
                   _("unexpected prologue value kind"));
  }
}

// Returns 1 for exactly one element, with its index in *i; 2 for an access wholly outside the
// array; 0 when neither can be shown. *i is written only for 1. With four 4-byte elements and size
// 4, offset 8 gives index 2, offset 0xfffffffc (-4) gives 2, and offset 0xfffffffe gives 0, since
// its last two bytes reach into the array.
int pv_is_array_ref(pv_t addr, CORE_ADDR size, pv_t array_addr, CORE_ADDR array_len,
                    CORE_ADDR elt_size, int *i) {
  pv_t offset = pv_subtract(addr, array_addr);
  if (offset.kind != pv_kind_constant)
    return 0;
  // Wholly before the array (the offset wrapped) or after its end.
  if (offset.k <= wrap(-size) && offset.k >= array_len * elt_size)
    return 2;
  if (elt_size != 0 && offset.k % elt_size == 0 && size == elt_size) {
    *i = static_cast<int>(offset.k / elt_size);
    return 1;
  }
  return 0;
}

// ---- Stack areas ----

struct pv_area_item {
  pv_area_item *prev, *next;
  CORE_ADDR offset;
  CORE_ADDR size;
  pv_t value;
};

struct pv_area {
  int base_reg;
  CORE_ADDR addr_mask;
  // Null when the area is empty, otherwise some item of the ring; searches move it, so it is not
  // necessarily the lowest offset.
  pv_area_item *entry;
};

pv_area *make_pv_area(int base_reg, int addr_bit) {
  pv_area *a = static_cast<pv_area *>(xmalloc(sizeof(pv_area)));
  a->base_reg = base_reg;
  a->entry = nullptr;
  // Twice (2^(bits-1) - 1) plus 1: all ones without a shift by the width.
  a->addr_mask = ((((CORE_ADDR)1 << (addr_bit - 1)) - 1) << 1) | 1;
  return a;
}

static void clear_entries(pv_area *area) {
  pv_area_item *e = area->entry;
  if (e != nullptr) {
    do {
      pv_area_item *next = e->next;
      xfree(e);
      e = next;
    } while (e != area->entry);
    area->entry = nullptr;
  }
}

void free_pv_area(pv_area *area) {
  clear_entries(area);
  xfree(area);
}

static void do_free_pv_area_cleanup(void *arg) { free_pv_area(static_cast<pv_area *>(arg)); }

// The cleanup takes over freeing the area, so a caller that leaves it in force must not call
// free_pv_area as well.
cleanup *make_cleanup_free_pv_area(pv_area *area) {
  return make_cleanup(do_free_pv_area_cleanup, area);
}

int pv_area_store_would_trash(pv_area *area, pv_t addr) {
  // The area's own address is unknown: a store to a constant address, or
  // relative to another register, may land anywhere in it.
  return addr.kind == pv_kind_unknown || addr.kind == pv_kind_constant ||
         (addr.kind == pv_kind_register && addr.reg != area->base_reg);
}

// The item at OFFSET, else the first after it, going round the ring.
static pv_area_item *find_entry(pv_area *area, CORE_ADDR offset) {
  pv_area_item *e = area->entry;
  if (e == nullptr)
    return nullptr;
  CORE_ADDR mask = area->addr_mask;
  // Distances are measured upward from the offset, modulo the address size. With items at 8 and 12
  // and offset 10, item 12 is at distance 2 while item 8 wraps to a huge one, so 12 is chosen. A
  // lone item equals its own neighbour and ends both loops.
  while (((e->next->offset - offset) & mask) < ((e->offset - offset) & mask))
    e = e->next;
  while (((e->prev->offset - offset) & mask) < ((e->offset - offset) & mask))
    e = e->prev;
  area->entry = e;
  return e;
}

static int overlaps(pv_area *area, pv_area_item *entry, CORE_ADDR offset, CORE_ADDR size) {
  // Either range may start inside the other, so both distances are tested. An item at 8 of size 4
  // and a range at 10 overlap by the second test: 10 - 8 is 2, less than 4.
  return ((entry->offset - offset) & area->addr_mask) < size ||
         ((offset - entry->offset) & area->addr_mask) < entry->size;
}

void pv_area_store(pv_area *area, pv_t addr, CORE_ADDR size, pv_t value) {
  if (pv_area_store_would_trash(area, addr)) {
    // The store could have hit any item, so none can be believed afterwards, and the stored value
    // is not recorded either.
    clear_entries(area);
    return;
  }
  CORE_ADDR offset = addr.k;
  pv_area_item *e = find_entry(area, offset);
  // The item found is the first at or after the offset; one that starts
  // before it may reach into the stored range as well.
  while (e != nullptr && e->prev != e && overlaps(area, e->prev, offset, size)) {
    pv_area_item *gone = e->prev;
    gone->prev->next = e;
    e->prev = gone->prev;
    xfree(gone);
  }
  while (e != nullptr && overlaps(area, e, offset, size)) {
    // Null marks the last item, whose next pointer leads back to the memory about to be freed.
    pv_area_item *next = e->next == e ? nullptr : e->next;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    xfree(e);
    e = next;
  }
  // The old entry may have been freed, so this must be set before the early return for unknown
  // values.
  area->entry = e;
  // An absent item means unknown.
  if (value.kind == pv_kind_unknown)
    return;
  pv_area_item *n = static_cast<pv_area_item *>(xmalloc(sizeof(pv_area_item)));
  n->offset = offset;
  n->size = size;
  n->value = value;
  if (e != nullptr) {
    n->prev = e->prev;
    n->next = e;
    e->prev->next = n;
    e->prev = n;
  } else {
    n->prev = n->next = n;
    area->entry = n;
  }
}

pv_t pv_area_fetch(pv_area *area, pv_t addr, CORE_ADDR size) {
  if (area->entry == nullptr || pv_area_store_would_trash(area, addr))
    return pv_unknown();
  CORE_ADDR offset = addr.k;
  pv_area_item *e = find_entry(area, offset);
  // Only an exact match of offset and size is answered; reading 2 bytes of a 4-byte item gives
  // unknown.
  if (e->offset == offset && e->size == size)
    return e->value;
  return pv_unknown();
}

int pv_area_find_reg(pv_area *area, kvtarch *arch, int reg, CORE_ADDR *offset_p) {
  pv_area_item *e = area->entry;
  if (e == nullptr)
    return 0;
  do {
    // Requires the register's value with nothing added, stored at the register's full size, so a
    // partial or adjusted save does not count. The first match from the current entry wins.
    if (e->value.kind == pv_kind_register && e->value.reg == reg && e->value.k == 0 &&
        e->size == static_cast<CORE_ADDR>(register_size(arch, reg))) {
      if (offset_p != nullptr)
        *offset_p = e->offset;
      return 1;
    }
    e = e->next;
  } while (e != area->entry);
  return 0;
}

void pv_area_scan(pv_area *area,
                  void (*func)(void *closure, pv_t addr, CORE_ADDR size, pv_t value),
                  void *closure) {
  pv_area_item *e = area->entry;
  if (e == nullptr)
    return;
  pv_t addr;
  addr.kind = pv_kind_register;
  addr.reg = area->base_reg;
  do {
    addr.k = e->offset;
    // The callback must not store into this area: that could free e, which is read again for the
    // next step.
    func(closure, addr, e->size, e->value);
    e = e->next;
  } while (e != area->entry);
}
