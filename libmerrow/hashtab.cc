/*
 * Stores element pointers in a prime-sized array probed by double hashing, and supplies hash
 * functions for strings, pointers and raw bytes. A hash gives the first slot by its remainder
 * modulo the prime and a stride by its remainder modulo the prime minus 2, both found by
 * multiplying with reciprocals computed at compile time. Searches stop at an empty slot, so a
 * removal leaves a marker, which stays counted until an insertion reuses it or a rebuild drops it.
 * An inserting lookup may rebuild the array first, invalidating earlier slot pointers, and returns
 * a slot the caller must fill.
 */
#include "libmerrow/hashtab.h"

#include "libmerrow/libmerrow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A row of the size table: the prime, the reciprocal multipliers for division
// by the prime and by the prime minus 2, and the shift that goes with them.
struct prime_ent {
  hashval_t prime;
  hashval_t inv;
  hashval_t inv_m2;
  hashval_t shift;
};

constexpr hashval_t floor_log2(hashval_t v) {
  hashval_t s = 0;
  while (v >>= 1)
    ++s;
  return s;
}

// m = ceil(2^(33+s) / d) - 2^32, which makes (t + ((x - t) >> 1)) >> s the
// exact quotient x / d for every 32-bit x, t being the high half of x * m.
constexpr hashval_t reciprocal(hashval_t d, hashval_t s) {
  // With s = 31 the numerator is 2^64, one bit too long for a 64-bit integer.
  unsigned __int128 num = static_cast<unsigned __int128>(1) << (33 + s);
  unsigned __int128 q = (num + d - 1) / d;
  return static_cast<hashval_t>(q - (static_cast<unsigned __int128>(1) << 32));
}

constexpr prime_ent make_row(hashval_t p) {
  hashval_t s = floor_log2(p - 1);
  return {p, reciprocal(p, s), reciprocal(p - 2, s), s};
}

// Must stay in ascending order for the bisection in higher_prime_index. Each prime lies just below
// a power of two, so both p - 1 and p - 2 suit the one shift of their row.
constexpr hashval_t primes[] = {
    7,        13,        31,        61,        127,        251,       509,       1021,
    2039,     4093,      8191,      16381,     32749,      65521,     131071,    262139,
    524287,   1048573,   2097143,   4194301,   8388593,    16777213,  33554393,  67108859,
    134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291u};
constexpr unsigned n_primes = sizeof primes / sizeof primes[0];

struct prime_table {
  prime_ent rows[n_primes];
  constexpr prime_table() : rows() {
    for (unsigned i = 0; i < n_primes; ++i)
      rows[i] = make_row(primes[i]);
    // The two smallest rows keep their historical (p - 2) multipliers, one
    // above the computed ones and just as exact.
    rows[0].inv_m2 = 0x9999999B;
    rows[1].inv_m2 = 0x745D1747;
  }
};
constexpr prime_table prime_tab;
// For 7 the shift is 2 and the multiplier is ceil(2^35 / 7) - 2^32 = 4908534053 - 4294967296 =
// 613566757, or 0x24924925.
static_assert(prime_tab.rows[0].inv == 0x24924925 && prime_tab.rows[0].shift == 2);
static_assert(prime_tab.rows[1].inv == 0x3B13B13C && prime_tab.rows[1].shift == 3);
static_assert(prime_tab.rows[n_primes - 1].shift == 31);

// Returns x % y without dividing; inv and shift must belong to y. Halving x - t1 before adding t1
// avoids a 33-bit sum. For x = 100 and y = 7, t1 is 14, q is (14 + 43) >> 2 = 14, and the
// remainder is 100 - 98 = 2.
inline hashval_t mul_mod(hashval_t x, hashval_t y, hashval_t inv, hashval_t shift) {
  hashval_t t1 = static_cast<hashval_t>((static_cast<uint64_t>(x) * inv) >> 32);
  hashval_t q = (t1 + ((x - t1) >> 1)) >> shift;
  return x - q * y;
}

inline hashval_t htab_mod(hashval_t hash, const htab *h) {
  const prime_ent &p = prime_tab.rows[h->size_prime_index];
  return mul_mod(hash, p.prime, p.inv, p.shift);
}

// The stride runs from 1 to p - 2. Being nonzero and below a prime size, it shares no factor with
// it, so the probe path reaches every slot before repeating.
inline hashval_t htab_mod_m2(hashval_t hash, const htab *h) {
  const prime_ent &p = prime_tab.rows[h->size_prime_index];
  return 1 + mul_mod(hash, p.prime - 2, p.inv_m2, p.shift);
}

