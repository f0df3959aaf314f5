// Byte cache.  Each bucket's chain is a small array of the entries' hashes
// and addresses, newest last, so that a chain is walked in one or two cache
// lines without touching stored bytes; the bucket itself holds the chain's
// count and the array's address, so that a lookup reads the table and the
// array and nothing between.  The entries keep their whole length (a 16-bit
// length would store every long entry anew at each request).
#include "kvt/symtab/bcache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kvt/defs.h"
#include "libmerrow/objalloc.h"

namespace {

// What the memory statistics count for each entry besides its bytes: the
// header a linked chain once gave it.
constexpr size_t entry_header_size = 16;

struct chain_link {
  uint32_t full_hash;
  uint32_t length;
  unsigned char *bytes;
};

// A bucket's chain: COUNT links of CAPACITY, oldest first.
struct chain {
  uint32_t count;
  uint32_t capacity;
  chain_link *links;
};

// Bucket counts, roughly doubling primes; past the end the count doubles.
const unsigned long long bcache_sizes[] = {
    1021,      2053,      4099,      8191,       16381,      32771,      65537,     131071,
    262144,    524287,    1048573,   2097143,    4194301,    8388617,    16777213,  33554467,
    67108859,  134217757, 268435459, 536870923, 1073741827, 2147483659ULL,
};


// The remainder of a 32-bit hash by a bucket count, without a division: by
// the count's inverse (MAGIC, from bucket_magic) while the count fits 32
// bits, as nearly every table's does.
uint64_t bucket_magic(unsigned long long num_buckets) {
  return num_buckets <= UINT32_MAX ? UINT64_MAX / num_buckets + 1 : 0;
}

unsigned long long bucket_of(uint32_t full_hash, unsigned long long num_buckets, uint64_t magic) {
  if (num_buckets > UINT32_MAX)
    return full_hash % num_buckets;
  return static_cast<unsigned long long>(
      (static_cast<unsigned __int128>(magic * full_hash) * num_buckets) >> 64);
}

} // namespace

struct bcache {
  objalloc *cache = nullptr;
  unsigned long long num_buckets = 0;
  uint64_t bucket_magic = 0;
  chain *bucket = nullptr;
  // The chains' arrays; a chain that grows leaves its old array here until
  // the table grows.
  objalloc *chains = nullptr;
  unsigned long unique_count = 0;
  long total_count = 0;
  long unique_size = 0;
  long total_size = 0;
  long structure_size = 0;
  unsigned long expand_count = 0;
  unsigned long expand_hash_count = 0;
  unsigned long half_hash_miss_count = 0;
  long memory_used = 0;
  bcache_hash_fn hash_function = nullptr;
  bcache_compare_fn compare_function = nullptr;
};

unsigned long hash_continue(const void *addr, int length, unsigned long h) {
  const unsigned char *k = static_cast<const unsigned char *>(addr);
  uint32_t x = static_cast<uint32_t>(h);
  for (int i = 0; i < length; i++)
    x = (x * 16777619u) ^ k[i];
  return x;
}

unsigned long hash(const void *addr, int length) { return hash_continue(addr, length, 0); }

int bcache_compare(const void *stored, const void *addr, int length) {
  return memcmp(stored, addr, static_cast<size_t>(length)) == 0;
}

struct bcache *bcache_xmalloc(bcache_hash_fn hash_function, bcache_compare_fn compare_function) {
  struct bcache *b = new struct bcache;
  b->hash_function = hash_function != nullptr ? hash_function : hash;
  b->compare_function = compare_function != nullptr ? compare_function : bcache_compare;
  return b;
}

// Gives chain C an array of CAPACITY links that keeps its links.
static void alloc_links(struct bcache *b, chain *c, uint32_t capacity) {
  size_t need = capacity * sizeof(chain_link);
  auto *links = static_cast<chain_link *>(objalloc_alloc(b->chains, need));
  if (links == nullptr)
    xmalloc_failed(need);
  if (c->count > 0)
    memcpy(links, c->links, c->count * sizeof(chain_link));
  c->links = links;
  c->capacity = capacity;
}

static void chain_append(struct bcache *b, chain *c, const chain_link &link) {
  if (c->count == c->capacity)
    alloc_links(b, c, c->capacity == 0 ? 4 : c->capacity * 2);
  c->links[c->count++] = link;
}

