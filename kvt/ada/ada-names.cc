// Ada names: the compiler stores every entity under an encoded name (lower
// case, "__" for the dots of an expanded name, operators spelled "Oadd",
// suffixes that carry compiler information); users type and see the Ada
// form.  This module converts both ways and holds the rules by which a
// typed name matches a symbol name.
#include <cctype>
#include <cstring>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/ada/ada-lang.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"

const ada_opname_map ada_opname_table[] = {
    {"Oadd", "\"+\"", BINOP_ADD},
    {"Osubtract", "\"-\"", BINOP_SUB},
    {"Omultiply", "\"*\"", BINOP_MUL},
    {"Odivide", "\"/\"", BINOP_DIV},
    {"Omod", "\"mod\"", BINOP_MOD},
    {"Orem", "\"rem\"", BINOP_REM},
    {"Oexpon", "\"**\"", BINOP_EXP},
    {"Olt", "\"<\"", BINOP_LESS},
    {"Ole", "\"<=\"", BINOP_LEQ},
    {"Ogt", "\">\"", BINOP_GTR},
    {"Oge", "\">=\"", BINOP_GEQ},
    {"Oeq", "\"=\"", BINOP_EQUAL},
    {"One", "\"/=\"", BINOP_NOTEQUAL},
    {"Oand", "\"and\"", BINOP_BITWISE_AND},
    {"Oor", "\"or\"", BINOP_BITWISE_IOR},
    {"Oxor", "\"xor\"", BINOP_BITWISE_XOR},
    {"Oconcat", "\"&\"", BINOP_CONCAT},
    {"Oabs", "\"abs\"", UNOP_ABS},
    {"Onot", "\"not\"", UNOP_LOGICAL_NOT},
    {"Oadd", "\"+\"", UNOP_PLUS},
    {"Osubtract", "\"-\"", UNOP_NEG},
    {nullptr, nullptr, OP_NULL}};

// The buffers of the three conversions; they only grow.
static std::string encoding_buffer;
static std::string decoding_buffer;
static std::string fold_buffer;

