// Type records: construction, variants, derived types, copies and the
// maintenance dump.
#include "kvt/value/kvttypes.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "kvt/cp/cp-abi.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "libmerrow/floatformat.h"
#include "libmerrow/hashtab.h"
#include "libmerrow/objalloc.h"

// Broken invariants, reported in the words of the condition they break.
#define type_assert(expr, text)                                                \
  ((expr) ? (void)0                                                            \
          : internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, text))

// Every type is a small variant record pointing to a main_type that its qualified variants share,
// and the variants are linked in a ring through TYPE_CHAIN. A record and what hangs off it come
// from the pool of its owner, an objfile or an architecture, and the owner is stored in the main
// type, so it has to be set before names, fields or auxiliary data are allocated. Constructors
// build basic types, the make, lookup and create functions derive pointers, functions, ranges and
// arrays from them, and the smash functions rebuild a record in place so that existing pointers to
// it stay good. When an objfile goes away, copy_type_recursive moves the graph of types it is
// given onto the architecture's pool, using a hash table to keep sharing and cycles intact. The
// dump walks the same graph and remembers the types it has printed, so that it ends on recursive
// classes.
const cplus_struct_type cplus_struct_default = {};
const kesh_type_data kesh_aux_default = {nullptr};

// Falls back to the shared default record when the type has no C++ data, so readers get a valid
// pointer and need no null check. That default is const and common to many types: call
// allocate_cplus_struct_type before writing to a type's C++ data.
const cplus_struct_type *type_cplus_data(const type *t) {
  if (TYPE_SPECIFIC_FIELD(t) == TYPE_SPECIFIC_CPLUS_STUFF && TYPE_RAW_CPLUS_SPECIFIC(t) != nullptr)
    return TYPE_RAW_CPLUS_SPECIFIC(t);
  return &cplus_struct_default;
}

// A static member has no offset within the object. Its location kind tells this: it is found by a
// linkage name or by an address instead of a bit position.
int field_is_static(const field *f) {
  return f->loc_kind == FIELD_LOC_KIND_PHYSNAME || f->loc_kind == FIELD_LOC_KIND_PHYSADDR;
}

// Clears the block itself because objalloc_alloc hands out raw memory, and the constructors count
// on zero for the flags, pointers and caches they do not set. Blocks are not freed one by one;
// they go with the objfile's pool.
static void *objfile_zalloc(objfile *o, size_t size) {
  void *p = objalloc_alloc(o->objfile_obstack, size);
  if (p == nullptr)
    nomem(static_cast<long>(size));
  memset(p, 0, size);
  return p;
}

// An architecture's types live as long as the architecture: on its pool.
static void *arch_zalloc(kvtarch *arch, size_t size) {
  return kvtarch_obstack_zalloc(arch, static_cast<long>(size));
}

// Takes memory from the pool that owns the type, so that the data lives as long as the record
// pointing to it. The ownership flag and the owner must already be set in the main type.
void *type_alloc(type *t, size_t size) {
  if (TYPE_OBJFILE_OWNED(t))
    return objfile_zalloc(TYPE_OWNER(t).objfile, size);
  return arch_zalloc(TYPE_OWNER(t).kvtarch, size);
}

// The copy belongs to the type's own pool, so the caller's string may go away afterwards. A null
// name stays null.
static char *type_strdup(type *t, const char *s) {
  if (s == nullptr)
    return nullptr;
  size_t n = strlen(s) + 1;
  char *r = static_cast<char *>(type_alloc(t, n));
  memcpy(r, s, n);
  return r;
}

// The result is a bare type: undefined code, zero length, no name. Callers fill in the rest.
type *alloc_type(objfile *o) {
  type_assert(o != nullptr, "objfile != NULL");
  type *t = static_cast<type *>(objfile_zalloc(o, sizeof(type)));
  t->main_type = static_cast<main_type *>(objfile_zalloc(o, sizeof(main_type)));
  OBJSTAT(o, n_types)++;
  // The flag says which member of the owner is valid. type_alloc and get_type_arch read the two
  // together, so they must change together.
  TYPE_OBJFILE_OWNED(t) = 1;
  TYPE_OWNER(t).objfile = o;
  t->main_type->code = TYPE_CODE_UNDEF;
  // Zero is a valid field number, so the cleared memory will not do here; -1 stands for no known
  // vtable pointer field.
  TYPE_VPTR_FIELDNO(t) = -1;
  // A new type is a ring of one. The loops over variants stop when they are back at their start,
  // and a null link would break them.
  TYPE_CHAIN(t) = t;
  return t;
}

// Counterpart of alloc_type for types that belong to no objfile. It sets the same starting state,
// but keeps no count of the types made.
type *alloc_type_arch(kvtarch *kvtarch) {
  type_assert(kvtarch != nullptr, "kvtarch != NULL");
  type *t = static_cast<type *>(arch_zalloc(kvtarch, sizeof(type)));
  t->main_type = static_cast<main_type *>(arch_zalloc(kvtarch, sizeof(main_type)));
  TYPE_OBJFILE_OWNED(t) = 0;
  TYPE_OWNER(t).kvtarch = kvtarch;
  t->main_type->code = TYPE_CODE_UNDEF;
  TYPE_VPTR_FIELDNO(t) = -1;
  TYPE_CHAIN(t) = t;
  return t;
}

// Only the owner is taken over from the given type, none of its contents. Derived types use this
// so that a pointer or an array lives exactly as long as the type it refers to.
type *alloc_type_copy(const type *t) {
  if (TYPE_OBJFILE_OWNED(t))
    return alloc_type(TYPE_OWNER(t).objfile);
  return alloc_type_arch(TYPE_OWNER(t).kvtarch);
}

kvtarch *get_type_arch(const type *t) {
  if (TYPE_OBJFILE_OWNED(t))
    return get_objfile_arch(TYPE_OWNER(t).objfile);
  return TYPE_OWNER(t).kvtarch;
}

// The plain name wins over the tag name. The result is null when the type has neither.
const char *type_name_no_tag(const type *t) {
  if (TYPE_NAME(t) != nullptr)
    return TYPE_NAME(t);
  return TYPE_TAG_NAME(t);
}

// Spreads the flag word over the bitfields of the main type. Each one is assigned rather than
// or-ed in, so a flag missing from the word ends up cleared. As they sit in the main type, these
// flags hold for all variants in the ring, unlike the instance flags.
static void set_init_flags(type *t, int flags) {
  main_type *m = t->main_type;
  m->flag_unsigned = (flags & TYPE_FLAG_UNSIGNED) != 0;
  m->flag_nosign = (flags & TYPE_FLAG_NOSIGN) != 0;
  m->flag_stub = (flags & TYPE_FLAG_STUB) != 0;
  m->flag_target_stub = (flags & TYPE_FLAG_TARGET_STUB) != 0;
  m->flag_static = (flags & TYPE_FLAG_STATIC) != 0;
  m->flag_prototyped = (flags & TYPE_FLAG_PROTOTYPED) != 0;
  m->flag_incomplete = (flags & TYPE_FLAG_INCOMPLETE) != 0;
  m->flag_varargs = (flags & TYPE_FLAG_VARARGS) != 0;
  m->flag_vector = (flags & TYPE_FLAG_VECTOR) != 0;
  m->flag_fixed_instance = (flags & TYPE_FIXED_INSTANCE) != 0;
  m->flag_stub_supported = (flags & TYPE_STUB_SUPPORTED) != 0;
}

