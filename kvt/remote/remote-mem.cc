// Memory and transfer objects of the remote targets: "m", "M" and "X"
// with the binary-download probe, the chunked "qXfer" objects, flash,
// "qSearch:memory", "qCRC", thread-local storage and the memory map.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/findcmd.h"
#include "kvt/tdesc/memory-map.h"
#include "kvt/target/memattr.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

// ---- Addresses ----

CORE_ADDR remote_address_masked(CORE_ADDR addr) {
  // A remote_address_size of zero means no width was set, and the architecture's address width is
  // used instead.
  unsigned int address_size = remote_address_size;
  if (address_size == 0)
    address_size = kvtarch_addr_bit(target_kvtarch);
  // A width of 64 skips the mask, because shifting a 64-bit one by 64 is undefined. With a width
  // of 32 the mask is 0xffffffff, so 0xffffffff80001000 becomes 0x80001000.
  if (address_size > 0 && address_size < 64)
    addr &= (static_cast<ULONGEST>(1) << address_size) - 1;
  return addr;
}

// ---- Reading and writing memory ----

int remote_read_bytes(CORE_ADDR memaddr, kvt_byte *myaddr, int len) {
  // Reads len bytes in as many "m" requests as needed and returns the count stored. A chunk that
  // comes back short ends the loop with the partial count. An error reply returns 0 with errno set
  // to EIO, even when earlier chunks have already been stored in myaddr.
  remote_state *rs = get_remote_state();
  if (len <= 0)
    return 0;
  // The smaller of the two limits bounds the reply. Since the reply spells each byte as two hex
  // digits, a limit of 400 lets one round ask for 200 bytes.
  int max_buf_size = static_cast<int>(std::min(get_memory_read_packet_size(), get_remote_packet_size()));
  int origlen = len;
  while (len > 0) {
    int todo = std::min(len, max_buf_size / 2);
    // Request and reply share rs->buffer, and getpkt takes its address and size and so may replace
    // it. The write pointer is therefore set afresh on each round.
    char *p = rs->buffer;
    *p++ = 'm';
    p += hexnumstr(p, remote_address_masked(memaddr));
    *p++ = ',';
    p += hexnumstr(p, static_cast<ULONGEST>(todo));
    *p = '\0';
    putpkt(rs->buffer);
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // Only "E", two hex digits and the end of the string count as an error. Memory data has an
    // even number of digits, so "E012" is two bytes of data while the three characters "E01"
    // cannot be.
    if (rs->buffer[0] == 'E' && isxdigit(static_cast<unsigned char>(rs->buffer[1])) &&
        isxdigit(static_cast<unsigned char>(rs->buffer[2])) && rs->buffer[3] == '\0') {
      errno = EIO;
      return 0;
    }
    // The pointers move by what was decoded, not by what was asked for, so a short reply still
    // leaves a correct running count.
    int i = hex2bin(rs->buffer, myaddr, todo);
    myaddr += i;
    memaddr += i;
    len -= i;
    if (i < todo)
      return origlen - len;
  }
  return origlen;
}

