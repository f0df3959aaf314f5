// Program spaces and address spaces.
#define KVT_MODULE "kvt/progspace"

#include "kvt/target/progspace.h"

#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/inferior.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/load/solib.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

program_space *program_spaces;
program_space *current_program_space;
static int last_program_space_num;
static int highest_address_space_num;

struct program_space_key {
  unsigned index;
  program_space_data_cleanup cleanup;
};
static std::vector<program_space_key *> program_space_data_registry;

address_space *new_address_space(void) {
  address_space *aspace = new address_space;
  aspace->num = ++highest_address_space_num;
  return aspace;
}

address_space *maybe_new_address_space(void) {
  if (kvtarch_has_shared_address_space(target_kvtarch) && program_spaces != nullptr)
    return program_spaces->aspace;
  return new_address_space();
}

int address_space_num(address_space *aspace) { return aspace->num; }

void free_address_space(address_space *aspace) { delete aspace; }

static void program_space_alloc_data(program_space *pspace) {
  target_assert(pspace->data == NULL);
  pspace->num_data = static_cast<unsigned>(program_space_data_registry.size());
  pspace->data = pspace->num_data != 0 ? new void *[pspace->num_data]() : nullptr;
}

static void program_space_free_data(program_space *pspace) {
  if (pspace->num_data != 0)
    target_assert(pspace->data != NULL);
  for (unsigned i = 0; i < pspace->num_data; i++)
    if (pspace->data[i] != nullptr && program_space_data_registry[i]->cleanup != nullptr)
      program_space_data_registry[i]->cleanup(pspace, pspace->data[i]);
  delete[] pspace->data;
  pspace->data = nullptr;
  pspace->num_data = 0;
}

program_space *add_program_space(address_space *aspace) {
  program_space *pspace = new program_space{};
  pspace->num = ++last_program_space_num;
  pspace->aspace = aspace;
  program_space_alloc_data(pspace);
  pspace->next = program_spaces;
  program_spaces = pspace;
  return pspace;
}

static void restore_program_space(void *arg) {
  set_current_program_space(static_cast<program_space *>(arg));
}

cleanup *save_current_program_space(void) {
  return make_cleanup(restore_program_space, current_program_space);
}

void set_current_program_space(program_space *pspace) {
  if (current_program_space == pspace)
    return;
  target_assert(pspace != NULL);
  current_program_space = pspace;
  reinit_frame_cache();
}

static void release_program_space(program_space *pspace) {
  program_space *saved = current_program_space;
  target_assert(pspace != current_program_space);
  set_current_program_space(pspace);
  breakpoint_program_space_exit(pspace);
  no_shared_libraries(nullptr, 0);
  exec_close();
  free_all_objfiles();
  if (!kvtarch_has_shared_address_space(target_kvtarch))
    free_address_space(pspace->aspace);
  resize_section_table(&pspace->target_sections, -resize_section_table(&pspace->target_sections, 0));
  program_space_free_data(pspace);
  set_current_program_space(saved);
  delete pspace;
}

void remove_program_space(program_space *pspace) {
  for (program_space **p = &program_spaces; *p != nullptr; p = &(*p)->next)
    if (*p == pspace) {
      *p = pspace->next;
      release_program_space(pspace);
      return;
    }
}

void prune_program_spaces(void) {
  program_space **pss = &program_spaces;
  while (*pss != nullptr) {
    program_space *ss = *pss;
    if (ss == current_program_space || find_inferior_for_program_space(ss) != nullptr) {
      pss = &ss->next;
      continue;
    }
    *pss = ss->next;
    release_program_space(ss);
  }
}

cleanup *save_current_space_and_thread(void) {
  cleanup *old_chain = save_current_program_space();
  save_current_inferior();
  make_cleanup_restore_current_thread();
  return old_chain;
}

void switch_to_program_space_and_thread(program_space *pspace) {
  inferior *inf = find_inferior_for_program_space(pspace);
  if (inf != nullptr && inf->pid != 0) {
    thread_info *tp = any_live_thread_of_process(inf->pid);
    if (tp != nullptr) {
      switch_to_thread(tp->ptid);
      return;
    }
  }
  switch_to_thread(null_ptid);
  set_current_program_space(pspace);
}

program_space *clone_program_space(program_space *dest, program_space *src) {
  cleanup *old_chain = save_current_program_space();
  set_current_program_space(dest);
  if (src->eoxl != nullptr) {
    char *name = xstrdup(src->eoxl->filename);
    make_cleanup(xfree, name);
    exec_file_attach(name, 0);
  }
  const char *symname = program_space_symfile_name(src);
  if (symname != nullptr) {
    char *name = xstrdup(symname);
    make_cleanup(xfree, name);
    symbol_file_add_main(name, 0);
  }
  do_cleanups(old_chain);
  return dest;
}

