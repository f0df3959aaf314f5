// Ada values in Ada notation: aggregates with "name => value" components
// and optional lower bounds, packed arrays element by element, strings
// with runs folded, characters in the bracket notation, enumeration
// literals, fixed-point and floating values in Ada's spelling, the real
// class of tags.
#include <cstring>
#include <string>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "libmerrow/demangle.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Prints Ada values as text. ada_value_print takes a whole value: it fixes it, writes a type
// prefix where one is due and hands over to val_print. ada_val_print catches errors around
// ada_val_print_1, which simplifies array descriptors, strips aligners, fixes the type from the
// bytes and then switches on its code. Unpacked record components come back in through
// ada_val_print, so an error inside one of them ends that component alone. Values made between
// value_mark and value_free_to_mark must not be used after the release.
static int ada_val_print_1(type *t, const unsigned char *valaddr0, int embedded_offset,
                           CORE_ADDR address, ui_file *stream, int recurse,
                           const value *original_value, const value_print_options *options);

// ---- Characters and strings ----

void ada_emit_char(int c, type *, ui_file *stream, int quoter, int type_len) {
  // Only widths of one and two bytes are told apart. Any other width counts as one, so just the
  // low byte of c is shown.
  if (type_len != 2)
    type_len = 1;
  // The mask removes sign extension and sets the range for the hex form: with one byte, c = -23
  // becomes 0xe9 and prints as ["e9"]; with two bytes, 0xe9 prints as ["00e9"].
  c &= (1 << (type_len * 8)) - 1;
  if (c >= 0x20 && c < 0x7f) {
    // A double quote is doubled only inside a double-quoted string, where a single one would end
    // the text. In a character literal the quoter is the single quote, so both kinds of quote are
    // written once.
    if (c == quoter && c == '"')
      fprintf_filtered(stream, "\"\"");
    else
      fprintf_filtered(stream, "%c", c);
  } else
    fprintf_filtered(stream, "[\"%0*x\"]", type_len * 2, c);
}

void ada_la_emit_char(int c, type *t, ui_file *stream, int quoter) {
  ada_emit_char(c, t, stream, quoter, 1);
}

void ada_printchar(int c, type *t, ui_file *stream) {
  fputs_filtered("'", stream);
  ada_emit_char(c, t, stream, '\'', 1);
  fputs_filtered("'", stream);
}

// i counts characters, so the byte position is type_len * i. The byte order matters only for
// characters wider than one byte.
static int char_at(const unsigned char *string, int i, int type_len, int byte_order) {
  if (type_len == 1)
    return string[i];
  return static_cast<int>(extract_unsigned_integer(string + type_len * i, type_len, byte_order));
}

static void printstr(ui_file *stream, type *elttype, const unsigned char *string,
                     unsigned int length, int force_ellipses, int type_len,
                     const value_print_options *options) {
  // Little endian is just the fallback for text without an element type or architecture; otherwise
  // the target's order is used.
  int byte_order = OXL_ENDIAN_LITTLE;
  kvtarch *arch = elttype == nullptr ? nullptr : get_type_arch(elttype);
  if (arch != nullptr)
    byte_order = kvtarch_byte_order(arch);
  // The first callback fetches a character. The second writes one as a literal in its own single
  // quotes, and the third writes one bare for the body of a double-quoted string.
  print_quoted_runs(
      stream, length, force_ellipses, options, '"',
      [&](unsigned int i) { return char_at(string, static_cast<int>(i), type_len, byte_order); },
      [&](int c) {
        fputs_filtered("'", stream);
        ada_emit_char(c, elttype, stream, '\'', type_len);
        fputs_filtered("'", stream);
      },
      [&](int c, int *) { ada_emit_char(c, elttype, stream, '"', type_len); });
}

void ada_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                  const char *, int force_ellipses, const value_print_options *options) {
  printstr(stream, t, string, length, force_ellipses, t == nullptr ? 1 : TYPE_LENGTH(t), options);
}

void ada_print_array_index(value *index_value, ui_file *stream,
                           const value_print_options *options) {
  current_language->la_value_print(index_value, stream, options);
  fprintf_filtered(stream, " => ");
}

// ---- Scalars ----

