// The debugger's shell brought up for a fuzz target: a batch session whose
// standard streams collect in memory, and whose internal problems end the
// command instead of the process.
#ifndef FUZZ_KVT_BATCH_SHELL_H
#define FUZZ_KVT_BATCH_SHELL_H

#include <cstring>
#include <string>

#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/python/python.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

// Python stays out unless a test program asks for it before the shell
// comes up: fuzz inputs must not run as Python code.
inline bool batch_shell_python = false;

inline void start_batch_shell(void) {
  kvtpy_no_start = !batch_shell_python;
  batch_flag = 1;
  // The start-up records the working directory before any command runs;
  // "pwd" and "cd" rely on it.
  if (getcwd(kvt_dirbuf, sizeof(kvt_dirbuf)) == nullptr)
    strcpy(kvt_dirbuf, "/");
  current_directory = kvt_dirbuf;
  kvt_stdout = mem_fileopen();
  kvt_stderr = mem_fileopen();
  kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = kvt_stderr;
  line = static_cast<char *>(xmalloc(linesize));
  line[0] = '\0';
  instream = stdin;
  kvt_init(const_cast<char *>("kvt"));
  for (const char *setting :
       {"internal-error quit no", "internal-error corefile no", "internal-warning quit no",
        "internal-warning corefile no"}) {
    std::string s = setting;
    char *p = s.data();
    cmd_list_element *c = lookup_cmd(&p, maintenance_set_cmdlist, "", 0, 1);
    do_setshow_command(p, 0, c);
  }
}

#endif
