// Ada types in Ada syntax: access, array (bounds) of, range, mod, delta,
// enumeration literal lists, records with their variant parts and type
// extensions, subprograms; names decoded, encodings read on the way.
#include <cstring>
#include <string>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

static void print_record_field_types(type *t, type *outer_type, ui_file *stream, int show,
                                     int level, int *count_p);

const char *decoded_type_name(type *t) {
  static std::string name_buffer;
  const char *name = ada_type_name(t);
  if (name == nullptr)
    return nullptr;
  name_buffer.assign(name, ada_name_prefix_len(name));
  size_t last = name_buffer.rfind("__");
  if (last == std::string::npos)
    return name_buffer.c_str();
  char next = last + 2 < name_buffer.size() ? name_buffer[last + 2] : '\0';
  if (!(next >= 'a' && next <= 'z'))
    return nullptr;
  std::string out;
  for (size_t i = 0; i < name_buffer.size(); i++) {
    if (name_buffer[i] == '_' && i + 1 < name_buffer.size() && name_buffer[i + 1] == '_') {
      out += '.';
      i++;
    } else
      out += name_buffer[i];
  }
  name_buffer = out;
  return name_buffer.c_str();
}

static void print_name_prefix(const char *name, ui_file *stream) {
  fprintf_filtered(stream, "%.*s", ada_name_prefix_len(name), name);
}

static void print_range(type *t, ui_file *stream) {
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_RANGE:
  case TYPE_CODE_ENUM: {
    type *target = TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : t;
    ada_print_scalar(target, ada_discrete_type_low_bound(t), stream);
    fprintf_filtered(stream, " .. ");
    ada_print_scalar(target, ada_discrete_type_high_bound(t), stream);
    break;
  }
  default:
    print_name_prefix(TYPE_NAME(t), stream);
    break;
  }
}

static void print_range_bound(type *t, const char *bounds, int *n, ui_file *stream) {
  LONGEST b;
  if (ada_scan_number(bounds, *n, &b, n)) {
    // A negative number read as such keeps its sign in a plain integer.
    if (TYPE_CODE(t) == TYPE_CODE_INT && b < 0 && bounds[*n - 1] == 'm')
      fprintf_filtered(stream, "%s", plongest(b));
    else
      ada_print_scalar(t, b, stream);
    if (bounds[*n] == '_' && bounds[*n + 1] == '_')
      *n += 2;
  } else {
    const char *bound = bounds + *n;
    const char *pend = strstr(bound, "__");
    int bound_len = pend == nullptr ? static_cast<int>(strlen(bound)) : static_cast<int>(pend - bound);
    fprintf_filtered(stream, "%.*s", bound_len, bound);
    *n += bound_len + (pend == nullptr ? 0 : 2);
  }
}

static void print_dynamic_range_bound(type *t, const char *name, int name_len,
                                      const char *suffix, ui_file *stream) {
  std::string var(name, name_len);
  var += suffix;
  int ok;
  LONGEST b = get_int_var_value(var.c_str(), &ok);
  if (ok)
    ada_print_scalar(t, b, stream);
  else
    fprintf_filtered(stream, "?");
}

static void print_range_type(type *raw_type, ui_file *stream) {
  kvt_assert(raw_type != nullptr);
  const char *name = TYPE_NAME(raw_type);
  kvt_assert(name != nullptr);
  type *base = TYPE_CODE(raw_type) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(raw_type) != nullptr
                   ? TYPE_TARGET_TYPE(raw_type)
                   : raw_type;
  const char *subtype_info = strstr(name, "___XD");
  if (subtype_info == nullptr) {
    print_range(raw_type, stream);
    return;
  }
  int prefix_len = static_cast<int>(subtype_info - name);
  subtype_info += 5;
  const char *bounds_str = strchr(subtype_info, '_');
  int n = 1;
  if (*subtype_info == 'L' && bounds_str != nullptr) {
    print_range_bound(base, bounds_str, &n, stream);
    subtype_info += 1;
  } else
    print_dynamic_range_bound(base, name, prefix_len, "___L", stream);
  fprintf_filtered(stream, " .. ");
  if (*subtype_info == 'U' && bounds_str != nullptr)
    print_range_bound(base, bounds_str, &n, stream);
  else
    print_dynamic_range_bound(base, name, prefix_len, "___U", stream);
}

