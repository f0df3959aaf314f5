// Types: the type record (one per qualified variant) and the main type its
// variants share, their construction, qualification and derivation, copies
// that outlive an object file, typedef resolution, lookup by name and the
// standard types of every architecture and object file.
//
// Code that looks at a type's code, length, fields or bounds resolves it
// with check_typedef first.
#ifndef KVT_VALUE_KVTTYPES_H
#define KVT_VALUE_KVTTYPES_H

#include <cstdint>

#include "kvt/defs.h"
#include "kvt/format.h"

// These names appear here only behind pointers, so the declarations are enough and a file that
// includes this header needs no definition of them.
struct kvtarch;
struct objfile;
struct floatformat;
struct symbol;
struct block;
struct language_defn;
struct ui_file;
struct htab;

enum type_code {
  // Value zero, so a main_type in zero-filled memory reads as undefined until a code is stored.
  TYPE_CODE_UNDEF,
  TYPE_CODE_PTR,
  TYPE_CODE_ARRAY,
  TYPE_CODE_STRUCT,
  TYPE_CODE_UNION,
  TYPE_CODE_ENUM,
  TYPE_CODE_FLAGS,
  TYPE_CODE_FUNC,
  TYPE_CODE_INT,
  TYPE_CODE_FLT,
  TYPE_CODE_VOID,
  TYPE_CODE_SET,
  TYPE_CODE_RANGE,
  TYPE_CODE_STRING,
  TYPE_CODE_BITSTRING,
  TYPE_CODE_ERROR,
  TYPE_CODE_METHOD,
  TYPE_CODE_METHODPTR,
  TYPE_CODE_MEMBERPTR,
  // Covers both kinds of C++ reference. Code that must tell "&&" from "&" has to test
  // TYPE_RVALUE_REF as well, because the code alone is the same for both.
  TYPE_CODE_REF,
  TYPE_CODE_CHAR,
  TYPE_CODE_BOOL,
  TYPE_CODE_COMPLEX,
  TYPE_CODE_TYPEDEF,
  TYPE_CODE_NAMESPACE,
  TYPE_CODE_DECFLOAT,
  TYPE_CODE_MODULE,
  TYPE_CODE_INTERNAL_FUNCTION
};

// Flags of init_type; each is the main-type bit it sets, shifted so that
// the low seven bits stay free.
enum type_flag_value {
  // Bits 0 to 6 belong to type_instance_flag_value, whose highest member is TYPE_NOTTEXT at bit 6,
  // so one integer can carry both sets without a clash. An eighth qualifier at bit 7 would collide
  // with this flag.
  TYPE_FLAG_UNSIGNED = 1 << 7,
  TYPE_FLAG_NOSIGN = 1 << 8,
  TYPE_FLAG_STUB = 1 << 9,
  TYPE_FLAG_TARGET_STUB = 1 << 10,
  TYPE_FLAG_STATIC = 1 << 11,
  TYPE_FLAG_PROTOTYPED = 1 << 12,
  TYPE_FLAG_INCOMPLETE = 1 << 13,
  TYPE_FLAG_VARARGS = 1 << 14,
  TYPE_FLAG_VECTOR = 1 << 15,
  // This flag and the next stand in the opposite order to flag_stub_supported and
  // flag_fixed_instance in main_type, so set those two fields by name rather than by copying a run
  // of bits.
  TYPE_FIXED_INSTANCE = 1 << 16,
  TYPE_STUB_SUPPORTED = 1 << 17,
  TYPE_FLAG_MIN = TYPE_FLAG_UNSIGNED
};

// Qualifiers of one variant.
enum type_instance_flag_value {
  // Qualifiers live in the instance_flags of each type record and not in the shared main_type, so
  // "int" and "const int" can differ here while sharing everything else.
  TYPE_FLAG_CONST = 1 << 0,
  TYPE_FLAG_VOLATILE = 1 << 1,
  TYPE_FLAG_CODE_SPACE = 1 << 2,
  TYPE_FLAG_DATA_SPACE = 1 << 3,
  TYPE_FLAG_ADDRESS_CLASS_1 = 1 << 4,
  TYPE_FLAG_ADDRESS_CLASS_2 = 1 << 5,
  TYPE_NOTTEXT = 1 << 6
};

enum field_loc_kind {
  // Zero, so a zero-filled field reads as a member at bit offset 0. The four kinds use up the two
  // bits of field::loc_kind; a fifth would not fit without widening it.
  FIELD_LOC_KIND_BITPOS,
  FIELD_LOC_KIND_PHYSADDR,
  FIELD_LOC_KIND_PHYSNAME,
  FIELD_LOC_KIND_DWARF_BLOCK
};

