/* The grammar of Ada expressions.  Besides the syntax it decides what each
   name denotes while it parses: a variable, a type, a renamed object, a
   record component, a minimal symbol, or a set of overloaded candidates
   that resolution settles after the parse.  The scanner is hand-written
   (ada-lex.cc); names, strings and unresolved symbols live in the parser's
   work pool until the next Ada parse.  */

%define api.prefix {ada_exp_}
%define parse.trace
/* The precedences below settle every choice.  */
%expect 0

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/ada/ada-eval.h"
#include "kvt/ada/ada-lex.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYFPRINTF parser_fprintf
#define YYMALLOC parse_stack_malloc
#define YYFREE parse_stack_free

static void ada_exp_error(const char *msg) { ada_error(msg); }

// Ada's own opcodes follow the standard ones.
static void write_ada_opcode(int op) { write_exp_elt_opcode(static_cast<enum exp_opcode>(op)); }

// The type of the innermost qualified expression being parsed.
static type *type_qualifier;

static void write_int(LONGEST arg, type *t);
static void write_object_renaming(const block *orig_left_context, const char *renamed_entity,
                                  int renamed_entity_len, const char *renaming_expr,
                                  int max_depth);
static type *write_var_or_type(const block *blk, stoken name);
static void write_name_assoc(stoken name);
static void write_exp_op_with_string(enum exp_opcode opcode, stoken name);
static const block *block_lookup(const block *context, const char *raw_name);
static LONGEST convert_char_literal(type *t, LONGEST val);
static type *type_int(void);
static type *type_boolean(void);
static type *type_system_address(void);
}

%union {
  LONGEST lval;
  struct {
    LONGEST val;
    struct type *type;
  } typed_val;
  struct {
    DOUBLEST dval;
    struct type *type;
  } typed_val_float;
  struct type *tval;
  struct stoken sval;
  const struct block *bval;
  struct internalvar *ivar;
}

%type <lval> positional_list component_groups component_associations
%type <lval> aggregate_component_list
%type <tval> var_or_type

%token <typed_val> INT NULL_PTR CHARLIT
%token <typed_val_float> FLOAT
%token TRUEKEYWORD FALSEKEYWORD
%token COLONCOLON
%token <sval> STRING NAME DOT_ID
%type <bval> block
%type <lval> arglist tick_arglist

%type <tval> save_qualifier

%token DOT_ALL

%token <sval> SPECIAL_VARIABLE

%token ASSIGN _AND_ OR XOR THEN ELSE
%token '=' NOTEQUAL '<' '>' LEQ GEQ IN DOTDOT
%left '@'
%left '+' '-' '&'
%precedence UNARY
%left '*' '/' MOD REM
%right STARSTAR
%token ABS NOT

/* VAR is the precedence of reducing a name to a primary: below "=>" and
   "|", so that a name before them stays a component choice, and below
   'Access and "(", so that NAME'Access is an access to the name and a
   type name before "(" converts or slices.  */
%precedence VAR
%precedence ARROW '|'
%precedence TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH
%token TICK_MAX TICK_MIN TICK_MODULUS TICK_POS TICK_RANGE TICK_VAL
%precedence TICK_SIZE TICK_TAG
/* Right-associative so that "(" after 'First reads the dimension.  */
%right '.' '(' '[' DOT_ID DOT_ALL

%token NEW OTHERS

%%

start   :	exp1
	;

exp1	:	exp
	|	exp1 ';' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
	| 	primary ASSIGN exp   /* Extension for convenience */
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

primary :	primary DOT_ALL
			{ write_exp_elt_opcode (UNOP_IND); }
	;

primary :	primary DOT_ID
			{ write_exp_op_with_string (STRUCTOP_STRUCT, $2); }
	;

primary :	primary '(' arglist ')'
			{
			  write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ($3);
			  write_exp_elt_opcode (OP_FUNCALL);
		        }
	|	var_or_type '(' arglist ')'
			{
			  if ($1 != NULL)
			    {
			      if ($3 != 1)
				error (_("Invalid conversion"));
			      write_exp_elt_opcode (UNOP_CAST);
			      write_exp_elt_type ($1);
			      write_exp_elt_opcode (UNOP_CAST);
			    }
			  else
			    {
			      write_exp_elt_opcode (OP_FUNCALL);
			      write_exp_elt_longcst ($3);
			      write_exp_elt_opcode (OP_FUNCALL);
			    }
			}
	;

