// Number, address and string formatting in rotating cells.
#include "kvt/format.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "libmerrow/filenames.h"

namespace {
constexpr int NUMCELLS = 16;
constexpr int CELLSIZE = 50;

char *get_cell(void) {
  static char buf[NUMCELLS][CELLSIZE];
  static int cell = 0;
  if (++cell >= NUMCELLS)
    cell = 0;
  return buf[cell];
}
} // namespace

int xsnprintf(char *str, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int ret = vsnprintf(str, size, format, args);
  kvt_assert(ret < (int)size);
  va_end(args);
  return ret;
}

// V in lower-case hexadecimal, at least MIN_DIGITS digits (leading zeros
// added), into OUT; the end of the text.  By hand: addresses are printed
// for every line of a listing, and the printf machinery was most of that.
static char *put_hex(char *out, ULONGEST v, int min_digits) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[v & 0xf];
    v >>= 4;
  } while (v != 0);
  while (n < min_digits)
    digits[n++] = '0';
  while (n > 0)
    *out++ = digits[--n];
  *out = '\0';
  return out;
}

const char *phex(ULONGEST l, int sizeof_l) {
  char *str = get_cell();
  switch (sizeof_l) {
  case 8:
  default:
    put_hex(str, l, 16);
    break;
  case 4:
    put_hex(str, l & 0xffffffff, 8);
    break;
  case 2:
    put_hex(str, l & 0xffff, 4);
    break;
  }
  return str;
}

const char *phex_nz(ULONGEST l, int sizeof_l) {
  char *str = get_cell();
  switch (sizeof_l) {
  case 8:
  default:
    put_hex(str, l, 1);
    break;
  case 4:
    put_hex(str, l & 0xffffffff, 1);
    break;
  case 2:
    put_hex(str, l & 0xffff, 1);
    break;
  }
  return str;
}

const char *hex_string(LONGEST num) {
  char *result = get_cell();
  result[0] = '0';
  result[1] = 'x';
  put_hex(result + 2, static_cast<ULONGEST>(num), 1);
  return result;
}

const char *hex_string_custom(LONGEST num, int width) {
  char *result = get_cell();
  char *result_end = result + CELLSIZE - 1;
  const char *hex = phex_nz(num, sizeof(num));
  int hex_len = strlen(hex);
  if (hex_len > width)
    width = hex_len;
  if (width + 2 >= CELLSIZE)
    internal_error(__FILE__, __LINE__,
                   _("hex_string_custom: insufficient space to store result"));
  strcpy(result_end - width - 2, "0x");
  memset(result_end - width, '0', width);
  strcpy(result_end - hex_len, hex);
  return result_end - width - 2;
}

const char *core_addr_to_string(const CORE_ADDR addr) {
  char *str = get_cell();
  strcpy(str, "0x");
  strcat(str, phex(addr, 4));
  return str;
}

const char *core_addr_to_string_nz(const CORE_ADDR addr) {
  char *str = get_cell();
  strcpy(str, "0x");
  strcat(str, phex_nz(addr, 4));
  return str;
}

const char *host_address_to_string(const void *addr) {
  char *str = get_cell();
  xsnprintf(str, CELLSIZE, "0x%s", phex_nz((uintptr_t)addr, sizeof(addr)));
  return str;
}

void kvt_print_host_address(const void *addr, ui_file *stream) {
  fputs_filtered(host_address_to_string(addr), stream);
}

const char *paddress(int addr_bit, CORE_ADDR addr) {
  if (addr_bit < (int)(sizeof(CORE_ADDR) * 8))
    addr &= ((CORE_ADDR)1 << addr_bit) - 1;
  return hex_string(addr);
}

