// The pretty printer of the drivers' messages: format directives, quoting,
// a prefix in front of the text, optional line wrapping.
#ifndef LIBPQZ_PRETTY_PRINT_H
#define LIBPQZ_PRETTY_PRINT_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// One message in flight: its format, its arguments and the system error
// number current when it was made (for "%m").
struct text_info {
  const char *format_spec;
  va_list *args_ptr;
  int err_no;
};

enum diagnostic_prefixing_rule_t {
  DIAGNOSTICS_SHOW_PREFIX_ONCE = 0,
  DIAGNOSTICS_SHOW_PREFIX_NEVER = 1,
  DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE = 2,
};

// The texts of one format being expanded: even entries literal, odd ones
// directives until phase 2 replaces them.
struct chunk_info {
  chunk_info *prev = nullptr;
  std::vector<std::string> args;
};

struct output_buffer {
  std::string formatted_obstack;
  std::string chunk_obstack;
  std::string *obstack = nullptr; // the one written now
  chunk_info *cur_chunk_array = nullptr;
  FILE *stream = stderr;
  int line_length = 0;
};

struct pretty_printer;
// Decodes a conversion the printer does not know; returns false to refuse.
typedef bool (*printer_fn)(pretty_printer *, text_info *, const char *spec, int precision, bool wide,
                           bool plus, bool hash);

struct pretty_printer {
  output_buffer *buffer = nullptr;
  char *prefix = nullptr;
  int padding = 0;
  int maximum_length = 0;
  int indent_skip = 0;
  diagnostic_prefixing_rule_t prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_ONCE;
  int line_cutoff = 0;
  printer_fn format_decoder = nullptr;
  bool emitted_prefix = false;
  bool need_newline = false;
  bool translate_identifiers = false;
};

void pp_construct(pretty_printer *pp, const char *prefix, int maximum_length);
void pp_base_destroy(pretty_printer *pp); // releases the buffer and prefix
void pp_base_set_prefix(pretty_printer *pp, const char *prefix); // taken over
void pp_base_destroy_prefix(pretty_printer *pp);
void pp_base_set_line_maximum_length(pretty_printer *pp, int length);

void pp_base_format(pretty_printer *pp, text_info *text);
void pp_base_output_formatted_text(pretty_printer *pp);
void pp_base_format_verbatim(pretty_printer *pp, text_info *text);
void pp_printf(pretty_printer *pp, const char *msg, ...);
void pp_verbatim(pretty_printer *pp, const char *msg, ...);
void pp_base_flush(pretty_printer *pp);

void pp_write_text_to_stream(pretty_printer *pp);
const char *pp_base_formatted_text(pretty_printer *pp);
void pp_base_clear_output_area(pretty_printer *pp);
const char *pp_base_last_position_in_text(const pretty_printer *pp);
int pp_base_remaining_character_count_for_line(pretty_printer *pp);

void pp_base_newline(pretty_printer *pp);
void pp_base_character(pretty_printer *pp, int c);
void pp_base_maybe_space(pretty_printer *pp);
void pp_base_indent(pretty_printer *pp);
void pp_base_string(pretty_printer *pp, const char *str);
void pp_base_append_text(pretty_printer *pp, const char *start, const char *end);
void pp_base_emit_prefix(pretty_printer *pp);

// A text fit for output in the locale: the text itself or a new one
// (released with identifier_to_locale_free).
const char *identifier_to_locale(const char *ident);
extern void *(*identifier_to_locale_alloc)(size_t);
extern void (*identifier_to_locale_free)(void *);
// Decodes one UTF-8 character; returns the length used, 0 (and a value of
// all ones) on an invalid sequence.
size_t decode_utf8_char(const unsigned char *p, size_t len, unsigned int *value);

#endif
