// Generic value printing: the print options and their settings, the
// radices, the entry points that check a value and hand it to the
// language's printer, arrays with repeat compression, strings read from
// the target, and the scalar printers.
#include "kvt/lang/valprint.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/ada/ada-types.h"
#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/setting-rows.h"
#include "kvt/python/python.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/dfp.h"
#include "kvt/lang/typeprint.h"
#include "kvt/value/value.h"

// Prints values as text, from whole aggregates down to single digits. value_print and
// common_val_print reject what cannot be shown, and val_print then tries the user's
// pretty-printers before the language's own printer, which can call back into the helpers here for
// scalars, arrays and strings; members and elements come through val_print again, one level
// deeper. Callers work on copies of these shared defaults, which the set commands change in place.
// read_string fetches target memory for val_print_string. The radix commands check a number before
// it takes effect.
value_print_options user_print_options = {
    2,        // pretty
    0,        // prettyprint_arrays
    0,        // prettyprint_structs
    0,        // vtblprint
    1,        // unionprint
    1,        // addressprint
    0,        // objectprint
    200,      // print_max
    10,       // repeat_count_threshold
    0,        // output_format
    0,        // format
    0,        // stop_print_at_null
    0,        // inspect_it
    0,        // print_array_indexes
    0,        // deref_ref
    1,        // static_field_print
    1,        // pascal_static_field_print
    0,        // raw
    0         // summary
};

// Each radix is held twice. The plain variable is the one in force, and the copy ending in _1 is
// what the set command writes before the number has been checked; commit_radix brings the two back
// together.
unsigned input_radix = 10;
static unsigned input_radix_1 = 10;
unsigned output_radix = 10;
static unsigned output_radix_1 = 10;

// The caller gets its own copy, so it can change options for one print without touching the user's
// settings.
void get_user_print_options(value_print_options *opts) { *opts = user_print_options; }

void get_raw_print_options(value_print_options *opts) {
  *opts = user_print_options;
  // Zero turns structure layout off outright, where the default of 2 would let val_print follow
  // the user's setting.
  opts->pretty = 0;
}

void get_formatted_print_options(value_print_options *opts, char format) {
  *opts = user_print_options;
  // This letter wins over the output_format that the output radix sets, as
  // val_print_scalar_in_format shows.
  opts->format = format;
}

// ---- The entry points ----

// Prints the marker of a value that cannot be printed at all, and says so.
static int value_check_printable(value *val, ui_file *stream) {
  // The order matters: the later tests look inside VAL, so null has to be ruled out first. A
  // result of 0 means a marker has been printed and the caller has nothing left to do.
  if (val == nullptr) {
    fprintf_filtered(stream, _("<address of value unknown>"));
    return 0;
  }
  if (value_entirely_optimized_out(val)) {
    fprintf_filtered(stream, _("<value optimized out>"));
    return 0;
  }
  if (value_unavailable(val)) {
    fprintf_filtered(stream, _("<unavailable>"));
    return 0;
  }
  if (TYPE_CODE(value_type(val)) == TYPE_CODE_INTERNAL_FUNCTION) {
    fprintf_filtered(stream, _("<internal function %s>"), value_internal_function_name(val));
    return 0;
  }
  return 1;
}

// References and typedefs are followed to the end, so a reference to a structure counts as an
// aggregate. val_print relies on this to shorten aggregates to "..." in summary mode.
int val_print_scalar_type_p(type *t) {
  t = check_typedef(t);
  while (TYPE_CODE(t) == TYPE_CODE_REF) {
    t = TYPE_TARGET_TYPE(t);
    t = check_typedef(t);
  }
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_SET:
  case TYPE_CODE_STRING:
  case TYPE_CODE_BITSTRING:
    return 0;
  default:
    return 1;
  }
}

void escaped_emit_char(int c, type *, ui_file *stream, int quoter) {
  // A plain char with its top bit set arrives negative where char is signed; the mask brings it
  // back to 0 to 255, so that -1 is treated as 255.
  c &= 0xFF;
  // Codes 127 to 159 are control characters, and those above are printed raw unless
  // sevenbit_strings is set. Code 1 gives \001, and 200 gives \310 under that setting.
  if (c < 32 || (c >= 127 && c <= 159) || (c > 127 && sevenbit_strings)) {
    switch (c) {
    case 7: fputs_filtered("\\a", stream); break;
    case 8: fputs_filtered("\\b", stream); break;
    case 9: fputs_filtered("\\t", stream); break;
    case 10: fputs_filtered("\\n", stream); break;
    case 12: fputs_filtered("\\f", stream); break;
    case 13: fputs_filtered("\\r", stream); break;
    case 27: fputs_filtered("\\e", stream); break;
    default: fprintf_filtered(stream, "\\%.3o", static_cast<unsigned>(c)); break;
    }
    return;
  }
  // Only the quote in use is escaped, so a double quote inside single quotes stays as it is.
  if (c == '\\' || c == quoter)
    fputs_filtered("\\", stream);
  fprintf_filtered(stream, "%c", c);
}

void quoted_printchar(int c, type *t, ui_file *stream) {
  fputs_filtered("'", stream);
  current_language->la_emitchar(c, t, stream, '\'');
  fputs_filtered("'", stream);
}

// Prints LENGTH characters as quoted stretches broken by repeat counts. The callbacks supply the
// characters and the way to write them, so the quoting and the counting are the same for each
// caller. With a threshold of 10, twelve a's and a b give 'a' <repeats 12 times>, "b" when the
// literals are single-quoted and QUOTE is the double quote.
void print_quoted_runs(ui_file *stream, unsigned int length, int force_ellipses,
                       const value_print_options *options, char quote,
                       const std::function<int(unsigned int)> &char_at,
                       const std::function<void(int)> &print_literal,
                       const std::function<void(int, int *)> &print_quoted,
                       bool (*opens_quote)(int)) {
  const char empty[] = {quote, quote, 0};
  const char open[] = {quote, 0};
  const char open_inspect[] = {'\\', quote, 0};
  const char close_run[] = {quote, ',', ' ', 0};
  const char close_run_inspect[] = {'\\', quote, ',', ' ', 0};
  if (length == 0) {
    fputs_filtered(empty, stream);
    return;
  }
  unsigned int i, things_printed = 0;
  int in_quotes = 0;
  int need_comma = 0;
  // The limit counts things printed, not characters consumed: a long run costs only the threshold,
  // however many characters it covers.
  for (i = 0; i < length && things_printed < options->print_max; ++i) {
    QUIT;
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = 0;
    }
    int current_char = char_at(i);
    unsigned int rep1 = i + 1;
    unsigned int reps = 1;
    // The run is followed to the end of the string, even past the print limit, so the count shown
    // is the full one.
    while (rep1 < length && char_at(rep1) == current_char) {
      ++rep1;
      ++reps;
    }
    // A run must be longer than the threshold: ten equal characters at a threshold of 10 are still
    // printed one by one.
    if (reps > options->repeat_count_threshold) {
      if (in_quotes) {
        // The closing string brings its own comma and space, since the literal that follows stands
        // outside the quotes.
        fputs_filtered(options->inspect_it ? close_run_inspect : close_run, stream);
        in_quotes = 0;
      }
      print_literal(current_char);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // The loop's increment then lands on the first character after the run.
      i = rep1 - 1;
      things_printed += options->repeat_count_threshold;
      need_comma = 1;
    } else {
      // A null opens_quote means that any character may open the quotes. Otherwise the caller can
      // keep some characters outside them.
      if (!in_quotes && (opens_quote == nullptr || opens_quote(current_char))) {
        fputs_filtered(options->inspect_it ? open_inspect : open, stream);
        in_quotes = 1;
      }
      // The callback gets in_quotes by address because it may close or open the quotes itself; the
      // next round and the final closing quote go by what it leaves there.
      print_quoted(current_char, &in_quotes);
      ++things_printed;
    }
  }
  if (in_quotes)
    fputs_filtered(options->inspect_it ? open_inspect : open, stream);
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

