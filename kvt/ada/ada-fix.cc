// Fixing Ada's dynamic types: templates laid out from an object's
// discriminants, variant parts replaced by the chosen branch, arrays given
// their real bounds, tagged objects seen as their real type; and the
// static forms that need no object.
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// The limit itself is still allowed. Past it error() throws, so callers go on only with a length
// they can allocate.
void ada_check_size(const type *t) {
  if (TYPE_LENGTH(t) > static_cast<unsigned>(varsize_limit))
    error(_("object size is larger than varsize-limit"));
}

// Null stands for "no contents at hand" and has to stay null: with the offset added it would pass
// for a real buffer in later tests.
static const unsigned char *cond_offset_host(const unsigned char *valaddr, long offset) {
  return valaddr == nullptr ? nullptr : valaddr + offset;
}

// Zero stands for "no address" and is kept for the same reason, even for a component at a non-zero
// offset.
static CORE_ADDR cond_offset_target(CORE_ADDR address, long offset) {
  return address == 0 ? 0 : address + offset;
}

// Rounds VAL up to a multiple of ALIGN, which must be a power of two because it is used as a mask:
// 13 with 8 gives 20 & ~7 = 16, and 16 stays 16.
static long long align_value(long long val, long long align) {
  return (val + align - 1) & ~(align - 1);
}

// The alignment in bits of template field F, from its name.
static int field_alignment(type *t, int f) {
  // A name without a closing digit asks for no alignment (1 bit). A closing number that does not
  // follow the "___XV" marker and one letter gives byte alignment (8 bits).
  const char *name = TYPE_FIELD_NAME(t, f);
  if (name == nullptr)
    return 1;
  int len = static_cast<int>(strlen(name));
  if (len == 0 || !isdigit(static_cast<unsigned char>(name[len - 1])))
    return 1;
  // Takes one or two closing digits, so ALIGN_OFFSET is where the number starts.
  int align_offset = isdigit(static_cast<unsigned char>(name[len - 2 >= 0 ? len - 2 : 0])) && len >= 2
                         ? len - 2
                         : len - 1;
  // The six characters before the number are compared without the last, so the letter after
  // "___XV" is free. At least one character must precede the marker, hence 7.
  if (align_offset < 7 || strncmp("___XV", name + align_offset - 6, 5) != 0)
    return 8;
  // The number counts bytes. For "foo___XVA16" it starts at 9, the marker is found at 3, and the
  // result is 16 * 8 = 128 bits.
  return atoi(name + align_offset) * 8;
}

// ---- Shared fixed types ----

namespace {

typedef std::unordered_map<std::string, type *> fixed_type_map;

// Frees only the map. The types it points to are allocated with their owner and are not deleted
// here.
void free_fixed_types(objfile *, void *datum) { delete static_cast<fixed_type_map *>(datum); }

const struct objfile_data *fixed_types_key =
    register_objfile_data_with_cleanup(nullptr, free_fixed_types);

} // namespace

// Null means either that the owner has no map or that nothing is kept under KEY. Callers then make
// the type and hand it to adat_share_fixed_type.
type *adat_shared_fixed_type(const type *owner, const fixed_type_key &key) {
  fixed_type_map *map = adat_owner_data<fixed_type_map>(owner, fixed_types_key);
  if (map == nullptr)
    return nullptr;
  auto it = map->find(key.bytes());
  return it != map->end() ? it->second : nullptr;
}

// Returns T even when there is no map to keep it in. emplace leaves an earlier entry alone, so
// callers look the key up first and share only after a miss.
type *adat_share_fixed_type(const type *owner, const fixed_type_key &key, type *t) {
  if (fixed_type_map *map = adat_owner_data<fixed_type_map>(owner, fixed_types_key))
    map->emplace(key.bytes(), t);
  return t;
}

// A record type of NFIELDS cleared fields allocated like T.
static type *new_record_like(type *t, int nfields) {
  type *r = alloc_type_copy(t);
  TYPE_MAIN_TYPE(r)->code = TYPE_CODE_STRUCT;
  INIT_CPLUS_SPECIFIC(r);
  TYPE_NFIELDS(r) = static_cast<short>(nfields);
  TYPE_FIELDS(r) = nfields == 0 ? nullptr
                                : static_cast<field *>(TYPE_ZALLOC(r, nfields * sizeof(field)));
  if (TYPE_FIELDS(r) != nullptr)
    memset(TYPE_FIELDS(r), 0, nfields * sizeof(field));
  return r;
}

