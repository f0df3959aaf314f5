// The print, output, call, inspect, set, x and display commands, the
// format letters they share and the formatted scalar printer.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arm/disasm.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/main.h"
#include "kvt/lang/c-lang.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/printcmd.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/value.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/overlay.h"
#include "kvt/load/solist.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

// The last format letter and size used by print and x.
static char last_format = 0;
// print passes an old size of 0 and leaves this alone; x_command is what stores it. After x/a it
// holds 'a', which do_examine turns into g, w or h from the pointer width of the architecture.
static char last_size = 'w';

// The address after the last thing printed from memory.
static kvtarch *next_kvtarch;
// print_formatted moves this on as a side effect for a value that lives in memory, and the loop of
// do_examine depends on that to step. While next_kvtarch is still null, x_command without an
// address fails for want of a starting address.
static CORE_ADDR next_address;

// The last unit x printed, kept off the value chain.
static CORE_ADDR last_examine_address;
// Owned here: do_examine releases each unit from the value chain and frees the one before it.
// x_command reads it afterwards to set $_ and $__.
static value *last_examine_value;

// Set by the disassembler for the last instruction printed.
static int branch_delay_insns;

// One auto-display request, a node of display_chain. display_command allocates it zeroed, so
// showing starts at 0. The node owns exp_string, which stays as long as the node does; exp and blk
// are derived from that text and may be dropped and built again.
struct display {
  display *next;
  char *exp_string;
  // Null means that exp_string has to be parsed again before the next showing; do_one_display does
  // that.
  expression *exp;
  int number;
  // A nonzero size makes do_one_display examine memory as x does, with the expression as the
  // address. With size 0 the value itself is printed as print would.
  format_data format;
  program_space *pspace;
  // The innermost block the expression's names needed, or null when it depends on none and can be
  // shown in any scope.
  const block *blk;
  int enabled_p;
  // Being shown: not shown again from inside its own expression.
  int showing;
};

// Newest first: display_command adds at the head, so do_displays and display_info go from the
// highest number down.
static display *display_chain;
static int display_number;
// The number of the display being shown, or -1 when there is none. Real numbers start at 1, as
// display_number is incremented before it is used.
static int current_display_number = -1;

// ---- Format letters ----

static format_data decode_format(const char **string_ptr, int oformat, int osize) {
  format_data val;
  const char *p = *string_ptr;

  // '?' stands for a letter that was not typed, so that the defaults below can tell it from a real
  // one. For "8xb p" the result is count 8, format x and size b, with *string_ptr left at "p".
  val.format = '?';
  val.size = '?';
  val.count = 1;
  val.raw = 0;

  if (*p >= '0' && *p <= '9') {
    const char *digits = p;
    LONGEST count = 0;
    // The count sticks at INT_MAX + 1 instead of growing, so a long run of digits cannot overflow
    // it, while the scan still takes in all the digits for the message. 2147483647 is accepted and
    // 2147483648 refused.
    for (; *p >= '0' && *p <= '9'; p++)
      count = std::min<LONGEST>(count * 10 + (*p - '0'), LONGEST(INT_MAX) + 1);
    if (count > INT_MAX)
      error(_("Item count %.*s is too large."), static_cast<int>(p - digits), digits);
    val.count = static_cast<int>(count);
  }

  // Size and format letters, in any order; the last of each wins.
  while (1) {
    // The order of the tests matters: b, h, w, g and r also lie between a and z and have to be
    // taken out before the rest is accepted as a format. An unknown letter passes here;
    // print_scalar_formatted is where it is refused.
    if (*p == 'b' || *p == 'h' || *p == 'w' || *p == 'g')
      val.size = *p++;
    else if (*p == 'r') {
      val.raw = 1;
      p++;
    } else if (*p >= 'a' && *p <= 'z')
      val.format = *p++;
    else
      break;
  }

  // Blanks after the letters are skipped so that the caller finds the expression, or the end of
  // the text, at *string_ptr.
  while (*p == ' ' || *p == '\t')
    p++;
  *string_ptr = p;

  // With neither letter typed both defaults are taken as they are, so x/4 repeats the last format
  // and size. print, output and display pass an old size of 0, and the branches below keep it 0
  // unless a size was typed.
  if (val.format == '?') {
    if (val.size == '?') {
      val.format = oformat;
      val.size = osize;
    } else
      // With a size, any format but an instruction makes a default.
      val.format = oformat == 'i' ? 'x' : oformat;
  } else if (val.size == '?')
    switch (val.format) {
    case 'a':
      // The size of an address is known only when memory is examined.
      val.size = osize ? 'a' : osize;
      break;
    // After x/xw, x/f stays on 4-byte units; after x/xb it goes to 8-byte ones, since a byte
    // cannot hold a floating-point number.
    case 'f':
      // Floating point is a word or a giant.
      if (osize == 'w' || osize == 'g')
        val.size = osize;
      else
        val.size = osize ? 'g' : osize;
      break;
    // After x/xw, x/c goes back to single bytes. A typed size, as in x/cw, is kept, because this
    // switch runs only when there was none.
    case 'c':
      val.size = osize ? 'b' : osize;
      break;
    // A size of 0 lets do_examine choose one-byte characters without its warning, whatever size
    // the last x used.
    case 's':
      val.size = '\0';
      break;
    default:
      val.size = osize;
    }

  return val;
}

// For print and output, which show a single value. Both decode with an old size of 0, so a nonzero
// size here was typed by the user. print/x passes; print/xb, print/2x and print/i are refused.
static void validate_format(format_data fmt, const char *cmdname) {
  if (fmt.size != 0)
    error(_("Size letters are meaningless in \"%s\" command."), cmdname);
  if (fmt.count != 1)
    error(_("Item count other than 1 is meaningless in \"%s\" command."), cmdname);
  if (fmt.format == 'i')
    error(_("Format letter \"%c\" is meaningless in \"%s\" command."), fmt.format, cmdname);
}

// ---- Formatted printing ----

type *float_type_from_length(type *t) {
  // The choice goes by length alone, so with a 4-byte float type print/f shows a 4-byte integer as
  // the float with the same bits. Where double and long double are equally long, double wins. With
  // no match T itself is returned.
  kvtarch *arch = get_type_arch(t);
  const struct builtin_type *bt = builtin_type(arch);
  if (TYPE_LENGTH(t) == TYPE_LENGTH(bt->builtin_float))
    return bt->builtin_float;
  if (TYPE_LENGTH(t) == TYPE_LENGTH(bt->builtin_double))
    return bt->builtin_double;
  if (TYPE_LENGTH(t) == TYPE_LENGTH(bt->builtin_long_double))
    return bt->builtin_long_double;
  return t;
}

