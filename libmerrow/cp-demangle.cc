// The ABI-v3 demangler: a recursive-descent parser from mangled names to
// demangle_component trees, and the printer that writes such trees as C++ or
// Java source text.  Nothing here prints a message: malformed input yields a
// null tree and the callers fall back to the mangled text.
#include "libmerrow/cp-demangle.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

} // namespace

// Gives a string literal and its length without the NUL, as two initializers. It works on literals
// and arrays only: for a pointer sizeof would give the size of the pointer.
#define NL(s) s, (sizeof(s) - 1)

extern "C" {

// Both lookups scan from the top to the null row, so that row must stay last. Where a name and
// operand count occur twice, as "sizeof " does, a lookup by name finds the first row. The last
// number is the operand count, which tells unary "&" from binary "&".
const struct demangle_operator_info cplus_demangle_operators[] = {
    {"aN", NL("&="), 2},      {"aS", NL("="), 2},
    {"aa", NL("&&"), 2},      {"ad", NL("&"), 1},
    {"an", NL("&"), 2},       {"cl", NL("()"), 2},
    {"cm", NL(","), 2},       {"co", NL("~"), 1},
    {"dV", NL("/="), 2},      {"da", NL("delete[]"), 1},
    {"de", NL("*"), 1},       {"dl", NL("delete"), 1},
    {"dt", NL("."), 2},       {"dv", NL("/"), 2},
    {"eO", NL("^="), 2},      {"eo", NL("^"), 2},
    {"eq", NL("=="), 2},      {"ge", NL(">="), 2},
    {"gt", NL(">"), 2},       {"ix", NL("[]"), 2},
    {"lS", NL("<<="), 2},     {"le", NL("<="), 2},
    {"ls", NL("<<"), 2},      {"lt", NL("<"), 2},
    {"mI", NL("-="), 2},      {"mL", NL("*="), 2},
    {"mi", NL("-"), 2},       {"ml", NL("*"), 2},
    {"mm", NL("--"), 1},      {"na", NL("new[]"), 1},
    {"ne", NL("!="), 2},      {"ng", NL("-"), 1},
    {"nt", NL("!"), 1},       {"nw", NL("new"), 1},
    {"oR", NL("|="), 2},      {"oo", NL("||"), 2},
    {"or", NL("|"), 2},       {"pL", NL("+="), 2},
    {"pl", NL("+"), 2},       {"pm", NL("->*"), 2},
    {"pp", NL("++"), 1},      {"ps", NL("+"), 1},
    {"pt", NL("->"), 2},      {"qu", NL("?"), 3},
    {"rM", NL("%="), 2},      {"rS", NL(">>="), 2},
    {"rm", NL("%"), 2},       {"rs", NL(">>"), 2},
    {"st", NL("sizeof "), 1}, {"sz", NL("sizeof "), 1},
    {"at", NL("alignof "), 1}, {"az", NL("alignof "), 1},
    {nullptr, nullptr, 0, 0}};

// The first 26 rows are indexed by letter minus 'a', so the letters that are no built-in type
// still need their empty rows. The rows after them are reached through the two-letter "D" codes.
// Each row has the C++ name, the Java name and the way a literal of the type prints.
const struct demangle_builtin_type_info
    cplus_demangle_builtin_types[D_BUILTIN_TYPE_COUNT] = {
        /* a */ {NL("signed char"), NL("signed char"), D_PRINT_DEFAULT},
        /* b */ {NL("bool"), NL("boolean"), D_PRINT_BOOL},
        /* c */ {NL("char"), NL("byte"), D_PRINT_DEFAULT},
        /* d */ {NL("double"), NL("double"), D_PRINT_FLOAT},
        /* e */ {NL("long double"), NL("long double"), D_PRINT_FLOAT},
        /* f */ {NL("float"), NL("float"), D_PRINT_FLOAT},
        /* g */ {NL("__float128"), NL("__float128"), D_PRINT_FLOAT},
        /* h */ {NL("unsigned char"), NL("unsigned char"), D_PRINT_DEFAULT},
        /* i */ {NL("int"), NL("int"), D_PRINT_INT},
        /* j */ {NL("unsigned int"), NL("unsigned"), D_PRINT_UNSIGNED},
        /* k */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
        /* l */ {NL("long"), NL("long"), D_PRINT_LONG},
        /* m */ {NL("unsigned long"), NL("unsigned long"), D_PRINT_UNSIGNED_LONG},
        /* n */ {NL("__int128"), NL("__int128"), D_PRINT_DEFAULT},
        /* o */ {NL("unsigned __int128"), NL("unsigned __int128"), D_PRINT_DEFAULT},
        /* p */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
        /* q */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
        /* r */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
        /* s */ {NL("short"), NL("short"), D_PRINT_DEFAULT},
        /* t */ {NL("unsigned short"), NL("unsigned short"), D_PRINT_DEFAULT},
        /* u */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
        /* v */ {NL("void"), NL("void"), D_PRINT_VOID},
        /* w */ {NL("wchar_t"), NL("char"), D_PRINT_DEFAULT},
        /* x */ {NL("long long"), NL("long"), D_PRINT_LONG_LONG},
        /* y */ {NL("unsigned long long"), NL("unsigned long long"),
                 D_PRINT_UNSIGNED_LONG_LONG},
        /* z */ {NL("..."), NL("..."), D_PRINT_DEFAULT},
        /* 26 */ {NL("decimal32"), NL("decimal32"), D_PRINT_DEFAULT},
        /* 27 */ {NL("decimal64"), NL("decimal64"), D_PRINT_DEFAULT},
        /* 28 */ {NL("decimal128"), NL("decimal128"), D_PRINT_DEFAULT},
        /* 29 */ {NL("half"), NL("half"), D_PRINT_FLOAT},
        /* 30 */ {NL("char16_t"), NL("char16_t"), D_PRINT_DEFAULT},
        /* 31 */ {NL("char32_t"), NL("char32_t"), D_PRINT_DEFAULT},
        /* 32 */ {NL("decltype(nullptr)"), NL("decltype(nullptr)"), D_PRINT_DEFAULT},
};

} // extern "C"

namespace {

// Each row holds the code letter, the short text, the full text and the name that a following
// constructor or destructor takes. For "std::string" that name is "basic_string", not "string".
// The "std" row sets no such name.
const struct d_standard_sub_info standard_subs[] = {
    {'t', NL("std"), NL("std"), nullptr, 0},
    {'a', NL("std::allocator"), NL("std::allocator"), NL("allocator")},
    {'b', NL("std::basic_string"), NL("std::basic_string"), NL("basic_string")},
    {'s', NL("std::string"),
     NL("std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
     NL("basic_string")},
    {'i', NL("std::istream"), NL("std::basic_istream<char, std::char_traits<char> >"),
     NL("basic_istream")},
    {'o', NL("std::ostream"), NL("std::basic_ostream<char, std::char_traits<char> >"),
     NL("basic_ostream")},
    {'d', NL("std::iostream"),
     NL("std::basic_iostream<char, std::char_traits<char> >"), NL("basic_iostream")},
};

// Groups of kinds that several switches take together, so that each list
// is written once.  The qualifiers of a type, and those of a member
// function's object:
#define D_CASES_CV \
  case DEMANGLE_COMPONENT_RESTRICT: \
  case DEMANGLE_COMPONENT_VOLATILE: \
  case DEMANGLE_COMPONENT_CONST
#define D_CASES_CV_THIS \
  case DEMANGLE_COMPONENT_RESTRICT_THIS: \
  case DEMANGLE_COMPONENT_VOLATILE_THIS: \
  case DEMANGLE_COMPONENT_CONST_THIS
// Names built of two parts:
#define D_CASES_COMPOSITE_NAME \
  case DEMANGLE_COMPONENT_QUAL_NAME: \
  case DEMANGLE_COMPONENT_LOCAL_NAME: \
  case DEMANGLE_COMPONENT_TYPED_NAME: \
  case DEMANGLE_COMPONENT_TEMPLATE: \
  case DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE: \
  case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL
// Expressions and their operand lists:
#define D_CASES_EXPRESSION \
  case DEMANGLE_COMPONENT_UNARY: \
  case DEMANGLE_COMPONENT_BINARY: \
  case DEMANGLE_COMPONENT_BINARY_ARGS: \
  case DEMANGLE_COMPONENT_TRINARY: \
  case DEMANGLE_COMPONENT_TRINARY_ARG1: \
  case DEMANGLE_COMPONENT_TRINARY_ARG2: \
  case DEMANGLE_COMPONENT_LITERAL: \
  case DEMANGLE_COMPONENT_LITERAL_NEG
// The special names of one operand, printed as a phrase before it:
#define D_CASES_SPECIAL \
  case DEMANGLE_COMPONENT_VTABLE: \
  case DEMANGLE_COMPONENT_VTT: \
  case DEMANGLE_COMPONENT_TYPEINFO: \
  case DEMANGLE_COMPONENT_TYPEINFO_NAME: \
  case DEMANGLE_COMPONENT_TYPEINFO_FN: \
  case DEMANGLE_COMPONENT_THUNK: \
  case DEMANGLE_COMPONENT_VIRTUAL_THUNK: \
  case DEMANGLE_COMPONENT_COVARIANT_THUNK: \
  case DEMANGLE_COMPONENT_JAVA_CLASS: \
  case DEMANGLE_COMPONENT_GUARD: \
  case DEMANGLE_COMPONENT_REFTEMP

typedef struct demangle_component comp;
typedef enum demangle_component_type ctype;

// ---------------------------------------------------------------------------
// Parser helpers

// The position never passes the end, where the text's NUL stands.
inline char d_peek_char(const d_info *di) { return *di->n; }
// Looking past the last character gives NUL, so callers can test two letters without checking the
// length first.
inline char d_peek_next_char(const d_info *di) {
  return di->n + 1 < di->send ? di->n[1] : '\0';
}
// A step beyond the end is cut to the end, which keeps the reading position inside the text or on
// its NUL.
inline void d_advance(d_info *di, long i) {
  long left = di->send - di->n;
  di->n += i < left ? i : left;
}
// Steps over the current character, which the caller has seen is not the
// NUL at the end.
inline void d_step(d_info *di) { ++di->n; }
// At the end it gives NUL without moving, so repeated calls there are harmless.
inline char d_next_char(d_info *di) {
  if (di->n >= di->send)
    return '\0';
  return *di->n++;
}
// Moves on only when C matches. C must not be NUL, since that would match at the end and step past
// it.
inline bool d_check_char(d_info *di, char c) {
  if (d_peek_char(di) != c)
    return false;
  ++di->n;
  return true;
}

// Counts one level of recursion for the lifetime of a parsing rule.
struct parse_depth {
  // A guard object: the destructor takes the level back on every return path of a rule, including
  // the many early failures.
  d_info *di;
  explicit parse_depth(d_info *d) : di(d) { ++di->depth; }
  ~parse_depth() { --di->depth; }
  bool too_deep() const { return di->depth > D_MAX_PARSE_DEPTH; }
};

// The node array the parser takes its nodes from, NUM_COMPS of them.
inline void d_attach_comps(d_info *di, comp *comps) {
  // A failed allocation makes the next and the end pointer both null, so the first request for a
  // node finds the space used up and parsing fails in the ordinary way.
  di->comps = comps;
  di->comp_next = comps;
  di->comp_end = comps != nullptr ? comps + di->num_comps : nullptr;
}

// Nodes are handed out in order from one array and are not given back singly; a node of a failed
// rule just stays unused. The type and fields of a new node are unset.
inline comp *d_make_empty(d_info *di) {
  comp *p = di->comp_next;
  if (p == di->comp_end)
    return nullptr;
  di->comp_next = p + 1;
  return p;
}

// A new node of kind TYPE whose fields the caller fills; null when the work
// space is used up.
inline comp *d_new(d_info *di, ctype type) {
  comp *p = d_make_empty(di);
  if (p != nullptr)
    p->type = type;
  return p;
}

// The general node constructor: a kind that needs a child refuses a null one,
// so a failure below makes every parent fail too.  Nearly every caller names
// the kind as a constant, so inlined the checks of the kind fold away.
inline __attribute__((always_inline)) comp *d_make_comp(d_info *di, ctype type, comp *left,
                                                        comp *right) {
  // The kinds are grouped by which children they cannot do without. Callers rely on this: they
  // pass the result of another rule straight in and test only the final node.
  switch (type) {
  D_CASES_COMPOSITE_NAME:
  case DEMANGLE_COMPONENT_PTRMEM_TYPE:
  case DEMANGLE_COMPONENT_VECTOR_TYPE:
  D_CASES_EXPRESSION:
  case DEMANGLE_COMPONENT_COMPOUND_NAME:
    if (left == nullptr || right == nullptr)
      return nullptr;
    break;
  // An array may lack its bound, as in "A_i", but not its element type.
  case DEMANGLE_COMPONENT_ARRAY_TYPE:
    if (right == nullptr)
      return nullptr;
    break;
  D_CASES_SPECIAL:
  case DEMANGLE_COMPONENT_HIDDEN_ALIAS:
  case DEMANGLE_COMPONENT_POINTER:
  case DEMANGLE_COMPONENT_REFERENCE:
  case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
  case DEMANGLE_COMPONENT_COMPLEX:
  case DEMANGLE_COMPONENT_IMAGINARY:
  case DEMANGLE_COMPONENT_VENDOR_TYPE:
  case DEMANGLE_COMPONENT_CAST:
  case DEMANGLE_COMPONENT_JAVA_RESOURCE:
  case DEMANGLE_COMPONENT_DECLTYPE:
  case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS:
  case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS:
  case DEMANGLE_COMPONENT_PACK_EXPANSION:
    if (left == nullptr)
      return nullptr;
    break;
  // Qualifiers are made before the thing they qualify is parsed, a function type may have no
  // return type, and an empty list has no item; so nulls pass here.
  D_CASES_CV:
  D_CASES_CV_THIS:
  case DEMANGLE_COMPONENT_FUNCTION_TYPE:
  case DEMANGLE_COMPONENT_ARGLIST:
  case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST:
    break;
  // Kinds that keep something other than two children have constructors of their own and are
  // refused here.
  default:
    return nullptr;
  }
  comp *p = d_new(di, type);
  if (p != nullptr) {
    p->u.s_binary.left = left;
    p->u.s_binary.right = right;
  }
  return p;
}

// The text is not copied: the node points into the mangled name or at a literal, which must
// outlive the tree.
inline comp *d_make_name(d_info *di, const char *s, int len) {
  if (len <= 0)
    return nullptr;
  comp *p = d_new(di, DEMANGLE_COMPONENT_NAME);
  if (p != nullptr) {
    p->u.s_name.s = s;
    p->u.s_name.len = len;
  }
  return p;
}

// NAME is stored as a pointer too; the callers in the parser pass strings of the static
// substitution table.
comp *d_make_sub(d_info *di, const char *name, int len) {
  comp *p = d_new(di, DEMANGLE_COMPONENT_SUB_STD);
  if (p != nullptr) {
    p->u.s_string.string = name;
    p->u.s_string.len = len;
  }
  return p;
}

comp *d_make_builtin_type(d_info *di, const demangle_builtin_type_info *type) {
  comp *p = d_new(di, DEMANGLE_COMPONENT_BUILTIN_TYPE);
  if (p != nullptr)
    p->u.s_builtin.type = type;
  return p;
}

comp *d_make_number(d_info *di, ctype type, long n) {
  comp *p = d_new(di, type);
  if (p != nullptr)
    p->u.s_number.number = n;
  return p;
}

// Only a default argument insists on its child here; the lambda rule checks its parameter list
// before calling.
comp *d_make_unary_num(d_info *di, ctype type, comp *sub, int num) {
  if (sub == nullptr && type == DEMANGLE_COMPONENT_DEFAULT_ARG)
    return nullptr;
  comp *p = d_new(di, type);
  if (p != nullptr) {
    p->u.s_unary_num.sub = sub;
    p->u.s_unary_num.num = num;
  }
  return p;
}

comp *d_make_character(d_info *di, int c) {
  comp *p = d_new(di, DEMANGLE_COMPONENT_CHARACTER);
  if (p != nullptr)
    p->u.s_character.character = c;
  return p;
}

// Puts ITEM at the end of a list of KIND whose last link is TAIL; the new
// last link, or null when ITEM is null or the work space is used up.
inline comp **d_list_append(d_info *di, ctype kind, comp **tail, comp *item) {
  // Returning null for a null item lets a caller write the item's rule in the call and test once.
  // The new link's right field becomes the place for the next one.
  if (item == nullptr)
    return nullptr;
  *tail = d_make_comp(di, kind, item, nullptr);
  return *tail != nullptr ? &(*tail)->u.s_binary.right : nullptr;
}

// Enters DC under the next number, which a later "S" code refers to. A null DC counts as failure,
// so callers use this as their null check as well. The order of the calls decides the numbering
// and must follow the mangling rules.
bool d_add_substitution(d_info *di, comp *dc) {
  if (dc == nullptr || di->next_sub >= di->num_subs)
    return false;
  di->subs[di->next_sub++] = dc;
  return true;
}

comp *d_encoding(d_info *di, int top_level);
comp *d_name(d_info *di);
comp *d_unqualified_name(d_info *di);
comp *d_expression(d_info *di);
comp *d_template_args(d_info *di);
comp *d_substitution(d_info *di, int prefix);
comp *d_parmlist(d_info *di);

// Decimal digits with an optional "n"; -1 when the value overflows.
long d_number(d_info *di) {
  bool negative = false;
  char peek = d_peek_char(di);
  if (peek == 'n') {
    negative = true;
    d_step(di);
    peek = d_peek_char(di);
  }
  // A digit is never the NUL at the end, so stepping over one is safe.
  const char *n = di->n;
  long ret = 0;
  while (is_digit(peek)) {
    // Stops while one more digit still fits: the bound is 214748363, and 214748363 * 10 + 9 is
    // 2147483639, below INT_MAX.
    if (ret > (INT_MAX - 9) / 10) {
      di->n = n;
      return -1;
    }
    ret = ret * 10 + (peek - '0');
    peek = *++n;
  }
  di->n = n;
  // Without any digit the result is 0, which callers cannot tell from a written "0".
  return negative ? -ret : ret;
}

// Numbers that count from an empty first one: "_" is 0, "0_" is 1 and "5_" is 6. A negative or
// overflowing number, or a missing "_", gives -1. The result still fits an int, to which some
// callers cast it.
long d_compact_number(d_info *di) {
  long num;
  if (d_peek_char(di) == '_')
    num = 0;
  else if (d_peek_char(di) == 'n')
    return -1;
  else {
    num = d_number(di);
    if (num < 0)
      return -1;
    num += 1;
  }
  if (!d_check_char(di, '_'))
    return -1;
  return num;
}

// The part is optional: when no "_" follows, this succeeds and reads nothing.
bool d_discriminator(d_info *di) {
  if (d_peek_char(di) != '_')
    return true;
  d_step(di);
  return d_number(di) >= 0;
}

comp *d_identifier(d_info *di, long len) {
  const char *name = di->n;
  // The length comes from the input, so it is checked against what is left before anything is
  // read.
  if (di->send - name < len)
    return nullptr;
  d_advance(di, len);
  // Java identifiers may carry a "$" suffix.
  if ((di->options & DMGL_JAVA) != 0 && d_peek_char(di) == '$')
    d_step(di);
  // Names such as "_GLOBAL__N_1" stand for an unnamed namespace. The length is tested first
  // because the comparison reads up to the tenth character.
  if (len >= 10 && memcmp(name, "_GLOBAL_", 8) == 0 &&
      (name[8] == '.' || name[8] == '_' || name[8] == '$') && name[9] == 'N')
    return d_make_name(di, NL("(anonymous namespace)"));
  return d_make_name(di, name, (int)len);
}

comp *d_source_name(d_info *di) {
  // Nearly always a plain length: read here rather than by a call.
  long len;
  if (is_digit(d_peek_char(di))) {
    const char *n = di->n;
    len = 0;
    do {
      // The same bound as in d_number; -1 then fails below like a length of zero.
      if (len > (INT_MAX - 9) / 10) {
        len = -1;
        break;
      }
      len = len * 10 + (*n - '0');
      ++n;
    } while (is_digit(*n));
    di->n = n;
  } else
    len = d_number(di);
  comp *ret = len <= 0 ? nullptr : d_identifier(di, len);
  // Remembered because constructor and destructor codes carry no name: in "N3foo3barC1E" the "C1"
  // takes "bar". A failure stores null, but then the whole parse fails too.
  di->last_name = ret;
  return ret;
}

comp *d_operator_name(d_info *di) {
  char c1 = d_next_char(di);
  char c2 = d_next_char(di);
  // An operator of a vendor: the digit is its operand count and a source name follows, so
  // "v25fancy" has two operands.
  if (c1 == 'v' && is_digit(c2)) {
    comp *name = d_source_name(di);
    comp *p = d_make_empty(di);
    // The fill function refuses a null node and a null name, so neither needs a test before this.
    if (!cplus_demangle_fill_extended_operator(p, c2 - '0', name))
      return nullptr;
    return p;
  }
  // "cv" and a type is a conversion operator; in an expression the same node means a cast.
  if (c1 == 'c' && c2 == 'v')
    return d_make_comp(di, DEMANGLE_COMPONENT_CAST, cplus_demangle_type(di), nullptr);
  // A linear search by both letters; "pl" finds "+". Two letters not in the table make the name
  // invalid.
  for (const demangle_operator_info *op = cplus_demangle_operators; op->code; ++op) {
    if (op->code[0] == c1 && op->code[1] == c2) {
      comp *p = d_make_empty(di);
      if (p != nullptr) {
        p->type = DEMANGLE_COMPONENT_OPERATOR;
        p->u.s_operator.op = op;
      }
      return p;
    }
  }
  return nullptr;
}

comp *d_ctor_dtor_name(d_info *di) {
  // "C1" to "C3" and "D0" to "D2"; the kinds count from 1 in both.
  const bool ctor = d_peek_char(di) == 'C';
  if (!ctor && d_peek_char(di) != 'D')
    return nullptr;
  const char first = ctor ? '1' : '0';
  const char k = d_peek_next_char(di);
  // Rejected before anything is consumed, so codes such as "C4" or "Dt" do not get past here.
  if (k < first || k > first + 2)
    return nullptr;
  d_advance(di, 2);
  comp *p = d_make_empty(di);
  // With first being '1' or '0', "C1" and "D0" both give 1, "C3" and "D2" both give 3.
  const int kind = k - first + 1;
  // When no source name came before, last_name is null and the fill functions refuse it.
  bool ok = ctor ? cplus_demangle_fill_ctor(p, (zuk_v3_ctor_kinds)kind, di->last_name)
                 : cplus_demangle_fill_dtor(p, (zuk_v3_dtor_kinds)kind, di->last_name);
  return ok ? p : nullptr;
}

// The parameter types up to "E", then the number among the lambdas of the scope. "UlvE_" has
// number 0 and prints as "{lambda()#1}".
comp *d_lambda(d_info *di) {
  d_advance(di, 2); // "Ul"
  comp *tl = d_parmlist(di);
  if (tl == nullptr || !d_check_char(di, 'E'))
    return nullptr;
  long num = d_compact_number(di);
  if (num < 0)
    return nullptr;
  comp *ret = d_make_unary_num(di, DEMANGLE_COMPONENT_LAMBDA, tl, (int)num);
  // The lambda enters the table itself, right after it is complete; this also catches a node that
  // could not be made.
  if (!d_add_substitution(di, ret))
    return nullptr;
  return ret;
}

// "Ut_" is the first unnamed type of its scope and prints as "{unnamed type#1}"; "Ut0_" is the
// second.
comp *d_unnamed_type(d_info *di) {
  d_advance(di, 2); // "Ut"
  long num = d_compact_number(di);
  if (num < 0)
    return nullptr;
  comp *ret = d_make_number(di, DEMANGLE_COMPONENT_UNNAMED_TYPE, num);
  if (!d_add_substitution(di, ret))
    return nullptr;
  return ret;
}

// The first character alone picks the rule. Lower-case letters are operators here, not built-in
// types.
comp *d_unqualified_name(d_info *di) {
  char peek = d_peek_char(di);
  if (is_digit(peek))
    return d_source_name(di);
  if (is_lower(peek))
    return d_operator_name(di);
  if (peek == 'C' || peek == 'D')
    return d_ctor_dtor_name(di);
  // "L" marks a name with internal linkage. It adds nothing to the text, so only the name and its
  // optional discriminator are read.
  if (peek == 'L') {
    d_step(di);
    comp *ret = d_source_name(di);
    if (ret == nullptr || !d_discriminator(di))
      return nullptr;
    return ret;
  }
  if (peek == 'U') {
    char next = d_peek_next_char(di);
    if (next == 'l')
      return d_lambda(di);
    if (next == 't')
      return d_unnamed_type(di);
  }
  return nullptr;
}

// Member-function or type qualifiers; returns where the qualified node goes.
comp **d_cv_qualifiers(d_info *di, comp **pret, bool member_fn) {
  // Each qualifier becomes the parent of the next, so "VKi" is volatile around const around int.
  // Without any qualifier PRET comes back unchanged, which d_pointer_to_member_type uses to tell
  // whether there were some.
  char peek = d_peek_char(di);
  while (peek == 'r' || peek == 'V' || peek == 'K') {
    d_step(di);
    ctype t;
    if (peek == 'r')
      t = member_fn ? DEMANGLE_COMPONENT_RESTRICT_THIS : DEMANGLE_COMPONENT_RESTRICT;
    else if (peek == 'V')
      t = member_fn ? DEMANGLE_COMPONENT_VOLATILE_THIS : DEMANGLE_COMPONENT_VOLATILE;
    else
      t = member_fn ? DEMANGLE_COMPONENT_CONST_THIS : DEMANGLE_COMPONENT_CONST;
    *pret = d_make_comp(di, t, nullptr, nullptr);
    if (*pret == nullptr)
      return nullptr;
    // The child is still null; the caller must store the qualified node through the returned
    // pointer.
    pret = &(*pret)->u.s_binary.left;
    peek = d_peek_char(di);
  }
  return pret;
}

// "T_" is parameter 0 and "T0_" is parameter 1. The tree keeps the number only; the printer looks
// up the argument.
comp *d_template_param(d_info *di) {
  if (!d_check_char(di, 'T'))
    return nullptr;
  long param = d_compact_number(di);
  if (param < 0)
    return nullptr;
  return d_make_number(di, DEMANGLE_COMPONENT_TEMPLATE_PARAM, param);
}

// The prefix of a nested name, up to and including its "E".
comp *d_prefix(d_info *di) {
  comp *ret = nullptr;
  for (;;) {
    char peek = d_peek_char(di);
    if (peek == '\0')
      return nullptr;
    // An "E" with nothing before it would be an empty name and is refused.
    if (peek == 'E') {
      if (ret == nullptr)
        return nullptr;
      d_step(di);
      return ret;
    }
    // Skipped without making a node, but it cannot stand first.
    if (peek == 'M') {
      if (ret == nullptr)
        return nullptr;
      d_step(di);
      continue;
    }
    ctype comb_type = DEMANGLE_COMPONENT_QUAL_NAME;
    comp *dc;
    if (is_digit(peek))
      dc = d_source_name(di);
    else if (is_lower(peek) || peek == 'C' || peek == 'D' || peek == 'U' || peek == 'L')
      dc = d_unqualified_name(di);
    else if (peek == 'S')
      dc = d_substitution(di, 1);
    else if (peek == 'I') {
      // Arguments need a template name before them.
      if (ret == nullptr)
        return nullptr;
      comb_type = DEMANGLE_COMPONENT_TEMPLATE;
      dc = d_template_args(di);
    } else if (peek == 'T')
      dc = d_template_param(di);
    else
      return nullptr;
    if (dc == nullptr)
      return nullptr;
    // Grows to the left: a, then a::b, then (a::b)::c, with template arguments attached to
    // everything read so far.
    ret = ret == nullptr ? dc : d_make_comp(di, comb_type, ret, dc);
    if (ret == nullptr)
      return nullptr;
    // Every prefix becomes a substitution except one that came from the table already and the
    // complete name. In "N3foo3barE" only foo is entered here; foo::bar is left to
    // cplus_demangle_type, which enters it when the name is used as a type.
    if (peek != 'S' && d_peek_char(di) != 'E' && !d_add_substitution(di, ret))
      return nullptr;
  }
}

comp *d_nested_name(d_info *di) {
  d_step(di); // "N"
  comp *ret = nullptr;
  // Qualifiers right after "N" belong to the member function's object: "NK1A1fE" is a const
  // function A::f. They end up on the outside of the whole name.
  comp **pret = d_cv_qualifiers(di, &ret, true);
  if (pret == nullptr)
    return nullptr;
  *pret = d_prefix(di);
  if (*pret == nullptr)
    return nullptr;
  return ret;
}

// "Z", the enclosing function, "E" and the entity inside it. The function is parsed by d_encoding
// as not top-level, so its parameters are kept whatever the options say.
comp *d_local_name(d_info *di) {
  d_step(di); // "Z"
  comp *function = d_encoding(di, 0);
  if (function == nullptr || !d_check_char(di, 'E'))
    return nullptr;
  // A string literal has no name of its own and gets a fixed text.
  if (d_peek_char(di) == 's') {
    d_step(di);
    if (!d_discriminator(di))
      return nullptr;
    return d_make_comp(di, DEMANGLE_COMPONENT_LOCAL_NAME, function,
                       d_make_name(di, NL("string literal")));
  }
  // Stays -1 unless the entity lies in a default argument, which "d" and a number announce.
  long num = -1;
  if (d_peek_char(di) == 'd') {
    d_step(di);
    num = d_compact_number(di);
    if (num < 0)
      return nullptr;
  }
  comp *name = d_name(di);
  if (name == nullptr)
    return nullptr;
  // Lambdas and unnamed types carry their own number already, so no discriminator is read after
  // them.
  if (name->type != DEMANGLE_COMPONENT_LAMBDA &&
      name->type != DEMANGLE_COMPONENT_UNNAMED_TYPE && !d_discriminator(di))
    return nullptr;
  if (num >= 0)
    name = d_make_unary_num(di, DEMANGLE_COMPONENT_DEFAULT_ARG, name, (int)num);
  return d_make_comp(di, DEMANGLE_COMPONENT_LOCAL_NAME, function, name);
}

comp *d_name(d_info *di) {
  // Names, encodings, types, template arguments and expressions call each other, and each of these
  // rules counts a level, so deeply nested input cannot exhaust the stack.
  parse_depth guard(di);
  if (guard.too_deep())
    return nullptr;
  char peek = d_peek_char(di);
  comp *dc;
  switch (peek) {
  case 'N':
    return d_nested_name(di);
  case 'Z':
    return d_local_name(di);
  case 'L':
  case 'U':
    return d_unqualified_name(di);
  case 'S': {
    bool subst;
    // "St" only prefixes "std::" to an unqualified name; other "S" codes give a node from the
    // table or a standard abbreviation.
    if (d_peek_next_char(di) != 't') {
      dc = d_substitution(di, 0);
      subst = true;
    } else {
      d_advance(di, 2);
      comp *std = d_make_name(di, NL("std"));
      dc = d_make_comp(di, DEMANGLE_COMPONENT_QUAL_NAME, std, d_unqualified_name(di));
      subst = false;
    }
    if (dc != nullptr && d_peek_char(di) == 'I') {
      // The template name gets its number before its arguments are parsed, since those may refer
      // back to it. A name that came out of the table is not entered twice.
      if (!subst && !d_add_substitution(di, dc))
        return nullptr;
      dc = d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE, dc, d_template_args(di));
    }
    return dc;
  }
  default:
    dc = d_unqualified_name(di);
    if (dc != nullptr && d_peek_char(di) == 'I') {
      if (!d_add_substitution(di, dc))
        return nullptr;
      dc = d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE, dc, d_template_args(di));
    }
    return dc;
  }
}

