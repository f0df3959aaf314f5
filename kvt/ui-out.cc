// The structured output builder: nesting, table discipline, field numbering.
#include "kvt/ui-out.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kvt/ui-file.h"

namespace {
// Turns a sequence of begin, field and end calls into numbered, aligned fields and passes them to
// a writer, the ui_out_impl table of callbacks. The ui_out keeps the state between calls: a stack
// of open tuples and lists, each with its own field count, and at most one table. A table goes
// through table_begin, one header for each column, table_body, the rows and table_end, and a call
// out of that order is an internal error. Field calls go through verify_field before the writer is
// called, so numbering and column matching do not depend on which callbacks the writer has.
constexpr int MAX_UI_OUT_LEVELS = 8;

struct ui_out_hdr {
  // Counts from 1, like field_count, so that the two can be compared directly when a cell takes
  // its header.
  int colno;
  int width;
  enum ui_align alignment;
  char *col_name;
  char *colhdr;
  ui_out_hdr *next;
};

struct ui_out_level {
  int field_count;
  enum ui_out_type type;
};

struct ui_out_table {
  int flag;
  // Set once the headers are complete. While flag is set and this is not, headers are accepted and
  // fields and lists are refused.
  int body_flag;
  // The level at which a row's cells lie, one deeper than where the table began. Fields at other
  // levels take no header.
  int entry_level;
  int columns;
  char *id;
  ui_out_hdr *header_first;
  ui_out_hdr *header_last;
  // The header that the next cell of the current row will take. It is null once the row has used
  // up its columns.
  ui_out_hdr *header_next;
};
} // namespace

struct ui_out {
  int flags;
  ui_out_impl *impl;
  void *data;
  int level;
  // Entry 0 is the outermost level, which no begin opens, so at most seven tuples and lists can be
  // open inside one another.
  ui_out_level levels[MAX_UI_OUT_LEVELS];
  ui_out_table table;
};

// With every callback null, calls on the initial uiout still keep count of fields and levels but
// write nothing, so uiout can be used before a real builder is put in its place.
ui_out_impl default_ui_out_impl = {};

static ui_out def_uiout = {0, &default_ui_out_impl, nullptr, 0, {}, {}};
ui_out *uiout = &def_uiout;

static ui_out_level *current_level(ui_out *u) { return &u->levels[u->level]; }

static void push_level(ui_out *u, enum ui_out_type type, const char *) {
  u->level++;
  kvt_assert(u->level >= 0 && u->level < MAX_UI_OUT_LEVELS);
  ui_out_level *current = current_level(u);
  current->field_count = 0;
  current->type = type;
}

// Returns the level that was closed, which is the same number the writer's begin callback got for
// it. The type check catches an end that does not match the innermost begin.
static int pop_level(ui_out *u, enum ui_out_type type) {
  kvt_assert(u->level > 0 && u->level < MAX_UI_OUT_LEVELS);
  kvt_assert(current_level(u)->type == type);
  u->level--;
  return u->level + 1;
}

static void clear_header_list(ui_out *u) {
  while (u->table.header_first != nullptr) {
    ui_out_hdr *h = u->table.header_first;
    u->table.header_first = h->next;
    xfree(h->colhdr);
    xfree(h->col_name);
    xfree(h);
  }
  // Both point into the freed list. The next ui_out_table_header looks at header_last to decide
  // whether it starts a new list.
  u->table.header_last = nullptr;
  u->table.header_next = nullptr;
}

ui_out *ui_out_new(ui_out_impl *impl, void *data, int flags) {
  // Zeroed memory is the valid start state: level 0 with no fields counted, no table and an empty
  // header list.
  ui_out *u = static_cast<ui_out *>(xzalloc(sizeof(ui_out)));
  u->data = data;
  u->impl = impl;
  u->flags = flags;
  return u;
}

void *ui_out_data(ui_out *u) { return u->data; }
int ui_out_is_mi_like_p(ui_out *u) { return u->impl->is_mi_like_p; }
int ui_out_set_flags(ui_out *u, int mask) {
  int old = u->flags;
  u->flags |= mask;
  return old;
}
int ui_out_clear_flags(ui_out *u, int mask) {
  int old = u->flags;
  u->flags &= ~mask;
  return old;
}
int ui_out_test_flags(ui_out *u, int mask) { return u->flags & mask; }
int ui_out_get_verblvl(ui_out *) { return 0; }

