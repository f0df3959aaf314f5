// Breakpoints and watchpoints of the remote targets: "Z0" to "Z4" and
// their removals, the memory-breakpoint fall-back, the hardware resource
// limits and the watchpoint that caused the last stop.
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

namespace {

// "Z" or "z", the packet number, the masked address and the length or
// kind; the reply is judged against the packet's configuration.
enum packet_result send_z_packet(char insert, int number, CORE_ADDR addr, int size,
                                 bool decimal_size) {
  // The packet is built in the shared remote buffer and the reply overwrites it, so nothing may be
  // kept there across a call. For example, insert 'Z', number 2, masked address 0x1000 and size 4
  // give "Z2,1000,4".
  remote_state *rs = get_remote_state();
  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  p += snprintf(p, endp - p, "%c%x,", insert, number);
  p += hexnumstr(p, remote_address_masked(addr));
  // The base matters from ten upwards: a size of 16 goes out as ",16" when decimal_size is set and
  // as ",10" otherwise.
  snprintf(p, endp - p, decimal_size ? ",%d" : ",%x", size);
  putpkt(rs->buffer);
  // getpkt takes the addresses of the buffer pointer and its size, so it can replace the buffer; p
  // and endp must not be used after this.
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  // Indexing by number relies on the entries for Z0 to Z4 being consecutive and in order.
  return packet_ok(rs->buffer, &remote_protocol_packets[PACKET_Z0 + number]);
}

// The result serves both as the digit in the packet and as the offset from PACKET_Z0. Execute
// breakpoints have no mapping here and end in the internal error.
int watchpoint_to_Z_packet(int type) {
  switch (type) {
  case hw_write:
    return 2;
  case hw_read:
    return 3;
  case hw_access:
    return 4;
  default:
    internal_error(__FILE__, __LINE__, _("hw_bp_to_z: bad watchpoint type %d"), type);
  }
}

int remote_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  if (remote_protocol_packets[PACKET_Z0].support != PACKET_DISABLE) {
    // The work is done on a local copy, so bp_tgt still holds the requested address if the memory
    // fall-back has to take over.
    CORE_ADDR addr = bp_tgt->placed_address;
    int bpsize;
    kvtarch_remote_breakpoint_from_pc(arch, &addr, &bpsize);
    switch (send_z_packet('Z', 0, addr, bpsize, true)) {
    case PACKET_ERROR:
      return -1;
    case PACKET_OK:
      // Recorded only on success, because removal builds its packet from these two fields.
      bp_tgt->placed_address = remote_address_masked(addr);
      bp_tgt->placed_size = bpsize;
      return 0;
    // An unknown packet is no failure: control leaves the switch and reaches the memory insertion
    // below.
    case PACKET_UNKNOWN:
      break;
    }
  }
  return memory_insert_breakpoint(arch, bp_tgt);
}

int remote_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  if (remote_protocol_packets[PACKET_Z0].support != PACKET_DISABLE) {
    remote_state *rs = get_remote_state();
    char *p = rs->buffer;
    char *endp = rs->buffer + get_remote_packet_size();
    p += snprintf(p, endp - p, "z0,");
    p += hexnumstr(p, remote_address_masked(bp_tgt->placed_address));
    snprintf(p, endp - p, ",%d", bp_tgt->placed_size);
    putpkt(rs->buffer);
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // Only the first character counts: a reply starting with 'E' gives 1, and other replies give
    // 0.
    return rs->buffer[0] == 'E';
  }
  return memory_remove_breakpoint(arch, bp_tgt);
}

int remote_insert_hw_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  CORE_ADDR addr = bp_tgt->placed_address;
  int bpsize;
  kvtarch_remote_breakpoint_from_pc(arch, &addr, &bpsize);
  // Both fields are set before the support test, so they change even when -1 is returned.
  bp_tgt->placed_address = addr;
  bp_tgt->placed_size = bpsize;
  if (remote_protocol_packets[PACKET_Z1].support == PACKET_DISABLE)
    return -1;
  // Unlike software breakpoints there is no memory fall-back, so an unknown packet gives -1 just
  // as an error does.
  return send_z_packet('Z', 1, addr, bpsize, false) == PACKET_OK ? 0 : -1;
}

