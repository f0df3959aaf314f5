// Register groups: the seven predefined groups, per-architecture lists,
// default membership and "maintenance print reggroups".
#include "kvt/arch/reggroups.h"

#include "kvt/arch/arch-utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/ui-file.h"

// Keeps ordered lists of named register groups: one per architecture, plus a shared default list
// filled at start-up. reggroup_add appends to an architecture's list, and reggroup_next walks it
// by searching for the previous group, using the default list while the architecture's own is
// empty. Groups are compared by address and not by name, so the exported pointers are the
// identities that the membership test relies on. _initialize_reggroup has to run first, because it
// registers the key under which the per-architecture lists are stored.
struct reggroup {
  const char *name;
  enum reggroup_type type;
};

reggroup *reggroup_new(const char *name, enum reggroup_type type) {
  reggroup *group = static_cast<reggroup *>(xmalloc(sizeof(reggroup)));
  // The pointer is kept, not the text, so the string must live as long as the group.
  group->name = name;
  group->type = type;
  return group;
}

const char *reggroup_name(const reggroup *group) { return group->name; }

enum reggroup_type reggroup_type(const reggroup *group) { return group->type; }

namespace {

struct reggroup_el {
  reggroup *group;
  reggroup_el *next;
};

// last points at the link the next element goes into: first while the list is empty, otherwise the
// next field of the final element. Appending therefore needs no empty case and no walk.
struct reggroups {
  reggroup_el *first;
  reggroup_el **last;
};

struct kvtarch_data *reggroups_data;

void *reggroups_init(kvtarch *arch) {
  reggroups *groups = KVTARCH_OBSTACK_ZALLOC(arch, reggroups);
  // The zeroed record has a null last, and add_group writes through last, so this must be set
  // before the first append.
  groups->last = &groups->first;
  return groups;
}

// The caller supplies EL and must keep it alive as long as the list. One element can be in only
// one list, since its next field is the link.
void add_group(reggroups *groups, reggroup *group, reggroup_el *el) {
  kvt_assert(group != NULL);
  el->group = group;
  el->next = nullptr;
  *groups->last = el;
  groups->last = &el->next;
}

reggroups default_groups = {nullptr, &default_groups.first};

reggroup general_group = {"general", USER_REGGROUP};
reggroup float_group = {"float", USER_REGGROUP};
reggroup system_group = {"system", USER_REGGROUP};
reggroup vector_group = {"vector", USER_REGGROUP};
reggroup all_group = {"all", USER_REGGROUP};
reggroup save_group = {"save", INTERNAL_REGGROUP};
reggroup restore_group = {"restore", INTERNAL_REGGROUP};

} // namespace

reggroup *const general_reggroup = &general_group;
reggroup *const float_reggroup = &float_group;
reggroup *const system_reggroup = &system_group;
reggroup *const vector_reggroup = &vector_group;
reggroup *const all_reggroup = &all_group;
reggroup *const save_reggroup = &save_group;
reggroup *const restore_reggroup = &restore_group;

void reggroup_add(kvtarch *arch, reggroup *group) {
  reggroups *groups = static_cast<reggroups *>(kvtarch_data(arch, reggroups_data));
  if (groups == nullptr) {
    // The record is still being built: make the list now.
    groups = static_cast<reggroups *>(reggroups_init(arch));
    deprecated_set_kvtarch_data(arch, reggroups_data, groups);
  }
  // The element comes from the architecture's obstack, so it lives as long as the list that points
  // to it.
  add_group(groups, group, KVTARCH_OBSTACK_ZALLOC(arch, reggroup_el));
}

reggroup *reggroup_next(kvtarch *arch, reggroup *last) {
  reggroups *groups = static_cast<reggroups *>(kvtarch_data(arch, reggroups_data));
  kvt_assert(groups != NULL);
  // One added group is enough to hide all the defaults, so an architecture that adds its own must
  // also add the predefined ones it wants listed.
  if (groups->first == nullptr)
    groups = &default_groups;
  if (last == nullptr)
    return groups->first == nullptr ? nullptr : groups->first->group;
  // The search stops at the first match, so a group may be in a list only once: with A, B, A, C a
  // walk would go from A to B and back to A without reaching C.
  for (reggroup_el *el = groups->first; el != nullptr; el = el->next)
    if (el->group == last)
      return el->next == nullptr ? nullptr : el->next->group;
  return nullptr;
}

int default_register_reggroup_p(kvtarch *arch, int regnum, reggroup *group) {
  const char *name = kvtarch_register_name(arch, regnum);
  // A register without a name belongs to no group, not even "all".
  if (name == nullptr || *name == '\0')
    return 0;
  if (group == all_reggroup)
    return 1;
  type *t = register_type(arch, regnum);
  int vector_p = TYPE_VECTOR(t);
  int float_p = TYPE_CODE(t) == TYPE_CODE_FLT;
  if (group == float_reggroup)
    return float_p;
  if (group == vector_reggroup)
    return vector_p;
  // "general" is the remainder: every named register, raw or pseudo, whose type is neither vector
  // nor float.
  if (group == general_reggroup)
    return !vector_p && !float_p;
  // Only raw registers are saved and restored. With 26 raw registers, number 25 is a member and
  // number 26, the first pseudo register, is not.
  if (group == save_reggroup || group == restore_reggroup)
    return regnum < kvtarch_num_regs(arch);
  // "system" and groups an architecture made itself end here, so their members must come from the
  // architecture's own test.
  return 0;
}

namespace {

void reggroups_dump(kvtarch *arch, ui_file *file) {
  reggroup *group = nullptr;
  // The null group of the first pass prints the heading, and the same null then makes
  // reggroup_next return the first group.
  do {
    if (group == nullptr)
      fprintf_unfiltered(file, " %-10s", "Group");
    else
      fprintf_unfiltered(file, " %-10s", reggroup_name(group));
    if (group == nullptr)
      fprintf_unfiltered(file, " %-10s", "Type");
    else {
      const char *type;
      switch (reggroup_type(group)) {
      case USER_REGGROUP:
        type = "user";
        break;
      case INTERNAL_REGGROUP:
        type = "internal";
        break;
      default:
        internal_error(__FILE__, __LINE__, _("bad switch"));
      }
      fprintf_unfiltered(file, " %-10s", type);
    }
    fprintf_unfiltered(file, "\n");
    group = reggroup_next(arch, group);
  } while (group != nullptr);
}

void maintenance_print_reggroups(char *args, int) {
  print_to_stdout_or_file(
      args, "maintenance print reggroups",
      [](void *arch, ui_file *file) { reggroups_dump(static_cast<kvtarch *>(arch), file); },
      get_current_arch());
}

} // namespace

void _initialize_reggroup(void) {
  reggroups_data = kvtarch_data_register_post_init(reggroups_init);
  // Static because default_groups keeps pointers to these elements after the function returns.
  static reggroup_el els[7];
  reggroup *const defaults[] = {general_reggroup, float_reggroup, system_reggroup,
                                vector_reggroup,  all_reggroup,   save_reggroup,
                                restore_reggroup};
  for (int i = 0; i < 7; i++)
    add_group(&default_groups, defaults[i], &els[i]);
  add_cmd("reggroups", class_maintenance, maintenance_print_reggroups,
          _("Print the internal register group names.\nTakes an optional file parameter."),
          &maintenanceprintlist);
}
