// Number, address and string formatting.  Most results live in 16 rotating
// cells of 50 bytes: valid until 16 further uses.
#ifndef KVT_FORMAT_H
#define KVT_FORMAT_H

#include <cstdint>

#include "kvt/defs.h"
#include "kvt/observer.h"

// Declares the 64-bit integer types and the helpers that format numbers, addresses and strings,
// parse them back and compare them. The frame code builds its trace lines from them: hex_string
// for program addresses, kvt_print_host_address for the debugger's own objects. A string that must
// outlast the rotating cells has to be copied by its caller.
typedef int64_t LONGEST;
typedef uint64_t ULONGEST;

const char *phex(ULONGEST l, int sizeof_l);
const char *phex_nz(ULONGEST l, int sizeof_l);
const char *hex_string(LONGEST num);
const char *hex_string_custom(LONGEST num, int width);
const char *core_addr_to_string(const CORE_ADDR addr);
const char *core_addr_to_string_nz(const CORE_ADDR addr);
const char *host_address_to_string(const void *addr);
void kvt_print_host_address(const void *addr, ui_file *stream);
const char *paddress(int addr_bit, CORE_ADDR addr);
const char *plongest(LONGEST l);
const char *pulongest(ULONGEST l);
const char *int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format);
// KVT_PRINTF takes argument positions: the format is the third parameter and its arguments start
// at the fourth. A parameter added in front of them shifts both numbers.
int xsnprintf(char *str, size_t size, const char *format, ...) KVT_PRINTF(3, 4);
CORE_ADDR string_to_core_addr(const char *my_string);
ULONGEST strtoulst(const char *num, const char **trailer, int base);
int parse_pid_to_attach(char *args);

// All output goes through the two callbacks, both of which take the stream, so the caller picks
// the filtered or unfiltered pair.
void printchar(int c, void (*do_fputs)(const char *, ui_file *),
               void (*do_fprintf)(ui_file *, const char *, ...), ui_file *stream, int quoter);
void fputstr_unfiltered(const char *str, int quoter, ui_file *stream);
void fputstrn_filtered(const char *str, int n, int quoter, ui_file *stream);
void fputstrn_unfiltered(const char *str, int n, int quoter, ui_file *stream);

int strcmp_iw(const char *string1, const char *string2);
int strcmp_iw_ordered(const char *string1, const char *string2);
int subset_compare(const char *string_to_compare, const char *template_string);
int compare_positive_ints(const void *ap, const void *bp);
ULONGEST align_up(ULONGEST v, int n);
ULONGEST align_down(ULONGEST v, int n);
const char *n_spaces(int n);
int myread(int desc, char *addr, int len);
char *kvt_realpath(const char *filename);
char *xfullpath(const char *filename);
char *ldirname(const char *filename);
unsigned long zuk_debuglink_crc32(unsigned long crc, const unsigned char *buf, size_t len);

#endif
