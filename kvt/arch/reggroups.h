// Register groups: named sets of registers that commands select by name.
// Membership is the architecture's register_reggroup_p; each architecture
// lists the groups it offers, the seven defaults when it adds none.
#ifndef KVT_ARCH_REGGROUPS_H
#define KVT_ARCH_REGGROUPS_H

#include "kvt/arch/kvtarch.h"

struct reggroup;

enum reggroup_type { USER_REGGROUP, INTERNAL_REGGROUP };

reggroup *reggroup_new(const char *name, enum reggroup_type type);
const char *reggroup_name(const reggroup *group);
enum reggroup_type reggroup_type(const reggroup *group);
// Appends GROUP to the architecture's list; allowed while the family
// initialiser builds the record.
void reggroup_add(kvtarch *arch, reggroup *group);
// The group after LAST (the first for null); null at the end.
reggroup *reggroup_next(kvtarch *arch, reggroup *last);

int default_register_reggroup_p(kvtarch *arch, int regnum, reggroup *group);

extern reggroup *const general_reggroup;
extern reggroup *const float_reggroup;
extern reggroup *const system_reggroup;
extern reggroup *const vector_reggroup;
extern reggroup *const all_reggroup;
extern reggroup *const save_reggroup;
extern reggroup *const restore_reggroup;

#endif
