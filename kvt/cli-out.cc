// Console form of the output builder: aligned human-readable text.
#include <charconv>

#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/vec.h"

typedef ui_file *ui_filep;
DEF_VEC_O(ui_filep)

namespace {
struct cli_out_data {
  // The last element is the current stream; earlier ones were saved by
  // redirections.
  VEC(ui_filep) *streams;
  int suppress_output;
};

cli_out_data *data_of(ui_out *u) { return static_cast<cli_out_data *>(ui_out_data(u)); }

ui_file *current_stream(cli_out_data *data) { return VEC_ui_filep_last(data->streams); }

void cli_field_string(ui_out *u, int fldno, int width, enum ui_align align,
                      const char *fldname, const char *string);

void field_separator(ui_out *u) { fputc_filtered(' ', current_stream(data_of(u))); }

void cli_table_begin(ui_out *u, int, int nr_rows, const char *) {
  cli_out_data *data = data_of(u);
  if (nr_rows == 0)
    data->suppress_output = 1;
  else
    kvt_assert(data->suppress_output == 0);
}

void cli_table_body(ui_out *u) {
  if (data_of(u)->suppress_output)
    return;
  ui_out_text(u, "\n");
}

void cli_table_end(ui_out *u) { data_of(u)->suppress_output = 0; }

void cli_table_header(ui_out *u, int width, enum ui_align alignment, const char *,
                      const char *colhdr) {
  if (data_of(u)->suppress_output)
    return;
  cli_field_string(u, 0, width, alignment, nullptr, colhdr);
}

void cli_begin(ui_out *, enum ui_out_type, int, const char *) {}
void cli_end(ui_out *, enum ui_out_type, int) {}

void cli_field_int(ui_out *u, int fldno, int width, enum ui_align alignment,
                   const char *fldname, int value) {
  if (data_of(u)->suppress_output)
    return;
  char buffer[20];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr = '\0';
  cli_field_string(u, fldno, width, alignment, fldname, buffer);
}

void cli_field_skip(ui_out *u, int fldno, int width, enum ui_align alignment,
                    const char *fldname) {
  if (data_of(u)->suppress_output)
    return;
  cli_field_string(u, fldno, width, alignment, fldname, "");
}

void cli_field_string(ui_out *u, int, int width, enum ui_align align, const char *,
                      const char *string) {
  int before = 0;
  int after = 0;
  if (data_of(u)->suppress_output)
    return;
  if (align != ui_noalign && string) {
    before = width - static_cast<int>(strlen(string));
    if (before <= 0)
      before = 0;
    else {
      if (align == ui_right)
        after = 0;
      else if (align == ui_left) {
        after = before;
        before = 0;
      } else {
        after = before / 2;
        before -= after;
      }
    }
  }
  if (before)
    ui_out_spaces(u, before);
  // Written as it is: a formatted copy of every field cost a heap block.
  if (string)
    fputs_filtered(string, current_stream(data_of(u)));
  if (after)
    ui_out_spaces(u, after);
  if (align != ui_noalign)
    field_separator(u);
}

void cli_field_fmt(ui_out *u, int, int, enum ui_align align, const char *, const char *format,
                   va_list args) KVT_PRINTF(6, 0);
void cli_field_fmt(ui_out *u, int, int, enum ui_align align, const char *, const char *format,
                   va_list args) {
  cli_out_data *data = data_of(u);
  if (data->suppress_output)
    return;
  vfprintf_filtered(current_stream(data), format, args);
  if (align != ui_noalign)
    field_separator(u);
}

void cli_spaces(ui_out *u, int numspaces) {
  cli_out_data *data = data_of(u);
  if (data->suppress_output)
    return;
  print_spaces_filtered(numspaces, current_stream(data));
}

void cli_text(ui_out *u, const char *string) {
  cli_out_data *data = data_of(u);
  if (data->suppress_output)
    return;
  fputs_filtered(string, current_stream(data));
}

void cli_message(ui_out *u, int verbosity, const char *format, va_list args)
    KVT_PRINTF(3, 0);
void cli_message(ui_out *u, int verbosity, const char *format, va_list args) {
  cli_out_data *data = data_of(u);
  if (data->suppress_output)
    return;
  if (ui_out_get_verblvl(u) >= verbosity)
    vfprintf_unfiltered(current_stream(data), format, args);
}

void cli_wrap_hint(ui_out *u, const char *identstring) {
  if (data_of(u)->suppress_output)
    return;
  wrap_here(identstring);
}

void cli_flush(ui_out *u) { kvt_flush(current_stream(data_of(u))); }

int cli_redirect(ui_out *u, ui_file *outstream) {
  cli_out_data *data = data_of(u);
  if (outstream != nullptr)
    VEC_ui_filep_safe_push(&data->streams, outstream);
  else if (VEC_ui_filep_length(data->streams) > 1)
    VEC_ui_filep_pop(data->streams);
  else
    return -1; // no redirection to end: the builder's own stream stays
  return 0;
}

ui_out_impl cli_ui_out_impl = {
    cli_table_begin, cli_table_body, cli_table_end, cli_table_header, cli_begin,
    cli_end,         cli_field_int,  cli_field_skip, cli_field_string, cli_field_fmt,
    cli_spaces,      cli_text,       cli_message,    cli_wrap_hint,    cli_flush,
    cli_redirect,    0,              nullptr,         nullptr};
} // namespace

ui_out *cli_out_new(ui_file *stream) {
  if (stream == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "cli_out_data_ctor",
                   "stream != NULL");
  cli_out_data *data = static_cast<cli_out_data *>(xzalloc(sizeof(cli_out_data)));
  VEC_ui_filep_safe_push(&data->streams, stream);
  data->suppress_output = 0;
  return ui_out_new(&cli_ui_out_impl, data, ui_source_list);
}

ui_file *cli_out_set_stream(ui_out *u, ui_file *stream) {
  cli_out_data *data = data_of(u);
  ui_file *old = current_stream(data);
  VEC_ui_filep_last(data->streams) = stream;
  return old;
}