// Prints the bytes at VALADDR as one scalar of type T. SIZE is 0 for print and output, or the unit
// letter of x, which sets the output width for x and t. A format of 0 must not get here:
// print_formatted sends it to value_print, and the switch below treats it as an internal error.
void print_scalar_formatted(const unsigned char *valaddr, type *t,
                            const value_print_options *options, int size, ui_file *stream) {
  kvtarch *arch = get_type_arch(t);
  LONGEST val_long = 0;
  unsigned int len = TYPE_LENGTH(t);
  int byte_order = kvtarch_byte_order(arch);

  if (options->format == 's') {
    // The caller's options are const, so a copy has its format cleared; val_print then shows the
    // value in its natural form instead of meeting the 's' again.
    value_print_options opts = *options;
    opts.format = 0;
    opts.deref_ref = 0;
    val_print(t, valaddr, 0, 0, stream, 0, nullptr, &opts, current_language);
    return;
  }

  // Integers longer than the host's go byte by byte.
  if (len > sizeof(LONGEST) && (TYPE_CODE(t) == TYPE_CODE_INT || TYPE_CODE(t) == TYPE_CODE_ENUM)) {
    // A letter with no byte-wise printer, such as f, leaves this switch and takes the common path
    // below.
    switch (options->format) {
    case 'o':
      print_octal_chars(stream, valaddr, len, byte_order);
      return;
    case 'u':
    case 'd':
      print_decimal_chars(stream, valaddr, len, byte_order);
      return;
    case 't':
      print_binary_chars(stream, valaddr, len, byte_order);
      return;
    case 'x':
      print_hex_chars(stream, valaddr, len, byte_order);
      return;
    case 'c':
      print_char_chars(stream, t, valaddr, len, byte_order);
      return;
    default:
      break;
    }
  }

  // print_floating works from the bytes themselves, so for f nothing is unpacked and val_long
  // stays 0.
  if (options->format != 'f')
    val_long = unpack_long(t, valaddr);

  // A pointer is cut to the address width of the architecture, which need not be the length of its
  // type.
  if (TYPE_CODE(t) == TYPE_CODE_PTR)
    len = kvtarch_addr_bit(arch) / TARGET_CHAR_BIT;

  // Unless printed as signed, a value is cut to its length, so that
  // print/u (short) -1 gives 65535.
  if (options->format != 'd' || TYPE_UNSIGNED(t)) {
    // Shifting by the full width of LONGEST would be undefined, so an 8-byte value skips the mask.
    // For one byte holding -1 the mask is (1 << 8) - 1, and val_long becomes 255.
    if (len < sizeof(LONGEST))
      val_long &= (static_cast<LONGEST>(1) << TARGET_CHAR_BIT * len) - 1;
  }

  switch (options->format) {
  case 'x':
    if (!size)
      print_longest(stream, 'x', 1, val_long);
    else
      switch (size) {
      case 'b':
      case 'h':
      case 'w':
      case 'g':
        print_longest(stream, size, 1, val_long);
        break;
      default:
        error(_("Undefined output size \"%c\"."), size);
      }
    break;

  case 'd':
    print_longest(stream, 'd', 1, val_long);
    break;

  case 'u':
    print_longest(stream, 'u', 0, val_long);
    break;

  case 'o':
    if (val_long)
      print_longest(stream, 'o', 1, val_long);
    else
      fprintf_filtered(stream, "0");
    break;

  case 'a':
    // The pointer is unpacked again from the bytes, not taken from val_long, which has been cut
    // above.
    print_address(arch, unpack_pointer(t, valaddr), stream);
    break;

  case 'c': {
    value_print_options opts = *options;
    type *ct = TYPE_UNSIGNED(t) ? builtin_type(arch)->builtin_true_unsigned_char
                                : builtin_type(arch)->builtin_true_char;
    // With the format cleared, value_print shows a plain character and does not come back here
    // with the 'c'. The character type follows the signedness of T.
    opts.format = 0;
    value_print(value_from_longest(ct, val_long), stream, &opts);
  } break;

  case 'f':
    print_floating(valaddr, float_type_from_length(t), stream);
    break;

  case 0:
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));

  case 't': {
    // Binary; 't' stands for "two".
    char bits[8 * (sizeof val_long) + 1];
    // bits has room for every bit of a LONGEST and the terminator, which also covers the widest
    // size letter, g, with its 64 digits.
    int width;
    if (!size)
      width = 8 * (sizeof val_long);
    else
      switch (size) {
      case 'b':
        width = 8;
        break;
      case 'h':
        width = 16;
        break;
      case 'w':
        width = 32;
        break;
      case 'g':
        width = 64;
        break;
      default:
        error(_("Undefined output size \"%c\"."), size);
      }
    bits[width] = '\0';
    // Digits are filled in from the right, lowest bit first. Without a size the leading zeros are
    // then skipped: 5 is shown as 101, but as 00000101 with size b.
    while (width-- > 0) {
      bits[width] = (val_long & 1) ? '1' : '0';
      val_long >>= 1;
    }
    const char *cp = bits;
    if (!size) {
      while (*cp == '0')
        cp++;
      // Skipping the zeros of a zero value runs on to the terminator; one step back leaves a
      // single 0 to print.
      if (*cp == '\0')
        cp--;
    }
    fputs_filtered(cp, stream);
  } break;

  // Letters that decode_format let through without knowing them, such as the q of print/q, end
  // here.
  default:
    error(_("Undefined output format \"%c\"."), options->format);
  }
}

// Prints VAL and records in next_address where it ended. A nonzero SIZE means memory is being
// examined: formats s and i then work from the address of VAL, not its contents, and find their
// own length.
void print_formatted(value *val, int size, const value_print_options *options, ui_file *stream) {
  type *t = check_typedef(value_type(val));
  int len = TYPE_LENGTH(t);

  // A 4-byte value at 0x1000 leaves 0x1004 here. Strings and instructions replace this below,
  // because their length is known only once they have been read.
  if (VALUE_LVAL(val) == lval_memory)
    next_address = value_address(val) + len;

  if (size) {
    switch (options->format) {
    case 's': {
      type *elttype = value_type(val);
      // val_print_string reports how many characters it took, and len turns that into bytes: 6
      // characters of 2 bytes move the address on by 12. The -1 gives no fixed length.
      next_address = value_address(val) +
                     val_print_string(elttype, nullptr, value_address(val), -1, stream, options) *
                         len;
    }
      return;
    case 'i':
      wrap_here("    ");
      // The return value is the length of the instruction in bytes. branch_delay_insns is filled
      // in on the way, and do_examine adds it to its count.
      next_address = value_address(val) + kvt_print_insn(get_type_arch(t), value_address(val),
                                                         stream, &branch_delay_insns);
      return;
    }
  }

  // Aggregates and references are not single scalars, so they go to value_print even with a format
  // letter, which travels along in the options.
  if (options->format == 0 || options->format == 's' || TYPE_CODE(t) == TYPE_CODE_REF ||
      TYPE_CODE(t) == TYPE_CODE_ARRAY || TYPE_CODE(t) == TYPE_CODE_STRING ||
      TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
      TYPE_CODE(t) == TYPE_CODE_NAMESPACE)
    value_print(val, stream, options);
  else if (value_optimized_out(val) &&
           (VALUE_LVAL(val) != lval_computed ||
            !value_bits_valid(val, TARGET_CHAR_BIT * value_embedded_offset(val),
                              TARGET_CHAR_BIT * len)))
    // As the printers without a format show it: a value that is not there
    // has no bits to format.
    fputs_filtered(_("<value optimized out>"), stream);
  else if (value_unavailable(val))
    fputs_filtered(_("<unavailable>"), stream);
  else
    // A format letter: no C-isms such as "(char *)" before pointers.
    print_scalar_formatted(value_contents(val), t, options, size, stream);
}