// Not print_type_scalar: Ada names enumerators decoded, spells booleans in
// lower case and follows a range to its base type in place.
void ada_print_scalar(type *t, LONGEST val, ui_file *stream) {
  if (t == nullptr) {
    print_longest(stream, 'd', 0, val);
    return;
  }
  t = ada_check_typedef(t);
  // Only the range case goes round again, moving t to its target type. The limit of 64 steps ends
  // a chain of ranges that leads back to itself, in which case nothing is printed.
  for (int n = 0; n < 64; n++) {
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_ENUM: {
      // An enumerator's value is kept in the bit position of its field, so the search compares
      // values and not indexes. With enumerators valued 1, 4 and 9, val 4 stops at i = 1, while
      // val 5 runs to len and prints as a number.
      int i;
      int len = TYPE_NFIELDS(t);
      for (i = 0; i < len; i++)
        if (TYPE_FIELD_BITPOS(t, i) == val)
          break;
      if (i < len)
        fputs_filtered(ada_enum_name(TYPE_FIELD_NAME(t, i)), stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_INT:
      print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val);
      break;
    case TYPE_CODE_CHAR:
      // The cast keeps the low byte only: 0x141 is printed as 0x41, the letter A.
      current_language->la_printchar(static_cast<unsigned char>(val), t, stream);
      break;
    case TYPE_CODE_BOOL:
      fprintf_filtered(stream, val ? "true" : "false");
      break;
    case TYPE_CODE_RANGE:
      // A range without a target, or one that is its own target, has no base type to follow and
      // prints as a plain number.
      if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_TARGET_TYPE(t) != t) {
        t = ada_check_typedef(TYPE_TARGET_TYPE(t));
        continue;
      }
      print_longest(stream, 'd', 0, val);
      break;
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_COMPLEX:
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_NAMESPACE:
    case TYPE_CODE_DECFLOAT:
    case TYPE_CODE_MODULE:
    case TYPE_CODE_INTERNAL_FUNCTION:
      error(_("Invalid type code in symbol table."));
    default:
      warning(_("internal error: unhandled type in ada_print_scalar"));
      break;
    }
    break;
  }
  kvt_flush(stream);
}

// ---- Floating values ----

std::string ada_float_text(const std::string &s) {
  // The earliest match of the three spellings wins. What stands before it is kept and what follows
  // is dropped, so "-inf" and "-infinity" both become "-Inf".
  size_t pos = std::string::npos;
  for (const char *inf : {"inf", "Inf", "INF"}) {
    size_t p = s.find(inf);
    if (p != std::string::npos && p < pos)
      pos = p;
  }
  if (pos != std::string::npos)
    return s.substr(0, pos) + "Inf";
  size_t npos = std::string::npos;
  for (const char *nan : {"nan", "NaN", "Nan"}) {
    size_t p = s.find(nan);
    if (p != std::string::npos && p < npos)
      npos = p;
  }
  if (npos != std::string::npos) {
    // A match is three characters long, so npos + 2 is inside the string. Only its first and last
    // letters are changed and a leading minus is removed: "-nan(0x8000)" becomes "NaN(0x8000)".
    std::string r = s;
    r[npos] = 'N';
    r[npos + 2] = 'N';
    if (!r.empty() && r[0] == '-')
      r.erase(0, 1);
    return r;
  }
  // A text without a point gets ".0" before the exponent, or at the end if it has none: "5e-07"
  // becomes "5.0e-07" and "12" becomes "12.0".
  if (s.find('.') == std::string::npos) {
    size_t e = s.find('e');
    if (e != std::string::npos)
      return s.substr(0, e) + ".0" + s.substr(e);
    return s + ".0";
  }
  return s;
}

static void ada_print_floating(const unsigned char *valaddr, type *t, ui_file *stream) {
  // The number goes to a memory stream first because ada_float_text needs the complete text.
  // do_cleanups(old) releases both the copied text and the stream, so it has to come after the
  // last use of text.
  ui_file *tmp = mem_fileopen();
  cleanup *old = make_cleanup_ui_file_delete(tmp);
  print_floating(valaddr, t, tmp);
  long len;
  char *text = ui_file_xstrdup(tmp, &len);
  make_cleanup(xfree, text);
  fprintf_filtered(stream, "%s", ada_float_text(std::string(text, len)).c_str());
  do_cleanups(old);
}