// The table checks of verify_field, out of line: most fields are in no table.
__attribute__((noinline, cold)) static void verify_table_field(ui_out *u, int *fldno, int *width,
                                                               enum ui_align *align) {
  ui_out_level *current = current_level(u);
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table_body missing; table fields must be specified after table_body and "
                     "inside a list."));
  current->field_count += 1;
  // Only direct cells of a row take headers. With a table begun at level 0, entry_level is 1: the
  // first field of a level 1 tuple takes column 1, the next takes column 2. A field in a nested
  // tuple at level 2, or one past the last column, gets no width or alignment and is numbered by
  // the level's count.
  if (u->table.body_flag && u->table.entry_level == u->level &&
      u->table.header_next != nullptr) {
    ui_out_hdr *h = u->table.header_next;
    *fldno = h->colno;
    *width = h->width;
    *align = h->alignment;
    u->table.header_next = h->next;
    // Both numbers restart with each row, field_count in push_level and header_next in
    // ui_out_begin. They differ only if one moved without the other.
    if (*fldno != current->field_count)
      internal_error(__FILE__, __LINE__, _("ui-out internal error in handling headers."));
  } else {
    *width = 0;
    *align = ui_noalign;
    *fldno = current->field_count;
  }
}

// Checks the table discipline and finds the cell's width and alignment.
static inline void verify_field(ui_out *u, int *fldno, int *width, enum ui_align *align) {
  if (u->table.flag) {
    verify_table_field(u, fldno, width, align);
    return;
  }
  *width = 0;
  *align = ui_noalign;
  *fldno = ++current_level(u)->field_count;
}

static void ui_out_table_end(ui_out *u) {
  if (!u->table.flag)
    internal_error(__FILE__, __LINE__, _("misplaced table_end or missing table_begin."));
  u->table.entry_level = 0;
  u->table.body_flag = 0;
  u->table.flag = 0;
  // The writer is told before the id and the headers are freed, since the id it got from
  // table_begin is the table's own copy.
  if (u->impl->table_end)
    u->impl->table_end(u);
  xfree(u->table.id);
  u->table.id = nullptr;
  clear_header_list(u);
}

static void do_cleanup_table_end(void *data) { ui_out_table_end(static_cast<ui_out *>(data)); }

cleanup *make_cleanup_ui_out_table_begin_end(ui_out *u, int nr_cols, int nr_rows,
                                             const char *tblid) {
  if (u->table.flag)
    internal_error(__FILE__, __LINE__,
                   _("tables cannot be nested; table_begin found before previous table_end."));
  u->table.flag = 1;
  u->table.body_flag = 0;
  // The table call opens no level itself. The tuple or list begun for a row will be the one to
  // reach this level.
  u->table.entry_level = u->level + 1;
  u->table.columns = nr_cols;
  u->table.id = tblid != nullptr ? xstrdup(tblid) : nullptr;
  clear_header_list(u);
  if (u->impl->table_begin)
    u->impl->table_begin(u, nr_cols, nr_rows, u->table.id);
  return make_cleanup(do_cleanup_table_end, u);
}

void ui_out_table_header(ui_out *u, int width, enum ui_align alignment, const char *col_name,
                         const char *colhdr) {
  if (!u->table.flag || u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table header must be specified after table_begin and before "
                     "table_body."));
  ui_out_hdr *h = static_cast<ui_out_hdr *>(xmalloc(sizeof(ui_out_hdr)));
  h->width = width;
  h->alignment = alignment;
  h->colhdr = colhdr != nullptr ? xstrdup(colhdr) : nullptr;
  // A column without a name takes its heading as its name. It gets a separate copy because
  // clear_header_list frees both strings.
  h->col_name = col_name != nullptr ? xstrdup(col_name) : colhdr != nullptr ? xstrdup(colhdr)
                                                                              : nullptr;
  h->next = nullptr;
  if (u->table.header_last == nullptr) {
    h->colno = 1;
    u->table.header_first = h;
  } else {
    h->colno = u->table.header_last->colno + 1;
    u->table.header_last->next = h;
  }
  u->table.header_last = h;
  // While headers are being declared this merely follows the newest one. ui_out_table_body moves
  // it back to the first.
  u->table.header_next = h;
  if (u->impl->table_header)
    u->impl->table_header(u, width, alignment, col_name, colhdr);
}

