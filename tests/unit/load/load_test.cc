// Downloading an image through a process layer that records what is
// written: the requests per loadable section, the load offset, the
// entry point written to the PC, the reports and the errors.  Then the
// overlay state, its commands and the reader of the program's table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/exceptions.h"
#include "kvt/load/load.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// A process layer with memory everywhere and a register file of zeros.
struct fake_board {
  target_ops ops{};
  // Holds only bytes that were written. Others read as zero, so a test that must tell an unwritten
  // byte from a written zero asks whether the address is present.
  std::map<CORE_ADDR, kvt_byte> mem;
  int writes = 0;
  std::map<int, std::string> stored;  // register number -> raw bytes
  // The target stack holds a pointer to ops, so ops is taken off before it is destroyed. The magic
  // is zero until SetUp has filled it in, which keeps an unused board away from the stack.
  ~fake_board() {
    if (ops.to_magic == OPS_MAGIC && target_is_pushed(&ops))
      unpush_target(&ops);
  }
};
// The target callbacks are plain functions without access to the fixture; SetUp points this at the
// board of the running test.
fake_board *board;

LONGEST board_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                   const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
  // Only memory is served; -1 refuses any other kind of object.
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  // Counts requests, not bytes: a section sent in one call adds one.
  if (writebuf != nullptr)
    board->writes++;
  // A null readbuf means the request is a write, in which case writebuf must be set.
  for (LONGEST i = 0; i < len; i++) {
    if (readbuf != nullptr)
      readbuf[i] = board->mem.count(offset + i) ? board->mem[offset + i] : 0;
    else
      board->mem[offset + i] = writebuf[i];
  }
  return len;
}
void board_fetch(target_ops *, regcache *regs, int regno) {
  // Each register takes its raw bytes from here, so none may be wider than 64 bytes. A regno of -1
  // asks for all of them.
  static const unsigned char zeros[64] = {};
  kvtarch *arch = get_regcache_arch(regs);
  for (int r = 0; r < kvtarch_num_regs(arch); r++)
    if (regno == -1 || regno == r)
      regcache_raw_supply(regs, r, zeros);
}
void board_store(target_ops *, regcache *regs, int regno) {
  kvtarch *arch = get_regcache_arch(regs);
  for (int r = 0; r < kvtarch_num_regs(arch); r++)
    if (regno == -1 || regno == r) {
      // The buffer has a fixed size as well, but only the register's own bytes are kept, so the
      // length of a stored string is the size of its register.
      unsigned char buf[64];
      regcache_raw_collect(regs, r, buf);
      board->stored[r] = std::string(reinterpret_cast<char *>(buf),
                                     register_size(arch, r));
    }
}
void board_prepare(regcache *) {}
int board_yes(target_ops *) { return 1; }
int board_alive(target_ops *, ptid_t) { return 1; }
void board_close(int) {}

