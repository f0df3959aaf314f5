// Target descriptions: what the target says it is (architecture, OS ABI,
// compatible architectures, properties) and which registers it has, in
// named features with their sizes, types, group hints and remote numbers.
// Descriptions come from an XML document of the target or of a file the
// user names, or are built in code by an architecture.
//
// An architecture's initialiser numbers the registers it knows with
// tdesc_numbered_register and friends, then hands the description to
// tdesc_use_registers, which appends the rest after its own and installs
// the register methods.  Description types become debugger types on first
// use.
//
// The current description: targets call target_find_description when they
// connect or a program starts (it tries the tdesc filename setting, then
// the target's "target.xml" through the TARGET_OBJECT_AVAILABLE_FEATURES
// object, then the target's to_read_description) and
// target_clear_description when they go away.
#ifndef KVT_TDESC_TARGET_DESCRIPTIONS_H
#define KVT_TDESC_TARGET_DESCRIPTIONS_H

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"

struct target_desc;
struct tdesc_feature;
struct tdesc_type;
struct tdesc_arch_data;
struct target_ops;
struct reggroup;
struct cleanup;

// ---- Building ----

target_desc *allocate_target_description(void);
void free_target_description(target_desc *target_desc);
cleanup *make_cleanup_free_target_description(target_desc *target_desc);

void set_tdesc_architecture(target_desc *target_desc, const oxl_arch_info *arch);
void set_tdesc_osabi(target_desc *target_desc, enum kvt_osabi osabi);
// A null ARCH is ignored; adding one twice is an internal error.
void tdesc_add_compatible(target_desc *target_desc, const oxl_arch_info *arch);
void set_tdesc_property(target_desc *target_desc, const char *key, const char *value);

tdesc_feature *tdesc_create_feature(target_desc *tdesc, const char *name);
void tdesc_create_reg(tdesc_feature *feature, const char *name, long regnum, int save_restore,
                      const char *group, int bitsize, const char *type);
tdesc_type *tdesc_create_vector(tdesc_feature *feature, const char *name,
                                tdesc_type *field_type, int count);
tdesc_type *tdesc_create_struct(tdesc_feature *feature, const char *name);
void tdesc_set_struct_size(tdesc_type *type, LONGEST size);
tdesc_type *tdesc_create_union(tdesc_feature *feature, const char *name);
tdesc_type *tdesc_create_flags(tdesc_feature *feature, const char *name, LONGEST size);
void tdesc_add_field(tdesc_type *type, const char *field_name, tdesc_type *field_type);
void tdesc_add_bitfield(tdesc_type *type, const char *field_name, int start, int end);
void tdesc_add_flag(tdesc_type *type, int start, const char *flag_name);

// ---- Queries ----

const oxl_arch_info *tdesc_architecture(const target_desc *target_desc);
enum kvt_osabi tdesc_osabi(const target_desc *target_desc);
// The value of KEY, or null.
const char *tdesc_property(const target_desc *target_desc, const char *key);
int tdesc_compatible_p(const target_desc *target_desc, const oxl_arch_info *arch);
// Whether TARGET_DESC is non-null and some feature has a register.
int tdesc_has_registers(const target_desc *target_desc);
// The first feature of exactly that name, or null.
const tdesc_feature *tdesc_find_feature(const target_desc *target_desc, const char *name);
const char *tdesc_feature_name(const tdesc_feature *feature);
// The feature's own type of that name, else the predefined one, else null.
tdesc_type *tdesc_named_type(const tdesc_feature *feature, const char *id);

// ---- Register numbering, for an architecture's initialiser ----

tdesc_arch_data *tdesc_data_alloc(void);
// Frees an early record that tdesc_use_registers will not take.
void tdesc_data_cleanup(void *data_untyped);
// 1 and records the feature's register NAME (any case) as REGNO; 0 when
// the feature has none of that name.
int tdesc_numbered_register(const tdesc_feature *feature, tdesc_arch_data *data, int regno,
                            const char *name);
// Numbers the first of a null-terminated list of names that exists.
int tdesc_numbered_register_choices(const tdesc_feature *feature, tdesc_arch_data *data,
                                    int regno, const char *const names[]);
int tdesc_unnumbered_register(const tdesc_feature *feature, const char *name);
int tdesc_register_size(const tdesc_feature *feature, const char *name);

// Pseudo-register hooks; set them after tdesc_use_registers.
void set_tdesc_pseudo_register_name(kvtarch *arch, kvtarch_register_name_ftype *pseudo_name);
void set_tdesc_pseudo_register_type(kvtarch *arch, kvtarch_register_type_ftype *pseudo_type);
void set_tdesc_pseudo_register_reggroup_p(kvtarch *arch,
                                          kvtarch_register_reggroup_p_ftype *pseudo_reggroup_p);

// Takes DATA (the caller must not free it): the registers it numbers keep
// their numbers, every other register of the description follows the
// architecture's own raw registers in description order, and the
// register name, type, remote number and group methods become the
// description's.
void tdesc_use_registers(kvtarch *arch, const target_desc *target_desc, tdesc_arch_data *data);

const char *tdesc_register_name(kvtarch *arch, int regno);
type *tdesc_register_type(kvtarch *arch, int regno);
int tdesc_remote_register_number(kvtarch *arch, int regno);
int tdesc_register_reggroup_p(kvtarch *arch, int regno, reggroup *reggroup);

// ---- The current target's description ----

void target_find_description(void);
void target_clear_description(void);
// The description in force, or null; a description the architecture
// refused is not in force.
const target_desc *target_current_description(void);

// ---- Reading XML descriptions ----

// The description in FILENAME, whose inclusions are files relative to its
// directory; null (after warnings) when it cannot be read or used.
const target_desc *file_read_description_xml(const char *filename);
// The description "target.xml" of the target object of description
// features, with its inclusions from the same object; null when there is
// none or it cannot be used.
const target_desc *target_read_description_xml(target_ops *ops);

#endif
