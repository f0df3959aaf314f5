// Target integers and addresses: byte images of any length in either byte
// order, and the default pointer conversions of the architecture record.
#include "kvt/value/interim.h"
#include "kvt/value/value.h"

static void check_integer_length(int len) {
  if (len > static_cast<int>(sizeof(LONGEST)))
    error(_("That operation is not available on integers of more than %d bytes."),
          static_cast<int>(sizeof(LONGEST)));
}

LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order) {
  check_integer_length(len);
  if (len <= 0)
    return 0;
  ULONGEST retval;
  if (byte_order == OXL_ENDIAN_BIG) {
    retval = static_cast<ULONGEST>(static_cast<LONGEST>(static_cast<signed char>(addr[0])));
    for (int i = 1; i < len; i++)
      retval = (retval << 8) | addr[i];
  } else {
    retval = static_cast<ULONGEST>(static_cast<LONGEST>(static_cast<signed char>(addr[len - 1])));
    for (int i = len - 2; i >= 0; i--)
      retval = (retval << 8) | addr[i];
  }
  return static_cast<LONGEST>(retval);
}

ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order) {
  check_integer_length(len);
  ULONGEST retval = 0;
  if (byte_order == OXL_ENDIAN_BIG) {
    for (int i = 0; i < len; i++)
      retval = (retval << 8) | addr[i];
  } else {
    for (int i = len - 1; i >= 0; i--)
      retval = (retval << 8) | addr[i];
  }
  return retval;
}

int extract_long_unsigned_integer(const unsigned char *addr, int orig_len, int byte_order,
                                  LONGEST *pval) {
  const unsigned char *first_addr = addr;
  int len = orig_len;
  if (byte_order == OXL_ENDIAN_BIG) {
    while (len > static_cast<int>(sizeof(LONGEST)) && *first_addr == 0) {
      first_addr++;
      len--;
    }
  } else {
    while (len > static_cast<int>(sizeof(LONGEST)) && first_addr[len - 1] == 0)
      len--;
  }
  if (len <= static_cast<int>(sizeof(LONGEST))) {
    *pval = static_cast<LONGEST>(extract_unsigned_integer(first_addr, len, byte_order));
    return 1;
  }
  return 0;
}

static void store_integer(unsigned char *addr, int len, int byte_order, ULONGEST val,
                          bool negative) {
  unsigned char fill = negative ? 0xff : 0;
  if (byte_order == OXL_ENDIAN_BIG) {
    for (int i = len - 1; i >= 0; i--) {
      if (len - 1 - i < static_cast<int>(sizeof(ULONGEST))) {
        addr[i] = static_cast<unsigned char>(val & 0xff);
        val >>= 8;
      } else {
        addr[i] = fill;
      }
    }
  } else {
    for (int i = 0; i < len; i++) {
      if (i < static_cast<int>(sizeof(ULONGEST))) {
        addr[i] = static_cast<unsigned char>(val & 0xff);
        val >>= 8;
      } else {
        addr[i] = fill;
      }
    }
  }
}

void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val) {
  store_integer(addr, len, byte_order, static_cast<ULONGEST>(val), val < 0);
}

void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val) {
  store_integer(addr, len, byte_order, val, false);
}

CORE_ADDR extract_typed_address(const unsigned char *buf, type *t) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__,
                   _("extract_typed_address: type is not a pointer or reference"));
  return kvtarch_pointer_to_address(get_type_arch(t), t, buf);
}

void store_typed_address(unsigned char *buf, type *t, CORE_ADDR addr) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, _("store_typed_address: type is not a pointer or reference"));
  kvtarch_address_to_pointer(get_type_arch(t), t, buf, addr);
}

CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf) {
  return static_cast<CORE_ADDR>(
      extract_unsigned_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch)));
}

void unsigned_address_to_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr) {
  store_unsigned_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch), addr);
}

CORE_ADDR signed_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf) {
  return static_cast<CORE_ADDR>(
      extract_signed_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch)));
}

void address_to_signed_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr) {
  store_signed_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch), static_cast<LONGEST>(addr));
}
