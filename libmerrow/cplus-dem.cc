// The demangler's one entry, cplus_demangle, with the style table, and the
// grammar of the older C++ manglings (zuk, lucid, arm, hp, edg): special
// names, function names and signatures, types, qualified names, templates
// and class names.
#include "libmerrow/demangle.h"
#include "libmerrow/libmerrow.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {

// Turns mangled C++ names back into source form. cplus_demangle picks decoders from the style bits
// and, when the others give nothing, runs the older grammar under one work budget through
// internal_cplus_demangle. There zuk_special or demangle_prefix takes the leading name, and
// demangle_signature then reads classes, qualifiers and arguments. These parsers share a cursor
// that they advance through the text, dstring buffers for the output, and a work_stuff holding
// remembered types, pending constructor or destructor marks and template arguments. A parser that
// fails may leave partial output, which its caller discards.
const struct demangler_engine libmerrow_demanglers[] = {
    {"none", no_demangling, "Demangling disabled"},
    {"auto", auto_demangling, "Automatic selection based on executable"},
    {"zuk", zuk_demangling, "ZUK (morvik) style demangling"},
    {"lucid", lucid_demangling, "Lucid (lcc) style demangling"},
    {"arm", arm_demangling, "ARM style demangling"},
    {"hp", hp_demangling, "HP (aCC) style demangling"},
    {"edg", edg_demangling, "EDG style demangling"},
    {"zuk-v3", zuk_v3_demangling, "ZUK (morvik) V3 ABI-style demangling"},
    {"java", java_demangling, "Java style demangling"},
    {"kesh", kesh_demangling, "KESH style demangling"},
    {nullptr, unknown_demangling, nullptr}};

// Used only when a call's options hold no style bit. It is one value for the whole process,
// whereas the work budget is kept per thread.
enum demangling_styles current_demangling_style = auto_demangling;

} // extern "C"

