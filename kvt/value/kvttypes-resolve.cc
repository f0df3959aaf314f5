// Typedef resolution, type lookup by name, bounds and predicates, and the
// standard types of architectures and object files.
#include <cstring>
#include <string>

#include "kvt/wrapper.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/exceptions.h"
#include "kvt/ui-file.h"
#include "libmerrow/objalloc.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/lang/typeprint.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

// Turns incomplete or named types into usable ones and answers questions about them.
// check_typedef_1 is the centre: it follows typedefs, swaps opaque and stub types for their full
// definitions through symbol lookup, and fills in lengths that had to wait; the lookups, bounds
// and predicates below resolve a type before they read its code. Resolution writes its results
// back into the type records, so a question may change the type it is asked about. The standard
// types are built once per architecture or object file, on first request, and kept under keys that
// either the first request or _initialize_kvttypes registers.
int opaque_type_resolution = 1;
int overload_debug = 0;

// A type without a name cannot be looked up, so check_typedef_1 files this complaint and hands the
// type back unresolved instead of raising an error.
static void stub_noname_complaint(void) {
  complaint(&symfile_complaints, _("stub type has NULL name"));
}

// The type a struct-domain symbol of NAME gives, or none.
static type *lookup_tag_type(const char *name) {
  symbol *sym = lookup_symbol(name, nullptr, STRUCT_DOMAIN, nullptr);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

// Makes the current type the variant of FOUND with the instance flags of
// T, turning T's own record into that variant when both belong to the
// same object file.
static type *become_variant_of(type *t, type *found) {
  // Variant rings stay within one object file, so a definition from another one is returned as it
  // stands, without T's flags; check_typedef_1 applies the flags itself at its end.
  if (TYPE_OBJFILE(found) != TYPE_OBJFILE(t))
    return found;
  // TYPE_CHAIN links the variants of a type in a ring, and a type with no other variant points to
  // itself. The do-while therefore tests FOUND first and stops after one full turn; an existing
  // variant with T's flags is used as it is.
  int flags = TYPE_INSTANCE_FLAGS(t);
  type *v = found;
  do {
    if (TYPE_INSTANCE_FLAGS(v) == flags)
      return v;
    v = TYPE_CHAIN(v);
  } while (v != found);
  // T leaves its old ring before it joins FOUND's.
  type *prev = t;
  // The ring is singly linked, so T's predecessor is found by walking all the way round. For a
  // lone T the walk ends at once with prev == T, and the two assignments below leave it pointing
  // to itself.
  while (TYPE_CHAIN(prev) != t)
    prev = TYPE_CHAIN(prev);
  TYPE_CHAIN(prev) = TYPE_CHAIN(t);
  TYPE_CHAIN(t) = t;
  // Passing T as the storage keeps its address, so pointers already held to the incomplete type
  // now reach the completed variant.
  return make_qualified_type(found, flags, t);
}

// Works in a fixed order: strip typedefs, complete an opaque or stub type, compute a length that
// waited for the target, then put the collected instance flags back. The length step must follow
// the completion, and each step may replace T, which is why the original type and its flags are
// saved first. No symbol lookup is made here while symbol tables are being read; the type then
// stays incomplete and a later call tries again.
type *check_typedef_1(type *t) {
  // Most types need nothing: not a typedef, nothing left to complete.  The
  // answer is then the type itself, as the full walk below would find.
  if (TYPE_CODE(t) != TYPE_CODE_TYPEDEF && !TYPE_STUB(t) && !TYPE_TARGET_STUB(t) &&
      !TYPE_IS_OPAQUE(t))
    return t;
  type *orig_type = t;
  int instance_flags = TYPE_INSTANCE_FLAGS(t);

  while (TYPE_CODE(t) == TYPE_CODE_TYPEDEF) {
    // A typedef without a target knows only its name. The lookup result is stored in the typedef,
    // so it is made once; if nothing is found, a newly allocated type becomes the target, so the
    // line after this block never sets T to null.
    if (TYPE_TARGET_TYPE(t) == nullptr) {
      if (currently_reading_symtab)
        return make_qualified_type(t, instance_flags, nullptr);
      const char *name = type_name_no_tag(t);
      if (name == nullptr) {
        stub_noname_complaint();
        return make_qualified_type(t, instance_flags, nullptr);
      }
      type *target = lookup_tag_type(name);
      if (target == nullptr)
        target = alloc_type_arch(get_type_arch(t));
      TYPE_TARGET_TYPE(t) = target;
    }
    t = TYPE_TARGET_TYPE(t);

    // A space or class given on the outer typedef overrides the target's.
    int target_flags = TYPE_INSTANCE_FLAGS(t);
    if (instance_flags & (TYPE_FLAG_CODE_SPACE | TYPE_FLAG_DATA_SPACE))
      target_flags &= ~(TYPE_FLAG_CODE_SPACE | TYPE_FLAG_DATA_SPACE);
    if (instance_flags & (TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2))
      target_flags &= ~(TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2);
    // Flags other than the space and class ones add up along the chain: each typedef passed
    // contributes its own, and the sum is applied to the final type.
    instance_flags |= target_flags;
  }

  // The setting guards only the search for a transparent type. With it off, an opaque type that is
  // also marked as a stub still gets the tag lookup in the next branch.
  if (TYPE_IS_OPAQUE(t) && opaque_type_resolution && !currently_reading_symtab) {
    const char *name = type_name_no_tag(t);
    if (name == nullptr) {
      stub_noname_complaint();
      return make_qualified_type(t, instance_flags, nullptr);
    }
    // A null answer means no full definition is known; T then stays opaque and is returned that
    // way.
    type *newtype = lookup_transparent_type(name);
    if (newtype != nullptr)
      t = become_variant_of(t, newtype);
  } else if (TYPE_STUB(t) && !currently_reading_symtab) {
    const char *name = type_name_no_tag(t);
    if (name == nullptr) {
      stub_noname_complaint();
      return make_qualified_type(t, instance_flags, nullptr);
    }
    type *found = lookup_tag_type(name);
    // The lookup can return the very stub being resolved, which completes nothing.
    if (found != nullptr && found != t)
      t = become_variant_of(t, found);
  }

  // This mark says the type's length was left open because its target was incomplete. It is
  // cleared only once the target is complete, so the work is done once and until then every call
  // tries again.
  if (TYPE_TARGET_STUB(t)) {
    type *target_type = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_STUB(target_type) || TYPE_TARGET_STUB(target_type)) {
      // Still incomplete: keep the mark.
    } else if (TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_NFIELDS(t) == 1 &&
               TYPE_CODE(TYPE_INDEX_TYPE(t)) == TYPE_CODE_RANGE) {
      type *range_type = check_typedef(TYPE_INDEX_TYPE(t));
      LONGEST low = TYPE_LOW_BOUND(range_type);
      LONGEST high = TYPE_HIGH_BOUND(range_type);
      ULONGEST n = TYPE_LENGTH(target_type);
      // An array with bounds 0 to -1 has no elements, and an element size of 0 would make the
      // division below divide by zero; both cases get length 0.
      if (high < low || n == 0) {
        TYPE_LENGTH(t) = 0;
      } else {
        // The count is taken in unsigned arithmetic, where wrapping is defined. Bounds 0 to 9 with
        // 4-byte elements give 4 * 10 = 40.
        ULONGEST len = n * (static_cast<ULONGEST>(high) - static_cast<ULONGEST>(low) + 1);
        // Runs the multiplication backwards to detect overflow: 40 / 4 - 1 + 0 is 9, the high
        // bound again, so 40 stands. The second test keeps the result within what the cast to
        // unsigned can hold; bounds 0 to 0x3fffffff with 4-byte elements give 0x100000000, which
        // is too large, and the length becomes 0.
        if (static_cast<LONGEST>(len / n - 1 + static_cast<ULONGEST>(low)) == high &&
            len <= 0xffffffffu)
          TYPE_LENGTH(t) = static_cast<unsigned>(len);
        else
          TYPE_LENGTH(t) = 0;
      }
      TYPE_TARGET_STUB(t) = 0;
    } else if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
      // A range is stored like its base type and so has the same length.
      TYPE_LENGTH(t) = TYPE_LENGTH(target_type);
      TYPE_TARGET_STUB(t) = 0;
    }
  }

  t = make_qualified_type(t, instance_flags, nullptr);
  // Copies the length to the type the caller passed in, so TYPE_LENGTH read from a typedef is
  // right after this call, even if the caller drops the returned type.
  TYPE_LENGTH(orig_type) = TYPE_LENGTH(t);
  return t;
}

