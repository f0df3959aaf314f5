// Registers of the remote targets: the "g"/"G" register block laid out by
// the architecture's remote numbers, the single-register "p"/"P" packets,
// and the fall-backs between them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

// The map is indexed by the architecture's register number; a number outside it gives null, which
// callers must check.
packet_reg *packet_reg_from_regnum(remote_arch_state *rsa, long regnum) {
  if (regnum < 0 || regnum >= kvtarch_num_regs(target_kvtarch))
    return nullptr;
  return &rsa->register_map[regnum];
}

// Searches by the number used on the wire. Pass a real number: -1 marks registers that have none
// and would match the first of them.
packet_reg *packet_reg_from_pnum(remote_arch_state *rsa, LONGEST pnum) {
  int num_regs = kvtarch_num_regs(target_kvtarch);
  for (int i = 0; i < num_regs; i++)
    if (rsa->register_map[i].pnum == pnum)
      return &rsa->register_map[i];
  return nullptr;
}

void remote_supply_unavailable(regcache *regcache, int regnum) {
  regcache_raw_supply_unavailable(regcache, regnum);
}

// ---- Fetching ----

int send_g_packet(void) {
  // Leaves the reply in rs->buffer for process_g_packet, so no other packet may be exchanged
  // between the two. Returns the size of the block in bytes.
  remote_state *rs = get_remote_state();
  snprintf(rs->buffer, rs->buffer_size, "g");
  remote_send(&rs->buffer, &rs->buffer_size);

  // A stray packet ahead of the block (an "OK" left over) is skipped; a
  // stub that stops answering ends the skipping.
  while (!((rs->buffer[0] >= '0' && rs->buffer[0] <= '9') ||
           (rs->buffer[0] >= 'A' && rs->buffer[0] <= 'F') ||
           (rs->buffer[0] >= 'a' && rs->buffer[0] <= 'f') || rs->buffer[0] == 'x')) {
    if (remote_debug)
      fprintf_unfiltered(kvt_stdlog, "Bad register packet; fetching a new packet\n");
    // Lets the user interrupt a stub that keeps sending packets that are not register blocks.
    QUIT;
    if (getpkt_sane(&rs->buffer, &rs->buffer_size, 0) < 0)
      error(_("Remote 'g' packet reply not received"));
  }

  // Two characters make a byte, so an odd length cannot be a block. A reply such as "E01" gets
  // past the test of its first character but is refused here.
  long buf_len = strlen(rs->buffer);
  if (buf_len % 2 != 0)
    error(_("Remote 'g' packet reply is of odd length: %s"), rs->buffer);
  return static_cast<int>(buf_len / 2);
}

void process_g_packet(regcache *regcache) {
  kvtarch *arch = get_regcache_arch(regcache);
  remote_state *rs = get_remote_state();
  remote_arch_state *rsa = get_remote_arch_state();
  const char *buf = rs->buffer;
  long buf_len = strlen(buf);

  // A block longer than the layout means that the two sides disagree on the registers, and
  // supplying values by offset would mix them up.
  if (buf_len > 2 * rsa->g_packet_size)
    error(_("Remote 'g' packet reply is too long: %s"), rs->buffer);

  if (rsa->reported_register_packet_size == 0)
    rsa->reported_register_packet_size = buf_len;

  // A short block moves the registers it does not hold whole to "p".
  if (buf_len < 2 * rsa->g_packet_size) {
    // The smaller size and the flags stay in rsa for later fetches and stores. A reply of 128
    // digits makes the size 64 bytes: a 4-byte register at offset 60 stays in the block, and one
    // at offset 64 leaves it.
    rsa->g_packet_size = buf_len / 2;
    for (int i = 0; i < kvtarch_num_regs(arch); i++) {
      packet_reg *r = &rsa->register_map[i];
      if (r->pnum == -1)
        continue;
      r->in_g_packet = r->offset + register_size(arch, i) <= rsa->g_packet_size;
    }
  }

  // At least one element is allocated, so that an empty block still has a valid data pointer.
  std::vector<unsigned char> regs(rsa->g_packet_size > 0 ? rsa->g_packet_size : 1, 0);
  const char *p = buf;
  for (long i = 0; i < rsa->g_packet_size; i++) {
    if (p[0] == 0 || p[1] == 0)
      internal_error(__FILE__, __LINE__, _("unexpected end of 'g' packet reply"));
    // "xx" stands for a byte the stub cannot supply. Zero only fills the place; the loop below
    // looks at the text again to mark the register unavailable.
    if (p[0] == 'x' && p[1] == 'x')
      regs[i] = 0;
    else
      regs[i] = static_cast<unsigned char>(fromhex(p[0]) * 16 + fromhex(p[1]));
    p += 2;
  }

  for (int i = 0; i < kvtarch_num_regs(arch); i++) {
    packet_reg *r = &rsa->register_map[i];
    if (!r->in_g_packet)
      continue;
    // Offsets count bytes while the text has two digits for each, hence the doubling. The first
    // digit decides for the whole register.
    if (r->offset * 2 >= buf_len)
      internal_error(__FILE__, __LINE__, _("unexpected end of 'g' packet reply"));
    if (buf[r->offset * 2] == 'x')
      remote_supply_unavailable(regcache, r->regnum);
    else
      regcache_raw_supply(regcache, r->regnum, regs.data() + r->offset);
  }
}