void ui_out_table_body(ui_out *u) {
  if (!u->table.flag)
    internal_error(__FILE__, __LINE__,
                   _("table_body outside a table is not valid; it must be after a table_begin "
                     "and before a table_end."));
  if (u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("extra table_body call not allowed; there must be only one table_body "
                     "after a table_begin and before a table_end."));
  // Columns are numbered from 1 without gaps, so the last header's number is also the count: 3
  // after three headers, 0 with none.
  int declared = u->table.header_last != nullptr ? u->table.header_last->colno : 0;
  if (declared != u->table.columns)
    internal_error(__FILE__, __LINE__, _("number of headers differ from number of table columns."));
  u->table.body_flag = 1;
  u->table.header_next = u->table.header_first;
  if (u->impl->table_body)
    u->impl->table_body(u);
}

void ui_out_begin(ui_out *u, enum ui_out_type type, const char *id) {
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table header or table_body expected; lists must be specified after "
                     "table_body."));
  int fldno, width;
  enum ui_align align;
  // The new tuple or list is itself a field of the level around it, so it is counted before
  // push_level makes the inner level current. The width and alignment found for it are not used.
  verify_field(u, &fldno, &width, &align);
  push_level(u, type, id);
  // Each new row starts again at the first column. This must come after push_level, because it is
  // the row's own level that equals entry_level.
  if (u->table.body_flag && u->table.entry_level == u->level)
    u->table.header_next = u->table.header_first;
  if (u->impl->begin)
    u->impl->begin(u, type, u->level, id);
}

// Inside a table the answer is no, because ui_out_tuple hands over all its fields at once and does
// not match them with column headers.
bool ui_out_takes_tuples(ui_out *u) { return u->impl->tuple != nullptr && !u->table.flag; }

void ui_out_tuple(ui_out *u, const ui_out_field_text *fields, int count) {
  // The tuple is a field of its container, and its fields would be one
  // level deeper.
  kvt_assert(!u->table.flag);
  kvt_assert(u->level + 1 < MAX_UI_OUT_LEVELS);
  // Counts the tuple in its container just as ui_out_begin does through verify_field. The level
  // does not change, so no end call belongs to it.
  ++current_level(u)->field_count;
  u->impl->tuple(u, fields, count);
}

void ui_out_end(ui_out *u, enum ui_out_type type) {
  int old_level = pop_level(u, type);
  if (u->impl->end)
    u->impl->end(u, type, old_level);
}

// The end of a tuple or a list as a cleanup: the builder is the argument,
// so no record is allocated (listings make one for every line).
static void do_cleanup_end_tuple(void *u) { ui_out_end(static_cast<ui_out *>(u), ui_out_type_tuple); }
static void do_cleanup_end_list(void *u) { ui_out_end(static_cast<ui_out *>(u), ui_out_type_list); }

cleanup *make_cleanup_ui_out_tuple_begin_end(ui_out *u, const char *id) {
  ui_out_begin(u, ui_out_type_tuple, id);
  return make_cleanup(do_cleanup_end_tuple, u);
}

cleanup *make_cleanup_ui_out_list_begin_end(ui_out *u, const char *id) {
  ui_out_begin(u, ui_out_type_list, id);
  return make_cleanup(do_cleanup_end_list, u);
}

void ui_out_field_int(ui_out *u, const char *fldname, int value) {
  int fldno, width;
  enum ui_align align;
  verify_field(u, &fldno, &width, &align);
  // The field has been counted by now even if the writer has no field_int, so later fields keep
  // their numbers and columns.
  if (u->impl->field_int)
    u->impl->field_int(u, fldno, width, align, fldname, value);
}

void ui_out_field_fmt_int(ui_out *u, int input_width, enum ui_align input_align,
                          const char *fldname, int value) {
  int fldno, width;
  enum ui_align align;
  // Called for the field number and the table checks. The width and alignment found here give way
  // to those of the caller.
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_int)
    u->impl->field_int(u, fldno, input_width, input_align, fldname, value);
}

// A string field of a writer that takes views, STRING holding no NUL.
static inline void put_view_field(ui_out *u, std::string_view fldname, std::string_view string) {
  int fldno, width;
  enum ui_align align;
  verify_field(u, &fldno, &width, &align);
  u->impl->field_view(u, fldno, width, align, fldname, string);
}

