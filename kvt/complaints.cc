// Complaints, counted per call site and printed up to a settable limit.
#include "kvt/complaints.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"

namespace {
// Counts each complaint in a linked list and prints it while its count is within the user's limit.
// A complaint book holds the list, the wording and a series state that decides whether messages
// stand on lines of their own or run on along one line. Reporting looks up or creates the record,
// counts it, then prints and advances the series; clearing zeroes the counts, ends an open line
// and picks the series for the next run.
struct complain {
  const char *file;
  int line;
  const char *fmt;
  int counter;
  complain *next;
};

// These values index the explanation table, so its rows must keep this order.
enum complaint_series {
  ISOLATED_MESSAGE,
  FIRST_MESSAGE,
  SHORT_FIRST_MESSAGE,
  SUBSEQUENT_MESSAGE
};

struct complaint_explanation {
  const char *prefix;
  const char *postfix;
};

const complaint_explanation symfile_explanations[] = {
    {"During symbol reading, ", "."},
    {"During symbol reading...", "..."},
    {"", "..."},
    {"", "..."},
    {nullptr, nullptr}};

// Zero-initialized tail of the list. New records are put in front of it, and books made by
// get_complaints start from this same node.
complain complaint_sentinel;
// Starts at 0, which silences complaints until the setting is raised.
int stop_whining;
} // namespace

struct complaints {
  complain *root;
  int series;
  const complaint_explanation *explanation;
};

static complaints symfile_complaint_book = {&complaint_sentinel, 0, symfile_explanations};
complaints *symfile_complaints = &symfile_complaint_book;

// A null *c gets a new book, stored back through c so that later calls reuse it. With no
// explanation table, its messages go out as ordinary warnings.
static complaints *get_complaints(complaints **c) {
  if (*c != nullptr)
    return *c;
  *c = static_cast<complaints *>(xmalloc(sizeof(complaints)));
  (*c)->root = &complaint_sentinel;
  (*c)->series = ISOLATED_MESSAGE;
  (*c)->explanation = nullptr;
  return *c;
}

// Finds the record for a complaint, or adds one at the head of the list.
static complain *find_complaint(complaints *complaints, const char *file, int line,
                                const char *fmt) {
  complain *complaint;
  for (complaint = complaints->root; complaint != nullptr; complaint = complaint->next)
    if (complaint->fmt == fmt && complaint->file == file && complaint->line == line)
      return complaint;
  complaint = static_cast<complain *>(xmalloc(sizeof(complain)));
  complaint->fmt = fmt;
  complaint->file = file;
  complaint->line = line;
  complaint->counter = 0;
  complaint->next = complaints->root;
  complaints->root = complaint;
  return complaint;
}

// The attribute sits on a separate declaration because GCC rejects it on a definition. The 0 says
// there are no variable arguments to check against the format.
static void vcomplaint(complaints **c, const char *file, int line, const char *fmt, va_list args)
    KVT_PRINTF(4, 0);
static void vcomplaint(complaints **c, const char *file, int line, const char *fmt,
                       va_list args) {
  complaints *complaints = get_complaints(c);
  complain *complaint = find_complaint(complaints, file, line, fmt);
  enum complaint_series series;

  // Counting comes before the limit test, so silent complaints count too. With a limit of 2, the
  // first and second are printed and the third is not.
  complaint->counter++;
  if (complaint->counter > stop_whining)
    return;

  // Verbose mode overrides the book's series, and the switch below then stores SUBSEQUENT_MESSAGE
  // in the book as well.
  if (info_verbose)
    series = SUBSEQUENT_MESSAGE;
  else
    series = static_cast<complaint_series>(complaints->series);

  if (complaint->file != nullptr)
    internal_vwarning(complaint->file, complaint->line, complaint->fmt, args);
  else if (complaints->explanation == nullptr)
    vwarning(complaint->fmt, args);
  else {
    // For a message "bad tag", ISOLATED_MESSAGE prints "During symbol reading, bad tag." and a
    // newline. FIRST_MESSAGE prints "During symbol reading...bad tag..." and leaves the line open
    // for later ones.
    const complaint_explanation *e = &complaints->explanation[series];
    char *msg = xstrvprintf(fmt, args);
    cleanup *cleanups = make_cleanup(xfree, msg);
    wrap_here("");
    if (series != SUBSEQUENT_MESSAGE)
      begin_line();
    fprintf_filtered(kvt_stderr, "%s%s%s", e->prefix, msg, e->postfix);
    if (series == ISOLATED_MESSAGE)
      fputs_filtered("\n", kvt_stderr);
    else
      wrap_here("");
    do_cleanups(cleanups);
  }

  // An isolated message ended its own line, so the state stays; the others move on to
  // SUBSEQUENT_MESSAGE, which tells clear_complaints that a newline is due.
  switch (series) {
  case ISOLATED_MESSAGE:
    break;
  case FIRST_MESSAGE:
  case SHORT_FIRST_MESSAGE:
  case SUBSEQUENT_MESSAGE:
    complaints->series = SUBSEQUENT_MESSAGE;
    break;
  }
  kvt_flush(kvt_stderr);
}

void complaint(complaints **complaints, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vcomplaint(complaints, nullptr, 0, fmt, args);
  va_end(args);
}

void internal_complaint(complaints **complaints, const char *file, int line, const char *fmt,
                        ...) {
  va_list args;
  va_start(args, fmt);
  vcomplaint(complaints, file, line, fmt, args);
  va_end(args);
}

// Looks at the limit alone, not at the counts: a complaint that has used up its limit is silent
// even when this returns true.
bool complaints_shown(void) { return stop_whining > 0; }

// Records stay in the list and just their counts return to zero, so each complaint may be printed
// again up to the limit.
void clear_complaints(complaints **c, int less_verbose, int noisy) {
  complaints *complaints = get_complaints(c);
  for (complain *p = complaints->root; p != nullptr; p = p->next)
    p->counter = 0;

  // Must run before the series is overwritten below, since the old value tells whether a line is
  // still open.
  switch (complaints->series) {
  case FIRST_MESSAGE:
  case SHORT_FIRST_MESSAGE:
  case ISOLATED_MESSAGE:
    break;
  case SUBSEQUENT_MESSAGE:
    fputs_unfiltered("\n", kvt_stderr);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }

  // less_verbose of 0 selects isolated messages whatever noisy says. Otherwise noisy drops the
  // "During symbol reading..." prefix from the first message.
  if (!less_verbose)
    complaints->series = ISOLATED_MESSAGE;
  else if (!noisy)
    complaints->series = FIRST_MESSAGE;
  else
    complaints->series = SHORT_FIRST_MESSAGE;
}

static void complaints_show_value(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Max number of complaints about incorrect symbols is %s.\n"), value);
}

// The command writes stop_whining directly, so a new limit applies to counts already made: at a
// count of 3, raising it to 5 lets the next two through.
void _initialize_complaints(void) {
  add_setshow_zinteger_cmd("complaints", class_support, &stop_whining,
                           _("Set max number of complaints about incorrect symbols."),
                           _("Show max number of complaints about incorrect symbols."), nullptr,
                           nullptr, complaints_show_value, &setlist, &showlist);
}
