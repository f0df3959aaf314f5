// Searching target memory for a byte pattern, and the "find" command.
#define KVT_MODULE "kvt/findcmd"

#include "kvt/target/findcmd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "oxl/oxl.h"

namespace {

// Chunks of this size are read and searched, each with the pattern's length
// less one bytes of the previous chunk kept, so that a match across a chunk
// boundary is found and every byte is read once.
constexpr ULONGEST search_chunk_size = 16000;

} // namespace

// The buffer is a window holding one chunk plus pattern_len - 1 further bytes, so a match starting
// at any offset of the chunk lies whole inside it. PATTERN_LEN must be at least 1. With a 4-byte
// pattern and 40000 bytes to search, the buffer is 16003 bytes and the passes begin at offsets 0,
// 16000 and 32000.
int simple_search_memory(target_ops *ops, CORE_ADDR start_addr, ULONGEST search_space_len,
                         const kvt_byte *pattern, ULONGEST pattern_len, CORE_ADDR *found_addrp) {
  ULONGEST search_buf_size = search_chunk_size + pattern_len - 1;
  // A range shorter than the window is read in one go, and no byte past its end is requested.
  if (search_space_len < search_buf_size)
    search_buf_size = search_space_len;
  // The size comes from the user: fail with a message, not by exiting.
  std::vector<kvt_byte> search_buf;
  try {
    search_buf.resize(search_buf_size);
  } catch (const std::bad_alloc &) {
    error(_("Unable to allocate memory to perform the search."));
  } catch (const std::length_error &) {
    error(_("Unable to allocate memory to perform the search."));
  }

  // A short read counts as a failure, because the search below treats the whole buffer as filled.
  // The result is then -1 even if the readable part holds the pattern.
  if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, search_buf.data(), start_addr,
                  search_buf_size) != static_cast<LONGEST>(search_buf_size)) {
    warning(_("Unable to access target memory at %s, halting search."), hex_string(start_addr));
    return -1;
  }

  while (search_space_len >= pattern_len) {
    // The last pass can have fewer bytes left than the buffer holds. What lies beyond them is left
    // over from the previous chunk and must stay out of the search.
    ULONGEST nr_search_bytes = std::min(search_space_len, search_buf_size);
    const kvt_byte *begin = search_buf.data();
    const kvt_byte *found = std::search(begin, begin + nr_search_bytes, pattern,
                                        pattern + pattern_len);
    if (found != begin + nr_search_bytes) {
      *found_addrp = start_addr + (found - begin);
      return 1;
    }

    // The window moves on by a chunk, not by the buffer's size, since the last pattern_len - 1
    // bytes have not yet been tried as the start of a match. The subtraction is unsigned, so a
    // shorter remainder is set to 0 instead of wrapping.
    search_space_len = search_space_len > search_chunk_size ? search_space_len - search_chunk_size
                                                            : 0;
    if (search_space_len >= pattern_len) {
      ULONGEST keep_len = search_buf_size - search_chunk_size;
      // At least pattern_len bytes remain after a full chunk was taken off, so the range was
      // longer than the window and the buffer size was not cut down above.
      kvt_assert(keep_len == pattern_len - 1);
      // The two areas overlap when the pattern is longer than 16001 bytes, which memcpy would not
      // allow.
      memmove(search_buf.data(), search_buf.data() + search_chunk_size, keep_len);
      // The kept bytes belong to the remaining range but are already in the buffer. In the
      // 40000-byte example the last pass has 8000 bytes left, keeps 3 and reads 7997.
      ULONGEST nr_to_read = std::min(search_space_len - keep_len, search_chunk_size);
      CORE_ADDR read_addr = start_addr + search_chunk_size + keep_len;
      if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, search_buf.data() + keep_len,
                      read_addr, nr_to_read) != static_cast<LONGEST>(nr_to_read)) {
        warning(_("Unable to access target memory at %s, halting search."),
                hex_string(read_addr));
        return -1;
      }
      // START_ADDR must match the buffer's first byte, because a match's address is computed from
      // its offset in the buffer.
      start_addr += search_chunk_size;
    }
  }
  return 0;
}

