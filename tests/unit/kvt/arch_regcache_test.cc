// Unit tests of the register cache over a fake target that counts fetches
// and stores, the register tables and the register groups.
#include "tests/unit/kvt/arch_test_shell.h"

#include "kvt/target/ptid.h"
#include "kvt/target/target.h"

#include <cstring>
#include <map>

namespace arch_test {
namespace {

// A process-stratum layer holding a thread's registers: byte K of
// register N is N * 16 + K until stored.  Fetches, stores and preparations
// are counted.
struct FakeTarget {
  // Value-initialised, so hooks that SetUp does not fill in are null. The target stack holds a
  // pointer to this member, so it must be popped before the object goes away.
  target_ops ops{};
  int fetches = 0;
  int stores = 0;
  int prepares = 0;
  // Makes fake_store throw after it has counted the call, so a refused store still shows up in
  // stores.
  bool refuse_stores = false;
  // Keyed by the pid current at the time of the call, which lets a test see for which thread the
  // cache made the store.
  std::map<std::pair<int, int>, std::vector<unsigned char>> stored; // (pid, regnum)
};

// The hooks are plain functions and find the counters through this pointer; SetUp aims it at the
// running test's target.
FakeTarget *fake;

// Supplies one register per call. Register 6, for example, gets the bytes 96 to 99, printed as
// 0x63626160 in the tables below. A register stored earlier gives back its stored bytes, which
// fake_store sized by the same register_size.
void fake_fetch(target_ops *, regcache *cache, int regno) {
  fake->fetches++;
  unsigned char buf[MAX_REGISTER_SIZE];
  int size = register_size(get_regcache_arch(cache), regno);
  auto it = fake->stored.find({inferior_ptid.pid, regno});
  for (int k = 0; k < size; k++)
    buf[k] = it != fake->stored.end() ? it->second[k] : regno * 16 + k;
  regcache_raw_supply(cache, regno, buf);
}

// Reads the new value out of the cache, so the cache must already hold it when the target is asked
// to store.
void fake_store(target_ops *, regcache *cache, int regno) {
  fake->stores++;
  if (fake->refuse_stores)
    error(_("Writing to registers is not allowed (regno %d)"), regno);
  std::vector<unsigned char> bytes(register_size(get_regcache_arch(cache), regno));
  regcache_raw_collect(cache, regno, bytes.data());
  fake->stored[{inferior_ptid.pid, regno}] = bytes;
}

void fake_prepare(regcache *) { fake->prepares++; }
int fake_has_registers(target_ops *) { return 1; }
// All threads share one address space. Only the address of the static is used, as a non-null
// identity; nothing looks inside it here.
address_space *fake_aspace(target_ops *, ptid_t) {
  static char space;
  return reinterpret_cast<address_space *>(&space);
}

class RegcacheTest : public ArchTest {
protected:
  FakeTarget target;
  void SetUp() override {
    ArchTest::SetUp();
    // Drops caches left from earlier, so that the first read of a test really reaches the new
    // target and is counted.
    registers_changed();
    fake = &target;
    target.ops.to_shortname = target.ops.to_longname = "fake";
    target.ops.to_stratum = process_stratum;
    target.ops.to_fetch_registers = fake_fetch;
    target.ops.to_store_registers = fake_store;
    target.ops.to_prepare_to_store = fake_prepare;
    target.ops.to_has_registers = fake_has_registers;
    // A layer not made by add_target gets its defaults here: the frame
    // chain asks for stack and memory too.
    target.ops.to_has_all_memory = target.ops.to_has_memory = return_zero_ops;
    target.ops.to_has_stack = target.ops.to_has_execution = return_zero_ops;
    target.ops.to_thread_address_space = fake_aspace;
    target.ops.to_magic = OPS_MAGIC;
    // Pushed only once the hooks are in place, since pushing makes the layer reachable for the
    // rest of the program.
    push_target(&target.ops);
    inferior_ptid = ptid_t{42, 0, 0};
    pseudo_reads = 0;
  }
  // Undoes SetUp in reverse: the caches go while their target is still there, and the layer is
  // popped before the target member is destroyed.
  void TearDown() override {
    registers_changed();
    unpush_target(&target.ops);
    inferior_ptid = null_ptid;
    ArchTest::TearDown();
  }
  // Forgets the counts and what was stored.
  void reset_target() {
    // Leaves the register cache alone. A test that wants fetches to start afresh calls
    // registers_changed as well.
    target.fetches = target.stores = target.prepares = 0;
    target.refuse_stores = false;
    target.stored.clear();
  }
  // Goes through the cooked interface, so raw and pseudo registers both work. It can cause
  // fetches, so counts are compared before or after it with care.
  static std::vector<unsigned char> read(regcache *cache, int regnum) {
    std::vector<unsigned char> buf(register_size(get_regcache_arch(cache), regnum));
    regcache_cooked_read(cache, regnum, buf.data());
    return buf;
  }
  // Runs a "maintenance print" subcommand and returns its output, followed by the error message if
  // it stopped with one.
  static std::string table(const char *command) {
    std::string text;
    kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
      // The lookup needs a writable string and moves p past the command word; what is left, such
      // as a file name, becomes the argument, and null stands for none.
      std::string c = command;
      char *p = c.data();
      cmd_list_element *cmd = lookup_cmd(&p, maintenanceprintlist, "", 0, 1);
      cmd_func(cmd, *p ? p : nullptr, 0);
    });
    // Taken after the catch, so that text printed before an error is kept and does not leak into
    // the next call.
    text = take(kvt_stdout);
    if (e.reason < 0)
      text += std::string("error: ") + (e.message ? e.message : "");
    return text;
  }
};