// Reads and drops the adjustments of a thunk: "h", a number and "_", or "v" and two numbers each
// followed by "_". A C of NUL means that the letter is still to be read; the numbers may be
// negative.
bool d_call_offset(d_info *di, char c) {
  if (c == '\0')
    c = d_next_char(di);
  if (c == 'h')
    d_number(di);
  else if (c == 'v') {
    d_number(di);
    if (!d_check_char(di, '_'))
      return false;
    d_number(di);
  } else
    return false;
  return d_check_char(di, '_');
}

// "Gr": a Java resource name with "$" escapes.
comp *d_java_resource(d_info *di) {
  long n = d_number(di);
  if (n <= 1 || !d_check_char(di, '_'))
    return nullptr;
  // The count includes the "_" just read, so the text is one shorter.
  long len = n - 1;
  if (di->send - di->n < len)
    return nullptr;
  comp *p = nullptr;
  while (len > 0) {
    comp *next;
    if (d_peek_char(di) == '$') {
      // An escape needs both its characters inside the counted length.
      if (len < 2)
        return nullptr;
      char c = di->n[1];
      int ch;
      if (c == 'S')
        ch = '/';
      else if (c == '_')
        ch = '.';
      else if (c == '$')
        ch = '$';
      else
        return nullptr;
      d_advance(di, 2);
      len -= 2;
      next = d_make_character(di, ch);
    } else {
      // Text up to the next escape becomes one name. In "Gr5_a$Sb" the pieces are "a", "/" and
      // "b", joined left to right into "a/b".
      long i = 0;
      while (i < len && di->n[i] != '$')
        ++i;
      next = d_make_name(di, di->n, (int)i);
      d_advance(di, i);
      len -= i;
    }
    if (next == nullptr)
      return nullptr;
    p = p == nullptr ? next : d_make_comp(di, DEMANGLE_COMPONENT_COMPOUND_NAME, p, next);
    if (p == nullptr)
      return nullptr;
  }
  return d_make_comp(di, DEMANGLE_COMPONENT_JAVA_RESOURCE, p, nullptr);
}

// The special names "T?" and "G?" of one operand: the kind, what the
// operand is, and the call offsets before it ('\0' a "v" or "h" offset,
// 'h' or 'v' that one only, ' ' none).
enum d_operand { D_TYPE_OPERAND, D_NAME_OPERAND, D_ENCODING_OPERAND };
// One row drives the whole parse of such a name. For "Thn16_N1A1fEv" the row gives an "h" offset,
// here n16, and then an encoding; the result prints as "non-virtual thunk to A::f()".
struct d_special_row {
  char prefix, code;
  ctype type;
  d_operand operand;
  char offset1, offset2;
};
const d_special_row special_rows[] = {
    {'T', 'V', DEMANGLE_COMPONENT_VTABLE, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'T', DEMANGLE_COMPONENT_VTT, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'I', DEMANGLE_COMPONENT_TYPEINFO, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'S', DEMANGLE_COMPONENT_TYPEINFO_NAME, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'F', DEMANGLE_COMPONENT_TYPEINFO_FN, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'J', DEMANGLE_COMPONENT_JAVA_CLASS, D_TYPE_OPERAND, ' ', ' '},
    {'T', 'h', DEMANGLE_COMPONENT_THUNK, D_ENCODING_OPERAND, 'h', ' '},
    {'T', 'v', DEMANGLE_COMPONENT_VIRTUAL_THUNK, D_ENCODING_OPERAND, 'v', ' '},
    {'T', 'c', DEMANGLE_COMPONENT_COVARIANT_THUNK, D_ENCODING_OPERAND, '\0', '\0'},
    {'G', 'V', DEMANGLE_COMPONENT_GUARD, D_NAME_OPERAND, ' ', ' '},
    {'G', 'R', DEMANGLE_COMPONENT_REFTEMP, D_NAME_OPERAND, ' ', ' '},
    {'G', 'A', DEMANGLE_COMPONENT_HIDDEN_ALIAS, D_ENCODING_OPERAND, ' ', ' '},
};

comp *d_special_name(d_info *di) {
  const char prefix = d_peek_char(di);
  if (prefix != 'T' && prefix != 'G')
    return nullptr;
  // Both letters are used up before the table is searched, as no other rule is tried when they
  // match nothing.
  d_step(di);
  const char code = d_next_char(di);
  for (const d_special_row &row : special_rows) {
    if (row.prefix != prefix || row.code != code)
      continue;
    // Offsets stand before the operand and must be read first even though nothing keeps them.
    if ((row.offset1 != ' ' && !d_call_offset(di, row.offset1)) ||
        (row.offset2 != ' ' && !d_call_offset(di, row.offset2)))
      return nullptr;
    // A type, a name or a full encoding: a null result makes d_make_comp fail, so it is not tested
    // here.
    comp *operand = row.operand == D_TYPE_OPERAND   ? cplus_demangle_type(di)
                    : row.operand == D_NAME_OPERAND ? d_name(di)
                                                    : d_encoding(di, 0);
    return d_make_comp(di, row.type, operand, nullptr);
  }
  // The derived type comes first in the input and the base last, but the base becomes the left
  // child, because the text reads "BASE-in-DERIVED".
  if (prefix == 'T' && code == 'C') {
    comp *derived = cplus_demangle_type(di);
    if (derived == nullptr || d_number(di) < 0 || !d_check_char(di, '_'))
      return nullptr;
    comp *base = cplus_demangle_type(di);
    return d_make_comp(di, DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE, base, derived);
  }
  if (prefix == 'G' && code == 'r')
    return d_java_resource(di);
  return nullptr;
}

// Goes down the right side of qualified and local names to the innermost part, which is the
// function's own name.
bool is_ctor_dtor_or_conversion(const comp *dc) {
  while (dc != nullptr) {
    switch (dc->type) {
    case DEMANGLE_COMPONENT_QUAL_NAME:
    case DEMANGLE_COMPONENT_LOCAL_NAME:
      dc = dc->u.s_binary.right;
      break;
    case DEMANGLE_COMPONENT_CTOR:
    case DEMANGLE_COMPONENT_DTOR:
    case DEMANGLE_COMPONENT_CAST:
      return true;
    default:
      return false;
    }
  }
  return false;
}