// Sets where an x without an address starts. The architecture has to be set together with the
// address, since x_command takes a null one to mean that there is no address. $_ gets the same
// address as a data pointer.
void set_next_address(kvtarch *arch, CORE_ADDR addr) {
  type *ptr_type = builtin_type(arch)->builtin_data_ptr;
  next_kvtarch = arch;
  next_address = addr;
  set_internalvar(lookup_internalvar("_"), value_from_pointer(ptr_type, addr));
}

// ---- print, call, inspect, output, set ----

static void print_command_1(const char *exp, int inspect, int voidprint) {
  // The null cleanup marks a place in the chain: do_cleanups at the end runs what was added after
  // it, which is the freeing of the expression if one was parsed.
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  char format = 0;
  value *val;
  format_data fmt;

  if (exp && *exp == '/') {
    exp++;
    fmt = decode_format(&exp, last_format, 0);
    validate_format(fmt, "print");
    // Stored only after validate_format has accepted it, so a refused print/i does not change the
    // default format of x.
    last_format = format = fmt.format;
  } else {
    // Plain print shows the natural form and leaves last_format alone; the remembered letter comes
    // back only after a slash with no letter of its own.
    fmt.count = 1;
    fmt.format = 0;
    fmt.size = 0;
    fmt.raw = 0;
  }

  // With nothing to evaluate, as in print/x alone, the last value of the history is shown again
  // and goes through the recording below like any other.
  if (exp && *exp) {
    expression *expr = parse_expression(exp);
    make_cleanup_free_expression(expr);
    val = evaluate_expression(expr);
  } else
    val = access_value_history(0);

  // call passes a voidprint of 0, so a void result is neither recorded nor printed; print and
  // inspect go on in either case.
  if (voidprint || (val && value_type(val) && TYPE_CODE(value_type(val)) != TYPE_CODE_VOID)) {
    value_print_options opts;
    // Recorded before it is printed, because the number is part of the output. A negative index
    // means the value has no history number: the "$N = " is left out and the plain value
    // annotations are used.
    int histindex = record_latest_value(val);

    if (histindex >= 0)
      annotate_value_history_begin(histindex, value_type(val));
    else
      annotate_value_begin(value_type(val));

    // Opens a framed record that takes the place of the "$N = " prefix. The inspect branch after
    // the value writes the closing part, so the two have to stay in step.
    if (inspect)
      printf_unfiltered("\031(kvt-makebuffer \"%s\"  %d '(\"", exp, histindex);
    else if (histindex >= 0)
      printf_filtered("$%d = ", histindex);

    if (histindex >= 0)
      annotate_value_history_value();

    get_formatted_print_options(&opts, format);
    opts.inspect_it = inspect;
    opts.raw = fmt.raw;

    print_formatted(val, fmt.size, &opts, kvt_stdout);
    printf_filtered("\n");

    if (histindex >= 0)
      annotate_value_history_end();
    else
      annotate_value_end();

    if (inspect)
      printf_unfiltered("\") )\030");
  }

  do_cleanups(old_chain);
}

static void print_command(char *exp, int) { print_command_1(exp, 0, 1); }

// Under the epoch interface the value goes to a window of its own.
static void inspect_command(char *exp, int) { print_command_1(exp, epoch_interface, 1); }

// Like print, but silent for a void result.
static void call_command(char *exp, int) { print_command_1(exp, 0, 0); }

// Decodes its letter against 0 and does not store it, so output/x leaves the default format of
// print and x unchanged. next_address still moves when the value lives in memory, through
// print_formatted.
void output_command(char *exp, int) {
  char format = 0;
  format_data fmt;
  value_print_options opts;
  const char *e = exp;

  fmt.size = 0;
  fmt.raw = 0;

  if (e && *e == '/') {
    e++;
    fmt = decode_format(&e, 0, 0);
    validate_format(fmt, "output");
    format = fmt.format;
  }

  expression *expr = parse_expression(e);
  cleanup *old_chain = make_cleanup_free_expression(expr);

  value *val = evaluate_expression(expr);

  annotate_value_begin(value_type(val));

  get_formatted_print_options(&opts, format);
  opts.raw = fmt.raw;
  print_formatted(val, fmt.size, &opts, kvt_stdout);

  annotate_value_end();

  wrap_here("");
  // No newline ends the text, so it is flushed by hand to appear at once.
  kvt_flush(kvt_stdout);

  do_cleanups(old_chain);
}

// The assignment happens as a side effect of evaluating the expression, and the resulting value is
// dropped.
static void set_command(char *exp, int) {
  expression *expr = parse_expression(exp);
  cleanup *old_chain = make_cleanup_free_expression(expr);
  evaluate_expression(expr);
  do_cleanups(old_chain);
}

// ---- x ----

