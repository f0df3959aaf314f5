// Fortran values: arrays in column-major groups with the print limit,
// logicals as .TRUE./.FALSE., complex numbers as pairs; the array bound
// functions; the COMMON blocks and "info common".
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/format.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame-symbols.h"
#include "kvt/frame/frame.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/f-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

saved_f77_common *head_common_list;

enum { MAX_FORTRAN_DIMS = 7 };

int f77_get_lowerbound(type *t) {
  if (TYPE_LOW_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
    error(_("Lower bound may not be '*' in F77"));
  return static_cast<int>(TYPE_LOW_BOUND(TYPE_INDEX_TYPE(t)));
}

int f77_get_upperbound(type *t) {
  // An assumed-size array: print one element.
  if (TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
    return f77_get_lowerbound(t);
  return static_cast<int>(TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(t)));
}

void f77_get_dynamic_length_of_aggregate(type *t) {
  if (t == nullptr || (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_STRING))
    return;
  // Inner levels first.
  if (TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_ARRAY ||
      TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_STRING)
    f77_get_dynamic_length_of_aggregate(TYPE_TARGET_TYPE(t));
  LONGEST lower = f77_get_lowerbound(t);
  LONGEST upper = f77_get_upperbound(t);
  LONGEST eltlen = TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t)));
  LONGEST n = upper - lower + 1;
  TYPE_LENGTH(t) = n > 0 ? static_cast<unsigned>(n * eltlen) : 0;
}

namespace {
// Per dimension, outermost first: the stride in bytes and the extent.
struct array_offsets {
  LONGEST stride[MAX_FORTRAN_DIMS + 1];
  LONGEST extent[MAX_FORTRAN_DIMS + 1];
};
} // namespace

static void f77_create_arrayprint_offset_tbl(type *t, array_offsets *tbl, int ndimensions) {
  type *tmp_type = t;
  for (int k = 1; k <= ndimensions; k++) {
    LONGEST upper = f77_get_upperbound(tmp_type);
    LONGEST lower = f77_get_lowerbound(tmp_type);
    tbl->extent[k] = upper - lower + 1;
    tmp_type = check_typedef(TYPE_TARGET_TYPE(tmp_type));
  }
  // The innermost level's elements are adjacent.
  tbl->stride[ndimensions] = TYPE_LENGTH(tmp_type);
  for (int k = ndimensions - 1; k >= 1; k--)
    tbl->stride[k] = tbl->stride[k + 1] * tbl->extent[k + 1];
}

static void f77_print_array_1(int nss, int ndimensions, type *t, const unsigned char *valaddr,
                              CORE_ADDR address, ui_file *stream, int recurse, const value *val,
                              const value_print_options *options, const array_offsets *tbl,
                              unsigned int *elts) {
  if (nss != ndimensions) {
    LONGEST i;
    for (i = 0; i < tbl->extent[nss] && *elts < options->print_max; i++) {
      fputs_filtered("( ", stream);
      f77_print_array_1(nss + 1, ndimensions, check_typedef(TYPE_TARGET_TYPE(t)),
                        valaddr + i * tbl->stride[nss], address + i * tbl->stride[nss], stream,
                        recurse, val, options, tbl, elts);
      fputs_filtered(") ", stream);
    }
    if (*elts >= options->print_max && i < tbl->extent[nss])
      fputs_filtered("...", stream);
    return;
  }
  for (LONGEST i = 0; i < tbl->extent[nss] && *elts < options->print_max; i++, (*elts)++) {
    val_print(TYPE_TARGET_TYPE(t), valaddr + i * tbl->stride[nss], 0,
              address + i * tbl->stride[nss], stream, recurse, val, options, current_language);
    if (i != tbl->extent[nss] - 1)
      fputs_filtered(", ", stream);
    if (*elts == options->print_max - 1 && i != tbl->extent[nss] - 1)
      fputs_filtered("...", stream);
  }
}

