// The Ada language: its record, its own expression opcodes, the encoding
// of Ada names in the symbol tables, and the lookups, menu and completion
// that work on those names.
#ifndef KVT_ADA_ADA_LANG_H
#define KVT_ADA_ADA_LANG_H

#include <vector>

#include "kvt/lang/expression.h"
#include "kvt/symtab/symtab.h"

struct block;
struct inferior;
struct minimal_symbol;
struct kvtarch;
struct language_arch_info;
struct symbol;
struct symbol_base;
struct type;

// Ada's own opcodes follow the standard ones.
enum ada_operator {
  BINOP_IN_BOUNDS = OP_EXTENDED0, // value, array; inline: dimension
  TERNOP_IN_RANGE,                // value, low, high
  OP_ATR_FIRST,                   // prefix, dimension
  OP_ATR_LAST,
  OP_ATR_LENGTH,
  OP_ATR_IMAGE, // type prefix, value
  OP_ATR_MAX,   // type prefix, two values
  OP_ATR_MIN,
  OP_ATR_MODULUS, // type prefix
  OP_ATR_POS,     // type prefix, value
  OP_ATR_SIZE,    // prefix
  OP_ATR_TAG,
  OP_ATR_VAL,           // type prefix, value
  UNOP_QUAL,            // inline: type
  UNOP_IN_RANGE,        // inline: type
  OP_AGGREGATE,         // inline: component count
  OP_OTHERS,            // the value
  OP_CHOICES,           // inline: choice count; the choices, then the value
  OP_POSITIONAL,        // inline: position
  OP_DISCRETE_RANGE,    // low, high
  OP_ADA_LAST
};

// The case labels of every attribute opcode, OP_ATR_FIRST to OP_ATR_VAL.
#define ADA_ATTRIBUTE_CASES                                                                 \
  case OP_ATR_FIRST:                                                                        \
  case OP_ATR_LAST:                                                                         \
  case OP_ATR_LENGTH:                                                                       \
  case OP_ATR_IMAGE:                                                                        \
  case OP_ATR_MAX:                                                                          \
  case OP_ATR_MIN:                                                                          \
  case OP_ATR_MODULUS:                                                                      \
  case OP_ATR_POS:                                                                          \
  case OP_ATR_SIZE:                                                                         \
  case OP_ATR_TAG:                                                                          \
  case OP_ATR_VAL

// An operator function's encoded name, its Ada text (quotes included) and
// the opcode it stands for; the row with a null name ends the table.
struct ada_opname_map {
  const char *encoded;
  const char *decoded;
  enum exp_opcode op;
};
extern const ada_opname_map ada_opname_table[];

// ---- Module state (ada-lang.cc) ----

// Record fixing trusts PAD types over XVS ones ("set ada trust-PAD-over-XVS").
extern int trust_pad_over_xvs;
// The largest object, in bytes, built from dynamic Ada types.
extern int varsize_limit;
// Which run-time hooks the exception catchpoints use; null until the first
// catchpoint chooses, and again whenever the executable changes.
struct exception_support_info;
extern const exception_support_info *exception_info;

// What Ada keeps per inferior, created on first use and freed when the
// inferior exits.
struct ada_inferior_data {
  type *tsd_type = nullptr; // "ada__tags__type_specific_data", found lazily
};
ada_inferior_data *get_ada_inferior_data(inferior *inf);

// The operations on Ada's expression records.
extern const exp_descriptor ada_exp_descriptor;
// Measures the operator that starts at PC (a forward walk): its own
// elements and the number of operand subexpressions after them.
void ada_forward_operator_length(const expression *exp, int pc, int *oplenp, int *argsp);

const char *ada_attribute_name(enum exp_opcode op);
// The Ada text of the operator with opcode OP ("\"+\"" for BINOP_ADD).
const char *ada_decoded_op_name(enum exp_opcode op);
// Ada when the program has the run time's "adainit", else LANG.
enum language ada_update_initial_language(enum language lang);
// The Ada main program's name, or null; the text is replaced by the next
// call.
const char *ada_main_name(void);
char *ada_la_decode(const char *encoded, int options);
const char *ada_get_kvt_completer_word_break_characters(void);
void ada_language_arch_info(kvtarch *arch, language_arch_info *lai);

