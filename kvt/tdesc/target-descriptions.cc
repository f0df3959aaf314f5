// Target description records, their builders and queries, the binding of a
// description's registers to an architecture's numbers, the conversion of
// description types to debugger types, the current target's description
// and the description commands.
#include "kvt/tdesc/target-descriptions.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "kvt/arch/reggroups.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/target/target.h"
#include "kvt/tdesc/tdesc-internal.h"
#include "kvt/ui-file.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/filenames.h"
#include "libmerrow/floatformat.h"
#include "libmerrow/objalloc.h"

// An internal error naming the violated condition as written.
#define TDESC_ASSERT(expr, text)                                                         \
  ((void)((expr) ? 0                                                                     \
                 : (internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."),  \
                                   __func__, text),                                      \
                    0)))

// Holds target descriptions and ties them to architectures. Builder functions fill a target_desc
// with features, types and registers; an architecture then claims registers by name into a
// tdesc_arch_data, and tdesc_use_registers moves that into the architecture's own binding and
// installs the register methods that read from it. Register types are converted to debugger types
// when first asked for. A separate group of variables tracks the current target's description:
// target_find_description fetches it once, and target_clear_description must run before it can be
// fetched anew. The commands at the end set the source file and print a description as C.
tdesc_type tdesc_predefined_types[TDESC_TYPE_I387_EXT + 1] = {
    {"int8", TDESC_TYPE_INT8},         {"int16", TDESC_TYPE_INT16},
    {"int32", TDESC_TYPE_INT32},       {"int64", TDESC_TYPE_INT64},
    {"int128", TDESC_TYPE_INT128},     {"uint8", TDESC_TYPE_UINT8},
    {"uint16", TDESC_TYPE_UINT16},     {"uint32", TDESC_TYPE_UINT32},
    {"uint64", TDESC_TYPE_UINT64},     {"uint128", TDESC_TYPE_UINT128},
    {"code_ptr", TDESC_TYPE_CODE_PTR}, {"data_ptr", TDESC_TYPE_DATA_PTR},
    {"ieee_single", TDESC_TYPE_IEEE_SINGLE}, {"ieee_double", TDESC_TYPE_IEEE_DOUBLE},
    {"arm_fpa_ext", TDESC_TYPE_ARM_FPA_EXT}, {"i387_ext", TDESC_TYPE_I387_EXT},
};

namespace {

// Sizes saturate here, far above any register size, so that hostile
// counts cannot overflow.
const LONGEST SIZE_CAP = LONGEST(1) << 40;

// Limits one value, but cannot undo an overflow that came before it, so products are checked
// before they are multiplied.
LONGEST capped(LONGEST value) { return value > SIZE_CAP ? SIZE_CAP : value; }

// Sizes are in bytes. A kind that is not predefined gives 0.
LONGEST predefined_size(enum tdesc_type_kind kind) {
  switch (kind) {
  case TDESC_TYPE_INT8:
  case TDESC_TYPE_UINT8:
    return 1;
  case TDESC_TYPE_INT16:
  case TDESC_TYPE_UINT16:
    return 2;
  case TDESC_TYPE_INT32:
  case TDESC_TYPE_UINT32:
  case TDESC_TYPE_CODE_PTR: // target addresses are 32 bits wide
  case TDESC_TYPE_DATA_PTR:
  case TDESC_TYPE_IEEE_SINGLE:
    return 4;
  case TDESC_TYPE_INT64:
  case TDESC_TYPE_UINT64:
  case TDESC_TYPE_IEEE_DOUBLE:
    return 8;
  case TDESC_TYPE_INT128:
  case TDESC_TYPE_UINT128:
    return 16;
  case TDESC_TYPE_ARM_FPA_EXT:
    // The float format counts bits: a totalsize of 96 would give 12 bytes.
    return floatformats_arm_ext[0]->totalsize / 8;
  case TDESC_TYPE_I387_EXT:
    return floatformats_i387_ext[0]->totalsize / 8;
  default:
    return 0;
  }
}

} // namespace

LONGEST tdesc_type_size(const tdesc_type *type) {
  // This relies on the order of the enum: the kinds up to TDESC_TYPE_I387_EXT are the predefined
  // ones, and the composite kinds come after. A composite type carries a size that the builders
  // keep up to date.
  if (type->kind <= TDESC_TYPE_I387_EXT)
    return predefined_size(type->kind);
  return type->computed_size;
}

int tdesc_type_depth(const tdesc_type *type) { return type->depth; }

// ---- Building ----

target_desc *allocate_target_description(void) { return new target_desc; }

void free_target_description(target_desc *target_desc) { delete target_desc; }

namespace {
void free_target_description_cleanup(void *arg) {
  free_target_description(static_cast<target_desc *>(arg));
}
} // namespace

// For a description still being built: an error on the way then frees it with everything it owns.
cleanup *make_cleanup_free_target_description(target_desc *target_desc) {
  return make_cleanup(free_target_description_cleanup, target_desc);
}

void set_tdesc_architecture(target_desc *target_desc, const oxl_arch_info *arch) {
  target_desc->arch = arch;
}

void set_tdesc_osabi(target_desc *target_desc, enum kvt_osabi osabi) {
  target_desc->osabi = osabi;
}

void tdesc_add_compatible(target_desc *target_desc, const oxl_arch_info *arch) {
  // A null architecture is ignored, so the result of a failed lookup can be passed straight in.
  if (arch == nullptr)
    return;
  for (const oxl_arch_info *compat : target_desc->compatible)
    if (compat == arch)
      internal_error(__FILE__, __LINE__,
                     _("Attempted to add duplicate compatible architecture \"%s\""),
                     arch->printable_name);
  target_desc->compatible.push_back(arch);
}

void set_tdesc_property(target_desc *target_desc, const char *key, const char *value) {
  // Must come before the loop and the strings below, which read both pointers.
  TDESC_ASSERT(key != nullptr && value != nullptr, "key != NULL && value != NULL");
  for (const auto &property : target_desc->properties)
    if (property.first == key)
      internal_error(__FILE__, __LINE__, _("Attempted to add duplicate property \"%s\""), key);
  target_desc->properties.emplace_back(key, value);
}

// The description owns the feature. As the vector holds pointers to features, the returned pointer
// stays good when more features are added.
tdesc_feature *tdesc_create_feature(target_desc *tdesc, const char *name) {
  tdesc->features.push_back(std::make_unique<tdesc_feature>());
  tdesc->features.back()->name = name;
  return tdesc->features.back().get();
}

void tdesc_create_reg(tdesc_feature *feature, const char *name, long regnum, int save_restore,
                      const char *group, int bitsize, const char *type) {
  auto reg = std::make_unique<tdesc_reg>();
  reg->name = name;
  reg->target_regnum = regnum;
  reg->save_restore = save_restore;
  reg->group = group != nullptr ? group : "";
  reg->bitsize = bitsize;
  reg->type = type != nullptr ? type : "<unknown>";
  // The type is looked up now, not later, so a feature's types must be created before the
  // registers that use them. For "int" and "float" the lookup normally finds nothing, and
  // tdesc_register_type then picks a type by bit size.
  reg->type_record = tdesc_named_type(feature, reg->type.c_str());
  feature->registers.push_back(std::move(reg));
}

namespace {

// Common start of the composite types. The feature owns the type, whose address does not change as
// more types are added. A type without members has depth 1.
tdesc_type *new_type(tdesc_feature *feature, const char *name, enum tdesc_type_kind kind) {
  feature->types.push_back(std::make_unique<tdesc_type>());
  tdesc_type *type = feature->types.back().get();
  type->name = name;
  type->kind = kind;
  type->depth = 1;
  return type;
}

// Keeps depth one above the deepest member: adding a member of depth 2 to a fresh type raises it
// from 1 to 3. The member's depth is read once, so a member must be complete before it is added to
// another type.
void note_member(tdesc_type *type, const tdesc_type *member) {
  if (member != nullptr && tdesc_type_depth(member) + 1 > type->depth)
    type->depth = tdesc_type_depth(member) + 1;
}

} // namespace

tdesc_type *tdesc_create_vector(tdesc_feature *feature, const char *name,
                                tdesc_type *field_type, int count) {
  tdesc_type *type = new_type(feature, name, TDESC_TYPE_VECTOR);
  type->element_type = field_type;
  type->count = count;
  LONGEST element = tdesc_type_size(field_type);
  // A count of zero or less gives size 0 and also keeps the division from dividing by zero.
  // Dividing first avoids overflow: four elements of 16 bytes give 64, while an element of
  // SIZE_CAP bytes with count 2 exceeds SIZE_CAP / 2 and gives SIZE_CAP.
  type->computed_size =
      count <= 0 ? 0 : element > SIZE_CAP / count ? SIZE_CAP : capped(element * count);
  note_member(type, field_type);
  return type;
}

tdesc_type *tdesc_create_struct(tdesc_feature *feature, const char *name) {
  return new_type(feature, name, TDESC_TYPE_STRUCT);
}

// A size other than 0 fixes the struct's length, so tdesc_add_field stops adding up members.
// Bitfields need it, because convert_type places them within this size.
void tdesc_set_struct_size(tdesc_type *type, LONGEST size) {
  TDESC_ASSERT(type->kind == TDESC_TYPE_STRUCT, "type->kind == TDESC_TYPE_STRUCT");
  type->size = size;
  type->computed_size = capped(size);
}

tdesc_type *tdesc_create_union(tdesc_feature *feature, const char *name) {
  return new_type(feature, name, TDESC_TYPE_UNION);
}

// The size is in bytes and given by the caller; adding flags does not change it.
tdesc_type *tdesc_create_flags(tdesc_feature *feature, const char *name, LONGEST size) {
  tdesc_type *type = new_type(feature, name, TDESC_TYPE_FLAGS);
  type->size = size;
  type->computed_size = capped(size);
  return type;
}

void tdesc_add_field(tdesc_type *type, const char *field_name, tdesc_type *field_type) {
  TDESC_ASSERT(type->kind == TDESC_TYPE_UNION || type->kind == TDESC_TYPE_STRUCT,
               "type->kind == TDESC_TYPE_UNION || type->kind == TDESC_TYPE_STRUCT");
  // The zero start and end are unused for a member that has a type.
  type->fields.push_back({field_name, field_type, 0, 0});
  LONGEST member = tdesc_type_size(field_type);
  // A union is as large as its largest member: members of 8 and 16 bytes give 16. A struct without
  // a fixed size is the plain sum without padding, so members of 4 and 8 bytes give 12.
  if (type->kind == TDESC_TYPE_UNION) {
    if (member > type->computed_size)
      type->computed_size = member;
  } else if (type->size == 0) {
    type->computed_size = capped(type->computed_size + member);
  }
  note_member(type, field_type);
}

void tdesc_add_bitfield(tdesc_type *type, const char *field_name, int start, int end) {
  TDESC_ASSERT(type->kind == TDESC_TYPE_STRUCT, "type->kind == TDESC_TYPE_STRUCT");
  // The null type is what marks a bitfield for convert_type. Both start and end belong to the
  // field.
  type->fields.push_back({field_name, nullptr, start, end});
}

void tdesc_add_flag(tdesc_type *type, int start, const char *flag_name) {
  TDESC_ASSERT(type->kind == TDESC_TYPE_FLAGS, "type->kind == TDESC_TYPE_FLAGS");
  type->flags.push_back({flag_name, start});
}

// ---- Queries ----

const oxl_arch_info *tdesc_architecture(const target_desc *target_desc) {
  return target_desc->arch;
}

enum kvt_osabi tdesc_osabi(const target_desc *target_desc) { return target_desc->osabi; }

// Keys are compared exactly, and null means that the property is not set. The string belongs to
// the description.
const char *tdesc_property(const target_desc *target_desc, const char *key) {
  for (const auto &property : target_desc->properties)
    if (property.first == key)
      return property.second.c_str();
  return nullptr;
}

int tdesc_compatible_p(const target_desc *target_desc, const oxl_arch_info *arch) {
  for (const oxl_arch_info *compat : target_desc->compatible) {
    // Both architectures are asked, as one may know of the other without the reverse being true. A
    // null answer means not compatible.
    if (compat == arch || arch->compatible(arch, compat) != nullptr ||
        compat->compatible(compat, arch) != nullptr)
      return 1;
  }
  return 0;
}

int tdesc_has_registers(const target_desc *target_desc) {
  // Null is accepted, so callers need not test for a description first.
  if (target_desc == nullptr)
    return 0;
  for (const auto &feature : target_desc->features)
    if (!feature->registers.empty())
      return 1;
  return 0;
}

const tdesc_feature *tdesc_find_feature(const target_desc *target_desc, const char *name) {
  if (target_desc == nullptr)
    return nullptr;
  // Feature names must match exactly, unlike register names, where case is ignored.
  for (const auto &feature : target_desc->features)
    if (feature->name == name)
      return feature.get();
  return nullptr;
}

const char *tdesc_feature_name(const tdesc_feature *feature) { return feature->name.c_str(); }

tdesc_type *tdesc_named_type(const tdesc_feature *feature, const char *id) {
  // The feature's own types come first, so one of them hides a predefined type of the same name.
  // Types of other features are not searched.
  for (const auto &type : feature->types)
    if (type->name == id)
      return type.get();
  for (tdesc_type &type : tdesc_predefined_types)
    if (type.name == id)
      return &type;
  return nullptr;
}

// ---- The binding of registers to an architecture ----

struct tdesc_arch_reg {
  // Points into the description, which must therefore live as long as the binding. Null marks a
  // number that the description does not cover.
  tdesc_reg *reg;
  type *debug_type; // made on first use
};

// The index into arch_regs is the debugger's register number. An architecture first fills a heap
// copy from tdesc_data_alloc; the lasting one is made by tdesc_data_init and reached through
// binding. The three pseudo register methods are set on the lasting one, for registers that no
// description lists.
struct tdesc_arch_data {
  std::vector<tdesc_arch_reg> arch_regs;
  kvtarch_register_name_ftype *pseudo_register_name = nullptr;
  kvtarch_register_type_ftype *pseudo_register_type = nullptr;
  kvtarch_register_reggroup_p_ftype *pseudo_register_reggroup_p = nullptr;
};

namespace {

// The key under which each architecture keeps its binding. It is registered in
// _initialize_target_descriptions, before which binding cannot be used.
struct kvtarch_data *tdesc_data;

// Lives on the record's pool, as long as the record.
void *tdesc_data_init(objalloc *obstack) {
  void *memory = objalloc_alloc(obstack, sizeof(tdesc_arch_data));
  if (memory == nullptr)
    nomem(sizeof(tdesc_arch_data));
  return new (memory) tdesc_arch_data;
}

tdesc_arch_data *binding(kvtarch *arch) {
  return static_cast<tdesc_arch_data *>(kvtarch_data(arch, tdesc_data));
}

// Case is ignored, and the first match in the order of the description wins.
tdesc_reg *find_register_by_name(const tdesc_feature *feature, const char *name) {
  for (const auto &reg : feature->registers)
    if (strcasecmp(reg->name.c_str(), name) == 0)
      return reg.get();
  return nullptr;
}

// Returns null for a number outside the table. A result can still have a null reg, so callers have
// to test both.
tdesc_arch_reg *find_arch_register(kvtarch *arch, int regno) {
  tdesc_arch_data *data = binding(arch);
  if (regno >= 0 && static_cast<size_t>(regno) < data->arch_regs.size())
    return &data->arch_regs[regno];
  return nullptr;
}

tdesc_reg *find_register(kvtarch *arch, int regno) {
  tdesc_arch_reg *reg = find_arch_register(arch, regno);
  return reg != nullptr ? reg->reg : nullptr;
}

// Pseudo registers are numbered right after the real ones. The counts are read on each call, so
// the range moves up when tdesc_use_registers raises the number of real registers.
bool is_pseudo(kvtarch *arch, int regno) {
  int num_regs = kvtarch_num_regs(arch);
  return regno >= num_regs && regno < num_regs + kvtarch_num_pseudo_regs(arch);
}

// The debugger type of a description type, made on ARCH's pool.
type *convert_type(kvtarch *arch, tdesc_type *tdesc_type) {
  const struct builtin_type *bt = builtin_type(arch);
  // Kinds with a ready debugger type return at once; the rest go on to the search and the second
  // switch.
  switch (tdesc_type->kind) {
  case TDESC_TYPE_INT8:
    return bt->builtin_int8;
  case TDESC_TYPE_INT16:
    return bt->builtin_int16;
  case TDESC_TYPE_INT32:
    return bt->builtin_int32;
  case TDESC_TYPE_INT64:
    return bt->builtin_int64;
  case TDESC_TYPE_INT128:
    return bt->builtin_int128;
  case TDESC_TYPE_UINT8:
    return bt->builtin_uint8;
  case TDESC_TYPE_UINT16:
    return bt->builtin_uint16;
  case TDESC_TYPE_UINT32:
    return bt->builtin_uint32;
  case TDESC_TYPE_UINT64:
    return bt->builtin_uint64;
  case TDESC_TYPE_UINT128:
    return bt->builtin_uint128;
  case TDESC_TYPE_CODE_PTR:
    return bt->builtin_func_ptr;
  case TDESC_TYPE_DATA_PTR:
    return bt->builtin_data_ptr;
  default:
    break;
  }

  // A type another register of this architecture already made.
  for (const tdesc_arch_reg &reg : binding(arch)->arch_regs)
    if (reg.reg != nullptr && reg.debug_type != nullptr && reg.reg->type_record != nullptr &&
        reg.reg->type_record->name == tdesc_type->name)
      return reg.debug_type;

  // The name is copied to the architecture's pool so that the debugger type does not point into
  // the description.
  const char *name = kvtarch_obstack_strdup(arch, tdesc_type->name.c_str());
  switch (tdesc_type->kind) {
  case TDESC_TYPE_IEEE_SINGLE:
    return arch_float_type(arch, -1, "builtin_type_ieee_single", floatformats_ieee_single);
  case TDESC_TYPE_IEEE_DOUBLE:
    return arch_float_type(arch, -1, "builtin_type_ieee_double", floatformats_ieee_double);
  case TDESC_TYPE_ARM_FPA_EXT:
    return arch_float_type(arch, -1, "builtin_type_arm_ext", floatformats_arm_ext);
  case TDESC_TYPE_I387_EXT:
    return arch_float_type(arch, -1, "builtin_type_i387_ext", floatformats_i387_ext);

  case TDESC_TYPE_VECTOR: {
    // Converts the element first; nested types recurse one level for each level of depth.
    type *element = convert_type(arch, tdesc_type->element_type);
    type *t = init_vector_type(element, tdesc_type->count);
    TYPE_NAME(t) = name;
    return t;
  }

  case TDESC_TYPE_STRUCT: {
    type *t = arch_composite_type(arch, nullptr, TYPE_CODE_STRUCT);
    TYPE_NAME(t) = name;
    TYPE_TAG_NAME(t) = name;
    for (const tdesc_type_field &f : tdesc_type->fields) {
      const char *field_name = kvtarch_obstack_strdup(arch, f.name.c_str());
      // A member with a type is an ordinary field. Those without one come from tdesc_add_bitfield
      // and are placed by hand below.
      if (f.type != nullptr) {
        append_composite_type_field(t, field_name, convert_type(arch, f.type));
        continue;
      }
      // Without a fixed size there is nothing to count big-endian positions from, nor a way to
      // choose the field's base type.
      TDESC_ASSERT(tdesc_type->size != 0, "tdesc_type->u.u.size != 0");
      // The base type has to hold the whole struct: a size of 4 uses 32 bits, a size of 8 uses 64.
      type *field_type = tdesc_type->size > 4 ? bt->builtin_uint64 : bt->builtin_uint32;
      field *fld = append_composite_type_field_raw(t, field_name, field_type);
      // Both ends count, so start 4 and end 7 make 4 bits.
      int bitsize = f.end - f.start + 1;
      // Descriptions number bits from the least significant one. Where the architecture counts
      // from the other end, the position is that of the field's top bit: in a 4-byte struct, bits
      // 0 to 4 start at 32 - 1 - 4 = 27. Otherwise start is used as it is.
      if (kvtarch_bits_big_endian(arch))
        SET_FIELD_BITPOS(*fld, static_cast<int>(tdesc_type->size * TARGET_CHAR_BIT) - 1 - f.end);
      else
        SET_FIELD_BITPOS(*fld, f.start);
      FIELD_BITSIZE(*fld) = bitsize;
    }
    // The fixed size sets the length, whatever the members added so far.
    if (tdesc_type->size != 0)
      TYPE_LENGTH(t) = static_cast<int>(tdesc_type->size);
    return t;
  }

  case TDESC_TYPE_UNION: {
    type *t = arch_composite_type(arch, nullptr, TYPE_CODE_UNION);
    TYPE_NAME(t) = name;
    for (const tdesc_type_field &f : tdesc_type->fields) {
      type *field_type = convert_type(arch, f.type);
      append_composite_type_field(t, kvtarch_obstack_strdup(arch, f.name.c_str()), field_type);
      // A union of vectors is one of the vector views.
      if (TYPE_VECTOR(field_type))
        TYPE_VECTOR(t) = 1;
    }
    return t;
  }

  case TDESC_TYPE_FLAGS: {
    // A flag with an empty name is passed on with a null name below, keeping its bit position.
    type *t = arch_flags_type(arch, name, static_cast<int>(tdesc_type->size));
    for (const tdesc_type_flag &f : tdesc_type->flags)
      append_flags_type_flag(t, f.start,
                             f.name.empty() ? nullptr : kvtarch_obstack_strdup(arch, f.name.c_str()));
    return t;
  }

  default:
    internal_error(__FILE__, __LINE__, _("Type \"%s\" has an unknown kind %d"),
                   tdesc_type->name.c_str(), static_cast<int>(tdesc_type->kind));
  }
}

// The description's answer to group membership: 1, 0, or -1 for "don't
// know".
int register_in_reggroup_p(kvtarch *arch, int regno, reggroup *group) {
  // A register with a group named "vector" answers 1 for vector_reggroup and 0 for the float and
  // general groups. A group name other than the three known ones answers 0 to all three questions.
  // Save and restore groups use the save_restore value even when no group is named; other groups
  // give -1, which leaves the choice to the default method.
  tdesc_reg *reg = find_register(arch, regno);
  if (reg != nullptr && !reg->group.empty()) {
    int float_p = reg->group == "float";
    int vector_p = reg->group == "vector";
    int general_p = reg->group == "general";
    if (group == float_reggroup)
      return float_p;
    if (group == vector_reggroup)
      return vector_p;
    if (group == general_reggroup)
      return general_p;
  }
  if (reg != nullptr && (group == save_reggroup || group == restore_reggroup))
    return reg->save_restore;
  return -1;
}

} // namespace

tdesc_arch_data *tdesc_data_alloc(void) { return new tdesc_arch_data; }

// Takes a void pointer so that it can serve as a cleanup for data that is never put to use.
// tdesc_use_registers deletes the data itself, so a cleanup for it must be dropped before that
// call or the data would be deleted twice.
void tdesc_data_cleanup(void *data_untyped) { delete static_cast<tdesc_arch_data *>(data_untyped); }

// Claims the register called NAME for number REGNO, which must not be negative. A result of 0
// means that the feature lacks it, and data is then unchanged, so the caller can decide whether
// the register is required.
int tdesc_numbered_register(const tdesc_feature *feature, tdesc_arch_data *data, int regno,
                            const char *name) {
  tdesc_reg *reg = find_register_by_name(feature, name);
  if (reg == nullptr)
    return 0;
  // Numbers may be claimed in any order: claiming 5 in an empty table grows it to 6 entries, with
  // 0 to 4 left blank.
  if (data->arch_regs.size() <= static_cast<size_t>(regno))
    data->arch_regs.resize(static_cast<size_t>(regno) + 1, tdesc_arch_reg{nullptr, nullptr});
  // The null type makes tdesc_register_type work it out on first use. A second claim of the same
  // number replaces the first.
  data->arch_regs[regno] = tdesc_arch_reg{reg, nullptr};
  return 1;
}

int tdesc_numbered_register_choices(const tdesc_feature *feature, tdesc_arch_data *data,
                                    int regno, const char *const names[]) {
  // The list ends with a null pointer. Names are tried in order and the first one found is
  // claimed, so the preferred name goes first.
  for (int i = 0; names[i] != nullptr; i++)
    if (tdesc_numbered_register(feature, data, regno, names[i]))
      return 1;
  return 0;
}

int tdesc_unnumbered_register(const tdesc_feature *feature, const char *name) {
  // Only tests that the register exists. It gets its number later, when tdesc_use_registers places
  // unclaimed registers after the architecture's own.
  return find_register_by_name(feature, name) != nullptr;
}

int tdesc_register_size(const tdesc_feature *feature, const char *name) {
  tdesc_reg *reg = find_register_by_name(feature, name);
  // The register must exist, so test for it first. The result is in bits, not bytes.
  TDESC_ASSERT(reg != nullptr, "reg != NULL");
  return reg->bitsize;
}

// An architecture with pseudo registers has to set this and the type method, as both are asserted
// when a pseudo register is asked about. The group method may be left unset.
void set_tdesc_pseudo_register_name(kvtarch *arch, kvtarch_register_name_ftype *pseudo_name) {
  binding(arch)->pseudo_register_name = pseudo_name;
}

void set_tdesc_pseudo_register_type(kvtarch *arch, kvtarch_register_type_ftype *pseudo_type) {
  binding(arch)->pseudo_register_type = pseudo_type;
}

void set_tdesc_pseudo_register_reggroup_p(kvtarch *arch,
                                          kvtarch_register_reggroup_p_ftype *pseudo_reggroup_p) {
  binding(arch)->pseudo_register_reggroup_p = pseudo_reggroup_p;
}

const char *tdesc_register_name(kvtarch *arch, int regno) {
  // The description is asked first, then the pseudo register method. A number known to neither
  // gets an empty name, not null. The returned name belongs to the description.
  if (tdesc_reg *reg = find_register(arch, regno))
    return reg->name.c_str();
  if (is_pseudo(arch, regno)) {
    tdesc_arch_data *data = binding(arch);
    TDESC_ASSERT(data->pseudo_register_name != nullptr, "data->pseudo_register_name != NULL");
    return data->pseudo_register_name(arch, regno);
  }
  return "";
}

type *tdesc_register_type(kvtarch *arch, int regno) {
  tdesc_arch_reg *arch_reg = find_arch_register(arch, regno);
  tdesc_reg *reg = arch_reg != nullptr ? arch_reg->reg : nullptr;
  // A pseudo register's type comes from the architecture's method on every call and is not stored
  // here.
  if (reg == nullptr && is_pseudo(arch, regno)) {
    tdesc_arch_data *data = binding(arch);
    TDESC_ASSERT(data->pseudo_register_type != nullptr, "data->pseudo_register_type != NULL");
    return data->pseudo_register_type(arch, regno);
  }
  // A blank entry gets the zero-size integer type, so callers receive a type for every number.
  if (reg == nullptr)
    return builtin_type(arch)->builtin_int0;
  // Storing the result keeps the type's identity the same from call to call, and lets the size
  // warnings below appear only once for a register.
  if (arch_reg->debug_type != nullptr)
    return arch_reg->debug_type;

  const struct builtin_type *bt = builtin_type(arch);
  type *result = nullptr;
  // A type found by name when the register was created wins over the built-in "float" and "int"
  // rules.
  if (reg->type_record != nullptr) {
    result = convert_type(arch, reg->type_record);
  } else if (reg->type == "float") {
    if (reg->bitsize == kvtarch_float_bit(arch))
      result = bt->builtin_float;
    else if (reg->bitsize == kvtarch_double_bit(arch))
      result = bt->builtin_double;
    else if (reg->bitsize == kvtarch_long_double_bit(arch))
      result = bt->builtin_long_double;
    else {
      warning(_("Register \"%s\" has an unsupported size (%d bits)"), reg->name.c_str(),
              reg->bitsize);
      result = bt->builtin_double;
    }
  } else if (reg->type == "int") {
    // The order decides between types of equal size: where long and int are both 32 bits, a 32-bit
    // register becomes long. The pointer size comes last and counts only if no integer type fits.
    if (reg->bitsize == kvtarch_long_bit(arch))
      result = bt->builtin_long;
    else if (reg->bitsize == TARGET_CHAR_BIT)
      result = bt->builtin_char;
    else if (reg->bitsize == kvtarch_short_bit(arch))
      result = bt->builtin_short;
    else if (reg->bitsize == kvtarch_int_bit(arch))
      result = bt->builtin_int;
    else if (reg->bitsize == kvtarch_long_long_bit(arch))
      result = bt->builtin_long_long;
    else if (reg->bitsize == kvtarch_ptr_bit(arch))
      result = bt->builtin_data_ptr;
    else {
      warning(_("Register \"%s\" has an unsupported size (%d bits)"), reg->name.c_str(),
              reg->bitsize);
      result = bt->builtin_long;
    }
  } else {
    // Any other type name should have been found when the register was created, so getting here is
    // an internal error.
    internal_error(__FILE__, __LINE__, _("Register \"%s\" has an unknown type \"%s\""),
                   reg->name.c_str(), reg->type.c_str());
  }
  // Stored also for the fallback types. convert_type searches these entries, so two registers with
  // the same named type share one debugger type.
  arch_reg->debug_type = result;
  return result;
}

int tdesc_remote_register_number(kvtarch *arch, int regno) {
  tdesc_reg *reg = find_register(arch, regno);
  // Gives the number the target uses for the register, which can differ from REGNO. A blank or
  // unknown number gives -1.
  return reg != nullptr ? static_cast<int>(reg->target_regnum) : -1;
}

int tdesc_register_reggroup_p(kvtarch *arch, int regno, reggroup *group) {
  if (is_pseudo(arch, regno)) {
    tdesc_arch_data *data = binding(arch);
    // When set, the architecture's method has the final word on pseudo registers. Without it they
    // go on to the checks below, like any other register.
    if (data->pseudo_register_reggroup_p != nullptr)
      return data->pseudo_register_reggroup_p(arch, regno, group);
  }
  int ret = register_in_reggroup_p(arch, regno, group);
  if (ret != -1)
    return ret;
  // Only asked when the description has no opinion, which -1 stands for; a 0 from it is a real
  // answer and is returned above.
  return default_register_reggroup_p(arch, regno, group);
}

void tdesc_use_registers(kvtarch *arch, const target_desc *target_desc,
                         tdesc_arch_data *early_data) {
  // The caller must pass a description that has registers. Call this after the architecture has
  // set its own register count, which is read below and then raised.
  TDESC_ASSERT(tdesc_has_registers(target_desc), "tdesc_has_registers (target_desc)");
  tdesc_arch_data *data = binding(arch);
  // Takes over the claimed registers and frees early_data, so the caller must not touch it again.
  // The pseudo register methods are not copied from it; they are set on the binding itself.
  data->arch_regs = std::move(early_data->arch_regs);
  delete early_data;

  // Every register the architecture did not number follows its own.
  std::unordered_set<const tdesc_reg *> unnumbered;
  for (const auto &feature : target_desc->features)
    for (const auto &reg : feature->registers)
      unnumbered.insert(reg.get());
  // Registers are matched by address, not by name. Blank entries have nothing to remove.
  for (const tdesc_arch_reg &reg : data->arch_regs)
    if (reg.reg != nullptr)
      unnumbered.erase(reg.reg);

  // Claimed numbers must lie below the architecture's own count, since the space after it is given
  // to the unclaimed registers.
  size_t num_regs = static_cast<size_t>(kvtarch_num_regs(arch));
  TDESC_ASSERT(data->arch_regs.size() <= num_regs,
               "VEC_length (tdesc_arch_reg, data->arch_regs) <= num_regs");
  // Fills the table up to that count before anything is appended. With a count of 16, 13 entries
  // and 3 unclaimed registers, entries 13 to 15 stay blank, the unclaimed ones become 16 to 18,
  // and the new count is 19.
  data->arch_regs.resize(num_regs, tdesc_arch_reg{nullptr, nullptr});
  // Walks the description again instead of the set, whose order is not defined, so the numbers
  // follow the order of the description.
  for (const auto &feature : target_desc->features)
    for (const auto &reg : feature->registers)
      if (unnumbered.count(reg.get()) != 0)
        data->arch_regs.push_back(tdesc_arch_reg{reg.get(), nullptr});

  // From here pseudo registers start after the larger count. The setters below replace methods the
  // architecture has set before, so an architecture that wants its own versions must set them
  // after this call.
  set_kvtarch_num_regs(arch, static_cast<int>(data->arch_regs.size()));
  set_kvtarch_register_name(arch, tdesc_register_name);
  set_kvtarch_register_type(arch, tdesc_register_type);
  set_kvtarch_remote_register_number(arch, tdesc_remote_register_number);
  set_kvtarch_register_reggroup_p(arch, tdesc_register_reggroup_p);
}

// ---- The current target's description ----

namespace {

// The description of the last search, and whether one was made.  A
// description the architecture refused stays here, so it is not fetched
// again, but is not handed to later architecture searches: with it every
// "set endian", "set osabi" or "file" would be refused too.
const target_desc *current_target_desc;
// Set once a search has finished, even if it found nothing. Set together with a null
// current_target_desc, it means that there is no description to be had.
int target_desc_fetched;
// Set when the architecture turned the description down. It is then hidden from
// target_current_description, but maint_print_c_tdesc_cmd can still print it.
bool current_target_desc_refused;
// Whether the description came from the file the setting names.
bool current_target_desc_from_file;
// Heap memory that the "filename" setting writes and its unset command releases. Null and the
// empty string both mean that the target is asked.
char *target_description_filename;

cmd_list_element *tdesc_set_cmdlist;
cmd_list_element *tdesc_show_cmdlist;
cmd_list_element *tdesc_unset_cmdlist;

} // namespace

void target_find_description(void) {
  // Makes repeated calls cheap and harmless: a new search needs target_clear_description first.
  if (target_desc_fetched)
    return;
  // The architecture in use must not carry a description yet; target_clear_description sees to
  // that when an old one is dropped.
  TDESC_ASSERT(kvtarch_target_desc(target_kvtarch) == nullptr,
               "kvtarch_target_desc (target_kvtarch) == NULL");

  current_target_desc = nullptr;
  current_target_desc_refused = false;
  current_target_desc_from_file = false;
  // Sources are tried in order: the file, the target's XML, then the target's own method. Each is
  // used only if those before gave nothing, so a file that cannot be used falls back to the
  // target.
  if (target_description_filename != nullptr && *target_description_filename != '\0') {
    current_target_desc = file_read_description_xml(target_description_filename);
    current_target_desc_from_file = current_target_desc != nullptr;
  }
  if (current_target_desc == nullptr)
    current_target_desc = target_read_description_xml(&current_target);
  if (current_target_desc == nullptr)
    current_target_desc = target_read_description(&current_target);

  if (current_target_desc != nullptr) {
    kvtarch_info info;
    kvtarch_info_init(&info);
    // The description is passed along in info, because target_current_description still returns
    // null until the fetched flag is set.
    info.target_desc = current_target_desc;
    if (!kvtarch_update_p(info)) {
      current_target_desc_refused = true;
      warning(_("Architecture rejected target-supplied description"));
    } else if (tdesc_has_registers(current_target_desc) &&
               binding(target_kvtarch)->arch_regs.empty()) {
      // An empty binding means that the chosen architecture took the description but never passed
      // it to tdesc_use_registers, so the registers in it go unused.
      warning(_("Target-supplied registers are not supported by the current architecture"));
    }
  }
  // Set last, so a search cut short by an error is made again on the next call, while one that
  // found nothing is not.
  target_desc_fetched = 1;
}

void target_clear_description(void) {
  if (!target_desc_fetched)
    return;
  // These must be reset before the architecture is chosen again, or the search could still pick up
  // the old description. The description is let go but not freed, as bindings made from it point
  // at its registers.
  target_desc_fetched = 0;
  current_target_desc = nullptr;
  current_target_desc_refused = false;
  current_target_desc_from_file = false;

  // An info without a description selects a plain architecture. With nothing special asked for, a
  // refusal can only be an internal error.
  kvtarch_info info;
  kvtarch_info_init(&info);
  if (!kvtarch_update_p(info))
    internal_error(__FILE__, __LINE__, _("Could not remove target-supplied description"));
}

// Returns null before any search, when nothing was found, and when the architecture refused what
// was found.
const target_desc *target_current_description(void) {
  if (target_desc_fetched && !current_target_desc_refused)
    return current_target_desc;
  return nullptr;
}

// ---- Commands ----

namespace {

void set_tdesc_cmd(char *, int) {
  help_list(tdesc_set_cmdlist, "set tdesc ", all_commands, kvt_stdout);
}

void show_tdesc_cmd(char *, int from_tty) { cmd_show_list(tdesc_show_cmdlist, from_tty, ""); }

void unset_tdesc_cmd(char *, int) {
  help_list(tdesc_unset_cmdlist, "unset tdesc ", all_commands, kvt_stdout);
}

void set_tdesc_filename_cmd(char *, int, cmd_list_element *) {
  // Clearing comes first, since target_find_description returns at once while the fetched flag is
  // set. The pair makes the new file take effect immediately.
  target_clear_description();
  target_find_description();
}

void show_tdesc_filename_cmd(ui_file *file, int, cmd_list_element *, const char *value) {
  if (value != nullptr && *value != '\0')
    fprintf_filtered(file, _("The target description will be read from \"%s\".\n"), value);
  else
    fprintf_filtered(file, _("The target description will be read from the target.\n"));
}

void unset_tdesc_filename_cmd(char *, int) {
  // The pointer is set to null right after the release, because the search below reads it to
  // decide whether there is a file.
  xfree(target_description_filename);
  target_description_filename = nullptr;
  target_clear_description();
  target_find_description();
}

void maint_print_c_tdesc_cmd(char *, int) {
  // Reads the variable directly, so a description that the architecture refused can still be
  // printed.
  const target_desc *tdesc = target_desc_fetched ? current_target_desc : nullptr;
  if (tdesc == nullptr)
    error(_("There is no target description to print."));
  // The file's name gives the generated function its name, so a description from the target itself
  // cannot be printed.
  if (!current_target_desc_from_file || target_description_filename == nullptr)
    error(_("The current target description did not come from an XML file."));

  const char *filename = lbasename(target_description_filename);
  // Builds a C identifier from the base name, up to the first dot and with dashes as underscores:
  // "arm-with-fpu.xml" gives arm_with_fpu.
  std::string function;
  for (const char *p = filename; *p != '\0' && *p != '.'; p++)
    function += *p == '-' ? '_' : *p;

  printf_unfiltered("/* THIS FILE IS GENERATED.  Original: %s */\n\n", filename);
  printf_unfiltered("#include \"defs.h\"\n");
  printf_unfiltered("#include \"osabi.h\"\n");
  printf_unfiltered("#include \"target-descriptions.h\"\n");
  printf_unfiltered("\n");

  printf_unfiltered("struct target_desc *tdesc_%s;\n", function.c_str());
  printf_unfiltered("static void\n");
  printf_unfiltered("initialize_tdesc_%s (void)\n", function.c_str());
  printf_unfiltered("{\n");
  printf_unfiltered("  struct target_desc *result = allocate_target_description ();\n");
  printf_unfiltered("  struct tdesc_feature *feature;\n");
  printf_unfiltered("  struct tdesc_type *field_type, *type;\n");
  printf_unfiltered("\n");

  // Optional parts are printed only when the description has them, each group followed by a blank
  // line.
  if (tdesc_architecture(tdesc) != nullptr) {
    printf_unfiltered("  set_tdesc_architecture (result, oxl_scan_arch (\"%s\"));\n",
                      tdesc_architecture(tdesc)->printable_name);
    printf_unfiltered("\n");
  }
  // Both ends are left out: the unknown value means that none was given, and the invalid one is
  // not a real OS ABI.
  if (tdesc_osabi(tdesc) > KVT_OSABI_UNKNOWN && tdesc_osabi(tdesc) < KVT_OSABI_INVALID) {
    printf_unfiltered("  set_tdesc_osabi (result, osabi_from_tdesc_string (\"%s\"));\n",
                      kvtarch_osabi_name(tdesc_osabi(tdesc)));
    printf_unfiltered("\n");
  }
  for (const oxl_arch_info *compat : tdesc->compatible)
    printf_unfiltered("  tdesc_add_compatible (result, oxl_scan_arch (\"%s\"));\n",
                      compat->printable_name);
  if (!tdesc->compatible.empty())
    printf_unfiltered("\n");
  for (const auto &property : tdesc->properties)
    printf_unfiltered("  set_tdesc_property (result, \"%s\", \"%s\");\n", property.first.c_str(),
                      property.second.c_str());

  for (const auto &feature : tdesc->features) {
    printf_unfiltered("  feature = tdesc_create_feature (result, \"%s\");\n",
                      feature->name.c_str());
    // Types are printed before registers, and in the order they were made, because the generated
    // code looks up each type by name while it runs.
    for (const auto &type : feature->types) {
      switch (type->kind) {
      case TDESC_TYPE_VECTOR:
        // The element is fetched by name through tdesc_named_type, which finds both predefined
        // types and those printed earlier for this feature.
        printf_unfiltered("  field_type = tdesc_named_type (feature, \"%s\");\n",
                          type->element_type->name.c_str());
        printf_unfiltered("  tdesc_create_vector (feature, \"%s\", field_type, %d);\n",
                          type->name.c_str(), type->count);
        break;
      case TDESC_TYPE_UNION:
        printf_unfiltered("  type = tdesc_create_union (feature, \"%s\");\n", type->name.c_str());
        for (const tdesc_type_field &f : type->fields) {
          printf_unfiltered("  field_type = tdesc_named_type (feature, \"%s\");\n",
                            f.type->name.c_str());
          printf_unfiltered("  tdesc_add_field (type, \"%s\", field_type);\n", f.name.c_str());
        }
        break;
      case TDESC_TYPE_FLAGS:
        printf_unfiltered("  field_type = tdesc_create_flags (feature, \"%s\", %d);\n",
                          type->name.c_str(), static_cast<int>(type->size));
        for (const tdesc_type_flag &f : type->flags)
          printf_unfiltered("  tdesc_add_flag (field_type, %d, \"%s\");\n", f.start,
                            f.name.c_str());
        break;
      // Struct types end up here. The error stops the command, and the text printed up to then
      // remains.
      default:
        error(_("C output is not supported type \"%s\"."), type->name.c_str());
      }
      printf_unfiltered("\n");
    }
    for (const auto &reg : feature->registers) {
      printf_unfiltered("  tdesc_create_reg (feature, \"%s\", %ld, %d, ", reg->name.c_str(),
                        reg->target_regnum, reg->save_restore);
      // A register without a group is printed with NULL, which tdesc_create_reg turns back into an
      // empty group.
      if (!reg->group.empty())
        printf_unfiltered("\"%s\", ", reg->group.c_str());
      else
        printf_unfiltered("NULL, ");
      printf_unfiltered("%d, \"%s\");\n", reg->bitsize, reg->type.c_str());
    }
    printf_unfiltered("\n");
  }

  printf_unfiltered("  tdesc_%s = result;\n", function.c_str());
  printf_unfiltered("}\n");
}

} // namespace

void _initialize_target_descriptions(void) {
  // Without this key no architecture has a binding. The data is made from the pool alone, by
  // tdesc_data_init.
  tdesc_data = kvtarch_data_register_pre_init(tdesc_data_init);

  // The prefix commands come first, as the "filename" commands below are added to their lists.
  add_setshow_prefix_cmds("tdesc", class_maintenance, set_tdesc_cmd,
                          _("Set target description specific variables."), &tdesc_set_cmdlist,
                          "set tdesc ", show_tdesc_cmd,
                          _("Show target description specific variables."),
                          &tdesc_show_cmdlist, "show tdesc ");
  add_prefix_cmd("tdesc", class_maintenance, unset_tdesc_cmd,
                 _("Unset target description specific variables."), &tdesc_unset_cmdlist,
                 "unset tdesc ", 0, &unsetlist);

  // The setting is stored in target_description_filename, and the set command then fetches the
  // description again, so a change does not wait for the next connection.
  add_setshow_filename_cmd("filename", class_obscure, &target_description_filename,
                           _("Set the file to read for an XML target description"),
                           _("Show the file to read for an XML target description"),
                           _("When set, KVT will read the target description from a local\n"
                             "file instead of querying the remote target."),
                           set_tdesc_filename_cmd, show_tdesc_filename_cmd, &tdesc_set_cmdlist,
                           &tdesc_show_cmdlist);
  add_cmd("filename", class_obscure, unset_tdesc_filename_cmd,
          _("Unset the file to read for an XML target description.  When unset,\n"
            "KVT will read the description from the target."),
          &tdesc_unset_cmdlist);

  add_cmd("c-tdesc", class_maintenance, maint_print_c_tdesc_cmd,
          _("Print the current target description as a C source file."),
          &maintenanceprintlist);
}