void update_address_spaces(void) {
  int shared_aspace = kvtarch_has_shared_address_space(target_kvtarch);
  highest_address_space_num = 0;
  program_space *pspace;
  if (shared_aspace) {
    address_space *aspace = new_address_space();
    free_address_space(current_program_space->aspace);
    ALL_PSPACES(pspace)
    pspace->aspace = aspace;
  } else
    ALL_PSPACES(pspace) {
      free_address_space(pspace->aspace);
      pspace->aspace = new_address_space();
    }
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (kvtarch_has_global_solist(target_kvtarch))
      inf->aspace = maybe_new_address_space();
    else
      inf->aspace = inf->pspace->aspace;
}

int number_of_program_spaces(void) {
  int n = 0;
  for (program_space *pspace = program_spaces; pspace != nullptr; pspace = pspace->next)
    n++;
  return n;
}

const program_space_key *register_program_space_data_with_cleanup(program_space_data_cleanup c) {
  program_space_key *key = new program_space_key{static_cast<unsigned>(program_space_data_registry.size()), c};
  program_space_data_registry.push_back(key);
  return key;
}

const program_space_key *register_program_space_data(void) {
  return register_program_space_data_with_cleanup(nullptr);
}

void *program_space_data(program_space *pspace, const program_space_key *data) {
  target_assert(data->index < pspace->num_data);
  return pspace->data[data->index];
}

void set_program_space_data(program_space *pspace, const program_space_key *data, void *value) {
  target_assert(data->index < pspace->num_data);
  pspace->data[data->index] = value;
}

static void print_program_space(ui_out *uiout, int requested) {
  int count = 0;
  program_space *pspace;
  ALL_PSPACES(pspace) {
    if (requested != -1 && pspace->num != requested)
      continue;
    ++count;
  }
  if (count == 0) {
    ui_out_message(uiout, 0, _("No program spaces.\n"));
    return;
  }
  cleanup *old_chain = make_cleanup_ui_out_table_begin_end(uiout, 3, count, "pspaces");
  ui_out_table_header(uiout, 1, ui_left, "current", "");
  ui_out_table_header(uiout, 4, ui_left, "id", "Id");
  ui_out_table_header(uiout, 17, ui_left, "exec", "Executable");
  ui_out_table_body(uiout);

  ALL_PSPACES(pspace) {
    if (requested != -1 && requested != pspace->num)
      continue;
    cleanup *chain2 = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    if (pspace == current_program_space)
      ui_out_field_string(uiout, "current", "*");
    else
      ui_out_field_skip(uiout, "current");
    ui_out_field_int(uiout, "id", pspace->num);
    if (pspace->eoxl != nullptr)
      ui_out_field_string(uiout, "exec", pspace->eoxl->filename);
    else
      ui_out_field_skip(uiout, "exec");
    int printed_header = 0;
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      if (inf->pspace == pspace) {
        if (!printed_header) {
          printed_header = 1;
          printf_filtered("\n\tBound inferiors: ID %d (%s)", inf->num,
                          target_pid_to_str(pid_to_ptid(inf->pid)));
        } else
          printf_filtered(", ID %d (%s)", inf->num, target_pid_to_str(pid_to_ptid(inf->pid)));
      }
    ui_out_text(uiout, "\n");
    do_cleanups(chain2);
  }
  do_cleanups(old_chain);
}

static int valid_program_space_id(int num) {
  program_space *pspace;
  ALL_PSPACES(pspace)
  if (pspace->num == num)
    return 1;
  return 0;
}

static void maintenance_info_program_spaces_command(char *args, int) {
  int requested = -1;
  if (args != nullptr && *args != '\0') {
    requested = static_cast<int>(parse_and_eval_long(args));
    if (!valid_program_space_id(requested))
      error(_("program space ID %d not known."), requested);
  }
  prune_program_spaces();
  // Pruning may release the program space asked for.
  if (requested != -1 && !valid_program_space_id(requested))
    error(_("program space ID %d not known."), requested);
  print_program_space(uiout, requested);
}

void initialize_progspace(void) {
  add_cmd("program-spaces", class_maintenance, maintenance_info_program_spaces_command,
          _("Info about currently known program spaces."), &maintenanceinfolist);
  current_program_space = add_program_space(new_address_space());
}