// ---- Arrays ----

static int print_optional_low_bound(ui_file *stream, type *t, const value_print_options *options) {
  // With print_array_indexes on, the elements carry their own index labels, so a lower bound in
  // front would be redundant. The result tells whether a bound was written.
  if (options->print_array_indexes)
    return 0;
  LONGEST low_bound, high_bound;
  if (!get_array_bounds(t, &low_bound, &high_bound))
    return 0;
  // An empty array such as 1 .. 0 has no first element to label.
  if (low_bound > high_bound)
    return 0;
  // The range is replaced by its target so that the bound is judged and printed as the enumeration
  // or Boolean it belongs to.
  type *index_type = TYPE_INDEX_TYPE(t);
  if (TYPE_CODE(index_type) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(index_type) != nullptr)
    index_type = TYPE_TARGET_TYPE(index_type);
  // The bound is left out when it is the usual first index: false for Boolean, the first
  // enumerator for an enumeration, 1 for the rest. An integer index 3 .. 5 gives "3 => " after the
  // parenthesis, while 1 .. 5 gives nothing.
  switch (TYPE_CODE(index_type)) {
  case TYPE_CODE_BOOL:
    if (low_bound == 0)
      return 0;
    break;
  case TYPE_CODE_ENUM:
    if (TYPE_NFIELDS(index_type) > 0 && low_bound == TYPE_FIELD_BITPOS(index_type, 0))
      return 0;
    break;
  case TYPE_CODE_UNDEF:
    // A null type makes ada_print_scalar write the bound as a decimal number; an undefined type
    // code would only draw its warning.
    index_type = nullptr;
    if (low_bound == 1)
      return 0;
    break;
  default:
    if (low_bound == 1)
      return 0;
    break;
  }
  ada_print_scalar(index_type, low_bound, stream);
  fprintf_filtered(stream, " => ");
  return 1;
}

// Unpacks each element into a temporary value, gathers neighbours with equal contents into runs,
// and prints each run folded or in full. The parentheses around the list come from
// ada_val_print_array.
static void val_print_packed_array_elements(type *t, const unsigned char *valaddr, int offset,
                                            ui_file *stream, int recurse,
                                            const value_print_options *options) {
  unsigned bitsize = TYPE_FIELD_BITSIZE(t, 0);
  type *elttype = TYPE_TARGET_TYPE(t);
  type *index_type = TYPE_INDEX_TYPE(t);
  LONGEST low = 0, high = 0;
  unsigned len;
  // If the bounds can't be found, one element is assumed. An index range that runs backwards gives
  // none, which also keeps the subtraction below from wrapping round to a huge count.
  if (get_discrete_bounds(index_type, &low, &high) < 0)
    len = 1;
  else if (high < low)
    len = 0;
  else
    len = static_cast<unsigned>(high - low + 1);
  // The elements end where the contents do.
  unsigned long long have_bits = static_cast<unsigned long long>(TYPE_LENGTH(t)) * 8;
  // Both products are formed in 64 bits. With 2 bytes of contents and 3-bit elements, a length of
  // 6 would need 18 of the 16 bits, so it is cut to 16 / 3 = 5.
  if (bitsize > 0 && static_cast<unsigned long long>(len) * bitsize > have_bits)
    len = static_cast<unsigned>(have_bits / bitsize);
  // Each unpacked element is a new value. Every way out of the function frees back to this mark,
  // so a long array leaves none of them behind.
  value *mark = value_mark();
  annotate_array_section_begin(0, elttype);
  unsigned things_printed = 0;
  unsigned i = 0;
  if (len == 0) {
    annotate_array_section_end();
    value_free_to_mark(mark);
    return;
  }
  if (options->print_max == 0) {
    fprintf_filtered(stream, "...");
    value_free_to_mark(mark);
    return;
  }
  value_print_options opts = *options;
  opts.deref_ref = 0;
  auto element = [&](unsigned k) {
    // The bit number is split into whole bytes and a remainder: element 3 of 5 bits starts at bit
    // 15, which is byte 1, bit 7.
    unsigned long long bit = static_cast<unsigned long long>(k) * bitsize;
    return ada_value_primitive_packed_val(nullptr, valaddr + offset, static_cast<long>(bit / 8),
                                          static_cast<int>(bit % 8), static_cast<int>(bitsize),
                                          elttype);
  };
  auto separator = [&](unsigned k) {
    print_array_element_lead(k, index_type, k + low, stream, recurse, options);
  };
  // One round handles one run. print_max is tested between runs, so a run that begins below the
  // limit is printed to its end.
  while (i < len && things_printed < options->print_max) {
    separator(i);
    value *v0 = element(i);
    unsigned i0 = i;
    unsigned n = TYPE_LENGTH(check_typedef(value_type(v0)));
    // Moves i to the first element that differs from v0, or to len. The comparison uses the
    // unpacked contents, because equal elements can start at different bits of their bytes.
    for (;;) {
      i += 1;
      if (i >= len)
        break;
      value *v1 = element(i);
      if (memcmp(value_contents(v0), value_contents(v1), n) != 0)
        break;
    }
    // The test is strict: with a threshold of 10, ten equal elements are written out and eleven
    // become one element with " <repeats 11 times>".
    if (i - i0 > options->repeat_count_threshold) {
      val_print(elttype, value_contents(v0), 0, 0, stream, recurse + 1, nullptr, &opts,
                current_language);
      annotate_elt_rep(i - i0);
      fprintf_filtered(stream, _(" <repeats %u times>"), i - i0);
      annotate_elt_rep_end();
    } else {
      for (unsigned j = i0; j < i; j++) {
        // The lead for the first element of the run was already written at the top of the round.
        if (j > i0)
          separator(j);
        val_print(elttype, value_contents(v0), 0, 0, stream, recurse + 1, nullptr, &opts,
                  current_language);
        annotate_elt();
      }
    }
    things_printed += i - i0;
  }
  annotate_array_section_end();
  // i is still below len only when print_max ended the loop.
  if (i < len)
    fprintf_filtered(stream, "...");
  value_free_to_mark(mark);
}