static void f77_print_array(type *t, const unsigned char *valaddr, CORE_ADDR address,
                            ui_file *stream, int recurse, const value *val,
                            const value_print_options *options) {
  int ndimensions = calc_f77_array_dims(t);
  if (ndimensions > MAX_FORTRAN_DIMS || ndimensions < 0)
    error(_("Type node corrupt! F77 arrays cannot have %d subscripts (%d Max)"), ndimensions,
          MAX_FORTRAN_DIMS);
  array_offsets tbl;
  f77_create_arrayprint_offset_tbl(t, &tbl, ndimensions);
  // An assumed-size array's type holds no elements, yet one prints: its
  // bytes come from the program's memory.
  std::vector<kvt_byte> fetched;
  LONGEST span = tbl.stride[1] * tbl.extent[1];
  if (span > static_cast<LONGEST>(TYPE_LENGTH(t))) {
    if (span > (1 << 20))
      error(_("Too many array elements"));
    fetched.resize(span);
    int status = target_read_memory(address, fetched.data(), static_cast<int>(span));
    if (status != 0)
      memory_error(status, address);
    valaddr = fetched.data();
  }
  unsigned int elts = 0;
  f77_print_array_1(1, ndimensions, t, valaddr, address, stream, recurse, val, options, &tbl,
                    &elts);
}

// Prints of elements and fields nested in the value being printed: the
// stream is flushed once, when the outermost print ends, rather than after
// each of a large array's elements.
static int f_val_print_depth;

int f_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                ui_file *stream, int recurse, const value *original_value,
                const value_print_options *options) {
  struct nested {
    nested() { ++f_val_print_depth; }
    ~nested() { --f_val_print_depth; }
  } level;
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  type *elttype;
  CORE_ADDR addr;
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRING:
    f77_get_dynamic_length_of_aggregate(t);
    current_language->la_printstr(stream, builtin_type(arch)->builtin_char, valaddr,
                                  TYPE_LENGTH(t), nullptr, 0, options);
    break;

  case TYPE_CODE_ARRAY:
    fputs_filtered("(", stream);
    f77_print_array(t, valaddr, address, stream, recurse, original_value, options);
    fputs_filtered(")", stream);
    break;

  case TYPE_CODE_PTR:
    if (options->format && options->format != 's') {
      print_scalar_formatted(valaddr, t, options, 0, stream);
      break;
    }
    addr = unpack_pointer(t, valaddr);
    elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
      // Try to print what function it points to.
      print_address_demangle(arch, addr, stream, demangle);
      return 0;
    }
    if (options->addressprint && options->format != 's')
      fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
    // For a pointer to char, print the string too.
    if (TYPE_LENGTH(elttype) == 1 && TYPE_CODE(elttype) == TYPE_CODE_INT &&
        (options->format == 0 || options->format == 's') && addr != 0)
      val_print_string(TYPE_TARGET_TYPE(t), nullptr, addr, -1, stream, options);
    return 0;

  case TYPE_CODE_REF:
    val_print_reference(t, valaddr + embedded_offset, stream, recurse, options);
    break;

  case TYPE_CODE_FUNC:
    val_print_function(t, valaddr, address, options, stream);
    break;

  case TYPE_CODE_INT:
    if (!val_print_scalar_in_format(t, valaddr, options, stream)) {
      val_print_type_code_int(t, valaddr, stream);
      // A character also shows as itself.
      if (TYPE_LENGTH(t) == 1) {
        fputs_filtered(" ", stream);
        current_language->la_printchar(static_cast<unsigned char>(unpack_long(t, valaddr)), t,
                                       stream);
      }
    }
    break;

  case TYPE_CODE_FLAGS:
    val_print_flags(t, valaddr, options, stream);
    break;

  case TYPE_CODE_FLT:
    val_print_float(t, valaddr, options, stream);
    break;

  case TYPE_CODE_VOID:
    fputs_filtered("VOID", stream);
    break;

  case TYPE_CODE_ERROR:
    fputs_filtered(error_type_name(t), stream);
    break;

  case TYPE_CODE_RANGE:
    fputs_filtered("<range type>", stream);
    break;

  case TYPE_CODE_BOOL:
    if (!val_print_scalar_in_format(t, valaddr, options, stream)) {
      ULONGEST v = extract_unsigned_integer(valaddr, TYPE_LENGTH(t), byte_order);
      if (v == 0)
        fputs_filtered(".FALSE.", stream);
      else if (v == 1)
        fputs_filtered(".TRUE.", stream);
      else {
        // Another value prints as the integer it is: the type reads as an
        // integer for that call.
        enum type_code saved = TYPE_CODE(t);
        TYPE_MAIN_TYPE(t)->code = TYPE_CODE_INT;
        try {
          val_print(t, valaddr, 0, address, stream, recurse, original_value, options,
                    current_language);
        } catch (...) {
          TYPE_MAIN_TYPE(t)->code = saved;
          throw;
        }
        TYPE_MAIN_TYPE(t)->code = saved;
      }
    }
    break;

  case TYPE_CODE_COMPLEX: {
    type *part = TYPE_TARGET_TYPE(t);
    fputs_filtered("(", stream);
    print_floating(valaddr, part, stream);
    fputs_filtered(",", stream);
    print_floating(valaddr + TYPE_LENGTH(part), part, stream);
    fputs_filtered(")", stream);
    break;
  }

  case TYPE_CODE_UNDEF:
    fputs_filtered("<incomplete type>", stream);
    break;

  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    // A structure of another language (C++ in a frame printed as Fortran)
    // has static members, which are no part of its bytes and may be of the
    // structure's own type; and reference members, which are not followed
    // (one may refer back to the structure).
    value_print_options field_opts = *options;
    field_opts.deref_ref = 0;
    int printed = 0;
    fputs_filtered("( ", stream);
    for (int index = 0; index < TYPE_NFIELDS(t); index++) {
      if (field_is_static(&TYPE_FIELD(t, index)))
        continue;
      if (printed++ > 0)
        fputs_filtered(", ", stream);
      type *field_type = TYPE_FIELD_TYPE(t, index);
      LONGEST offset = TYPE_FIELD_BITPOS(t, index) / 8;
      // VALADDR holds this structure only.
      if (!field_within_type(t, index)) {
        fputs_filtered(_("<outside the object>"), stream);
        continue;
      }
      val_print(field_type, valaddr + offset, embedded_offset, address, stream, recurse + 1,
                original_value, &field_opts, current_language);
    }
    fputs_filtered(" )", stream);
    break;
  }

  default:
    error(_("Invalid F77 type code %d in symbol table."), TYPE_CODE(t));
  }
  if (f_val_print_depth == 1)
    kvt_flush(stream);
  return 0;
}

