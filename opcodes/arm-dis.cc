// The ARM, Thumb, Thumb-2, co-processor and NEON instruction printers: the
// interpreter of the opcode rows' format strings and the driver that decides
// ARM, Thumb or data for each address.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <libintl.h>
#include <vector>

#include "opcodes/arm-opc.h"
#include "opcodes/dis-asm.h"

// Looks a text up in the "opcodes" message domain instead of the program's default one; with no
// translation, dgettext hands back the string it was given.
#define _(s) dgettext("opcodes", s)

namespace {

// Indexed by the four condition bits, with an empty text added as entry 16. The printers replace
// the "always" condition 0xE by 16, so "%c" gives "eq" for 0 and nothing at all for an ordinary
// unconditional instruction.
const char *const arm_conditional[] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi",
                                       "ls", "ge", "lt", "gt", "le", "al", "<und>", ""};
constexpr unsigned COND_ALWAYS = 0xE;
constexpr unsigned COND_UNCOND = 16;

// Indexed by the two shift-type bits. The rotate with extend has no entry, because it is encoded
// as "ror" with an amount of zero and the decoders handle it apart.
const char *const arm_shift[] = {"lsl", "lsr", "asr", "ror"};

// Indexed by the low three bits of a floating-point operand whose value is above 7: operand 14
// gives index 6 and prints "#0.5".
const char *const arm_fp_const[] = {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "0.5", "10.0"};

// A size field of two bits indexes the first table and one of four bits the second, so the width
// of the field in the row's format decides which is used.
const char *const iwmmxt_wwnames[] = {"b", "h", "w", "d"};
const char *const iwmmxt_wwssnames[] = {"b", "bus", "bc", "bss", "h", "hus", "hc", "hss",
                                        "w", "wus", "wc", "wss", "d", "dus", "dc", "dss"};
const char *const iwmmxt_regnames[] = {"wr0", "wr1", "wr2",  "wr3",  "wr4",  "wr5",  "wr6",  "wr7",
                                       "wr8", "wr9", "wr10", "wr11", "wr12", "wr13", "wr14", "wr15"};
// The unused numbers keep an entry, so that a four-bit field can index the table without a check.
const char *const iwmmxt_cregnames[] = {"wcid",     "wcon",     "wcssf",    "wcasf",
                                        "reserved", "reserved", "reserved", "reserved",
                                        "wcgr0",    "wcgr1",    "wcgr2",    "wcgr3",
                                        "reserved", "reserved", "reserved", "reserved"};

// One selectable naming of the sixteen core registers; the position in reg_names is the register
// number.
struct arm_regname {
  const char *name;
  const char *description;
  const char *reg_names[16];
};

