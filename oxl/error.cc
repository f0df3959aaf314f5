// Error codes, their messages and the replaceable error handler.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/internal.h"

const char oxl_version_text[] = "(ZUK Hexkit) 2.21.51.20101117";

namespace {

oxl_error_type oxl_error = oxl_error_no_error;
// The name of the file an input error is about, kept as it was when the
// error was set: its record may be closed before the message is asked for.
std::string input_name;
oxl_error_type input_error = oxl_error_no_error;
const char *_oxl_error_program_name = nullptr;

const char *const oxl_errmsgs[] = {
    N_("No error"),
    N_("System call error"),
    N_("Invalid oxl target"),
    N_("File in wrong format"),
    N_("Archive object file in wrong format"),
    N_("Invalid operation"),
    N_("Memory exhausted"),
    N_("No symbols"),
    N_("Archive has no index; run ranlib to add one"),
    N_("No more archived files"),
    N_("Malformed archive"),
    N_("File format not recognized"),
    N_("File format is ambiguous"),
    N_("Section has no contents"),
    N_("Nonrepresentable section on output"),
    N_("Symbol needs debug section which does not exist"),
    N_("Bad value"),
    N_("File truncated"),
    N_("File too big"),
    N_("Error reading %s: %s"),
    N_("#<Invalid error code>"),
};

} // namespace

oxl_error_handler_type _oxl_error_handler = _oxl_default_error_handler;

void oxl_set_error(int tag, ...) {
  oxl_error_type code = static_cast<oxl_error_type>(tag);
  oxl_error = code;
  if (code == oxl_error_on_input) {
    va_list ap;
    va_start(ap, tag);
    oxl *input = va_arg(ap, oxl *);
    input_name = input && input->filename ? input->filename : "";
    input_error = static_cast<oxl_error_type>(va_arg(ap, int));
    va_end(ap);
    if (input_error >= oxl_error_on_input) _oxl_abort(__FILE__, __LINE__, "oxl_set_error");
  }
}

oxl_error_type oxl_get_error() { return oxl_error; }

const char *oxl_errmsg(oxl_error_type code) {
  if (code == oxl_error_on_input) {
    const char *msg = oxl_errmsg(input_error);
    const char *name = input_name.c_str();
    const char *fmt = _(oxl_errmsgs[code]);
    size_t len = strlen(fmt) + strlen(name) + strlen(msg) + 1;
    char *buf = static_cast<char *>(malloc(len));
    if (!buf) return msg;
    snprintf(buf, len, fmt, name, msg);
    return buf;
  }
  if (code == oxl_error_system_call) return strerror(errno);
  if (code > oxl_error_invalid_error_code || code < 0) code = oxl_error_invalid_error_code;
  return _(oxl_errmsgs[code]);
}

void oxl_perror(const char *text) {
  fflush(stdout);
  if (!text || !*text) fprintf(stderr, "%s\n", oxl_errmsg(oxl_get_error()));
  else fprintf(stderr, "%s: %s\n", text, oxl_errmsg(oxl_get_error()));
}

oxl_error_handler_type oxl_set_error_handler(oxl_error_handler_type handler) {
  oxl_error_handler_type old = _oxl_error_handler;
  _oxl_error_handler = handler;
  return old;
}

oxl_error_handler_type oxl_get_error_handler() { return _oxl_error_handler; }

void oxl_set_error_program_name(const char *name) { _oxl_error_program_name = name; }

namespace {

// The name "%B" stands for: the file name, or archive(member).
std::string file_text(oxl *file) {
  if (file->archive) {
    std::string s = file->archive->filename ? file->archive->filename : "";
    s += '(';
    s += file->filename ? file->filename : "";
    s += ')';
    return s;
  }
  return file->filename ? file->filename : "";
}

} // namespace

// Defined with the ELF sections: "%A" of a group member names its group.
const char *_oxl_elf_group_name_of(oxl_section *sec);

void _oxl_default_error_handler(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fflush(stdout);
  if (_oxl_error_program_name) fprintf(stderr, "%s: ", _oxl_error_program_name);
  else fprintf(stderr, "OXL: ");

  const size_t bufsize = 1000;
  char new_fmt[bufsize];
  if (strlen(fmt) >= bufsize) exit(1);
  const char *built = fmt;
  if (strstr(fmt, "%A") || strstr(fmt, "%B")) {
    size_t avail = bufsize - 1 - strlen(fmt);
    char *out = new_fmt;
    const char *p = fmt;
    while (*p) {
      const char *pct = strchr(p, '%');
      if (!pct) {
        strcpy(out, p);
        out += strlen(p);
        break;
      }
      if (pct[1] != 'A' && pct[1] != 'B') {
        // Left for the final printf; copy the directive's two characters.
        size_t n = pct - p + (pct[1] ? 2 : 1);
        memcpy(out, p, n);
        out += n;
        p += n;
        continue;
      }
      memcpy(out, p, pct - p);
      out += pct - p;
      avail += 2;
      std::string text;
      if (pct[1] == 'B') {
        oxl *file = va_arg(ap, oxl *);
        if (!file) _oxl_abort(__FILE__, __LINE__, "_oxl_default_error_handler");
        text = file_text(file);
      } else {
        oxl_section *sec = va_arg(ap, oxl_section *);
        if (!sec) _oxl_abort(__FILE__, __LINE__, "_oxl_default_error_handler");
        text = sec->name ? sec->name : "";
        const char *group = _oxl_elf_group_name_of(sec);
        if (group) {
          text += '[';
          text += group;
          text += ']';
        }
      }
      std::string doubled;
      for (char c : text) {
        doubled += c;
        if (c == '%') doubled += '%';
      }
      if (avail == 0) {
        doubled = "**";
        avail = 2;
      }
      if (doubled.size() > avail) {
        doubled.resize(avail);
        // Never leave half of a doubled '%'.
        size_t pcts = 0;
        for (size_t i = doubled.size(); i > 0 && doubled[i - 1] == '%'; --i) ++pcts;
        if (pcts % 2) doubled.pop_back();
      }
      memcpy(out, doubled.data(), doubled.size());
      out += doubled.size();
      avail -= doubled.size();
      p = pct + 2;
    }
    *out = 0;
    built = new_fmt;
  }
  vfprintf(stderr, built, ap);
  va_end(ap);
  putc('\n', stderr);
}

void oxl_assert(const char *file, int line) {
  (*_oxl_error_handler)(_("OXL %s assertion fail %s:%d"), oxl_version_text, file, line);
}

void _oxl_abort(const char *file, int line, const char *fn) {
  if (fn)
    (*_oxl_error_handler)(_("OXL %s internal error, aborting at %s line %d in %s\n"), oxl_version_text, file,
                          line, fn);
  else
    (*_oxl_error_handler)(_("OXL %s internal error, aborting at %s line %d\n"), oxl_version_text, file, line);
  (*_oxl_error_handler)(_("Please report this bug.\n"));
  exit(1);
}