// A fixed record while it is laid out, on the heap: the layout is made for
// every value fixed, and only one unlike all kept before is kept (`keep`).
struct record_draft {
  type t{};
  main_type m{};
  std::vector<field> fields;

  // The type points at its own main type and at the vector's storage, so a draft must not be
  // copied or moved, nor its vector resized, while T is in use.
  record_draft(const type *like, int nfields) : fields(static_cast<size_t>(nfields)) {
    t.main_type = &m;
    t.chain = &t;
    m.code = TYPE_CODE_STRUCT;
    m.flag_objfile_owned = TYPE_OBJFILE_OWNED(like);
    m.owner = TYPE_OWNER(like);
    m.vptr_fieldno = -1;
    INIT_CPLUS_SPECIFIC(&t);
    m.nfields = static_cast<short>(nfields);
    m.flds_bnds.fields = nfields == 0 ? nullptr : fields.data();
  }

  // The kept record laid out as this one, made from TEMPLATE.
  type *keep(type *templ) {
    // Everything that tells one layout from another must go into the key. A property set on the
    // draft but left out here would let two different records share one type.
    fixed_type_key key('S');
    key.add(templ).add(m.name).add(m.tag_name).add(t.length).add(m.nfields);
    key.add(static_cast<unsigned char>(m.flag_fixed_instance));
    // Counts by the draft's current field number, which may be lower than the vector's size once a
    // variant part has been dropped.
    for (int f = 0; f < m.nfields; f++) {
      const field &fl = fields[static_cast<size_t>(f)];
      key.add(fl.type).add(fl.name).add(fl.loc.bitpos).add(fl.bitsize).add(fl.artificial);
      key.add(fl.loc_kind);
      if (fl.loc_kind != FIELD_LOC_KIND_BITPOS)
        key.add(fl.loc.physaddr);
    }
    // Found before anything lasting is allocated, so fixing many like values costs no more type
    // storage than fixing one.
    if (type *shared = adat_shared_fixed_type(templ, key))
      return shared;
    type *r = new_record_like(templ, m.nfields);
    TYPE_NAME(r) = m.name;
    TYPE_TAG_NAME(r) = m.tag_name;
    TYPE_FIXED_INSTANCE_P(r) = m.flag_fixed_instance;
    TYPE_LENGTH(r) = t.length;
    // The kept record needs its own copy of the fields, since the vector goes away with the draft.
    if (m.nfields > 0)
      memcpy(TYPE_FIELDS(r), fields.data(), sizeof(field) * static_cast<size_t>(m.nfields));
    return adat_share_fixed_type(templ, key, r);
  }
};

// Returns T itself when its name already ends in "___XVE", otherwise the parallel type of that
// name, or null if there is none. Types that are not records, or have no name, have no template.
type *dynamic_template_type(type *t) {
  t = ada_check_typedef(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT || ada_type_name(t) == nullptr)
    return nullptr;
  const char *name = ada_type_name(t);
  size_t len = strlen(name);
  if (len > 6 && strcmp(name + len - 6, "___XVE") == 0)
    return t;
  return ada_find_parallel_type(t, "___XVE");
}

static void lay_out_fixed_record(type *t, type *rtype, int nfields, const unsigned char *valaddr,
                                 CORE_ADDR address, value *dval0);

type *ada_template_to_fixed_record_type_1(type *t, const unsigned char *valaddr,
                                          CORE_ADDR address, value *dval0,
                                          int keep_dynamic_fields) {
  value *mark = value_mark();
  int nfields = 0;
  // With the flag set every field is laid out. Without it the record stops before the first
  // dynamic or variant field, leaving the prefix whose layout needs no object.
  if (keep_dynamic_fields)
    nfields = TYPE_NFIELDS(t);
  else
    while (nfields < TYPE_NFIELDS(t) && !ada_is_variant_part(t, nfields) &&
           !is_dynamic_field(t, nfields))
      nfields++;
  // The draft lives in this call only. Callers get what keep() returns, never RTYPE.
  record_draft draft(t, nfields);
  type *rtype = &draft.t;
  TYPE_NAME(rtype) = ada_type_name(t);
  TYPE_TAG_NAME(rtype) = nullptr;
  TYPE_FIXED_INSTANCE_P(rtype) = 1;
  // Values made on the way see the draft: they go before it does.
  try {
    lay_out_fixed_record(t, rtype, nfields, valaddr, address, dval0);
  } catch (...) {
    value_free_to_mark(mark);
    throw;
  }
  value_free_to_mark(mark);
  // Checked before keep(), so a record over the limit never enters the shared map.
  if (TYPE_LENGTH(rtype) > static_cast<unsigned>(varsize_limit))
    error(_("record type with dynamic size is larger than varsize-limit"));
  return draft.keep(t);
}