static void print_enum_type(type *t, ui_file *stream) {
  fprintf_filtered(stream, "(");
  wrap_here(" ");
  print_enumerators(t, stream, " => ", ada_enum_name);
  fprintf_filtered(stream, ")");
}

static void print_fixed_point_type(type *t, ui_file *stream) {
  DOUBLEST delta = ada_delta(t);
  DOUBLEST small = ada_fixed_to_float(t, 1);
  if (delta < 0.0)
    fprintf_filtered(stream, "delta ??");
  else {
    fprintf_filtered(stream, "delta %g", static_cast<double>(delta));
    if (delta != small)
      fprintf_filtered(stream, " <'small = %g>", static_cast<double>(small));
  }
}

static void print_array_type(type *t, ui_file *stream, int show, int level) {
  int bitsize = 0;
  if (ada_is_constrained_packed_array_type(t))
    t = ada_coerce_to_simple_array_type(t);
  fprintf_filtered(stream, "array (");
  if (t == nullptr) {
    fprintf_filtered(stream, "<undecipherable array type>");
    return;
  }
  int n_indices = -1;
  if (show < 0)
    fprintf_filtered(stream, "...");
  else if (ada_is_simple_array_type(t)) {
    type *arr_type = t;
    type *range_desc_type = ada_find_parallel_type(t, "___XA");
    ada_fixup_array_indexes_type(range_desc_type);
    if (range_desc_type == nullptr) {
      for (int k = 0; arr_type != nullptr && TYPE_CODE(arr_type) == TYPE_CODE_ARRAY; k++) {
        if (k > 0)
          fprintf_filtered(stream, ", ");
        print_range(TYPE_INDEX_TYPE(arr_type), stream);
        if (TYPE_FIELD_BITSIZE(arr_type, 0) > 0)
          bitsize = TYPE_FIELD_BITSIZE(arr_type, 0);
        arr_type = TYPE_TARGET_TYPE(arr_type);
      }
    } else {
      n_indices = TYPE_NFIELDS(range_desc_type);
      for (int k = 0; k < n_indices && arr_type != nullptr; k++) {
        if (k > 0)
          fprintf_filtered(stream, ", ");
        print_range_type(TYPE_FIELD_TYPE(range_desc_type, k), stream);
        if (TYPE_FIELD_BITSIZE(arr_type, 0) > 0)
          bitsize = TYPE_FIELD_BITSIZE(arr_type, 0);
        arr_type = TYPE_TARGET_TYPE(arr_type);
      }
    }
  } else {
    for (int i = ada_array_arity(t); i > 0; i--)
      fprintf_filtered(stream, "<>%s", i == 1 ? "" : ", ");
  }
  fprintf_filtered(stream, ") of ");
  wrap_here("");
  ada_print_type(ada_array_element_type(t, n_indices), "", stream, show == 0 ? 0 : show - 1,
                 level + 1);
  if (bitsize > 0)
    fprintf_filtered(stream, " <packed: %d-bit elements>", bitsize);
}

