// Data transfer through the target stack: the one generic transfer with
// the memory policy (read-only sections from the file, memory regions, the
// data cache, falling through to lower layers, hiding breakpoints), and the
// loops, readers and writers built on it.
#define KVT_MODULE "kvt/target-memory"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "kvt/exceptions.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/memattr.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/target.h"
#include "oxl/oxl.h"

// Moves bytes between the debugger and the target stack. The readers and writers loop over
// target_xfer_partial, which clips memory requests to the address space and sends ordinary, stack
// and code memory through memory_xfer_partial; there the read-only sections, memory regions, data
// cache and breakpoint shadows come into play. Raw memory and other objects go directly to the
// layer's own transfer method. On top of this sit readers that return a status, raise an error or
// collect whatever is readable, and a block writer that erases flash before programming it. The
// flags trust_readonly, show_memory_breakpoints and hidden_writes alter the common path for every
// caller.
int trust_readonly;
// While this is zero, reads through memory_xfer_partial have the program's own bytes put back over
// inserted breakpoints; nonzero shows memory as it really is.
int show_memory_breakpoints;

// Passing a null pointer to a %s conversion is undefined, and the annex is often null.
static const char *log_str(const char *s) { return s != nullptr ? s : "(null)"; }

// ---- The end of the address space ----

// One past the highest address of the program's architecture; 0 when
// addresses take all 64 bits.
static ULONGEST address_space_end() {
  // With 32 address bits the end is 0x100000000. For 64 bits the shift itself would be undefined,
  // hence the 0 that callers must test for before comparing.
  int bits = target_addr_bit();
  return bits > 0 && bits < 64 ? ULONGEST{1} << bits : 0;
}

// How many of LEN bytes at ADDR lie inside the address space.  The layers
// below take addresses modulo their own width: a range past the top would
// come back as the bytes at address 0.
static LONGEST within_address_space(ULONGEST addr, LONGEST len) {
  ULONGEST end = address_space_end();
  if (end == 0 || len <= 0)
    return len;
  if (addr >= end)
    return 0;
  // The test above guarantees that end - addr does not wrap, and comparing with the room left
  // avoids an overflow in addr + len. With 32 address bits, 32 bytes at 0xfffffff0 are cut to 16.
  return static_cast<ULONGEST>(len) > end - addr ? static_cast<LONGEST>(end - addr) : len;
}

// For these objects the offset of a transfer is an address, so the limit at the top of the address
// space applies to them.
static bool memory_object_p(enum target_object object) {
  return object == TARGET_OBJECT_MEMORY || object == TARGET_OBJECT_RAW_MEMORY ||
         object == TARGET_OBJECT_STACK_MEMORY || object == TARGET_OBJECT_CODE_MEMORY ||
         object == TARGET_OBJECT_FLASH;
}

// ---- The memory path ----

// Writes under way of bytes that reads never show.
static int hidden_writes;

// Makes one attempt at a transfer and returns the bytes moved, which may be fewer than LEN, or 0
// or a negative value if none could be. One of READBUF and WRITEBUF is null, and that choice gives
// the direction. The caller has already clipped the range to the address space and loops for the
// remainder.
static LONGEST memory_xfer_partial(target_ops *ops, enum target_object object, kvt_byte *readbuf,
                                   const kvt_byte *writebuf, ULONGEST memaddr, LONGEST len) {
  if (len == 0)
    return 0;

  // This comes before the region lookup, so a read served from a read-only section is subject
  // neither to the region's access mode nor to the cache.
  if (readbuf != nullptr && trust_readonly) {
    target_section *secp = target_section_by_addr(ops, memaddr);
    if (secp != nullptr && (secp->the_oxl_section->flags & SEC_READONLY)) {
      target_section_table *table = target_get_section_table(ops);
      return section_table_xfer_memory_partial(readbuf, writebuf, memaddr, len, table->sections,
                                               table->sections_end, nullptr);
    }
  }

  mem_region *region = lookup_mem_region(memaddr);
  LONGEST reg_len = len;
  // A region's end is exclusive, and 0 means it runs to the top. If the region ends at 0x2000, a
  // request for 0x100 bytes at 0x1fc0 is cut to 0x40; the rest comes in a later call and is judged
  // by the next region's attributes.
  if (region->hi != 0 && memaddr + len > region->hi)
    reg_len = static_cast<LONGEST>(region->hi - memaddr);

  switch (region->attrib.mode) {
  case MEM_RO:
    if (writebuf != nullptr)
      return -1;
    break;
  case MEM_WO:
    if (readbuf != nullptr)
      return -1;
    break;
  case MEM_FLASH:
    // Flash has to be erased before it is programmed. target_write_memory_blocks does both and
    // transfers with TARGET_OBJECT_FLASH, which does not pass through this function.
    if (writebuf != nullptr)
      error(_("Writing to flash memory forbidden in this context"));
    break;
  case MEM_NONE:
    return -1;
  case MEM_RW:
    break;
  }

  // The frames were worked out from the memory about to change (a saved
  // return address, a frame pointer): whatever writes it.
  if (writebuf != nullptr && hidden_writes == 0)
    frame_cache_before_write();

  inferior *inf = ptid_equal(inferior_ptid, null_ptid) ? nullptr : find_inferior_pid(inferior_ptid.pid);
  LONGEST res;
  // The cache describes the live process, so it is bypassed without an inferior or while a trace
  // frame is selected. Otherwise the region may allow caching for any access, or the stack cache
  // setting allows it for requests marked as stack or code.
  if (inf != nullptr && get_traceframe_number() == -1 &&
      (region->attrib.cache ||
       (stack_cache_enabled_p &&
        (object == TARGET_OBJECT_STACK_MEMORY || object == TARGET_OBJECT_CODE_MEMORY)))) {
    if (readbuf != nullptr)
      res = dcache_xfer_memory(ops, target_dcache, memaddr, readbuf, static_cast<int>(reg_len), 0);
    else
      res = dcache_xfer_memory(ops, target_dcache, memaddr, const_cast<kvt_byte *>(writebuf),
                               static_cast<int>(reg_len), 1);
    // Even a result of 0 becomes a failure here, so the loops above return -1 instead of a short
    // count.
    if (res <= 0)
      return -1;
    if (readbuf != nullptr && !show_memory_breakpoints)
      breakpoint_restore_shadows(readbuf, memaddr, reg_len);
    return res;
  }

  // A layer that cannot move the bytes lets the one beneath try, unless it
  // claims all memory.
  target_ops *t = ops;
  do {
    res = t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, readbuf, writebuf, memaddr,
                             reg_len);
    if (res > 0)
      break;
    // The layer has had its own attempt by now; if it claims all memory, its failure is final and
    // nothing beneath is asked.
    if (t->to_has_all_memory(t))
      break;
    t = t->beneath;
  } while (t != nullptr);

  if (readbuf != nullptr && !show_memory_breakpoints)
    breakpoint_restore_shadows(readbuf, memaddr, reg_len);

  // A plain write to stack memory must not leave stale cached stack bytes.
  if (res > 0 && inf != nullptr && writebuf != nullptr && !region->attrib.cache &&
      stack_cache_enabled_p && object == TARGET_OBJECT_MEMORY)
    dcache_update(target_dcache, memaddr, writebuf, static_cast<int>(res));

  return res;
}