// Lays out RTYPE, the first NFIELDS fields of template T fixed for the
// record at VALADDR / ADDRESS (or DVAL0).
static void lay_out_fixed_record(type *t, type *rtype, int nfields, const unsigned char *valaddr,
                                 CORE_ADDR address, value *dval0) {
  // OFF is the bit at which the next field may start, BIT_LEN the furthest end of the fields so
  // far.
  long long off = 0, bit_len = 0;
  int variant_field = -1;
  for (int f = 0; f < nfields; f++) {
    // The template's bit position is added to the aligned end of the previous field. With OFF at
    // 40, an alignment of 64 and a position of 0, the field starts at bit 64.
    off = align_value(off, field_alignment(t, f)) + TYPE_FIELD_BITPOS(t, f);
    // Field positions are stored as int, so this must come before the cast below.
    if (off > INT_MAX)
      error(_("record type with dynamic size is larger than varsize-limit"));
    SET_FIELD_BITPOS(TYPE_FIELD(rtype, f), static_cast<int>(off));
    TYPE_FIELD_BITSIZE(rtype, f) = 0;
    long long fld_bit_len;
    // Tested before the dynamic case, as a variant part may be both. It only gets its position
    // here: choosing the branch takes discriminants, which must be laid out first.
    if (ada_is_variant_part(t, f)) {
      variant_field = f;
      fld_bit_len = 0;
    } else if (is_dynamic_field(t, f)) {
      value *dval = dval0;
      const unsigned char *field_valaddr = valaddr;
      CORE_ADDR field_address = address;
      type *field_type = TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, f));
      // Without a value from the caller, the record as laid out so far is read as one, so that
      // bounds and sizes of this field can be taken from discriminants before it. It is made anew
      // for each dynamic field because RTYPE has grown since.
      if (dval0 == nullptr) {
        ada_check_size(rtype);
        dval = value_from_contents_and_address(rtype, valaddr, address);
      }
      // An aligner wraps the real field at some offset. The data addresses move by that offset and
      // the field gets the inner type.
      if (ada_is_aligner_type(field_type)) {
        long field_offset = TYPE_FIELD_BITPOS(ada_check_typedef(field_type), 0) / 8;
        field_valaddr = cond_offset_host(field_valaddr, field_offset);
        field_address = cond_offset_target(field_address, field_offset);
        field_type = ada_aligned_type(field_type);
      }
      field_valaddr = cond_offset_host(field_valaddr, off / 8);
      field_address = cond_offset_target(field_address, off / 8);
      // CHECK_TAG is 0 because the parent part of a tagged record holds the whole object's tag.
      // Following it would give the parent the child's type, which contains the parent again.
      TYPE_FIELD_TYPE(rtype, f) = ada_to_fixed_type(ada_get_base_type(field_type), field_valaddr,
                                                    field_address, dval, 0);
      TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(t, f);
      fld_bit_len = static_cast<long long>(TYPE_LENGTH(TYPE_FIELD_TYPE(rtype, f))) * 8;
    } else {
      TYPE_FIELD_TYPE(rtype, f) = TYPE_FIELD_TYPE(t, f);
      TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(t, f);
      if (TYPE_FIELD_BITSIZE(t, f) > 0)
        fld_bit_len = TYPE_FIELD_BITSIZE(rtype, f) = TYPE_FIELD_BITSIZE(t, f);
      else
        fld_bit_len = static_cast<long long>(TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(t, f)))) * 8;
    }
    // A maximum rather than a sum, so a field that ends earlier does not shorten the record.
    if (off + fld_bit_len > bit_len)
      bit_len = off + fld_bit_len;
    off += fld_bit_len;
    // The length must stay a length: far past the limit is refused here,
    // the limit itself after the layout.
    if (bit_len / 8 > INT_MAX)
      error(_("record type with dynamic size is larger than varsize-limit"));
    // Updated after each field so that a value made for the next dynamic field covers all bytes
    // laid out before it. 37 bits round up to 40, a length of 5.
    TYPE_LENGTH(rtype) = static_cast<unsigned>(align_value(bit_len, 8) / 8);
  }
  // All other fields are in place now, so the discriminants can be read and the branch chosen.
  if (variant_field >= 0) {
    value *dval = dval0 != nullptr ? dval0 : value_from_contents_and_address(rtype, valaddr, address);
    long var_off = TYPE_FIELD_BITPOS(rtype, variant_field) / 8;
    type *branch_type = to_fixed_variant_branch_type(TYPE_FIELD_TYPE(t, variant_field),
                                                     cond_offset_host(valaddr, var_off),
                                                     cond_offset_target(address, var_off), dval);
    // With no branch the field is taken out, and those after it move down one place.
    if (branch_type == nullptr) {
      for (int f = variant_field + 1; f < TYPE_NFIELDS(rtype); f++)
        TYPE_FIELDS(rtype)[f - 1] = TYPE_FIELDS(rtype)[f];
      TYPE_NFIELDS(rtype) -= 1;
    } else {
      TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
      TYPE_FIELD_NAME(rtype, variant_field) = "S";
      long long fld_bit_len = static_cast<long long>(TYPE_LENGTH(TYPE_FIELD_TYPE(rtype, variant_field))) * 8;
      if (TYPE_FIELD_BITPOS(rtype, variant_field) + fld_bit_len > bit_len)
        bit_len = TYPE_FIELD_BITPOS(rtype, variant_field) + fld_bit_len;
      if (bit_len / 8 > INT_MAX)
        error(_("record type with dynamic size is larger than varsize-limit"));
      TYPE_LENGTH(rtype) = static_cast<unsigned>(align_value(bit_len, 8) / 8);
    }
  }
  // The template's length serves as the alignment of the whole record: 13 bytes with a template
  // length of 8 become 16. A zero length would mask the result to 0, so it only draws a warning
  // and the length stays.
  if (TYPE_LENGTH(t) <= 0) {
    if (TYPE_NAME(rtype) != nullptr)
      warning(_("Invalid type size for `%s' detected: %d."), TYPE_NAME(rtype), TYPE_LENGTH(t));
    else
      warning(_("Invalid type size for <unnamed> detected: %d."), TYPE_LENGTH(t));
  } else
    TYPE_LENGTH(rtype) = static_cast<unsigned>(align_value(TYPE_LENGTH(rtype), TYPE_LENGTH(t)));
}

