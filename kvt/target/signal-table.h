// The signal dispositions of run control: for every signal of the
// debugger's numbering, whether to stop, print and pass it to the program.
#ifndef KVT_TARGET_SIGNAL_TABLE_H
#define KVT_TARGET_SIGNAL_TABLE_H

int signal_stop_state(int signo);
int signal_print_state(int signo);
int signal_pass_state(int signo);
int signal_stop_update(int signo, int state);
int signal_print_update(int signo, int state);
int signal_pass_update(int signo, int state);

#endif
