// Random memory maps (a target's region list) and random reads and writes
// through the memory path against a fake memory layer, once with every
// region cached and once with none: the results, the bytes delivered and
// the memory left behind must be the same, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/inferior.h"
#include "kvt/target/memattr.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"

namespace {

constexpr CORE_ADDR SPACE = 0x20000;

struct input_cursor {
  const uint8_t *p, *end;
  bool done() const { return p >= end; }
  unsigned byte() { return p < end ? *p++ : 0; }
  unsigned half() {
    unsigned lo = byte();
    return lo | (byte() << 8);
  }
};

struct fake_memory {
  std::vector<kvt_byte> bytes;
  std::vector<bool> readable;
  mem_region_vector map;
  bool cache = false;
};

fake_memory *fake;
target_ops fake_ops;

LONGEST fake_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                  const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  LONGEST n = 0;
  while (n < len && offset + n < SPACE && fake->readable[offset + n]) {
    if (readbuf != nullptr)
      readbuf[n] = fake->bytes[offset + n];
    else
      fake->bytes[offset + n] = writebuf[n];
    n++;
  }
  return n;
}

mem_region_vector *fake_memory_map(target_ops *) {
  if (fake->map.empty())
    return nullptr;
  auto *v = new mem_region_vector(fake->map);
  for (mem_region &m : *v)
    m.attrib.cache = fake->cache;
  return v;
}

int fake_has_memory(target_ops *) { return 1; }

void setup(void) {
  start_batch_shell();
  fake_ops.to_shortname = "fuzzmem";
  fake_ops.to_longname = "fuzzmem";
  fake_ops.to_stratum = process_stratum;
  fake_ops.to_xfer_partial = fake_xfer;
  fake_ops.to_memory_map = fake_memory_map;
  fake_ops.to_has_all_memory = return_zero_ops;
  fake_ops.to_has_memory = fake_has_memory;
  fake_ops.to_has_stack = return_zero_ops;
  fake_ops.to_has_registers = return_zero_ops;
  fake_ops.to_has_execution = return_zero_ops;
  fake_ops.to_magic = OPS_MAGIC;
  push_target(&fake_ops);
  inferior_appeared(current_inferior(), 4242);
  add_thread_silent(ptid_build(4242, 1, 0));
  switch_to_thread(ptid_build(4242, 1, 0));
}

// One operation's outcome: the count, an error's text and the bytes.
struct outcome {
  LONGEST result;
  std::string error;
  std::vector<kvt_byte> data;
  bool operator==(const outcome &o) const {
    return result == o.result && error == o.error && data == o.data;
  }
};

std::vector<outcome> run(const uint8_t *data, size_t size, bool cached, fake_memory *mem) {
  fake = mem;
  mem->cache = cached;
  stack_cache_enabled_p = cached;
  target_dcache_invalidate();
  invalidate_target_mem_regions();
  std::vector<outcome> outcomes;
  input_cursor c{data, data + size};
  // Skip the map and holes, read by the caller.
  unsigned nregions = c.byte() & 7;
  c.p += 5 * nregions;
  unsigned nholes = c.byte() & 7;
  c.p += 3 * nholes;
  int ops = 0;
  while (!c.done() && ops++ < 64) {
    unsigned kind = c.byte() % 4;
    CORE_ADDR addr = c.half() + ((c.byte() & 1) << 16);
    int len = static_cast<int>(c.byte() % 200);
    kvt_byte seed = static_cast<kvt_byte>(c.byte());
    outcome o{};
    std::vector<kvt_byte> buf(static_cast<size_t>(len) + 1, 0xcc);
    kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
      switch (kind) {
      case 0:
        o.result = target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf.data(),
                               addr, len);
        break;
      case 1:
        for (int i = 0; i < len; i++)
          buf[static_cast<size_t>(i)] = static_cast<kvt_byte>(seed + i);
        o.result = target_write(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr,
                                buf.data(), addr, len);
        break;
      case 2:
        o.result = target_read(current_target.beneath, TARGET_OBJECT_STACK_MEMORY, nullptr,
                               buf.data(), addr, len);
        break;
      case 3: {
        memory_read_result_vector v = read_memory_robust(current_target.beneath, addr, len);
        for (memory_read_result &r : v) {
          o.data.push_back(static_cast<kvt_byte>(r.begin));
          o.data.insert(o.data.end(), r.data, r.data + (r.end - r.begin));
        }
        o.result = static_cast<LONGEST>(v.size());
        free_memory_read_result_vector(&v);
        break;
      }
      }
    });
    if (e.reason < 0)
      o.error = e.message != nullptr ? e.message : "";
    if (kind == 0 || kind == 2)
      o.data.assign(buf.begin(), buf.begin() + (o.result > 0 ? o.result : 0));
    outcomes.push_back(o);
  }
  return outcomes;
}

fake_memory make_memory(const uint8_t *data, size_t size) {
  fake_memory m;
  m.bytes.resize(SPACE);
  for (CORE_ADDR a = 0; a < SPACE; a++)
    m.bytes[a] = static_cast<kvt_byte>(a * 31 + (a >> 8));
  m.readable.assign(SPACE, true);
  input_cursor c{data, data + size};
  unsigned nregions = c.byte() & 7;
  for (unsigned i = 0; i < nregions; i++) {
    mem_region r;
    mem_region_init(&r);
    r.lo = c.half() << 1;
    unsigned len = c.half();
    r.hi = len == 0 ? 0 : r.lo + len;
    r.attrib.mode = static_cast<mem_access_mode>(c.byte() % 5);
    r.attrib.blocksize = 0x100;
    m.map.push_back(r);
  }
  unsigned nholes = c.byte() & 7;
  for (unsigned i = 0; i < nholes; i++) {
    CORE_ADDR lo = c.half() << 1;
    unsigned len = c.byte();
    for (CORE_ADDR a = lo; a < lo + len && a < SPACE; a++)
      m.readable[a] = false;
  }
  return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    setup();
    ready = true;
  }
  fake_memory cached = make_memory(data, size);
  fake_memory uncached = cached;
  std::vector<outcome> a = run(data, size, true, &cached);
  std::vector<outcome> b = run(data, size, false, &uncached);
  if (a.size() != b.size())
    __builtin_trap();
  for (size_t i = 0; i < a.size(); i++)
    if (!(a[i] == b[i]))
      __builtin_trap();
  if (cached.bytes != uncached.bytes)
    __builtin_trap();
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