enum type_specific_kind {
  // Tells which member of main_type::type_specific is in use. The accessors for that union, apart
  // from HAVE_CPLUS_STRUCT, don't test this kind themselves.
  TYPE_SPECIFIC_NONE,
  TYPE_SPECIFIC_CPLUS_STUFF,
  TYPE_SPECIFIC_KESH_STUFF,
  TYPE_SPECIFIC_FLOATFORMAT,
  TYPE_SPECIFIC_CALLING_CONVENTION
};

struct type;

// One entry of a type's field array. It serves structure members, base classes, enumerators, flag
// bits and function parameters alike, so what the location means depends on the code of the type
// that holds it.
struct field {
  // loc_kind says which member is valid. Reading bitpos from a field whose kind is, say,
  // FIELD_LOC_KIND_PHYSNAME would give the bits of a pointer as an offset, so test FIELD_LOC_KIND
  // before using a member that may be static or computed.
  union field_location {
    // A member's offset in bits, a flag's bit number, or an enumerator's
    // value, which may need all 64 bits (signed or not as its enumeration).
    LONGEST bitpos;
    CORE_ADDR physaddr;
    const char *physname;
    void *dwarf_block;
  } loc;
  unsigned int artificial : 1;
  unsigned int loc_kind : 2;
  // Zero for a member that is not a bit-field, which is what TYPE_FIELD_PACKED tests. With the 1
  // and 2 bits above it fills 32 bits, so a new flag has to take its room from here.
  unsigned int bitsize : 29;
  // The word struct is needed because this member is itself called type and hides the type's name
  // inside the structure. The same holds for the similar members below.
  struct type *type;
  const char *name;
};

// Stored in place of the field array for a range. When one of the undefined marks is set, the
// matching low or high holds no usable bound, so test the mark before the number.
struct range_bounds {
  LONGEST low;
  LONGEST high;
  char low_undefined;
  char high_undefined;
};

struct fn_field {
  const char *physname;
  struct type *type;
  struct type *fcontext;
  // The function this member's own definition made, where the symbol
  // reader could tie the two together; else null, and the physname finds
  // it (methods of unnamed classes, such as lambdas, share physnames).
  struct symbol *definition;
  unsigned int is_const : 1;
  unsigned int is_volatile : 1;
  unsigned int is_private : 1;
  unsigned int is_protected : 1;
  unsigned int is_public : 1;
  unsigned int is_abstract : 1;
  unsigned int is_static : 1;
  unsigned int is_final : 1;
  unsigned int is_synchronized : 1;
  unsigned int is_native : 1;
  unsigned int is_artificial : 1;
  unsigned int is_stub : 1;
  unsigned int dummy : 4;
  // Also encodes the kind of method: 0 is an ordinary method, 1 (VOFFSET_STATIC) a static one, and
  // anything larger a virtual one whose table index is the value less 2. Sixteen bits therefore
  // allow indexes up to 65533.
  unsigned int voffset : 16;
};

struct fn_fieldlist {
  const char *name;
  int length;
  fn_field *fn_fields;
};

struct local_type_info {
  const char *file;
  int line;
};

struct typedef_field {
  const char *name;
  struct type *type;
};

// The C++ part of a class, reached through main_type::type_specific. Types without one share
// cplus_struct_default, so a record must be allocated for the type before any member is written.
struct cplus_struct_type {
  short n_baseclasses;
  short nfn_fields;
  short nfn_fields_total;
  unsigned short n_template_args;
  // A signed two-bit field that holds -2 to 1, which leaves room for a negative "not known" beside
  // no and yes. Storing 2 would not read back as 2.
  int is_dynamic : 2;
  // This and the next three are bit vectors indexed by field number, read with B_TST. A null
  // vector means that the property holds for no field, so a class with no such fields needs no
  // memory for it.
  unsigned char *virtual_field_bits;
  unsigned char *private_field_bits;
  unsigned char *protected_field_bits;
  unsigned char *omitted_field_bits;
  fn_fieldlist *fn_fieldlists;
  local_type_info *localtype_ptr;
  struct typedef_field *typedef_field;
  unsigned typedef_field_count;
  symbol **template_arguments;
};

struct kesh_type_data {
  struct type *descriptive_type;
};

