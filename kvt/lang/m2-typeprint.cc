// Modula-2 types in Modula-2 syntax: POINTER TO, ARRAY [a..b] OF, SET OF,
// RECORD ... END, PROCEDURE; long sets and open arrays by their shapes.
#include <cstring>

#include "kvt/lang/language.h"
#include "kvt/lang/m2-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"

// Two fields are not enough: both names and the pointer type of the first must fit, so an ordinary
// record with two fields stays a record. T's own type code is tested as it stands, so a caller
// resolves typedefs first, as m2_print_type and m2_val_print do.
int m2_is_unbounded_array(type *t) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT || TYPE_NFIELDS(t) != 2)
    return 0;
  // A field can be unnamed, so both names are tested for null before strcmp reads them.
  const char *f0 = TYPE_FIELD_NAME(t, 0), *f1 = TYPE_FIELD_NAME(t, 1);
  return f0 != nullptr && f1 != nullptr && strcmp(f0, "_m2_contents") == 0 &&
         strcmp(f1, "_m2_high") == 0 && TYPE_FIELD_TYPE(t, 0) != nullptr &&
         TYPE_CODE(check_typedef(TYPE_FIELD_TYPE(t, 0))) == TYPE_CODE_PTR;
}

int m2_is_long_set(type *t) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return 0;
  int len = TYPE_NFIELDS(t);
  int i = TYPE_N_BASECLASSES(t);
  if (len == 0)
    return 0;
  LONGEST previous_high = 0;
  while (i < len && TYPE_FIELD_TYPE(t, i) != nullptr &&
         TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_SET &&
         (TYPE_FIELD_NAME(t, i) == nullptr || TYPE_FIELD_NAME(t, i)[0] == '\0')) {
    type *range = TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, i));
    // The first field has no predecessor, so its low bound is free. After that a range must start
    // one past the previous one: 0..31 then 32..63 passes, as 31 + 1 = 32, while 0..31 then 40..63
    // is refused.
    if (i > TYPE_N_BASECLASSES(t) && previous_high + 1 != TYPE_LOW_BOUND(range))
      return 0;
    previous_high = TYPE_HIGH_BOUND(range);
    i++;
  }
  // Base classes alone (a C++ class without members of its own) are no set.
  return i == len && i > TYPE_N_BASECLASSES(t);
}

// Looks at the two ends alone, the first field's low bound and the last field's high bound, so
// 0..31 and 32..63 give 0 and 63. The fields between are not checked, which is why callers
// establish m2_is_long_set first. With no field past the base classes it returns 0 and leaves *LOW
// and *HIGH unset.
int get_long_set_bounds(type *t, LONGEST *low, LONGEST *high) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT)
    error(_("expecting long_set"));
  int len = TYPE_NFIELDS(t);
  int i = TYPE_N_BASECLASSES(t);
  if (len <= i)
    return 0;
  *low = TYPE_LOW_BOUND(TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, i)));
  *high = TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, len - 1)));
  return 1;
}

// Whether the long set T covers the whole range of its element type, the
// type *OF_TYPE then.
static int m2_is_long_set_of_type(type *t, type **of_type) {
  LONGEST l1, h1;
  if (!get_long_set_bounds(t, &l1, &h1))
    return 0;
  // The first field's range stands for all of them when the element type is looked up. A range
  // without a target type leaves nothing to name, and the caller falls back to printing bounds.
  type *target = TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, TYPE_N_BASECLASSES(t))));
  if (target == nullptr)
    return 0;
  *of_type = target;
  LONGEST l2, h2;
  // For a signed character type the bounds follow from its size: one byte gives l2 = -(1 << 7) =
  // -128 and h2 = -(-128 + 1) = 127. The limit on the length keeps the shift clear of the sign bit
  // of LONGEST.
  if (TYPE_CODE(target) == TYPE_CODE_CHAR && !TYPE_UNSIGNED(target) && TYPE_LENGTH(target) < 8) {
    l2 = -(static_cast<LONGEST>(1) << (TYPE_LENGTH(target) * 8 - 1));
    h2 = -(l2 + 1);
  } else if (get_discrete_bounds(target, &l2, &h2) < 0)
    error(_("long_set failed to find discrete bounds for its subtype"));
  return l1 == l2 && h1 == h2;
}

// The bound is printed through the range's target type, so that it can appear as an element of
// that type; a range without a target is printed through itself.
static void m2_print_bounds(type *t, ui_file *stream, int print_high) {
  type *target = TYPE_TARGET_TYPE(t);
  if (TYPE_NFIELDS(t) == 0 && TYPE_CODE(t) != TYPE_CODE_RANGE)
    return;
  print_type_scalar(target != nullptr ? target : t, print_high ? TYPE_HIGH_BOUND(t)
                                                                : TYPE_LOW_BOUND(t),
                    stream);
}