static void expand_hash_table(struct bcache *b) {
  unsigned long long new_num_buckets = 0;
  for (unsigned long long s : bcache_sizes)
    if (s > b->num_buckets) {
      new_num_buckets = s;
      break;
    }
  if (new_num_buckets == 0)
    new_num_buckets = b->num_buckets * 2;
  b->expand_count++;
  b->expand_hash_count += b->unique_count;
  // Counted as a table of one pointer a bucket.
  b->structure_size += static_cast<long>((new_num_buckets - b->num_buckets) * sizeof(void *));
  // Each new chain's size is counted first so that it gets one array.
  const uint64_t magic = bucket_magic(new_num_buckets);
  std::vector<uint32_t> counts(new_num_buckets, 0);
  for (unsigned long long i = 0; i < b->num_buckets; i++) {
    const chain &c = b->bucket[i];
    for (uint32_t j = 0; j < c.count; j++)
      counts[bucket_of(c.links[j].full_hash, new_num_buckets, magic)]++;
  }
  objalloc *old_chains = b->chains;
  b->chains = objalloc_create();
  if (b->chains == nullptr)
    xmalloc_failed(sizeof(objalloc));
  chain *new_buckets = static_cast<chain *>(xcalloc(new_num_buckets, sizeof(chain)));
  // Links keep their age order within each new chain.
  for (unsigned long long i = 0; i < b->num_buckets; i++) {
    const chain &c = b->bucket[i];
    for (uint32_t j = 0; j < c.count; j++) {
      unsigned long long nb = bucket_of(c.links[j].full_hash, new_num_buckets, magic);
      chain &d = new_buckets[nb];
      if (d.capacity == 0)
        alloc_links(b, &d, std::max<uint32_t>(counts[nb], 4));
      d.links[d.count++] = c.links[j];
    }
  }
  if (old_chains != nullptr)
    objalloc_free(old_chains);
  xfree(b->bucket);
  b->bucket = new_buckets;
  b->num_buckets = new_num_buckets;
  b->bucket_magic = magic;
}

const void *bcache_full(const void *addr, int length, struct bcache *b, int *added) {
  if (added != nullptr)
    *added = 0;
  if (b->total_count == 0)
    b->cache = objalloc_create();
  if (b->unique_count >= 5 * b->num_buckets)
    expand_hash_table(b);

  b->total_count++;
  b->total_size += length;
  uint32_t full_hash = static_cast<uint32_t>(b->hash_function(addr, length));
  uint16_t half_hash = static_cast<uint16_t>(full_hash >> 16);
  unsigned long long hash_index = bucket_of(full_hash, b->num_buckets, b->bucket_magic);

  {
    const chain &c = b->bucket[hash_index];
    // Newest first, as a linked chain would be walked.
    for (uint32_t i = c.count; i-- > 0;) {
      const chain_link &l = c.links[i];
      if ((l.full_hash >> 16) == half_hash) {
        if (l.length == static_cast<uint32_t>(length) && b->compare_function(l.bytes, addr, length))
          return l.bytes;
        b->half_hash_miss_count++;
      }
    }
  }

  size_t need = entry_header_size + static_cast<size_t>(length);
  auto *bytes = static_cast<unsigned char *>(objalloc_alloc(b->cache, std::max<size_t>(static_cast<size_t>(length), 1)));
  if (bytes == nullptr)
    xmalloc_failed(static_cast<size_t>(length));
  b->memory_used += static_cast<long>((need + OBJALLOC_ALIGN - 1) & ~size_t(OBJALLOC_ALIGN - 1));
  memcpy(bytes, addr, static_cast<size_t>(length));
  chain_append(b, &b->bucket[hash_index], chain_link{full_hash, static_cast<uint32_t>(length), bytes});
  b->unique_count++;
  b->unique_size += length;
  b->structure_size += static_cast<long>(need);
  if (added != nullptr)
    *added = 1;
  return bytes;
}

const void *bcache(const void *addr, int length, struct bcache *cache) {
  return bcache_full(addr, length, cache, nullptr);
}

void bcache_xfree(struct bcache *b) {
  if (b == nullptr)
    return;
  if (b->cache != nullptr)
    objalloc_free(b->cache);
  if (b->chains != nullptr)
    objalloc_free(b->chains);
  xfree(b->bucket);
  delete b;
}

