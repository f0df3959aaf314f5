// The debugger's entry.
#ifndef KVT_MAIN_H
#define KVT_MAIN_H

struct main_arguments {
  int argc;
  char **argv;
  int use_windows;
  const char *interpreter_p;
};

int kvt_main(main_arguments *args);

extern char *kvt_sysroot;
extern char *debug_file_directory;
extern char *python_libdir;
extern int quiet;
extern int use_windows;

const char *kvt_bug_report_address(void);
// The version string the banner shows.
const char *kvt_version(void);
// Set by --epoch: "inspect" prints in the Epoch interface's way.
extern int epoch_interface;

#endif
