// The hash table against std::unordered_map on the same keys with the same
// hash function, so the containers are what is compared.  Each benchmark
// times both on identical work and reports the time per operation of each
// and their ratio (below 1: the hash table is faster).
#include "libmerrow/hashtab.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Symbol-like names, the common key of the debugger's tables.
const std::vector<std::string> &names(size_t n) {
  static std::vector<std::string> keys;
  if (keys.size() != n) {
    std::mt19937 rng(1);
    keys.clear();
    for (size_t i = 0; i < n; ++i)
      keys.push_back("_ZN" + std::to_string(rng() % 100000) + "name" + std::to_string(i) + "Ev");
  }
  return keys;
}

hashval_t hash_name(const void *p) { return htab_hash_string(p); }

struct name_hash {
  size_t operator()(std::string_view s) const { return htab_hash_string(s.data()); }
};
// Keys are views of NUL-terminated strings, so the hash may read to the NUL.
using name_map = std::unordered_map<std::string_view, const char *, name_hash>;

struct pointer_hash {
  size_t operator()(const void *p) const { return htab_hash_pointer(p); }
};

// A small heap record, like the types and symbols such sets hold.
struct record {
  void *a, *b;
};

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State &state, double htab_s, double map_s, size_t ops) {
  double per = static_cast<double>(ops) * static_cast<double>(state.iterations());
  state.counters["htab_ns"] = htab_s * 1e9 / per;
  state.counters["umap_ns"] = map_s * 1e9 / per;
  state.counters["ratio"] = htab_s / map_s;
}

void BM_StringInsert(benchmark::State &state) {
  const auto &keys = names(static_cast<size_t>(state.range(0)));
  double htab_s = 0, map_s = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    htab_t h = htab_create(0, hash_name, streq, nullptr);
    for (const std::string &k : keys) {
      void **slot = htab_find_slot(h, k.c_str(), INSERT);
      if (*slot == nullptr)
        *slot = const_cast<char *>(k.c_str());
    }
    benchmark::DoNotOptimize(htab_elements(h));
    htab_delete(h);
    auto t1 = clock_type::now();
    {
      name_map m;
      for (const std::string &k : keys)
        m.try_emplace(k, k.c_str());
      benchmark::DoNotOptimize(m.size());
    }
    auto t2 = clock_type::now();
    htab_s += seconds(t1 - t0);
    map_s += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  report(state, htab_s, map_s, keys.size());
}

void BM_StringLookup(benchmark::State &state) {
  const auto &keys = names(static_cast<size_t>(state.range(0)));
  htab_t h = htab_create(0, hash_name, streq, nullptr);
  name_map m;
  for (size_t i = 0; i < keys.size(); i += 2) { // half the lookups miss
    *htab_find_slot(h, keys[i].c_str(), INSERT) = const_cast<char *>(keys[i].c_str());
    m.try_emplace(keys[i], keys[i].c_str());
  }
  double htab_s = 0, map_s = 0;
  for (auto _ : state) {
    size_t found = 0;
    auto t0 = clock_type::now();
    for (const std::string &k : keys)
      found += htab_find(h, k.c_str()) != nullptr;
    auto t1 = clock_type::now();
    for (const std::string &k : keys)
      found += m.find(k) != m.end();
    auto t2 = clock_type::now();
    benchmark::DoNotOptimize(found);
    htab_s += seconds(t1 - t0);
    map_s += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  htab_delete(h);
  report(state, htab_s, map_s, keys.size());
}

// Pointer keys, as in the sets of types and symbols.
void BM_PointerInsertLookup(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<record> objects(n);
  double htab_s = 0, map_s = 0;
  for (auto _ : state) {
    size_t found = 0;
    auto t0 = clock_type::now();
    htab_t h = htab_create(0, htab_hash_pointer, htab_eq_pointer, nullptr);
    for (record &o : objects)
      *htab_find_slot(h, &o, INSERT) = &o;
    for (record &o : objects)
      found += htab_find(h, &o) != nullptr;
    htab_delete(h);
    auto t1 = clock_type::now();
    {
      std::unordered_map<const void *, record *, pointer_hash> m;
      for (record &o : objects)
        m.try_emplace(&o, &o);
      for (record &o : objects)
        found += m.find(&o) != m.end();
    }
    auto t2 = clock_type::now();
    benchmark::DoNotOptimize(found);
    htab_s += seconds(t1 - t0);
    map_s += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  report(state, htab_s, map_s, 2 * n);
}

BENCHMARK(BM_StringInsert)->Arg(1 << 10)->Arg(1 << 16)->UseManualTime();
BENCHMARK(BM_StringLookup)->Arg(1 << 10)->Arg(1 << 16)->UseManualTime();
BENCHMARK(BM_PointerInsertLookup)->Arg(1 << 10)->Arg(1 << 16)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