int bcache_memory_used(struct bcache *b) {
  if (b->total_count == 0)
    return 0;
  return static_cast<int>(b->memory_used);
}

bcache_counts bcache_get_counts(const struct bcache *b) {
  return bcache_counts{b->num_buckets, b->unique_count, b->total_count, b->expand_count,
                       b->half_hash_miss_count};
}

static void print_percentage(long long portion, long long total) {
  if (total == 0)
    printf_filtered(_("(not applicable)\n"));
  else
    printf_filtered("%3d%%\n", static_cast<int>(portion * 100.0 / total));
}

void print_bcache_statistics(struct bcache *c, const char *type) {
  std::vector<unsigned long> chain_length;
  std::vector<uint32_t> entry_size;
  int occupied_buckets = 0;
  for (unsigned long long b = 0; b < c->num_buckets; b++) {
    unsigned long len = 0;
    const chain &ch = c->bucket[b];
    for (uint32_t i = ch.count; i-- > 0;) {
      entry_size.push_back(ch.links[i].length);
      len++;
    }
    chain_length.push_back(len);
    if (len > 0)
      occupied_buckets++;
  }
  std::sort(chain_length.begin(), chain_length.end());
  std::sort(entry_size.begin(), entry_size.end());
  unsigned long max_chain = chain_length.empty() ? 0 : chain_length.back();
  unsigned long median_chain =
      chain_length.empty() ? 0 : chain_length[static_cast<size_t>(c->num_buckets / 2)];
  uint32_t max_entry = entry_size.empty() ? 0 : entry_size.back();
  uint32_t median_entry = entry_size.empty() ? 0 : entry_size[c->unique_count / 2];

  printf_filtered(_("  Cached '%s' statistics:\n"), type);
  printf_filtered(_("    Total object count:  %ld\n"), c->total_count);
  printf_filtered(_("    Unique object count: %lu\n"), c->unique_count);
  printf_filtered(_("    Percentage of duplicates, by count: "));
  print_percentage(c->total_count - static_cast<long long>(c->unique_count), c->total_count);
  printf_filtered("\n");

  printf_filtered(_("    Total object size:   %ld\n"), c->total_size);
  printf_filtered(_("    Unique object size:  %ld\n"), c->unique_size);
  printf_filtered(_("    Percentage of duplicates, by size:  "));
  print_percentage(c->total_size - c->unique_size, c->total_size);
  printf_filtered("\n");

  printf_filtered(_("    Max entry size:     %d\n"), static_cast<int>(max_entry));
  printf_filtered(_("    Average entry size: "));
  if (c->unique_count > 0)
    printf_filtered("%ld\n", c->unique_size / static_cast<long>(c->unique_count));
  else
    printf_filtered(_("(not applicable)\n"));
  printf_filtered(_("    Median entry size:  %d\n"), static_cast<int>(median_entry));
  printf_filtered("\n");

  printf_filtered(_("    Total memory used by bcache, including overhead: %ld\n"),
                  c->structure_size);
  printf_filtered(_("    Percentage memory overhead: "));
  print_percentage(c->structure_size - c->unique_size, c->unique_size);
  printf_filtered(_("    Net memory savings:         "));
  print_percentage(c->total_size - c->structure_size, c->total_size);
  printf_filtered("\n");

  printf_filtered(_("    Hash table size:           %3d\n"), static_cast<int>(c->num_buckets));
  printf_filtered(_("    Hash table expands:        %lu\n"), c->expand_count);
  printf_filtered(_("    Hash table hashes:         %lu\n"),
                  c->expand_hash_count + static_cast<unsigned long>(c->total_count));
  printf_filtered(_("    Half hash misses:          %lu\n"), c->half_hash_miss_count);
  printf_filtered(_("    Hash table population:     "));
  print_percentage(occupied_buckets, static_cast<long long>(c->num_buckets));
  printf_filtered(_("    Median hash chain length:  %3d\n"), static_cast<int>(median_chain));
  printf_filtered(_("    Average hash chain length: "));
  if (c->num_buckets > 0)
    printf_filtered("%3lu\n", static_cast<unsigned long>(c->unique_count / c->num_buckets));
  else
    printf_filtered(_("(not applicable)\n"));
  printf_filtered(_("    Maximum hash chain length: %3d\n"), static_cast<int>(max_chain));
  printf_filtered("\n");
}
