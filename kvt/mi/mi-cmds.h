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
mi_cmd_argv_ftype mi_cmd_add_inferior;
mi_cmd_argv_ftype mi_cmd_break_commands;
mi_cmd_argv_ftype mi_cmd_break_insert;
mi_cmd_argv_ftype mi_cmd_break_passcount;
mi_cmd_argv_ftype mi_cmd_break_watch;
mi_cmd_argv_ftype mi_cmd_data_evaluate_expression;
mi_cmd_argv_ftype mi_cmd_data_list_changed_registers;
mi_cmd_argv_ftype mi_cmd_data_list_register_names;
mi_cmd_argv_ftype mi_cmd_data_list_register_values;
mi_cmd_argv_ftype mi_cmd_data_read_memory;
mi_cmd_argv_ftype mi_cmd_data_read_memory_bytes;
mi_cmd_argv_ftype mi_cmd_data_write_memory;
mi_cmd_argv_ftype mi_cmd_data_write_memory_bytes;
mi_cmd_argv_ftype mi_cmd_data_write_register_values;
mi_cmd_argv_ftype mi_cmd_disassemble;
mi_cmd_argv_ftype mi_cmd_env_cd;
mi_cmd_argv_ftype mi_cmd_env_dir;
mi_cmd_argv_ftype mi_cmd_env_path;
mi_cmd_argv_ftype mi_cmd_env_pwd;
mi_cmd_argv_ftype mi_cmd_exec_continue;
mi_cmd_argv_ftype mi_cmd_exec_finish;
mi_cmd_argv_ftype mi_cmd_exec_interrupt;
mi_cmd_argv_ftype mi_cmd_exec_jump;
mi_cmd_argv_ftype mi_cmd_exec_next;
mi_cmd_argv_ftype mi_cmd_exec_next_instruction;
mi_cmd_argv_ftype mi_cmd_exec_return;
mi_cmd_argv_ftype mi_cmd_exec_run;
mi_cmd_argv_ftype mi_cmd_exec_step;
mi_cmd_argv_ftype mi_cmd_exec_step_instruction;
mi_cmd_argv_ftype mi_cmd_file_list_exec_source_file;
mi_cmd_argv_ftype mi_cmd_file_list_exec_source_files;
mi_cmd_argv_ftype mi_cmd_inferior_tty_set;
mi_cmd_argv_ftype mi_cmd_inferior_tty_show;
mi_cmd_argv_ftype mi_cmd_list_target_features;
mi_cmd_argv_ftype mi_cmd_list_thread_groups;
mi_cmd_argv_ftype mi_cmd_remove_inferior;
mi_cmd_argv_ftype mi_cmd_stack_info_depth;
mi_cmd_argv_ftype mi_cmd_stack_info_frame;
mi_cmd_argv_ftype mi_cmd_stack_list_args;
mi_cmd_argv_ftype mi_cmd_stack_list_frames;
mi_cmd_argv_ftype mi_cmd_stack_list_locals;
mi_cmd_argv_ftype mi_cmd_stack_list_variables;
mi_cmd_argv_ftype mi_cmd_stack_select_frame;
mi_cmd_argv_ftype mi_cmd_symbol_list_lines;
mi_cmd_argv_ftype mi_cmd_target_detach;
mi_cmd_argv_ftype mi_cmd_thread_info;
mi_cmd_argv_ftype mi_cmd_thread_list_ids;
mi_cmd_argv_ftype mi_cmd_thread_select;

mi_cmd_argv_ftype mi_cmd_enable_pretty_printing;
mi_cmd_argv_ftype mi_cmd_trace_define_variable;
mi_cmd_argv_ftype mi_cmd_trace_find;
mi_cmd_argv_ftype mi_cmd_trace_list_variables;
mi_cmd_argv_ftype mi_cmd_trace_save;
mi_cmd_argv_ftype mi_cmd_trace_start;
mi_cmd_argv_ftype mi_cmd_trace_status;
mi_cmd_argv_ftype mi_cmd_trace_stop;
mi_cmd_argv_ftype mi_cmd_var_assign;
mi_cmd_argv_ftype mi_cmd_var_create;
mi_cmd_argv_ftype mi_cmd_var_delete;
mi_cmd_argv_ftype mi_cmd_var_evaluate_expression;
mi_cmd_argv_ftype mi_cmd_var_info_expression;
mi_cmd_argv_ftype mi_cmd_var_info_num_children;
mi_cmd_argv_ftype mi_cmd_var_info_path_expression;
mi_cmd_argv_ftype mi_cmd_var_info_type;
mi_cmd_argv_ftype mi_cmd_var_list_children;
mi_cmd_argv_ftype mi_cmd_var_set_format;
mi_cmd_argv_ftype mi_cmd_var_set_frozen;
mi_cmd_argv_ftype mi_cmd_var_set_update_range;
mi_cmd_argv_ftype mi_cmd_var_set_visualizer;
mi_cmd_argv_ftype mi_cmd_var_show_attributes;
mi_cmd_argv_ftype mi_cmd_var_show_format;
mi_cmd_argv_ftype mi_cmd_var_update;

mi_cmd_argv_ftype mi_cmd_target_file_delete;
mi_cmd_argv_ftype mi_cmd_target_file_get;
mi_cmd_argv_ftype mi_cmd_target_file_put;

// What the listing commands print of each variable.
enum print_values { PRINT_NO_VALUES, PRINT_ALL_VALUES, PRINT_SIMPLE_VALUES };
inline constexpr char mi_no_values[] = "--no-values";
inline constexpr char mi_all_values[] = "--all-values";
inline constexpr char mi_simple_values[] = "--simple-values";
// "0", "1", "2" or their long names; anything else is an error.
enum print_values mi_parse_print_values(const char *name);
struct type;
// Whether values of T are printed by --simple-values: no arrays,
// structures or unions.
bool mi_simple_type_p(type *t);

#endif
