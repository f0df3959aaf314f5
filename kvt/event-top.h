// Console input through the event loop, the prompt stack and signals.
#ifndef KVT_EVENT_TOP_H
#define KVT_EVENT_TOP_H

#include "kvt/event-loop.h"

struct cmd_list_element;
struct sigaction;

void display_kvt_prompt(const char *new_prompt);
void async_init_signals(void);
// Installs HANDLER for SIG with no flags and nothing blocked (a blocking
// read sees EINTR), keeping the action it replaces in OLD when OLD is not
// null.
void install_signal_handler(int sig, void (*handler)(int), struct sigaction *old);
// The same for SIGHUP, unless hangups are ignored (nohup): those stay
// ignored.  OLD gets the action found; returns whether HANDLER went in.
bool install_hangup_handler(void (*handler)(int), struct sigaction *old);
// The end of the session after a hangup: the quit command without its
// question (live programs killed or detached); when that fails, the
// hangup's default action.
void async_disconnect(void);
void set_async_editing_command(char *args, int from_tty, cmd_list_element *c);
void set_async_annotation_level(char *args, int from_tty, cmd_list_element *c);
void set_async_prompt(char *args, int from_tty, cmd_list_element *c);
void change_annotation_level(void);
void push_prompt(const char *prefix, const char *prompt, const char *suffix);
void pop_prompt(void);
void cli_command_loop(void);
void command_handler(char *command);
void command_line_handler(char *rl);
void kvt_setup_readline(void);
void kvt_disable_readline(void);
void async_enable_stdin(void);
void async_disable_stdin(void);
void async_request_quit(kvt_client_data arg);
void handle_stop_sig(int sig);
void stdin_event_handler(int error, kvt_client_data client_data);

enum inferior_event_type {
  INF_QUIT_REQ,
  INF_REG_EVENT,
  INF_ERROR,
  INF_TRAP,
  INF_EXEC_COMPLETE,
  INF_EXEC_CONTINUE
};
void inferior_event_handler(enum inferior_event_type event_type, kvt_client_data client_data);

extern int async_command_editing_p;
extern int sync_execution;
extern void (*call_readline)(kvt_client_data);
extern void (*input_handler)(char *);
extern int input_fd;
extern void (*after_char_processing_hook)(void);

#define PROMPT_STACK_SIZE 10
struct prompt_entry {
  char *prefix;
  char *prompt;
  char *suffix;
};
struct prompts {
  prompt_entry prompt_stack[PROMPT_STACK_SIZE];
  int top;
};
extern prompts the_prompts;
#define PROMPT(X) the_prompts.prompt_stack[the_prompts.top + (X)].prompt
#define PREFIX(X) the_prompts.prompt_stack[the_prompts.top + (X)].prefix
#define SUFFIX(X) the_prompts.prompt_stack[the_prompts.top + (X)].suffix

#endif
