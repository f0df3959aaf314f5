// Member lookup and overload resolution (the C++ part of value
// operations).
#include "kvt/cp/cp-valops.h"

#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/lang/expression.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/zuk-v3-abi.h"
#include "kvt/target/target.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/symtab.h"
#include "kvt/python/python.h"
#include "libmerrow/demangle.h"
#include "kvt/cp/cp-overload.h"
#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Zero until _initialize_valops registers the set/show command, which is given this variable's
// address, and then turns the setting on.
int overload_resolution = 0;

// ---- Data members ----

// Whether search_struct_field could find NAME in an object of type T,
// from the types alone: a virtual base that cannot hold it need not be
// found, and in an object not yet built (its virtual-table pointer still
// unset) finding it fails.
static bool type_may_hold(const char *name, type *t, int looking_for_baseclass) {
  // The answer must cover whatever search_struct_field accepts: fields, members of anonymous
  // aggregates, and base names when a base is wanted. If it said false for a name that function
  // can find, a virtual base holding the name would be skipped without a message. Change the two
  // together.
  t = check_typedef(t);
  int nbases = TYPE_N_BASECLASSES(t);
  if (!looking_for_baseclass)
    for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
      const char *field_name = TYPE_FIELD_NAME(t, i);
      if (field_name == nullptr)
        continue;
      if (strcmp_iw(field_name, name) == 0)
        return true;
      type *field_type = TYPE_FIELD_TYPE(t, i);
      if ((field_name[0] == '\0' ||
           (TYPE_CODE(t) == TYPE_CODE_UNION && strcmp_iw(field_name, "else") == 0)) &&
          (TYPE_CODE(field_type) == TYPE_CODE_UNION || TYPE_CODE(field_type) == TYPE_CODE_STRUCT) &&
          type_may_hold(name, field_type, looking_for_baseclass))
        return true;
    }
  for (int i = 0; i < nbases; i++) {
    if (looking_for_baseclass && TYPE_BASECLASS_NAME(t, i) != nullptr &&
        strcmp_iw(name, TYPE_BASECLASS_NAME(t, i)) == 0)
      return true;
    // Virtual and ordinary bases are treated alike here, since only types are walked and no bytes
    // of an object are needed to place a base.
    if (type_may_hold(name, TYPE_BASECLASS(t, i), looking_for_baseclass))
      return true;
  }
  return false;
}

// Finds a data member NAME, or a base class of that name when LOOKING_FOR_BASECLASS is set, in the
// part of ARG1 that has type T and starts OFFSET bytes into it. Null means that the name is not
// there, and the caller may look elsewhere. A member that exists but cannot be produced raises an
// error instead. A class's own fields are tried before its bases, so a derived member hides an
// inherited one.
value *search_struct_field(const char *name, value *arg1, int offset, type *t,
                           int looking_for_baseclass) {
  t = check_typedef(t);
  int nbases = TYPE_N_BASECLASSES(t);

  // The first TYPE_N_BASECLASSES fields are the base subobjects, so the loop over members stops at
  // index nbases. With two bases and five fields it visits 4, 3 and 2.
  if (!looking_for_baseclass)
    for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
      const char *field_name = TYPE_FIELD_NAME(t, i);
      if (field_name != nullptr && strcmp_iw(field_name, name) == 0) {
        value *v;
        if (field_is_static(&TYPE_FIELD(t, i))) {
          v = value_static_field(t, i);
          if (v == nullptr)
            error(_("field %s is nonexistent or has been optimized out"), name);
        } else {
          v = value_primitive_field(arg1, offset, i, t);
          if (v == nullptr)
            error(_("there is no field named %s"), name);
        }
        return v;
      }
      // Members of anonymous structures and unions (and the "else" of a
      // union) are members of the enclosing class.
      if (field_name != nullptr &&
          (field_name[0] == '\0' ||
           (TYPE_CODE(t) == TYPE_CODE_UNION && strcmp_iw(field_name, "else") == 0))) {
        type *field_type = TYPE_FIELD_TYPE(t, i);
        if (TYPE_CODE(field_type) == TYPE_CODE_UNION ||
            TYPE_CODE(field_type) == TYPE_CODE_STRUCT) {
          // Offsets inside an anonymous union are relative to the
          // enclosing structure.
          int new_offset = offset;
          // The bit position of an anonymous union's first member tells which convention its
          // offsets follow. Take a union at bit 64: if its first member is at bit 0, the members
          // count from the union and 8 bytes are added; if its first member is at bit 64, they
          // already count from the enclosing structure, and adding 8 again would read 8 bytes too
          // far.
          if (TYPE_CODE(field_type) == TYPE_CODE_STRUCT ||
              (TYPE_NFIELDS(field_type) > 0 && TYPE_FIELD_BITPOS(field_type, 0) == 0))
            new_offset += TYPE_FIELD_BITPOS(t, i) / 8;
          if (value *v = search_struct_field(name, arg1, new_offset, field_type,
                                             looking_for_baseclass))
            return v;
        }
      }
    }

  for (int i = 0; i < nbases; i++) {
    value *v = nullptr;
    type *basetype = check_typedef(TYPE_BASECLASS(t, i));
    bool found_baseclass = looking_for_baseclass && TYPE_BASECLASS_NAME(t, i) != nullptr &&
                           strcmp_iw(name, TYPE_BASECLASS_NAME(t, i)) == 0;
    // A virtual base has no fixed place in T, so its offset has to be worked out from the object's
    // own contents. That is why this branch reads the object while the ordinary ones below use the
    // recorded bit position.
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      if (!found_baseclass && !type_may_hold(name, basetype, looking_for_baseclass))
        continue;
      int boffset =
          value_baseclass_offset(t, i, arg1, value_contents(arg1) + offset,
                                 value_address(arg1) + value_embedded_offset(arg1) + offset);
      // Minus one is the failure answer of value_baseclass_offset, so it must be tested before the
      // offsets below are added and hide it.
      if (boffset == -1)
        error(_("virtual baseclass botch"));
      // The offset so far counts from the subobject of type T. Adding the embedded offset and
      // OFFSET makes it count from the start of ARG1's enclosing object, which is what both the
      // bounds test and the address computation below expect.
      boffset += value_embedded_offset(arg1) + offset;
      value *v2;
      // Both ends are checked. A base of 8 bytes at offset 16 in an enclosing object of 20 bytes
      // ends at 24, so it is read from target memory rather than taken from the 20 bytes at hand.
      if (boffset < 0 || static_cast<LONGEST>(boffset) + TYPE_LENGTH(basetype) >
                             static_cast<LONGEST>(TYPE_LENGTH(value_enclosing_type(arg1)))) {
        // The virtual base lies outside the object read so far, wholly or
        // in part.
        v2 = allocate_value(basetype);
        CORE_ADDR base_addr = value_address(arg1) + boffset;
        if (target_read_memory(base_addr, value_contents_raw(v2), TYPE_LENGTH(basetype)) != 0)
          error(_("virtual baseclass botch"));
        VALUE_LVAL(v2) = lval_memory;
        set_value_address(v2, base_addr);
      } else {
        // The bytes are already present, so a copy is relabelled as the base, and its embedded
        // offset says where the base starts. Working on a copy leaves ARG1 with its own type and
        // offset for the bases still to be tried.
        v2 = value_copy(arg1);
        deprecated_set_value_type(v2, basetype);
        set_value_embedded_offset(v2, boffset);
      }
      if (found_baseclass)
        return v2;
      // OFFSET restarts at 0 because V2 itself already denotes the base, through its address or
      // its embedded offset. Passing the old OFFSET would count it twice.
      v = search_struct_field(name, v2, 0, TYPE_BASECLASS(t, i), looking_for_baseclass);
    } else if (found_baseclass)
      v = value_primitive_field(arg1, offset, i, t);
    else
      v = search_struct_field(name, arg1, offset + TYPE_BASECLASS_BITPOS(t, i) / 8, basetype,
                              looking_for_baseclass);
    // Bases are tried in declaration order and the first that yields a value ends the search; the
    // same name in a later base is not looked at.
    if (v != nullptr)
      return v;
  }
  return nullptr;
}