// Scans over names look each character up.
static constexpr auto lower_or_digit_table = [] {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; c++)
    t[c] = true;
  for (int c = '0'; c <= '9'; c++)
    t[c] = true;
  return t;
}();
static bool is_lower_or_digit(char c) { return lower_or_digit_table[static_cast<unsigned char>(c)]; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
// Whether P starts with LIT; P is NUL-terminated, so a short P fails at
// its end.  The decoder tests every position, where a library call per
// test costs more than the comparison.
static bool starts_with(const char *p, const char *lit) {
  for (; *lit != '\0'; p++, lit++)
    if (*p != *lit)
      return false;
  return true;
}

const char *ada_fold_name(const char *name) {
  size_t len = strlen(name);
  if (name[0] == '\'') {
    // A quoted name keeps its case; the quotes go.
    fold_buffer.assign(name + 1, len >= 2 ? len - 2 : 0);
  } else {
    fold_buffer.resize(len);
    for (size_t i = 0; i < len; i++)
      fold_buffer[i] = static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
  }
  return fold_buffer.c_str();
}

const char *ada_encode(const char *decoded) {
  if (decoded == nullptr)
    return nullptr;
  encoding_buffer.clear();
  encoding_buffer.reserve(2 * strlen(decoded) + 10);
  for (const char *p = decoded; *p != '\0'; p++) {
    if (*p == '.') {
      encoding_buffer += "__";
    } else if (*p == '"') {
      const ada_opname_map *mapping = ada_opname_table;
      for (; mapping->encoded != nullptr; mapping++)
        if (strncmp(mapping->decoded, p, strlen(mapping->decoded)) == 0)
          break;
      if (mapping->encoded == nullptr)
        error(_("invalid Ada operator name: %s"), p);
      // Whatever follows the operator symbol is not part of the name.
      encoding_buffer += mapping->encoded;
      break;
    } else {
      encoding_buffer += *p;
    }
  }
  return encoding_buffer.c_str();
}

void ada_remove_trailing_digits(const char *encoded, int *len) {
  if (*len > 1 && is_digit(encoded[*len - 1])) {
    int i = *len - 2;
    while (i > 0 && is_digit(encoded[i]))
      i--;
    if (encoded[i] == '.' || encoded[i] == '$')
      *len = i;
    else if (i >= 2 && strncmp(encoded + i - 2, "___", 3) == 0)
      *len = i - 2;
    else if (i >= 1 && strncmp(encoded + i - 1, "__", 2) == 0)
      *len = i - 1;
  }
}

void ada_remove_po_subprogram_suffix(const char *encoded, int *len) {
  // A protected object's subprogram carries a trailing 'N' after its name.
  if (*len > 1 && encoded[*len - 1] == 'N' && is_lower_or_digit(encoded[*len - 2]))
    *len = *len - 1;
}

// The bracketed form of a name that does not follow the encoding.
static const char *bracketed(const char *encoded) {
  if (encoded[0] == '<')
    decoding_buffer.assign(encoded);
  else {
    decoding_buffer.assign("<");
    decoding_buffer += encoded;
    decoding_buffer += '>';
  }
  return decoding_buffer.c_str();
}

// The decoded form of a name of the two commonest forms, or null for any
// other name not starting with '_'.  A name of lower-case letters, digits,
// dots and single underscores that does not end in a dot and digits (a
// homonym number) decodes to itself: names decoded already are like that,
// and completion decodes every one it is offered.  A name of lower-case
// letters, digits and single underscores, starting with a letter, in
// components joined by "__" the last of which holds a letter (so no
// homonym number follows) decodes with a dot for each "__".  None of the
// compiler's suffixes can show in either.
static const char *decode_simple(const char *name) {
  // Up to the first "__" the name stands as it is.
  const char *p = name;
  const char *last = name; // the last component, after the last dot
  for (;; p++) {
    while (is_lower_or_digit(*p))
      p++;
    if (*p == '_') {
      if (p[1] == '_')
        break;
    } else if (*p == '.') {
      last = p + 1;
    } else if (*p == '\0') {
      // Decodes to itself unless a homonym number ends it.
      if (last == name || last == p)
        return name;
      for (const char *q = last; q < p; q++)
        if (!is_digit(*q))
          return name;
      return nullptr;
    } else {
      return nullptr;
    }
  }
  if (last != name || !(name[0] >= 'a' && name[0] <= 'z'))
    return nullptr;

  static std::vector<char> buffer;
  size_t len = strlen(p) + static_cast<size_t>(p - name);
  if (buffer.size() < len + 1)
    buffer.resize(len + 1);
  char *out = buffer.data();
  memcpy(out, name, static_cast<size_t>(p - name));
  out += p - name;
  char *component = out;
  for (;; p++) {
    while (is_lower_or_digit(*p))
      *out++ = *p++;
    if (*p == '_') {
      if (p[1] == '_') {
        if (p[2] == '_')
          return nullptr;
        *out++ = '.';
        component = out;
        p++;
      } else {
        *out++ = '_';
      }
    } else if (*p == '\0') {
      break;
    } else {
      return nullptr;
    }
  }
  // The last component must hold a letter.
  const char *q = component;
  while (q < out && !(*q >= 'a' && *q <= 'z'))
    q++;
  if (q == out)
    return nullptr;
  *out = '\0';
  return buffer.data();
}

const char *ada_decode(const char *encoded) {
  bool fixed;
  return ada_decode_fixed(encoded, &fixed);
}

const char *ada_decode_fixed(const char *encoded, bool *fixed) {
  *fixed = false;
  if (starts_with(encoded, "_ada_"))
    encoded += 5;
  // Names of the compiler's own making, and those already bracketed.
  if (encoded[0] == '_' || encoded[0] == '<')
    return bracketed(encoded);
  // Either form comes out as a name of the first: lower-case letters,
  // digits, dots and single underscores, starting with a letter or digit,
  // its last component not all digits.
  if (const char *simple = decode_simple(encoded)) {
    *fixed = true;
    return simple;
  }

  const size_t full_len = strlen(encoded);
  int len0 = static_cast<int>(full_len);
  ada_remove_trailing_digits(encoded, &len0);
  ada_remove_po_subprogram_suffix(encoded, &len0);

  // A "___X" encoding suffix goes; any other triple underscore is foreign.
  const char *p = strstr(encoded, "___");
  if (p != nullptr && p - encoded < len0 - 3) {
    if (p[3] == 'X')
      len0 = static_cast<int>(p - encoded);
    else
      return bracketed(encoded);
  }

  // Task and task-body markers.
  if (len0 > 3 && strncmp(encoded + len0 - 3, "TKB", 3) == 0)
    len0 -= 3;
  if (len0 > 2 && strncmp(encoded + len0 - 2, "TB", 2) == 0)
    len0 -= 2;
  if (len0 > 1 && encoded[len0 - 1] == 'B')
    len0 -= 1;

  // Homonym numbers: "__DIGITS" or "$DIGITS", with underscores between
  // digit groups.
  if (len0 > 1 && is_digit(encoded[len0 - 1])) {
    int i = len0 - 2;
    while (i >= 0 && (is_digit(encoded[i]) || (i >= 1 && encoded[i] == '_' && is_digit(encoded[i - 1]))))
      i--;
    if (i > 1 && encoded[i] == '_' && encoded[i - 1] == '_')
      len0 = i - 1;
    else if (i >= 0 && encoded[i] == '$')
      len0 = i;
  }

  // Written through a pointer into room for the longest result: an
  // operator of three or more characters grows by at most one, every other
  // step writes no more than it reads, and the longest operator text fits
  // in the margin.
  std::string &decoded = decoding_buffer;
  decoded.resize(2 * static_cast<size_t>(len0) + 8);
  char *out = decoded.data();
  // An upper-case letter or a blank copied as it stands makes the name
  // foreign; the operators' texts hold neither.
  bool foreign = false;
  auto copy = [&](char c) {
    *out++ = c;
    if ((c >= 'A' && c <= 'Z') || c == ' ')
      foreign = true;
  };
  int i = 0;
  while (i < len0 && !is_alpha(encoded[i]))
    copy(encoded[i++]);

  bool at_start_name = true;
  while (i < len0) {
    if (at_start_name && encoded[i] == 'O') {
      bool found = false;
      for (const ada_opname_map *m = ada_opname_table; m->encoded != nullptr; m++) {
        int op_len = static_cast<int>(strlen(m->encoded));
        if (strncmp(m->encoded + 1, encoded + i + 1, op_len - 1) == 0 &&
            !is_alnum(encoded[i + op_len])) {
          size_t n = strlen(m->decoded);
          memcpy(out, m->decoded, n);
          out += n;
          i += op_len;
          found = true;
          break;
        }
      }
      at_start_name = false;
      if (found)
        continue;
    }
    at_start_name = false;

    // Lower-case letters and digits stand for themselves and start none of
    // the forms below.
    if (is_lower_or_digit(encoded[i])) {
      do
        *out++ = encoded[i++];
      while (i < len0 && is_lower_or_digit(encoded[i]));
      continue;
    }

    // "TK__" of a task: the "TK" goes.
    if (i < len0 - 4 && starts_with(encoded + i, "TK__"))
      i += 2;

    // A block marker "__B_DIGITS" before the next component goes.
    if (len0 - i > 5 && starts_with(encoded + i, "__B_") && is_digit(encoded[i + 4])) {
      int k = i + 5;
      while (k < len0 && is_digit(encoded[k]))
        k++;
      if (len0 - k > 2 && starts_with(encoded + k, "__"))
        i = k;
    }

    // An entry suffix "_EDIGITS" followed by 'b' or 's' goes.
    if (len0 - i > 3 && encoded[i] == '_' && encoded[i + 1] == 'E' && is_digit(encoded[i + 2])) {
      int k = i + 3;
      while (k < len0 && is_digit(encoded[k]))
        k++;
      if (k < len0 && (encoded[k] == 'b' || encoded[k] == 's')) {
        k++;
        if (k == len0 || encoded[k] == '_')
          i = k;
      }
    }
    if (i >= len0)
      break;

    // The 'N' of a protected object's subprogram before "__".
    if (encoded[i] == 'N' && encoded[i + 1] == '_' && encoded[i + 2] == '_') {
      int k = i - 1;
      while (k >= 0 && is_lower_or_digit(encoded[k]))
        k--;
      if (k < 0 || (k > 0 && encoded[k] == '_' && encoded[k - 1] == '_'))
        i++;
    }
    if (i >= len0)
      break;

    if (encoded[i] == 'X' && i != 0 && is_alnum(encoded[i - 1])) {
      // A body-nesting suffix: 'X' and only 'b' and 'n' after it.
      i++;
      while (i < len0 && (encoded[i] == 'b' || encoded[i] == 'n'))
        i++;
      if (i < len0)
        return bracketed(encoded);
      break;
    } else if (i < len0 - 2 && encoded[i] == '_' && encoded[i + 1] == '_') {
      *out++ = '.';
      at_start_name = true;
      i += 2;
    } else {
      copy(encoded[i]);
      i++;
    }
  }

  decoded.resize(static_cast<size_t>(out - decoded.data()));
  if (foreign)
    return bracketed(encoded);
  if (decoded.size() == full_len && memcmp(decoded.data(), encoded, full_len) == 0)
    return encoded;
  return decoded.c_str();
}

// Decoded names of symbols that belong to no object file, each kept once;
// never freed.  A first completion decodes every partial symbol's name, so
// the texts go into large blocks and are found again through an open
// table of their hashes.
namespace {

class decoded_names_store {
public:
  const char *intern(const char *text) {
    size_t len = strlen(text);
    size_t hash = std::hash<std::string_view>()(std::string_view(text, len));
    if (2 * (count_ + 1) > slots_.size())
      grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      slot &s = slots_[i];
      if (s.text == nullptr) {
        s = {hash, copy(text, len)};
        count_++;
        return s.text;
      }
      if (s.hash == hash && strcmp(s.text, text) == 0)
        return s.text;
    }
  }

private:
  struct slot {
    size_t hash;
    const char *text;
  };
  static constexpr size_t block_size = 1 << 16;

  const char *copy(const char *text, size_t len) {
    if (len + 1 > room_) {
      size_t size = std::max(block_size, len + 1);
      blocks_.emplace_back(new char[size]);
      next_ = blocks_.back().get();
      room_ = size;
    }
    char *out = next_;
    memcpy(out, text, len + 1);
    next_ += len + 1;
    room_ -= len + 1;
    return out;
  }

  void grow() {
    std::vector<slot> old(std::max<size_t>(256, 2 * slots_.size()));
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const slot &s : old)
      if (s.text != nullptr) {
        size_t i = s.hash & mask;
        while (slots_[i].text != nullptr)
          i = (i + 1) & mask;
        slots_[i] = s;
      }
  }

  std::vector<slot> slots_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char *next_ = nullptr;
  size_t room_ = 0;
};