static void do_examine(format_data fmt, kvtarch *arch, CORE_ADDR addr) {
  // The position is carried in next_address and not in a local, since print_formatted moves it on
  // by the real length of each unit. When the loop is done it is where an x without an address
  // goes on.
  char format = fmt.format;
  char size = fmt.size;
  int count = fmt.count;
  type *val_type = nullptr;
  int maxelts;
  value_print_options opts;

  next_kvtarch = arch;
  next_address = addr;

  // Instructions are fetched a byte at a time whatever the size.
  if (format == 'i')
    size = 'b';

  // decode_format could only note the 'a', as it does not know the architecture. It has to be
  // settled before the unit type is chosen below, which knows just b, h, w and g.
  if (size == 'a') {
    if (kvtarch_ptr_bit(next_kvtarch) == 64)
      size = 'g';
    else if (kvtarch_ptr_bit(next_kvtarch) == 32)
      size = 'w';
    else if (kvtarch_ptr_bit(next_kvtarch) == 16)
      size = 'h';
    else
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }

  // The units are integer types even for x/f: print_scalar_formatted later swaps in the floating
  // type of the same length, so x/fw reads an int32 and shows a float.
  const struct builtin_type *bt = builtin_type(next_kvtarch);
  if (size == 'b')
    val_type = bt->builtin_int8;
  else if (size == 'h')
    val_type = bt->builtin_int16;
  else if (size == 'w')
    val_type = bt->builtin_int32;
  else if (size == 'g')
    val_type = bt->builtin_int64;

  if (format == 's') {
    type *char_type = nullptr;
    if (size == 'h')
      char_type = bt->builtin_char16;
    else if (size == 'w')
      char_type = bt->builtin_char32;
    if (char_type)
      val_type = char_type;
    else {
      // x/sg and other sizes with no character type are warned about and shown as bytes; a size of
      // 0 means that none was typed and passes quietly.
      if (size != '\0' && size != 'b')
        warning(_("Unable to display strings with size '%c', using 'b' instead."), size);
      // The size must not stay 0, because print_formatted reads a string from memory only when a
      // size is set.
      size = 'b';
      val_type = bt->builtin_int8;
    }
  }

  // Bytes make lines of 8 bytes; h, w and g make lines of 16. x/10xw prints lines of 4, 4 and 2
  // units, as count runs down in both loops. Strings and instructions get a line each.
  maxelts = 8;
  if (size == 'w')
    maxelts = 4;
  if (size == 'g')
    maxelts = 2;
  if (format == 's' || format == 'i')
    maxelts = 1;

  get_formatted_print_options(&opts, format);

  // At most maxelts units a line, each line led by the address.
  while (count > 0) {
    QUIT;
    // Past the top of the address space a line would be labelled with the
    // address cut to its width, as if it were at 0.
    if (memory_address_past_top(next_address))
      memory_error(EIO, next_address);
    if (format == 'i')
      fputs_filtered(pc_prefix(next_address), kvt_stdout);
    print_address(next_kvtarch, next_address, kvt_stdout);
    printf_filtered(":");
    for (int i = maxelts; i > 0 && count > 0; i--, count--) {
      printf_filtered("\t");
      // print_formatted moves next_address on.
      last_examine_address = next_address;
      // The unit before was released from the value chain, so nothing else frees it; doing it here
      // keeps a long listing from piling up values.
      if (last_examine_value != nullptr)
        value_free(last_examine_value);
      // Lazy: a unit is read only when printed.
      last_examine_value = value_at_lazy(val_type, next_address);
      release_value(last_examine_value);
      print_formatted(last_examine_value, size, &opts, kvt_stdout);
      // Branch delay slots follow the last instruction of a line.
      if (format == 'i' && i == 1)
        count += branch_delay_insns;
    }
    printf_filtered("\n");
    kvt_flush(kvt_stdout);
  }
}

static void x_command(char *exp_arg, int from_tty) {
  const char *exp = exp_arg;
  format_data fmt;

  // Without a slash the last letter and size are used with a count of 1: after x/4xb, an x alone
  // shows one more byte in hex.
  fmt.format = last_format ? last_format : 'x';
  fmt.size = last_size;
  fmt.count = 1;
  fmt.raw = 0;

  if (exp && *exp == '/') {
    exp++;
    fmt = decode_format(&exp, last_format, last_size);
  }

  if (exp != nullptr && *exp != 0) {
    // Parsing has to come first, because the next step empties the expression text in the caller's
    // buffer. The format before it stays, so repeating "x/4xw p" shows the next four words.
    expression *expr = parse_expression(exp);
    // Repeating the command with an empty line continues at
    // next_address.
    if (from_tty)
      exp_arg[exp - exp_arg] = 0;
    cleanup *old_chain = make_cleanup_free_expression(expr);
    value *val = evaluate_expression(expr);
    if (TYPE_CODE(value_type(val)) == TYPE_CODE_REF)
      val = coerce_ref(val);
    // A function in memory stands for its own address.
    if (TYPE_CODE(value_type(val)) == TYPE_CODE_FUNC && VALUE_LVAL(val) == lval_memory)
      next_address = value_address(val);
    else
      next_address = value_as_address(val);
    // Read from the expression before do_cleanups frees it.
    next_kvtarch = expr->kvtarch;
    do_cleanups(old_chain);
  }

  if (!next_kvtarch)
    error_no_arg(_("starting display address"));

  do_examine(fmt, next_kvtarch, next_address);

  // Strings leave byte-sized units as the default.
  last_size = fmt.format == 's' ? 'b' : fmt.size;
  // Reached, like the line for last_size, only when do_examine returns: a memory error on the way
  // leaves both defaults as they were.
  last_format = fmt.format;

  if (last_examine_value) {
    // $_ points to the last unit itself, not past it. After x/2xw 0x1000, $_ is 0x1004 and $__ the
    // word there, while next_address is 0x1008.
    type *pointer_type = lookup_pointer_type(value_type(last_examine_value));
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(pointer_type, last_examine_address));
    // A unit never fetched (x/i, x/s) leaves $__ void.
    if (value_lazy(last_examine_value))
      clear_internalvar(lookup_internalvar("__"));
    else
      set_internalvar(lookup_internalvar("__"), last_examine_value);
  }
}

// ---- display ----

// What a display's expression runs (a call into a command) may delete
// the displays ("undisplay", a new symbol file) or their parsed
// expressions: while one is shown, those are freed only once it is done.
static int displays_showing;
// Displays already taken off display_chain, so that no lookup by number finds them, but still in
// use by a do_one_display further up the stack.
static std::vector<display *> dead_displays;
// Parsed expressions that their display has already let go of, possibly still being evaluated.
static std::vector<expression *> dead_expressions;

// Drops the parsed form and keeps exp_string, from which do_one_display can parse it again. The
// pointer is cleared at once even when the freeing is put off, so the expression is not freed a
// second time with the display.
static void free_display_expression(display *d) {
  if (displays_showing > 0 && d->exp != nullptr)
    dead_expressions.push_back(d->exp);
  else
    xfree(d->exp);
  d->exp = nullptr;
  d->blk = nullptr;
}

// The caller must have unlinked D first. While a display is being shown the node is queued whole,
// and the destructor of display_shown calls back here when displays_showing has reached 0, this
// time to free it.
static void free_display(display *d) {
  if (displays_showing > 0) {
    dead_displays.push_back(d);
    return;
  }
  xfree(d->exp_string);
  xfree(d->exp);
  xfree(d);
}

namespace {
// Marks a display as being shown for the life of the object, so the mark also goes away when an
// error unwinds do_one_display. The marks are counts because an expression can run a command that
// shows other displays in turn.
struct display_shown {
  display *d;
  // Taken before do_one_display stores its own number: that of the outer display, or -1. The
  // destructor puts it back.
  int number = current_display_number;
  explicit display_shown(display *shown) : d(shown) {
    ++displays_showing;
    ++d->showing;
  }
  ~display_shown() {
    --d->showing;
    current_display_number = number;
    // An inner display leaves the queues alone, since an outer one may still be using what is in
    // them; the outermost frees everything.
    if (--displays_showing > 0)
      return;
    for (expression *exp : dead_expressions)
      xfree(exp);
    dead_expressions.clear();
    // The list is moved to a local before it is walked, so the loop does not depend on
    // dead_displays, the vector free_display adds to. With the count at 0, free_display now really
    // frees.
    std::vector<display *> dead;
    dead.swap(dead_displays);
    for (display *gone : dead)
      free_display(gone);
  }
};
} // namespace