// ---- Methods ----

static fn_field *find_method_list(value **argp, const char *method, int offset, type *t,
                                  int *num_fns, type **basetype, int *boffset) {
  // Looks for the overloads of METHOD in T and then in its bases. On a match NUM_FNS, BASETYPE and
  // BOFFSET describe the class that declares them, and the three belong together with the returned
  // list. Without a match the result is null and *NUM_FNS is 0, while the other two are left as
  // they were.
  t = check_typedef(t);
  *num_fns = 0;
  // The first class with a list of this name ends the search, so overloads of the same name in its
  // bases are not added to the candidates. This is the hiding rule of C++.
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    const char *fn_field_name = TYPE_FN_FIELDLIST_NAME(t, i);
    if (fn_field_name != nullptr && strcmp_iw(fn_field_name, method) == 0) {
      *num_fns = TYPE_FN_FIELDLIST_LENGTH(t, i);
      *basetype = t;
      *boffset = offset;
      // Only the overloads of the name asked for are completed.
      check_stub_method_group(t, i);
      return TYPE_FN_FIELDLIST1(t, i);
    }
  }
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset;
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      base_offset = value_offset(*argp) + offset;
      base_offset = value_baseclass_offset(t, i, *argp, value_contents(*argp) + base_offset,
                                           value_address(*argp) + base_offset);
      if (base_offset == -1)
        error(_("virtual baseclass botch"));
    } else
      base_offset = TYPE_BASECLASS_BITPOS(t, i) / 8;
    // Offsets add up on the way down through ordinary bases: a base at byte 16 whose own base at
    // byte 8 declares the method gives a BOFFSET of 24.
    if (fn_field *f = find_method_list(argp, method, base_offset + offset,
                                       TYPE_BASECLASS(t, i), num_fns, basetype, boffset))
      return f;
  }
  return nullptr;
}

// Besides the method list this hands back the object: *ARGP is replaced by the structure that the
// pointers and references lead to. Callers must go on with the new *ARGP, because BOFFSET is
// measured in it and not in the pointer they passed. The unnamed parameter has no effect.
fn_field *value_find_oload_method_list(value **argp, const char *method, int, int *num_fns,
                                       type **basetype, int *boffset) {
  *argp = coerce_array(*argp);
  type *t = check_typedef(value_type(*argp));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    *argp = value_ind(*argp);
    // Functions are left as they are; anything else goes through coerce_array again after each
    // dereference, as the first value did.
    if (TYPE_CODE(value_type(*argp)) != TYPE_CODE_FUNC)
      *argp = coerce_array(*argp);
    t = check_typedef(value_type(*argp));
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Attempt to extract a component of a value that is not a struct or union"));
  return find_method_list(argp, method, 0, t, num_fns, basetype, boffset);
}

// The method name of the older manglings' operators ("__pl", "op$...",
// "type$...") in source form, in BUF, or NAME itself.
static const char *method_source_name(const char *name, char *buf, size_t size) {
  // The prefixes only pick out names worth trying. An ordinary name such as "open" also begins
  // with "op"; when both attempts reject it, it comes back unchanged. A result in BUF lasts only
  // as long as the caller's buffer.
  if (strncmp(name, "__", 2) == 0 || strncmp(name, "op", 2) == 0 ||
      strncmp(name, "type", 4) == 0) {
    if (cplus_demangle_opname(name, buf, size, DMGL_ANSI) ||
        cplus_demangle_opname(name, buf, size, 0))
      return buf;
  }
  return name;
}

// Whether ARGS (the object first) fit a method's parameters T1: 0 when
// they do, else one more than the first position that does not.
static int typecmp(int staticp, int varargs, int nargs, field *t1, value **t2) {
  // The argument array ends with a null entry, and the loop and the final test rely on that to
  // count the arguments. For a method taking (this, int), the arguments {obj, 5, null} give 0,
  // {obj, null} gives 2 because the second is missing, and {obj, 5, 6, null} gives 3 because one
  // is left over.
  if (t2 == nullptr)
    internal_error(__FILE__, __LINE__, _("typecmp: no argument list"));
  // A static method has no object among its parameters.
  if (staticp)
    t2++;
  int i;
  for (i = 0; i < nargs && TYPE_CODE(t1[i].type) != TYPE_CODE_VOID; i++) {
    if (t2[i] == nullptr)
      return i + 1;
    type *tt1 = check_typedef(t1[i].type);
    type *tt2 = check_typedef(value_type(t2[i]));
    if (TYPE_CODE(tt1) == TYPE_CODE_REF &&
        TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(tt1))) == TYPE_CODE(tt2)) {
      // The reference made here replaces the argument in the caller's array, so a method chosen
      // afterwards is called with the converted value.
      t2[i] = TYPE_CODE(tt2) == TYPE_CODE_ARRAY ? value_coerce_array(t2[i]) : value_ref(t2[i]);
      continue;
    }
    // Pointers and references are stripped at every level on both sides, and then only the type
    // codes are compared. An int * argument therefore fits an int ** parameter, and a pointer to
    // one structure fits a pointer to another.
    while (TYPE_CODE(tt1) == TYPE_CODE_PTR || TYPE_CODE(tt1) == TYPE_CODE_REF)
      tt1 = check_typedef(TYPE_TARGET_TYPE(tt1));
    while (TYPE_CODE(tt2) == TYPE_CODE_ARRAY || TYPE_CODE(tt2) == TYPE_CODE_PTR ||
           TYPE_CODE(tt2) == TYPE_CODE_REF)
      tt2 = check_typedef(TYPE_TARGET_TYPE(tt2));
    if (TYPE_CODE(tt1) == TYPE_CODE(tt2))
      continue;
    // A second chance for types whose targets differ: the codes before stripping need only agree,
    // so a pointer to an integer still fits a pointer to a structure.
    if (TYPE_CODE(t1[i].type) != TYPE_CODE(value_type(t2[i])))
      return i + 1;
  }
  // All declared parameters have been matched here. Variadic methods take whatever follows; others
  // fit only if the argument list ends at the same point.
  if (varargs || t2[i] == nullptr)
    return 0;
  return i + 1;
}