// Returns the number of characters for a text and 0 for any other array.
static int ada_val_print_array(type *t, const unsigned char *valaddr, int offset,
                               CORE_ADDR address, ui_file *stream, int recurse,
                               const value *original_value, const value_print_options *options) {
  // Any format other than 's' asks for the separate element values, so even a string type then
  // takes the aggregate path.
  if (ada_is_string_type(t) && (options->format == 0 || options->format == 's')) {
    type *elttype = TYPE_TARGET_TYPE(t);
    unsigned eltlen = elttype == nullptr ? 0 : TYPE_LENGTH(check_typedef(elttype));
    // An element type that is absent or has length zero gives an empty text and avoids a division
    // by zero.
    unsigned len = eltlen == 0 ? 0 : TYPE_LENGTH(t) / eltlen;
    if (options->prettyprint_arrays)
      print_spaces_filtered(2 + 2 * recurse, stream);
    if (options->stop_print_at_null) {
      int byte_order = kvtarch_byte_order(get_type_arch(elttype));
      unsigned temp_len;
      // The scan stops at a null character, at the end of the array or at print_max, whichever
      // comes first. The characters a, b, c, null, x give a length of 3, and the null itself isn't
      // printed.
      for (temp_len = 0; temp_len < len && temp_len < options->print_max &&
                         char_at(valaddr + offset, temp_len, eltlen, byte_order) != 0;
           temp_len += 1)
        ;
      len = temp_len;
    }
    printstr(stream, elttype, valaddr + offset, len, 0, eltlen, options);
    return static_cast<int>(len);
  }
  fprintf_filtered(stream, "(");
  print_optional_low_bound(stream, t, options);
  // A nonzero bit size on field 0 marks a packed array, whose elements need not start on a byte
  // boundary and so can't be handled by the general element printer.
  if (TYPE_FIELD_BITSIZE(t, 0) > 0)
    val_print_packed_array_elements(t, valaddr, offset, stream, recurse, options);
  else
    val_print_array_elements(t, valaddr + offset, address, stream, recurse, original_value,
                             options, 0);
  fprintf_filtered(stream, ")");
  return 0;
}

// ---- Records ----

static int print_field_values(type *t, const unsigned char *valaddr, ui_file *stream, int recurse,
                              const value *val, const value_print_options *options,
                              int comma_needed, type *outer_type,
                              const unsigned char *outer_valaddr, int depth);