TEST_F(RegcacheTest, LayoutFollowsTheRegisterTypes) {
  kvtarch *arch = target_kvtarch;
  // In register order: r0, r1, the unnamed one, f0, v0, ro, pc, then the pseudo registers d0 and
  // p1.
  int sizes[NUM_COOKED] = {4, 4, 4, 8, 16, 4, 4, 8, 4};
  for (int n = 0; n < NUM_COOKED; n++)
    EXPECT_EQ(register_size(arch, n), sizes[n]) << n;
  // NUM_COOKED is the first number past the pseudo registers, so this tests the exact upper bound.
  EXPECT_EQ(internal_problem_of([&] { register_size(arch, NUM_COOKED); }),
            "register_size: Assertion `regnum >= 0 && regnum < (kvtarch_num_regs(arch) + "
            "kvtarch_num_pseudo_regs(arch))' failed.");
}

TEST_F(RegcacheTest, RawAccessEdgeCases) {
  struct Case {
    const char *what;
    std::function<void(regcache *)> act;
    // Counts expected from act alone; they are compared before check runs, because check may
    // itself fetch.
    int fetches, stores;
    std::function<void(regcache *)> check;
  } cases[] = {
      {"a read fetches once",
       [](regcache *c) {
         read(c, R1);
         read(c, R1);
       },
       1, 0, [](regcache *c) { EXPECT_EQ(read(c, R1), (std::vector<unsigned char>{16, 17, 18, 19})); }},
      {"writing the value already held sends nothing",
       [](regcache *c) {
         // This read accounts for the one fetch. The write then finds equal bytes in a valid
         // register and skips the store.
         std::vector<unsigned char> v = read(c, R0);
         regcache_raw_write(c, R0, v.data());
       },
       1, 0, nullptr},
      {"a register that cannot be stored changes nothing",
       [](regcache *c) {
         unsigned char v[4] = {9, 9, 9, 9};
         // The write is dropped without an error, and the register does not become valid with the
         // bytes that were refused.
         regcache_raw_write(c, RO, v);
       },
       0, 0, [](regcache *c) { EXPECT_EQ(regcache_valid_p(c, RO), 0); }},
      {"supplying no bytes gives a valid zero register",
       [](regcache *c) { regcache_raw_supply(c, R0, nullptr); }, 0, 0,
       [](regcache *c) { EXPECT_EQ(read(c, R0), (std::vector<unsigned char>{0, 0, 0, 0})); }},
      {"a part of length 0 transfers nothing, not even a read",
       [](regcache *c) {
         unsigned char b[4] = {};
         regcache_raw_read_part(c, R0, 0, 0, b);
         regcache_cooked_write_part(c, D0, 0, 0, b);
       },
       0, 0, nullptr},
      {"a part write covering the whole register does not read it first",
       [](regcache *c) {
         // Offset 0 and length 4 replace all of r0, so the old value is not needed and no fetch is
         // expected.
         unsigned char b[4] = {1, 2, 3, 4};
         regcache_raw_write_part(c, R0, 0, 4, b);
       },
       0, 1, [](regcache *c) { EXPECT_EQ(read(c, R0), (std::vector<unsigned char>{1, 2, 3, 4})); }},
      {"a part write of some bytes reads the rest first",
       [](regcache *c) {
         // r1 starts as 16, 17, 18, 19; two bytes at offset 1 replace 17 and 18, and the outer two
         // come from the fetch.
         unsigned char b[2] = {0xaa, 0xbb};
         regcache_raw_write_part(c, R1, 1, 2, b);
       },
       1, 1,
       [](regcache *c) { EXPECT_EQ(read(c, R1), (std::vector<unsigned char>{16, 0xaa, 0xbb, 19})); }},
      {"a part read of a pseudo register reads through the architecture",
       [](regcache *c) {
         unsigned char b[3];
         // d0 is r0 followed by r1, that is 0, 1, 2, 3, 16, 17, 18, 19. Three bytes from offset 3
         // straddle the two, hence the two fetches.
         regcache_cooked_read_part(c, D0, 3, 3, b);
         EXPECT_EQ(b[0], 3);
         EXPECT_EQ(b[1], 16);
         EXPECT_EQ(b[2], 17);
       },
       2, 0, nullptr},
      {"a refused store leaves the register to be fetched again",
       [](regcache *c) {
         unsigned char v[4] = {7, 7, 7, 7};
         fake->refuse_stores = true;
         // The error is caught here so that the test can look at the cache afterwards: the new
         // bytes must not stay behind as if the target had taken them.
         kvt_exception e = kvt_catch(nullptr, mask_all, [&] { regcache_raw_write(c, R0, v); });
         fake->refuse_stores = false;
         EXPECT_STREQ(e.message, "Writing to registers is not allowed (regno 0)");
         EXPECT_EQ(regcache_valid_p(c, R0), 0);
       },
       0, 1, [](regcache *c) { EXPECT_EQ(read(c, R0), (std::vector<unsigned char>{0, 1, 2, 3})); }},
  };
  for (const Case &c : cases) {
    // Each row starts with no cached registers and zero counts. The cache is looked up again
    // afterwards, as the pointer from the previous row must not be used any more.
    registers_changed();
    reset_target();
    regcache *cache = get_current_regcache();
    c.act(cache);
    EXPECT_EQ(target.fetches, c.fetches) << c.what;
    EXPECT_EQ(target.stores, c.stores) << c.what;
    // Holds for the refused store too, so the preparation has to run before the store that throws.
    EXPECT_EQ(target.prepares, c.stores) << c.what;
    if (c.check)
      c.check(cache);
  }
}