// Fixture that debugs load/load.elf as process 42 with one thread on the fake board. Commands go
// through run, and the tests then look at its output, the bytes in b.mem and the registers in
// b.stored.
class Load : public KvtShell {
protected:
  void SetUp() override {
    board = &b;
    b.ops.to_shortname = "board";
    b.ops.to_longname = "board";
    b.ops.to_doc = "board";
    b.ops.to_stratum = process_stratum;
    b.ops.to_xfer_partial = board_xfer;
    b.ops.to_fetch_registers = board_fetch;
    b.ops.to_store_registers = board_store;
    b.ops.to_prepare_to_store = board_prepare;
    b.ops.to_has_all_memory = board_yes;
    b.ops.to_has_memory = board_yes;
    b.ops.to_has_stack = board_yes;
    b.ops.to_has_registers = board_yes;
    b.ops.to_has_execution = board_yes;
    b.ops.to_thread_alive = board_alive;
    b.ops.to_close = board_close;
    // The load command ends in generic_load, whose writes come back to board_xfer through the
    // target stack.
    b.ops.to_load = generic_load;
    b.ops.to_magic = OPS_MAGIC;
    run("file load/load.elf");
    push_target(&b.ops);
    // The process and its thread must carry the same pid, which TearDown uses again to end the
    // process.
    inferior_appeared(current_inferior(), 42);
    add_thread_silent(ptid_build(42, 1, 0));
    switch_to_thread(ptid_build(42, 1, 0));
    // Drops what the setup printed, so that a test sees only its own output.
    ui_file_rewind(kvt_stdout);
  }
  // Undoes SetUp from the inside out: the thread is deselected before its process ends, and then
  // the targets are popped. Dropping the cached registers last keeps this board's values out of
  // the next test.
  void TearDown() override {
    switch_to_thread(null_ptid);
    exit_inferior_silent(42);
    pop_all_targets(0);
    registers_changed();
  }
  // Reads a little-endian word, highest byte first: bytes 78 56 34 12 give 0x12345678. Unwritten
  // bytes count as zero.
  uint32_t word(CORE_ADDR a) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; i--)
      w = w << 8 | (b.mem.count(a + i) ? b.mem[a + i] : 0);
    return w;
  }
  bool written(CORE_ADDR a) { return b.mem.count(a) != 0; }
  // Decodes the stored PC in the same byte order. If the PC was never stored its string is empty
  // and the result is 0, because the size check skips every byte.
  uint32_t stored_pc() {
    int pc = kvtarch_pc_regnum(target_kvtarch);
    const std::string &s = b.stored[pc];
    uint32_t w = 0;
    for (int i = 3; i >= 0 && static_cast<size_t>(i) < s.size(); i--)
      w = w << 8 | static_cast<unsigned char>(s[i]);
    return w;
  }
  fake_board b;
};

// The rate line depends on the clock; the rest is exact.
bool is_rate_line(const std::string &line) {
  const std::string head = "Transfer rate: ";
  if (line.compare(0, head.size(), head) != 0)
    return false;
  // The 272 bytes of load.elf go out in 2 writes, hence 136 bytes per write in each form of the
  // line.
  for (const char *tail : {" bits in <1 sec, 136 bytes/write.\n", " bytes/sec, 136 bytes/write.\n",
                           " KB/sec, 136 bytes/write.\n"}) {
    std::string t = tail;
    // For a line that is too short this subtraction wraps, but the length test that opens the
    // condition below fails first, so the value is not used.
    size_t digits = line.size() - head.size() - t.size();
    if (line.size() > head.size() + t.size() && line.compare(line.size() - t.size(), t.size(), t) == 0 &&
        line.find_first_not_of("0123456789", head.size()) == head.size() + digits)
      return true;
  }
  return false;
}

TEST_F(Load, LoadableSectionsAtTheirLoadAddressesAndPcAtEntry) {
  std::string out = run("load");
  // The total in the last line is 0x100 + 0x10 = 272 bytes, so .bss and the note are not counted.
  const std::string head = "Loading section .text, size 0x100 lma 0x8000\n"
                           "Loading section .data, size 0x10 lma 0x9000\n"
                           "Start address 0x8010, load size 272\n";
  ASSERT_EQ(out.substr(0, head.size()), head);
  EXPECT_TRUE(is_rate_line(out.substr(head.size()))) << out;
  // Each of the two sections goes out in a single request.
  EXPECT_EQ(b.writes, 2);
  // The first and last words of both sections are sampled, which would show a shifted or truncated
  // copy.
  EXPECT_EQ(word(0x8000), 0x11111111u);
  EXPECT_EQ(word(0x80fc), 0xe1a00000u);
  EXPECT_EQ(word(0x9000), 0xdeadbeefu);
  EXPECT_EQ(word(0x900c), 0x89abcdefu);
  // Nothing at the data's run address, nothing for .bss or the note.
  EXPECT_FALSE(written(0x20000));
  EXPECT_FALSE(written(0x20010));
  EXPECT_FALSE(written(0x8100));
  // The map has one entry per distinct address, so this total rules out a stray write anywhere
  // else.
  EXPECT_EQ(b.mem.size(), 272u);
  EXPECT_EQ(stored_pc(), 0x8010u);
}

