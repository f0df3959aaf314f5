// TCP and UDP lines: a socket connected to a stub listening on a host and
// port, with a retrying non-blocking connect.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/remote/ser-base.h"

int tcp_auto_retry = 1;
unsigned int tcp_retry_limit = 15;

// Five polls a second: the first five wait 200 ms, later ones a second
// and count as five.
constexpr int POLL_INTERVAL = 5;

static cmd_list_element *tcp_set_cmdlist;
static cmd_list_element *tcp_show_cmdlist;

// Waits one poll interval, for SCB's socket or (without a line) just the
// time.  The ready count, 0 when the wait ran out, -1 with errno set.
static int wait_for_connect(serial *scb, int *polls) {
  if (quit_flag) {
    errno = EINTR;
    return -1;
  }
  if (*polls > static_cast<long>(tcp_retry_limit) * POLL_INTERVAL) {
    errno = ETIMEDOUT;
    return -1;
  }
  timeval t;
  if (*polls < POLL_INTERVAL) {
    t.tv_sec = 0;
    t.tv_usec = 1000000 / POLL_INTERVAL;
  } else {
    t.tv_sec = 1;
    t.tv_usec = 0;
  }
  int n;
  if (scb != nullptr) {
    fd_set rset, wset, eset;
    FD_ZERO(&rset);
    FD_SET(scb->fd, &rset);
    wset = rset;
    eset = rset;
    n = select(scb->fd + 1, &rset, &wset, &eset, &t);
  } else
    n = select(0, nullptr, nullptr, nullptr, &t);
  if (n > 0 || *polls < POLL_INTERVAL)
    (*polls)++;
  else
    (*polls) += POLL_INTERVAL;
  return n;
}

static int net_open(serial *scb, const char *name) {
  bool use_udp = false;
  if (strncmp(name, "udp:", 4) == 0) {
    use_udp = true;
    name += 4;
  } else if (strncmp(name, "tcp:", 4) == 0)
    name += 4;
  const char *port_str = strchr(name, ':');
  if (port_str == nullptr)
    error(_("net_open: No colon in host name!"));
  char hostname[100];
  size_t tmp = std::min(static_cast<size_t>(port_str - name), sizeof hostname - 1);
  memcpy(hostname, name, tmp);
  hostname[tmp] = '\0';
  int port = atoi(port_str + 1);
  if (hostname[0] == '\0')
    strcpy(hostname, "localhost");

  hostent *hostent = gethostbyname(hostname);
  if (hostent == nullptr) {
    fprintf_unfiltered(kvt_stderr, "%s: unknown host\n", hostname);
    errno = ENOENT;
    return -1;
  }
  sockaddr_in sockaddr = {};
  sockaddr.sin_family = PF_INET;
  sockaddr.sin_port = htons(port);
  memcpy(&sockaddr.sin_addr.s_addr, hostent->h_addr, sizeof(struct in_addr));

  int polls = 0;
  for (;;) {
    scb->fd = socket(PF_INET, use_udp ? SOCK_DGRAM : SOCK_STREAM, use_udp ? IPPROTO_UDP : 0);
    if (scb->fd == -1)
      return -1;
    int flags = fcntl(scb->fd, F_GETFL);
    fcntl(scb->fd, F_SETFL, flags | O_NONBLOCK);
    int n = connect(scb->fd, reinterpret_cast<struct sockaddr *>(&sockaddr), sizeof sockaddr);
    if (n < 0) {
      int err = errno;
      if (tcp_auto_retry && err == ECONNREFUSED && wait_for_connect(nullptr, &polls) >= 0) {
        close(scb->fd);
        scb->fd = -1;
        continue;
      }
      if (err != EINPROGRESS) {
        close(scb->fd);
        scb->fd = -1;
        errno = err;
        return -1;
      }
      do
        n = wait_for_connect(scb, &polls);
      while (n == 0);
      if (n < 0) {
        int saved = errno;
        close(scb->fd);
        scb->fd = -1;
        errno = saved;
        return -1;
      }
    }
    int sock_err;
    socklen_t len = sizeof sock_err;
    int ret = getsockopt(scb->fd, SOL_SOCKET, SO_ERROR, &sock_err, &len);
    if (ret < 0 || sock_err != 0) {
      int err = ret < 0 ? errno : sock_err;
      if (tcp_auto_retry && err == ECONNREFUSED && wait_for_connect(nullptr, &polls) >= 0) {
        close(scb->fd);
        scb->fd = -1;
        continue;
      }
      close(scb->fd);
      scb->fd = -1;
      errno = err;
      return -1;
    }
    break;
  }
  fcntl(scb->fd, F_SETFL, fcntl(scb->fd, F_GETFL) & ~O_NONBLOCK);
  if (!use_udp) {
    int on = 1;
    setsockopt(scb->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  // A dying stub shows as end of file, not as the end of the debugger.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

static void net_close(serial *scb) {
  if (scb->fd == -1)
    return;
  close(scb->fd);
  scb->fd = -1;
}

static int net_read_prim(serial *scb, size_t count) {
  for (;;) {
    ssize_t n = recv(scb->fd, scb->buffer, count, 0);
    if (n < 0 && errno == EINTR)
      continue;
    return static_cast<int>(n);
  }
}

static int net_write_prim(serial *scb, const void *buf, size_t count) {
  return ser_base_write_prim_bounded(scb, buf, count);
}

// A Telnet interpret-as-command and break, for stubs behind a Telnet
// server.
static int ser_tcp_send_break(serial *scb) {
  static const char brk[] = {'\377', '\363'};
  return serial_write(scb, brk, 2) == 0;
}

static void set_tcp_cmd(char *, int) {
  help_list(tcp_set_cmdlist, "set tcp ", all_commands, kvt_stdout);
}

static void show_tcp_cmd(char *, int) {
  help_list(tcp_show_cmdlist, "show tcp ", all_commands, kvt_stdout);
}

void _initialize_ser_tcp(void) {
  static serial_ops ops = ser_base_ops("tcp");
  ops.open = net_open;
  ops.close = net_close;
  ops.send_break = ser_tcp_send_break;
  ops.read_prim = net_read_prim;
  ops.write_prim = net_write_prim;
  serial_add_interface(&ops);

  const char *tcp_doc = _("TCP protocol specific variables\nConfigure variables specific to "
                          "remote TCP connections");
  add_setshow_prefix_cmds("tcp", class_maintenance, set_tcp_cmd, tcp_doc, &tcp_set_cmdlist,
                          "set tcp ", show_tcp_cmd, tcp_doc, &tcp_show_cmdlist, "show tcp ");
  add_setshow_boolean_cmd("auto-retry", class_obscure, &tcp_auto_retry,
                          _("Set auto-retry on socket connect"),
                          _("Show auto-retry on socket connect"), nullptr, nullptr, nullptr,
                          &tcp_set_cmdlist, &tcp_show_cmdlist);
  add_setshow_uinteger_cmd("connect-timeout", class_obscure, &tcp_retry_limit,
                           _("Set timeout limit for socket connection"),
                           _("Show timeout limit for socket connection"), nullptr, nullptr,
                           nullptr, &tcp_set_cmdlist, &tcp_show_cmdlist);
}