static void do_one_display(display *d);

static void display_command(char *exp_arg, int from_tty) {
  const char *exp = exp_arg;
  format_data fmt;

  if (exp == nullptr) {
    do_displays();
    return;
  }

  if (*exp == '/') {
    exp++;
    fmt = decode_format(&exp, 0, 0);
    // A size letter alone asks for memory, and hex is assumed: display/w p is kept as x/xw p.
    if (fmt.size && fmt.format == 0)
      fmt.format = 'x';
    // Both formats need an address, and a nonzero size is what sends do_one_display to do_examine,
    // so they are given one even when none was typed.
    if (fmt.format == 'i' || fmt.format == 's')
      fmt.size = 'b';
  } else {
    fmt.format = 0;
    fmt.size = 0;
    fmt.count = 0;
    fmt.raw = 0;
  }

  // Parsing records in this global the innermost block a name came from. A block left by an
  // earlier parse would tie the new display to a scope it does not use.
  innermost_block = nullptr;
  expression *expr = parse_expression(exp);

  // Allocated after the expression has parsed, so a syntax error adds no entry and uses up no
  // number.
  display *newobj = static_cast<display *>(xzalloc(sizeof(display)));
  newobj->exp = expr;
  newobj->blk = innermost_block;
  newobj->pspace = current_program_space;
  newobj->exp_string = xstrdup(exp);
  newobj->next = display_chain;
  newobj->number = ++display_number;
  newobj->format = fmt;
  newobj->enabled_p = 1;
  display_chain = newobj;

  // Typed at the terminal with a running target, the display shows at once; otherwise it first
  // appears with the next do_displays.
  if (from_tty && target_has_execution_1())
    do_one_display(newobj);

  // An empty line would otherwise repeat the command and add the same display again.
  dont_repeat();
}

void clear_displays(void) {
  display *d;
  // The head is unlinked before free_display gets it, so the chain never leads to a node that is
  // freed or queued.
  while ((d = display_chain) != nullptr) {
    display_chain = d->next;
    free_display(d);
  }
}

static void delete_display(display *display_to_delete) {
  if (display_chain == display_to_delete)
    display_chain = display_to_delete->next;
  else
    for (display *d = display_chain; d != nullptr; d = d->next)
      if (d->next == display_to_delete) {
        d->next = display_to_delete->next;
        break;
      }
  free_display(display_to_delete);
}

// Calls FUNCTION on the display of each number of ARGS.
template <typename F>
static void map_display_numbers(const char *args, F &&function, bool missing_is_error) {
  const char *p = args;
  while (*p) {
    const char *p1 = p;
    while (*p1 >= '0' && *p1 <= '9')
      p1++;
    // A number has to end at a blank or at the end of the text: "1 2" names two displays and "1x"
    // is refused. Numbers before the bad one have already been acted on by then.
    if (*p1 && *p1 != ' ' && *p1 != '\t')
      error(_("Arguments must be display numbers."));
    // A number past int is no display's (cut to int it could be one's).
    std::string digits(p, p1 - p);
    // strtoll reports overflow through errno, which has to be cleared first. 4294967297 fits a
    // long long but not an int, so the chain is not searched at all; cut to 32 bits it would have
    // been 1.
    errno = 0;
    long long num = strtoll(digits.c_str(), nullptr, 10);
    bool fits = errno == 0 && num <= INT_MAX;
    display *d = nullptr;
    for (d = fits ? display_chain : nullptr; d != nullptr; d = d->next)
      if (d->number == num)
        break;
    if (d == nullptr) {
      // A number that fits is shown in its plain form, 007 as 7; one that does not is shown as it
      // was typed.
      std::string shown = fits ? std::to_string(num) : digits;
      // undisplay stops at the first unknown number, while enable and disable report it and go on
      // with the next.
      if (missing_is_error)
        error(_("No display number %s."), shown.c_str());
      printf_unfiltered(_("No display number %s.\n"), shown.c_str());
    } else
      function(d);
    // The walk goes on from the text alone, as FUNCTION may have deleted the display.
    p = p1;
    while (*p == ' ' || *p == '\t')
      p++;
  }
}

static void undisplay_command(char *args, int) {
  if (args == nullptr) {
    if (query(_("Delete all auto-display expressions? ")))
      clear_displays();
    dont_repeat();
    return;
  }
  map_display_numbers(args, [](display *d) { delete_display(d); }, true);
  dont_repeat();
}

static void do_one_display(display *d) {
  if (d->enabled_p == 0 || d->showing > 0)
    return;
  // Made before anything is parsed or evaluated: until this scope ends, deleting the display or
  // dropping its expression only queues them, so D stays valid below.
  display_shown shown(d);

  // An expression parsed for another architecture (register numbers of
  // "display/i $pc", for one) is parsed again.
  if (d->exp != nullptr && d->exp->kvtarch != get_current_arch())
    free_display_expression(d);

  if (d->exp == nullptr) {
    // A display whose text no longer parses is disabled with a warning, so it does not complain
    // again at each stop and the other displays are still shown. An error from the evaluation
    // further down is not caught here.
    kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
      innermost_block = nullptr;
      d->exp = parse_expression(d->exp_string);
      d->blk = innermost_block;
    });
    if (ex.reason < 0) {
      d->enabled_p = 0;
      warning(_("Unable to display \"%s\": %s"), d->exp_string, ex.message);
      return;
    }
  }

  // A display tied to a block shows only while the selected block lies inside it, in the same
  // program space. One that uses a local of main is passed over, still enabled, while an unrelated
  // function is selected, and comes back with main.
  int within_current_scope = 1;
  if (d->blk != nullptr)
    within_current_scope = d->pspace == current_program_space &&
                           contained_in(get_selected_block(nullptr), d->blk);
  if (!within_current_scope)
    return;

  // Set before evaluation so that disable_current_display, called while the expression runs, knows
  // which display to turn off.
  current_display_number = d->number;

  annotate_display_begin();
  printf_filtered("%d", d->number);
  annotate_display_number_end();
  printf_filtered(": ");
  if (d->format.size) {
    annotate_display_format();
    printf_filtered("x/");
    if (d->format.count != 1)
      printf_filtered("%d", d->format.count);
    printf_filtered("%c", d->format.format);
    // For i and s the size is the b that display_command filled in, so it is left out. display/4xw
    // p, as number 1, is headed "1: x/4xw p".
    if (d->format.format != 'i' && d->format.format != 's')
      printf_filtered("%c", d->format.size);
    printf_filtered(" ");
    annotate_display_expression();
    puts_filtered(d->exp_string);
    annotate_display_expression_end();
    if (d->format.count != 1 || d->format.format == 'i')
      printf_filtered("\n");
    else
      printf_filtered("  ");

    // Kept in a local because running the expression may clear d->exp. The object itself survives
    // in dead_expressions until the showing is over, so its kvtarch can still be read below.
    expression *exp = d->exp;
    value *val = evaluate_expression(exp);
    CORE_ADDR addr = value_as_address(val);
    // A code address can carry bits that are not part of the location, such as the Thumb bit on
    // ARM; they are removed before disassembly.
    if (d->format.format == 'i')
      addr = kvtarch_addr_bits_remove(exp->kvtarch, addr);
    annotate_display_value();
    // This moves next_address and last_examine_value, so an x without an address goes on from the
    // end of the display. The default format and size and $_ are not changed.
    do_examine(d->format, exp->kvtarch, addr);
  } else {
    value_print_options opts;
    annotate_display_format();
    if (d->format.format)
      printf_filtered("/%c ", d->format.format);
    annotate_display_expression();
    puts_filtered(d->exp_string);
    annotate_display_expression_end();
    printf_filtered(" = ");
    annotate_display_expression();
    get_formatted_print_options(&opts, d->format.format);
    opts.raw = d->format.raw;
    print_formatted(evaluate_expression(d->exp), d->format.size, &opts, kvt_stdout);
    printf_filtered("\n");
  }

  annotate_display_end();
  kvt_flush(kvt_stdout);
}