void quoted_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                     int force_ellipses, const value_print_options *options, char quote) {
  print_quoted_runs(
      stream, length, force_ellipses, options, quote, [&](unsigned int i) { return string[i]; },
      [&](int c) { quoted_printchar(c, t, stream); },
      [&](int c, int *) { current_language->la_emitchar(c, t, stream, quote); });
}

// Prints a set's members with neighbours joined into ranges, or a bitstring's bits as plain digits
// with no separator. With positions 1, 2, 3 and 5 set, the output is "1..3, 5". The caller
// supplies whatever brackets surround it.
void val_print_set_members(type *set_type, const unsigned char *bits, type *elttype, LONGEST low,
                           LONGEST high, bool is_bitstring, ui_file *stream) {
  bool need_comma = false;
  for (LONGEST i = low; i <= high; i++) {
    int element = value_bit_index(set_type, bits, static_cast<int>(i));
    if (element < 0) {
      fputs_filtered(_("<error value>"), stream);
      break;
    }
    if (is_bitstring)
      fprintf_filtered(stream, "%d", element);
    else if (element) {
      if (need_comma)
        fputs_filtered(", ", stream);
      print_type_scalar(elttype, i, stream);
      need_comma = true;
      if (i + 1 <= high && value_bit_index(set_type, bits, static_cast<int>(++i)) == 1) {
        LONGEST j = i;
        fputs_filtered("..", stream);
        while (i + 1 <= high && value_bit_index(set_type, bits, static_cast<int>(++i)) == 1)
          j = i;
        print_type_scalar(elttype, j, stream);
      }
    }
  }
}

// Far beyond any real program's nesting of aggregates, well within the
// host's stack.
static const int max_val_print_depth = 400;

// The central recursive step for a value at any depth. The return value is that of the
// pretty-printer or language printer that did the work, and 0 when a marker was printed instead.
int val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
              ui_file *stream, int recurse, const value *val, const value_print_options *options,
              const language_defn *language) {
  // A local copy lets the undecided value 2 of pretty be settled as 0 or 1 for the language
  // printer while the caller's options stay as they are.
  value_print_options local_opts = *options;
  if (local_opts.pretty == 2)
    local_opts.pretty = local_opts.prettyprint_structs ? 1 : 0;

  QUIT;

  // A type that holds itself (from a damaged file, or a printer meeting
  // another language's types) would nest without end: the depth of real
  // nesting is bounded, whatever the printers pass as their level.
  static int depth;
  // Checked before this level is counted, so at most 400 calls are active at once and the return
  // needs nothing undone.
  if (depth >= max_val_print_depth) {
    fputs_filtered("{...}", stream);
    return 0;
  }
  // The destructor takes the level off on each way out, exceptions included. A count left too high
  // would later cut short the printing of unrelated values.
  struct nest {
    nest() { ++depth; }
    ~nest() { --depth; }
  } level;

  // The pretty-printer is given the caller's options, not the local copy, and a nonzero result
  // means it has printed the whole value.
  if (!options->raw) {
    int ret = apply_val_pretty_printer(t, valaddr, embedded_offset, address, stream, recurse,
                                       const_cast<value *>(val), options, language);
    if (ret)
      return ret;
  }

  // Typedefs are stripped only for the tests here; the language printer is still handed T, so the
  // declared name is not lost to it.
  type *real_type = check_typedef(t);
  if (TYPE_STUB(real_type)) {
    fprintf_filtered(stream, _("<incomplete type>"));
    kvt_flush(stream);
    return 0;
  }

  // Aggregates are checked member by member by the language printers.
  if (TYPE_CODE(real_type) != TYPE_CODE_ARRAY && TYPE_CODE(real_type) != TYPE_CODE_STRUCT &&
      TYPE_CODE(real_type) != TYPE_CODE_UNION && val != nullptr &&
      !value_bits_valid(val, TARGET_CHAR_BIT * embedded_offset,
                        TARGET_CHAR_BIT * TYPE_LENGTH(real_type))) {
    fprintf_filtered(stream, _("<value optimized out>"));
    return 0;
  }

  // This comes after the pretty-printer's turn, so a summary can still show what a pretty-printer
  // makes of an aggregate.
  if (local_opts.summary && !val_print_scalar_type_p(t)) {
    fprintf_filtered(stream, "...");
    return 0;
  }

  int ret = 0;
  // The error is caught at the level where it arises. One unreadable member becomes a marker, and
  // the aggregate around it goes on with its next member.
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    ret = language->la_val_print(t, valaddr, embedded_offset, address, stream, recurse, val,
                                 &local_opts);
  });
  if (e.reason < 0) {
    fprintf_filtered(stream, _("<error reading variable>"));
    return 0;
  }
  return ret;
}

// The entry for a value printed inside another, with the nesting level in RECURSE. The
// pretty-printers are not tried here because val_print does so itself.
int common_val_print(value *val, ui_file *stream, int recurse, const value_print_options *options,
                     const language_defn *language) {
  if (!value_check_printable(val, stream))
    return 0;
  // Ada values print with the type their contents give them.
  if (language->la_language == language_ada)
    val = ada_to_fixed_value(val);
  // The type, contents, offset and address must all be taken from the same VAL, which is why the
  // Ada conversion has to come before them.
  return val_print(value_type(val), value_contents_for_printing(val), value_embedded_offset(val),
                   value_address(val), stream, recurse, val, options, language);
}

// The entry for a whole value at the top level. The pretty-printers get their turn here because
// control then goes to the language's la_value_print and not directly to val_print.
int value_print(value *val, ui_file *stream, const value_print_options *options) {
  if (!value_check_printable(val, stream))
    return 0;
  if (!options->raw) {
    int r = apply_val_pretty_printer(value_type(val), value_contents_for_printing(val),
                                     value_embedded_offset(val), value_address(val), stream, 0,
                                     val, options, current_language);
    if (r)
      return r;
  }
  return current_language->la_value_print(val, stream, options);
}

// ---- Scalars ----