// What all qualified variants of a type have in common. A change made through one variant is seen
// by every other, so code that wants a different name, target or field list needs a new main type
// and not just a new type record.
struct main_type {
  unsigned int code : 8;
  unsigned int flag_unsigned : 1;
  unsigned int flag_nosign : 1;
  unsigned int flag_stub : 1;
  unsigned int flag_target_stub : 1;
  unsigned int flag_static : 1;
  unsigned int flag_prototyped : 1;
  unsigned int flag_incomplete : 1;
  unsigned int flag_varargs : 1;
  unsigned int flag_vector : 1;
  unsigned int flag_stub_supported : 1;
  unsigned int flag_fixed_instance : 1;
  // Selects the member of owner: set means objfile, clear means kvtarch. The two must be changed
  // together, since TYPE_OBJFILE and code that allocates for the type trust this bit.
  unsigned int flag_objfile_owned : 1;
  unsigned int flag_declared_class : 1;
  unsigned int flag_rvalue_ref : 1;  // a TYPE_CODE_REF spelled "&&"
  unsigned int type_specific_field : 3;
  // A signed 16-bit count, so 32767 fields is the most it can hold, enumerators included. Larger
  // counts need a wider member here.
  short nfields;
  short vptr_fieldno;
  const char *name;
  const char *tag_name;
  union type_owner {
    struct objfile *objfile;
    struct kvtarch *kvtarch;
  } owner;
  struct type *target_type;
  // Ranges use bounds and other types use fields. Nothing but the type code tells them apart, so
  // TYPE_FIELD on a range would read the bounds as if they were a field.
  union {
    field *fields;
    range_bounds *bounds;
  } flds_bnds;
  // Does two jobs: the class that holds the virtual table pointer for a class type, and the domain
  // class for method and member pointer types, through TYPE_DOMAIN_TYPE. Check the type code
  // before giving it a meaning.
  struct type *vptr_basetype;
  union type_specific {
    cplus_struct_type *cplus_stuff;
    kesh_type_data *kesh_stuff;
    const struct floatformat **floatformat;
    int calling_convention;
  } type_specific;
};

// One qualified variant. Pointers to type records are compared and cached, yet two different
// records may stand for the same underlying type; comparing their main_type tells whether they do.
struct type {
  struct type *pointer_type;
  struct type *reference_type;
  struct type *chain;
  int instance_flags;
  // Held per variant and not in main_type, so storing a new length through one variant leaves the
  // others unchanged. Code that completes a type has to update each variant it wants to agree.
  unsigned int length;
  struct main_type *main_type;
};

extern const cplus_struct_type cplus_struct_default;
extern const kesh_type_data kesh_aux_default;

// ---- Accessors ----

#define TYPE_MAIN_TYPE(t) (t)->main_type
// The cast restores the enumeration from the eight-bit field. The code is that of T itself, so a
// typedef answers TYPE_CODE_TYPEDEF whatever it names.
#define TYPE_CODE(t) ((enum type_code)(t)->main_type->code)
#define TYPE_NAME(t) (t)->main_type->name
#define TYPE_TAG_NAME(t) (t)->main_type->tag_name
#define TYPE_TARGET_TYPE(t) (t)->main_type->target_type
#define TYPE_POINTER_TYPE(t) (t)->pointer_type
#define TYPE_REFERENCE_TYPE(t) (t)->reference_type
#define TYPE_CHAIN(t) (t)->chain
#define TYPE_INSTANCE_FLAGS(t) (t)->instance_flags
#define TYPE_LENGTH(t) (t)->length
#define TYPE_NFIELDS(t) (t)->main_type->nfields
#define TYPE_FIELDS(t) (t)->main_type->flds_bnds.fields
#define TYPE_VPTR_FIELDNO(t) (t)->main_type->vptr_fieldno
#define TYPE_VPTR_BASETYPE(t) (t)->main_type->vptr_basetype
#define TYPE_DOMAIN_TYPE(t) (t)->main_type->vptr_basetype
#define TYPE_SPECIFIC_FIELD(t) (t)->main_type->type_specific_field
#define TYPE_TYPE_SPECIFIC(t) (t)->main_type->type_specific
// Reads the union without checking TYPE_SPECIFIC_FIELD. The pointer may also be the shared
// constant default, so it is fit for writing only once HAVE_CPLUS_STRUCT is true.
#define TYPE_CPLUS_SPECIFIC(t) (t)->main_type->type_specific.cplus_stuff
#define TYPE_RAW_CPLUS_SPECIFIC(t) (t)->main_type->type_specific.cplus_stuff
#define TYPE_FLOATFORMAT(t) (t)->main_type->type_specific.floatformat
#define TYPE_CALLING_CONVENTION(t) (t)->main_type->type_specific.calling_convention
#define TYPE_KESH_STUFF(t) (t)->main_type->type_specific.kesh_stuff
// Dereferences kesh_stuff at once, so the type's specific kind must already be
// TYPE_SPECIFIC_KESH_STUFF.
#define TYPE_DESCRIPTIVE_TYPE(t) (t)->main_type->type_specific.kesh_stuff->descriptive_type

