// The simulator interface shared by the runner and the debugger: open, load,
// prepare, resume, stop, read the stop reason, and move memory and
// registers.  One simulated processor exists per process.
#ifndef SIM_COMMON_SIM_IFACE_H
#define SIM_COMMON_SIM_IFACE_H

#include <cstdint>

struct host_callback;
struct oxl;
struct sim_state;
typedef sim_state *SIM_DESC;

enum SIM_OPEN_KIND { SIM_OPEN_STANDALONE = 0, SIM_OPEN_DEBUG = 1 };
enum SIM_RC { SIM_RC_FAIL = 0, SIM_RC_OK = 1 };
enum sim_stop { sim_running = 0, sim_polling = 1, sim_exited = 2, sim_stopped = 3, sim_signalled = 4 };

// Register numbers of sim_fetch_register and sim_store_register.
enum { SIM_REG_CPSR = 25, SIM_REG_MAVERICK0 = 26, SIM_REG_MAVERICK_DSPSC = 42, SIM_REG_IWMMXT0 = 43 };

void sim_set_callbacks(host_callback *callbacks);
SIM_DESC sim_open(SIM_OPEN_KIND kind, host_callback *callbacks, oxl *file, char *const *argv);
int sim_target_parse_command_line(int argc, char **argv);
void sim_target_display_usage(int to_stdout);
SIM_RC sim_load(SIM_DESC sd, const char *prog, oxl *file, int from_tty);
SIM_RC sim_create_inferior(SIM_DESC sd, oxl *file, char *const *argv, char *const *env);
void sim_resume(SIM_DESC sd, int step, int siggnal);
int sim_stop(SIM_DESC sd);
void sim_stop_reason(SIM_DESC sd, enum sim_stop *reason, int *sigrc);
// 1 when the last single step ended at the program's own breakpoint (BKPT,
// the breakpoint SWI or word) without getting past it, so that its trap
// is not taken for the step's.
int sim_stopped_at_program_breakpoint(SIM_DESC sd);
int sim_read(SIM_DESC sd, uint32_t address, unsigned char *buffer, int length);
int sim_write(SIM_DESC sd, uint32_t address, const unsigned char *buffer, int length);
int sim_fetch_register(SIM_DESC sd, int regno, unsigned char *buffer, int length);
int sim_store_register(SIM_DESC sd, int regno, unsigned char *buffer, int length);
void sim_close(SIM_DESC sd, int quitting);
void sim_info(SIM_DESC sd, int verbose);
void sim_do_command(SIM_DESC sd, const char *cmd);
int sim_trace(SIM_DESC sd);
void sim_set_verbose(int verbose);
void sim_size(int size);

// The embedding program may set this; the emulator calls it every 204802
// instructions so that a user interface stays alive.
extern int (*deprecated_ui_loop_hook)(int);

// The program loader: copies the loadable sections of a file into the
// target through the writer.  Returns the open file (its cached descriptor
// closed), or null after printing a message.
typedef int (*sim_write_fn)(SIM_DESC sd, uint32_t address, const unsigned char *buffer, int length);
oxl *sim_load_file(SIM_DESC sd, const char *myname, host_callback *callbacks, const char *prog, oxl *file,
                   int verbose, int lma_p, sim_write_fn writer);

#endif