// Chooses which kind of type-specific data the record carries, which later decides how that data
// is read. Codes not listed keep the zero value left by the allocation.
static void set_kind_for_code(type *t, enum type_code code) {
  switch (code) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_NAMESPACE:
    INIT_CPLUS_SPECIFIC(t);
    break;
  case TYPE_CODE_FLT:
    TYPE_SPECIFIC_FIELD(t) = TYPE_SPECIFIC_FLOATFORMAT;
    break;
  case TYPE_CODE_FUNC:
    TYPE_SPECIFIC_FIELD(t) = TYPE_SPECIFIC_CALLING_CONVENTION;
    break;
  default:
    break;
  }
}

type *init_type(enum type_code code, int length, int flags, const char *name, objfile *o) {
  type *t = alloc_type(o);
  t->main_type->code = code;
  TYPE_LENGTH(t) = length;
  // The bits below TYPE_FLAG_MIN are not accepted here. set_init_flags has no use for them, so the
  // assertion catches a caller that passes a flag of another set instead of losing it quietly.
  type_assert(!(flags & (TYPE_FLAG_MIN - 1)), "!(flags & (TYPE_FLAG_MIN - 1))");
  set_init_flags(t, flags);
  TYPE_NAME(t) = type_strdup(t, name);
  // Plain char is neither declared signed nor unsigned, so it is marked as such by its name. The
  // comparison is exact: "signed char" and "unsigned char" do not match.
  if (name != nullptr && strcmp(name, "char") == 0)
    TYPE_NOSIGN(t) = 1;
  set_kind_for_code(t, code);
  return t;
}

// Leaves the flags and the type-specific kind as allocated, where init_type sets them from its
// arguments. The callers below add what their code needs.
type *arch_type(kvtarch *arch, enum type_code code, int length, const char *name) {
  type *t = alloc_type_arch(arch);
  t->main_type->code = code;
  TYPE_LENGTH(t) = length;
  TYPE_NAME(t) = type_strdup(t, name);
  return t;
}

// Takes the size in bits and stores it in bytes, so 32 becomes a length of 4. The division drops a
// remainder, so the size should be a whole number of bytes. The type is signed unless unsigned_p
// is set.
type *arch_integer_type(kvtarch *arch, int bit, int unsigned_p, const char *name) {
  type *t = arch_type(arch, TYPE_CODE_INT, bit / TARGET_CHAR_BIT, name);
  if (unsigned_p)
    TYPE_UNSIGNED(t) = 1;
  if (name != nullptr && strcmp(name, "char") == 0)
    TYPE_NOSIGN(t) = 1;
  return t;
}

type *arch_character_type(kvtarch *arch, int bit, int unsigned_p, const char *name) {
  type *t = arch_type(arch, TYPE_CODE_CHAR, bit / TARGET_CHAR_BIT, name);
  if (unsigned_p)
    TYPE_UNSIGNED(t) = 1;
  return t;
}

type *arch_boolean_type(kvtarch *arch, int bit, int unsigned_p, const char *name) {
  type *t = arch_type(arch, TYPE_CODE_BOOL, bit / TARGET_CHAR_BIT, name);
  if (unsigned_p)
    TYPE_UNSIGNED(t) = 1;
  return t;
}

type *arch_float_type(kvtarch *arch, int bit, const char *name,
                      const struct floatformat **floatformats) {
  // A size of -1 asks for the size of the format itself: a totalsize of 64 gives a length of 8.
  // Only the first entry is measured, though both must be present.
  if (bit == -1) {
    type_assert(floatformats != nullptr, "floatformats != NULL");
    type_assert(floatformats[0] != nullptr && floatformats[1] != nullptr,
                "floatformats[0] != NULL && floatformats[1] != NULL");
    bit = floatformats[0]->totalsize;
  }
  type_assert(bit >= 0, "bit >= 0");
  type *t = arch_type(arch, TYPE_CODE_FLT, bit / TARGET_CHAR_BIT, name);
  // The caller's array is kept by pointer, not copied, so it has to outlive the type.
  TYPE_FLOATFORMAT(t) = floatformats;
  return t;
}

// The length covers two parts of the target type: an 8-byte float gives a 16-byte complex.
type *arch_complex_type(kvtarch *arch, const char *name, type *target_type) {
  type *t = arch_type(arch, TYPE_CODE_COMPLEX, 2 * TYPE_LENGTH(target_type), name);
  TYPE_TARGET_TYPE(t) = target_type;
  return t;
}

type *arch_flags_type(kvtarch *arch, const char *name, int length) {
  type *t = arch_type(arch, TYPE_CODE_FLAGS, length, name);
  TYPE_UNSIGNED(t) = 1;
  // One field is reserved for each bit, so a 4-byte register type gets 32 fields and field number
  // N describes bit N. The array is cleared, so a bit that is never described has a null name.
  int nfields = length * TARGET_CHAR_BIT;
  TYPE_NFIELDS(t) = nfields;
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ZALLOC(t, nfields * sizeof(field)));
  return t;
}

void append_flags_type_flag(type *t, int bitpos, const char *name) {
  type_assert(TYPE_CODE(t) == TYPE_CODE_FLAGS, "TYPE_CODE (type) == TYPE_CODE_FLAGS");
  type_assert(bitpos < TYPE_NFIELDS(t), "bitpos < TYPE_NFIELDS (type)");
  type_assert(bitpos >= 0, "bitpos >= 0");
  // The name is copied to the type's pool. Without a name the bit is marked as unused by a bit
  // position of -1, since 0 is a real position.
  if (name != nullptr) {
    TYPE_FIELD_NAME(t, bitpos) = type_strdup(t, name);
    SET_FIELD_BITPOS(TYPE_FIELD(t, bitpos), bitpos);
  } else {
    SET_FIELD_BITPOS(TYPE_FIELD(t, bitpos), -1);
  }
}

type *arch_composite_type(kvtarch *arch, const char *name, enum type_code code) {
  type_assert(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION,
              "code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION");
  type *t = arch_type(arch, code, 0, nullptr);
  // The tag name is kept by pointer, unlike the names given to arch_type, so the string must live
  // as long as the type. The length starts at 0 and grows as fields are appended.
  TYPE_TAG_NAME(t) = name;
  INIT_CPLUS_SPECIFIC(t);
  return t;
}

// Grows the field array by one by moving it to a new block: for a third field, room for three is
// allocated and two are copied. A field pointer returned by an earlier call then refers to the old
// array, so changes made through it no longer reach the type. The name is kept by pointer. The
// type's length is left to the caller.
field *append_composite_type_field_raw(type *t, const char *name, type *ftype) {
  int n = TYPE_NFIELDS(t) + 1;
  field *f = static_cast<field *>(TYPE_ALLOC(t, n * sizeof(field)));
  if (n > 1)
    memcpy(f, TYPE_FIELDS(t), (n - 1) * sizeof(field));
  TYPE_FIELDS(t) = f;
  TYPE_NFIELDS(t) = n;
  field *last = &f[n - 1];
  memset(last, 0, sizeof *last);
  FIELD_TYPE(*last) = ftype;
  FIELD_NAME(*last) = name;
  return last;
}

void append_composite_type_field_aligned(type *t, const char *name, type *ftype, int) {
  field *f = append_composite_type_field_raw(t, name, ftype);
  if (TYPE_CODE(t) == TYPE_CODE_UNION) {
    // A union is as long as its longest member: members of 4, 8 and 2 bytes take the length to 4,
    // then 8, and leave it there. The bit positions remain 0 from the cleared field.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(ftype))
      TYPE_LENGTH(t) = TYPE_LENGTH(ftype);
  } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    TYPE_LENGTH(t) += TYPE_LENGTH(ftype);
    if (TYPE_NFIELDS(t) > 1) {
      // The previous field is the neighbour in memory because the raw append has just placed all
      // fields in one new array.
      field *prev = f - 1;
      SET_FIELD_BITPOS(*f, FIELD_BITPOS(*prev) +
                               static_cast<int>(TYPE_LENGTH(FIELD_TYPE(*prev)) * TARGET_CHAR_BIT));
    }
  }
}

