// The context set-up and the default callbacks of the printer context.
#include <cerrno>
#include <cstring>
#include <libintl.h>

#include "opcodes/dis-asm.h"

#define _(s) dgettext("opcodes", s)

void init_disassemble_info(disassemble_info *info, void *stream, fprintf_ftype fprintf_func) {
  // Zeroing comes first, so whatever is not set below is zero or null, among it buffer, buffer_vma
  // and buffer_length. These three have to be set after this call, as a later call wipes them.
  std::memset(static_cast<void *>(info), 0, sizeof *info);
  info->flavour = dis_flavour_unknown;
  info->arch = dis_arch_unknown;
  info->endian = DIS_ENDIAN_UNKNOWN;
  info->endian_code = DIS_ENDIAN_UNKNOWN;
  info->display_endian = DIS_ENDIAN_UNKNOWN;
  info->octets_per_byte = 1;
  info->fprintf_func = fprintf_func;
  info->stream = stream;
  info->read_memory_func = buffer_read_memory;
  info->memory_error_func = perror_memory;
  info->print_address_func = generic_print_address;
  info->symbol_at_address_func = generic_symbol_at_address;
  info->symbol_is_valid = generic_symbol_is_valid;
}

int buffer_read_memory(dis_vma memaddr, unsigned char *myaddr, unsigned int length,
                       disassemble_info *info) {
  // A count of 0, as in a context that was cleared but not set up, is taken as 1.
  unsigned int opb = info->octets_per_byte ? info->octets_per_byte : 1;
  // memaddr and length count addressable units, the buffer counts octets. With 2 octets per byte,
  // buffer_vma 0x100 and memaddr 0x104, a length of 3 copies octets 8 to 13.
  if (memaddr < info->buffer_vma) return EIO;
  // Measured in octets, in 64 bits so that no sum can wrap.
  uint64_t start = static_cast<uint64_t>(memaddr - info->buffer_vma) * opb;
  uint64_t count = static_cast<uint64_t>(length) * opb;
  // The first test keeps the subtraction in the second from wrapping. A read that ends exactly at
  // the end of the buffer passes.
  if (start > info->buffer_length || count > info->buffer_length - start) return EIO;
  std::memcpy(myaddr, info->buffer + start, count);
  return 0;
}

void perror_memory(int status, dis_vma memaddr, disassemble_info *info) {
  // EIO is what buffer_read_memory returns for an address outside the buffer; another status is
  // printed as a bare number.
  if (status != EIO)
    info->fprintf_func(info->stream, _("Unknown error %d\n"), status);
  else
    info->fprintf_func(info->stream, _("Address 0x%s is out of bounds.\n"),
                       [&] {
                         static char buf[16];
                         std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(memaddr));
                         return buf;
                       }());
}

void generic_print_address(dis_vma addr, disassemble_info *info) {
  info->fprintf_func(info->stream, "0x%08x", static_cast<unsigned>(addr));
}

int generic_symbol_at_address(dis_vma, disassemble_info *) { return 1; }

bool generic_symbol_is_valid(const dis_symbol *, disassemble_info *) { return true; }
