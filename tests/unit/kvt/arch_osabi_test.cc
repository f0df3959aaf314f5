// Unit tests of OS ABI sniffing over small objects (tests/fixtures/osabi:
// notes assembled by llvm-mc, identification bytes set by its script), the
// OS ABI names and the precedence of sniffers.
#include "tests/unit/kvt/arch_test_shell.h"

#include "kvt/arch/osabi.h"

#include <array>
#include <utility>

namespace arch_test {
namespace {

// What went to standard error, without the newline that ends a pending
// output line first.
std::string warnings() {
  // Taking the text must also empty the stream: the tests call this repeatedly and expect only
  // what was printed since the last call.
  std::string text = take(kvt_stderr);
  while (!text.empty() && text[0] == '\n')
    text.erase(0, 1);
  return text;
}

// Returns null both when the open fails and when the file is not an object, closing the handle
// itself in the second case. On success the caller owns the handle and must close it.
oxl *open_object(const std::string &name) {
  oxl *abfd = oxl_openr(("osabi/" + name).c_str(), nullptr);
  if (abfd != nullptr && !oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

TEST_F(ArchTest, GenericElfSnifferOverNotesAndIdentification) {
  // Paired rows pin which evidence wins: osabi-1.o expects HP-UX but osabi-1-tag.o expects Linux,
  // osabi-97-tag.o stays unknown like osabi-97.o, and brand-and-tag.o expects Linux where brand.o
  // expects FreeBSD.
  struct Case {
    const char *file;
    kvt_osabi osabi;
    const char *warning;
  } cases[] = {
      {"plain.o", KVT_OSABI_UNKNOWN, ""},
      {"abi-tag-0.o", KVT_OSABI_LINUX, ""},
      {"abi-tag-1.o", KVT_OSABI_BRENN, ""},
      {"abi-tag-2.o", KVT_OSABI_SOLARIS, ""},
      {"abi-tag-3.o", KVT_OSABI_FREEBSD_ELF, ""},
      {"abi-tag-4.o", KVT_OSABI_NETBSD_ELF, ""},
      {"abi-tag-3-be.o", KVT_OSABI_FREEBSD_ELF, ""},
      {"abi-tag-7.o", KVT_OSABI_UNKNOWN,
       "warning: generic_elf_osabi_sniff_abi_tag_sections: unknown OS number 7\n"},
      {"abi-tag-short.o", KVT_OSABI_UNKNOWN, ""},
      {"wrong-type.o", KVT_OSABI_UNKNOWN, ""},
      {"freebsd-tag.o", KVT_OSABI_FREEBSD_ELF, ""},
      {"netbsd-tag.o", KVT_OSABI_NETBSD_ELF, ""},
      {"openbsd-tag.o", KVT_OSABI_OPENBSD_ELF, ""},
      {"netbsdcore.o", KVT_OSABI_NETBSD_ELF, ""},
      {"osabi-1.o", KVT_OSABI_HPUX_ELF, ""},
      {"osabi-1-tag.o", KVT_OSABI_LINUX, ""},
      {"osabi-2.o", KVT_OSABI_NETBSD_ELF, ""},
      {"osabi-3.o", KVT_OSABI_LINUX, ""},
      {"osabi-4.o", KVT_OSABI_BRENN, ""},
      {"osabi-6.o", KVT_OSABI_SOLARIS, ""},
      {"osabi-9.o", KVT_OSABI_FREEBSD_ELF, ""},
      {"osabi-97.o", KVT_OSABI_UNKNOWN, ""},
      {"osabi-97-tag.o", KVT_OSABI_UNKNOWN, ""},
      {"osabi-200.o", KVT_OSABI_UNKNOWN, ""},
      {"brand.o", KVT_OSABI_FREEBSD_ELF, ""},
      {"brand-and-tag.o", KVT_OSABI_LINUX, ""},
  };
  for (const Case &c : cases) {
    oxl *abfd = open_object(c.file);
    ASSERT_NE(abfd, nullptr) << c.file;
    EXPECT_EQ(generic_elf_osabi_sniffer(abfd), c.osabi) << c.file;
    // Checked before the lookup below, which consults the same sniffer and can print its warning a
    // second time.
    EXPECT_EQ(warnings(), c.warning) << c.file;
    // Without a user choice the lookup gives the only sniffer's answer.
    EXPECT_EQ(kvtarch_lookup_osabi(abfd), c.osabi) << c.file;
    // Drops what the lookup printed, so that a repeated warning for abi-tag-7.o does not spoil the
    // check of the next row.
    take(kvt_stderr);
    oxl_close(abfd);
  }
}

// A registered sniffer stays in the list for the life of the process, so
// each that a test registers answers only until the test ends: a later
// test, or this one run again, meets none of them.  Each registration
// takes a sniffer of its own.
constexpr int max_sniffers = 32;
// Held as int so that a number that is no OS ABI fits too. An entry is read when its sniffer is
// called, not when it is registered, so a change reaches sniffers already in the list.
int sniffer_answers[max_sniffers];
// A sniffer is given just the object and no context, so its slot number is built into the
// function: slot_sniffer<2> returns sniffer_answers[2].
template <int N> kvt_osabi slot_sniffer(oxl *) { return static_cast<kvt_osabi>(sniffer_answers[N]); }
// Expands the sequence 0 to 31 into the addresses of slot_sniffer<0> to slot_sniffer<31>, so
// position N in the array matches entry N of sniffer_answers.
template <int... N> constexpr auto make_slots(std::integer_sequence<int, N...>) {
  return std::array<kvt_osabi_sniffer_ftype *, sizeof...(N)>{slot_sniffer<N>...};
}
constexpr auto sniffer_slots = make_slots(std::make_integer_sequence<int, max_sniffers>());
// Only grows, since a registered slot cannot be taken back. The two tests below use 3 and 2 slots,
// so six runs in one process take 30 of the 32 and a seventh runs out.
int sniffers_used = 0;

// Declared as a local of the test body, so the answers are withdrawn on each way out, a failed
// ASSERT included.
struct test_sniffers {
  void add(int arch, int flavour, int answer) {
    if (sniffers_used == max_sniffers) {
      ADD_FAILURE() << "more test sniffers than " << max_sniffers;
      return;
    }
    // The answer goes in before the registration, and both use the same index; the counter moves
    // on only in the call.
    sniffer_answers[sniffers_used] = answer;
    kvtarch_register_osabi_sniffer(arch, flavour, sniffer_slots[sniffers_used++]);
  }
  // Clears the whole array, not just the slots this object took, so two of these alive at once
  // would silence each other.
  ~test_sniffers() {
    for (int &answer : sniffer_answers)
      answer = KVT_OSABI_UNKNOWN;
  }
};

// The expected message in the second test below spells this number out, so the two change
// together.
constexpr int answer_bad = 40;

TEST_F(ArchTest, AnArchitectureSpecificSnifferWinsWhateverItsOrder) {
  oxl *abfd = open_object("abi-tag-0.o");
  ASSERT_NE(abfd, nullptr);
  test_sniffers sniffers;
  sniffers.add(oxl_arch_arm, oxl_target_elf_flavour, KVT_OSABI_QNXNTO);
  // The generic sniffer still says Linux for this object, but an answer registered for arm itself
  // takes precedence.
  EXPECT_EQ(kvtarch_lookup_osabi(abfd), KVT_OSABI_QNXNTO);
  // A sniffer for another flavour is not asked.
  sniffers.add(oxl_arch_arm, oxl_target_srec_flavour, answer_bad);
  // Had the S-record sniffer been asked, its answer would have stopped the lookup as invalid.
  EXPECT_EQ(kvtarch_lookup_osabi(abfd), KVT_OSABI_QNXNTO);
  sniffers.add(oxl_arch_arm, oxl_target_elf_flavour, KVT_OSABI_AIX);
  // AIX was registered last yet is reported as the first match: newer sniffers are asked before
  // older ones.
  EXPECT_EQ(internal_problem_of([&] { kvtarch_lookup_osabi(abfd); }),
            "kvtarch_lookup_osabi: multiple specific OS ABI match for architecture arm flavour "
            "5: first match \"AIX\", second match \"QNX Neutrino\"");
  oxl_close(abfd);
}

TEST_F(ArchTest, TwoGenericMatchesAndInvalidAnswersStop) {
  oxl *abfd = open_object("abi-tag-0.o");
  ASSERT_NE(abfd, nullptr);
  test_sniffers sniffers;
  // The unknown architecture makes this sniffer a generic one, so it competes on equal terms with
  // the ELF sniffer, which finds Linux here.
  sniffers.add(oxl_arch_unknown, oxl_target_elf_flavour, KVT_OSABI_AIX);
  EXPECT_EQ(internal_problem_of([&] { kvtarch_lookup_osabi(abfd); }),
            "kvtarch_lookup_osabi: multiple non-specific OS ABI match for architecture arm "
            "flavour 5: first match \"AIX\", second match \"ZUK/Linux\"");
  // The clash of the two generic answers still exists, but this sniffer is the newest and is asked
  // first, so its bad answer is what gets reported.
  sniffers.add(oxl_arch_arm, oxl_target_elf_flavour, answer_bad);
  EXPECT_EQ(internal_problem_of([&] { kvtarch_lookup_osabi(abfd); }),
            "kvtarch_lookup_osabi: invalid OS ABI (40) from sniffer for architecture arm "
            "flavour 5");
  oxl_close(abfd);
}

TEST_F(ArchTest, OsAbiNames) {
  EXPECT_STREQ(kvtarch_osabi_name(KVT_OSABI_UNINITIALIZED), "<invalid>");
  EXPECT_STREQ(kvtarch_osabi_name(KVT_OSABI_INVALID), "<invalid>");
  EXPECT_STREQ(kvtarch_osabi_name(KVT_OSABI_LINUX), "ZUK/Linux");
  EXPECT_STREQ(kvtarch_osabi_name(KVT_OSABI_SYMBIAN), "Symbian");
  EXPECT_EQ(osabi_from_tdesc_string("ZUK/Linux"), KVT_OSABI_LINUX);
  // The mapping does not go both ways: the text given for invalid values is not itself accepted as
  // a name.
  EXPECT_EQ(osabi_from_tdesc_string("<invalid>"), KVT_OSABI_UNKNOWN);
  EXPECT_EQ(osabi_from_tdesc_string("Plan 9"), KVT_OSABI_UNKNOWN);
}

// Borrows the shared pseudo_reads counter, which the test sets to zero before it registers this
// handler.
void count_handler(kvtarch_info, kvtarch *) { pseudo_reads++; }

TEST_F(ArchTest, HandlersAdjustRecordsOrWarn) {
  kvtarch *arch = fresh_record();
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = &oxl_arm_arch;
  info.osabi = KVT_OSABI_LINUX;
  // Must come before the registration below, because the warning appears only while no handler
  // matches.
  kvtarch_init_osabi(info, arch);
  EXPECT_EQ(warnings(),
            "warning: A handler for the OS ABI \"ZUK/Linux\" is not built into this "
            "configuration\nof KVT.  Attempting to continue with the default arm settings.\n\n");
  pseudo_reads = 0;
  kvtarch_register_osabi(oxl_arch_arm, 0, KVT_OSABI_LINUX, count_handler);
  EXPECT_EQ(internal_problem_of(
                [] { kvtarch_register_osabi(oxl_arch_arm, 0, KVT_OSABI_LINUX, count_handler); }),
            "kvtarch_register_osabi: A handler for OS ABI \"ZUK/Linux\" has already been "
            "registered for architecture arm");
  EXPECT_EQ(internal_problem_of(
                [] { kvtarch_register_osabi(oxl_arch_arm, 0, KVT_OSABI_UNKNOWN, count_handler); }),
            "kvtarch_register_osabi: An attempt to register a handler for OS ABI \"none\" for "
            "architecture arm was made.  The handler will not be registered");
  // A handler for the family entry serves its machines too.
  info.oxl_arch_info = oxl_scan_arch("armv5te");
  // The count of 1 afterwards also shows that the refused second registration left no second entry
  // to run.
  kvtarch_init_osabi(info, arch);
  EXPECT_EQ(pseudo_reads, 1);
  EXPECT_EQ(warnings(), "");
}

} // namespace
} // namespace arch_test