namespace {

// Slot 0 is the one set_cplus_marker_for_demangling replaces. Slot 2 repeats '$', so '$' stays a
// marker after such a change. is_marker reads exactly these three slots.
char cplus_markers[] = {'$', '.', '$', '\0'};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
// NUL is refused first, so a test on the character just behind a name is false at the end of the
// text, even if slot 0 has been set to NUL.
inline bool is_marker(char c) {
  return c != '\0' && (c == cplus_markers[0] || c == cplus_markers[1] || c == cplus_markers[2]);
}
// The first marker character at or after P, or null.
const char *find_marker(const char *p) {
  for (; *p != '\0'; ++p)
    if (is_marker(*p))
      return p;
  return nullptr;
}

// One operator spelling. Several rows may share a source text, so the table is searched by mangled
// name for decoding and by source text plus the ansi flag for encoding.
struct optable_row {
  const char *in;
  const char *out;
  // Read only by cplus_mangle_opname, which wants 1 with DMGL_ANSI and 0 without. Decoding accepts
  // both kinds of row.
  int ansi;
};

// Row order matters. demangle_expression takes the first row whose mangled name begins the text,
// so "new" stands before "ne" and "plus" before "pl". cplus_mangle_opname also takes the first
// match: "*=" with DMGL_ANSI gives "amu", not "aml". The leading blank in " new" and " delete" is
// what separates them from the word "operator".
const optable_row optable[] = {
    {"nw", " new", 1},          {"dl", " delete", 1},
    {"new", " new", 0},         {"delete", " delete", 0},
    {"vn", " new []", 1},       {"vd", " delete []", 1},
    {"as", "=", 1},             {"ne", "!=", 1},
    {"eq", "==", 1},            {"ge", ">=", 1},
    {"gt", ">", 1},             {"le", "<=", 1},
    {"lt", "<", 1},             {"plus", "+", 0},
    {"pl", "+", 1},             {"apl", "+=", 1},
    {"minus", "-", 0},          {"mi", "-", 1},
    {"ami", "-=", 1},           {"mult", "*", 0},
    {"ml", "*", 1},             {"amu", "*=", 1},
    {"aml", "*=", 1},           {"convert", "+", 0},
    {"negate", "-", 0},         {"trunc_mod", "%", 0},
    {"md", "%", 1},             {"amd", "%=", 1},
    {"trunc_div", "/", 0},      {"dv", "/", 1},
    {"adv", "/=", 1},           {"truth_andif", "&&", 0},
    {"aa", "&&", 1},            {"truth_orif", "||", 0},
    {"oo", "||", 1},            {"truth_not", "!", 0},
    {"nt", "!", 1},             {"postincrement", "++", 0},
    {"pp", "++", 1},            {"postdecrement", "--", 0},
    {"mm", "--", 1},            {"bit_ior", "|", 0},
    {"or", "|", 1},             {"aor", "|=", 1},
    {"bit_xor", "^", 0},        {"er", "^", 1},
    {"aer", "^=", 1},           {"bit_and", "&", 0},
    {"ad", "&", 1},             {"aad", "&=", 1},
    {"bit_not", "~", 0},        {"co", "~", 1},
    {"call", "()", 0},          {"cl", "()", 1},
    {"alshift", "<<", 0},       {"ls", "<<", 1},
    {"als", "<<=", 1},          {"arshift", ">>", 0},
    {"rs", ">>", 1},            {"ars", ">>=", 1},
    {"component", "->", 0},     {"pt", "->", 1},
    {"rf", "->", 1},            {"indirect", "*", 0},
    {"method_call", "->()", 0}, {"addr", "&", 0},
    {"array", "[]", 0},         {"vc", "[]", 1},
    {"compound", ", ", 0},      {"cm", ", ", 1},
    {"cond", "?:", 0},          {"cn", "?:", 1},
    {"max", ">?", 0},           {"mx", ">?", 1},
    {"min", "<?", 0},           {"mn", "<?", 1},
    {"nop", "", 0},             {"rm", "->*", 1},
    {"sz", "sizeof ", 1},
};
// A row added or dropped stops the build until this count is changed with it.
static_assert(sizeof optable / sizeof optable[0] == 79, "operator table has 79 rows");

// The row whose mangled name is exactly the LEN characters at S.
const optable_row *find_op(const char *s, size_t len) {
  // Both length and bytes must agree, so "ne" does not find the "new" row. The expression parser
  // needs a prefix match instead and walks the table itself.
  for (const optable_row &row : optable)
    if (strlen(row.in) == len && memcmp(row.in, s, len) == 0)
      return &row;
  return nullptr;
}

// Old manglings can refer back to earlier types so that a short name prints
// an enormous text, and their grammar recurses through types, templates and
// embedded names.  One budget per top-level call bounds the work, the depth
// and the length of every string; an exhausted budget fails the name.
enum {
  // Counts live old_depth guards across the whole top-level call, embedded names included; the
  // 257th nested guard fails.
  OLD_MAX_DEPTH = 256,
  // Caps the text already held plus the bytes asked for in one string_need call. The storage
  // behind it may be larger, because growth doubles the request.
  OLD_MAX_STRING = 1 << 20,
  OLD_BASE_STEPS = 20000,
  OLD_STEPS_PER_BYTE = 64
};

// Kept in the stack frame of the outermost with_budget call. Functions reach it through the
// thread-local pointer, so the parsers need no extra parameter.
struct demangle_budget {
  long steps;
  int depth;
  // Sticky: once set it stays set until the top-level call ends. Appenders report nothing when
  // they drop text, so this flag is how do_type and mop_up learn that a string may be incomplete.
  bool exhausted;
};

// Null whenever no top-level call is running on this thread. spend and old_depth then allow
// everything and count nothing.
thread_local demangle_budget *budget = nullptr;

bool spend() {
  if (budget == nullptr)
    return true;
  // The flag is tested before the counter, so after the first refusal each later call is refused
  // too, even where some caller ignored the earlier false.
  if (budget->exhausted || --budget->steps < 0) {
    budget->exhausted = true;
    return false;
  }
  return true;
}

bool exhausted() { return budget != nullptr && budget->exhausted; }

// Scope guard for the recursive parsers. Each declares one on entry and gives up if ok is false;
// leaving the function by any return path gives the depth back.
struct old_depth {
  bool ok;
  old_depth() {
    ok = spend();
    // The depth goes up even when spend has just failed, because the destructor takes one off
    // without looking at ok. Skipping the increment on failure would unbalance the count.
    if (budget != nullptr && ++budget->depth > OLD_MAX_DEPTH) {
      budget->exhausted = true;
      ok = false;
    }
  }
  ~old_depth() {
    if (budget != nullptr)
      --budget->depth;
  }
};

// Runs FN under a budget for a name of LEN bytes, unless one is running.
template <typename Fn> auto with_budget(size_t len, Fn fn) {
  // append_embedded_name re-enters cplus_demangle for a name inside a name. Running that inner
  // call on the outer budget keeps nested names from each starting with a fresh allowance.
  if (budget != nullptr)
    return fn();
  demangle_budget b;
  // A name of 100 bytes gets 20000 + 64 * 100 = 26400 steps. The length counts for at most
  // 1000000, which keeps the product small.
  b.steps = OLD_BASE_STEPS + OLD_STEPS_PER_BYTE * (long)(len > 1000000 ? 1000000 : len);
  b.depth = 0;
  b.exhausted = false;
  budget = &b;
  auto r = fn();
  // Must happen before the return, since b dies with this frame and the pointer would otherwise
  // outlive it.
  budget = nullptr;
  return r;
}

// ---------------------------------------------------------------------------
// Growable strings: the text is not NUL-terminated while it is built.

struct dstring {
  // All three pointers are null until string_need first allocates; from then on b <= p <= e. There
  // is no destructor: the owner calls string_delete, and a plain struct copy shares the same
  // storage.
  char *b = nullptr; // start of storage
  char *p = nullptr; // end of text
  char *e = nullptr; // end of storage
};

inline size_t len_of(const dstring *s) { return (size_t)(s->p - s->b); }
inline bool string_empty(const dstring *s) { return s->b == s->p; }

// Makes room for N more bytes behind the text. On failure the text is left as it was and the
// budget is marked exhausted, so callers that ignore the result still end with a failed name.
bool string_need(dstring *s, size_t n) {
  if (s->b == nullptr) {
    if (n > OLD_MAX_STRING) {
      if (budget != nullptr)
        budget->exhausted = true;
      return false;
    }
    if (n < 32)
      n = 32;
    s->p = s->b = (char *)xmalloc(n);
    s->e = s->b + n;
  } else if ((size_t)(s->e - s->p) < n) {
    size_t tem = len_of(s);
    if (tem + n > OLD_MAX_STRING) {
      if (budget != nullptr)
        budget->exhausted = true;
      return false;
    }
    // With 30 bytes held in 32 and 5 more wanted, the new size is (5 + 30) * 2 = 70. Doubling
    // keeps repeated short appends from reallocating each time.
    n += tem;
    n *= 2;
    s->b = (char *)xrealloc(s->b, n);
    // The block may have moved, so the end of the text is rebuilt from the length saved before the
    // call.
    s->p = s->b + tem;
    s->e = s->b + n;
  }
  return true;
}

// Leaves a valid empty string, so a second delete does nothing and the variable can be used again.
void string_delete(dstring *s) {
  free(s->b);
  s->b = s->e = s->p = nullptr;
}

// Forgets the pointers without freeing them. It suits fresh memory only; a string that still owns
// storage has to go through string_delete first.
void string_init(dstring *s) { s->b = s->p = s->e = nullptr; }
// Drops the text but keeps the storage for the next use.
void string_clear(dstring *s) { s->p = s->b; }

// When string_need refuses, nothing is appended and nothing is returned; the exhausted flag
// carries the failure. S must not point into P's own storage, which may move here.
void string_appendn(dstring *p, const char *s, size_t n) {
  if (n != 0 && string_need(p, n)) {
    memcpy(p->p, s, n);
    p->p += n;
  }
}

void string_append(dstring *p, const char *s) {
  if (s != nullptr && *s != '\0')
    string_appendn(p, s, strlen(s));
}

void string_appends(dstring *p, const dstring *s) {
  if (!string_empty(s))
    string_appendn(p, s->b, len_of(s));
}

// The mirrors of the three appenders, adding at the front instead.
void string_prependn(dstring *p, const char *s, size_t n) {
  if (n != 0 && string_need(p, n)) {
    // Source and target overlap, hence memmove. The old text is shifted up by N before the new
    // text is copied into the gap at the front.
    memmove(p->b + n, p->b, len_of(p));
    p->p += n;
    memcpy(p->b, s, n);
  }
}

void string_prepend(dstring *p, const char *s) {
  if (s != nullptr && *s != '\0')
    string_prependn(p, s, strlen(s));
}

void string_prepends(dstring *p, const dstring *s) {
  if (!string_empty(s))
    string_prependn(p, s->b, len_of(s));
}

void string_append_template_idx(dstring *s, int i) {
  // Room for "T", the longest int with its sign, and the NUL.
  char buf[24];
  snprintf(buf, sizeof buf, "T%d", i);
  string_append(s, buf);
}

inline void append_blank(dstring *s) {
  if (!string_empty(s))
    string_append(s, " ");
}

// ---------------------------------------------------------------------------
// Work state

struct work_stuff {
  int options;
  // Mangled text, not printed text, of the types seen so far. 'T' and 'N' codes name an entry by
  // index and it is parsed again at each use. Entries are owned, NUL-terminated copies.
  char **typevec;
  // Printed text of class names and qualified prefixes, in the order they were completed; a 'K'
  // code and an index copy one back. With "foo::bar" the entries are "foo" and then "foo::bar".
  char **ktypevec;
  // Printed text of types for 'B' codes. A slot is reserved by register_Btype before its type is
  // parsed, so an entry can be null for a while.
  char **btypevec;
  int numk;
  int numb;
  int ksize;
  int bsize;
  int ntypes;
  int typevec_size;
  // Bit 0 means a constructor whose name is still to be taken from its class. The value 2 instead
  // marks a "global constructors keyed to" name, and leaves bit 0 clear so the class code does not
  // react. The destructor field works the same way.
  int constructor;
  int destructor;
  int static_type;
  // Length of the class name before its template arguments. The value -1 asks the template code to
  // record it, and 0 means the class has no arguments.
  int temp_start;
  int type_quals;
  int dllimported;
  // Printed arguments of the current function template, filled by the 'H' form of
  // demangle_template. While it is null, parameter references print as "T0", "T1" and so on.
  char **tmpl_argvec;
  int ntmpl_args;
  // A nesting count, not a flag: while it is above zero remember_type stores nothing, so types
  // inside nested argument lists do not shift the indexes of the outer ones.
  int forgetting_types;
  // Printed text of the last argument parsed, which an 'n' code repeats. Both the dstring and its
  // text are heap blocks owned here.
  dstring *previous_argument;
  // Copies of the previous argument still to be handed out by do_arg.
  int nrepeats;
};

enum type_kind_t {
  // Must stay zero: do_type returns its kind as an int with 0 for failure. The kind also tells
  // demangle_template_value_parm how the value after a type is written.
  tk_none,
  tk_pointer,
  tk_reference,
  tk_integral,
  tk_bool,
  tk_char,
  tk_real
};

// Bits that are combined and used directly as an index into the table of qualifier_string.
enum { TYPE_UNQUALIFIED = 0, TYPE_QUAL_CONST = 1, TYPE_QUAL_VOLATILE = 2, TYPE_QUAL_RESTRICT = 4 };

inline bool style(const work_stuff *w, int bit) { return (w->options & bit) != 0; }
// These macros read a variable named work from the scope they are used in.
#define AUTO_DEMANGLING style(work, auto_demangling)
#define ZUK_DEMANGLING style(work, zuk_demangling)
#define LUCID_DEMANGLING style(work, lucid_demangling)
#define ARM_DEMANGLING style(work, arm_demangling)
#define HP_DEMANGLING style(work, hp_demangling)
#define EDG_DEMANGLING style(work, edg_demangling)
#define PRINT_ANSI_QUALIFIERS style(work, DMGL_ANSI)
#define PRINT_ARG_TYPES style(work, DMGL_PARAMS)
#define SCOPE_STRING(work) (((work)->options & DMGL_JAVA) ? "." : "::")
// The four styles that name constructors "__ct" and number back references from 1. The automatic
// style is not among them and follows the zuk paths.
#define ARM_LIKE (LUCID_DEMANGLING || ARM_DEMANGLING || HP_DEMANGLING || EDG_DEMANGLING)

char *copy_text(const char *s, size_t len) {
  char *t = (char *)xmalloc(len + 1);
  memcpy(t, s, len);
  t[len] = '\0';
  return t;
}

char **copy_vec(char **from, int n, int capacity) {
  if (from == nullptr)
    return nullptr;
  // Allocates the full capacity, not just the used part, because the copied size field makes grow
  // believe that much room exists. At least one slot is asked for.
  char **to = (char **)xmalloc(sizeof(char *) * (size_t)(capacity > 0 ? capacity : 1));
  // Null entries stay null; a reserved 'B' slot that has not been filled yet is one.
  for (int i = 0; i < n; ++i)
    to[i] = from[i] != nullptr ? xstrdup(from[i]) : nullptr;
  return to;
}

void free_vec(char **vec, int n) {
  if (vec == nullptr)
    return;
  for (int i = 0; i < n; ++i)
    free(vec[i]);
  free(vec);
}

// Empties the list but keeps the array, so the next remembered type gets index 0 again.
void forget_types(work_stuff *work) {
  while (work->ntypes > 0) {
    --work->ntypes;
    free(work->typevec[work->ntypes]);
    work->typevec[work->ntypes] = nullptr;
  }
}

void forget_B_and_K_types(work_stuff *work) {
  while (work->numk > 0) {
    --work->numk;
    free(work->ktypevec[work->numk]);
    work->ktypevec[work->numk] = nullptr;
  }
  while (work->numb > 0) {
    --work->numb;
    free(work->btypevec[work->numb]);
    work->btypevec[work->numb] = nullptr;
  }
}

// Nulls each pointer and size it frees, so running it twice is harmless; cplus_demangle_older does
// so, directly and again through delete_work_stuff.
void squangle_mop_up(work_stuff *work) {
  forget_B_and_K_types(work);
  free(work->btypevec);
  work->btypevec = nullptr;
  work->bsize = 0;
  free(work->ktypevec);
  work->ktypevec = nullptr;
  work->ksize = 0;
}

// Leaves the 'B' and 'K' tables alone. mop_up calls this at the end of each
// internal_cplus_demangle, including the inner one for a thunk, after which the outer name goes on
// with the same tables.
void delete_non_B_K_work_stuff(work_stuff *work) {
  forget_types(work);
  free(work->typevec);
  work->typevec = nullptr;
  work->typevec_size = 0;
  free_vec(work->tmpl_argvec, work->ntmpl_args);
  work->tmpl_argvec = nullptr;
  work->ntmpl_args = 0;
  if (work->previous_argument != nullptr) {
    string_delete(work->previous_argument);
    free(work->previous_argument);
    work->previous_argument = nullptr;
  }
}

void delete_work_stuff(work_stuff *work) {
  delete_non_B_K_work_stuff(work);
  squangle_mop_up(work);
}

// Deep copy. TO is freed first, so it must already be a valid or zeroed state, and it must not be
// the same object as FROM.
void work_stuff_copy_to_from(work_stuff *to, work_stuff *from) {
  delete_work_stuff(to);
  *to = *from;
  // The struct assignment has just made both states point at the same arrays. Each owned pointer
  // is now replaced by a copy, or both owners would free the same blocks.
  to->typevec = copy_vec(from->typevec, from->ntypes, from->typevec_size);
  to->ktypevec = copy_vec(from->ktypevec, from->numk, from->ksize);
  to->btypevec = copy_vec(from->btypevec, from->numb, from->bsize);
  to->tmpl_argvec = copy_vec(from->tmpl_argvec, from->ntmpl_args, from->ntmpl_args);
  if (from->previous_argument != nullptr) {
    to->previous_argument = (dstring *)xmalloc(sizeof(dstring));
    string_init(to->previous_argument);
    string_appends(to->previous_argument, from->previous_argument);
  }
}

// Called before each store, with USED the slot about to be written. Capacity starts at INITIAL and
// doubles, for example 3, 6, 12.
void grow(char ***vec, int *size, int used, int initial) {
  if (used < *size)
    return;
  *size = *size == 0 ? initial : *size * 2;
  *vec = (char **)xrealloc(*vec, sizeof(char *) * (size_t)*size);
}

void remember_type(work_stuff *work, const char *start, size_t len) {
  if (work->forgetting_types)
    return;
  grow(&work->typevec, &work->typevec_size, work->ntypes, 3);
  work->typevec[work->ntypes++] = copy_text(start, len);
}

void remember_Ktype(work_stuff *work, const char *start, size_t len) {
  grow(&work->ktypevec, &work->ksize, work->numk, 5);
  // An empty dstring has a null start, so "" stands in for it and an empty entry is stored instead
  // of a null one.
  work->ktypevec[work->numk++] = copy_text(start != nullptr ? start : "", len);
}

// Reserves the next 'B' number before the type is read. Types nested in it then get later numbers:
// the outer one is 0 and the first inner one 1, although the inner text is finished earlier.
int register_Btype(work_stuff *work) {
  grow(&work->btypevec, &work->bsize, work->numb, 5);
  work->btypevec[work->numb] = nullptr;
  return work->numb++;
}

void remember_Btype(work_stuff *work, const char *start, size_t len, int index) {
  free(work->btypevec[index]);
  work->btypevec[index] = copy_text(start != nullptr ? start : "", len);
}

// ---------------------------------------------------------------------------
// Numbers

int consume_count(const char **type) {
  // Reads a whole run of digits: "12ab" gives 12 and leaves the cursor on "a". No digit gives -1
  // with the cursor unmoved.
  if (!is_digit(**type))
    return -1;
  long count = 0;
  while (is_digit(**type)) {
    count = count * 10 + (**type - '0');
    (*type)++;
    if (count > INT_MAX) {
      // On overflow the rest of the number is skipped too, so the cursor never stops in the middle
      // of it.
      while (is_digit(**type))
        (*type)++;
      return -1;
    }
  }
  return (int)count;
}

// A bare count is one digit only: "12" gives 1 and leaves "2". Longer counts stand between
// underscores: "_12_" gives 12 with both underscores consumed. Anything else gives -1, possibly
// with part of the text consumed.
int consume_count_with_underscores(const char **mangled) {
  int idx;
  if (**mangled == '_') {
    (*mangled)++;
    if (!is_digit(**mangled))
      return -1;
    idx = consume_count(mangled);
    if (**mangled != '_')
      return -1;
    (*mangled)++;
  } else {
    if (!is_digit(**mangled))
      return -1;
    idx = **mangled - '0';
    (*mangled)++;
  }
  return idx;
}

// One digit counts alone unless the whole run of digits is closed by "_". "12_x" gives 12 and
// leaves "x", while "12x" gives 1 and leaves "2x", since the next digit may start a type of its
// own.
bool get_count(const char **type, int *count) {
  if (!is_digit(**type))
    return false;
  *count = **type - '0';
  (*type)++;
  if (is_digit(**type)) {
    const char *p = *type;
    long n = *count;
    do {
      n = n * 10 + (*p - '0');
      p++;
      if (n > INT_MAX)
        return false;
    } while (is_digit(*p));
    if (*p == '_') {
      *type = p + 1;
      *count = (int)n;
    }
  }
  return true;
}

int code_for_qualifier(char c) {
  switch (c) {
  case 'C':
    return TYPE_QUAL_CONST;
  case 'V':
    return TYPE_QUAL_VOLATILE;
  case 'u':
    return TYPE_QUAL_RESTRICT;
  default:
    return TYPE_UNQUALIFIED;
  }
}

const char *qualifier_string(int type_quals) {
  static const char *const texts[] = {"",
                                      "const",
                                      "volatile",
                                      "const volatile",
                                      "__restrict",
                                      "const __restrict",
                                      "volatile __restrict",
                                      "const volatile __restrict"};
  // The three bits select the text: const with restrict is 1 + 4 = 5, "const __restrict". The mask
  // keeps the index inside the eight entries.
  return texts[type_quals & 7];
}

const char *demangle_qualifier(char c) { return qualifier_string(code_for_qualifier(c)); }

// ---------------------------------------------------------------------------
// The grammar

int do_type(work_stuff *, const char **, dstring *);
bool demangle_qualified(work_stuff *, const char **, dstring *, int, int);
bool demangle_template(work_stuff *, const char **, dstring *, dstring *, int, int);
bool demangle_template_value_parm(work_stuff *, const char **, dstring *, type_kind_t);
bool demangle_args(work_stuff *, const char **, dstring *);
bool demangle_nested_args(work_stuff *, const char **, dstring *);
bool demangle_signature(work_stuff *, const char **, dstring *);
bool demangle_class_name(work_stuff *, const char **, dstring *);
void demangle_arm_hp_template(work_stuff *, const char **, int, dstring *);
char *internal_cplus_demangle(work_stuff *, const char *);
bool zuk_special(work_stuff *, const char **, dstring *);

// An embedded mangled name of LEN characters, demangled on its own, or
// copied when it does not demangle.
void append_embedded_name(work_stuff *work, dstring *s, const char *name, size_t len) {
  // The name sits inside a longer text, while cplus_demangle reads up to a NUL, hence the
  // terminated copy. The inner call starts with its own work_stuff, so back references in it do
  // not see the types of the outer name.
  char *copy = copy_text(name, len);
  char *dem = cplus_demangle(copy, work->options);
  if (dem != nullptr) {
    string_append(s, dem);
    free(dem);
  } else
    string_appendn(s, name, len);
  free(copy);
}

void copy_digits(const char **p, dstring *s) {
  const char *start = *p;
  while (is_digit(**p))
    (*p)++;
  string_appendn(s, start, (size_t)(*p - start));
}

// A '-' is copied and a '+' is dropped. It may fail after writing the '-', so callers discard ARG
// on false.
bool snarf_numeric_literal(const char **args, dstring *arg) {
  if (**args == '-') {
    string_append(arg, "-");
    (*args)++;
  } else if (**args == '+')
    (*args)++;
  if (!is_digit(**args))
    return false;
  copy_digits(args, arg);
  return true;
}

// Entered on 'E' and ends behind 'W'; operands and operators alternate, starting with an operand.
// "E3pl4W" for an integral kind prints "(3 + 4)". Reaching the end of the text before 'W' fails.
bool demangle_expression(work_stuff *work, const char **mangled, dstring *s,
                         type_kind_t tk) {
  bool need_operator = false;
  bool success = true;
  string_append(s, "(");
  (*mangled)++;
  while (success && **mangled != 'W' && **mangled != '\0') {
    if (need_operator) {
      success = false;
      size_t len = strlen(*mangled);
      // Operator names are not delimited, so the first row that is a prefix of the remaining text
      // wins.
      for (const optable_row &row : optable) {
        size_t l = strlen(row.in);
        if (l <= len && memcmp(row.in, *mangled, l) == 0) {
          string_append(s, " ");
          string_append(s, row.out);
          string_append(s, " ");
          success = true;
          (*mangled) += l;
          break;
        }
      }
      if (!success)
        break;
    } else
      need_operator = true;
    success = demangle_template_value_parm(work, mangled, s, tk);
  }
  if (**mangled != 'W')
    return false;
  string_append(s, ")");
  (*mangled)++;
  return success;
}

// Besides expressions and qualified names, a number has several spellings: "12" and "m12" for 12
// and -12, "_12_" for 12, and "_m12_" for -12. A bare number leaves a following underscore in
// place, because it belongs to whatever surrounds the value.
bool demangle_integral_value(work_stuff *work, const char **mangled, dstring *s) {
  if (**mangled == 'E')
    return demangle_expression(work, mangled, s, tk_integral);
  if (**mangled == 'Q' || **mangled == 'K')
    return demangle_qualified(work, mangled, s, 0, 1);
  bool multidigit_without_leading_underscore = false;
  bool leave_following_underscore = false;
  if (**mangled == '_') {
    if ((*mangled)[1] == 'm') {
      // "_m" and a number: the underscore that matches the leading one is
      // consumed after the number.
      multidigit_without_leading_underscore = true;
      string_append(s, "-");
      (*mangled) += 2;
    } else
      leave_following_underscore = true;
  } else {
    if (**mangled == 'm') {
      string_append(s, "-");
      (*mangled)++;
    }
    multidigit_without_leading_underscore = true;
    leave_following_underscore = true;
  }
  int value = multidigit_without_leading_underscore ? consume_count(mangled)
                                                    : consume_count_with_underscores(mangled);
  if (value == -1)
    return false;
  char buf[24];
  snprintf(buf, sizeof buf, "%d", value);
  string_append(s, buf);
  // True only for the "_m" form, whose leading underscore was consumed by hand. In "_12_"
  // consume_count_with_underscores has already taken the closing one.
  if ((value > 9 || multidigit_without_leading_underscore) && !leave_following_underscore &&
      **mangled == '_')
    (*mangled)++;
  return true;
}

// A template parameter reference: an index and a level.
bool demangle_template_parm_ref(work_stuff *work, const char **mangled, dstring *s) {
  int idx = consume_count_with_underscores(mangled);
  // The index is checked only when arguments are known. The second count, the level, is read to
  // move the cursor and otherwise unused.
  if (idx == -1 || (work->tmpl_argvec != nullptr && idx >= work->ntmpl_args) ||
      consume_count_with_underscores(mangled) == -1)
    return false;
  // The slot is still null when a parameter refers to one not parsed yet; string_append then adds
  // nothing.
  if (work->tmpl_argvec != nullptr)
    string_append(s, work->tmpl_argvec[idx]);
  else
    string_append_template_idx(s, idx);
  return true;
}

bool demangle_template_value_parm(work_stuff *work, const char **mangled, dstring *s,
                                  type_kind_t tk) {
  old_depth guard;
  if (!guard.ok)
    return false;
  // A reference to another template parameter can stand in for a value of any kind.
  if (**mangled == 'Y') {
    (*mangled)++;
    return demangle_template_parm_ref(work, mangled, s);
  }
  switch (tk) {
  case tk_integral:
    return demangle_integral_value(work, mangled, s);
  case tk_char: {
    if (**mangled == 'm') {
      string_append(s, "-");
      (*mangled)++;
    }
    string_append(s, "'");
    // The character is written as its decimal code: "65" prints 'A' between quotes. Zero, a
    // missing number and an overflow all fail.
    int val = consume_count(mangled);
    if (val <= 0)
      return false;
    char c = (char)val;
    string_appendn(s, &c, 1);
    string_append(s, "'");
    return true;
  }
  case tk_bool: {
    int val = consume_count(mangled);
    if (val == 0)
      string_append(s, "false");
    else if (val == 1)
      string_append(s, "true");
    else
      return false;
    return true;
  }
  case tk_real:
    if (**mangled == 'E')
      return demangle_expression(work, mangled, s, tk);
    if (**mangled == 'm') {
      string_append(s, "-");
      (*mangled)++;
    }
    copy_digits(mangled, s);
    // The fraction and then the exponent, each optional: "m1.5e3" prints "-1.5e3".
    for (char part : {'.', 'e'}) {
      if (**mangled == part) {
        string_appendn(s, *mangled, 1);
        (*mangled)++;
        copy_digits(mangled, s);
      }
    }
    return true;
  case tk_pointer:
  case tk_reference: {
    if (**mangled == 'Q')
      return demangle_qualified(work, mangled, s, 0, 1);
    int symbol_len = consume_count(mangled);
    // The length comes from the name itself and is checked against the text that is left before
    // the cursor moves by it.
    if (symbol_len == -1 || (size_t)symbol_len > strlen(*mangled))
      return false;
    // A length of zero is the null pointer, printed as "0" with no symbol behind it.
    if (symbol_len == 0) {
      string_append(s, "0");
      return true;
    }
    if (tk == tk_pointer)
      string_append(s, "&");
    append_embedded_name(work, s, *mangled, (size_t)symbol_len);
    *mangled += symbol_len;
    return true;
  }
  default:
    return false;
  }
}

bool demangle_template_template_parm(work_stuff *work, const char **mangled,
                                     dstring *tname) {
  // Entered behind the 'z'. A count is followed by that many parameters, with 'Z' for a type
  // parameter: "2ZZ" prints "template <class, class> class".
  old_depth guard;
  if (!guard.ok)
    return false;
  bool success = true;
  int r;
  string_append(tname, "template <");
  if (get_count(mangled, &r) && strnlen(*mangled, (size_t)r) >= (size_t)r) {
    for (int i = 0; i < r; i++) {
      if (i > 0)
        string_append(tname, ", ");
      if (**mangled == 'Z') {
        (*mangled)++;
        string_append(tname, "class");
      } else if (**mangled == 'z') {
        (*mangled)++;
        success = demangle_template_template_parm(work, mangled, tname);
        if (!success)
          break;
      } else {
        dstring temp;
        success = do_type(work, mangled, &temp) != 0;
        if (success)
          string_appends(tname, &temp);
        string_delete(&temp);
        if (!success)
          break;
      }
      if (!spend()) {
        success = false;
        break;
      }
    }
  }
  // Separates two closing brackets, so nested lists end in "> >" and not in the shift operator.
  if (!string_empty(tname) && tname->p[-1] == '>')
    string_append(tname, " ");
  string_append(tname, "> class");
  return success;
}

void set_tmpl_arg(work_stuff *work, int i, const char *s, size_t len) {
  free(work->tmpl_argvec[i]);
  work->tmpl_argvec[i] = copy_text(s != nullptr ? s : "", len);
}

// Entered on 't' for a class template, whose name comes first, or on 'H' for the arguments of a
// function template. "t3Foo1Zi" prints "Foo<int>". Only the function form replaces
// work->tmpl_argvec. TRAWNAME, if given, gets the name without arguments, and REMEMBER adds the
// finished text to the 'B' table.
bool demangle_template(work_stuff *work, const char **mangled, dstring *tname,
                       dstring *trawname, int is_type, int remember) {
  old_depth guard;
  if (!guard.ok)
    return false;
  // Becomes true only through an argument that parses, so a count of zero makes the template fail.
  bool success = false;
  bool is_java_array = false;
  int r;
  (*mangled)++;
  if (is_type) {
    if (**mangled == 'z') {
      (*mangled)++;
      // One character after the 'z' is skipped unread; this test keeps that step from passing the
      // terminator.
      if (**mangled == '\0')
        return false;
      (*mangled)++;
      dstring name;
      if (!demangle_template_parm_ref(work, mangled, &name)) {
        string_delete(&name);
        return false;
      }
      string_appends(tname, &name);
      if (trawname != nullptr)
        string_appends(trawname, &name);
      string_delete(&name);
    } else {
      if ((r = consume_count(mangled)) <= 0 || strlen(*mangled) < (size_t)r)
        return false;
      // A Java array is written as a template but printed as element type and brackets:
      // "t6JArray1Zi" becomes "int[]".
      is_java_array = (work->options & DMGL_JAVA) && strncmp(*mangled, "JArray1Z", 8) == 0;
      if (!is_java_array)
        string_appendn(tname, *mangled, (size_t)r);
      if (trawname != nullptr)
        string_appendn(trawname, *mangled, (size_t)r);
      *mangled += r;
    }
  }
  if (!is_java_array)
    string_append(tname, "<");
  // Every argument takes at least one character: a larger count is bogus
  // and must not size the argument vector.
  if (!get_count(mangled, &r) || strnlen(*mangled, (size_t)r) < (size_t)r)
    return false;
  if (!is_type) {
    free_vec(work->tmpl_argvec, work->ntmpl_args);
    work->tmpl_argvec = (char **)xmalloc(sizeof(char *) * (size_t)(r > 0 ? r : 1));
    work->ntmpl_args = r;
    // Slots start null because set_tmpl_arg frees the old entry before storing, and an early
    // failure leaves the later ones unset for free_vec.
    for (int i = 0; i < r; i++)
      work->tmpl_argvec[i] = nullptr;
  }
  for (int i = 0; i < r; i++) {
    if (!spend()) {
      success = false;
      break;
    }
    if (i > 0)
      string_append(tname, ", ");
    if (**mangled == 'Z') {
      // A type parameter.
      (*mangled)++;
      dstring temp;
      success = do_type(work, mangled, &temp) != 0;
      if (success)
        string_appends(tname, &temp);
      if (!is_type)
        set_tmpl_arg(work, i, temp.b, len_of(&temp));
      string_delete(&temp);
      if (!success)
        break;
    } else if (**mangled == 'z') {
      // A template template parameter.
      (*mangled)++;
      success = demangle_template_template_parm(work, mangled, tname);
      int r2;
      if (success && (r2 = consume_count(mangled)) > 0 && strlen(*mangled) >= (size_t)r2) {
        string_append(tname, " ");
        string_appendn(tname, *mangled, (size_t)r2);
        if (!is_type)
          set_tmpl_arg(work, i, *mangled, (size_t)r2);
        *mangled += r2;
      }
      if (!success)
        break;
    } else {
      // A value parameter: its type, then the value.
      dstring temp;
      int kind = do_type(work, mangled, &temp);
      // Only the kind of the type matters here; its text is dropped. For "i5" the output is just
      // "5".
      string_delete(&temp);
      success = kind != 0;
      if (!success)
        break;
      dstring param;
      // A class template prints straight into its name. A function template needs the value by
      // itself first, to store it for later parameter references.
      dstring *s = is_type ? tname : &param;
      success = demangle_template_value_parm(work, mangled, s, (type_kind_t)kind);
      if (!success) {
        if (!is_type)
          string_delete(&param);
        break;
      }
      if (!is_type) {
        set_tmpl_arg(work, i, param.b, len_of(&param));
        string_appends(tname, &param);
        string_delete(&param);
      }
    }
  }
  if (is_java_array)
    string_append(tname, "[]");
  else {
    if (!string_empty(tname) && tname->p[-1] == '>')
      string_append(tname, " ");
    string_append(tname, ">");
  }
  if (is_type && remember) {
    // The 'B' number is taken after the arguments, so types remembered inside the list come first.
    // Plain class names, in contrast, reserve their number before parsing.
    int bindex = register_Btype(work);
    remember_Btype(work, tname->b, len_of(tname), bindex);
  }
  return success;
}

// Finds MARKER within the N characters at MANGLED followed by a count that
// covers exactly the rest of them, starting with "_".
bool template_marker(const char *mangled, int n, const char *marker, const char **anchor,
                     const char **args) {
  // In "Foo__pt__2_i" the count 2 covers "_i", the rest of the name, so ANCHOR is left on "__pt__"
  // and ARGS on "i". Only the first occurrence of the marker is tried.
  const char *e = mangled + n;
  size_t ml = strlen(marker);
  const char *found = nullptr;
  for (const char *p = mangled; p + ml <= e; ++p)
    if (memcmp(p, marker, ml) == 0) {
      found = p;
      break;
    }
  if (found == nullptr)
    return false;
  *anchor = found;
  *args = found + ml;
  int len = consume_count(args);
  if (len == -1)
    return false;
  if (*args + len == e && **args == '_') {
    ++*args;
    return true;
  }
  return false;
}

bool has_marker(const char *mangled, int n, const char *marker) {
  size_t ml = strlen(marker);
  for (const char *p = mangled; p + ml <= mangled + n; ++p)
    if (memcmp(p, marker, ml) == 0)
      return true;
  return false;
}

// Splits a template class name from its encoded arguments. The automatic and edg styles choose the
// marker by presence, in the order below, and the first one present decides alone: if its count
// does not fit, the later markers are not tried.
bool arm_pt(work_stuff *work, const char *mangled, int n, const char **anchor,
            const char **args) {
  if ((ARM_DEMANGLING || HP_DEMANGLING) &&
      template_marker(mangled, n, "__pt__", anchor, args))
    return true;
  if (AUTO_DEMANGLING || EDG_DEMANGLING) {
    if (has_marker(mangled, n, "__tm__"))
      return template_marker(mangled, n, "__tm__", anchor, args);
    if (has_marker(mangled, n, "__ps__"))
      return template_marker(mangled, n, "__ps__", anchor, args);
    if (has_marker(mangled, n, "__pt__"))
      return template_marker(mangled, n, "__pt__", anchor, args);
    return template_marker(mangled, n, "__S", anchor, args);
  }
  return false;
}

// A sign letter, then 'P' or 'N' and digits: "SP5" gives "5", "SN5" gives "-5" and "UP5" gives
// "5U". 'M' stands alone for one fixed value and takes no digits.
bool do_hpacc_template_const_value(const char **mangled, dstring *result) {
  if (**mangled != 'U' && **mangled != 'S')
    return false;
  bool unsigned_const = **mangled == 'U';
  (*mangled)++;
  switch (**mangled) {
  case 'N':
    string_append(result, "-");
    (*mangled)++;
    break;
  case 'P':
    (*mangled)++;
    break;
  case 'M':
    string_append(result, "-2147483648");
    (*mangled)++;
    return true;
  default:
    return false;
  }
  if (!is_digit(**mangled))
    return false;
  while (is_digit(**mangled)) {
    string_appendn(result, *mangled, 1);
    (*mangled)++;
  }
  if (unsigned_const)
    string_append(result, "U");
  return true;
}

bool do_hpacc_template_literal(work_stuff *work, const char **mangled, dstring *result) {
  if (**mangled != 'A')
    return false;
  (*mangled)++;
  int literal_len = consume_count(mangled);
  if (literal_len <= 0 || (size_t)literal_len > strlen(*mangled))
    return false;
  string_append(result, "&");
  append_embedded_name(work, result, *mangled, (size_t)literal_len);
  (*mangled) += literal_len;
  return true;
}

// Entered on a name of N characters with an 'X' behind it; arguments follow until "_" or the end.
// "FooXTi" with N = 3 prints "Foo<int>". N is 0 when demangle_function_name has already written
// the name.
void demangle_hp_template_args(work_stuff *work, const char **mangled, int n,
                               dstring *declp) {
  // The class name ends before any "<" of a specialisation.
  const char *angle = (const char *)memchr(*mangled, '<', (size_t)n);
  if (angle != nullptr)
    string_appendn(declp, *mangled, (size_t)(angle - *mangled));
  else
    string_appendn(declp, *mangled, (size_t)n);
  (*mangled) += n + 1;
  if (work->temp_start == -1)
    work->temp_start = (int)len_of(declp);
  int hold_options = work->options;
  // Parameter lists inside function types are part of a template argument's identity, so they are
  // printed here even if the caller asked for none. The old options come back before returning.
  work->options |= DMGL_PARAMS;
  string_append(declp, "<");
  dstring arg;
  for (;;) {
    // do_type initialises its result without freeing it, so the text of the previous round has to
    // be released first.
    string_delete(&arg);
    if (!spend())
      break;
    bool ok;
    switch (**mangled) {
    case 'T':
      (*mangled)++;
      ok = do_type(work, mangled, &arg) != 0;
      break;
    case 'U':
    case 'S':
      ok = do_hpacc_template_const_value(mangled, &arg);
      break;
    case 'A':
      ok = do_hpacc_template_literal(work, mangled, &arg);
      break;
    default:
      ok = false;
      break;
    }
    if (!ok)
      break;
    string_appends(declp, &arg);
    if (**mangled == '\0' || **mangled == '_')
      break;
    string_append(declp, ",");
  }
  string_append(declp, ">");
  string_delete(&arg);
  if (**mangled == '_')
    (*mangled)++;
  work->options = hold_options;
}

// Prints a class name of N characters with any template arguments coded inside it, recognised by
// the style's marker. It returns no status, and moves the cursor past the name even when the depth
// guard refuses. N must not exceed the text left, since the character at N is read.
void demangle_arm_hp_template(work_stuff *work, const char **mangled, int n,
                              dstring *declp) {
  old_depth guard;
  const char *e = *mangled + n;
  const char *p, *args;
  if (!guard.ok) {
    *mangled = e;
    return;
  }
  if (HP_DEMANGLING && (*mangled)[n] == 'X') {
    demangle_hp_template_args(work, mangled, n, declp);
    return;
  }
  if (arm_pt(work, *mangled, n, &p, &args)) {
    string_appendn(declp, *mangled, (size_t)(p - *mangled));
    if (work->temp_start == -1)
      work->temp_start = (int)len_of(declp);
    int hold_options = work->options;
    work->options |= DMGL_PARAMS;
    string_append(declp, "<");
    dstring arg;
    while (args < e && spend()) {
      string_delete(&arg);
      bool ok = true;
      if (*args == 'X') {
        // A typed literal: the type in parentheses, then "L" and digits.
        args++;
        // A literal with its type, for example "XiL5", prints "(int)5".
        dstring type_str;
        ok = do_type(work, &args, &type_str) != 0;
        if (ok) {
          string_append(&arg, "(");
          string_appends(&arg, &type_str);
          string_append(&arg, ")");
          ok = *args == 'L';
          if (ok) {
            args++;
            ok = snarf_numeric_literal(&args, &arg);
          }
        }
        string_delete(&type_str);
      } else if (*args == 'L') {
        args++;
        ok = snarf_numeric_literal(&args, &arg);
      } else {
        const char *old_args = args;
        // do_type accepts an empty type, so an argument that moves nothing is refused here;
        // otherwise the loop would make no progress.
        ok = do_type(work, &args, &arg) != 0 && args != old_args;
      }
      if (!ok)
        break;
      string_appends(declp, &arg);
      string_append(declp, ",");
    }
    string_delete(&arg);
    // Each argument wrote a comma behind itself. The last one is taken back only when the whole
    // list was read.
    if (args >= e && !string_empty(declp) && declp->p[-1] == ',')
      --declp->p;
    string_append(declp, ">");
    work->options = hold_options;
  } else if (n > 10 && strncmp(*mangled, "_GLOBAL_", 8) == 0 && (*mangled)[9] == 'N' &&
             (*mangled)[8] == (*mangled)[10] && is_marker((*mangled)[8])) {
    // The name has a marker on both sides of its 'N', and the length test before it keeps both
    // inside the N characters.
    string_append(declp, "{anonymous}");
  } else {
    // Zero records that the class has no arguments to strip. demangle_class strips only for values
    // above zero.
    if (work->temp_start == -1)
      work->temp_start = 0;
    string_appendn(declp, *mangled, (size_t)n);
  }
  *mangled = e;
}

bool demangle_class_name(work_stuff *work, const char **mangled, dstring *declp) {
  int n = consume_count(mangled);
  if (n == -1 || strlen(*mangled) < (size_t)n)
    return false;
  demangle_arm_hp_template(work, mangled, n, declp);
  return true;
}

// Puts the class in front of the name in DECLP, "foo" becoming "Bar::foo". For a constructor DECLP
// is empty: the class is written once as the function name and once as its scope, giving
// "Foo::Foo", and a destructor gives "Foo::~Foo".
bool demangle_class(work_stuff *work, const char **mangled, dstring *declp) {
  bool success = false;
  dstring class_name;
  int btype = register_Btype(work);
  if (demangle_class_name(work, mangled, &class_name)) {
    // The end is pulled back to hide the template arguments from the function name and then
    // restored, since the bytes behind it are still there.
    char *save_class_name_end = class_name.p;
    if ((work->constructor & 1) || (work->destructor & 1)) {
      // A constructor or destructor is named without template arguments.
      if (work->temp_start > 0 && (size_t)work->temp_start <= len_of(&class_name))
        class_name.p = class_name.b + work->temp_start;
      string_prepends(declp, &class_name);
      if (work->destructor & 1) {
        string_prepend(declp, "~");
        work->destructor -= 1;
      } else
        work->constructor -= 1;
    }
    class_name.p = save_class_name_end;
    remember_Ktype(work, class_name.b, len_of(&class_name));
    remember_Btype(work, class_name.b, len_of(&class_name), btype);
    string_prepend(declp, SCOPE_STRING(work));
    string_prepends(declp, &class_name);
    success = true;
  }
  string_delete(&class_name);
  return success;
}

// Reads 'Q', a count and that many components, or 'K' and an index into the remembered prefixes.
// "Q23foo3bar" prints "foo::bar". With APPEND zero the text goes in front of RESULT, followed by
// the scope operator if RESULT holds anything.
bool demangle_qualified(work_stuff *work, const char **mangled, dstring *result,
                        int isfuncname, int append) {
  old_depth guard;
  if (!guard.ok)
    return false;
  int qualifiers = 0;
  bool success = true;
  int bindex = register_Btype(work);
  // From here on the flag means that a constructor or destructor is being named, which must repeat
  // the last component: "foo::bar::bar".
  isfuncname = isfuncname && ((work->constructor & 1) || (work->destructor & 1));
  dstring temp, last_name;
  if ((*mangled)[0] == 'K') {
    (*mangled)++;
    int idx = consume_count_with_underscores(mangled);
    // The index must name an entry already made. On success the count stays 0, so the component
    // loop below does not run.
    if (idx == -1 || idx >= work->numk)
      success = false;
    else
      string_append(&temp, work->ktypevec[idx]);
  } else
    switch ((*mangled)[1]) {
    case '_':
      (*mangled)++;
      qualifiers = consume_count_with_underscores(mangled);
      if (qualifiers == -1)
        success = false;
      break;
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9':
      qualifiers = (*mangled)[1] - '0';
      // An optional underscore may separate the one-digit count from the first component.
      if ((*mangled)[2] == '_')
        (*mangled)++;
      (*mangled) += 2;
      break;
    default:
      success = false;
      break;
    }
  if (!success) {
    string_delete(&temp);
    return false;
  }
  while (qualifiers-- > 0) {
    if (!spend()) {
      success = false;
      break;
    }
    bool remember_K = true;
    string_clear(&last_name);
    if (**mangled == '_')
      (*mangled)++;
    if (**mangled == 't') {
      // The raw name without arguments names a constructor.
      success = demangle_template(work, mangled, &temp, &last_name, 1, 0);
      if (!success)
        break;
    } else if (**mangled == 'K') {
      (*mangled)++;
      int idx = consume_count_with_underscores(mangled);
      if (idx == -1 || idx >= work->numk) {
        success = false;
        break;
      }
      string_append(&temp, work->ktypevec[idx]);
      // The text came out of the 'K' table, so storing it again would shift the numbers of later
      // entries.
      remember_K = false;
    } else if (EDG_DEMANGLING) {
      int namelength = consume_count(mangled);
      if (namelength == -1 || strlen(*mangled) < (size_t)namelength) {
        success = false;
        break;
      }
      append_embedded_name(work, &temp, *mangled, (size_t)namelength);
      *mangled += namelength;
    } else {
      // last_name is freed and not just cleared, because do_type overwrites its pointers.
      string_delete(&last_name);
      success = do_type(work, mangled, &last_name) != 0;
      if (!success)
        break;
      string_appends(&temp, &last_name);
    }
    // Stores the whole prefix read so far, without a trailing scope operator. "Q23foo3bar"
    // therefore adds "foo" and then "foo::bar".
    if (remember_K)
      remember_Ktype(work, temp.b, len_of(&temp));
    // The loop condition has already counted this component off, so a positive count means another
    // one follows.
    if (qualifiers > 0)
      string_append(&temp, SCOPE_STRING(work));
  }
  // Done before the constructor or destructor name is added, so a later 'B' code gives back the
  // class and not the function.
  remember_Btype(work, temp.b, len_of(&temp), bindex);
  if (isfuncname) {
    string_append(&temp, SCOPE_STRING(work));
    if (work->destructor & 1)
      string_append(&temp, "~");
    string_appends(&temp, &last_name);
  }
  if (append)
    string_appends(result, &temp);
  else {
    if (!string_empty(result))
      string_append(&temp, SCOPE_STRING(work));
    string_prepends(result, &temp);
  }
  string_delete(&last_name);
  string_delete(&temp);
  return success;
}

// Reads qualifiers and sign words, then one base type: "Ui" prints "unsigned int". Returns the
// kind, or 0 when the letter starts no type. Qualifiers are consumed in any case but printed only
// with DMGL_ANSI.
int demangle_fund_type(work_stuff *work, const char **mangled, dstring *result) {
  bool done = false;
  type_kind_t tk = tk_integral;
  while (!done) {
    switch (**mangled) {
    case 'C':
    case 'V':
    case 'u':
      if (PRINT_ANSI_QUALIFIERS) {
        if (!string_empty(result))
          string_prepend(result, " ");
        string_prepend(result, demangle_qualifier(**mangled));
      }
      (*mangled)++;
      break;
    case 'U':
      (*mangled)++;
      append_blank(result);
      string_append(result, "unsigned");
      break;
    case 'S':
      (*mangled)++;
      append_blank(result);
      string_append(result, "signed");
      break;
    case 'J':
      (*mangled)++;
      append_blank(result);
      string_append(result, "__complex");
      break;
    default:
      done = true;
      break;
    }
  }
  const char *name = nullptr;
  switch (**mangled) {
  // No base letter adds no word, so a lone "U" prints "unsigned" and counts as integral.
  case '\0':
  case '_':
    break;
  case 'v': name = "void"; break;
  case 'x': name = "long long"; break;
  case 'l': name = "long"; break;
  case 'i': name = "int"; break;
  case 's': name = "short"; break;
  case 'b': name = "bool"; tk = tk_bool; break;
  case 'c': name = "char"; tk = tk_char; break;
  case 'w': name = "wchar_t"; tk = tk_char; break;
  case 'r': name = "long double"; tk = tk_real; break;
  case 'd': name = "double"; tk = tk_real; break;
  case 'f': name = "float"; tk = tk_real; break;
  case 'I': {
    // An integer of a given width, in hexadecimal.
    (*mangled)++;
    char buf[40];
    size_t i = 0;
    if (**mangled == '_') {
      (*mangled)++;
      // Between underscores the width may have up to 36 characters; a longer one fails the test
      // for the closing underscore. Both "I_20_" and "I20" hold hexadecimal 20, which is 32, and
      // print "int32_t".
      for (; i < 36 && **mangled != '\0' && **mangled != '_'; (*mangled)++, i++)
        buf[i] = **mangled;
      if (**mangled != '_')
        return 0;
      (*mangled)++;
    } else {
      for (; i < 2 && **mangled != '\0'; (*mangled)++, i++)
        buf[i] = **mangled;
    }
    unsigned dec = 0;
    for (size_t k = 0; k < i; ++k) {
      char c = buf[k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      dec = dec * 16 + (unsigned)d;
    }
    char out[32];
    snprintf(out, sizeof out, "int%u_t", dec);
    append_blank(result);
    string_append(result, out);
    return tk;
  }
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9': {
    // Reserved before the name is read, so this class precedes any type its template arguments
    // register.
    int bindex = register_Btype(work);
    dstring btype;
    bool ok = demangle_class_name(work, mangled, &btype);
    if (ok) {
      remember_Btype(work, btype.b, len_of(&btype), bindex);
      append_blank(result);
      string_appends(result, &btype);
    }
    string_delete(&btype);
    return ok ? tk : 0;
  }
  case 't': {
    dstring btype;
    bool ok = demangle_template(work, mangled, &btype, nullptr, 1, 1);
    string_appends(result, &btype);
    string_delete(&btype);
    return ok ? tk : 0;
  }
  default:
    return 0;
  }
  if (name != nullptr) {
    (*mangled)++;
    append_blank(result);
    string_append(result, name);
  }
  return tk;
}

// Returns the type kind, or 0 on failure.  RESULT is initialised here.
int do_type(work_stuff *work, const char **mangled, dstring *result) {
  string_init(result);
  old_depth guard;
  if (!guard.ok)
    return 0;
  int n;
  bool done = false;
  bool success = true;
  type_kind_t tk = tk_none;
  const char *remembered_type;
  // The declarator grows around the missing name while the codes are read: pointers and qualifiers
  // go in front, arrays and argument lists behind. The base type is printed before it at the end.
  // With DMGL_PARAMS, "PFi_v" goes through "*", "(*)" and "(*)(int)" to "void (*)(int)".
  dstring decl;
  while (success && !done) {
    if (!spend()) {
      success = false;
      break;
    }
    switch (**mangled) {
    case 'P':
    case 'p':
      (*mangled)++;
      if (!(work->options & DMGL_JAVA))
        string_prepend(&decl, "*");
      // The outermost modifier decides the kind, so a pointer to a reference or to a number is
      // still a pointer.
      if (tk == tk_none)
        tk = tk_pointer;
      break;
    case 'R':
      (*mangled)++;
      string_prepend(&decl, "&");
      if (tk == tk_none)
        tk = tk_reference;
      break;
    case 'A':
      ++(*mangled);
      // Brackets bind tighter than "*", so a pointer to an array needs parentheses: "PA3_i" prints
      // "int (*)[3]".
      if (!string_empty(&decl) && (decl.b[0] == '*' || decl.b[0] == '&')) {
        string_prepend(&decl, "(");
        string_append(&decl, ")");
      }
      string_append(&decl, "[");
      // "A_" has no bound and prints "[]".
      if (**mangled != '_')
        success = demangle_template_value_parm(work, mangled, &decl, tk_integral);
      if (**mangled == '_')
        ++(*mangled);
      string_append(&decl, "]");
      break;
    case 'T':
      // A back reference: decoding goes on in the remembered text.
      (*mangled)++;
      if (!get_count(mangled, &n) || n >= work->ntypes)
        success = false;
      else {
        // The local cursor variable is redirected, while the caller's cursor stays just behind the
        // index. Decoding therefore ends in the remembered text, but the caller resumes in its
        // own.
        remembered_type = work->typevec[n];
        mangled = &remembered_type;
      }
      break;
    case 'F':
      (*mangled)++;
      if (!string_empty(&decl) && (decl.b[0] == '*' || decl.b[0] == '&')) {
        string_prepend(&decl, "(");
        string_append(&decl, ")");
      }
      if (!demangle_nested_args(work, mangled, &decl) ||
          (**mangled != '_' && **mangled != '\0')) {
        success = false;
        break;
      }
      if (**mangled == '_')
        (*mangled)++;
      break;
    case 'M':
    case 'O': {
      int type_quals = TYPE_UNQUALIFIED;
      bool member = **mangled == 'M';
      (*mangled)++;
      // Builds the class part around a '*' already in place. With DMGL_PARAMS, "PM3FooFi_v" goes
      // from "*" to "*)", "::*)", "Foo::*)" and "(Foo::*)", and ends as "void (Foo::*)(int)". 'O'
      // is the form without an argument list.
      string_append(&decl, ")");
      // demangle_qualified adds the scope operator itself when it prepends to text that is not
      // empty.
      if (**mangled != 'Q')
        string_prepend(&decl, SCOPE_STRING(work));
      if (is_digit(**mangled)) {
        n = consume_count(mangled);
        if (n == -1 || strlen(*mangled) < (size_t)n) {
          success = false;
          break;
        }
        string_prependn(&decl, *mangled, (size_t)n);
        *mangled += n;
      } else if (**mangled == 'X' || **mangled == 'Y') {
        dstring temp;
        success = do_type(work, mangled, &temp) != 0;
        string_prepends(&decl, &temp);
        string_delete(&temp);
        if (!success)
          break;
      } else if (**mangled == 't') {
        dstring temp;
        success = demangle_template(work, mangled, &temp, nullptr, 1, 1);
        if (success)
          string_prepends(&decl, &temp);
        string_delete(&temp);
        if (!success)
          break;
      } else if (**mangled == 'Q') {
        success = demangle_qualified(work, mangled, &decl, 0, 0);
        if (!success)
          break;
      } else {
        success = false;
        break;
      }
      string_prepend(&decl, "(");
      if (member) {
        switch (**mangled) {
        case 'C':
        case 'V':
        case 'u':
          type_quals |= code_for_qualifier(**mangled);
          (*mangled)++;
          break;
        default:
          break;
        }
        if (**mangled != 'F') {
          success = false;
          break;
        }
        (*mangled)++;
      }
      if ((member && !demangle_nested_args(work, mangled, &decl)) || **mangled != '_') {
        success = false;
        break;
      }
      (*mangled)++;
      if (!PRINT_ANSI_QUALIFIERS)
        break;
      if (type_quals != TYPE_UNQUALIFIED) {
        append_blank(&decl);
        string_append(&decl, qualifier_string(type_quals));
      }
      break;
    }
    case 'G':
      (*mangled)++;
      break;
    case 'C':
    case 'V':
    case 'u':
      // The place in the code decides what is qualified. With DMGL_ANSI, "PCc" prints "char const
      // *" and "CPc" prints "char *const".
      if (PRINT_ANSI_QUALIFIERS) {
        if (!string_empty(&decl))
          string_prepend(&decl, " ");
        string_prepend(&decl, demangle_qualifier(**mangled));
      }
      (*mangled)++;
      break;
    default:
      done = true;
      break;
    }
  }

  if (success) {
    switch (**mangled) {
    case 'Q':
    case 'K':
      success = demangle_qualified(work, mangled, result, 0, 1);
      break;
    case 'B':
      (*mangled)++;
      // The slot may be reserved but not filled yet, for a type that refers to itself; nothing is
      // appended then.
      if (!get_count(mangled, &n) || n >= work->numb)
        success = false;
      else
        string_append(result, work->btypevec[n]);
      break;
    case 'X':
    case 'Y':
      (*mangled)++;
      success = demangle_template_parm_ref(work, mangled, result);
      break;
    default: {
      int kind = demangle_fund_type(work, mangled, result);
      success = kind != 0;
      if (tk == tk_none)
        tk = (type_kind_t)kind;
      break;
    }
    }
  }
  // An appender may have dropped text without a sign, so the result counts only if the budget
  // still stands.
  if (success && exhausted())
    success = false;
  if (success) {
    if (!string_empty(&decl)) {
      string_append(result, " ");
      string_appends(result, &decl);
    }
  } else
    string_delete(result);
  string_delete(&decl);
  if (!success)
    return 0;
  // A class, 'B' or parameter type without modifiers sets no kind. It is reported as integral,
  // both to mean success and to have a following value read as a number.
  return tk == tk_none ? tk_integral : tk;
}

// Yields one argument, either parsed or taken from the repeat count. RESULT is initialised here,
// so it must not own storage on entry.
bool do_arg(work_stuff *work, const char **mangled, dstring *result) {
  const char *start = *mangled;
  string_init(result);
  if (!spend())
    return false;
  if (work->nrepeats > 0) {
    --work->nrepeats;
    if (work->previous_argument == nullptr)
      return false;
    string_appends(result, work->previous_argument);
    return true;
  }
  if (**mangled == 'n') {
    // A repeat of the previous argument.
    (*mangled)++;
    work->nrepeats = consume_count(mangled);
    if (work->nrepeats <= 0) {
      work->nrepeats = 0;
      return false;
    }
    if (work->nrepeats > 9) {
      if (**mangled != '_')
        return false;
      (*mangled)++;
    }
    // The count includes this argument: "n3" sets 3, the nested call uses one and two remain for
    // the next calls.
    return do_arg(work, mangled, result);
  }
  // The old text is freed here because do_type resets its result without freeing.
  if (work->previous_argument != nullptr)
    string_delete(work->previous_argument);
  else {
    work->previous_argument = (dstring *)xmalloc(sizeof(dstring));
    string_init(work->previous_argument);
  }
  if (!do_type(work, mangled, work->previous_argument))
    return false;
  string_appends(result, work->previous_argument);
  // Stores the mangled characters just consumed, so a later 'T' parses them again instead of
  // copying printed text.
  remember_type(work, start, (size_t)(*mangled - start));
  return true;
}

// Reads arguments until "_", the end of the text or 'e'. It parses them even when DMGL_PARAMS is
// off and nothing is printed, since the cursor must move and the types must be remembered. An
// empty list prints "(void)".
bool demangle_args(work_stuff *work, const char **mangled, dstring *declp) {
  old_depth guard;
  if (!guard.ok)
    return false;
  bool need_comma = false;
  dstring arg;
  if (PRINT_ARG_TYPES) {
    string_append(declp, "(");
    if (**mangled == '\0')
      string_append(declp, "void");
  }
  // Repeats can be outstanding after the text has run out, so they keep the loop going by
  // themselves.
  while ((**mangled != '_' && **mangled != '\0' && **mangled != 'e') || work->nrepeats > 0) {
    if (exhausted())
      return false;
    if (**mangled == 'N' || **mangled == 'T') {
      char temptype = *(*mangled)++;
      int r, t;
      // 'N' has a count and an index, 'T' only an index. After one int in the zuk style, "T0" adds
      // one more int and "N20" adds two.
      if (temptype == 'N') {
        if (!get_count(mangled, &r))
          return false;
      } else
        r = 1;
      if ((HP_DEMANGLING || ARM_DEMANGLING || EDG_DEMANGLING) && work->ntypes >= 10) {
        // With ten or more remembered types the index has several digits.
        if ((t = consume_count(mangled)) <= 0)
          return false;
      } else if (!get_count(mangled, &t))
        return false;
      // These styles number types from 1, the vector from 0. An index of 0 becomes -1 and fails
      // the next test.
      if (ARM_LIKE)
        t--;
      if (t < 0 || t >= work->ntypes)
        return false;
      while (work->nrepeats > 0 || --r >= 0) {
        // Points at the stored string, not at the slot. do_arg remembers the type once more and
        // may reallocate the vector, but the string itself stays where it is.
        const char *tem = work->typevec[t];
        if (need_comma && PRINT_ARG_TYPES)
          string_append(declp, ", ");
        if (!do_arg(work, &tem, &arg))
          return false;
        if (PRINT_ARG_TYPES)
          string_appends(declp, &arg);
        string_delete(&arg);
        need_comma = true;
      }
    } else {
      if (need_comma && PRINT_ARG_TYPES)
        string_append(declp, ", ");
      if (!do_arg(work, mangled, &arg))
        return false;
      if (PRINT_ARG_TYPES)
        string_appends(declp, &arg);
      string_delete(&arg);
      need_comma = true;
    }
  }
  if (**mangled == 'e') {
    (*mangled)++;
    if (PRINT_ARG_TYPES) {
      if (need_comma)
        string_append(declp, ",");
      string_append(declp, "...");
    }
  }
  if (PRINT_ARG_TYPES)
    string_append(declp, ")");
  return true;
}

bool demangle_nested_args(work_stuff *work, const char **mangled, dstring *declp) {
  // Nested argument lists remember no types and have their own repeats.
  ++work->forgetting_types;
  dstring *saved_previous_argument = work->previous_argument;
  int saved_nrepeats = work->nrepeats;
  // With a null pointer the inner list allocates its own previous argument and leaves the outer
  // one alone. Whatever it allocated is freed below even if it failed, and the outer values are
  // put back.
  work->previous_argument = nullptr;
  work->nrepeats = 0;
  bool result = demangle_args(work, mangled, declp);
  if (work->previous_argument != nullptr) {
    string_delete(work->previous_argument);
    free(work->previous_argument);
  }
  work->previous_argument = saved_previous_argument;
  --work->forgetting_types;
  work->nrepeats = saved_nrepeats;
  return result;
}

// Reads what follows the function name, one coded part per round, until the text ends. DECLP
// already holds the name. In the automatic style with DMGL_PARAMS, "3Bari" after "foo" gives
// "Bar::foo(int)", and "C3Bari" gives "Bar::foo(int) const".
bool demangle_signature(work_stuff *work, const char **mangled, dstring *declp) {
  old_depth guard;
  if (!guard.ok)
    return false;
  bool success = true;
  bool func_done = false;
  bool expect_func = false;
  bool expect_return_type = false;
  // Start of the part to remember. Qualifier letters set it first, so that the stored type
  // includes them.
  const char *oldmangled = nullptr;
  while (success && **mangled != '\0') {
    if (!spend())
      return false;
    switch (**mangled) {
    case 'Q':
      oldmangled = *mangled;
      success = demangle_qualified(work, mangled, declp, 1, 0);
      if (success)
        remember_type(work, oldmangled, (size_t)(*mangled - oldmangled));
      // In these styles the argument list follows the class directly, with no 'F' in front.
      if (AUTO_DEMANGLING || ZUK_DEMANGLING)
        expect_func = true;
      oldmangled = nullptr;
      break;
    case 'K':
      success = demangle_qualified(work, mangled, declp, 1, 0);
      if (AUTO_DEMANGLING || ZUK_DEMANGLING)
        expect_func = true;
      oldmangled = nullptr;
      break;
    case 'S':
      if (oldmangled == nullptr)
        oldmangled = *mangled;
      (*mangled)++;
      work->static_type = 1;
      break;
    case 'C':
    case 'V':
    case 'u':
      work->type_quals |= code_for_qualifier(**mangled);
      if (oldmangled == nullptr)
        oldmangled = *mangled;
      (*mangled)++;
      break;
    case 'L':
      // A local class: "L", a number and "_" (hp only).
      if (HP_DEMANGLING) {
        while (**mangled != '\0' && **mangled != '_')
          (*mangled)++;
        if (**mangled == '\0')
          success = false;
        else
          (*mangled)++;
      } else
        success = false;
      break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (oldmangled == nullptr)
        oldmangled = *mangled;
      // Asks the template code called through demangle_class to record where this class's
      // arguments begin.
      work->temp_start = -1;
      success = demangle_class(work, mangled, declp);
      // The class itself takes an index. In the zuk styles the first argument type is therefore
      // number 1; the ARM-like styles clear the list at 'F'.
      if (success)
        remember_type(work, oldmangled, (size_t)(*mangled - oldmangled));
      if ((AUTO_DEMANGLING || ZUK_DEMANGLING || EDG_DEMANGLING) && **mangled != 'F')
        expect_func = true;
      oldmangled = nullptr;
      break;
    case 'B': {
      dstring s;
      success = do_type(work, mangled, &s) != 0;
      if (success) {
        string_append(&s, SCOPE_STRING(work));
        string_prepends(declp, &s);
      }
      string_delete(&s);
      oldmangled = nullptr;
      expect_func = true;
      break;
    }
    case 'F':
      oldmangled = nullptr;
      func_done = true;
      (*mangled)++;
      // In these styles the types seen so far were not argument types.
      if (ARM_LIKE)
        forget_types(work);
      success = demangle_args(work, mangled, declp);
      if (success && (AUTO_DEMANGLING || EDG_DEMANGLING) && **mangled == '_') {
        ++(*mangled);
        dstring tname;
        // The return type is parsed only to move the cursor past it and is not printed.
        success = do_type(work, mangled, &tname) != 0;
        string_delete(&tname);
      }
      break;
    case 't': {
      dstring trawname, tname;
      if (oldmangled == nullptr)
        oldmangled = *mangled;
      success = demangle_template(work, mangled, &tname, &trawname, 1, 1);
      if (success)
        remember_type(work, oldmangled, (size_t)(*mangled - oldmangled));
      string_append(&tname, SCOPE_STRING(work));
      string_prepends(declp, &tname);
      // The raw name serves as the function name, without template arguments: "Foo<int>::~Foo".
      // Taking 1 off clears the bit, so the next test does not add the name twice.
      if (work->destructor & 1) {
        string_prepend(&trawname, "~");
        string_appends(declp, &trawname);
        work->destructor -= 1;
      }
      if ((work->constructor & 1) || (work->destructor & 1)) {
        string_appends(declp, &trawname);
        work->constructor -= 1;
      }
      string_delete(&trawname);
      string_delete(&tname);
      oldmangled = nullptr;
      expect_func = true;
      break;
    }
    case '_':
      // Only an 'H' part sets the flag. With DMGL_PARAMS, "foo__H1Zi_X01_v" gives "foo<int>", then
      // "(int)" from the parameter reference, and last "void" in front: "void foo<int>(int)".
      if ((AUTO_DEMANGLING || ZUK_DEMANGLING) && expect_return_type) {
        // The return type of a function template goes in front.
        dstring return_type;
        (*mangled)++;
        success = do_type(work, mangled, &return_type) != 0;
        append_blank(&return_type);
        string_prepends(declp, &return_type);
        string_delete(&return_type);
      } else if (HP_DEMANGLING) {
        // "_" and digits number an alternate entry point.
        (*mangled)++;
        while (is_digit(**mangled))
          (*mangled)++;
      } else
        success = false;
      break;
    case 'H':
      if (AUTO_DEMANGLING || ZUK_DEMANGLING) {
        success = demangle_template(work, mangled, declp, nullptr, 0, 0);
        if (!(work->constructor & 1))
          expect_return_type = true;
        // Steps over the one character that separates the template arguments from the function's
        // arguments.
        if (**mangled != '\0')
          (*mangled)++;
        break;
      }
      success = false;
      break;
    default:
      if (AUTO_DEMANGLING || ZUK_DEMANGLING) {
        // The first argument of the function.
        func_done = true;
        success = demangle_args(work, mangled, declp);
      } else
        success = false;
      break;
    }
    if (success && expect_func) {
      func_done = true;
      if (LUCID_DEMANGLING || ARM_DEMANGLING || EDG_DEMANGLING)
        forget_types(work);
      success = demangle_args(work, mangled, declp);
      expect_func = false;
    }
  }
  // No part brought an argument list, so an empty one is read here; at the end of the text it
  // prints "(void)" with DMGL_PARAMS.
  if (success && !func_done && (AUTO_DEMANGLING || ZUK_DEMANGLING))
    success = demangle_args(work, mangled, declp);
  if (success && PRINT_ARG_TYPES) {
    if (work->static_type)
      string_append(declp, " static");
    if (work->type_quals != TYPE_UNQUALIFIED) {
      append_blank(declp);
      string_append(declp, qualifier_string(work->type_quals));
    }
  }
  return success;
}

// The source form of an operator's mangled name B of LEN characters (NUL
// behind them) into OUT; false when it names no operator.
bool operator_text(work_stuff *work, const char *b, size_t len, dstring *out) {
  // Accepts several spellings: "op$plus" and "__pl" give "operator+", "op$assign_plus" and "__apl"
  // give "operator+=", and "type$i" and "__opi" give "operator int". OUT is written only when a
  // row or a type was found.
  const optable_row *row = nullptr;
  const char *suffix = "";
  const char *type = nullptr;
  if (len >= 3 && b[0] == 'o' && b[1] == 'p' && is_marker(b[2])) {
    if (len >= 10 && memcmp(b + 3, "assign_", 7) == 0) {
      row = find_op(b + 10, len - 10);
      suffix = "=";
    } else
      row = find_op(b + 3, len - 3);
  } else if (len >= 5 && memcmp(b, "type", 4) == 0 && is_marker(b[4]))
    type = b + 5;
  else if (len >= 4 && b[0] == '_' && b[1] == '_' && b[2] == 'o' && b[3] == 'p')
    type = b + 4;
  else if (len >= 4 && b[0] == '_' && b[1] == '_' && is_lower(b[2]) && is_lower(b[3])) {
    if (len == 4)
      row = find_op(b + 2, 2);
    else if (b[2] == 'a' && len == 5)
      row = find_op(b + 2, 3);
  }
  if (type != nullptr) {
    // A conversion operator: "operator " and the type.
    dstring t;
    bool ok = do_type(work, &type, &t) != 0;
    if (ok) {
      string_append(out, "operator ");
      string_appends(out, &t);
    }
    string_delete(&t);
    return ok;
  }
  if (row == nullptr)
    return false;
  string_append(out, "operator");
  string_append(out, row->out);
  string_append(out, suffix);
  return true;
}

// Operator names inside a function name; DECLP holds the name and a NUL
// stored behind it.
void demangle_operator_name(work_stuff *work, dstring *declp) {
  dstring text;
  if (operator_text(work, declp->b, len_of(declp), &text)) {
    // Cleared only now: for a conversion operator the type is parsed straight out of DECLP's own
    // buffer, which is why the result is built in a second string.
    string_clear(declp);
    string_appends(declp, &text);
  }
  string_delete(&text);
}

bool demangle_function_name(work_stuff *work, const char **mangled, dstring *declp,
                            const char *scan) {
  string_appendn(declp, *mangled, (size_t)(scan - *mangled));
  // The NUL is stored behind the text without being counted in it. operator_text relies on it when
  // it parses a type from this buffer.
  if (!string_need(declp, 1))
    return false;
  *declp->p = '\0';
  (*mangled) = scan + 2;
  if (HP_DEMANGLING && **mangled == 'X')
    demangle_arm_hp_template(work, mangled, 0, declp);
  if (ARM_LIKE) {
    // A constructor or destructor is named once the class is known.
    if (len_of(declp) == 4 && memcmp(declp->b, "__ct", 4) == 0) {
      work->constructor += 1;
      string_clear(declp);
      return true;
    }
    if (len_of(declp) == 4 && memcmp(declp->b, "__dt", 4) == 0) {
      work->destructor += 1;
      string_clear(declp);
      return true;
    }
  }
  demangle_operator_name(work, declp);
  return !(len_of(declp) == 1 && declp->b[0] == '.');
}

// The next "__" at or after SCAN, moved to the last two of a longer run of
// underscores.
const char *next_split(const char *scan) {
  // "foo___3Bar" splits into "foo_" and "3Bar": in a run of three the first underscore belongs to
  // the name.
  scan = strstr(scan, "__");
  if (scan == nullptr)
    return nullptr;
  size_t i = strspn(scan, "_");
  if (i > 2)
    scan += i - 2;
  return scan;
}

bool iterate_demangle_function(work_stuff *work, const char **mangled, dstring *declp,
                               const char *scan) {
  if (scan[2] == '\0')
    return false;
  // With one possible split there is nothing to go back to, so only the name is taken here and the
  // caller runs demangle_signature on the rest.
  if (ARM_LIKE || strstr(scan + 2, "__") == nullptr) {
    demangle_function_name(work, mangled, declp, scan);
    return true;
  }
  // Names and types may hold "__" themselves: try each split point in turn,
  // from the first.
  const char *mangle_init = *mangled;
  bool success = false;
  dstring decl_init;
  string_appends(&decl_init, declp);
  work_stuff work_init;
  // work_stuff_copy_to_from frees its target first, so the target has to start as a valid empty
  // state.
  memset(&work_init, 0, sizeof work_init);
  work_stuff_copy_to_from(&work_init, work);
  while (scan != nullptr && scan[2] != '\0') {
    if (!spend())
      break;
    if (demangle_function_name(work, mangled, declp, scan)) {
      // A success consumes the whole text, so internal_cplus_demangle finds nothing left and does
      // not read a signature again. With "a__b__3Foo" the split after "a" fails on the second
      // "__", and the next one names "a__b" in class Foo.
      success = demangle_signature(work, mangled, declp);
      if (success)
        break;
    }
    *mangled = mangle_init;
    string_clear(declp);
    string_appends(declp, &decl_init);
    // A failed attempt may have remembered types or raised the constructor count, so the state is
    // rolled back together with the text.
    work_stuff_copy_to_from(work, &work_init);
    scan = next_split(scan + 2);
  }
  delete_work_stuff(&work_init);
  string_delete(&decl_init);
  return success;
}

// Reads the class names of an ARM-like virtual table, innermost first, so each is put in front:
// "__vtbl__3Foo__3Bar" prints "Bar::Foo virtual table". On false neither the cursor nor DECLP has
// changed, and the caller goes on to try an ordinary function name.
bool arm_special(const char **mangled, dstring *declp) {
  static const char vtbl[] = "__vtbl__";
  const size_t vtbl_len = sizeof vtbl - 1;
  if (strncmp(*mangled, vtbl, vtbl_len) != 0)
    return false;
  // Check the whole sequence of names before writing any of it.
  const char *scan = *mangled + vtbl_len;
  while (*scan != '\0') {
    int n = consume_count(&scan);
    if (n == -1 || strlen(scan) < (size_t)n)
      return false;
    scan += n;
    if (scan[0] == '_' && scan[1] == '_')
      scan += 2;
  }
  (*mangled) += vtbl_len;
  while (**mangled != '\0') {
    // The first pass has checked each count against the text, so it cannot be -1 or too long here.
    int n = consume_count(mangled);
    string_prependn(declp, *mangled, (size_t)n);
    (*mangled) += n;
    if ((*mangled)[0] == '_' && (*mangled)[1] == '_') {
      string_prepend(declp, "::");
      (*mangled) += 2;
    }
  }
  string_append(declp, " virtual table");
  return true;
}

// Strips linker and start-up prefixes, finds the "__" that ends the function name and writes the
// name to DECLP. On true the cursor stands on the signature, or at the end if nothing is left to
// read.
bool demangle_prefix(work_stuff *work, const char **mangled, dstring *declp) {
  size_t len = strlen(*mangled);
  if (len > 6 && (strncmp(*mangled, "_imp__", 6) == 0 || strncmp(*mangled, "__imp_", 6) == 0)) {
    (*mangled) += 6;
    work->dllimported = 1;
  } else if (len > 10 && strncmp(*mangled, "_GLOBAL_", 8) == 0 && is_marker((*mangled)[8]) &&
             (*mangled)[8] == (*mangled)[10]) {
    char kind = (*mangled)[9];
    if (kind == 'D' || kind == 'I') {
      // The value 2 is not a pending constructor or destructor; it only makes
      // internal_cplus_demangle put the "keyed to" text in front.
      if (kind == 'D')
        work->destructor = 2;
      else
        work->constructor = 2;
      (*mangled) += 11;
      if (zuk_special(work, mangled, declp))
        return true;
    }
  } else if ((ARM_DEMANGLING || HP_DEMANGLING || EDG_DEMANGLING) &&
             strncmp(*mangled, "__std__", 7) == 0) {
    (*mangled) += 7;
    work->destructor = 2;
  } else if ((ARM_DEMANGLING || HP_DEMANGLING || EDG_DEMANGLING) &&
             strncmp(*mangled, "__sti__", 7) == 0) {
    (*mangled) += 7;
    work->constructor = 2;
  }

  const char *scan = next_split(*mangled);
  if (scan == nullptr) {
    // The key may be a plain word with no signature, which is copied unchanged. Without a prefix
    // such a word is not a mangled name.
    if (work->constructor == 2 || work->destructor == 2) {
      string_append(declp, *mangled);
      *mangled += strlen(*mangled);
      return true;
    }
    return false;
  }
  char c = scan[2];
  if (scan == *mangled && (is_digit(c) || c == 'Q' || c == 't' || c == 'K' || c == 'H')) {
    if ((LUCID_DEMANGLING || ARM_DEMANGLING || HP_DEMANGLING) && is_digit(c)) {
      // A local variable: "__", the nesting level and the name.
      *mangled = scan + 2;
      // The nesting level is read only to skip it: "__2x" prints "x".
      consume_count(mangled);
      string_append(declp, *mangled);
      *mangled += strlen(*mangled);
      return true;
    }
    // A zuk-style constructor: "__" and the class.
    if (!ARM_LIKE)
      work->constructor += 1;
    *mangled = scan + 2;
    // demangle_signature now finds the class with the constructor bit set. In the zuk style with
    // DMGL_PARAMS, "__3Fooi" prints "Foo::Foo(int)".
    return true;
  }
  if ((ARM_DEMANGLING && c == 'p' && scan[3] == 't') ||
      (EDG_DEMANGLING &&
       ((c == 't' && scan[3] == 'm') || (c == 'p' && scan[3] == 's') || (c == 'p' && scan[3] == 't')))) {
    demangle_arm_hp_template(work, mangled, (int)strlen(*mangled), declp);
    return true;
  }
  if (scan == *mangled) {
    if (ARM_LIKE && arm_special(mangled, declp))
      return true;
    // Leading underscores belong to the name, as in "__pl__3Foo", so the search for the split
    // starts behind them.
    while (*scan == '_')
      scan++;
    scan = strstr(scan, "__");
    if (scan == nullptr || scan[2] == '\0')
      return false;
    return iterate_demangle_function(work, mangled, declp, scan);
  }
  if (c == '\0')
    return false;
  return iterate_demangle_function(work, mangled, declp, scan);
}

// A qualified name or a template class at the cursor, appended to DECLP.
// Sets *HANDLED when one of them starts there.
bool special_scope(work_stuff *work, const char **mangled, dstring *declp, bool *handled) {
  *handled = true;
  // HANDLED separates "no such code here" from "started and failed"; the result has a meaning only
  // when it is true.
  switch (**mangled) {
  case 'Q':
  case 'K':
    return demangle_qualified(work, mangled, declp, 0, 1);
  case 't':
    return demangle_template(work, mangled, declp, nullptr, 1, 1);
  default:
    *handled = false;
    return false;
  }
}

// Recognises the names that are not plain functions: destructors, virtual tables, static members,
// thunks and type information. The letters are tested from left to right, so a short name stops at
// its NUL before anything behind it is read.
bool zuk_special(work_stuff *work, const char **mangled, dstring *declp) {
  const char *m = *mangled;
  if (m[0] == '_' && is_marker(m[1]) && m[2] == '_') {
    // A destructor: "_", marker, "_".
    (*mangled) += 3;
    // "_$_3Foo" leaves "3Foo" for demangle_signature, which sees the destructor bit and writes
    // "Foo::~Foo".
    work->destructor += 1;
    return true;
  }
  if (m[0] == '_' && ((m[1] == '_' && m[2] == 'v' && m[3] == 't' && m[4] == '_') ||
                      (m[1] == 'v' && m[2] == 't' && is_marker(m[3])))) {
    // A virtual table; its parts are separated by markers.
    (*mangled) += m[2] == 'v' ? 5 : 4;
    bool success = true;
    while (**mangled != '\0') {
      if (!spend())
        return false;
      bool handled;
      success = special_scope(work, mangled, declp, &handled);
      if (!handled) {
        success = true;
        int n;
        if (is_digit(**mangled)) {
          n = consume_count(mangled);
          if (n == -1)
            return false;
          // A count past the end is a static local's number: skip it.
          if ((size_t)n > strlen(*mangled))
            n = 0;
        } else {
          const char *p = find_marker(*mangled);
          n = p != nullptr ? (int)(p - *mangled) : (int)strlen(*mangled);
        }
        string_appendn(declp, *mangled, (size_t)n);
        (*mangled) += n;
      }
      const char *p = find_marker(*mangled);
      // Behind each part there must be a marker right at the cursor, or no marker left at all.
      // "_vt$3Foo" prints "Foo virtual table", and a marker between parts prints as the scope
      // operator.
      if (success && (p == nullptr || p == *mangled)) {
        if (p != nullptr) {
          string_append(declp, SCOPE_STRING(work));
          (*mangled)++;
        }
      } else
        return false;
    }
    string_append(declp, " virtual table");
    return true;
  }
  const char *p;
  if (m[0] == '_' && (is_digit(m[1]) || m[1] == 'Q' || m[1] == 't') &&
      (p = find_marker(m)) != nullptr) {
    // A static data member: the class, a marker and the member's name.
    (*mangled)++;
    bool handled;
    bool success = special_scope(work, mangled, declp, &handled);
    if (!handled) {
      int n = consume_count(mangled);
      if (n < 0 || (size_t)n > strlen(*mangled))
        return false;
      const char *s = *mangled;
      success = true;
      if (n > 10 && strncmp(s, "_GLOBAL_", 8) == 0 && s[9] == 'N' && s[8] == s[10] &&
          is_marker(s[8])) {
        // The anonymous namespace; the marker to look for is the next one.
        string_append(declp, "{anonymous}");
        (*mangled) += n;
        p = find_marker(*mangled);
      } else {
        string_appendn(declp, *mangled, (size_t)n);
        (*mangled) += n;
      }
    }
    // The class must end exactly at the marker found earlier: "_3Foo$bar" prints "Foo::bar".
    if (!success || p != *mangled)
      return false;
    (*mangled)++;
    string_append(declp, SCOPE_STRING(work));
    size_t n = strlen(*mangled);
    string_appendn(declp, *mangled, n);
    (*mangled) += n;
    return true;
  }
  if (strncmp(m, "__thunk_", 8) == 0) {
    (*mangled) += 8;
    int delta = consume_count(mangled);
    // The terminator is ruled out before the separator behind the number is skipped.
    if (delta == -1 || **mangled == '\0')
      return false;
    ++*mangled;
    // Runs on the same work_stuff, so 'B' and 'K' entries carry over; the call saves and restores
    // the marks it changes. With DMGL_PARAMS, "__thunk_16_foo__3Bari" prints "virtual function
    // thunk (delta:-16) for Bar::foo(int)".
    char *method = internal_cplus_demangle(work, *mangled);
    if (method == nullptr)
      return false;
    char buf[64];
    snprintf(buf, sizeof buf, "virtual function thunk (delta:%d) for ", -delta);
    string_append(declp, buf);
    string_append(declp, method);
    free(method);
    (*mangled) += strlen(*mangled);
    return true;
  }
  if (strncmp(m, "__t", 3) == 0 && (m[3] == 'i' || m[3] == 'f')) {
    const char *what = m[3] == 'i' ? " type_info node" : " type_info function";
    (*mangled) += 4;
    bool handled;
    bool success = special_scope(work, mangled, declp, &handled);
    if (!handled) {
      dstring type;
      success = do_type(work, mangled, &type) != 0;
      string_appends(declp, &type);
      string_delete(&type);
    }
    // The type must use up the name. "__ti3Foo" prints "Foo type_info node" and "__tfi" prints
    // "int type_info function".
    if (!success || **mangled != '\0')
      return false;
    string_append(declp, what);
    return true;
  }
  return false;
}

// Ends one name: frees the state that belongs to it and either hands over DECLP's storage as a
// terminated string, which the caller must free, or deletes it and returns null.
char *mop_up(work_stuff *work, dstring *declp, bool success) {
  delete_non_B_K_work_stuff(work);
  // An exhausted budget overrides success, since text may have been dropped on the way.
  if (!success || exhausted()) {
    string_delete(declp);
    return nullptr;
  }
  if (!string_need(declp, 1)) {
    string_delete(declp);
    return nullptr;
  }
  *declp->p = '\0';
  return declp->b;
}

// Demangles one whole name with WORK. It also runs for the target of a thunk in the middle of
// another name, so the marks of the outer name are saved here and restored at the end.
char *internal_cplus_demangle(work_stuff *work, const char *mangled) {
  old_depth guard;
  int s1 = work->constructor;
  int s2 = work->destructor;
  int s3 = work->static_type;
  int s4 = work->type_quals;
  work->constructor = work->destructor = 0;
  work->type_quals = TYPE_UNQUALIFIED;
  work->dllimported = 0;
  char *demangled = nullptr;
  if (guard.ok && mangled != nullptr && *mangled != '\0') {
    dstring decl;
    bool success = false;
    // Tried first, since the general prefix code would otherwise take some of these names for
    // functions.
    if (AUTO_DEMANGLING || ZUK_DEMANGLING)
      success = zuk_special(work, &mangled, &decl);
    if (!success)
      success = demangle_prefix(work, &mangled, &decl);
    if (success && *mangled != '\0')
      success = demangle_signature(work, &mangled, &decl);
    // Exactly 2, so a constructor that was merely pending does not match. At most one of the three
    // texts is put in front.
    if (work->constructor == 2) {
      string_prepend(&decl, "global constructors keyed to ");
      work->constructor = 0;
    } else if (work->destructor == 2) {
      string_prepend(&decl, "global destructors keyed to ");
      work->destructor = 0;
    } else if (work->dllimported == 1) {
      string_prepend(&decl, "import stub for ");
      work->dllimported = 0;
    }
    demangled = mop_up(work, &decl, success);
  }
  work->constructor = s1;
  work->destructor = s2;
  work->static_type = s3;
  work->type_quals = s4;
  return demangled;
}

char *cplus_demangle_older(const char *mangled, int options) {
  work_stuff work;
  // All zero is a valid empty state: null vectors with zero counts and sizes, and no marks set.
  memset(&work, 0, sizeof work);
  work.options = options;
  char *ret = internal_cplus_demangle(&work, mangled);
  squangle_mop_up(&work);
  delete_work_stuff(&work);
  return ret;
}

} // namespace