bool val_print_scalar_in_format(type *t, const unsigned char *valaddr, const value_print_options *options,
                                ui_file *stream) {
  // False means that neither a format letter nor an output radix is in force and nothing was
  // printed, so the caller writes the value its own way.
  if (!options->format && !options->output_format)
    return false;
  value_print_options opts = *options;
  // An explicit format goes first: with output radix 16 a request for 'd' still prints decimal.
  opts.format = options->format ? options->format : options->output_format;
  print_scalar_formatted(valaddr, t, &opts, 0, stream);
  return true;
}

static void val_print_char(type *t, const unsigned char *valaddr,
                           const value_print_options *options, ui_file *stream) {
  if (val_print_scalar_in_format(t, valaddr, options, stream))
    return;
  // The number comes first, then the character. In C style a byte of 65 gives 65 'A', and a byte
  // of 0xff starts with -1 or 255 depending on the type's sign.
  LONGEST val = unpack_long(t, valaddr);
  if (TYPE_UNSIGNED(t))
    fprintf_filtered(stream, "%u", static_cast<unsigned int>(val));
  else
    fprintf_filtered(stream, "%d", static_cast<int>(val));
  fputs_filtered(" ", stream);
  current_language->la_printchar(static_cast<unsigned char>(val), t, stream);
}

void val_print_type_code_int(type *t, const unsigned char *valaddr, ui_file *stream) {
  int byte_order = kvtarch_byte_order(get_type_arch(t));
  // Integers wider than LONGEST cannot go through unpack_long. A 16-byte unsigned 5 still fits
  // once extracted and prints as 5, while a signed one prints as 0x and 32 digits, leading zeros
  // included.
  if (TYPE_LENGTH(t) > sizeof(LONGEST)) {
    LONGEST val;
    if (TYPE_UNSIGNED(t) &&
        extract_long_unsigned_integer(valaddr, TYPE_LENGTH(t), byte_order, &val))
      print_longest(stream, 'u', 0, val);
    else
      // A signed number or one too long to fit: hexadecimal.
      print_hex_chars(stream, valaddr, TYPE_LENGTH(t), byte_order);
  } else
    print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, unpack_long(t, valaddr));
}

void val_print_int(type *t, const unsigned char *valaddr, const value_print_options *options,
                   ui_file *stream) {
  if (!val_print_scalar_in_format(t, valaddr, options, stream))
    val_print_type_code_int(t, valaddr, stream);
}

void val_print_type_code_flags(type *t, const unsigned char *valaddr, ui_file *stream) {
  ULONGEST val = unpack_long(t, valaddr);
  fputs_filtered("[ ", stream);
  for (int field = 0; field < TYPE_NFIELDS(t); field++) {
    // Field N stands for bit N of the value; a position of -1 marks a field to pass over. The
    // bound of 64 keeps the shift within the width of the type. Value 5 with field 0 named CF and
    // field 2 unnamed gives "[ CF #2 ]".
    if (TYPE_FIELD_BITPOS(t, field) != -1 && field < 64 && (val & (1ULL << field))) {
      if (TYPE_FIELD_NAME(t, field) != nullptr)
        fprintf_filtered(stream, "%s ", TYPE_FIELD_NAME(t, field));
      else
        fprintf_filtered(stream, "#%d ", field);
    }
  }
  fputs_filtered("]", stream);
}

// ---- The cases the languages print alike ----

void val_print_enum(type *t, const unsigned char *valaddr, const value_print_options *options,
                    ui_file *stream) {
  // Only an explicit format is looked at. Changing the output radix thus leaves enumerators shown
  // by name, and the same goes for flags, floats and functions below.
  if (options->format) {
    print_scalar_formatted(valaddr, t, options, 0, stream);
    return;
  }
  print_type_scalar(t, unpack_long(t, valaddr), stream);
}

void val_print_flags(type *t, const unsigned char *valaddr, const value_print_options *options,
                     ui_file *stream) {
  if (options->format)
    print_scalar_formatted(valaddr, t, options, 0, stream);
  else
    val_print_type_code_flags(t, valaddr, stream);
}

void val_print_float(type *t, const unsigned char *valaddr, const value_print_options *options,
                     ui_file *stream) {
  if (options->format)
    print_scalar_formatted(valaddr, t, options, 0, stream);
  else
    print_floating(valaddr, t, stream);
}

void val_print_function(type *t, const unsigned char *valaddr, CORE_ADDR address,
                        const value_print_options *options, ui_file *stream) {
  if (options->format) {
    print_scalar_formatted(valaddr, t, options, 0, stream);
    return;
  }
  // Without a format the result is the function's type in braces, then its address through the
  // demangling printer.
  fputs_filtered("{", stream);
  type_print(t, "", stream, -1);
  fputs_filtered("} ", stream);
  print_address_demangle(get_type_arch(t), address, stream, demangle);
}

void val_print_function_pointer(kvtarch *arch, CORE_ADDR address, ui_file *stream,
                                int addressprint) {
  // On some targets a function pointer holds the address of a descriptor and not of code. The
  // conversion gives the code address, and the two differ only in that case.
  CORE_ADDR func_addr = kvtarch_convert_from_func_ptr_addr(arch, address, &current_target);
  // A descriptor: its own address first.
  if (addressprint && func_addr != address) {
    fputs_filtered("@", stream);
    fputs_filtered(paddress(kvtarch_addr_bit(arch), address), stream);
    fputs_filtered(": ", stream);
  }
  print_address_demangle(arch, func_addr, stream, demangle);
}

void val_print_reference(type *t, const unsigned char *valaddr, ui_file *stream, int recurse,
                         const value_print_options *options) {
  // The two options work separately: the address alone, the value alone, both with ": " between
  // them, or nothing at all.
  if (options->addressprint) {
    CORE_ADDR addr = extract_typed_address(valaddr, t);
    fputs_filtered("@", stream);
    fputs_filtered(paddress(kvtarch_addr_bit(get_type_arch(t)), addr), stream);
    if (options->deref_ref)
      fputs_filtered(": ", stream);
  }
  if (!options->deref_ref)
    return;
  if (TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) != TYPE_CODE_UNDEF)
    common_val_print(value_at(TYPE_TARGET_TYPE(t), unpack_pointer(t, valaddr)), stream, recurse,
                     options, current_language);
  else
    fputs_filtered("???", stream);
}

// Counts elements, not bytes. With stop_print_at_null off the full length stands. With it on, the
// count ends before the first null element or at print_max, whichever comes first, so elements
// 'a', 'b', 0, 'c' give 2.
unsigned val_print_string_length(const unsigned char *valaddr, LONGEST len, unsigned eltlen,
                                 int byte_order, const value_print_options *options) {
  if (!options->stop_print_at_null)
    return static_cast<unsigned>(len);
  unsigned n = 0;
  while (n < len && n < options->print_max &&
         extract_unsigned_integer(valaddr + n * eltlen, eltlen, byte_order) != 0)
    ++n;
  return n;
}

static void val_print_boolean(type *t, const unsigned char *valaddr, const value_print_options *options,
                              ui_file *stream, const char *false_name, const char *true_name) {
  if (val_print_scalar_in_format(t, valaddr, options, stream))
    return;
  LONGEST val = unpack_long(t, valaddr);
  // A value other than 0 or 1 counts as true but keeps its number in view, so that 2 prints as
  // "true (2)" with the C names.
  if (val == 0)
    fputs_filtered(false_name, stream);
  else if (val == 1)
    fputs_filtered(true_name, stream);
  else
    fprintf_filtered(stream, "%s (%ld)", true_name, static_cast<long>(val));
}