primary :	var_or_type '\'' save_qualifier { type_qualifier = $1; }
		   '(' exp ')'
			{
			  if ($1 == NULL)
			    error (_("Type required for qualification"));
			  write_ada_opcode (UNOP_QUAL);
			  write_exp_elt_type ($1);
			  write_ada_opcode (UNOP_QUAL);
			  type_qualifier = $3;
			}
	;

save_qualifier : 	%empty { $$ = type_qualifier; }
	;

primary :
		primary '(' simple_exp DOTDOT simple_exp ')'
			{ write_exp_elt_opcode (TERNOP_SLICE); }
	|	var_or_type '(' simple_exp DOTDOT simple_exp ')'
			{ if ($1 == NULL)
                            write_exp_elt_opcode (TERNOP_SLICE);
			  else
			    error (_("Cannot slice a type"));
			}
	;

primary :	'(' exp1 ')'	{ }
	;

primary :	var_or_type	%prec VAR
			{ if ($1 != NULL)
			    {
			      write_exp_elt_opcode (OP_TYPE);
			      write_exp_elt_type ($1);
			      write_exp_elt_opcode (OP_TYPE);
			    }
			}
	;

primary :	SPECIAL_VARIABLE
			{ write_dollar_variable ($1); }
	;

primary :     	aggregate
        ;

simple_exp : 	primary
	;

simple_exp :	'-' simple_exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

simple_exp :	'+' simple_exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PLUS); }
	;

simple_exp :	NOT simple_exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

simple_exp :    ABS simple_exp	   %prec UNARY
			{ write_exp_elt_opcode (UNOP_ABS); }
	;

arglist	:	%empty	{ $$ = 0; }
	;

arglist	:	exp
			{ $$ = 1; }
	|	NAME ARROW exp
			{ $$ = 1; }
	|	arglist ',' exp
			{ $$ = $1 + 1; }
	|	arglist ',' NAME ARROW exp
			{ $$ = $1 + 1; }
	;

primary :	'{' var_or_type '}' primary  %prec '.'
			{
			  if ($2 == NULL)
			    error (_("Type required within braces in coercion"));
			  write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL);
			}
	;

simple_exp 	: 	simple_exp STARSTAR simple_exp
			{ write_exp_elt_opcode (BINOP_EXP); }
	;

simple_exp	:	simple_exp '*' simple_exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

simple_exp	:	simple_exp '/' simple_exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

simple_exp	:	simple_exp REM simple_exp
			{ write_exp_elt_opcode (BINOP_REM); }
	;

simple_exp	:	simple_exp MOD simple_exp
			{ write_exp_elt_opcode (BINOP_MOD); }
	;

simple_exp	:	simple_exp '@' simple_exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

simple_exp	:	simple_exp '+' simple_exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

simple_exp	:	simple_exp '&' simple_exp
			{ write_exp_elt_opcode (BINOP_CONCAT); }
	;

simple_exp	:	simple_exp '-' simple_exp
			{ write_exp_elt_opcode (BINOP_SUB); }
	;

relation :	simple_exp
	;

relation :	simple_exp '=' simple_exp
			{ write_exp_elt_opcode (BINOP_EQUAL); }
	;

relation :	simple_exp NOTEQUAL simple_exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
	;

relation :	simple_exp LEQ simple_exp
			{ write_exp_elt_opcode (BINOP_LEQ); }
	;