// ---- Stub methods ----

// The old-style mangled name of a stub method (the symbol search module's).
char *kvt_mangle_name(type *t, int method_id, int signature_id);

// Parses LENGTH characters at P as a type, and gives void when that fails. P points into a longer
// string, so LENGTH alone marks the end of the text. Error output goes to a temporary stream that
// is thrown away, and the real stream must be put back before returning.
static type *safe_parse_type(kvtarch *arch, const char *p, int length) {
  ui_file *saved_error_stream = kvt_stderr;
  kvt_stderr = ui_file_new();
  type *t = nullptr;
  if (!kvt_parse_and_eval_type(p, length, &t))
    t = builtin_type(arch)->builtin_void;
  ui_file_delete(kvt_stderr);
  kvt_stderr = saved_error_stream;
  return t;
}

// Fills in a method known only by its old-style mangled name: the name is built, demangled, and
// the text between the parentheses is parsed one argument at a time. Names and argument types are
// allocated with the class, while both working strings are freed here.
static void check_stub_method(type *t, int method_id, int signature_id) {
  kvtarch *arch = get_type_arch(t);
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_id);
  char *mangled_name = kvt_mangle_name(t, method_id, signature_id);
  char *demangled_name = cplus_demangle(mangled_name, DMGL_PARAMS | DMGL_ANSI);
  const char *argtypetext = demangled_name != nullptr ? strchr(demangled_name, '(') : nullptr;
  if (argtypetext == nullptr) {
    xfree(demangled_name);
    // The error message still needs the mangled name and error does not return, so the freeing is
    // left to a cleanup.
    make_cleanup(xfree, mangled_name);
    error(_("Internal: Cannot demangle mangled name `%s'."), mangled_name);
  }
  argtypetext++;

  // Counts arguments as commas plus one, skipping commas nested in parentheses or template
  // brackets. In "(int, Map<a, b>)" the comma after int is met at depth 0 and the one inside the
  // brackets at depth 1, giving 2. The opening parenthesis was stepped over, so the final one
  // takes depth to -1 and nothing after it is counted.
  int argcount = 1;
  int depth = 0;
  for (const char *p = argtypetext; *p != '\0'; p++) {
    if (*p == '(' || *p == '<')
      depth++;
    else if (*p == ')' || *p == '>')
      depth--;
    else if (*p == ',' && depth == 0)
      argcount++;
  }
  // The extra slot is for the implicit object pointer: a non-static method taking (int, char)
  // fills three.
  field *argtypes = static_cast<field *>(TYPE_ALLOC(t, (argcount + 1) * sizeof(field)));
  const char *p = argtypetext;
  int argcount_used = 0;
  // A static method has no object pointer, so its declared arguments start at slot 0.
  if (TYPE_FN_FIELD_STATIC_P(f, signature_id) == 0) {
    argtypes[0].type = lookup_pointer_type(t);
    argcount_used = 1;
  }
  if (*p != ')') {
    depth = 0;
    while (*p != '\0') {
      // Tested before depth is updated, so the final ')' is still met at depth 0 and ends the last
      // argument, while a nested ')' is met at depth 1 or more and does not.
      if (depth <= 0 && (*p == ',' || *p == ')')) {
        int len = static_cast<int>(p - argtypetext);
        // A lone "void" or "..." stands for no argument type of its own and takes no slot.
        if (strncmp(argtypetext, "...", len) != 0 && strncmp(argtypetext, "void", len) != 0 &&
            argcount_used <= argcount)
          argtypes[argcount_used++].type = safe_parse_type(arch, argtypetext, len);
        argtypetext = p + 1;
      }
      if (*p == '(' || *p == '<')
        depth++;
      else if (*p == ')' || *p == '>')
        depth--;
      p++;
    }
  }

  // The name lives with the class, like everything attached to it.
  size_t mangled_len = strlen(mangled_name) + 1;
  char *physname = static_cast<char *>(TYPE_ALLOC(t, mangled_len));
  memcpy(physname, mangled_name, mangled_len);
  xfree(mangled_name);
  TYPE_FN_FIELD_PHYSNAME(f, signature_id) = physname;
  // The existing method type is completed in place, so whatever already refers to it sees the
  // arguments.
  type *mtype = TYPE_FN_FIELD_TYPE(f, signature_id);
  TYPE_DOMAIN_TYPE(mtype) = t;
  TYPE_FIELDS(mtype) = argtypes;
  TYPE_NFIELDS(mtype) = argcount_used;
  // The method type and the method entry each carry a stub mark. check_stub_method_group tests the
  // entry's mark, so clearing it keeps the method from being worked out twice.
  TYPE_STUB(mtype) = 0;
  TYPE_FN_FIELD_STUB(f, signature_id) = 0;
  // After a non-empty argument list P is at the end of the string, so for text ending in "...)"
  // p[-2] is the last dot. P points into demangled_name, which must therefore be freed after this
  // test.
  if (p - 2 >= demangled_name && p[-2] == '.')
    TYPE_VARARGS(mtype) = 1;
  xfree(demangled_name);
}

