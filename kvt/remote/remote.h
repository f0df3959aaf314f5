// The remote protocol: packet framing and acknowledgements, the encodings
// of packet bodies, the connection-wide state, the optional packets with
// their settings and detected support, and the "qSupported" negotiation.
#ifndef KVT_REMOTE_REMOTE_H
#define KVT_REMOTE_REMOTE_H

#include <cstdint>

#include "kvt/cli/cli-decode.h"
#include "kvt/defs.h"
#include "kvt/format.h"

struct serial;
struct kvtarch;

// ---- Connection state ----

struct remote_state {
  char *buffer;
  long buffer_size;
  long announced_packet_size;
  int has_cached_wait_status;
  int ack_disabled;
  int extended_mode;
  int multi_process_supported;
  int awaiting_stop_reply;
  int non_stop_supported;
  int vcont_stop_supported;
  int conditional_tracepoints_supported;
  int fast_tracepoints_supported;
  int static_tracepoints_supported;
  int disconnected_tracing_supported;
  int interrupt_pending;
};

struct remote_state *get_remote_state(void);
struct remote_state *get_remote_state_raw(void);

// The line to the stub; null while there is no connection.
extern serial *remote_desc;

// One register of the "g" block.
struct packet_reg {
  long offset;
  long regnum;
  LONGEST pnum; // -1 when the register has no remote number
  int in_g_packet;
};

// The register block layout of one architecture.
struct remote_arch_state {
  long g_packet_size;
  packet_reg *register_map;
  long reported_register_packet_size;
  long default_packet_size;
};

struct remote_arch_state *get_remote_arch_state(void);
// Lays the register block out afresh (each connection starts from it).
void remote_reset_register_layout(void);

// ---- Optional packets ----

enum packet_support { PACKET_SUPPORT_UNKNOWN = 0, PACKET_ENABLE, PACKET_DISABLE };
enum packet_result { PACKET_ERROR, PACKET_OK, PACKET_UNKNOWN };

struct packet_config {
  const char *name;
  const char *title;
  enum auto_boolean detect;
  enum packet_support support;
};

enum {
#define REMOTE_PACKET(index, name, title, legacy) index,
#include "kvt/remote/remote-packets.def"
#undef REMOTE_PACKET
  PACKET_MAX
};

extern packet_config remote_protocol_packets[PACKET_MAX];

enum packet_result packet_check_result(const char *buf);
enum packet_result packet_ok(const char *buf, packet_config *config);
void update_packet_config(packet_config *config);
void update_all_packet_configs(void);

// What the current connection's stub announced; reset by every connection.
void remote_reset_features(void);
void negotiate_remote_features(void);
long get_remote_packet_size(void);
// The default packet size for a register block of G_PACKET_SIZE bytes.
long remote_default_packet_size(long g_packet_size);

struct memory_packet_config {
  const char *name;
  long size;
  int fixed_p;
};
extern memory_packet_config memory_read_packet_config;
extern memory_packet_config memory_write_packet_config;
long get_memory_packet_size(memory_packet_config *config);
long get_memory_write_packet_size(void);
long get_memory_read_packet_size(void);

int remote_multi_process_p(remote_state *rs);
int remote_supports_multi_process(void);
int remote_supports_non_stop(void);
int remote_can_execute_reverse(void);

// ---- Framing ----

constexpr long MAX_REMOTE_PACKET_SIZE = 16384;
constexpr long MIN_MEMORY_PACKET_SIZE = 20;
// A frame that grows past this without its "#" is taken as broken, so a
// peer cannot make the debugger allocate without bound.
constexpr long MAX_FRAME_BODY = 1L << 20;

// A line found lost stays until the start of the next command, which
// ends the connection (remote_pop_lost_connection); meanwhile every
// exchange fails.
int remote_line_lost_p(void);
void remote_pop_lost_connection(void);
void remote_forget_lost_line(void);

int putpkt(const char *buf);
int putpkt_binary(const char *buf, int cnt);
void getpkt(char **buf, long *sizeof_buf, int forever);
int getpkt_sane(char **buf, long *sizeof_buf, int forever);
int getpkt_or_notif_sane(char **buf, long *sizeof_buf, int forever);
long read_frame(char **buf_p, long *sizeof_buf);

int remote_escape_output(const unsigned char *buffer, int len, unsigned char *out_buf,
                         int *out_len, int out_maxlen);
int remote_unescape_input(const unsigned char *buffer, int len, unsigned char *out_buf,
                          int out_maxlen);
void remote_console_output(const char *msg);
void remote_get_noisy_reply(char **buf_p, long *sizeof_buf);
// Sends *BUF and reads the reply into it; an error reply is an error.
void remote_send(char **buf, long *sizeof_buf);
enum packet_result remote_send_printf(const char *format, ...) KVT_PRINTF(1, 2);
void restore_remote_timeout(void *p);
char *escape_buffer(const char *buf, int n);

// Where notifications ("%" frames) go; the stop-reply queue fills it.
extern void (*remote_notification_handler)(char *buf);
void handle_notification(char *buf);

// Hexadecimal helpers; output is lower case.
int tohex(int nib);
int fromhex(int a);
int stubhex(int ch);
int bin2hex(const unsigned char *bin, char *hex, int count);
int hex2bin(const char *hex, unsigned char *bin, int count);
int hexnumlen(ULONGEST num);
int hexnumnstr(char *buf, ULONGEST num, int width);
int hexnumstr(char *buf, ULONGEST num);
const char *unpack_varlen_hex(const char *buff, ULONGEST *result);
char *pack_hex_byte(char *pkt, int byte);
int stub_unpack_int(const char *buff, int fieldlength);
const char *unpack_byte(const char *buf, int *value);
const char *unpack_int(const char *buf, int *value);
const char *unpack_string(const char *src, char *dest, int length);

// Settings the framing reads (registered by the shell).
extern int remote_debug;
extern int watchdog;

// ---- Files on the stub's host ("vFile") ----

struct oxl;
// Whether FILENAME names a file on the stub's host ("remote:PATH").
int remote_filename_p(const char *filename);
// Opens "remote:PATH" as an object file read through the stub; null with
// the library's error set when it cannot be opened.
oxl *remote_oxl_open(const char *remote_file, const char *target);
void remote_file_get(const char *remote_file, const char *local_file, int from_tty);
void remote_file_put(const char *local_file, const char *remote_file, int from_tty);
void remote_file_delete(const char *remote_file, int from_tty);
// The requests; each returns -1 with the File-I/O error in *REMOTE_ERRNO.
int remote_hostio_open(const char *filename, int flags, int mode, int *remote_errno);
int remote_hostio_pread(int fd, unsigned char *read_buf, int len, ULONGEST offset, int *remote_errno);
int remote_hostio_pwrite(int fd, const unsigned char *write_buf, int len, ULONGEST offset,
                         int *remote_errno);
int remote_hostio_close(int fd, int *remote_errno);
int remote_hostio_unlink(const char *filename, int *remote_errno);
// The host's error number for a File-I/O one, or -1.
int remote_fileio_errno_to_host(int errnum);
[[noreturn]] void remote_hostio_error(int errnum);
void remote_hostio_initialize(void);

#endif