relation :	simple_exp IN simple_exp DOTDOT simple_exp
			{ write_ada_opcode (TERNOP_IN_RANGE); }
        |       simple_exp IN primary TICK_RANGE tick_arglist
			{ write_ada_opcode (BINOP_IN_BOUNDS);
			  write_exp_elt_longcst ((LONGEST) $5);
			  write_ada_opcode (BINOP_IN_BOUNDS);
			}
 	|	simple_exp IN var_or_type	%prec TICK_ACCESS
			{
			  if ($3 == NULL)
			    error (_("Right operand of 'in' must be type"));
			  write_ada_opcode (UNOP_IN_RANGE);
		          write_exp_elt_type ($3);
		          write_ada_opcode (UNOP_IN_RANGE);
			}
	|	simple_exp NOT IN simple_exp DOTDOT simple_exp
			{ write_ada_opcode (TERNOP_IN_RANGE);
		          write_exp_elt_opcode (UNOP_LOGICAL_NOT);
			}
        |       simple_exp NOT IN primary TICK_RANGE tick_arglist
			{ write_ada_opcode (BINOP_IN_BOUNDS);
			  write_exp_elt_longcst ((LONGEST) $6);
			  write_ada_opcode (BINOP_IN_BOUNDS);
		          write_exp_elt_opcode (UNOP_LOGICAL_NOT);
			}
 	|	simple_exp NOT IN var_or_type	%prec TICK_ACCESS
			{
			  if ($4 == NULL)
			    error (_("Right operand of 'in' must be type"));
			  write_ada_opcode (UNOP_IN_RANGE);
		          write_exp_elt_type ($4);
		          write_ada_opcode (UNOP_IN_RANGE);
		          write_exp_elt_opcode (UNOP_LOGICAL_NOT);
			}
	;

relation :	simple_exp GEQ simple_exp
			{ write_exp_elt_opcode (BINOP_GEQ); }
	;

relation :	simple_exp '<' simple_exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

relation :	simple_exp '>' simple_exp
			{ write_exp_elt_opcode (BINOP_GTR); }
	;

exp	:	relation
	|	and_exp
	|	and_then_exp
	|	or_exp
	|	or_else_exp
	|	xor_exp
	;

and_exp :
		relation _AND_ relation
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	|	and_exp _AND_ relation
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

and_then_exp :
	       relation _AND_ THEN relation
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	|	and_then_exp _AND_ THEN relation
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
        ;

or_exp :
		relation OR relation
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	|	or_exp OR relation
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

or_else_exp :
	       relation OR ELSE relation
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	|      or_else_exp OR ELSE relation
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
        ;

xor_exp :       relation XOR relation
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	|	xor_exp XOR relation
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
        ;

/* A primary may stand for a type (OP_TYPE); where a type makes no sense,
   as before 'Address, evaluation says so.  */

primary :	primary TICK_ACCESS
			{ write_exp_elt_opcode (UNOP_ADDR); }
	|	primary TICK_ADDRESS
			{ write_exp_elt_opcode (UNOP_ADDR);
			  write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type (type_system_address ());
			  write_exp_elt_opcode (UNOP_CAST);
			}
	|	primary TICK_FIRST tick_arglist
			{ write_int ($3, type_int ());
			  write_ada_opcode (OP_ATR_FIRST); }
	|	primary TICK_LAST tick_arglist
			{ write_int ($3, type_int ());
			  write_ada_opcode (OP_ATR_LAST); }
	| 	primary TICK_LENGTH tick_arglist
			{ write_int ($3, type_int ());
			  write_ada_opcode (OP_ATR_LENGTH); }
        |       primary TICK_SIZE
			{ write_ada_opcode (OP_ATR_SIZE); }
	|	primary TICK_TAG
			{ write_ada_opcode (OP_ATR_TAG); }
        |       opt_type_prefix TICK_MIN '(' exp ',' exp ')'
			{ write_ada_opcode (OP_ATR_MIN); }
        |       opt_type_prefix TICK_MAX '(' exp ',' exp ')'
			{ write_ada_opcode (OP_ATR_MAX); }
	| 	opt_type_prefix TICK_POS '(' exp ')'
			{ write_ada_opcode (OP_ATR_POS); }
	|	type_prefix TICK_VAL '(' exp ')'
			{ write_ada_opcode (OP_ATR_VAL); }
	|	type_prefix TICK_MODULUS
			{ write_ada_opcode (OP_ATR_MODULUS); }
	;

tick_arglist :	%empty		%prec '('
			{ $$ = 1; }
	| 	'(' INT ')'
			{ $$ = $2.val; }
	;

type_prefix :
                var_or_type
			{
			  if ($1 == NULL)
			    error (_("Prefix must be type"));
			  write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (OP_TYPE); }
	;

opt_type_prefix :
		type_prefix
	| 	%empty
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_void);
			  write_exp_elt_opcode (OP_TYPE); }
	;

primary	:	INT
			{ write_int ((LONGEST) $1.val, $1.type); }
	;

