// Locale and message-catalogue set-up shared by the drivers and tallix, and
// the quotation marks their messages use.
#ifndef LIBPQZ_INTL_H
#define LIBPQZ_INTL_H

#include <cstddef>
#include <libintl.h>

#define XQR_TEXT_DOMAIN "xqr"
#define _(msgid) gettext(msgid)
#define N_(msgid) msgid

extern const char *open_quote;
extern const char *close_quote;
extern const char *locale_encoding;
extern bool locale_utf8;

// Takes the character-type and message categories from the environment,
// binds the "xqr" catalogue and chooses the quotation marks.
void xqr_init_libintl();
// Display width of a message in the current locale.
size_t xqr_gettext_width(const char *msgstr);
// A new text of as many blanks as the display width of the text.
char *get_spaces(const char *str);

#endif