decoded_names_store &decoded_names() {
  static auto *store = new decoded_names_store;
  return *store;
}

} // namespace

const char *ada_decode_symbol(const symbol_base *gsymbol) {
  auto *g = const_cast<symbol_base *>(gsymbol);
  if (g->demangled_name != nullptr)
    return g->demangled_name;
  const char *decoded = ada_decode(g->name);
  if (g->obj_sect != nullptr && g->obj_sect->objfile != nullptr) {
    size_t n = strlen(decoded) + 1;
    char *copy = static_cast<char *>(objfile_pool_alloc(g->obj_sect->objfile, n));
    memcpy(copy, decoded, n);
    g->demangled_name = copy;
  } else {
    g->demangled_name = decoded_names().intern(decoded);
  }
  return g->demangled_name;
}

static bool all_digits(const char *p) {
  while (is_digit(*p))
    p++;
  return *p == '\0';
}

int is_name_suffix(const char *str) {
  // Every suffix starts with a mark; a letter or a digit goes on the name.
  if (is_lower_or_digit(str[0]))
    return 0;
  const size_t len = strlen(str);

  // A homonym number "__DIGITS" may precede the other suffixes.
  if (len > 3 && str[0] == '_' && str[1] == '_' && is_digit(str[2])) {
    str += 3;
    while (is_digit(*str))
      str++;
  }
  // ".DIGITS" or "$DIGITS": a static or a homonym number.
  if ((str[0] == '.' || str[0] == '$') && all_digits(str + 1))
    return 1;
  // "___DIGITS".
  if (len > 3 && strncmp(str, "___", 3) == 0 && all_digits(str + 3))
    return 1;
  // An entry suffix "_EDIGITS" ending in 'b' or 's'.
  if (len > 3 && str[0] == '_' && str[1] == 'E' && is_digit(str[2])) {
    const char *m = str + 3;
    while (is_digit(*m))
      m++;
    if ((m[0] == 'b' || m[0] == 's') && m[1] == '\0')
      return 1;
  }
  // "X" and body-nesting letters.
  if (str[0] == 'X') {
    str++;
    while (str[0] != '_' && str[0] != '\0') {
      if (str[0] != 'b' && str[0] != 'n')
        return 0;
      str++;
    }
  }
  if (str[0] == '\0')
    return 1;
  if (str[0] == '_') {
    if (str[1] != '_' || str[2] == '\0')
      return 0;
    if (str[2] == '_') {
      if (strcmp(str + 3, "JM") == 0 || strcmp(str + 3, "LJM") == 0)
        return 1;
      if (str[3] != 'X')
        return 0;
      if (str[4] == 'F' || str[4] == 'D' || str[4] == 'B' || str[4] == 'U' || str[4] == 'P')
        return 1;
      if (str[4] == 'R' && str[5] != 'T')
        return 1;
      return 0;
    }
    if (!is_digit(str[2]))
      return 0;
    for (int k = 3; str[k] != '\0'; k++)
      if (!is_digit(str[k]) && str[k] != '_')
        return 0;
    return 1;
  }
  if (str[0] == '$' && is_digit(str[1])) {
    for (int k = 2; str[k] != '\0'; k++)
      if (!is_digit(str[k]) && str[k] != '_')
        return 0;
    return 1;
  }
  return 0;
}