void append_composite_type_field(type *t, const char *name, type *ftype) {
  append_composite_type_field_aligned(t, name, ftype, 0);
}

void allocate_cplus_struct_type(type *t) {
  // A type that already has its own C++ data keeps it, so calling this again is harmless and loses
  // nothing.
  if (HAVE_CPLUS_STRUCT(t))
    return;
  TYPE_SPECIFIC_FIELD(t) = TYPE_SPECIFIC_CPLUS_STUFF;
  TYPE_RAW_CPLUS_SPECIFIC(t) =
      static_cast<cplus_struct_type *>(TYPE_ALLOC(t, sizeof(cplus_struct_type)));
}

// Unlike the C++ counterpart this does not look for existing data: each call attaches a new
// record, and a descriptive type set before is no longer reachable from this type.
void allocate_kesh_aux_type(type *t) {
  TYPE_SPECIFIC_FIELD(t) = TYPE_SPECIFIC_KESH_STUFF;
  TYPE_KESH_STUFF(t) = static_cast<kesh_type_data *>(TYPE_ALLOC(t, sizeof(kesh_type_data)));
}

// ---- Variants ----

type *make_qualified_type(type *t, int new_flags, type *storage) {
  type *ntype = t;
  do {
    if (TYPE_INSTANCE_FLAGS(ntype) == new_flags)
      return ntype;
    ntype = TYPE_CHAIN(ntype);
  } while (ntype != t);

  if (storage == nullptr) {
    ntype = static_cast<type *>(TYPE_ALLOC(t, sizeof(type)));
    ntype->main_type = t->main_type;
  } else {
    ntype = storage;
    // The variant points to the main type of the original, so both must come from the same
    // objfile; otherwise one could be freed while the other still refers to it.
    type_assert(TYPE_OBJFILE(t) == TYPE_OBJFILE(storage), "TYPE_OBJFILE (type) == TYPE_OBJFILE (storage)");
    ntype->main_type = t->main_type;
  }
  // The caches start empty because a pointer to this variant is a different type from a pointer to
  // the original: "const int *" is not "int *".
  TYPE_POINTER_TYPE(ntype) = nullptr;
  TYPE_REFERENCE_TYPE(ntype) = nullptr;
  // The new record goes in right after the original. Its own link is set first, as the next line
  // overwrites the link it is taken from.
  TYPE_CHAIN(ntype) = TYPE_CHAIN(t);
  TYPE_CHAIN(t) = ntype;
  TYPE_INSTANCE_FLAGS(ntype) = new_flags;
  TYPE_LENGTH(ntype) = TYPE_LENGTH(t);
  return ntype;
}

type *make_cv_type(int cnst, int voltl, type *t, type **typeptr) {
  // Both qualifiers are cleared and then set from the arguments, so this replaces them rather than
  // adding to them: passing 0 for cnst on a const type gives the variant without const. Address
  // space flags are kept.
  int new_flags = TYPE_INSTANCE_FLAGS(t) & ~(TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
  if (cnst)
    new_flags |= TYPE_FLAG_CONST;
  if (voltl)
    new_flags |= TYPE_FLAG_VOLATILE;
  type *storage = nullptr;
  if (typeptr != nullptr && *typeptr != nullptr) {
    type_assert(TYPE_OBJFILE(*typeptr) == TYPE_OBJFILE(t), "TYPE_OBJFILE (*typeptr) == TYPE_OBJFILE (type)");
    storage = *typeptr;
  }
  type *ntype = make_qualified_type(t, new_flags, storage);
  // The slot receives whatever variant was chosen. If the ring already held a match, that is not
  // the storage the caller passed in.
  if (typeptr != nullptr)
    *typeptr = ntype;
  return ntype;
}

type *make_type_with_address_space(type *t, int space_flag) {
  // A type has one address space at a time, so the old space and class bits go before the new ones
  // are added. Const and volatile are kept.
  int new_flags = (TYPE_INSTANCE_FLAGS(t) & ~(TYPE_FLAG_CODE_SPACE | TYPE_FLAG_DATA_SPACE |
                                               TYPE_FLAG_ADDRESS_CLASS_1 |
                                               TYPE_FLAG_ADDRESS_CLASS_2)) |
                  space_flag;
  return make_qualified_type(t, new_flags, nullptr);
}

int address_space_name_to_int(kvtarch *arch, const char *space_identifier) {
  int type_flags;
  // The two built-in names are tried first, so an architecture cannot give "code" or "data"
  // another meaning. Its own names are asked for only if it supports them, and the flags it fills
  // in are used only when it reports success. An unknown name ends in an error, not in a return
  // value.
  if (strcmp(space_identifier, "code") == 0)
    return TYPE_FLAG_CODE_SPACE;
  if (strcmp(space_identifier, "data") == 0)
    return TYPE_FLAG_DATA_SPACE;
  if (kvtarch_address_class_name_to_type_flags_p(arch) &&
      kvtarch_address_class_name_to_type_flags(arch, space_identifier, &type_flags))
    return type_flags;
  error(_("Unknown address space specifier: \"%s\""), space_identifier);
}

// Reverse of address_space_name_to_int. The code space is tested first and wins if several bits
// are set. Null means that there is nothing to name, or that the architecture cannot name its
// address classes.
const char *address_space_int_to_name(kvtarch *arch, int space_flag) {
  if (space_flag & TYPE_FLAG_CODE_SPACE)
    return "code";
  if (space_flag & TYPE_FLAG_DATA_SPACE)
    return "data";
  if ((space_flag & (TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2)) &&
      kvtarch_address_class_type_flags_to_name_p(arch))
    return kvtarch_address_class_type_flags_to_name(arch, space_flag);
  return nullptr;
}

void make_vector_type(type *array_type) {
  type *inner = array_type;
  // Goes down to the innermost array, whose target is the real element: for an int[2][4] this
  // stops at the int[4]. The argument must be an array type.
  while (TYPE_CODE(TYPE_TARGET_TYPE(inner)) == TYPE_CODE_ARRAY)
    inner = TYPE_TARGET_TYPE(inner);
  type *elt = TYPE_TARGET_TYPE(inner);
  if (TYPE_CODE(elt) == TYPE_CODE_INT) {
    // Integer elements are switched to a variant marked TYPE_NOTTEXT. The variant is separate, so
    // the ordinary element type is not changed for its other users; the inner array, however, is
    // modified in place.
    int flags = TYPE_INSTANCE_FLAGS(elt) | TYPE_NOTTEXT;
    TYPE_TARGET_TYPE(inner) = make_qualified_type(elt, flags, nullptr);
  }
  TYPE_VECTOR(array_type) = 1;
}

void replace_type(type *ntype, type *t) {
  // The whole ring is checked before anything is written, because the last loop gives all variants
  // one common length. An address class variant may have a pointer size of its own, which that
  // would destroy.
  type *chain = ntype;
  do {
    type_assert(TYPE_ADDRESS_CLASS_ALL(chain) == 0, "TYPE_ADDRESS_CLASS_ALL (chain) == 0");
    chain = TYPE_CHAIN(chain);
  } while (chain != ntype);
  *TYPE_MAIN_TYPE(ntype) = *TYPE_MAIN_TYPE(t);
  // Copying the main type reached all variants at once, since they share it. The length is kept in
  // each record, so it has to be set around the ring. The copy is shallow: both types now refer to
  // the same fields and names.
  chain = ntype;
  do {
    TYPE_LENGTH(chain) = TYPE_LENGTH(t);
    chain = TYPE_CHAIN(chain);
  } while (chain != ntype);
  type_assert(TYPE_INSTANCE_FLAGS(ntype) == TYPE_INSTANCE_FLAGS(t),
              "TYPE_INSTANCE_FLAGS (ntype) == TYPE_INSTANCE_FLAGS (type)");
}

// Clears a record for reuse: the main type keeps only who owns it, and the
// record leaves any ring it was in.
static void smash_type(type *t) {
  // The owner is part of the main type that is about to be cleared. It is saved and put back
  // because later allocations for this type, and get_type_arch, depend on it.
  int owned = TYPE_OBJFILE_OWNED(t);
  main_type::type_owner owner = TYPE_OWNER(t);
  memset(TYPE_MAIN_TYPE(t), 0, sizeof(main_type));
  TYPE_OBJFILE_OWNED(t) = owned;
  TYPE_OWNER(t) = owner;
  TYPE_CHAIN(t) = t;
}

// ---- Derived types ----

static type *make_ptr_or_ref(type *t, type **typeptr, bool ref) {
  type *cached = ref ? TYPE_REFERENCE_TYPE(t) : TYPE_POINTER_TYPE(t);
  if (cached != nullptr) {
    if (typeptr == nullptr)
      return cached;
    // An empty slot only asks for a result, so the cached type will do. A filled slot is storage
    // that must itself become the pointer, because others may refer to it already.
    if (*typeptr == nullptr) {
      *typeptr = cached;
      return cached;
    }
  }
  type *ntype;
  type *chain;
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type_copy(t);
    if (typeptr != nullptr)
      *typeptr = ntype;
  } else {
    ntype = *typeptr;
    // smash_type makes the record a ring of one. The old link is saved and restored so that const
    // and volatile variants of this pointer stay attached.
    chain = TYPE_CHAIN(ntype);
    smash_type(ntype);
    TYPE_CHAIN(ntype) = chain;
  }
  TYPE_TARGET_TYPE(ntype) = t;
  if (ref)
    TYPE_REFERENCE_TYPE(t) = ntype;
  else
    TYPE_POINTER_TYPE(t) = ntype;
  // The size comes from the architecture of the target: 64 pointer bits give a length of 8.
  TYPE_LENGTH(ntype) = kvtarch_ptr_bit(get_type_arch(t)) / TARGET_CHAR_BIT;
  ntype->main_type->code = ref ? TYPE_CODE_REF : TYPE_CODE_PTR;
  if (!ref)
    TYPE_UNSIGNED(ntype) = 1;
  // Variants kept from reused storage have a length of their own and must follow the new one. A
  // fresh type is alone in its ring, so the loop does not run.
  chain = TYPE_CHAIN(ntype);
  while (chain != ntype) {
    TYPE_LENGTH(chain) = TYPE_LENGTH(ntype);
    chain = TYPE_CHAIN(chain);
  }
  return ntype;
}