// These name bits of the shared main type and can be assigned to; setting one changes it for every
// variant. The qualifier tests further down look at the single record instead.
#define TYPE_UNSIGNED(t) ((t)->main_type->flag_unsigned)
#define TYPE_NOSIGN(t) ((t)->main_type->flag_nosign)
#define TYPE_STUB(t) ((t)->main_type->flag_stub)
#define TYPE_TARGET_STUB(t) ((t)->main_type->flag_target_stub)
#define TYPE_STATIC(t) ((t)->main_type->flag_static)
#define TYPE_PROTOTYPED(t) ((t)->main_type->flag_prototyped)
#define TYPE_INCOMPLETE(t) ((t)->main_type->flag_incomplete)
#define TYPE_VARARGS(t) ((t)->main_type->flag_varargs)
#define TYPE_VECTOR(t) ((t)->main_type->flag_vector)
#define TYPE_STUB_SUPPORTED_P(t) ((t)->main_type->flag_stub_supported)
#define TYPE_FIXED_INSTANCE_P(t) ((t)->main_type->flag_fixed_instance)
#define TYPE_OBJFILE_OWNED(t) ((t)->main_type->flag_objfile_owned)
#define TYPE_DECLARED_CLASS(t) ((t)->main_type->flag_declared_class)
#define TYPE_RVALUE_REF(t) ((t)->main_type->flag_rvalue_ref)
#define TYPE_OWNER(t) (t)->main_type->owner
// Null for a type that an architecture owns. TYPE_OWNER on its own doesn't show which member is
// valid.
#define TYPE_OBJFILE(t) (TYPE_OBJFILE_OWNED(t) ? TYPE_OWNER(t).objfile : nullptr)

#define TYPE_CONST(t) (((t)->instance_flags & TYPE_FLAG_CONST) != 0)
#define TYPE_VOLATILE(t) (((t)->instance_flags & TYPE_FLAG_VOLATILE) != 0)
#define TYPE_CODE_SPACE(t) (((t)->instance_flags & TYPE_FLAG_CODE_SPACE) != 0)
#define TYPE_DATA_SPACE(t) (((t)->instance_flags & TYPE_FLAG_DATA_SPACE) != 0)
#define TYPE_ADDRESS_CLASS_1(t) (((t)->instance_flags & TYPE_FLAG_ADDRESS_CLASS_1) != 0)
#define TYPE_ADDRESS_CLASS_2(t) (((t)->instance_flags & TYPE_FLAG_ADDRESS_CLASS_2) != 0)
// Gives the mask itself and not 0 or 1: 16 for class 1, 32 for class 2, 48 for both. That lets the
// result be put straight into another set of instance flags.
#define TYPE_ADDRESS_CLASS_ALL(t)                                              \
  ((t)->instance_flags & (TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2))
#define TYPE_NOTTEXT_P(t) (((t)->instance_flags & TYPE_NOTTEXT) != 0)

#define FIELD_TYPE(f) ((f).type)
#define FIELD_NAME(f) ((f).name)
#define FIELD_LOC_KIND(f) ((enum field_loc_kind)(f).loc_kind)
#define FIELD_BITPOS(f) ((f).loc.bitpos)
#define FIELD_STATIC_PHYSADDR(f) ((f).loc.physaddr)
#define FIELD_STATIC_PHYSNAME(f) ((f).loc.physname)
#define FIELD_DWARF_BLOCK(f) ((f).loc.dwarf_block)
// The setters store the kind and the value together, so the union and its discriminator can't
// drift apart. F is evaluated twice and must have no side effects.
#define SET_FIELD_BITPOS(f, v) ((f).loc_kind = FIELD_LOC_KIND_BITPOS, (f).loc.bitpos = (v))
#define SET_FIELD_PHYSNAME(f, v)                                               \
  ((f).loc_kind = FIELD_LOC_KIND_PHYSNAME, (f).loc.physname = (v))
#define SET_FIELD_PHYSADDR(f, v)                                               \
  ((f).loc_kind = FIELD_LOC_KIND_PHYSADDR, (f).loc.physaddr = (v))
#define SET_FIELD_DWARF_BLOCK(f, v)                                            \
  ((f).loc_kind = FIELD_LOC_KIND_DWARF_BLOCK, (f).loc.dwarf_block = (v))
#define FIELD_ARTIFICIAL(f) ((f).artificial)
#define FIELD_BITSIZE(f) ((f).bitsize)

#define TYPE_FIELD(t, n) TYPE_FIELDS(t)[n]
#define TYPE_FIELD_TYPE(t, n) FIELD_TYPE(TYPE_FIELD(t, n))
#define TYPE_FIELD_NAME(t, n) FIELD_NAME(TYPE_FIELD(t, n))
#define TYPE_FIELD_LOC_KIND(t, n) FIELD_LOC_KIND(TYPE_FIELD(t, n))
#define TYPE_FIELD_BITPOS(t, n) FIELD_BITPOS(TYPE_FIELD(t, n))
#define TYPE_FIELD_STATIC_PHYSNAME(t, n) FIELD_STATIC_PHYSNAME(TYPE_FIELD(t, n))
#define TYPE_FIELD_STATIC_PHYSADDR(t, n) FIELD_STATIC_PHYSADDR(TYPE_FIELD(t, n))
#define TYPE_FIELD_DWARF_BLOCK(t, n) FIELD_DWARF_BLOCK(TYPE_FIELD(t, n))
#define TYPE_FIELD_ARTIFICIAL(t, n) FIELD_ARTIFICIAL(TYPE_FIELD(t, n))
#define TYPE_FIELD_BITSIZE(t, n) FIELD_BITSIZE(TYPE_FIELD(t, n))
#define TYPE_FIELD_PACKED(t, n) (FIELD_BITSIZE(TYPE_FIELD(t, n)) != 0)

