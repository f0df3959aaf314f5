// INTERIM: see tdesc-interim.h.
#include "kvt/arm/tdesc-interim.h"

#include <cstring>
#include <string>
#include <vector>

#include "kvt/value/kvttypes.h"

// Builds register descriptions in code and turns them into an architecture's register names, types
// and count. A caller fills a description with features and registers, gives the chosen ones raw
// numbers in a tdesc_arch_data, then passes both to tdesc_use_registers, which stores them in the
// architecture's slot. From then on the name and type callbacks look numbers up through that slot.
// The numbered table points into the features' register vectors, so a feature must have all its
// registers before one is numbered.
struct tdesc_reg {
  std::string name;
  int regnum;
  int save_restore;
  std::string group;
  int bitsize;
  std::string type;
};

struct tdesc_feature {
  std::string name;
  std::vector<tdesc_reg> regs;
};

struct target_desc {
  std::vector<tdesc_feature *> features;
};

// Register number -> the described register, for one architecture.
struct tdesc_arch_data {
  // Indexed by raw number; null marks a number that was skipped.
  std::vector<const tdesc_reg *> arch_regs;
};

namespace {

struct tdesc_arch_slot {
  const target_desc *tdesc;
  tdesc_arch_data *data;
  kvtarch_register_name_ftype *pseudo_register_name;
};

struct kvtarch_data *tdesc_data_key;

void *tdesc_slot_init(objalloc *) { return new tdesc_arch_slot{nullptr, nullptr, nullptr}; }

tdesc_arch_slot *slot_of(kvtarch *arch) {
  return static_cast<tdesc_arch_slot *>(kvtarch_data(arch, tdesc_data_key));
}

// Ignores case, so a description's "R0" answers a request for "r0".
const tdesc_reg *find_register(const tdesc_feature *feature, const char *name) {
  for (const tdesc_reg &reg : feature->regs)
    if (strcasecmp(reg.name.c_str(), name) == 0)
      return &reg;
  return nullptr;
}

// Null covers three cases: no description in use, a number outside the table, and a gap in the
// numbering.
const tdesc_reg *arch_reg(kvtarch *arch, int regno) {
  tdesc_arch_data *data = slot_of(arch)->data;
  if (data == nullptr || regno < 0 || regno >= (int)data->arch_regs.size())
    return nullptr;
  return data->arch_regs[regno];
}

// Raw names come first, then the pseudo hook for numbers past the raw ones. A gap gets an empty
// name, not null.
const char *tdesc_register_name(kvtarch *arch, int regno) {
  if (const tdesc_reg *reg = arch_reg(arch, regno))
    return reg->name.c_str();
  if (regno >= kvtarch_num_regs(arch) && slot_of(arch)->pseudo_register_name != nullptr)
    return slot_of(arch)->pseudo_register_name(arch, regno);
  return "";
}

} // namespace

void tdesc_interim_initialize(void) {
  tdesc_data_key = kvtarch_data_register_pre_init(tdesc_slot_init);
}

target_desc *allocate_target_description(void) {
  // Descriptions live as long as the records made from them: for good.
  static auto *all = new std::vector<target_desc *>;
  all->push_back(new target_desc);
  return all->back();
}

tdesc_feature *tdesc_create_feature(target_desc *tdesc, const char *name) {
  tdesc_feature *feature = new tdesc_feature{name, {}};
  tdesc->features.push_back(feature);
  return feature;
}

void tdesc_create_reg(tdesc_feature *feature, const char *name, int regnum, int save_restore,
                      const char *group, int bitsize, const char *type) {
  feature->regs.push_back(
      tdesc_reg{name, regnum, save_restore, group != nullptr ? group : "", bitsize, type});
}

int tdesc_has_registers(const target_desc *tdesc) {
  if (tdesc == nullptr)
    return 0;
  for (const tdesc_feature *feature : tdesc->features)
    if (!feature->regs.empty())
      return 1;
  return 0;
}

// Feature names must match exactly, case included, unlike register names.
const tdesc_feature *tdesc_find_feature(const target_desc *tdesc, const char *name) {
  if (tdesc == nullptr)
    return nullptr;
  for (const tdesc_feature *feature : tdesc->features)
    if (feature->name == name)
      return feature;
  return nullptr;
}

tdesc_arch_data *tdesc_data_alloc(void) { return new tdesc_arch_data; }

void tdesc_data_cleanup(void *data_untyped) { delete static_cast<tdesc_arch_data *>(data_untyped); }

int tdesc_numbered_register(const tdesc_feature *feature, tdesc_arch_data *data, int regno,
                            const char *name) {
  const tdesc_reg *reg = find_register(feature, name);
  if (reg == nullptr)
    return 0;
  // Numbers may come in any order: numbering 5 in an empty table makes six entries, 0 to 4 null.
  // REGNO must not be negative.
  if ((int)data->arch_regs.size() <= regno)
    data->arch_regs.resize(regno + 1, nullptr);
  data->arch_regs[regno] = reg;
  return 1;
}

// The first of NAMES that the feature has wins, so the list goes from most to least preferred and
// must end in null.
int tdesc_numbered_register_choices(const tdesc_feature *feature, tdesc_arch_data *data,
                                    int regno, const char *const names[]) {
  for (int i = 0; names[i] != nullptr; i++)
    if (tdesc_numbered_register(feature, data, regno, names[i]))
      return 1;
  return 0;
}

int tdesc_unnumbered_register(const tdesc_feature *feature, const char *name) {
  return find_register(feature, name) != nullptr;
}

void set_tdesc_pseudo_register_name(kvtarch *arch, kvtarch_register_name_ftype *pseudo_name) {
  slot_of(arch)->pseudo_register_name = pseudo_name;
}

// The type name decides first and the size after it, so a 32-bit data_ptr is a pointer and not an
// integer. A number without a register gets builtin_int0.
type *tdesc_register_type(kvtarch *arch, int regno) {
  const tdesc_reg *reg = arch_reg(arch, regno);
  const struct builtin_type *bt = builtin_type(arch);
  if (reg == nullptr)
    return bt->builtin_int0;
  const std::string &t = reg->type;
  if (t == "data_ptr")
    return bt->builtin_data_ptr;
  if (t == "code_ptr")
    return bt->builtin_func_ptr;
  if (t == "ieee_single" || t == "float")
    return bt->builtin_float;
  if (t == "ieee_double")
    return bt->builtin_double;
  switch (reg->bitsize) {
  case 8:
    return bt->builtin_int8;
  case 16:
    return bt->builtin_int16;
  case 64:
    return bt->builtin_int64;
  case 128:
    return bt->builtin_int128;
  default:
    return bt->builtin_int32;
  }
}

// DATA is kept by pointer, so it must not go to tdesc_data_cleanup afterwards. A highest number of
// 25 gives 26 raw registers, gaps counted.
void tdesc_use_registers(kvtarch *arch, const target_desc *tdesc, tdesc_arch_data *data) {
  slot_of(arch)->tdesc = tdesc;
  slot_of(arch)->data = data;
  set_kvtarch_num_regs(arch, (int)data->arch_regs.size());
  set_kvtarch_register_name(arch, tdesc_register_name);
  set_kvtarch_register_type(arch, tdesc_register_type);
}

const target_desc *tdesc_interim_arch_desc(kvtarch *arch) { return slot_of(arch)->tdesc; }