type *template_to_static_fixed_type(type *type0) {
  // The target type of a template record caches its static form, so the work below is done at most
  // once for a type that needs a copy.
  if (TYPE_TARGET_TYPE(type0) != nullptr)
    return TYPE_TARGET_TYPE(type0);
  int nfields = TYPE_NFIELDS(type0);
  type *t = type0;
  for (int f = 0; f < nfields; f++) {
    type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(type0, f));
    type *new_type;
    if (is_dynamic_field(type0, f))
      new_type = to_static_fixed_type(TYPE_TARGET_TYPE(field_type));
    else
      new_type = static_unwrap_type(field_type);
    // The copy is made at the first field that changes. If none does, TYPE0 itself is returned and
    // nothing is cached.
    if (t == type0 && new_type != field_type) {
      t = alloc_type_copy(type0);
      // Cached before the remaining fields are done, so a field type that leads back to TYPE0
      // finds this copy instead of starting another.
      TYPE_TARGET_TYPE(type0) = t;
      TYPE_MAIN_TYPE(t)->code = TYPE_CODE(type0);
      INIT_CPLUS_SPECIFIC(t);
      TYPE_NFIELDS(t) = static_cast<short>(nfields);
      TYPE_FIELDS(t) = static_cast<field *>(TYPE_ALLOC(t, nfields * sizeof(field)));
      memcpy(TYPE_FIELDS(t), TYPE_FIELDS(type0), sizeof(field) * nfields);
      TYPE_NAME(t) = ada_type_name(type0);
      TYPE_TAG_NAME(t) = nullptr;
      TYPE_FIXED_INSTANCE_P(t) = 1;
      TYPE_LENGTH(t) = 0;
    }
    // While T is still TYPE0 this stores the same field type with its typedefs resolved.
    TYPE_FIELD_TYPE(t, f) = new_type;
    TYPE_FIELD_NAME(t, f) = TYPE_FIELD_NAME(type0, f);
  }
  return t;
}

// Static forms recurse through field types; a type reached again through
// its own fields is left as it is.
static int static_depth = 0;