static void fetch_registers_using_g(regcache *regcache) {
  send_g_packet();
  process_g_packet(regcache);
}

// Returns 1 when the register is settled, which includes being marked unavailable, and 0 when "p"
// cannot be used for it and the caller must decide what to do.
static int fetch_register_using_p(regcache *regcache, packet_reg *reg) {
  kvtarch *arch = get_regcache_arch(regcache);
  remote_state *rs = get_remote_state();
  if (remote_protocol_packets[PACKET_p].support == PACKET_DISABLE)
    return 0;
  if (reg->pnum == -1)
    return 0;
  char *p = rs->buffer;
  *p++ = 'p';
  p += hexnumstr(p, static_cast<ULONGEST>(reg->pnum));
  *p = '\0';
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  const char *buf = rs->buffer;
  switch (packet_ok(buf, &remote_protocol_packets[PACKET_p])) {
  case PACKET_OK:
    break;
  case PACKET_UNKNOWN:
    return 0;
  case PACKET_ERROR:
    // The stub has no value for it (qemu-arm's E14 for the FPA
    // registers): the register is unavailable, and reads that copy or
    // save registers go on.
    remote_supply_unavailable(regcache, reg->regnum);
    return 1;
  }
  if (buf[0] == 'x') {
    remote_supply_unavailable(regcache, reg->regnum);
    return 1;
  }
  // Starts as zeros, so a reply shorter than the register leaves the remaining bytes zero.
  unsigned char regp[MAX_REGISTER_SIZE] = {};
  int size = register_size(arch, reg->regnum);
  // The reply is cut at the register's size.
  for (int i = 0; buf[0] != '\0' && i < size; i++) {
    if (buf[1] == '\0')
      error(_("fetch_register_using_p: early buf termination"));
    regp[i] = static_cast<unsigned char>(fromhex(buf[0]) * 16 + fromhex(buf[1]));
    buf += 2;
  }
  regcache_raw_supply(regcache, reg->regnum, regp);
  return 1;
}

void remote_fetch_registers(target_ops *, regcache *regcache, int regnum) {
  remote_arch_state *rsa = get_remote_arch_state();
  set_general_thread(inferior_ptid);

  if (regnum >= 0) {
    packet_reg *reg = packet_reg_from_regnum(rsa, regnum);
    if (reg == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "remote_fetch_registers",
                     "reg != NULL");
    if (reg->in_g_packet) {
      // Fetches the whole block even for one register. The flag is tested again because a short
      // reply may have just moved this register out of the block, and then "p" has to be tried.
      fetch_registers_using_g(regcache);
      if (reg->in_g_packet)
        return;
    }
    if (fetch_register_using_p(regcache, reg))
      return;
    // Neither packet gave a value, so the register is marked unavailable rather than left without
    // an answer.
    remote_supply_unavailable(regcache, regnum);
    return;
  }

  // The block comes first, since reading it settles which registers are in it; the loop then asks
  // for the others one by one.
  fetch_registers_using_g(regcache);
  for (int i = 0; i < kvtarch_num_regs(get_regcache_arch(regcache)); i++) {
    packet_reg *r = &rsa->register_map[i];
    if (!r->in_g_packet && !fetch_register_using_p(regcache, r))
      remote_supply_unavailable(regcache, r->regnum);
  }
}

// ---- Storing ----

void remote_prepare_to_store(regcache *regcache) {
  remote_arch_state *rsa = get_remote_arch_state();
  // Without "P" a single register is written by sending the whole block. The other registers of
  // the block are therefore read into the cache first, or the write would send values never
  // fetched. An unknown state is treated alike, since the first "P" may be refused.
  switch (remote_protocol_packets[PACKET_P].support) {
  case PACKET_DISABLE:
  case PACKET_SUPPORT_UNKNOWN: {
    unsigned char buf[MAX_REGISTER_SIZE];
    for (int i = 0; i < kvtarch_num_regs(get_regcache_arch(regcache)); i++)
      if (rsa->register_map[i].in_g_packet)
        regcache_raw_read(regcache, rsa->register_map[i].regnum, buf);
    break;
  }
  case PACKET_ENABLE:
    break;
  }
}