// What search_struct_method answers when NAME is a method but no overload
// fits.
static value *const method_no_fit = reinterpret_cast<value *>(-1);

// There are three kinds of answer: a value, null when neither T nor its bases have a method NAME,
// and method_no_fit when the name exists but no overload takes ARGS. The last is a marker and no
// real value, so callers must compare against it before they use the result.
static value *search_struct_method(const char *name, value **arg1p, value **args, int offset,
                                   int *static_memfuncp, type *t) {
  bool name_matched = false;
  t = check_typedef(t);
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    char dem_opname[64];
    const char *t_field_name =
        method_source_name(TYPE_FN_FIELDLIST_NAME(t, i), dem_opname, sizeof dem_opname);
    if (t_field_name == nullptr || strcmp_iw(t_field_name, name) != 0)
      continue;
    int j = TYPE_FN_FIELDLIST_LENGTH(t, i) - 1;
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    name_matched = true;
    check_stub_method_group(t, i);
    // J is the index of the last overload, so a positive J means two or more. Without arguments
    // there is nothing to choose by, and only a method with a single overload can be answered.
    if (j > 0 && args == nullptr)
      error(_("cannot resolve overloaded method `%s': no arguments supplied"), name);
    if (j == 0 && args == nullptr) {
      if (value *v = value_fn_field(arg1p, f, j, t, offset))
        return v;
      continue;
    }
    for (; j >= 0; j--) {
      // The overloads are tried from last to first and the first that fits is taken. No ranking
      // takes place here, unlike in find_overload_match.
      if (typecmp(TYPE_FN_FIELD_STATIC_P(f, j), TYPE_VARARGS(TYPE_FN_FIELD_TYPE(f, j)),
                  TYPE_NFIELDS(TYPE_FN_FIELD_TYPE(f, j)), TYPE_FN_FIELD_ARGS(f, j), args) != 0)
        continue;
      // Virtual methods go through value_virtual_fn_field with the object, and its answer is
      // returned even if null; for the others a null answer moves on to the next overload.
      if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
        return value_virtual_fn_field(arg1p, f, j, t, offset);
      if (TYPE_FN_FIELD_STATIC_P(f, j) && static_memfuncp != nullptr)
        *static_memfuncp = 1;
      if (value *v = value_fn_field(arg1p, f, j, t, offset))
        return v;
    }
  }

  // The bases are searched even when the name matched in T but nothing fitted, so an inherited
  // overload can still be chosen.
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset;
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      // Declared outside the branch because base_valaddr may point into it and has to stay valid
      // until value_baseclass_offset has run.
      std::vector<unsigned char> tmp;
      const unsigned char *base_valaddr;
      // Outside the object read so far (wholly or in part) the bytes of
      // the class at OFFSET come from the target.
      if (offset < 0 || static_cast<LONGEST>(offset) + TYPE_LENGTH(t) >
                            static_cast<LONGEST>(TYPE_LENGTH(value_type(*arg1p)))) {
        // The whole of T is fetched, as the offset of a virtual base is worked out from T's own
        // bytes. For example, a T of 24 bytes at offset 16 in a value of 32 bytes would end at 40,
        // so the bytes at hand do not suffice.
        tmp.resize(TYPE_LENGTH(t));
        if (target_read_memory(value_address(*arg1p) + offset, tmp.data(), TYPE_LENGTH(t)) != 0)
          error(_("virtual baseclass botch"));
        base_valaddr = tmp.data();
      } else
        base_valaddr = value_contents(*arg1p) + offset;
      base_offset =
          value_baseclass_offset(t, i, *arg1p, base_valaddr, value_address(*arg1p) + offset);
      if (base_offset == -1)
        error(_("virtual baseclass botch"));
    } else
      base_offset = TYPE_BASECLASS_BITPOS(t, i) / 8;
    value *v = search_struct_method(name, arg1p, args, base_offset + offset, static_memfuncp,
                                    TYPE_BASECLASS(t, i));
    // A base that knows the name but has no fitting overload is only remembered, and the remaining
    // bases still get their turn. The marker is returned once all of them have failed.
    if (v == method_no_fit)
      name_matched = true;
    else if (v != nullptr)
      return v;
  }
  return name_matched ? method_no_fit : nullptr;
}

// Gives the member NAME of *ARGP, following pointers and references and leaving the structure
// itself in *ARGP. ARGS decides the order: null asks for a plain member, so fields come before
// methods, while a list of arguments means a call, so methods come before fields. It raises an
// error when nothing is found. ERR is the word for the expected kind of type in the message.
value *value_struct_elt(value **argp, value **args, const char *name, int *static_memfuncp,
                        const char *err) {
  *argp = coerce_array(*argp);
  type *t = check_typedef(value_type(*argp));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    *argp = value_ind(*argp);
    if (TYPE_CODE(value_type(*argp)) != TYPE_CODE_FUNC)
      *argp = coerce_array(*argp);
    t = check_typedef(value_type(*argp));
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Attempt to extract a component of a value that is not a %s."), err);
  if (static_memfuncp != nullptr)
    *static_memfuncp = 0;

  if (args == nullptr) {
    if (value *v = search_struct_field(name, *argp, 0, t, 0))
      return v;
    value *v = search_struct_method(name, argp, args, 0, static_memfuncp, t);
    if (v == method_no_fit)
      error(_("Cannot take address of method %s."), name);
    if (v == nullptr) {
      if (TYPE_NFN_FIELDS(t))
        error(_("There is no member or method named %s."), name);
      error(_("There is no member named %s."), name);
    }
    return v;
  }

  value *v = search_struct_method(name, argp, args, 0, static_memfuncp, t);
  if (v == method_no_fit)
    error(_("One of the arguments you tried to pass to %s could not be converted to what the "
            "function wants."),
          name);
  if (v == nullptr) {
    // A member used as a function, such as a pointer to one.
    v = search_struct_field(name, *argp, 0, t, 0);
    // This failure has its own error code, err_not_found, so that a caller can tell a missing
    // member from other errors.
    if (v == nullptr)
      throw_error(err_not_found, _("Structure has no component named %s."), name);
    // A data member that is called takes no object, so it is reported in the same way as a static
    // method.
    if (static_memfuncp != nullptr)
      *static_memfuncp = 1;
  }
  return v;
}