// True means the value has been dealt with here. False means nothing was printed and the language
// printer must handle the type itself, as it must for structures, arrays and pointers. The switch
// uses T's own code, with typedefs not followed.
bool generic_val_print(type *t, const unsigned char *valaddr, CORE_ADDR address, ui_file *stream,
                       const value_print_options *options, const char *false_name,
                       const char *true_name) {
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ENUM:
    val_print_enum(t, valaddr, options, stream);
    break;
  case TYPE_CODE_FLAGS:
    val_print_flags(t, valaddr, options, stream);
    break;
  case TYPE_CODE_FUNC:
    val_print_function(t, valaddr, address, options, stream);
    break;
  case TYPE_CODE_BOOL:
    val_print_boolean(t, valaddr, options, stream, false_name, true_name);
    break;
  case TYPE_CODE_RANGE:
  case TYPE_CODE_INT:
    val_print_int(t, valaddr, options, stream);
    break;
  case TYPE_CODE_CHAR:
    val_print_char(t, valaddr, options, stream);
    break;
  case TYPE_CODE_FLT:
    val_print_float(t, valaddr, options, stream);
    break;
  case TYPE_CODE_VOID:
    fputs_filtered("void", stream);
    break;
  case TYPE_CODE_ERROR:
    fputs_filtered(error_type_name(t), stream);
    break;
  case TYPE_CODE_UNDEF:
    fputs_filtered(_("<incomplete type>"), stream);
    break;
  default:
    return false;
  }
  return true;
}

bool val_print_union_elided(int recurse, const value_print_options *options, ui_file *stream) {
  // A union at the top level was asked for by name, so the setting hides only those inside another
  // value.
  if (!recurse || options->unionprint)
    return false;
  fprintf_filtered(stream, "{...}");
  return true;
}

// Wraps the elements in braces. For a virtual function table of 5 entries it writes "{4 vtable
// entries" and starts at element 1; print_array_element_lead then adds the comma, because the
// index is not 0.
void val_print_vtbl_array(type *t, type *elttype, const unsigned char *valaddr, CORE_ADDR address,
                          ui_file *stream, int recurse, const value *val,
                          const value_print_options *options, unsigned len) {
  fprintf_filtered(stream, "{");
  unsigned int i = 0;
  // A virtual function table: its 0th entry is the count.
  if (val_print_vtbl_ptr_type_p(elttype)) {
    i = 1;
    fprintf_filtered(stream, _("%d vtable entries"), static_cast<int>(len - 1));
  }
  val_print_array_elements(t, valaddr, address, stream, recurse, val, options, i);
  fprintf_filtered(stream, "}");
}

int val_print_vtbl_ptr_type_p(type *t) {
  const char *name = type_name_no_tag(t);
  return name != nullptr && strcmp(name, "__vtbl_ptr_type") == 0;
}

void val_print_vtbl_pointer(type *target, CORE_ADDR addr, ui_file *stream, int recurse,
                            const value_print_options *options) {
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(addr);
  // The lookup may find a symbol that starts before ADDR; the name is shown only when the two
  // addresses are the same.
  if (msymbol != nullptr && addr == SYMBOL_VALUE_ADDRESS(msymbol)) {
    fputs_filtered(" <", stream);
    fputs_filtered(SYMBOL_PRINT_NAME(msymbol), stream);
    fputs_filtered(">", stream);
  }
  // A null pointer has no table to read, and without vtblprint the pointer alone is enough.
  if (addr == 0 || !options->vtblprint)
    return;
  // The type of the table's own symbol is preferred, as it can describe the table better than the
  // pointer's target type, which remains the fallback.
  type *wtype = target;
  if (msymbol != nullptr)
    if (symbol *wsym = lookup_symbol(SYMBOL_LINKAGE_NAME(msymbol), nullptr, VAR_DOMAIN, nullptr))
      wtype = SYMBOL_TYPE(wsym);
  common_val_print(value_at(wtype, addr), stream, recurse + 1, options, current_language);
  print_pretty_newline(2 + 2 * recurse, options, stream);
}

void val_print_base_heading(const char *basename, int recurse, const value_print_options *options,
                            ui_file *stream) {
  // The newline appears only in pretty layout. A base class without a name is headed "<> = ".
  print_pretty_newline(2 * recurse, options, stream);
  fputs_filtered("<", stream);
  fputs_filtered(basename != nullptr ? basename : "", stream);
  fputs_filtered("> = ", stream);
}

void val_print_field_lead(type *t, bool first, int n_baseclasses, int recurse,
                          const value_print_options *options, ui_file *stream) {
  // Later fields need only the comma. The first one gets a "members of" heading when base classes
  // were printed before it, so that own and inherited members can be told apart.
  if (!first)
    fprintf_filtered(stream, ", ");
  else if (n_baseclasses > 0 && options->pretty) {
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
    fputs_filtered("members of ", stream);
    fputs_filtered(type_name_no_tag(t) != nullptr ? type_name_no_tag(t) : "", stream);
    fputs_filtered(": ", stream);
  }
  // At RECURSE 1 each field starts on a new line after 4 spaces. Without pretty layout the same
  // indentation is only offered to the wrapping code, in case the line gets too long.
  if (options->pretty) {
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
  } else
    wrap_here(n_spaces(2 + 2 * recurse));
}

void print_longest(ui_file *stream, int format, int use_c_format, LONGEST val_long) {
  // Each letter's radix, signedness and zero-padded width; only 'x' and
  // 'o' leave their prefix to USE_C_FORMAT.
  static const struct {
    char letter;
    int base;
    int is_signed;
    int width;
    bool caller_prefix;
  } formats[] = {{'d', 10, 1, 0, false}, {'u', 10, 0, 0, false}, {'x', 16, 0, 0, true},
                 {'b', 16, 0, 2, false}, {'h', 16, 0, 4, false}, {'w', 16, 0, 8, false},
                 {'g', 16, 0, 16, false}, {'o', 8, 0, 0, true}};
  // A letter missing from the table is a mistake of the calling code and not of the user, so it
  // ends in an internal error. For 'x' and 'o' the caller's use_c_format goes through; the other
  // letters pass 1.
  for (const auto &f : formats)
    if (f.letter == format) {
      fputs_filtered(int_string(val_long, f.base, f.is_signed, f.width,
                                f.caller_prefix ? use_c_format : 1),
                     stream);
      return;
    }
  internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
}

int longest_to_int(LONGEST arg) {
  // The value is cut to an int and compared with the original: 4294967296 becomes 0, which
  // differs, so it is refused instead of being silently changed.
  int rv = static_cast<int>(arg);
  if (rv != arg)
    error(_("Value out of range."));
  return rv;
}