// The branch is chosen from the discriminants in the outer record, but its components are read at
// the part's own place. That place is the offset of the part plus the offset of the branch within
// it: bit 64 and bit 0 give valaddr + 8.
static int print_variant_part(type *t, int field_num, const unsigned char *valaddr,
                              ui_file *stream, int recurse, const value *val,
                              const value_print_options *options, int comma_needed,
                              type *outer_type, const unsigned char *outer_valaddr, int depth) {
  type *var_type = TYPE_FIELD_TYPE(t, field_num);
  int which = ada_which_variant_applies(var_type, outer_type, outer_valaddr);
  if (which < 0)
    return 0;
  return print_field_values(
      TYPE_FIELD_TYPE(var_type, which),
      valaddr + TYPE_FIELD_BITPOS(t, field_num) / 8 + TYPE_FIELD_BITPOS(var_type, which) / 8,
      stream, recurse, val, options, comma_needed, outer_type, outer_valaddr, depth + 1);
}

// Writes the components of t without parentheses. comma_needed goes in and comes back through
// every nested call, so flattened wrappers and variants continue one list, and a nonzero final
// result means that something was printed. outer_type and outer_valaddr name the record whose
// discriminants select the variants.
static int print_field_values(type *t, const unsigned char *valaddr, ui_file *stream, int recurse,
                              const value *val, const value_print_options *options,
                              int comma_needed, type *outer_type,
                              const unsigned char *outer_valaddr, int depth) {
  // Wrappers nest as deep as the type does; one that holds itself ends here.
  if (depth > 32)
    return comma_needed;
  t = ada_check_typedef(t);
  int len = TYPE_NFIELDS(t);
  for (int i = 0; i < len; i++) {
    // A static member (a C++ record printed as Ada) is no part of the
    // record's bytes.
    if (ada_is_ignored_field(t, i) || field_is_static(&TYPE_FIELD(t, i)))
      continue;
    if (ada_is_wrapper_field(t, i)) {
      // The wrapper's fields appear as if they were components of t. From here on t is the outer
      // record, since a variant part inside the wrapper looks for its discriminants there.
      comma_needed = print_field_values(TYPE_FIELD_TYPE(t, i),
                                        valaddr + TYPE_FIELD_BITPOS(t, i) / 8, stream, recurse,
                                        val, options, comma_needed, t, valaddr, depth + 1);
      continue;
    }
    if (ada_is_variant_part(t, i)) {
      // The outer record is passed on unchanged, because a variant part holds branches and no
      // discriminants of its own.
      comma_needed = print_variant_part(t, i, valaddr, stream, recurse, val, options,
                                        comma_needed, outer_type, outer_valaddr, depth);
      continue;
    }
    if (comma_needed)
      fprintf_filtered(stream, ", ");
    comma_needed = 1;
    if (options->pretty) {
      fprintf_filtered(stream, "\n");
      print_spaces_filtered(2 + 2 * recurse, stream);
    } else
      wrap_here(n_spaces(2 + 2 * recurse));
    if (options->inspect_it) {
      if (TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_PTR)
        fputs_filtered("\"( ptr \"", stream);
      else
        fputs_filtered("\"( nodef \"", stream);
      fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), language_cplus, DMGL_NO_OPTS);
      fputs_filtered("\" \"", stream);
      fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), language_cplus, DMGL_NO_OPTS);
      fputs_filtered("\") \"", stream);
    } else {
      annotate_field_begin(TYPE_FIELD_TYPE(t, i));
      fprintf_filtered(stream, "%.*s", ada_name_prefix_len(TYPE_FIELD_NAME(t, i)),
                       TYPE_FIELD_NAME(t, i));
      annotate_field_name_end();
      fputs_filtered(" => ", stream);
      annotate_field_value();
    }
    value_print_options opts = *options;
    // Components are printed with deref_ref off, whatever the caller's options say; the change is
    // made in a copy, so the caller's options stay as they were.
    opts.deref_ref = 0;
    if (TYPE_FIELD_PACKED(t, i)) {
      if (TYPE_FIELD_IGNORE(t, i))
        fputs_filtered(_("<optimized out or zero length>"), stream);
      else {
        int bit_pos = TYPE_FIELD_BITPOS(t, i);
        int bit_size = TYPE_FIELD_BITSIZE(t, i);
        type *ft = TYPE_FIELD_TYPE(t, i);
        // The field's bits must lie in the record's bytes.
        if (bit_pos < 0 ||
            static_cast<long long>(bit_pos) + bit_size > static_cast<long long>(TYPE_LENGTH(t)) * 8)
          error(_("Packed field lies outside its value."));
        // The flag is set before unpacking because the top bit of a non-negative range is part of
        // the number: a 3-bit field holding 7 would read as -1 under sign extension. It is set on
        // the type itself and therefore outlasts this call.
        if (TYPE_CODE(ft) == TYPE_CODE_RANGE && TYPE_LOW_BOUND(ft) >= 0)
          TYPE_UNSIGNED(ft) = 1;
        // The bit position is split into byte and bit, so a field at bit 13 is read from byte 1,
        // bit 5.
        value *v = ada_value_primitive_packed_val(nullptr, valaddr, bit_pos / 8, bit_pos % 8,
                                                  bit_size, ft);
        val_print(ft, value_contents(v), 0, 0, stream, recurse + 1, v, &opts, current_language);
      }
    } else {
      // A component must lie in the record's bytes, which are all there is.
      long long end = static_cast<long long>(TYPE_FIELD_BITPOS(t, i)) / 8 +
                      TYPE_LENGTH(check_typedef(TYPE_FIELD_TYPE(t, i)));
      // The end is counted in bytes from the start of the record. In a record of 8 bytes, a 4-byte
      // component at bit 48 would end at 6 + 4 = 10 and is refused with an error, which the
      // nearest enclosing ada_val_print catches.
      if (TYPE_FIELD_BITPOS(t, i) < 0 || end > static_cast<long long>(TYPE_LENGTH(t)))
        error(_("Component lies outside its record."));
      ada_val_print(TYPE_FIELD_TYPE(t, i), valaddr, TYPE_FIELD_BITPOS(t, i) / 8, 0, stream,
                    recurse + 1, val, &opts);
    }
    annotate_field_end();
  }
  return comma_needed;
}