// Whether method type T1 takes the parameters of function type T2,
// exactly; "this" (and with SKIP_ARTIFICIAL every artificial parameter)
// left out.
static int compare_parameters(type *t1, type *t2, int skip_artificial) {
  // START is the first parameter of T1 that takes part. For a method (this, int) against a
  // function (int), START is 1, both sides count one parameter, and T1's parameter 1 is compared
  // with T2's parameter 0. For a method (this, int, int) whose first int is artificial,
  // SKIP_ARTIFICIAL makes START 2.
  int start = 0;
  if (TYPE_NFIELDS(t1) > 0 && TYPE_FIELD_ARTIFICIAL(t1, 0))
    ++start;
  if (skip_artificial)
    while (start < TYPE_NFIELDS(t1) && TYPE_FIELD_ARTIFICIAL(t1, start))
      ++start;
  // A method without parameters matches (void).
  if (TYPE_NFIELDS(t1) - start == 0 && TYPE_NFIELDS(t2) == 1 &&
      TYPE_CODE(TYPE_FIELD_TYPE(t2, 0)) == TYPE_CODE_VOID)
    return 1;
  if (TYPE_NFIELDS(t1) - start != TYPE_NFIELDS(t2))
    return 0;
  // Only the best rank counts as equal, so a method taking long does not match a function type
  // taking int, although the conversion would be allowed in a call.
  for (int i = 0; i < TYPE_NFIELDS(t2); ++i)
    if (compare_ranks(rank_one_type(TYPE_FIELD_TYPE(t1, start + i), TYPE_FIELD_TYPE(t2, i)),
                      EXACT_MATCH_BADNESS) != 0)
      return 0;
  return 1;
}

// Looks NAME up as if CURTYPE were a namespace, which serves real namespaces as well as types
// nested in classes. Null means that the type has no tag name or that there is no such symbol;
// whether that is an error is left to the caller.
static value *value_maybe_namespace_elt(type *curtype, const char *name, int want_address,
                                        int noside) {
  const char *namespace_name = TYPE_TAG_NAME(curtype);
  if (namespace_name == nullptr)
    return nullptr;
  block *selected = cp_selected_block();
  symbol *sym = cp_lookup_symbol_namespace(namespace_name, name, selected, VAR_DOMAIN);
  if (sym == nullptr) {
    // The second attempt searches for the joined name, such as "A::x" for x in A, as a static
    // symbol, without starting from the selected block.
    std::string qualified = std::string(namespace_name) + "::" + name;
    sym = lookup_static_symbol_aux(qualified.c_str(), VAR_DOMAIN);
  }
  if (sym == nullptr)
    return nullptr;
  value *result;
  // When only the type is wanted, a symbol that names a type yields a blank value of that type.
  // Other symbols are evaluated in the selected block.
  if (noside == EVAL_AVOID_SIDE_EFFECTS && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
    result = allocate_value(SYMBOL_TYPE(sym));
  else
    result = value_of_variable(sym, selected);
  if (result != nullptr && want_address)
    result = value_addr(result);
  return result;
}

// The index of the last method list of class T named NAME in the source
// (operators by their demangled names), or -1.
static int method_list_named(type *t, const char *name) {
  // Unlike the object searches above, this compares with strcmp, so white space in an operator's
  // name has to agree exactly.
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; --i) {
    char dem_opname[64];
    const char *t_field_name =
        method_source_name(TYPE_FN_FIELDLIST_NAME(t, i), dem_opname, sizeof dem_opname);
    if (t_field_name != nullptr && strcmp(t_field_name, name) == 0)
      return i;
  }
  return -1;
}

// Resolves a qualified name such as CURTYPE::NAME without an object. DOMAIN is the class to which
// a resulting pointer to member belongs, and OFFSET is the byte position of CURTYPE within it; the
// two change together as bases are searched. INTYPE, if not null, is the function type that
// selects an overload. The order is data members, methods, bases and then nested names.
static value *value_struct_elt_for_reference(type *domain, int offset, type *curtype,
                                             const char *name, type *intype, int want_address,
                                             int noside) {
  type *t = curtype;
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Internal error: non-aggregate type to value_struct_elt_for_reference"));

  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr || strcmp(t_field_name, name) != 0)
      continue;
    if (field_is_static(&TYPE_FIELD(t, i))) {
      value *v = value_static_field(t, i);
      if (v == nullptr)
        error(_("static field %s has been optimized out"), name);
      return want_address ? value_addr(v) : v;
    }
    if (TYPE_FIELD_PACKED(t, i))
      error(_("pointers to bitfield members not allowed"));
    // A pointer to a data member is stored as a byte offset in DOMAIN. For a field at bit 32 of a
    // base that starts at byte 8, the value is 8 + 4 = 12. Bit-fields have been refused above,
    // since a byte offset cannot express them.
    if (want_address)
      return value_from_longest(lookup_memberptr_type(TYPE_FIELD_TYPE(t, i), domain),
                                offset + static_cast<LONGEST>(TYPE_FIELD_BITPOS(t, i) >> 3));
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return allocate_value(TYPE_FIELD_TYPE(t, i));
    error(_("Cannot reference non-static field \"%s\""), name);
  }

  // The expected type may be a pointer to a function; comparing parameters needs the function type
  // itself.
  while (intype != nullptr && TYPE_CODE(intype) == TYPE_CODE_PTR)
    intype = TYPE_TARGET_TYPE(intype);

  if (int i = method_list_named(t, name); i >= 0) {
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    check_stub_method_group(t, i);
    int j;
    // Each overload is compared twice, first with only the leading "this" dropped and then with
    // all leading artificial parameters dropped, so the expected type may be written with or
    // without the hidden ones.
    if (intype != nullptr) {
      for (j = 0; j < len; ++j)
        if (compare_parameters(TYPE_FN_FIELD_TYPE(f, j), intype, 0) ||
            compare_parameters(TYPE_FN_FIELD_TYPE(f, j), intype, 1))
          break;
      if (j == len)
        error(_("no member function matches that type instantiation"));
    } else {
      // Without an expected type the name must stand for exactly one method that is not
      // artificial. J stays -1 until that one is found, and a second one is an error.
      j = -1;
      for (int ii = 0; ii < len; ++ii) {
        if (TYPE_FN_FIELD_ARTIFICIAL(f, ii))
          continue;
        if (j >= 0)
          error(_("non-unique member `%s' requires type instantiation"), name);
        j = ii;
      }
      // Only artificial overloads (or none): nothing to choose.
      if (j < 0)
        error(_("no member function matches that type instantiation"));
    }

    // A static method has no object, so its address is that of a plain function and no pointer to
    // member is built.
    if (TYPE_FN_FIELD_STATIC_P(f, j)) {
      symbol *s = fn_field_symbol(f, j);
      if (s == nullptr)
        return nullptr;
      value *v = value_of_variable(s, nullptr);
      return want_address ? value_addr(v) : v;
    }
    if (TYPE_FN_FIELD_VIRTUAL_P(f, j)) {
      if (want_address) {
        value *result = allocate_value(lookup_methodptr_type(TYPE_FN_FIELD_TYPE(f, j)));
        // The byte offset of the slot, as the version-3 ABI reads it.
        int slot_size = TYPE_LENGTH(vtable_ptrdiff_type(get_type_arch(domain)));
        // The last argument, 1, marks the number as a vtable offset and not a code address. With a
        // slot index of 3 and slots of 8 bytes, 24 is stored. The call for methods that are not
        // virtual passes 0 together with the function's address.
        cplus_make_method_ptr(value_type(result), value_contents_writeable(result),
                              static_cast<CORE_ADDR>(TYPE_FN_FIELD_VOFFSET(f, j)) * slot_size, 1);
        return result;
      }
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return allocate_value(TYPE_FN_FIELD_TYPE(f, j));
      error(_("Cannot reference virtual member function \"%s\""), name);
    }
    symbol *s = fn_field_symbol(f, j);
    if (s == nullptr)
      return nullptr;
    value *v = value_of_variable(s, nullptr);
    if (!want_address)
      return v;
    value *result = allocate_value(lookup_methodptr_type(TYPE_FN_FIELD_TYPE(f, j)));
    cplus_make_method_ptr(value_type(result), value_contents_writeable(result),
                          value_address(v), 0);
    return result;
  }

  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    // A virtual base has no fixed offset in the classes deriving from it:
    // its members are pointers to members of the virtual base itself, and
    // applying one to an object converts the object to that base first.
    bool via_virtual = BASETYPE_VIA_VIRTUAL(t, i);
    type *base = TYPE_BASECLASS(t, i);
    // Both halves of the pair depend on the kind of base. An ordinary base at byte 8 keeps DOMAIN
    // and moves OFFSET by 8, whereas a virtual one becomes the new DOMAIN with OFFSET 0. Each
    // recursive call also tries the names nested in that base before the next base is searched.
    if (value *v = value_struct_elt_for_reference(
            via_virtual ? base : domain,
            via_virtual ? 0 : offset + TYPE_BASECLASS_BITPOS(t, i) / 8, base, name, intype,
            want_address, noside))
      return v;
  }
  // Types nested in classes are found as if the class were a namespace.
  return value_maybe_namespace_elt(curtype, name, want_address, noside);
}