// Completes the stub methods among the overloads that share one name, then turns an old-style
// operator name into its readable form. The loop must come first, because the test after it reads
// the physical name of overload 0, which may only just have been filled in.
void check_stub_method_group(type *t, int method_id) {
  int len = TYPE_FN_FIELDLIST_LENGTH(t, method_id);
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_id);
  bool found_stub = false;
  for (int j = 0; j < len; j++)
    if (TYPE_FN_FIELD_STUB(f, j)) {
      found_stub = true;
      check_stub_method(t, method_id, j);
    }
  // Names starting with "_Z" follow the Itanium C++ ABI and need no old-style operator decoding. A
  // group without stubs is left alone.
  if (found_stub && len > 0 && strncmp(TYPE_FN_FIELD_PHYSNAME(f, 0), "_Z", 2) != 0) {
    char dem_opname[256];
    int ret = cplus_demangle_opname(TYPE_FN_FIELDLIST_NAME(t, method_id), dem_opname,
                                    sizeof dem_opname, DMGL_ANSI);
    // The ANSI form is tried first, and the second attempt without flags takes spellings the first
    // does not accept.
    if (!ret)
      ret = cplus_demangle_opname(TYPE_FN_FIELDLIST_NAME(t, method_id), dem_opname,
                                  sizeof dem_opname, 0);
    if (ret) {
      size_t n = strlen(dem_opname) + 1;
      // dem_opname is on the stack, so the name is copied to storage that lives as long as the
      // class.
      char *name = static_cast<char *>(TYPE_ALLOC(t, n));
      memcpy(name, dem_opname, n);
      TYPE_FN_FIELDLIST_NAME(t, method_id) = name;
    }
  }
}