extern "C" {

char *cplus_demangle(const char *mangled, int options) {
  if (mangled == nullptr)
    return nullptr;
  // With demangling off the caller still gets an allocated copy, to be freed like any other
  // result.
  if (current_demangling_style == no_demangling)
    return xstrdup(mangled);
  // Only the style part is taken from the global setting; other option bits come from the caller.
  if ((options & DMGL_STYLE_MASK) == 0)
    options |= (int)current_demangling_style & DMGL_STYLE_MASK;

  // In the automatic style a failure here falls through to the older grammar, but an explicit
  // request for V3 ends with this result, null included.
  if ((options & (auto_demangling | zuk_v3_demangling)) != 0) {
    char *ret = cplus_demangle_v3(mangled, options);
    if (ret != nullptr || (options & zuk_v3_demangling) != 0)
      return ret;
  }
  if ((options & java_demangling) != 0) {
    char *ret = java_demangle_v3(mangled);
    if (ret != nullptr)
      return ret;
  }
  if ((options & kesh_demangling) != 0)
    return ada_demangle(mangled, options);
  // Every form of the older grammar starts with "_" or holds "__"; most
  // words of running text are neither.
  if (mangled[0] != '_' && strstr(mangled, "__") == nullptr)
    return nullptr;
  return with_budget(strlen(mangled), [&] { return cplus_demangle_older(mangled, options); });
}

enum demangling_styles cplus_demangle_set_style(enum demangling_styles style) {
  // Starts behind the "none" row, which is handled separately below, and stops at the row with a
  // null name. An unknown style returns without touching the current one.
  for (const demangler_engine *d = libmerrow_demanglers + 1; d->demangling_style_name; ++d) {
    if (style == d->demangling_style) {
      current_demangling_style = style;
      return style;
    }
  }
  if (style == no_demangling) {
    current_demangling_style = style;
    return style;
  }
  return unknown_demangling;
}

enum demangling_styles cplus_demangle_name_to_style(const char *name) {
  if (name == nullptr)
    return unknown_demangling;
  for (const demangler_engine *d = libmerrow_demanglers; d->demangling_style_name; ++d)
    if (strcmp(name, d->demangling_style_name) == 0)
      return d->demangling_style;
  return unknown_demangling;
}

// Changes slot 0 for the whole process. Passing NUL turns that slot off, since is_marker never
// accepts NUL.
void set_cplus_marker_for_demangling(int ch) { cplus_markers[0] = (char)ch; }

// Decodes just an operator name into the caller's buffer and returns 1 or 0. Given a buffer of at
// least one byte, it is always left NUL-terminated, and empty on failure.
int cplus_demangle_opname(const char *opname, char *result, size_t result_size,
                          int options) {
  if (result == nullptr || result_size == 0)
    return 0;
  result[0] = '\0';
  if (opname == nullptr)
    return 0;
  size_t len = strlen(opname);
  return with_budget(len, [&]() -> int {
    work_stuff work;
    memset(&work, 0, sizeof work);
    work.options = options;
    dstring out;
    bool ret = operator_text(&work, opname, len, &out);
    if (ret && exhausted())
      ret = false;
    // The text must fit the caller's buffer whole.
    if (ret && len_of(&out) < result_size) {
      memcpy(result, out.b, len_of(&out));
      result[len_of(&out)] = '\0';
    } else
      ret = false;
    string_delete(&out);
    delete_work_stuff(&work);
    return ret ? 1 : 0;
  });
}

// The reverse lookup, from a bare operator to its code: "+" gives "pl" with DMGL_ANSI and "plus"
// without. Word operators need their leading blank, as in " new". The result points into the
// static table and must not be freed; null means no row matched.
const char *cplus_mangle_opname(const char *opname, int options) {
  if (opname == nullptr)
    return nullptr;
  size_t len = strlen(opname);
  int ansi = (options & DMGL_ANSI) != 0;
  for (const optable_row &row : optable)
    if (strlen(row.out) == len && row.ansi == ansi && memcmp(row.out, opname, len) == 0)
      return row.in;
  return nullptr;
}

} // extern "C"