// Gives the function that a qualified name selects for a virtual method, taken from its symbol and
// not through a vtable. Null means that this does not apply: CURTYPE is no class, the name is
// missing or has several overloads, or the method is not virtual. The caller must then resolve the
// name in another way.
value *value_qualified_virtual_method(type *curtype, const char *name) {
  type *t = check_typedef(curtype);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    return nullptr;
  if (int i = method_list_named(t, name); i >= 0) {
    check_stub_method_group(t, i);
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    int j = -1;
    for (int ii = 0; ii < TYPE_FN_FIELDLIST_LENGTH(t, i); ++ii) {
      if (TYPE_FN_FIELD_ARTIFICIAL(f, ii))
        continue;
      if (j >= 0)
        return nullptr;
      j = ii;
    }
    // A list found in this class settles the matter. If its method is not virtual the answer is
    // null, and the bases, which this class hides, are not consulted.
    if (j < 0 || !TYPE_FN_FIELD_VIRTUAL_P(f, j))
      return nullptr;
    symbol *s = fn_field_symbol(f, j);
    if (s == nullptr)
      error(_("Cannot evaluate function -- may be inlined"));
    return value_of_variable(s, nullptr);
  }
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
    if (value *v = value_qualified_virtual_method(TYPE_BASECLASS(t, i), name))
      return v;
  return nullptr;
}

value *value_aggregate_elt(type *curtype, const char *name, type *expect_type, int want_address,
                           int noside) {
  switch (TYPE_CODE(curtype)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    // A null result is passed on for classes, whereas the namespace case below turns it into an
    // error, so callers have to be ready for null.
    return value_struct_elt_for_reference(curtype, 0, curtype, name, expect_type, want_address,
                                          noside);
  case TYPE_CODE_NAMESPACE: {
    value *retval = value_maybe_namespace_elt(curtype, name, want_address, noside);
    if (retval == nullptr)
      error(_("No symbol \"%s\" in namespace \"%s\"."), name, TYPE_TAG_NAME(curtype));
    return retval;
  }
  default:
    internal_error(__FILE__, __LINE__, _("non-aggregate type in value_aggregate_elt"));
  }
}

// Widens ARGP to the complete object of its run-time type while it keeps its own type. A caller
// that already knows the run-time type passes RTYPE with its three companions; otherwise they are
// looked up here. If the object cannot be widened, ARGP itself comes back.
value *value_full_object(value *argp, type *rtype, int xfull, int xtop, int xusing_enc) {
  type *real_type;
  // TOP starts at -1, so a lookup that names a type without setting its position is turned away by
  // the range test below.
  int full = 0, top = -1, using_enc = 0;
  if (rtype != nullptr) {
    real_type = rtype;
    full = xfull;
    top = xtop;
    using_enc = xusing_enc;
  } else
    real_type = value_rtti_type(argp, &full, &top, &using_enc);

  if (real_type == nullptr || real_type == value_enclosing_type(argp))
    return argp;
  // A run-time type that cannot hold the value where the virtual table
  // puts it (a damaged object, or a base's table seen in a destructor)
  // is no object to read.
  if (top < 0 ||
      top + TYPE_LENGTH(value_type(argp)) > static_cast<ULONGEST>(TYPE_LENGTH(real_type)))
    return argp;
  // The object already holds the whole of its run-time type.
  if (full) {
    // The bytes are complete and only the label of the enclosing type is too narrow. It is changed
    // on a copy so that the caller's value stays as it was.
    argp = value_copy(argp);
    return set_value_enclosing_type(argp, real_type);
  }
  // The missing part can only be fetched by address, which a value held in registers does not
  // have.
  if (VALUE_LVAL(argp) != lval_memory) {
    warning(_("Couldn't retrieve complete object of RTTI type %s; object may be in "
              "register(s)."),
            TYPE_NAME(real_type));
    return argp;
  }
  // TOP is the distance back to the start of the complete object, counted from the enclosing
  // object if USING_ENC is set and otherwise from the embedded part. Take address 1000, embedded
  // offset 16 and TOP 8. With USING_ENC the object starts at 992 and the new embedded offset is
  // 24; without it, it starts at 1008 and the offset is 8. In both cases the value itself stays at
  // 1016.
  value *new_val = value_at_lazy(real_type, value_address(argp) - top +
                                                (using_enc ? 0 : value_embedded_offset(argp)));
  deprecated_set_value_type(new_val, value_type(argp));
  set_value_embedded_offset(new_val, using_enc ? top + value_embedded_offset(argp) : top);
  return new_val;
}

// ---- Overload resolution ----

enum oload_classification { STANDARD, NON_STANDARD, INCOMPATIBLE };

namespace {
// Frees the badness lists and candidate arrays of one resolution on
// every way out.
struct owned_lists {
  std::vector<badness_list *> lists;
  std::vector<symbol **> candidates;
  // Returns its argument so that a new list can be handed over and used in one expression. Once
  // owned, a list must not be freed elsewhere; the champion's ranking is one of these lists and is
  // valid only while this object lives.
  badness_list *own(badness_list *l) {
    lists.push_back(l);
    return l;
  }
  symbol **own(symbol **c) {
    candidates.push_back(c);
    return c;
  }
  ~owned_lists() {
    for (badness_list *l : lists)
      free_badness_list(l);
    for (symbol **c : candidates)
      xfree(c);
  }
};
} // namespace

// The result, 0 or 1, also serves as the number of leading arguments to skip, because a static
// method takes no object. A null list or an index of -1 gives 0, so callers may ask even when no
// method won.
static int oload_method_static(int method, fn_field *fns_ptr, int index) {
  return method && fns_ptr != nullptr && index >= 0 && TYPE_FN_FIELD_STATIC_P(fns_ptr, index);
}