// Sends at most one packet and returns how many bytes of myaddr went into it, which can be fewer
// than len; the caller has to come back for the rest. An error reply gives 0 with errno set to
// EIO. use_length chooses between "ADDR,LEN:" and a bare "ADDR:" after the header.
int remote_write_bytes_aux(const char *header, CORE_ADDR memaddr, const kvt_byte *myaddr,
                           int len, char packet_format, int use_length) {
  remote_state *rs = get_remote_state();
  if (packet_format != 'X' && packet_format != 'M')
    internal_error(__FILE__, __LINE__, _("remote_write_bytes_aux: bad packet format"));
  if (len <= 0)
    return 0;

  // payload_size starts as the whole packet and is cut down by everything that is not data. With a
  // limit of 400, header "X" and address 0x1004, it goes 400 - 6 - 1 - 4 = 389.
  long payload_size = get_memory_write_packet_size();
  // Room for the escaped data may need twice the packet.
  if (rs->buffer_size < payload_size + 2) {
    rs->buffer_size = 2 * payload_size + 2;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
  }
  payload_size -= strlen("$,:#NN");
  // Without a length field there is no comma either, so the one counted in the framing is given
  // back.
  if (!use_length)
    payload_size += 1;
  int header_length = static_cast<int>(strlen(header));
  payload_size -= header_length;
  payload_size -= hexnumlen(memaddr);

  int todo;
  if (packet_format == 'X') {
    todo = static_cast<int>(std::min<long>(len, payload_size));
    if (use_length)
      payload_size -= hexnumlen(todo);
    todo = static_cast<int>(std::min<long>(todo, payload_size));
  } else {
    todo = static_cast<int>(std::min<long>(len, payload_size / 2));
    if (use_length)
      payload_size -= hexnumlen(todo);
    todo = static_cast<int>(std::min<long>(todo, payload_size / 2));
  }
  // A packet too small for even one byte would make a caller that loops until all is written spin
  // without progress, so it is treated as an internal error.
  if (todo <= 0)
    internal_error(__FILE__, __LINE__, _("minumum packet size too small to write data"));

  if (todo < len && todo > 32)
    todo = static_cast<int>(((memaddr + todo) & ~static_cast<CORE_ADDR>(0xf)) - memaddr);

  // Taken only after the possible xrealloc above, which can move the buffer.
  char *p = rs->buffer;
  strcpy(p, header);
  p += header_length;
  p += hexnumstr(p, remote_address_masked(memaddr));
  char *plen = nullptr;
  int plenlen = 0;
  if (use_length) {
    *p++ = ',';
    // The place and width of the length field are kept, because escaping may later show that fewer
    // bytes fit and the number must then be rewritten.
    plen = p;
    plenlen = hexnumstr(p, static_cast<ULONGEST>(todo));
    p += plenlen;
  }
  *p++ = ':';
  *p = '\0';

  int nr_bytes;
  if (packet_format == 'X') {
    int units_written;
    p += remote_escape_output(myaddr, todo, reinterpret_cast<unsigned char *>(p), &nr_bytes,
                              static_cast<int>(payload_size));
    units_written = nr_bytes;
    // When escaping cut the data short, the end is aligned again in the same way as before, and
    // the data is encoded a second time if that changes the count.
    if (units_written < todo && units_written > 32) {
      int new_nr_bytes = static_cast<int>(
          ((remote_address_masked(memaddr) + units_written) & ~static_cast<CORE_ADDR>(0xf)) -
          remote_address_masked(memaddr));
      if (new_nr_bytes != units_written) {
        // Rewinds to the first data byte: just past the colon after the length field, or, when
        // there is no length, past header, address and colon. The address digits are counted on
        // the masked address, since that is what was written.
        p = plen != nullptr ? plen + plenlen + 1 : rs->buffer + header_length +
                                                       hexnumlen(remote_address_masked(memaddr)) + 1;
        p += remote_escape_output(myaddr, new_nr_bytes, reinterpret_cast<unsigned char *>(p),
                                  &nr_bytes, static_cast<int>(payload_size));
      }
    }
  } else {
    nr_bytes = bin2hex(myaddr, p, todo);
    p += 2 * nr_bytes;
  }
  // The announced length has to match the bytes sent. It is rewritten in the same number of digits
  // so that the data behind it need not move, and the colon after it is put back.
  if (plen != nullptr && nr_bytes < todo)
    hexnumnstr(plen, static_cast<ULONGEST>(nr_bytes), plenlen), plen[plenlen] = ':';

  // The length is passed explicitly because binary data may contain zero bytes.
  putpkt_binary(rs->buffer, static_cast<int>(p - rs->buffer));
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == 'E') {
    errno = EIO;
    return 0;
  }
  return nr_bytes;
}

// The empty "X" write tells whether the stub takes binary data.
static void check_binary_download(CORE_ADDR addr) {
  // Settles the state of PACKET_X before the first write; once it is known, no probe is sent.
  remote_state *rs = get_remote_state();
  switch (remote_protocol_packets[PACKET_X].support) {
  case PACKET_DISABLE:
  case PACKET_ENABLE:
    break;
  case PACKET_SUPPORT_UNKNOWN: {
    char *p = rs->buffer;
    *p++ = 'X';
    p += hexnumstr(p, addr);
    *p++ = ',';
    p += hexnumstr(p, 0);
    *p++ = ':';
    *p = '\0';
    putpkt_binary(rs->buffer, static_cast<int>(p - rs->buffer));
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // Only an empty reply means the packet is not understood. Anything else, an error included,
    // shows that the stub knows "X".
    if (rs->buffer[0] == '\0') {
      if (remote_debug)
        fprintf_unfiltered(kvt_stdlog, "binary downloading NOT suppported by target\n");
      remote_protocol_packets[PACKET_X].support = PACKET_DISABLE;
    } else {
      if (remote_debug)
        fprintf_unfiltered(kvt_stdlog, "binary downloading suppported by target\n");
      remote_protocol_packets[PACKET_X].support = PACKET_ENABLE;
    }
    break;
  }
  }
}