void do_displays(void) {
  // Those of the chain as it was, each while it is still there.
  std::vector<int> numbers;
  // Numbers are collected instead of pointers because showing one display may free others. A
  // number is not handed out twice, so it cannot come to mean a newer display; one added meanwhile
  // waits for the next call.
  for (display *d = display_chain; d != nullptr; d = d->next)
    numbers.push_back(d->number);
  for (int number : numbers)
    for (display *d = display_chain; d != nullptr; d = d->next)
      if (d->number == number) {
        do_one_display(d);
        // The break is needed for more than speed: the display may have deleted itself, and its
        // next pointer must not be read after the call.
        break;
      }
}

// Turns off the display now being shown, which is looked up by number because its own expression
// may have removed it from the chain. The number ends at -1, so a second call does nothing.
void disable_current_display(void) {
  if (current_display_number >= 0) {
    display *d;
    for (d = display_chain; d != nullptr; d = d->next)
      if (d->number == current_display_number)
        break;
    if (d != nullptr)
      d->enabled_p = 0;
    else
      printf_unfiltered(_("No display number %d.\n"), current_display_number);
    fprintf_unfiltered(kvt_stderr, _("Disabling display %d to avoid infinite recursion.\n"),
                       current_display_number);
  }
  current_display_number = -1;
}

static void display_info(char *, int) {
  if (!display_chain)
    printf_unfiltered(_("There are no auto-display expressions now.\n"));
  else
    printf_filtered(_("Auto-display expressions now in effect:\nNum Enb Expression\n"));

  for (display *d = display_chain; d != nullptr; d = d->next) {
    // The comparison yields 0 or 1, an index into "ny": n for disabled, y for enabled.
    printf_filtered("%d:   %c  ", d->number, "ny"[d->enabled_p != 0]);
    if (d->format.size)
      printf_filtered("/%d%c%c ", d->format.count, d->format.size, d->format.format);
    else if (d->format.format)
      printf_filtered("/%c ", d->format.format);
    puts_filtered(d->exp_string);
    if (d->blk && !contained_in(get_selected_block(nullptr), d->blk))
      printf_filtered(_(" (cannot be evaluated in the current context)"));
    printf_filtered("\n");
    kvt_flush(kvt_stdout);
  }
}

static void enable_disable_display_command(char *args, int enable) {
  if (args == nullptr) {
    for (display *d = display_chain; d != nullptr; d = d->next)
      d->enabled_p = enable;
    return;
  }
  map_display_numbers(args, [enable](display *d) { d->enabled_p = enable; }, false);
}

static void enable_display_command(char *args, int) { enable_disable_display_command(args, 1); }

static void disable_display_command(char *args, int) { enable_disable_display_command(args, 0); }

// A library that goes takes its symbols and blocks with it: the displays
// that use them are parsed again (or disabled) the next time they show.
static void clear_dangling_display_expressions(so_list *solib) {
  objfile *objfile = solib->objfile;
  // With no symbol file there is no block or expression from it.
  if (objfile == nullptr)
    return;
  // When the library's debug information is in a separate file, the comparison below is made with
  // the main object file it belongs to.
  if (objfile->separate_debug_objfile_backlink != nullptr)
    objfile = objfile->separate_debug_objfile_backlink;
  kvt_assert(objfile->pspace == solib->pspace);

  for (display *d = display_chain; d != nullptr; d = d->next) {
    if (d->pspace != solib->pspace)
      continue;
    // Either the scope block or a symbol inside the expression can tie a display to the library.
    // Only the parsed form is dropped and the node stays on the chain, so the loop can go on
    // through d->next.
    if (lookup_objfile_from_block(d->blk) == objfile ||
        (d->exp != nullptr && exp_uses_objfile(d->exp, objfile)))
      free_display_expression(d);
  }
}

// Returns 1 when display NUM holds a parsed expression, 0 when its text is waiting to be parsed
// again, and -1 when there is no such display.
int display_expression_parsed(int num) {
  for (display *d = display_chain; d != nullptr; d = d->next)
    if (d->number == num)
      return d->exp != nullptr;
  return -1;
}

// Prints one "name = value" line, two spaces in for each level of INDENT; a null NAME means the
// symbol's own. An error in reading or printing the value is shown in its place and the line is
// still ended, so a caller listing many variables can go on. A quit is not caught by mask_error.
void print_variable_and_value(const char *name, symbol *var, frame_record *frame, ui_file *stream,
                              int indent) {
  if (!name)
    name = SYMBOL_PRINT_NAME(var);

  fprintf_filtered(stream, "%s%s = ", n_spaces(2 * indent), name);
  kvt_exception except = kvt_catch(uiout, mask_error, [&] {
    value *val = read_var_value(var, frame);
    value_print_options opts;
    get_user_print_options(&opts);
    common_val_print(val, stream, indent, &opts, current_language);
  });
  if (except.reason < 0)
    fprintf_filtered(stream, "<error reading variable %s (%s)>", name, except.message);
  fprintf_filtered(stream, "\n");
}

// ---- Settings and registration ----

static void show_max_symbolic_offset(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("The largest offset that will be printed in <symbol+1234> form is %s.\n"),
                   value);
}

