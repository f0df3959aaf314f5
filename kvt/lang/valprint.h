// Printing values: the print options and the user's settings of them, the
// radices, the generic printers that hand a value to the current
// language's printer, the array element printer with repeat compression,
// target string reading, and the scalar printers every language shares.
#ifndef KVT_LANG_VALPRINT_H
#define KVT_LANG_VALPRINT_H

#include <functional>

#include "kvt/format.h"

struct language_defn;
struct type;
struct ui_file;
struct value;

struct value_print_options {
  int pretty; // 0 one line, 1 a member per line, 2 as prettyprint_structs
  int prettyprint_arrays;
  int prettyprint_structs;
  int vtblprint;
  int unionprint;
  int addressprint;
  int objectprint;
  unsigned int print_max;
  unsigned int repeat_count_threshold;
  int output_format;
  int format;
  int stop_print_at_null;
  int inspect_it;
  int print_array_indexes;
  int deref_ref;
  int static_field_print;
  int pascal_static_field_print;
  int raw;
  int summary;
};

extern value_print_options user_print_options;
extern unsigned input_radix;
extern unsigned output_radix;

void get_user_print_options(value_print_options *opts);
void get_raw_print_options(value_print_options *opts);
void get_formatted_print_options(value_print_options *opts, char format);

int value_print(value *val, ui_file *stream, const value_print_options *options);
int common_val_print(value *val, ui_file *stream, int recurse, const value_print_options *options,
                     const language_defn *language);
int val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
              ui_file *stream, int recurse, const value *val, const value_print_options *options,
              const language_defn *language);
void val_print_array_elements(type *t, const unsigned char *valaddr, CORE_ADDR address,
                              ui_file *stream, int recurse, const value *val,
                              const value_print_options *options, unsigned int i);
void maybe_print_array_index(type *index_type, LONGEST index, ui_file *stream,
                             const value_print_options *options);
// When printing pretty, a new line indented by INDENT spaces.
void print_pretty_newline(int indent, const value_print_options *options, ui_file *stream);
// What goes before array element I (at INDEX): the separator after the
// first, a break point and the index when they are asked for.
void print_array_element_lead(unsigned int i, type *index_type, LONGEST index, ui_file *stream,
                              int recurse, const value_print_options *options);
int val_print_string(type *elttype, const char *encoding, CORE_ADDR addr, int len,
                     ui_file *stream, const value_print_options *options);
int read_string(CORE_ADDR addr, int len, int width, unsigned int fetchlimit, int byte_order,
                unsigned char **buffer, int *bytes_read);

void print_longest(ui_file *stream, int format, int use_c_format, LONGEST val_long);
void print_floating(const unsigned char *valaddr, type *t, ui_file *stream);
void print_decimal_floating(const unsigned char *valaddr, type *t, ui_file *stream);
void print_hex_chars(ui_file *stream, const unsigned char *valaddr, unsigned len, int byte_order);
void print_octal_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                       int byte_order);
void print_decimal_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                         int byte_order);
void print_binary_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                        int byte_order);
void print_char_chars(ui_file *stream, type *t, const unsigned char *valaddr, unsigned len,
                      int byte_order);
void val_print_type_code_int(type *t, const unsigned char *valaddr, ui_file *stream);
// Prints the scalar at VALADDR in the format OPTIONS ask for, or else the
// output format; false, printing nothing, when neither is set.
bool val_print_scalar_in_format(type *t, const unsigned char *valaddr, const value_print_options *options,
                                ui_file *stream);
// An integer, or in the format or output format asked for.
void val_print_int(type *t, const unsigned char *valaddr, const value_print_options *options,
                   ui_file *stream);
void val_print_type_code_flags(type *t, const unsigned char *valaddr, ui_file *stream);
int longest_to_int(LONGEST arg);

// The architecture's float, double or long double of the length of T, else T.
type *float_type_from_length(type *t);