primary	:	CHARLIT
                  { write_int (convert_char_literal (type_qualifier, $1.val),
			       (type_qualifier == NULL)
			       ? $1.type : type_qualifier);
		  }
	;

primary	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE);
			}
	;

primary	:	NULL_PTR
			{ write_int (0, type_int ()); }
	;

primary	:	STRING
			{
			  write_exp_op_with_string (OP_STRING, $1);
			}
	;

primary :	TRUEKEYWORD
			{ write_int (1, type_boolean ()); }
        |	FALSEKEYWORD
			{ write_int (0, type_boolean ()); }
	;

primary	: 	NEW NAME
			{ error (_("NEW not implemented.")); }
	;

var_or_type:	NAME   	    %prec VAR
				{ $$ = write_var_or_type (NULL, $1); }
	|	block NAME  %prec VAR
                                { $$ = write_var_or_type ($1, $2); }
	|       NAME TICK_ACCESS
			{
			  $$ = write_var_or_type (NULL, $1);
			  if ($$ == NULL)
			    write_exp_elt_opcode (UNOP_ADDR);
			  else
			    $$ = lookup_pointer_type ($$);
			}
	|       block NAME TICK_ACCESS
			{
			  $$ = write_var_or_type ($1, $2);
			  if ($$ == NULL)
			    write_exp_elt_opcode (UNOP_ADDR);
			  else
			    $$ = lookup_pointer_type ($$);
			}
	;

/* NAME:: scopes a name to a function or a source file.  */
block   :       NAME COLONCOLON
			{ $$ = block_lookup (NULL, $1.ptr); }
	|	block NAME COLONCOLON
			{ $$ = block_lookup ($1, $2.ptr); }
	;

aggregate :
		'(' aggregate_component_list ')'
			{
		          write_ada_opcode (OP_AGGREGATE);
			  write_exp_elt_longcst ($2);
			  write_ada_opcode (OP_AGGREGATE);
		        }
	;

aggregate_component_list :
		component_groups	 { $$ = $1; }
	|	positional_list exp
			{ write_ada_opcode (OP_POSITIONAL);
			  write_exp_elt_longcst ($1);
			  write_ada_opcode (OP_POSITIONAL);
			  $$ = $1 + 1;
			}
	|	positional_list component_groups
					 { $$ = $1 + $2; }
	;

positional_list :
		exp ','
			{ write_ada_opcode (OP_POSITIONAL);
			  write_exp_elt_longcst (0);
			  write_ada_opcode (OP_POSITIONAL);
			  $$ = 1;
			}
	|	positional_list exp ','
			{ write_ada_opcode (OP_POSITIONAL);
			  write_exp_elt_longcst ($1);
			  write_ada_opcode (OP_POSITIONAL);
			  $$ = $1 + 1;
			}
	;

component_groups:
		others			 { $$ = 1; }
	|	component_group		 { $$ = 1; }
	|	component_group ',' component_groups
					 { $$ = $3 + 1; }
	;

others 	:	OTHERS ARROW exp
			{ write_ada_opcode (OP_OTHERS); }
	;

component_group :
		component_associations
			{
			  write_ada_opcode (OP_CHOICES);
			  write_exp_elt_longcst ($1);
			  write_ada_opcode (OP_CHOICES);
		        }
	;

/* A NAME before "=>" or "|" is a component name (resolved when the
   aggregate is assigned), any other expression an index.  */
component_associations :
		NAME ARROW
			{ write_name_assoc ($1); }
		    exp	{ $$ = 1; }
	|	simple_exp ARROW exp
			{ $$ = 1; }
	|	simple_exp DOTDOT simple_exp ARROW
			{ write_ada_opcode (OP_DISCRETE_RANGE); }
		    exp { $$ = 1; }
	|	NAME '|'
		        { write_name_assoc ($1); }
		    component_associations  { $$ = $4 + 1; }
	|	simple_exp '|'
		    component_associations  { $$ = $3 + 1; }
	|	simple_exp DOTDOT simple_exp '|'
			{ write_ada_opcode (OP_DISCRETE_RANGE); }
		    component_associations  { $$ = $6 + 1; }
	;

/* C's dereference, address and indexing, for users used to them.  */

primary	:	'*' primary		%prec '.'
			{ write_exp_elt_opcode (UNOP_IND); }
	|	'&' primary		%prec '.'
			{ write_exp_elt_opcode (UNOP_ADDR); }
	|	primary '[' exp ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

