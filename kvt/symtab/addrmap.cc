// Address maps.  The mutable form keeps transitions (the address where the
// mapped object changes) in a splay tree whose nodes come from the map's
// pool and are recycled there; the fixed form is one sorted array.
#include "kvt/symtab/addrmap.h"

#include "kvt/symtab/objfiles.h"
#include "libmerrow/objalloc.h"
#include "libmerrow/splay-tree.h"

// Records which object owns each address range by storing only the addresses where the owner
// changes; an entry holds until the next one, and a null value means nothing is mapped. The public
// functions dispatch through this table to one of two representations. Callers fill a mutable map
// with addrmap_set_empty, turn it into a sorted array with addrmap_create_fixed, and look up or
// relocate only in that fixed map. The mutable find and relocate, and the fixed set_empty and
// create_fixed, end in internal_error. Iteration works on both.
struct addrmap_funcs {
  void (*set_empty)(addrmap *self, CORE_ADDR start, CORE_ADDR end_inclusive, void *obj);
  void *(*find)(addrmap *self, CORE_ADDR addr);
  addrmap *(*create_fixed)(addrmap *self, objalloc *obstack);
  void (*relocate)(addrmap *self, CORE_ADDR offset);
  int (*foreach)(addrmap *self, addrmap_foreach_fn fn, void *data);
};

// Both representations start with this struct, which lets the implementations cast an addrmap
// pointer to their own type. The base member has to stay first in each.
struct addrmap {
  const addrmap_funcs *funcs;
};

// Fills only the parts of the range that are still unmapped, so when ranges overlap the object set
// first keeps its addresses.
void addrmap_set_empty(addrmap *map, CORE_ADDR start, CORE_ADDR end_inclusive, void *obj) {
  map->funcs->set_empty(map, start, end_inclusive, obj);
}
void *addrmap_find(addrmap *map, CORE_ADDR addr) { return map->funcs->find(map, addr); }
addrmap *addrmap_create_fixed(addrmap *original, objalloc *obstack) {
  return original->funcs->create_fixed(original, obstack);
}
void addrmap_relocate(addrmap *map, CORE_ADDR offset) { map->funcs->relocate(map, offset); }
int addrmap_foreach(addrmap *map, addrmap_foreach_fn fn, void *data) {
  return map->funcs->foreach(map, fn, data);
}

// Callers use the result without a null test, so a failed allocation has to end here.
static void *pool_alloc(objalloc *pool, size_t size) {
  void *p = objalloc_alloc(pool, size);
  if (p == nullptr)
    xmalloc_failed(size);
  return p;
}

// ------------------------------------------------------------ fixed maps