// Ranges keep their bounds where other types keep fields.
#define TYPE_RANGE_DATA(t) (t)->main_type->flds_bnds.bounds
#define TYPE_LOW_BOUND(t) TYPE_RANGE_DATA(t)->low
#define TYPE_HIGH_BOUND(t) TYPE_RANGE_DATA(t)->high
#define TYPE_LOW_BOUND_UNDEFINED(t) TYPE_RANGE_DATA(t)->low_undefined
#define TYPE_HIGH_BOUND_UNDEFINED(t) TYPE_RANGE_DATA(t)->high_undefined
// An array keeps its index range as the type of field 0. The bounds of an array T are thus
// TYPE_LOW_BOUND and TYPE_HIGH_BOUND of TYPE_INDEX_TYPE(t), not of T.
#define TYPE_INDEX_TYPE(t) TYPE_FIELD_TYPE(t, 0)

// C++ class data.  A type without its own record reads the default.
#define HAVE_CPLUS_STRUCT(t)                                                   \
  (TYPE_SPECIFIC_FIELD(t) == TYPE_SPECIFIC_CPLUS_STUFF &&                      \
   TYPE_RAW_CPLUS_SPECIFIC(t) != &cplus_struct_default)
// Points the type at the shared default, so HAVE_CPLUS_STRUCT stays false afterwards. The
// const_cast only satisfies the member's type: a write through this pointer would touch a constant
// object that many types share. Any record the type had before is no longer reachable from it.
#define INIT_CPLUS_SPECIFIC(t)                                                 \
  (TYPE_SPECIFIC_FIELD(t) = TYPE_SPECIFIC_CPLUS_STUFF,                         \
   TYPE_RAW_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type *>(&cplus_struct_default))
#define ALLOCATE_CPLUS_STRUCT_TYPE(t) allocate_cplus_struct_type(t)
const cplus_struct_type *type_cplus_data(const type *t);
// The count and bit-vector accessors go through a pointer to const, so they can be read for a type
// without a record but not assigned to. To set a count, allocate the record and write through
// TYPE_CPLUS_SPECIFIC.
#define TYPE_N_BASECLASSES(t) (type_cplus_data(t)->n_baseclasses)
#define TYPE_NFN_FIELDS(t) (type_cplus_data(t)->nfn_fields)
#define TYPE_NFN_FIELDS_TOTAL(t) (type_cplus_data(t)->nfn_fields_total)
// Unlike the counts, this reads the union directly. Use it only after TYPE_NFN_FIELDS has given a
// count above zero, which shows that the type has a record of its own.
#define TYPE_FN_FIELDLISTS(t) (TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists)
#define TYPE_FN_FIELDLIST(t, n) TYPE_FN_FIELDLISTS(t)[n]
#define TYPE_FN_FIELDLIST1(t, n) TYPE_FN_FIELDLIST(t, n).fn_fields
#define TYPE_FN_FIELDLIST_NAME(t, n) TYPE_FN_FIELDLIST(t, n).name
#define TYPE_FN_FIELDLIST_LENGTH(t, n) TYPE_FN_FIELDLIST(t, n).length
#define TYPE_BASECLASS(t, i) TYPE_FIELD_TYPE(t, i)
#define TYPE_BASECLASS_NAME(t, i) TYPE_FIELD_NAME(t, i)
#define TYPE_BASECLASS_BITPOS(t, i) TYPE_FIELD_BITPOS(t, i)
#define TYPE_LOCALTYPE_PTR(t) (type_cplus_data(t)->localtype_ptr)
#define TYPE_TYPEDEF_FIELD_COUNT(t) (type_cplus_data(t)->typedef_field_count)
#define TYPE_TYPEDEF_FIELD(t, i) (TYPE_CPLUS_SPECIFIC(t)->typedef_field[i])
#define TYPE_N_TEMPLATE_ARGUMENTS(t) (type_cplus_data(t)->n_template_args)
#define TYPE_TEMPLATE_ARGUMENT(t, i) (TYPE_CPLUS_SPECIFIC(t)->template_arguments[i])