%%

int ada_parse(void) {
  parse_stack_scope stacks;
  warnings_issued = 0;
  ada_lexer_init();
  type_qualifier = nullptr;
  ada_reset_parse_space();
  int saved_debug = ada_exp_debug;
  ada_exp_debug = parser_debug;
  int result;
  try {
    result = ada_exp_parse();
  } catch (...) {
    ada_exp_debug = saved_debug;
    throw;
  }
  ada_exp_debug = saved_debug;
  return result;
}

static void write_exp_op_with_string(enum exp_opcode opcode, stoken name) {
  write_exp_elt_opcode(opcode);
  write_exp_string(name);
  write_exp_elt_opcode(opcode);
}

static void write_int(LONGEST arg, type *t) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(arg);
  write_exp_elt_opcode(OP_LONG);
}

// OP_VAR_VALUE for SYM; with no explicit context, a symbol read through a
// frame narrows the innermost block the expression needs.
static void write_var_from_sym(const block *orig_left_context, const block *blk, symbol *sym) {
  if (orig_left_context == nullptr && symbol_read_needs_frame(sym)) {
    if (innermost_block == nullptr || contained_in(blk, innermost_block))
      innermost_block = blk;
  }
  write_exp_elt_opcode(OP_VAR_VALUE);
  write_exp_elt_block(blk);
  write_exp_elt_sym(sym);
  write_exp_elt_opcode(OP_VAR_VALUE);
}

static type *type_int(void) { return builtin_type(parse_kvtarch)->builtin_int; }
static type *type_boolean(void) { return builtin_type(parse_kvtarch)->builtin_bool; }

static type *find_primitive_type(const char *name);

static type *type_system_address(void) {
  type *t = language_lookup_primitive_type_by_name(parse_language, parse_kvtarch,
                                                   "system__address");
  return t != nullptr ? t : builtin_type(parse_kvtarch)->builtin_data_ptr;
}

// A character literal qualified by an enumeration type: the enumerator
// named after its code ("QU41" for 'A'), else the code itself.
static LONGEST convert_char_literal(type *t, LONGEST val) {
  if (t == nullptr)
    return val;
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_ENUM)
    return val;
  char name[8];
  snprintf(name, sizeof name, "QU%02x", static_cast<unsigned>(val & 0xff));
  for (int f = 0; f < TYPE_NFIELDS(t); f++)
    if (TYPE_FIELD_NAME(t, f) != nullptr && strcmp(name, TYPE_FIELD_NAME(t, f)) == 0)
      return TYPE_FIELD_BITPOS(t, f);
  return val;
}

// One leading "." or "__" of a selector skipped.
static const char *chop_separator(const char *name) {
  if (*name == '.')
    return name + 1;
  if (name[0] == '_' && name[1] == '_')
    return name + 2;
  return name;
}

// STRUCTOP_STRUCT for each component of a dotted tail.
static void write_selectors(const char *sels) {
  while (*sels != '\0') {
    sels = chop_separator(sels);
    const char *p = sels;
    while (*sels != '\0' && *sels != '.' && (sels[0] != '_' || sels[1] != '_'))
      sels++;
    stoken field_name;
    field_name.ptr = p;
    field_name.length = static_cast<int>(sels - p);
    write_exp_op_with_string(STRUCTOP_STRUCT, field_name);
  }
}

static int ada_nget_field_index(type *t, const char *field_name0, int field_name_len,
                                int maybe_missing) {
  std::string field_name(field_name0, static_cast<size_t>(field_name_len));
  return ada_get_field_index(t, field_name.c_str(), maybe_missing);
}

// The type of the component chain SELECTORS (".a.b" or "__a__b") of TYPE;
// an error naming NAME when there is none.
static type *get_symbol_field_type(type *t, const char *selectors, const char *name) {
  t = check_typedef(t);
  while (t != nullptr) {
    if (*selectors == '\0')
      return t;
    selectors = chop_separator(selectors);
    int idx = ada_get_field_index(t, selectors, 1);
    if (idx >= 0)
      return TYPE_FIELD_TYPE(t, idx);
    const char *end = selectors;
    while (*end != '\0' && *end != '.' && (end[0] != '_' || end[1] != '_'))
      end++;
    idx = ada_nget_field_index(t, selectors, static_cast<int>(end - selectors), 1);
    if (idx < 0)
      break;
    t = check_typedef(TYPE_FIELD_TYPE(t, idx));
    selectors = end;
  }
  error(_("Invalid attempt to select from type: \"%s\"."), name);
}

