// Spec-language interpreter: expands spec texts into command lines and
// runs them.
#ifndef XQR_SPEC_H
#define XQR_SPEC_H

struct compiler_entry;

// Driver state the interpreter reads and writes (set by the compilation
// loop for each input).
extern const char **outfiles;     // one slot per input, then the hook's
extern int input_file_number;
extern bool combine_inputs;
extern int at_file_supplied;      // the command line used a response file
extern compiler_entry *input_file_compiler;

// 0 on success, negative when a command failed or expansion stopped.
int do_spec(const char *spec);
int do_spec_2(const char *spec);
int do_spec_1(const char *spec, int inswitch, const char *soft_matched_part);
void do_self_spec(const char *spec);
void give_switch(int switchnum, int omit_first_word);
int check_live_switch(int switchnum, int prefix_length);
const char *validate_switches(const char *start);
void validate_all_switches();
void end_going_arg();

// Frees the texts earlier expansions kept for the rest of the run, for a
// caller that expands many unrelated command lines in one process; no word
// or name an earlier expansion made may be used after it.
void forget_expansions();

#endif