// ---- Lookup by name ----

type *lookup_typename(const language_defn *language, kvtarch *arch, const char *name,
                      const block *block, int noerr) {
  // The program's own typedefs are tried before the language's primitive types, so a typedef wins
  // over a primitive of the same name. A symbol that is not a typedef, such as a variable, is
  // ignored and the primitive is tried.
  symbol *sym = lookup_symbol(name, block, VAR_DOMAIN, nullptr);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
    return SYMBOL_TYPE(sym);
  type *t = language_lookup_primitive_type_by_name(language, arch, name);
  if (t != nullptr)
    return t;
  // With NOERR set the caller must be ready for null; otherwise a failed lookup ends in an error
  // and the result is never null.
  if (noerr)
    return nullptr;
  error(_("No type named %s."), name);
}

// Raises an error if the combined name is unknown; there is no fallback to the plain name, which
// could be a signed type.
type *lookup_unsigned_typename(const language_defn *language, kvtarch *arch, const char *name) {
  std::string uns = std::string("unsigned ") + name;
  return lookup_typename(language, arch, uns.c_str(), nullptr, 0);
}

// Tries the explicit form first, since "signed char" can differ from "char". That try must not
// raise an error, because a name with no "signed" form falls back to the plain one; only the
// second lookup may fail with an error.
type *lookup_signed_typename(const language_defn *language, kvtarch *arch, const char *name) {
  std::string s = std::string("signed ") + name;
  type *t = lookup_typename(language, arch, s.c_str(), nullptr, 1);
  if (t != nullptr)
    return t;
  return lookup_typename(language, arch, name, nullptr, 0);
}

// Shared by the struct, union and enum lookups. Tags share one domain, so a name can be found and
// still be of the wrong kind, hence two messages. Each is a format that takes NAME as its single
// argument. The result is never null.
static type *lookup_tag(const char *name, const block *block, enum type_code want,
                        const char *not_found, const char *wrong_code) {
  symbol *sym = lookup_symbol(name, block, STRUCT_DOMAIN, nullptr);
  if (sym == nullptr)
    error(not_found, name);
  if (TYPE_CODE(SYMBOL_TYPE(sym)) != want)
    error(wrong_code, name);
  return SYMBOL_TYPE(sym);
}

type *lookup_struct(const char *name, const block *block) {
  return lookup_tag(name, block, TYPE_CODE_STRUCT, _("No struct type named %s."),
                    _("This context has class, union or enum %s, not a struct."));
}

type *lookup_union(const char *name, const block *block) {
  return lookup_tag(name, block, TYPE_CODE_UNION, _("No union type named %s."),
                    _("This context has class, struct or enum %s, not a union."));
}

type *lookup_enum(const char *name, const block *block) {
  return lookup_tag(name, block, TYPE_CODE_ENUM, _("No enum type named %s."),
                    _("This context has class, struct or union %s, not an enum."));
}

type *lookup_template_type(const char *name, type *t, const block *block) {
  // The key must match the symbol's spelling exactly, including the space before '>': "Vec" with
  // int gives "Vec<int >". Only one template argument can be expressed.
  std::string nam = std::string(name) + "<" + (TYPE_NAME(t) ? TYPE_NAME(t) : "") + " >";
  symbol *sym = lookup_symbol(nam.c_str(), block, VAR_DOMAIN, nullptr);
  if (sym == nullptr)
    error(_("No template type named %s."), name);
  if (TYPE_CODE(SYMBOL_TYPE(sym)) != TYPE_CODE_STRUCT)
    error(_("This context has class, union or enum %s, not a struct."), name);
  return SYMBOL_TYPE(sym);
}

// Searches the type's own fields before its base classes, so a member hides an inherited one of
// the same name. Base classes occupy the first field slots, which is why the first loop stops at
// TYPE_N_BASECLASSES. T must already be resolved; the result is the field's declared type, with
// typedefs kept, or null.
static type *struct_elt_in(type *t, const char *name) {
  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name != nullptr && strcmp_iw(t_field_name, name) == 0)
      return TYPE_FIELD_TYPE(t, i);
    // Members of an unnamed struct or union count as members of the enclosing type, so the search
    // goes down into it.
    if (t_field_name == nullptr || *t_field_name == '\0') {
      type *sub = check_typedef(TYPE_FIELD_TYPE(t, i));
      if (TYPE_CODE(sub) == TYPE_CODE_STRUCT || TYPE_CODE(sub) == TYPE_CODE_UNION) {
        type *r = struct_elt_in(sub, name);
        if (r != nullptr)
          return r;
      }
    }
  }
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    type *r = struct_elt_in(check_typedef(TYPE_BASECLASS(t, i)), name);
    if (r != nullptr)
      return r;
  }
  return nullptr;
}

