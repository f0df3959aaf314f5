// A 2,000-register description read from a target and installed in an ARM
// architecture with every register typed (aim: under 20 ms), and the same
// text read again, which the description cache answers without a parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/target/target.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

// The text that features_xfer serves. A benchmark must fill it before it calls
// target_read_description_xml.
std::string document;

// Serves the document piece by piece. It returns -1 for another object, a write or another annex,
// 0 once the offset reaches the end, and otherwise the number of bytes copied, which may be less
// than LEN. With 10,000 bytes of text, a request for 4096 at offset 8192 gets 1808.
LONGEST features_xfer(target_ops *, enum target_object object, const char *annex,
                      kvt_byte *readbuf, const kvt_byte *, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_AVAILABLE_FEATURES || readbuf == nullptr ||
      strcmp(annex, "target.xml") != 0)
    return -1;
  // Must come before the subtraction below, which is unsigned and would wrap for an offset past
  // the end.
  if (offset >= document.size())
    return 0;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(document.size() - offset));
  memcpy(readbuf, document.data() + offset, static_cast<size_t>(n));
  return n;
}

// Handed straight to target_read_description_xml and not pushed on the target stack here, so only
// the fields set in start are filled; the rest stay zero.
target_ops features;

// Both benchmarks call this, and the library may enter each of them several times, so the shell is
// started only on the first call.
void start(void) {
  static bool done;
  if (done)
    return;
  done = true;
  start_memory_shell();
  features.to_shortname = features.to_longname = "bench";
  features.to_stratum = process_stratum;
  features.to_xfer_partial = features_xfer;
  features.to_magic = OPS_MAGIC;
}

// The ARM core and 1,983 more registers of a few kinds, in ten features.
// TAG makes the text distinct, so that the cache does not answer.
std::string big_description(long tag) {
  // The tag sits in an XML comment: it changes the text but not the registers described.
  std::string s = "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"kvt-target.dtd\">"
                  "<target version=\"1.0\"><!-- " + std::to_string(tag) + " -->"
                  "<architecture>arm</architecture><feature name=\"org.zuk.kvt.arm.core\">";
  for (int i = 0; i <= 12; i++)
    s += "<reg name=\"r" + std::to_string(i) + "\" bitsize=\"32\"/>";
  s += "<reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/><reg name=\"lr\" bitsize=\"32\"/>"
       "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>"
       "<reg name=\"cpsr\" bitsize=\"32\" regnum=\"25\"/></feature>";
  // r0 to r12, sp, lr, pc and cpsr make 17, so the names of the generated registers start at x17.
  int made = 17;
  for (int f = 0; f < 10; f++) {
    std::string id = std::to_string(f);
    // Each bank declares its own types, and the vector comes before the union that refers to it.
    // Eight uint16 elements are 128 bits, the same as the uint128 field and the bitsize of the
    // registers typed with the union.
    s += "<feature name=\"com.example.bank" + id + "\">"
         "<vector id=\"v" + id + "\" type=\"uint16\" count=\"8\"/>"
         "<union id=\"u" + id + "\"><field name=\"h\" type=\"v" + id +
         "\"/><field name=\"q\" type=\"uint128\"/></union>"
         "<flags id=\"f" + id + "\" size=\"4\"><field name=\"n\" start=\"31\" end=\"31\"/>"
         "<field name=\"z\" start=\"30\" end=\"30\"/></flags>";
    // Multiplying before dividing spreads the remainder over the banks, which get 198 or 199
    // registers each. The first ends before 17 + 198 = 215 and the last before 17 + 1983 = 2000,
    // the total wanted.
    for (; made < 17 + (f + 1) * 1983 / 10; made++) {
      std::string n = std::to_string(made);
      // The kinds take turns by number, so every bank uses its union and its flags. x17 is the
      // first, and 17 % 4 = 1 makes it a vector register.
      switch (made % 4) {
      case 0:
        s += "<reg name=\"x" + n + "\" bitsize=\"32\"/>";
        break;
      case 1:
        s += "<reg name=\"x" + n + "\" bitsize=\"128\" type=\"u" + id + "\" group=\"vector\"/>";
        break;
      case 2:
        s += "<reg name=\"x" + n + "\" bitsize=\"32\" type=\"f" + id + "\"/>";
        break;
      default:
        s += "<reg name=\"x" + n + "\" bitsize=\"64\" type=\"ieee_double\" group=\"float\"/>";
        break;
      }
    }
    s += "</feature>";
  }
  return s + "</target>";
}

// Looks up the architecture for TDESC, then asks for the type of every register, so that any work
// left until a type is first wanted is counted too.
void install(const target_desc *tdesc) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = OXL_ENDIAN_LITTLE;
  info.target_desc = tdesc;
  kvtarch *arch = kvtarch_find_by_info(info);
  for (int i = 0; i < kvtarch_num_regs(arch); i++)
    benchmark::DoNotOptimize(kvtarch_register_type(arch, i));
}

void BM_ReadAndInstall(benchmark::State &state) {
  start();
  long tag = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Built with the clock stopped, since putting together the text of 2,000 registers is not part
    // of what is measured.
    document = big_description(tag++);
    state.ResumeTiming();
    install(target_read_description_xml(&features));
  }
}
BENCHMARK(BM_ReadAndInstall)->Unit(benchmark::kMillisecond);

void BM_SameTextFromTheCache(benchmark::State &state) {
  start();
  // The other benchmark counts its tags up from 0, so -1 gives a text that it never reads.
  document = big_description(-1);
  // This first read is outside the loop, so the cache already holds the text when timing starts.
  const target_desc *first = target_read_description_xml(&features);
  for (auto _ : state) {
    const target_desc *again = target_read_description_xml(&features);
    // Comparing addresses is enough: the same record coming back shows that no new one was made.
    if (again != first)
      state.SkipWithError("the cache gave another record");
  }
}
BENCHMARK(BM_SameTextFromTheCache)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