int is_suffix(const char *str, const char *suffix) {
  if (str == nullptr)
    return 0;
  size_t len1 = strlen(str), len2 = strlen(suffix);
  return len1 >= len2 && strcmp(str + len1 - len2, suffix) == 0;
}

// A wild match found away from the start of NAME holds only when the whole
// name decodes to plain lower-case Ada.
static bool is_valid_name_for_wild_match(const char *name0) {
  const char *decoded = ada_decode(name0);
  if (decoded[0] == '<')
    return false;
  for (const char *p = decoded; *p != '\0'; p++)
    if (is_alpha(*p) && !(*p >= 'a' && *p <= 'z'))
      return false;
  return true;
}

// Moves *NAMEP to the next place where a simple name may start; false when
// there is none.
static bool advance_wild_match(const char **namep, const char *name0, char target0) {
  const char *name = *namep;
  for (;;) {
    while (is_lower_or_digit(*name))
      name++;
    char t0 = name[0];
    if (t0 == '_') {
      char t1 = name[1];
      if (is_lower_or_digit(t1)) {
        name += 1;
        // The main subprogram's own name begins after "_ada_".
        if (name == name0 + 5 && strncmp(name0, "_ada", 4) == 0)
          break;
        name += 1;
      } else if (t1 == '_' && ((name[2] >= 'a' && name[2] <= 'z') || name[2] == target0)) {
        name += 2;
        break;
      } else {
        return false;
      }
    } else if (is_lower_or_digit(t0)) {
      name += 1;
    } else {
      return false;
    }
  }
  *namep = name;
  return true;
}