TEST_F(RegcacheTest, IntegersAndThePc) {
  regcache *cache = get_current_regcache();
  regcache_raw_write_unsigned(cache, R0, 0x80000001);
  LONGEST s;
  ULONGEST u;
  regcache_raw_read_signed(cache, R0, &s);
  regcache_raw_read_unsigned(cache, R0, &u);
  // With the top bit set, the 4 bytes read as signed give 0x80000001 - 0x100000000, which is
  // -0x7fffffff.
  EXPECT_EQ(s, -0x7fffffffLL);
  EXPECT_EQ(u, 0x80000001u);
  EXPECT_EQ(read(cache, R0), (std::vector<unsigned char>{1, 0, 0, 0x80})); // little-endian
  regcache_write_pc(cache, 0x8004);
  EXPECT_EQ(regcache_read_pc(cache), 0x8004u);
  // p1 is a view of r1, so the write lands there. In 4 bytes -2 is 0xfffffffe, and the unsigned
  // read widens it without sign extension.
  regcache_cooked_write_signed(cache, P1, -2);
  regcache_cooked_read_unsigned(cache, R1, &u);
  EXPECT_EQ(u, 0xfffffffeu);
}

TEST_F(RegcacheTest, ResumingOneThreadDropsOnlyItsCaches) {
  regcache *a = get_thread_regcache(ptid_t{42, 0, 0});
  regcache *b = get_thread_regcache(ptid_t{43, 0, 0});
  ASSERT_NE(a, b);
  read(a, R0);
  read(b, R0);
  EXPECT_EQ(target.fetches, 2);
  // Invalidates the pointer a, so the test asks for the thread's cache again as a2 instead of
  // reusing it.
  registers_changed_ptid(ptid_t{42, 0, 0});
  EXPECT_EQ(get_thread_regcache(ptid_t{43, 0, 0}), b);
  EXPECT_EQ(regcache_valid_p(b, R0), 1);
  regcache *a2 = get_thread_regcache(ptid_t{42, 0, 0});
  EXPECT_EQ(regcache_valid_p(a2, R0), 0);
  // Answered from the cache that survived, so the count stays at 2.
  read(b, R0);
  EXPECT_EQ(target.fetches, 2);
  // The caches of each thread hold what that thread's target gave.
  unsigned char v[4] = {5, 5, 5, 5};
  regcache_raw_write(a2, R0, v);
  // Indexing a missing key creates an empty vector, so a store that went to the wrong thread shows
  // up as a mismatch here.
  EXPECT_EQ((target.stored[{42, R0}]), (std::vector<unsigned char>{5, 5, 5, 5}));
  EXPECT_EQ(inferior_ptid.pid, 42);
  // Thread 43 is written while 42 is current. The cache has to switch inferior_ptid for the store,
  // as the key proves, and put it back afterwards.
  regcache_raw_write(b, R0, v);
  EXPECT_EQ((target.stored[{43, R0}]), (std::vector<unsigned char>{5, 5, 5, 5}));
  EXPECT_EQ(inferior_ptid.pid, 42);
}