// Writes one packet's worth through remote_write_bytes_aux, so the result may be less than len.
int remote_write_bytes(CORE_ADDR memaddr, const kvt_byte *myaddr, int len) {
  check_binary_download(memaddr);
  const char *header;
  char format;
  switch (remote_protocol_packets[PACKET_X].support) {
  case PACKET_ENABLE:
    header = "X";
    format = 'X';
    break;
  case PACKET_DISABLE:
    header = "M";
    format = 'M';
    break;
  // The probe has turned the unknown state into enabled or disabled, so no other value should
  // arrive here.
  default:
    internal_error(__FILE__, __LINE__, _("remote_write_bytes: bad internal state"));
  }
  return remote_write_bytes_aux(header, memaddr, myaddr, len, format, 1);
}

int remote_xfer_memory(CORE_ADDR mem_addr, kvt_byte *buffer, int mem_len, int should_write,
                       mem_attrib *, target_ops *) {
  // The thread is selected first, so that the access is made on behalf of inferior_ptid.
  set_general_thread(inferior_ptid);
  if (should_write)
    return remote_write_bytes(mem_addr, buffer, mem_len);
  return remote_read_bytes(mem_addr, buffer, mem_len);
}

// ---- Flash ----

namespace {
// Holds remote_timeout at a raised value for one scope; the destructor puts the former value back
// however that scope is left. Flash operations can take far longer than ordinary packets.
struct timeout_raise {
  int saved;
  explicit timeout_raise(int seconds) : saved(remote_timeout) { remote_timeout = seconds; }
  ~timeout_raise() { remote_timeout = saved; }
};
} // namespace

// Flash data goes out as binary without a length field and without the "X" probe. Like any
// single-packet write it may take only part of the data.
static LONGEST remote_flash_write(CORE_ADDR address, LONGEST length, const kvt_byte *data) {
  timeout_raise raise(1000);
  return remote_write_bytes_aux("vFlashWrite:", address, data, static_cast<int>(length), 'X', 0);
}

void remote_flash_erase(target_ops *, ULONGEST address, LONGEST length) {
  int addr_size = kvtarch_addr_bit(target_kvtarch) / 8;
  timeout_raise raise(1000);
  // The start address is formatted at the architecture's address width and the length as a
  // four-byte number. error does not return, so the cases below do not run into one another.
  enum packet_result ret = remote_send_printf("vFlashErase:%s,%s", phex(address, addr_size),
                                              phex(length, 4));
  switch (ret) {
  case PACKET_UNKNOWN:
    error(_("Remote target does not support flash erase"));
  case PACKET_ERROR:
    error(_("Error erasing flash with vFlashErase packet"));
  default:
    break;
  }
}

// Marks the end of a series of erases and writes. An unknown packet and an error reply both end in
// an error, so a normal return means neither was reported.
void remote_flash_done(target_ops *) {
  timeout_raise raise(1000);
  enum packet_result ret = remote_send_printf("vFlashDone");
  switch (ret) {
  case PACKET_UNKNOWN:
    error(_("Remote target does not support vFlashDone"));
  case PACKET_ERROR:
    error(_("Error finishing flash operation"));
  default:
    break;
  }
}

// ---- qXfer objects ----

namespace {
// Remembers the last object read to its end, with its annex and end offset, so that the closing
// read of a transfer needs no packet. A null finished_object means nothing is remembered, and the
// other two then have no meaning.
char *finished_object;
char *finished_annex;
ULONGEST finished_offset;
} // namespace

// Drops the remembered end. The pointers are cleared so that a later call does not free the same
// strings again.
void remote_forget_finished_object(void) {
  xfree(finished_object);
  xfree(finished_annex);
  finished_object = nullptr;
  finished_annex = nullptr;
}