// The choices of branch FIELD_NUM of a variant part, " =>" after them;
// false (nothing sure printed) when the name does not read.
static int print_choices(type *t, int field_num, ui_file *stream, type *val_type) {
  const char *name = TYPE_FIELD_NAME(t, field_num);
  int p = 0;
  int have_output = 0;
  auto scalar = [&](LONGEST v) {
    if (val_type != nullptr)
      ada_print_scalar(val_type, v, stream);
    else
      fprintf_filtered(stream, "%s", plongest(v));
  };
  if (name == nullptr)
    goto Huh;
  if (name[p] == 'V') {
    if (!ada_scan_number(name, 1, nullptr, &p))
      goto Huh;
  }
  for (;;) {
    switch (name[p]) {
    case '\0':
    case '_':
      fprintf_filtered(stream, " =>");
      return 1;
    case 'S':
    case 'R':
    case 'O':
      if (have_output)
        fprintf_filtered(stream, " | ");
      have_output = 1;
      break;
    default:
      goto Huh;
    }
    switch (name[p]) {
    case 'S': {
      LONGEST w;
      if (!ada_scan_number(name, p + 1, &w, &p))
        goto Huh;
      scalar(w);
      break;
    }
    case 'R': {
      LONGEST l, u;
      if (!ada_scan_number(name, p + 1, &l, &p) || name[p] != 'T' ||
          !ada_scan_number(name, p + 1, &u, &p))
        goto Huh;
      scalar(l);
      fprintf_filtered(stream, " .. ");
      scalar(u);
      break;
    }
    case 'O':
      fprintf_filtered(stream, "others");
      p += 1;
      break;
    }
  }
Huh:
  fprintf_filtered(stream, "?? =>");
  return 0;
}

static void print_variant_clauses(type *t, int field_num, type *outer_type, ui_file *stream,
                                  int show, int level) {
  type *var_type = TYPE_FIELD_TYPE(t, field_num);
  type *discr_type = ada_variant_discrim_type(var_type, outer_type);
  if (TYPE_CODE(var_type) == TYPE_CODE_PTR) {
    var_type = TYPE_TARGET_TYPE(var_type);
    if (var_type == nullptr || TYPE_CODE(var_type) != TYPE_CODE_UNION)
      return;
  }
  type *xvu = ada_find_parallel_type(var_type, "___XVU");
  if (xvu != nullptr)
    var_type = xvu;
  for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
    fprintf_filtered(stream, "\n%*swhen ", level + 4, "");
    if (print_choices(var_type, i, stream, discr_type)) {
      int count = 0;
      print_record_field_types(TYPE_FIELD_TYPE(var_type, i), outer_type, stream, show, level + 4,
                               &count);
      if (count <= 0)
        fprintf_filtered(stream, " null;");
    } else {
      fprintf_filtered(stream, "\n%*s", level + 8, "");
      ada_print_type(TYPE_FIELD_TYPE(var_type, i), TYPE_FIELD_NAME(var_type, i), stream, show,
                     level + 8);
      fprintf_filtered(stream, ";");
    }
  }
}

static void print_variant_part(type *t, int field_num, type *outer_type, ui_file *stream,
                               int show, int level) {
  fprintf_filtered(stream, "\n%*scase %s is", level + 4, "",
                   ada_variant_discrim_name(TYPE_FIELD_TYPE(t, field_num)));
  print_variant_clauses(t, field_num, outer_type, stream, show, level + 4);
  fprintf_filtered(stream, "\n%*send case;", level + 4, "");
}

// Wrappers nest as the type does; a record that wraps itself stops here.
static int field_print_depth = 0;

static void print_selected_record_field_types(type *t, type *outer_type, int fld0, int fld1,
                                              ui_file *stream, int show, int level, int *count_p) {
  if (fld0 > fld1) {
    if (*count_p == 0 && TYPE_STUB(t))
      *count_p = -1;
    return;
  }
  if (field_print_depth > 32)
    return;
  field_print_depth++;
  struct guard {
    ~guard() { field_print_depth--; }
  } g;
  for (int i = fld0; i <= fld1; i++) {
    QUIT;
    if (ada_is_parent_field(t, i) || ada_is_ignored_field(t, i))
      ;
    else if (ada_is_wrapper_field(t, i)) {
      type *wt = TYPE_FIELD_TYPE(t, i);
      int before = *count_p > 0 ? *count_p : 0;
      int sub = 0;
      print_record_field_types(wt, t, stream, show, level, &sub);
      *count_p = before + (sub > 0 ? sub : 0);
    } else if (ada_is_variant_part(t, i)) {
      print_variant_part(t, i, outer_type, stream, show, level);
      *count_p = 1;
    } else {
      if (*count_p < 0)
        *count_p = 0;
      *count_p += 1;
      fprintf_filtered(stream, "\n%*s", level + 4, "");
      ada_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 4);
      fprintf_filtered(stream, ";");
    }
  }
}