namespace {

struct addrmap_transition {
  CORE_ADDR addr;
  void *value;
};

struct addrmap_fixed {
  addrmap base;
  size_t num_transitions;
  // Trailing array: the allocation is sized for num_transitions entries, kept in ascending address
  // order. Entry 0 is created with a null value, so the array is never empty.
  addrmap_transition transitions[1];
};

struct addrmap_mutable {
  addrmap base;
  objalloc *obstack;
  splay_tree tree;
  // Tree nodes given back, used before new pool space.
  struct free_node {
    free_node *next;
  } *free_nodes;
};

void fixed_set_empty(addrmap *, CORE_ADDR, CORE_ADDR, void *) {
  internal_error(__FILE__, __LINE__, "addrmap_fixed_set_empty: fixed addrmaps can't be changed\n");
}

// Binary search for the last transition at or below addr. An addr below every later transition
// ends at entry 0 and yields its null.
void *fixed_find(addrmap *self, CORE_ADDR addr) {
  addrmap_fixed *map = reinterpret_cast<addrmap_fixed *>(self);
  addrmap_transition *bottom = &map->transitions[0];
  addrmap_transition *top = &map->transitions[map->num_transitions - 1];
  while (bottom < top) {
    // Rounds towards top, so mid is always above bottom. With two entries left, rounding down
    // would pick bottom again and the loop would never end. It also means entry 0 is never
    // compared, so a real transition at address 0 wins over the leading null entry.
    addrmap_transition *mid = top - (top - bottom) / 2;
    if (mid->addr == addr) {
      bottom = mid;
      break;
    } else if (mid->addr < addr)
      bottom = mid;
    else
      top = mid - 1;
  }
  return bottom->value;
}

addrmap *fixed_create_fixed(addrmap *, objalloc *) {
  internal_error(__FILE__, __LINE__,
                 _("addrmap_create_fixed is not implemented yet for fixed addrmaps"));
}

// One offset for all entries keeps the spacing and, as long as no address after entry 0 wraps, the
// order fixed_find depends on.
void fixed_relocate(addrmap *self, CORE_ADDR offset) {
  addrmap_fixed *map = reinterpret_cast<addrmap_fixed *>(self);
  for (size_t i = 0; i < map->num_transitions; i++)
    map->transitions[i].addr += offset;
}

// Also reports the leading null entry, which a walk over the mutable map doesn't have. A nonzero
// result from fn stops the walk and is returned.
int fixed_foreach(addrmap *self, addrmap_foreach_fn fn, void *data) {
  addrmap_fixed *map = reinterpret_cast<addrmap_fixed *>(self);
  for (size_t i = 0; i < map->num_transitions; i++) {
    int res = fn(data, map->transitions[i].addr, map->transitions[i].value);
    if (res != 0)
      return res;
  }
  return 0;
}

const addrmap_funcs addrmap_fixed_funcs = {fixed_set_empty, fixed_find, fixed_create_fixed,
                                           fixed_relocate, fixed_foreach};

// ------------------------------------------------------------ mutable maps

// Keys are the addresses themselves: a target address fits a tree key.
CORE_ADDR node_addr(splay_tree_node node) { return static_cast<CORE_ADDR>(node->key); }
void *node_value(splay_tree_node node) { return reinterpret_cast<void *>(node->value); }
void node_set_value(splay_tree_node node, void *value) {
  node->value = reinterpret_cast<splay_tree_value>(value);
}

splay_tree_node splay_find(addrmap_mutable *map, CORE_ADDR addr) {
  return splay_tree_lookup(map->tree, static_cast<splay_tree_key>(addr));
}
splay_tree_node splay_predecessor(addrmap_mutable *map, CORE_ADDR addr) {
  return splay_tree_predecessor(map->tree, static_cast<splay_tree_key>(addr));
}
splay_tree_node splay_successor(addrmap_mutable *map, CORE_ADDR addr) {
  return splay_tree_successor(map->tree, static_cast<splay_tree_key>(addr));
}

// Splits the range around addr without changing what any address maps to: the new node takes the
// value already in force there, or null if no transition lies below.
void force_transition(addrmap_mutable *map, CORE_ADDR addr) {
  if (splay_find(map, addr) != nullptr)
    return;
  splay_tree_node below = splay_predecessor(map, addr);
  void *value = below != nullptr ? node_value(below) : nullptr;
  splay_tree_insert(map->tree, static_cast<splay_tree_key>(addr),
                    reinterpret_cast<splay_tree_value>(value));
}

// Example: with 0x10-0x1f mapped to A, setting 0x18-0x2f to B first adds 0x18 (A) and 0x30 (null).
// The fill turns the null at 0x20 into B, and the cleanup drops 0x18, leaving 0x10 A, 0x20 B, 0x30
// null.
void mutable_set_empty(addrmap *self, CORE_ADDR start, CORE_ADDR end_inclusive, void *obj) {
  addrmap_mutable *map = reinterpret_cast<addrmap_mutable *>(self);
  // Null marks unmapped space, so it can't be stored as an object.
  kvt_assert(obj);
  force_transition(map, start);
  // For a range reaching the highest address, end_inclusive + 1 would wrap to 0 and put a
  // transition at the wrong end. No closing transition is needed there.
  if (end_inclusive != ~CORE_ADDR(0))
    force_transition(map, end_inclusive + 1);

  splay_tree_node n;
  for (n = splay_find(map, start), kvt_assert(n); n != nullptr && node_addr(n) <= end_inclusive;
       n = splay_successor(map, node_addr(n)))
    if (node_value(n) == nullptr)
      node_set_value(n, obj);

  // Drop transitions that no longer change the object.
  n = splay_predecessor(map, start);
  void *prior_value = n != nullptr ? node_value(n) : nullptr;
  // Runs one transition past the range, to end_inclusive + 1, so that a neighbour holding the same
  // object is merged too.
  for (n = splay_find(map, start);
       n != nullptr && (end_inclusive == ~CORE_ADDR(0) || node_addr(n) <= end_inclusive + 1);
       ) {
    // Address and value are read before the removal, because a removed node goes to the free list
    // and its memory is overwritten. The successor is then searched by address, not from the node.
    CORE_ADDR a = node_addr(n);
    void *v = node_value(n);
    if (v == prior_value)
      splay_tree_remove(map->tree, static_cast<splay_tree_key>(a));
    prior_value = v;
    n = splay_successor(map, a);
  }
}

void *mutable_find(addrmap *, CORE_ADDR) {
  internal_error(__FILE__, __LINE__, _("addrmap_find is not implemented yet for mutable addrmaps"));
}

int count_node(splay_tree_node, void *data) {
  (*static_cast<size_t *>(data))++;
  return 0;
}

struct copy_state {
  addrmap_transition *next;
};

int copy_node(splay_tree_node node, void *data) {
  copy_state *st = static_cast<copy_state *>(data);
  st->next->addr = node_addr(node);
  st->next->value = node_value(node);
  st->next++;
  return 0;
}

// Walks the tree twice, first to size the single array and then to fill it. The in-order walk
// delivers the addresses already sorted. Only object pointers are copied, so the result doesn't
// depend on the tree's nodes.
addrmap *mutable_create_fixed(addrmap *self, objalloc *obstack) {
  addrmap_mutable *mut = reinterpret_cast<addrmap_mutable *>(self);
  size_t num_transitions = 0;
  splay_tree_foreach(mut->tree, count_node, &num_transitions);
  // One more for the leading {0, null}; the struct holds one already.
  size_t size = sizeof(addrmap_fixed) + (num_transitions + 1) * sizeof(addrmap_transition);
  addrmap_fixed *fixed = static_cast<addrmap_fixed *>(pool_alloc(obstack, size));
  fixed->base.funcs = &addrmap_fixed_funcs;
  fixed->transitions[0].addr = 0;
  fixed->transitions[0].value = nullptr;
  copy_state st{&fixed->transitions[1]};
  splay_tree_foreach(mut->tree, copy_node, &st);
  fixed->num_transitions = static_cast<size_t>(st.next - fixed->transitions);
  kvt_assert(fixed->num_transitions == num_transitions + 1);
  return &fixed->base;
}

void mutable_relocate(addrmap *, CORE_ADDR) {
  internal_error(__FILE__, __LINE__,
                 _("addrmap_relocate is not implemented yet for mutable addrmaps"));
}

struct foreach_state {
  addrmap_foreach_fn fn;
  void *data;
};

int foreach_node(splay_tree_node node, void *data) {
  foreach_state *st = static_cast<foreach_state *>(data);
  return st->fn(st->data, node_addr(node), node_value(node));
}

int mutable_foreach(addrmap *self, addrmap_foreach_fn fn, void *data) {
  addrmap_mutable *mut = reinterpret_cast<addrmap_mutable *>(self);
  foreach_state st{fn, data};
  return splay_tree_foreach(mut->tree, foreach_node, &st);
}

const addrmap_funcs addrmap_mutable_funcs = {mutable_set_empty, mutable_find,
                                             mutable_create_fixed, mutable_relocate,
                                             mutable_foreach};

void *splay_obstack_alloc(int size, void *closure) {
  addrmap_mutable *map = static_cast<addrmap_mutable *>(closure);
  // Only tree nodes are recycled; the tree's own record is taken once.
  if (static_cast<size_t>(size) == sizeof(splay_tree_node_s) && map->free_nodes != nullptr) {
    void *n = map->free_nodes;
    map->free_nodes = map->free_nodes->next;
    return n;
  }
  return pool_alloc(map->obstack, static_cast<size_t>(size));
}

// The link is written into the freed node itself, so the list needs no extra memory. Nodes stay
// with this map and are not returned to the pool.
void splay_obstack_free(void *obj, void *closure) {
  addrmap_mutable *map = static_cast<addrmap_mutable *>(closure);
  auto *n = static_cast<addrmap_mutable::free_node *>(obj);
  n->next = map->free_nodes;
  map->free_nodes = n;
}

// Compares instead of subtracting, since a difference of two addresses may not fit the int result.
int splay_compare_CORE_ADDR(splay_tree_key ak, splay_tree_key bk) {
  CORE_ADDR a = static_cast<CORE_ADDR>(ak), b = static_cast<CORE_ADDR>(bk);
  return a < b ? -1 : a == b ? 0 : 1;
}

} // namespace

addrmap *addrmap_create_mutable(objalloc *obstack) {
  addrmap_mutable *map = static_cast<addrmap_mutable *>(pool_alloc(obstack, sizeof *map));
  map->base.funcs = &addrmap_mutable_funcs;
  map->obstack = obstack;
  map->free_nodes = nullptr;
  // The pool and free list must be set before this call, which already allocates the tree's record
  // through splay_obstack_alloc with map as closure.
  map->tree = splay_tree_new_with_allocator(splay_compare_CORE_ADDR, nullptr, nullptr,
                                            splay_obstack_alloc, splay_obstack_free, map);
  return &map->base;
}