// The single gate for transfers: it checks write permission, clips memory to the address space,
// picks the path and logs the result. A positive result may be less than LEN, 0 means there is
// nothing more, and a negative value is a failure.
LONGEST target_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                            LONGEST len) {
  target_assert(ops->to_xfer_partial != NULL);

  // The permission covers writes of every object kind, not just memory.
  if (writebuf != nullptr && !may_write_memory)
    error(_("Writing to memory is not allowed (addr %s, len %s)"), core_addr_to_string_nz(offset),
          plongest(len));

  // Memory ends at the top of the address space: nothing more moves there.
  if (memory_object_p(object))
    len = within_address_space(offset, len);

  LONGEST retval;
  // A range clipped to nothing counts as the end of the object, not as an error. In a 32-bit
  // space, target_read of 32 bytes at 0xfffffff0 gets 16, then 0, and returns 16.
  if (len <= 0 && memory_object_p(object))
    retval = 0;
  else if (object == TARGET_OBJECT_MEMORY || object == TARGET_OBJECT_STACK_MEMORY ||
           object == TARGET_OBJECT_CODE_MEMORY)
    retval = memory_xfer_partial(ops, object, readbuf, writebuf, offset, len);
  else {
    // Raw memory avoids the region checks, the cache and the hiding of breakpoints, but the layer
    // is still asked for it under the ordinary memory object.
    enum target_object raw_object = object == TARGET_OBJECT_RAW_MEMORY ? TARGET_OBJECT_MEMORY : object;
    retval = ops->to_xfer_partial(ops, raw_object, annex, readbuf, writebuf, offset, len);
  }

  if (targetdebug) {
    target_log("%s:target_xfer_partial (%d, %s, %s, %s, %s, %s) = %s", ops->to_shortname,
               static_cast<int>(object), log_str(annex), host_address_to_string(readbuf),
               host_address_to_string(writebuf), core_addr_to_string_nz(offset), plongest(len),
               plongest(retval));
    target_debug_dump_bytes(writebuf != nullptr ? writebuf : readbuf, retval);
  }
  return retval;
}

// Serves layers that have no transfer method of their own. Memory goes to the older
// deprecated_xfer_memory where the layer has one; otherwise the request passes to the layer
// beneath, and the bottom of the stack answers -1.
LONGEST default_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len) {
  if (object == TARGET_OBJECT_MEMORY && ops->deprecated_xfer_memory != nullptr) {
    // The older method can return 0 both for nothing moved and for a failure, and only errno
    // separates the two. A value left over from an earlier call would turn a plain 0 into -1.
    errno = 0;
    int xfered;
    if (writebuf != nullptr) {
      // The older method takes one non-const buffer for both directions, so a write works on a
      // copy and the caller's data cannot be changed.
      std::vector<kvt_byte> buffer(writebuf, writebuf + len);
      xfered = ops->deprecated_xfer_memory(offset, buffer.data(), static_cast<int>(len), 1,
                                           nullptr, ops);
    } else
      xfered = ops->deprecated_xfer_memory(offset, readbuf, static_cast<int>(len), 0, nullptr, ops);
    if (xfered > 0)
      return xfered;
    if (xfered == 0 && errno == 0)
      return 0;
    return -1;
  }
  if (ops->beneath != nullptr)
    return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset,
                                         len);
  return -1;
}

// ---- Loops ----

LONGEST target_read_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *buf, ULONGEST offset, LONGEST len) {
  return target_xfer_partial(ops, object, annex, buf, nullptr, offset, len);
}

// The most of memory one partial read asks for: a long read honours a
// quit request between pieces a layer moves quickly, however much it could
// move at once.
constexpr LONGEST memory_read_piece = 64 * 1024;