type *to_static_fixed_type(type *type0) {
  if (type0 == nullptr)
    return nullptr;
  if (TYPE_FIXED_INSTANCE_P(type0))
    return type0;
  type0 = ada_check_typedef(type0);
  if (static_depth > 32)
    return type0;
  // The destructor lowers the count even when error() throws. Otherwise failed calls would add up
  // until every type came back unchanged.
  struct depth_guard {
    depth_guard() { static_depth++; }
    ~depth_guard() { static_depth--; }
  } guard;
  switch (TYPE_CODE(type0)) {
  case TYPE_CODE_STRUCT: {
    // The template is preferred where there is one. A type without one is still walked, since its
    // fields may have dynamic types of their own.
    type *t = dynamic_template_type(type0);
    return template_to_static_fixed_type(t != nullptr ? t : type0);
  }
  case TYPE_CODE_UNION: {
    type *t = ada_find_parallel_type(type0, "___XVU");
    return template_to_static_fixed_type(t != nullptr ? t : type0);
  }
  default:
    return type0;
  }
}

type *static_unwrap_type(type *t) {
  // Peels nested aligners, with a bound on the number of layers.
  for (int n = 0; n < 64 && ada_is_aligner_type(t); n++) {
    type *t1 = ada_check_typedef(TYPE_FIELD_TYPE(ada_check_typedef(t), 0));
    // The inner type takes the wrapper's name if it has none. This changes the type itself, so
    // everything else that uses it sees the name too.
    if (ada_type_name(t1) == nullptr)
      TYPE_NAME(t1) = ada_type_name(t);
    t = t1;
  }
  type *b = ada_get_base_type(t);
  if (b == t)
    return t;
  return to_static_fixed_type(b);
}

static type *empty_record(type *t) {
  // Stands for a variant part in which no choice matches: a record without fields and of length 0,
  // so the part stays in the enclosing record but adds nothing to its length.
  record_draft draft(t, 0);
  draft.m.name = "<empty>";
  return draft.keep(t);
}

type *to_fixed_variant_branch_type(type *var_type0, const unsigned char *valaddr,
                                   CORE_ADDR address, value *dval) {
  // A dynamic variant part is held as a pointer to the union.
  type *var_type = TYPE_CODE(var_type0) == TYPE_CODE_PTR ? TYPE_TARGET_TYPE(var_type0) : var_type0;
  type *templ = ada_find_parallel_type(var_type, "___XVU");
  if (templ != nullptr)
    var_type = templ;
  // DVAL is the enclosing record, where the discriminant is found. If its type has no such
  // component no branch can be chosen, and the part is returned as it came.
  if (ada_lookup_struct_elt_type(value_type(dval), ada_variant_discrim_name(var_type), 0, 1,
                                 nullptr) == nullptr)
    return var_type0;
  int which = ada_which_variant_applies(var_type, value_type(dval), value_contents(dval));
  if (which < 0)
    return empty_record(var_type);
  // A dynamic branch is laid out from its target type at the variant part's address, with DVAL
  // still supplying the outer discriminants.
  if (is_dynamic_field(var_type, which))
    return to_fixed_record_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(var_type, which)), valaddr,
                                address, dval);
  // A branch with a variant part of its own needs the same treatment one level down.
  if (variant_field_index(TYPE_FIELD_TYPE(var_type, which)) >= 0)
    return to_fixed_record_type(TYPE_FIELD_TYPE(var_type, which), valaddr, address, dval);
  return TYPE_FIELD_TYPE(var_type, which);
}