TEST_F(Load, OffsetWords) {
  // A leading number with junk after it is the number.
  std::string out = run("load load/load.elf 0x100junk");
  // The offset is added to the load address of each section: 0x8000 becomes 0x8100 and 0x9000
  // becomes 0x9100.
  EXPECT_NE(out.find("Loading section .text, size 0x100 lma 0x8100\n"), std::string::npos) << out;
  EXPECT_EQ(word(0x8100), 0x11111111u);
  EXPECT_EQ(word(0x9100), 0xdeadbeefu);
  EXPECT_FALSE(written(0x8000));
  // The entry point is not moved by the offset.
  EXPECT_EQ(stored_pc(), 0x8010u);
  b.mem.clear();
  // A leading zero makes the number octal, so 010 moves .text by 8 bytes to 0x8008.
  out = run("load load/load.elf 010");
  EXPECT_NE(out.find("lma 0x8008\n"), std::string::npos) << out;
}

TEST_F(Load, Errors) {
  struct {
    const char *command, *expected;
  } cases[] = {
      {"load load/load.elf abc", "error: Invalid download offset:abc."},
      {"load load/load.elf 0x10 x", "error: Too many parameters."},
      {"load /nonexistent/prog.elf", "error: /nonexistent/prog.elf: No such file or directory."},
      {"load load/build.sh",
       "error: \"load/build.sh\" is not an object file: File format not recognized"},
  };
  for (auto &c : cases)
    EXPECT_EQ(run(c.command), c.expected) << c.command;
  // Each of these commands must fail before it has touched memory or a register.
  EXPECT_TRUE(b.mem.empty());
  EXPECT_TRUE(b.stored.empty());
}

TEST_F(Load, ExecutableNameWithBlanksAndQuotesStaysOneWord) {
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/kvt-load-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = std::string(tmpl) + "/a dir 'q'";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string copy = dir + "/p\"rog.elf";
  // For the shell, a quote inside a quoted word is written by closing the quotes, adding an
  // escaped quote and opening them again. The debugger's own command below takes backslashes
  // instead.
  ASSERT_EQ(system(("cp load/load.elf '" + std::string(tmpl) + "/a dir '\\''q'\\''/p\"rog.elf'").c_str()), 0);
  run("file " + std::string(tmpl) + "/a\\ dir\\ \\'q\\'/p\\\"rog.elf");
  // Without arguments, load falls back on the executable's name, which must survive the splitting
  // into words although it holds blanks and both kinds of quote.
  std::string out = run("load");
  EXPECT_NE(out.find("Start address 0x8010, load size 272\n"), std::string::npos) << out;
  EXPECT_EQ(word(0x9000), 0xdeadbeefu);
  // rmdir takes only empty directories, so the file goes first and the outer directory last.
  remove(copy.c_str());
  rmdir(dir.c_str());
  rmdir(tmpl);
}