// Returns 1 when the stub took the value and 0 when "P" is not usable and the caller should fall
// back. An error reply raises an error and does not fall back.
static int store_register_using_P(const regcache *regcache, packet_reg *reg) {
  kvtarch *arch = get_regcache_arch(regcache);
  remote_state *rs = get_remote_state();
  if (remote_protocol_packets[PACKET_P].support == PACKET_DISABLE)
    return 0;
  if (reg->pnum == -1)
    return 0;
  char *buf = rs->buffer;
  // The value follows the equals sign in the byte order of the cache. Register number 15 holding
  // the bytes 00 80 00 08 gives "Pf=00800008".
  buf += snprintf(buf, get_remote_packet_size(), "P%s=", phex_nz(reg->pnum, 8));
  unsigned char regp[MAX_REGISTER_SIZE];
  regcache_raw_collect(regcache, reg->regnum, regp);
  bin2hex(regp, buf, register_size(arch, reg->regnum));
  remote_send(&rs->buffer, &rs->buffer_size);
  switch (packet_ok(rs->buffer, &remote_protocol_packets[PACKET_P])) {
  case PACKET_OK:
    return 1;
  case PACKET_ERROR:
    error(_("Could not write register \"%s\"; remote failure reply '%s'"),
          kvtarch_register_name(arch, reg->regnum), rs->buffer);
  case PACKET_UNKNOWN:
    return 0;
  }
  return 0;
}

static void store_registers_using_G(const regcache *regcache) {
  remote_state *rs = get_remote_state();
  remote_arch_state *rsa = get_remote_arch_state();
  kvtarch *arch = get_regcache_arch(regcache);
  // Bytes of the block that belong to no register are sent as zero.
  std::vector<unsigned char> regs(rsa->g_packet_size > 0 ? rsa->g_packet_size : 1, 0);
  for (int i = 0; i < kvtarch_num_regs(arch); i++) {
    packet_reg *r = &rsa->register_map[i];
    if (!r->in_g_packet)
      continue;
    unsigned char regp[MAX_REGISTER_SIZE];
    regcache_raw_collect(regcache, r->regnum, regp);
    long size = register_size(arch, r->regnum);
    // A register that reaches past the end of the block is copied only as far as it fits: 4 bytes
    // at offset 62 of a 64-byte block give 2.
    long n = std::min(size, rsa->g_packet_size - r->offset);
    if (n > 0)
      memcpy(regs.data() + r->offset, regp, n);
  }
  // One character for "G", two digits for each byte and one for the terminator.
  long need = 2 * rsa->g_packet_size + 2;
  if (rs->buffer_size < need) {
    rs->buffer_size = need;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, need));
  }
  char *p = rs->buffer;
  *p++ = 'G';
  bin2hex(regs.data(), p, static_cast<int>(rsa->g_packet_size));
  // An empty block has no digits to convert, so the string is ended here and the packet is just
  // "G".
  if (rsa->g_packet_size == 0)
    *p = '\0';
  remote_send(&rs->buffer, &rs->buffer_size);
  // Only an error reply fails the store; other answers are accepted.
  if (packet_check_result(rs->buffer) == PACKET_ERROR)
    error(_("Could not write registers; remote failure reply '%s'"), rs->buffer);
}

void remote_store_registers(target_ops *, regcache *regcache, int regnum) {
  remote_arch_state *rsa = get_remote_arch_state();
  set_general_thread(inferior_ptid);

  if (regnum >= 0) {
    packet_reg *reg = packet_reg_from_regnum(rsa, regnum);
    if (reg == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "remote_store_registers",
                     "reg != NULL");
    // "P" is tried first because it changes just this register, while "G" rewrites the whole
    // block.
    if (store_register_using_P(regcache, reg))
      return;
    // Neither "P" nor the block holds it: it stays as the stub has it.
    if (!reg->in_g_packet)
      return;
    store_registers_using_G(regcache);
    return;
  }

  // The block goes first and the registers outside it follow singly. For those a 0 from
  // store_register_using_P is ignored, so what the stub cannot take is skipped.
  store_registers_using_G(regcache);
  for (int i = 0; i < kvtarch_num_regs(get_regcache_arch(regcache)); i++)
    if (!rsa->register_map[i].in_g_packet)
      store_register_using_P(regcache, &rsa->register_map[i]);
}

// ---- Descriptions from the block size ----

const target_desc *remote_read_description(target_ops *) {
  // No architecture of this system registers a guess by block size.
  return nullptr;
}