type *make_pointer_type(type *t, type **typeptr) { return make_ptr_or_ref(t, typeptr, false); }
type *lookup_pointer_type(type *t) { return make_pointer_type(t, nullptr); }
type *make_reference_type(type *t, type **typeptr) { return make_ptr_or_ref(t, typeptr, true); }
type *lookup_reference_type(type *t) { return make_reference_type(t, nullptr); }

// An rvalue reference behaves as a reference everywhere but in its
// spelling.  It is not kept in the target's reference cache (that holds
// the "&" one); the debug-information reader keeps one per entry.
type *lookup_rvalue_reference_type(type *t) {
  type *ntype = alloc_type_copy(t);
  TYPE_TARGET_TYPE(ntype) = t;
  TYPE_LENGTH(ntype) = kvtarch_ptr_bit(get_type_arch(t)) / TARGET_CHAR_BIT;
  ntype->main_type->code = TYPE_CODE_REF;
  TYPE_RVALUE_REF(ntype) = 1;
  return ntype;
}

// Functions have no cache in the type they return, so each call without storage makes a new
// record; two lookups for the same return type give two types.
type *make_function_type(type *t, type **typeptr) {
  type *ntype;
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type_copy(t);
    if (typeptr != nullptr)
      *typeptr = ntype;
  } else {
    ntype = *typeptr;
    smash_type(ntype);
  }
  TYPE_TARGET_TYPE(ntype) = t;
  // A function has no size as a value. The length is set to 1 here, as it is for methods.
  TYPE_LENGTH(ntype) = 1;
  ntype->main_type->code = TYPE_CODE_FUNC;
  TYPE_SPECIFIC_FIELD(ntype) = TYPE_SPECIFIC_CALLING_CONVENTION;
  return ntype;
}

type *lookup_function_type(type *t) { return make_function_type(t, nullptr); }

// Turns an existing record into a method type. The argument array is taken over, not copied, so it
// must live at least as long as the type, and nargs must match its size.
void smash_to_method_type(type *t, type *domain, type *to_type, field *args, int nargs,
                          int varargs) {
  smash_type(t);
  t->main_type->code = TYPE_CODE_METHOD;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  TYPE_FIELDS(t) = args;
  TYPE_NFIELDS(t) = nargs;
  if (varargs)
    TYPE_VARARGS(t) = 1;
  TYPE_LENGTH(t) = 1;
}

type *allocate_stub_method(type *t) {
  type *mtype = alloc_type_copy(t);
  mtype->main_type->code = TYPE_CODE_METHOD;
  TYPE_LENGTH(mtype) = 1;
  // The stub flag tells that only the return type is known so far; the class and the arguments are
  // still to be filled in.
  TYPE_STUB(mtype) = 1;
  TYPE_TARGET_TYPE(mtype) = t;
  return mtype;
}

// The class is read from to_type, which therefore has to be a method type with its domain set. It
// must not be the record being rebuilt, since smash_type clears that first.
void smash_to_methodptr_type(type *t, type *to_type) {
  smash_type(t);
  t->main_type->code = TYPE_CODE_METHODPTR;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = TYPE_DOMAIN_TYPE(to_type);
  // How large a method pointer is depends on the C++ ABI, so the ABI code is asked instead of
  // assuming the size of a plain pointer.
  TYPE_LENGTH(t) = cplus_method_ptr_size(to_type);
}

type *lookup_methodptr_type(type *to_type) {
  type *mtype = alloc_type_copy(to_type);
  smash_to_methodptr_type(mtype, to_type);
  return mtype;
}

void smash_to_memberptr_type(type *t, type *domain, type *to_type) {
  smash_type(t);
  t->main_type->code = TYPE_CODE_MEMBERPTR;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  TYPE_LENGTH(t) = kvtarch_ptr_bit(get_type_arch(to_type)) / TARGET_CHAR_BIT;
}

type *lookup_memberptr_type(type *t, type *domain) {
  type *mtype = alloc_type_copy(t);
  smash_to_memberptr_type(mtype, domain, t);
  return mtype;
}

// Both bounds are inclusive. The range takes its length from the index type, and without a
// result_type it is also allocated next to that type.
type *create_range_type(type *result_type, type *index_type, LONGEST low_bound,
                        LONGEST high_bound) {
  if (result_type == nullptr)
    result_type = alloc_type_copy(index_type);
  result_type->main_type->code = TYPE_CODE_RANGE;
  TYPE_TARGET_TYPE(result_type) = index_type;
  // A stub index type has no reliable length yet. The range is marked instead, so that the length
  // can be worked out once the index type is complete.
  if (TYPE_STUB(index_type))
    TYPE_TARGET_STUB(result_type) = 1;
  else
    TYPE_LENGTH(result_type) = TYPE_LENGTH(check_typedef(index_type));
  TYPE_RANGE_DATA(result_type) =
      static_cast<range_bounds *>(TYPE_ZALLOC(result_type, sizeof(range_bounds)));
  TYPE_LOW_BOUND(result_type) = low_bound;
  TYPE_HIGH_BOUND(result_type) = high_bound;
  // A range that starts at 0 or above has no negative values and is treated as unsigned: 0..9 is
  // marked, -1..9 is not.
  if (low_bound >= 0)
    TYPE_UNSIGNED(result_type) = 1;
  return result_type;
}