inline bool live(const void *e) { return reinterpret_cast<uintptr_t>(e) > 1; }

// The memory must come back zero-filled, since a null slot is what marks it empty.
void *alloc_slots(htab *h, size_t count) {
  if (h->alloc_with_arg_f != nullptr)
    return h->alloc_with_arg_f(h->alloc_arg, count, sizeof(void *));
  return h->alloc_f(count, sizeof(void *));
}

void free_slots(htab *h, void **entries) {
  if (h->free_f != nullptr)
    h->free_f(entries);
  else if (h->free_with_arg_f != nullptr)
    h->free_with_arg_f(h->alloc_arg, entries);
}

// The first empty slot on the probe path of the hash; used while rebuilding,
// when no equal element can be present and no deleted marker exists.
void **find_empty_slot_for_expand(htab *h, hashval_t hash) {
  hashval_t index = htab_mod(hash, h);
  size_t size = h->size;
  void **slot = h->entries + index;
  if (*slot == HTAB_EMPTY_ENTRY)
    return slot;
  hashval_t step = htab_mod_m2(hash, h);
  for (;;) {
    // In a table of 13 slots, index 9 with stride 7 gives 16, which wraps to 3. The loop ends
    // because a rebuilt array is at most half full.
    index += step;
    if (index >= size)
      index -= size;
    slot = h->entries + index;
    if (*slot == HTAB_EMPTY_ENTRY)
      return slot;
  }
}

// Rebuilds the table at a size fit for its live elements, dropping deleted
// markers.  Returns 0, leaving the table untouched, when memory runs out.
int htab_expand(htab *h) {
  void **oentries = h->entries;
  size_t osize = h->size;
  size_t elts = h->n_elements - h->n_deleted;
  unsigned int nindex = h->size_prime_index;
  size_t nsize = osize;
  // Grows when over half the slots would be live, shrinks when under an eighth are, and otherwise
  // keeps the size and only sheds markers. With 31 slots, 20 live elements give 31 < 40 and a new
  // size of 61, while 10 live elements keep 31.
  if (osize < 2 * elts || (8 * elts < osize && osize > 32)) {
    nindex = higher_prime_index(2 * elts);
    nsize = prime_tab.rows[nindex].prime;
  }
  void **nentries = static_cast<void **>(alloc_slots(h, nsize));
  if (nentries == nullptr)
    return 0;
  // The record must describe the new array before reinsertion starts, because
  // find_empty_slot_for_expand reads the array, size and prime row from it.
  h->entries = nentries;
  h->size = nsize;
  h->size_prime_index = nindex;
  h->n_elements = elts;
  h->n_deleted = 0;
  for (size_t i = 0; i < osize; ++i) {
    void *x = oentries[i];
    // Hashes are not stored, so hash_f runs on the elements themselves. A hash passed to a
    // _with_hash function must therefore equal what hash_f gives for the stored element, or
    // lookups can miss it after a rebuild.
    if (live(x))
      *find_empty_slot_for_expand(h, h->hash_f(x)) = x;
  }
  free_slots(h, oentries);
  return 1;
}

void delete_live_elements(htab *h) {
  if (h->del_f == nullptr)
    return;
  for (size_t i = h->size; i-- > 0;)
    if (live(h->entries[i]))
      h->del_f(h->entries[i]);
}

// Fills a new record; the slot array is already zero-filled.
void init_table(htab *h, unsigned int index, htab_hash hash_f, htab_eq eq_f, htab_del del_f) {
  // Saved because the assignment below resets the whole record, allocator fields included; the
  // creating functions set those fields after this call for the same reason.
  void **entries = h->entries;
  *h = htab{};
  h->entries = entries;
  h->size = prime_tab.rows[index].prime;
  h->size_prime_index = index;
  h->hash_f = hash_f;
  h->eq_f = eq_f;
  h->del_f = del_f;
}

} // namespace