int wild_match(const char *name, const char *patn) {
  if (patn[0] == '\0')
    return 1;
  const char *name0 = name;
  for (;;) {
    const char *match = name;
    if (*name == *patn) {
      const char *p = patn + 1;
      for (name += 1; *p != '\0'; name += 1, p += 1)
        if (*p != *name)
          break;
      if (*p == '\0' && is_name_suffix(name))
        return match != name0 && !is_valid_name_for_wild_match(name0);
      if (name[-1] == '_')
        name -= 1;
    }
    if (!advance_wild_match(&name, name0, *patn))
      return 1;
  }
}

int match_name(const char *sym_name, const char *name, int wild) {
  if (sym_name == nullptr || name == nullptr)
    return 0;
  if (wild)
    return wild_match(sym_name, name) == 0;
  size_t len_name = strlen(name);
  return (strncmp(sym_name, name, len_name) == 0 && is_name_suffix(sym_name + len_name)) ||
         (strncmp(sym_name, "_ada_", 5) == 0 && strncmp(sym_name + 5, name, len_name) == 0 &&
          is_name_suffix(sym_name + len_name + 5));
}

int full_match(const char *name, const char *patn) { return !match_name(name, patn, 0); }

int compare_names(const char *string1, const char *string2) {
  while (*string1 != '\0' && *string2 != '\0') {
    if (isspace(static_cast<unsigned char>(*string1)) ||
        isspace(static_cast<unsigned char>(*string2)))
      return strcmp_iw_ordered(string1, string2);
    if (*string1 != *string2)
      break;
    string1++;
    string2++;
  }
  if (*string1 == '(')
    return strcmp_iw_ordered(string1, string2);
  // A suffix of the symbol name may still make it match.
  if (*string1 == '_' && *string2 == '\0')
    return 0;
  if (*string2 == '(')
    return strcmp_iw_ordered(string1, string2);
  return static_cast<unsigned char>(*string1) - static_cast<unsigned char>(*string2);
}
