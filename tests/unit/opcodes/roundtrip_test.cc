// Round trip: every instruction of the fixture sources, assembled by the
// assembler into the committed objects, must print as its source line,
// modulo the spelling rules written in tests/fixtures/opcodes/README (each
// rule is marked there and below by its number).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "oxl/oxl.h"

namespace {

std::string text;
int collect(void *, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  text += buf;
  return n;
}

dis_vma insn_addr;
// Rule 6: targets print relative to the instruction, like the source's ".+N".
void relative_address(dis_vma addr, disassemble_info *) {
  int32_t d = static_cast<int32_t>(addr - insn_addr);
  text += d < 0 ? ".-" + std::to_string(-static_cast<int64_t>(d)) : ".+" + std::to_string(d);
}
int no_symbol(dis_vma, disassemble_info *) { return 0; }

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Brings a line to its canonical spelling.
std::string canon(std::string s, bool source, bool arm_state) {
  size_t cut = s.find(source ? '@' : ';');  // rule 1
  if (cut != std::string::npos) s.erase(cut);
  for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));  // rule 3
  s = trim(s);
  size_t sp = s.find_first_of(" \t");
  std::string mn = s.substr(0, sp), ops = sp == std::string::npos ? "" : s.substr(sp);
  if (mn.size() > 2 && (mn.ends_with(".w") || mn.ends_with(".n"))) mn.resize(mn.size() - 2);  // rule 5
  std::string o;
  for (char ch : ops)
    if (ch != ' ' && ch != '\t') o += ch;  // rule 2
  // Rule 8: the ARM doubleword transfers name only the first register.
  if (source && arm_state && (mn.starts_with("ldrd") || mn.starts_with("strd") || mn.starts_with("ldrexd") ||
                              mn.starts_with("strexd"))) {
    o = std::regex_replace(o, std::regex(mn.starts_with("strexd") ? "^(r\\d+,r\\d+),r\\d+" : "^(r\\d+),r\\d+"), "$1");
  }
  // Rule 10: a register range in a list is the registers it spans.
  {
    static const std::regex range("([rdsq])(\\d+)(\\[\\])?-([rdsq])(\\d+)(\\[\\])?");
    std::smatch m;
    while (std::regex_search(o, m, range) && m[1] == m[4]) {
      std::string list;
      for (int k = std::stoi(m[2]); k <= std::stoi(m[5]); k++)
        list += (list.empty() ? "" : ",") + m[1].str() + std::to_string(k) + m[3].str();
      o = m.prefix().str() + list + m.suffix().str();
    }
  }
  // Rule 11: floating-point immediates compare by value.
  {
    static const std::regex fp("#([-+]?[0-9]+\\.[0-9]*(e[-+]?[0-9]+)?)");
    std::smatch m;
    if (std::regex_search(o, m, fp)) {
      char b[32];
      std::snprintf(b, sizeof b, "#%.7g", std::stod(m[1].str()));
      o = m.prefix().str() + b + m.suffix().str();
    }
  }
  // Rule 12: a zero offset is the same as none.
  o = std::regex_replace(o, std::regex("\\[(r\\d+|sp|lr|pc),#0\\]"), "[$1]");
  // Rule 7: co-processor numbers and registers.
  o = std::regex_replace(o, std::regex("(^|,)p(\\d+)"), "$1$2");
  o = std::regex_replace(o, std::regex("(^|,)c(\\d+)"), "$1cr$2");
  // Rule 4: numbers, with or without "#", in any radix, as 32-bit values;
  // a lone number in braces is the same number.
  static const std::regex num("(^|[^a-z0-9_])#?([-+]?)(0x[0-9a-f]+|[0-9]+)(?![0-9a-fx])");
  std::string r;
  auto it = std::sregex_iterator(o.begin(), o.end(), num);
  size_t last = 0;
  for (; it != std::sregex_iterator(); ++it) {
    const std::smatch &m = *it;
    r += o.substr(last, m.position(0) - last);
    uint64_t v = std::stoull(m[3].str(), nullptr, 0);
    if (m[2].str() == "-") v = 0 - v;
    r += m[1].str() + "#" + std::to_string(static_cast<uint32_t>(v));
    last = m.position(0) + m.length(0);
  }
  r += o.substr(last);
  r = std::regex_replace(r, std::regex("\\{(#\\d+)\\}"), "$1");
  // Rule 9: a hint's immediate of zero is not written.
  if (mn == "nop" && r == "#0") r.clear();
  return r.empty() ? mn : mn + " " + r;
}

