// A scripted remote stub on standard input and output, for the tests of
// the remote targets: `fake_stub SCRIPT LOG`.
//
// Each line of SCRIPT is a rule "[once ]PATTERN<TAB>REPLY".  PATTERN is
// matched against the body of each packet received: exactly, or as a prefix
// when it ends in "*"; "^C" matches the interrupt byte.  The first rule
// that matches answers (a "once" rule is then dropped); without one the
// reply is empty.  REPLY is sent as one packet; "<none>" sends nothing;
// "<close>" ends the stub, so the line is lost;
// " || " separates several packets sent in a row; a packet written "%..."
// goes as a notification.  Escapes in PATTERN and REPLY: \t, \n, \\, \xNN.  Every
// packet received is written to LOG on a line of its own, with bytes
// outside the printable range as \xNN.  The stub ends at the end of its
// input or after a "k" packet.
#include <cstdio>
#include <cstring>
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
  if (argc != 3) {
    fprintf(stderr, "usage: fake_stub SCRIPT LOG\n");
    return 2;
  }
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