// Returns LEN when everything was read, a smaller count when the object ended early, and -1 when a
// piece failed, even if earlier pieces succeeded. Comparing the result with LEN is therefore the
// test for success.
LONGEST target_read(target_ops *ops, enum target_object object, const char *annex, kvt_byte *buf,
                    ULONGEST offset, LONGEST len) {
  LONGEST xfered = 0;
  const bool memory = memory_object_p(object);
  while (xfered < len) {
    LONGEST ask = len - xfered;
    // A read of 150000 bytes asks for 65536, 65536 and then 18928, provided each piece arrives
    // whole. Other objects are asked for in full.
    if (memory && ask > memory_read_piece)
      ask = memory_read_piece;
    LONGEST xfer = target_read_partial(ops, object, annex, buf + xfered, offset + xfered, ask);
    if (xfer == 0)
      return xfered;
    if (xfer < 0)
      return -1;
    xfered += xfer;
    QUIT;
  }
  return len;
}

LONGEST target_write_with_progress(target_ops *ops, enum target_object object,
                                   const char *annex, const kvt_byte *buf, ULONGEST offset,
                                   LONGEST len, void (*progress)(ULONGEST, void *),
                                   void *baton) {
  // A write that would run past the top of the address space is refused
  // whole, before a byte of it lands.
  if (memory_object_p(object) && within_address_space(offset, len) < len)
    return -1;
  // The callback gets 0 before the first byte moves and then the size of each piece, not a running
  // total, so it must do its own adding up.
  if (progress != nullptr)
    progress(0, baton);
  LONGEST xfered = 0;
  while (xfered < len) {
    LONGEST xfer = target_xfer_partial(ops, object, annex, nullptr, buf + xfered,
                                       offset + xfered, len - xfered);
    if (xfer == 0)
      return xfered;
    // Pieces written earlier stay written, so -1 does not mean that the target is unchanged.
    if (xfer < 0)
      return -1;
    if (progress != nullptr)
      progress(static_cast<ULONGEST>(xfer), baton);
    xfered += xfer;
    QUIT;
  }
  return len;
}

LONGEST target_write(target_ops *ops, enum target_object object, const char *annex,
                     const kvt_byte *buf, ULONGEST offset, LONGEST len) {
  return target_write_with_progress(ops, object, annex, buf, offset, len, nullptr, nullptr);
}

// Reads an object of unknown size until a transfer returns 0. On a positive result *BUF_P is a
// heap block that the caller frees; on 0 or -1 it is left as it was and nothing is handed over.
// PADDING bytes beyond the data are kept free for the caller.
static LONGEST target_read_alloc_1(target_ops *ops, enum target_object object, const char *annex,
                                   kvt_byte **buf_p, int padding) {
  target_assert(object != TARGET_OBJECT_MEMORY);
  size_t buf_alloc = 4096;
  kvt_byte *buf = static_cast<kvt_byte *>(xmalloc(buf_alloc));
  size_t buf_pos = 0;
  // A target that fails mid-object (a lost line) raises: the buffer goes.
  struct buffer_guard {
    // Points at the variable and not at the block, so the guard frees the right memory after a
    // reallocation has moved it.
    kvt_byte **buf;
    bool owned = true;
    ~buffer_guard() {
      if (owned)
        xfree(*buf);
    }
  } guard{&buf};
  while (true) {
    LONGEST n = target_read_partial(ops, object, annex, buf + buf_pos, buf_pos,
                                    static_cast<LONGEST>(buf_alloc - buf_pos - padding));
    // The two exits below free the block or give it away themselves. The guard takes over again
    // before the reallocation and QUIT, either of which may raise.
    guard.owned = false;
    if (n < 0) {
      xfree(buf);
      return -1;
    }
    if (n == 0) {
      if (buf_pos == 0)
        xfree(buf);
      else
        *buf_p = buf;
      return static_cast<LONGEST>(buf_pos);
    }
    buf_pos += static_cast<size_t>(n);
    guard.owned = true;
    // Keeps at least half of the buffer free: 2049 bytes in a 4096-byte buffer make it grow to
    // 8192. The next request then has a nonzero length; asking for 0 bytes could bring back a 0
    // that looks like the end of the object.
    if (buf_alloc < buf_pos * 2) {
      // The object's size is the target's: one the host cannot hold is an
      // error.
      buf = static_cast<kvt_byte *>(xrealloc_requested(buf, buf_alloc * 2));
      buf_alloc *= 2;
    }
    QUIT;
  }
}

LONGEST target_read_alloc(target_ops *ops, enum target_object object, const char *annex,
                          kvt_byte **buf_p) {
  return target_read_alloc_1(ops, object, annex, buf_p, 0);
}

// Null means that the read failed, while an empty object gives an allocated empty string. In both
// successful cases the caller frees the result.
char *target_read_stralloc(target_ops *ops, enum target_object object, const char *annex) {
  kvt_byte *buffer = nullptr;
  LONGEST transferred = target_read_alloc_1(ops, object, annex, &buffer, 1);
  if (transferred < 0)
    return nullptr;
  // The buffer has already been freed in this case and the pointer is still null, so a fresh
  // string is needed.
  if (transferred == 0)
    return xstrdup("");
  // The padding of 1 requested above guarantees room for this terminator.
  buffer[transferred] = 0;
  // A shorter strlen reveals a null inside the data. The whole block is still returned, but string
  // functions will see only the part before that null.
  if (strlen(reinterpret_cast<char *>(buffer)) < static_cast<size_t>(transferred))
    warning(_("target object %d, annex %s, contained unexpected null characters"),
            static_cast<int>(object), annex != nullptr ? annex : "(none)");
  return reinterpret_cast<char *>(buffer);
}

char *target_get_osdata(const char *type) {
  target_ops *t;
  // With a process layer on the stack the live target answers; otherwise the default run target is
  // looked up, so the query also works before a program has been started.
  if (current_target.to_stratum >= process_stratum)
    t = current_target.beneath;
  else
    t = find_default_run_target("get OS data");
  if (t == nullptr)
    return nullptr;
  return target_read_stralloc(t, TARGET_OBJECT_OSDATA, type);
}

