// Symbolic addresses and the ARM or Thumb question while a listing
// remembers its lookups: every address of every code section of a set of
// fixtures (ARM, Thumb, optimised C and C++ with inlined code, several
// units, Ada, Pascal, stabs) is named and classed as it is without the
// caches, whatever order the addresses come in and whether the tables are
// read in meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvt/arm/arm-tdep.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class SymbolicAddress : public KvtShell, public ::testing::WithParamInterface<const char *> {
protected:
  // The code sections of the loaded file, widened a little on each side.
  static std::vector<std::pair<CORE_ADDR, CORE_ADDR>> code_ranges() {
    std::vector<std::pair<CORE_ADDR, CORE_ADDR>> ranges;
    objfile *o = current_program_space->symfile_object_file;
    if (o == nullptr)
      return ranges;
    obj_section *s;
    ALL_OBJFILE_OSECTIONS(o, s) {
      if (s->the_oxl_section == nullptr || (s->the_oxl_section->flags & SEC_CODE) == 0)
        continue;
      CORE_ADDR start = obj_section_addr(s), end = obj_section_endaddr(s);
      if (end > start)
        ranges.emplace_back(start >= 8 ? start - 8 : 0, end + 8);
    }
    return ranges;
  }

  // How ADDR is named: by address_symbol_name and print_address_symbolic.
  static std::string named(CORE_ADDR addr) {
    const char *name = nullptr;
    int offset = 0, unmapped = 0;
    std::string r = std::to_string(addr) + ":";
    if (address_symbol_name(target_arch(), addr, 0, &name, &offset, &unmapped) == 0)
      r += std::string(name) + "+" + std::to_string(offset) + (unmapped ? "*" : "");
    ui_file *stream = mem_fileopen();
    print_address_symbolic(target_arch(), addr, stream, 1, " ");
    r += "|" + take(stream);
    ui_file_delete(stream);
    return r + (arm_pc_is_thumb(target_arch(), addr) ? "|thumb" : "|arm");
  }

  static kvtarch *target_arch() { return get_objfile_arch(current_program_space->symfile_object_file); }

  // The addresses in ascending, descending or a scattered order.
  static std::vector<CORE_ADDR> addresses(int order) {
    std::vector<CORE_ADDR> all;
    for (auto [start, end] : code_ranges())
      for (CORE_ADDR a = start; a < end; a++)
        all.push_back(a);
    if (order == 1)
      std::reverse(all.begin(), all.end());
    if (order == 2) {
      uint32_t x = 2463534242u;
      for (size_t i = all.size(); i > 1; i--) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::swap(all[i - 1], all[x % i]);
      }
    }
    return all;
  }

  // Every address named, under a cache or not, in ORDER; sorted by address.
  static std::vector<std::string> name_all(bool cached, int order) {
    std::vector<CORE_ADDR> order_of = addresses(order);
    std::vector<std::pair<CORE_ADDR, std::string>> out;
    {
      std::optional<address_symbol_cache_scope> scope;
      std::optional<arm_mode_cache_scope> modes;
      if (cached) {
        scope.emplace();
        modes.emplace();
      }
      for (CORE_ADDR a : order_of)
        out.emplace_back(a, named(a));
    }
    std::sort(out.begin(), out.end());
    std::vector<std::string> names;
    for (auto &p : out)
      names.push_back(std::move(p.second));
    return names;
  }

  // The first address named differently, as the two names; "" for none.
  static std::string first_difference(const std::vector<std::string> &got,
                                      const std::vector<std::string> &want) {
    for (size_t i = 0; i < got.size() && i < want.size(); i++)
      if (got[i] != want[i])
        return got[i] + " instead of " + want[i];
    return got.size() == want.size() ? "" : "a different number of addresses";
  }

  static void load(const char *fixture) {
    std::string out = run(std::string("file ") + KVT_FIXTURES + "/" + fixture);
    ASSERT_EQ(out.find("error:"), std::string::npos) << out;
  }
};

TEST_P(SymbolicAddress, CachedAnswersAreThoseOfTheFullLookups) {
  // First under the cache, with the tables read in as the addresses come.
  load(GetParam());
  std::vector<std::string> while_reading = name_all(true, 0);
  std::vector<std::string> full = name_all(false, 0);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(first_difference(while_reading, full), "");
  EXPECT_EQ(first_difference(name_all(true, 1), full), "");
  EXPECT_EQ(first_difference(name_all(true, 2), full), "");
  // Scattered addresses as the tables are read in.
  load(GetParam());
  EXPECT_EQ(first_difference(name_all(true, 2), full), "");
  run("file");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SymbolicAddress,
                         ::testing::Values("road/plant-arm4t.elf", "road/plant-thumb5te-O2.elf",
                                           "road/calc-arm5te-O2.elf", "road/depot-thumb4t.elf",
                                           "road/events-thumb5te-dwarf2.elf", "road4/coins-thumb5te-O2.elf",
                                           "road4/ring-arm5te-O2.elf",
                                           "opt/optxx-arm5te-O2.elf", "opt/opt-thumb5te-O2.elf",
                                           "ada/ada-arm4t.elf", "langs/pascal.elf",
                                           "stabs/stabs-arm4t.elf"));

} // namespace
