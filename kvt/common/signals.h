// The debugger's own signal numbering, independent of host and target: the
// numbers carried by stop reports, resume requests, the signal tables of run
// control, the remote protocol and the simulator.
#ifndef KVT_COMMON_SIGNALS_H
#define KVT_COMMON_SIGNALS_H

struct kvtarch;

enum target_signal {
#define SET(symbol, value, name, description) symbol = value,
#include "kvt/common/signals.def"
#undef SET
};

// Name ("SIGINT") of a signal; "?" for a value without one.
const char *target_signal_to_name(enum target_signal sig);
// Description ("Interrupt"); "Unknown signal" out of range.
const char *target_signal_to_string(enum target_signal sig);
// The signal of a name, exactly as written; TARGET_SIGNAL_UNKNOWN if none.
enum target_signal target_signal_from_name(const char *name);
// A number typed in a command: only 1 to 15, else an error.
enum target_signal target_signal_from_command(int num);

// Host signal numbers of <signal.h>, matched by name.
enum target_signal target_signal_from_host(int hostsig);
int target_signal_to_host_p(enum target_signal sig);
int target_signal_to_host(enum target_signal sig);
// The architecture's defaults, in its plain-integer signal type.
int default_target_signal_from_host(kvtarch *arch, int hostsig);
int default_target_signal_to_host(kvtarch *arch, int sig);

// A signal value as seen from outside (a stub's T99, the tables' sentinel):
// anything that is not a real row becomes TARGET_SIGNAL_UNKNOWN.
inline enum target_signal target_signal_clamp(int sig) {
  return sig >= 0 && sig < TARGET_SIGNAL_LAST ? static_cast<enum target_signal>(sig)
                                              : TARGET_SIGNAL_UNKNOWN;
}

#endif