int target_search_memory(CORE_ADDR start_addr, ULONGEST search_space_len, const kvt_byte *pattern,
                         ULONGEST pattern_len, CORE_ADDR *found_addrp) {
  if (targetdebug)
    fprintf_unfiltered(kvt_stdlog, "target_search_memory (%s, ...)\n", hex_string(start_addr));

  // The topmost layer with its own search method gets the whole request, and its result is
  // returned unchanged, without a second try by the simple search. If no layer has one, the simple
  // search reads through the top of the stack.
  target_ops *layer = nullptr;
  for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_search_memory != nullptr) {
      layer = t;
      break;
    }
  int found;
  if (layer != nullptr)
    found = layer->to_search_memory(layer, start_addr, search_space_len, pattern, pattern_len,
                                    found_addrp);
  else
    found = simple_search_memory(current_target.beneath, start_addr, search_space_len, pattern,
                                 pattern_len, found_addrp);

  if (targetdebug)
    fprintf_unfiltered(kvt_stdlog, "  = %d\n", found);
  return found;
}

namespace {

// Appends the low SIZE bytes of DATA in the target's byte order and drops higher bits. With size
// 2, 0x1234 becomes 12 34 on a big-endian target and 34 12 on a little-endian one; with size 1 it
// becomes 34.
void put_bits(ULONGEST data, std::vector<kvt_byte> &buf, int size, bool big_endian) {
  for (int i = 0; i < size; i++) {
    int shift = big_endian ? (size - 1 - i) * 8 : i * 8;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so bytes beyond its width are
    // written as 0.
    buf.push_back(static_cast<kvt_byte>(shift < 64 ? data >> shift : 0));
  }
}

const char *skip_blanks(const char *s) {
  // The cast matters because isspace is undefined for negative char values. The terminating null
  // is not a space, so the loop stops there.
  while (isspace(static_cast<unsigned char>(*s)))
    s++;
  return s;
}

struct find_args {
  std::vector<kvt_byte> pattern;
  CORE_ADDR start = 0;
  ULONGEST length = 0;
  // Without a count in the command, the number of matches is in effect unlimited.
  ULONGEST max_count = std::numeric_limits<ULONGEST>::max();
  bool empty_range = false;
};

// Reads the options, the start, the end or length, and then the pattern, moving one cursor through
// the text. Bad input is reported through error, so a returned result is either an empty range or
// a nonempty pattern that fits in the range.
find_args parse_find_args(const char *args) {
  if (args == nullptr)
    error(_("Missing search parameters."));

  find_args out;
  kvtarch *arch = get_current_arch();
  bool big_endian = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG;
  const char *s = args;
  int size = 0;

  // Options may be joined or separate: "/b10", "/b/10" and "/b /10" all give size 1 and count 10.
  // A later size or count replaces an earlier one.
  while (*s == '/') {
    s++;
    while (*s != '\0' && *s != '/' && !isspace(static_cast<unsigned char>(*s))) {
      if (isdigit(static_cast<unsigned char>(*s))) {
        char *end;
        out.max_count = strtoull(s, &end, 10);
        s = end;
        // strtoull has already moved past the digits, so the increment at the end of the loop must
        // be skipped.
        continue;
      }
      switch (*s) {
      case 'b':
        size = 1;
        break;
      case 'h':
        size = 2;
        break;
      case 'w':
        size = 4;
        break;
      case 'g':
        size = 8;
        break;
      default:
        error(_("Invalid size granularity."));
      }
      s++;
    }
    s = skip_blanks(s);
  }

  value *v = parse_to_comma_and_eval(&s);
  CORE_ADDR start_addr = value_as_address(v);
  if (*s == ',')
    s++;
  s = skip_blanks(s);

  ULONGEST search_space_len;
  if (*s == '+') {
    s++;
    v = parse_to_comma_and_eval(&s);
    LONGEST len = value_as_long(v);
    if (len == 0) {
      // Nothing to search: the command reports no match.
      out.empty_range = true;
      // The pattern expressions are not evaluated in this case, and the other range fields keep
      // their defaults.
      return out;
    }
    if (len < 0)
      error(_("Invalid length."));
    // The target's addresses are 32 bits wide.
    const ULONGEST addr_max = 0xffffffffULL;
    ULONGEST ulen = static_cast<ULONGEST>(len);
    // The checks use the last byte's address, not the one after it, so a range may end exactly at
    // the top. From 0xfffffff0, a length of 16 ends at 0xffffffff and is accepted, while 17 is
    // refused. The final comparison catches a sum that wraps.
    if (ulen - 1 > addr_max || start_addr + ulen - 1 > addr_max ||
        start_addr + ulen - 1 < start_addr)
      error(_("Search space too large."));
    search_space_len = ulen;
  } else {
    v = parse_to_comma_and_eval(&s);
    CORE_ADDR end_addr = value_as_address(v);
    if (start_addr > end_addr)
      error(_("Invalid search space, end preceeds start."));
    // The end address is inclusive: 0x1000 to 0x10ff gives 0x100 bytes. The range 0 to 0xffffffff
    // would need 2^32, which the mask turns into 0 and the next test rejects.
    search_space_len = (end_addr - start_addr + 1) & 0xffffffffULL;
    if (search_space_len == 0)
      error(_("Overflow in address range computation, choose smaller range."));
  }

  if (*s == ',')
    s++;

  std::vector<kvt_byte> &pattern = out.pattern;
  pattern.reserve(100);
  while (*s != '\0') {
    s = skip_blanks(s);
    v = parse_to_comma_and_eval(&s);
    // Size 0 means that no size letter was given. The value's own bytes are then used at the full
    // length of its type, and otherwise the value is converted to an integer and cut to the given
    // size.
    if (size != 0) {
      ULONGEST x = static_cast<ULONGEST>(value_as_long(v));
      put_bits(x, pattern, size, big_endian);
    } else {
      type *t = check_typedef(value_type(v));
      const unsigned char *contents = value_contents(v);
      pattern.insert(pattern.end(), contents, contents + TYPE_LENGTH(t));
    }
    if (*s == ',')
      s++;
    s = skip_blanks(s);
  }

  if (pattern.empty())
    error(_("Missing search pattern."));
  if (search_space_len < pattern.size())
    error(_("Search space too small to contain pattern."));

  out.start = start_addr;
  out.length = search_space_len;
  return out;
}

void find_command(char *args, int) {
  find_args fa = parse_find_args(args);
  kvtarch *arch = get_current_arch();
  ULONGEST found_count = 0;
  CORE_ADDR last_found = 0;

  if (fa.empty_range) {
    printf_filtered(_("Empty search range.\n"));
  } else {
    CORE_ADDR start_addr = fa.start;
    ULONGEST search_space_len = fa.length;
    const ULONGEST pattern_len = fa.pattern.size();
    // The length test ends the loop once the rest cannot hold a match. A maximum count of 0 means
    // that no search is made at all.
    while (search_space_len >= pattern_len && found_count < fa.max_count) {
      CORE_ADDR found_addr;
      int found = target_search_memory(start_addr, search_space_len, fa.pattern.data(),
                                       pattern_len, &found_addr);
      // An absent pattern and a failed read both end the loop, and matches already printed still
      // count.
      if (found <= 0)
        break;
      print_address(arch, found_addr, kvt_stdout);
      printf_filtered("\n");
      ++found_count;
      last_found = found_addr;

      // The next search starts one byte after this match, so overlapping
      // matches are all found.
      ULONGEST next_len = search_space_len - (found_addr - start_addr) - 1;
      // With 10 bytes left and a match at offset 3, 6 bytes remain, starting at offset 4. A result
      // larger than the old length could come only from unsigned wraparound and is treated as 0.
      search_space_len = next_len > search_space_len ? 0 : next_len;
      start_addr = found_addr + 1;
    }
  }

  // The count is stored even when it is 0, whereas "$_" keeps its earlier value if nothing
  // matched.
  set_internalvar_integer(lookup_internalvar("numfound"), static_cast<LONGEST>(found_count));
  if (found_count > 0) {
    type *ptr_type = builtin_type(arch)->builtin_data_ptr;
    set_internalvar(lookup_internalvar("_"), value_from_pointer(ptr_type, last_found));
    printf_filtered("%d pattern%s found.\n", static_cast<int>(found_count),
                    found_count > 1 ? "s" : "");
  } else {
    printf_filtered(_("Pattern not found.\n"));
  }
}

} // namespace

void _initialize_mem_search(void) {
  add_com("find", class_vars, find_command,
          _("Search memory for a sequence of bytes.\n"
            "Usage:\nfind [/size-char] [/max-count] start-address, end-address, expr1 [, expr2 "
            "...]\n"
            "find [/size-char] [/max-count] start-address, +length, expr1 [, expr2 ...]\n"
            "size-char is one of b,h,w,g for 8,16,32,64 bit values respectively,\n"
            "and if not specified the size is taken from the type of the expression\n"
            "in the current language.\n"
            "Note that this means for example that in the case of C-like languages\n"
            "a search for an untyped 0x42 will search for \"(int) 0x42\"\n"
            "which is typically four bytes.\n"
            "\n"
            "The address of the last match is stored as the value of \"$_\".\n"
            "Convenience variable \"$numfound\" is set to the number of matches."));
}