// The eight hex digits of V, most significant first, as the bytes of a
// word in memory order: each nibble spread to a byte of its own, then
// turned into its digit, all eight at once.
static inline uint64_t hex_digits_of(uint32_t v) {
  uint64_t x = v;
  // For 0x12ab the three steps give 0x12ab, then 0x1200ab, then 0x01020a0b: each step halves the
  // groups and moves the upper halves apart, until every byte holds one nibble.
  x = ((x & 0xffff0000ULL) << 16) | (x & 0xffffULL);
  x = ((x & 0x0000ff000000ff00ULL) << 8) | (x & 0x000000ff000000ffULL);
  x = ((x & 0x00f000f000f000f0ULL) << 4) | (x & 0x000f000f000f000fULL);
  // A byte above 9 gets the distance from '9' + 1 to 'a' more.
  const uint64_t above_nine = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
  // Adding 6 carries a byte into its upper nibble only from 10 on: 9 becomes 0x0f and ends as '9',
  // while 10 becomes 0x10 and gets 39 more, 0x30 + 10 + 39 = 0x61, which is 'a'. No sum leaves its
  // byte.
  x += 0x3030303030303030ULL + above_nine * ('a' - '9' - 1);
  // A little-endian host stores the lowest byte first, so the bytes are swapped to put the most
  // significant digit at the lowest address.
  return __builtin_bswap64(x);
}

std::string_view ui_out_core_addr_text(char (&buf)[24], int addr_bit, unsigned long long address) {
  // Drops bits above the address size: with 32 bits, 0xffffffff80001000 becomes 0x80001000. A size
  // of 64 is kept out because shifting by the full width is undefined.
  if (addr_bit < 64)
    address &= (1ULL << addr_bit) - 1;
  // By hand: listings print one per line, and snprintf was most of that.
  buf[0] = '0';
  buf[1] = 'x';
  if (addr_bit <= 32) {
    uint64_t digits = hex_digits_of(static_cast<uint32_t>(address));
    memcpy(buf + 2, &digits, 8);
    return std::string_view(buf, 10);
  }
  uint64_t high = hex_digits_of(static_cast<uint32_t>(address >> 32));
  uint64_t low = hex_digits_of(static_cast<uint32_t>(address));
  memcpy(buf + 2, &high, 8);
  memcpy(buf + 10, &low, 8);
  return std::string_view(buf, 18);
}

void ui_out_field_core_addr(ui_out *u, const char *fldname, int addr_bit,
                            unsigned long long address) {
  char buf[24];
  std::string_view text = ui_out_core_addr_text(buf, addr_bit, address);
  std::string_view name = fldname != nullptr ? std::string_view(fldname) : std::string_view();
  // The text has no terminating NUL. A writer without field_view is therefore reached through
  // ui_out_field_view, which makes a terminated copy.
  if (u->impl->field_view != nullptr)
    put_view_field(u, name, text);
  else
    ui_out_field_view(u, name, text);
}

namespace {
// Whether a stream field is being written; a field's writer that comes
// back to write another gets a copy of its own.
bool stream_field_busy;
// Clears the flag on every way out of the scope, so an early return cannot leave later calls stuck
// on the copying path.
struct hold_stream_field {
  hold_stream_field() { stream_field_busy = true; }
  ~hold_stream_field() { stream_field_busy = false; }
};
} // namespace

void ui_out_field_stream(ui_out *u, const char *fldname, ui_out_stream *buf) {
  // The text is gathered in one buffer kept from call to call (listings
  // write a field this way for every line), or, should a field's writer
  // come back here, in a copy of its own.
  static std::string gathered;
  bool &in_use = stream_field_busy;
  if (in_use) {
    long length;
    // This call came from inside another field's write, which may still be reading the shared
    // buffer, so the text goes into a block of its own.
    char *buffer = ui_file_xstrdup(buf->stream, &length);
    cleanup *old_cleanup = make_cleanup(xfree, buffer);
    if (length > 0)
      ui_out_field_string(u, fldname, buffer);
    else
      ui_out_field_skip(u, fldname);
    ui_file_rewind(buf->stream);
    do_cleanups(old_cleanup);
    return;
  }
  // A memory stream's text is written from where it lies.
  std::string_view text;
  // The view points into the stream's own memory, so the rewind has to wait until the field has
  // been written.
  if (u->impl->field_view != nullptr && ui_file_mem_view(buf->stream, &text)) {
    hold_stream_field hold;
    // Taken before the cut at a NUL: a stream that starts with a NUL still gives a string field
    // with empty text, and only a stream with nothing in it gives a skipped field.
    const bool empty = text.empty();
    // A C string would have ended at the first NUL.
    if (const void *nul = empty ? nullptr : memchr(text.data(), '\0', text.size()))
      text = text.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - text.data()));
    if (!empty)
      put_view_field(u, fldname != nullptr ? std::string_view(fldname) : std::string_view(),
                     text);
    else
      ui_out_field_skip(u, fldname);
    ui_file_rewind(buf->stream);
    return;
  }
  gathered.clear();
  // The lambda captures nothing, so that it converts to the plain function pointer ui_file_put
  // takes. The string travels as the context argument, and a stream may deliver its text in
  // several pieces.
  ui_file_put(
      buf->stream,
      [](void *dest, const char *text, long length) {
        static_cast<std::string *>(dest)->append(text, static_cast<size_t>(length));
      },
      &gathered);
  hold_stream_field hold;
  if (!gathered.empty())
    ui_out_field_string(u, fldname, gathered.c_str());
  else
    ui_out_field_skip(u, fldname);
  ui_file_rewind(buf->stream);
}