// ---- Memory in the program's address space ----

int target_read_memory(CORE_ADDR memaddr, kvt_byte *myaddr, int len) {
  // The transfer starts at the first layer below current_target. Anything short of LEN bytes is
  // reported as EIO, in which case the buffer may be partly filled.
  target_ops *ops = current_target.beneath;
  if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, myaddr, memaddr, len) == len)
    return 0;
  return EIO;
}

// Same contract as target_read_memory, but the stack object lets memory_xfer_partial use the cache
// in a region not marked cacheable, if the stack cache is enabled.
int target_read_stack(CORE_ADDR memaddr, kvt_byte *myaddr, int len) {
  target_ops *ops = current_target.beneath;
  if (target_read(ops, TARGET_OBJECT_STACK_MEMORY, nullptr, myaddr, memaddr, len) == len)
    return 0;
  return EIO;
}

// The code object gives instruction fetches the same access to that cache as stack reads.
int target_read_code(CORE_ADDR memaddr, kvt_byte *myaddr, int len) {
  target_ops *ops = current_target.beneath;
  if (target_read(ops, TARGET_OBJECT_CODE_MEMORY, nullptr, myaddr, memaddr, len) == len)
    return 0;
  return EIO;
}

// EIO may come after part of the data has been written, since the loop underneath works piece by
// piece.
int target_write_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, int len) {
  target_ops *ops = current_target.beneath;
  if (target_write(ops, TARGET_OBJECT_MEMORY, nullptr, myaddr, memaddr, len) == len)
    return 0;
  return EIO;
}

// For writes that do not change what the program's memory appears to hold. While the counter is
// nonzero, memory_xfer_partial leaves the frame cache alone. A counter copes with nested calls,
// and the destructor lowers it even if the write raises.
int target_write_hidden_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, int len) {
  struct hidden {
    hidden() { hidden_writes++; }
    ~hidden() { hidden_writes--; }
  } scope;
  return target_write_memory(memaddr, myaddr, len);
}

bool memory_address_past_top(CORE_ADDR memaddr) {
  ULONGEST end = address_space_end();
  // In a 64-bit space the end is 0 and no address lies past the top.
  return end != 0 && memaddr >= end;
}

// An address beyond the address space is shown whole: cut to the address
// width it would name a byte that can be read.
const char *memory_address_string(CORE_ADDR memaddr) {
  return memory_address_past_top(memaddr) ? hex_string(static_cast<LONGEST>(memaddr))
                                          : paddress(target_addr_bit(), memaddr);
}

// Does not return. The readers and writers here report every failure as EIO, which gets the plain
// wording; any other status adds the host's text for that error.
void memory_error(int status, CORE_ADDR memaddr) {
  if (status == EIO)
    throw_error(err_memory, _("Cannot access memory at address %s"), memory_address_string(memaddr));
  throw_error(err_memory, _("Error accessing memory address %s: %s."), memory_address_string(memaddr),
              safe_strerror(status));
}

// Reads raw memory from the given layer, so the data cache and breakpoint shadows play no part,
// and raises an error if any byte is lacking.
void get_target_memory(target_ops *ops, CORE_ADDR addr, kvt_byte *buf, LONGEST len) {
  if (target_read(ops, TARGET_OBJECT_RAW_MEMORY, nullptr, buf, addr, len) != len)
    memory_error(EIO, addr);
}

ULONGEST get_target_memory_unsigned(target_ops *ops, CORE_ADDR addr, int len, int byte_order) {
  kvt_byte buf[sizeof(ULONGEST)];
  // The length is checked before the read because the buffer holds 8 bytes and the read itself has
  // no bound but LEN.
  target_assert(len <= (int) sizeof (buf));
  get_target_memory(ops, addr, buf, len);
  return extract_unsigned_integer(buf, len, byte_order);
}

// LEN whole, here and in write_memory: a length past the range of an int
// (a value of a huge type, a script's buffer) is not cut.
static void read_memory_object(enum target_object object, CORE_ADDR memaddr, kvt_byte *myaddr,
                               ssize_t len) {
  // The error names the start of the request, which is not necessarily the byte that could not be
  // read.
  if (target_read(current_target.beneath, object, nullptr, myaddr, memaddr, len) != len)
    memory_error(EIO, memaddr);
}

void read_memory(CORE_ADDR memaddr, kvt_byte *myaddr, ssize_t len) {
  read_memory_object(TARGET_OBJECT_MEMORY, memaddr, myaddr, len);
}

void read_stack(CORE_ADDR memaddr, kvt_byte *myaddr, ssize_t len) {
  read_memory_object(TARGET_OBJECT_STACK_MEMORY, memaddr, myaddr, len);
}

void write_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, ssize_t len) {
  target_ops *ops = current_target.beneath;
  // As with reads, the address reported is the start of the request, and part of the data may
  // already have landed.
  if (target_write(ops, TARGET_OBJECT_MEMORY, nullptr, myaddr, memaddr, len) != len)
    memory_error(EIO, memaddr);
}

// Integers are at most 8 bytes; a longer request is refused before any
// memory is read.
static void check_integer_length(int len) {
  if (len < 0 || len > static_cast<int>(sizeof(ULONGEST)))
    error(_("That operation is not available on integers of more than %d bytes."),
          static_cast<int>(sizeof(ULONGEST)));
}