TEST_F(Load, TransferReportRates) {
  // The cases sit at the changes of unit. 256 bytes in half a millisecond are given as 256 * 8 =
  // 2048 bits, 1023 bytes a second stay in bytes, and 1024 become 1 KB. 3000 bytes in 2 seconds
  // are 1500 a second, cut to 1 KB. With no writes the part about bytes per write is left out.
  struct {
    unsigned long bytes, writes;
    long sec, usec;  // elapsed
    const char *expected;
  } cases[] = {
      {256, 1, 0, 500, "Transfer rate: 2048 bits in <1 sec, 256 bytes/write.\n"},
      {1023, 0, 1, 0, "Transfer rate: 1023 bytes/sec.\n"},
      {1024, 4, 1, 0, "Transfer rate: 1 KB/sec, 256 bytes/write.\n"},
      {3000, 3, 2, 0, "Transfer rate: 1 KB/sec, 1000 bytes/write.\n"},
      {100, 1, 0, 100000, "Transfer rate: 1000 bytes/sec, 100 bytes/write.\n"},
  };
  for (auto &c : cases) {
    // Starting at 900000 microseconds makes the 100000 case carry: the end is 1001 s and 0 us, so
    // the microseconds alone would give a negative difference.
    struct timeval start = {1000, 900000}, end = start;
    end.tv_sec += c.sec;
    end.tv_usec += c.usec;
    if (end.tv_usec >= 1000000) {
      end.tv_sec++;
      end.tv_usec -= 1000000;
    }
    print_transfer_performance(kvt_stdout, c.bytes, c.writes, &start, &end);
    // The copy belongs to the caller. Rewinding the stream afterwards stops the next case from
    // seeing this text again.
    char *s = ui_file_xstrdup(kvt_stdout, nullptr);
    EXPECT_EQ(std::string(s), c.expected);
    xfree(s);
    ui_file_rewind(kvt_stdout);
  }
}

TEST(LoadOffset, Words) {
  // The words follow C number syntax with blanks, a sign and trailing junk allowed, but at least
  // one digit is needed. In "0x" the zero is the number and the x is junk, so it is accepted as 0.
  struct {
    const char *word;
    bool ok;
    CORE_ADDR value;
  } cases[] = {{"0x100", true, 0x100}, {"010", true, 8},    {"  42", true, 42},
               {"+7", true, 7},        {"12abc", true, 12}, {"abc", false, 0},
               {"", false, 0},         {"-", false, 0},     {"0x", true, 0}};
  for (auto &c : cases) {
    // The odd starting value would show up if a word were accepted without a value being stored.
    CORE_ADDR v = 12345;
    EXPECT_EQ(parse_load_offset(c.word, &v), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.word;
    }
  }
}

// .ov1 [0x10000,0x10100) stored at 0x30000, .ov2 [0x10000,0x10080) at
// 0x30100, .ov3 [0x10100,0x10140) at 0x30200; .text is no overlay.
class Overlays : public Load {
protected:
  void SetUp() override {
    Load::SetUp();
    // No stack: the current architecture is the file's, not a frame's.
    b.ops.to_has_stack = return_zero_ops;
    run("file load/overlay.elf");
  }
  // The overlay mode, the verbose setting and the cached table outlive a test, so they are reset
  // while the board is still in place.
  void TearDown() override {
    run("overlay off");
    run("set verbose off");
    simple_free_overlay_table();
    Load::TearDown();
  }
  // Returns the first section of that name in any object file. The pointer belongs to the file as
  // currently read, so it has to be looked up again after a file command.
  static obj_section *sect(const char *name) {
    objfile *o;
    obj_section *s;
    ALL_OBJFILES(o) {
      ALL_OBJFILE_OSECTIONS(o, s) {
        if (strcmp(s->the_oxl_section->name, name) == 0)
          return s;
      }
    }
    // The test fails here rather than on a null section.
    throw std::runtime_error(std::string("no section ") + name + " (was the program loaded?)");
  }
};

TEST_F(Overlays, OffMeansNoOverlays) {
  obj_section *ov1 = sect(".ov1");
  EXPECT_FALSE(section_is_overlay(ov1));
  EXPECT_FALSE(section_is_mapped(ov1));
  EXPECT_FALSE(pc_in_unmapped_range(0x30000, ov1));
  EXPECT_FALSE(pc_in_mapped_range(0x10000, ov1));
  // With overlays off the conversions hand back the address they were given, even where the
  // section has a separate stored copy.
  EXPECT_EQ(overlay_unmapped_address(0x10010, ov1), 0x10010u);
  EXPECT_EQ(overlay_mapped_address(0x30010, ov1), 0x30010u);
  EXPECT_EQ(symbol_overlayed_address(0x10010, ov1), 0x10010u);
  EXPECT_EQ(find_pc_overlay(0x10010), nullptr);
  EXPECT_EQ(find_pc_mapped_section(0x10010), nullptr);
  EXPECT_EQ(run("overlay map-overlay .ov1"),
            "error: Overlay debugging not enabled.  Use either the 'overlay auto' or\n"
            "the 'overlay manual' command.");
  EXPECT_EQ(run("overlay list-overlays"), "No sections are mapped.\n");
}