// The upper part of X picks the byte and the low three bits the bit in it: X = 10 gives byte 1 and
// mask 4. X is expanded twice.
#define B_SET(a, x) ((a)[(x) >> 3] |= (1 << ((x) & 7)))
#define B_CLR(a, x) ((a)[(x) >> 3] &= ~(1 << ((x) & 7)))
// Nonzero when the bit is set, but not necessarily 1: bit 10 yields 4. Compare it with zero, not
// with 1.
#define B_TST(a, x) ((a)[(x) >> 3] & (1 << ((x) & 7)))
// Enough bytes for bits 0 to X inclusive. For X = 8 that is 2, one more than eight fields need,
// and B_CLRALL clears that many, so allocate the vector with the same macro and count.
#define B_BYTES(x) (1 + ((x) >> 3))
#define B_CLRALL(a, x) memset((a), 0, B_BYTES(x))

#define TYPE_FIELD_VIRTUAL_BITS(t) (type_cplus_data(t)->virtual_field_bits)
#define TYPE_FIELD_PRIVATE_BITS(t) (type_cplus_data(t)->private_field_bits)
#define TYPE_FIELD_PROTECTED_BITS(t) (type_cplus_data(t)->protected_field_bits)
#define TYPE_FIELD_IGNORE_BITS(t) (type_cplus_data(t)->omitted_field_bits)
// The null test comes first because a class without virtual bases may have no vector at all. N is
// a field number, which for a base class is also its base number.
#define BASETYPE_VIA_VIRTUAL(t, n)                                             \
  (TYPE_FIELD_VIRTUAL_BITS(t) != nullptr && B_TST(TYPE_FIELD_VIRTUAL_BITS(t), (n)))
#define TYPE_FIELD_VIRTUAL(t, n) BASETYPE_VIA_VIRTUAL(t, n)
#define TYPE_FIELD_PRIVATE(t, n)                                               \
  (TYPE_FIELD_PRIVATE_BITS(t) != nullptr && B_TST(TYPE_FIELD_PRIVATE_BITS(t), (n)))
#define TYPE_FIELD_PROTECTED(t, n)                                             \
  (TYPE_FIELD_PROTECTED_BITS(t) != nullptr && B_TST(TYPE_FIELD_PROTECTED_BITS(t), (n)))
#define TYPE_FIELD_IGNORE(t, n)                                                \
  (TYPE_FIELD_IGNORE_BITS(t) != nullptr && B_TST(TYPE_FIELD_IGNORE_BITS(t), (n)))

#define TYPE_FN_FIELD(list, n) (list)[n]
#define TYPE_FN_FIELD_PHYSNAME(list, n) (list)[n].physname
#define TYPE_FN_FIELD_TYPE(list, n) (list)[n].type
#define TYPE_FN_FIELD_DEFINITION(list, n) (list)[n].definition
// The parameters are the fields of the method's function type; their number is TYPE_NFIELDS of
// that same type.
#define TYPE_FN_FIELD_ARGS(list, n) TYPE_FIELDS((list)[n].type)
#define TYPE_FN_FIELD_CONST(list, n) ((list)[n].is_const)
#define TYPE_FN_FIELD_VOLATILE(list, n) ((list)[n].is_volatile)
#define TYPE_FN_FIELD_PRIVATE(list, n) ((list)[n].is_private)
#define TYPE_FN_FIELD_PROTECTED(list, n) ((list)[n].is_protected)
#define TYPE_FN_FIELD_ARTIFICIAL(list, n) ((list)[n].is_artificial)
#define TYPE_FN_FIELD_STUB(list, n) ((list)[n].is_stub)
#define TYPE_FN_FIELD_FCONTEXT(list, n) ((list)[n].fcontext)
// A stored 5 gives table index 3. Ordinary and static methods give -2 and -1, so ask
// TYPE_FN_FIELD_VIRTUAL_P first.
#define TYPE_FN_FIELD_VOFFSET(list, n) ((list)[n].voffset - 2)
#define TYPE_FN_FIELD_VIRTUAL_P(list, n) ((list)[n].voffset > 1)
// Looks at voffset and not at the is_static bit, so a symbol reader must store VOFFSET_STATIC for
// a method to count as static here.
#define TYPE_FN_FIELD_STATIC_P(list, n) ((list)[n].voffset == VOFFSET_STATIC)
#define VOFFSET_STATIC 1

// A type whose definition is elsewhere: a structure or union without
// members, or an enumeration a unit only declares (C++ allows one with a
// fixed underlying type to be used as it stands).
#define TYPE_IS_OPAQUE(t)                                                      \
  ((((TYPE_CODE(t) == TYPE_CODE_STRUCT) || (TYPE_CODE(t) == TYPE_CODE_UNION)) && \
    (TYPE_NFIELDS(t) == 0) && (!HAVE_CPLUS_STRUCT(t) || TYPE_NFN_FIELDS(t) == 0) && \
    (TYPE_STUB(t) || !TYPE_STUB_SUPPORTED_P(t))) ||                            \
   (TYPE_CODE(t) == TYPE_CODE_ENUM && TYPE_NFIELDS(t) == 0 && TYPE_STUB(t)))

