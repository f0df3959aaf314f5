// INTERIM: the target-description services the ARM architecture uses,
// until target descriptions are built: a description is a list of
// features holding named registers with a number, a size and a type name,
// made in code (the built-in M-profile description, tests); nothing reads
// XML yet.  Names and shapes are the real interface's; this file goes when
// the description module lands.
#ifndef KVT_ARM_TDESC_INTERIM_H
#define KVT_ARM_TDESC_INTERIM_H

#include "kvt/arch/kvtarch.h"

struct target_desc;
struct tdesc_feature;
struct tdesc_arch_data;

target_desc *allocate_target_description(void);
tdesc_feature *tdesc_create_feature(target_desc *tdesc, const char *name);
void tdesc_create_reg(tdesc_feature *feature, const char *name, int regnum, int save_restore,
                      const char *group, int bitsize, const char *type);

int tdesc_has_registers(const target_desc *tdesc);
const tdesc_feature *tdesc_find_feature(const target_desc *tdesc, const char *name);

tdesc_arch_data *tdesc_data_alloc(void);
void tdesc_data_cleanup(void *data_untyped);
int tdesc_numbered_register(const tdesc_feature *feature, tdesc_arch_data *data, int regno,
                            const char *name);
int tdesc_numbered_register_choices(const tdesc_feature *feature, tdesc_arch_data *data,
                                    int regno, const char *const names[]);
int tdesc_unnumbered_register(const tdesc_feature *feature, const char *name);

// Names pseudo registers while the description names the raw ones.
void set_tdesc_pseudo_register_name(kvtarch *arch, kvtarch_register_name_ftype *pseudo_name);
// Hands the numbered registers of DATA to ARCH: names, types and the raw
// register count (one past the highest number).  Keeps DATA.
void tdesc_use_registers(kvtarch *arch, const target_desc *tdesc, tdesc_arch_data *data);
type *tdesc_register_type(kvtarch *arch, int regno);
// The description whose registers ARCH uses, or null; until descriptions
// are keys of their own, the record does not hold it.
const target_desc *tdesc_interim_arch_desc(kvtarch *arch);

// The per-architecture slot; made once at start-up, before any record.
void tdesc_interim_initialize(void);

#endif