type *lookup_struct_elt_type(type *t, const char *name, int noerr) {
  // Strips every level of pointer and reference, resolving typedefs between levels, so a pointer
  // to a pointer to a struct works like the struct itself.
  for (;;) {
    t = check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
      break;
    t = TYPE_TARGET_TYPE(t);
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) {
    // The string must outlive the error call that prints it, so a cleanup frees it.
    char *type_name = type_to_string(t);
    make_cleanup(xfree, type_name);
    error(_("Type %s is not a structure or union type."), type_name);
  }
  type *r = struct_elt_in(t, name);
  if (r != nullptr)
    return r;
  if (noerr)
    return nullptr;
  char *type_name = type_to_string(t);
  make_cleanup(xfree, type_name);
  error(_("Type %s has no component named %s."), type_name, name);
}

// ---- Bounds and predicates ----

int get_discrete_bounds(type *t, LONGEST *lowp, LONGEST *highp) {
  // Returns 1 for a range type, 0 for other types with known bounds and -1 for failure, so callers
  // should test for a negative result, not for zero. An empty type is reported as 0 to -1.
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_RANGE:
    *lowp = TYPE_LOW_BOUND(t);
    *highp = TYPE_HIGH_BOUND(t);
    return 1;
  case TYPE_CODE_ENUM:
    // Enumerator values are kept in the field's bit position slot. Values 3, 1 and 7 give the
    // bounds 1 and 7; they need not be sorted.
    if (TYPE_NFIELDS(t) > 0) {
      *lowp = *highp = TYPE_FIELD_BITPOS(t, 0);
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        if (TYPE_FIELD_BITPOS(t, i) < *lowp)
          *lowp = TYPE_FIELD_BITPOS(t, i);
        if (TYPE_FIELD_BITPOS(t, i) > *highp)
          *highp = TYPE_FIELD_BITPOS(t, i);
      }
      // Besides answering, this marks an enum without negative values as unsigned.
      if (*lowp >= 0)
        TYPE_UNSIGNED(t) = 1;
    } else {
      *lowp = 0;
      *highp = -1;
    }
    return 0;
  case TYPE_CODE_BOOL:
    *lowp = 0;
    *highp = 1;
    return 0;
  case TYPE_CODE_INT:
    if (TYPE_LENGTH(t) > sizeof(LONGEST))
      return -1;
    if (!TYPE_UNSIGNED(t)) {
      // A zero-length integer has no values: the empty range 0 to -1.
      if (TYPE_LENGTH(t) == 0) {
        *lowp = 0;
        *highp = -1;
        return 0;
      }
      // For one 8-bit byte top is 128, giving -128 to 127. The arithmetic is unsigned because
      // negating the top value of the widest type would overflow a LONGEST.
      ULONGEST top = ULONGEST(1) << (TYPE_LENGTH(t) * TARGET_CHAR_BIT - 1);
      *lowp = static_cast<LONGEST>(0 - top);
      *highp = static_cast<LONGEST>(top - 1);
      return 0;
    }
    [[fallthrough]];
  case TYPE_CODE_CHAR:
    *lowp = 0;
    // One 8-bit byte gives (1 << 8) - 1 = 255. Widths of LONGEST and above are split off first,
    // since shifting a ULONGEST by its full width is undefined; the all-ones maximum of the widest
    // type reads as -1 in a LONGEST.
    if (TYPE_LENGTH(t) == 0)
      *highp = -1;
    else if (TYPE_LENGTH(t) >= sizeof(LONGEST))
      *highp = -1;
    else
      *highp = static_cast<LONGEST>((ULONGEST(1) << (TYPE_LENGTH(t) * TARGET_CHAR_BIT)) - 1);
    // The bounds have already been written when this fails, so they mean nothing unless the result
    // is checked.
    if (TYPE_LENGTH(t) > sizeof(LONGEST))
      return -1;
    return 0;
  default:
    return -1;
  }
}

// Returns 1 on success and 0 on failure, unlike get_discrete_bounds. Either output pointer may be
// null when that bound is not wanted. The array type itself is not resolved here, so a typedef
// must be stripped by the caller.
int get_array_bounds(type *array_type, LONGEST *low_bound, LONGEST *high_bound) {
  if (TYPE_NFIELDS(array_type) < 1)
    return 0;
  type *index = TYPE_INDEX_TYPE(array_type);
  if (index == nullptr)
    return 0;
  // Locals take the bounds, so the caller's variables stay untouched on each failing path.
  LONGEST low = 0, high = 0;
  if (get_discrete_bounds(index, &low, &high) < 0)
    return 0;
  type *range = check_typedef(index);
  if (TYPE_CODE(range) == TYPE_CODE_RANGE) {
    // An undefined bound is a failure only if it was asked for: for an array with low bound 0 and
    // no known high bound, asking for the low bound alone succeeds.
    if ((low_bound != nullptr && TYPE_LOW_BOUND_UNDEFINED(range)) ||
        (high_bound != nullptr && TYPE_HIGH_BOUND_UNDEFINED(range)))
      return 0;
  }
  if (low_bound != nullptr)
    *low_bound = low;
  if (high_bound != nullptr)
    *high_bound = high;
  return 1;
}

