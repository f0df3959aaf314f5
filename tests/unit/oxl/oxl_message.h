// The text of a message given to the library's error handler: the files of
// "%B" and the sections of "%A" come first among the arguments, as the
// default handler takes them, and the rest are printed as printf does.
#ifndef TESTS_UNIT_OXL_OXL_MESSAGE_H
#define TESTS_UNIT_OXL_OXL_MESSAGE_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include "oxl/oxl.h"

inline std::string oxl_message_text(const char *format, va_list ap) {
  std::string f;
  for (const char *p = format; *p; p++) {
    if (p[0] == '%' && (p[1] == 'B' || p[1] == 'A')) {
      const char *name;
      if (p[1] == 'B') {
        oxl *file = va_arg(ap, oxl *);
        name = file && file->filename ? file->filename : "(null)";
      } else {
        oxl_section *sec = va_arg(ap, oxl_section *);
        name = sec && sec->name ? sec->name : "(null)";
      }
      for (const char *c = name; *c; c++) {
        f += *c;
        if (*c == '%') f += '%';
      }
      ++p;
    } else {
      f += *p;
    }
  }
  char buf[1024];
  vsnprintf(buf, sizeof buf, f.c_str(), ap);
  return buf;
}

#endif
