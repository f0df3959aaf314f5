// The table of machine-interface commands and its hashed index.
#ifndef KVT_MI_MI_CMDS_H
#define KVT_MI_MI_CMDS_H

typedef void(mi_cmd_argv_ftype)(const char *command, char **argv, int argc);

// A command forwarded to the CLI.
struct mi_cli {
  const char *cmd;
  int args_p;
};

struct mi_cmd {
  const char *name;
  mi_cli cli;
  mi_cmd_argv_ftype *argv_func;
};

// The rows in alphabetical order, ended by a row without a name.
extern const mi_cmd mi_cmds[];
constexpr int MI_CMD_COUNT = 98;
constexpr unsigned MI_TABLE_SIZE = 227;

// The row named exactly NAME, or nothing.
const mi_cmd *mi_lookup(const char *name);
// The slot the index starts probing at for NAME.
unsigned mi_cmd_hash(const char *name);
// Builds an index of SIZE slots over ROWS (ended by a nameless row) and
// looks NAME up in it: the probing of mi_lookup over any table, for tests.
const mi_cmd *mi_lookup_in(const mi_cmd *rows, const char *name);

mi_cmd_argv_ftype mi_cmd_enable_timings;
mi_cmd_argv_ftype mi_cmd_interpreter_exec;
mi_cmd_argv_ftype mi_cmd_kvt_exit;
mi_cmd_argv_ftype mi_cmd_list_features;

#endif