// ---- Names (ada-names.cc) ----
// The results of ada_fold_name, ada_encode and ada_decode live in a buffer
// of each operation that its next call overwrites; callers copy what they
// keep.

const char *ada_fold_name(const char *name);
const char *ada_encode(const char *decoded);
const char *ada_decode(const char *encoded);
// ada_decode, telling in *FIXED whether the result decodes to itself, so
// that a caller holding it need not decode it again.
const char *ada_decode_fixed(const char *encoded, bool *fixed);
// The symbol's decoded name, computed once and kept with the symbol.
const char *ada_decode_symbol(const symbol_base *gsymbol);
void ada_remove_trailing_digits(const char *encoded, int *len);
void ada_remove_po_subprogram_suffix(const char *encoded, int *len);
int is_name_suffix(const char *str);
int is_suffix(const char *str, const char *suffix);
// 0 when NAME encodes an entity whose last component is PATN.
int wild_match(const char *name, const char *patn);
// 0 when NAME is PATN (or "_ada_" PATN) followed by a name suffix.
int full_match(const char *name, const char *patn);
int match_name(const char *sym_name, const char *name, int wild);
int compare_names(const char *string1, const char *string2);

// ---- Lookup, the overload menu and completion (ada-lookup.cc) ----
// Names given here are already encoded and folded (ada_encode of
// ada_fold_name), except for ada_lookup_symbol's.

// One definition found: the symbol and the block it was found in (null
// for symbols found through an object file's index without one).
struct ada_symbol_info {
  symbol *sym;
  const struct block *block;
};

// Every definition of NAME visible from BLOCK in DOMAIN, useless ones
// removed, into *RESULTS (which the caller owns); returns their number.
int ada_lookup_symbol_list(const char *name, const struct block *block, domain_enum domain,
                           std::vector<ada_symbol_info> *results);
// The first definition of NAME, its block in *BLOCK_FOUND when asked.
symbol *ada_lookup_encoded_symbol(const char *name, const struct block *block, domain_enum domain,
                                  const struct block **block_found);
// The same for a name as the user typed it.
symbol *ada_lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                          int *is_a_field_of_this);
symbol *ada_lookup_symbol_nonlocal(const char *name, const struct block *block, int domain);
minimal_symbol *ada_lookup_simple_minsym(const char *name);
// The plain lookup by C rules, for the run time's own names.
symbol *standard_lookup(const char *name, const struct block *block, domain_enum domain);
symbol *ada_find_any_symbol(const char *name);
type *ada_find_any_type(const char *name);
// Whether one of the N candidates is neither a function nor an
// enumeration literal.
int is_nonfunction(const ada_symbol_info *syms, int n);

// The overload menu: lets the user choose at most MAX_RESULTS of the NSYMS
// candidates, moves the chosen ones to the front in menu order and returns
// their number.
int user_select_syms(ada_symbol_info *syms, int nsyms, int max_results);
// Reads the user's choice numbers into CHOICES (sorted, without duplicates,
// as entry indexes) and returns their count.
int get_selections(int *choices, int n_choices, int max_results, int is_all_choice,
                   const char *annotation_suffix);

char **ada_make_symbol_completion_list(char *text, char *word);

// The kinds of renaming symbols.
enum ada_renaming_category {
  ADA_NOT_RENAMING,
  ADA_OBJECT_RENAMING,
  ADA_EXCEPTION_RENAMING,
  ADA_PACKAGE_RENAMING,
  ADA_SUBPROGRAM_RENAMING
};
// Classifies SYM; for a renaming, the renamed entity's text and length and
// the renaming expression go to the outputs that are given.
enum ada_renaming_category ada_parse_renaming(symbol *sym, const char **renamed_entity,
                                              int *len, const char **renaming_expr);
// The renaming symbol of entity NAME seen from BLOCK, or null.
symbol *ada_find_renaming_symbol(const char *name, const struct block *block);

#endif
