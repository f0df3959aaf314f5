// The shell brought up once for the tests of types and values, with ARM
// architectures of both byte orders, a memory layer over a byte map, object
// files and a table of symbols the lookups answer from.
#ifndef TESTS_UNIT_KVT_VALUE_TEST_SHELL_H
#define TESTS_UNIT_KVT_VALUE_TEST_SHELL_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/doublest.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/kvt/test_objfile.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace value_test {

// Target memory for the tests: every address in `mem` is readable and
// writable; others fail.
struct memory_layer {
  target_ops ops{};
  std::map<CORE_ADDR, kvt_byte> mem;
  int writes = 0;
  std::vector<std::pair<CORE_ADDR, int>> write_log;
};
extern memory_layer *memory;

void put_bytes(CORE_ADDR addr, const std::vector<unsigned char> &bytes);
std::vector<unsigned char> get_bytes(CORE_ADDR addr, int len);

kvtarch *arm_arch(int byte_order);
inline kvtarch *le() { return arm_arch(OXL_ENDIAN_LITTLE); }
inline kvtarch *be() { return arm_arch(OXL_ENDIAN_BIG); }

// Symbols the interim lookups find, by name and domain.
extern std::map<std::pair<std::string, int>, symbol *> symbols;
extern std::map<std::string, type *> transparent_types;
void define_symbol(const char *name, domain_enum domain, address_class aclass, type *t);

class ValueTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  static std::string take(ui_file *f);
  // Runs one command line; returns what it printed, or "error: " and the
  // message.
  static std::string run(const char *command);
  // Runs F; returns the message of the error it raised, or "" when none.
  template <typename F> static std::string error_of(F &&f) {
    kvt_exception e = kvt_catch(uiout, mask_error, [&] { f(); });
    return e.reason < 0 ? std::string(e.message ? e.message : "") : std::string();
  }
  // Whether F raised an error (internal problems carry no text here).
  template <typename F> static bool raises(F &&f) {
    kvt_exception e = kvt_catch(uiout, mask_error, [&] { f(); });
    return e.reason < 0;
  }
  static std::string warnings() { return take(kvt_stderr); }
  // Keeps types a test makes for an architecture reachable: they live as
  // long as the architecture, by design.
  static type *keep(type *t);
};

} // namespace value_test

#endif