// The record is passed twice, as the one to print and as the outer one, since at the top level it
// holds its own discriminants.
static void print_record(type *t, const unsigned char *valaddr, ui_file *stream, int recurse,
                         const value *val, const value_print_options *options) {
  t = ada_check_typedef(t);
  fprintf_filtered(stream, "(");
  // An empty record gets no line break and prints as "()" even in the pretty layout.
  if (print_field_values(t, valaddr, stream, recurse, val, options, 0, t, valaddr, 0) != 0)
    print_pretty_newline(2 * recurse, options, stream);
  fprintf_filtered(stream, ")");
}

// ---- One value ----

int ada_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                  ui_file *stream, int recurse, const value *val,
                  const value_print_options *options) {
  int result = 0;
  // Every kind of exception is caught here, so one unreadable component doesn't end the printing
  // of the values around it.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    result = ada_val_print_1(t, valaddr, embedded_offset, address, stream, recurse, val, options);
  });
  if (e.reason < 0)
    result = 0;
  return result;
}

static int ada_val_print_1(type *type0, const unsigned char *valaddr0, int embedded_offset,
                           CORE_ADDR address, ui_file *stream, int recurse,
                           const value *original_value, const value_print_options *options) {
  type *t = ada_check_typedef(type0);
  // These types don't describe the elements directly, so they are turned into a simple array and
  // printed again under the new type. A pointer is kept out of the packed case so that it prints
  // as a pointer.
  if (ada_is_array_descriptor_type(t) ||
      (ada_is_constrained_packed_array_type(t) && TYPE_CODE(t) != TYPE_CODE_PTR)) {
    value *mark = value_mark();
    value *val = value_from_contents_and_address(t, valaddr0 + embedded_offset, address);
    val = ada_coerce_to_simple_array_ptr(val);
    int retn;
    if (val == nullptr) {
      fprintf_filtered(stream, "(null)");
      retn = 0;
    } else
      retn = ada_val_print_1(value_type(val), value_contents_for_printing(val),
                             value_embedded_offset(val), value_address(val), stream, recurse,
                             nullptr, options);
    // The release comes after the nested call because that call reads the contents of val.
    value_free_to_mark(mark);
    return retn;
  }
  // The address is taken from the type before its aligner is removed; the next steps then take the
  // matching inner type and fix it from these bytes. The switch needs that final type.
  const unsigned char *valaddr = ada_aligned_value_addr(t, valaddr0 + embedded_offset);
  embedded_offset -= static_cast<int>(valaddr - valaddr0 - embedded_offset);
  t = ada_to_fixed_type(ada_aligned_type(t), valaddr, 0, nullptr, 1);
  // contents already points at the value itself, which is why the calls below pass 0 as the
  // embedded offset.
  const unsigned char *contents = valaddr;
  int retn = 0;
  switch (TYPE_CODE(t)) {
  default:
    retn = c_val_print(t, contents, 0, address, stream, recurse, original_value, options);
    break;
  case TYPE_CODE_PTR: {
    int r = c_val_print(t, contents, 0, address, stream, recurse, original_value, options);
    // The pointer has been written by the C printer at this point. A tag adds the name of its type
    // in parentheses, if one is found.
    if (ada_is_tag_type(t)) {
      value *val = value_from_contents_and_address(t, contents, address);
      const char *name = ada_tag_name(val);
      if (name != nullptr)
        fprintf_filtered(stream, " (%s)", name);
      retn = 0;
    } else
      retn = r;
    break;
  }
  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE:
    if (ada_is_fixed_point_type(t)) {
      value *v = value_from_contents_and_address(t, contents, 0);
      // The bytes hold an integer, which ada_fixed_to_float scales by what the type describes.
      // Types shorter than 4 bytes are shown with up to 11 significant digits, others with up to
      // 17.
      DOUBLEST d = ada_fixed_to_float(t, unpack_long(t, value_contents(v)));
      if (TYPE_LENGTH(t) < 4)
        fprintf_filtered(stream, "%.11g", static_cast<double>(d));
      else
        fprintf_filtered(stream, "%.17g", static_cast<double>(d));
      break;
    }
    if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
      type *target_type = TYPE_TARGET_TYPE(t);
      // Without a separate base type there is nothing to recurse into, and a range that is its own
      // target would recurse for ever.
      if (target_type == nullptr || target_type == t) {
        print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, unpack_long(t, contents));
        break;
      }
      // With equal lengths the same bytes can be read under the base type, so address and original
      // value remain valid and are passed on.
      if (TYPE_LENGTH(t) == TYPE_LENGTH(target_type)) {
        retn = ada_val_print_1(target_type, contents, 0, address, stream, recurse,
                               original_value, options);
        break;
      }
      // The lengths differ, for instance a one-byte range over a four-byte integer, so reading the
      // bytes as the base type would take in the wrong number of them. The cast makes a value of
      // the right size, which has no place in the target; hence address 0 and no original value.
      value *v = value_cast(target_type, value_from_contents_and_address(t, contents, 0));
      retn = ada_val_print_1(target_type, value_contents(v), 0, 0, stream, recurse + 1, nullptr,
                             options);
      break;
    }
    {
      // Integers fall back on output_format when no format is given. The enumeration, flags and
      // floating cases below look at format alone.
      int format = options->format ? options->format : options->output_format;
      if (format) {
        value_print_options opts = *options;
        opts.format = format;
        print_scalar_formatted(contents, t, &opts, 0, stream);
      } else if (ada_is_system_address_type(t)) {
        type *ptr_type = builtin_type(get_type_arch(t))->builtin_data_ptr;
        CORE_ADDR addr = extract_typed_address(contents, ptr_type);
        fprintf_filtered(stream, "(");
        type_print(t, "", stream, -1);
        fprintf_filtered(stream, ") ");
        fputs_filtered(paddress(kvtarch_addr_bit(get_type_arch(t)), addr), stream);
      } else {
        // A character type shows its number first and then the literal, as in 65 'A'.
        val_print_type_code_int(t, contents, stream);
        if (ada_is_character_type(t)) {
          fputs_filtered(" ", stream);
          ada_printchar(static_cast<unsigned char>(unpack_long(t, contents)), t, stream);
        }
      }
    }
    break;
  case TYPE_CODE_ENUM: {
    if (options->format) {
      print_scalar_formatted(contents, t, options, 0, stream);
      break;
    }
    int len = TYPE_NFIELDS(t);
    LONGEST val = unpack_long(t, contents);
    int i;
    for (i = 0; i < len; i++) {
      // Lets the user interrupt the search through a long enumeration.
      QUIT;
      if (val == TYPE_FIELD_BITPOS(t, i))
        break;
    }
    if (i < len) {
      const char *name = ada_enum_name(TYPE_FIELD_NAME(t, i));
      // A character literal is preceded by its number, as in 97 'a'; other literals stand alone.
      if (name[0] == '\'')
        fprintf_filtered(stream, "%ld %s", static_cast<long>(val), name);
      else
        fputs_filtered(name, stream);
    } else
      print_longest(stream, 'd', 0, val);
    break;
  }
  case TYPE_CODE_FLAGS:
    if (options->format)
      print_scalar_formatted(contents, t, options, 0, stream);
    else
      val_print_type_code_flags(t, contents, stream);
    break;
  case TYPE_CODE_FLT:
    if (options->format)
      retn = c_val_print(t, contents, 0, address, stream, recurse, original_value, options);
    else
      ada_print_floating(contents, t, stream);
    break;
  case TYPE_CODE_UNION:
  case TYPE_CODE_STRUCT:
    // The layout of such a descriptor can't be followed to its elements, so a placeholder is
    // printed in place of its raw fields.
    if (ada_is_bogus_array_descriptor(t))
      fprintf_filtered(stream, "(...?)");
    else
      print_record(t, contents, stream, recurse, original_value, options);
    break;
  case TYPE_CODE_ARRAY:
    retn = ada_val_print_array(t, contents, 0, address, stream, recurse, original_value, options);
    break;
  case TYPE_CODE_REF: {
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    // A reference to an undefined type has no known layout, so its target is not read.
    if (TYPE_CODE(elttype) == TYPE_CODE_UNDEF) {
      fputs_filtered("???", stream);
      break;
    }
    CORE_ADDR deref_val_int = unpack_pointer(t, contents);
    // The null test comes before ada_value_ind, which would otherwise have to read from address 0.
    if (deref_val_int == 0) {
      fputs_filtered("(null)", stream);
      break;
    }
    value *deref_val = ada_value_ind(value_from_pointer(lookup_pointer_type(elttype),
                                                         deref_val_int));
    // Type, contents and offset are taken from the dereferenced value and not from elttype, as the
    // value may carry a more exact type.
    val_print(value_type(deref_val), value_contents_for_printing(deref_val),
              value_embedded_offset(deref_val), value_address(deref_val), stream, recurse + 1,
              deref_val, options, current_language);
    break;
  }
  }
  kvt_flush(stream);
  return retn;
}