void print_floating(const unsigned char *valaddr, type *t, ui_file *stream) {
  const struct floatformat *fmt = nullptr;
  if (TYPE_CODE(t) == TYPE_CODE_FLT)
    fmt = floatformat_from_type(t);
  // NaN and infinity are settled from the raw bytes, before any conversion to a host number. A NaN
  // shows its sign and mantissa, which the conversion might not keep. Types other than
  // TYPE_CODE_FLT have no format here and go straight to unpack_double.
  if (fmt != nullptr) {
    enum float_kind kind = floatformat_classify(fmt, valaddr);
    if (kind == float_nan) {
      if (floatformat_is_negative(fmt, valaddr))
        fprintf_filtered(stream, "-");
      fprintf_filtered(stream, "nan(");
      fputs_filtered("0x", stream);
      fputs_filtered(floatformat_mantissa(fmt, valaddr), stream);
      fprintf_filtered(stream, ")");
      return;
    }
    if (kind == float_infinite) {
      const char *s = floatformat_is_negative(fmt, valaddr) ? "-inf" : "inf";
      fputs_filtered(s, stream);
      return;
    }
  }

  int inv;
  DOUBLEST doub = unpack_double(t, valaddr, &inv);
  if (inv) {
    fprintf_filtered(stream, "<invalid float value>");
    return;
  }
  // By the length: a float keeps 9 digits, a double 17.
  unsigned len = TYPE_LENGTH(t);
  // These digits are enough to tell neighbouring values apart, at the price of showing rounding:
  // 0.1 prints as 0.100000001 from a 4-byte float and 0.10000000000000001 from a double.
  if (len < sizeof(double))
    fprintf_filtered(stream, "%.9g", static_cast<double>(doub));
  else if (len == sizeof(double))
    fprintf_filtered(stream, "%.17g", static_cast<double>(doub));
  else
    fprintf_filtered(stream, "%.35Lg", doub);
}

void print_decimal_floating(const unsigned char *valaddr, type *t, ui_file *stream) {
  char decstr[MAX_DECIMAL_STRING];
  unsigned len = TYPE_LENGTH(t);
  // The byte order comes from the type's architecture, as the bytes are in the target's order and
  // not the host's.
  decimal_to_string(valaddr, len, kvtarch_byte_order(get_type_arch(t)), decstr);
  fputs_filtered(decstr, stream);
}

// The bytes from most to least significant, by the byte order.
struct byte_walk {
  const unsigned char *valaddr;
  unsigned len;
  int big;
  unsigned char at(unsigned i) const { return big ? valaddr[i] : valaddr[len - 1 - i]; }
};

// The bits of the LEN bytes, most significant first, as digits of BITS
// bits each, grouped from the least significant end (the first digit takes
// what is left over), leading zeros kept.
static std::string bit_digits(const byte_walk &w, unsigned len, int bits) {
  static const char digit[] = "0123456789abcdef";
  std::string out;
  unsigned total = len * 8;
  // Only the first digit can be short. The byte 0x49 in octal has 8 bits, so its digits take 2, 3
  // and 3 bits: 01, 001, 001, giving "111".
  unsigned group = total % bits != 0 ? total % bits : bits;
  unsigned acc = 0, have = 0;
  for (unsigned i = 0; i < len; i++) {
    unsigned char b = w.at(i);
    for (int bit = 7; bit >= 0; bit--) {
      acc = acc << 1 | ((b >> bit) & 1);
      // A digit can straddle two bytes, so acc and have carry over from one byte to the next and
      // are cleared only when a digit is complete.
      if (++have == group) {
        out.push_back(digit[acc]);
        acc = have = 0;
        group = bits;
      }
    }
  }
  return out;
}

void print_binary_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                        int byte_order) {
  byte_walk w = {valaddr, len, byte_order == OXL_ENDIAN_BIG};
  fputs_filtered(bit_digits(w, len, 1).c_str(), stream);
}

void print_octal_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                       int byte_order) {
  byte_walk w = {valaddr, len, byte_order == OXL_ENDIAN_BIG};
  // The leading 0 marks the number as octal and comes on top of the digits, so the byte 0x49
  // prints as 0111.
  fputs_filtered(("0" + bit_digits(w, len, 3)).c_str(), stream);
}

void print_decimal_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                         int byte_order) {
  byte_walk w = {valaddr, len, byte_order == OXL_ENDIAN_BIG};
  // Decimal digits, least significant first.
  std::vector<unsigned char> digits(len * 4 > 0 ? len * 4 : 1, 0);
  size_t n = 1;
  // Long division is avoided by building the number up one hex digit at a time: multiply what is
  // there by 16 and add the digit. For the bytes 01 2c the value goes 0, 1, 18, 300. The vector
  // has room for 4 digits per byte, more than the 3 that a byte can need.
  for (unsigned i = 0; i < len; i++) {
    unsigned b = w.at(i);
    for (int half = 0; half < 2; half++) {
      unsigned nibble = half == 0 ? (b >> 4) & 0xf : b & 0xf;
      unsigned carry = nibble;
      for (size_t d = 0; d < n; d++) {
        unsigned v = digits[d] * 16 + carry;
        digits[d] = v % 10;
        carry = v / 10;
      }
      // What is left of the carry becomes new top digits. Going from 18 to 300, the two digits
      // both become 0 with 3 left over, which is stored as the third.
      while (carry != 0 && n < digits.size()) {
        digits[n++] = carry % 10;
        carry /= 10;
      }
    }
  }
  // At least one digit stays, so zero prints as 0 and not as an empty string.
  while (n > 1 && digits[n - 1] == 0)
    n--;
  std::string out;
  for (size_t d = n; d-- > 0;)
    out.push_back('0' + digits[d]);
  fputs_filtered(out.c_str(), stream);
}

void print_hex_chars(ui_file *stream, const unsigned char *valaddr, unsigned len,
                     int byte_order) {
  byte_walk w = {valaddr, len, byte_order == OXL_ENDIAN_BIG};
  fputs_filtered(("0x" + bit_digits(w, len, 4)).c_str(), stream);
}

void print_char_chars(ui_file *stream, type *t, const unsigned char *valaddr, unsigned len,
                      int byte_order) {
  byte_walk w = {valaddr, len, byte_order == OXL_ENDIAN_BIG};
  unsigned i = 0;
  // Leading zero bytes are passed over, but never the last byte, so a value of zero still prints
  // one character.
  while (i + 1 < len && w.at(i) == 0)
    i++;
  for (; i < len; i++)
    current_language->la_emitchar(w.at(i), t, stream, '\'');
}

// ---- Arrays ----

void maybe_print_array_index(type *index_type, LONGEST index, ui_file *stream,
                             const value_print_options *options) {
  // Off by default. The index is made into a value of the index type, so that the language can
  // print it in that type's terms, such as an enumerator's name.
  if (!options->print_array_indexes)
    return;
  value *index_value = value_from_longest(index_type, index);
  current_language->la_print_array_index(index_value, stream, options);
}

void print_pretty_newline(int indent, const value_print_options *options, ui_file *stream) {
  if (!options->pretty)
    return;
  fprintf_filtered(stream, "\n");
  print_spaces_filtered(indent, stream);
}