static const char *decimal2str(const char *sign, ULONGEST addr, int width) {
  unsigned long temp[3];
  char *str = get_cell();
  int i = 0;
  do {
    temp[i] = addr % (1000 * 1000 * 1000);
    addr /= (1000 * 1000 * 1000);
    i++;
    width -= 9;
  } while (addr != 0 && i < (int)(sizeof(temp) / sizeof(temp[0])));
  width += 9;
  if (width < 0)
    width = 0;
  switch (i) {
  case 1: {
    // By hand: the printer formats every integer it shows through here.
    char digits[24];
    int n = 0;
    unsigned long rest = temp[0];
    do {
      digits[n++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    size_t sign_len = strlen(sign);
    if (sign_len + static_cast<size_t>(width > n ? width : n) >= CELLSIZE) {
      xsnprintf(str, CELLSIZE, "%s%0*lu", sign, width, temp[0]);
      break;
    }
    char *p = str;
    memcpy(p, sign, sign_len);
    p += sign_len;
    for (int pad = width - n; pad > 0; pad--)
      *p++ = '0';
    while (n > 0)
      *p++ = digits[--n];
    *p = '\0';
    break;
  }
  case 2:
    xsnprintf(str, CELLSIZE, "%s%0*lu%09lu", sign, width, temp[1], temp[0]);
    break;
  case 3:
    xsnprintf(str, CELLSIZE, "%s%0*lu%09lu%09lu", sign, width, temp[2], temp[1], temp[0]);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  return str;
}

static const char *octal2str(ULONGEST addr, int width) {
  unsigned long temp[3];
  char *str = get_cell();
  int i = 0;
  do {
    temp[i] = addr % (0100000 * 0100000);
    addr /= (0100000 * 0100000);
    i++;
    width -= 10;
  } while (addr != 0 && i < (int)(sizeof(temp) / sizeof(temp[0])));
  width += 10;
  if (width < 0)
    width = 0;
  switch (i) {
  case 1:
    if (temp[0] == 0)
      xsnprintf(str, CELLSIZE, "%*o", width, 0);
    else
      xsnprintf(str, CELLSIZE, "0%0*lo", width, temp[0]);
    break;
  case 2:
    xsnprintf(str, CELLSIZE, "0%0*lo%010lo", width, temp[1], temp[0]);
    break;
  case 3:
    xsnprintf(str, CELLSIZE, "0%0*lo%010lo%010lo", width, temp[2], temp[1], temp[0]);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  return str;
}

const char *pulongest(ULONGEST u) { return decimal2str("", u, 0); }

const char *plongest(LONGEST l) {
  if (l < 0)
    return decimal2str("-", -(ULONGEST)l, 0);
  return decimal2str("", l, 0);
}

const char *int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format) {
  switch (radix) {
  case 16: {
    const char *result;
    if (width == 0)
      result = hex_string(val);
    else
      result = hex_string_custom(val, width);
    if (!use_c_format)
      result += 2;
    return result;
  }
  case 10:
    if (is_signed && val < 0)
      return decimal2str("-", -(ULONGEST)val, width);
    return decimal2str("", val, width);
  case 8: {
    const char *result = octal2str(val, width);
    if (use_c_format || val == 0)
      return result;
    return result + 1;
  }
  default:
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
}

CORE_ADDR string_to_core_addr(const char *my_string) {
  uint32_t addr = 0;
  if (my_string[0] == '0' && tolower((unsigned char)my_string[1]) == 'x') {
    for (int i = 2; my_string[i] != '\0'; i++) {
      if (isdigit((unsigned char)my_string[i]))
        addr = (my_string[i] - '0') + (addr * 16);
      else if (isxdigit((unsigned char)my_string[i]))
        addr = (tolower((unsigned char)my_string[i]) - 'a' + 0xa) + (addr * 16);
      else
        error(_("invalid hex \"%s\""), my_string);
    }
  } else {
    for (int i = 0; my_string[i] != '\0'; i++) {
      if (isdigit((unsigned char)my_string[i]))
        addr = (my_string[i] - '0') + (addr * 10);
      else
        error(_("invalid decimal \"%s\""), my_string);
    }
  }
  return addr;
}

static int is_digit_in_base(unsigned char digit, int base) {
  if (!isalnum(digit))
    return 0;
  if (base <= 10)
    return (isdigit(digit) && digit < base + '0');
  return (isdigit(digit) || tolower(digit) < base - 10 + 'a');
}

static int digit_to_int(unsigned char c) {
  if (isdigit(c))
    return c - '0';
  return tolower(c) - 'a' + 10;
}

ULONGEST strtoulst(const char *num, const char **trailer, int base) {
  unsigned int high_part;
  ULONGEST result;
  int minus = 0;
  int i = 0;

  while (isspace((unsigned char)num[i]))
    i++;
  if (num[i] == '+' || num[i] == '-') {
    if (num[i] == '-')
      minus = 1;
    i++;
  }
  if (base == 0 || base == 16) {
    if (num[i] == '0' && (num[i + 1] == 'x' || num[i + 1] == 'X')) {
      i += 2;
      if (base == 0)
        base = 16;
    }
  }
  if (base == 0 && num[i] == '0')
    base = 8;
  if (base == 0)
    base = 10;
  if (base < 2 || base > 36) {
    errno = EINVAL;
    return 0;
  }

  result = high_part = 0;
  for (; is_digit_in_base(num[i], base); i += 1) {
    result = result * base + digit_to_int(num[i]);
    high_part = high_part * base + (unsigned int)(result >> 56);
    result &= ((ULONGEST)1 << 56) - 1;
    if (high_part > 0xff) {
      errno = ERANGE;
      result = ~(ULONGEST)0;
      high_part = 0;
      minus = 0;
      break;
    }
  }
  if (trailer != nullptr)
    *trailer = &num[i];
  result = result + ((ULONGEST)high_part << 56);
  if (minus)
    return -result;
  return result;
}

int parse_pid_to_attach(char *args) {
  unsigned long pid;
  char *dummy;
  if (!args)
    error_no_arg(_("process-id to attach"));
  dummy = args;
  pid = strtoul(args, &dummy, 0);
  if ((pid == 0 && dummy == args) || dummy != &args[strlen(args)])
    error(_("Illegal process-id: %s."), args);
  return pid;
}

void printchar(int c, void (*do_fputs)(const char *, ui_file *),
               void (*do_fprintf)(ui_file *, const char *, ...), ui_file *stream, int quoter) {
  c &= 0xFF;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (sevenbit_strings && c >= 0x80)) {
    switch (c) {
    case '\n':
      do_fputs("\\n", stream);
      break;
    case '\b':
      do_fputs("\\b", stream);
      break;
    case '\t':
      do_fputs("\\t", stream);
      break;
    case '\f':
      do_fputs("\\f", stream);
      break;
    case '\r':
      do_fputs("\\r", stream);
      break;
    case '\033':
      do_fputs("\\e", stream);
      break;
    case '\007':
      do_fputs("\\a", stream);
      break;
    default:
      do_fprintf(stream, "\\%.3o", (unsigned int)c);
      break;
    }
  } else {
    if (c == '\\' || c == quoter)
      do_fputs("\\", stream);
    do_fprintf(stream, "%c", c);
  }
}

void fputstr_filtered(const char *str, int quoter, ui_file *stream) {
  while (*str)
    printchar(*str++, fputs_filtered, fprintf_filtered, stream, quoter);
}

void fputstr_unfiltered(const char *str, int quoter, ui_file *stream) {
  while (*str)
    printchar(*str++, fputs_unfiltered, fprintf_unfiltered, stream, quoter);
}

void fputstrn_filtered(const char *str, int n, int quoter, ui_file *stream) {
  for (int i = 0; i < n; i++)
    printchar(str[i], fputs_filtered, fprintf_filtered, stream, quoter);
}

void fputstrn_unfiltered(const char *str, int n, int quoter, ui_file *stream) {
  for (int i = 0; i < n; i++)
    printchar(str[i], fputs_unfiltered, fprintf_unfiltered, stream, quoter);
}

// Walks both names, ignoring white space, to the first difference or the
// end of either.
static void walk_iw(const char **string1, const char **string2) {
  const char *a = *string1, *b = *string2;
  // Equal printable bytes other than blanks step on as the loop below
  // would, without asking the locale about each.
  while (*a == *b && static_cast<unsigned char>(*a) - 0x21u < 0x5eu) {
    a++;
    b++;
  }
  while ((*a != '\0') && (*b != '\0')) {
    while (isspace((unsigned char)*a))
      a++;
    while (isspace((unsigned char)*b))
      b++;
    if (*a != *b)
      break;
    if (*a != '\0') {
      a++;
      b++;
    }
  }
  *string1 = a;
  *string2 = b;
}

int strcmp_iw(const char *string1, const char *string2) {
  walk_iw(&string1, &string2);
  // Equal when the symbol name is used up and the search name is too, or
  // goes on with a parameter list.
  return !(*string2 == '\0' && (*string1 == '\0' || *string1 == '('));
}

int strcmp_iw_ordered(const char *string1, const char *string2) {
  walk_iw(&string1, &string2);
  switch (*string1) {
  case '\0':
    return *string2 == '\0' ? 0 : -1;
  case '(':
    return *string2 == '\0' ? 1 : -1;
  default:
    if (*string2 == '(')
      return 1;
    return *string1 - *string2;
  }
}

int subset_compare(const char *string_to_compare, const char *template_string) {
  if (template_string != nullptr && string_to_compare != nullptr &&
      strlen(string_to_compare) <= strlen(template_string))
    return strncmp(template_string, string_to_compare, strlen(string_to_compare)) == 0;
  return 0;
}

int compare_positive_ints(const void *ap, const void *bp) {
  return *static_cast<const int *>(ap) - *static_cast<const int *>(bp);
}

ULONGEST align_up(ULONGEST v, int n) {
  kvt_assert(n && (n & (n - 1)) == 0);
  return (v + n - 1) & -(ULONGEST)n;
}

ULONGEST align_down(ULONGEST v, int n) {
  kvt_assert(n && (n & (n - 1)) == 0);
  return (v & -(ULONGEST)n);
}

const char *n_spaces(int n) {
  static std::string *spaces;
  if (spaces == nullptr)
    spaces = new std::string;
  if (n < 0)
    n = 0;
  if ((size_t)n > spaces->size())
    spaces->assign(n, ' ');
  return spaces->c_str() + (spaces->size() - n);
}

int myread(int desc, char *addr, int len) {
  int val;
  int orglen = len;
  while (len > 0) {
    val = read(desc, addr, len);
    if (val < 0)
      return val;
    if (val == 0)
      return orglen - len;
    len -= val;
    addr += val;
  }
  return orglen;
}

char *kvt_realpath(const char *filename) {
  char *rp = realpath(filename, nullptr);
  if (rp == nullptr)
    return xstrdup(filename);
  char *result = xstrdup(rp);
  free(rp);
  return result;
}

char *xfullpath(const char *filename) {
  const char *base_name = lbasename(filename);
  if (base_name == filename)
    return xstrdup(filename);
  std::string dir(filename, base_name - filename);
  char *real_path = kvt_realpath(dir.c_str());
  std::string result = real_path;
  xfree(real_path);
  if (result.empty() || result.back() != '/')
    result += '/';
  result += base_name;
  return xstrdup(result.c_str());
}

char *ldirname(const char *filename) {
  const char *base = lbasename(filename);
  while (base > filename && base[-1] == '/')
    --base;
  if (base == filename)
    return nullptr;
  return savestring(filename, base - filename);
}

unsigned long zuk_debuglink_crc32(unsigned long crc, const unsigned char *buf, size_t len) {
  static uint32_t table[256];
  static bool ready;
  if (!ready) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++)
        c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xffffffffu;
  for (const unsigned char *end = buf + len; buf < end; ++buf)
    c = table[(c ^ *buf) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}