// For messages only: an unnamed type gives the text "<NULL>", which can't be told from a real
// name. T itself must not be null.
#define TYPE_SAFE_NAME(t) (TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "<NULL>")

// Allocates memory that lives as long as the type: on the object file's
// pool, or zero-filled from the heap for an architecture's type.
void *type_alloc(type *t, size_t size);
#define TYPE_ALLOC(t, size) type_alloc((t), (size))
#define TYPE_ZALLOC(t, size) type_alloc((t), (size))

// ---- Construction (the module kvttypes) ----

type *alloc_type(objfile *objfile);
type *alloc_type_arch(kvtarch *arch);
type *alloc_type_copy(const type *t);
// Asks for the architecture without the caller having to look at the owner union, whose kvtarch
// member is valid only while flag_objfile_owned is clear.
kvtarch *get_type_arch(const type *t);
const char *type_name_no_tag(const type *t);
type *init_type(enum type_code code, int length, int flags, const char *name, objfile *objfile);

type *arch_type(kvtarch *arch, enum type_code code, int length, const char *name);
// The size is given in bits here and in the next three, while arch_type takes a length.
type *arch_integer_type(kvtarch *arch, int bit, int unsigned_p, const char *name);
type *arch_character_type(kvtarch *arch, int bit, int unsigned_p, const char *name);
type *arch_boolean_type(kvtarch *arch, int bit, int unsigned_p, const char *name);
type *arch_float_type(kvtarch *arch, int bit, const char *name,
                      const struct floatformat **floatformats);
type *arch_complex_type(kvtarch *arch, const char *name, type *target_type);
type *arch_flags_type(kvtarch *arch, const char *name, int length);
void append_flags_type_flag(type *t, int bitpos, const char *name);
// Makes the structure or union that the append functions below then extend, one member per call.
type *arch_composite_type(kvtarch *arch, const char *name, enum type_code code);
void append_composite_type_field(type *t, const char *name, type *field);
void append_composite_type_field_aligned(type *t, const char *name, type *field, int alignment);
field *append_composite_type_field_raw(type *t, const char *name, type *field);
void allocate_cplus_struct_type(type *t);
void allocate_kesh_aux_type(type *t);

type *make_qualified_type(type *t, int new_flags, type *storage);
type *make_cv_type(int cnst, int voltl, type *t, type **typeptr);
type *make_type_with_address_space(type *t, int space_flag);
int address_space_name_to_int(kvtarch *arch, const char *space_identifier);
const char *address_space_int_to_name(kvtarch *arch, int space_flag);
void make_vector_type(type *array_type);
void replace_type(type *ntype, type *t);

type *make_pointer_type(type *t, type **typeptr);
type *lookup_pointer_type(type *t);
type *make_reference_type(type *t, type **typeptr);
type *lookup_reference_type(type *t);
type *lookup_rvalue_reference_type(type *t);
type *make_function_type(type *t, type **typeptr);
type *lookup_function_type(type *t);
// The smash functions return nothing: the result is left in T, which the caller must already have.
// Whoever holds a pointer to T sees the new type.
void smash_to_method_type(type *t, type *domain, type *to_type, field *args, int nargs,
                          int varargs);
type *allocate_stub_method(type *t);
void smash_to_methodptr_type(type *t, type *to_type);
type *lookup_methodptr_type(type *to_type);
void smash_to_memberptr_type(type *t, type *domain, type *to_type);
type *lookup_memberptr_type(type *t, type *domain);
type *create_range_type(type *result_type, type *index_type, LONGEST low_bound,
                        LONGEST high_bound);
type *create_array_type(type *result_type, type *element_type, type *range_type);
type *create_string_type(type *result_type, type *string_char_type, type *range_type);
type *create_set_type(type *result_type, type *domain_type);
// Bounds are plain int here. For a range beyond 2147483647, build it with create_range_type, which
// takes LONGEST, and pass that to create_array_type.
type *lookup_array_range_type(type *element_type, int low_bound, int high_bound);
type *lookup_string_range_type(type *string_char_type, int low_bound, int high_bound);
type *init_vector_type(type *elt_type, int n);

type *copy_type(const type *t);
htab *create_copied_types_hash(objfile *objfile);
// Types can form cycles, as when a structure has a member that points to the same structure.
// COPIED_TYPES, from create_copied_types_hash, records what has been copied; pass one table for a
// group of related types so that they go on sharing their parts.
type *copy_type_recursive(objfile *objfile, type *t, htab *copied_types);
// Whether T is owned by OBJFILE or leads to a type it owns (through
// targets, fields, domains or descriptive types), as a type made on the
// fly from the file's types and owned by the architecture may.
bool type_reaches_objfile(type *t, objfile *objfile);