TEST_F(RegcacheTest, CopiesSaveAndRestoreTheirGroups) {
  regcache *live = get_current_regcache();
  regcache *copy = regcache_dup(live);
  // Every named raw register was fetched and saved; pseudo registers and
  // the unnamed register belong to no save group.
  EXPECT_EQ(target.fetches, NUM_RAW - 1);
  // ro is valid in the copy as well: being unstorable does not stop it from being saved.
  for (int n = 0; n < NUM_COOKED; n++)
    EXPECT_EQ(regcache_valid_p(copy, n), n < NUM_RAW && n != UNNAMED) << n;
  // A pseudo register of a copy is computed from the copy's raw registers.
  EXPECT_EQ(read(copy, D0), (std::vector<unsigned char>{0, 1, 2, 3, 16, 17, 18, 19}));
  EXPECT_EQ(target.fetches, NUM_RAW - 1);

  // Back into a fresh live cache: only the registers valid in the copy and
  // in the restore group are written, and the unstorable one is skipped.
  unsigned char v[4] = {9, 9, 9, 9};
  // Changes r0 after the copy was made, so that the bytes 0 to 3 checked further down can only
  // come from the copy.
  regcache_raw_write(live, R0, v);
  registers_changed();
  // Forgets the store just made; otherwise it would be counted along with those of the restore.
  reset_target();
  regcache *fresh = get_current_regcache();
  regcache_cpy(fresh, copy);
  // Of the 7 raw registers the unnamed one is not valid in the copy and ro cannot be stored, which
  // leaves 5.
  EXPECT_EQ(target.stores, NUM_RAW - 2);
  // Uses count instead of indexing, which would insert the very key whose absence is tested.
  EXPECT_EQ(target.stored.count({42, UNNAMED}), 0u);
  EXPECT_EQ(target.stored.count({42, RO}), 0u);
  EXPECT_EQ((target.stored[{42, R0}]), (std::vector<unsigned char>{0, 1, 2, 3}));

  regcache *copy2 = regcache_dup_no_passthrough(copy);
  EXPECT_EQ(read(copy2, F0), read(copy, F0));
  EXPECT_EQ(internal_problem_of([&] { regcache_cpy(copy, copy); }),
            "regcache_cpy: Assertion `src != dst' failed.");
  EXPECT_EQ(internal_problem_of([&] { regcache_raw_supply(copy, R0, nullptr); }),
            "regcache_raw_supply: Assertion `!regcache->readonly_p' failed.");
  // v has 4 bytes and d0 takes 8, so the assertion must stop the call before it copies a value.
  EXPECT_EQ(internal_problem_of([&] { regcache_raw_read(fresh, D0, v); }),
            "regcache_raw_read: Assertion `regnum >= 0 && regnum < "
            "regcache->descr->nr_raw_registers' failed.");
  // The test owns the duplicates and frees them. The live caches are not its to free;
  // registers_changed drops them.
  regcache_xfree(copy);
  regcache_xfree(copy2);
}