// The length of COUNT elements of ELT_LEN bytes, or 0 when it does not fit
// the 32-bit length (the resolution recomputes a zero length later).
static unsigned array_length(ULONGEST elt_len, LONGEST low, LONGEST high) {
  if (high < low || elt_len == 0)
    return 0;
  // The subtraction is done unsigned because the signed one may overflow for bounds far apart.
  // Wrapping still gives the right count: -5..4 yields 10.
  ULONGEST count = static_cast<ULONGEST>(high) - static_cast<ULONGEST>(low) + 1;
  ULONGEST len = elt_len * count;
  // Three ways not to fit: the count wraps to 0 when the range covers every value, the product
  // wraps, which dividing back reveals, or the product exceeds 32 bits. Ten elements of 4 bytes
  // pass with 40; 0x20000000 elements of 8 bytes need 0x100000000 and give 0.
  if (count == 0 || len / elt_len != count || len > 0xffffffffu)
    return 0;
  return static_cast<unsigned>(len);
}

type *create_array_type(type *result_type, type *element_type, type *range_type) {
  // Owned like its elements: an array of a program's type made on the fly
  // (a cast, `@`, a script's array()) goes, or is saved, with that program.
  if (result_type == nullptr)
    result_type = alloc_type_copy(element_type);
  result_type->main_type->code = TYPE_CODE_ARRAY;
  TYPE_TARGET_TYPE(result_type) = element_type;
  LONGEST low_bound, high_bound;
  // Bounds that cannot be determined are taken as 0..0, so the array gets the length of one
  // element.
  if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0)
    low_bound = high_bound = 0;
  // The length is taken from the resolved type, as a typedef may not carry its own. The array
  // still refers to the element type as given, which keeps the typedef's name.
  type *elt = check_typedef(element_type);
  TYPE_LENGTH(result_type) = array_length(TYPE_LENGTH(elt), low_bound, high_bound);
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = static_cast<field *>(TYPE_ZALLOC(result_type, sizeof(field)));
  TYPE_INDEX_TYPE(result_type) = range_type;
  TYPE_VPTR_FIELDNO(result_type) = -1;
  // Zero may mean an incomplete element type, an empty range or a length that does not fit.
  // Marking the target as a stub has the length looked at again when the type is resolved.
  if (TYPE_LENGTH(result_type) == 0)
    TYPE_TARGET_STUB(result_type) = 1;
  return result_type;
}

// A string is built as an array and only its code is changed, so bounds, element type and length
// are laid out and read in the same way.
type *create_string_type(type *result_type, type *string_char_type, type *range_type) {
  result_type = create_array_type(result_type, string_char_type, range_type);
  result_type->main_type->code = TYPE_CODE_STRING;
  return result_type;
}

