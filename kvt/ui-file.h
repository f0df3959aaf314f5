// Output streams: a record of operations over a kind-specific block.
#ifndef KVT_UI_FILE_H
#define KVT_UI_FILE_H

#include <cstdio>
#include <string_view>

// Declares a stream type whose layout its users never see, so that stdio, memory and tee streams
// are written through the same calls. Code that adds a kind gets a ui_file from ui_file_new,
// attaches its private block and the function that deletes it with set_ui_file_data, and installs
// its operations through the other setters. Text held by a stream comes back out through
// ui_file_put, which hands it to a callback, or as a copy from ui_file_xstrdup.
struct ui_file;
struct obstack;

typedef void(ui_file_flush_ftype)(ui_file *stream);
typedef void(ui_file_write_ftype)(ui_file *stream, const char *buf, long length_buf);
typedef void(ui_file_fputs_ftype)(const char *, ui_file *stream);
typedef long(ui_file_read_ftype)(ui_file *stream, char *buf, long length_buf);
typedef void(ui_file_delete_ftype)(ui_file *stream);
typedef int(ui_file_isatty_ftype)(ui_file *stream);
typedef void(ui_file_rewind_ftype)(ui_file *stream);
typedef void(ui_file_put_method_ftype)(void *object, const char *buffer, long length_buffer);
typedef void(ui_file_put_ftype)(ui_file *stream, ui_file_put_method_ftype *method, void *context);

ui_file *ui_file_new(void);
void ui_file_delete(ui_file *stream);
void *ui_file_data(ui_file *file);
void set_ui_file_flush(ui_file *stream, ui_file_flush_ftype *flush);
void set_ui_file_write(ui_file *stream, ui_file_write_ftype *write);
void set_ui_file_fputs(ui_file *stream, ui_file_fputs_ftype *fputs);
void set_ui_file_read(ui_file *stream, ui_file_read_ftype *read);
void set_ui_file_isatty(ui_file *stream, ui_file_isatty_ftype *isatty);
void set_ui_file_rewind(ui_file *stream, ui_file_rewind_ftype *rewind);
void set_ui_file_put(ui_file *stream, ui_file_put_ftype *put);
void set_ui_file_data(ui_file *stream, void *data, ui_file_delete_ftype *delete_);

void kvt_flush(ui_file *);
void ui_file_write(ui_file *file, const char *buf, long length_buf);
long ui_file_read(ui_file *file, char *buf, long length_buf);
int ui_file_isatty(ui_file *);
void ui_file_rewind(ui_file *stream);
void ui_file_put(ui_file *src, ui_file_put_method_ftype *write, void *dest);
// The copy is the caller's to release with xfree. The length reported beside it lets a caller tell
// an empty stream from one that holds text, as ui_out_field_stream does.
char *ui_file_xstrdup(ui_file *file, long *length);
// What a memory stream holds, seen in place (valid until it is next
// written or rewound); false for any other kind of stream.
bool ui_file_mem_view(ui_file *file, std::string_view *contents);

ui_file *stdio_fileopen(FILE *file);
ui_file *kvt_standard_stream(FILE *file);
ui_file *kvt_fopen(const char *name, const char *mode);
ui_file *mem_fileopen(void);
ui_file *tee_file_new(ui_file *one, int close_one, ui_file *two, int close_two);

#endif
