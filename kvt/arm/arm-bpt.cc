// Breakpoint instructions for ARM and Thumb code, the breakpoint kinds the
// remote protocol sends, the move of a breakpoint off an instruction inside
// a Thumb-2 IT block, and pc writes that keep the Thumb bit in step.
#include <cstring>

#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/frame/blockframe.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

const unsigned char *arm_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *lenptr) {
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);

  if (arm_pc_is_thumb(arch, *pcptr)) {
    *pcptr = kvtarch_addr_bits_remove(arch, *pcptr);
    // A 32-bit instruction takes the 32-bit breakpoint when there is one.
    if (tdep->thumb2_breakpoint != nullptr) {
      unsigned char buf[2];
      if (target_read_memory(*pcptr, buf, 2) == 0) {
        unsigned short inst1 = extract_unsigned_integer(buf, 2, byte_order_for_code);
        if ((inst1 & 0xe000) == 0xe000 && (inst1 & 0x1800) != 0) {
          *lenptr = tdep->thumb2_breakpoint_size;
          return tdep->thumb2_breakpoint;
        }
      }
    }
    *lenptr = tdep->thumb_breakpoint_size;
    return tdep->thumb_breakpoint;
  }
  *lenptr = tdep->arm_breakpoint_size;
  return tdep->arm_breakpoint;
}

void arm_remote_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *kindptr) {
  arm_breakpoint_from_pc(arch, pcptr, kindptr);
  // The protocol tells a 32-bit Thumb-2 breakpoint (3) from an ARM one (4).
  if (arm_pc_is_thumb(arch, *pcptr) && *kindptr == 4)
    *kindptr = 3;
}

namespace {

// Grows BUF (holding the OLD_LEN bytes that end at ENDADDR) to the NEW_LEN
// bytes that end there; null when the earlier bytes cannot be read.
unsigned char *extend_buffer_earlier(unsigned char *buf, CORE_ADDR endaddr, int old_len,
                                     int new_len) {
  unsigned char *new_buf = static_cast<unsigned char *>(xmalloc(new_len));
  int bytes_to_read = new_len - old_len;
  memcpy(new_buf + bytes_to_read, buf, old_len);
  xfree(buf);
  if (target_read_memory(endaddr - new_len, new_buf, bytes_to_read) != 0) {
    xfree(new_buf);
    return nullptr;
  }
  return new_buf;
}

} // namespace

CORE_ADDR arm_adjust_breakpoint_address(kvtarch *arch, CORE_ADDR bpaddr) {
  // A Thumb code address may carry the state bit (a function pointer's
  // value does): the instruction, and so the breakpoint, is at the
  // address without it.
  CORE_ADDR requested = bpaddr;
  if ((bpaddr & 1) != 0)
    bpaddr = kvtarch_addr_bits_remove(arch, bpaddr);
  // Without a 32-bit Thumb breakpoint every breakpoint is a 16-bit one,
  // which an IT block cannot make conditional by mistake.
  if (kvtarch_tdep(arch)->thumb2_breakpoint == nullptr)
    return bpaddr;
  if (!arm_pc_is_thumb(arch, requested))
    return bpaddr;
  CORE_ADDR boundary;
  if (arm_find_mapping_symbol(bpaddr, &boundary) == 0)
    return bpaddr;

  CORE_ADDR func_start;
  if (find_pc_partial_function(bpaddr, nullptr, &func_start, nullptr) && func_start > boundary)
    boundary = func_start;
  return arm_it_block_adjust(arch, bpaddr, boundary);
}

CORE_ADDR arm_it_block_adjust(kvtarch *arch, CORE_ADDR bpaddr, CORE_ADDR boundary) {
  const int MAX_IT_BLOCK_PREFIX = 14;
  const int IT_SCAN_THRESHOLD = 32;
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);

  // A boundary that far back is no instruction boundary of this code (the
  // buffer lengths below are ints).
  if (bpaddr <= boundary || bpaddr - boundary > 0x7fffffff)
    return bpaddr;
  // The first look-back, and the distance beyond which the scan starts
  // from a guessed instruction boundary.
  int buf_len = bpaddr - boundary > (CORE_ADDR)MAX_IT_BLOCK_PREFIX ? MAX_IT_BLOCK_PREFIX
                                                                   : (int)(bpaddr - boundary);
  unsigned char *buf = static_cast<unsigned char *>(xmalloc(buf_len));
  if (target_read_memory(bpaddr - buf_len, buf, buf_len) != 0) {
    xfree(buf);
    return bpaddr;
  }

  bool any = false;
  for (int i = 0; i + 1 < buf_len; i += 2) {
    unsigned short inst1 = extract_unsigned_integer(&buf[i], 2, byte_order_for_code);
    if ((inst1 & 0xff00) == 0xbf00 && (inst1 & 0x000f) != 0) {
      any = true;
      break;
    }
  }
  if (!any) {
    xfree(buf);
    return bpaddr;
  }

  int definite = 0;
  if (bpaddr - boundary > (CORE_ADDR)IT_SCAN_THRESHOLD) {
    buf = extend_buffer_earlier(buf, bpaddr, buf_len, IT_SCAN_THRESHOLD);
    if (buf == nullptr)
      return bpaddr;
    buf_len = IT_SCAN_THRESHOLD;
    definite = -1;
    for (int i = 0; i < buf_len - 4; i += 2) {
      unsigned short inst1 = extract_unsigned_integer(&buf[i], 2, byte_order_for_code);
      if (thumb_insn_size(inst1) == 2) {
        definite = i;
        break;
      }
    }
    if (definite == -1) {
      buf = extend_buffer_earlier(buf, bpaddr, buf_len, bpaddr - boundary);
      if (buf == nullptr)
        return bpaddr;
      buf_len = bpaddr - boundary;
      definite = 0;
    }
  } else {
    buf = extend_buffer_earlier(buf, bpaddr, buf_len, bpaddr - boundary);
    if (buf == nullptr)
      return bpaddr;
    buf_len = bpaddr - boundary;
  }

  int last_it = -1, last_it_count = 0;
  for (int i = definite; i + 1 < buf_len;) {
    unsigned short inst1 = extract_unsigned_integer(&buf[i], 2, byte_order_for_code);
    last_it_count--;
    if ((inst1 & 0xff00) == 0xbf00 && (inst1 & 0x000f) != 0) {
      last_it = i;
      if (inst1 & 0x0001)
        last_it_count = 4;
      else if (inst1 & 0x0002)
        last_it_count = 3;
      else if (inst1 & 0x0004)
        last_it_count = 2;
      else
        last_it_count = 1;
    }
    i += thumb_insn_size(inst1);
  }
  xfree(buf);

  if (last_it == -1 || last_it_count < 1)
    return bpaddr;
  return bpaddr - buf_len + last_it;
}

void arm_write_pc(regcache *regcache, CORE_ADDR pc) {
  kvtarch *arch = get_regcache_arch(regcache);
  regcache_cooked_write_unsigned(regcache, ARM_PC_REGNUM, pc);
  // The status register follows the mode of the new pc, except in 26-bit
  // mode, where the pc carries the status bits itself.
  if (arm_apcs_32) {
    ULONGEST val;
    unsigned long t_bit = arm_psr_thumb_bit(arch);
    regcache_cooked_read_unsigned(regcache, ARM_PS_REGNUM, &val);
    if (arm_pc_is_thumb(arch, pc))
      regcache_cooked_write_unsigned(regcache, ARM_PS_REGNUM, val | t_bit);
    else
      regcache_cooked_write_unsigned(regcache, ARM_PS_REGNUM, val & ~(ULONGEST)t_bit);
  }
}