int is_integral_type(type *t) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_FLAGS:
  case TYPE_CODE_BOOL:
  // A range counts as integral by its code alone; its base type is not examined.
  case TYPE_CODE_RANGE:
    return 1;
  default:
    return 0;
  }
}

int can_dereference(type *t) {
  if (t == nullptr)
    return 0;
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_PTR &&
         TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_VOID;
}

int is_deduced_placeholder_type(type *t) {
  if (t == nullptr)
    return 0;
  t = check_typedef(t);
  // The debug information names them as an unspecified type, which is
  // read as a void of that name.
  const char *name = TYPE_NAME(t);
  return TYPE_CODE(t) == TYPE_CODE_VOID && name != nullptr &&
         (strcmp(name, "auto") == 0 || strcmp(name, "decltype(auto)") == 0);
}

unsigned sizeof_type_length(type *t) {
  t = check_typedef(t);
  // Follows the C++ rule that sizeof a reference is the size of the type referred to: a reference
  // to a one-byte char gives 1, not the size of a pointer.
  if (TYPE_CODE(t) == TYPE_CODE_REF && TYPE_TARGET_TYPE(t) != nullptr)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return TYPE_LENGTH(t);
}

// Returns the field number of the virtual table pointer, or -1 if neither the type nor its bases
// have one. The number indexes the fields of the type stored in *BASETYPEP, which may be a base
// and not T, so the two must be used together. On -1 *BASETYPEP is left unset.
int get_vptr_fieldno(type *t, type **basetypep) {
  t = check_typedef(t);
  if (TYPE_VPTR_FIELDNO(t) < 0) {
    for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
      type *baseclass = check_typedef(TYPE_BASECLASS(t, i));
      type *basetype;
      int fieldno = get_vptr_fieldno(baseclass, &basetype);
      if (fieldno >= 0) {
        // The answer is cached in T only if the base belongs to the same object file, so T never
        // holds a pointer to a type owned by another one that may be freed first.
        if (TYPE_OBJFILE(basetype) == TYPE_OBJFILE(t)) {
          TYPE_VPTR_FIELDNO(t) = fieldno;
          TYPE_VPTR_BASETYPE(t) = basetype;
        }
        if (basetypep != nullptr)
          *basetypep = basetype;
        return fieldno;
      }
    }
    return -1;
  }
  if (basetypep != nullptr)
    *basetypep = TYPE_VPTR_BASETYPE(t);
  return TYPE_VPTR_FIELDNO(t);
}

// ---- Standard types ----

static struct kvtarch_data *kvttypes_data;

