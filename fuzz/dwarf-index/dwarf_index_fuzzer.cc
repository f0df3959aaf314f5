// An index section of any shape beside a small sound program: loading
// checks it, and an index that is used must answer every quick lookup
// (names, addresses, files, expansion of everything) without a crash or a
// hang; one that is not is passed over for partial symbols.
// Input: the contents of ".kvt_index".  The program is the crafted one of
// tests/unit/dwarf/crafted_dwarf.h (one unit, ".debug_info" of 82 bytes,
// code 0x1000-0x1040, names f, g and h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "../kvt/batch_shell.h"
#include "../kvt/dwarf_objfile.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/dwarf/crafted_dwarf.h"

namespace {

char scratch[64];

int accept_file(const char *, void *) { return 1; }
int accept_name(const char *, void *) { return 1; }
void collect_name(const char *name, void *data) {
  auto *names = static_cast<std::vector<std::string> *>(data);
  if (names->size() < 64)
    names->push_back(name);
}
int count_file(const char *, const char *, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

void ask(objfile *o) {
  const quick_symbol_functions &q = dwarf2_kvt_index_functions;
  std::vector<std::string> names;
  kvt_catch(nullptr, mask_all, [&] { q.map_symbol_names(o, collect_name, &names); });
  for (const char *n : {"f", "g", "h", "main", "nosuch"})
    names.push_back(n);
  for (const std::string &n : names) {
    kvt_catch(nullptr, mask_all, [&] { q.pre_expand_symtabs_matching(o, GLOBAL_BLOCK, n.c_str(), VAR_DOMAIN); });
    kvt_catch(nullptr, mask_all, [&] { q.find_symbol_file(o, n.c_str()); });
  }
  kvt_catch(nullptr, mask_all, [&] {
    for (CORE_ADDR pc = 0xff8; pc < 0x1048; pc += 4)
      q.find_pc_sect_symtab(o, nullptr, pc, nullptr, 0);
  });
  kvt_catch(nullptr, mask_all, [&] {
    symtab *s = nullptr;
    q.lookup_symtab(o, "a.c", nullptr, nullptr, &s);
    q.lookup_symtab(o, "/cd/a.c", "/cd/a.c", nullptr, &s);
  });
  kvt_catch(nullptr, mask_all, [&] {
    int files = 0;
    q.map_symbol_filenames(o, count_file, &files);
  });
  kvt_catch(nullptr, mask_all, [&] { q.expand_symtabs_with_filename(o, "/cd/a.c"); });
  kvt_catch(nullptr, mask_all, [&] { q.expand_symtabs_matching(o, accept_file, accept_name, FUNCTIONS_DOMAIN, nullptr); });
  kvt_catch(nullptr, mask_all, [&] { q.find_last_source_symtab(o); });
  kvt_catch(nullptr, mask_all, [&] { q.expand_all_symtabs(o); });
  kvt_catch(nullptr, mask_all, [&] { q.forget_cached_source_info(o); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  static crafted program;
  if (!ready) {
    start_batch_shell();
    snprintf(scratch, sizeof scratch, "/tmp/kvt-dwarf-index-fuzz-%d", static_cast<int>(getpid()));
    program = make_dwarf(options{});
    ready = true;
  }
  test_section index;
  index.name = ".kvt_index";
  index.data.assign(data, data + size);
  with_objfile_bytes(make_elf(program, false, true, {index}), scratch, [](objfile *o) {
    if (dwarf2_per_objfile->using_index)
      ask(o);
  });
  return 0;
}
