// The printers' whole output over a fixed pseudo-random corpus, kept as a
// hash: any change of text for any word, in any state, machine, byte order
// or register-name set, shows here.  The hashes were taken from the
// printers as they were when the corpus was made; a deliberate change of
// output must say so by taking them anew.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/unit/opcodes/testutil.h"

namespace {

using opctest::out;

// The words of each corpus.
enum class kind {
  uniform,   // any 32-bit word
  copro,     // the co-processor and NEON spaces
  thumb2,    // 32-bit Thumb-2 prefixes, with an IT block now and then
};

struct Corpus {
  const char *name;
  kind words;
  bool thumb, big;
  unsigned long mach;
  int regset;
  uint64_t hash;
};

const Corpus corpora[] = {
    {"arm", kind::uniform, false, false, dis_mach_arm_unknown, 2, 0xc93cd29d44b043baull},
    {"arm-copro-iwmmxt2-apcs", kind::copro, false, false, dis_mach_arm_iWMMXt2, 3, 0x1e37ff1a5c333576ull},
    {"arm-copro-xscale", kind::copro, false, false, dis_mach_arm_XScale, 2, 0x69a924a9946a9320ull},
    {"arm-copro-v5te-raw", kind::copro, false, false, dis_mach_arm_5TE, 0, 0xa8af5eba4623bd2full},
    {"arm-copro-big-xqr", kind::copro, false, true, dis_mach_arm_unknown, 1, 0xe381ddaffe44262cull},
    {"thumb", kind::uniform, true, false, dis_mach_arm_unknown, 2, 0x93b9c0d6b231571bull},
    {"thumb2", kind::thumb2, true, false, dis_mach_arm_unknown, 2, 0x3974a5caaf2ebe2aull},
    {"thumb2-big-atpcs", kind::thumb2, true, true, dis_mach_arm_unknown, 4, 0xe8d9d6841a1ffebaull},
};

constexpr size_t WORDS = 60000;

std::vector<unsigned char> make_words(kind k) {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  };
  std::vector<unsigned char> code(WORDS * 4);
  for (size_t i = 0; i < WORDS; i++) {
    uint32_t w = next();
    if (k == kind::copro) {
      switch (w & 3) {
        case 0: w = (w & 0xf1ffffff) | 0x0c000000; break;
        case 1: w = (w & 0xf0ffffff) | 0x0e000000; break;
        case 2: w = (w & 0x03ffffff) | 0xf2000000; break;
        default: w = (w & 0x00ffffff) | 0xf4000000; break;
      }
    }
    if (k == kind::thumb2) {
      uint32_t h1 = (w >> 16) | 0xe800, h2 = w & 0xffff;
      if ((h1 & 0xf800) == 0xe800 && (w & 0x10)) h1 |= 0x1000;
      if ((w & 0x3f) == 0) {
        h1 = 0xbf00 | ((w >> 8) & 0xff);
        if ((h1 & 0xf) == 0) h1 |= 8;
        h2 = 0x4600 | ((w >> 16) & 0xff);
      }
      // Stored as two halfwords in little-endian order; the big-endian
      // corpus reads the same bytes the other way round.
      w = (h1 & 0xffff) | (h2 << 16);
    }
    for (int b = 0; b < 4; b++) code[4 * i + b] = static_cast<unsigned char>(w >> (8 * b));
  }
  return code;
}

std::string hex_of(uint64_t h) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%016" PRIx64, h);
  return b;
}

TEST(Corpus, OutputIsUnchanged) {
  for (const Corpus &c : corpora) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> code = make_words(c.words);
    set_arm_regname_option(c.regset);
    // FNV-1a over every item's address, size and text.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const std::string &s) {
      for (unsigned char ch : s) h = (h ^ ch) * 0x100000001b3ull;
    };
    const dis_vma base = 0x8000;
    dis_vma pc = base;
    while (pc < base + code.size()) {
      disassemble_info info;
      opctest::setup(info, code, base);
      info.mach = c.mach;
      info.flags = c.mach ? static_cast<unsigned long>(USER_SPECIFIED_MACHINE_TYPE) : 0ul;
      info.disassembler_options = c.thumb ? "force-thumb" : "no-force-thumb";
      out().clear();
      int n = c.big ? print_insn_big_arm(pc, &info) : print_insn_little_arm(pc, &info);
      mix(std::to_string(pc) + " " + std::to_string(n) + " " + out() + "\n");
      if (n <= 0) break;
      pc += static_cast<dis_vma>(n);
    }
    parse_arm_disassembler_option("no-force-thumb");
    EXPECT_EQ(hex_of(h), hex_of(c.hash));
  }
  set_arm_regname_option(2);
}

}  // namespace
