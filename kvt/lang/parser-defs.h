// The expression builder that every language grammar uses: the record
// being built and its appenders, the type stack of declarators, argument
// counting, names that start with "$", minimal symbols, and the lexer's
// cursor.  Only one expression is parsed at a time: the state is global.
#ifndef KVT_LANG_PARSER_DEFS_H
#define KVT_LANG_PARSER_DEFS_H

#include "kvt/lang/expression.h"

struct minimal_symbol;

extern expression *expout;
extern int expout_size;
extern int expout_ptr;
extern int expout_last_struct;

extern const block *expression_context_block;
// For a name found nowhere while parsing with no frame, no block given and
// no current source file: chooses the default source file, makes its
// static block the context and returns it; null when that does not apply
// or has been done.
const block *expression_context_default_block(void);
extern CORE_ADDR expression_context_pc;
extern const block *innermost_block;

extern const char *lexptr;
extern const char *prev_lexptr;
extern int paren_depth;
extern int comma_terminates;
extern int in_parse_field;

extern int arglist_len;

struct stoken {
  const char *ptr;
  int length;
};

struct typed_stoken {
  int type;
  const char *ptr;
  int length;
};

struct stoken_vector {
  int len;
  typed_stoken *tokens;
};

struct ttype {
  struct stoken stoken;
  struct type *type;
};

struct symtoken {
  struct stoken stoken;
  symbol *sym;
  int is_a_field_of_this;
};

struct objc_class_str {
  struct stoken stoken;
  struct type *type;
  CORE_ADDR theclass;
};

enum type_pieces {
  tp_end = -1,
  tp_pointer,
  tp_reference,
  tp_array,
  tp_function,
  tp_const,
  tp_volatile,
  tp_space_identifier
};

void write_exp_elt(exp_element expelt);
void write_exp_elt_opcode(enum exp_opcode op);
void write_exp_elt_sym(symbol *sym);
void write_exp_elt_block(const block *b);
void write_exp_elt_objfile(objfile *objfile);
void write_exp_elt_longcst(LONGEST expelt);
void write_exp_elt_dblcst(DOUBLEST expelt);
void write_exp_elt_decfloatcst(const unsigned char expelt[16]);
void write_exp_elt_type(type *t);
void write_exp_elt_intern(internalvar *var);
void write_exp_string(stoken str);
void write_exp_string_vector(int type, stoken_vector *vec);
void write_exp_bitstring(stoken str);
void write_exp_msymbol(minimal_symbol *msymbol);
void write_dollar_variable(stoken str);
void mark_struct_expression(void);
void write_member_pointer_operand(void);

char *copy_name(stoken token);
void start_arglist(void);
int end_arglist(void);
void free_funcalls(void *ignore);

void push_type(enum type_pieces tp);
void push_type_int(int n);
// The element count N written in an array declarator, refused when it is
// beyond int rather than cut to some other count.
int array_declarator_count(LONGEST n);
// The length of T as sizeof gives it (that of the referred type for a
// reference), in an int: an error when the int cannot hold it (it would
// come out negative).
LONGEST sizeof_length(type *t);
void push_type_address_space(const char *string);
enum type_pieces pop_type(void);
int pop_type_int(void);
type *follow_types(type *follow_type);

int parse_float(const char *p, int len, DOUBLEST *d, const char **suffix);
int parse_c_float(kvtarch *arch, const char *p, int len, DOUBLEST *d, type **t);
const char *find_template_name_end(const char *p);

void null_post_parser(expression **exp, int void_context_p);

// The generated parsers' trace output.
void parser_fprintf(FILE *x, const char *y, ...) KVT_PRINTF(2, 3);

// The stacks a generated parser grows past its first entries, as its
// YYMALLOC and YYFREE.  An error thrown out of a rule or the lexer leaves
// the parser without freeing them: a parse_stack_scope around the parse
// frees what that parse left.
void *parse_stack_malloc(size_t size);
void parse_stack_free(void *p);
class parse_stack_scope {
public:
  parse_stack_scope();
  ~parse_stack_scope();
  parse_stack_scope(const parse_stack_scope &) = delete;
  parse_stack_scope &operator=(const parse_stack_scope &) = delete;

private:
  size_t mark_;
};

#define parse_language (expout->language_defn)
#define parse_kvtarch (expout->kvtarch)

#endif