TEST_F(Overlays, ManualMappingUnmapsOverlapsOnly) {
  run("overlay manual");
  obj_section *ov1 = sect(".ov1"), *ov2 = sect(".ov2"), *ov3 = sect(".ov3");
  EXPECT_TRUE(section_is_overlay(ov1));
  EXPECT_FALSE(section_is_overlay(sect(".text")));
  // .ov3 is mapped first, so mapping .ov1 would unmap it if the end of a range counted as overlap.
  // The listing further down puts .ov1 first all the same.
  EXPECT_EQ(run("overlay map-overlay .ov3"), "");
  EXPECT_EQ(run("overlay map-overlay .ov1"), "");
  // .ov3 only touches the end of .ov1.
  EXPECT_TRUE(section_is_mapped(ov3));
  EXPECT_EQ(run("overlay list-overlays"),
            "Section .ov1, loaded at 0x30000 - 0x30100, mapped at 0x10000 - 0x10100\n"
            "Section .ov3, loaded at 0x30200 - 0x30240, mapped at 0x10100 - 0x10140\n");
  run("set verbose on");
  // .ov2 covers 0x10000 to 0x10080, which lies inside .ov1 and ends before .ov3 starts at 0x10100,
  // so only .ov1 has to give way.
  EXPECT_EQ(run("ov map-overlay .ov2"), "Note: section .ov1 unmapped by overlap\n");
  EXPECT_FALSE(section_is_mapped(ov1));
  EXPECT_TRUE(section_is_mapped(ov2));
  EXPECT_TRUE(section_is_mapped(ov3));

  // Conversions and lookups follow the mapping.
  EXPECT_EQ(find_pc_overlay(0x10010), ov2);
  EXPECT_EQ(find_pc_mapped_section(0x10010), ov2);
  EXPECT_EQ(find_pc_overlay(0x30010), ov1);  // unmapped copy of .ov1
  EXPECT_EQ(find_pc_mapped_section(0x30010), nullptr);
  // The offset within the section is kept: 0x10010 is 0x10 into .ov2, whose stored copy starts at
  // 0x30100, which gives 0x30110. The next line goes the other way.
  EXPECT_EQ(overlay_unmapped_address(0x10010, ov2), 0x30110u);
  EXPECT_EQ(overlay_mapped_address(0x30110, ov2), 0x10010u);
  // A symbol's address depends on the mapping: .ov1 is unmapped, so its symbols are found in the
  // stored copy, while those of the mapped .ov2 stay at their run address.
  EXPECT_EQ(symbol_overlayed_address(0x10010, ov1), 0x30010u);
  EXPECT_EQ(symbol_overlayed_address(0x10010, ov2), 0x10010u);
  // The range is half open, so 0x1007f is the last address of .ov2.
  EXPECT_TRUE(pc_in_mapped_range(0x1007f, ov2));
  EXPECT_FALSE(pc_in_mapped_range(0x10080, ov2));

  EXPECT_EQ(run("overlay unmap-overlay .ov2"), "");
  EXPECT_EQ(run("overlay unmap-overlay .ov2"), "error: Section .ov2 is not mapped");
  // Auto mode without an update method keeps the states set by hand.
  EXPECT_EQ(run("overlay auto"), "Automatic overlay debugging enabled.");
  EXPECT_TRUE(section_is_mapped(ov3));
  EXPECT_FALSE(section_is_mapped(ov2));
}