// Symbols that live in a frame or a register: types declared beside them
// give way to them.
static int is_frame_class(symbol *sym) {
  switch (SYMBOL_CLASS(sym)) {
  case LOC_REGISTER:
  case LOC_ARG:
  case LOC_REF_ARG:
  case LOC_REGPARM_ADDR:
  case LOC_LOCAL:
  case LOC_COMPUTED:
    return 1;
  default:
    return 0;
  }
}

static symbol *select_possible_type_sym(const std::vector<ada_symbol_info> &syms) {
  symbol *preferred = nullptr;
  for (const ada_symbol_info &s : syms)
    if (is_frame_class(s.sym))
      return nullptr;
  for (const ada_symbol_info &s : syms)
    if (SYMBOL_CLASS(s.sym) == LOC_TYPEDEF &&
        (preferred == nullptr || ada_prefer_type(SYMBOL_TYPE(s.sym), SYMBOL_TYPE(preferred))))
      preferred = s.sym;
  return preferred;
}

static type *find_primitive_type(const char *name) {
  type *t = language_lookup_primitive_type_by_name(parse_language, parse_kvtarch, name);
  if (t == nullptr && strcmp("system__address", name) == 0)
    t = type_system_address();
  if (t != nullptr) {
    // A type declared in the program's package Standard wins.
    std::string std_name = std::string("standard__") + name;
    symbol *sym = ada_lookup_symbol(std_name.c_str(), nullptr, VAR_DOMAIN, nullptr);
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
      t = SYMBOL_TYPE(sym);
  }
  return t;
}

// The position of the last "." or "__" before END in NAME, or -1.
static int last_separator(const char *name, int end) {
  for (int i = end - 1; i > 0; i--) {
    if (name[i] == '.')
      return i;
    if (name[i] == '_' && name[i - 1] == '_')
      return i - 1;
  }
  return -1;
}

