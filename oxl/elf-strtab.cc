// The ELF string-table builder: one hashed entry per distinct string, an
// array of entries by index, and at the end a layout in which strings that
// end longer ones are stored as their tails.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "oxl/elf-strtab.h"
#include "oxl/internal.h"
#include "oxl/tail-sort.h"

namespace {

// Longer strings would not fit the signed length an entry keeps.
constexpr size_t max_string_length = 0x7ffffffe;

} // namespace

struct elf_strtab_hash_entry {
  oxl_hash_entry root;
  // The string length + 1 while building; after finalising the bytes the
  // string takes in the table, 0 when unreferenced, or minus its length + 1
  // when it is stored as the tail of another string.
  int32_t len;
  unsigned int refcount;
  union {
    size_t index;                  // while building
    elf_strtab_hash_entry *suffix; // while finalising: the kept string
    size_t offset;                 // once finalised
  } u;
};

// A slot of the builder's index: the hash of an entry's string and the
// entry's index, 0 in a free slot.
struct elf_strtab_slot {
  uint32_t hash;
  uint32_t index;
};

struct elf_strtab_hash {
  // Entries and copied strings, freed with the builder.
  oxl_pool *memory;
  // Open addressing over a power-of-two number of slots, at most half full,
  // so that a lookup reads the entries only for a matching hash.
  elf_strtab_slot *slots;
  size_t slot_mask;
  // Entries in use, counting the reserved entry 0, and the array's length.
  size_t size;
  size_t alloced;
  // 0 until finalised; a finalised table holds at least its leading zero.
  size_t sec_size;
  // Null once an allocation failed: the builder is then unusable.
  elf_strtab_hash_entry **array;
};

