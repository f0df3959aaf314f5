// Ada tasks: the numbered task list read from the Ada run time's array of
// known tasks and their control blocks in the stopped program, the "info
// tasks" and "task" commands, and the task numbers of "break ... task N".
#ifndef KVT_ADA_ADA_TASKS_H
#define KVT_ADA_ADA_TASKS_H

#include <vector>

#include "kvt/observer.h"

// One known task.
struct ada_task_info {
  // Its thread, or the null identifier when it is terminated or the
  // program is not executing.
  ptid_t ptid;
  // The address of its control block.
  CORE_ADDR task_id;
  // Empty when the task has no name.
  char name[257];
  int state;
  int priority;
  // Task ids of its parent, of the task whose entry it calls, and of the
  // task whose call it accepts; 0 for none.
  CORE_ADDR parent;
  CORE_ADDR called_task;
  CORE_ADDR caller_task;
};

// Whether a task list exists, re-reading it first when it is stale; with
// WARN_IF_NULL, says that the program uses no tasks when there is none.
int ada_build_task_list(int warn_if_null);
// The number of the first task of the current list on PTID, or 0 (the
// list is not refreshed).
int ada_get_task_number(ptid_t ptid);
// Whether TASK_NUM is a task's number (the list is refreshed).
int valid_task_id(int task_num);
// Calls ITERATOR with each alive task, in list order (the list is refreshed).
typedef void(ada_task_list_iterator_ftype)(ada_task_info *task);
void iterate_over_live_ada_tasks(ada_task_list_iterator_ftype *iterator);

// The list as last read, for the tests.
const std::vector<ada_task_info> &ada_current_task_list(void);
// The texts of a task state: the short one of the list, the long one of
// the detail view.
const char *ada_task_state_short(int state);
const char *ada_task_state_long(int state);

void info_tasks_command(char *arg, int from_tty);
void task_command(char *taskno_str, int from_tty);

#endif