static type *to_record_with_fixed_variant_part(type *t, const unsigned char *valaddr,
                                               CORE_ADDR address, value *dval0) {
  // T must have a variant part, which to_fixed_record_type checks before calling. The value made
  // here has type T, not the draft, so it does not depend on the draft's lifetime.
  value *mark = value_mark();
  value *dval = dval0 != nullptr ? dval0 : value_from_contents_and_address(t, valaddr, address);
  int nfields = TYPE_NFIELDS(t);
  record_draft draft(t, nfields);
  type *rtype = &draft.t;
  if (nfields > 0)
    memcpy(TYPE_FIELDS(rtype), TYPE_FIELDS(t), sizeof(field) * nfields);
  TYPE_NAME(rtype) = ada_type_name(t);
  TYPE_TAG_NAME(rtype) = nullptr;
  TYPE_FIXED_INSTANCE_P(rtype) = 1;
  TYPE_LENGTH(rtype) = TYPE_LENGTH(t);
  int variant_field = variant_field_index(t);
  long var_off = TYPE_FIELD_BITPOS(t, variant_field) / 8;
  type *branch_type = to_fixed_variant_branch_type(TYPE_FIELD_TYPE(t, variant_field),
                                                   cond_offset_host(valaddr, var_off),
                                                   cond_offset_target(address, var_off), dval);
  if (branch_type == nullptr) {
    for (int f = variant_field + 1; f < nfields; f++)
      TYPE_FIELDS(rtype)[f - 1] = TYPE_FIELDS(rtype)[f];
    TYPE_NFIELDS(rtype) -= 1;
  } else {
    TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
    TYPE_FIELD_NAME(rtype, variant_field) = "S";
    TYPE_FIELD_BITSIZE(rtype, variant_field) = 0;
  }
  // The union's own length goes, the branch's comes; a union longer than
  // the record it sits in leaves no negative length.
  long long len = static_cast<long long>(TYPE_LENGTH(rtype)) +
                  (branch_type == nullptr ? 0 : TYPE_LENGTH(branch_type)) -
                  TYPE_LENGTH(TYPE_FIELD_TYPE(t, variant_field));
  TYPE_LENGTH(rtype) = len < 0 ? 0 : static_cast<unsigned>(len);
  value_free_to_mark(mark);
  return draft.keep(t);
}

// Tries the cheapest answers first: already fixed, laid out from a template, nothing variable, and
// last a copy with its variant part replaced.
type *to_fixed_record_type(type *type0, const unsigned char *valaddr, CORE_ADDR address,
                           value *dval) {
  if (TYPE_FIXED_INSTANCE_P(type0))
    return type0;
  type *templ_type = dynamic_template_type(type0);
  if (templ_type != nullptr)
    return ada_template_to_fixed_record_type_1(templ_type, valaddr, address, dval, 1);
  if (variant_field_index(type0) < 0) {
    // Nothing depends on the object, so the type itself is marked and later calls return at once.
    TYPE_FIXED_INSTANCE_P(type0) = 1;
    return type0;
  }
  // Without contents, address or value there are no discriminants to read. The type stays unmarked
  // so that a later call with an object can still fix it.
  if (valaddr == nullptr && address == 0 && dval == nullptr)
    return type0;
  return to_record_with_fixed_variant_part(type0, valaddr, address, dval);
}