extern "C" {

unsigned int higher_prime_index(unsigned long n) {
  unsigned int low = 0;
  unsigned int high = n_primes;
  // Rows before low hold primes less than n, and rows from high on hold primes not less than n.
  // For n = 100 the search ends at index 4, the prime 127.
  while (low != high) {
    unsigned int mid = low + (high - low) / 2;
    if (n > prime_tab.rows[mid].prime)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == n_primes) {
    std::fprintf(stderr, "Cannot find prime bigger than %lu\n", n);
    std::abort();
  }
  return low;
}

// The record and the array come from separate allocators, but free_f releases both. If the array
// cannot be had, the record is given back and the result is null.
htab_t htab_create_typed_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                               htab_alloc alloc_tab_f, htab_alloc alloc_f, htab_free free_f) {
  unsigned int index = higher_prime_index(size);
  htab *result = static_cast<htab *>(alloc_tab_f(1, sizeof(htab)));
  if (result == nullptr)
    return nullptr;
  result->entries = static_cast<void **>(alloc_f(prime_tab.rows[index].prime, sizeof(void *)));
  if (result->entries == nullptr) {
    if (free_f != nullptr)
      free_f(result);
    return nullptr;
  }
  init_table(result, index, hash_f, eq_f, del_f);
  result->alloc_f = alloc_f;
  result->free_f = free_f;
  return result;
}

htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f) {
  return htab_create_typed_alloc(size, hash_f, eq_f, del_f, alloc_f, alloc_f, free_f);
}

htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_arg, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f) {
  unsigned int index = higher_prime_index(size);
  htab *result = static_cast<htab *>(alloc_f(alloc_arg, 1, sizeof(htab)));
  if (result == nullptr)
    return nullptr;
  result->entries =
      static_cast<void **>(alloc_f(alloc_arg, prime_tab.rows[index].prime, sizeof(void *)));
  if (result->entries == nullptr) {
    if (free_f != nullptr)
      free_f(alloc_arg, result);
    return nullptr;
  }
  init_table(result, index, hash_f, eq_f, del_f);
  result->alloc_arg = alloc_arg;
  result->alloc_with_arg_f = alloc_f;
  result->free_with_arg_f = free_f;
  return result;
}

htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f) {
  return htab_create_alloc(size, hash_f, eq_f, del_f, xcalloc, std::free);
}

// Unlike htab_create, whose xcalloc ends the process on exhaustion, this can return null, and so
// can later inserting lookups.
htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f) {
  return htab_create_alloc(size, hash_f, eq_f, del_f, std::calloc, std::free);
}

// Nothing is rehashed, so if the table already holds elements, the new hash and equality functions
// must agree with the old ones.
void htab_set_functions_ex(htab_t htab, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_arg, htab_alloc_with_arg alloc_f,
                           htab_free_with_arg free_f) {
  htab->hash_f = hash_f;
  htab->eq_f = eq_f;
  htab->del_f = del_f;
  htab->alloc_arg = alloc_arg;
  htab->alloc_with_arg_f = alloc_f;
  htab->free_with_arg_f = free_f;
}

void htab_delete(htab_t htab) {
  delete_live_elements(htab);
  // The array goes first, while the record that holds its address still exists.
  if (htab->free_f != nullptr) {
    htab->free_f(htab->entries);
    htab->free_f(htab);
  } else if (htab->free_with_arg_f != nullptr) {
    htab->free_with_arg_f(htab->alloc_arg, htab->entries);
    htab->free_with_arg_f(htab->alloc_arg, htab);
  }
}

void htab_empty(htab_t htab) {
  delete_live_elements(htab);
  // A very large array goes back to the allocator rather than being cleared
  // slot by slot; if the smaller one cannot be had, the old one is kept.
  void **smaller = nullptr;
  if (htab->size > 262144) {
    // Asking for 256 gives 509 slots. The old array is released only once the new one is in hand,
    // so a failed allocation leaves the table usable.
    unsigned int nindex = higher_prime_index(256);
    smaller = static_cast<void **>(alloc_slots(htab, prime_tab.rows[nindex].prime));
    if (smaller != nullptr) {
      free_slots(htab, htab->entries);
      htab->entries = smaller;
      htab->size = prime_tab.rows[nindex].prime;
      htab->size_prime_index = nindex;
    }
  }
  if (smaller == nullptr)
    std::memset(htab->entries, 0, htab->size * sizeof(void *));
  htab->n_elements = 0;
  htab->n_deleted = 0;
}

// Returns the stored element or null. The probe loop has no other bound than an empty slot, which
// the three-quarters limit on insertion keeps available. eq_f receives the stored element first
// and the sought one second.
void *htab_find_with_hash(htab_t htab, const void *element, hashval_t hash) {
  htab->searches++;
  size_t size = htab->size;
  hashval_t index = htab_mod(hash, htab);
  void *entry = htab->entries[index];
  if (entry == HTAB_EMPTY_ENTRY || (entry != HTAB_DELETED_ENTRY && htab->eq_f(entry, element)))
    return entry;
  hashval_t step = htab_mod_m2(hash, htab);
  for (;;) {
    htab->collisions++;
    index += step;
    if (index >= size)
      index -= size;
    entry = htab->entries[index];
    if (entry == HTAB_EMPTY_ENTRY ||
        (entry != HTAB_DELETED_ENTRY && htab->eq_f(entry, element)))
      return entry;
  }
}