void print_array_element_lead(unsigned int i, type *index_type, LONGEST index, ui_file *stream,
                              int recurse, const value_print_options *options) {
  // The separator belongs to the element after it, so nothing trails the last one. With
  // prettyprint_arrays at RECURSE 0 it is a comma, a newline and 2 spaces.
  if (i != 0) {
    if (options->prettyprint_arrays) {
      fprintf_filtered(stream, ",\n");
      print_spaces_filtered(2 + 2 * recurse, stream);
    } else
      fprintf_filtered(stream, ", ");
  }
  wrap_here(n_spaces(2 + 2 * recurse));
  maybe_print_array_index(index_type, index, stream, options);
}

void val_print_array_elements(type *t, const unsigned char *valaddr, CORE_ADDR address,
                              ui_file *stream, int recurse, const value *val,
                              const value_print_options *options, unsigned int i) {
  type *elttype = TYPE_TARGET_TYPE(t);
  unsigned eltlen = TYPE_LENGTH(check_typedef(elttype));
  type *index_type = TYPE_INDEX_TYPE(t);
  unsigned int things_printed = 0;
  unsigned len;
  LONGEST low_bound, high_bound;

  if (get_array_bounds(t, &low_bound, &high_bound)) {
    // A low bound above the high one (possible in Ada) is an empty array.
    if (low_bound > high_bound)
      len = 0;
    else
      len = static_cast<unsigned>(high_bound - low_bound + 1);
  } else {
    // Elements cannot be counted without bounds, so the array is treated as empty and the user is
    // told.
    warning(_("unable to get bounds of array, assuming null array"));
    low_bound = 0;
    len = 0;
  }

  annotate_array_section_begin(i, elttype);

  for (; i < len && things_printed < options->print_max; i++) {
    print_array_element_lead(i, index_type, i + low_bound, stream, recurse, options);

    unsigned int rep1 = i + 1;
    unsigned int reps = 1;
    // Elements are compared by their raw bytes. Elements of no size are left out of this, because
    // comparing zero bytes finds them all equal.
    if (eltlen > 0)
      while (rep1 < len &&
             memcmp(valaddr + i * eltlen, valaddr + rep1 * eltlen, eltlen) == 0) {
        ++reps;
        ++rep1;
      }

    // As with strings, the run is printed once with its count and costs the threshold, not its
    // length, against print_max. RECURSE goes up by one for the element either way.
    if (reps > options->repeat_count_threshold) {
      val_print(elttype, valaddr + i * eltlen, 0, address + i * eltlen, stream, recurse + 1, val,
                options, current_language);
      annotate_elt_rep(reps);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      annotate_elt_rep_end();
      i = rep1 - 1;
      things_printed += options->repeat_count_threshold;
    } else {
      val_print(elttype, valaddr + i * eltlen, 0, address + i * eltlen, stream, recurse + 1, val,
                options, current_language);
      annotate_elt();
      things_printed++;
    }
  }
  annotate_array_section_end();
  if (i < len)
    fprintf_filtered(stream, "...");
}

// ---- Strings in target memory ----

// One bulk read, then byte by byte from the start when it fails; returns
// the bytes read and the error of the last attempt.
static int partial_memory_read(CORE_ADDR memaddr, unsigned char *myaddr, int len, int *errnoptr) {
  // The single read is the quick path. When it fails it does not say how much could be read, so
  // the second pass finds the exact byte that stops it.
  int errcode = target_read_memory(memaddr, myaddr, len);
  if (errcode == 0) {
    *errnoptr = 0;
    return len;
  }
  int nread;
  for (nread = 0; nread < len; nread++) {
    errcode = target_read_memory(memaddr + nread, myaddr + nread, 1);
    if (errcode != 0)
      break;
  }
  *errnoptr = errcode;
  // Equals the offset of the first unreadable byte, or LEN if all the single reads worked. The
  // bytes before it in MYADDR are good.
  return nread;
}

namespace {

// The characters read so far, in a buffer that grows as they come: a
// length the user or the program's memory gives costs host memory only as
// far as the memory can be read, and a size the host cannot give is an
// error, not the end of the debugger.
class string_buffer {
public:
  // Also frees a half-read string when read_string is left by an error or a quit.
  ~string_buffer() { xfree(data_); }
  unsigned char *data() { return data_; }
  size_t size() const { return size_; }
  // The string will hold no more than LIMIT bytes: the buffer does not
  // grow past them.
  void limit(size_t limit) { limit_ = limit; }
  // Room for N more bytes at the end, which become part of the string.
  unsigned char *extend(size_t n) {
    if (size_ + n > capacity_) {
      // Doubling keeps the number of copies low, with the limit as a ceiling and the present need
      // as a floor. For a string of 200000 bytes read in pieces of 65536 the capacity goes 65536,
      // 131072, 200000, and the last piece fits without another step.
      size_t want = std::max(size_ + n, std::min(capacity_ * 2, limit_));
      // The old block stays in data_ until the new one is known to exist, so a refusal leaves it
      // for the destructor to free. A successful call may move the block, which makes pointers
      // from earlier calls invalid.
      void *grown = realloc(data_, want);
      // The refusal names the whole string when its length is known, not
      // the step of growth that failed.
      if (grown == nullptr)
        throw_allocation_refused(limit_ != SIZE_MAX ? limit_ : want);
      data_ = static_cast<unsigned char *>(grown);
      capacity_ = want;
    }
    size_ += n;
    return data_ + size_ - n;
  }
  // Gives up only the count and not the memory. The reading loops extend for a full piece first
  // and then shrink to what really arrived.
  void shrink(size_t n) { size_ = n; }
  // The block for the caller, at least one byte long.
  unsigned char *release() {
    // Ownership passes to the caller, and the destructor is left with null. The size and capacity
    // are not reset, so the buffer must not be extended after this.
    unsigned char *p = data_ != nullptr ? data_ : static_cast<unsigned char *>(xmalloc(1));
    data_ = nullptr;
    return p;
  }

private:
  unsigned char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t limit_ = SIZE_MAX;
};

// The most bytes of a counted string read at once: a quit is honoured
// between such pieces.
constexpr size_t string_read_piece = 64 * 1024;

} // namespace