// The position in this table is the option number that get_arm_regnames and set_arm_regname_option
// work with, and the initial regname_selected is such a position too, so a new set belongs at the
// end. Names may have at most three characters, which padded_regnames checks while compiling.
constexpr arm_regname regnames[] = {
    {"raw", "Select raw register names",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"}},
    {"xqr", "Select register names used by XQR",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "sl", "fp", "ip", "sp", "lr", "pc"}},
    {"std", "Select register names used in ARM's ISA documentation",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"}},
    {"apcs", "Select register names used in the APCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "v4", "v5", "v6", "sl", "fp", "ip", "sp", "lr", "pc"}},
    {"atpcs", "Select register names used in the ATPCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "IP", "SP", "LR", "PC"}},
    {"special-atpcs", "Select special register names used in the ATPCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "WR", "v5", "SB", "SL", "FP", "IP", "SP", "LR", "PC"}},
};
constexpr int NUM_ARM_REGNAMES = sizeof regnames / sizeof regnames[0];

// Process-wide printer state (the debugger prints from one thread only).
int regname_selected = 2;
// Set and cleared by the option parser and kept for all later calls. It overrides what the symbols
// say about ARM or Thumb, but a data region is still printed as data, because print_insn tests for
// that first.
bool force_thumb = false;

struct arm_private_data {
  uint32_t core;    // allowed core features
  uint32_t coproc;  // allowed co-processor features
  int has_mapping_symbols;  // -1 unknown, 0 no, 1 yes
};
// Each context that arrives without private data is pointed at this one object, so contexts set up
// this way share the feature masks, and the last one set up decides them.
arm_private_data private_storage;

enum map_type { MAP_ARM = 0, MAP_THUMB = 1, MAP_DATA = 2 };
// Index of the symbol that typed the last address, or -1. It is a starting hint for the next
// search and may belong to another symbol table, so print_insn checks it before use.
int last_mapping_sym = -1;
map_type last_type = MAP_ARM;

// The state of the IT block at the current instruction, 0 outside a block. Bits 4 to 7 are the
// condition and the low four bits the rest of the mask, ended by its lowest set bit. Each step
// keeps bits 5 to 7 and shifts the low bits up by one, so the next mask bit becomes the low bit of
// the condition. After "ite eq" the state is 0x0c (eq), then 0x18 (ne), then 0.
unsigned ifthen_state;
unsigned ifthen_next_state;
// The address that ifthen_state describes. While instructions are printed in sequence it equals
// the next pc; any other pc makes print_insn search backwards for the block again.
dis_vma ifthen_address;

// Meaningful only while ifthen_state is not zero: a zero state would read as condition 0, "eq".
inline unsigned ifthen_cond() { return (ifthen_state >> 4) & 0xf; }
// The number is cut to four bits, so callers may pass a shifted word such as given >> 16 without
// masking it.
inline const char *reg(unsigned long n) { return regnames[regname_selected].reg_names[n & 0xf]; }

// Every set's register names padded to a word, with their lengths: a name
// is copied as one word.
struct padded_regnames {
  // The four characters hold up to three of a name and zero padding; no terminator is relied on,
  // since the length is kept beside it.
  char text[NUM_ARM_REGNAMES][16][4];
  unsigned char len[NUM_ARM_REGNAMES][16];
  constexpr padded_regnames() : text(), len() {
    for (int set = 0; set < NUM_ARM_REGNAMES; set++)
      for (int r = 0; r < 16; r++) {
        const char *name = regnames[set].reg_names[r];
        int k = 0;
        for (; name[k] != 0; k++) {
          // A throw cannot be part of a constant expression, so a name that is too long stops the
          // build instead of being cut at run time.
          if (k == 3) throw "a register name longer than three characters";
          text[set][r][k] = name[k];
        }
        len[set][r] = static_cast<unsigned char>(k);
      }
  }
};
constexpr padded_regnames padded_regs;

const char *const UNPREDICTABLE_INSTRUCTION = "\t; <UNPREDICTABLE>";

// Output of one instruction: text is gathered here and handed to the
// context's print function in one piece (and before every address, which
// goes through the print-address callback).
class Out {
 public:
  // The context is borrowed and must outlive this object. Text that is still gathered goes out in
  // the destructor, which is why the printers simply return; a printer that gives up must call
  // discard first.
  explicit Out(disassemble_info *info) : info_(info) {}
  Out(const Out &) = delete;
  Out &operator=(const Out &) = delete;
  ~Out() { flush(); }

  void ch(char c) {
    // One byte stays free for the terminator that flush writes, so the buffer gathers at most 255
    // characters before it is emptied.
    if (n_ >= sizeof buf_ - 1) flush();
    buf_[n_++] = c;
  }
  // Register N's name in the selected set.
  void reg_name(unsigned long n) {
    // Four bytes are copied whatever the length of the name, so room for all four is needed even
    // for "r0"; the position then advances by the real length and the padding is overwritten.
    if (n_ + 4 >= sizeof buf_ - 1) flush();
    memcpy(buf_ + n_, padded_regs.text[regname_selected][n & 0xf], 4);
    n_ += padded_regs.len[regname_selected][n & 0xf];
  }
  // The copies below keep the position in a local pointer: a store of a
  // char may alias n_, so going through ch would reload it every time.
  void str(const char *s) {
    while (*s) {
      // A text longer than the free room is cut into pieces: each round fills the buffer and the
      // next one empties it.
      if (n_ >= sizeof buf_ - 1) flush();
      char *d = buf_ + n_, *e = buf_ + sizeof buf_ - 1;
      while (*s && d < e) *d++ = *s++;
      n_ = static_cast<size_t>(d - buf_);
    }
  }
  // Copies the literal text at S up to the next "%" or the end; returns
  // the position of its last character.
  const char *literal(const char *s) {
    // S must point at a character to print, not at the end of the text: the first one is copied
    // without a test. A run that fills the buffer is continued after a flush.
    for (;;) {
      if (n_ >= sizeof buf_ - 1) flush();
      char *d = buf_ + n_, *e = buf_ + sizeof buf_ - 1;
      do {
        *d++ = *s;
        // Looking one character ahead leaves S on the last one copied, so the increment in
        // print_row's loop lands on the "%" or on the terminator.
        if (s[1] == 0 || s[1] == '%') {
          n_ = static_cast<size_t>(d - buf_);
          return s;
        }
        s++;
      } while (d < e);
      n_ = static_cast<size_t>(d - buf_);
    }
  }
  void udec(uint64_t v) {
    if (v < 10) {
      ch(static_cast<char>('0' + v));
      return;
    }
    // Digits come out lowest first and are printed backwards; a 64-bit value has at most 20 of
    // them.
    char t[24];
    int i = 0;
    do t[i++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
    while (i) ch(t[--i]);
  }
  void dec(int64_t v) {
    if (v < 0) {
      ch('-');
      // Negating as unsigned also works for the smallest 64-bit value, whose positive counterpart
      // does not fit in int64_t.
      udec(0 - static_cast<uint64_t>(v));
    } else {
      udec(static_cast<uint64_t>(v));
    }
  }
  // Lower-case hex, at least MIN digits.
  void hex(uint64_t v, int min = 1) {
    // MIN may not go beyond the 20 characters here; the printers ask for at most 8.
    char t[20];
    int i = 0;
    do t[i++] = "0123456789abcdef"[v & 0xf]; while ((v >>= 4) != 0);
    while (i < min) t[i++] = '0';
    while (i) ch(t[--i]);
  }
  // A small printf for the conversions the printers use (%d %u %x %s %c,
  // with "l" and a precision for %x); formatting here keeps the C library's
  // printf out of the per-instruction path.
  void fmt(const char *f, ...) __attribute__((format(printf, 2, 3))) {
    // The caller's format must keep to the conversions listed above: anything else, a field width
    // included, reaches the abort. The format attribute lets the compiler compare the arguments
    // with the text.
    va_list ap;
    va_start(ap, f);
    for (; *f; f++) {
      if (*f != '%') {
        ch(*f);
        continue;
      }
      f++;
      // A precision is read for every conversion but used by "x" alone, as the least number of
      // digits: "%.4lx" of 0x1f prints 001f. Zero means none was given.
      int prec = 0;
      if (*f == '.')
        for (f++; *f >= '0' && *f <= '9'; f++) prec = prec * 10 + (*f - '0');
      bool lng = *f == 'l';
      if (lng) f++;
      switch (*f) {
        case 'd': dec(lng ? va_arg(ap, long) : va_arg(ap, int)); break;
        case 'u': udec(lng ? va_arg(ap, unsigned long) : va_arg(ap, unsigned)); break;
        case 'x': hex(lng ? va_arg(ap, unsigned long) : va_arg(ap, unsigned), prec ? prec : 1); break;
        case 's': str(va_arg(ap, const char *)); break;
        case 'c': ch(static_cast<char>(va_arg(ap, int))); break;
        case '%': ch('%'); break;
        default: std::abort();
      }
    }
    va_end(ap);
  }
  // Floating-point text goes through the C library.
  void fmt_float(const char *f, double d, unsigned long bits) {
    char t[64];
    // F must take the double first and the unsigned long second. The result is cut at 63
    // characters.
    std::snprintf(t, sizeof t, f, d, bits);
    str(t);
  }
  void address(dis_vma a) {
    // The callback writes to the stream itself, so the text gathered so far has to go first or it
    // would appear after the address. Text sent this way can no longer be discarded.
    flush();
    info_->print_address_func(a, info_);
  }
  void flush() {
    if (n_ == 0) return;
    // The terminator is for the "%s" path; write_text_func gets the length instead. Passing the
    // text as an argument, not as the format, keeps a "%" in it from being interpreted.
    buf_[n_] = 0;
    if (info_->write_text_func != nullptr)
      info_->write_text_func(info_->stream, buf_, n_);
    else
      info_->fprintf_func(info_->stream, "%s", buf_);
    n_ = 0;
  }
  // Drops what is still in the buffer; anything already flushed has been printed.
  void discard() { n_ = 0; }

 private:
  disassemble_info *info_;
  size_t n_ = 0;
  char buf_[256];
};

// Comment value and unpredictable mark, common to the printers.
void finish(Out &out, int32_t value_in_comment, bool is_unpredictable) {
  // Small values are readable in the operand itself and get no comment. An offset of 100 adds ";
  // 0x64", and -20 adds "; 0xffffffec", as the value is shown as 32 bits. Zero therefore also
  // serves as "no comment".
  if (value_in_comment > 32 || value_in_comment < -16) {
    out.str("\t; 0x");
    out.hex(static_cast<uint32_t>(value_in_comment));
  }
  if (is_unpredictable) out.str(UNPREDICTABLE_INSTRUCTION);
}

}  // namespace

namespace {
// Declared ahead because the function below has external linkage and stands outside this
// namespace, while the definition follows the cache it uses.
inline const char *decode_bitfield(const char *ptr, unsigned long insn, unsigned long *valuep, int *widthp);
}

// Decodes the bit field at PTR ("N", "N-M", pieces joined by ","), the first
// piece in the lowest bits.  Returns the position of the conversion character.
const char *arm_decode_bitfield(const char *ptr, unsigned long insn, unsigned long *valuep, int *widthp) {
  return decode_bitfield(ptr, insn, valuep, widthp);
}

namespace {
// The bit-field text of the tables is read once and remembered by its
// address (the tables' text is a few tens of kilobytes, so a direct-mapped
// cache keyed by the low address bits rarely collides): most instructions
// print several fields, and reading the digits each time cost more than
// using them.
struct bitfield_spec {
  // The address is the key, so a format text must keep its contents for as long as the thread may
  // print from it.
  const char *at;      // the text this entry describes, or null
  // One byte wide, which limits what can be remembered to fields whose text is shorter than 256
  // characters.
  unsigned char conv;  // offset of its conversion character
  unsigned char pieces;
  unsigned char start[3], bits[3];
};
// Must be a power of two, because the slot is picked by masking the address with this number less
// one.
constexpr size_t BITFIELD_CACHE = 8192;
// One cache per thread, so lookups need no lock.
thread_local bitfield_spec bitfield_cache[BITFIELD_CACHE];

// Decodes the field at PTR, and remembers it in E when it fits one.
__attribute__((noinline)) const char *decode_bitfield_slow(const char *ptr, unsigned long insn,
                                                          unsigned long *valuep, int *widthp,
                                                          bitfield_spec &e) {
  const char *const at = ptr;
  unsigned long value = 0;
  int width = 0;
  unsigned n = 0;
  bitfield_spec s{};
  // Each piece goes above the ones before it. For "0-3,8-11" and the word 0xA05 the first piece
  // gives 5 with width 4, and the second gives 0xA shifted up by 4: the value is 0xA5 and the
  // width 8.
  do {
    int start = 0, end;
    for (; *ptr >= '0' && *ptr <= '9'; ptr++) start = start * 10 + *ptr - '0';
    if (*ptr == '-') {
      end = 0;
      for (ptr++; *ptr >= '0' && *ptr <= '9'; ptr++) end = end * 10 + *ptr - '0';
    } else {
      end = start;
    }
    int bits = end - start;
    // A range must ascend and stay within the 32 bits of a word; anything else is an error in a
    // format string.
    if (bits < 0 || end > 31) std::abort();
    // BITS is the width less one. Shifting 2 rather than 1 keeps the shift count at 31 or less
    // even for a field of 32 bits.
    value |= ((insn >> start) & ((2ul << bits) - 1)) << width;
    width += bits + 1;
    // Further pieces still count towards the value; they just have no place in the cache entry,
    // and the test below then leaves the field uncached.
    if (n < 3) {
      s.start[n] = static_cast<unsigned char>(start);
      s.bits[n] = static_cast<unsigned char>(bits);
    }
    n++;
  } while (*ptr++ == ',');
  *valuep = value;
  if (widthp) *widthp = width;
  // The loop has stepped past the conversion character, hence the "ptr - 1" here and in the
  // result. The new entry simply replaces whatever field shared the slot.
  if (n <= 3 && ptr - 1 - at < 256) {
    s.at = at;
    s.pieces = static_cast<unsigned char>(n);
    s.conv = static_cast<unsigned char>(ptr - 1 - at);
    e = s;
  }
  return ptr - 1;
}

inline const char *decode_bitfield(const char *ptr, unsigned long insn, unsigned long *valuep, int *widthp) {
  // Two fields whose addresses differ by a multiple of 8192 share a slot; the comparison with the
  // full address tells them apart. An unused entry has a null address and so fails it as well.
  bitfield_spec &e = bitfield_cache[reinterpret_cast<uintptr_t>(ptr) & (BITFIELD_CACHE - 1)];
  if (e.at != ptr) return decode_bitfield_slow(ptr, insn, valuep, widthp, e);
  // A remembered field has at least one piece, so the first is taken without a loop; most of the
  // work is then a shift and a mask.
  unsigned long value = (insn >> e.start[0]) & ((2ul << e.bits[0]) - 1);
  int width = e.bits[0] + 1;
  for (unsigned i = 1; i < e.pieces; i++) {
    value |= ((insn >> e.start[i]) & ((2ul << e.bits[i]) - 1)) << width;
    width += e.bits[i] + 1;
  }
  *valuep = value;
  if (widthp) *widthp = width;
  return ptr + e.conv;
}
}  // namespace

// The number is put together by the callers from scattered bits of the word: bit 6 separates the
// saved status registers from the others, and bits 0 to 5 pick the entry. Numbers with no register
// give null, which the function banked prints as undefined.
const char *banked_regname(unsigned reg) {
  switch (reg) {
    case 0x0F: return "CPSR";
    case 0x20: return "R8_usr";
    case 0x21: return "R9_usr";
    case 0x22: return "R10_usr";
    case 0x23: return "R11_usr";
    case 0x24: return "R12_usr";
    case 0x25: return "SP_usr";
    case 0x26: return "LR_usr";
    case 0x28: return "R8_fiq";
    case 0x29: return "R9_fiq";
    case 0x2A: return "R10_fiq";
    case 0x2B: return "R11_fiq";
    case 0x2C: return "R12_fiq";
    case 0x2D: return "SP_fiq";
    case 0x2E: return "LR_fiq";
    case 0x30: return "LR_irq";
    case 0x31: return "SP_irq";
    case 0x32: return "LR_svc";
    case 0x33: return "SP_svc";
    case 0x34: return "LR_abt";
    case 0x35: return "SP_abt";
    case 0x36: return "LR_und";
    case 0x37: return "SP_und";
    case 0x3C: return "LR_mon";
    case 0x3D: return "SP_mon";
    case 0x3E: return "ELR_hyp";
    case 0x3F: return "SP_hyp";
    case 0x4F: return "SPSR";
    case 0x6E: return "SPSR_fiq";
    case 0x70: return "SPSR_irq";
    case 0x72: return "SPSR_svc";
    case 0x74: return "SPSR_abt";
    case 0x76: return "SPSR_und";
    case 0x7C: return "SPSR_mon";
    case 0x7E: return "SPSR_hyp";
    default: return nullptr;
  }
}

// An unlisted number gives a text, not null, so callers can print the result without a test.
const char *psr_name(int regno) {
  switch (regno) {
    case 0: return "APSR";
    case 1: return "IAPSR";
    case 2: return "EAPSR";
    case 3: return "PSR";
    case 5: return "IPSR";
    case 6: return "EPSR";
    case 7: return "IEPSR";
    case 8: return "MSP";
    case 9: return "PSP";
    case 16: return "PRIMASK";
    case 17: return "BASEPRI";
    case 18: return "BASEPRI_MASK";
    case 19: return "FAULTMASK";
    case 20: return "CONTROL";
    default: return "<unknown>";
  }
}

namespace {

void banked(Out &out, unsigned sysm) {
  const char *name = banked_regname(sysm);
  if (name) {
    out.str(name);
  } else {
    out.str("(UNDEF: ");
    out.udec(sysm);
    out.ch(')');
  }
}

// Bits 4 to 7 equal to 6 are the instruction barrier, where only the full-system option has a
// name. The other barriers have eight named options; the rest print as a number, so option 5 gives
// "#5".
void barrier_option(Out &out, unsigned long given) {
  if ((given & 0xf0) == 0x60) {
    if ((given & 0xf) == 0xf) {
      out.str("sy");
    } else {
      out.ch('#');
      out.dec(given & 0xf);
    }
    return;
  }
  switch (given & 0xf) {
    case 0xf: out.str("sy"); break;
    case 0x7: out.str("un"); break;
    case 0xe: out.str("st"); break;
    case 0x6: out.str("unst"); break;
    case 0xb: out.str("ish"); break;
    case 0xa: out.str("ishst"); break;
    case 0x3: out.str("osh"); break;
    case 0x2: out.str("oshst"); break;
    default: out.ch('#'); out.dec(given & 0xf); break;
  }
}

// Lists the registers one by one in ascending order, without ranges. EMPTY may be null for callers
// that do not care; the ARM printer uses it to mark an empty list as unpredictable.
void reglist16(Out &out, unsigned long given, bool *empty) {
  bool started = false;
  out.ch('{');
  for (int r = 0; r < 16; r++) {
    if (given & (1u << r)) {
      if (started) out.str(", ");
      started = true;
      out.reg_name(r);
    }
  }
  out.ch('}');
  if (empty) *empty = !started;
}

// Common bit-field conversions: the backquote, quote and question-mark forms.
// Returns true when *C was one of them (and advances C past its characters).
bool bit_choice(Out &out, const char *&c, unsigned long value, int width) {
  // The backquote prints the next character when the field is all zeros, the quote when it is all
  // ones. The question mark is followed by one character per value, highest value first: after a
  // one-bit field, "?ab" prints a for 1 and b for 0. C ends on the last character consumed, as
  // print_row expects.
  switch (*c) {
    case '`':
      c++;
      if (value == 0) out.ch(*c);
      return true;
    case '\'':
      c++;
      if (value == ((1ul << width) - 1)) out.ch(*c);
      return true;
    case '?':
      out.ch(c[(1 << width) - static_cast<int>(value)]);
      c += 1 << width;
      return true;
    default:
      return false;
  }
}

// "]" and the write-back of a NEON structure address: Rm 13 is "!", 15
// nothing, any other a post-increment register.
void neon_writeback(Out &out, int rm) {
  out.ch(']');
  if (rm == 0xd) {
    out.ch('!');
  } else if (rm != 0xf) {
    out.str(", ");
    out.reg_name(rm);
  }
}

// A Q register from a D-register number; odd numbers have no Q register.
void q_register(Out &out, unsigned long v) {
  if (v & 1) {
    out.fmt("<illegal reg q%ld.5>", static_cast<long>(v >> 1));
  } else {
    out.ch('q');
    out.dec(v >> 1);
  }
}

}  // namespace

// PRINT_SHIFT is off where the mnemonic already names the shift, so that only the amount is
// printed. The low bits 0x0a2 hold register 2, shift type 1 and amount 1, and print as "r2, lsr
// #1" under the raw names.
void arm_decode_shift(long given, Out &out, bool print_shift) {
  out.reg_name(given & 0xf);
  // No shift by a zero amount is a plain register. Past this test an immediate amount of 0 can no
  // longer mean "lsl".
  if ((given & 0xff0) == 0) return;
  if ((given & 0x10) == 0) {
    int amount = (given & 0xf80) >> 7;
    int shift = (given & 0x60) >> 5;
    // A zero amount is a special encoding: rotate with extend for "ror", and a shift by 32 for
    // "lsr" and "asr".
    if (amount == 0) {
      if (shift == 3) {
        out.str(", rrx");
        return;
      }
      amount = 32;
    }
    out.str(", ");
    if (print_shift) {
      out.str(arm_shift[shift]);
      out.ch(' ');
    }
    out.ch('#');
    // With bit 4 set the amount comes from a register, and bit 7 must be clear for the operand to
    // be a valid shifter form.
    out.dec(amount);
  } else if ((given & 0x80) == 0x80) {
    out.str("\t; <illegal shifter operand>");
  } else {
    out.str(", ");
    if (print_shift) {
      out.str(arm_shift[(given & 0x60) >> 5]);
      out.ch(' ');
    }
    out.reg_name((given & 0xf00) >> 8);
  }
}

namespace {

// The address bits shared by the load and store forms: bit 24 applies the offset before the
// access, bit 23 adds it (clear means subtract), and bit 21 writes the address back.
constexpr unsigned long PRE_BIT = 1ul << 24, NEG_CLEAR = 1ul << 23, WB_BIT = 1ul << 21;

inline bool pre_bit(unsigned long g) { return g & PRE_BIT; }
inline bool negative(unsigned long g) { return (g & NEG_CLEAR) == 0; }
inline bool writeback(unsigned long g) { return g & WB_BIT; }

// The brackets of an address: "[" and the base, closed at once for a
// post-indexed form (its offset follows) ...
void open_address(Out &out, unsigned long rn, bool pre) {
  // Pairs with close_address, which must get the same PRE: the pre-indexed form comes out as "[r1,
  // #4]!" and the post-indexed one as "[r1], #4".
  out.ch('[');
  out.reg_name(rn);
  if (!pre) out.ch(']');
}
// ... or after the offset for a pre-indexed one, with "!" for write-back.
void close_address(Out &out, bool pre, bool wb) {
  if (!pre) return;
  out.ch(']');
  if (wb) out.ch('!');
}

int32_t print_arm_address(dis_vma pc, Out &out, unsigned long given) {
  uint32_t offset = 0;
  // A pc base with an immediate offset: the target is known and printed as an address. In ARM
  // state pc reads as the instruction's address plus 8, so at 0x8000 an offset of 16 gives 0x8018.
  if ((given & 0x000f0000) == 0x000f0000 && (given & 0x02000000) == 0) {
    offset = given & 0xfff;
    out.str("[pc");
    dis_vma target;
    if (pre_bit(given)) {
      int32_t off = negative(given) ? -static_cast<int32_t>(offset) : static_cast<int32_t>(offset);
      out.str(", #");
      out.dec(off);
      out.ch(']');
      if (writeback(given)) out.ch('!');
      target = pc + 8 + static_cast<uint32_t>(off);
    } else {
      out.str("], #");
      out.dec(negative(given) ? -static_cast<int32_t>(offset) : static_cast<int32_t>(offset));
      // Post-indexed: the access uses the base alone and the offset does not enter the target.
      target = pc + 8;
    }
    out.str("\t; ");
    out.address(target);
    // Zero suppresses the comment value, since the target already follows the operand.
    return 0;
  }
  open_address(out, given >> 16, pre_bit(given));
  const char *sign = negative(given) ? "-" : "";
  if ((given & 0x02000000) == 0) {
    offset = given & 0xfff;
    if (offset) {
      out.str(", #");
      out.str(sign);
      out.dec(offset);
    }
  } else {
    out.str(", ");
    out.str(sign);
    arm_decode_shift(given, out, true);
  }
  close_address(out, pre_bit(given), writeback(given));
  // A register offset leaves this 0, so that form gets no comment value.
  return static_cast<int32_t>(offset);
}

// Halfword and doubleword addresses (escapes s and S).
void print_halfword_address(dis_vma pc, Out &out, unsigned long given, bool allow_unpredictable,
                            int32_t &value_in_comment, bool &is_unpredictable) {
  // The eight-bit offset is split over two nibbles, bits 8 to 11 above bits 0 to 3: 0x104 gives
  // 0x14, which is 20.
  int32_t offset = ((given & 0xf00) >> 4) | (given & 0xf);
  if (negative(given)) offset = -offset;
  // Bit 22 marks the immediate form, so this is a pc base with a known offset; a register offset
  // goes on to the general part.
  if ((given & 0x004f0000) == 0x004f0000) {
    if (pre_bit(given)) {
      if (offset) {
        out.str("[pc, #");
        out.dec(offset);
        out.str("]\t; ");
      } else {
        out.str("[pc]\t; ");
      }
      out.address(pc + 8 + static_cast<uint32_t>(offset));
    } else {
      out.str("[pc], #");
      out.dec(offset);
      if (!allow_unpredictable) is_unpredictable = true;
    }
    return;
  }
  unsigned rm = given & 0xf;
  unsigned rt = (given >> 12) & 0xf;
  bool pre = pre_bit(given), register_form = (given & 0x00400000) == 0;
  open_address(out, given >> 16, pre);
  if (register_form) {
    out.str(", ");
    out.str(negative(given) ? "-" : "");
    // A zero offset is left out for a plain pre-indexed address but shown when it is post-indexed
    // or written back, where the operand is part of the syntax.
    out.reg_name(rm);
  } else if (!pre || writeback(given) || offset) {
    out.str(", #");
    out.dec(offset);
    value_in_comment = offset;
  }
  close_address(out, pre, writeback(given));
  if (allow_unpredictable) return;
  // The pre-indexed form is marked when it writes back and its offset register is also the
  // transferred one. The post-indexed form is marked when the write-back bit is set too, or when
  // the offset register is the transferred one or pc.
  if (pre ? register_form && writeback(given) && rm == rt
          : writeback(given) || (register_form && (rm == rt || rm == 15)))
    is_unpredictable = true;
}

// Every table word shares the bits COMMON_MASK with the value COMMON_VALUE;
// a word that does not can skip the table.
struct table_filter {
  // Starts with every bit and loses those that some row ignores or in which two rows differ. Rows
  // with mask 0xff and the values 0x12 and 0x16 leave the mask 0xfb and the value 0x12. A word
  // that passes may still match no row.
  uint32_t mask = 0xffffffffu, value = 0;
  explicit table_filter(const arm_opcode32 *t) {
    bool first = true;
    for (; t->assembler; t++) {
      // A sentinel is not an instruction, and its zero mask would empty the filter.
      if (t->arch == 0 && t->mask == 0) continue;  // sentinel
      if (first) {
        value = t->value;
        first = false;
      }
      mask &= t->mask & ~(t->value ^ value);
    }
    // Bits dropped after the first row was read must go from the value as well, or the comparison
    // in may_match could not succeed.
    value &= mask;
  }
  bool may_match(uint32_t w) const { return (w & mask) == value; }
};

const table_filter coproc_filter(coprocessor_opcodes);
const table_filter neon_filter(neon_opcodes);

// A first-match search over a table that looks only at the rows that can
// match: the rows are listed per value of a few key bits of the word (bits
// most rows decode), in table order, so the first listed match is the first
// match of the whole table.  Built once, on first use.
struct key_field {
  // A run of WIDTH bits of the word, beginning at bit SHIFT.
  unsigned shift, width;
};

// The key fields are template arguments, so that the key of a word is a few
// shifts and masks with no loop.
template <key_field... Fields>
class row_index {
 public:
  template <typename Row>
  explicit row_index(const Row *table) {
    const uint32_t nkeys = 1u << bits_;
    // A row lists under every key that agrees with it on the key bits its
    // mask covers: its fixed key bits with any choice of the free ones.
    auto for_each_key = [&](const Row &r, auto &&fn) {
      // CARE holds the key bits this row fixes, FIXED their values and FREE the others; a row that
      // leaves n key bits open is listed under 2 to the power n keys.
      uint32_t care = key(r.mask), fixed = key(r.value) & care, free = ~care & (nkeys - 1);
      uint32_t sub = 0;
      do {
        fn(fixed | sub);
        // Steps through each subset of the free bits and returns to 0 at the end. With FREE equal
        // to 5 the values are 0, 1, 4, 5 and then 0 again; with no free bit the body runs once.
        sub = (sub - free) & free;
      } while (sub != 0);
    };
    // Sentinels have a zero mask and would be listed under every key. A catch-all row has a zero
    // mask too, but its value is zero as well, so it stays in the index.
    auto is_sentinel = [](const Row &r) { return r.arch == 0 && r.mask == 0 && r.value != 0; };
    // A counting sort: the first pass counts the rows of key k in slot k + 1, so that the running
    // sums below turn each slot into the start of its key's list, with the total in the last one.
    start_.assign(nkeys + 1, 0);
    for (size_t i = 0; table[i].assembler; i++)
      if (!is_sentinel(table[i])) for_each_key(table[i], [&](uint32_t k) { start_[k + 1]++; });
    for (uint32_t k = 0; k < nkeys; k++) start_[k + 1] += start_[k];
    ids_.resize(start_[nkeys]);
    // A copy of the starts serves as the write positions. Going through the table in order a
    // second time keeps each list in table order, which the first-match rule depends on.
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t i = 0; table[i].assembler; i++)
      if (!is_sentinel(table[i]))
        for_each_key(table[i], [&](uint32_t k) { ids_[fill[k]++] = static_cast<uint16_t>(i); });
  }
  // The candidate rows for WORD: [*first, *last).
  void candidates(uint32_t word, const uint16_t **first, const uint16_t **last) const {
    // Equal neighbouring starts give an empty range for a key with no rows.
    uint32_t k = key(word);
    *first = ids_.data() + start_[k];
    *last = ids_.data() + start_[k + 1];
  }

 private:
  // Packs the fields side by side, the first one lowest. For the ARM index, bits 4 to 7 of the
  // word become key bits 0 to 3 and bits 20 to 27 become key bits 4 to 11.
  static uint32_t key(uint32_t w) {
    uint32_t k = 0;
    unsigned at = 0;
    ((k |= ((w >> Fields.shift) & ((1u << Fields.width) - 1)) << at, at += Fields.width), ...);
    return k;
  }
  static constexpr unsigned bits_ = (Fields.width + ...);
  std::vector<uint32_t> start_;
  // Row numbers are stored in 16 bits, so a table may not have more than 65536 rows.
  std::vector<uint16_t> ids_;
};

// Built on the first call, with initialization that C++ makes thread-safe. Twelve key bits give
// 4096 lists. The choice of key bits affects speed alone, because first_match still compares the
// whole mask.
const auto &arm_index() {
  static const row_index<key_field{4, 4}, key_field{20, 8}> idx(arm_opcodes);
  return idx;
}
const auto &thumb_index() {
  static const row_index<key_field{6, 10}> idx(thumb_opcodes);
  return idx;
}
const auto &thumb32_index() {
  static const row_index<key_field{12, 4}, key_field{20, 9}> idx(thumb32_opcodes);
  return idx;
}
const auto &coprocessor_index() {
  static const row_index<key_field{4, 1}, key_field{8, 4}, key_field{20, 8}> idx(coprocessor_opcodes);
  return idx;
}
const auto &neon_index() {
  static const row_index<key_field{4, 1}, key_field{6, 1}, key_field{8, 4}, key_field{20, 5}> idx(
      neon_opcodes);
  return idx;
}

// Positions of the co-processor table's sentinels.
struct coprocessor_layout {
  // The positions stay -1 if the table has no such sentinel. The co-processor printer compares row
  // numbers with them, so a row's place relative to the sentinels decides which features it needs.
  int iwmmxt_start = -1, iwmmxt_end = -1, generic_start = -1;
  coprocessor_layout() {
    for (int i = 0; coprocessor_opcodes[i].assembler; i++) {
      const arm_opcode32 &r = coprocessor_opcodes[i];
      if (r.arch != 0 || r.mask != 0) continue;
      if (r.value == SENTINEL_IWMMXT_START) iwmmxt_start = i;
      if (r.value == SENTINEL_IWMMXT_END) iwmmxt_end = i;
      if (r.value == SENTINEL_GENERIC_START) generic_start = i;
    }
  }
};
const coprocessor_layout coproc_layout;

// The first row of TABLE, among those INDEX lists for WORD, that WORD
// matches and ACCEPT takes; null when there is none.
template <typename Index, typename Row, typename Accept>
const Row *first_match(const Index &index, const Row *table, unsigned long word, const Accept &accept) {
  const uint16_t *cand, *cand_end;
  index.candidates(static_cast<uint32_t>(word), &cand, &cand_end);
  for (; cand != cand_end; cand++) {
    // Sharing the key bits is not enough; the full mask decides. ACCEPT is asked last and
    // therefore sees just the rows that match the word.
    const Row &row = table[*cand];
    if ((word & row.mask) == row.value && accept(row)) return &row;
  }
  return nullptr;
}
constexpr auto any_row = [](const auto &) { return true; };

// The same for a table whose last row matches every word.
template <typename Index, typename Row, typename Accept = decltype(any_row)>
const Row &sure_match(const Index &index, const Row *table, unsigned long word, const Accept &accept = any_row) {
  const Row *row = first_match(index, table, word, accept);
  // Can happen only if the table's last row does not match, or ACCEPT refuses it.
  if (row == nullptr) std::abort();
  return *row;
}

// The printers that interpret rows.  A bit-field conversion or an escape
// letter means different things to different printers, and each printer
// accepts only its own; any other is a fault of the tables.
enum class printer { arm, thumb, thumb2, coproc, neon };

[[noreturn]] void bad_format() { std::abort(); }

// What the interpretation of one row keeps besides its text.
struct row_state {
  // The NEON printer passes 0 here, as none of its operands depend on the address.
  dis_vma pc;
  unsigned long given;  // the instruction word
  unsigned cond;        // the condition "%c" prints, an index of arm_conditional
  int32_t value_in_comment = 0;
  bool is_unpredictable = false;
  // 16 lies outside the range of a four-bit register field, so the first mark in a row cannot look
  // like a repeat.
  unsigned long u_reg = 16, U_reg = 16;  // the registers of the last "u" and "U" marks
};

// The condition of an instruction in Thumb state: the IT block's, or none.
inline unsigned it_cond() { return ifthen_state ? ifthen_cond() : COND_UNCOND; }

// An immediate printed "#N" that also becomes the comment value.
void immediate(Out &out, row_state &st, uint32_t imm) {
  out.ch('#');
  out.udec(imm);
  // The signed type only carries the bits; finish turns them back into 32 unsigned bits for the
  // hex comment.
  st.value_in_comment = static_cast<int32_t>(imm);
}

void d_register(Out &out, unsigned long v) {
  out.ch('d');
  out.dec(v);
}

// A bit-field conversion for printer P: C is at the field's first digit;
// returns the position of the conversion's last character.
template <printer P>
const char *field_conversion(Out &out, const char *c, row_state &st) {
  // The printer is known at compile time, so each instantiation keeps the conversions it accepts
  // and sends the others to bad_format, a few letters being shared by all.
  constexpr bool arm = P == printer::arm, thumb = P == printer::thumb, thumb2 = P == printer::thumb2,
                 coproc = P == printer::coproc, neon = P == printer::neon;
  int width;
  unsigned long v;
  c = decode_bitfield(c, st.given, &v, &width);
  switch (*c) {
    // For a core register this is "r" with one more rule: number 15 makes the instruction
    // unpredictable. The NEON printer uses the same letter for a vector register.
    case 'R':
      if constexpr (neon) {
        // A D or a Q register, by the word's Q bit.
        if (st.given & (1u << 6))
          q_register(out, v);
        else
          d_register(out, v);
        return c;
      } else if constexpr (thumb) {
        bad_format();
      } else if (v == 15) {
        st.is_unpredictable = true;
      }
      [[fallthrough]];
    case 'r':
      if constexpr (arm || coproc) {
        // A mark after the register remembers its number, and the next field with the same mark is
        // compared with it. Two marked fields that name the same register make the instruction
        // unpredictable.
        if (c[1] == 'u') {
          ++c;
          if (st.u_reg == v) st.is_unpredictable = true;
          st.u_reg = v;
        }
      }
      if constexpr (arm) {
        // A second, independent pair of marks for rows that must compare other registers as well.
        if (c[1] == 'U') {
          ++c;
          if (st.U_reg == v) st.is_unpredictable = true;
          st.U_reg = v;
        }
      }
      out.reg_name(v);
      return c;
    case 'd':
      if constexpr (thumb2)
        out.udec(v);
      else
        out.dec(static_cast<int32_t>(v));
      st.value_in_comment = static_cast<int32_t>(v);
      return c;
    case 'x':
      if constexpr (neon) bad_format();
      out.str("0x");
      // ARM words print all eight digits, Thumb halfwords four.
      out.hex(v, arm ? 8 : thumb ? 4 : 1);
      if constexpr (arm) {
        // Two service-call numbers get a name; the condition bits are masked off first.
        if ((st.given & 0x0fffffff) == 0x0FF00000)
          out.str("\t; IMB");
        else if ((st.given & 0x0fffffff) == 0x0FF00001)
          out.str("\t; IMBRange");
      }
      return c;
    case 'W':
      // ARM: a width less one; Thumb: a word offset.
      if constexpr (arm) {
        out.dec(static_cast<int32_t>(v + 1));
        st.value_in_comment = static_cast<int32_t>(v + 1);
      } else if constexpr (thumb || thumb2) {
        out.udec(v * 4);
        st.value_in_comment = static_cast<int32_t>(v * 4);
      } else {
        bad_format();
      }
      return c;
    case 'c':
      if constexpr (!thumb && !thumb2) bad_format();
      out.str(arm_conditional[v & 15]);
      return c;
    case 'D':
      if constexpr (!coproc && !neon) bad_format();
      d_register(out, v);
      return c;
    case 'Q':
      if constexpr (!coproc && !neon) bad_format();
      q_register(out, v);
      return c;
    default:
      break;
  }
  if constexpr (arm) {
    switch (*c) {
      case 'b':
        out.dec(static_cast<int32_t>(v * 8));
        st.value_in_comment = static_cast<int32_t>(v * 8);
        return c;
      case 'X':
        out.hex(v & 0xf);
        // The operand shows the low four bits, while the comment value keeps the whole field.
        st.value_in_comment = static_cast<int32_t>(v);
        return c;
    }
  }
  if constexpr (thumb) {
    switch (*c) {
      case 'H':
        out.udec(v * 2);
        st.value_in_comment = static_cast<int32_t>(v * 2);
        return c;
      case 'a':
        // In Thumb state pc reads as the address plus 4, here rounded down to a word. At 0x1002 a
        // field of 3 gives 0x1004 + 12 = 0x1010.
        out.address(((st.pc + 4) & ~3u) + static_cast<uint32_t>(v << 2));
        st.value_in_comment = 0;
        return c;
      case 'B': {
        // Every such field starts at bit 0: its top bit is the sign.
        long sv = static_cast<long>(v ^ (1ul << (width - 1))) - static_cast<long>(1ul << (width - 1));
        // The offset counts halfwords from pc + 4. An eight-bit field of 0xfe becomes -2, so the
        // target is the instruction itself.
        out.address(st.pc + 4 + static_cast<uint32_t>(sv * 2));
        st.value_in_comment = 0;
        return c;
      }
      case '`':
        bad_format();  // single-bit choices only
    }
  }
  if constexpr (coproc) {
    switch (*c) {
      case 'k':
        // The field holds the distance from 32 or 16, depending on bit 7 of the word: 12 prints as
        // 20 or as 4.
        out.dec(static_cast<long>((st.given & (1u << 7)) ? 32 : 16) - static_cast<long>(v));
        return c;
      case 'f':
        if (v > 7) {
          out.ch('#');
          out.str(arm_fp_const[v & 7]);
        } else {
          out.ch('f');
          out.dec(v);
        }
        return c;
      // The width of the field, not its value, picks the table of size names.
      case 'w': out.str(width == 2 ? iwmmxt_wwnames[v & 3] : iwmmxt_wwssnames[v & 15]); return c;
      case 'g': out.str(iwmmxt_regnames[v & 15]); return c;
      case 'G': out.str(iwmmxt_cregnames[v & 15]); return c;
    }
  }
  if constexpr (neon) {
    switch (*c) {
      // The field counts down from its own range: 5 in a three-bit field prints as 3.
      case 'e': out.dec(static_cast<long>((1ul << width) - v)); return c;
      case 'S':
      case 'T':
      case 'U': {
        // The letter sets the size for a field value of 0 to 8, 16 or 32 bits, and each further
        // value doubles it. The hex digit that follows packs the allowed range, the lowest value
        // in its upper two bits and the highest in its lower two: 6 allows 1 to 2, which after "S"
        // prints 16 or 32.
        int base = 8 << (*c - 'S');
        c++;
        int limit;
        if (*c >= '0' && *c <= '9')
          limit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
          limit = *c - 'a' + 10;
        else
          bad_format();
        unsigned low = limit >> 2, high = limit & 3;
        if (v < low || v > high)
          out.fmt("<illegal width %d>", base << v);
        else
          out.dec(base << v);
        return c;
      }
    }
  }
  // The choice forms are tried last because they alone move C past further characters. A letter
  // nobody has claimed by now is an error in the table.
  if (!bit_choice(out, c, v, width)) bad_format();
  return c;
}

// Interprets the format of a matched row: literal text, "%%", "%c", the
// bit-field conversions, and through ESCAPE the printer's own letters.
// ESCAPE gets the letter's position and returns the position of the last
// character it used, or null when the word turns out not to fit the row
// after all (nothing is finished then).
template <printer P, typename Escape>
bool print_row(Out &out, const char *format, row_state &st, Escape &&escape) {
  // Every branch leaves C on the last character it used, and the loop steps on from there.
  for (const char *c = format; *c; c++) {
    if (*c != '%') {
      c = out.literal(c);
      continue;
    }
    switch (*++c) {
      case '%': out.ch('%'); break;
      case 'c': out.str(arm_conditional[st.cond]); break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        c = field_conversion<P>(out, c, st);
        break;
      default:
        c = escape(c);
        // What has been written so far stays in OUT, so the caller must discard it before another
        // printer runs.
        if (!c) return false;
    }
  }
  finish(out, st.value_in_comment, st.is_unpredictable);
  return true;
}

// The IT-block marks of the Thumb printers: "x" after a branch that is not
// the last of its block, "X" after one inside a block.
void it_mark(Out &out, char which) {
  if (which == 'x') {
    // Relies on print_insn having worked out ifthen_next_state before it called the printer.
    if (ifthen_next_state) out.str("\t; unpredictable branch in IT block\n");
  } else if (ifthen_state) {
    out.str("\t; unpredictable <IT:");
    out.str(arm_conditional[ifthen_cond()]);
    out.ch('>');
  }
}

// "CPSR_" or "SPSR_" and the fields of the 4-bit mask FSXC (f, s, x, c
// from its top bit down).
void psr_fields(Out &out, bool spsr, unsigned fsxc) {
  // A mask of 9 with SPSR clear prints "CPSR_fc".
  out.ch(spsr ? 'S' : 'C');
  out.str("PSR_");
  if (fsxc & 8) out.ch('f');
  if (fsxc & 4) out.ch('s');
  if (fsxc & 2) out.ch('x');
  if (fsxc & 1) out.ch('c');
}

// A list of the D registers FIRST to FIRST + COUNT - 1, or a mark where it
// runs past d31.  The table-lookup lists have always printed that mark
// without its closing '>': CLOSE says which form.
void d_register_list(Out &out, int first, int count, const char *close) {
  // Starting at 30 with a count of 4 the last would be 33, which prints "{d30-<overflow reg d33>}"
  // when CLOSE is ">".
  int last = first + count - 1;
  if (count == 1)
    out.fmt("{d%d}", first);
  else if (last >= 32)
    out.fmt("{d%d-<overflow reg d%d%s}", first, last, close);
  else
    out.fmt("{d%d-d%d}", first, last);
}

// A co-processor load/store address (escape A of the ARM and co-processor
// printers).  Only the co-processor printer names the target of a PC-based
// form, and it keeps no comment value then; the ARM form takes the offset
// as its comment value only when none was set before.
void coprocessor_address(Out &out, row_state &st, const disassemble_info *pc_target) {
  unsigned long given = st.given;
  unsigned rn = (given >> 16) & 0xf;
  int32_t offset = given & 0xff;
  // With neither the pre-index nor the write-back bit set the low byte is not an offset but an
  // option number, printed in braces and unscaled; otherwise it counts words.
  bool scaled = pre_bit(given) || writeback(given);
  if (scaled) {
    offset *= 4;
    if (negative(given)) offset = -offset;
  }
  open_address(out, rn, pre_bit(given));
  if (!scaled) {
    out.str(", {");
    out.dec(offset);
    out.ch('}');
    st.value_in_comment = offset;
    return;
  }
  if (offset) {
    out.str(", #");
    out.dec(offset);
  }
  // No "!" is printed for a zero offset.
  close_address(out, pre_bit(given), offset && writeback(given));
  if (pc_target == nullptr) {
    if (st.value_in_comment == 0) st.value_in_comment = offset;
  } else if (rn == 15) {
    out.str("\t; ");
    // The chunk size is 4 in ARM state and 2 in Thumb state, so twice that is the distance at
    // which pc reads. Taking off the low bits of the address aligns it: at 0x1002 in Thumb state
    // the base is 0x1004.
    out.address(static_cast<uint32_t>(offset) + st.pc + pc_target->bytes_per_chunk * 2 - (st.pc & 3));
  } else {
    st.value_in_comment = offset;
  }
}

// One of four outputs chosen by the word's bits LOW (as bit 0) and HIGH
// (as bit 1).
inline unsigned two_bits(unsigned long given, unsigned long low, unsigned long high) {
  // The result, 0 to 3, is meant as an index: with LOW set and HIGH clear it is 1, which picks the
  // second character of the caller's string.
  return ((given & low) ? 1 : 0) | ((given & high) ? 2 : 0);
}

// Where the VFP register operands yN and zN take their number: a 4-bit
// field and one more bit, for N = 0 to 4.
struct vfp_field {
  unsigned char shift, extra;
};
// SHIFT is the lowest bit of the four-bit field and EXTRA the position of the single bit. The
// extra bit is the lowest bit of a single-precision number but the highest of a double-precision
// one: field 3 with the bit set is s7 or d19.
const vfp_field vfp_fields[5] = {{0, 5}, {12, 22}, {16, 7}, {12, 22}, {0, 5}};

// Coprocessor printer.
bool print_insn_coprocessor(dis_vma pc, disassemble_info *info, Out &out, unsigned long given, bool thumb) {
  auto *priv = static_cast<arm_private_data *>(info->private_data);
  // The iWMMXt rows (between their sentinels) are only for the machines
  // that have them; from the generic sentinel on, rows are checked against
  // the core features.
  bool iwmmxt = info->mach == dis_mach_arm_XScale || info->mach == dis_mach_arm_iWMMXt ||
                info->mach == dis_mach_arm_iWMMXt2;
  // In Thumb state and for the unconditional ARM space the rows match with
  // their condition bits fixed.
  unsigned long top_mask = 0, top_value = 0;
  unsigned cond;
  if (thumb) {
    // A co-processor instruction in Thumb state has 0xE where ARM has the condition, so the rows
    // are matched as if they demanded that; the condition itself comes from the IT block.
    top_mask = 0xf0000000;
    top_value = 0xe0000000;
    cond = it_cond();
  } else if ((given & 0xf0000000) == 0xf0000000) {
    // With the value left at 0, the comparison below can succeed only for a row that itself has
    // 0xf in the top four bits.
    top_mask = 0xf0000000;
    cond = COND_UNCOND;
  } else {
    cond = (given >> 28) & 0xf;
    if (cond == COND_ALWAYS) cond = COND_UNCOND;
  }
  const arm_opcode32 *insn = first_match(coprocessor_index(), coprocessor_opcodes, given, [&](const arm_opcode32 &r) {
    int index = static_cast<int>(&r - coprocessor_opcodes);
    if (!iwmmxt && index > coproc_layout.iwmmxt_start && index < coproc_layout.iwmmxt_end) return false;
    // The rows after the generic sentinel describe their needs in core feature bits, the rows
    // before it in co-processor bits; mixing the two masks would accept rows by accident.
    uint32_t allowed = index > coproc_layout.generic_start ? priv->core : priv->coproc;
    return (given & (r.mask | top_mask)) == (r.value | top_value) && (r.arch & allowed) != 0;
  });
  // Nothing has been written yet, so refusing here leaves OUT as it was. Once a row is accepted
  // the printing cannot fail, because the escapes below do not return null.
  if (insn == nullptr) return false;
  row_state st{pc, given, cond};
  print_row<printer::coproc>(out, insn->assembler, st, [&](const char *c) {
    switch (*c) {
      case 'A': coprocessor_address(out, st, info); break;
      case 'B': {
        int regno = ((given >> 12) & 0xf) | ((given >> (22 - 4)) & 0x10);
        // The low byte counts words and each register takes two, so its upper bits are the number
        // of registers.
        d_register_list(out, regno, (given >> 1) & 0x3f, ">");
        break;
      }
      case 'I': {
        // A seven-bit signed number with bits 5 to 7 of the word above bits 0 to 3. A low byte of
        // 0xef gives 0x7f, which is -1.
        int imm = (given & 0xf) | ((given & 0xe0) >> 1);
        if (imm & 0x40) imm -= 0x80;
        out.dec(imm);
        break;
      }
      case 'F': out.ch("4123"[two_bits(given, 0x8000, 0x00400000)]); break;
      case 'P': {
        unsigned precision = two_bits(given, 0x80, 0x00080000);
        if (precision == 3)
          out.str(_("<illegal precision>"));
        else
          out.ch("sde"[precision]);
        break;
      }
      case 'Q': out.ch("sdep"[two_bits(given, 0x8000, 0x00400000)]); break;
      case 'R':
        if (given & 0x60) out.ch(" pmz"[(given >> 5) & 3]);
        break;
      case 'y':
      case 'z': {
        // C moves on to the digit, which selects the operand's position; digit 3 is a register
        // list and digit 4 a pair of consecutive registers.
        bool single = *c++ == 'y';
        if (*c < '0' || *c > '4') bad_format();
        const vfp_field &f = vfp_fields[*c - '0'];
        int regno = (given >> f.shift) & 0xf, extra = (given >> f.extra) & 1;
        regno = single ? (regno << 1) + extra : regno + (extra << 4);
        char rc = single ? 's' : 'd';
        if (*c == '3') out.ch('{');
        out.ch(rc);
        out.dec(regno);
        if (*c == '3') {
          // The low byte counts words, two to a double register. After the decrement COUNT is the
          // distance to the last register: 8 words from d0 print "{d0-d3}", and a distance of zero
          // leaves a single name.
          int count = given & 0xff;
          if (!single) count >>= 1;
          if (--count) {
            out.ch('-');
            out.ch(rc);
            out.dec(regno + count);
          }
          out.ch('}');
        } else if (*c == '4') {
          out.str(", ");
          out.ch(rc);
          out.dec(regno + 1);
        }
        break;
      }
      case 'L': out.ch("bwhd"[two_bits(given, 0x100, 0x00400000)]); break;
      case 'Z':
        out.dec(((given >> 16) & 0xf0) | (given & 0xf));
        break;
      case 'l': {
        int offset = given & 0xff;
        // Bit 8 selects an offset in words; without it the offset is in bytes and gets no comment
        // value.
        int multiplier = (given & 0x00000100) ? 4 : 1;
        if (multiplier > 1) {
          st.value_in_comment = offset * multiplier;
          if (negative(given)) st.value_in_comment = -st.value_in_comment;
        }
        // Without an offset the address is the base alone.
        bool pre = pre_bit(given) || offset == 0;
        open_address(out, given >> 16, pre);
        if (offset) {
          out.str(", #");
          out.str(negative(given) ? "-" : "");
          out.dec(offset * multiplier);
        }
        close_address(out, pre, offset && writeback(given));
        break;
      }
      case 'r': {
        int imm4 = (given >> 4) & 0xf;
        // Gathers the pre-index, add and write-back bits into one number, in that order from the
        // top. 1 and 3 are post-indexed, 4 to 7 pre-indexed, with "!" when the lowest bit is set;
        // 0 and 2 have neither indexing nor write-back and are invalid.
        int puw = ((given >> 22) & 6) | ((given >> 21) & 1);
        char sign = negative(given) ? '-' : '+';
        const char *rm = reg(given & 0xf);
        const char *rn = reg(given >> 16);
        switch (puw) {
          case 1:
          case 3:
            out.fmt("[%s], %c%s", rn, sign, rm);
            if (imm4) out.fmt(", lsl #%d", imm4);
            break;
          case 4: case 5: case 6: case 7:
            out.fmt("[%s, %c%s", rn, sign, rm);
            if (imm4 > 0) out.fmt(", lsl #%d", imm4);
            out.ch(']');
            if (puw == 5 || puw == 7) out.ch('!');
            break;
          default:
            out.str("INVALID");
        }
        break;
      }
      case 'i': {
        // Bit 8 becomes bit 4 above the low four bits: 0x103 gives 19. Zero stands for 32.
        long imm5 = ((given & 0x100) >> 4) | (given & 0xf);
        out.dec(imm5 == 0 ? 32 : imm5);
        break;
      }
      default:
        bad_format();
    }
    return c;
  });
  return true;
}

// The first register of a NEON structure transfer, its base and its
// post-increment register.
inline int neon_rd(unsigned long given) { return ((given >> 12) & 0xf) | (((given >> 22) & 1) << 4); }
inline int neon_rn(unsigned long given) { return (given >> 16) & 0xf; }
inline int neon_rm(unsigned long given) { return given & 0xf; }

// The registers of a NEON structure transfer: N from RD, STRIDE apart, each
// followed by SUFFIX ("[]" for all lanes).
void neon_register_list(Out &out, int rd, int n, int stride, const char *suffix) {
  // Registers that are spaced apart are listed singly, "d0,d2"; adjacent ones as a range, "d0-d3".
  if (stride > 1)
    for (int ix = 0; ix != n; ix++) out.fmt("%sd%d%s", ix ? "," : "", rd + ix * stride, suffix);
  else if (n == 1)
    out.fmt("d%d%s", rd, suffix);
  else
    out.fmt("d%d%s-d%d%s", rd, suffix, rd + n - 1, suffix);
}

// The end of a NEON structure transfer after its register list: the base,
// the alignment when there is one (BAD marks one the encoding does not
// allow) and the write-back.
void neon_address(Out &out, unsigned long given, int align, bool bad = false) {
  // Closes the brace that the caller opened before its register list.
  out.str("}, [");
  out.reg_name(neon_rn(given));
  if (align) out.fmt(bad ? " :<bad align %d>" : " :%d", align);
  neon_writeback(out, neon_rm(given));
}

// NEON printer.  Output goes to OUT only when a row is claimed.
bool print_insn_neon(Out &out, unsigned long given, bool thumb) {
  if (thumb) {
    // The tables hold the ARM encodings, so a Thumb word is rewritten first. In the
    // data-processing group bit 28 moves to bit 24: a top byte of 0xef becomes 0xf2 and 0xff
    // becomes 0xf3. Structure transfers just change their top byte from 0xf9 to 0xf4. The rows and
    // all escapes below see the rewritten word.
    if ((given & 0xef000000) == 0xef000000) {
      unsigned long bit28 = given & (1ul << 28);
      given &= 0x00ffffff;
      given |= bit28 ? 0xf3000000 : 0xf2000000;
    } else if ((given & 0xff000000) == 0xf9000000) {
      given ^= 0xf9000000 ^ 0xf4000000;
    } else {
      return false;
    }
  }
  if (!neon_filter.may_match(given)) return false;
  const arm_opcode32 *insn = first_match(neon_index(), neon_opcodes, given, any_row);
  if (insn == nullptr) return false;
  row_state st{0, given, thumb ? it_cond() : COND_UNCOND};
  return print_row<printer::neon>(out, insn->assembler, st, [&](const char *c) -> const char * {
    switch (*c) {
      case 'A': {
        static const unsigned char enc[16] = {0x4, 0x14, 0x4, 0x4, 0x3, 0x13, 0x3, 0x1,
                                              0x2, 0x12, 0x2, 0,   0,   0,    0,   0};
        int align = (given >> 4) & 0x3;
        int type = (given >> 8) & 0xf;
        out.ch('{');
        // The low four bits of an entry are the number of registers, the high four the stride less
        // one.
        neon_register_list(out, neon_rd(given), enc[type] & 0xf, (enc[type] >> 4) + 1, "");
        // Field values 1, 2 and 3 mean 64, 128 and 256 bits.
        neon_address(out, given, align ? 32 << align : 0);
        break;
      }
      case 'B': {
        // A transfer of one lane. Bits 4 to 7 of the word pack the lane index at the top and,
        // below it, the stride and alignment bits; the larger the element, the fewer bits remain
        // for the index. For 16-bit elements (size 1) the index takes the upper two.
        int rd = neon_rd(given);
        int idx_align = (given >> 4) & 0xf;
        int align = 0;
        int size = (given >> 10) & 0x3;
        int idx = idx_align >> (size + 1);
        int length = ((given >> 8) & 3) + 1;
        int stride = 1;
        if (length > 1 && size > 0) stride = (idx_align & (1 << size)) ? 2 : 1;
        switch (length) {
          case 1: {
            int amask = (1 << size) - 1;
            // Returning null makes print_row give up, so that a reserved combination is treated as
            // no NEON instruction at all. The tests come before the operand is written.
            if ((idx_align & (1 << size)) != 0) return nullptr;
            if (size > 0) {
              // The alignment bits must be all ones or all zeros; ones ask for alignment to the
              // element size.
              if ((idx_align & amask) == amask)
                align = 8 << size;
              else if ((idx_align & amask) != 0)
                return nullptr;
            }
            break;
          }
          case 2:
            if (size == 2 && (idx_align & 2) != 0) return nullptr;
            align = (idx_align & 1) ? 16 << size : 0;
            break;
          case 3:
            if ((size == 2 && (idx_align & 3) != 0) || (idx_align & 1) != 0) return nullptr;
            break;
          case 4:
            if (size == 2) {
              if ((idx_align & 3) == 3) return nullptr;
              // For 32-bit elements both low bits select the alignment: 1 is 64 bits, 2 is 128,
              // and 3 is refused above. Smaller elements use one bit.
              align = (idx_align & 3) * 64;
            } else {
              align = (idx_align & 1) ? 32 << size : 0;
            }
            break;
        }
        out.ch('{');
        for (int i = 0; i < length; i++) out.fmt("%sd%d[%d]", i == 0 ? "" : ",", rd + i * stride, idx);
        neon_address(out, given, align);
        break;
      }
      case 'C': {
        // A transfer to all lanes. Bit 5 normally doubles the stride, but for a single-element
        // load it asks for a second register instead, and the stride stays 1.
        int size = (given >> 6) & 0x3;
        int type = (given >> 8) & 0x3;
        int n = type + 1;
        int stride = (given >> 5) & 0x1;
        if (stride && n == 1)
          n++;
        else
          stride++;
        out.ch('{');
        neon_register_list(out, neon_rd(given), n, stride, "[]");
        int align = 0;
        if ((given >> 4) & 0x1) {
          // The alignment is the size of the whole structure: two 16-bit elements give (8 * 2) <<
          // 1 = 32 bits. For four elements of the larger sizes it is halved, so 32-bit ones give
          // 64.
          align = (8 * (type + 1)) << size;
          if (type == 3) align = (size > 1) ? align >> 1 : align;
        }
        // Three-element transfers have no alignment and single bytes cannot have one, so any that
        // is encoded there is printed as bad.
        neon_address(out, given, align, type == 2 || (type == 0 && !size));
        break;
      }
      case 'D': {
        // A scalar: the five bits hold a register number below and a lane index above, and larger
        // elements leave more bits to the register. 0x1a with size 1 splits into register 2 and
        // lane 3, printed "d2[3]".
        int raw_reg = (given & 0xf) | ((given >> 1) & 0x10);
        int size = (given >> 20) & 3;
        int r = raw_reg & ((4 << size) - 1);
        int ix = raw_reg >> size >> 2;
        out.fmt("d%d[%d]", r, ix);
        break;
      }
      case 'E': {
        // Rebuilds the constant that an eight-bit value expands to. BITS collects the byte from
        // bits 24, 16 to 18 and 0 to 3; CMODE and OP choose the expansion.
        int bits = 0;
        int cmode = (given >> 8) & 0xf;
        int op = (given >> 5) & 0x1;
        uint32_t value = 0, hival = 0;
        int size = 0;
        bool isfloat = false;
        bits |= ((given >> 24) & 1) << 7;
        bits |= ((given >> 16) & 7) << 4;
        bits |= given & 15;
        if (cmode < 8) {
          // The byte moves to one of the four byte positions of a word; the next branch does the
          // same with the two positions of a halfword.
          value = static_cast<uint32_t>(bits) << (8 * ((cmode >> 1) & 3));
          size = 32;
        } else if (cmode < 12) {
          value = static_cast<uint32_t>(bits) << (8 * ((cmode >> 1) & 1));
          size = 16;
        } else if (cmode < 14) {
          unsigned shift = (cmode & 1) + 1;
          value = static_cast<uint32_t>(bits) << (8 * shift);
          // This form fills the places below the byte with ones: 0xab with a shift of one byte
          // gives 0xabff.
          value |= (1u << (8 * shift)) - 1;
          size = 32;
        } else if (cmode == 14) {
          if (op) {
            // Each bit of the byte becomes a whole byte of the 64-bit constant, the upper four in
            // HIVAL: 0x81 prints as 0xff000000000000ff.
            for (int ix = 7; ix >= 0; ix--) {
              uint32_t m = ((bits >> ix) & 1) ? 0xff : 0;
              if (ix <= 3)
                value = (value << 8) | m;
              else
                hival = (hival << 8) | m;
            }
            size = 64;
          } else {
            value = bits;
            size = 8;
          }
        } else if (!op) {
          // Builds the bits of a single-precision number from a sign, a short exponent and a
          // four-bit fraction: 0x70 gives 0x03800000 | 0x3c000000 = 0x3f800000, which is 1.0.
          value = static_cast<uint32_t>(bits & 0x7f) << 19;
          value |= static_cast<uint32_t>(bits & 0x80) << 24;
          value |= static_cast<uint32_t>(bits & 0x40 ? 0x3c : 0x40) << 24;
          size = 32;
          isfloat = true;
        } else {
          out.fmt("<illegal constant %.8x:%x:%x>", bits, cmode, op);
          break;
        }
        switch (size) {
          case 8: out.fmt("#%ld\t; 0x%.2lx", static_cast<long>(value), static_cast<unsigned long>(value)); break;
          case 16: out.fmt("#%ld\t; 0x%.4lx", static_cast<long>(value), static_cast<unsigned long>(value)); break;
          case 32:
            if (isfloat) {
              float f;
              // Copying the bytes reads the bits as a float without breaking the aliasing rules.
              std::memcpy(&f, &value, sizeof f);
              out.fmt_float("#%.7g\t; 0x%.8lx", static_cast<double>(f), static_cast<unsigned long>(value));
            } else {
              out.fmt("#%ld\t; 0x%.8lx", static_cast<long>(static_cast<int32_t>(value)),
                      static_cast<unsigned long>(value));
            }
            break;
          case 64:
            out.fmt("#0x%.8lx%.8lx", static_cast<unsigned long>(hival), static_cast<unsigned long>(value));
            break;
        }
        break;
      }
      case 'F': {
        int regno = ((given >> 16) & 0xf) | ((given >> (7 - 4)) & 0x10);
        d_register_list(out, regno, ((given >> 8) & 0x3) + 1, "");
        break;
      }
      default:
        bad_format();
    }
    return c;
  });
}

// The co-processor and NEON printers see a 32-bit word before the ARM and
// Thumb-2 tables do; what a printer that did not take it wrote is dropped.
bool print_coprocessor_or_neon(dis_vma pc, disassemble_info *info, Out &out, unsigned long given, bool thumb) {
  if (coproc_filter.may_match(given) && print_insn_coprocessor(pc, info, out, given, thumb)) return true;
  if (print_insn_neon(out, given, thumb)) return true;
  // The NEON printer may have written part of a row before it gave up, and without this the text
  // would appear in front of the next printer's.
  out.discard();
  return false;
}

// The banked register of an ARM MRS or MSR: bits 16 to 19 and 22, with bits
// 8 and 9 above them.
inline unsigned arm_banked_sysm(unsigned long given) {
  return ((given & 0x004f0000) >> 16) | ((given & 0x300) >> 4);
}

void print_insn_arm(dis_vma pc, disassemble_info *info, long given_l) {
  // The word travels as a long, which can be negative where long has 32 bits; the cast brings back
  // the plain 32-bit value.
  unsigned long given = static_cast<uint32_t>(given_l);
  Out out(info);
  if (print_coprocessor_or_neon(pc, info, out, given, false)) return;
  auto *priv = static_cast<arm_private_data *>(info->private_data);
  // The catch-all row must pass the feature test for every machine, as a word that matches nothing
  // ends in an abort.
  const arm_opcode32 &insn = sure_match(arm_index(), arm_opcodes, given, [&](const arm_opcode32 &r) {
    // A word of the unconditional space takes only the rows written for it
    // and the catch-all.
    return (r.arch & priv->core) != 0 && ((given & 0xF0000000) != 0xF0000000 ||
                                          (r.mask & 0xF0000000) == 0xF0000000 || (r.mask == 0 && r.value == 0));
  });
  unsigned cond = (given >> 28) & 0xf;
  row_state st{pc, given, cond == COND_ALWAYS ? COND_UNCOND : cond};
  print_row<printer::arm>(out, insn.assembler, st, [&](const char *c) {
    bool allow_unpredictable = false;
    switch (*c) {
      case 'a': st.value_in_comment = print_arm_address(pc, out, given); break;
      // These rows are printed as pre-indexed whatever bit 24 says.
      case 'P': st.value_in_comment = print_arm_address(pc, out, given | PRE_BIT); break;
      case 'S':
        allow_unpredictable = true;
        [[fallthrough]];
      case 's':
        print_halfword_address(pc, out, given, allow_unpredictable, st.value_in_comment, st.is_unpredictable);
        break;
      case 'b':
      case 'B': {
        // The exclusive-or and the subtraction extend the sign of the 24-bit field. 0xfffffe
        // becomes -2 words, which from pc + 8 is the instruction itself.
        int32_t disp = static_cast<int32_t>(((given & 0xffffff) ^ 0x800000) - 0x800000);
        dis_vma address = pc + 8 + static_cast<uint32_t>(disp) * 4;
        // BLX of an immediate: the H bit adds a halfword.
        if (*c == 'B' && (given & 0x01000000)) address += 2;
        out.address(address);
        break;
      }
      case 'm': {
        bool empty;
        reglist16(out, given, &empty);
        if (empty) st.is_unpredictable = true;
        break;
      }
      case 'q': arm_decode_shift(given, out, false); break;
      case 'o':
        if (given & 0x02000000) {
          // The four-bit field counts steps of two, so shifting by 7 instead of 8 doubles it.
          // 0x4ff rotates 0xff right by 8 and gives 0xff000000. Zero is handled apart because a
          // shift by 32 is undefined.
          unsigned rotate = (given & 0xf00) >> 7;
          uint32_t immed = given & 0xff;
          uint32_t a = rotate ? ((immed << (32 - rotate)) | (immed >> rotate)) : immed;
          out.ch('#');
          out.dec(static_cast<int32_t>(a));
          st.value_in_comment = static_cast<int32_t>(a);
        } else {
          arm_decode_shift(given, out, true);
        }
        break;
      case 'p':
        if ((given & 0x0000f000) == 0x0000f000 && (priv->core & 0x1000) == 0) out.ch('p');
        break;
      case 't':
        // Post-indexed with the write-back bit set is the form that accesses memory with user
        // rights, which the "t" suffix names.
        if ((given & 0x01200000) == 0x00200000) out.ch('t');
        break;
      case 'A': coprocessor_address(out, st, nullptr); break;
      case 'C':
        // Bit 9 with bit 25 clear selects a banked register; otherwise bits 16 to 19 are a field
        // mask and bit 22 chooses the saved status register.
        if ((given & 0x02000200) == 0x200)
          banked(out, arm_banked_sysm(given));
        else
          psr_fields(out, given & 0x00400000, (given >> 16) & 0xf);
        break;
      case 'R': banked(out, arm_banked_sysm(given)); break;
      case 'U': barrier_option(out, given); break;
      case 'E': {
        unsigned long msb = (given & 0x001f0000) >> 16;
        unsigned long lsb = (given & 0x00000f80) >> 7;
        // The word holds the lowest and highest bit, while the syntax wants a start and a width:
        // bits 4 to 11 print "#4, #8". A highest bit below the lowest has no valid width.
        long w = static_cast<long>(msb) + 1 - static_cast<long>(lsb);
        if (w > 0)
          out.fmt("#%lu, #%ld", lsb, w);
        else
          out.fmt("(invalid: %lu:%lu)", lsb, msb);
        break;
      }
      case 'e': {
        unsigned long imm = ((given & 0xfff00) >> 4) | (given & 0xf);
        out.dec(static_cast<int32_t>(imm));
        st.value_in_comment = static_cast<int32_t>(imm);
        break;
      }
      case 'V': immediate(out, st, ((given & 0x000f0000) >> 4) | (given & 0xfff)); break;
      default:
        bad_format();
    }
    return c;
  });
}

void print_insn_thumb16(dis_vma pc, disassemble_info *info, long given_l) {
  // Drops everything above the halfword, so the bit tests below can rely on zeros there.
  unsigned long given = static_cast<unsigned long>(given_l) & 0xffff;
  Out out(info);
  const arm_opcode16 &insn = sure_match(thumb_index(), thumb_opcodes, given);
  row_state st{pc, given, it_cond()};
  print_row<printer::thumb>(out, insn.assembler, st, [&](const char *c) {
    switch (*c) {
      case 'C':
        // Inside an IT block these instructions leave the flags alone and carry the block's
        // condition; outside they set the flags, hence the "s".
        if (ifthen_state)
          out.str(arm_conditional[ifthen_cond()]);
        else
          out.ch('s');
        break;
      case 'I': {
        // Replaces the state that print_insn worked out before the call; print_insn makes it
        // current afterwards, so the next instruction is the first of the block.
        ifthen_next_state = given & 0xff;
        // Prints one letter for each mask bit above the lowest set one, "t" when it equals the low
        // bit of the condition and "e" when not. For 0xbf0c the loop runs once, finds them
        // different and prints "e", which makes "ite eq".
        for (unsigned tmp = given << 1; tmp & 0xf; tmp <<= 1) out.ch(((given ^ tmp) & 0x10) ? 'e' : 't');
        out.ch('\t');
        out.str(arm_conditional[(given >> 4) & 0xf]);
        break;
      }
      case 'x':
      case 'X': it_mark(out, *c); break;
      // Bit 6 (bit 7 in the next case) is the top bit of the register number, which gives these
      // forms access to the high registers.
      case 'S': out.reg_name(((given >> 3) & 7) + ((given & (1u << 6)) ? 8 : 0)); break;
      case 'D': out.reg_name((given & 7) + ((given & (1u << 7)) ? 8 : 0)); break;
      case 'M':
      case 'N':
      case 'O': {
        // The low registers, and LR (N) or PC (O) when bit 8 is set.
        unsigned long list = given & 0xff;
        if (given & (1u << 8)) {
          if (*c == 'N') list |= 1u << 14;
          if (*c == 'O') list |= 1u << 15;
        }
        reglist16(out, list, nullptr);
        break;
      }
      case 'W':
        // The base is written back unless it is in the list itself, since then the loaded value
        // stays in it.
        if ((given & (1u << ((given & 0x0700) >> 8))) == 0) out.ch('!');
        break;
      case 'b':
        // The offset is unsigned, so these branches go forward only, by 0 to 126 bytes from pc +
        // 4.
        out.address(pc + 4 + ((given & 0x00f8) >> 2) + ((given & 0x0200) >> 3));
        break;
      case 's': {
        long imm = (given & 0x07c0) >> 6;
        // A zero field stands for a shift by 32, as a shift by nothing has its own encoding.
        out.ch('#');
        out.dec(imm == 0 ? 32 : imm);
        break;
      }
      default:
        bad_format();
    }
    return c;
  });
}

// Thumb-2 immediates: the 12-bit i:imm3:imm8 of bits 26, 12 to 14 and 0 to
// 7, and the 5-bit imm3:imm2 of bits 12 to 14 and 6 to 7.
inline unsigned thumb2_imm12(unsigned long given) {
  return (given & 0xff) | ((given & 0x7000) >> 4) | ((given & 0x04000000) >> 15);
}
inline unsigned thumb2_imm5(unsigned long given) { return ((given & 0xc0) >> 6) | ((given & 0x7000) >> 10); }

void print_insn_thumb32(dis_vma pc, disassemble_info *info, long given_l) {
  unsigned long given = static_cast<uint32_t>(given_l);
  Out out(info);
  if (print_coprocessor_or_neon(pc, info, out, given, true)) return;
  const arm_opcode32 &insn = sure_match(thumb32_index(), thumb32_opcodes, given);
  row_state st{pc, given, it_cond()};
  print_row<printer::thumb2>(out, insn.assembler, st, [&](const char *c) {
    switch (*c) {
      case 'x':
      case 'X': it_mark(out, *c); break;
      case 'I': immediate(out, st, thumb2_imm12(given)); break;
      case 'M': {
        // A modified immediate. The top four of its twelve bits choose a repetition pattern for
        // the low byte when they are 0 to 3; otherwise the top five bits are a rotation.
        unsigned bits = thumb2_imm12(given);
        unsigned imm8 = bits & 0xff, mod = (bits & 0xf00) >> 8, imm;
        switch (mod) {
          case 0: imm = imm8; break;
          case 1: imm = (imm8 << 16) | imm8; break;
          case 2: imm = (imm8 << 24) | (imm8 << 8); break;
          case 3: imm = (imm8 << 24) | (imm8 << 16) | (imm8 << 8) | imm8; break;
          default:
            mod = (bits & 0xf80) >> 7;
            // The highest bit of the rotated byte is implied, which frees a bit for the rotation
            // count. The count is at least 8 here, so both shifts stay in range: 0x47f rotates
            // 0xff by 8 and gives 0xff000000.
            imm8 = (bits & 0x07f) | 0x80;
            imm = (imm8 << (32 - mod)) | (imm8 >> mod);
        }
        immediate(out, st, imm);
        break;
      }
      case 'J': immediate(out, st, thumb2_imm12(given) | ((given & 0xf0000) >> 4)); break;
      // The lowest four bits of the word are the top of the constant and bits 16 to 19 its bottom:
      // 0xa0bc4 gives 0x4bca.
      case 'K': immediate(out, st, ((given & 0xf0000) >> 16) | (given & 0xff0) | ((given & 0xf) << 12)); break;
      case 'V': immediate(out, st, (given & 0xfff) | ((given & 0xf0000) >> 4)); break;
      case 'S': {
        unsigned r = given & 0xf;
        unsigned stp = (given & 0x30) >> 4;
        unsigned imm = thumb2_imm5(given);
        out.reg_name(r);
        // A zero amount means no shift for "lsl", 32 for "lsr" and "asr", and rotate with extend
        // for "ror".
        switch (stp) {
          case 0:
            if (imm > 0) out.fmt(", lsl #%u", imm);
            break;
          case 1: out.fmt(", lsr #%u", imm ? imm : 32); break;
          case 2: out.fmt(", asr #%u", imm ? imm : 32); break;
          default:
            if (imm == 0)
              out.str(", rrx");
            else
              out.fmt(", ror #%u", imm);
        }
        break;
      }
      // Sorts out the address forms of single loads and stores. With bit 23 set, or with a pc
      // base, the offset has twelve bits; otherwise bits 8 to 11 select a shifted register or an
      // eight-bit offset with its sign, write-back and post-indexing.
      case 'a': {
        unsigned rn = (given & 0xf0000) >> 16;
        bool u = !negative(given);
        unsigned op = (given & 0xf00) >> 8;
        unsigned i12 = given & 0xfff, i8 = given & 0xff;
        bool wb = false, postind = false;
        int offset = 0;
        out.ch('[');
        out.reg_name(rn);
        if (u) {
          offset = static_cast<int>(i12);
          if (rn != 15) st.value_in_comment = offset;
        } else if (rn == 15) {
          offset = -static_cast<int>(i12);
        } else if (op == 0) {
          unsigned rm = i8 & 0xf, sh = (i8 & 0x30) >> 4;
          out.str(", ");
          out.reg_name(rm);
          if (sh) out.fmt(", lsl #%u", sh);
          out.ch(']');
          // Leaves the whole escape: the bracket is already closed and there is neither an offset
          // nor a target to print.
          break;
        } else {
          switch (op) {
            case 0xE: offset = static_cast<int>(i8); break;
            case 0xC: offset = -static_cast<int>(i8); break;
            case 0xF: offset = static_cast<int>(i8); wb = true; break;
            case 0xD: offset = -static_cast<int>(i8); wb = true; break;
            case 0xB: offset = static_cast<int>(i8); postind = true; break;
            case 0x9: offset = -static_cast<int>(i8); postind = true; break;
            // Returns at once for the same reason, since this text contains its own closing
            // bracket.
            default: out.str(", <undefined>]"); return c;
          }
        }
        if (postind) {
          out.str("], #");
          out.dec(offset);
        } else {
          if (offset) {
            out.str(", #");
            out.dec(offset);
          }
          out.str(wb ? "]!" : "]");
        }
        if (rn == 15) {
          out.str("\t; ");
          // The target counts from pc + 4 rounded down to a word, so it is right for an
          // instruction at a halfword address too.
          out.address(((pc + 4) & ~3u) + static_cast<uint32_t>(offset));
        }
        break;
      }
      case 'A': {
        bool u = !negative(given), w = writeback(given);
        unsigned rn = (given & 0xf0000) >> 16, off = given & 0xff;
        int32_t signed_off = u ? static_cast<int32_t>(off * 4) : -static_cast<int32_t>(off * 4);
        open_address(out, rn, pre_bit(given));
        // Pre-indexed addresses leave out an offset of plus zero but show minus zero, which is a
        // different encoding. With neither pre-indexing nor write-back the byte is an option
        // number, printed in braces and unscaled.
        if (pre_bit(given) ? off || !u : w) {
          out.fmt(", #%c%u", u ? '+' : '-', off * 4);
          st.value_in_comment = signed_off;
        } else if (!pre_bit(given)) {
          out.fmt(", {%u}", off);
          st.value_in_comment = static_cast<int32_t>(off);
        }
        close_address(out, pre_bit(given), w);
        break;
      }
      case 'w': {
        unsigned sbit = (given & 0x01000000) >> 24;
        switch ((given & 0x00600000) >> 21) {
          case 0: out.str(sbit ? "sb" : "b"); break;
          case 1: out.str(sbit ? "sh" : "h"); break;
          case 2:
            if (sbit) out.str("??");
            break;
          default: out.str("??"); break;
        }
        break;
      }
      case 'm': reglist16(out, given, nullptr); break;
      case 'E':
      case 'F': {
        // Bit-field insert and clear (E: the msb) and extract (F: the width).
        unsigned lsb = thumb2_imm5(given), field = given & 0x1f;
        out.fmt("#%u, #%u", lsb, *c == 'E' ? field - lsb + 1 : field + 1);
        break;
      }
      case 'b': {
        unsigned s = (given & 0x04000000) >> 26, j1 = (given & 0x2000) >> 13, j2 = (given & 0x800) >> 11;
        uint32_t offset = 0;
        // The sign bit goes in inverted and the final subtraction takes its weight off again: sign
        // 0 adds and removes 1 << 20, sign 1 only removes it. That extends the sign without a
        // signed shift.
        offset |= (s ? 0u : 1u) << 20;
        offset |= j2 << 19;
        offset |= j1 << 18;
        offset |= (given & 0x003f0000) >> 4;
        offset |= (given & 0x7ff) << 1;
        offset -= 1u << 20;
        out.address(pc + 4 + offset);
        break;
      }
      case 'B': {
        unsigned s = (given & 0x04000000) >> 26, i1 = (given & 0x2000) >> 13, i2 = (given & 0x800) >> 11;
        uint32_t offset = 0;
        offset |= (s ? 0u : 1u) << 24;
        // In the long branch these two bits are stored combined with the sign, so each must be
        // undone with an exclusive-or; the conditional branch above keeps them plain.
        offset |= (!(i1 ^ s) ? 1u : 0u) << 23;
        offset |= (!(i2 ^ s) ? 1u : 0u) << 22;
        offset |= (given & 0x03ff0000) >> 4;
        offset |= (given & 0x7ff) << 1;
        offset -= 1u << 24;
        offset += pc + 4;
        // Bit 12 clear means a switch to ARM state, whose code is word-aligned; from a halfword
        // address pc + 4 would otherwise leave bit 1 set.
        if ((given & 0x1000) == 0) offset &= ~2u;
        out.address(offset);
        break;
      }
      case 's': {
        unsigned shift = thumb2_imm5(given);
        // Bit 21 is the shift type here and has nothing to do with write-back; the helper is used
        // because it tests the same bit.
        if (writeback(given))
          out.fmt(", asr #%u", shift);
        else if (shift)
          out.fmt(", lsl #%u", shift);
        break;
      }
      case 'R': {
        unsigned rot = (given & 0x30) >> 4;
        if (rot) out.fmt(", ror #%u", rot * 8);
        break;
      }
      case 'U': barrier_option(out, given); break;
      case 'C':
        if ((given & 0xff) == 0)
          psr_fields(out, given & 0x100000, (given >> 8) & 0xf);
        else if ((given & 0x20) == 0x20)
          banked(out, ((given & 0xf00) >> 8) | (given & 0x30) | ((given & 0x00100000) >> 14));
        else
          out.str(psr_name(given & 0xff));
        break;
      case 'D':
        // A zero low byte goes the same way: with bits 16 to 19 all set the number is 0x0F or,
        // with bit 20 set, 0x4F, which banked_regname knows as CPSR and SPSR.
        if ((given & 0xff) == 0 || (given & 0x20) == 0x20)
          banked(out, ((given & 0xf0000) >> 16) | (given & 0x30) | ((given & 0x00100000) >> 14));
        else
          out.str(psr_name(given & 0xff));
        break;
      default:
        bad_format();
    }
    return c;
  });
}

void print_insn_data(dis_vma, disassemble_info *info, long given) {
  Out out(info);
  // print_insn sets the chunk size just before the call and reduces a size of 3, so 1, 2 and 4 are
  // the sizes expected here.
  switch (info->bytes_per_chunk) {
    case 1: out.str(".byte\t0x"); out.hex(static_cast<unsigned long>(given) & 0xff, 2); break;
    case 2: out.str(".short\t0x"); out.hex(static_cast<unsigned long>(given) & 0xffff, 4); break;
    case 4: out.str(".word\t0x"); out.hex(static_cast<unsigned long>(given) & 0xffffffff, 8); break;
    default: std::abort();
  }
}

struct arm_machine {
  uint32_t core, coproc;
};
// Indexed by the machine number, so the order has to follow those constants; print_insn checks
// that the number lies within the table.
const arm_machine machines[] = {
    {0xffffffffu, 0xffffffffu}, {0x3, 0x60000000}, {0x7, 0x60000000},   {0xF, 0x60000000},
    {0x1F, 0x60000000},         {0x3F, 0x60000000}, {0x7F, 0x60000000},  {0xBF, 0x60000000},
    {0x1FF, 0x60000000},        {0x7FF, 0x60000000}, {0x7FF, 0x60000001}, {0x7F, 0x70000002},
    {0x7FF, 0x60000005},        {0x7FF, 0x6000000D},
};

bool map_symbol_name(const char *name, map_type *type) {
  // Accepts "$a", "$t" and "$d", alone or followed by a dot and more text: "$d.12" counts, "$data"
  // does not. TYPE is written only on success, which find_typed_symbol relies on.
  if (name && name[0] == '$' && (name[1] == 'a' || name[1] == 't' || name[1] == 'd') &&
      (name[2] == 0 || name[2] == '.')) {
    *type = name[1] == 'a' ? MAP_ARM : name[1] == 't' ? MAP_THUMB : MAP_DATA;
    return true;
  }
  return false;
}

bool get_map_sym_type(disassemble_info *info, int n, map_type *type) {
  if (info->section && info->section != info->symtab[n].section) return false;
  return map_symbol_name(info->symtab[n].name, type);
}

bool is_mapping_symbol(disassemble_info *info, int n, map_type *type) {
  // Ignores the section on purpose of its caller's question, which is whether the table has any
  // mapping symbol at all.
  return map_symbol_name(info->symtab[n].name, type);
}

bool get_sym_code_type(disassemble_info *info, int n, map_type *type) {
  // The fallback for tables without mapping symbols: the type of a function symbol tells Thumb
  // from ARM, but nothing here can mark data.
  if (info->section && info->section != info->symtab[n].section) return false;
  if (info->symtab[0].flavour != dis_flavour_elf) return false;
  unsigned t = info->symtab[n].elf_type;
  if (t == DIS_STT_FUNC || t == DIS_STT_ARM_TFUNC) {
    *type = t == DIS_STT_ARM_TFUNC ? MAP_THUMB : MAP_ARM;
    return true;
  }
  return false;
}

// The last symbol from START up to PC that KIND_OF gives a type for, else
// the nearest such symbol below START; -1 when there is none.
template <typename Kind>
int find_typed_symbol(disassemble_info *info, int start, dis_vma pc, map_type *type, Kind &&kind_of) {
  // The table must be sorted by address, because the first loop stops at the first symbol beyond
  // PC. TYPE holds the type of the last match, since a symbol that does not qualify leaves it
  // alone.
  int last = -1;
  for (int n = start; n < info->symtab_size; n++) {
    if (info->symtab[n].value > pc) break;
    if (kind_of(info, n, type)) last = n;
  }
  if (last < 0)
    for (int n = start - 1; n >= 0; n--)
      if (kind_of(info, n, type)) return n;
  return last;
}

// A halfword of code in the given byte order.
inline unsigned halfword(const unsigned char *b, bool little) {
  return little ? (b[0] | (b[1] << 8)) : (b[1] | (b[0] << 8));
}

// Walks back from PC to find whether it lies inside an IT block.
void find_ifthen_state(dis_vma pc, disassemble_info *info, bool little) {
  // The state is first recorded as "no block" for this address, so each early return below leaves
  // a valid answer.
  ifthen_address = pc;
  ifthen_state = 0;
  dis_vma addr = pc;
  // Twice the number of instructions passed, with the low bit set when the position is known to be
  // an instruction boundary. Two halfwords that could each belong to a 32-bit instruction together
  // add 2, that is one instruction.
  int count = 1;
  int it_count = 0;
  unsigned seen_it = 0;
  for (;;) {
    // A symbol or address 0 ends the search; a block found so far counts only if its place is
    // certain.
    if (addr == 0 || info->symbol_at_address_func(addr, info)) {
      if (seen_it && (count & 1)) break;
      return;
    }
    addr -= 2;
    unsigned char b[2];
    if (info->read_memory_func(addr, b, 2, info)) return;
    unsigned insn = halfword(b, little);
    // A halfword that looks like an IT may be the second half of a 32-bit instruction. The walk
    // therefore goes on until a halfword that cannot start one settles the question, and drops the
    // candidate if the boundaries do not agree.
    if (seen_it && (insn & 0xf800) < 0xe800) {
      if (count & 1) break;
      seen_it = 0;
    }
    // With a zero mask the same opcode is a hint such as "nop" and not an IT.
    if ((insn & 0xff00) == 0xbf00 && (insn & 0xf) != 0) {
      seen_it = insn;
      it_count = count >> 1;
    }
    if ((insn & 0xf800) >= 0xe800)
      count++;
    else
      count = (count + 2) | 1;
    // A block covers at most four instructions, so an IT further back cannot reach this address.
    if (count >= 8 && !seen_it) return;
  }
  // Advances the mask by the instructions between the IT and PC. For 0xbf0c and one instruction in
  // between, 0x0c becomes 0x18, the "ne" part. If the low four bits are then empty, PC lies after
  // the block.
  ifthen_state = (seen_it & 0xe0) | ((seen_it << it_count) & 0x1f);
  if ((ifthen_state & 0xf) == 0) ifthen_state = 0;
}

int print_insn(dis_vma pc, disassemble_info *info, bool little) {
  if (info->disassembler_options) {
    const char *p = info->disassembler_options;
    while (*p) {
      while (*p == ',' || *p == ' ' || *p == '\t' || *p == '\n') p++;
      if (!*p) break;
      const char *e = p;
      while (*e && *e != ',' && *e != ' ' && *e != '\t' && *e != '\n') e++;
      // The parser wants a terminated text, so each option is copied out of the list. Options act
      // on process-wide settings.
      parse_arm_disassembler_option(std::string(p, e).c_str());
      p = e;
    }
    // Marks the options as dealt with, so that they are not parsed again for each instruction.
    info->disassembler_options = nullptr;
  }
  if (info->private_data == nullptr) {
    // The machine number counts only if the user chose it.
    if ((info->flags & USER_SPECIFIED_MACHINE_TYPE) == 0) info->mach = dis_mach_arm_unknown;
    if (info->mach >= sizeof machines / sizeof machines[0]) std::abort();
    private_storage.core = machines[info->mach].core;
    private_storage.coproc = machines[info->mach].coproc;
    // Whether the symbol table has mapping symbols is found out at the first lookup and then
    // remembered with the context.
    private_storage.has_mapping_symbols = -1;
    info->private_data = &private_storage;
  }
  auto *priv = static_cast<arm_private_data *>(info->private_data);
  // Code can be little-endian even when the data is not, so the two orders are kept apart from
  // here on.
  bool little_code = info->endian_code == DIS_ENDIAN_LITTLE || little;
  bool is_thumb = false, is_data = false, found = false;
  unsigned size = 4;

  if (info->symtab && info->symtab_size > 0 && info->symtab[0].flavour == dis_flavour_elf) {
    int start = info->symtab_pos + 1;
    // The remembered index belongs to an earlier call and maybe to another
    // table: use it only while it still lies in this table below the address.
    if (start < last_mapping_sym && last_mapping_sym < info->symtab_size &&
        info->symtab[last_mapping_sym].value <= pc)
      start = last_mapping_sym;
    // The starting index comes from the caller, so both ends are limited before the search indexes
    // the table with it.
    if (start > info->symtab_size) start = info->symtab_size;
    if (start < 0) start = 0;
    int last_sym = -1;
    map_type type = MAP_ARM;
    if (priv->has_mapping_symbols != 0) {
      last_sym = find_typed_symbol(info, start, pc, &type, get_map_sym_type);
      found = last_sym >= 0;
      if (found) priv->has_mapping_symbols = 1;
      // Nothing covers this address, so the whole table is scanned once to see whether it uses
      // mapping symbols anywhere.
      if (!found && priv->has_mapping_symbols == -1) {
        for (int n = 0; n < info->symtab_size; n++) {
          if (is_mapping_symbol(info, n, &type)) {
            priv->has_mapping_symbols = 1;
            break;
          }
        }
        if (priv->has_mapping_symbols == -1) priv->has_mapping_symbols = 0;
      }
      // The file does use mapping symbols but none applies here, so the bytes are not known to be
      // code and print as data.
      if (!found && priv->has_mapping_symbols == 1) {
        type = MAP_DATA;
        found = true;
      }
    }
    if (!found) {
      last_sym = find_typed_symbol(info, start, pc, &type, get_sym_code_type);
      found = last_sym >= 0;
    }
    last_mapping_sym = last_sym;
    last_type = type;
    is_thumb = last_type == MAP_THUMB;
    is_data = last_type == MAP_DATA;
    if (is_data) {
      // Data is printed up to the next word boundary and never across the next symbol. At 0x1002
      // that is 2 bytes; at 0x1001 it would be 3, which has no directive, so 1 is taken to reach
      // an even address.
      size = 4 - (pc & 3);
      for (int n = last_sym + 1; n < info->symtab_size; n++) {
        dis_vma addr = info->symtab[n].value;
        if (addr > pc && (info->section == nullptr || info->section == info->symtab[n].section)) {
          if (addr - pc < size) size = addr - pc;
          break;
        }
      }
      if (size == 3) size = (pc & 1) ? 1 : 2;
    }
  }

  // A COFF symbol at the address decides ARM or Thumb whatever was found before, and
  // kvt_print_insn_arm depends on that; an ELF one is asked only when the symbol table gave no
  // answer.
  if (info->symbols && info->num_symbols > 0 && info->symbols[0]) {
    const dis_symbol *s = info->symbols[0];
    if (s->flavour == dis_flavour_coff) {
      unsigned sc = s->coff_sclass;
      is_thumb = sc == DIS_C_THUMBEXT || sc == DIS_C_THUMBSTAT || sc == DIS_C_THUMBLABEL ||
                 sc == DIS_C_THUMBEXTFUNC || sc == DIS_C_THUMBSTATFUNC;
    } else if (s->flavour == dis_flavour_elf && !found) {
      is_thumb = s->elf_type == DIS_STT_ARM_TFUNC || s->elf_type == DIS_STT_ARM_16BIT;
    }
  }
  if (force_thumb) is_thumb = true;

  info->display_endian = (is_data ? little : little_code) ? DIS_ENDIAN_LITTLE : DIS_ENDIAN_BIG;
  info->bytes_per_line = 4;

  unsigned char b[4];
  int status;
  unsigned long given;
  void (*printer)(dis_vma, disassemble_info *, long);
  // With DISASSEMBLE_DATA set, data is decoded as instructions instead.
  if (is_data && (info->flags & DISASSEMBLE_DATA) == 0) {
    info->bytes_per_chunk = static_cast<int>(size);
    printer = print_insn_data;
    status = info->read_memory_func(pc, b, size, info);
    given = 0;
    if (little)
      for (int i = static_cast<int>(size) - 1; i >= 0; i--) given = b[i] | (given << 8);
    else
      for (unsigned i = 0; i < size; i++) given = b[i] | (given << 8);
  } else if (!is_thumb) {
    printer = print_insn_arm;
    info->bytes_per_chunk = 4;
    size = 4;
    status = info->read_memory_func(pc, b, 4, info);
    if (little_code)
      given = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned long>(b[3]) << 24);
    else
      given = b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<unsigned long>(b[0]) << 24);
  } else {
    printer = print_insn_thumb16;
    info->bytes_per_chunk = 2;
    size = 2;
    status = info->read_memory_func(pc, b, 2, info);
    given = halfword(b, little_code);
    if (!status) {
      unsigned top = given & 0xF800;
      // These three patterns in the top five bits announce a 32-bit instruction; its second
      // halfword is read separately and the first one ends up in the upper half of the word.
      if (top == 0xF800 || top == 0xF000 || top == 0xE800) {
        status = info->read_memory_func(pc + 2, b, 2, info);
        given = halfword(b, little_code) | (given << 16);
        printer = print_insn_thumb32;
        size = 4;
      }
    }
    // Must come before the printer runs, because the printer takes its conditions from this state.
    // In a straight run the address matches and the backward walk is skipped.
    if (ifthen_address != pc) find_ifthen_state(pc, info, little_code);
    if (ifthen_state) {
      // A lone 8 in the mask marks the last instruction of the block.
      if ((ifthen_state & 0xf) == 0x8)
        ifthen_next_state = 0;
      else
        ifthen_next_state = (ifthen_state & 0xe0) | ((ifthen_state & 0xf) << 1);
    } else {
      // Outside a block no state carries over (a stale one would mark the
      // next instruction as inside a block after a jump in the addresses).
      ifthen_next_state = 0;
    }
  }
  // A failed read is reported and ends the call before the IT state advances.
  if (status) {
    info->memory_error_func(status, pc, info);
    return -1;
  }
  // With a relocation the branch field is not a final target, so addresses are computed as if the
  // instruction stood at 0.
  if (info->flags & INSN_HAS_RELOC) pc = 0;
  printer(pc, info, static_cast<long>(given));
  // Thumb code alone moves the IT state on, with what the printer may have put there for an IT
  // instruction; the address then names the instruction that follows.
  if (is_thumb && !(is_data && (info->flags & DISASSEMBLE_DATA) == 0)) {
    ifthen_state = ifthen_next_state;
    ifthen_address += size;
  }
  return static_cast<int>(size);
}

arm_pc_is_thumb_ftype pc_is_thumb_hook;

}  // namespace

extern "C" {

int print_insn_little_arm(dis_vma pc, disassemble_info *info) { return print_insn(pc, info, true); }

// FALSE still reaches print_insn as the data order, so the change made here affects the
// instructions only.
int print_insn_big_arm(dis_vma pc, disassemble_info *info) {
  // BE8 images keep big-endian data but little-endian code.
  if (info->flavour == dis_flavour_elf && (info->elf_header_flags & 0x00800000)) info->endian_code = DIS_ENDIAN_LITTLE;
  return print_insn(pc, info, false);
}

void arm_set_pc_is_thumb_hook(arm_pc_is_thumb_ftype hook) { pc_is_thumb_hook = hook; }

// ARM or Thumb comes from the hook, or without one from the low bit of the address. The answer is
// passed on as a made-up COFF symbol with a Thumb storage class; it is static because INFO keeps
// pointing at it after the return.
int kvt_print_insn_arm(dis_vma addr, disassemble_info *info) {
  static const dis_symbol fake = {"fake", 0, nullptr, dis_flavour_coff, DIS_C_THUMBEXTFUNC, 0};
  static const dis_symbol *const fake_list[] = {&fake};
  bool thumb = pc_is_thumb_hook ? pc_is_thumb_hook(info->application_data, addr) : (addr & 1) != 0;
  if (thumb) {
    addr &= ~static_cast<dis_vma>(1);
    info->symbols = fake_list;
    info->num_symbols = 1;
  } else {
    // Clears what an earlier Thumb call may have left in the same context.
    info->symbols = nullptr;
    info->num_symbols = 0;
  }
  if (info->endian == DIS_ENDIAN_BIG) return print_insn_big_arm(addr, info);
  return print_insn_little_arm(addr, info);
}

disassembler_ftype disassembler(int arch, bool big_endian) {
  // Callers must be ready for null when the architecture is another one.
  if (arch != dis_arch_arm) return nullptr;
  return big_endian ? print_insn_big_arm : print_insn_little_arm;
}

void disassemble_init_for_target(disassemble_info *info) {
  if (info->arch == dis_arch_arm) {
    info->symbol_is_valid = arm_symbol_is_valid;
    info->disassembler_needs_relocs = true;
  }
}

bool arm_symbol_is_valid(const dis_symbol *sym, disassemble_info *) {
  // Hides the mapping symbols, whose names begin with "$", from being shown as labels; a null
  // symbol or name is refused too.
  return sym && sym->name && sym->name[0] != '$';
}

void disassembler_usage(FILE *stream) { print_arm_disassembler_options(stream); }

int get_arm_regname_num_options(void) { return NUM_ARM_REGNAMES; }

int get_arm_regnames(int option, const char **setname, const char **setdescription,
                     const char *const **register_names) {
  // An unknown number falls back to the first set. The three results point into the static table
  // and must not be freed.
  if (option < 0 || option >= NUM_ARM_REGNAMES) option = 0;
  *setname = regnames[option].name;
  *setdescription = regnames[option].description;
  *register_names = regnames[option].reg_names;
  return 16;
}

int set_arm_regname_option(int option) {
  int old = regname_selected;
  // A number out of range changes nothing, so passing -1 just asks for the current set.
  if (option >= 0 && option < NUM_ARM_REGNAMES) regname_selected = option;
  return old;
}

void parse_arm_disassembler_option(const char *option) {
  if (option == nullptr) return;
  if (std::strncmp(option, "reg-names-", 10) == 0) {
    const char *rest = option + 10;
    for (int i = NUM_ARM_REGNAMES; i--;) {
      size_t len = std::strlen(regnames[i].name);
      // Compares only the beginning, so text after a known name is ignored; a new set whose name
      // begins with another's has to be placed after it, as the search runs from the end.
      if (std::strncmp(rest, regnames[i].name, len) == 0) {
        regname_selected = i;
        return;
      }
    }
    std::fprintf(stderr, _("Unrecognised register name set: %s\n"), rest);
  } else if (std::strncmp(option, "force-thumb", 11) == 0) {
    force_thumb = true;
  } else if (std::strncmp(option, "no-force-thumb", 14) == 0) {
    force_thumb = false;
  } else {
    std::fprintf(stderr, _("Unrecognised disassembler option: %s\n"), option);
  }
}

void print_arm_disassembler_options(FILE *stream) {
  std::fprintf(stream, _("\nThe following ARM specific disassembler options are supported for use with\n"
                         "the -M switch:\n"));
  // The width pads after the name so that the descriptions line up: "special-atpcs" has 13
  // characters and gets one blank, "raw" gets 11.
  for (int i = NUM_ARM_REGNAMES; i--;)
    std::fprintf(stream, "  reg-names-%s %*c%s\n", regnames[i].name,
                 static_cast<int>(14 - std::strlen(regnames[i].name)), ' ', regnames[i].description);
  std::fprintf(stream, "  force-thumb              Assume all insns are Thumb insns\n");
  std::fprintf(stream, "  no-force-thumb           Examine preceeding label to determine an insn's type\n\n");
}

}  // extern "C"
