// String-keyed chained hash tables on their own pool, and the output string
// table builder.
#include <cstdlib>
#include <cstring>

#include "oxl/internal.h"

uint32_t oxl_default_hash_table_size = 4051;

namespace {

struct key_hashes {
  uint32_t hash, check;
  size_t len;
};

// The full hash of KEY together with its check hash and length, in one pass.
// The full hash mixes little (about 43% distinct values over a million
// numbered names), so the check hash is a multiplicative one.
inline key_hashes hash_key(const char *key) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(key);
  uint32_t hash = 0, check = 2166136261u;
  unsigned int c;
  while ((c = *s++) != 0) {
    hash += c + (c << 17);
    hash ^= hash >> 2;
    check = (check ^ c) * 16777619u;
  }
  size_t len = size_t(s - reinterpret_cast<const unsigned char *>(key) - 1);
  uint32_t n = uint32_t(len);
  hash += n + (n << 17);
  hash ^= hash >> 2;
  return {hash, check, len};
}

oxl_hash_entry *insert_hashed(oxl_hash_table *table, const char *key, uint32_t hash, uint32_t check);

} // namespace

uint32_t oxl_hash_string(const char *key) { return hash_key(key).hash; }

// Eight bytes at a time, multiplied and folded.
uint32_t _oxl_mixed_hash(const char *str, size_t len) {
  constexpr uint64_t k = 0x9e3779b97f4a7c15u;
  uint64_t h = uint64_t(len) * k;
  const auto *p = reinterpret_cast<const unsigned char *>(str);
  for (; len >= 8; p += 8, len -= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 32;
  }
  if (len) {
    uint64_t w = 0;
    for (size_t i = 0; i < len; i++) w |= uint64_t(p[i]) << (8 * i);
    h = (h ^ w) * k;
    h ^= h >> 32;
  }
  h *= k;
  return uint32_t(h >> 32);
}

bool oxl_hash_table_init_n(oxl_hash_table *table, oxl_hash_newfunc_type newfunc, unsigned int entsize,
                           unsigned int size) {
  table->memory = oxl_pool_create();
  table->table = nullptr;
  if (table->memory) {
    size_t alloc = size_t(size) * sizeof(oxl_hash_entry *);
    table->table = static_cast<oxl_hash_entry **>(oxl_pool_alloc(table->memory, alloc));
    if (table->table) memset(table->table, 0, alloc);
  }
  if (!table->table) {
    oxl_pool_free(table->memory);
    table->memory = nullptr;
    oxl_set_error(oxl_error_no_memory);
    return false;
  }
  table->size = size;
  table->entsize = entsize;
  table->newfunc = newfunc;
  table->count = 0;
  table->frozen = false;
  return true;
}

bool oxl_hash_table_init(oxl_hash_table *table, oxl_hash_newfunc_type newfunc, unsigned int entsize) {
  return oxl_hash_table_init_n(table, newfunc, entsize, oxl_default_hash_table_size);
}

void oxl_hash_table_free(oxl_hash_table *table) {
  oxl_pool_free(table->memory);
  table->memory = nullptr;
}

unsigned long oxl_hash_set_default_size(unsigned long wanted) {
  static const unsigned long sizes[] = {251, 509, 1021, 2039, 4051, 8599, 16699, 32749};
  size_t i;
  for (i = 0; i < 7; i++)
    if (wanted <= sizes[i]) break;
  oxl_default_hash_table_size = uint32_t(sizes[i]);
  return sizes[i];
}

oxl_hash_entry *oxl_hash_lookup(oxl_hash_table *table, const char *key, bool create, bool copy) {
  key_hashes k = hash_key(key);
  for (oxl_hash_entry *e = table->table[k.hash % table->size]; e; e = e->next)
    if (e->hash == k.hash && e->check == k.check && strcmp(e->string, key) == 0) return e;
  if (!create) return nullptr;
  if (copy) {
    char *newkey = static_cast<char *>(oxl_pool_alloc(table->memory, k.len + 1));
    if (!newkey) {
      oxl_set_error(oxl_error_no_memory);
      return nullptr;
    }
    memcpy(newkey, key, k.len + 1);
    key = newkey;
  }
  return insert_hashed(table, key, k.hash, k.check);
}