// ---- Whole values ----

int ada_value_print(value *val0, ui_file *stream, const value_print_options *options) {
  // Fixing comes first, because the prefix and the length of the contents both depend on the
  // actual type of the object.
  value *val = ada_to_fixed_value(val0);
  CORE_ADDR address = value_address(val);
  type *t = ada_check_typedef(value_type(val));
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    type *target = TYPE_TARGET_TYPE(t);
    // Pointers get their type in parentheses in front, except those to a one-byte signed integer.
    if (target == nullptr || TYPE_LENGTH(target) != 1 || TYPE_CODE(target) != TYPE_CODE_INT ||
        TYPE_UNSIGNED(target)) {
      fprintf_filtered(stream, "(");
      type_print(value_type(val), "", stream, -1);
      fprintf_filtered(stream, ") ");
    }
  } else if (ada_is_array_descriptor_type(t)) {
    fprintf_filtered(stream, "(");
    type_print(value_type(val), "", stream, -1);
    fprintf_filtered(stream, ") ");
  } else if (ada_is_bogus_array_descriptor(t)) {
    // For this kind of descriptor the type and a placeholder are the whole output, so val_print
    // isn't called.
    fprintf_filtered(stream, "(");
    type_print(value_type(val), "", stream, -1);
    fprintf_filtered(stream, ") (...?)");
    return 0;
  }
  value_print_options opts = *options;
  // References are followed at the top level only; the record and packed array printers turn the
  // option off again for what they contain.
  opts.deref_ref = 1;
  return val_print(t, value_contents_for_printing(val), value_embedded_offset(val), address,
                   stream, 0, val, &opts, current_language);
}
