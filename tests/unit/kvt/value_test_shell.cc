// The shared set-up of the type and value tests.
#include "value_test_shell.h"
#include "tests/unit/kvt/fake_symbols.h"

#include "fuzz/kvt/batch_shell.h"

#include <cstring>

namespace value_test {

// Allocated once by SetUpTestSuite and kept for the rest of the process. put_bytes, get_bytes and
// memory_xfer dereference it unchecked, so the suite set-up must have run before them.
memory_layer *memory;
std::map<std::pair<std::string, int>, symbol *> symbols;
std::map<std::string, type *> transparent_types;

// Moves bytes up to the first address missing from the map and returns how many it moved. With
// only 0x100 and 0x101 mapped, a 4-byte read at 0x100 returns 2, and one at 0x102 returns 0.
// Writes never add addresses; put_bytes does that.
static LONGEST memory_xfer(target_ops *, enum target_object object, const char *,
                           kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                           LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  LONGEST n = 0;
  while (n < len && memory->mem.count(static_cast<CORE_ADDR>(offset + n))) {
    if (readbuf != nullptr)
      readbuf[n] = memory->mem[static_cast<CORE_ADDR>(offset + n)];
    else
      memory->mem[static_cast<CORE_ADDR>(offset + n)] = writebuf[n];
    n++;
  }
  // One entry per transfer call, holding the count really moved; a write that reaches no mapped
  // byte is not logged.
  if (writebuf != nullptr && n > 0) {
    memory->writes++;
    memory->write_log.push_back({static_cast<CORE_ADDR>(offset), static_cast<int>(n)});
  }
  return n;
}

static int has_memory(target_ops *) { return 1; }

void put_bytes(CORE_ADDR addr, const std::vector<unsigned char> &bytes) {
  for (size_t i = 0; i < bytes.size(); i++)
    memory->mem[addr + i] = bytes[i];
}

std::vector<unsigned char> get_bytes(CORE_ADDR addr, int len) {
  std::vector<unsigned char> r;
  // The count check keeps operator[] from inserting a missing address, which would make it
  // readable to later transfers. 0xEE stands in for unmapped bytes.
  for (int i = 0; i < len; i++)
    r.push_back(memory->mem.count(addr + i) ? memory->mem[addr + i] : 0xEE);
  return r;
}

// A failed lookup records a test failure but still returns null, and the caller runs on.
kvtarch *arm_arch(int byte_order) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = byte_order;
  kvtarch *arch = kvtarch_find_by_info(info);
  EXPECT_NE(arch, nullptr);
  return arch;
}

// One global block holds the symbols the tests define.
static std::vector<symbol *> symbol_list;
static block global_block;
static block *all_blocks[2] = {&global_block, nullptr};
static interim_symbols test_symbols;

// Installs the symbols defined so far as the program's.
static void install_symbols(void) {
  interim_set_symbols(nullptr);
  global_block = make_block(0, 0, nullptr, nullptr);
  set_block_symbols(&global_block, symbol_list.data());
  test_symbols.blocks = all_blocks;
  interim_set_symbols(&test_symbols);
}

void define_symbol(const char *name, domain_enum domain, address_class aclass, type *t) {
  symbol *s = new symbol{};
  s->name = xstrdup(name);
  s->language = language_c;
  s->aclass = aclass;
  s->type = t;
  s->domain = domain;
  symbols[{name, domain}] = s;
  // Inserts before the trailing null, which marks the end since set_block_symbols gets no length.
  // The list must therefore never be empty here.
  symbol_list.insert(symbol_list.end() - 1, s);
  install_symbols();
}

static type *transparent_hook(const char *name) {
  auto it = transparent_types.find(name);
  return it == transparent_types.end() ? nullptr : it->second;
}

// C, with opaque types completed from the test's table.
static language_defn test_c_language;

void ValueTest::SetUpTestSuite() {
  // The guard keeps the shell and the target layer from being set up again when several suites
  // share this fixture.
  static bool done;
  if (done)
    return;
  done = true;
  // The batch shell of the fuzz targets; internal problems become plain
  // errors.
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  memory = new memory_layer;
  memory->ops.to_shortname = "testmem";
  memory->ops.to_longname = "test memory";
  memory->ops.to_stratum = process_stratum;
  memory->ops.to_xfer_partial = memory_xfer;
  memory->ops.to_has_all_memory = has_memory;
  memory->ops.to_has_memory = has_memory;
  memory->ops.to_has_stack = return_zero_ops;
  memory->ops.to_has_registers = return_zero_ops;
  memory->ops.to_has_execution = return_zero_ops;
  memory->ops.to_magic = OPS_MAGIC;
  symbol_list.push_back(nullptr);
  // Works on a copy, so the hook does not alter the registered C definition.
  test_c_language = *language_def(language_c);
  test_c_language.la_lookup_transparent_type = transparent_hook;
}

void ValueTest::SetUp() {
  current_language = &test_c_language;
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  memory->mem.clear();
  memory->writes = 0;
  memory->write_log.clear();
  push_target(&memory->ops);
  // The map was changed behind the target's back, so bytes cached during an earlier test could be
  // stale.
  target_dcache_invalidate();
}

void ValueTest::TearDown() {
  unpush_target(&memory->ops);
  free_all_values();
  for (auto &s : symbols) {
    xfree(const_cast<char *>(s.second->name));
    delete s.second;
  }
  symbols.clear();
  // Leaves just the null terminator that define_symbol inserts before.
  symbol_list.assign(1, nullptr);
  interim_set_symbols(nullptr);
  transparent_types.clear();
}

type *ValueTest::keep(type *t) {
  // The vector is never destroyed, so the types stay reachable through the static pointer even at
  // exit.
  static std::vector<type *> *kept = new std::vector<type *>;
  kept->push_back(t);
  return t;
}

std::string ValueTest::take(ui_file *f) {
  return take_output(f);
}

std::string ValueTest::run(const char *command) { return run_collected(command); }

} // namespace value_test
