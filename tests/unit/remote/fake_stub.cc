// A scripted remote stub on standard input and output, for the tests of
// the remote targets: `fake_stub SCRIPT LOG`.
//
// Each line of SCRIPT is a rule "[once ]PATTERN<TAB>REPLY".  PATTERN is
// matched against the body of each packet received: exactly, or as a prefix
// when it ends in "*"; "^C" matches the interrupt byte.  The first rule
// that matches answers (a "once" rule is then dropped); without one the
// reply is empty.  REPLY is sent as one packet; "<none>" sends nothing;
// "<close>" ends the stub, so the line is lost; a REPLY that begins with
// "<sigint>" first sends SIGINT to the process whose number is in the
// environment variable FAKE_STUB_INTERRUPT_PID (the debugger of a test
// that interrupts it while it waits for this reply);
// " || " separates several packets sent in a row; a packet written "%..."
// goes as a notification.  Escapes in PATTERN and REPLY: \t, \n, \\, \xNN.  Every
// packet received is written to LOG on a line of its own, with bytes
// outside the printable range as \xNN.  The stub ends at the end of its
// input or after a "k" packet.
//
// `fake_stub SCRIPT LOG HOSTDIR [MAXWRITE]` also serves the "vFile"
// packets no rule answers from the files of HOSTDIR (names relative to it;
// absolute names and ".." are refused), writing at most MAXWRITE bytes a
// "vFile:pwrite" when given.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct rule {
  bool once;
  std::string pattern;
  std::string reply;
};

std::vector<rule> rules;
FILE *log_file;
std::string host_dir;
long max_write = -1;

std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 't')
      out += '\t';
    else if (c == 'n')
      out += '\n';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

void send_raw(const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(1, s.data() + done, s.size() - done);
    if (n <= 0)
      _exit(0);
    done += n;
  }
}

void send_packet(const std::string &body) {
  char start = '$';
  std::string b = body;
  if (!b.empty() && b[0] == '%') {
    start = '%';
    b = b.substr(1);
  }
  unsigned char sum = 0;
  for (unsigned char c : b)
    sum += c;
  char tail[4];
  snprintf(tail, sizeof tail, "#%02x", sum);
  send_raw(start + b + tail);
}

// ---- Host files ----

std::string hex_decode(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string binary_unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++)
    out += s[i] == '}' && i + 1 < s.size() ? static_cast<char>(s[++i] ^ 0x20) : s[i];
  return out;
}

std::string binary_escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      out += '}';
      out += static_cast<char>(c ^ 0x20);
    } else
      out += c;
  }
  return out;
}

std::string fileio_error(int host_errno) {
  int e;
  switch (host_errno) {
  case ENOENT: e = 2; break;
  case EBADF: e = 9; break;
  case EACCES: e = 13; break;
  case EEXIST: e = 17; break;
  case EISDIR: e = 21; break;
  case EINVAL: e = 22; break;
  default: e = 9999; break;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "F-1,%x", e);
  return buf;
}

std::vector<std::string> split(const std::string &s, char sep, size_t max_fields) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (out.size() + 1 < max_fields) {
    size_t next = s.find(sep, pos);
    if (next == std::string::npos)
      break;
    out.push_back(s.substr(pos, next - pos));
    pos = next + 1;
  }
  out.push_back(s.substr(pos));
  return out;
}

std::string host_path(const std::string &name, bool *ok) {
  *ok = !name.empty() && name[0] != '/' && name.find("..") == std::string::npos;
  return host_dir + "/" + name;
}