LONGEST read_memory_integer(CORE_ADDR memaddr, int len, int byte_order) {
  check_integer_length(len);
  kvt_byte buf[sizeof(ULONGEST)];
  read_memory(memaddr, buf, len);
  ULONGEST v = extract_unsigned_integer(buf, len, byte_order);
  // Extends the sign by hand: the two bytes 0xfffe have bit 15 set, so the upper 48 bits are
  // filled and the result is -2. Lengths 0 and 8 are left out because they would shift by a
  // negative count or by the full 64 bits.
  if (len > 0 && len < 8 && (v & (ULONGEST(1) << (len * 8 - 1))))
    v |= ~ULONGEST(0) << (len * 8);
  return static_cast<LONGEST>(v);
}

ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len, int byte_order) {
  check_integer_length(len);
  kvt_byte buf[sizeof(ULONGEST)];
  read_memory(memaddr, buf, len);
  return extract_unsigned_integer(buf, len, byte_order);
}

// Returns 1 with the value stored, or 0 with *RETURN_VALUE untouched. A length outside 0 to 8 also
// ends as 0, since the error raised for it is caught here too.
int safe_read_memory_integer(CORE_ADDR memaddr, int len, int byte_order, LONGEST *return_value) {
  LONGEST value = 0;
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] { value = read_memory_integer(memaddr, len, byte_order); });
  if (e.reason < 0)
    return 0;
  *return_value = value;
  return 1;
}

void write_memory_unsigned_integer(CORE_ADDR addr, int len, int byte_order, ULONGEST value) {
  check_integer_length(len);
  kvt_byte buf[sizeof(ULONGEST)];
  store_unsigned_integer(buf, len, byte_order, value);
  write_memory(addr, buf, len);
}

void write_memory_signed_integer(CORE_ADDR addr, int len, int byte_order, LONGEST value) {
  // The cast keeps the two's complement bits, so -2 in two bytes is stored as 0xfffe.
  write_memory_unsigned_integer(addr, len, byte_order, static_cast<ULONGEST>(value));
}

// MAX_LEN must be at least 1 and BUFFER must hold that many bytes. The result is terminated either
// by the string's own null or by force at the limit, and unreadable memory raises an error.
void read_memory_string(CORE_ADDR memaddr, char *buffer, int max_len) {
  char *cp = buffer;
  while (true) {
    if (cp - buffer >= max_len) {
      // No null turned up within the limit, so the last byte read is given up for the terminator.
      buffer[max_len - 1] = '\0';
      break;
    }
    int cnt = max_len - static_cast<int>(cp - buffer);
    // Reading up to 8 bytes at a time saves requests but may touch memory a little beyond the end
    // of the string.
    if (cnt > 8)
      cnt = 8;
    read_memory(memaddr + (cp - buffer), reinterpret_cast<kvt_byte *>(cp), cnt);
    int i;
    for (i = 0; i < cnt && *cp; i++, cp++)
      ;
    // The index is tested first because after a full chunk cp points at a byte that has not been
    // read yet.
    if (i < cnt && !*cp)
      break;
  }
}

// Returns the number of bytes stored, counting a terminator if one was found. *STRING is set even
// after a read error and then holds the bytes before the failure, so the caller frees it in every
// case and must not rely on a terminator.
int target_read_string(CORE_ADDR memaddr, char **string, int len, int *errnop) {
  target_assert(string);
  int buffer_allocated = 4;
  char *buffer = static_cast<char *>(xmalloc(static_cast<size_t>(buffer_allocated)));
  char *bufptr = buffer;
  int errcode = 0;
  char buf[4];
  while (len > 0) {
    // Reads whole aligned words. Starting at 0x1003, the first pass reads the word at 0x1000 and
    // uses only its last byte, with tlen 1 and offset 3; the next pass starts at 0x1004 and uses
    // all four.
    int tlen = 4 - static_cast<int>(memaddr & 3);
    int offset = static_cast<int>(memaddr & 3);
    errcode = target_read_memory(memaddr & ~CORE_ADDR(3), reinterpret_cast<kvt_byte *>(buf), 4);
    if (errcode != 0) {
      // The word may straddle into unreadable memory; try the one byte.
      tlen = 1;
      offset = 0;
      errcode = target_read_memory(memaddr, reinterpret_cast<kvt_byte *>(buf), 1);
      if (errcode != 0)
        break;
    }
    // One doubling is enough, because a pass adds at most 4 bytes and the buffer never holds
    // fewer. The block may move, so the write position is saved as an offset and rebuilt.
    if (bufptr - buffer + tlen > buffer_allocated) {
      long bytes = bufptr - buffer;
      buffer_allocated *= 2;
      buffer = static_cast<char *>(xrealloc(buffer, static_cast<size_t>(buffer_allocated)));
      bufptr = buffer + bytes;
    }
    bool done = false;
    for (int i = 0; i < tlen; i++) {
      *bufptr++ = buf[i + offset];
      if (buf[i + offset] == '\0') {
        done = true;
        break;
      }
    }
    memaddr += tlen;
    len -= tlen;
    if (done)
      break;
  }
  *string = buffer;
  if (errnop != nullptr)
    *errnop = errcode;
  return static_cast<int>(bufptr - buffer);
}

// ---- The robust reader ----