static void m2_unknown(const char *s, ui_file *stream) {
  fprintf_filtered(stream, "%s %s", s, _("is unknown"));
}

// SHOW picks the depth: a negative value gives the short form, zero stops after the tag, and a
// positive one adds the equals sign and the fields. A tag that starts with "$$" is withheld as if
// there were none.
static void m2_record_fields(type *t, ui_file *stream, int show, int level) {
  // Print the tag if it exists.
  if (TYPE_TAG_NAME(t) != nullptr && strncmp(TYPE_TAG_NAME(t), "$$", 2) != 0) {
    fputs_filtered(TYPE_TAG_NAME(t), stream);
    if (show > 0)
      fprintf_filtered(stream, " = ");
  }
  wrap_here("    ");
  if (show < 0) {
    fprintf_filtered(stream, TYPE_CODE(t) == TYPE_CODE_STRUCT ? "RECORD ... END " : "CASE ... END ");
  } else if (show > 0) {
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
      fprintf_filtered(stream, "RECORD\n");
    else
      fprintf_filtered(stream, _("CASE <variant> OF\n"));
    // Base classes are passed over. Field types print at show 0, so a tagged record inside this
    // one appears by its tag alone, and a tagged record that reaches itself through a pointer does
    // not expand without end.
    for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
      QUIT;
      print_spaces_filtered(level + 4, stream);
      fputs_filtered(TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "", stream);
      fputs_filtered(" : ", stream);
      m2_print_type(TYPE_FIELD_TYPE(t, i), "", stream, 0, level + 4);
      // A packed field shows its width in bits after its type, so a 3-bit field ends in " : 3;".
      if (TYPE_FIELD_PACKED(t, i))
        fprintf_filtered(stream, " : %d", TYPE_FIELD_BITSIZE(t, i));
      fprintf_filtered(stream, ";\n");
    }
    fprintfi_filtered(level, stream, "END ");
  }
}