// Only template functions encode their return type, and constructors, destructors and conversions
// not even then. So in "_Z1fIiEvT_" the "v" is the return type, while in "_Z1fv" it is the
// parameter list.
bool has_return_type(const comp *dc) {
  while (dc != nullptr) {
    switch (dc->type) {
    case DEMANGLE_COMPONENT_TEMPLATE:
      return !is_ctor_dtor_or_conversion(dc->u.s_binary.left);
    D_CASES_CV_THIS:
      dc = dc->u.s_binary.left;
      break;
    default:
      return false;
    }
  }
  return false;
}

inline bool is_cv_qualifier(ctype t) {
  return t == DEMANGLE_COMPONENT_RESTRICT || t == DEMANGLE_COMPONENT_VOLATILE ||
         t == DEMANGLE_COMPONENT_CONST;
}

// Null is allowed, so loops that strip such qualifiers need no test of their own.
inline bool is_this_qualifier(const comp *dc) {
  return dc != nullptr && (dc->type == DEMANGLE_COMPONENT_RESTRICT_THIS ||
                           dc->type == DEMANGLE_COMPONENT_VOLATILE_THIS ||
                           dc->type == DEMANGLE_COMPONENT_CONST_THIS);
}

// A type: a built-in one (most of them) made here, the rest by the full
// rule.  The check of the depth is the one the full rule makes.
inline comp *d_type(d_info *di) {
  // The letters that stand for a built-in type on their own.
  constexpr uint32_t builtin_letters = ~((1u << ('k' - 'a')) | (1u << ('p' - 'a')) |
                                         (1u << ('q' - 'a')) | (1u << ('r' - 'a')) |
                                         (1u << ('u' - 'a'))) & ((1u << 26) - 1);
  // Unsigned, so a character below 'a', NUL included, wraps to a large number and fails the range
  // test.
  unsigned letter = (unsigned char)d_peek_char(di) - 'a';
  // The depth test comes to the same as in the full rule, which counts its own level first: depth
  // + 1 above the limit means depth at the limit.
  if (letter < 26 && ((builtin_letters >> letter) & 1) != 0 &&
      di->depth < D_MAX_PARSE_DEPTH) {
    d_step(di);
    return d_make_builtin_type(di, &cplus_demangle_builtin_types[letter]);
  }
  return cplus_demangle_type(di);
}

comp *d_parmlist(d_info *di) {
  comp *tl = nullptr;
  comp **ptl = &tl;
  for (;;) {
    char peek = d_peek_char(di);
    // The end is looked at but not consumed; callers that need the "E" check for it.
    if (peek == '\0' || peek == 'E')
      break;
    ptl = d_list_append(di, DEMANGLE_COMPONENT_ARGLIST, ptl, d_type(di));
    if (ptl == nullptr)
      return nullptr;
  }
  // At least one type is required; no parameters are written as "v".
  if (tl == nullptr)
    return nullptr;
  // A lone "v" means no parameters.
  comp *first = tl->u.s_binary.left;
  // The list node stays, with no item in it, so the function still prints its "()".
  if (tl->u.s_binary.right == nullptr && first->type == DEMANGLE_COMPONENT_BUILTIN_TYPE &&
      first->u.s_builtin.type == &cplus_demangle_builtin_types['v' - 'a'])
    tl->u.s_binary.left = nullptr;
  return tl;
}

// "J" says that a return type is given although the name does not call for one.
comp *d_bare_function_type(d_info *di, bool has_ret) {
  if (d_peek_char(di) == 'J') {
    d_step(di);
    has_ret = true;
  }
  comp *return_type = nullptr;
  if (has_ret) {
    return_type = cplus_demangle_type(di);
    if (return_type == nullptr)
      return nullptr;
  }
  comp *tl = d_parmlist(di);
  if (tl == nullptr)
    return nullptr;
  return d_make_comp(di, DEMANGLE_COMPONENT_FUNCTION_TYPE, return_type, tl);
}

// A whole symbol: a special name, or a name and, for functions, the types after it. TOP_LEVEL is
// zero for encodings inside others, which keep their parameters whatever the options say.
comp *d_encoding(d_info *di, int top_level) {
  parse_depth guard(di);
  if (guard.too_deep())
    return nullptr;
  char peek = d_peek_char(di);
  if (peek == 'G' || peek == 'T')
    return d_special_name(di);
  comp *dc = d_name(di);
  // Returns with the parameter types unread. Callers demand that the whole text is consumed only
  // under DMGL_PARAMS, so this does not count as leftover input.
  if (dc != nullptr && top_level && (di->options & DMGL_PARAMS) == 0) {
    // Without parameters the member-function qualifiers would print
    // without anything to qualify; drop them.
    while (is_this_qualifier(dc))
      dc = dc->u.s_binary.left;
    // For a class local to a function the qualifiers sit on the right child, so they are dropped
    // there as well.
    if (dc != nullptr && dc->type == DEMANGLE_COMPONENT_LOCAL_NAME) {
      comp *dcr = dc->u.s_binary.right;
      while (is_this_qualifier(dcr))
        dcr = dcr->u.s_binary.left;
      dc->u.s_binary.right = dcr;
    }
    return dc;
  }
  // Nothing after the name means a variable, which has no type in its mangling. "E" ends an
  // encoding nested in another.
  peek = d_peek_char(di);
  if (dc == nullptr || peek == '\0' || peek == 'E')
    return dc;
  return d_make_comp(di, DEMANGLE_COMPONENT_TYPED_NAME, dc,
                     d_bare_function_type(di, has_return_type(dc)));
}

comp *d_template_arg(d_info *di);

comp *d_template_args(d_info *di) {
  // Template arguments may hold source names of their own; the name that a
  // following constructor refers to is the one before them.
  comp *hold_last_name = di->last_name;
  // "J" is the argument-pack form that newer compilers write instead of a
  // nested "I".
  if (!d_check_char(di, 'I') && !d_check_char(di, 'J'))
    return nullptr;
  // An empty list is a node without an item, which d_pack_length counts as 0.
  if (d_peek_char(di) == 'E') {
    d_step(di);
    return d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, nullptr, nullptr);
  }
  comp *al = nullptr;
  comp **pal = &al;
  for (;;) {
    // A failed argument comes back as null and ends the list; last_name is not restored then, but
    // the parse is over anyway.
    pal = d_list_append(di, DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, pal, d_template_arg(di));
    if (pal == nullptr)
      return nullptr;
    if (d_peek_char(di) == 'E') {
      d_step(di);
      break;
    }
  }
  di->last_name = hold_last_name;
  return al;
}

comp *d_expr_primary(d_info *di) {
  if (!d_check_char(di, 'L'))
    return nullptr;
  comp *ret;
  char peek = d_peek_char(di);
  // A reference to another symbol, such as a function given as template argument. Not being
  // top-level, it may lack the "_" before its "Z".
  if (peek == '_' || peek == 'Z')
    ret = cplus_demangle_mangled_name(di, 0);
  else {
    comp *type = cplus_demangle_type(di);
    if (type == nullptr)
      return nullptr;
    ctype t = DEMANGLE_COMPONENT_LITERAL;
    if (d_peek_char(di) == 'n') {
      t = DEMANGLE_COMPONENT_LITERAL_NEG;
      d_step(di);
    }
    // The value is kept as written, up to the "E", and not converted. The leading "n" is taken off
    // and remembered in the node's kind instead.
    const char *s = di->n;
    while (d_peek_char(di) != 'E') {
      if (d_peek_char(di) == '\0')
        return nullptr;
      d_step(di);
    }
    ret = d_make_comp(di, t, type, d_make_name(di, s, (int)(di->n - s)));
  }
  if (!d_check_char(di, 'E'))
    return nullptr;
  return ret;
}

comp *d_template_arg(d_info *di) {
  parse_depth guard(di);
  if (guard.too_deep())
    return nullptr;
  // An expression in "X" and "E", a literal, a nested list for an argument pack, or else a type. A
  // pack thus shows up in the tree as a list inside the list.
  switch (d_peek_char(di)) {
  case 'X': {
    d_step(di);
    comp *ret = d_expression(di);
    // A null from d_expression passes this test if an "E" happens to follow, and the caller's
    // d_list_append then rejects it.
    if (!d_check_char(di, 'E'))
      return nullptr;
    return ret;
  }
  case 'L':
    return d_expr_primary(di);
  case 'I':
  case 'J':
    return d_template_args(di);
  default:
    return d_type(di);
  }
}

// Reads up to and including the "E"; "E" alone gives a list node without an item, so that a call
// without arguments keeps its parentheses.
comp *d_exprlist(d_info *di) {
  comp *list = nullptr;
  comp **p = &list;
  if (d_check_char(di, 'E'))
    return d_make_comp(di, DEMANGLE_COMPONENT_ARGLIST, nullptr, nullptr);
  for (;;) {
    p = d_list_append(di, DEMANGLE_COMPONENT_ARGLIST, p, d_expression(di));
    if (p == nullptr)
      return nullptr;
    if (d_check_char(di, 'E'))
      break;
  }
  return list;
}

// Adds nothing to the substitution table, unlike the same step in d_name.
comp *d_name_with_template_args(d_info *di, comp *name) {
  if (name != nullptr && d_peek_char(di) == 'I')
    return d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE, name, d_template_args(di));
  return name;
}

comp *d_expression(d_info *di) {
  parse_depth guard(di);
  if (guard.too_deep())
    return nullptr;
  char peek = d_peek_char(di);
  char next = d_peek_next_char(di);
  if (peek == 'L')
    return d_expr_primary(di);
  if (peek == 'T')
    return d_template_param(di);
  // A member of a type that depends on a parameter, for example T::value. These two-letter forms
  // are not in the operator table and must be tested before it is searched.
  if (peek == 's' && next == 'r') {
    d_advance(di, 2);
    comp *type = cplus_demangle_type(di);
    comp *name = d_unqualified_name(di);
    return d_make_comp(di, DEMANGLE_COMPONENT_QUAL_NAME, type,
                       d_name_with_template_args(di, name));
  }
  if (peek == 's' && next == 'p') {
    d_advance(di, 2);
    return d_make_comp(di, DEMANGLE_COMPONENT_PACK_EXPANSION, d_expression(di), nullptr);
  }
  // "fp_" is the first parameter of the function and prints as "{parm#1}".
  if (peek == 'f' && next == 'p') {
    d_advance(di, 2);
    long index = d_compact_number(di);
    if (index < 0)
      return nullptr;
    return d_make_number(di, DEMANGLE_COMPONENT_FUNCTION_PARAM, index);
  }
  // A plain name, or after "on" a name that may be an operator; "on" is needed because an operator
  // code alone would start an operator expression.
  if (is_digit(peek) || (peek == 'o' && next == 'n')) {
    if (peek == 'o')
      d_advance(di, 2);
    return d_name_with_template_args(di, d_unqualified_name(di));
  }

  comp *op = d_operator_name(di);
  if (op == nullptr)
    return nullptr;
  // Stays null for casts and vendor operators, so the comparisons by code below must test it
  // first.
  const char *code = nullptr;
  int args;
  switch (op->type) {
  case DEMANGLE_COMPONENT_OPERATOR:
    code = op->u.s_operator.op->code;
    // The operand of "st" is a type, so it is parsed here and not as an expression.
    if (strcmp(code, "st") == 0)
      return d_make_comp(di, DEMANGLE_COMPONENT_UNARY, op, cplus_demangle_type(di));
    args = op->u.s_operator.op->args;
    break;
  case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
    args = op->u.s_extended_operator.args;
    break;
  case DEMANGLE_COMPONENT_CAST:
    args = 1;
    break;
  default:
    return nullptr;
  }
  // The operand count decides how much is read next. A vendor operator may claim any digit, and
  // counts other than 1 to 3 are refused.
  switch (args) {
  case 1: {
    comp *operand;
    // A cast with "_" takes a list of expressions up to "E"; otherwise there is one operand.
    if (op->type == DEMANGLE_COMPONENT_CAST && d_check_char(di, '_'))
      operand = d_exprlist(di);
    else
      operand = d_expression(di);
    return d_make_comp(di, DEMANGLE_COMPONENT_UNARY, op, operand);
  }
  case 2: {
    comp *left = d_expression(di);
    if (left == nullptr)
      return nullptr;
    comp *right;
    // Three kinds of right operand: an argument list after a call, a member name after "." or
    // "->", else an expression.
    if (code != nullptr && strcmp(code, "cl") == 0)
      right = d_exprlist(di);
    else if (code != nullptr && (strcmp(code, "dt") == 0 || strcmp(code, "pt") == 0))
      right = d_name_with_template_args(di, d_unqualified_name(di));
    else
      right = d_expression(di);
    // The operator sits on the left and both operands hang under one node on the right. The
    // printer checks this shape.
    return d_make_comp(di, DEMANGLE_COMPONENT_BINARY, op,
                       d_make_comp(di, DEMANGLE_COMPONENT_BINARY_ARGS, left, right));
  }
  case 3: {
    comp *first = d_expression(di);
    if (first == nullptr)
      return nullptr;
    comp *second = d_expression(di);
    if (second == nullptr)
      return nullptr;
    comp *third = d_expression(di);
    // The three operands nest as ARG1(first, ARG2(second, third)). The third is not tested, as a
    // null makes each node above it fail.
    return d_make_comp(
        di, DEMANGLE_COMPONENT_TRINARY, op,
        d_make_comp(di, DEMANGLE_COMPONENT_TRINARY_ARG1, first,
                    d_make_comp(di, DEMANGLE_COMPONENT_TRINARY_ARG2, second, third)));
  }
  default:
    return nullptr;
  }
}

comp *d_substitution(d_info *di, int prefix) {
  if (!d_check_char(di, 'S'))
    return nullptr;
  char c = d_next_char(di);
  if (c == '_' || is_digit(c) || is_upper(c)) {
    long id = 0;
    // The digits are base 36 and start at 1 because "S_" is 0: "S0_" is 1, "SA_" is 11 and "S10_"
    // is 37.
    if (c != '_') {
      do {
        int digit;
        if (is_digit(c))
          digit = c - '0';
        else if (is_upper(c))
          digit = c - 'A' + 10;
        else
          return nullptr;
        // Bounds the value before multiplying. A NUL at the end of the text is no digit either, so
        // an unfinished number fails just above.
        if (id > (INT_MAX - digit) / 36)
          return nullptr;
        id = id * 36 + digit;
        c = d_next_char(di);
      } while (c != '_');
      ++id;
    }
    // Only entries made so far can be referred to, which also keeps a tree free of cycles at this
    // point.
    if (id >= di->next_sub)
      return nullptr;
    return di->subs[id];
  }
  bool verbose = (di->options & DMGL_VERBOSE) != 0;
  // Before a constructor or destructor the full name is used: "NSsC1Ev" has to name basic_string,
  // which would not fit behind the short "std::string".
  if (!verbose && prefix) {
    char peek = d_peek_char(di);
    if (peek == 'C' || peek == 'D')
      verbose = true;
  }
  for (const d_standard_sub_info &p : standard_subs) {
    if (c != p.code)
      continue;
    // Makes a node of its own, so a constructor code that follows finds the class name without its
    // arguments.
    if (p.set_last_name != nullptr)
      di->last_name = d_make_sub(di, p.set_last_name, p.set_last_name_len);
    if (verbose)
      return d_make_sub(di, p.full_expansion, p.full_len);
    return d_make_sub(di, p.simple_expansion, p.simple_len);
  }
  return nullptr;
}

comp *d_array_type(d_info *di) {
  d_step(di); // "A"
  comp *dim;
  char peek = d_peek_char(di);
  // "A_" is an array without a bound.
  if (peek == '_')
    dim = nullptr;
  else if (is_digit(peek)) {
    // Digits are kept as text and printed unchanged, so the bound may be larger than any integer
    // type holds. Other bounds are expressions.
    const char *s = di->n;
    do {
      d_step(di);
      peek = d_peek_char(di);
    } while (is_digit(peek));
    dim = d_make_name(di, s, (int)(di->n - s));
    if (dim == nullptr)
      return nullptr;
  } else {
    dim = d_expression(di);
    if (dim == nullptr)
      return nullptr;
  }
  if (!d_check_char(di, '_'))
    return nullptr;
  return d_make_comp(di, DEMANGLE_COMPONENT_ARRAY_TYPE, dim, cplus_demangle_type(di));
}

// "Dv4_f" has a number for the element count and prints as "float __vector(4)"; with a "_" first
// the count is an expression.
comp *d_vector_type(d_info *di) {
  comp *dim;
  if (d_peek_char(di) == '_') {
    d_step(di);
    dim = d_expression(di);
  } else
    dim = d_make_number(di, DEMANGLE_COMPONENT_NUMBER, d_number(di));
  if (dim == nullptr || !d_check_char(di, '_'))
    return nullptr;
  return d_make_comp(di, DEMANGLE_COMPONENT_VECTOR_TYPE, dim, cplus_demangle_type(di));
}

// The class first, then the member's type. Qualifiers before a function type apply to its object,
// so they are read as member-function qualifiers.
comp *d_pointer_to_member_type(d_info *di) {
  d_step(di); // "M"
  comp *cl = cplus_demangle_type(di);
  if (cl == nullptr)
    return nullptr;
  comp *mem = nullptr;
  comp **pmem = d_cv_qualifiers(di, &mem, true);
  if (pmem == nullptr)
    return nullptr;
  *pmem = cplus_demangle_type(di);
  if (*pmem == nullptr)
    return nullptr;
  // pmem still points at mem when no qualifier was read. With qualifiers on something other than a
  // function, the qualified type gets a table entry of its own.
  if (pmem != &mem && (*pmem)->type != DEMANGLE_COMPONENT_FUNCTION_TYPE &&
      !d_add_substitution(di, mem))
    return nullptr;
  return d_make_comp(di, DEMANGLE_COMPONENT_PTRMEM_TYPE, cl, mem);
}

comp *d_function_type(d_info *di) {
  d_step(di); // "F"
  // "Y" marks a C function and is not shown in the output.
  if (d_peek_char(di) == 'Y')
    d_step(di);
  // Function types always carry a return type, unlike the names of ordinary functions.
  comp *ret = d_bare_function_type(di, true);
  if (!d_check_char(di, 'E'))
    return nullptr;
  return ret;
}

comp *d_fixed_type(d_info *di) {
  comp *ret = d_make_empty(di);
  if (ret == nullptr)
    return nullptr;
  ret->type = DEMANGLE_COMPONENT_FIXED_TYPE;
  // A digit here means that a number of integral bits is given, which makes the type an _Accum;
  // without one it is a _Fract.
  ret->u.s_fixed.accum = is_digit(d_peek_char(di));
  if (ret->u.s_fixed.accum)
    d_number(di);
  ret->u.s_fixed.length = cplus_demangle_type(di);
  if (ret->u.s_fixed.length == nullptr)
    return nullptr;
  // The count of fraction bits is read only to get past it.
  d_number(di);
  // Takes one character in any case; only "s" means saturating.
  ret->u.s_fixed.sat = d_next_char(di) == 's';
  return ret;
}

} // namespace