static LONGEST remote_write_qxfer(target_ops *, const char *object_name, const char *annex,
                                  const kvt_byte *writebuf, ULONGEST offset, LONGEST len,
                                  packet_config *packet) {
  remote_state *rs = get_remote_state();
  long max_size = get_memory_write_packet_size();
  if (packet->support == PACKET_DISABLE)
    return -1;
  int i = snprintf(rs->buffer, max_size, "qXfer:%s:write:%s:%s:", object_name,
                   annex ? annex : "", phex_nz(offset, sizeof offset));
  // A prefix that fills the packet leaves no room for data, so the transfer is refused before
  // anything is sent.
  if (i < 0 || i >= max_size - 1)
    return -1;
  int buf_len;
  // Only as much of writebuf as fits in the rest of the packet is encoded; the cap of 1 << 30
  // keeps the count within an int.
  i += remote_escape_output(writebuf, static_cast<int>(std::min<LONGEST>(len, 1 << 30)),
                            reinterpret_cast<unsigned char *>(rs->buffer) + i, &buf_len,
                            static_cast<int>(max_size - i - 1));
  if (putpkt_binary(rs->buffer, i) < 0 || getpkt_sane(&rs->buffer, &rs->buffer_size, 0) < 0 ||
      packet_ok(rs->buffer, packet) != PACKET_OK)
    return -1;
  ULONGEST n;
  // The reply holds, in hex, the number of bytes the stub accepted. That is the result, so a
  // partial write is visible to the caller.
  unpack_varlen_hex(rs->buffer, &n);
  return static_cast<LONGEST>(n);
}

static LONGEST remote_read_qxfer(target_ops *, const char *object_name, const char *annex,
                                 kvt_byte *readbuf, ULONGEST offset, LONGEST len,
                                 packet_config *packet) {
  remote_state *rs = get_remote_state();
  if (packet->support == PACKET_DISABLE)
    return -1;
  // A read at exactly the remembered end of the same object and annex returns 0 at once. Any other
  // request drops the memory, so starting over from offset 0 fetches the object anew.
  if (finished_object != nullptr) {
    if (strcmp(object_name, finished_object) == 0 && strcmp(annex ? annex : "", finished_annex) == 0) {
      if (offset == finished_offset)
        return 0;
    }
    remote_forget_finished_object();
  }

  // Asks for no more than one packet can bring back, keeping five characters in reserve. A zero or
  // negative len fails without a request.
  long n = static_cast<long>(std::min<LONGEST>(get_remote_packet_size() - 5, len));
  if (n <= 0)
    return -1;
  std::string q = std::string("qXfer:") + object_name + ":read:" + (annex ? annex : "") + ":" +
                  phex_nz(offset, sizeof offset) + "," + phex_nz(n, sizeof(LONGEST));
  if (static_cast<long>(q.size()) > get_remote_packet_size() - 5)
    q.resize(get_remote_packet_size() - 5);
  if (putpkt(q.c_str()) < 0)
    return -1;
  rs->buffer[0] = '\0';
  // The received length is kept because the data is binary and may hold zero bytes, which strlen
  // would take for the end.
  int packet_len = getpkt_sane(&rs->buffer, &rs->buffer_size, 0);
  if (packet_len < 0 || packet_ok(rs->buffer, packet) != PACKET_OK)
    return -1;
  // "m" means more data follows, "l" that this is the last part.
  if (rs->buffer[0] != 'l' && rs->buffer[0] != 'm')
    error(_("Unknown remote qXfer reply: %s"), rs->buffer);
  // An "m" with nothing behind it promises more data but does not advance the offset, so a caller
  // reading to the end would ask the same question for ever.
  if (rs->buffer[0] == 'm' && packet_len == 1)
    error(_("Remote qXfer reply contained no data."));

  int i = remote_unescape_input(reinterpret_cast<unsigned char *>(rs->buffer) + 1, packet_len - 1,
                                readbuf, static_cast<int>(n));
  // Remembers where the object ended. A last part of 100 bytes at offset 0x800 sets
  // finished_offset to 0x864, and the next read there returns 0 without a packet. An empty object
  // read at offset 0 is not remembered.
  if (rs->buffer[0] == 'l' && offset + i > 0) {
    finished_object = xstrdup(object_name);
    finished_annex = xstrdup(annex ? annex : "");
    finished_offset = offset + i;
  }
  return i;
}