static void print_record_field_types(type *t, type *outer_type, ui_file *stream, int show,
                                     int level, int *count_p) {
  t = ada_check_typedef(t);
  print_selected_record_field_types(t, outer_type, 0, TYPE_NFIELDS(t) - 1, stream, show, level,
                                    count_p);
}

static void print_record_type(type *type0, ui_file *stream, int show, int level) {
  type *t = ada_find_parallel_type(type0, "___XVE");
  if (t == nullptr)
    t = type0;
  t = ada_check_typedef(t);
  type *parent_type = ada_parent_type(t);
  if (ada_type_name(parent_type) != nullptr) {
    const char *parent_name = decoded_type_name(parent_type);
    // A parent whose name does not decode shows its source part.
    if (parent_name == nullptr)
      fprintf_filtered(stream, "new %.*s with record",
                       ada_name_prefix_len(ada_type_name(parent_type)), ada_type_name(parent_type));
    else
      fprintf_filtered(stream, "new %s with record", parent_name);
  } else if (parent_type == nullptr && ada_is_tagged_type(t, 0))
    fprintf_filtered(stream, "tagged record");
  else
    fprintf_filtered(stream, "record");
  if (show < 0) {
    fprintf_filtered(stream, " ... end record");
    return;
  }
  int flds = 0;
  if (parent_type != nullptr && ada_type_name(parent_type) == nullptr)
    print_record_field_types(parent_type, parent_type, stream, show, level, &flds);
  int own = 0;
  print_record_field_types(t, t, stream, show, level, &own);
  if (own < 0 && flds == 0)
    flds = -1;
  else if (own > 0)
    flds += own;
  if (flds > 0)
    fprintf_filtered(stream, "\n%*send record", level, "");
  else if (flds < 0)
    fprintf_filtered(stream, " <incomplete type> end record");
  else
    fprintf_filtered(stream, " null; end record");
}

static void print_unchecked_union_type(type *t, ui_file *stream, int show, int level) {
  if (show < 0)
    fprintf_filtered(stream, "record (?) is ... end record");
  else if (TYPE_NFIELDS(t) == 0)
    fprintf_filtered(stream, "record (?) is null; end record");
  else {
    fprintf_filtered(stream, "record (?) is\n%*scase ? is", level + 4, "");
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      fprintf_filtered(stream, "\n%*swhen ? =>\n%*s", level + 8, "", level + 12, "");
      ada_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 12);
      fprintf_filtered(stream, ";");
    }
    fprintf_filtered(stream, "\n%*send case;\n%*send record", level + 4, "", level, "");
  }
}

static void print_func_type(type *t, ui_file *stream, const char *name) {
  int len = TYPE_NFIELDS(t);
  type *ret = TYPE_TARGET_TYPE(t);
  if (ret == nullptr || TYPE_CODE(ret) == TYPE_CODE_VOID)
    fprintf_filtered(stream, "procedure");
  else
    fprintf_filtered(stream, "function");
  if (name != nullptr && name[0] != '\0')
    fprintf_filtered(stream, " %s", name);
  if (len > 0) {
    fprintf_filtered(stream, " (");
    for (int i = 0; i < len; i++) {
      if (i > 0) {
        fputs_filtered("; ", stream);
        wrap_here("    ");
      }
      fprintf_filtered(stream, "a%d: ", i + 1);
      ada_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
    }
    fprintf_filtered(stream, ")");
  }
  if (ret != nullptr && TYPE_CODE(ret) != TYPE_CODE_VOID) {
    fprintf_filtered(stream, " return ");
    ada_print_type(ret, "", stream, 0, 0);
  }
}

// Access chains and aligners continue the printing with a new type; the
// bound keeps a type that designates itself from printing for ever.
static constexpr int max_type_chain = 64;
static int type_print_depth = 0;