type *to_fixed_array_type(type *type0, value *dval) {
  if (TYPE_FIXED_INSTANCE_P(type0))
    return type0;
  int constrained_packed_array_p = ada_is_constrained_packed_array_type(type0);
  type *decoded = nullptr;
  if (constrained_packed_array_p) {
    decoded = decode_constrained_packed_array_type(type0);
    if (decoded == nullptr)
      return type0;
    type0 = decoded;
  }
  type *index_type_desc = ada_find_parallel_type(type0, "___XA");
  ada_fixup_array_indexes_type(index_type_desc);
  // The array is made of its element type and index types, fixed first.
  fixed_type_key key('A');
  key.add(type0).add(static_cast<char>(constrained_packed_array_p));
  type *elt_type0, *elt_type;
  std::vector<type *> ranges;
  // Without a description of the indexes the bounds stand as they are, and only the element type
  // can change.
  if (index_type_desc == nullptr) {
    elt_type0 = ada_check_typedef(TYPE_TARGET_TYPE(type0));
    elt_type = ada_to_fixed_type(elt_type0, nullptr, 0, dval, 1);
    if (elt_type0 == elt_type && !constrained_packed_array_p) {
      TYPE_FIXED_INSTANCE_P(type0) = 1;
      return type0;
    }
  } else {
    elt_type0 = type0;
    // The description has one field per dimension, so following that many target types leads to
    // the element type.
    for (int i = TYPE_NFIELDS(index_type_desc); i > 0 && elt_type0 != nullptr; i--)
      elt_type0 = TYPE_TARGET_TYPE(elt_type0);
    // Elements are fixed without an address, since the type has to serve all of them. What varies
    // comes from DVAL.
    elt_type = ada_to_fixed_type(ada_check_typedef(elt_type0), nullptr, 0, dval, 1);
    ranges.resize(static_cast<size_t>(TYPE_NFIELDS(index_type_desc)));
    for (int i = TYPE_NFIELDS(index_type_desc) - 1; i >= 0; i--)
      ranges[static_cast<size_t>(i)] = to_fixed_range_type(TYPE_FIELD_TYPE(index_type_desc, i), dval);
  }
  key.add(elt_type);
  for (type *range_type : ranges)
    key.add(range_type);
  // The key holds the fixed element and range types, themselves shared, so arrays with equal
  // bounds meet here.
  if (type *shared = adat_shared_fixed_type(type0, key))
    return shared;

  type *result;
  if (index_type_desc == nullptr) {
    result = create_array_type(alloc_type_copy(type0), elt_type, TYPE_INDEX_TYPE(type0));
  } else {
    result = elt_type;
    // Built from the last index inward out: for 3 by 5 elements of 4 bytes, the row of 20 bytes
    // comes first, then the array of 60.
    for (size_t i = ranges.size(); i-- > 0;) {
      LONGEST lo, hi;
      // Counts from discriminants are checked before a size is made of them.
      if (get_discrete_bounds(ranges[i], &lo, &hi) >= 0 && hi >= lo &&
          (static_cast<__int128>(hi) - lo + 1) * TYPE_LENGTH(result) > INT_MAX)
        error(_("object size is larger than varsize-limit"));
      result = create_array_type(alloc_type_copy(elt_type0 != nullptr ? elt_type0 : type0), result,
                                 ranges[i]);
    }
  }
  // The array was sized with whole elements, so the count is recovered from that and the length
  // redone in bits. Ten elements of 4 bytes packed in 3 bits: 40 / 4 = 10, then (30 + 7) / 8 = 4
  // bytes.
  if (constrained_packed_array_p && TYPE_LENGTH(TYPE_TARGET_TYPE(result)) > 0) {
    unsigned bits = TYPE_FIELD_BITSIZE(decoded, 0);
    TYPE_FIELD_BITSIZE(result, 0) = bits;
    unsigned long long n = TYPE_LENGTH(result) / TYPE_LENGTH(TYPE_TARGET_TYPE(result));
    TYPE_LENGTH(result) = static_cast<unsigned>((n * bits + 7) / 8);
  }
  TYPE_FIXED_INSTANCE_P(result) = 1;
  return adat_share_fixed_type(type0, key, result);
}

static type *ada_to_fixed_type_1(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                 value *dval, int check_tag) {
  if (t == nullptr)
    return nullptr;
  t = ada_check_typedef(t);
  switch (TYPE_CODE(t)) {
  default:
    return t;
  case TYPE_CODE_STRUCT: {
    // The static form is enough to tell whether the type is tagged, without reading the object.
    type *static_type = to_static_fixed_type(t);
    // DVAL is not passed on: a record is fixed by its own discriminants, not by those of the
    // record around it.
    type *fixed_record_type = to_fixed_record_type(t, valaddr, address, nullptr);
    if (check_tag && address != 0 && ada_is_tagged_type(static_type, 0)) {
      int tag_byte_offset;
      if (find_struct_field("_tag", fixed_record_type, 0, nullptr, &tag_byte_offset, nullptr,
                            nullptr, nullptr)) {
        type *tag_type = ada_lookup_struct_elt_type(fixed_record_type, "_tag", 0, 1, nullptr);
        if (tag_type != nullptr) {
          value *tag = value_from_contents_and_address(
              tag_type, valaddr == nullptr ? nullptr : valaddr + tag_byte_offset,
              address + tag_byte_offset);
          type *real_type = type_from_tag(tag);
          // The object is laid out again at the same address as the type its tag names. If the tag
          // gives no type, the declared one is used.
          if (real_type != nullptr)
            return to_fixed_record_type(real_type, valaddr, address, nullptr);
        }
      }
      return fixed_record_type;
    }
    const char *name = ada_type_name(fixed_record_type);
    if (name != nullptr) {
      // A variable named after the type with "___XVZ" added may hold the object's size in bytes. A
      // size that is negative, over the limit or already right is ignored.
      std::string size_name = std::string(name) + "___XVZ";
      int xvz_found = 0;
      LONGEST size = get_int_var_value(size_name.c_str(), &xvz_found);
      if (xvz_found && size >= 0 && size <= varsize_limit &&
          static_cast<ULONGEST>(size) != TYPE_LENGTH(fixed_record_type)) {
        fixed_type_key key('Z');
        key.add(fixed_record_type).add(size);
        if (type *shared = adat_shared_fixed_type(fixed_record_type, key))
          return shared;
        // The size goes on a copy because the fixed record may be shared with other values, whose
        // length must not change.
        type *sized = copy_type(fixed_record_type);
        TYPE_LENGTH(sized) = static_cast<unsigned>(size);
        // A copy still marked as a stub could be swapped for another type of that name when
        // typedefs are resolved, losing the size.
        TYPE_STUB(sized) = 0;
        return adat_share_fixed_type(fixed_record_type, key, sized);
      }
    }
    return fixed_record_type;
  }
  case TYPE_CODE_ARRAY:
    return to_fixed_array_type(t, dval);
  case TYPE_CODE_UNION:
    // The discriminant lies outside the union, so without the enclosing value no branch can be
    // chosen.
    if (dval == nullptr)
      return t;
    return to_fixed_variant_branch_type(t, valaddr, address, dval);
  }
}