// Turns a ranking into a usable class. Elements start at 1, as element 0 ranks the parameter
// count, and a static method has one element fewer. A result of 0 or below from compare_ranks
// means equal or worse than the limit: a rank of 100 reaches INCOMPATIBLE, 10 reaches
// NON_STANDARD, and 3 reaches neither.
static enum oload_classification classify_oload_match(const badness_list *bv, int nargs,
                                                      int static_offset) {
  for (int ix = 1; ix <= nargs - static_offset; ix++) {
    if (compare_ranks(bv->rank[ix], INCOMPATIBLE_TYPE_BADNESS) <= 0)
      return INCOMPATIBLE;
    if (compare_ranks(bv->rank[ix], NS_POINTER_CONVERSION_BADNESS) <= 0)
      return NON_STANDARD;
  }
  return STANDARD;
}

// The index of the best of NUM_FNS candidates (methods FNS_PTR or
// functions OLOAD_SYMS), -1 without candidates; *CHAMP_BV its ranking.
// A const object takes a const method before one that is not: the
// qualifiers of the object against those of the method's "this".  The
// other is still allowed when alone, as a debugger user looking into a
// const object expects.  (Which of two methods an object that is not
// const calls also turns on reference qualifiers, which the types do not
// record: that stays a tie.)
static void rank_this_qualifiers(type *self, type *object, badness *rank) {
  self = check_typedef(self);
  object = check_typedef(object);
  if (TYPE_CODE(self) != TYPE_CODE_PTR || TYPE_CODE(object) != TYPE_CODE_PTR)
    return;
  // Raising only the subrank makes this a tie-break: {0, 0} becomes {0, 1}, which loses to another
  // exact match but still beats a conversion of rank 1.
  if (TYPE_CONST(TYPE_TARGET_TYPE(object)) && !TYPE_CONST(TYPE_TARGET_TYPE(self)))
    rank->subrank++;
}

static int find_oload_champ(type **arg_types, const arg_kind *kinds, int nargs, int method,
                            int num_fns, fn_field *fns_ptr, symbol **oload_syms,
                            badness_list **champ_bv, owned_lists &owned) {
  int champ = -1, ambiguous = 0;
  *champ_bv = nullptr;
  for (int ix = 0; ix < num_fns; ix++) {
    int static_offset = oload_method_static(method, fns_ptr, ix);
    type *ftype = method ? TYPE_FN_FIELD_TYPE(fns_ptr, ix) : SYMBOL_TYPE(oload_syms[ix]);
    int nparms = TYPE_NFIELDS(ftype);
    std::vector<type *> parm_types(nparms);
    for (int jj = 0; jj < nparms; jj++)
      parm_types[jj] = TYPE_FIELD_TYPE(ftype, jj);
    // For a static candidate the argument types and their kinds move past the object together;
    // shifting only one of them would pair types with the wrong kinds.
    badness_list *bv = owned.own(rank_function(parm_types.data(), nparms, arg_types + static_offset,
                                               nargs - static_offset,
                                               kinds != nullptr ? kinds + static_offset : nullptr));
    // Element 1 belongs to argument 0, the object. It has to be adjusted before the comparison
    // below, which otherwise would see a const and a non-const method as equal.
    if (method && !static_offset && nparms > 0 && nargs > 0)
      rank_this_qualifiers(parm_types[0], arg_types[0], &bv->rank[1]);
    if (*champ_bv == nullptr) {
      *champ_bv = bv;
      champ = 0;
    } else
      switch (compare_badness(bv, *champ_bv)) {
      // Neither a tie nor an incomparable pair replaces the champion, so the earlier candidate
      // stays. The ambiguity is kept only for the debugging output.
      case 0:
        ambiguous = 1;
        break;
      case 1:
        ambiguous = 2;
        break;
      case 2:
        *champ_bv = bv;
        ambiguous = 0;
        champ = ix;
        break;
      default:
        break;
      }
    if (overload_debug) {
      if (method)
        fprintf_filtered(kvt_stderr, "Overloaded method instance %s, # of parms %d\n",
                         fns_ptr[ix].physname, nparms);
      else {
        const char *demangled = symbol_demangled_name(oload_syms[ix]);
        fprintf_filtered(kvt_stderr, "Overloaded function instance %s # of parms %d\n",
                         demangled != nullptr ? demangled : symbol_natural_name(oload_syms[ix]),
                         nparms);
      }
      for (int jj = 0; jj < nargs - static_offset; jj++)
        fprintf_filtered(kvt_stderr, "...Badness @ %d : %d\n", jj, bv->rank[jj].rank);
      fprintf_filtered(kvt_stderr, "Overload resolution champion is %d, ambiguous? %d\n", champ,
                       ambiguous);
    }
  }
  return champ;
}

// One level of the namespace walk over QUALIFIED_NAME, innermost first:
// true when a standard match was found (then the answer is final).
static bool find_oload_champ_namespace_loop(type **arg_types, const arg_kind *kinds, int nargs,
                                            const char *func_name, const char *qualified_name,
                                            int namespace_len, symbol ***oload_syms,
                                            badness_list **oload_champ_bv, int *oload_champ,
                                            int no_adl, owned_lists &owned) {
  // The recursion goes to the innermost namespace first. For "A::B::f" it enters with
  // NAMESPACE_LEN 0, then 1, then 4; candidates are then collected for "A::B", "A" and "" in that
  // order as the calls return. NAMESPACE_LEN must be 0 or the index of a "::".
  int next_namespace_len = namespace_len;
  bool searched_deeper = false;
  if (next_namespace_len != 0) {
    kvt_assert(qualified_name[next_namespace_len] == ':');
    next_namespace_len += 2;
  }
  next_namespace_len += cp_find_first_component(qualified_name + next_namespace_len);

  *oload_syms = nullptr;
  *oload_champ_bv = nullptr;
  *oload_champ = -1;
  if (qualified_name[next_namespace_len] == ':') {
    searched_deeper = true;
    if (find_oload_champ_namespace_loop(arg_types, kinds, nargs, func_name, qualified_name,
                                        next_namespace_len, oload_syms, oload_champ_bv,
                                        oload_champ, no_adl, owned))
      return true;
  }

  // The namespace at this level is what comes before the current
  // component.
  std::string the_namespace(qualified_name, namespace_len);
  symbol **new_oload_syms = make_symbol_overload_list(func_name, the_namespace.c_str());
  // Argument-dependent lookup does not depend on the level, so it is done once, at the innermost
  // one. It extends the list started by the call just above, and so must follow it directly.
  if (!searched_deeper && !no_adl)
    new_oload_syms = make_symbol_overload_list_adl(arg_types, nargs, func_name);
  // Ownership is taken only now because adding candidates may have moved the array, and an earlier
  // pointer could be stale.
  owned.own(new_oload_syms);
  int num_fns = 0;
  while (new_oload_syms[num_fns] != nullptr)
    num_fns++;

  badness_list *new_champ_bv;
  int new_champ = find_oload_champ(arg_types, kinds, nargs, 0, num_fns, nullptr, new_oload_syms,
                                   &new_champ_bv, owned);
  // Only a standard match ends the walk. If "A::B" offers nothing better than a pointer passed as
  // an integer, the candidates of "A" and of the global namespace are still tried.
  if (new_champ != -1 && classify_oload_match(new_champ_bv, nargs, 0) == STANDARD) {
    *oload_syms = new_oload_syms;
    *oload_champ = new_champ;
    *oload_champ_bv = new_champ_bv;
    return true;
  }
  // A deeper level's bad answer stands; the deepest level answers even
  // a bad champion, or none.
  if (!searched_deeper) {
    *oload_syms = new_oload_syms;
    *oload_champ = new_champ;
    *oload_champ_bv = new_champ_bv;
  }
  return false;
}