TEST_F(Overlays, CommandErrors) {
  run("overlay manual");
  // .text exists but is no overlay, so mapping it fails like an unknown name. Unmapping finds it
  // and complains about its state instead.
  struct {
    const char *command, *expected;
  } cases[] = {
      {"overlay map-overlay", "error: Argument required: name of an overlay section"},
      {"overlay map-overlay .text", "error: No overlay section called .text"},
      {"overlay map-overlay .nosuch", "error: No overlay section called .nosuch"},
      {"overlay unmap-overlay .text", "error: Section .text is not mapped"},
      {"overlay unmap-overlay .nosuch", "error: No overlay section called .nosuch"},
      {"overlay load-target", "error: This target does not know how to read its overlay state."},
  };
  for (auto &c : cases)
    EXPECT_EQ(run(c.command), c.expected) << c.command;
  std::string prefix = run("overlay");
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the help text and leaves the command list open.
  EXPECT_EQ(prefix.rfind("\"overlay\" must be followed by the name of an overlay command.\n"
                         "List of overlay subcommands:\n", 0),
            0u)
      << prefix;
}

TEST_F(Overlays, ProgramTableReader) {
  // The reader takes the table from target memory, so the program has to be downloaded first.
  run("load");
  run("overlay auto");
  obj_section *ov1 = sect(".ov1"), *ov2 = sect(".ov2"), *ov3 = sect(".ov3");
  ov3->ovly_mapped = 7;  // no entry: left alone
  simple_overlay_update(nullptr);
  EXPECT_EQ(ov1->ovly_mapped, 0);
  EXPECT_EQ(ov2->ovly_mapped, 1);
  EXPECT_EQ(ov3->ovly_mapped, 7);
  // The program swaps the overlays; one entry is re-read for .ov1.
  b.mem[0x8008 + 12] = 1;
  // The table starts at 0x8008 with 16 bytes per entry and the mapped flag at offset 12, so the
  // flags of .ov1 and .ov2 are at 0x8014 and 0x8024. The low byte is enough to change a
  // little-endian 0 or 1.
  b.mem[0x8008 + 16 + 12] = 0;
  // Naming a section refreshes only that one; a null argument refreshes every section that has an
  // entry.
  simple_overlay_update(ov1);
  EXPECT_EQ(ov1->ovly_mapped, 1);
  EXPECT_EQ(ov2->ovly_mapped, 1);  // its entry was not re-read
  simple_overlay_update(nullptr);
  EXPECT_EQ(ov2->ovly_mapped, 0);
  // A table without its count symbol is refused.
  run("file load/load.elf");
  EXPECT_EQ(run("overlay manual"), "");
  // kvt_catch turns the error into a returned value, so its message can be compared here.
  kvt_exception e = kvt_catch(uiout, mask_all, [] { simple_overlay_update(nullptr); });
  EXPECT_STREQ(e.message,
               "Error reading inferior's overlay table: couldn't find `_novlys' variable\n"
               "in inferior.  Use `overlay manual' mode.");
}

// The cached table names the file it was read from: reading the program
// again frees that file, and the next update reads the table afresh
// rather than through the freed file's layout.
TEST_F(Overlays, TableForgetsItsFreedFile) {
  run("load");
  run("overlay auto");
  simple_overlay_update(nullptr);
  EXPECT_EQ(sect(".ov2")->ovly_mapped, 1);
  // Without a name the command drops the program. The downloaded bytes stay in the board's memory,
  // so the table can still be read once the file is loaded again.
  run("file");
  run("file load/overlay.elf");
  b.mem[0x8008 + 12] = 1;
  b.mem[0x8008 + 16 + 12] = 0;
  // Only .ov1 is asked for, yet .ov2 must also come out right.
  simple_overlay_update(sect(".ov1"));
  EXPECT_EQ(sect(".ov1")->ovly_mapped, 1);
  EXPECT_EQ(sect(".ov2")->ovly_mapped, 0);
}

} // namespace