// Routes one transfer by object kind. A positive result is a byte count, 0 means nothing more to
// transfer, and -1 means failure or an unsupported request. Objects with their own direction rules
// come first; after them the only write accepted is to flash.
LONGEST remote_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                            LONGEST len) {
  set_general_thread(inferior_ptid);
  remote_state *rs = get_remote_state();

  if (object == TARGET_OBJECT_MEMORY) {
    // The memory routines return 0 both for nothing done and for an error. Clearing errno first
    // lets the tests below tell the two apart.
    errno = 0;
    if (!target_has_execution)
      return 0;
    int xfered;
    // Capped so that it fits the int the memory routines take; the caller sees the smaller count
    // and continues.
    int ilen = static_cast<int>(std::min<LONGEST>(len, 1 << 30));
    if (writebuf != nullptr)
      xfered = remote_write_bytes(offset, writebuf, ilen);
    else
      xfered = remote_read_bytes(offset, readbuf, ilen);
    if (xfered > 0)
      return xfered;
    if (xfered == 0 && errno == 0)
      return 0;
    return -1;
  }

  if (object == TARGET_OBJECT_SPU) {
    if (readbuf != nullptr)
      return remote_read_qxfer(ops, "spu", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_spu_read]);
    return remote_write_qxfer(ops, "spu", annex, writebuf, offset, len,
                              &remote_protocol_packets[PACKET_qXfer_spu_write]);
  }
  if (object == TARGET_OBJECT_SIGNAL_INFO) {
    if (readbuf != nullptr)
      return remote_read_qxfer(ops, "siginfo", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_siginfo_read]);
    return remote_write_qxfer(ops, "siginfo", annex, writebuf, offset, len,
                              &remote_protocol_packets[PACKET_qXfer_siginfo_write]);
  }
  if (object == TARGET_OBJECT_STATIC_TRACE_DATA) {
    if (readbuf != nullptr)
      return remote_read_qxfer(ops, "statictrace", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_statictrace_read]);
    return -1;
  }

  if (writebuf != nullptr) {
    if (object == TARGET_OBJECT_FLASH) {
      // As for memory, errno separates an empty write from a failed one.
      errno = 0;
      LONGEST xfered = remote_flash_write(offset, len, writebuf);
      if (xfered > 0)
        return xfered;
      if (xfered == 0 && errno == 0)
        return 0;
      return -1;
    }
    return -1;
  }

  switch (object) {
  case TARGET_OBJECT_AUXV:
    // The annex is passed as null for this kind, whatever the caller gave; the memory map and
    // thread list do the same.
    return remote_read_qxfer(ops, "auxv", nullptr, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_auxv]);
  case TARGET_OBJECT_AVAILABLE_FEATURES:
    return remote_read_qxfer(ops, "features", annex, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_features]);
  case TARGET_OBJECT_LIBRARIES:
    return remote_read_qxfer(ops, "libraries", annex, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_libraries]);
  case TARGET_OBJECT_MEMORY_MAP:
    return remote_read_qxfer(ops, "memory-map", nullptr, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_memory_map]);
  case TARGET_OBJECT_OSDATA:
    if (remote_desc == nullptr)
      return -1;
    return remote_read_qxfer(ops, "osdata", annex, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_osdata]);
  case TARGET_OBJECT_THREADS:
    return remote_read_qxfer(ops, "threads", nullptr, readbuf, offset, len,
                             &remote_protocol_packets[PACKET_qXfer_threads]);
  default:
    break;
  }

  // The remote-query object (numbered 0 among the kinds).
  if (object == static_cast<enum target_object>(0) && annex != nullptr) {
    // A zero-length request at offset 0 asks how large a buffer is needed, and the answer is the
    // packet size. A smaller buffer is then refused.
    if (len == 0 && offset == 0)
      return get_remote_packet_size();
    if (len < get_remote_packet_size())
      return -1;
    if (remote_desc == nullptr)
      error(_("remote query is only available after target open"));
    kvt_assert(annex != NULL);
    kvt_assert(readbuf != NULL);
    char *p2 = rs->buffer;
    *p2++ = 'q';
    *p2++ = 'R';
    long i = 0;
    // Copies the annex after "qR" while checking that it is printable and free of the packet
    // framing characters. The assertion after the loop makes sure that it fitted whole.
    for (; annex[i] != '\0' && i < get_remote_packet_size() - 8; i++) {
      kvt_assert(isprint(static_cast<unsigned char>(annex[i])) && annex[i] != '$' &&
                 annex[i] != '#');
      *p2++ = annex[i];
    }
    *p2 = '\0';
    kvt_assert(annex[i] == '\0');
    int res = putpkt(rs->buffer);
    if (res < 0)
      return res;
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // One byte of readbuf is kept for the terminator, which the returned count leaves out.
    long n = std::min<long>(strlen(rs->buffer), len - 1);
    memcpy(readbuf, rs->buffer, n);
    readbuf[n] = '\0';
    return n;
  }
  return -1;
}