// A positive LEN reads that many characters, and FETCHLIMIT plays no part. A LEN of -1 reads up to
// and including a NUL, at most FETCHLIMIT characters. Any other LEN gives an empty string. The
// result is 0 or the error that stopped the reading; what was read before it is still handed over
// in *BUFFER, which the caller must free.
int read_string(CORE_ADDR addr, int len, int width, unsigned int fetchlimit, int byte_order,
                unsigned char **buffer, int *bytes_read) {
  int errcode = 0;
  string_buffer buf;

  // Characters of no bytes (a damaged type) make no string.
  if (width < 1)
    len = 0;
  if (len > 0) {
    // The count is read piece by piece: it ends at the first byte that
    // cannot be read.
    const size_t want = static_cast<size_t>(len) * static_cast<size_t>(width);
    // The bytes read are counted in an int.
    if (want > static_cast<size_t>(INT_MAX))
      throw_allocation_refused(want);
    // Rounded down to whole characters, so that a piece does not end inside one: a width of 3
    // gives 65535.
    const size_t piece = string_read_piece - string_read_piece % width;
    buf.limit(want);
    while (buf.size() < want && errcode == 0) {
      QUIT;
      size_t start = buf.size();
      size_t n = std::min(want - start, piece);
      unsigned char *dest = buf.extend(n);
      int nread = partial_memory_read(addr + start, dest, static_cast<int>(n), &errcode);
      // After a failure this is less than the piece, and errcode ends the loop.
      buf.shrink(start + static_cast<size_t>(nread));
    }
    // Drops a character that was only partly read: 10 bytes at width 4 keep 8.
    buf.shrink(buf.size() / width * width);
  } else if (len == -1) {
    // Up to a NUL, in small chunks so that a slow target is not asked for
    // much past the terminator.
    unsigned int chunksize = fetchlimit < 8 ? fetchlimit : 8;
    unsigned long bufsize = 0;
    bool found_nul = false;
    do {
      QUIT;
      // The last chunk is cut to what the limit leaves: a FETCHLIMIT of 20 is read as 8, 8 and 4
      // characters.
      unsigned int nfetch = chunksize < fetchlimit - bufsize ? chunksize : fetchlimit - bufsize;
      size_t start = buf.size();
      unsigned char *dest = buf.extend(static_cast<size_t>(nfetch) * width);
      int nread = partial_memory_read(addr, dest, static_cast<int>(nfetch) * width, &errcode);
      // Only whole characters are scanned and kept. ADDR moves with the scan, so it always stands
      // at the first character not yet taken.
      unsigned whole = nread / width;
      buf.shrink(start + static_cast<size_t>(whole) * width);
      // Taken afresh for each chunk, since extend may have moved the block.
      unsigned char *bufptr = buf.data() + start;
      unsigned char *limit = bufptr + static_cast<size_t>(whole) * width;
      while (bufptr < limit) {
        unsigned long c = extract_unsigned_integer(bufptr, width, byte_order);
        addr += width;
        bufptr += width;
        bufsize++;
        if (c == 0) {
          // The terminator is kept; what lies after it is not.
          buf.shrink(bufptr - buf.data());
          // The chunk may have run into unreadable memory after the terminator. The string itself
          // is complete, so that error does not count.
          errcode = 0;
          found_nul = true;
          break;
        }
      }
      // The bytes read are counted in an int: a string without an end
      // stops short of its range.
    } while (errcode == 0 && bufsize < fetchlimit && !found_nul &&
             buf.size() <= static_cast<size_t>(INT_MAX) - 8 * static_cast<size_t>(width));
  }

  // A quit leaves before the caller owns the buffer, so it comes first.
  QUIT;
  *bytes_read = len > 0 || len == -1 ? static_cast<int>(buf.size()) : 0;
  *buffer = buf.release();
  return errcode;
}

// LEN is a count of characters, or -1 for a string that ends at a NUL. The return value is the
// number of characters read, the terminator included.
int val_print_string(type *elttype, const char *encoding, CORE_ADDR addr, int len,
                     ui_file *stream, const value_print_options *options) {
  int force_ellipsis = 0;
  int errcode;
  unsigned char *buffer = nullptr;
  int bytes_read;
  // A type of no length is read as bytes; a width of 0 would make the divisions below fail.
  int width = TYPE_LENGTH(elttype) > 0 ? TYPE_LENGTH(elttype) : 1;
  kvtarch *arch = get_type_arch(elttype);
  int byte_order = kvtarch_byte_order(arch);

  unsigned int fetchlimit =
      len == -1 ? options->print_max
                : (static_cast<unsigned>(len) < options->print_max ? static_cast<unsigned>(len)
                                                                    : options->print_max);

  // A length the program's memory gives is read only as far as it prints:
  // what lies past the limit shows as an ellipsis, and a damaged count asks
  // for no more than that.
  int read_len = len > 0 && static_cast<unsigned>(len) > fetchlimit ? static_cast<int>(fetchlimit) : len;
  errcode = read_string(addr, read_len, width, fetchlimit, byte_order, &buffer, &bytes_read);
  // The buffer now belongs to this function, and the language's printer may raise an error, so the
  // cleanup is set up before anything is printed.
  cleanup *old_chain = make_cleanup(xfree, buffer);
  // From here on ADDR is the place where reading stopped. It serves the look at the next character
  // as well as the address in the error message.
  addr += bytes_read;

  int found_nul = 0;
  // Looks at the last character read, and only if there is one, because the buffer may be empty.
  if (bytes_read >= width)
    found_nul = extract_unsigned_integer(buffer + bytes_read - width, width, byte_order) == 0;

  // With a limit of 200 and no NUL among the 200 characters read, the 201st decides: a NUL or
  // unreadable memory there means nothing printable was left out. A counted string of 500 under
  // the same limit gets its ellipsis from the comparison of 500 with 200.
  if (len == -1 && !found_nul) {
    // One more character tells whether the string goes on.
    unsigned char peekbuf[16];
    if (width <= static_cast<int>(sizeof peekbuf) &&
        target_read_memory(addr, peekbuf, width) == 0 &&
        extract_unsigned_integer(peekbuf, width, byte_order) != 0)
      force_ellipsis = 1;
  } else if ((len >= 0 && errcode != 0) || (len > bytes_read / width))
    force_ellipsis = 1;

  // An empty string read without error is printed as such. When the very first character fails,
  // only the error message appears.
  if (errcode == 0 || bytes_read > 0) {
    if (options->addressprint)
      fputs_filtered(" ", stream);
    current_language->la_printstr(stream, elttype, buffer, bytes_read / width, encoding,
                                  force_ellipsis, options);
  }

  if (errcode != 0) {
    // EIO is reported as a bad address, while other errors carry the system's own text.
    if (errcode == EIO) {
      fprintf_filtered(stream, " <Address ");
      fputs_filtered(memory_address_string(addr), stream);
      fprintf_filtered(stream, " out of bounds>");
    } else {
      fprintf_filtered(stream, " <Error reading address ");
      fputs_filtered(memory_address_string(addr), stream);
      fprintf_filtered(stream, ": %s>", safe_strerror(errcode));
    }
  }
  kvt_flush(stream);
  do_cleanups(old_chain);
  return bytes_read / width;
}

// ---- Radices ----

// FORMAT has the radix three times: decimal, hex and octal.
static void print_radix(const char *format, unsigned radix) {
  printf_filtered(format, radix, radix, radix);
}

// Puts RADIX in force in *VAR and its setting's copy *SETTING, or, when it
// is not VALID, puts the setting back and raises BAD_FORMAT.
static void commit_radix(unsigned *var, unsigned *setting, unsigned radix, bool valid,
                         const char *bad_format, const char *now_format, int from_tty) {
  // The set command has already stored the number in the setting, so a refusal has to put the old
  // one back before error leaves the function. Otherwise "show" would report a radix that is not
  // in force.
  if (!valid) {
    *setting = *var;
    error(bad_format, radix);
  }
  *setting = *var = radix;
  if (from_tty)
    print_radix(now_format, radix);
}