type *create_set_type(type *result_type, type *domain_type) {
  if (result_type == nullptr)
    result_type = alloc_type_copy(domain_type);
  result_type->main_type->code = TYPE_CODE_SET;
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = static_cast<field *>(TYPE_ZALLOC(result_type, sizeof(field)));
  if (!TYPE_STUB(domain_type)) {
    LONGEST low_bound, high_bound;
    if (get_discrete_bounds(domain_type, &low_bound, &high_bound) < 0)
      low_bound = high_bound = 0;
    // A set holds one bit for each value of its domain, rounded up to whole bytes: 0..9 has 10
    // values, and (10 + 7) / 8 gives 2 bytes. A domain of -3..4 has 8 values and fits in 1. For a
    // stub domain the length is not set.
    ULONGEST bit_length =
        static_cast<ULONGEST>(high_bound) - static_cast<ULONGEST>(low_bound) + 1;
    TYPE_LENGTH(result_type) =
        static_cast<unsigned>((bit_length + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT);
    if (low_bound >= 0)
      TYPE_UNSIGNED(result_type) = 1;
  }
  TYPE_FIELD_TYPE(result_type, 0) = domain_type;
  return result_type;
}

// The bounds are inclusive, with the architecture's int as index type. The two new records may
// have different owners: the range belongs where the index type does, the array where its element
// type does.
type *lookup_array_range_type(type *element_type, int low_bound, int high_bound) {
  kvtarch *arch = get_type_arch(element_type);
  type *index_type = builtin_type(arch)->builtin_int;
  type *range_type = create_range_type(nullptr, index_type, low_bound, high_bound);
  return create_array_type(nullptr, element_type, range_type);
}

type *lookup_string_range_type(type *string_char_type, int low_bound, int high_bound) {
  type *result_type = lookup_array_range_type(string_char_type, low_bound, high_bound);
  result_type->main_type->code = TYPE_CODE_STRING;
  return result_type;
}

// Takes a number of elements, not an upper bound: 4 elements make the range 0..3. The array is
// always a new one, so marking it as a vector affects no other array.
type *init_vector_type(type *elt_type, int n) {
  type *array_type = lookup_array_range_type(elt_type, 0, n - 1);
  make_vector_type(array_type);
  return array_type;
}

// ---- Copies ----

type *copy_type(const type *t) {
  type_assert(TYPE_OBJFILE_OWNED(t), "TYPE_OBJFILE_OWNED (type)");
  type *new_type = alloc_type_copy(t);
  TYPE_INSTANCE_FLAGS(new_type) = TYPE_INSTANCE_FLAGS(t);
  TYPE_LENGTH(new_type) = TYPE_LENGTH(t);
  *TYPE_MAIN_TYPE(new_type) = *TYPE_MAIN_TYPE(t);
  return new_type;
}

namespace {
struct type_pair {
  type *old, *copy;
};
// Hash and comparison look at the old pointer only, so a pair without a copy can serve as a search
// key. The shift drops the low bits, which hardly differ between aligned addresses.
hashval_t type_pair_hash(const void *item) {
  return static_cast<hashval_t>(reinterpret_cast<uintptr_t>(static_cast<const type_pair *>(item)->old) >> 3);
}
int type_pair_eq(const void *a, const void *b) {
  return static_cast<const type_pair *>(a)->old == static_cast<const type_pair *>(b)->old;
}
} // namespace

// One table should serve all copies made for the same objfile, so that a type reached by several
// routes is copied once. The pairs are freed with the table; the copies are not, as they belong to
// the architecture's pool.
htab *create_copied_types_hash(objfile *) {
  // The pairs are small and few; they live with the table.
  return htab_create(1, type_pair_hash, type_pair_eq, free);
}

static bool reaches_objfile(type *t, objfile *o, std::unordered_set<const type *> &seen) {
  if (t == nullptr)
    return false;
  if (TYPE_OBJFILE(t) == o)
    return true;
  // Type graphs have cycles: a list node has a field that points to the node again. A type seen
  // before adds nothing new, so false here only ends this branch and the other branches still
  // decide.
  if (!seen.insert(t).second)
    return false;
  if (reaches_objfile(TYPE_TARGET_TYPE(t), o, seen) ||
      reaches_objfile(TYPE_VPTR_BASETYPE(t), o, seen))
    return true;
  // A range keeps its bounds where other types keep their fields, so its field pointer must not be
  // followed.
  if (TYPE_CODE(t) != TYPE_CODE_RANGE && TYPE_FIELDS(t) != nullptr)
    for (int i = 0; i < TYPE_NFIELDS(t); i++)
      if (reaches_objfile(TYPE_FIELD(t, i).type, o, seen))
        return true;
  return TYPE_SPECIFIC_FIELD(t) == TYPE_SPECIFIC_KESH_STUFF && TYPE_KESH_STUFF(t) != nullptr &&
         reaches_objfile(TYPE_DESCRIPTIVE_TYPE(t), o, seen);
}

bool type_reaches_objfile(type *t, objfile *o) {
  // The set starts empty for each question. A false from inside a search may just mean that the
  // type was already being visited, so it cannot be reused as an answer later.
  std::unordered_set<const type *> seen;
  return reaches_objfile(t, o, seen);
}

type *copy_type_recursive(objfile *o, type *t, htab *copied_types) {
  // Looks the type up before anything else, so a repeated or recursive request returns the copy
  // made first. That keeps types which were identical in the original graph identical in the
  // copied one.
  type_pair pair{t, nullptr};
  void **slot = htab_find_slot(copied_types, &pair, INSERT);
  if (*slot != nullptr)
    return static_cast<type_pair *>(*slot)->copy;
  // A type of the architecture is kept as it is, unless it was made on the
  // fly from the going file's types (an array or a member pointer of the
  // file's class): then it is copied with them.  A type of the file going
  // away may refer to the types of another one (a class read from the
  // running program to the executable's): those are copied too, so that
  // the copy never refers into a file freed later.
  if (!TYPE_OBJFILE_OWNED(t) && !type_reaches_objfile(t, o)) {
    // The unchanged type is recorded as its own copy, which saves searching its graph again the
    // next time it is reached.
    type_pair *kept = static_cast<type_pair *>(xmalloc(sizeof(type_pair)));
    kept->old = t;
    kept->copy = t;
    *slot = kept;
    return t;
  }

  // The pair goes into the table before any member is copied. A class that contains a pointer to
  // itself then finds its own unfinished copy instead of recursing forever. The slot must also be
  // filled now, because the recursive calls insert into the table, which may grow and move its
  // slots.
  type *new_type = alloc_type_arch(get_type_arch(t));
  type_pair *stored = static_cast<type_pair *>(xmalloc(sizeof(type_pair)));
  stored->old = t;
  stored->copy = new_type;
  *slot = stored;

  *TYPE_MAIN_TYPE(new_type) = *TYPE_MAIN_TYPE(t);
  // Copying the main type brought along the old owner. It has to be replaced before the first name
  // is duplicated, since the duplicate is allocated from the owner's pool and would otherwise go
  // away with the objfile.
  TYPE_OBJFILE_OWNED(new_type) = 0;
  TYPE_OWNER(new_type).kvtarch = get_type_arch(t);
  TYPE_NAME(new_type) = type_strdup(new_type, TYPE_NAME(t));
  TYPE_TAG_NAME(new_type) = type_strdup(new_type, TYPE_TAG_NAME(t));
  TYPE_INSTANCE_FLAGS(new_type) = TYPE_INSTANCE_FLAGS(t);
  TYPE_LENGTH(new_type) = TYPE_LENGTH(t);

  if (TYPE_CODE(t) != TYPE_CODE_RANGE && TYPE_FIELDS(t) != nullptr) {
    int nfields = TYPE_NFIELDS(t);
    // Up to here the copy shares the old field array. It gets one of its own, with room for at
    // least one entry, so that a field list that is empty but present stays non-null.
    TYPE_FIELDS(new_type) =
        static_cast<field *>(TYPE_ALLOC(new_type, sizeof(field) * std::max(nfields, 1)));
    for (int i = 0; i < nfields; i++) {
      field &nf = TYPE_FIELD(new_type, i);
      const field &of = TYPE_FIELD(t, i);
      nf.artificial = of.artificial;
      nf.bitsize = of.bitsize;
      if (of.type != nullptr)
        nf.type = copy_type_recursive(o, of.type, copied_types);
      nf.name = type_strdup(new_type, of.name);
      // Each kind of location keeps a different value. Positions and addresses are plain numbers,
      // but a linkage name is a string in the old pool and must be duplicated. An unknown kind
      // stops here, because copying it blindly could leave a pointer into freed memory.
      switch (FIELD_LOC_KIND(of)) {
      case FIELD_LOC_KIND_BITPOS:
        SET_FIELD_BITPOS(nf, FIELD_BITPOS(of));
        break;
      case FIELD_LOC_KIND_PHYSADDR:
        SET_FIELD_PHYSADDR(nf, FIELD_STATIC_PHYSADDR(of));
        break;
      case FIELD_LOC_KIND_PHYSNAME:
        SET_FIELD_PHYSNAME(nf, type_strdup(new_type, FIELD_STATIC_PHYSNAME(of)));
        break;
      default:
        internal_error(__FILE__, __LINE__, _("Unexpected type field location kind: %d"),
                       static_cast<int>(FIELD_LOC_KIND(of)));
      }
    }
  }

  if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
    // The bounds are a separate allocation, so they are copied too; the shallow copy alone would
    // still point to the old ones.
    TYPE_RANGE_DATA(new_type) =
        static_cast<range_bounds *>(TYPE_ALLOC(new_type, sizeof(range_bounds)));
    *TYPE_RANGE_DATA(new_type) = *TYPE_RANGE_DATA(t);
  }

  // The target may lead back to this type. That is fine, as the table already maps it to new_type.
  if (TYPE_TARGET_TYPE(t) != nullptr)
    TYPE_TARGET_TYPE(new_type) = copy_type_recursive(o, TYPE_TARGET_TYPE(t), copied_types);
  if (TYPE_VPTR_BASETYPE(t) != nullptr)
    TYPE_VPTR_BASETYPE(new_type) = copy_type_recursive(o, TYPE_VPTR_BASETYPE(t), copied_types);

  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    TYPE_FLOATFORMAT(new_type) = TYPE_FLOATFORMAT(t);
  } else if (TYPE_SPECIFIC_FIELD(t) == TYPE_SPECIFIC_KESH_STUFF && TYPE_KESH_STUFF(t) != nullptr) {
    // The descriptive type's record lives with the going file too.
    type *descriptive = TYPE_DESCRIPTIVE_TYPE(t);
    // The new auxiliary record must be in place before the descriptive type is stored. Until then
    // the copy still points to the original's record, and the assignment would change the
    // original.
    allocate_kesh_aux_type(new_type);
    TYPE_DESCRIPTIVE_TYPE(new_type) =
        descriptive ? copy_type_recursive(o, descriptive, copied_types) : nullptr;
  } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
             TYPE_CODE(t) == TYPE_CODE_NAMESPACE) {
    // The class data is reset rather than copied, so the copy keeps no pointer into the old class
    // record.
    INIT_CPLUS_SPECIFIC(new_type);
  }
  return new_type;
}

// ---- Maintenance dump ----

static std::vector<type *> *dont_print_type;

// Prints bit 0 first, with a space before each group of eight: ten set bits come out as " 11111111
// 11".
static void print_bit_vector(const unsigned char *bits, int nbits) {
  for (int bitno = 0; bitno < nbits; bitno++) {
    if ((bitno % 8) == 0)
      puts_filtered(" ");
    puts_filtered(B_TST(bits, bitno) ? "1" : "0");
  }
}

static void print_host_address(const void *p) { kvt_print_host_address(p, kvt_stdout); }

// Indexed directly by type code, so the order must match the enum. The dump looks up codes up to
// TYPE_CODE_NAMESPACE, which has to remain the last entry; a new code needs its name at the
// matching place.
static const char *const type_code_names[] = {
    "TYPE_CODE_UNDEF",    "TYPE_CODE_PTR",     "TYPE_CODE_ARRAY",      "TYPE_CODE_STRUCT",
    "TYPE_CODE_UNION",    "TYPE_CODE_ENUM",    "TYPE_CODE_FLAGS",      "TYPE_CODE_FUNC",
    "TYPE_CODE_INT",      "TYPE_CODE_FLT",     "TYPE_CODE_VOID",       "TYPE_CODE_SET",
    "TYPE_CODE_RANGE",    "TYPE_CODE_STRING",  "TYPE_CODE_BITSTRING",  "TYPE_CODE_ERROR",
    "TYPE_CODE_METHOD",   "TYPE_CODE_METHODPTR", "TYPE_CODE_MEMBERPTR", "TYPE_CODE_REF",
    "TYPE_CODE_CHAR",     "TYPE_CODE_BOOL",    "TYPE_CODE_COMPLEX",    "TYPE_CODE_TYPEDEF",
    "TYPE_CODE_NAMESPACE"};