TEST_F(RegcacheTest, RawTableOfAFreshCacheFetchesNothing) {
  // Offsets are running sums of the sizes: pc at 40 takes 4 bytes, so d0 starts at 44. Rel counts
  // from 0 again at the first pseudo register. Printing raw values must show the cache as it is,
  // without asking the target.
  EXPECT_EQ(table("raw-registers"),
            " Name         Nr  Rel Offset    Size  Type            Raw value\n"
            " r0            0    0      0       4 int             <invalid>\n"
            " r1            1    1      4       4 int             <invalid>\n"
            " ''            2    2      8       4 int             <invalid>\n"
            " f0            3    3     12       8 _ieee_double    <invalid>\n"
            " v0            4    4     20      16 *1              <invalid>\n"
            " ro            5    5     36       4 int             <invalid>\n"
            " pc            6    6     40       4 int             <invalid>\n"
            " d0            7    0     44       8 _ieee_double    <cooked>\n"
            " p1            8    1     52       4 int             <cooked>\n"
            "*1: Register type's name NULL.\n");
  EXPECT_EQ(target.fetches, 0);
  read(get_current_regcache(), R1);
  // The bytes of r1 are 0x10 to 0x13, lowest first, so the printed number starts with 0x13.
  EXPECT_NE(table("raw-registers").find(" r1            1    1      4       4 int             "
                                        "0x13121110\n"),
            std::string::npos);
}

TEST_F(RegcacheTest, CookedAndGroupTables) {
  // Unlike the raw table this one fetches what it lacks, the unnamed register included. d0 prints
  // r1 as its upper half and r0 as its lower half.
  EXPECT_EQ(table("cooked-registers"),
            " Name         Nr  Rel Offset    Size  Type            Cooked value\n"
            " r0            0    0      0       4 int             0x03020100\n"
            " r1            1    1      4       4 int             0x13121110\n"
            " ''            2    2      8       4 int             0x23222120\n"
            " f0            3    3     12       8 _ieee_double    0x3736353433323130\n"
            " v0            4    4     20      16 *1              "
            "0x4f4e4d4c4b4a49484746454443424140\n"
            " ro            5    5     36       4 int             0x53525150\n"
            " pc            6    6     40       4 int             0x63626160\n"
            " d0            7    0     44       8 _ieee_double    0x1312111003020100\n"
            " p1            8    1     52       4 int             0x13121110\n"
            "*1: Register type's name NULL.\n");
  // ro is listed under restore, so it is not its group that keeps regcache_cpy from writing it. d0
  // and p1 lack save and restore, which is why a copy does not hold them.
  EXPECT_EQ(table("register-groups"),
            " Name         Nr  Rel Offset    Size  Type            Groups\n"
            " r0            0    0      0       4 int             general,all,save,restore\n"
            " r1            1    1      4       4 int             general,all,save,restore\n"
            " ''            2    2      8       4 int             \n"
            " f0            3    3     12       8 _ieee_double    float,all,save,restore\n"
            " v0            4    4     20      16 *1              vector,all,save,restore\n"
            " ro            5    5     36       4 int             general,all,save,restore\n"
            " pc            6    6     40       4 int             general,all,save,restore\n"
            " d0            7    0     44       8 _ieee_double    float,all\n"
            " p1            8    1     52       4 int             general,all\n"
            "*1: Register type's name NULL.\n");
  // With no value or group column the lines still end in the padding of the type column, so the
  // trailing spaces matter.
  EXPECT_EQ(table("registers"),
            " Name         Nr  Rel Offset    Size  Type            \n"
            " r0            0    0      0       4 int             \n"
            " r1            1    1      4       4 int             \n"
            " ''            2    2      8       4 int             \n"
            " f0            3    3     12       8 _ieee_double    \n"
            " v0            4    4     20      16 *1              \n"
            " ro            5    5     36       4 int             \n"
            " pc            6    6     40       4 int             \n"
            " d0            7    0     44       8 _ieee_double    \n"
            " p1            8    1     52       4 int             \n"
            "*1: Register type's name NULL.\n");
}