extern "C" {

// The rule for types, which nearly all others come back to. A finished type is entered in the
// substitution table unless it is a built-in one or came from there, and the order of these
// entries must match the encoder's or every later "S" code names the wrong thing.
struct demangle_component *cplus_demangle_type(struct d_info *di) {
  parse_depth guard(di);
  if (guard.too_deep())
    return nullptr;
  comp *ret;
  char peek = d_peek_char(di);
  // A run of qualifiers is one substitution together with its type: for "VKi" only the whole is
  // entered, not "int const" on its own. ret is set here because the test has seen at least one
  // qualifier.
  if (peek == 'r' || peek == 'V' || peek == 'K') {
    comp **pret = d_cv_qualifiers(di, &ret, false);
    if (pret == nullptr)
      return nullptr;
    *pret = cplus_demangle_type(di);
    if (*pret == nullptr || !d_add_substitution(di, ret))
      return nullptr;
    return ret;
  }

  // Cleared by the cases whose result must not get a number.
  bool can_subst = true;
  switch (peek) {
  case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
  case 'h': case 'i': case 'j': case 'l': case 'm': case 'n': case 'o':
  case 's': case 't': case 'v': case 'w': case 'x': case 'y': case 'z':
    ret = d_make_builtin_type(di, &cplus_demangle_builtin_types[peek - 'a']);
    can_subst = false;
    d_step(di);
    break;
  case 'u':
    d_step(di);
    ret = d_make_comp(di, DEMANGLE_COMPONENT_VENDOR_TYPE, d_source_name(di), nullptr);
    break;
  case 'F':
    ret = d_function_type(di);
    break;
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
  case 'N':
  case 'Z':
    ret = d_name(di);
    break;
  case 'A':
    ret = d_array_type(di);
    break;
  case 'M':
    ret = d_pointer_to_member_type(di);
    break;
  case 'T':
    ret = d_template_param(di);
    // A template template parameter takes two entries: the parameter alone before its arguments
    // are read, and the complete type at the end.
    if (d_peek_char(di) == 'I') {
      if (!d_add_substitution(di, ret))
        return nullptr;
      ret = d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE, ret, d_template_args(di));
    }
    break;
  case 'S': {
    char next = d_peek_next_char(di);
    // A numbered reference on its own is in the table already. With arguments after it a new type
    // results, which has to be entered.
    if (is_digit(next) || next == '_' || is_upper(next)) {
      ret = d_substitution(di, 0);
      if (d_peek_char(di) == 'I')
        ret = d_make_comp(di, DEMANGLE_COMPONENT_TEMPLATE, ret, d_template_args(di));
      else
        can_subst = false;
    } else {
      ret = d_name(di);
      // Standard abbreviations such as "Ss" have no number; names built on "St" are ordinary ones
      // and do.
      if (ret != nullptr && ret->type == DEMANGLE_COMPONENT_SUB_STD)
        can_subst = false;
    }
    break;
  }
  case 'O':
  case 'P':
  case 'R':
  case 'C':
  case 'G': {
    d_step(di);
    ctype t = peek == 'O'   ? DEMANGLE_COMPONENT_RVALUE_REFERENCE
              : peek == 'P' ? DEMANGLE_COMPONENT_POINTER
              : peek == 'R' ? DEMANGLE_COMPONENT_REFERENCE
              : peek == 'C' ? DEMANGLE_COMPONENT_COMPLEX
                            : DEMANGLE_COMPONENT_IMAGINARY;
    // What is referred to is parsed, and entered, first; so for "PKc" the const char gets the
    // number before the pointer.
    ret = d_make_comp(di, t, cplus_demangle_type(di), nullptr);
    break;
  }
  case 'U': {
    d_step(di);
    comp *name = d_source_name(di);
    if (name == nullptr)
      return nullptr;
    // The name comes first in the input, but the type is the left child, as with all other
    // qualifiers.
    ret = d_make_comp(di, DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL, cplus_demangle_type(di),
                      name);
    break;
  }
  case 'D': {
    can_subst = false;
    d_step(di);
    char code = d_next_char(di);
    switch (code) {
    case 'T':
    case 't':
      ret = d_make_comp(di, DEMANGLE_COMPONENT_DECLTYPE, d_expression(di), nullptr);
      if (ret != nullptr && !d_check_char(di, 'E'))
        ret = nullptr;
      break;
    case 'p':
      ret = d_make_comp(di, DEMANGLE_COMPONENT_PACK_EXPANSION, cplus_demangle_type(di),
                        nullptr);
      break;
    case 'F':
      ret = d_fixed_type(di);
      break;
    case 'v':
      ret = d_vector_type(di);
      break;
    default: {
      // The builtin rows 26 to 32 belong to "Df" ... "Dn", in this order.
      static const char codes[] = "fdehsin";
      // NUL is excluded because strchr would find it at the end of the string of codes.
      const char *p = code != '\0' ? strchr(codes, code) : nullptr;
      if (p == nullptr)
        return nullptr;
      // For example "Dn" is at position 6 and gives row 32.
      ret = d_make_builtin_type(di, &cplus_demangle_builtin_types[26 + (p - codes)]);
      break;
    }
    }
    break;
  }
  default:
    return nullptr;
  }
  // Also the place where a failure of most cases is noticed, since a null cannot be entered.
  if (can_subst && !d_add_substitution(di, ret))
    return nullptr;
  return ret;
}

// The "_" is used up if present but demanded at top level only, so literals may refer to a symbol
// as "_Z" or "Z".
struct demangle_component *cplus_demangle_mangled_name(struct d_info *di,
                                                       int top_level) {
  if (!d_check_char(di, '_') && top_level)
    return nullptr;
  if (!d_check_char(di, 'Z'))
    return nullptr;
  return d_encoding(di, top_level);
}

void cplus_demangle_init_info(const char *mangled, int options, size_t len,
                              struct d_info *di) {
  // The text at LEN must be a NUL, because looking at the current character does not compare with
  // the end. The caller attaches the node and substitution arrays after this call.
  di->s = mangled;
  di->send = mangled + len;
  di->options = options;
  di->n = mangled;
  // Both capacities are fixed by the input length; an int is plenty since
  // a larger name would need gigabytes of work space anyway.
  size_t cap = len > INT_MAX / 2 ? INT_MAX / 2 : len;
  // Two nodes and one substitution for each character. Should input need more, the constructors
  // return null and the parse fails without writing beyond the arrays.
  di->num_comps = (int)(2 * cap);
  di->num_subs = (int)cap;
  di->next_sub = 0;
  di->comps = nullptr;
  di->comp_next = nullptr;
  di->comp_end = nullptr;
  di->subs = nullptr;
  di->last_name = nullptr;
  di->depth = 0;
}

// ---------------------------------------------------------------------------
// Component-tree interface

int cplus_demangle_fill_name(struct demangle_component *p, const char *s, int len) {
  // These functions let a caller build a tree by hand: 1 means that the node is filled, 0 that an
  // argument was refused and the node left as it was. S is kept as a pointer and has to live as
  // long as the node.
  if (p == nullptr || s == nullptr || len <= 0)
    return 0;
  p->type = DEMANGLE_COMPONENT_NAME;
  p->u.s_name.s = s;
  p->u.s_name.len = len;
  return 1;
}

int cplus_demangle_fill_extended_operator(struct demangle_component *p, int args,
                                          struct demangle_component *name) {
  if (p == nullptr || args < 0 || name == nullptr)
    return 0;
  p->type = DEMANGLE_COMPONENT_EXTENDED_OPERATOR;
  p->u.s_extended_operator.args = args;
  p->u.s_extended_operator.name = name;
  return 1;
}

// Constructors and destructors have kinds and union members of their own,
// so each fills its own.
int cplus_demangle_fill_ctor(struct demangle_component *p, enum zuk_v3_ctor_kinds kind,
                             struct demangle_component *name) {
  // Called by the parser with results it has not tested, so nulls are part of the contract. The
  // kind is compared as an int, since the caller may have cast any number to the enum.
  if (p == nullptr || name == nullptr || (int)kind < zuk_v3_complete_object_ctor ||
      (int)kind > zuk_v3_complete_object_allocating_ctor)
    return 0;
  p->type = DEMANGLE_COMPONENT_CTOR;
  p->u.s_ctor.kind = kind;
  p->u.s_ctor.name = name;
  return 1;
}

int cplus_demangle_fill_dtor(struct demangle_component *p, enum zuk_v3_dtor_kinds kind,
                             struct demangle_component *name) {
  if (p == nullptr || name == nullptr || (int)kind < zuk_v3_deleting_dtor ||
      (int)kind > zuk_v3_base_object_dtor)
    return 0;
  p->type = DEMANGLE_COMPONENT_DTOR;
  p->u.s_dtor.kind = kind;
  p->u.s_dtor.name = name;
  return 1;
}

int cplus_demangle_fill_component(struct demangle_component *p,
                                  enum demangle_component_type type,
                                  struct demangle_component *left,
                                  struct demangle_component *right) {
  if (p == nullptr)
    return 0;
  // Decides which kinds a caller may build from two children. Unlike d_make_comp it accepts
  // missing children here; the printer finds those later and fails.
  switch (type) {
  D_CASES_COMPOSITE_NAME:
  case DEMANGLE_COMPONENT_FUNCTION_TYPE:
  case DEMANGLE_COMPONENT_ARRAY_TYPE:
  case DEMANGLE_COMPONENT_PTRMEM_TYPE:
  case DEMANGLE_COMPONENT_ARGLIST:
  case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST:
  D_CASES_EXPRESSION:
    break;
  D_CASES_SPECIAL:
  D_CASES_CV:
  D_CASES_CV_THIS:
  case DEMANGLE_COMPONENT_POINTER:
  case DEMANGLE_COMPONENT_REFERENCE:
  case DEMANGLE_COMPONENT_COMPLEX:
  case DEMANGLE_COMPONENT_IMAGINARY:
  case DEMANGLE_COMPONENT_VENDOR_TYPE:
  case DEMANGLE_COMPONENT_CAST:
    // Kinds with one child refuse a second one, which would not be printed.
    if (right != nullptr)
      return 0;
    break;
  default:
    return 0;
  }
  p->type = type;
  p->u.s_binary.left = left;
  p->u.s_binary.right = right;
  return 1;
}

int cplus_demangle_fill_operator(struct demangle_component *p, const char *opname,
                                 int args) {
  if (p == nullptr || opname == nullptr)
    return 0;
  size_t len = strlen(opname);
  // OPNAME is the operator as written, "+" for instance, and ARGS picks between the unary and the
  // binary row.
  for (const demangle_operator_info *op = cplus_demangle_operators; op->name; ++op) {
    if ((size_t)op->len == len && op->args == args && strcmp(opname, op->name) == 0) {
      p->type = DEMANGLE_COMPONENT_OPERATOR;
      p->u.s_operator.op = op;
      return 1;
    }
  }
  return 0;
}

int cplus_demangle_fill_builtin_type(struct demangle_component *p,
                                     const char *type_name) {
  if (p == nullptr || type_name == nullptr)
    return 0;
  size_t len = strlen(type_name);
  for (const demangle_builtin_type_info &t : cplus_demangle_builtin_types) {
    // Rows without a name belong to letters that are no type and have to be skipped before
    // comparing.
    if (t.name != nullptr && (size_t)t.len == len && strcmp(type_name, t.name) == 0) {
      p->type = DEMANGLE_COMPONENT_BUILTIN_TYPE;
      p->u.s_builtin.type = &t;
      return 1;
    }
  }
  return 0;
}

} // extern "C"

// ---------------------------------------------------------------------------
// Printer

namespace {

// The templates that enclose the node being printed, innermost first. Each link lives in the stack
// frame of the function that pushed it, so that function must pop it before returning.
struct d_print_template {
  d_print_template *next;
  const comp *template_decl;
};

// A modifier waiting for the place in the declarator where it belongs. C++ writes "int (*)[3]"
// inside out, so pointers, qualifiers and names are pushed here on the way down and printed by
// whichever type finds the place first; printed tells the one who pushed it not to write it again.
// templates is the scope its parameters are read in.
struct d_print_mod {
  d_print_mod *next;
  const comp *mod;
  int printed;
  d_print_template *templates;
};

// The text a template printed, where it still lies in the buffer, with what
// it was printed under: the same template printed again under the same
// conditions (substitutions and template parameters repeat whole argument
// lists, std::basic_string's among them) is that text again, so it is
// copied rather than printed.  Nothing else a template prints depends on:
// its printer starts with no modifiers of its own.
// What the text was printed under, as far as its printing looked: the
// enclosing templates (for template parameters), the index into an
// argument pack, and the character before it.
enum { D_MEMO_TEMPLATES = 1, D_MEMO_PACK = 2, D_MEMO_LAST = 4 };

// One remembered template. It is valid only while flush_count is unchanged, since the text must
// still lie in the buffer.
struct d_print_memo {
  const comp *dc;
  const comp *decl[2];   // the enclosing templates, innermost first
  int pack_index;
  int depth_used;        // levels of nesting below it that it took
  unsigned reads;        // D_MEMO_* of what its printing looked at
  char last;
  bool back_at_end;      // the text ended where trailing separators were taken back
  unsigned long flush_count;
  // Offsets and not pointers, so they stay right when the result string is moved by growing.
  size_t start, end;
};

// alc counts the bytes of the block and len the characters in it without the NUL. Once
// allocation_failure is set, buf is null and further appends do nothing.
struct d_growable_string {
  char *buf;
  size_t len;
  size_t alc;
  int allocation_failure;
};

// The printer writes into BUF: either a block of its own handed to the
// callback whenever it fills, or (for a whole demangled string) the growing
// result itself, which saves copying every character twice.  The common case
// of an append is one comparison against FAST_END, which folds in the room
// left, the bound on the printed length and any failure so far (it drops to
// 0 then, so that every append takes the careful path).
struct d_print_info {
  int options;
  char *buf;
  size_t len;
  size_t cap;      // bytes at BUF, one of them kept for the terminating NUL
  size_t fast_end; // appends that end at or before this take the short path
  size_t flushed;  // characters already handed to the callback
  size_t max_len;  // the most characters the text may have
  // The last character printed is read back from BUF; these cover where
  // it is not there: the text handed over before BUF, and a length that a
  // list's trailing separators were taken back to (the ' ' of ", " counts).
  char flushed_last;
  // SIZE_MAX when no separators were taken back, a value that len does not reach.
  size_t back_len;
  demangle_callbackref callback;
  void *opaque;
  d_growable_string *direct; // the result string BUF belongs to, if any
  d_print_template *templates;
  d_print_mod *modifiers;
  int demangle_failure;
  int sink_failure; // the result string could not grow
  int pack_index;
  unsigned long flush_count;
  // Levels of nesting still allowed: D_MAX_PRINT_DEPTH at the top, and far
  // below 0 once printing has failed, so that every later node stops too.
  int depth_room;
  // While a template's text is recorded: the least room left at any level
  // below it, what of its conditions it looked at, and where it began
  // (a look at the last character from there or before is a look outside).
  int depth_low;
  unsigned memo_reads;
  // The mangled text the tree's names point into, when known: a name with
  // sixteen bytes of it from its start is copied as sixteen bytes, which
  // spares the copy its tests of the length.
  uintptr_t src_begin, src_end;
  size_t memo_floor;
  enum { MEMO_SLOTS = 64 };
  uint64_t memo_valid; // a bit for each slot that holds a memo
  d_print_memo memo[MEMO_SLOTS];
  char own_buf[256];
};

void d_growable_string_resize(d_growable_string *dgs, size_t need) {
  if (dgs->allocation_failure)
    return;
  // Doubles from the present size, or from 2: a first request for 96 bytes gives 128.
  size_t newalc = dgs->alc > 0 ? dgs->alc : 2;
  while (newalc < need)
    newalc <<= 1;
  char *newbuf = (char *)realloc(dgs->buf, newalc);
  if (newbuf == nullptr) {
    // realloc leaves the old block alive when it fails, so it has to be freed here. The flag stays
    // set and turns later calls into no-ops.
    free(dgs->buf);
    dgs->buf = nullptr;
    dgs->len = 0;
    dgs->alc = 0;
    dgs->allocation_failure = 1;
    return;
  }
  dgs->buf = newbuf;
  dgs->alc = newalc;
}

// An estimate of 0 allocates nothing until the first append.
void d_growable_string_init(d_growable_string *dgs, size_t estimate) {
  dgs->buf = nullptr;
  dgs->len = 0;
  dgs->alc = 0;
  dgs->allocation_failure = 0;
  if (estimate > 0)
    d_growable_string_resize(dgs, estimate);
}

void d_growable_string_append_buffer(d_growable_string *dgs, const char *s, size_t l) {
  // Counts the NUL, which is written after every append, so the string is complete at any time.
  size_t need = dgs->len + l + 1;
  if (need > dgs->alc)
    d_growable_string_resize(dgs, need);
  if (dgs->allocation_failure)
    return;
  memcpy(dgs->buf + dgs->len, s, l);
  dgs->buf[dgs->len + l] = '\0';
  dgs->len += l;
}

// Fits the growable string to the callback interface, with the string itself as the opaque
// pointer.
void d_growable_string_callback_adapter(const char *s, size_t l, void *opaque) {
  d_growable_string_append_buffer((d_growable_string *)opaque, s, l);
}

// Has to be called after any change to cap, max_len, flushed or the failure flags, since the short
// path of the appends looks at nothing but its result.
void d_print_set_fast_end(d_print_info *dpi) {
  if (dpi->demangle_failure || dpi->sink_failure) {
    dpi->fast_end = 0;
    return;
  }
  size_t room = dpi->cap - 1;
  size_t limit = dpi->max_len - dpi->flushed;
  // For instance 256 bytes give 255, unless fewer characters are left under the length limit.
  dpi->fast_end = room < limit ? room : limit;
}

inline void d_print_error(d_print_info *dpi) {
  // Besides the flag this closes both fast paths. depth_room drops so far that the levels given
  // back while the calls return cannot make it positive again.
  dpi->demangle_failure = 1;
  dpi->fast_end = 0;
  dpi->depth_room = INT_MIN / 2;
}
inline bool d_print_saw_error(const d_print_info *dpi) {
  return dpi->demangle_failure != 0;
}

// After a level of nesting is entered.
inline __attribute__((always_inline)) void d_print_note_depth(d_print_info *dpi) {
  // Keeps the lowest value seen, from which a memo works out how deep its template went.
  if (dpi->depth_room < dpi->depth_low)
    dpi->depth_low = dpi->depth_room;
}

inline char d_last_char(d_print_info *dpi) {
  // A look at or before the start of the template being recorded makes its text depend on what
  // came before, which the memo has to know.
  if (dpi->len <= dpi->memo_floor)
    dpi->memo_reads |= D_MEMO_LAST;
  // Where separators were taken back, the last character written was the ' ' of ", ", and callers
  // that decide about a space still see it.
  if (dpi->len == dpi->back_len)
    return ' ';
  return dpi->len > 0 ? dpi->buf[dpi->len - 1] : dpi->flushed_last;
}

// Makes room in the buffer: hands a full block to the callback, or grows
// the result string so that NEED more characters fit.
void d_print_flush_for(d_print_info *dpi, size_t need) {
  if (dpi->direct == nullptr) {
    // Read before len is reset, since the character leaves the buffer with this block.
    dpi->flushed_last = d_last_char(dpi);
    // Positions in the old block mean nothing in the new one.
    dpi->back_len = SIZE_MAX;
    dpi->buf[dpi->len] = '\0';
    dpi->callback(dpi->buf, dpi->len, dpi->opaque);
    dpi->flushed += dpi->len;
    dpi->len = 0;
    // This count tells memos and the list printer that their text is gone. Growing the result
    // string does not change it, as the text stays at the same offsets.
    dpi->flush_count++;
  } else if (dpi->len + need + 1 > dpi->cap) {
    d_growable_string *dgs = dpi->direct;
    d_growable_string_resize(dgs, dpi->len + need + 1);
    if (dgs->allocation_failure) {
      // After a failed growth the printer goes back to its own block, so that buf is valid, and
      // sink_failure stops later appends.
      dpi->buf = dpi->own_buf;
      dpi->cap = sizeof dpi->own_buf;
      dpi->len = 0;
      dpi->sink_failure = 1;
    } else {
      dpi->buf = dgs->buf;
      dpi->cap = dgs->alc;
    }
  }
  d_print_set_fast_end(dpi);
}

// Two characters are what a list separator needs.
void d_print_flush(d_print_info *dpi) { d_print_flush_for(dpi, 2); }

// Hands over what is left at the end of printing.
void d_print_finish(d_print_info *dpi) {
  if (dpi->direct == nullptr) {
    d_print_flush(dpi);
    return;
  }
  // The growable string has dropped its buffer already and carries its own failure flag.
  if (dpi->sink_failure)
    return;
  dpi->buf[dpi->len] = '\0';
  // The direct string has not heard of any append until now; the NUL fits because one byte of cap
  // is kept back.
  dpi->direct->len = dpi->len;
}

__attribute__((noinline)) void d_append_buffer_slow(d_print_info *dpi, const char *s, size_t l) {
  if (dpi->demangle_failure || dpi->sink_failure)
    return;
  // Checked for the whole piece at once, so text over the limit is not cut but makes the printing
  // fail.
  if (dpi->flushed + dpi->len + l > dpi->max_len) {
    d_print_error(dpi);
    return;
  }
  while (l > 0) {
    // A result string grows as soon as the piece does not fit, while a block for the callback is
    // filled to the end first. With 250 of 256 bytes used, 20 characters go as 5, a flush, and 15.
    if (dpi->len + l >= dpi->cap && (dpi->direct != nullptr || dpi->len == dpi->cap - 1)) {
      d_print_flush_for(dpi, l);
      if (dpi->sink_failure)
        return;
    }
    size_t room = dpi->cap - 1 - dpi->len;
    size_t n = l < room ? l : room;
    memcpy(dpi->buf + dpi->len, s, n);
    dpi->len += n;
    s += n;
    l -= n;
  }
  // The amount flushed or the buffer may have changed.
  d_print_set_fast_end(dpi);
}

// Most appends fit the buffer as they are; only the rest takes the loop.
// A copy of the short pieces that most appends are, without a call: two
// overlapping moves of a power of two cover any length up to twice it.
inline __attribute__((always_inline)) void d_copy_short(char *d, const char *s, size_t l) {
  // For 13 characters the two moves cover 0 to 7 and 5 to 12. Both loads come before the stores.
  if (l >= 8 && l <= 16) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + l - 8, 8);
    memcpy(d, &a, 8);
    memcpy(d + l - 8, &b, 8);
  } else if (l >= 4 && l < 8) {
    uint32_t a, b;
    memcpy(&a, s, 4);
    memcpy(&b, s + l - 4, 4);
    memcpy(d, &a, 4);
    memcpy(d + l - 4, &b, 4);
  } else if (l < 4) {
    // Covers 1 to 3 without a branch: for 2 the positions are 0, 1 and 1, for 1 they are all 0. L
    // must not be 0, as l - 1 would wrap.
    d[0] = s[0];
    d[l / 2] = s[l / 2];
    d[l - 1] = s[l - 1];
  } else {
    memcpy(d, s, l);
  }
}

