#include "libpqz/intl.h"

#include "libmerrow/libmerrow.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <strings.h>
#include <vector>

const char *open_quote = "'";
const char *close_quote = "'";
const char *locale_encoding = nullptr;
bool locale_utf8 = false;

namespace {
const char catalogue_dir[] = "/tambor/share/i386/locale";
}

void xqr_init_libintl() {
  setlocale(LC_CTYPE, "");
  setlocale(LC_MESSAGES, "");
  bindtextdomain(XQR_TEXT_DOMAIN, catalogue_dir);
  textdomain(XQR_TEXT_DOMAIN);

  open_quote = _("`");
  close_quote = _("'");

  locale_encoding = nl_langinfo(CODESET);
  locale_utf8 = locale_encoding != nullptr &&
                (strcasecmp(locale_encoding, "utf-8") == 0 || strcasecmp(locale_encoding, "utf8") == 0);

  if (std::strcmp(open_quote, "`") == 0 && std::strcmp(close_quote, "'") == 0) {
    open_quote = "'";
    if (locale_utf8) {
      open_quote = "\xe2\x80\x98";
      close_quote = "\xe2\x80\x99";
    }
  }
}

size_t xqr_gettext_width(const char *msgstr) {
  size_t n = std::mbstowcs(nullptr, msgstr, 0);
  // Not a valid multibyte string here: count its bytes.
  if (n == static_cast<size_t>(-1))
    return std::strlen(msgstr);
  std::vector<wchar_t> wide(n + 1);
  std::mbstowcs(wide.data(), msgstr, n + 1);
  int w = wcswidth(wide.data(), n);
  return w < 0 ? n : static_cast<size_t>(w);
}

char *get_spaces(const char *str) {
  size_t len = xqr_gettext_width(str);
  char *spaces = static_cast<char *>(xmalloc(len + 1));
  std::memset(spaces, ' ', len);
  spaces[len] = '\0';
  return spaces;
}