// Component types are printed by recursion, and SHOW decides how much of them appears: pointers,
// references, arrays and typedefs pass it on unchanged, record fields and return types get 0, and
// parameters get -1.
void m2_print_type(type *t, const char *, ui_file *stream, int show, int level) {
  // NEST lives until this call returns, so it spans the recursive calls made below; once it
  // reports too much depth, "..." stands for the rest of the type.
  const type_print_nest nest;
  if (nest.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  if (t != nullptr)
    t = check_typedef(t);
  if (type_print_unknown(t, stream))
    return;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_SET:
    fprintf_filtered(stream, "SET [");
    m2_print_bounds(TYPE_INDEX_TYPE(t), stream, 0);
    fprintf_filtered(stream, "..");
    m2_print_bounds(TYPE_INDEX_TYPE(t), stream, 1);
    fprintf_filtered(stream, "]");
    break;
  case TYPE_CODE_STRUCT:
    // Long sets and open arrays carry the type code of a record, so their shapes are tested before
    // m2_record_fields, which would print the fields that encode them.
    if (m2_is_long_set(t)) {
      const char *name = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
      if (name != nullptr) {
        fputs_filtered(name, stream);
        if (show == 0)
          break;
        fputs_filtered(" = ", stream);
      }
      LONGEST low, high;
      type *of_type;
      if (get_long_set_bounds(t, &low, &high)) {
        fprintf_filtered(stream, "SET OF ");
        // A set over the whole of its element type is written with that type. A set 0..63 over a
        // wider type is written "SET OF [0..63]", with the low bound from the first field and the
        // high bound from the last.
        if (m2_is_long_set_of_type(t, &of_type))
          m2_print_type(of_type, "", stream, show - 1, level);
        else {
          fprintf_filtered(stream, "[");
          m2_print_bounds(TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, TYPE_N_BASECLASSES(t))), stream,
                          0);
          fprintf_filtered(stream, "..");
          m2_print_bounds(TYPE_INDEX_TYPE(TYPE_FIELD_TYPE(t, TYPE_NFIELDS(t) - 1)), stream, 1);
          fprintf_filtered(stream, "]");
        }
      } else
        fprintf_filtered(stream, _("SET OF <unknown>"));
      break;
    }
    if (m2_is_unbounded_array(t)) {
      if (show > 0) {
        fputs_filtered("ARRAY OF ", stream);
        // Field 0 is the _m2_contents pointer, and what it points to is the element type.
        m2_print_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 0)), "", stream, 0, level);
      }
      break;
    }
    m2_record_fields(t, stream, show, level);
    break;
  case TYPE_CODE_UNION:
    m2_record_fields(t, stream, show, level);
    break;
  case TYPE_CODE_TYPEDEF:
    if (TYPE_NAME(t) != nullptr) {
      fputs_filtered(TYPE_NAME(t), stream);
      fputs_filtered(" = ", stream);
    }
    m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
    break;
  case TYPE_CODE_ARRAY:
    fprintf_filtered(stream, "ARRAY [");
    // Elements without a size or an undefined high bound leave the brackets empty, as in "ARRAY []
    // OF ".
    if (TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t))) > 0 &&
        !TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t))) {
      m2_print_bounds(TYPE_INDEX_TYPE(t), stream, 0);
      fprintf_filtered(stream, "..");
      m2_print_bounds(TYPE_INDEX_TYPE(t), stream, 1);
    }
    fprintf_filtered(stream, "] OF ");
    m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
    break;
  case TYPE_CODE_PTR:
    if (TYPE_CONST(t))
      fprintf_filtered(stream, "[...] : ");
    else
      fprintf_filtered(stream, "POINTER TO ");
    m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
    break;
  case TYPE_CODE_REF:
    fprintf_filtered(stream, "VAR");
    fputs_filtered(" ", stream);
    m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
    break;
  case TYPE_CODE_METHOD:
    m2_unknown(_("method"), stream);
    break;
  case TYPE_CODE_FUNC: {
    fprintf_filtered(stream, "PROCEDURE ");
    if (TYPE_NAME(t) != nullptr)
      fputs_filtered(TYPE_NAME(t), stream);
    type *target = TYPE_TARGET_TYPE(t);
    // A function without a return type prints as a procedure.
    if (target != nullptr && TYPE_CODE(target) != TYPE_CODE_VOID) {
      fprintf_filtered(stream, " (");
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        if (i > 0) {
          fputs_filtered(", ", stream);
          wrap_here("    ");
        }
        // At -1 a parameter stays short: an untagged record becomes "RECORD ... END " and an
        // untagged enumeration "(...)".
        m2_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
      }
      fprintf_filtered(stream, ") : ");
      m2_print_type(target, "", stream, 0, 0);
    }
    break;
  }
  case TYPE_CODE_RANGE:
    if (TYPE_LOW_BOUND(t) == TYPE_HIGH_BOUND(t)) {
      // No domain type is recorded: the one-value range shows as such.
      fprintf_filtered(stream, "[");
      print_type_scalar(TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : t,
                        TYPE_LOW_BOUND(t), stream);
      fprintf_filtered(stream, "..");
      print_type_scalar(TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : t,
                        TYPE_HIGH_BOUND(t), stream);
      fprintf_filtered(stream, "]");
    } else {
      type *target = TYPE_TARGET_TYPE(t);
      fprintf_filtered(stream, "[");
      print_type_scalar(target != nullptr ? target : t, TYPE_LOW_BOUND(t), stream);
      fprintf_filtered(stream, "..");
      print_type_scalar(target != nullptr ? target : t, TYPE_HIGH_BOUND(t), stream);
      fprintf_filtered(stream, "]");
    }
    break;
  case TYPE_CODE_ENUM: {
    // An untagged enumeration has no tag to stand for it, so at show 0 its constants are listed;
    // below zero it shrinks to "(...)".
    if (show < 0) {
      if (TYPE_TAG_NAME(t) == nullptr)
        fprintf_filtered(stream, "(...)");
      else
        fputs_filtered(TYPE_TAG_NAME(t), stream);
    } else if (show > 0 || TYPE_TAG_NAME(t) == nullptr) {
      fprintf_filtered(stream, "(");
      print_enumerators(t, stream, " = ");
      fprintf_filtered(stream, ")");
    } else
      // A tagged enumeration at show 0: its tag.
      fputs_filtered(TYPE_TAG_NAME(t), stream);
    break;
  }
  case TYPE_CODE_VOID:
    break;
  case TYPE_CODE_UNDEF:
    m2_unknown(_("undef"), stream);
    break;
  case TYPE_CODE_ERROR:
    m2_unknown(_("error"), stream);
    break;
  default:
    if (TYPE_NAME(t) != nullptr)
      fputs_filtered(TYPE_NAME(t), stream);
    break;
  }
}

void m2_print_typedef(type *t, symbol *new_symbol, ui_file *stream) {
  t = check_typedef(t);
  fprintf_filtered(stream, "TYPE ");
  // OWN is the symbol's type before typedefs are resolved, while T is the resolved one. If OWN
  // already bears the symbol's linkage name there is no second name to define, and "<builtin>"
  // takes the left side.
  type *own = SYMBOL_TYPE(new_symbol);
  if (TYPE_NAME(own) == nullptr || strcmp(TYPE_NAME(own), SYMBOL_LINKAGE_NAME(new_symbol)) != 0)
    fprintf_filtered(stream, "%s = ", SYMBOL_PRINT_NAME(new_symbol));
  else
    fprintf_filtered(stream, "<builtin> = ");
  type_print(t, "", stream, 0);
  fprintf_filtered(stream, ";\n");
}