TEST_F(RegcacheTest, TablesNeedAThreadAndAWritableFile) {
  unpush_target(&target.ops);
  EXPECT_EQ(table("registers"), "error: No registers.");
  // Put back for the calls below, which must get as far as opening the file, and for TearDown,
  // which pops the layer again.
  push_target(&target.ops);
  EXPECT_EQ(table("raw-registers /nonexistent/dir/file"),
            "error: maintenance print raw-registers: No such file or directory.");
  EXPECT_EQ(table("reggroups /nonexistent/dir/file"),
            "error: maintenance print reggroups: No such file or directory.");
}

TEST_F(RegcacheTest, BigEndianBytesPrintInOrder) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.byte_order = OXL_ENDIAN_BIG;
  kvtarch *big = kvtarch_find_by_info(info);
  // Asks for the cache by thread and architecture, since the current cache would use the
  // little-endian record.
  regcache *cache = get_thread_arch_regcache(inferior_ptid, big);
  regcache_raw_write_unsigned(cache, R0, 0x01020304);
  // The little-endian record would hold the same number as 4, 3, 2, 1.
  EXPECT_EQ(read(cache, R0), (std::vector<unsigned char>{1, 2, 3, 4}));
}

// ---- Register groups ----

TEST_F(ArchTest, GroupsOfARecord) {
  kvtarch *arch = target_kvtarch;
  std::vector<std::string> names;
  // Null both starts the walk and marks its end.
  for (reggroup *g = reggroup_next(arch, nullptr); g != nullptr; g = reggroup_next(arch, g))
    names.push_back(reggroup_name(g));
  EXPECT_EQ(names, (std::vector<std::string>{"general", "float", "system", "vector", "all",
                                             "save", "restore"}));
  // Static, so repeating the test in one process does not create the group again. As it was not
  // added to the record, the walk has no position to continue from and ends.
  static reggroup *stranger = reggroup_new("stranger", USER_REGGROUP);
  EXPECT_EQ(reggroup_next(arch, stranger), nullptr);
  EXPECT_EQ(default_register_reggroup_p(arch, R0, system_reggroup), 0);
  EXPECT_EQ(default_register_reggroup_p(arch, UNNAMED, all_reggroup), 0);

  // A record that adds a group offers only that one.
  static reggroup *own = reggroup_new("own", INTERNAL_REGGROUP);
  // Set just around the lookup and cleared after it; a hook left in place would replace the
  // standard groups of later records too.
  on_new_record = [&](kvtarch *a) { reggroup_add(a, own); };
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.osabi = KVT_OSABI_SYMBIAN;
  kvtarch *with_own = kvtarch_find_by_info(info);
  on_new_record = nullptr;
  EXPECT_EQ(reggroup_next(with_own, nullptr), own);
  EXPECT_EQ(reggroup_next(with_own, own), nullptr);
  kvtarch *before = target_kvtarch;
  // The command prints the groups of the selected architecture, so the new record is selected for
  // the call and the old one restored at the end.
  deprecated_target_kvtarch_select_hack(with_own);
  ui_file *saved = kvt_stdout;
  kvt_stdout = mem_fileopen();
  std::string c = "reggroups";
  char *p = c.data();
  cmd_func(lookup_cmd(&p, maintenanceprintlist, "", 0, 1), nullptr, 0);
  // A failed EXPECT does not leave the test, so the restoring lines below still run; an ASSERT
  // here could skip them.
  EXPECT_EQ(take(kvt_stdout), " Group      Type      \n own        internal  \n");
  // Deleted while kvt_stdout still points to the memory file; the saved stream is put back right
  // after.
  ui_file_delete(kvt_stdout);
  kvt_stdout = saved;
  deprecated_target_kvtarch_select_hack(before);
}

} // namespace
} // namespace arch_test