static void read_whatever_is_readable(target_ops *ops, ULONGEST begin, ULONGEST end,
                                      memory_read_result_vector *result) {
  // The caller has just failed to read this range, so for a single byte there is nothing left to
  // try.
  if (end - begin <= 1)
    return;
  // A quit between the reads below frees the buffer.
  std::unique_ptr<kvt_byte, void (*)(void *)> owned(
      static_cast<kvt_byte *>(xmalloc_requested(end - begin)), xfree);
  kvt_byte *buf = owned.get();
  int forward;
  ULONGEST current_begin = begin, current_end = end;
  // One end must be readable for the search to start. The result is a single run touching that
  // end; a readable stretch with unreadable bytes on both sides of it is not found.
  if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buf, begin, 1) == 1) {
    forward = 1;
    ++current_begin;
  } else if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buf + (end - begin) - 1, end - 1,
                         1) == 1) {
    forward = 0;
    --current_end;
  } else {
    return;
  }

  // [current_begin, current_end) is not known to be readable; bisect it.
  while (current_end - current_begin > 1) {
    ULONGEST first_half_begin, first_half_end;
    ULONGEST second_half_begin, second_half_end;
    // The first half is the one next to the bytes already read. If it reads whole, the boundary
    // lies in the second half; if not, it lies in the first. For a range 0 to 8 readable below 5,
    // the unknown part shrinks from [1,8) to [4,8), [4,6) and [5,6), and the run found is [0,5).
    ULONGEST middle = current_begin + (current_end - current_begin) / 2;
    if (forward) {
      first_half_begin = current_begin;
      first_half_end = middle;
      second_half_begin = middle;
      second_half_end = current_end;
    } else {
      first_half_begin = middle;
      first_half_end = current_end;
      second_half_begin = current_begin;
      second_half_end = middle;
    }
    LONGEST xfer = target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buf + (first_half_begin - begin),
                               first_half_begin, static_cast<LONGEST>(first_half_end - first_half_begin));
    if (xfer == static_cast<LONGEST>(first_half_end - first_half_begin)) {
      current_begin = second_half_begin;
      current_end = second_half_end;
    } else {
      current_begin = first_half_begin;
      current_end = first_half_end;
    }
  }

  memory_read_result r;
  if (forward) {
    r.begin = begin;
    r.end = current_begin;
    // The block was sized for the whole range, so it may be larger than the piece; r.end marks how
    // much of it is valid.
    r.data = owned.release();
  } else {
    r.begin = current_end;
    r.end = end;
    // The readable bytes sit at the tail of the buffer, while a result's data has to start with
    // the byte at r.begin, so they are copied to a block of their own.
    r.data = static_cast<kvt_byte *>(xmalloc_requested(end - current_end));
    memcpy(r.data, buf + (current_end - begin), end - current_end);
  }
  if (r.end == r.begin) {
    xfree(r.data);
    return;
  }
  result->push_back(r);
}

// Each result owns its data, which the vector itself would not free.
void free_memory_read_result_vector(memory_read_result_vector *v) {
  for (memory_read_result &r : *v)
    xfree(r.data);
  v->clear();
}

// Returns the readable parts of the range in ascending order and simply leaves out the gaps, so an
// empty vector means that nothing could be read. The caller releases the pieces with
// free_memory_read_result_vector.
memory_read_result_vector read_memory_robust(target_ops *ops, ULONGEST offset, LONGEST len) {
  memory_read_result_vector result;
  // A quit or a buffer the host cannot give frees the pieces read so far.
  struct pieces_guard {
    memory_read_result_vector *v;
    ~pieces_guard() {
      if (v != nullptr)
        free_memory_read_result_vector(v);
    }
  } guard{&result};
  len = within_address_space(offset, len);
  LONGEST xfered = 0;
  while (xfered < len) {
    mem_region *region = lookup_mem_region(offset + xfered);
    target_assert(region);
    LONGEST rlen;
    if (region->hi == 0)
      rlen = len - xfered;
    else
      rlen = static_cast<LONGEST>(region->hi - offset - xfered);
    // The region forbids reading, so it is skipped without asking the target. This step may carry
    // the count past LEN, which ends the loop.
    if (region->attrib.mode == MEM_NONE || region->attrib.mode == MEM_WO) {
      xfered += rlen;
    } else {
      LONGEST to_read = std::min(len - xfered, rlen);
      std::unique_ptr<kvt_byte, void (*)(void *)> buffer(
          static_cast<kvt_byte *>(xmalloc_requested(static_cast<size_t>(to_read))), xfree);
      LONGEST xfer =
          target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buffer.get(), offset + xfered, to_read);
      // A failed chunk is searched for a readable edge and then counted as finished, whatever was
      // found. A short read keeps its piece, and the next pass carries on from where it stopped.
      if (xfer <= 0) {
        buffer.reset();
        read_whatever_is_readable(ops, offset + xfered, offset + xfered + to_read, &result);
        xfered += to_read;
      } else {
        memory_read_result r;
        r.data = buffer.release();
        r.begin = offset + xfered;
        r.end = r.begin + xfer;
        result.push_back(r);
        xfered += xfer;
      }
      QUIT;
    }
  }
  // Disarms the guard, which would otherwise free the pieces being returned.
  guard.v = nullptr;
  return result;
}

// ---- The memory map, flash and verification ----

mem_region_vector *target_memory_map(void) {
  if (targetdebug)
    target_log("target_memory_map ()\n");
  target_ops *t = find_layer<&target_ops::to_memory_map>();
  if (t == nullptr)
    return nullptr;
  // The layer hands over ownership of the vector: it is deleted below if it is rejected and
  // otherwise belongs to the caller.
  mem_region_vector *result = t->to_memory_map(t);
  if (result == nullptr)
    return nullptr;
  std::stable_sort(result->begin(), result->end(), mem_region_lessthan);
  mem_region *last_one = nullptr;
  for (size_t ix = 0; ix < result->size(); ix++) {
    mem_region *this_one = &(*result)[ix];
    this_one->number = static_cast<int>(ix);
    // After sorting, comparing neighbours is enough. A region with an end of 0 runs to the top, so
    // any region after it overlaps, while regions that merely touch are accepted.
    if (last_one != nullptr && (last_one->hi == 0 || last_one->hi > this_one->lo)) {
      warning(_("Overlapping regions in memory map: ignoring"));
      delete result;
      return nullptr;
    }
    last_one = this_one;
  }
  return result;
}

