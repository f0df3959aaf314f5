// Character sets: the host, target and target wide character-set settings,
// conversion of byte strings between character sets, and an iterator that
// turns target bytes into host wide characters a run at a time.
#ifndef KVT_VALUE_CHARSET_H
#define KVT_VALUE_CHARSET_H

#include <cstddef>
#include <string>
#include <wchar.h>

struct kvtarch;
struct cleanup;

const char *host_charset(void);
const char *target_charset(kvtarch *arch);
const char *target_wide_charset(kvtarch *arch);

// The architecture record's defaults.
const char *default_auto_charset(void);
const char *default_auto_wide_charset(void);

// The automatic host name for a locale codeset: "ASCII" for "646" or none.
const char *auto_host_charset_for_codeset(const char *codeset);

enum transliterations { translit_none, translit_char };

// Appends BYTES (NUM_BYTES of them, characters WIDTH bytes wide) converted
// from FROM to TO to OUTPUT.
void convert_between_encodings(const char *from, const char *to, const unsigned char *bytes,
                               unsigned int num_bytes, int width, std::string *output,
                               enum transliterations translit);

enum wchar_iterate_result {
  wchar_iterate_ok,
  wchar_iterate_invalid,
  wchar_iterate_incomplete,
  wchar_iterate_eof
};

typedef wchar_t kvt_wchar_t;
struct wchar_iterator;

wchar_iterator *make_wchar_iterator(const unsigned char *input, size_t bytes,
                                    const char *charset, size_t width);
int wchar_iterate(wchar_iterator *iter, enum wchar_iterate_result *out_result,
                  kvt_wchar_t **out_chars, const unsigned char **ptr, size_t *len);
void free_wchar_iterator(wchar_iterator *iter);
cleanup *make_cleanup_wchar_iterator(wchar_iterator *iter);

int host_letter_to_control_character(int c);
int host_hex_value(int c);

// The names the settings accept: "auto", then every name the host's
// conversions know, null-ended.
const char *const *charset_enum(void);

#endif