void recursive_dump_type(type *t, int spaces);

// ---- Resolution and lookup ----

type *check_typedef_1(type *t);
// Most types need no resolution (not a typedef, nothing left to complete,
// not a structure that may be opaque): those answer inline, since every
// value operation asks several times.
inline type *check_typedef(type *t) {
  enum type_code code = TYPE_CODE(t);
  // Structures and unions always take the slow path, because one can be opaque with its stub flag
  // clear, when its reader doesn't mark stubs. An opaque enumeration has the flag set, so the stub
  // test catches it.
  if (code != TYPE_CODE_TYPEDEF && code != TYPE_CODE_STRUCT && code != TYPE_CODE_UNION &&
      !TYPE_STUB(t) && !TYPE_TARGET_STUB(t))
    return t;
  return check_typedef_1(t);
}
// Overwrites its argument, which must be an assignable variable. Keep a copy first if the
// typedef's own name is still needed, for instance for printing.
#define CHECK_TYPEDEF(t) ((t) = check_typedef(t))
void check_stub_method_group(type *t, int method_id);
type *lookup_typename(const language_defn *language, kvtarch *arch, const char *name,
                      const block *block, int noerr);
type *lookup_unsigned_typename(const language_defn *language, kvtarch *arch, const char *name);
type *lookup_signed_typename(const language_defn *language, kvtarch *arch, const char *name);
type *lookup_struct(const char *name, const block *block);
type *lookup_union(const char *name, const block *block);
type *lookup_enum(const char *name, const block *block);
type *lookup_template_type(const char *name, type *t, const block *block);
type *lookup_struct_elt_type(type *t, const char *name, int noerr);
int get_discrete_bounds(type *t, LONGEST *lowp, LONGEST *highp);
int get_array_bounds(type *array_type, LONGEST *low_bound, LONGEST *high_bound);
int is_integral_type(type *t);
int can_dereference(type *t);
// Whether T stands for a type that only the function's definition gives:
// the C++ placeholder "auto" or "decltype(auto)" of a declaration.
int is_deduced_placeholder_type(type *t);
// The length sizeof gives for T: for a reference, which stands for the
// object it refers to, that object's type's.
unsigned sizeof_type_length(type *t);
int get_vptr_fieldno(type *t, type **basetypep);
int field_is_static(const field *f);

extern int opaque_type_resolution;
extern int overload_debug;

// ---- Standard types ----

struct builtin_type {
  type *builtin_void;
  type *builtin_char;
  type *builtin_short;
  type *builtin_int;
  type *builtin_long;
  type *builtin_signed_char;
  type *builtin_unsigned_char;
  type *builtin_unsigned_short;
  type *builtin_unsigned_int;
  type *builtin_unsigned_long;
  type *builtin_float;
  type *builtin_double;
  type *builtin_long_double;
  type *builtin_complex;
  type *builtin_double_complex;
  type *builtin_string;
  type *builtin_bool;
  type *builtin_long_long;
  type *builtin_unsigned_long_long;
  type *builtin_decfloat;
  type *builtin_decdouble;
  type *builtin_declong;
  type *builtin_true_char;
  type *builtin_true_unsigned_char;
  type *builtin_int0;
  type *builtin_int8;
  type *builtin_uint8;
  type *builtin_int16;
  type *builtin_uint16;
  type *builtin_int32;
  type *builtin_uint32;
  type *builtin_int64;
  type *builtin_uint64;
  type *builtin_int128;
  type *builtin_uint128;
  type *builtin_char16;
  type *builtin_char32;
  type *builtin_data_ptr;
  type *builtin_func_ptr;
  type *internal_fn;
};

// From here on the function hides the structure of the same name, so the type has to be written
// "struct builtin_type". The same goes for objfile_type below.
const struct builtin_type *builtin_type(kvtarch *arch);

// A separate table from the architecture's, with types for errors and for symbols without debug
// information but without the fixed-width integers. Types owned by an object file have their
// memory on its pool, so one that must outlive the file has to be copied.
struct objfile_type {
  type *builtin_void;
  type *builtin_char;
  type *builtin_short;
  type *builtin_int;
  type *builtin_long;
  type *builtin_long_long;
  type *builtin_signed_char;
  type *builtin_unsigned_char;
  type *builtin_unsigned_short;
  type *builtin_unsigned_int;
  type *builtin_unsigned_long;
  type *builtin_unsigned_long_long;
  type *builtin_float;
  type *builtin_double;
  type *builtin_long_double;
  type *builtin_core_addr;
  type *builtin_error;
  type *nodebug_text_symbol;
  type *nodebug_data_symbol;
  type *nodebug_unknown_symbol;
  type *nodebug_tls_symbol;
};

const struct objfile_type *objfile_type(objfile *objfile);

#endif
