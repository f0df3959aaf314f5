// The table of machine-interface commands, hashed by name with linear
// probing over a fixed number of slots.
#include "kvt/mi/mi-cmds.h"

#include <cstring>
#include <vector>

#include "kvt/defs.h"

const mi_cmd mi_cmds[] = {
#define MI_CMD_CLI(name, cli, args) {name, {cli, args}, nullptr},
#define MI_CMD_ARGV(name, func) {name, {nullptr, 0}, func},
#include "kvt/mi/mi-cmds.def"
#undef MI_CMD_CLI
#undef MI_CMD_ARGV
    {nullptr, {nullptr, 0}, nullptr},
};

static_assert(sizeof mi_cmds / sizeof mi_cmds[0] == MI_CMD_COUNT + 1);

unsigned mi_cmd_hash(const char *name) {
  unsigned index = 0;
  for (const char *p = name; *p != '\0'; p++)
    index = (index * 64u + static_cast<unsigned char>(*p)) % MI_TABLE_SIZE;
  return index;
}

namespace {

// The slot holding NAME, or the empty slot where it would go.
const mi_cmd **probe(const mi_cmd **table, const char *name) {
  unsigned index = mi_cmd_hash(name);
  while (table[index] != nullptr) {
    if (strcmp(table[index]->name, name) == 0)
      return &table[index];
    index = (index + 1) % MI_TABLE_SIZE;
  }
  return &table[index];
}

void build_table(const mi_cmd **table, const mi_cmd *rows) {
  for (const mi_cmd *command = rows; command->name != nullptr; command++) {
    const mi_cmd **entry = probe(table, command->name);
    if (*entry != nullptr)
      internal_error(__FILE__, __LINE__, _("command `%s' appears to be duplicated"),
                     command->name);
    *entry = command;
  }
}

const mi_cmd **mi_table;

} // namespace

const mi_cmd *mi_lookup(const char *name) {
  if (mi_table == nullptr)
    return nullptr;
  return *probe(mi_table, name);
}

const mi_cmd *mi_lookup_in(const mi_cmd *rows, const char *name) {
  std::vector<const mi_cmd *> table(MI_TABLE_SIZE, nullptr);
  build_table(table.data(), rows);
  return *probe(table.data(), name);
}

void _initialize_mi_cmds(void) {
  mi_table = static_cast<const mi_cmd **>(xcalloc(MI_TABLE_SIZE, sizeof(mi_cmd *)));
  build_table(mi_table, mi_cmds);
}
