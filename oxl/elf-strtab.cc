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

struct elf_strtab_hash {
  oxl_hash_table table;
  // Entries in use, counting the reserved entry 0, and the array's length.
  size_t size;
  size_t alloced;
  // 0 until finalised; a finalised table holds at least its leading zero.
  size_t sec_size;
  // Null once an allocation failed: the builder is then unusable.
  elf_strtab_hash_entry **array;
};

namespace {

oxl_hash_entry *elf_strtab_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto *ret = reinterpret_cast<elf_strtab_hash_entry *>(entry);
  if (!ret) ret = static_cast<elf_strtab_hash_entry *>(oxl_hash_allocate(table, sizeof(elf_strtab_hash_entry)));
  if (!ret) return nullptr;
  oxl_hash_newfunc(&ret->root, table, string);
  ret->len = 0;
  ret->refcount = 0;
  ret->u.index = 0;
  return &ret->root;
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

// The character DEPTH places before the end of E's string (its length is
// without the terminating zero while sorting); 0 once the string is used up,
// so that every string sorts just before the longer strings it is a tail of.
inline int tail_char(const elf_strtab_hash_entry *e, int32_t depth) {
  return depth < e->len ? static_cast<unsigned char>(e->root.string[e->len - 1 - depth]) : 0;
}

inline void swap_entries(elf_strtab_hash_entry **a, elf_strtab_hash_entry **b) {
  elf_strtab_hash_entry *t = *a;
  *a = *b;
  *b = t;
}

// Sorts by the strings read from their ends: a three-way radix quicksort
// (one character per level, equal keys handled once), which reads each
// character about once instead of comparing whole tails in every step.
// Pieces wait on a list of their own, so long names cannot deepen the
// call stack.  False when that list cannot grow.
bool tail_sort(elf_strtab_hash_entry **base, size_t count) {
  struct piece {
    elf_strtab_hash_entry **a;
    size_t n;
    int32_t depth;
  };
  std::vector<piece> todo;
  try {
    todo.push_back({base, count, 0});
    while (!todo.empty()) {
      piece p = todo.back();
      todo.pop_back();
      elf_strtab_hash_entry **a = p.a;
      size_t n = p.n;
      int32_t depth = p.depth;
      if (n < 16) {
        // Few left: insertion sort on the rest of the tails.
        for (size_t i = 1; i < n; i++)
          for (size_t j = i; j > 0; j--) {
            int32_t d = depth;
            int c1, c2;
            do {
              c1 = tail_char(a[j - 1], d);
              c2 = tail_char(a[j], d);
              d++;
            } while (c1 == c2 && c1 != 0);
            if (c1 <= c2) break;
            swap_entries(&a[j - 1], &a[j]);
          }
        continue;
      }
      // The median of three characters as pivot.
      int x = tail_char(a[0], depth), y = tail_char(a[n / 2], depth), z = tail_char(a[n - 1], depth);
      int pivot = x < y ? (y < z ? y : (x < z ? z : x)) : (x < z ? x : (y < z ? z : y));
      // [0, lt) less, [lt, gt) equal, [gt, n) greater.
      size_t lt = 0, i = 0, gt = n;
      while (i < gt) {
        int c = tail_char(a[i], depth);
        if (c < pivot) swap_entries(&a[lt++], &a[i++]);
        else if (c > pivot) swap_entries(&a[i], &a[--gt]);
        else i++;
      }
      if (lt > 1) todo.push_back({a, lt, depth});
      if (n - gt > 1) todo.push_back({a + gt, n - gt, depth});
      // The equal part goes on at the next character, unless its strings
      // ended (they would all be the same, which the table never holds).
      if (pivot != 0 && gt - lt > 1) todo.push_back({a + lt, gt - lt, depth + 1});
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

} // namespace

elf_strtab_hash *_oxl_elf_strtab_init() {
  auto *table = static_cast<elf_strtab_hash *>(oxl_malloc(sizeof(elf_strtab_hash)));
  if (!table) return nullptr;
  if (!oxl_hash_table_init(&table->table, elf_strtab_hash_newfunc, sizeof(elf_strtab_hash_entry))) {
    free(table);
    return nullptr;
  }
  table->size = 1;
  table->alloced = 64;
  table->sec_size = 0;
  table->array = static_cast<elf_strtab_hash_entry **>(oxl_malloc2(table->alloced, sizeof(elf_strtab_hash_entry *)));
  if (!table->array) {
    oxl_hash_table_free(&table->table);
    free(table);
    return nullptr;
  }
  table->array[0] = nullptr;
  return table;
}

void _oxl_elf_strtab_free(elf_strtab_hash *tab) {
  if (!tab) return;
  oxl_hash_table_free(&tab->table);
  free(tab->array);
  free(tab);
}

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
  auto *entry = reinterpret_cast<elf_strtab_hash_entry *>(oxl_hash_lookup(&tab->table, str, true, copy));
  if (!entry) return elf_strtab_bad_index;
  entry->refcount++;
  if (entry->len == 0) {
    entry->len = int32_t(length + 1);
    if (tab->size == tab->alloced) {
      auto *grown = static_cast<elf_strtab_hash_entry **>(
          oxl_realloc2(tab->array, tab->alloced * 2, sizeof(elf_strtab_hash_entry *)));
      if (!grown) {
        free(tab->array);
        tab->array = nullptr;
        return elf_strtab_bad_index;
      }
      tab->array = grown;
      tab->alloced *= 2;
    }
    entry->u.index = tab->size++;
    tab->array[entry->u.index] = entry;
  }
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