// Fixing follows a value's components into their own types; a type that
// holds itself stops the descent.
static int fix_depth = 0;

type *ada_to_fixed_type(type *t, const unsigned char *valaddr, CORE_ADDR address, value *dval,
                        int check_tag) {
  if (fix_depth > 64)
    return t;
  struct depth_guard {
    depth_guard() { fix_depth++; }
    ~depth_guard() { fix_depth--; }
  } guard;
  type *fixed = ada_to_fixed_type_1(t, valaddr, address, dval, check_tag);
  // If fixing did no more than strip the typedef, the typedef is returned so that the declared
  // name is kept.
  if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF && TYPE_TARGET_TYPE(t) == fixed)
    return t;
  return fixed;
}

// Gives VAL's bytes and location the type T. When the type already matches, VAL itself is
// returned, not a copy.
value *coerce_unspec_val_to_type(value *val, type *t) {
  t = ada_check_typedef(t);
  if (value_type(val) == t)
    return val;
  ada_check_size(t);
  value *result;
  bool in_memory = VALUE_LVAL(val) == lval_memory;
  // The bytes of an unread value, or the extra ones of a longer type, are in target memory. A lazy
  // result puts off the read until they are needed, using the address set below.
  if (in_memory && (value_lazy(val) || TYPE_LENGTH(t) > TYPE_LENGTH(value_type(val))))
    result = allocate_value_lazy(t);
  else {
    // A value that is not in memory has only its own bytes: the rest of a
    // longer type stays zero rather than being read from nowhere.
    result = allocate_value(t);
    // Copies the shorter of the two lengths: a 4-byte register value seen as an 8-byte type gets 4
    // bytes and 4 zeros.
    unsigned n = TYPE_LENGTH(t) < TYPE_LENGTH(value_type(val)) ? TYPE_LENGTH(t)
                                                               : TYPE_LENGTH(value_type(val));
    memcpy(value_contents_raw(result), value_contents(val), n);
  }
  // The result keeps VAL's place, bit position included, so it still refers to the same object.
  set_value_component_location(result, val);
  set_value_bitsize(result, value_bitsize(val));
  set_value_bitpos(result, value_bitpos(val));
  set_value_address(result, value_address(val));
  return result;
}

value *unwrap_value(value *val) {
  type *t = ada_check_typedef(value_type(val));
  for (int n = 0; n < 64 && ada_is_aligner_type(t); n++) {
    // An aligner's single component is called "F". Each round steps into it, so VAL ends as the
    // innermost value with its own address.
    value *v = ada_value_struct_elt(val, "F", 0);
    type *val_type = ada_check_typedef(value_type(v));
    if (ada_type_name(val_type) == nullptr)
      TYPE_NAME(val_type) = ada_type_name(t);
    val = v;
    t = ada_check_typedef(value_type(val));
  }
  type *raw_real_type = ada_check_typedef(ada_get_base_type(t));
  // There is nothing to fix if the base type is the type itself and no template exists for it.
  if (raw_real_type == t && ada_find_parallel_type(t, "___XVE") == nullptr)
    return val;
  return coerce_unspec_val_to_type(
      val, ada_to_fixed_type(raw_real_type, nullptr, value_address(val), nullptr, 1));
}

value *ada_to_fixed_value(value *val) {
  // Contents are passed as null, so layouts and the tag are read through the value's address.
  type *t = ada_to_fixed_type(value_type(val), nullptr, value_address(val), nullptr, 1);
  if (t == value_type(val))
    return val;
  return coerce_unspec_val_to_type(val, t);
}