void *htab_find(htab_t htab, const void *element) {
  return htab_find_with_hash(htab, element, htab->hash_f(element));
}

// A returned slot holds either an equal element or null. In the second case the element is new and
// already counted, so the caller must store its pointer there before using the table again. Null
// instead of a slot means not found under NO_INSERT, or a failed rebuild under INSERT.
void **htab_find_slot_with_hash(htab_t htab, const void *element, hashval_t hash,
                                enum insert_option insert) {
  // Deleted slots count towards the limit because they lengthen searches as live ones do. With 13
  // slots, 9 used ones pass (36 < 39) and 10 cause a rebuild (40 >= 39), even if the element turns
  // out to be present.
  if (insert == INSERT && htab->n_elements * 4 >= htab->size * 3 && htab_expand(htab) == 0)
    return nullptr;
  size_t size = htab->size;
  hashval_t index = htab_mod(hash, htab);
  htab->searches++;
  // A deleted slot is only remembered, since an equal element may lie further along the path and
  // taking the slot at once would create a duplicate.
  void **first_deleted = nullptr;
  void **slot = htab->entries + index;
  hashval_t step = 0;
  for (;;) {
    void *entry = *slot;
    if (entry == HTAB_EMPTY_ENTRY)
      break;
    if (entry == HTAB_DELETED_ENTRY) {
      if (first_deleted == nullptr)
        first_deleted = slot;
    } else if (htab->eq_f(entry, element)) {
      return slot;
    }
    if (step == 0)
      step = htab_mod_m2(hash, htab);
    htab->collisions++;
    index += step;
    if (index >= size)
      index -= size;
    slot = htab->entries + index;
  }
  if (insert == NO_INSERT)
    return nullptr;
  if (first_deleted != nullptr) {
    // n_elements already includes this slot, so only the deleted count changes. Resetting the slot
    // to null lets the caller recognise a new element.
    htab->n_deleted--;
    *first_deleted = HTAB_EMPTY_ENTRY;
    return first_deleted;
  }
  htab->n_elements++;
  return slot;
}

void **htab_find_slot(htab_t htab, const void *element, enum insert_option insert) {
  return htab_find_slot_with_hash(htab, element, htab->hash_f(element), insert);
}

// Leaves a marker rather than an empty slot, which would cut off elements placed further along the
// same path. An absent element is ignored.
void htab_remove_elt_with_hash(htab_t htab, const void *element, hashval_t hash) {
  void **slot = htab_find_slot_with_hash(htab, element, hash, NO_INSERT);
  if (slot == nullptr)
    return;
  if (htab->del_f != nullptr)
    htab->del_f(*slot);
  *slot = HTAB_DELETED_ENTRY;
  htab->n_deleted++;
}

void htab_remove_elt(htab_t htab, const void *element) {
  htab_remove_elt_with_hash(htab, element, htab->hash_f(element));
}

// Removes an element by its slot, without a search, and aborts if the slot is outside the array or
// not live. It never resizes, so a traversal callback may use it on its own slot.
void htab_clear_slot(htab_t htab, void **slot) {
  if (slot < htab->entries || slot >= htab->entries + htab->size || !live(*slot))
    std::abort();
  if (htab->del_f != nullptr)
    htab->del_f(*slot);
  *slot = HTAB_DELETED_ENTRY;
  htab->n_deleted++;
}

// Stops early when the callback returns 0. The bounds are read once, so the callback must not
// rebuild the array, as an inserting lookup might.
void htab_traverse_noresize(htab_t htab, htab_trav callback, void *info) {
  void **slot = htab->entries;
  void **limit = slot + htab->size;
  for (; slot < limit; ++slot)
    if (live(*slot) && callback(slot, info) == 0)
      break;
}

void htab_traverse(htab_t htab, htab_trav callback, void *info) {
  size_t elts = htab->n_elements - htab->n_deleted;
  // Shrinking a sparse array first shortens the scan: 15 live elements in 127 slots move to 31. If
  // memory runs out, the old array is traversed instead.
  if (8 * elts < htab->size && htab->size > 32)
    htab_expand(htab);
  htab_traverse_noresize(htab, callback, info);
}

size_t htab_size(htab_t htab) { return htab->size; }

size_t htab_elements(htab_t htab) { return htab->n_elements - htab->n_deleted; }