// Walks two levels: one entry for each method name and, within it, one for each overload. The
// overloads' types are dumped in full through recursive_dump_type, which leads back to the class
// by way of its own methods; the class is already on the seen list by then, so this ends.
static void dump_fn_fieldlists(type *t, int spaces) {
  printfi_filtered(spaces, "fn_fieldlists ");
  print_host_address(TYPE_FN_FIELDLISTS(t));
  printf_filtered("\n");
  for (int method_idx = 0; method_idx < TYPE_NFN_FIELDS(t); method_idx++) {
    fn_field *f = TYPE_FN_FIELDLIST1(t, method_idx);
    printfi_filtered(spaces + 2, "[%d] name '%s' (", method_idx,
                     TYPE_FN_FIELDLIST_NAME(t, method_idx));
    print_host_address(TYPE_FN_FIELDLIST_NAME(t, method_idx));
    printf_filtered(") length %d\n", TYPE_FN_FIELDLIST_LENGTH(t, method_idx));
    for (int overload_idx = 0; overload_idx < TYPE_FN_FIELDLIST_LENGTH(t, method_idx);
         overload_idx++) {
      printfi_filtered(spaces + 4, "[%d] physname '%s' (", overload_idx,
                       TYPE_FN_FIELD_PHYSNAME(f, overload_idx));
      print_host_address(TYPE_FN_FIELD_PHYSNAME(f, overload_idx));
      printf_filtered(")\n");
      printfi_filtered(spaces + 8, "type ");
      print_host_address(TYPE_FN_FIELD_TYPE(f, overload_idx));
      printf_filtered("\n");
      recursive_dump_type(TYPE_FN_FIELD_TYPE(f, overload_idx), spaces + 8 + 2);
      printfi_filtered(spaces + 8, "args ");
      type *mt = TYPE_FN_FIELD_TYPE(f, overload_idx);
      print_host_address(TYPE_FIELDS(mt));
      printf_filtered("\n");
      for (int i = 0; i < TYPE_NFIELDS(mt); i++)
        recursive_dump_type(TYPE_FIELD_TYPE(mt, i), spaces + 8 + 2);
      printfi_filtered(spaces + 8, "fcontext ");
      print_host_address(TYPE_FN_FIELD_FCONTEXT(f, overload_idx));
      printf_filtered("\n");
      printfi_filtered(spaces + 8, "is_const %d\n", TYPE_FN_FIELD_CONST(f, overload_idx));
      printfi_filtered(spaces + 8, "is_volatile %d\n", TYPE_FN_FIELD_VOLATILE(f, overload_idx));
      printfi_filtered(spaces + 8, "is_private %d\n", TYPE_FN_FIELD_PRIVATE(f, overload_idx));
      printfi_filtered(spaces + 8, "is_protected %d\n",
                       TYPE_FN_FIELD_PROTECTED(f, overload_idx));
      printfi_filtered(spaces + 8, "is_stub %d\n", TYPE_FN_FIELD_STUB(f, overload_idx));
      printfi_filtered(spaces + 8, "voffset %u\n",
                       static_cast<unsigned>(TYPE_FN_FIELD_VOFFSET(f, overload_idx)));
    }
  }
}

static void dump_cplus_stuff(type *t, int spaces) {
  printfi_filtered(spaces, "n_baseclasses %d\n", TYPE_N_BASECLASSES(t));
  printfi_filtered(spaces, "nfn_fields %d\n", TYPE_NFN_FIELDS(t));
  printfi_filtered(spaces, "nfn_fields_total %d\n", TYPE_NFN_FIELDS_TOTAL(t));
  // The virtual bits cover the base classes only, while the private and protected bits below cover
  // all fields. Each vector may be absent, so it is tested before it is read.
  if (TYPE_N_BASECLASSES(t) > 0 && TYPE_FIELD_VIRTUAL_BITS(t) != nullptr) {
    printfi_filtered(spaces, "virtual_field_bits (%d bits at *", TYPE_N_BASECLASSES(t));
    print_host_address(TYPE_FIELD_VIRTUAL_BITS(t));
    printf_filtered(")");
    print_bit_vector(TYPE_FIELD_VIRTUAL_BITS(t), TYPE_N_BASECLASSES(t));
    puts_filtered("\n");
  }
  if (TYPE_NFIELDS(t) > 0) {
    if (TYPE_FIELD_PRIVATE_BITS(t) != nullptr) {
      printfi_filtered(spaces, "private_field_bits (%d bits at *", TYPE_NFIELDS(t));
      print_host_address(TYPE_FIELD_PRIVATE_BITS(t));
      printf_filtered(")");
      print_bit_vector(TYPE_FIELD_PRIVATE_BITS(t), TYPE_NFIELDS(t));
      puts_filtered("\n");
    }
    if (TYPE_FIELD_PROTECTED_BITS(t) != nullptr) {
      printfi_filtered(spaces, "protected_field_bits (%d bits at *", TYPE_NFIELDS(t));
      print_host_address(TYPE_FIELD_PROTECTED_BITS(t));
      printf_filtered(")");
      print_bit_vector(TYPE_FIELD_PROTECTED_BITS(t), TYPE_NFIELDS(t));
      puts_filtered("\n");
    }
  }
  if (TYPE_NFN_FIELDS(t) > 0)
    dump_fn_fieldlists(t, spaces);
}