inline __attribute__((always_inline)) void d_append_buffer(d_print_info *dpi, const char *s,
                                                           size_t l) {
  // The test for 0 is needed by d_copy_short.
  if (l > 0 && dpi->len + l <= dpi->fast_end) {
    d_copy_short(dpi->buf + dpi->len, s, l);
    dpi->len += l;
    return;
  }
  if (l > 0)
    d_append_buffer_slow(dpi, s, l);
}

inline __attribute__((always_inline)) void d_append_name(d_print_info *dpi, const char *s, int l) {
  const uintptr_t at = (uintptr_t)s;
  // Sixteen bytes have to be readable at S within the mangled text and writable in the buffer.
  // Names from elsewhere, such as "std", fail the address test and go the normal way.
  if (l > 0 && l <= 16 && at >= dpi->src_begin && at + 16 <= dpi->src_end &&
      dpi->len + 16 <= dpi->fast_end) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + 8, 8);
    memcpy(dpi->buf + dpi->len, &a, 8);
    memcpy(dpi->buf + dpi->len + 8, &b, 8);
    // Only L characters count; what the copy wrote behind them is overwritten by the next append
    // or the final NUL.
    dpi->len += (size_t)l;
    return;
  }
  d_append_buffer(dpi, s, (size_t)l);
}

inline __attribute__((always_inline)) void d_append_char(d_print_info *dpi, char c) {
  // Strictly less, as one more character must still end at or before fast_end.
  if (dpi->len < dpi->fast_end) {
    dpi->buf[dpi->len++] = c;
    return;
  }
  d_append_buffer_slow(dpi, &c, 1);
}

inline __attribute__((always_inline)) void d_append_string(d_print_info *dpi, const char *s) {
  d_append_buffer(dpi, s, strlen(s));
}

void d_append_num(d_print_info *dpi, long l) {
  // Room for a sign, the 19 digits of a 64-bit value and the NUL.
  char buf[25];
  int n = snprintf(buf, sizeof buf, "%ld", l);
  d_append_buffer(dpi, buf, (size_t)n);
}


inline const comp *d_left(const comp *dc) { return dc->u.s_binary.left; }
inline const comp *d_right(const comp *dc) { return dc->u.s_binary.right; }

inline __attribute__((always_inline)) void d_print_comp(d_print_info *dpi, const comp *dc);

// DIRECT, when given, is where the text goes as a whole, with no callback.
void d_print_init(d_print_info *dpi, int options, demangle_callbackref callback,
                  void *opaque, d_growable_string *direct = nullptr) {
  dpi->options = options;
  dpi->len = 0;
  dpi->flushed = 0;
  dpi->max_len = D_MAX_PRINT_LENGTH;
  dpi->direct = nullptr;
  dpi->sink_failure = 0;
  // The printer's own block is set up even when DIRECT is given, so there is a valid buffer if the
  // string's allocation has failed.
  dpi->buf = dpi->own_buf;
  dpi->cap = sizeof dpi->own_buf;
  if (direct != nullptr) {
    dpi->direct = direct;
    // cap must not be 0, because fast_end is worked out from cap - 1.
    if (direct->alc == 0)
      d_growable_string_resize(direct, 1);
    if (direct->allocation_failure)
      dpi->sink_failure = 1;
    else {
      // Writing starts at offset 0, so what a reused string held before is overwritten.
      dpi->buf = direct->buf;
      dpi->cap = direct->alc;
    }
  }
  dpi->flushed_last = '\0';
  dpi->back_len = SIZE_MAX;
  dpi->templates = nullptr;
  dpi->modifiers = nullptr;
  dpi->pack_index = 0;
  dpi->flush_count = 0;
  dpi->callback = callback;
  dpi->opaque = opaque;
  dpi->demangle_failure = 0;
  dpi->depth_room = D_MAX_PRINT_DEPTH;
  dpi->depth_low = D_MAX_PRINT_DEPTH;
  dpi->memo_reads = 0;
  dpi->memo_floor = 0;
  // Only the bits are cleared, not the memo array, so a slot must not be read before its bit is
  // tested.
  dpi->memo_valid = 0;
  dpi->src_begin = dpi->src_end = 0;
  // Last, as it depends on the failure flag, cap and max_len set above.
  d_print_set_fast_end(dpi);
}

const comp *d_index_template_argument(const comp *args, long i) {
  const comp *a;
  for (a = args; a != nullptr; a = d_right(a)) {
    if (a->type != DEMANGLE_COMPONENT_TEMPLATE_ARGLIST)
      return nullptr;
    if (i <= 0)
      break;
    --i;
  }
  if (i != 0 || a == nullptr)
    return nullptr;
  return d_left(a);
}

// Looks only at the innermost template. The memo note comes first, since even the failure depends
// on there being no template.
const comp *d_lookup_template_argument(d_print_info *dpi, const comp *dc) {
  dpi->memo_reads |= D_MEMO_TEMPLATES;
  if (dpi->templates == nullptr) {
    d_print_error(dpi);
    return nullptr;
  }
  return d_index_template_argument(d_right(dpi->templates->template_decl),
                                   dc->u.s_number.number);
}


// The argument pack that a pack expansion's pattern refers to, if any.
const comp *d_find_pack(d_print_info *dpi, const comp *dc, int depth) {
  // The depth is a parameter because this search does not go through d_print_comp, which counts
  // levels for the printing.
  if (dc == nullptr || depth > D_MAX_PRINT_DEPTH)
    return nullptr;
  switch (dc->type) {
  case DEMANGLE_COMPONENT_TEMPLATE_PARAM: {
    dpi->memo_reads |= D_MEMO_TEMPLATES;
    if (dpi->templates == nullptr)
      return nullptr;
    // Only a parameter whose argument is itself a list stands for a pack.
    const comp *a = d_lookup_template_argument(dpi, dc);
    if (a != nullptr && a->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST)
      return a;
    return nullptr;
  }
  // An expansion inside the pattern deals with its own pack, so the search does not enter it. The
  // other kinds here have no children or are not searched.
  case DEMANGLE_COMPONENT_PACK_EXPANSION:
  case DEMANGLE_COMPONENT_NAME:
  case DEMANGLE_COMPONENT_OPERATOR:
  case DEMANGLE_COMPONENT_BUILTIN_TYPE:
  case DEMANGLE_COMPONENT_SUB_STD:
  case DEMANGLE_COMPONENT_CHARACTER:
  case DEMANGLE_COMPONENT_FUNCTION_PARAM:
  case DEMANGLE_COMPONENT_LAMBDA:
  // These carry numbers, not children.
  case DEMANGLE_COMPONENT_NUMBER:
  case DEMANGLE_COMPONENT_UNNAMED_TYPE:
  case DEMANGLE_COMPONENT_FIXED_TYPE:
    return nullptr;
  case DEMANGLE_COMPONENT_DEFAULT_ARG:
    return d_find_pack(dpi, dc->u.s_unary_num.sub, depth + 1);
  case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
    return d_find_pack(dpi, dc->u.s_extended_operator.name, depth + 1);
  case DEMANGLE_COMPONENT_CTOR:
    return d_find_pack(dpi, dc->u.s_ctor.name, depth + 1);
  case DEMANGLE_COMPONENT_DTOR:
    return d_find_pack(dpi, dc->u.s_dtor.name, depth + 1);
  // Reads the two generic children, so a kind that stores anything else in the union has to be
  // listed above, or its data would be taken for pointers.
  default: {
    const comp *a = d_find_pack(dpi, d_left(dc), depth + 1);
    if (a != nullptr)
      return a;
    return d_find_pack(dpi, d_right(dc), depth + 1);
  }
  }
}

int d_pack_length(const comp *dc) {
  int count = 0;
  // An empty pack is one link without an item, hence the test of the left child.
  while (dc != nullptr && dc->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST &&
         d_left(dc) != nullptr) {
    ++count;
    dc = d_right(dc);
  }
  return count;
}

void d_print_subexpr(d_print_info *dpi, const comp *dc) {
  // Everything but a plain name or a function parameter gets parentheses, so no operator
  // precedence has to be known; "a + 1" prints as "a+(1)".
  bool simple = dc != nullptr && (dc->type == DEMANGLE_COMPONENT_NAME ||
                                  dc->type == DEMANGLE_COMPONENT_FUNCTION_PARAM);
  if (!simple)
    d_append_char(dpi, '(');
  d_print_comp(dpi, dc);
  if (!simple)
    d_append_char(dpi, ')');
}

__attribute__((noinline)) void d_print_java_identifier(d_print_info *dpi, const char *name, int len) {
  const char *end = name + len;
  for (const char *p = name; p < end; ++p) {
    // "__U", hexadecimal digits and "_" encode a character: "__U24_" is '$', 0x24.
    if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U') {
      unsigned long c = 0;
      const char *q;
      for (q = p + 3; q < end; ++q) {
        int dig;
        if (*q >= '0' && *q <= '9')
          dig = *q - '0';
        else if (*q >= 'A' && *q <= 'F')
          dig = *q - 'A' + 10;
        else if (*q >= 'a' && *q <= 'f')
          dig = *q - 'a' + 10;
        else
          break;
        c = c * 16 + dig;
        // Stops early, which also keeps the value from overflowing; the test below then refuses it
        // and the text is printed as it stands.
        if (c > 255)
          break;
      }
      // Only a well-formed escape of one byte is decoded.
      if (q < end && *q == '_' && q > p + 3 && c <= 255) {
        d_append_char(dpi, (char)c);
        // Q is at the closing "_", which the loop's own step passes over.
        p = q;
        continue;
      }
    }
    d_append_char(dpi, *p);
  }
}

void d_print_mod_text(d_print_info *dpi, const comp *mod) {
  // Writes one modifier as it looks after a type, with its leading space where it needs one. The
  // qualifiers of a type and of a member function's object read the same.
  switch (mod->type) {
  case DEMANGLE_COMPONENT_RESTRICT:
  case DEMANGLE_COMPONENT_RESTRICT_THIS:
    d_append_string(dpi, " restrict");
    return;
  case DEMANGLE_COMPONENT_VOLATILE:
  case DEMANGLE_COMPONENT_VOLATILE_THIS:
    d_append_string(dpi, " volatile");
    return;
  case DEMANGLE_COMPONENT_CONST:
  case DEMANGLE_COMPONENT_CONST_THIS:
    d_append_string(dpi, " const");
    return;
  case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
    d_append_char(dpi, ' ');
    d_print_comp(dpi, d_right(mod));
    return;
  case DEMANGLE_COMPONENT_POINTER:
    // Java has no pointer syntax.
    if ((dpi->options & DMGL_JAVA) == 0)
      d_append_char(dpi, '*');
    return;
  case DEMANGLE_COMPONENT_REFERENCE:
    d_append_char(dpi, '&');
    return;
  case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
    d_append_string(dpi, "&&");
    return;
  case DEMANGLE_COMPONENT_COMPLEX:
    d_append_string(dpi, "complex ");
    return;
  case DEMANGLE_COMPONENT_IMAGINARY:
    d_append_string(dpi, "imaginary ");
    return;
  case DEMANGLE_COMPONENT_PTRMEM_TYPE:
    // No space at the start of a parenthesized declarator: "int (A::*)" but "int A::*".
    if (d_last_char(dpi) != '(')
      d_append_char(dpi, ' ');
    d_print_comp(dpi, d_left(mod));
    d_append_string(dpi, "::*");
    return;
  case DEMANGLE_COMPONENT_TYPED_NAME:
    d_print_comp(dpi, d_left(mod));
    return;
  case DEMANGLE_COMPONENT_VECTOR_TYPE:
    d_append_string(dpi, " __vector(");
    d_print_comp(dpi, d_left(mod));
    d_append_char(dpi, ')');
    return;
  default:
    // Names pushed by d_print_typed_name arrive here and are printed like any node.
    d_print_comp(dpi, mod);
    return;
  }
}

void d_print_function_type(d_print_info *dpi, const comp *dc, d_print_mod *mods);
void d_print_array_type(d_print_info *dpi, const comp *dc, d_print_mod *mods);

// MOD goes to the front of the modifiers still to print, in the scope of
// the current templates.
inline void d_push_mod(d_print_info *dpi, d_print_mod *dpm, const comp *mod) {
  // DPM is the caller's own stack object. The caller sets dpi->modifiers back before it returns.
  dpm->next = dpi->modifiers;
  dpi->modifiers = dpm;
  dpm->mod = mod;
  dpm->printed = 0;
  dpm->templates = dpi->templates;
}

void d_print_mod_list(d_print_info *dpi, d_print_mod *mods, int suffix) {
  // Goes from the innermost modifier outwards. SUFFIX is 0 before a parameter list, where the
  // qualifiers of the object are passed over unprinted, and 1 after it, where they belong.
  for (; mods != nullptr && !d_print_saw_error(dpi); mods = mods->next) {
    if (mods->printed || (!suffix && is_this_qualifier(mods->mod)))
      continue;
    // Marked before it is printed, so that nested printing does not write it a second time.
    mods->printed = 1;
    d_print_template *hold_dpt = dpi->templates;
    // A modifier is printed in the scope where it was pushed, since the current one may belong to
    // a template argument further in.
    dpi->templates = mods->templates;
    const comp *mod = mods->mod;
    if (mod->type == DEMANGLE_COMPONENT_FUNCTION_TYPE) {
      // A function or array has to wrap the remaining modifiers in its own declarator, so it is
      // given the rest of the list and this loop ends.
      d_print_function_type(dpi, mod, mods->next);
      dpi->templates = hold_dpt;
      return;
    }
    if (mod->type == DEMANGLE_COMPONENT_ARRAY_TYPE) {
      d_print_array_type(dpi, mod, mods->next);
      dpi->templates = hold_dpt;
      return;
    }
    if (mod->type == DEMANGLE_COMPONENT_LOCAL_NAME) {
      // The qualifiers on the right have been pulled off already; the left
      // must not see any modifiers.
      d_print_mod *hold_modifiers = dpi->modifiers;
      dpi->modifiers = nullptr;
      d_print_comp(dpi, d_left(mod));
      dpi->modifiers = hold_modifiers;
      if ((dpi->options & DMGL_JAVA) == 0)
        d_append_string(dpi, "::");
      else
        d_append_char(dpi, '.');
      const comp *dc = d_right(mod);
      if (dc != nullptr && dc->type == DEMANGLE_COMPONENT_DEFAULT_ARG) {
        d_append_string(dpi, "{default arg#");
        d_append_num(dpi, dc->u.s_unary_num.num + 1);
        d_append_string(dpi, "}::");
        dc = dc->u.s_unary_num.sub;
      }
      while (is_this_qualifier(dc))
        dc = d_left(dc);
      d_print_comp(dpi, dc);
      dpi->templates = hold_dpt;
      return;
    }
    d_print_mod_text(dpi, mod);
    dpi->templates = hold_dpt;
  }
}

inline __attribute__((always_inline)) void d_print_list_body(d_print_info *dpi, const comp *dc);