static type *write_var_or_type(const block *blk, stoken name0) {
  const block *context = blk != nullptr ? blk : expression_context_block;
  const char *encoded = ada_encode(name0.ptr);
  char *name = ada_parse_strdup(encoded, strlen(encoded));
  int name_len = static_cast<int>(strlen(name));

  for (int depth = 0; depth < 10; depth++) {
    int tail_index = name_len;
    bool renamed = false;
    while (tail_index > 0) {
      std::vector<ada_symbol_info> syms;
      char terminator = name[tail_index];
      name[tail_index] = '\0';
      ada_lookup_symbol_list(name, context, VAR_DOMAIN, &syms);
      name[tail_index] = terminator;
      int nsyms = static_cast<int>(syms.size());

      if (nsyms == 1) {
        symbol *renaming =
            ada_find_renaming_symbol(SYMBOL_LINKAGE_NAME(syms[0].sym), syms[0].block);
        if (renaming != nullptr)
          syms[0].sym = renaming;
      }

      symbol *type_sym = select_possible_type_sym(syms);
      symbol *renaming_sym = type_sym != nullptr ? type_sym : nsyms == 1 ? syms[0].sym : nullptr;
      const char *renaming = nullptr;
      const char *renaming_expr = nullptr;
      int renaming_len = 0;
      enum ada_renaming_category category =
          renaming_sym != nullptr
              ? ada_parse_renaming(renaming_sym, &renaming, &renaming_len, &renaming_expr)
              : ADA_NOT_RENAMING;
      switch (category) {
      case ADA_NOT_RENAMING:
        break;
      case ADA_OBJECT_RENAMING:
        write_object_renaming(blk, renaming, renaming_len, renaming_expr, 10);
        write_selectors(name + tail_index);
        return nullptr;
      case ADA_EXCEPTION_RENAMING:
      case ADA_PACKAGE_RENAMING:
      case ADA_SUBPROGRAM_RENAMING: {
        std::string new_name(renaming, static_cast<size_t>(renaming_len));
        new_name += name + tail_index;
        name = ada_parse_strdup(new_name.c_str(), new_name.size());
        name_len = static_cast<int>(new_name.size());
        renamed = true;
        break;
      }
      default:
        internal_error(__FILE__, __LINE__, _("impossible value from ada_parse_renaming"));
      }
      if (renamed)
        break;

      if (type_sym != nullptr) {
        if (tail_index == name_len)
          return SYMBOL_TYPE(type_sym);
        return get_symbol_field_type(SYMBOL_TYPE(type_sym), name + tail_index, name0.ptr);
      }
      if (tail_index == name_len && nsyms == 0) {
        type *t = find_primitive_type(name);
        if (t != nullptr)
          return t;
      }
      if (nsyms == 1) {
        write_var_from_sym(blk, syms[0].block, syms[0].sym);
        write_selectors(name + tail_index);
        return nullptr;
      }
      if (nsyms == 0) {
        minimal_symbol *msym = ada_lookup_simple_minsym(name);
        if (msym != nullptr) {
          write_exp_msymbol(msym);
          write_selectors(name + tail_index);
          return nullptr;
        }
        if (tail_index == name_len && strncmp(name, "standard__", 10) == 0)
          error(_("No definition of \"%s\" found."), name0.ptr);
        tail_index = last_separator(name, tail_index);
        continue;
      }
      // Several candidates: resolution chooses after the parse.
      symbol *unresolved = static_cast<symbol *>(ada_parse_alloc(sizeof(symbol)));
      memset(static_cast<void *>(unresolved), 0, sizeof(symbol));
      unresolved->name = ada_parse_strdup(name, static_cast<size_t>(tail_index));
      SYMBOL_DOMAIN(unresolved) = UNDEF_DOMAIN;
      SYMBOL_LANGUAGE(unresolved) = language_ada;
      write_exp_elt_opcode(OP_VAR_VALUE);
      write_exp_elt_block(context);
      write_exp_elt_sym(unresolved);
      write_exp_elt_opcode(OP_VAR_VALUE);
      write_selectors(name + tail_index);
      return nullptr;
    }

    if (!renamed) {
      if (!have_full_symbols() && !have_partial_symbols() && blk == nullptr &&
          expression_context_block == nullptr)
        error(_("No symbol table is loaded.  Use the \"file\" command."));
      if (context == expression_context_block)
        error(_("No definition of \"%s\" in current context."), name0.ptr);
      error(_("No definition of \"%s\" in specified context."), name0.ptr);
    }
  }
  error(_("Could not find renamed symbol \"%s\""), name0.ptr);
}

// One index of a renaming expression: a number or a variable's encoded
// name up to the next "X".
static const char *write_renaming_index(const char *expr, const block *orig_left_context) {
  if (isdigit(static_cast<unsigned char>(*expr))) {
    char *next;
    long val = strtol(expr, &next, 10);
    if (next == expr)
      error(_("Internal error in encoding of renaming declaration"));
    write_int(val, type_int());
    return next;
  }
  const char *end = strchr(expr, 'X');
  if (end == nullptr)
    end = expr + strlen(expr);
  char *index_name = ada_parse_strdup(expr, static_cast<size_t>(end - expr));
  ada_symbol_info index_sym;
  index_sym.sym = ada_lookup_encoded_symbol(index_name, nullptr, VAR_DOMAIN, &index_sym.block);
  if (index_sym.sym == nullptr)
    error(_("Could not find %s"), index_name);
  const block *b = index_sym.block;
  if (SYMBOL_CLASS(index_sym.sym) == LOC_TYPEDEF)
    b = orig_left_context;
  write_var_from_sym(nullptr, b, index_sym.sym);
  return end;
}