double htab_collisions(htab_t htab) {
  if (htab->searches == 0)
    return 0.0;
  return static_cast<double>(htab->collisions) / htab->searches;
}

// Arithmetic wraps modulo 2^32. For "ab" the first byte gives 97 - 113 = -16 and the second -16 *
// 67 + 98 - 113 = -1087, returned as 4294966209.
hashval_t htab_hash_string(const void *string) {
  const unsigned char *s = static_cast<const unsigned char *>(string);
  hashval_t r = 0;
  // r = r * 67 + c - 113 per byte, four bytes a step: the products of the
  // bytes do not depend on r, so only one multiplication is on the chain.
  constexpr hashval_t p1 = 67, p2 = p1 * 67, p3 = p2 * 67, p4 = p3 * 67;
  // The tests run in order and stop at the terminator, so no byte after it is read.
  while (s[0] != 0 && s[1] != 0 && s[2] != 0 && s[3] != 0) {
    r = r * p4 + (s[0] - 113u) * p3 + (s[1] - 113u) * p2 + (s[2] - 113u) * p1 + (s[3] - 113u);
    s += 4;
  }
  for (unsigned char c; (c = *s++) != '\0';)
    r = r * 67 + c - 113;
  return r;
}

hashval_t hash_pointer(const void *p) {
  return static_cast<hashval_t>(reinterpret_cast<intptr_t>(p) >> 3);
}

int eq_pointer(const void *a, const void *b) { return a == b; }

htab_hash htab_hash_pointer = hash_pointer;
htab_eq htab_eq_pointer = eq_pointer;

// Bob Jenkins' 1996 32-bit mixing step.
#define MERROW_MIX(a, b, c)                                                                        \
  do {                                                                                             \
    a -= b; a -= c; a ^= (c >> 13);                                                                \
    b -= c; b -= a; b ^= (a << 8);                                                                 \
    c -= a; c -= b; c ^= (b >> 13);                                                                \
    a -= b; a -= c; a ^= (c >> 12);                                                                \
    b -= c; b -= a; b ^= (a << 16);                                                                \
    c -= a; c -= b; c ^= (b >> 5);                                                                 \
    a -= b; a -= c; a ^= (c >> 3);                                                                 \
    b -= c; b -= a; b ^= (a << 10);                                                                \
    c -= a; c -= b; c ^= (b >> 15);                                                                \
  } while (0)

// Passing an earlier result as initval chains several blocks into one hash. Words are assembled
// byte by byte, low byte first, so neither alignment nor host byte order matters.
hashval_t iterative_hash(const void *data, size_t length, hashval_t initval) {
  const unsigned char *k = static_cast<const unsigned char *>(data);
  auto word = [](const unsigned char *p) {
    return static_cast<hashval_t>(p[0]) | static_cast<hashval_t>(p[1]) << 8 |
           static_cast<hashval_t>(p[2]) << 16 | static_cast<hashval_t>(p[3]) << 24;
  };
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = initval;
  size_t len = length;
  while (len >= 12) {
    a += word(k);
    b += word(k + 4);
    c += word(k + 8);
    MERROW_MIX(a, b, c);
    k += 12;
    len -= 12;
  }
  // The length enters at the low end of c, which is why tail bytes 9 to 11 start at bit 8. A
  // 14-byte input takes one full round and leaves 2 bytes, both added to a.
  c += static_cast<hashval_t>(length);
  switch (len) { // every case falls through to the next
  case 11: c += static_cast<hashval_t>(k[10]) << 24; [[fallthrough]];
  case 10: c += static_cast<hashval_t>(k[9]) << 16; [[fallthrough]];
  case 9: c += static_cast<hashval_t>(k[8]) << 8; [[fallthrough]];
  case 8: b += static_cast<hashval_t>(k[7]) << 24; [[fallthrough]];
  case 7: b += static_cast<hashval_t>(k[6]) << 16; [[fallthrough]];
  case 6: b += static_cast<hashval_t>(k[5]) << 8; [[fallthrough]];
  case 5: b += k[4]; [[fallthrough]];
  case 4: a += static_cast<hashval_t>(k[3]) << 24; [[fallthrough]];
  case 3: a += static_cast<hashval_t>(k[2]) << 16; [[fallthrough]];
  case 2: a += static_cast<hashval_t>(k[1]) << 8; [[fallthrough]];
  case 1: a += k[0]; [[fallthrough]];
  default: break;
  }
  MERROW_MIX(a, b, c);
  return c;
}

} // extern "C"