// DC, mostly a list: printed here, as d_print_comp would send it, which
// saves a call.
inline __attribute__((always_inline)) void d_print_comp_list(d_print_info *dpi, const comp *dc) {
  if (dc != nullptr &&
      (dc->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST || dc->type == DEMANGLE_COMPONENT_ARGLIST) &&
      dpi->depth_room > 0) {
    // The same accounting as in d_print_comp, so that the limit does not depend on which of the
    // two is used.
    --dpi->depth_room;
    d_print_note_depth(dpi);
    d_print_list_body(dpi, dc);
    ++dpi->depth_room;
  } else
    d_print_comp(dpi, dc);
}

// OPEN, DC when there is one, CLOSE: a parameter list or an array bound.
void d_print_enclosed(d_print_info *dpi, char open, const comp *dc, char close) {
  d_append_char(dpi, open);
  if (dc != nullptr)
    d_print_comp_list(dpi, dc);
  d_append_char(dpi, close);
}

void d_print_function_type(d_print_info *dpi, const comp *dc, d_print_mod *mods) {
  bool need_paren = false, need_space = false;
  // Looks for the first unprinted modifier that would bind wrongly without parentheses. For
  // "PFivE" that is the pointer, which gives "int (*)()"; a function's name or its object
  // qualifiers need none.
  for (d_print_mod *p = mods; p != nullptr; p = p->next) {
    if (p->printed)
      break;
    switch (p->mod->type) {
    case DEMANGLE_COMPONENT_POINTER:
    case DEMANGLE_COMPONENT_REFERENCE:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
      need_paren = true;
      break;
    case DEMANGLE_COMPONENT_RESTRICT:
    case DEMANGLE_COMPONENT_VOLATILE:
    case DEMANGLE_COMPONENT_CONST:
    case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
    case DEMANGLE_COMPONENT_COMPLEX:
    case DEMANGLE_COMPONENT_IMAGINARY:
    case DEMANGLE_COMPONENT_PTRMEM_TYPE:
      need_space = true;
      need_paren = true;
      break;
    default:
      break;
    }
    if (need_paren)
      break;
  }
  if (need_paren) {
    // No space is wanted directly after "(" or "*", as in a pointer to a function pointer. The
    // second test avoids doubling one already there.
    if (!need_space && d_last_char(dpi) != '(' && d_last_char(dpi) != '*')
      need_space = true;
    if (need_space && d_last_char(dpi) != ' ')
      d_append_char(dpi, ' ');
    d_append_char(dpi, '(');
  }
  d_print_mod *hold_modifiers = dpi->modifiers;
  // The parameters must not pick up the modifiers of the function they belong to.
  dpi->modifiers = nullptr;
  d_print_mod_list(dpi, mods, 0);
  if (need_paren)
    d_append_char(dpi, ')');
  d_print_enclosed(dpi, '(', d_right(dc), ')');
  // Now the qualifiers left out by the first pass are written, so const ends up behind the
  // parameters.
  d_print_mod_list(dpi, mods, 1);
  dpi->modifiers = hold_modifiers;
}

void d_print_array_type(d_print_info *dpi, const comp *dc, d_print_mod *mods) {
  bool need_space = true;
  if (mods != nullptr) {
    bool need_paren = false;
    // Only the first unprinted modifier matters. An array there continues the same brackets:
    // "A2_A3_i" gives "int [2][3]", the outer bound printed first by the call below. Anything else
    // is wrapped, so "PA3_i" gives "int (*) [3]".
    for (d_print_mod *p = mods; p != nullptr; p = p->next) {
      if (!p->printed) {
        if (p->mod->type == DEMANGLE_COMPONENT_ARRAY_TYPE)
          need_space = false;
        else
          need_paren = true;
        break;
      }
    }
    if (need_paren)
      d_append_string(dpi, " (");
    d_print_mod_list(dpi, mods, 0);
    if (need_paren)
      d_append_char(dpi, ')');
  }
  if (need_space)
    d_append_char(dpi, ' ');
  // The bound may be missing; the brackets are written then with nothing between them.
  d_print_enclosed(dpi, '[', d_left(dc), ']');
}

// In an expression an operator appears as its symbol alone, without the word "operator" that the
// node prints as a name.
void d_print_expr_op(d_print_info *dpi, const comp *dc) {
  if (dc != nullptr && dc->type == DEMANGLE_COMPONENT_OPERATOR)
    d_append_buffer(dpi, dc->u.s_operator.op->name, dc->u.s_operator.op->len);
  else
    d_print_comp(dpi, dc);
}

// "<ARGS>" after a template's name.  Two '<' or '>' in a row would read as
// a shift operator.

inline __attribute__((always_inline)) void d_print_template_args(d_print_info *dpi, const comp *args) {
  // For example "operator< <int>"; the matching test before the '>' gives "A<B<int> >".
  if (d_last_char(dpi) == '<')
    d_append_char(dpi, ' ');
  d_append_char(dpi, '<');
  d_print_comp_list(dpi, args);
  if (d_last_char(dpi) == '>')
    d_append_char(dpi, ' ');
  d_append_char(dpi, '>');
}

__attribute__((noinline)) void d_print_cast(d_print_info *dpi, const comp *dc) {
  const comp *type = d_left(dc);
  // A simple target type prints as usual; a template needs itself on the scope list while its name
  // is printed.
  if (type == nullptr || type->type != DEMANGLE_COMPONENT_TEMPLATE) {
    d_print_comp(dpi, type);
    return;
  }
  // The template's own parameters may appear in its name.
  d_print_mod *hold_dpm = dpi->modifiers;
  dpi->modifiers = nullptr;
  d_print_template dpt;
  dpt.next = dpi->templates;
  dpi->templates = &dpt;
  dpt.template_decl = type;
  d_print_comp(dpi, d_left(type));
  // Taken off before the arguments, which are read in the enclosing scope.
  dpi->templates = dpt.next;
  d_print_template_args(dpi, d_right(type));
  dpi->modifiers = hold_dpm;
}

__attribute__((noinline)) void d_print_typed_name(d_print_info *dpi, const comp *dc) {
  // The name goes down to the type, which prints it where the declarator
  // goes; so do the qualifiers of the implicit object parameter.
  d_print_mod adpm[4];
  d_print_mod *hold_modifiers = dpi->modifiers;
  dpi->modifiers = nullptr;
  unsigned i = 0;
  const comp *typed_name = d_left(dc);
  while (typed_name != nullptr) {
    // Four entries are enough for the name and one of each of the three qualifiers; a tree with
    // more is an error.
    if (i >= 4) {
      d_print_error(dpi);
      dpi->modifiers = hold_modifiers;
      return;
    }
    // Each push goes to the front, so the name ends up ahead of its qualifiers. For "_ZNK1A1fEv"
    // the function type then prints A::f, its "()" and last " const".
    d_push_mod(dpi, &adpm[i], typed_name);
    ++i;
    if (!is_this_qualifier(typed_name))
      break;
    typed_name = d_left(typed_name);
  }
  if (typed_name == nullptr) {
    d_print_error(dpi);
    dpi->modifiers = hold_modifiers;
    return;
  }
  d_print_template dpt;
  bool is_template = typed_name->type == DEMANGLE_COMPONENT_TEMPLATE;
  // Parameter and return types may mention the template's parameters, so the template is in scope
  // while the type is printed.
  if (is_template) {
    dpt.next = dpi->templates;
    dpi->templates = &dpt;
    dpt.template_decl = typed_name;
  }
  // A class local to a function may carry the qualifiers on its right.
  if (typed_name->type == DEMANGLE_COMPONENT_LOCAL_NAME) {
    const comp *local_name = d_right(typed_name);
    if (local_name != nullptr && local_name->type == DEMANGLE_COMPONENT_DEFAULT_ARG)
      local_name = local_name->u.s_unary_num.sub;
    while (is_this_qualifier(local_name)) {
      if (i >= 4) {
        d_print_error(dpi);
        if (is_template)
          dpi->templates = dpt.next;
        dpi->modifiers = hold_modifiers;
        return;
      }
      // Slips the qualifier in behind the name: the name's entry moves up one slot, stays first in
      // the list, and its old slot takes the qualifier.
      adpm[i] = adpm[i - 1];
      adpm[i].next = &adpm[i - 1];
      dpi->modifiers = &adpm[i];
      adpm[i - 1].mod = local_name;
      adpm[i - 1].printed = 0;
      adpm[i - 1].templates = dpi->templates;
      ++i;
      local_name = d_left(local_name);
    }
  }
  d_print_comp(dpi, d_right(dc));
  if (is_template)
    dpi->templates = dpt.next;
  // Whatever the type did not place is written after it, from the front of the list to the back.
  while (i > 0) {
    --i;
    if (!adpm[i].printed) {
      d_append_char(dpi, ' ');
      d_print_mod_text(dpi, adpm[i].mod);
    }
  }
  // The entries live in this function, so the list must not point to them after the return.
  dpi->modifiers = hold_modifiers;
}

__attribute__((noinline)) void d_print_array(d_print_info *dpi, const comp *dc) {
  // The qualifiers of an array apply to its elements; they are printed
  // after the element type and before the brackets.
  d_print_mod adpm[4];
  d_print_mod *hold_modifiers = dpi->modifiers;
  d_push_mod(dpi, &adpm[0], dc);
  unsigned i = 1;
  for (d_print_mod *pdpm = hold_modifiers; pdpm != nullptr; pdpm = pdpm->next) {
    if (pdpm->printed)
      continue;
    if (!is_cv_qualifier(pdpm->mod->type))
      break;
    if (i >= 4) {
      d_print_error(dpi);
      dpi->modifiers = hold_modifiers;
      return;
    }
    // The outer entry is copied and marked as printed, so the qualifier is written by this array
    // only. "KA3_i" thus gives "int const [3]".
    adpm[i] = *pdpm;
    adpm[i].next = dpi->modifiers;
    dpi->modifiers = &adpm[i];
    pdpm->printed = 1;
    ++i;
  }
  d_print_comp(dpi, d_right(dc));
  dpi->modifiers = hold_modifiers;
  // The element type has printed this array as part of a larger declarator, as an inner array
  // does; nothing is left to add.
  if (adpm[0].printed)
    return;
  while (i > 1) {
    --i;
    d_print_mod_text(dpi, adpm[i].mod);
  }
  d_print_array_type(dpi, dc, dpi->modifiers);
}

