// Per-object-file data: one slot per key, filled by its owner, emptied
// when the object file goes with every save callback before any free.
#include <string>
#include <vector>

#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

std::vector<std::string> calls;

void save_a(objfile *, void *datum) { calls.push_back(std::string("save a ") + static_cast<char *>(datum)); }
void free_a(objfile *, void *datum) { calls.push_back(std::string("free a ") + static_cast<char *>(datum)); }
void free_b(objfile *, void *datum) { calls.push_back(std::string("free b ") + static_cast<char *>(datum)); }
void save_c(objfile *o, void *datum);

const struct objfile_data *key_a, *key_b, *key_c, *key_plain;

// A save callback still sees the other keys' data: no free has run yet.
void save_c(objfile *o, void *datum) {
  void *b = objfile_data(o, key_b);
  calls.push_back(std::string("save c ") + static_cast<char *>(datum) + " sees b " +
                  (b != nullptr ? static_cast<char *>(b) : "gone"));
}

// The keys are registered once, after the shell's own and before any
// object file of the tests exists.
class ObjfileData : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    if (key_a != nullptr)
      return;
    key_a = register_objfile_data_with_cleanup(save_a, free_a);
    key_b = register_objfile_data_with_cleanup(nullptr, free_b);
    key_c = register_objfile_data_with_cleanup(save_c, nullptr);
    key_plain = register_objfile_data();
  }
  void SetUp() override {
    KvtShell::SetUp();
    calls.clear();
  }
};

char one[] = "1", two[] = "2", three[] = "3", four[] = "4";

TEST_F(ObjfileData, SlotsStartEmptyAndBelongToTheirFile) {
  objfile *x = allocate_objfile(nullptr, 0);
  objfile *y = allocate_objfile(nullptr, 0);
  for (const struct objfile_data *k : {key_a, key_b, key_c, key_plain}) {
    EXPECT_EQ(objfile_data(x, k), nullptr);
    EXPECT_EQ(objfile_data(y, k), nullptr);
  }
  set_objfile_data(x, key_a, one);
  set_objfile_data(y, key_a, two);
  set_objfile_data(x, key_plain, three);
  EXPECT_EQ(objfile_data(x, key_a), one);
  EXPECT_EQ(objfile_data(y, key_a), two);
  EXPECT_EQ(objfile_data(x, key_plain), three);
  EXPECT_EQ(objfile_data(y, key_plain), nullptr);
  free_objfile(x);
  EXPECT_EQ(calls, (std::vector<std::string>{"save a 1", "free a 1"}));
  calls.clear();
  // A file made where the freed one was starts empty.
  objfile *z = allocate_objfile(nullptr, 0);
  EXPECT_EQ(objfile_data(z, key_a), nullptr);
  free_objfile(z);
  free_objfile(y);
  EXPECT_EQ(calls, (std::vector<std::string>{"save a 2", "free a 2"}));
}

TEST_F(ObjfileData, EverySaveRunsBeforeAnyFreeInKeyOrder) {
  objfile *o = allocate_objfile(nullptr, 0);
  set_objfile_data(o, key_c, three);
  set_objfile_data(o, key_b, two);
  set_objfile_data(o, key_a, one);
  set_objfile_data(o, key_plain, four);
  free_objfile(o);
  EXPECT_EQ(calls, (std::vector<std::string>{"save a 1", "save c 3 sees b 2", "free a 1",
                                             "free b 2"}));
}

TEST_F(ObjfileData, ClearingRunsTheCallbacksOnceAndEmptiesTheSlots) {
  objfile *o = allocate_objfile(nullptr, 0);
  set_objfile_data(o, key_b, two);
  clear_objfile_data(o);
  EXPECT_EQ(calls, (std::vector<std::string>{"free b 2"}));
  EXPECT_EQ(objfile_data(o, key_b), nullptr);
  calls.clear();
  free_objfile(o);
  EXPECT_TRUE(calls.empty());
}

// A key is registered at start-up; one made later has no slot in the files
// already made (an internal problem, which the batch shell turns into an
// error of the call).
TEST_F(ObjfileData, KeyRegisteredAfterTheFileIsAnInternalError) {
  objfile *o = allocate_objfile(nullptr, 0);
  const struct objfile_data *late = register_objfile_data();
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { objfile_data(o, late); });
  EXPECT_LT(e.reason, 0);
  e = kvt_catch(uiout, mask_all, [&] { set_objfile_data(o, late, one); });
  EXPECT_LT(e.reason, 0);
  free_objfile(o);
  // Files made from now on have the slot.
  o = allocate_objfile(nullptr, 0);
  set_objfile_data(o, late, four);
  EXPECT_EQ(objfile_data(o, late), four);
  free_objfile(o);
}

} // namespace