void ada_print_type(type *type0, const char *varstring, ui_file *stream, int show, int level) {
  if (type_print_depth > 32) {
    fprintf_filtered(stream, "...");
    return;
  }
  type_print_depth++;
  struct guard {
    ~guard() { type_print_depth--; }
  } g;
  for (int chain = 0; chain < max_type_chain; chain++) {
    type *t = ada_check_typedef(ada_get_base_type(type0));
    const char *type_name = decoded_type_name(type0);
    int is_var_decl = varstring != nullptr && varstring[0] != '\0';
    if (t == nullptr) {
      if (is_var_decl)
        fprintf_filtered(stream, "%.*s: ", ada_name_prefix_len(varstring), varstring);
      fprintf_filtered(stream, "<null type?>");
      return;
    }
    if (show > 0)
      t = ada_check_typedef(t);
    if (is_var_decl && TYPE_CODE(t) != TYPE_CODE_FUNC)
      fprintf_filtered(stream, "%.*s: ", ada_name_prefix_len(varstring), varstring);
    if (type_name != nullptr && show <= 0) {
      fprintf_filtered(stream, "%.*s", ada_name_prefix_len(type_name), type_name);
      return;
    }
    if (ada_is_aligner_type(t)) {
      type0 = ada_aligned_type(t);
      varstring = "";
      continue;
    }
    if (ada_is_constrained_packed_array_type(t)) {
      if (TYPE_CODE(t) == TYPE_CODE_PTR) {
        fprintf_filtered(stream, "access ");
        print_array_type(TYPE_TARGET_TYPE(t), stream, show, level);
      } else
        print_array_type(t, stream, show, level);
      return;
    }
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
      fprintf_filtered(stream, "access ");
      type0 = TYPE_TARGET_TYPE(t);
      varstring = "";
      continue;
    case TYPE_CODE_REF:
      fprintf_filtered(stream, "<ref> ");
      type0 = TYPE_TARGET_TYPE(t);
      varstring = "";
      continue;
    case TYPE_CODE_ARRAY:
      print_array_type(t, stream, show, level);
      return;
    case TYPE_CODE_BOOL:
      fprintf_filtered(stream, "(false, true)");
      return;
    case TYPE_CODE_INT:
      if (ada_is_fixed_point_type(t))
        print_fixed_point_type(t, stream);
      else {
        const char *name = ada_type_name(t);
        if (!ada_is_range_type_name(name))
          fprintf_filtered(stream, _("<%d-byte integer>"), TYPE_LENGTH(t));
        else {
          fprintf_filtered(stream, "range ");
          print_range_type(t, stream);
        }
      }
      return;
    case TYPE_CODE_RANGE:
      if (ada_is_fixed_point_type(t))
        print_fixed_point_type(t, stream);
      else if (ada_is_modular_type(t))
        fprintf_filtered(stream, "mod %s", int_string(static_cast<LONGEST>(ada_modulus(t)), 10, 0, 0, 1));
      else {
        fprintf_filtered(stream, "range ");
        print_range(t, stream);
      }
      return;
    case TYPE_CODE_FLT:
      fprintf_filtered(stream, _("<%d-byte float>"), TYPE_LENGTH(t));
      return;
    case TYPE_CODE_ENUM:
      if (show < 0)
        fprintf_filtered(stream, "(...)");
      else
        print_enum_type(t, stream);
      return;
    case TYPE_CODE_STRUCT:
      if (ada_is_array_descriptor_type(t))
        print_array_type(t, stream, show, level);
      else if (ada_is_bogus_array_descriptor(t))
        fprintf_filtered(stream, "array (?) of ? (<mal-formed descriptor>)");
      else
        print_record_type(t, stream, show, level);
      return;
    case TYPE_CODE_UNION:
      print_unchecked_union_type(t, stream, show, level);
      return;
    case TYPE_CODE_FUNC:
      print_func_type(t, stream, varstring);
      return;
    default:
      fprintf_filtered(stream, "<");
      c_print_type(t, "", stream, show, level);
      fprintf_filtered(stream, ">");
      return;
    }
  }
  fprintf_filtered(stream, "...");
}

void ada_print_typedef(type *t, symbol *, ui_file *stream) {
  t = ada_check_typedef(t);
  ada_print_type(t, "", stream, 0, 0);
  fprintf_filtered(stream, "\n");
}