// Picks the method or function that best takes the arguments. A method, or a data member that is
// called, goes to *VALP and a function to *SYMP; *OBJP becomes the object to call a chosen method
// on. The result is 0 for a standard match and 10 for one that needs a non-standard conversion. If
// nothing fits, an error is raised. With BOTH, element 0 of the caller's ARG_TYPES is overwritten.
int find_overload_match(type **arg_types, int nargs, const char *name,
                        enum oload_search_type method, int, value **objp, symbol *fsym,
                        value **valp, symbol **symp, int *staticp, int no_adl,
                        const arg_kind *kinds) {
  owned_lists owned;
  value *obj = objp != nullptr ? *objp : nullptr;
  value *temp = obj;
  int method_oload_champ = -1, func_oload_champ = -1;
  badness_list *method_badness = nullptr, *func_badness = nullptr;
  fn_field *fns_ptr = nullptr;
  symbol **oload_syms = nullptr;
  int num_fns = 0, boffset = 0;
  type *basetype = nullptr;
  const char *obj_type_name = nullptr;
  const char *func_name = nullptr;
  char *func_name_storage = nullptr;
  struct name_guard {
    char **p;
    ~name_guard() { xfree(*p); }
  } guard{&func_name_storage};
  enum oload_classification match_quality;
  enum oload_classification method_match_quality = INCOMPATIBLE;
  enum oload_classification func_match_quality = INCOMPATIBLE;

  if (method == METHOD || method == BOTH) {
    if (obj == nullptr)
      internal_error(__FILE__, __LINE__, "obj");
    // The object may come as a pointer to it.
    obj = coerce_ref(obj);
    while (TYPE_CODE(check_typedef(value_type(obj))) == TYPE_CODE_PTR)
      obj = coerce_ref(value_ind(obj));
    obj_type_name = TYPE_NAME(value_type(obj));

    // A data member called like a function (a pointer to a function).
    if (TYPE_CODE(check_typedef(value_type(obj))) == TYPE_CODE_STRUCT) {
      // A data member of this name wins without any ranking, and *OBJP is left alone.
      if (value *member =
              search_struct_field(name, obj, 0, check_typedef(value_type(obj)), 0)) {
        *valp = member;
        if (staticp != nullptr)
          *staticp = 1;
        return 0;
      }
    }

    // TEMP is rewritten by the lookup to the object in which BASETYPE and BOFFSET hold. The three
    // are used together at the end to make the method's value, so OBJ must not take its place
    // there.
    temp = obj;
    fns_ptr = value_find_oload_method_list(&temp, name, 0, &num_fns, &basetype, &boffset);
    if (method == METHOD && (fns_ptr == nullptr || num_fns == 0))
      error(_("Couldn't find method %s%s%s"), obj_type_name != nullptr ? obj_type_name : "",
            (obj_type_name != nullptr && *obj_type_name) ? "::" : "", name);
    if (fns_ptr != nullptr && num_fns != 0) {
      if (TYPE_DOMAIN_TYPE(fns_ptr[0].type) == nullptr)
        internal_error(__FILE__, __LINE__, "TYPE_DOMAIN_TYPE (fns_ptr[0].type) != NULL");
      method_oload_champ = find_oload_champ(arg_types, kinds, nargs, method, num_fns, fns_ptr,
                                            nullptr, &method_badness, owned);
      // A static champion was ranked without the object, so its list is one element shorter, and
      // the offset keeps the loop within it.
      method_match_quality = classify_oload_match(
          method_badness, nargs, oload_method_static(method, fns_ptr, method_oload_champ));
    }
  }

  if (method == NON_METHOD || method == BOTH) {
    const char *qualified_name = nullptr;
    // The object came by pointer: the function takes what it points at.
    if (method == BOTH)
      arg_types[0] = TYPE_TARGET_TYPE(arg_types[0]);
    if (fsym != nullptr) {
      qualified_name = symbol_natural_name(fsym);
      // C-style functions have no overloads.
      if (qualified_name == nullptr ||
          TYPE_CODE(check_typedef(SYMBOL_TYPE(fsym))) != TYPE_CODE_FUNC) {
        *symp = fsym;
        return 0;
      }
      // For "ns::f(int)" this gives "f", while QUALIFIED_NAME keeps the scopes for the namespace
      // walk. If the result equals the whole name, there is neither scope nor parameter list and
      // the symbol is the answer as it stands.
      func_name_storage = cp_func_name(qualified_name);
      if (func_name_storage == nullptr || strcmp(func_name_storage, qualified_name) == 0) {
        *symp = fsym;
        return 0;
      }
      func_name = func_name_storage;
    } else {
      if (name == nullptr) {
        *symp = nullptr;
        return 0;
      }
      func_name = qualified_name = name;
    }
    func_oload_champ = -1;
    find_oload_champ_namespace_loop(arg_types, kinds, nargs, func_name, qualified_name, 0,
                                    &oload_syms, &func_badness, &func_oload_champ, no_adl, owned);
    if (func_oload_champ >= 0)
      func_match_quality = classify_oload_match(func_badness, nargs, 0);
  }

  // Both indexes are -1 only when there was no candidate at all. A candidate that cannot take the
  // arguments has an index and is reported further down, with a different message.
  if (method_oload_champ == -1 && func_oload_champ == -1)
    throw_error(err_not_found, _("No symbol \"%s\" in current context."),
                name != nullptr ? name : func_name);

  if (method_oload_champ >= 0 && func_oload_champ >= 0 && method_match_quality == INCOMPATIBLE &&
      func_match_quality == INCOMPATIBLE) {
    // Neither can take the arguments: that is the user's error to hear
    // about, not a comparison of two unusable candidates.
    method_oload_champ = -1;
    match_quality = INCOMPATIBLE;
  } else if (method_oload_champ >= 0 && func_oload_champ >= 0) {
    // The function's ranking comes first, so 2 means that the function is better and 3 that the
    // method is. The loser's index is set to -1, and the code below reads the winner from that.
    switch (compare_badness(func_badness, method_badness)) {
    case 0:
      error(_("Ambiguous overload resolution"));
    case 1:
      error(_("Internal error: incompatible overload candidates proposed"));
    case 2:
      method_oload_champ = -1;
      match_quality = func_match_quality;
      break;
    case 3:
      func_oload_champ = -1;
      match_quality = method_match_quality;
      break;
    default:
      error(_("Internal error: unexpected overload comparison result"));
    }
  } else
    match_quality = method_oload_champ >= 0 ? method_match_quality : func_match_quality;

  const char *type_name = obj_type_name != nullptr ? obj_type_name : "";
  const char *separator = *type_name ? "::" : "";
  if (match_quality == INCOMPATIBLE) {
    if (method == METHOD)
      error(_("Cannot resolve method %s%s%s to any overloaded instance"), type_name, separator,
            name);
    error(_("Cannot resolve function %s to any overloaded instance"), func_name);
  }
  if (match_quality == NON_STANDARD) {
    if (method == METHOD)
      warning(_("Using non-standard conversion to match method %s%s%s to supplied arguments"),
              type_name, separator, name);
    else
      warning(_("Using non-standard conversion to match function %s to supplied arguments"),
              func_name);
  }

  if (staticp != nullptr)
    *staticp = oload_method_static(method, fns_ptr, method_oload_champ);

  // Symbols outlive the array they are listed in, so the function's symbol may be handed out
  // although the array is freed on return.
  if (method_oload_champ >= 0) {
    if (TYPE_FN_FIELD_VIRTUAL_P(fns_ptr, method_oload_champ))
      *valp = value_virtual_fn_field(&temp, fns_ptr, method_oload_champ, basetype, boffset);
    else
      *valp = value_fn_field(&temp, fns_ptr, method_oload_champ, basetype, boffset);
  } else
    *symp = oload_syms[func_oload_champ];

  if (objp != nullptr) {
    type *temp_type = check_typedef(value_type(temp));
    type *obj_type = check_typedef(value_type(*objp));
    // The caller gets the object in the form it came in: if it passed a pointer or a reference and
    // TEMP is now the structure itself, its address is taken.
    if (TYPE_CODE(temp_type) != TYPE_CODE_PTR &&
        (TYPE_CODE(obj_type) == TYPE_CODE_PTR || TYPE_CODE(obj_type) == TYPE_CODE_REF))
      temp = value_addr(temp);
    *objp = temp;
  }
  return match_quality == NON_STANDARD ? 10 : 0;
}

