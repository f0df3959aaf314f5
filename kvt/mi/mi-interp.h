// The machine-interface interpreters "mi", "mi1", "mi2" and "mi3" and their
// asynchronous records.
#ifndef KVT_MI_MI_INTERP_H
#define KVT_MI_MI_INTERP_H

#include <string>

#include "kvt/defs.h"

#define INTERP_MI "mi"
#define INTERP_MI2 "mi2"
#define INTERP_MI3 "mi3"
#ifndef INTERP_MI1
#define INTERP_MI1 "mi1"
#endif

struct mi_interp {
  ui_file *out;
  ui_file *err;
  ui_file *log;
  ui_file *targ;
  ui_file *event_channel;
};

// Writes one "=" notification on the top-level interpreter's channel.  The
// caller quotes every text value (mi_quoted): the channel copies the
// record as written.  Nothing when the top level is no machine interface.
void mi_notify(const char *format, ...) KVT_PRINTF(1, 2);

// The text of a "library-loaded" or "library-unloaded" notification:
// every name quoted, the symbols-loaded flag only when not negative.
std::string mi_library_record(const char *kind, const char *target_name, const char *host_name,
                              int symbols_loaded, int inferior_num);

// Splits the bytes read from a front end into lines: every whole line runs
// through HANDLER at once, in order; a carriage return before the newline
// is dropped; at the end of input a partial line runs, then HANDLER gets
// null.  A command that reads lines itself while its line runs (the body
// of a define) takes the lines that follow with take_line.  Exposed for
// tests.
struct mi_line_splitter {
  void (*handler)(char *line);
  void feed(const char *data, size_t length);
  void finish(void);
  // The next line not yet run, read from FD when no whole line has
  // arrived; at the end of input a partial line, then null.  The caller
  // frees it.
  char *take_line(int fd);

private:
  bool next_line(std::string *line);
  void run_line(const std::string &line);
  std::string buffer;
  size_t start = 0;
};

#endif