// ---- Searching and checking ----

int remote_search_memory(target_ops *ops, CORE_ADDR start_addr, ULONGEST search_space_len,
                         const kvt_byte *pattern, ULONGEST pattern_len, CORE_ADDR *found_addrp) {
  remote_state *rs = get_remote_state();
  long max_size = get_memory_write_packet_size();
  packet_config *packet = &remote_protocol_packets[PACKET_qSearch_memory];
  // A pattern longer than the space cannot match, so no packet is needed. This test comes before
  // the one for an empty pattern, which is found at the start address.
  if (pattern_len > search_space_len)
    return 0;
  if (pattern_len == 0) {
    *found_addrp = start_addr;
    return 1;
  }
  if (packet->support == PACKET_DISABLE)
    return simple_search_memory(ops, start_addr, search_space_len, pattern, pattern_len,
                                found_addrp);

  int i = snprintf(rs->buffer, max_size, "qSearch:memory:%s;%s;",
                   phex_nz(remote_address_masked(start_addr), 8),
                   phex_nz(search_space_len, sizeof search_space_len));
  int escaped_pattern_len;
  i += remote_escape_output(pattern, static_cast<int>(std::min<ULONGEST>(pattern_len, 1 << 30)),
                            reinterpret_cast<unsigned char *>(rs->buffer) + i, &escaped_pattern_len,
                            static_cast<int>(max_size - i - 1));
  // The whole pattern must go out in one packet. A shortened one could match where the full
  // pattern does not, so this is an error and not a partial search.
  if (static_cast<ULONGEST>(escaped_pattern_len) != pattern_len)
    error(_("Pattern is too large to transmit to remote target."));
  if (putpkt_binary(rs->buffer, i) < 0 || getpkt_sane(&rs->buffer, &rs->buffer_size, 0) < 0 ||
      packet_ok(rs->buffer, packet) != PACKET_OK) {
    // If the exchange left the packet disabled, the stub does not know it and the search is done
    // by reading memory instead. Other failures return -1.
    if (packet->support == PACKET_DISABLE)
      return simple_search_memory(ops, start_addr, search_space_len, pattern, pattern_len,
                                  found_addrp);
    return -1;
  }
  if (rs->buffer[0] == '0')
    return 0;
  // A hit is "1," and the address in hex: "1,8004f0" stores 0x8004f0. A plain "0" means not found.
  if (rs->buffer[0] == '1') {
    if (rs->buffer[1] != ',')
      error(_("Unknown qSearch:memory reply: %s"), rs->buffer);
    ULONGEST found;
    unpack_varlen_hex(rs->buffer + 2, &found);
    *found_addrp = static_cast<CORE_ADDR>(found);
    return 1;
  }
  error(_("Unknown qSearch:memory reply: %s"), rs->buffer);
}

namespace {
// The first entry starts as a mark for a table not built yet. Building it sets entry 0 to 0, so
// the mark disappears for good.
unsigned long crc32_table[256] = {~0UL};
} // namespace

// Runs the bytes through a table-driven CRC, highest bit first. The caller supplies the start
// value, and no final inversion is applied.
unsigned long crc32(const unsigned char *buf, int len, unsigned int crc) {
  if (crc32_table[0] == ~0UL) {
    for (int i = 0; i < 256; i++) {
      // Each entry is its index pushed through eight shift steps. For index 1, seven shifts give
      // 0x80000000, and the eighth drops that bit and leaves 0x04c11db7.
      unsigned int c = static_cast<unsigned int>(i) << 24;
      for (int j = 8; j > 0; --j)
        c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : (c << 1);
      crc32_table[i] = c;
    }
  }
  while (len--) {
    crc = (crc << 8) ^ static_cast<unsigned int>(crc32_table[((crc >> 24) ^ *buf) & 255]);
    buf++;
  }
  return crc;
}