// Builds the whole table for one architecture. Order matters where one type is made from another:
// float and double precede the complex types, and void precedes the data and function pointers.
static void *kvttypes_post_init(kvtarch *arch) {
  struct builtin_type *bt = KVTARCH_OBSTACK_ZALLOC(arch, struct builtin_type);
  bt->builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "void");
  // The fourth line of such calls is not needed here: the third argument means unsigned, so it is
  // the negation of the architecture's char signedness.
  bt->builtin_char = arch_integer_type(arch, TARGET_CHAR_BIT, !kvtarch_char_signed(arch), "char");
  bt->builtin_signed_char = arch_integer_type(arch, TARGET_CHAR_BIT, 0, "signed char");
  bt->builtin_unsigned_char = arch_integer_type(arch, TARGET_CHAR_BIT, 1, "unsigned char");
  bt->builtin_short = arch_integer_type(arch, kvtarch_short_bit(arch), 0, "short");
  bt->builtin_unsigned_short =
      arch_integer_type(arch, kvtarch_short_bit(arch), 1, "unsigned short");
  bt->builtin_int = arch_integer_type(arch, kvtarch_int_bit(arch), 0, "int");
  bt->builtin_unsigned_int = arch_integer_type(arch, kvtarch_int_bit(arch), 1, "unsigned int");
  bt->builtin_long = arch_integer_type(arch, kvtarch_long_bit(arch), 0, "long");
  bt->builtin_unsigned_long = arch_integer_type(arch, kvtarch_long_bit(arch), 1, "unsigned long");
  bt->builtin_long_long = arch_integer_type(arch, kvtarch_long_long_bit(arch), 0, "long long");
  bt->builtin_unsigned_long_long =
      arch_integer_type(arch, kvtarch_long_long_bit(arch), 1, "unsigned long long");
  bt->builtin_float =
      arch_float_type(arch, kvtarch_float_bit(arch), "float", kvtarch_float_format(arch));
  bt->builtin_double =
      arch_float_type(arch, kvtarch_double_bit(arch), "double", kvtarch_double_format(arch));
  bt->builtin_long_double = arch_float_type(arch, kvtarch_long_double_bit(arch), "long double",
                                            kvtarch_long_double_format(arch));
  bt->builtin_complex = arch_complex_type(arch, "complex", bt->builtin_float);
  bt->builtin_double_complex = arch_complex_type(arch, "double complex", bt->builtin_double);
  bt->builtin_string = arch_type(arch, TYPE_CODE_STRING, 1, "string");
  bt->builtin_bool = arch_type(arch, TYPE_CODE_BOOL, 1, "bool");
  bt->builtin_decfloat = arch_type(arch, TYPE_CODE_DECFLOAT, 32 / 8, "_Decimal32");
  bt->builtin_decdouble = arch_type(arch, TYPE_CODE_DECFLOAT, 64 / 8, "_Decimal64");
  bt->builtin_declong = arch_type(arch, TYPE_CODE_DECFLOAT, 128 / 8, "_Decimal128");
  bt->builtin_true_char = arch_character_type(arch, TARGET_CHAR_BIT, 0, "true character");
  bt->builtin_true_unsigned_char =
      arch_character_type(arch, TARGET_CHAR_BIT, 1, "true character");
  // A zero-length integer, for which get_discrete_bounds reports the empty range 0 to -1.
  bt->builtin_int0 = arch_type(arch, TYPE_CODE_INT, 0, "int0_t");
  bt->builtin_int8 = arch_integer_type(arch, 8, 0, "int8_t");
  // The flag sets the 8-bit integers apart from the character types of the same size.
  TYPE_INSTANCE_FLAGS(bt->builtin_int8) |= TYPE_NOTTEXT;
  bt->builtin_uint8 = arch_integer_type(arch, 8, 1, "uint8_t");
  TYPE_INSTANCE_FLAGS(bt->builtin_uint8) |= TYPE_NOTTEXT;
  bt->builtin_int16 = arch_integer_type(arch, 16, 0, "int16_t");
  bt->builtin_uint16 = arch_integer_type(arch, 16, 1, "uint16_t");
  bt->builtin_int32 = arch_integer_type(arch, 32, 0, "int32_t");
  bt->builtin_uint32 = arch_integer_type(arch, 32, 1, "uint32_t");
  bt->builtin_int64 = arch_integer_type(arch, 64, 0, "int64_t");
  bt->builtin_uint64 = arch_integer_type(arch, 64, 1, "uint64_t");
  bt->builtin_int128 = arch_integer_type(arch, 128, 0, "int128_t");
  bt->builtin_uint128 = arch_integer_type(arch, 128, 1, "uint128_t");
  bt->builtin_char16 = arch_integer_type(arch, 16, 0, "char16_t");
  bt->builtin_char32 = arch_integer_type(arch, 32, 0, "char32_t");
  bt->builtin_data_ptr = lookup_pointer_type(bt->builtin_void);
  bt->builtin_func_ptr = lookup_pointer_type(lookup_function_type(bt->builtin_void));
  bt->internal_fn = arch_type(arch, TYPE_CODE_INTERNAL_FUNCTION, 0, "<internal function>");
  return bt;
}

// The key is registered on first use, so this works even before _initialize_kvttypes has run; the
// null check in both places keeps a second key from being made.
const struct builtin_type *builtin_type(kvtarch *arch) {
  if (kvttypes_data == nullptr)
    kvttypes_data = kvtarch_data_register_post_init(kvttypes_post_init);
  return static_cast<const struct builtin_type *>(kvtarch_data(arch, kvttypes_data));
}

static const struct objfile_data *objfile_type_data;