void ui_out_field_skip(ui_out *u, const char *fldname) {
  int fldno, width;
  enum ui_align align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_skip)
    u->impl->field_skip(u, fldno, width, align, fldname);
}

void ui_out_field_string(ui_out *u, const char *fldname, const char *string) {
  int fldno, width;
  enum ui_align align;
  verify_field(u, &fldno, &width, &align);
  // field_view wins when a writer has both callbacks. Null pointers become views with null data,
  // since building a view from a null C string is undefined.
  if (u->impl->field_view)
    u->impl->field_view(u, fldno, width, align,
                        fldname != nullptr ? std::string_view(fldname) : std::string_view(),
                        string != nullptr ? std::string_view(string) : std::string_view());
  else if (u->impl->field_string)
    u->impl->field_string(u, fldno, width, align, fldname, string);
}

void ui_out_field_view(ui_out *u, std::string_view fldname, std::string_view string) {
  // A C string would have ended at the first NUL.
  if (const void *nul = string.empty() ? nullptr : memchr(string.data(), '\0', string.size()))
    string = string.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - string.data()));
  if (u->impl->field_view == nullptr) {
    // Writers that take C strings get copies.
    std::string name(fldname), text(string);
    // A null name is passed on as null and not as an empty string, so the writer can still tell
    // that the field has no name.
    ui_out_field_string(u, fldname.data() != nullptr ? name.c_str() : nullptr, text.c_str());
    return;
  }
  put_view_field(u, fldname, string);
}

void ui_out_field_fmt(ui_out *u, const char *fldname, const char *format, ...) {
  int fldno, width;
  enum ui_align align;
  verify_field(u, &fldno, &width, &align);
  va_list args;
  va_start(args, format);
  if (u->impl->field_fmt)
    u->impl->field_fmt(u, fldno, width, align, fldname, format, args);
  va_end(args);
}

void ui_out_spaces(ui_out *u, int numspaces) {
  if (u->impl->spaces)
    u->impl->spaces(u, numspaces);
}
void ui_out_text(ui_out *u, const char *string) {
  if (u->impl->text)
    u->impl->text(u, string);
}
void ui_out_message(ui_out *u, int verbosity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (u->impl->message)
    u->impl->message(u, verbosity, format, args);
  va_end(args);
}
void ui_out_wrap_hint(ui_out *u, const char *identstring) {
  if (u->impl->wrap_hint)
    u->impl->wrap_hint(u, identstring);
}
void ui_out_flush(ui_out *u) {
  if (u->impl->flush)
    u->impl->flush(u);
}
int ui_out_redirect(ui_out *u, ui_file *outstream) {
  // A writer that cannot redirect gives -1, so the caller learns that the output still goes where
  // it went before.
  if (!u->impl->redirect)
    return -1;
  return u->impl->redirect(u, outstream);
}

ui_out_stream *ui_out_stream_new(ui_out *u) {
  ui_out_stream *tmp = static_cast<ui_out_stream *>(xmalloc(sizeof(ui_out_stream)));
  tmp->uiout = u;
  // The record owns this stream. ui_out_stream_delete has to release both, the stream first,
  // because the pointer to it lies in the record.
  tmp->stream = mem_fileopen();
  return tmp;
}

void ui_out_stream_delete(ui_out_stream *buf) {
  ui_file_delete(buf->stream);
  xfree(buf);
}

static void do_stream_delete(void *buf) { ui_out_stream_delete(static_cast<ui_out_stream *>(buf)); }

cleanup *make_cleanup_ui_out_stream_delete(ui_out_stream *buf) {
  return make_cleanup(do_stream_delete, buf);
}

void _initialize_ui_out(void) {
  // The builder registers no commands of its own.
}
