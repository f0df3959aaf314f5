// What the pieces of the remote targets share: the two target records, the
// thread ids on the wire and the stub's selected threads, the stop-reply
// queue, the register block, memory and the connection's interrupt state.
// Framing, packet configurations and the connection state are remote.h's.
#ifndef KVT_REMOTE_REMOTE_INTERNAL_H
#define KVT_REMOTE_REMOTE_INTERNAL_H

#include <csignal>

#include "kvt/remote/remote.h"
#include "kvt/target/target.h"

struct regcache;
struct thread_info;
struct objfile;

extern target_ops remote_ops;
extern target_ops extended_remote_ops;

// ---- Threads and processes ----

// The program on a stub that names no threads, "nothing selected yet" and
// "any thread": all in the made-up process 42000.
extern ptid_t magic_null_ptid;
extern ptid_t not_sent_ptid;
extern ptid_t any_thread_ptid;
// The threads the stub was last told to use ("Hg", "Hc").
extern ptid_t general_thread;
extern ptid_t continue_thread;
extern int use_threadinfo_query;
extern int use_threadextra_query;

void remote_threads_initialize(void);
ptid_t read_ptid(const char *buf, const char **obuf);
char *write_ptid(char *buf, const char *endbuf, ptid_t ptid);
void set_general_thread(ptid_t ptid);
void set_continue_thread(ptid_t ptid);
void record_currthread(ptid_t currthread);
ptid_t remote_current_thread(ptid_t oldpid);
void remote_add_inferior(int pid, int attached);
void remote_add_thread(ptid_t ptid, int running);
void remote_notice_new_inferior(ptid_t currthread, int running);
void remote_set_thread_core(ptid_t ptid, int core);
// A stop the stub reported names PTID; threads of RESUMED run again.  A
// thread whose stop was reported, and which has not run since, is alive
// whatever the stub says of it later.
void remote_note_reported_stop(ptid_t ptid);
void remote_forget_reported_stops(ptid_t resumed);
bool remote_reported_stop_p(ptid_t ptid);
void remote_threads_info(target_ops *ops);
char *remote_threads_extra_info(thread_info *tp);
int remote_thread_alive(target_ops *ops, ptid_t ptid);
char *remote_pid_to_str(target_ops *ops, ptid_t ptid);
int remote_core_of_thread(target_ops *ops, ptid_t ptid);
ptid_t remote_get_ada_task_ptid(long lwp, long thread);

// ---- Resumption ----

extern enum target_signal last_sent_signal;
extern int last_sent_step;
extern char *last_pass_packet;
void remote_resume(target_ops *ops, ptid_t ptid, int step, enum target_signal siggnal);
void remote_vcont_probe(remote_state *rs);
char *append_resumption(char *p, char *endp, ptid_t ptid, int step, enum target_signal siggnal);
void remote_pass_signals(void);
void remote_notice_signals(ptid_t ptid);

// ---- Stop replies ----

struct cached_reg_t {
  int num;
  unsigned char data[64];
};

struct stop_reply {
  stop_reply *next;
  ptid_t ptid;
  target_waitstatus ws;
  cached_reg_t *regs;
  int nregs;
  int regs_capacity;
  int stopped_by_watchpoint_p;
  CORE_ADDR watch_data_address;
  int solibs_changed;
  int replay_event;
  int core;
};

extern int remote_stopped_by_watchpoint_p;
extern CORE_ADDR remote_watch_data_address;

stop_reply *stop_reply_xmalloc(void);
void stop_reply_xfree(stop_reply *r);
void remote_parse_stop_reply(const char *buf, stop_reply *event);
ptid_t process_stop_reply(stop_reply *stop_reply, target_waitstatus *status);
ptid_t remote_wait(target_ops *ops, ptid_t ptid, target_waitstatus *status, int options);
void remote_get_pending_stop_replies(void);
void push_stop_reply(stop_reply *r);
stop_reply *queued_stop_reply(ptid_t ptid);
int peek_stop_reply(ptid_t ptid);
void discard_pending_stop_replies(int pid);
int stop_reply_queue_empty(void);
// The pending notification; owned by the queue module.
extern stop_reply *pending_stop_reply;

// ---- Registers ----