// Digits run from 0-9 and a-z: no number can be written in a radix past 36
// (and the lexers' tests of a letter against the radix would overflow).
static void set_input_radix_1(int from_tty, unsigned radix) {
  commit_radix(&input_radix, &input_radix_1, radix, radix >= 2 && radix <= 36,
               _("Nonsense input radix ``decimal %u''; input radix unchanged."),
               _("Input radix now set to decimal %u, hex %x, octal %o.\n"), from_tty);
}

static void set_input_radix(char *, int from_tty, cmd_list_element *) {
  set_input_radix_1(from_tty, input_radix_1);
}

// Only the radices the value printers have a format letter for.
static void set_output_radix_1(int from_tty, unsigned radix) {
  bool valid = radix == 16 || radix == 10 || radix == 8;
  // Decimal is stored as 0, meaning no format at all, so that each type prints in its natural way.
  // An unsupported radix leaves output_format untouched.
  if (valid)
    user_print_options.output_format = radix == 16 ? 'x' : radix == 8 ? 'o' : 0;
  commit_radix(&output_radix, &output_radix_1, radix, valid,
               _("Unsupported output radix ``decimal %u''; output radix unchanged."),
               _("Output radix now set to decimal %u, hex %x, octal %o.\n"), from_tty);
}

static void set_output_radix(char *, int from_tty, cmd_list_element *) {
  set_output_radix_1(from_tty, output_radix_1);
}

static void set_radix(char *arg, int from_tty) {
  // Without an argument both radices return to 10.
  LONGEST typed = arg == nullptr ? 10 : parse_and_eval_long(arg);
  // Cut to 32 bits, a number past them could pass for a radix.
  if (typed < INT_MIN || typed > UINT_MAX)
    error(_("integer %s out of range"), plongest(typed));
  // The range test above stops 4294967306, which would be cut to 10 here. A negative number gets
  // through it but turns into a huge unsigned one, which the radix checks refuse.
  unsigned radix = static_cast<unsigned>(typed);
  // Output goes first because it is the stricter: 8, 10 and 16 are all valid for input too. A
  // refused number thus raises its error before either radix has changed. The 0 keeps both quiet,
  // leaving one message for the pair.
  set_output_radix_1(0, radix);
  set_input_radix_1(0, radix);
  if (from_tty)
    print_radix(_("Input and output radices now set to decimal %u, hex %x, octal %o.\n"), radix);
}

static void show_radix(char *, int from_tty) {
  if (!from_tty)
    return;
  // Equal radices share one line. Nothing is shown when the command does not come from the
  // terminal.
  if (input_radix == output_radix)
    print_radix(_("Input and output radices set to decimal %u, hex %x, octal %o.\n"), input_radix);
  else {
    print_radix(_("Input radix set to decimal %u, hex %x, octal %o.\n"), input_radix);
    print_radix(_("Output radix set to decimal %u, hex %x, octal %o.\n"), output_radix);
  }
}

// ---- Settings ----

static void set_print(char *, int) {
  // Reached when no subcommand follows "set print", so the user gets the list of them.
  printf_unfiltered(_("\"set print\" must be followed by the name of a print subcommand.\n"));
  help_list(setprintlist, "set print ", all_commands, kvt_stdout);
}

static void show_print(char *, int from_tty) { cmd_show_list(showprintlist, from_tty, ""); }

// Registers the print settings and the radix commands, which can be used only after this has run.
void _initialize_valprint(void) {
  add_setshow_prefix_cmds("print", no_class, set_print, _("Generic command for setting how things print."),
                          &setprintlist, "set print ", show_print,
                          _("Generic command for showing print settings."), &showprintlist,
                          "show print ", {"p", "pr"});

  // The rows point straight into the shared options, so a changed setting holds from the next copy
  // taken by get_user_print_options. The two radices point to their unchecked copies instead and
  // name a function to run after the write, which does the checking.
  value_print_options &o = user_print_options;
  const setting_row rows[] = {
      {"elements", no_class, var_uinteger, &o.print_max,
       _("Set limit on string chars or array elements to print."),
       _("Show limit on string chars or array elements to print."),
       _("\"set print elements 0\" causes there to be no limit."),
       _("Limit on string chars or array elements to print is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"null-stop", no_class, var_boolean, &o.stop_print_at_null,
       _("Set printing of char arrays to stop at first null char."),
       _("Show printing of char arrays to stop at first null char."), nullptr,
       _("Printing of char arrays to stop at first null char is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"repeats", no_class, var_uinteger, &o.repeat_count_threshold,
       _("Set threshold for repeated print elements."),
       _("Show threshold for repeated print elements."),
       _("\"set print repeats 0\" causes all elements to be individually printed."),
       _("Threshold for repeated print elements is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"pretty", class_support, var_boolean, &o.prettyprint_structs,
       _("Set prettyprinting of structures."), _("Show prettyprinting of structures."), nullptr,
       _("Prettyprinting of structures is %s.\n"), nullptr, &setprintlist, &showprintlist},
      {"union", class_support, var_boolean, &o.unionprint,
       _("Set printing of unions interior to structures."),
       _("Show printing of unions interior to structures."), nullptr,
       _("Printing of unions interior to structures is %s.\n"), nullptr, &setprintlist,
       &showprintlist},
      {"array", class_support, var_boolean, &o.prettyprint_arrays,
       _("Set prettyprinting of arrays."), _("Show prettyprinting of arrays."), nullptr,
       _("Prettyprinting of arrays is %s.\n"), nullptr, &setprintlist, &showprintlist},
      {"address", class_support, var_boolean, &o.addressprint, _("Set printing of addresses."),
       _("Show printing of addresses."), nullptr, _("Printing of addresses is %s.\n"), nullptr,
       &setprintlist, &showprintlist},
      {"input-radix", class_support, var_zuinteger, &input_radix_1,
       _("Set default input radix for entering numbers."),
       _("Show default input radix for entering numbers."), nullptr,
       _("Default input radix for entering numbers is %s.\n"), set_input_radix, &setlist,
       &showlist},
      {"output-radix", class_support, var_zuinteger, &output_radix_1,
       _("Set default output radix for printing of values."),
       _("Show default output radix for printing of values."), nullptr,
       _("Default output radix for printing of values is %s.\n"), set_output_radix, &setlist,
       &showlist},
  };
  add_setting_rows(rows);
  add_cmd("radix", class_support, set_radix,
          _("Set default input and output number radices.\n"
            "Use 'set input-radix' or 'set output-radix' to independently set each.\n"
            "Without an argument, sets both radices back to the default value of 10."),
          &setlist);
  add_cmd("radix", class_support, show_radix,
          _("Show the default input and output number radices.\n"
            "Use 'show input-radix' or 'show output-radix' to independently show each."),
          &showlist);
  const setting_row indexes[] = {
      {"array-indexes", class_support, var_boolean, &o.print_array_indexes,
       _("Set printing of array indexes."), _("Show printing of array indexes"), nullptr,
       _("Printing of array indexes is %s.\n"), nullptr, &setprintlist, &showprintlist}};
  add_setting_rows(indexes);
}

// The annotations ask whether a value's type can be dereferenced.
int type_can_dereference(type *t) { return can_dereference(t); }