// Whether the type holds a single scalar (not an aggregate or a string).
int val_print_scalar_type_p(type *t);

// One character C of a string or character literal quoted by QUOTER, in
// the escapes the languages without C's rules share (Fortran, Modula-2):
// \a \b \t \n \f \r \e, other unprintable ones in octal, a backslash or
// the quote itself after a backslash.  A language's emitchar.
void escaped_emit_char(int c, type *t, ui_file *stream, int quoter);

// The character C between single quotes, in the current language's
// escapes.  A language's printchar.
void quoted_printchar(int c, type *t, ui_file *stream);

// A string of LENGTH characters between QUOTE characters, runs past the
// repeat threshold shown as 'c' <repeats N times>, at most print elements
// characters, "..." when cut short or FORCE_ELLIPSES.
void quoted_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                     int force_ellipses, const value_print_options *options, char quote);

// The walk of the quoting string printers: CHAR_AT(i) is character i of
// LENGTH; a run past the repeat threshold prints as PRINT_LITERAL(c) and
// " <repeats N times>", the other characters as PRINT_QUOTED(c, &in_quotes)
// inside QUOTE characters, which are opened before a character when
// OPENS_QUOTE is null or says so (PRINT_QUOTED may close them itself);
// at most print elements characters, "..." when cut short or
// FORCE_ELLIPSES, and an empty string as two quotes.
void print_quoted_runs(ui_file *stream, unsigned int length, int force_ellipses,
                       const value_print_options *options, char quote,
                       const std::function<int(unsigned int)> &char_at,
                       const std::function<void(int)> &print_literal,
                       const std::function<void(int, int *)> &print_quoted,
                       bool (*opens_quote)(int) = nullptr);

// The members LOW to HIGH of the set or bit string SET_TYPE whose bits are
// at BITS, as the set languages print them: runs of three or more members
// as "first..last" named by ELTTYPE, or one digit a bit for a bit string;
// an unreadable bit ends the list with "<error value>".  The brackets are
// the caller's.
void val_print_set_members(type *set_type, const unsigned char *bits, type *elttype, LONGEST low,
                           LONGEST high, bool is_bitstring, ui_file *stream);

// ---- The cases the languages print alike ----
// Each prints the value at VALADDR of the resolved type T.

// An enumeration by the name of its value, else the number; or in the
// format OPTIONS ask for.
void val_print_enum(type *t, const unsigned char *valaddr, const value_print_options *options,
                    ui_file *stream);
// Flags as [ NAME ... ], or in the format asked for.
void val_print_flags(type *t, const unsigned char *valaddr, const value_print_options *options,
                     ui_file *stream);
// A floating-point number, or in the format asked for.
void val_print_float(type *t, const unsigned char *valaddr, const value_print_options *options,
                     ui_file *stream);
// A function at ADDRESS as {its type} and the symbol there, or in the
// format asked for.
void val_print_function(type *t, const unsigned char *valaddr, CORE_ADDR address,
                        const value_print_options *options, ui_file *stream);
// The function a function pointer holding ADDRESS designates; a
// descriptor's own address first when ADDRESSPRINT.
void val_print_function_pointer(struct kvtarch *arch, CORE_ADDR address, ui_file *stream,
                                int addressprint);
// A reference: @address when addresses print, then, when OPTIONS follow
// references, the value referred to at depth RECURSE.
void val_print_reference(type *t, const unsigned char *valaddr, ui_file *stream, int recurse,
                         const value_print_options *options);
// The value of the resolved type T at VALADDR (at ADDRESS) where its code
// is one that the languages print alike: an enumeration by name, flags,
// a function, a boolean as FALSE_NAME or TRUE_NAME (another value as
// "TRUE_NAME (N)"), an integer or range, a character as its code and
// itself (65 'A'), a floating-point number, void, an error type or an
// incomplete one; each in the format OPTIONS ask for where it has one.
// False, printing nothing, for another code.
bool generic_val_print(type *t, const unsigned char *valaddr, CORE_ADDR address, ui_file *stream,
                       const value_print_options *options, const char *false_name,
                       const char *true_name);