struct Line {
  std::string src;
  int lineno;
  bool arm;
};

void round_trip(const std::string &name) {
  std::string dir = OPCODES_FIXTURES;
  std::ifstream in(dir + "/" + name + ".s");
  ASSERT_TRUE(in) << name;
  oxl *abfd = oxl_openr((dir + "/" + name + ".o").c_str(), nullptr);
  ASSERT_NE(abfd, nullptr) << name;
  struct closer {
    oxl *f;
    ~closer() { oxl_close(f); }
  } close_at_end{abfd};
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object)) << name;
  oxl_section *text_sec = oxl_get_section_by_name(abfd, ".text");
  ASSERT_NE(text_sec, nullptr);
  std::vector<unsigned char> text_bytes(text_sec->size);
  ASSERT_TRUE(oxl_get_section_contents(abfd, text_sec, text_bytes.data(), 0, text_sec->size)) << name;
  const unsigned char *code = text_bytes.data();

  // First pass: instruction addresses and labels.
  std::vector<Line> lines;
  std::vector<dis_vma> addrs;
  std::map<std::string, dis_vma> labels;
  std::string raw;
  bool arm = true;
  dis_vma pc = 0;
  int lineno = 0;
  while (std::getline(in, raw)) {
    lineno++;
    std::string l = trim(raw.substr(0, raw.find('@')));
    if (l.empty()) continue;
    if (l.back() == ':') {
      labels[l.substr(0, l.size() - 1)] = pc;
      continue;
    }
    if (l[0] == '.') {
      if (l == ".arm") arm = true;
      if (l == ".thumb") arm = false;
      continue;
    }
    ASSERT_LE(pc + 2, text_sec->size) << name << ":" << lineno;
    unsigned size = 4;
    if (!arm) {
      unsigned h = code[pc] | (code[pc + 1] << 8);
      unsigned top = h & 0xf800;
      size = (top == 0xe800 || top == 0xf000 || top == 0xf800) ? 4 : 2;
    }
    lines.push_back({trim(raw), lineno, arm});
    addrs.push_back(pc);
    pc += size;
  }
  ASSERT_EQ(pc, text_sec->size) << name << ": sources and object differ";

  std::vector<std::string> failures;
  for (size_t i = 0; i < lines.size(); i++) {
    disassemble_info info;
    init_disassemble_info(&info, nullptr, collect);
    info.buffer = code;
    info.buffer_length = text_sec->size;
    info.buffer_vma = 0;
    info.print_address_func = relative_address;
    info.symbol_at_address_func = no_symbol;
    info.disassembler_options = lines[i].arm ? "no-force-thumb" : "force-thumb";
    text.clear();
    insn_addr = addrs[i];
    int n = print_insn_little_arm(addrs[i], &info);
    std::string src = lines[i].src;
    // Rule 6: labels of the source are branch targets relative to the line.
    for (const auto &[lab, at] : labels) {
      std::regex word("\\b" + lab + "\\b");
      int32_t d = static_cast<int32_t>(at - addrs[i]);
      src = std::regex_replace(src, word, d < 0 ? ".-" + std::to_string(-static_cast<int64_t>(d)) : ".+" + std::to_string(d));
    }
    std::string want = canon(src, true, lines[i].arm), got = canon(text, false, lines[i].arm);
    bool bad_mark = text.find("<UNPREDICTABLE>") != std::string::npos || text.find("<UND") != std::string::npos ||
                    text.find("<illegal") != std::string::npos;
    if (n <= 0 || want != got || bad_mark)
      failures.push_back(name + ".s:" + std::to_string(lines[i].lineno) + ": want \"" + want + "\" got \"" + got +
                         "\" (printed \"" + text + "\")");
  }
  parse_arm_disassembler_option("no-force-thumb");
  std::string all;
  for (const auto &f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << lines.size() << " lines differ:\n" << all;
}

class RoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(RoundTrip, EachLinePrintsAsItsSource) { round_trip(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Classes, RoundTrip,
                         ::testing::Values("dataproc", "loadstore", "multiple", "branches", "status", "vfp", "neon",
                                           "thumb", "thumb2"));

}  // namespace