// Returns 1 when the checksums agree, 0 when they differ and -1 when the stub reports an error;
// any other reply raises an error.
int remote_verify_memory(target_ops *, const kvt_byte *data, CORE_ADDR lma, ULONGEST size) {
  remote_state *rs = get_remote_state();
  set_general_thread(inferior_ptid);
  snprintf(rs->buffer, get_remote_packet_size(), "qCRC:%lx,%lx", static_cast<unsigned long>(lma),
           static_cast<unsigned long>(size));
  putpkt(rs->buffer);
  // Computed between sending and receiving, so that the stub can work on its own checksum
  // meanwhile. It does not touch the packet buffer.
  unsigned long host_crc = crc32(data, static_cast<int>(size), 0xffffffff);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == 'E')
    return -1;
  if (rs->buffer[0] != 'C')
    error(_("remote target does not support this operation"));
  // Gathers the hex digits after "C" one at a time: "C1a2b" gives 0x1a2b. Only the low 32 bits are
  // compared.
  ULONGEST target_crc = 0;
  for (const char *tmp = &rs->buffer[1]; *tmp; tmp++)
    target_crc = target_crc * 16 + fromhex(*tmp);
  return (host_crc & 0xffffffff) == (target_crc & 0xffffffff);
}

// ---- Thread addresses and the memory map ----

CORE_ADDR remote_get_thread_local_address(target_ops *, ptid_t ptid, CORE_ADDR lm, CORE_ADDR offset) {
  // Failures here are thrown as err_tls_generic, so that callers can tell a thread-local lookup
  // that failed from other errors.
  if (remote_protocol_packets[PACKET_qGetTLSAddr].support == PACKET_DISABLE)
    throw_error(err_tls_generic, _("TLS not supported or disabled on this target"));
  remote_state *rs = get_remote_state();
  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  p += snprintf(p, endp - p, "qGetTLSAddr:");
  p = write_ptid(p, endp, ptid);
  // The order on the wire is thread, offset, then lm, unlike the order of the parameters.
  snprintf(p, endp - p, ",%s,%s", phex_nz(offset, 0), phex_nz(lm, 0));
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  enum packet_result result = packet_ok(rs->buffer, &remote_protocol_packets[PACKET_qGetTLSAddr]);
  if (result == PACKET_OK) {
    ULONGEST value;
    unpack_varlen_hex(rs->buffer, &value);
    return static_cast<CORE_ADDR>(value);
  }
  if (result == PACKET_UNKNOWN)
    throw_error(err_tls_generic, _("Remote target doesn't support qGetTLSAddr packet"));
  throw_error(err_tls_generic, _("Remote target failed to process qGetTLSAddr request"));
}

// Returns only on success, with 1; every failure raises an error. addr may be null when the caller
// wants just the check.
int remote_get_tib_address(ptid_t ptid, CORE_ADDR *addr) {
  if (remote_protocol_packets[PACKET_qGetTIBAddr].support == PACKET_DISABLE)
    error(_("qGetTIBAddr not supported or disabled on this target"));
  remote_state *rs = get_remote_state();
  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  p += snprintf(p, endp - p, "qGetTIBAddr:");
  write_ptid(p, endp, ptid);
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  enum packet_result result = packet_ok(rs->buffer, &remote_protocol_packets[PACKET_qGetTIBAddr]);
  if (result == PACKET_OK) {
    ULONGEST value;
    unpack_varlen_hex(rs->buffer, &value);
    if (addr != nullptr)
      *addr = static_cast<CORE_ADDR>(value);
    return 1;
  }
  if (result == PACKET_UNKNOWN)
    error(_("Remote target doesn't support qGetTIBAddr packet"));
  error(_("Remote target failed to process qGetTIBAddr request"));
}

mem_region_vector *remote_memory_map(target_ops *) {
  // The map is read through the top of the target stack and comes back as allocated text, or null
  // when there is none, in which case the result is null too.
  char *text = target_read_stralloc(&current_target, TARGET_OBJECT_MEMORY_MAP, nullptr);
  if (text == nullptr)
    return nullptr;
  // Registered before parsing, so that the text is also freed if the parser raises an error.
  cleanup *back_to = make_cleanup(xfree, text);
  std::unique_ptr<mem_region_vector> map = parse_memory_map(text);
  do_cleanups(back_to);
  // Ownership of the map passes to the caller.
  return map.release();
}