// How many of the LEN characters of ELTLEN bytes at VALADDR a string
// shows: up to the first null within the print limit when OPTIONS stop at
// null, else LEN.
unsigned val_print_string_length(const unsigned char *valaddr, LONGEST len, unsigned eltlen,
                                 int byte_order, const value_print_options *options);
// "{...}" for a union within another value when OPTIONS hide those;
// whether it was.
bool val_print_union_elided(int recurse, const value_print_options *options, ui_file *stream);
// Whether T is the type of a virtual function table's entries.
int val_print_vtbl_ptr_type_p(type *t);
// The array T of LEN elements of ELTTYPE in braces; a virtual function
// table's 0th entry as the count of entries.
void val_print_vtbl_array(type *t, type *elttype, const unsigned char *valaddr, CORE_ADDR address,
                          ui_file *stream, int recurse, const value *val,
                          const value_print_options *options, unsigned len);
// After a pointer to a virtual function table at ADDR: the table's symbol
// in angle brackets and, when OPTIONS print tables, the table as TARGET
// or the type its symbol gives.
void val_print_vtbl_pointer(type *target, CORE_ADDR addr, ui_file *stream, int recurse,
                            const value_print_options *options);
// A base class's heading "<NAME> = " within a structure, on a line of its
// own when pretty.
void val_print_base_heading(const char *basename, int recurse, const value_print_options *options,
                            ui_file *stream);
// What goes before a member of the structure T: a comma unless FIRST, the
// heading "members of T: " after base classes when pretty, then a new line
// or a place to wrap.
void val_print_field_lead(type *t, bool first, int n_baseclasses, int recurse,
                          const value_print_options *options, ui_file *stream);

// ---- The print commands (printcmd.cc) ----

struct format_data {
  int count;
  char format;
  char size;
  unsigned char raw;
};

void print_formatted(value *val, int size, const value_print_options *options, ui_file *stream);
void print_scalar_formatted(const unsigned char *valaddr, type *t,
                            const value_print_options *options, int size, ui_file *stream);
void set_next_address(struct kvtarch *arch, CORE_ADDR addr);
void do_displays(void);
void disable_current_display(void);
// Whether a value of type T can be followed to what it points at.
int type_can_dereference(struct type *t);
void clear_displays(void);
void output_command(char *exp, int from_tty);
void print_address(struct kvtarch *arch, CORE_ADDR addr, ui_file *stream);
int print_address_demangle(struct kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle);
void print_address_symbolic(struct kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle,
                            const char *leadin);
int build_address_symbolic(struct kvtarch *arch, CORE_ADDR addr, int do_demangle, char **name,
                           int *offset, char **filename, int *line, int *unmapped);
// As build_address_symbolic without the source file and line, the name
// pointing into the symbol tables (valid until they change), not a copy.
int address_symbol_name(struct kvtarch *arch, CORE_ADDR addr, int do_demangle, const char **name,
                        int *offset, int *unmapped);
const char *pc_prefix(CORE_ADDR addr);

// While one lives, the symbols that name an address are remembered with the
// stretch of addresses the lookups would name the same way, so that a
// command printing many addresses (a listing) looks them up about once a
// function.  The symbol tables must not be reloaded meanwhile; tables
// read in are noticed.
struct address_symbol_cache;
class address_symbol_cache_scope {
public:
  address_symbol_cache_scope();
  ~address_symbol_cache_scope();
  address_symbol_cache_scope(const address_symbol_cache_scope &) = delete;
  address_symbol_cache_scope &operator=(const address_symbol_cache_scope &) = delete;

private:
  address_symbol_cache *saved_;
  address_symbol_cache *cache_;
};
extern unsigned int max_symbolic_offset;
extern int print_symbol_filename;

#endif