namespace {

const uint32_t growth_sizes[] = {127,      2039,      32749,     65521,     131071,    262139,    524287,
                                 1048573,  2097143,   4194301,   8388593,   16777213,  33554393,  67108859,
                                 134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291u};

void grow(oxl_hash_table *table) {
  uint32_t newsize = 0;
  for (uint32_t s : growth_sizes)
    if (s > table->size) {
      newsize = s;
      break;
    }
  uint64_t bytes = uint64_t(newsize) * sizeof(oxl_hash_entry *);
  oxl_hash_entry **newtable = nullptr;
  if (newsize != 0 && bytes <= UINT32_MAX)
    newtable = static_cast<oxl_hash_entry **>(oxl_pool_alloc(table->memory, bytes));
  if (!newtable) {
    table->frozen = true;
    return;
  }
  memset(newtable, 0, bytes);
  for (uint32_t hi = 0; hi < table->size; hi++)
    while (table->table[hi]) {
      // Move the head together with the run of equal hashes behind it, in
      // order, so that equal keys keep their relative order.
      oxl_hash_entry *chain = table->table[hi];
      oxl_hash_entry *chain_end = chain;
      while (chain_end->next && chain_end->next->hash == chain->hash) chain_end = chain_end->next;
      table->table[hi] = chain_end->next;
      uint32_t index = chain->hash % newsize;
      chain_end->next = newtable[index];
      newtable[index] = chain;
    }
  table->table = newtable;
  table->size = newsize;
}

} // namespace

void _oxl_hash_table_reserve(oxl_hash_table *table, uint32_t count) {
  if (table->count != 0 || table->frozen) return;
  uint32_t newsize = table->size;
  while (count > newsize * uint64_t(3) / 4) {
    uint32_t next = 0;
    for (uint32_t s : growth_sizes)
      if (s > newsize) {
        next = s;
        break;
      }
    if (next == 0) break;
    newsize = next;
  }
  uint64_t bytes = uint64_t(newsize) * sizeof(oxl_hash_entry *);
  if (newsize == table->size || bytes > UINT32_MAX) return;
  auto **newtable = static_cast<oxl_hash_entry **>(oxl_pool_alloc(table->memory, bytes));
  // Without the memory the table grows as it fills.
  if (!newtable) return;
  memset(newtable, 0, bytes);
  table->table = newtable;
  table->size = newsize;
}

namespace {

oxl_hash_entry *insert_hashed(oxl_hash_table *table, const char *key, uint32_t hash, uint32_t check) {
  oxl_hash_entry *e = (*table->newfunc)(nullptr, table, key);
  if (!e) return nullptr;
  e->string = key;
  e->hash = hash;
  e->check = check;
  uint32_t index = hash % table->size;
  e->next = table->table[index];
  table->table[index] = e;
  table->count++;
  if (!table->frozen && table->count > table->size * 3 / 4) grow(table);
  return e;
}

} // namespace

oxl_hash_entry *oxl_hash_insert(oxl_hash_table *table, const char *key, uint32_t hash) {
  return insert_hashed(table, key, hash, hash_key(key).check);
}

oxl_hash_entry *_oxl_hash_insert_unchecked(oxl_hash_table *table, const char *key, uint32_t hash) {
  return insert_hashed(table, key, hash, hash);
}

void oxl_hash_replace(oxl_hash_table *table, oxl_hash_entry *old, oxl_hash_entry *nw) {
  for (oxl_hash_entry **pph = &table->table[old->hash % table->size]; *pph; pph = &(*pph)->next)
    if (*pph == old) {
      *pph = nw;
      return;
    }
  _oxl_abort(__FILE__, __LINE__, "oxl_hash_replace");
}

void oxl_hash_rename(oxl_hash_table *table, const char *key, oxl_hash_entry *ent) {
  for (oxl_hash_entry **pph = &table->table[ent->hash % table->size]; *pph; pph = &(*pph)->next)
    if (*pph == ent) {
      *pph = ent->next;
      ent->string = key;
      key_hashes k = hash_key(key);
      ent->hash = k.hash;
      ent->check = k.check;
      uint32_t index = ent->hash % table->size;
      ent->next = table->table[index];
      table->table[index] = ent;
      return;
    }
  _oxl_abort(__FILE__, __LINE__, "oxl_hash_rename");
}

void oxl_hash_traverse(oxl_hash_table *table, bool (*func)(oxl_hash_entry *, void *), void *info) {
  table->frozen = true;
  for (uint32_t i = 0; i < table->size; i++)
    for (oxl_hash_entry *p = table->table[i]; p;) {
      oxl_hash_entry *next;
      if (!(*func)(p, info)) goto out;
      // The function may have inserted in front of p; the chain behind p is
      // what is left to visit.
      next = p->next;
      p = next;
    }
out:
  table->frozen = false;
}

void *oxl_hash_allocate(oxl_hash_table *table, unsigned int size) {
  void *ret = oxl_pool_alloc(table->memory, size);
  if (!ret && size != 0) oxl_set_error(oxl_error_no_memory);
  return ret;
}

