// Inferiors: the programs under the debugger's control, each bound to a
// program space, with what the next run will use.  There is always at
// least one; numbers count up from 1 and are never reused.
#ifndef KVT_TARGET_INFERIOR_H
#define KVT_TARGET_INFERIOR_H

#include "kvt/target/environ.h"
#include "kvt/target/ptid.h"

struct address_space;
struct program_space;
struct continuation;
struct ui_file;
struct cleanup;
struct inferior_key;

enum stop_kind { NO_STOP_QUIETLY, STOP_QUIETLY, STOP_QUIETLY_REMOTE, STOP_QUIETLY_NO_SIGSTOP };

struct inferior {
  inferior *next;
  int num;
  int pid;
  int removable;
  address_space *aspace;
  program_space *pspace;
  char *args;
  int argc;
  char **argv;
  char *terminal;
  kvt_environ *environment;
  enum stop_kind stop_soon;
  int attached;
  inferior *vfork_parent;
  inferior *vfork_child;
  int pending_detach;
  int waiting_for_vfork_done;
  int detaching;
  continuation *continuations;
  void *target_private;
  int any_syscall_count;
  int *syscall_counts;
  int syscall_counts_size;
  int total_syscall_count;
  void **data;
  unsigned num_data;
};

extern inferior *inferior_list;
extern int print_inferior_events;

inferior *current_inferior(void);
void set_current_inferior(inferior *inf);
cleanup *save_current_inferior(void);
inferior *find_inferior_id(int num);
inferior *find_inferior_pid(int pid);
inferior *find_inferior_for_program_space(program_space *pspace);
inferior *iterate_over_inferiors(int (*callback)(inferior *, void *), void *data);
int valid_kvt_inferior_id(int num);
int pid_to_kvt_inferior_id(int pid);
int kvt_inferior_id_to_pid(int num);
int in_inferior_list(int pid);
int have_inferiors(void);
int number_of_inferiors(void);
int have_live_inferiors(void);

inferior *add_inferior_silent(int pid);
inferior *add_inferior(int pid);
inferior *add_inferior_with_spaces(void);
void inferior_appeared(inferior *inf, int pid);
void exit_inferior(int pid);
void exit_inferior_silent(int pid);
void exit_inferior_num_silent(int num);
void detach_inferior(int pid);
void discard_all_inferiors(void);
void delete_inferior(int pid);
void delete_inferior_silent(int pid);
// Removes TODEL, with or without telling the user about its threads.
void delete_inferior_1(inferior *todel, int silent);
void delete_threads_of_inferior(int pid);
void prune_inferiors(void);
void init_inferior_list(void);
void initialize_inferiors(void);

// Quitting: kill or detach every process, and say which will happen.
void kill_or_detach_inferiors(const char *args, int from_tty);
void print_inferior_quit_actions(ui_file *out);

typedef void (*inferior_data_cleanup)(inferior *, void *);
const inferior_key *register_inferior_data_with_cleanup(inferior_data_cleanup cleanup);
const inferior_key *register_inferior_data(void);
void *inferior_data(inferior *inf, const inferior_key *key);
void set_inferior_data(inferior *inf, const inferior_key *key, void *value);

// The "kill" and "detach" prefixes.
extern struct cmd_list_element *killlist;

#endif
