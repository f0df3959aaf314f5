// The structured output builder and its console form.
#ifndef KVT_UI_OUT_H
#define KVT_UI_OUT_H

#include <cstdarg>
#include <string_view>

#include "kvt/defs.h"

enum ui_align { ui_left = -1, ui_center = 0, ui_right = 1, ui_noalign = 2 };
enum ui_flags { ui_from_tty = 1, ui_source_list = 2 };
enum ui_out_type { ui_out_type_tuple = 0, ui_out_type_list = 1 };

// A string field handed over with others: its name (null data for none)
// and its text, PLAIN when it holds nothing a writer would quote (digits).
struct ui_out_field_text {
  std::string_view name;
  std::string_view text;
  bool plain;
};

struct ui_out_impl {
  void (*table_begin)(ui_out *, int nbrofcols, int nr_rows, const char *tblid);
  void (*table_body)(ui_out *);
  void (*table_end)(ui_out *);
  void (*table_header)(ui_out *, int width, enum ui_align align, const char *col_name,
                       const char *colhdr);
  void (*begin)(ui_out *, enum ui_out_type type, int level, const char *id);
  void (*end)(ui_out *, enum ui_out_type type, int level);
  void (*field_int)(ui_out *, int fldno, int width, enum ui_align align, const char *fldname,
                    int value);
  void (*field_skip)(ui_out *, int fldno, int width, enum ui_align align, const char *fldname);
  void (*field_string)(ui_out *, int fldno, int width, enum ui_align align,
                       const char *fldname, const char *string);
  void (*field_fmt)(ui_out *, int fldno, int width, enum ui_align align, const char *fldname,
                    const char *format, va_list args) KVT_PRINTF(6, 0);
  void (*spaces)(ui_out *, int numspaces);
  void (*text)(ui_out *, const char *string);
  void (*message)(ui_out *, int verbosity, const char *format, va_list args)
      KVT_PRINTF(3, 0);
  void (*wrap_hint)(ui_out *, const char *identstring);
  void (*flush)(ui_out *);
  int (*redirect)(ui_out *, ui_file *outstream);
  int is_mi_like_p;
  // A string field given with its length, for writers that can take it
  // so; null where only field_string is there.  A null FLDNAME's data
  // stands for no name, as a null fldname does for field_string.
  void (*field_view)(ui_out *, int fldno, int width, enum ui_align align,
                     std::string_view fldname, std::string_view string);
  // A tuple without a name and with COUNT string fields, written at once;
  // null where it is not.  A writer that has it writes no texts.
  void (*tuple)(ui_out *, const ui_out_field_text *fields, int count);
};

extern ui_out_impl default_ui_out_impl;
extern ui_out *uiout;

ui_out *ui_out_new(ui_out_impl *impl, void *data, int flags);
void *ui_out_data(ui_out *);
int ui_out_is_mi_like_p(ui_out *);
int ui_out_set_flags(ui_out *, int mask);
int ui_out_clear_flags(ui_out *, int mask);
int ui_out_test_flags(ui_out *, int mask);
int ui_out_get_verblvl(ui_out *);

cleanup *make_cleanup_ui_out_table_begin_end(ui_out *, int nr_cols, int nr_rows,
                                             const char *tblid);
void ui_out_table_header(ui_out *, int width, enum ui_align align, const char *col_name,
                         const char *colhdr);
void ui_out_table_body(ui_out *);
void ui_out_begin(ui_out *, enum ui_out_type type, const char *id);
void ui_out_end(ui_out *, enum ui_out_type type);
cleanup *make_cleanup_ui_out_tuple_begin_end(ui_out *, const char *id);
cleanup *make_cleanup_ui_out_list_begin_end(ui_out *, const char *id);

void ui_out_field_int(ui_out *, const char *fldname, int value);
void ui_out_field_fmt_int(ui_out *, int width, enum ui_align align, const char *fldname,
                          int value);
void ui_out_field_string(ui_out *, const char *fldname, const char *string);
// As ui_out_field_string, STRING ending at its first NUL, if any.
void ui_out_field_view(ui_out *, std::string_view fldname, std::string_view string);
void ui_out_field_fmt(ui_out *, const char *fldname, const char *format, ...)
    KVT_PRINTF(3, 4);
void ui_out_field_skip(ui_out *, const char *fldname);
void ui_out_field_core_addr(ui_out *, const char *fldname, int addr_bit, unsigned long long address);
// ADDRESS as ui_out_field_core_addr writes it ("0x" and 8 or 16 digits),
// in BUF.
std::string_view ui_out_core_addr_text(char (&buf)[24], int addr_bit, unsigned long long address);

// Whether U takes tuples at once (ui_out_tuple) and writes no texts:
// listings then build each of their lines in one piece.
bool ui_out_takes_tuples(ui_out *);
// What ui_out_begin of a tuple without a name, the string fields FIELDS
// and ui_out_end write, for a builder that takes tuples.
void ui_out_tuple(ui_out *, const ui_out_field_text *fields, int count);

struct ui_out_stream {
  ui_out *uiout;
  ui_file *stream;
};
void ui_out_field_stream(ui_out *, const char *fldname, ui_out_stream *buf);
ui_out_stream *ui_out_stream_new(ui_out *);
void ui_out_stream_delete(ui_out_stream *buf);
cleanup *make_cleanup_ui_out_stream_delete(ui_out_stream *buf);

void ui_out_spaces(ui_out *, int numspaces);
void ui_out_text(ui_out *, const char *string);
void ui_out_message(ui_out *, int verbosity, const char *format, ...) KVT_PRINTF(3, 4);
void ui_out_wrap_hint(ui_out *, const char *identstring);
void ui_out_flush(ui_out *);
int ui_out_redirect(ui_out *, ui_file *outstream);

// The console form.
ui_out *cli_out_new(ui_file *stream);
ui_file *cli_out_set_stream(ui_out *, ui_file *stream);

#endif