// An indentation of 0 marks the outermost call, which sets up and tears down the list of seen
// types; nested calls pass a larger one and share that list. So a dump has to be started with 0:
// with any other value there is no list to search.
void recursive_dump_type(type *t, int spaces) {
  std::vector<type *> seen;
  if (spaces == 0)
    dont_print_type = &seen;

  // Only types with fields or methods are remembered. Others, such as pointers, are printed in
  // full each time they are met, and a cycle through a class is cut at the class: for a node with
  // a pointer to itself, the second visit prints one line.
  if (TYPE_NFIELDS(t) > 0 || (HAVE_CPLUS_STRUCT(t) && TYPE_NFN_FIELDS(t) > 0)) {
    if (std::find(dont_print_type->begin(), dont_print_type->end(), t) !=
        dont_print_type->end()) {
      printfi_filtered(spaces, "type node ");
      print_host_address(t);
      printf_filtered(_(" <same as already seen type>\n"));
      if (spaces == 0)
        dont_print_type = nullptr;
      return;
    }
    // Recorded before its members are visited, since those may lead back here.
    dont_print_type->push_back(t);
  }

  printfi_filtered(spaces, "type node ");
  print_host_address(t);
  printf_filtered("\n");
  printfi_filtered(spaces, "name '%s' (", TYPE_NAME(t) ? TYPE_NAME(t) : "<NULL>");
  print_host_address(TYPE_NAME(t));
  printf_filtered(")\n");
  printfi_filtered(spaces, "tagname '%s' (", TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "<NULL>");
  print_host_address(TYPE_TAG_NAME(t));
  printf_filtered(")\n");
  printfi_filtered(spaces, "code 0x%x ", TYPE_CODE(t));
  if (TYPE_CODE(t) <= TYPE_CODE_NAMESPACE)
    printf_filtered("(%s)", type_code_names[TYPE_CODE(t)]);
  else
    printf_filtered("(UNKNOWN TYPE CODE)");
  puts_filtered("\n");
  printfi_filtered(spaces, "length %d\n", TYPE_LENGTH(t));
  if (TYPE_OBJFILE_OWNED(t)) {
    printfi_filtered(spaces, "objfile ");
    print_host_address(TYPE_OWNER(t).objfile);
  } else {
    printfi_filtered(spaces, "kvtarch ");
    print_host_address(TYPE_OWNER(t).kvtarch);
  }
  printf_filtered("\n");
  printfi_filtered(spaces, "target_type ");
  print_host_address(TYPE_TARGET_TYPE(t));
  printf_filtered("\n");
  if (TYPE_TARGET_TYPE(t) != nullptr)
    recursive_dump_type(TYPE_TARGET_TYPE(t), spaces + 2);
  // The cached pointer and reference types and the next variant are shown by address only. They
  // lead away from this type to types derived from it, which are not part of its description.
  printfi_filtered(spaces, "pointer_type ");
  print_host_address(TYPE_POINTER_TYPE(t));
  printf_filtered("\n");
  printfi_filtered(spaces, "reference_type ");
  print_host_address(TYPE_REFERENCE_TYPE(t));
  printf_filtered("\n");
  printfi_filtered(spaces, "type_chain ");
  print_host_address(TYPE_CHAIN(t));
  printf_filtered("\n");

  printfi_filtered(spaces, "instance_flags 0x%x", TYPE_INSTANCE_FLAGS(t));
  static const char *const instance_names[] = {
      " TYPE_FLAG_CONST",           " TYPE_FLAG_VOLATILE",        " TYPE_FLAG_CODE_SPACE",
      " TYPE_FLAG_DATA_SPACE",      " TYPE_FLAG_ADDRESS_CLASS_1", " TYPE_FLAG_ADDRESS_CLASS_2"};
  // The name at index i stands for bit i of the instance flags, so the table has to follow the
  // order of the bits.
  for (int i = 0; i < 6; i++)
    if (TYPE_INSTANCE_FLAGS(t) & (1 << i))
      puts_filtered(instance_names[i]);
  puts_filtered("\n");

  printfi_filtered(spaces, "flags");
  const main_type *m = t->main_type;
  // These flags come from the shared main type, apart from the last: TYPE_NOTTEXT is an instance
  // flag, set on one variant by make_vector_type, and is listed here with the others.
  const struct {
    bool on;
    const char *name;
  } flags[] = {{m->flag_unsigned != 0, " TYPE_FLAG_UNSIGNED"},
               {m->flag_nosign != 0, " TYPE_FLAG_NOSIGN"},
               {m->flag_stub != 0, " TYPE_FLAG_STUB"},
               {m->flag_target_stub != 0, " TYPE_FLAG_TARGET_STUB"},
               {m->flag_static != 0, " TYPE_FLAG_STATIC"},
               {m->flag_prototyped != 0, " TYPE_FLAG_PROTOTYPED"},
               {m->flag_incomplete != 0, " TYPE_FLAG_INCOMPLETE"},
               {m->flag_varargs != 0, " TYPE_FLAG_VARARGS"},
               {m->flag_vector != 0, " TYPE_FLAG_VECTOR"},
               {m->flag_fixed_instance != 0, " TYPE_FIXED_INSTANCE"},
               {m->flag_stub_supported != 0, " TYPE_STUB_SUPPORTED"},
               {TYPE_NOTTEXT_P(t), " TYPE_NOTTEXT"}};
  for (const auto &f : flags)
    if (f.on)
      puts_filtered(f.name);
  puts_filtered("\n");

  printfi_filtered(spaces, "nfields %d ", TYPE_NFIELDS(t));
  // A range has bounds in place of fields, so null is shown for its field pointer and the bounds
  // are printed further down.
  print_host_address(TYPE_CODE(t) == TYPE_CODE_RANGE ? nullptr : TYPE_FIELDS(t));
  puts_filtered("\n");
  if (TYPE_CODE(t) != TYPE_CODE_RANGE) {
    for (int idx = 0; idx < TYPE_NFIELDS(t); idx++) {
      printfi_filtered(spaces + 2, "[%d] bitpos %s bitsize %d type ", idx,
                       plongest(TYPE_FIELD_BITPOS(t, idx)), TYPE_FIELD_BITSIZE(t, idx));
      print_host_address(TYPE_FIELD_TYPE(t, idx));
      printf_filtered(" name '%s' (",
                      TYPE_FIELD_NAME(t, idx) != nullptr ? TYPE_FIELD_NAME(t, idx) : "<NULL>");
      print_host_address(TYPE_FIELD_NAME(t, idx));
      printf_filtered(")\n");
      if (TYPE_FIELD_TYPE(t, idx) != nullptr)
        recursive_dump_type(TYPE_FIELD_TYPE(t, idx), spaces + 4);
    }
  } else if (TYPE_RANGE_DATA(t) != nullptr) {
    printfi_filtered(spaces, "low %s%s  high %s%s\n", plongest(TYPE_LOW_BOUND(t)),
                     TYPE_LOW_BOUND_UNDEFINED(t) ? " (undefined)" : "",
                     plongest(TYPE_HIGH_BOUND(t)),
                     TYPE_HIGH_BOUND_UNDEFINED(t) ? " (undefined)" : "");
  }
  printfi_filtered(spaces, "vptr_basetype ");
  print_host_address(TYPE_VPTR_BASETYPE(t));
  puts_filtered("\n");
  if (TYPE_VPTR_BASETYPE(t) != nullptr)
    recursive_dump_type(TYPE_VPTR_BASETYPE(t), spaces + 2);
  printfi_filtered(spaces, "vptr_fieldno %d\n", TYPE_VPTR_FIELDNO(t));

  // Picks the reading of the type-specific data by its kind. Reading it as another kind would take
  // one sort of pointer or number for another.
  switch (TYPE_SPECIFIC_FIELD(t)) {
  case TYPE_SPECIFIC_CPLUS_STUFF:
    printfi_filtered(spaces, "cplus_stuff ");
    print_host_address(type_cplus_data(t));
    puts_filtered("\n");
    dump_cplus_stuff(t, spaces);
    break;
  case TYPE_SPECIFIC_KESH_STUFF:
    printfi_filtered(spaces, "kesh_stuff ");
    print_host_address(TYPE_KESH_STUFF(t));
    puts_filtered("\n");
    if (TYPE_KESH_STUFF(t) != nullptr && TYPE_DESCRIPTIVE_TYPE(t) != nullptr)
      recursive_dump_type(TYPE_DESCRIPTIVE_TYPE(t), spaces + 2);
    break;
  case TYPE_SPECIFIC_FLOATFORMAT:
    printfi_filtered(spaces, "floatformat ");
    if (TYPE_FLOATFORMAT(t) == nullptr) {
      puts_filtered("(null)");
    } else {
      puts_filtered("{ ");
      // Either of the two entries, and the name within an entry, may be null, and each is replaced
      // by a printable text.
      const char *n0 = TYPE_FLOATFORMAT(t)[0] ? TYPE_FLOATFORMAT(t)[0]->name : nullptr;
      const char *n1 = TYPE_FLOATFORMAT(t)[1] ? TYPE_FLOATFORMAT(t)[1]->name : nullptr;
      puts_filtered(n0 != nullptr ? n0 : "(null)");
      puts_filtered(", ");
      puts_filtered(n1 != nullptr ? n1 : "(null)");
      puts_filtered(" }");
    }
    puts_filtered("\n");
    break;
  case TYPE_SPECIFIC_CALLING_CONVENTION:
    printfi_filtered(spaces, "calling_convention %d\n", TYPE_CALLING_CONVENTION(t));
    break;
  default:
    break;
  }

  // The list is a local of this outermost call, so the shared pointer is cleared before the list
  // is destroyed.
  if (spaces == 0)
    dont_print_type = nullptr;
}