void remote_fetch_registers(target_ops *ops, regcache *regcache, int regnum);
void remote_store_registers(target_ops *ops, regcache *regcache, int regnum);
void remote_prepare_to_store(regcache *regcache);
packet_reg *packet_reg_from_regnum(remote_arch_state *rsa, long regnum);
packet_reg *packet_reg_from_pnum(remote_arch_state *rsa, LONGEST pnum);
int send_g_packet(void);
void process_g_packet(regcache *regcache);
const target_desc *remote_read_description(target_ops *ops);
// A register the stub cannot give: shown as unavailable, never as zero.
void remote_supply_unavailable(regcache *regcache, int regnum);

// ---- Memory and transfer objects ----

CORE_ADDR remote_address_masked(CORE_ADDR addr);
int remote_read_bytes(CORE_ADDR memaddr, kvt_byte *myaddr, int len);
int remote_write_bytes(CORE_ADDR memaddr, const kvt_byte *myaddr, int len);
int remote_write_bytes_aux(const char *header, CORE_ADDR memaddr, const kvt_byte *myaddr,
                           int len, char packet_format, int use_length);
LONGEST remote_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                            LONGEST len);
int remote_xfer_memory(CORE_ADDR mem_addr, kvt_byte *buffer, int mem_len, int should_write,
                       mem_attrib *attrib, target_ops *target);
int remote_search_memory(target_ops *ops, CORE_ADDR start_addr, ULONGEST search_space_len,
                         const kvt_byte *pattern, ULONGEST pattern_len, CORE_ADDR *found_addrp);
int remote_verify_memory(target_ops *ops, const kvt_byte *data, CORE_ADDR lma, ULONGEST size);
void remote_flash_erase(target_ops *ops, ULONGEST address, LONGEST length);
void remote_flash_done(target_ops *ops);
CORE_ADDR remote_get_thread_local_address(target_ops *ops, ptid_t ptid, CORE_ADDR lm,
                                          CORE_ADDR offset);
int remote_get_tib_address(ptid_t ptid, CORE_ADDR *addr);
mem_region_vector *remote_memory_map(target_ops *ops);
// Forgets the end-of-object cache of the qXfer reader.
void remote_forget_finished_object(void);
unsigned long crc32(const unsigned char *buf, int len, unsigned int crc);

// ---- Breakpoints and watchpoints ----

extern int remote_hw_watchpoint_limit;
extern int remote_hw_breakpoint_limit;
extern int remote_address_size;
void remote_breakpoints_initialize(target_ops *ops);

// ---- Interrupts, terminal and asynchronous mode ----

extern const char *interrupt_sequence_mode;
extern int interrupt_on_connect;
extern int wait_forever_enabled_p;
extern async_event_handler *remote_async_inferior_event_token;
extern async_event_handler *remote_async_get_pending_events_token;
void send_interrupt_sequence(void);
void remote_stop(ptid_t ptid);
void remote_terminal_inferior(void);
void remote_terminal_ours(void);
int remote_can_async_p(void);
int remote_is_async_p(void);
void remote_async(void (*callback)(enum inferior_event_type, void *), void *context);
int remote_async_mask(int new_mask);
void remote_interrupts_initialize(void);
// Installs the synchronous wait's SIGINT handler; the result restores.
void remote_wait_interrupts_begin(void);
void remote_wait_interrupts_end(void);
// Serves interrupts the handlers marked; called by the line reader while
// the program runs.  Nonzero when it did something.
int remote_service_interrupts(void);
extern volatile sig_atomic_t remote_sigint_count;
extern int remote_wait_interrupts_active;

// ---- Connection ----

extern char *remote_exec_file;
void get_offsets(void);
void remote_check_symbols(objfile *objfile);
void remote_set_permissions(void);
void remote_mourn_1(target_ops *target);
void remote_target_initialize(void);
void remote_commands_initialize(cmd_list_element **remote_set_list,
                                cmd_list_element **remote_show_list);
// ---- File-I/O ----

// Serves the "F" request BUF that came while waiting for a stop; nonzero
// CTRLC_PENDING_P when an interrupt went to the stub unanswered.
void remote_fileio_request(char *buf, int ctrlc_pending_p);
// Closes and forgets the program's host files.
void remote_fileio_reset(void);
void initialize_remote_fileio(cmd_list_element **remote_set_cmdlist,
                              cmd_list_element **remote_show_cmdlist);

// Whether the remote layer holds a connection.
int remote_connected_p(void);

#endif
