// Ada tasks.  The run time keeps an array of 1000 pointers to the control
// blocks of all known tasks; the list is read from it through the run
// time's own types (control block, its common part, the low-level thread
// data, the entry call record), numbered from 1, and kept until the
// program next stops.  A task maps to a target thread through the target's
// task-to-thread operation.
#include "kvt/ada/ada-tasks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kvt/ada/ada-exceptions.h"
#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/expression.h"
#include "kvt/observer.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"


namespace {

// The known-tasks array always has this many slots.
constexpr int MAX_NUMBER_OF_KNOWN_TASKS = 1000;
// A task name keeps at most this many characters.
constexpr int MAX_NAME_LENGTH = 256;

struct task_state_text {
  const char *short_text, *long_text;
};
const task_state_text task_states[] = {
#define ADA_TASK_STATE(number, short_text, long_text) {short_text, long_text},
#include "kvt/ada/ada-tasks-states.def"
#undef ADA_TASK_STATE
};
constexpr int NUMBER_OF_TASK_STATES = sizeof task_states / sizeof task_states[0];

// The field numbers of the run time's types; -1 for a missing optional one.
struct tcb_fieldnos {
  int common, entry_calls, atc_nesting_level;
  int state, parent, priority, image, image_len, call, ll;
  int ll_thread, ll_lwp;
  int call_self;
};

// The task list and when it must be read again.
std::vector<ada_task_info> task_list;
int stale_task_list_p = 1;
// Where the known-tasks array is, and whether to look it up again.
int ada_tasks_check_symbol_table = 1;
CORE_ADDR known_tasks_addr;

// The run-time types, kept until a new object file arrives.
type *atcb_type, *atcb_common_type, *atcb_ll_type, *atcb_call_type;
tcb_fieldnos fieldno;

// The fat-string field numbers of a task name, found once for the run.
bool fat_string_fieldnos_known;
int fat_string_array_fieldno, fat_string_bounds_fieldno, fat_string_ub0_fieldno;

const char *state_text(int state, bool long_form) {
  static char unknown[32];
  if (state < 0 || state >= NUMBER_OF_TASK_STATES) {
    xsnprintf(unknown, sizeof unknown, _("Unknown (%d)"), state);
    return unknown;
  }
  return long_form ? task_states[state].long_text : task_states[state].short_text;
}

type *symbol_type_or_null(const char *name) {
  symbol *sym = standard_lookup(name, nullptr, VAR_DOMAIN);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

// Looks up the run-time types and their field numbers; they are kept
// only when every one was found.
void get_tcb_types_info(void) {
  type *tcb = nullptr;
  symbol *tcb_sym =
      standard_lookup("system__tasking__ada_task_control_block___XVE", nullptr, VAR_DOMAIN);
  if (tcb_sym != nullptr && SYMBOL_TYPE(tcb_sym) != nullptr) {
    // A template with dynamic fields: its fixed part is enough here.
    tcb = ada_template_to_fixed_record_type_1(SYMBOL_TYPE(tcb_sym), nullptr, 0, nullptr, 0);
  } else {
    tcb = symbol_type_or_null("system__tasking__ada_task_control_block");
  }
  if (tcb == nullptr)
    error(_("Cannot find Ada_Task_Control_Block type. Aborting"));
  // The other record types, each with the error when it is missing.
  enum { TCB, COMMON, LL, CALL };
  static const struct {
    const char *symbol, *missing;
  } others[] = {
      {"system__tasking__common_atcb", "Cannot find Common_ATCB type. Aborting"},
      {"system__task_primitives__private_data", "Cannot find Private_Data type. Aborting"},
      {"system__tasking__entry_call_record", "Cannot find Entry_Call_Record type. Aborting"}};
  type *records[] = {tcb, nullptr, nullptr, nullptr};
  for (int r = COMMON; r <= CALL; r++) {
    records[r] = symbol_type_or_null(others[r - COMMON].symbol);
    if (records[r] == nullptr)
      error("%s", _(others[r - COMMON].missing));
  }
  for (type *&t : records)
    t = check_typedef(t);

  // Each field number: its record, its name, and whether it may be missing.
  static const struct {
    int tcb_fieldnos::*field;
    int record;
    const char *name;
    int maybe_missing;
  } fields[] = {{&tcb_fieldnos::common, TCB, "common", 0},
                {&tcb_fieldnos::entry_calls, TCB, "entry_calls", 1},
                {&tcb_fieldnos::atc_nesting_level, TCB, "atc_nesting_level", 1},
                {&tcb_fieldnos::state, COMMON, "state", 0},
                {&tcb_fieldnos::parent, COMMON, "parent", 1},
                {&tcb_fieldnos::priority, COMMON, "base_priority", 0},
                {&tcb_fieldnos::image, COMMON, "task_image", 1},
                {&tcb_fieldnos::image_len, COMMON, "task_image_len", 1},
                {&tcb_fieldnos::call, COMMON, "call", 1},
                {&tcb_fieldnos::ll, COMMON, "ll", 0},
                {&tcb_fieldnos::ll_thread, LL, "thread", 0},
                {&tcb_fieldnos::ll_lwp, LL, "lwp", 1},
                {&tcb_fieldnos::call_self, CALL, "self", 0}};
  tcb_fieldnos f;
  for (const auto &row : fields) {
    f.*row.field = ada_get_field_index(records[row.record], row.name, row.maybe_missing);
    // An older run time names the lightweight process differently.
    if (row.field == &tcb_fieldnos::ll_lwp && f.ll_lwp < 0)
      f.ll_lwp = ada_get_field_index(records[LL], "thread_id", 1);
  }

  atcb_type = records[TCB];
  atcb_common_type = records[COMMON];
  atcb_ll_type = records[LL];
  atcb_call_type = records[CALL];
  fieldno = f;
}

// The name of a task kept as a fat string: the bounds' upper bound gives
// its length (the lower bound is 1), the characters are in target memory.
void read_fat_string_name(value *image, char *name) {
  type *image_type = check_typedef(value_type(image));
  if (!fat_string_fieldnos_known) {
    int array_fieldno = ada_get_field_index(image_type, "P_ARRAY", 0);
    int bounds_fieldno = ada_get_field_index(image_type, "P_BOUNDS", 0);
    type *bounds_type = check_typedef(TYPE_FIELD_TYPE(image_type, bounds_fieldno));
    if (TYPE_CODE(bounds_type) == TYPE_CODE_PTR)
      bounds_type = check_typedef(TYPE_TARGET_TYPE(bounds_type));
    if (TYPE_CODE(bounds_type) != TYPE_CODE_STRUCT)
      error(_("Unknown task name format. Aborting"));
    fat_string_ub0_fieldno = ada_get_field_index(bounds_type, "UB0", 0);
    fat_string_array_fieldno = array_fieldno;
    fat_string_bounds_fieldno = bounds_fieldno;
    fat_string_fieldnos_known = true;
  }
  // Another program's name type may have fewer fields than the first one.
  if (std::max(fat_string_array_fieldno, fat_string_bounds_fieldno) >= TYPE_NFIELDS(image_type))
    error(_("Unknown task name format. Aborting"));
  value *bounds = value_field(image, fat_string_bounds_fieldno);
  if (TYPE_CODE(check_typedef(value_type(bounds))) == TYPE_CODE_PTR)
    bounds = value_ind(bounds);
  type *bounds_type = check_typedef(value_type(bounds));
  if (TYPE_CODE(bounds_type) != TYPE_CODE_STRUCT || fat_string_ub0_fieldno >= TYPE_NFIELDS(bounds_type))
    error(_("Unknown task name format. Aborting"));
  LONGEST len = value_as_long(value_field(bounds, fat_string_ub0_fieldno));
  len = std::clamp<LONGEST>(len, 0, MAX_NAME_LENGTH);
  if (len > 0) {
    CORE_ADDR chars = value_as_address(value_field(image, fat_string_array_fieldno));
    read_memory(chars, reinterpret_cast<kvt_byte *>(name), len);
  }
  name[len] = '\0';
}

// Element INDEX of the array ARRAY.  An index within the bounds takes the
// element from the block already read, as Ada indexing does whatever the
// current language.
value *element_of(value *array, LONGEST index) {
  type *array_type = check_typedef(value_type(array));
  if (TYPE_CODE(array_type) == TYPE_CODE_ARRAY) {
    LONGEST low, high;
    if (get_discrete_bounds(TYPE_INDEX_TYPE(array_type), &low, &high) >= 0 && index >= low &&
        index <= high)
      return value_subscripted_rvalue(array, index, low);
  }
  return value_subscript(array, index);
}

// Reads the control block at TASK_ID into INFO.
void read_atcb(CORE_ADDR task_id, ada_task_info *info) {
  if (atcb_type == nullptr)
    get_tcb_types_info();
  // The whole block in one read; its fields come from the contents.
  value *tcb = value_at(atcb_type, task_id);
  value *common = value_field(tcb, fieldno.common);

  *info = ada_task_info{};
  info->task_id = task_id;
  if (fieldno.image_len >= 0) {
    value *image = value_field(common, fieldno.image);
    LONGEST len = value_as_long(value_field(common, fieldno.image_len));
    // Never more than the name buffer, nor than the field itself holds.
    len = std::clamp<LONGEST>(len, 0, MAX_NAME_LENGTH);
    len = std::min<LONGEST>(len, TYPE_LENGTH(check_typedef(value_type(image))));
    memcpy(info->name, value_contents(image), len);
    info->name[len] = '\0';
  } else if (fieldno.image >= 0) {
    read_fat_string_name(value_field(common, fieldno.image), info->name);
  } else {
    strcpy(info->name, "Ravenscar task");
  }

  info->state = static_cast<int>(value_as_long(value_field(common, fieldno.state)));
  info->priority = static_cast<int>(value_as_long(value_field(common, fieldno.priority)));
  info->parent = fieldno.parent >= 0 ? value_as_address(value_field(common, fieldno.parent)) : 0;

  if (fieldno.atc_nesting_level >= 0 && fieldno.entry_calls >= 0) {
    LONGEST level = value_as_long(value_field(tcb, fieldno.atc_nesting_level));
    value *calls = ada_coerce_to_simple_array_ptr(value_field(tcb, fieldno.entry_calls));
    value *call = element_of(calls, level);
    int called_fieldno = ada_get_field_index(value_type(call), "called_task", 0);
    info->called_task = value_as_address(value_field(call, called_fieldno));
  }

  if (fieldno.call >= 0) {
    CORE_ADDR call_addr = value_as_address(value_field(common, fieldno.call));
    if (call_addr != 0) {
      value *call = value_at(atcb_call_type, call_addr);
      info->caller_task = value_as_address(value_field(call, fieldno.call_self));
    }
  }

  if (target_has_execution && info->state != 2) {
    value *ll = value_field(common, fieldno.ll);
    long lwp = fieldno.ll_lwp >= 0 ? static_cast<long>(value_as_address(value_field(ll, fieldno.ll_lwp))) : 0;
    long thread = static_cast<long>(value_as_long(value_field(ll, fieldno.ll_thread)));
    info->ptid = current_target.to_get_ada_task_ptid(lwp, thread);
  } else {
    info->ptid = null_ptid;
  }
}

// The address of the known-tasks array, or 0 when the program has none.
CORE_ADDR known_tasks_address(void) {
  if (!ada_tasks_check_symbol_table)
    return known_tasks_addr;
  const char *name = "system__tasking__debug__known_tasks";
  minimal_symbol *msym = lookup_minimal_symbol(name, nullptr, nullptr);
  if (msym != nullptr) {
    known_tasks_addr = SYMBOL_VALUE_ADDRESS(msym);
    ada_tasks_check_symbol_table = 0;
    return known_tasks_addr;
  }
  CORE_ADDR addr = 0;
  std::string copy = name;
  if (current_target.to_lookup_symbol(copy.data(), &addr) == 0) {
    known_tasks_addr = addr;
    ada_tasks_check_symbol_table = 0;
    return known_tasks_addr;
  }
  return 0;
}

void read_known_tasks_array(void) {
  CORE_ADDR addr = known_tasks_address();
  task_list.clear();
  if (addr == 0)
    return;
  kvtarch *arch = target_kvtarch;
  type *data_ptr_type = builtin_type(arch)->builtin_data_ptr;
  int ptr_len = TYPE_LENGTH(data_ptr_type);
  std::vector<kvt_byte> slots(static_cast<size_t>(MAX_NUMBER_OF_KNOWN_TASKS) * ptr_len);
  read_memory(addr, slots.data(), static_cast<ssize_t>(slots.size()));
  for (int i = 0; i < MAX_NUMBER_OF_KNOWN_TASKS; i++) {
    CORE_ADDR task_id = extract_typed_address(&slots[static_cast<size_t>(i) * ptr_len], data_ptr_type);
    if (task_id == 0)
      continue;
    ada_task_info info;
    read_atcb(task_id, &info);
    task_list.push_back(info);
  }
  stale_task_list_p = 0;
}

// The number of the task whose control block is at TASK_ID, or 0.
int get_task_number_from_id(CORE_ADDR task_id) {
  for (size_t i = 0; i < task_list.size(); i++)
    if (task_list[i].task_id == task_id)
      return static_cast<int>(i) + 1;
  return 0;
}

bool task_is_alive(const ada_task_info &task) { return task.state != 2; }

[[noreturn]] void unknown_task_error(int num) {
  error(_("Task ID %d not known.  Use the \"info tasks\" command to\n"
          "see the IDs of currently known tasks"),
        num);
}

void short_task_info(int taskno) {
  const ada_task_info &task = task_list[taskno - 1];
  printf_filtered("%s", ptid_equal(task.ptid, inferior_ptid) ? "*" : " ");
  printf_filtered("%3d", taskno);
  printf_filtered(" %9lx", static_cast<unsigned long>(task.task_id));
  printf_filtered(" %4d", get_task_number_from_id(task.parent));
  printf_filtered(" %3d", task.priority);
  if (task.caller_task != 0)
    printf_filtered(_(" Accepting RV with %-4d"), get_task_number_from_id(task.caller_task));
  else if (task.state == 5 && task.called_task != 0)
    printf_filtered(_(" Waiting on RV with %-3d"), get_task_number_from_id(task.called_task));
  else
    printf_filtered(" %-22s", state_text(task.state, false));
  if (task.name[0] != '\0')
    printf_filtered(" %s\n", task.name);
  else
    printf_filtered(_(" <no name>\n"));
}

void info_task(const char *taskno_str) {
  int taskno = static_cast<int>(parse_and_eval_long(taskno_str));
  if (taskno <= 0 || taskno > static_cast<int>(task_list.size()))
    unknown_task_error(taskno);
  const ada_task_info &task = task_list[taskno - 1];
  printf_filtered(_("Ada Task: %s\n"), paddress(kvtarch_addr_bit(target_kvtarch), task.task_id));
  if (task.name[0] != '\0')
    printf_filtered(_("Name: %s\n"), task.name);
  else
    printf_filtered(_("<no name>\n"));
  printf_filtered(_("Thread: %#lx\n"), static_cast<unsigned long>(ptid_get_tid(task.ptid)));
  printf_filtered(_("LWP: %#lx\n"), static_cast<unsigned long>(ptid_get_lwp(task.ptid)));
  int parent_no = task.parent != 0 ? get_task_number_from_id(task.parent) : 0;
  if (parent_no != 0) {
    const ada_task_info &parent = task_list[parent_no - 1];
    printf_filtered(_("Parent: %d"), parent_no);
    if (parent.name[0] != '\0')
      printf_filtered(" (%s)", parent.name);
    printf_filtered("\n");
  } else {
    printf_filtered(_("No parent\n"));
  }
  printf_filtered(_("Base Priority: %d\n"), task.priority);
  int target_taskno = 0;
  if (task.caller_task != 0) {
    target_taskno = get_task_number_from_id(task.caller_task);
    printf_filtered(_("State: Accepting rendezvous with %d"), target_taskno);
  } else if (task.state == 5 && task.called_task != 0) {
    target_taskno = get_task_number_from_id(task.called_task);
    printf_filtered(_("State: Waiting on task %d's entry"), target_taskno);
  } else {
    printf_filtered(_("State: %s"), state_text(task.state, true));
  }
  if (target_taskno != 0 && task_list[target_taskno - 1].name[0] != '\0')
    printf_filtered(" (%s)", task_list[target_taskno - 1].name);
  printf_filtered("\n");
}

void display_current_task_id(void) {
  int current_task = ada_get_task_number(inferior_ptid);
  if (current_task == 0)
    printf_filtered(_("[Current task is unknown]\n"));
  else
    printf_filtered(_("[Current task is %d]\n"), current_task);
}

void task_command_1(const char *taskno_str) {
  int taskno = static_cast<int>(parse_and_eval_long(taskno_str));
  if (taskno <= 0 || taskno > static_cast<int>(task_list.size()))
    unknown_task_error(taskno);
  ada_task_info task = task_list[taskno - 1];
  if (!task_is_alive(task))
    error(_("Cannot switch to task %d: Task is no longer running"), taskno);
  // The task's thread may not be on the thread list yet.
  target_find_new_threads();
  if (find_thread_ptid(task.ptid) == nullptr)
    error(_("Unable to compute thread ID for task %d.\n"
            "Cannot switch to this task."),
          taskno);
  switch_to_thread(task.ptid);
  ada_find_printable_frame(get_selected_frame(nullptr));
  printf_filtered(_("[Switching to task %d]\n"), taskno);
  frame_record *frame = get_selected_frame(nullptr);
  print_stack_frame(frame, frame_relative_level(frame), SRC_AND_LOC);
}

void ada_normal_stop_observer(bpstat *, int) { stale_task_list_p = 1; }

void ada_new_objfile_observer(objfile *) {
  atcb_type = nullptr;
  atcb_common_type = nullptr;
  atcb_ll_type = nullptr;
  atcb_call_type = nullptr;
  ada_tasks_check_symbol_table = 1;
}

} // namespace

const char *ada_task_state_short(int state) { return state_text(state, false); }
const char *ada_task_state_long(int state) { return state_text(state, true); }

const std::vector<ada_task_info> &ada_current_task_list(void) { return task_list; }

int ada_build_task_list(int warn_if_null) {
  if (!target_has_stack)
    error(_("Cannot inspect Ada tasks when program is not running"));
  if (stale_task_list_p)
    read_known_tasks_array();
  if (task_list.empty()) {
    if (warn_if_null)
      printf_filtered(_("Your application does not use any Ada tasks.\n"));
    return 0;
  }
  return 1;
}

int ada_get_task_number(ptid_t ptid) {
  for (size_t i = 0; i < task_list.size(); i++)
    if (ptid_equal(task_list[i].ptid, ptid))
      return static_cast<int>(i) + 1;
  return 0;
}

int valid_task_id(int task_num) {
  ada_build_task_list(0);
  return task_num > 0 && task_num <= static_cast<int>(task_list.size());
}

void iterate_over_live_ada_tasks(ada_task_list_iterator_ftype *iterator) {
  ada_build_task_list(0);
  // A copy: the iterator may read the list again.
  std::vector<ada_task_info> tasks = task_list;
  for (ada_task_info &task : tasks)
    if (task_is_alive(task))
      iterator(&task);
}

void info_tasks_command(char *arg, int) {
  if (!ada_build_task_list(1))
    return;
  if (arg != nullptr && *arg != '\0') {
    info_task(arg);
    return;
  }
  printf_filtered(_("  ID       TID P-ID Pri State                  Name\n"));
  for (size_t i = 0; i < task_list.size(); i++)
    short_task_info(static_cast<int>(i) + 1);
}

void task_command(char *taskno_str, int) {
  if (!ada_build_task_list(1))
    return;
  if (taskno_str == nullptr || *taskno_str == '\0') {
    display_current_task_id();
    return;
  }
  if (!target_has_execution)
    error(_("Task switching not supported when debugging from core files\n"
            "(use thread support instead)"));
  task_command_1(taskno_str);
}

void _initialize_tasks(void) {
  observer_attach_normal_stop(ada_normal_stop_observer);
  observer_attach_new_objfile(ada_new_objfile_observer);
  add_info("tasks", info_tasks_command, _("Provide information about all known Ada tasks"));
  add_com("task", class_run, task_command,
          _("Use this command to switch between Ada tasks.\n"
            "Without argument, this command simply prints the current task ID"));
}