int remote_remove_hw_breakpoint(kvtarch *, bp_target_info *bp_tgt) {
  if (remote_protocol_packets[PACKET_Z1].support == PACKET_DISABLE)
    return -1;
  return send_z_packet('z', 1, bp_tgt->placed_address, bp_tgt->placed_size, false) == PACKET_OK
             ? 0
             : -1;
}

// Returns 0 when inserted, 1 when the packet is disabled or unknown, and -1 when the stub reports
// an error.
int remote_insert_watchpoint(CORE_ADDR addr, int len, int type, expression *) {
  int packet = watchpoint_to_Z_packet(type);
  if (remote_protocol_packets[PACKET_Z0 + packet].support == PACKET_DISABLE)
    return 1;
  switch (send_z_packet('Z', packet, addr, len, false)) {
  case PACKET_ERROR:
    return -1;
  case PACKET_UNKNOWN:
    return 1;
  case PACKET_OK:
    return 0;
  }
  return -1;
}

int remote_remove_watchpoint(CORE_ADDR addr, int len, int type, expression *) {
  int packet = watchpoint_to_Z_packet(type);
  if (remote_protocol_packets[PACKET_Z0 + packet].support == PACKET_DISABLE)
    return -1;
  // Removal has no separate result for an unsupported packet: whatever is not PACKET_OK becomes
  // -1.
  return send_z_packet('z', packet, addr, len, false) == PACKET_OK ? 0 : -1;
}

// Returns 1 when the request fits, 0 when the limit is zero and so rules out this kind, and -1
// when there are too many. A negative limit means unlimited. With a limit of 4, a cnt of 4 gives 1
// and a cnt of 5 gives -1.
int remote_check_watch_resources(int type, int cnt, int ot) {
  if (type == bp_hardware_breakpoint) {
    if (remote_hw_breakpoint_limit == 0)
      return 0;
    if (remote_hw_breakpoint_limit < 0)
      return 1;
    return cnt <= remote_hw_breakpoint_limit ? 1 : -1;
  }
  if (remote_hw_watchpoint_limit == 0)
    return 0;
  if (remote_hw_watchpoint_limit < 0)
    return 1;
  // Under a positive watchpoint limit, a nonzero ot is refused whatever cnt is.
  if (ot)
    return -1;
  return cnt <= remote_hw_watchpoint_limit ? 1 : -1;
}

int remote_stopped_by_watchpoint(void) { return remote_stopped_by_watchpoint_p; }

// addr_p is written only when the result is 1; otherwise the caller's value stays as it was.
int remote_stopped_data_address(target_ops *, CORE_ADDR *addr_p) {
  if (remote_stopped_by_watchpoint()) {
    *addr_p = remote_watch_data_address;
    return 1;
  }
  return 0;
}

} // namespace

// The functions above have internal linkage, so other source files reach them only through these
// pointers.
void remote_breakpoints_initialize(target_ops *ops) {
  ops->to_insert_breakpoint = remote_insert_breakpoint;
  ops->to_remove_breakpoint = remote_remove_breakpoint;
  ops->to_can_use_hw_breakpoint = remote_check_watch_resources;
  ops->to_insert_hw_breakpoint = remote_insert_hw_breakpoint;
  ops->to_remove_hw_breakpoint = remote_remove_hw_breakpoint;
  ops->to_insert_watchpoint = remote_insert_watchpoint;
  ops->to_remove_watchpoint = remote_remove_watchpoint;
  ops->to_stopped_by_watchpoint = remote_stopped_by_watchpoint;
  ops->to_stopped_data_address = remote_stopped_data_address;
}