static void write_object_renaming(const block *orig_left_context, const char *renamed_entity,
                                  int renamed_entity_len, const char *renaming_expr,
                                  int max_depth) {
  if (max_depth <= 0)
    error(_("Could not find renamed symbol"));
  if (orig_left_context == nullptr)
    orig_left_context = get_selected_block(nullptr);

  char *name = ada_parse_strdup(renamed_entity, static_cast<size_t>(renamed_entity_len));
  ada_symbol_info sym_info;
  sym_info.sym = ada_lookup_encoded_symbol(name, orig_left_context, VAR_DOMAIN, &sym_info.block);
  if (sym_info.sym == nullptr)
    error(_("Could not find renamed variable: %s"), ada_decode(name));
  if (SYMBOL_CLASS(sym_info.sym) == LOC_TYPEDEF)
    sym_info.block = orig_left_context;

  const char *inner_entity;
  int inner_len;
  const char *inner_expr;
  switch (ada_parse_renaming(sym_info.sym, &inner_entity, &inner_len, &inner_expr)) {
  case ADA_NOT_RENAMING:
    write_var_from_sym(orig_left_context, sym_info.block, sym_info.sym);
    break;
  case ADA_OBJECT_RENAMING:
    write_object_renaming(sym_info.block, inner_entity, inner_len, inner_expr, max_depth - 1);
    break;
  default:
    error(_("Internal error in encoding of renaming declaration"));
  }

  enum { SIMPLE_INDEX, LOWER_BOUND, UPPER_BOUND } slice_state = SIMPLE_INDEX;
  while (*renaming_expr == 'X') {
    renaming_expr++;
    switch (*renaming_expr) {
    case 'A':
      renaming_expr++;
      write_exp_elt_opcode(UNOP_IND);
      break;
    case 'L':
      slice_state = LOWER_BOUND;
      renaming_expr = write_renaming_index(renaming_expr + 1, orig_left_context);
      break;
    case 'S':
      renaming_expr = write_renaming_index(renaming_expr + 1, orig_left_context);
      if (slice_state == SIMPLE_INDEX) {
        write_exp_elt_opcode(OP_FUNCALL);
        write_exp_elt_longcst(1);
        write_exp_elt_opcode(OP_FUNCALL);
      } else if (slice_state == LOWER_BOUND) {
        slice_state = UPPER_BOUND;
      } else {
        error(_("Internal error in encoding of renaming declaration"));
      }
      if (slice_state == UPPER_BOUND) {
        write_exp_elt_opcode(TERNOP_SLICE);
        slice_state = SIMPLE_INDEX;
      }
      break;
    case 'R': {
      if (slice_state != SIMPLE_INDEX)
        error(_("Internal error in encoding of renaming declaration"));
      renaming_expr++;
      const char *end = strchr(renaming_expr, 'X');
      if (end == nullptr)
        end = renaming_expr + strlen(renaming_expr);
      stoken field_name;
      field_name.ptr = ada_parse_strdup(renaming_expr, static_cast<size_t>(end - renaming_expr));
      field_name.length = static_cast<int>(end - renaming_expr);
      write_exp_op_with_string(STRUCTOP_STRUCT, field_name);
      renaming_expr = end;
      break;
    }
    default:
      error(_("Internal error in encoding of renaming declaration"));
    }
  }
  if (slice_state != SIMPLE_INDEX)
    error(_("Internal error in encoding of renaming declaration"));
}

static const block *block_lookup(const block *context, const char *raw_name) {
  const char *name;
  if (raw_name[0] == '\'') {
    raw_name++;
    name = raw_name;
  } else {
    name = ada_encode(raw_name);
  }
  std::string lookup_name(name);
  std::vector<ada_symbol_info> syms;
  int nsyms = ada_lookup_symbol_list(lookup_name.c_str(), context, VAR_DOMAIN, &syms);
  if (context == nullptr && (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_BLOCK)) {
    symtab *s = lookup_symtab(lookup_name.c_str());
    if (s != nullptr)
      return BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
  }
  if (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_BLOCK) {
    if (context == nullptr)
      error(_("No file or function \"%s\"."), raw_name);
    error(_("No function \"%s\" in specified context."), raw_name);
  }
  if (nsyms > 1)
    warning(_("Function name \"%s\" ambiguous here"), raw_name);
  return SYMBOL_BLOCK_VALUE(syms[0].sym);
}

static void write_name_assoc(stoken name) {
  if (strchr(name.ptr, '.') == nullptr) {
    std::vector<ada_symbol_info> syms;
    int nsyms = ada_lookup_symbol_list(name.ptr, expression_context_block, VAR_DOMAIN, &syms);
    if (nsyms != 1 || SYMBOL_CLASS(syms[0].sym) == LOC_TYPEDEF)
      write_exp_op_with_string(OP_NAME, name);
    else
      write_var_from_sym(nullptr, syms[0].block, syms[0].sym);
  } else if (write_var_or_type(nullptr, name) != nullptr) {
    error(_("Invalid use of type."));
  }
}