// The reference that DC, the operand of a reference, stands for once its
// template parameters are replaced by their arguments, or null.  A
// reference written on a reference (no parameter on the way) stays as it
// is written.  The qualifiers on the way are passed over, since a
// reference takes none.  *SCOPE, the templates DC is read in, becomes
// those the reference found is read in.
const comp *d_substituted_reference(d_print_info *dpi, const comp *dc,
                                    d_print_template **scope) {
  d_print_template *s = *scope;
  bool substituted = false;
  while (dc != nullptr) {
    if (dc->type == DEMANGLE_COMPONENT_TEMPLATE_PARAM) {
      // Each parameter is read one template further out, so this ends.
      dpi->memo_reads |= D_MEMO_TEMPLATES;
      if (s == nullptr)
        return nullptr;
      dc = d_index_template_argument(d_right(s->template_decl), dc->u.s_number.number);
      // The argument is a pack, so the element of the running expansion is meant.
      if (dc != nullptr && dc->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST) {
        dpi->memo_reads |= D_MEMO_PACK;
        dc = d_index_template_argument(dc, dpi->pack_index);
      }
      // The argument itself is read where the template was used, which is one scope further out.
      s = s->next;
      substituted = true;
    } else if (is_cv_qualifier(dc->type)) {
      dc = d_left(dc);
    } else if (dc->type == DEMANGLE_COMPONENT_REFERENCE ||
               dc->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE) {
      if (!substituted)
        return nullptr;
      *scope = s;
      return dc;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

// A reference to a template parameter whose argument is a reference is
// one reference, as the source declared it: an rvalue reference only when
// both are.
__attribute__((noinline)) void d_print_collapsed_reference(d_print_info *dpi, const comp *dc,
                                                           const comp *inner,
                                                           d_print_template *scope) {
  // Changes a copy, as the tree is constant and the node may be shared through substitutions. T&
  // with T = int&& becomes int&, while T&& with T = int& keeps the inner "&".
  comp one = *inner;
  if (dc->type == DEMANGLE_COMPONENT_REFERENCE)
    one.type = DEMANGLE_COMPONENT_REFERENCE;
  d_print_template *hold_dpt = dpi->templates;
  // The operand found has to be read in the scope reached on the way to it.
  dpi->templates = scope;
  // Printed as any reference, so a longer chain collapses as well.
  d_print_comp(dpi, &one);
  dpi->templates = hold_dpt;
}

__attribute__((noinline)) void d_print_modifier(d_print_info *dpi, const comp *dc) {
  if (dc->type == DEMANGLE_COMPONENT_REFERENCE ||
      dc->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE) {
    // Passed by address because the search moves outwards as it replaces parameters; the printer's
    // own list is untouched.
    d_print_template *scope = dpi->templates;
    const comp *inner = d_substituted_reference(dpi, d_left(dc), &scope);
    if (inner != nullptr) {
      d_print_collapsed_reference(dpi, dc, inner, scope);
      return;
    }
  }
  if (is_cv_qualifier(dc->type)) {
    // A qualifier repeated by substitutions is written once.
    for (d_print_mod *p = dpi->modifiers; p != nullptr; p = p->next) {
      if (p->printed)
        continue;
      // Only qualifiers directly around this one count; a pointer between them starts a new level,
      // where const may appear again.
      if (!is_cv_qualifier(p->mod->type))
        break;
      if (p->mod->type == dc->type) {
        d_print_comp(dpi, d_left(dc));
        return;
      }
    }
  }
  d_print_mod dpm;
  d_push_mod(dpi, &dpm, dc);
  bool right_is_type = dc->type == DEMANGLE_COMPONENT_PTRMEM_TYPE ||
                       dc->type == DEMANGLE_COMPONENT_VECTOR_TYPE;
  // Most modifiers keep the type on the left. Member pointers have the class there, and vectors
  // the element count.
  d_print_comp(dpi, right_is_type ? d_right(dc) : d_left(dc));
  // A function or array type below prints the modifier inside its declarator. For other types it
  // is still open and follows the type: "Pi" is "int" and then "*".
  if (!dpm.printed) {
    // The two most common ones without a call.
    if (dc->type == DEMANGLE_COMPONENT_POINTER && (dpi->options & DMGL_JAVA) == 0)
      d_append_char(dpi, '*');
    else if (dc->type == DEMANGLE_COMPONENT_REFERENCE)
      d_append_char(dpi, '&');
    else
      d_print_mod_text(dpi, dc);
  }
  dpi->modifiers = dpm.next;
}

// The enclosing templates of a memo: false when there are more than it
// keeps.
inline bool d_memo_templates(const d_print_info *dpi, const comp *decl[2]) {
  const d_print_template *t = dpi->templates;
  // Unused entries are null, so comparing both also compares how many templates there are.
  decl[0] = decl[1] = nullptr;
  for (int k = 0; t != nullptr; ++k, t = t->next) {
    if (k == 2)
      return false;
    decl[k] = t->template_decl;
  }
  return true;
}

// Whether the conditions that the memo's printing looked at are the same
// now; LAST is the character before.
inline bool d_memo_applies(const d_print_info *dpi, const d_print_memo &m, char last) {
  // Conditions that the text did not depend on are not compared, which lets the same template be
  // copied in quite different places.
  if ((m.reads & D_MEMO_TEMPLATES) != 0) {
    const comp *decl[2];
    if (!d_memo_templates(dpi, decl) || m.decl[0] != decl[0] || m.decl[1] != decl[1])
      return false;
  }
  return ((m.reads & D_MEMO_PACK) == 0 || m.pack_index == dpi->pack_index) &&
         ((m.reads & D_MEMO_LAST) == 0 || m.last == last);
}

void d_print_template_body(d_print_info *dpi, const comp *dc);

__attribute__((noinline)) void d_print_template_comp(d_print_info *dpi, const comp *dc) {
  // Components are 24 bytes, so their addresses over 8 step by 3, which is
  // prime to the slot count: 64 neighbouring templates still get 64 slots,
  // and a shift is cheaper than the division.
  static_assert(sizeof(comp) == 24, "the memo slot assumes 24-byte components");
  const unsigned slot = (unsigned)((uintptr_t)dc >> 3) % d_print_info::MEMO_SLOTS;
  // Two templates may share a slot; the newer replaces the older, and m.dc tells whose text it is.
  d_print_memo &m = dpi->memo[slot];
  const size_t start = dpi->len;
  const bool back_at_start = dpi->back_len == start;
  // The character before, as d_last_char would read it.
  auto last = [&] { return back_at_start ? ' ' : start > 0 ? dpi->buf[start - 1] : dpi->flushed_last; };
  // Besides the same conditions, the text has to lie in the present buffer before this position,
  // and the levels it needed must still be free: a copy must not succeed where printing would have
  // failed on depth.
  if ((dpi->memo_valid >> slot & 1) != 0 && m.dc == dc && m.flush_count == dpi->flush_count &&
      m.end <= start && dpi->depth_room - m.depth_used > 0 && d_memo_applies(dpi, m, last())) {
    size_t n = m.end - m.start;
    // Text that does not fit the short path is printed anew below, which handles growth, flushes
    // and the length limit.
    if (start + n <= dpi->fast_end) {
      memcpy(dpi->buf + start, dpi->buf + m.start, n);
      dpi->len = start + n;
      if (m.back_at_end)
        dpi->back_len = dpi->len;
      // An enclosing template being recorded depends on the same things now, so its record takes
      // them over together with the depth.
      dpi->memo_reads |= m.reads;
      if (dpi->depth_room - m.depth_used < dpi->depth_low)
        dpi->depth_low = dpi->depth_room - m.depth_used;
      return;
    }
  }
  // The outer recording is put aside. The template is then recorded from a clean state, and both
  // are combined afterwards.
  const unsigned long flushes = dpi->flush_count;
  const int room = dpi->depth_room, pack_index = dpi->pack_index;
  const unsigned hold_reads = dpi->memo_reads;
  const int hold_low = dpi->depth_low;
  const size_t hold_floor = dpi->memo_floor;
  dpi->memo_reads = 0;
  dpi->depth_low = room;
  dpi->memo_floor = start;
  d_print_template_body(dpi, dc);
  const unsigned reads = dpi->memo_reads;
  // The room at the start less the least room seen below.
  const int used = room - dpi->depth_low;
  dpi->memo_reads |= hold_reads;
  if (hold_low < dpi->depth_low)
    dpi->depth_low = hold_low;
  dpi->memo_floor = hold_floor;
  // Only complete text that lies in the buffer from START on can be copied later. A failure, a
  // flush or a length that fell below START rules that out.
  if (d_print_saw_error(dpi) || dpi->sink_failure || dpi->flush_count != flushes || dpi->len < start)
    return;
  // The enclosing templates are as they were before, and so is the text
  // before START.
  if ((reads & D_MEMO_TEMPLATES) != 0 && !d_memo_templates(dpi, m.decl)) {
    dpi->memo_valid &= ~(uint64_t(1) << slot);
    return;
  }
  dpi->memo_valid |= uint64_t(1) << slot;
  m.dc = dc;
  m.pack_index = pack_index;
  m.depth_used = used;
  m.reads = reads;
  // The text before START has not moved since, so this is the character that stood there when
  // printing began.
  m.last = last();
  m.back_at_end = dpi->back_len == dpi->len;
  m.flush_count = flushes;
  m.start = start;
  m.end = dpi->len;
}

void d_print_template_body(d_print_info *dpi, const comp *dc) {
  // Modifiers around the template belong after it and must not reach its arguments; the caller's
  // list comes back at the end.
  d_print_mod *hold_dpm = dpi->modifiers;
  dpi->modifiers = nullptr;
  const comp *dcl = d_left(dc);
  if ((dpi->options & DMGL_JAVA) != 0 && dcl != nullptr &&
      dcl->type == DEMANGLE_COMPONENT_NAME && dcl->u.s_name.len == 6 &&
      strncmp(dcl->u.s_name.s, "JArray", 6) == 0) {
    // Java arrays print as TYPE[].
    d_print_comp(dpi, d_right(dc));
    d_append_string(dpi, "[]");
  } else {
    d_print_comp(dpi, dcl);
    d_print_template_args(dpi, d_right(dc));
  }
  dpi->modifiers = hold_dpm;
}

__attribute__((noinline)) void d_print_template_param(d_print_info *dpi, const comp *dc) {
  dpi->memo_reads |= D_MEMO_TEMPLATES;
  if (dpi->templates == nullptr) {
    d_print_error(dpi);
    return;
  }
  const comp *a = d_lookup_template_argument(dpi, dc);
  if (a != nullptr && a->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST) {
    dpi->memo_reads |= D_MEMO_PACK;
    // Outside an expansion the index is 0, which takes the first element of the pack.
    a = d_index_template_argument(a, dpi->pack_index);
  }
  // A number beyond the arguments, or an empty pack, has nothing to print.
  if (a == nullptr) {
    d_print_error(dpi);
    return;
  }
  // The argument is printed in the scope of the enclosing templates only.
  d_print_template *hold_dpt = dpi->templates;
  dpi->templates = hold_dpt->next;
  d_print_comp(dpi, a);
  dpi->templates = hold_dpt;
}

// The two children of DC, which must both be there (else printing fails).
bool d_both_children(d_print_info *dpi, const comp *dc, const comp **left, const comp **right) {
  *left = d_left(dc);
  *right = d_right(dc);
  // A tree built through the fill functions may lack children, so nodes that use both are checked
  // here.
  if (*left != nullptr && *right != nullptr)
    return true;
  d_print_error(dpi);
  return false;
}

__attribute__((noinline)) void d_print_literal(d_print_info *dpi, const comp *dc) {
  const comp *type, *value;
  if (!d_both_children(dpi, dc, &type, &value))
    return;
  d_builtin_type_print tp = D_PRINT_DEFAULT;
  if (type->type == DEMANGLE_COMPONENT_BUILTIN_TYPE) {
    tp = type->u.s_builtin.type->print;
    // Integer types print as the bare value with a suffix and bool as a word. All others print as
    // a cast, for example "(char)97".
    switch (tp) {
    case D_PRINT_INT:
    case D_PRINT_UNSIGNED:
    case D_PRINT_LONG:
    case D_PRINT_UNSIGNED_LONG:
    case D_PRINT_LONG_LONG:
    case D_PRINT_UNSIGNED_LONG_LONG:
      if (value->type == DEMANGLE_COMPONENT_NAME) {
        if (dc->type == DEMANGLE_COMPONENT_LITERAL_NEG)
          d_append_char(dpi, '-');
        d_print_comp(dpi, value);
        static const char *const suffix[] = {"", "u", "l", "ul", "ll", "ull"};
        // The suffixes follow the order of the enum from D_PRINT_INT on, so the two have to be
        // changed together: "Lj5E" gives "5u".
        d_append_string(dpi, suffix[tp - D_PRINT_INT]);
        return;
      }
      break;
    case D_PRINT_BOOL:
      // Only the single digits 0 and 1 become words; another value, or a negated one, falls
      // through to the cast form.
      if (value->type == DEMANGLE_COMPONENT_NAME && value->u.s_name.len == 1 &&
          dc->type == DEMANGLE_COMPONENT_LITERAL) {
        if (value->u.s_name.s[0] == '0') {
          d_append_string(dpi, "false");
          return;
        }
        if (value->u.s_name.s[0] == '1') {
          d_append_string(dpi, "true");
          return;
        }
      }
      break;
    default:
      break;
    }
  }
  d_append_char(dpi, '(');
  d_print_comp(dpi, type);
  d_append_char(dpi, ')');
  if (dc->type == DEMANGLE_COMPONENT_LITERAL_NEG)
    d_append_char(dpi, '-');
  // The value of a floating literal is the encoded text and not a number one could read, so
  // brackets set it apart.
  if (tp == D_PRINT_FLOAT)
    d_append_char(dpi, '[');
  d_print_comp(dpi, value);
  if (tp == D_PRINT_FLOAT)
    d_append_char(dpi, ']');
}

__attribute__((noinline)) void d_print_pack_expansion(d_print_info *dpi, const comp *dc) {
  const comp *a = d_find_pack(dpi, d_left(dc), 0);
  if (a == nullptr) {
    // Only function parameter packs: print the pattern and "...".
    d_print_subexpr(dpi, d_left(dc));
    d_append_string(dpi, "...");
    return;
  }
  int len = d_pack_length(a);
  int hold_index = dpi->pack_index;
  // The pattern is printed once for each element, and the parameters in it pick the element by
  // pack_index. An empty pack prints nothing at all, and the list around it takes its separator
  // back.
  for (int i = 0; i < len; ++i) {
    dpi->pack_index = i;
    d_print_comp(dpi, d_left(dc));
    if (i < len - 1)
      d_append_string(dpi, ", ");
  }
  // Expansions can nest, so the index of the outer one is put back.
  dpi->pack_index = hold_index;
}

__attribute__((noinline)) void d_print_expression(d_print_info *dpi, const comp *dc) {
  const comp *op, *args;
  if (!d_both_children(dpi, dc, &op, &args))
    return;
  switch (dc->type) {
  case DEMANGLE_COMPONENT_UNARY:
    // A cast prints its type in parentheses without the word "operator"; other operators print
    // their symbol.
    if (op->type != DEMANGLE_COMPONENT_CAST)
      d_print_expr_op(dpi, op);
    else {
      d_append_char(dpi, '(');
      d_print_cast(dpi, op);
      d_append_char(dpi, ')');
    }
    d_print_subexpr(dpi, args);
    return;
  case DEMANGLE_COMPONENT_BINARY: {
    // The shape is tested because a tree may have been built outside the parser.
    if (args->type != DEMANGLE_COMPONENT_BINARY_ARGS) {
      d_print_error(dpi);
      return;
    }
    const char *code =
        op->type == DEMANGLE_COMPONENT_OPERATOR ? op->u.s_operator.op->code : "";
    // A '>' inside template arguments would close them.
    bool paren = op->type == DEMANGLE_COMPONENT_OPERATOR && op->u.s_operator.op->len == 1 &&
                 op->u.s_operator.op->name[0] == '>';
    if (paren)
      d_append_char(dpi, '(');
    d_print_subexpr(dpi, d_left(args));
    if (strcmp(code, "ix") == 0) {
      d_append_char(dpi, '[');
      d_print_comp(dpi, d_right(args));
      d_append_char(dpi, ']');
    } else {
      // For a call the operator is left out: the parentheses around the argument list make it look
      // like "f(1, 2)".
      if (strcmp(code, "cl") != 0)
        d_print_expr_op(dpi, op);
      d_print_subexpr(dpi, d_right(args));
    }
    if (paren)
      d_append_char(dpi, ')');
    return;
  }
  default: { // ternary
    // Both operand nodes are checked before anything is printed, since the code below goes through
    // the second to reach the last operand.
    if (args->type != DEMANGLE_COMPONENT_TRINARY_ARG1 || d_right(args) == nullptr ||
        d_right(args)->type != DEMANGLE_COMPONENT_TRINARY_ARG2) {
      d_print_error(dpi);
      return;
    }
    d_print_subexpr(dpi, d_left(args));
    d_print_expr_op(dpi, op);
    d_print_subexpr(dpi, d_left(d_right(args)));
    d_append_string(dpi, " : ");
    d_print_subexpr(dpi, d_right(d_right(args)));
    return;
  }
  }
}

inline __attribute__((always_inline)) void d_print_list_body(d_print_info *dpi, const comp *dc) {
  // The rest of a list is a list again: walked here rather than nested,
  // each link a level deeper as it would be nested.  A separator is kept in
  // the buffer so that it can be taken back when all that follows it (empty
  // packs) prints nothing: the separators at the end with nothing after
  // them form a run, which a flush cuts short.
  int levels = 0;
  size_t run = 0;
  size_t after_last = 0;       // the length after the run's last separator
  unsigned long run_flushes = 0; // the flush count when the run began
  for (;;) {
    if (d_left(dc) != nullptr)
      d_print_comp(dpi, d_left(dc));
    // Something was printed after the last separator, or the separators left the buffer; either
    // way they have to stay.
    if (run > 0 && (dpi->len != after_last || dpi->flush_count != run_flushes))
      run = 0;
    const comp *rest = d_right(dc);
    if (rest == nullptr)
      break;
    // Makes room before the separator, so it is not split between two blocks and can still be
    // taken back.
    if (dpi->len >= dpi->cap - 2)
      d_print_flush(dpi);
    d_append_string(dpi, ", ");
    if (run > 0 && dpi->flush_count != run_flushes)
      run = 0;
    if (run == 0)
      run_flushes = dpi->flush_count;
    ++run;
    after_last = dpi->len;
    // The end of a malformed list: a single node in the place of the next link.
    if (rest->type != DEMANGLE_COMPONENT_ARGLIST &&
        rest->type != DEMANGLE_COMPONENT_TEMPLATE_ARGLIST) {
      d_print_comp(dpi, rest);
      if (dpi->len != after_last || dpi->flush_count != run_flushes)
        run = 0;
      break;
    }
    if (dpi->depth_room <= 0) {
      d_print_error(dpi);
      break;
    }
    --dpi->depth_room;
    d_print_note_depth(dpi);
    ++levels;
    dc = rest;
  }
  // With an int and then an empty pack the buffer holds "int, "; one separator of two characters
  // is removed and "int" is left.
  if (run > 0 && !d_print_saw_error(dpi) && !dpi->sink_failure) {
    dpi->len -= 2 * run;
    // Noted so that d_last_char still reports the ' ' that was there.
    dpi->back_len = dpi->len;
  }
  // Gives back all levels at once. After an error the room is so far below 0 that this does not
  // reopen it.
  dpi->depth_room += levels;
}

__attribute__((noinline)) void d_print_list(d_print_info *dpi, const comp *dc) {
  d_print_list_body(dpi, dc);
}

// "TEXT" and the number N counted from 1, then "}": the numbered entities
// (parameters, lambdas, unnamed types) of a scope.
void d_print_numbered(d_print_info *dpi, const char *text, long n) {
  // The count in the tree starts at 0, so number 0 prints as "#1".
  d_append_string(dpi, text);
  d_append_num(dpi, n + 1);
  d_append_char(dpi, '}');
}

// The phrase that a special name of one operand prints before it.
const char *d_special_phrase(ctype type) {
  static const struct {
    ctype type;
    const char *phrase;
  } phrases[] = {
      {DEMANGLE_COMPONENT_VTABLE, "vtable for "},
      {DEMANGLE_COMPONENT_VTT, "VTT for "},
      {DEMANGLE_COMPONENT_TYPEINFO, "typeinfo for "},
      {DEMANGLE_COMPONENT_TYPEINFO_NAME, "typeinfo name for "},
      {DEMANGLE_COMPONENT_TYPEINFO_FN, "typeinfo fn for "},
      {DEMANGLE_COMPONENT_THUNK, "non-virtual thunk to "},
      {DEMANGLE_COMPONENT_VIRTUAL_THUNK, "virtual thunk to "},
      {DEMANGLE_COMPONENT_COVARIANT_THUNK, "covariant return thunk to "},
      {DEMANGLE_COMPONENT_JAVA_CLASS, "java Class for "},
      {DEMANGLE_COMPONENT_GUARD, "guard variable for "},
      {DEMANGLE_COMPONENT_REFTEMP, "reference temporary for "},
      {DEMANGLE_COMPONENT_HIDDEN_ALIAS, "hidden alias for "},
      {DEMANGLE_COMPONENT_JAVA_RESOURCE, "java resource "},
      {DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS, "global constructors keyed to "},
      {DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS, "global destructors keyed to "},
  };
  for (const auto &row : phrases)
    if (row.type == type)
      return row.phrase;
  // Not reached for the kinds d_print_comp_inner passes in, all of which have a row.
  return "";
}

__attribute__((noinline)) void d_print_qual_name(d_print_info *dpi, const comp *dc) {
  d_print_comp(dpi, d_left(dc));
  // Java joins the parts of a name by a dot.
  if ((dpi->options & DMGL_JAVA) == 0)
    d_append_string(dpi, "::");
  else
    d_append_char(dpi, '.');
  d_print_comp(dpi, d_right(dc));
}

__attribute__((noinline)) void d_print_function_comp(d_print_info *dpi, const comp *dc) {
  // With this option the name and parameters come first and the return type follows directly, with
  // no space between.
  if ((dpi->options & DMGL_RET_POSTFIX) != 0)
    d_print_function_type(dpi, dc, dpi->modifiers);
  if (d_left(dc) != nullptr) {
    // The return type is a modifier of the function; a pointer to this
    // function type prints the whole declarator inside it.
    d_print_mod dpm;
    d_push_mod(dpi, &dpm, dc);
    d_print_comp(dpi, d_left(dc));
    dpi->modifiers = dpm.next;
    // The return type was a declarator, such as a function pointer, and has written this function
    // inside itself.
    if (dpm.printed)
      return;
    if ((dpi->options & DMGL_RET_POSTFIX) == 0)
      d_append_char(dpi, ' ');
  }
  if ((dpi->options & DMGL_RET_POSTFIX) == 0)
    d_print_function_type(dpi, dc, dpi->modifiers);
}

__attribute__((noinline)) void d_print_comp_inner(d_print_info *dpi, const comp *dc) {
  // The printer for any kind. It is reached through the dispatch table for kinds that have no
  // entry of their own, and directly for numbers outside the table.
  switch (dc->type) {
  case DEMANGLE_COMPONENT_NAME:
    if ((dpi->options & DMGL_JAVA) == 0)
      d_append_buffer(dpi, dc->u.s_name.s, dc->u.s_name.len);
    else
      d_print_java_identifier(dpi, dc->u.s_name.s, dc->u.s_name.len);
    return;
  case DEMANGLE_COMPONENT_QUAL_NAME:
  case DEMANGLE_COMPONENT_LOCAL_NAME:
    d_print_qual_name(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_TYPED_NAME:
    d_print_typed_name(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_TEMPLATE:
    d_print_template_comp(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_TEMPLATE_PARAM:
    d_print_template_param(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_FUNCTION_PARAM:
    d_print_numbered(dpi, "{parm#", dc->u.s_number.number);
    return;
  case DEMANGLE_COMPONENT_CTOR:
    // Only the name: the class before it comes from the qualified name around this node.
    d_print_comp(dpi, dc->u.s_ctor.name);
    return;
  case DEMANGLE_COMPONENT_DTOR:
    d_append_char(dpi, '~');
    d_print_comp(dpi, dc->u.s_dtor.name);
    return;
  D_CASES_SPECIAL:
  case DEMANGLE_COMPONENT_HIDDEN_ALIAS:
  case DEMANGLE_COMPONENT_JAVA_RESOURCE:
  case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS:
  case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS:
    d_append_string(dpi, d_special_phrase(dc->type));
    d_print_comp(dpi, d_left(dc));
    return;
  case DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE:
    d_append_string(dpi, "construction vtable for ");
    d_print_comp(dpi, d_left(dc));
    d_append_string(dpi, "-in-");
    d_print_comp(dpi, d_right(dc));
    return;
  case DEMANGLE_COMPONENT_SUB_STD:
    d_append_buffer(dpi, dc->u.s_string.string, dc->u.s_string.len);
    return;
  D_CASES_CV:
  D_CASES_CV_THIS:
  case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
  case DEMANGLE_COMPONENT_POINTER:
  case DEMANGLE_COMPONENT_REFERENCE:
  case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
  case DEMANGLE_COMPONENT_COMPLEX:
  case DEMANGLE_COMPONENT_IMAGINARY:
  case DEMANGLE_COMPONENT_PTRMEM_TYPE:
  case DEMANGLE_COMPONENT_VECTOR_TYPE:
    d_print_modifier(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_BUILTIN_TYPE:
    if ((dpi->options & DMGL_JAVA) == 0)
      d_append_buffer(dpi, dc->u.s_builtin.type->name, dc->u.s_builtin.type->len);
    else
      d_append_buffer(dpi, dc->u.s_builtin.type->java_name,
                      dc->u.s_builtin.type->java_len);
    return;
  case DEMANGLE_COMPONENT_VENDOR_TYPE:
    d_print_comp(dpi, d_left(dc));
    return;
  case DEMANGLE_COMPONENT_FUNCTION_TYPE:
    d_print_function_comp(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_ARRAY_TYPE:
    d_print_array(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_FIXED_TYPE:
    if (dc->u.s_fixed.sat)
      d_append_string(dpi, "_Sat ");
    if (dc->u.s_fixed.length == nullptr) {
      d_print_error(dpi);
      return;
    }
    // "int" is the default length and is not written.
    if (dc->u.s_fixed.length->type != DEMANGLE_COMPONENT_BUILTIN_TYPE ||
        dc->u.s_fixed.length->u.s_builtin.type != &cplus_demangle_builtin_types['i' - 'a']) {
      d_print_comp(dpi, dc->u.s_fixed.length);
      d_append_char(dpi, ' ');
    }
    d_append_string(dpi, dc->u.s_fixed.accum ? "_Accum" : "_Fract");
    return;
  case DEMANGLE_COMPONENT_ARGLIST:
  case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST:
    d_print_list(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_OPERATOR: {
    const demangle_operator_info *op = dc->u.s_operator.op;
    d_append_string(dpi, "operator");
    // Separates words, as in "operator new", but not symbols, as in "operator+".
    if (is_lower(op->name[0]))
      d_append_char(dpi, ' ');
    d_append_buffer(dpi, op->name, op->len);
    return;
  }
  case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
    d_append_string(dpi, "operator ");
    d_print_comp(dpi, dc->u.s_extended_operator.name);
    return;
  case DEMANGLE_COMPONENT_CAST:
    d_append_string(dpi, "operator ");
    d_print_cast(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_UNARY:
  case DEMANGLE_COMPONENT_BINARY:
  case DEMANGLE_COMPONENT_TRINARY:
    d_print_expression(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_LITERAL:
  case DEMANGLE_COMPONENT_LITERAL_NEG:
    d_print_literal(dpi, dc);
    return;
  case DEMANGLE_COMPONENT_COMPOUND_NAME:
    d_print_comp(dpi, d_left(dc));
    d_print_comp(dpi, d_right(dc));
    return;
  case DEMANGLE_COMPONENT_CHARACTER:
    d_append_char(dpi, (char)dc->u.s_character.character);
    return;
  case DEMANGLE_COMPONENT_NUMBER:
    d_append_num(dpi, dc->u.s_number.number);
    return;
  case DEMANGLE_COMPONENT_DECLTYPE:
    d_append_string(dpi, "decltype (");
    d_print_comp(dpi, d_left(dc));
    d_append_char(dpi, ')');
    return;
  case DEMANGLE_COMPONENT_LAMBDA:
    // A lambda without parameters has a list node with no item, so nothing stands between the
    // parentheses.
    d_append_string(dpi, "{lambda(");
    d_print_comp(dpi, dc->u.s_unary_num.sub);
    d_print_numbered(dpi, ")#", dc->u.s_unary_num.num);
    return;
  case DEMANGLE_COMPONENT_UNNAMED_TYPE:
    d_print_numbered(dpi, "{unnamed type#", dc->u.s_number.number);
    return;
  case DEMANGLE_COMPONENT_PACK_EXPANSION:
    d_print_pack_expansion(dpi, dc);
    return;
  // Kinds that mean something only under another node, such as the operand pairs of an expression,
  // are errors on their own.
  default:
    d_print_error(dpi);
    return;
  }
}

typedef void (*d_print_fn)(d_print_info *, const comp *);

// The kinds most nodes are go straight to their own printer, which saves
// the big switch's entry and exit (it keeps every register it may need);
// the rest go through the switch.
struct d_print_dispatch {
  // One more than the highest kind given a table slot; the caller compares with this before it
  // indexes.
  enum { KINDS = DEMANGLE_COMPONENT_PACK_EXPANSION + 1 };
  d_print_fn fn[KINDS];
  // Runs at compile time. Every slot starts with the general printer, so a kind without an entry
  // still works and only takes the longer way.
  constexpr d_print_dispatch() : fn() {
    for (auto &f : fn)
      f = d_print_comp_inner;
    fn[DEMANGLE_COMPONENT_QUAL_NAME] = d_print_qual_name;
    fn[DEMANGLE_COMPONENT_LOCAL_NAME] = d_print_qual_name;
    fn[DEMANGLE_COMPONENT_TYPED_NAME] = d_print_typed_name;
    fn[DEMANGLE_COMPONENT_TEMPLATE] = d_print_template_comp;
    fn[DEMANGLE_COMPONENT_TEMPLATE_PARAM] = d_print_template_param;
    fn[DEMANGLE_COMPONENT_FUNCTION_TYPE] = d_print_function_comp;
    fn[DEMANGLE_COMPONENT_ARRAY_TYPE] = d_print_array;
    fn[DEMANGLE_COMPONENT_ARGLIST] = d_print_list;
    fn[DEMANGLE_COMPONENT_TEMPLATE_ARGLIST] = d_print_list;
    fn[DEMANGLE_COMPONENT_PACK_EXPANSION] = d_print_pack_expansion;
    fn[DEMANGLE_COMPONENT_LITERAL] = d_print_literal;
    fn[DEMANGLE_COMPONENT_LITERAL_NEG] = d_print_literal;
    for (ctype t : {DEMANGLE_COMPONENT_RESTRICT, DEMANGLE_COMPONENT_VOLATILE,
                    DEMANGLE_COMPONENT_CONST, DEMANGLE_COMPONENT_RESTRICT_THIS,
                    DEMANGLE_COMPONENT_VOLATILE_THIS, DEMANGLE_COMPONENT_CONST_THIS,
                    DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL, DEMANGLE_COMPONENT_POINTER,
                    DEMANGLE_COMPONENT_REFERENCE, DEMANGLE_COMPONENT_RVALUE_REFERENCE,
                    DEMANGLE_COMPONENT_COMPLEX, DEMANGLE_COMPONENT_IMAGINARY,
                    DEMANGLE_COMPONENT_PTRMEM_TYPE, DEMANGLE_COMPONENT_VECTOR_TYPE})
      fn[t] = d_print_modifier;
  }
};
constexpr d_print_dispatch d_print_kinds;

// Inlined where it is called: names and built-in types are most of the
// nodes and print no children, so they cost no call.
inline __attribute__((always_inline)) void d_print_comp(d_print_info *dpi, const comp *dc) {
  // After a failure there is no room left, so this also stops all further
  // printing.
  if (__builtin_expect(dc == nullptr || dpi->depth_room <= 0, 0)) {
    d_print_error(dpi);
    return;
  }
  // Java spells both kinds differently and goes through the table instead.
  if ((dpi->options & DMGL_JAVA) == 0) {
    if (dc->type == DEMANGLE_COMPONENT_NAME) {
      d_append_name(dpi, dc->u.s_name.s, dc->u.s_name.len);
      return;
    }
    if (dc->type == DEMANGLE_COMPONENT_BUILTIN_TYPE) {
      d_append_buffer(dpi, dc->u.s_builtin.type->name, dc->u.s_builtin.type->len);
      return;
    }
  }
  // A tree from outside may hold any value as its kind.
  unsigned kind = (unsigned)dc->type;
  d_print_fn fn = kind < d_print_dispatch::KINDS ? d_print_kinds.fn[kind] : d_print_comp_inner;
  // Leaves printed above take no level; from here on each node counts one until its printer
  // returns.
  --dpi->depth_room;
  d_print_note_depth(dpi);
  fn(dpi, dc);
  ++dpi->depth_room;
}

// Work space of one demangling; small names keep it on the stack.
struct d_work_space {
  // 512 nodes are enough for names of 256 characters, as two are planned for each; such a name has
  // at most 256 substitutions, which is the size of the second array.
  enum { INLINE_COMPS = 512 };
  comp inline_comps[INLINE_COMPS];
  comp *inline_subs[INLINE_COMPS / 2];
  comp *heap_comps = nullptr;
  comp **heap_subs = nullptr;

  bool attach(d_info *di) {
    // The tree lies in this object, or in blocks it owns, so it has to outlive the printing and
    // not just the parse.
    if (di->num_comps <= INLINE_COMPS) {
      d_attach_comps(di, inline_comps);
      di->subs = inline_subs;
      return true;
    }
    heap_comps = (comp *)malloc(sizeof(comp) * (size_t)di->num_comps);
    heap_subs = (comp **)malloc(sizeof(comp *) * (size_t)(di->num_subs + 1));
    d_attach_comps(di, heap_comps);
    di->subs = heap_subs;
    // If only one of the two allocations succeeded, the destructor still frees it.
    return heap_comps != nullptr && heap_subs != nullptr;
  }
  ~d_work_space() {
    // Most names never leave the stack: no calls for them.
    if (heap_comps != nullptr)
      free(heap_comps);
    if (heap_subs != nullptr)
      free(heap_subs);
  }
};

enum d_top_kind { DCT_TYPE, DCT_MANGLED, DCT_GLOBAL_CTORS, DCT_GLOBAL_DTORS };

bool d_classify(const char *mangled, int options, d_top_kind *kind) {
  // The tests run left to right and stop at the first mismatch, so a short string is not read past
  // its NUL. "_Z" wins over the option for types.
  if (mangled[0] == '_' && mangled[1] == 'Z')
    *kind = DCT_MANGLED;
  else if (strncmp(mangled, "_GLOBAL_", 8) == 0 &&
           (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$') &&
           (mangled[9] == 'D' || mangled[9] == 'I') && mangled[10] == '_')
    *kind = mangled[9] == 'I' ? DCT_GLOBAL_CTORS : DCT_GLOBAL_DTORS;
  else if ((options & DMGL_TYPES) != 0)
    *kind = DCT_TYPE;
  else
    return false;
  return true;
}

// The name after a "_GLOBAL_" prefix: an encoding when it is mangled, else
// the text itself.
comp *d_global_name(d_info *di) {
  // Plain text after the prefix is taken whole, up to the end.
  if (d_peek_char(di) != '_' || d_peek_next_char(di) != 'Z')
    return d_make_name(di, di->n, (int)(di->send - di->n));
  d_advance(di, 2);
  return d_encoding(di, 0);
}

int d_print_tree(int options, const comp *dc, demangle_callbackref callback, void *opaque,
                 d_growable_string *direct, const char *src = nullptr, size_t src_len = 0);

// DIRECT, when given, receives the whole text instead of the callback, and
// KNOWN the kind of name that the caller has found MANGLED to be.
int d_demangle_callback(const char *mangled, int options, demangle_callbackref callback,
                        void *opaque, d_growable_string *direct = nullptr, size_t len = 0,
                        const d_top_kind *known = nullptr) {
  // With KNOWN given the caller has also checked MANGLED for null.
  d_top_kind kind;
  if (known != nullptr)
    kind = *known;
  else if (mangled == nullptr || !d_classify(mangled, options, &kind))
    return 0;
  d_info di;
  // LEN is used only together with DIRECT; other callers leave it 0 and the length is measured
  // here.
  cplus_demangle_init_info(mangled, options, direct != nullptr ? len : strlen(mangled), &di);
  d_work_space space;
  if (!space.attach(&di))
    return 0;
  comp *dc;
  switch (kind) {
  case DCT_TYPE:
    dc = cplus_demangle_type(&di);
    break;
  case DCT_MANGLED:
    dc = cplus_demangle_mangled_name(&di, 1);
    break;
  default:
    // The prefix has 11 characters: "_GLOBAL_", a separator, "I" or "D", and "_".
    d_advance(&di, 11);
    dc = d_make_comp(&di,
                     kind == DCT_GLOBAL_CTORS ? DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS
                                              : DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS,
                     d_global_name(&di), nullptr);
    // Counts the rest as read, so the check for leftover text does not reject what stands behind
    // the name.
    di.n = di.send;
    break;
  }
  // Without DMGL_PARAMS the parse stops after the name by design, so leftover text is an error
  // only with it.
  if ((options & DMGL_PARAMS) != 0 && d_peek_char(&di) != '\0')
    dc = nullptr;
  if (dc == nullptr)
    return 0;
  // The mangled text goes along for the fast copy of names and for the limit on the printed
  // length.
  return d_print_tree(options, dc, callback, opaque, direct, mangled, di.send - mangled);
}

char *d_demangle(const char *mangled, int options) {
  // Demangled names run to a few times their mangled length; one block of
  // that size saves the early doublings.
  d_top_kind kind;
  if (mangled == nullptr || !d_classify(mangled, options, &kind))
    return nullptr;
  size_t len = strlen(mangled);
  d_growable_string dgs;
  // A name of 20 characters asks for 96 bytes, which the doubling rounds up to 128.
  d_growable_string_init(&dgs, 4 * len + 16);
  if (!d_demangle_callback(mangled, options, nullptr, nullptr, &dgs, len, &kind)) {
    free(dgs.buf);
    return nullptr;
  }
  // The tree may have printed without error while the string could not grow; buf is null already.
  if (dgs.allocation_failure)
    return nullptr;
  // The caller takes over the block and frees it.
  return dgs.buf;
}

// Walks a tree of a constructor or destructor name to its kind.
void is_ctor_or_dtor(const char *mangled, int *ctor_kind, int *dtor_kind) {
  *ctor_kind = 0;
  *dtor_kind = 0;
  if (mangled == nullptr)
    return;
  d_info di;
  cplus_demangle_init_info(mangled, zuk_v3_demangling, strlen(mangled), &di);
  d_work_space space;
  if (!space.attach(&di))
    return;
  const comp *dc = cplus_demangle_mangled_name(&di, 1);
  // Follows the path to the function's own name: left through types, templates and object
  // qualifiers, right through qualified names. Any other kind on the way means that it is neither,
  // and both results stay 0.
  while (dc != nullptr) {
    switch (dc->type) {
    case DEMANGLE_COMPONENT_TYPED_NAME:
    case DEMANGLE_COMPONENT_TEMPLATE:
    D_CASES_CV_THIS:
      dc = d_left(dc);
      break;
    case DEMANGLE_COMPONENT_QUAL_NAME:
    case DEMANGLE_COMPONENT_LOCAL_NAME:
      dc = d_right(dc);
      break;
    case DEMANGLE_COMPONENT_CTOR:
      *ctor_kind = dc->u.s_ctor.kind;
      return;
    case DEMANGLE_COMPONENT_DTOR:
      *dtor_kind = dc->u.s_dtor.kind;
      return;
    default:
      return;
    }
  }
}

} // namespace

namespace {

int d_print_tree(int options, const comp *dc, demangle_callbackref callback, void *opaque,
                 d_growable_string *direct, const char *src, size_t src_len) {
  // Left uninitialized because the memos make it large; d_print_init sets the fields that are read
  // before they are written.
  d_print_info dpi;
  d_print_init(&dpi, options, callback, opaque, direct);
  if (src != nullptr) {
    dpi.src_begin = (uintptr_t)src;
    dpi.src_end = (uintptr_t)src + src_len;
    // Back references let a short name print exponentially long text; a
    // symbol table of such names would fill memory.  Real names print a
    // few times, at most some tens of times, their length.
    constexpr size_t growth = D_MAX_PRINT_GROWTH, least = D_MIN_PRINT_LENGTH, most = D_MAX_PRINT_LENGTH;
    // The length times the growth factor, held between the two bounds. Dividing the bounds instead
    // of multiplying first keeps the product from overflowing.
    dpi.max_len = src_len < least / growth ? least : src_len > most / growth ? most : src_len * growth;
    // fast_end still reflects the old limit and has to be worked out again.
    d_print_set_fast_end(&dpi);
  }
  d_print_comp(&dpi, dc);
  d_print_finish(&dpi);
  // Reports only a failure of the tree itself. A result string that could not grow has its own
  // flag, which the callers test.
  return !d_print_saw_error(&dpi);
}

} // namespace

extern "C" {

// No mangled text is known here, so the general length limit applies and names are copied at their
// exact length.
int cplus_demangle_print_callback(int options, const struct demangle_component *dc,
                                  demangle_callbackref callback, void *opaque) {
  return d_print_tree(options, dc, callback, opaque, nullptr);
}

char *cplus_demangle_print(int options, const struct demangle_component *dc,
                           int estimate, size_t *palc) {
  d_growable_string dgs;
  // A negative estimate counts as none.
  d_growable_string_init(&dgs, estimate > 0 ? (size_t)estimate : 0);
  if (!cplus_demangle_print_callback(options, dc, d_growable_string_callback_adapter,
                                     &dgs)) {
    // A failed print may have left partial text in the block.
    free(dgs.buf);
    *palc = 0;
    return nullptr;
  }
  *palc = dgs.allocation_failure ? 1 : dgs.alc;
  // Null with *palc at 1 means that memory ran out, null with 0 that the tree was bad; otherwise
  // *palc is the size of the block.
  return dgs.buf;
}

// Hands out the tree instead of its text. The caller frees *mem, one block with all nodes, when
// done with the tree, and keeps MANGLED alive as long, since names point into it.
struct demangle_component *cplus_demangle_v3_components(const char *mangled,
                                                        int options, void **mem) {
  int type;
  if (mangled == nullptr || mem == nullptr)
    return nullptr;
  if (mangled[0] == '_' && mangled[1] == 'Z')
    type = 0;
  else if ((options & DMGL_TYPES) != 0)
    type = 1;
  else
    return nullptr;
  d_info di;
  cplus_demangle_init_info(mangled, options, strlen(mangled), &di);
  // At least one element is requested, because malloc of 0 bytes may return null and would look
  // like a failure.
  d_attach_comps(&di, (comp *)malloc(sizeof(comp) * (size_t)(di.num_comps > 0 ? di.num_comps : 1)));
  di.subs = (comp **)malloc(sizeof(comp *) * (size_t)(di.num_subs > 0 ? di.num_subs : 1));
  if (di.comps == nullptr || di.subs == nullptr) {
    free(di.comps);
    free(di.subs);
    return nullptr;
  }
  comp *dc = type == 0 ? cplus_demangle_mangled_name(&di, 1) : cplus_demangle_type(&di);
  if ((options & DMGL_PARAMS) != 0 && d_peek_char(&di) != '\0')
    dc = nullptr;
  // The table of substitutions serves the parse only; the nodes it pointed to are in the other
  // block.
  free(di.subs);
  if (dc == nullptr) {
    free(di.comps);
    return nullptr;
  }
  *mem = di.comps;
  return dc;
}

// The text comes in a new block, or null when MANGLED is no such name or memory ran out.
char *cplus_demangle_v3(const char *mangled, int options) {
  return d_demangle(mangled, options);
}

// Demangles into a buffer that the caller keeps from call to call. *buf must be null or a heap
// block of *size bytes, and mangled[len] must be the NUL. The result is the length of the text or
// -1.
long cplus_demangle_v3_reuse(const char *mangled, size_t len, int options, char **buf,
                             size_t *size) {
  d_top_kind kind;
  // This return leaves *buf and *size as they were.
  if (mangled == nullptr || !d_classify(mangled, options, &kind))
    return -1;
  d_growable_string dgs;
  dgs.buf = *buf;
  dgs.len = 0;
  dgs.alc = *buf != nullptr ? *size : 0;
  dgs.allocation_failure = 0;
  // The same first size as a result of its own gets.
  if (dgs.alc < 4 * len + 16)
    d_growable_string_resize(&dgs, 4 * len + 16);
  bool ok = !dgs.allocation_failure &&
            d_demangle_callback(mangled, options, nullptr, nullptr, &dgs, len, &kind) &&
            !dgs.allocation_failure;
  *buf = dgs.buf;
  *size = dgs.buf != nullptr ? dgs.alc : 0;
  // *buf and *size were updated either way: growing may have moved the block, and on running out
  // of memory it is gone and both are cleared.
  return ok ? (long)dgs.len : -1;
}

// Java style with parameters, the return type after them.
char *java_demangle_v3(const char *mangled) {
  return d_demangle(mangled, DMGL_JAVA | DMGL_PARAMS | DMGL_RET_POSTFIX);
}

int cplus_demangle_v3_callback(const char *mangled, int options,
                               demangle_callbackref callback, void *opaque) {
  // Returns 1 on success. The text arrives in pieces as the buffer fills, so on a result of 0 the
  // callback may already have received some of it.
  return d_demangle_callback(mangled, options, callback, opaque);
}

int java_demangle_v3_callback(const char *mangled, demangle_callbackref callback,
                              void *opaque) {
  return d_demangle_callback(mangled, DMGL_JAVA | DMGL_PARAMS | DMGL_RET_POSTFIX,
                             callback, opaque);
}

// Gives the kind, from 1 to 3, or 0 when NAME is no constructor or cannot be parsed; so it serves
// as a truth value too.
int is_zuk_v3_mangled_ctor(const char *name) {
  int ctor, dtor;
  is_ctor_or_dtor(name, &ctor, &dtor);
  return ctor;
}

// The same walk with the other result: "D0" gives 1, "D1" gives 2 and "D2" gives 3.
int is_zuk_v3_mangled_dtor(const char *name) {
  int ctor, dtor;
  is_ctor_or_dtor(name, &ctor, &dtor);
  return dtor;
}

} // extern "C"