// One step of a sequence: erase the blocks, write them as TARGET_OBJECT_FLASH, then call
// target_flash_done. Without a layer that can erase, tcomplain takes over.
void target_flash_erase(ULONGEST address, LONGEST length) {
  target_ops *t = find_layer<&target_ops::to_flash_erase>();
  if (t == nullptr)
    tcomplain();
  if (targetdebug)
    target_log("target_flash_erase (%s, %s)\n", hex_string(static_cast<LONGEST>(address)),
               phex(static_cast<ULONGEST>(length), 8));
  t->to_flash_erase(t, address, length);
}

// Closes the sequence begun by target_flash_erase, once the last flash write has been made.
void target_flash_done(void) {
  target_ops *t = find_layer<&target_ops::to_flash_done>();
  if (t == nullptr)
    tcomplain();
  if (targetdebug)
    target_log("target_flash_done\n");
  t->to_flash_done(t);
}

int target_verify_memory(const kvt_byte *data, CORE_ADDR memaddr, ULONGEST size) {
  target_ops *t = find_layer<&target_ops::to_verify_memory>();
  if (t == nullptr)
    tcomplain();
  // The layer's verdict is passed on unchanged; no bytes are read back and compared here.
  int retval = t->to_verify_memory(t, data, memaddr, size);
  if (targetdebug)
    target_log("target_verify_memory (%s, %s) = %d\n", paddress(target_addr_bit(), memaddr),
               pulongest(size), retval);
  return retval;
}

// ---- Writing blocks, with flash ----

static bool compare_block_starting_address(const memory_write_request &a,
                                           const memory_write_request &b) {
  return a.begin < b.begin;
}

// Splits the requests by region, flash claims apart from the others.
static void split_regular_and_flash_blocks(const std::vector<memory_write_request> &blocks,
                                           std::vector<memory_write_request> *regular_blocks,
                                           std::vector<memory_write_request> *flash_blocks) {
  // Walks the regions upwards from address 0 and clips every request against each one. Because the
  // requests arrive sorted, both output lists are sorted too, which blocks_to_erase and
  // compute_garbled_blocks depend on.
  CORE_ADDR cur_address = 0;
  while (true) {
    mem_region *region = lookup_mem_region(cur_address);
    CORE_ADDR region_lo = region->lo, region_hi = region->hi;
    enum mem_access_mode mode = region->attrib.mode;
    std::vector<memory_write_request> *v = mode == MEM_FLASH ? flash_blocks : regular_blocks;
    for (const memory_write_request &r : blocks) {
      if ((region_hi == 0 || r.begin < region_hi) && r.end > region_lo) {
        memory_write_request n = r;
        if (r.begin < region_lo) {
          // Data and start address move together. With a region boundary at 0x8000, a request for
          // 0x7ff0 to 0x8010 becomes 0x7ff0 to 0x8000 and 0x8000 to 0x8010, the second with its
          // data pointer advanced by 0x10.
          n.data = r.data + (region_lo - r.begin);
          n.begin = region_lo;
        }
        if (region_hi != 0 && n.end > region_hi)
          n.end = region_hi;
        v->push_back(n);
      }
    }
    cur_address = region_hi;
    // The last region ends at 0, meaning the top of the address space; looking that address up
    // again would restart the walk.
    if (cur_address == 0)
      break;
  }
}

static void block_boundaries(CORE_ADDR address, CORE_ADDR *begin, CORE_ADDR *end) {
  mem_region *region = lookup_mem_region(address);
  target_assert(region->attrib.mode == MEM_FLASH);
  CORE_ADDR blocksize = static_cast<CORE_ADDR>(region->attrib.blocksize);
  // A flash region with no block size is treated as having one-byte blocks, which also avoids
  // dividing by zero.
  if (blocksize == 0)
    blocksize = 1;
  // Rounds down to a block start: with blocks of 0x400, 0x1234 becomes 0x1000.
  if (begin != nullptr)
    *begin = address / blocksize * blocksize;
  if (end != nullptr)
    *end = (address + blocksize - 1) / blocksize * blocksize;
}

static std::vector<memory_write_request>
blocks_to_erase(const std::vector<memory_write_request> &written) {
  std::vector<memory_write_request> result;
  for (const memory_write_request &ptr : written) {
    CORE_ADDR begin, end;
    block_boundaries(ptr.begin, &begin, nullptr);
    // Looks up the last byte written and not the exclusive end, which may already belong to a
    // region that is not flash and would trip the assertion.
    block_boundaries(ptr.end - 1, nullptr, &end);
    // Looking at the last block alone is enough because the requests are sorted. Blocks that touch
    // are joined as well, so 0x1000 to 0x1400 followed by 0x1400 to 0x1800 becomes one erase.
    if (!result.empty() && result.back().end >= begin) {
      // The erase block only ever grows: a nested request must not shrink it.
      result.back().end = std::max<ULONGEST>(result.back().end, end);
    } else {
      memory_write_request n{};
      n.begin = begin;
      n.end = end;
      result.push_back(n);
    }
  }
  return result;
}