// ---- Names of members ----

int destructor_name_p(const char *name, type *t) {
  // There are three outcomes: 0 when NAME does not start with a tilde or T has no name, 1 when it
  // names T's destructor, and an error when the tilde is followed by something else.
  if (name[0] != '~')
    return 0;
  const char *dname = type_name_no_tag(t);
  if (dname == nullptr)
    return 0;
  // Template arguments of the class are not compared.
  const char *cp = strchr(dname, '<');
  // For a class "vec<int>" the compared length is 3, so "~vec" is accepted. Comparing lengths
  // first keeps "~ve" from passing as a prefix.
  size_t len = cp != nullptr ? static_cast<size_t>(cp - dname) : strlen(dname);
  if (strlen(name + 1) != len || strncmp(dname, name + 1, len) != 0)
    error(_("name of destructor must equal name of class"));
  return 1;
}

// Whether NAME is T's own name without its scopes and template
// arguments: the name of its constructors.
static bool names_own_class(type *t, const char *name) {
  const char *full = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  if (full == nullptr)
    return false;
  // START and END bound the last component without its template arguments. In "ns::vec<a::b>" the
  // first "::" sets START to 4, the "<" sets END to 7, and the inner "::" is ignored because DEPTH
  // is 1, which leaves "vec".
  size_t start = 0, end = strlen(full);
  int depth = 0;
  bool cut = false;
  for (size_t i = 0; full[i] != '\0'; i++) {
    // The increment sits inside the condition and runs for each "<", nested ones included, so that
    // DEPTH returns to 0 only at the matching ">".
    if (full[i] == '<' && depth++ == 0 && !cut) {
      end = i;
      cut = true;
    } else if (full[i] == '>' && depth > 0) {
      depth--;
    } else if (depth == 0 && full[i] == ':' && full[i + 1] == ':') {
      // A further scope makes what came before it irrelevant, so the cut made for "outer<int>" is
      // undone when "::in" follows.
      start = i + 2;
      end = strlen(full);
      cut = false;
      i++;
    }
  }
  return strlen(name) == end - start && strncmp(full + start, name, end - start) == 0;
}

// Tells whether NAME is a field or method of T or of its bases, from the types alone and without
// an object.
int check_field(type *t, const char *name) {
  t = check_typedef(t);
  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char *field_name = TYPE_FIELD_NAME(t, i);
    if (field_name != nullptr && strcmp_iw(field_name, name) == 0)
      return 1;
  }
  // A class's own name inside a method of it or of a derived class names
  // the class, not its constructors.
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; --i)
    if (strcmp_iw(TYPE_FN_FIELDLIST_NAME(t, i), name) == 0 && !names_own_class(t, name))
      return 1;
  // Each base applies the rule on its own name to itself, so the constructor of a base does not
  // count as a member either.
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--)
    if (check_field(TYPE_BASECLASS(t, i), name))
      return 1;
  return 0;
}

static void show_overload_resolution(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Overload resolution in evaluating C++ functions is %s.\n"), value);
}

void _initialize_valops(void) {
  add_setshow_boolean_cmd("overload-resolution", class_support, &overload_resolution,
                          _("Set overload resolution in evaluating C++ functions."),
                          _("Show overload resolution in evaluating C++ functions."), nullptr,
                          nullptr, show_overload_resolution, &setlist, &showlist);
  overload_resolution = 1;
}

// ---- The object of a method ----

value *value_of_local(const char *name, int complain) {
  // COMPLAIN chooses how the failures tested here are reported: an error with a message, or a
  // quiet null. It also decides how the frame is obtained, because get_selected_frame raises an
  // error when there is none.
  frame_record *frame;
  if (complain) {
    frame = get_selected_frame(_("no frame selected"));
  } else {
    frame = deprecated_safe_get_selected_frame();
    if (frame == nullptr)
      return nullptr;
  }
  symbol *func = get_frame_function(frame);
  if (func == nullptr) {
    if (complain)
      error(_("no `%s' in nameless context"), name);
    return nullptr;
  }
  const block *b = SYMBOL_BLOCK_VALUE(func);
  // The block of the function symbol holds its parameters, so an empty dictionary means that there
  // are none and the lookup can be skipped.
  if (dict_empty(BLOCK_DICT(b))) {
    if (complain)
      error(_("no args, no `%s'"), name);
    return nullptr;
  }
  // Only the function's outermost block: its arguments.
  symbol *sym = lookup_block_symbol(b, name, VAR_DOMAIN);
  if (sym == nullptr) {
    if (complain)
      error(_("current stack frame does not contain a variable named `%s'"), name);
    return nullptr;
  }
  value *ret = read_var_value(sym, frame);
  if (ret == nullptr && complain)
    error(_("`%s' argument unreadable"), name);
  return ret;
}

value *value_of_this(int complain) {
  // A language without a name for the object has no such variable, so the answer is null even when
  // COMPLAIN is set.
  if (current_language->la_name_of_this == nullptr)
    return nullptr;
  return value_of_local(current_language->la_name_of_this, complain);
}