// ---- COMMON blocks ----

saved_f77_common *find_common_for_function(const char *name, const char *funcname) {
  for (saved_f77_common *tmp = head_common_list; tmp != nullptr; tmp = tmp->next)
    if (strcmp(tmp->name, name) == 0 && strcmp(tmp->owning_function, funcname) == 0)
      return tmp;
  return nullptr;
}

static void info_common_command(char *comname, int) {
  frame_record *fi = get_selected_frame(_("No frame selected"));
  const char *funname = nullptr;
  if (symbol *func = find_pc_function(get_frame_pc(fi))) {
    funname = SYMBOL_LINKAGE_NAME(func);
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(get_frame_pc(fi));
    if (msymbol != nullptr &&
        SYMBOL_VALUE_ADDRESS(msymbol) > BLOCK_START(SYMBOL_BLOCK_VALUE(func)))
      funname = SYMBOL_LINKAGE_NAME(msymbol);
  } else if (minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(get_frame_pc(fi)))
    funname = SYMBOL_LINKAGE_NAME(msymbol);
  else
    error(_("No function found for frame."));

  if (comname == nullptr) {
    printf_filtered(_("All COMMON blocks visible at this level:\n\n"));
    for (saved_f77_common *tmp = head_common_list; tmp != nullptr; tmp = tmp->next)
      if (strcmp(tmp->owning_function, funname) == 0)
        printf_filtered("%s\n", tmp->name);
    return;
  }
  saved_f77_common *the_common = find_common_for_function(comname, funname);
  if (the_common == nullptr) {
    printf_filtered(_("Cannot locate the common block %s in function '%s'\n"), comname,
                    funname);
    return;
  }
  if (strcmp(comname, BLANK_COMMON_NAME_LOCAL) == 0)
    printf_filtered(_("Contents of blank COMMON block:\n"));
  else
    printf_filtered(_("Contents of F77 COMMON block '%s':\n"), comname);
  printf_filtered("\n");
  for (common_entry *entry = the_common->entries; entry != nullptr; entry = entry->next)
    print_variable_and_value(nullptr, entry->symbol, fi, kvt_stdout, 0);
}

void _initialize_f_valprint(void) {
  add_info("common", info_common_command,
           _("Print out the values contained in a Fortran COMMON block."));
  if (xdb_commands)
    add_com("lc", class_info, info_common_command,
            _("Print out the values contained in a Fortran COMMON block."));
}