// Finds the erased ranges that no request rewrites, whose contents would be lost. For an erase of
// 0x1000 to 0x2000 with writes of 0x1200 to 0x1400 and 0x1800 to 0x2000, the result is 0x1000 to
// 0x1200 and 0x1400 to 0x1800. Both lists must be sorted by address.
static std::vector<memory_write_request>
compute_garbled_blocks(const std::vector<memory_write_request> &erased_blocks,
                       const std::vector<memory_write_request> &written_blocks) {
  std::vector<memory_write_request> result;
  for (const memory_write_request &erased : erased_blocks) {
    memory_write_request erased_p = erased;
    size_t j;
    for (j = 0; j < written_blocks.size(); ++j) {
      const memory_write_request &written = written_blocks[j];
      if (written.end <= erased_p.begin)
        continue;
      // Later requests start further up still, so the whole remainder is untouched by writes.
      if (written.begin >= erased_p.end) {
        result.push_back(erased_p);
        goto next_erased;
      }
      // The request covers everything that remains, so nothing here needs saving.
      if (written.begin <= erased_p.begin && written.end >= erased_p.end)
        goto next_erased;
      if (written.begin > erased_p.begin) {
        memory_write_request n = erased_p;
        n.end = written.begin;
        result.push_back(n);
        // The request rewrites what follows up to its end: a later request
        // starting inside it must not make that part look garbled.
        if (written.end >= erased_p.end)
          goto next_erased;
        erased_p.begin = written.end;
        continue;
      }
      // The request covers only the front, and the search goes on with the part behind it.
      if (written.end < erased_p.end) {
        erased_p.begin = written.end;
        continue;
      }
    }
    // The requests ran out with part of the block still uncovered.
    result.push_back(erased_p);
  next_erased:;
  }
  return result;
}

// Writes ordinary memory first and then erases and programs flash. Returns 0 on success, the read
// status if saving old flash contents failed, and -1 if an ordinary write fell short; a short
// flash write raises an error instead.
int target_write_memory_blocks(const std::vector<memory_write_request> &requests,
                               enum flash_preserve_mode preserve_flash_p,
                               void (*progress_cb)(ULONGEST, void *)) {
  std::vector<memory_write_request> blocks = requests;
  // Ends are exclusive and compared as plain numbers, so an end wrapped to 0 would seem to lie
  // below its start.
  for (const memory_write_request &r : blocks)
    target_assert(r.end != 0);
  std::stable_sort(blocks.begin(), blocks.end(), compare_block_starting_address);

  std::vector<memory_write_request> regular, flash;
  split_regular_and_flash_blocks(blocks, &regular, &flash);

  std::vector<memory_write_request> erased = blocks_to_erase(flash);
  // Buffers read back for preservation are ours to free.
  std::vector<std::unique_ptr<kvt_byte[]>> preserved;
  if (!erased.empty() && preserve_flash_p == flash_preserve) {
    std::vector<memory_write_request> garbled = compute_garbled_blocks(erased, flash);
    for (memory_write_request &g : garbled) {
      target_assert(g.data == NULL);
      // The requests added to the flash list only point at these buffers, so their owner has to
      // outlive the flash writes below.
      preserved.emplace_back(new kvt_byte[g.end - g.begin]);
      g.data = preserved.back().get();
      // Old contents are read before anything is written or erased, so a failure here leaves the
      // target's memory unchanged.
      int err = target_read_memory(g.begin, g.data, static_cast<int>(g.end - g.begin));
      if (err != 0)
        return err;
      flash.push_back(g);
    }
    // The saved pieces were appended at the end; sorting again makes the flash writes run in
    // address order.
    std::stable_sort(flash.begin(), flash.end(), compare_block_starting_address);
  }

  for (const memory_write_request &r : regular) {
    // Progress is reported with each request's own baton. Pieces saved from flash carry a null
    // one, which the callback must accept.
    LONGEST len = target_write_with_progress(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr,
                                             r.data, r.begin, static_cast<LONGEST>(r.end - r.begin),
                                             progress_cb, r.baton);
    if (len < static_cast<LONGEST>(r.end - r.begin))
      return -1;
  }

  if (!erased.empty()) {
    // Every erase finishes before the first flash write: one erase block may hold several
    // requests, and a later erase would wipe data just written.
    for (const memory_write_request &e : erased)
      target_flash_erase(e.begin, static_cast<LONGEST>(e.end - e.begin));
    for (const memory_write_request &r : flash) {
      LONGEST len = target_write_with_progress(&current_target, TARGET_OBJECT_FLASH, nullptr,
                                               r.data, r.begin,
                                               static_cast<LONGEST>(r.end - r.begin), progress_cb,
                                               r.baton);
      if (len < static_cast<LONGEST>(r.end - r.begin))
        error(_("Error writing data to flash"));
    }
    target_flash_done();
  }
  return 0;
}

// ---- Thread-local storage ----

CORE_ADDR target_translate_tls_address(objfile *, CORE_ADDR) {
  // The ARM architecture cannot fetch a module's load address, so no layer
  // is ever asked.
  error(_("Cannot find thread-local variables on this target"));
}

// ---- Sections ----

target_section *target_section_by_addr(target_ops *target, CORE_ADDR addr) {
  target_section_table *table = target_get_section_table(target);
  if (table == nullptr)
    return nullptr;
  // Returns the first section that contains the address, with the end exclusive, so the table's
  // order decides between overlapping sections.
  for (target_section *secp = table->sections; secp < table->sections_end; secp++)
    if (addr >= secp->addr && addr < secp->endaddr)
      return secp;
  return nullptr;
}

static void restore_show_memory_breakpoints(void *arg) {
  show_memory_breakpoints = static_cast<int>(reinterpret_cast<intptr_t>(arg));
}

// Sets the flag now and returns a cleanup that restores the previous value. The old value travels
// inside the cleanup's pointer argument, so there is nothing to free, and nested uses must be
// undone in reverse order.
cleanup *make_show_memory_breakpoints_cleanup(int show) {
  int current = show_memory_breakpoints;
  show_memory_breakpoints = show;
  return make_cleanup(restore_show_memory_breakpoints,
                      reinterpret_cast<void *>(static_cast<intptr_t>(current)));
}