static void show_print_symbol_filename(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Printing of source filename and line number with <symbol> is %s.\n"),
                   value);
}

// Only marked for translation here; the _() calls at registration translate it, for set and assign
// alike.
static const char set_doc[] =
    N_("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
       "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
       "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
       "with $), a register (a few standard names starting with $), or an actual\n"
       "variable in the program being debugged.  EXP is any valid expression.\n"
       "Use \"set variable\" for variables with names identical to set subcommands.\n"
       "\nWith a subcommand, this command modifies parts of the kvt environment.\n"
       "You can see these environment settings with the \"show\" command.");

void _initialize_printcmd(void) {
  cmd_list_element *c;

  current_display_number = -1;
  // Without this a display could keep a block or symbol of an unloaded library and use it at the
  // next stop.
  observer_attach_solib_unloaded(clear_dangling_display_expressions);

  add_info("address", address_info, _("Describe where symbol SYM is stored."));
  add_info("symbol", sym_info,
           _("Describe what symbol is at location ADDR.\n"
             "Only for symbols with fixed locations (global or static scope)."));

  add_com("x", class_vars, x_command,
          _("Examine memory: x/FMT ADDRESS.\n"
            "ADDRESS is an expression for the memory address to examine.\n"
            "FMT is a repeat count followed by a format letter and a size letter.\n"
            "Format letters are o(octal), x(hex), d(decimal), u(unsigned decimal),\n"
            "  t(binary), f(float), a(address), i(instruction), c(char) and s(string).\n"
            "Size letters are b(byte), h(halfword), w(word), g(giant, 8 bytes).\n"
            "The specified number of objects of the specified size are printed\n"
            "according to the format.\n\n"
            "Defaults for format and size letters are those previously used.\n"
            "Default count is 1.  Default address is following last thing printed\n"
            "with this command or \"print\"."));

  add_info("display", display_info,
           _("Expressions to display when program stops, with code numbers."));

  add_cmd("undisplay", class_vars, undisplay_command,
          _("Cancel some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means cancel all automatic-display expressions.\n"
            "\"delete display\" has the same effect as this command.\n"
            "Do \"info display\" to see current list of code numbers."),
          &cmdlist);

  add_com("display", class_vars, display_command,
          _("Print value of expression EXP each time the program stops.\n"
            "/FMT may be used before EXP as in the \"print\" command.\n"
            "/FMT \"i\" or \"s\" or including a size-letter is allowed,\n"
            "as in the \"x\" command, and then EXP is used to get the address to examine\n"
            "and examining is done as in the \"x\" command.\n\n"
            "With no argument, display all currently requested auto-display expressions.\n"
            "Use \"undisplay\" to cancel display requests previously made."));

  add_cmd("display", class_vars, enable_display_command,
          _("Enable some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to resume displaying.\n"
            "No argument means enable all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &enablelist);

  add_cmd("display", class_vars, disable_display_command,
          _("Disable some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means disable all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &disablelist);

  add_cmd("display", class_vars, undisplay_command,
          _("Cancel some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means cancel all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &deletelist);

  add_com("printf", class_vars, printf_command,
          _("printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
            "This is useful for formatted output in user-defined commands."));

  add_com("output", class_vars, output_command,
          _("Like \"print\" but don't put in value history and don't print newline.\n"
            "This is useful in user-defined commands."));

  // set is a prefix for the commands in setlist and a command itself: the 1 lets text that matches
  // no subcommand through, so "set i = 3" reaches set_command as an expression.
  add_prefix_cmd("set", class_vars, set_command, _(set_doc), &setlist, "set ", 1, &cmdlist);
  // assign exists only if dbx_commands was already set when this function runs.
  if (dbx_commands)
    add_com("assign", class_vars, set_command, _(set_doc));

  c = add_com("call", class_vars, call_command,
              _("Call a function in the program.\n"
                "The argument is the function name and arguments, in the notation of the\n"
                "current working language.  The result is printed and saved in the value\n"
                "history, if it is not void."));
  set_cmd_completer(c, expression_completer);

  add_cmd("variable", class_vars, set_command,
          _("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
            "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
            "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
            "with $), a register (a few standard names starting with $), or an actual\n"
            "variable in the program being debugged.  EXP is any valid expression.\n"
            "This may usually be abbreviated to simply \"set\"."),
          &setlist);

  c = add_com("print", class_vars, print_command,
              _("Print value of expression EXP.\n"
                "Variables accessible are those of the lexical environment of the selected\n"
                "stack frame, plus all those whose scope is global or an entire file.\n"
                "\n"
                "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
                "$$NUM refers to the NUM'th value back from the last one.\n"
                "Names starting with $ refer to registers (with the values they would have\n"
                "if the program were to return to the stack frame now selected, restoring\n"
                "all registers saved by frames farther in) or else to debugger\n"
                "\"convenience\" variables (any such name not a known register).\n"
                "Use assignment expressions to give values to convenience variables.\n"
                "\n"
                "{TYPE}ADREXP refers to a datum of data type TYPE, located at address ADREXP.\n"
                "@ is a binary operator for treating consecutive data objects\n"
                "anywhere in memory as an array.  FOO@NUM gives an array whose first\n"
                "element is FOO, whose second element is stored in the space following\n"
                "where FOO is stored, etc.  FOO must be an expression whose value\n"
                "resides in memory.\n"
                "\n"
                "EXP may be preceded with /FMT, where FMT is a format letter\n"
                "but no count or size letter (see \"x\" command)."));
  set_cmd_completer(c, expression_completer);
  // Given explicitly because other commands, such as printf, start with p as well.
  add_com_alias("p", "print", class_vars, 1);

  c = add_com("inspect", class_vars, inspect_command,
              _("Same as \"print\" command, except that if you are running in the epoch\n"
                "environment, the value is printed in its own window."));
  set_cmd_completer(c, expression_completer);

  add_setshow_uinteger_cmd("max-symbolic-offset", no_class, &max_symbolic_offset,
                           _("Set the largest offset that will be printed in <symbol+1234> form."),
                           _("Show the largest offset that will be printed in <symbol+1234> form."),
                           nullptr, nullptr, show_max_symbolic_offset, &setprintlist,
                           &showprintlist);
  add_setshow_boolean_cmd("symbol-filename", no_class, &print_symbol_filename,
                          _("Set printing of source filename and line number with <symbol>."),
                          _("Show printing of source filename and line number with <symbol>."),
                          nullptr, nullptr, show_print_symbol_filename, &setprintlist,
                          &showprintlist);

  add_com("eval", no_class, eval_command,
          _("Convert \"printf format string\", arg1, arg2, arg3, ..., argn to\n"
            "a command line, and call it."));
}

// ---- info address ----

void address_info(char *exp, int) {
  if (exp == nullptr)
    error(_("Argument required."));

  // get_selected_block fills this in with the code address for the block. It is used for
  // LOC_COMPUTED symbols, whose place can change from one address to the next.
  CORE_ADDR context_pc = 0;
  const block *blk = get_selected_block(&context_pc);
  int is_a_field_of_this = 0;
  symbol *sym = lookup_symbol(exp, blk, VAR_DOMAIN, &is_a_field_of_this);
  // Full symbols come first, then a member of the current object, then the minimal symbols, which
  // give an address but no type. The error is raised only when all three fail.
  if (sym == nullptr) {
    if (is_a_field_of_this) {
      printf_filtered("Symbol \"");
      fprintf_symbol_filtered(kvt_stdout, exp, current_language->la_language, 0);
      printf_filtered("\" is a field of the local class variable ");
      if (current_language->la_language == language_objc)
        printf_filtered("`self'\n");
      else
        printf_filtered("`this'\n");
      return;
    }
    minimal_symbol *msymbol = lookup_minimal_symbol(exp, nullptr, nullptr);
    if (msymbol != nullptr) {
      kvtarch *arch = get_current_arch();
      printf_filtered("Symbol \"");
      fprintf_symbol_filtered(kvt_stdout, exp, current_language->la_language, 0);
      printf_filtered("\" is at ");
      fputs_filtered(paddress(kvtarch_addr_bit(arch), SYMBOL_VALUE_ADDRESS(msymbol)), kvt_stdout);
      printf_filtered(" in a file compiled without debugging");
      obj_section *section = SYMBOL_OBJ_SECTION(msymbol);
      if (section_is_overlay(section)) {
        printf_filtered(",\n -- loaded at ");
        fputs_filtered(paddress(kvtarch_addr_bit(arch),
                                overlay_unmapped_address(SYMBOL_VALUE_ADDRESS(msymbol), section)),
                       kvt_stdout);
        printf_filtered(" in overlay section %s", section->the_oxl_section->name);
      }
      printf_filtered(".\n");
      return;
    }
    error(_("No symbol \"%s\" in current context."), exp);
  }

  printf_filtered("Symbol \"");
  fprintf_symbol_filtered(kvt_stdout, SYMBOL_PRINT_NAME(sym), current_language->la_language, 0);
  printf_filtered("\" is ");
  kvtarch *arch = get_current_arch();
  // The symbol's own object file decides the address width and the register names; the current
  // architecture is the fallback.
  if (SYMBOL_SYMTAB(sym) != nullptr && SYMBOL_SYMTAB(sym)->objfile != nullptr)
    arch = get_objfile_arch(SYMBOL_SYMTAB(sym)->objfile);
  obj_section *section = SYMBOL_OBJ_SECTION(sym);
  // Where an overlay section's symbol is loaded, after its mapped address.
  auto overlay_note = [&](CORE_ADDR addr) {
    if (section_is_overlay(section)) {
      printf_filtered(_(",\n -- loaded at "));
      fputs_filtered(paddress(kvtarch_addr_bit(arch), overlay_unmapped_address(addr, section)),
                     kvt_stdout);
      printf_filtered(_(" in overlay section %s"), section->the_oxl_section->name);
    }
  };
  auto register_name = [&](long regno) {
    return kvtarch_register_name(arch, static_cast<int>(regno));
  };
  CORE_ADDR load_addr;
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONST:
  case LOC_CONST_BYTES:
    printf_filtered("constant");
    break;
  case LOC_LABEL:
    printf_filtered("a label at address ");
    load_addr = SYMBOL_VALUE_ADDRESS(sym);
    fputs_filtered(paddress(kvtarch_addr_bit(arch), load_addr), kvt_stdout);
    overlay_note(load_addr);
    break;
  case LOC_COMPUTED:
    // The reader of the symbol's debug information says where it lives,
    // in words, for the code address of the selected block.
    SYMBOL_COMPUTED_OPS(sym)->describe_location(sym, context_pc, kvt_stdout);
    break;
  case LOC_REGISTER:
    if (SYMBOL_IS_ARGUMENT(sym))
      printf_filtered(_("an argument in register %s"), register_name(SYMBOL_VALUE(sym)));
    else
      printf_filtered(_("a variable in register %s"), register_name(SYMBOL_VALUE(sym)));
    break;
  case LOC_STATIC:
    printf_filtered(_("static storage at address "));
    load_addr = SYMBOL_VALUE_ADDRESS(sym);
    fputs_filtered(paddress(kvtarch_addr_bit(arch), load_addr), kvt_stdout);
    overlay_note(load_addr);
    break;
  case LOC_REGPARM_ADDR:
    // Here the register holds a pointer to the argument, unlike LOC_REGISTER, where it holds the
    // value itself.
    printf_filtered(_("address of an argument in register %s"), register_name(SYMBOL_VALUE(sym)));
    break;
  case LOC_ARG:
    printf_filtered(_("an argument at offset %ld"), SYMBOL_VALUE(sym));
    break;
  case LOC_LOCAL:
    printf_filtered(_("a local variable at frame offset %ld"), SYMBOL_VALUE(sym));
    break;
  case LOC_REF_ARG:
    printf_filtered(_("a reference argument at offset %ld"), SYMBOL_VALUE(sym));
    break;
  case LOC_TYPEDEF:
    printf_filtered("a typedef");
    break;
  case LOC_BLOCK:
    printf_filtered(_("a function at address "));
    // The symbol of a function refers to its block, so the address comes from where that block
    // starts.
    load_addr = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
    fputs_filtered(paddress(kvtarch_addr_bit(arch), load_addr), kvt_stdout);
    overlay_note(load_addr);
    break;
  // The debug information gives no address for such a symbol, so its linkage name is looked up
  // among the minimal symbols.
  case LOC_UNRESOLVED: {
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
    if (msym == nullptr) {
      printf_filtered("unresolved");
      break;
    }
    // overlay_note holds section by reference, so this assignment makes it report on the section
    // of the minimal symbol.
    section = SYMBOL_OBJ_SECTION(msym);
    load_addr = SYMBOL_VALUE_ADDRESS(msym);
    // For a thread-local symbol the value is an offset into the storage each thread has for that
    // object file, not an address, and so it is printed with the file's name.
    if (section != nullptr && (section->the_oxl_section->flags & SEC_THREAD_LOCAL) != 0) {
      printf_filtered(_("a thread-local variable at offset %s "
                        "in the thread-local storage for `%s'"),
                      paddress(kvtarch_addr_bit(arch), load_addr), section->objfile->name);
    } else {
      printf_filtered(_("static storage at address "));
      fputs_filtered(paddress(kvtarch_addr_bit(arch), load_addr), kvt_stdout);
      overlay_note(load_addr);
    }
    break;
  }
  case LOC_OPTIMIZED_OUT:
    printf_filtered(_("optimized out"));
    break;
  default:
    printf_filtered(_("of unknown (botched) type"));
    break;
  }
  printf_filtered(".\n");
}