oxl_hash_entry *oxl_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *) {
  if (!entry) entry = static_cast<oxl_hash_entry *>(oxl_hash_allocate(table, sizeof(oxl_hash_entry)));
  return entry;
}

// ------------------------------------------------------------ string tables

namespace {

struct strtab_hash_entry {
  oxl_hash_entry root;
  oxl_size_type index;
  strtab_hash_entry *next;
};

oxl_hash_entry *strtab_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](strtab_hash_entry *ret) {
    ret->index = oxl_size_type(-1);
    ret->next = nullptr;
  };
  return oxl_extended_hash_newfunc<strtab_hash_entry>(entry, table, string, oxl_hash_newfunc, init);
}

} // namespace

struct oxl_stringtab {
  oxl_hash_table table;
  oxl_size_type size;
  strtab_hash_entry *first;
  strtab_hash_entry *last;
  bool xcoff;
};

oxl_stringtab *_oxl_stringtab_init() {
  oxl_stringtab *table = static_cast<oxl_stringtab *>(oxl_malloc(sizeof(oxl_stringtab)));
  if (!table) return nullptr;
  if (!oxl_hash_table_init(&table->table, strtab_hash_newfunc, sizeof(strtab_hash_entry))) {
    free(table);
    return nullptr;
  }
  table->size = 0;
  table->first = table->last = nullptr;
  table->xcoff = false;
  return table;
}

oxl_stringtab *_oxl_xcoff_stringtab_init() {
  oxl_stringtab *ret = _oxl_stringtab_init();
  if (ret) ret->xcoff = true;
  return ret;
}

namespace {

// The entry of STR, made when new.  The table is keyed by a mixed hash,
// which the strings of symbol tables (numbered names) need; only this
// function looks entries up in it.
strtab_hash_entry *stringtab_lookup(oxl_stringtab *tab, const char *str, bool copy) {
  oxl_hash_table *table = &tab->table;
  size_t len = strlen(str);
  uint32_t hash = _oxl_mixed_hash(str, len);
  for (oxl_hash_entry *e = table->table[hash % table->size]; e; e = e->next)
    if (e->hash == hash && strcmp(e->string, str) == 0) return reinterpret_cast<strtab_hash_entry *>(e);
  if (copy) {
    char *key = static_cast<char *>(oxl_pool_alloc(table->memory, len + 1));
    if (!key) {
      oxl_set_error(oxl_error_no_memory);
      return nullptr;
    }
    memcpy(key, str, len + 1);
    str = key;
  }
  return reinterpret_cast<strtab_hash_entry *>(_oxl_hash_insert_unchecked(table, str, hash));
}

} // namespace

oxl_size_type _oxl_stringtab_add(oxl_stringtab *tab, const char *str, bool hash, bool copy) {
  strtab_hash_entry *entry;
  if (hash) {
    entry = stringtab_lookup(tab, str, copy);
    if (!entry) return oxl_size_type(-1);
  } else {
    entry = static_cast<strtab_hash_entry *>(oxl_hash_allocate(&tab->table, sizeof(strtab_hash_entry)));
    if (!entry) return oxl_size_type(-1);
    if (copy) {
      size_t len = strlen(str) + 1;
      char *n = static_cast<char *>(oxl_hash_allocate(&tab->table, len));
      if (!n) return oxl_size_type(-1);
      memcpy(n, str, len);
      str = n;
    }
    entry->root.string = str;
    entry->root.next = nullptr;
    entry->root.check = 0;
    entry->root.hash = 0;
    entry->index = oxl_size_type(-1);
    entry->next = nullptr;
  }
  if (entry->index == oxl_size_type(-1)) {
    entry->index = tab->size;
    tab->size += strlen(str) + 1;
    if (tab->xcoff) {
      entry->index += 2;
      tab->size += 2;
    }
    if (!tab->first) tab->first = entry;
    else tab->last->next = entry;
    tab->last = entry;
  }
  return entry->index;
}

oxl_size_type _oxl_stringtab_size(oxl_stringtab *tab) { return tab->size; }

bool _oxl_stringtab_emit(oxl *abfd, oxl_stringtab *tab) {
  for (strtab_hash_entry *entry = tab->first; entry; entry = entry->next) {
    const char *str = entry->root.string;
    size_t len = strlen(str) + 1;
    if (tab->xcoff) {
      uint8_t buf[2];
      abfd->target->putx16(uint32_t(len), buf);
      if (oxl_bwrite(buf, 2, abfd) != 2) return false;
    }
    if (oxl_bwrite(str, len, abfd) != file_ptr(len)) return false;
  }
  return true;
}

void _oxl_stringtab_free(oxl_stringtab *table) {
  oxl_hash_table_free(&table->table);
  free(table);
}