const struct objfile_type *objfile_type(objfile *o) {
  if (objfile_type_data == nullptr)
    objfile_type_data = register_objfile_data();
  auto *ot = static_cast<struct objfile_type *>(objfile_data(o, objfile_type_data));
  if (ot != nullptr)
    return ot;
  kvtarch *arch = get_objfile_arch(o);
  // The table is allocated with the object file and shares its lifetime. Unlike the zeroed
  // architecture table, this memory is not cleared, so any member added to the struct must be
  // given a value below.
  ot = static_cast<struct objfile_type *>(objalloc_alloc(o->objfile_obstack, sizeof *ot));
  if (ot == nullptr)
    nomem(sizeof *ot);
  int u = TYPE_FLAG_UNSIGNED;
  // Plain char carries the no-sign mark in either case and is also unsigned where the architecture
  // says so.
  int char_flags = TYPE_FLAG_NOSIGN | (kvtarch_char_signed(arch) ? 0 : u);
  ot->builtin_void = init_type(TYPE_CODE_VOID, 1, 0, "void", o);
  ot->builtin_char = init_type(TYPE_CODE_INT, 1, char_flags, "char", o);
  // init_type takes a length in bytes while the architecture reports bits, hence the division: 16
  // bits give 2.
  ot->builtin_short = init_type(TYPE_CODE_INT, kvtarch_short_bit(arch) / 8, 0, "short", o);
  ot->builtin_int = init_type(TYPE_CODE_INT, kvtarch_int_bit(arch) / 8, 0, "int", o);
  ot->builtin_long = init_type(TYPE_CODE_INT, kvtarch_long_bit(arch) / 8, 0, "long", o);
  ot->builtin_long_long =
      init_type(TYPE_CODE_INT, kvtarch_long_long_bit(arch) / 8, 0, "long long", o);
  ot->builtin_signed_char = init_type(TYPE_CODE_INT, 1, 0, "signed char", o);
  ot->builtin_unsigned_char = init_type(TYPE_CODE_INT, 1, u, "unsigned char", o);
  ot->builtin_unsigned_short =
      init_type(TYPE_CODE_INT, kvtarch_short_bit(arch) / 8, u, "unsigned short", o);
  ot->builtin_unsigned_int =
      init_type(TYPE_CODE_INT, kvtarch_int_bit(arch) / 8, u, "unsigned int", o);
  ot->builtin_unsigned_long =
      init_type(TYPE_CODE_INT, kvtarch_long_bit(arch) / 8, u, "unsigned long", o);
  ot->builtin_unsigned_long_long =
      init_type(TYPE_CODE_INT, kvtarch_long_long_bit(arch) / 8, u, "unsigned long long", o);
  ot->builtin_float = init_type(TYPE_CODE_FLT, kvtarch_float_bit(arch) / 8, 0, "float", o);
  TYPE_FLOATFORMAT(ot->builtin_float) = kvtarch_float_format(arch);
  ot->builtin_double = init_type(TYPE_CODE_FLT, kvtarch_double_bit(arch) / 8, 0, "double", o);
  TYPE_FLOATFORMAT(ot->builtin_double) = kvtarch_double_format(arch);
  ot->builtin_long_double =
      init_type(TYPE_CODE_FLT, kvtarch_long_double_bit(arch) / 8, 0, "long double", o);
  TYPE_FLOATFORMAT(ot->builtin_long_double) = kvtarch_long_double_format(arch);
  ot->builtin_core_addr =
      init_type(TYPE_CODE_INT, kvtarch_addr_bit(arch) / 8, u, "__CORE_ADDR", o);
  ot->builtin_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", o);
  ot->nodebug_text_symbol =
      init_type(TYPE_CODE_FUNC, 1, 0, "<text variable, no debug info>", o);
  // Makes the type read as a function returning int, the result assumed for code without debug
  // information.
  TYPE_TARGET_TYPE(ot->nodebug_text_symbol) = ot->builtin_int;
  ot->nodebug_data_symbol = init_type(TYPE_CODE_INT, kvtarch_int_bit(arch) / 8, 0,
                                      "<data variable, no debug info>", o);
  ot->nodebug_unknown_symbol =
      init_type(TYPE_CODE_INT, 1, 0, "<variable (not text or data), no debug info>", o);
  ot->nodebug_tls_symbol = init_type(TYPE_CODE_INT, kvtarch_int_bit(arch) / 8, 0,
                                     "<thread local variable, no debug info>", o);
  // Stored only once the table is complete; later calls then return this same table.
  set_objfile_data(o, objfile_type_data, ot);
  return ot;
}

// ---- Settings ----

static void show_opaque_type_resolution(ui_file *file, int, cmd_list_element *,
                                        const char *value) {
  fprintf_filtered(file,
                   _("Resolution of opaque struct/class/union types (if set before loading "
                     "symbols) is %s.\n"),
                   value);
}

static void show_overload_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugging of C++ overloading is %s.\n"), value);
}

void _initialize_kvttypes(void) {
  if (kvttypes_data == nullptr)
    kvttypes_data = kvtarch_data_register_post_init(kvttypes_post_init);
  if (objfile_type_data == nullptr)
    objfile_type_data = register_objfile_data();

  add_setshow_zinteger_cmd("overload", no_class, &overload_debug,
                           _("Set debugging of C++ overloading."),
                           _("Show debugging of C++ overloading."),
                           _("When enabled, ranking of the functions is displayed."), nullptr,
                           show_overload_debug, &setdebuglist, &showdebuglist);

  // check_typedef_1 reads this variable on each resolution, so a change affects types that are
  // still opaque, while those already completed stay so.
  add_setshow_boolean_cmd("opaque-type-resolution", class_support, &opaque_type_resolution,
                          _("Set resolution of opaque struct/class/union types (if set before "
                            "loading symbols)."),
                          _("Show resolution of opaque struct/class/union types (if set before "
                            "loading symbols)."),
                          nullptr, nullptr, show_opaque_type_resolution, &setlist, &showlist);
}