namespace {

constexpr size_t initial_slots = 256;

// Doubles the index; false when memory runs out.
bool grow_slots(elf_strtab_hash *tab) {
  size_t count = (tab->slot_mask + 1) * 2;
  auto *slots = static_cast<elf_strtab_slot *>(oxl_zmalloc2(count, sizeof(elf_strtab_slot)));
  if (!slots) return false;
  size_t mask = count - 1;
  for (size_t i = 0; i <= tab->slot_mask; i++) {
    elf_strtab_slot s = tab->slots[i];
    if (!s.index) continue;
    size_t j = s.hash & mask;
    while (slots[j].index) j = (j + 1) & mask;
    slots[j] = s;
  }
  free(tab->slots);
  tab->slots = slots;
  tab->slot_mask = mask;
  return true;
}

// The entry of an index others may use, or null (reported) when the index
// is beyond the table; index 0 and the bad index are no entries.
elf_strtab_hash_entry *entry_of(elf_strtab_hash *tab, size_t index) {
  if (!tab->array) return nullptr;
  if (index >= tab->size) {
    OXL_ASSERT(index < tab->size);
    return nullptr;
  }
  return tab->array[index];
}

// Sorts the COUNT entries at BASE by their strings read from the ends (the
// lengths are without the terminating zero while sorting).  False when
// memory runs out.
bool tail_sort(elf_strtab_hash_entry **base, size_t count) {
  std::vector<oxl_tail_item> items;
  try {
    items.resize(count);
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (size_t i = 0; i < count; i++) {
    const auto *s = reinterpret_cast<const uint8_t *>(base[i]->root.string);
    items[i].len = size_t(base[i]->len);
    items[i].end = s + items[i].len;
    items[i].index = i;
  }
  if (!_oxl_tail_sort(items)) return false;
  std::vector<elf_strtab_hash_entry *> order;
  try {
    order.resize(count);
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (size_t i = 0; i < count; i++) order[i] = base[items[i].index];
  std::copy(order.begin(), order.end(), base);
  return true;
}

// The entry of STR (LEN bytes), or null with *SLOT the free slot where it
// belongs.
elf_strtab_hash_entry *lookup(elf_strtab_hash *tab, const char *str, uint32_t hash, elf_strtab_slot **slot) {
  for (size_t i = hash & tab->slot_mask;; i = (i + 1) & tab->slot_mask) {
    elf_strtab_slot *s = &tab->slots[i];
    if (!s->index) {
      *slot = s;
      return nullptr;
    }
    if (s->hash == hash) {
      elf_strtab_hash_entry *e = tab->array[s->index];
      if (strcmp(e->root.string, str) == 0) return e;
    }
  }
}

// A new entry for STR (LEN bytes), not yet in the index or the entry array;
// null when memory runs out.
elf_strtab_hash_entry *make_entry(elf_strtab_hash *tab, const char *str, size_t len, uint32_t hash, bool copy) {
  auto *e = static_cast<elf_strtab_hash_entry *>(oxl_pool_alloc(tab->memory, sizeof(elf_strtab_hash_entry)));
  if (e && copy) {
    char *key = static_cast<char *>(oxl_pool_alloc(tab->memory, len + 1));
    if (!key) e = nullptr;
    else {
      memcpy(key, str, len + 1);
      str = key;
    }
  }
  if (!e) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  e->root.next = nullptr;
  e->root.string = str;
  e->root.hash = hash;
  e->root.check = 0;
  e->len = 0;
  e->refcount = 0;
  e->u.index = 0;
  return e;
}

} // namespace

elf_strtab_hash *_oxl_elf_strtab_init() {
  auto *table = static_cast<elf_strtab_hash *>(oxl_malloc(sizeof(elf_strtab_hash)));
  if (!table) return nullptr;
  table->memory = oxl_pool_create();
  table->slots = static_cast<elf_strtab_slot *>(oxl_zmalloc2(initial_slots, sizeof(elf_strtab_slot)));
  table->slot_mask = initial_slots - 1;
  table->size = 1;
  table->alloced = 64;
  table->sec_size = 0;
  table->array = static_cast<elf_strtab_hash_entry **>(oxl_malloc2(table->alloced, sizeof(elf_strtab_hash_entry *)));
  if (!table->memory || !table->slots || !table->array) {
    oxl_set_error(oxl_error_no_memory);
    _oxl_elf_strtab_free(table);
    return nullptr;
  }
  table->array[0] = nullptr;
  return table;
}

void _oxl_elf_strtab_free(elf_strtab_hash *tab) {
  if (!tab) return;
  oxl_pool_free(tab->memory);
  free(tab->slots);
  free(tab->array);
  free(tab);
}

namespace {

// Gives up the entry array after an allocation failed: the builder is then
// unusable.
size_t unusable(elf_strtab_hash *tab) {
  free(tab->array);
  tab->array = nullptr;
  oxl_set_error(oxl_error_no_memory);
  return elf_strtab_bad_index;
}

} // namespace

size_t _oxl_elf_strtab_add(elf_strtab_hash *tab, const char *str, bool copy) {
  if (*str == 0) return 0;
  if (!tab->array) return elf_strtab_bad_index;
  OXL_ASSERT(tab->sec_size == 0);
  size_t length = strlen(str);
  if (length > max_string_length) {
    OXL_ASSERT(length <= max_string_length);
    oxl_set_error(oxl_error_bad_value);
    return elf_strtab_bad_index;
  }
  uint32_t hash = _oxl_mixed_hash(str, length);
  elf_strtab_slot *slot = nullptr;
  elf_strtab_hash_entry *entry = lookup(tab, str, hash, &slot);
  if (!entry) {
    // The index numbers entries in 32 bits, and stays at most half full.
    if (tab->size > UINT32_MAX) return unusable(tab);
    if (tab->size == tab->alloced) {
      auto *grown = static_cast<elf_strtab_hash_entry **>(
          oxl_realloc2(tab->array, tab->alloced * 2, sizeof(elf_strtab_hash_entry *)));
      if (!grown) return unusable(tab);
      tab->array = grown;
      tab->alloced *= 2;
    }
    entry = make_entry(tab, str, length, hash, copy);
    if (!entry) return elf_strtab_bad_index;
    entry->len = int32_t(length + 1);
    entry->u.index = tab->size++;
    tab->array[entry->u.index] = entry;
    *slot = {hash, uint32_t(entry->u.index)};
    if (tab->size > (tab->slot_mask + 1) / 2 && !grow_slots(tab)) return unusable(tab);
  }
  entry->refcount++;
  return entry->u.index;
}

void _oxl_elf_strtab_addref(elf_strtab_hash *tab, size_t index) {
  if (index == 0 || index == elf_strtab_bad_index) return;
  OXL_ASSERT(tab->sec_size == 0);
  if (elf_strtab_hash_entry *e = entry_of(tab, index)) e->refcount++;
}

void _oxl_elf_strtab_delref(elf_strtab_hash *tab, size_t index) {
  if (index == 0 || index == elf_strtab_bad_index) return;
  OXL_ASSERT(tab->sec_size == 0);
  elf_strtab_hash_entry *e = entry_of(tab, index);
  if (!e) return;
  if (e->refcount == 0) {
    OXL_ASSERT(e->refcount > 0);
    return;
  }
  e->refcount--;
}

void _oxl_elf_strtab_clear_all_refs(elf_strtab_hash *tab) {
  if (!tab->array) return;
  for (size_t i = 1; i < tab->size; i++) tab->array[i]->refcount = 0;
}

size_t _oxl_elf_strtab_size(elf_strtab_hash *tab) { return tab->sec_size ? tab->sec_size : tab->size; }

void _oxl_elf_strtab_finalize(elf_strtab_hash *tab) {
  // The lengths no longer say what they did before a first layout.
  if (!tab->array || tab->sec_size != 0) return;
  elf_strtab_hash_entry **array = tab->array;
  size_t size = tab->size;

  // Referenced strings by their tails; without memory for that, every
  // referenced string is laid out whole and only the unreferenced ones
  // are dropped, so that emitting still matches the offsets.
  auto **sorted = static_cast<elf_strtab_hash_entry **>(oxl_malloc2(size, sizeof(elf_strtab_hash_entry *)));
  if (sorted) {
    size_t n = 0;
    for (size_t i = 1; i < size; i++) {
      elf_strtab_hash_entry *e = array[i];
      if (e->refcount) {
        sorted[n++] = e;
        e->len -= 1; // the terminating zero left out while sorting
      } else
        e->len = 0;
    }
    if (!tail_sort(sorted, n)) {
      // Laid out whole instead, as without the sorting array.
      for (size_t k = 0; k < n; k++) sorted[k]->len += 1;
      n = 0;
    }

    // From the end: a string that ends the kept one, zero included,
    // becomes its tail; any other string is kept in turn.
    elf_strtab_hash_entry *kept = nullptr;
    for (size_t k = n; k-- > 0;) {
      elf_strtab_hash_entry *e = sorted[k];
      e->len += 1;
      if (kept && kept->len > e->len &&
          memcmp(kept->root.string + (kept->len - e->len), e->root.string, size_t(e->len)) == 0) {
        e->u.suffix = kept;
        e->len = -e->len;
      } else
        kept = e;
    }
    free(sorted);
  } else {
    for (size_t i = 1; i < size; i++)
      if (!array[i]->refcount) array[i]->len = 0;
  }

  size_t offset = 1;
  for (size_t i = 1; i < size; i++) {
    elf_strtab_hash_entry *e = array[i];
    if (e->refcount && e->len > 0) {
      e->u.offset = offset;
      offset += size_t(e->len);
    }
  }
  tab->sec_size = offset;

  for (size_t i = 1; i < size; i++) {
    elf_strtab_hash_entry *e = array[i];
    if (e->refcount && e->len < 0) {
      elf_strtab_hash_entry *kept = e->u.suffix;
      e->u.offset = kept->u.offset + size_t(kept->len) - size_t(-int64_t(e->len));
    }
  }
}

size_t _oxl_elf_strtab_offset(elf_strtab_hash *tab, size_t index) {
  if (index == 0) return 0;
  if (index == elf_strtab_bad_index) return elf_strtab_bad_index;
  if (tab->sec_size == 0) {
    OXL_ASSERT(tab->sec_size != 0);
    return elf_strtab_bad_index;
  }
  elf_strtab_hash_entry *e = entry_of(tab, index);
  if (!e) return elf_strtab_bad_index;
  if (e->refcount == 0) {
    OXL_ASSERT(e->refcount > 0);
    // An entry unreferenced at finalising was given no offset.
    if (e->len == 0) return elf_strtab_bad_index;
  } else
    e->refcount--;
  return e->u.offset;
}

bool _oxl_elf_strtab_emit(oxl *abfd, elf_strtab_hash *tab) {
  if (!tab->array) return false;
  if (oxl_bwrite("", 1, abfd) != 1) return false;
  size_t written = 1;
  for (size_t i = 1; i < tab->size; i++) {
    elf_strtab_hash_entry *e = tab->array[i];
    OXL_ASSERT(e->refcount == 0);
    if (e->len <= 0) continue;
    if (oxl_bwrite(e->root.string, file_ptr(e->len), abfd) != file_ptr(e->len)) return false;
    written += size_t(e->len);
  }
  OXL_ASSERT(written == tab->sec_size);
  return true;
}