std::string serve_hostio(const std::string &body) {
  char buf[64];
  if (body.rfind("vFile:open:", 0) == 0) {
    std::vector<std::string> f = split(body.substr(11), ',', 3);
    if (f.size() != 3)
      return "E01";
    bool ok;
    std::string path = host_path(hex_decode(f[0]), &ok);
    if (!ok)
      return fileio_error(EACCES);
    long flags = strtol(f[1].c_str(), nullptr, 16);
    int oflags = (flags & 3) == 1 ? O_WRONLY : (flags & 3) == 2 ? O_RDWR : O_RDONLY;
    if (flags & 0x200)
      oflags |= O_CREAT;
    if (flags & 0x400)
      oflags |= O_TRUNC;
    int fd = open(path.c_str(), oflags, static_cast<mode_t>(strtol(f[2].c_str(), nullptr, 16) & 0777));
    if (fd < 0)
      return fileio_error(errno);
    snprintf(buf, sizeof buf, "F%x", fd);
    return buf;
  }
  if (body.rfind("vFile:pread:", 0) == 0) {
    std::vector<std::string> f = split(body.substr(12), ',', 3);
    if (f.size() != 3)
      return "E01";
    size_t len = std::min<size_t>(strtoul(f[1].c_str(), nullptr, 16), 1 << 16);
    std::string data(len, '\0');
    ssize_t n = pread(static_cast<int>(strtol(f[0].c_str(), nullptr, 16)), &data[0], len,
                      static_cast<off_t>(strtoll(f[2].c_str(), nullptr, 16)));
    if (n < 0)
      return fileio_error(errno);
    data.resize(n);
    snprintf(buf, sizeof buf, "F%zx;", static_cast<size_t>(n));
    return buf + binary_escape(data);
  }
  if (body.rfind("vFile:pwrite:", 0) == 0) {
    std::vector<std::string> f = split(body.substr(13), ',', 3);
    if (f.size() != 3)
      return "E01";
    std::string data = binary_unescape(f[2]);
    size_t len = data.size();
    if (max_write >= 0 && len > static_cast<size_t>(max_write))
      len = max_write;
    ssize_t n = pwrite(static_cast<int>(strtol(f[0].c_str(), nullptr, 16)), data.data(), len,
                       static_cast<off_t>(strtoll(f[1].c_str(), nullptr, 16)));
    if (n < 0)
      return fileio_error(errno);
    snprintf(buf, sizeof buf, "F%zx", static_cast<size_t>(n));
    return buf;
  }
  if (body.rfind("vFile:close:", 0) == 0) {
    if (close(static_cast<int>(strtol(body.c_str() + 12, nullptr, 16))) != 0)
      return fileio_error(errno);
    return "F0";
  }
  if (body.rfind("vFile:unlink:", 0) == 0) {
    bool ok;
    std::string path = host_path(hex_decode(body.substr(13)), &ok);
    if (!ok)
      return fileio_error(EACCES);
    if (unlink(path.c_str()) != 0)
      return fileio_error(errno);
    return "F0";
  }
  return "";
}

void answer(const std::string &body) {
  for (size_t i = 0; i < rules.size(); i++) {
    const rule &r = rules[i];
    bool match;
    if (r.pattern == "^C")
      match = body == "\x03";
    else if (!r.pattern.empty() && r.pattern.back() == '*')
      match = body.compare(0, r.pattern.size() - 1, r.pattern, 0, r.pattern.size() - 1) == 0;
    else
      match = body == r.pattern;
    if (!match)
      continue;
    std::string reply = r.reply;
    if (r.once)
      rules.erase(rules.begin() + i);
    if (reply == "<none>")
      return;
    if (reply == "<close>")
      _exit(0);
    if (reply.rfind("<sigint>", 0) == 0) {
      reply = reply.substr(8);
      if (const char *pid = getenv("FAKE_STUB_INTERRUPT_PID"))
        kill(static_cast<pid_t>(atol(pid)), SIGINT);
    }
    size_t pos = 0;
    for (;;) {
      size_t sep = reply.find(" || ", pos);
      send_packet(unescape(reply.substr(pos, sep == std::string::npos ? sep : sep - pos)));
      if (sep == std::string::npos)
        break;
      pos = sep + 4;
    }
    return;
  }
  if (!host_dir.empty() && body.rfind("vFile:", 0) == 0) {
    send_packet(serve_hostio(body));
    return;
  }
  send_packet("");
}

void log_packet(const std::string &body) {
  std::string line;
  for (unsigned char c : body) {
    if (c < 0x20 || c > 0x7e || c == '\\') {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      line += buf;
    } else
      line += static_cast<char>(c);
  }
  fprintf(log_file, "%s\n", line.c_str());
  fflush(log_file);
}

int next_byte() {
  unsigned char c;
  ssize_t n = read(0, &c, 1);
  return n == 1 ? c : -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: fake_stub SCRIPT LOG [HOSTDIR [MAXWRITE]]\n");
    return 2;
  }
  if (argc >= 4)
    host_dir = argv[3];
  if (argc == 5)
    max_write = strtol(argv[4], nullptr, 10);
  std::ifstream script(argv[1]);
  std::string line;
  while (std::getline(script, line)) {
    if (line.empty())
      continue;
    rule r{false, "", ""};
    if (line.compare(0, 5, "once ") == 0) {
      r.once = true;
      line = line.substr(5);
    }
    size_t tab = line.find('\t');
    r.pattern = unescape(line.substr(0, tab));
    r.reply = tab == std::string::npos ? "" : line.substr(tab + 1);
    rules.push_back(r);
  }
  log_file = fopen(argv[2], "w");
  if (log_file == nullptr)
    return 2;

  for (;;) {
    int c = next_byte();
    if (c < 0)
      return 0;
    if (c == 0x03) {
      log_packet("\x03");
      answer("\x03");
      continue;
    }
    if (c != '$')
      continue;
    std::string body;
    for (;;) {
      c = next_byte();
      if (c < 0)
        return 0;
      if (c == '#')
        break;
      body += static_cast<char>(c);
    }
    next_byte();
    next_byte();
    send_raw("+");
    log_packet(body);
    answer(body);
    if (body == "k")
      return 0;
  }
}
