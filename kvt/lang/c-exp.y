/* The grammar and lexer of C and C++ expressions (also used for assembler
   and the minimal language).  Each rule appends its part of the expression
   to the builder in postfix order; the builder reorders it afterwards.
   The lexer classifies names against the symbol tables, so that the
   grammar can tell type names, functions, files and variables apart, and
   in C++ folds qualified type names into one token.  */

%define api.prefix {c_exp_}

/* Every conflict is a shift/reduce one whose shift is the reading wanted:
   the longest run of qualifiers and address spaces after a type (or after
   '@' NAME) belongs to it (states after typebase, ptype ... abs_decl,
   the conversion type, const/volatile pairs: 19); pointer and reference
   declarators of a conversion operator take every '*' and '&' (6); an
   abstract declarator takes the array and function suffixes after it (2);
   "operator new" and "delete" take a following "[]" (2); an unknown name
   before '(' is a call looked up by its arguments (1).  Remove none
   without reading the parser report: a change in this count is a change
   in the language.  */
%expect 30
%define parse.trace

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/value.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/macro/macroscope.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/dfp.h"
#include "kvt/value/kvttypes.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYFPRINTF parser_fprintf

static int c_exp_lex(void);
static void c_exp_error(const char *msg);
static int parse_number(const char *p, int len, int parsed_float, C_EXP_STYPE *putithere);
static stoken operator_stoken(const char *op);

/* Operator names live until the end of the command.  */
static stoken operator_stoken(const char *op) {
  static const char *operator_string = "operator";
  stoken st;
  size_t len = strlen(operator_string) + strlen(op);
  char *buf = static_cast<char *>(xmalloc(len + 1));
  strcpy(buf, operator_string);
  strcat(buf, op);
  st.ptr = buf;
  st.length = static_cast<int>(len);
  make_cleanup(xfree, buf);
  return st;
}

static void write_int(LONGEST val, type *t) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(val);
  write_exp_elt_opcode(OP_LONG);
}

static void write_variable_by_name(symtoken name_sym, stoken name);
/* What the rules allocate lives until the parse ends, also when an error
   ends it.  */
static void *parse_xrealloc(void *old, size_t size);
static const char *pool_copy_n(const char *text, size_t len);
#define YYMALLOC parse_stack_malloc
#define YYFREE parse_stack_free
}

%union {
  struct {
    LONGEST val;
    struct type *type;
  } typed_val_int;
  struct {
    DOUBLEST dval;
    struct type *type;
  } typed_val_float;
  struct {
    unsigned char val[16];
    struct type *type;
  } typed_val_decfloat;
  struct symbol *sym;
  struct type *tval;
  struct stoken sval;
  struct typed_stoken tsval;
  struct ttype tsym;
  struct symtoken ssym;
  int voidval;
  const struct block *bval;
  enum exp_opcode opcode;
  struct stoken_vector svec;
  struct type **tvec;
  int *ivec;
  int lval;
}

%type <voidval> exp exp1 type_exp start variable qualified_name lcurly
%type <lval> rcurly
%type <tval> type typebase ptype conversion_type_id
%type <tvec> nonempty_typelist
%type <bval> block

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <typed_val_decfloat> DECFLOAT

%token <tsval> STRING
%token <tsval> CHAR
%token <ssym> NAME
%token <sval> UNKNOWN_PQZ_NAME
%token COMPLETE
%token <tsym> TYPENAME
%type <sval> name
%type <svec> string_exp
%type <ssym> name_not_typename
%type <tsym> typename

%token <ssym> NAME_OR_INT

%token OPERATOR
%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON
%token TEMPLATE
%token ERROR
%token NEW DELETE
%type <sval> operator
%token REINTERPRET_CAST DYNAMIC_CAST STATIC_CAST CONST_CAST

%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD

%token <sval> VARIABLE

%token <opcode> ASSIGN_MODIFY

%token TRUEKEYWORD
%token FALSEKEYWORD

%right '=' ASSIGN_MODIFY
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY INCREMENT DECREMENT
%right ARROW ARROW_STAR '.' DOT_STAR '[' '('
%token <ssym> BLOCKNAME
%token <bval> FILENAME

%%

start   :	exp1
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (OP_TYPE); }
	;

exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
	;

exp	:	'*' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_IND); }
	;

exp	:	'&' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_ADDR); }
	;

exp	:	'-' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	'+' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PLUS); }
	;

exp	:	'!' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	'~' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_COMPLEMENT); }
	;

exp	:	INCREMENT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREINCREMENT); }
	;

exp	:	DECREMENT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREDECREMENT); }
	;

exp	:	exp INCREMENT    %prec UNARY
			{ write_exp_elt_opcode (UNOP_POSTINCREMENT); }
	;

exp	:	exp DECREMENT    %prec UNARY
			{ write_exp_elt_opcode (UNOP_POSTDECREMENT); }
	;

exp	:	SIZEOF exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

exp	:	exp ARROW name
			{ write_exp_elt_opcode (STRUCTOP_PTR);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_PTR); }
	;

exp	:	exp ARROW name COMPLETE
			{ mark_struct_expression ();
			  write_exp_elt_opcode (STRUCTOP_PTR);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_PTR); }
	;

exp	:	exp ARROW COMPLETE
			{ stoken s;
			  mark_struct_expression ();
			  write_exp_elt_opcode (STRUCTOP_PTR);
			  s.ptr = "";
			  s.length = 0;
			  write_exp_string (s);
			  write_exp_elt_opcode (STRUCTOP_PTR); }
	;

exp	:	exp ARROW qualified_name
			{ /* The qualified name stays a bare OP_SCOPE: the member
			     of that class itself, called without its virtual table.  */
			  write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp ARROW_STAR exp
			{ write_member_pointer_operand ();
			  write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp '.' name
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	exp '.' name COMPLETE
			{ mark_struct_expression ();
			  write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	exp '.' COMPLETE
			{ stoken s;
			  mark_struct_expression ();
			  write_exp_elt_opcode (STRUCTOP_STRUCT);
			  s.ptr = "";
			  s.length = 0;
			  write_exp_string (s);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	exp '.' qualified_name
			{ write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp DOT_STAR exp
			{ write_member_pointer_operand ();
			  write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp '[' exp1 ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

exp	:	exp '(' funcall_start arglist ')'	%prec ARROW
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

/* The count starts before the parser knows whether arguments or
   parameter types follow the "(": with a count started only for
   arguments, a first argument beginning with a type's name (a static
   member, an enumerator named by its class) was taken for a parameter
   type.  */
funcall_start	:	%empty
			{ start_arglist (); }
	;

exp	:	UNKNOWN_PQZ_NAME '('
			{
			  /* A call of a function found by argument-dependent
			     lookup.  */
			  write_exp_elt_opcode (OP_ADL_FUNC);
			  write_exp_elt_block (expression_context_block);
			  write_exp_elt_sym (NULL);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_ADL_FUNC);
			  start_arglist ();
			}
		arglist ')'	%prec ARROW
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

lcurly	:	'{'
			{ start_arglist (); }
	;

arglist	:	%empty
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist	:	arglist ',' exp
			{ arglist_len++; }
	;

exp     :       exp '(' funcall_start nonempty_typelist ')' const_or_volatile
			{ int i;
			  end_arglist ();
			  write_exp_elt_opcode (OP_PARAM_TYPE_LIST);
			  write_exp_elt_longcst ((LONGEST) $<ivec>4[0]);
			  for (i = 0; i < $<ivec>4[0]; ++i)
			    write_exp_elt_type ($4[i + 1]);
			  write_exp_elt_longcst((LONGEST) $<ivec>4[0]);
			  write_exp_elt_opcode (OP_PARAM_TYPE_LIST);
			}
	;

rcurly	:	'}'
			{ $$ = end_arglist () - 1; }
	;
exp	:	lcurly arglist rcurly	%prec ARROW
			{ write_exp_elt_opcode (OP_ARRAY);
			  write_exp_elt_longcst ((LONGEST) 0);
			  write_exp_elt_longcst ((LONGEST) $3);
			  write_exp_elt_opcode (OP_ARRAY); }
	;

exp	:	lcurly type rcurly exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL); }
	;

exp	:	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp	:	'(' exp1 ')'
			{ }
	;

/* Binary operators in order of decreasing precedence.  */

exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp	:	exp '%' exp
			{ write_exp_elt_opcode (BINOP_REM); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode (BINOP_SUB); }
	;

exp	:	exp LSH exp
			{ write_exp_elt_opcode (BINOP_LSH); }
	;

exp	:	exp RSH exp
			{ write_exp_elt_opcode (BINOP_RSH); }
	;

exp	:	exp EQUAL exp
			{ write_exp_elt_opcode (BINOP_EQUAL); }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode (BINOP_LEQ); }
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode (BINOP_GEQ); }
	;

exp	:	exp '<' exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode (BINOP_GTR); }
	;

exp	:	exp '&' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

exp	:	exp '^' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	;

exp	:	exp '|' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp	:	exp OROR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp '?' exp ':' exp	%prec '?'
			{ write_exp_elt_opcode (TERNOP_COND); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	exp ASSIGN_MODIFY exp
			{ write_exp_elt_opcode (BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode ($2);
			  write_exp_elt_opcode (BINOP_ASSIGN_MODIFY); }
	;

exp	:	INT
			{ write_int ($1.val, $1.type); }
	;

exp	:	CHAR
			{
			  stoken_vector vec;
			  vec.len = 1;
			  vec.tokens = &$1;
			  write_exp_string_vector ($1.type, &vec);
			}
	;

exp	:	NAME_OR_INT
			{ C_EXP_STYPE val;
			  parse_number ($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_int (val.typed_val_int.val, val.typed_val_int.type);
			}
	;


exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	DECFLOAT
			{ write_exp_elt_opcode (OP_DECIMAL_FLOAT);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_decfloatcst ($1.val);
			  write_exp_elt_opcode (OP_DECIMAL_FLOAT); }
	;

exp	:	variable
	;

exp	:	VARIABLE
			{ write_dollar_variable ($1); }
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_int (sizeof_length ($3),
				     lookup_signed_typename (parse_language, parse_kvtarch, "int")); }
	;

exp	:	REINTERPRET_CAST '<' type '>' '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode (UNOP_REINTERPRET_CAST);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_REINTERPRET_CAST); }
	;

exp	:	STATIC_CAST '<' type '>' '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp	:	DYNAMIC_CAST '<' type '>' '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode (UNOP_DYNAMIC_CAST);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_DYNAMIC_CAST); }
	;

exp	:	CONST_CAST '<' type '>' '(' exp ')' %prec UNARY
			{ /* Qualifiers do not matter to the debugger: a plain cast.  */
			  write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

string_exp:
		STRING
			{
			  /* A vector of pieces, each an allocated copy, joined
			     when the last piece is read.  */
			  $$.tokens = static_cast<typed_stoken *>(parse_xrealloc (NULL, sizeof (typed_stoken)));
			  $$.len = 1;
			  $$.tokens[0].type = $1.type;
			  $$.tokens[0].length = $1.length;
			  $$.tokens[0].ptr = pool_copy_n ($1.ptr, $1.length);
			}

	|	string_exp STRING
			{
			  $$.len = $1.len + 1;
			  $$.tokens = static_cast<typed_stoken *>(parse_xrealloc ($1.tokens, $$.len * sizeof (typed_stoken)));
			  $$.tokens[$$.len - 1].type = $2.type;
			  $$.tokens[$$.len - 1].length = $2.length;
			  $$.tokens[$$.len - 1].ptr = pool_copy_n ($2.ptr, $2.length);
			}
		;

exp	:	string_exp
			{
			  int i;
			  int type = C_STRING;
			  int bad = 0;

			  for (i = 0; i < $1.len; ++i)
			    {
			      switch ($1.tokens[i].type)
				{
				case C_STRING:
				  break;
				case C_WIDE_STRING:
				case C_STRING_16:
				case C_STRING_32:
				  if (type != C_STRING
				      && type != $1.tokens[i].type)
				    bad = 1;
				  if (type == C_STRING)
				    type = $1.tokens[i].type;
				  break;
				default:
				  bad = 2;
				}
			    }

			  if (bad == 0)
			    write_exp_string_vector (type, &$1);
			  if (bad == 1)
			    error (_("Undefined string concatenation."));
			  if (bad == 2)
			    internal_error (__FILE__, __LINE__,
					    "unrecognized type in string concatenation");
			}
	;

/* C++.  */
exp     :       TRUEKEYWORD
			{ write_int (1, builtin_type (parse_kvtarch)->builtin_bool); }
	;

exp     :       FALSEKEYWORD
			{ write_int (0, builtin_type (parse_kvtarch)->builtin_bool); }
	;

/* end of C++.  */

block	:	BLOCKNAME
			{
			  if ($1.sym)
			    $$ = SYMBOL_BLOCK_VALUE ($1.sym);
			  else
			    error (_("No file or function \"%s\"."),
				   copy_name ($1.stoken));
			}
	|	FILENAME
			{
			  $$ = $1;
			}
	;

block	:	block COLONCOLON name
			{ symbol *tem
			    = lookup_symbol (copy_name ($3), $1,
					     VAR_DOMAIN, (int *) NULL);
			  if (!tem || SYMBOL_CLASS (tem) != LOC_BLOCK)
			    error (_("No function \"%s\" in specified context."),
				   copy_name ($3));
			  $$ = SYMBOL_BLOCK_VALUE (tem); }
	;

variable:	block COLONCOLON name
			{ symbol *sym;
			  block_found = $1;
			  sym = lookup_symbol (copy_name ($3), $1,
					       VAR_DOMAIN, (int *) NULL);
			  if (sym == 0)
			    error (_("No symbol \"%s\" in specified context."),
				   copy_name ($3));

			  write_exp_elt_opcode (OP_VAR_VALUE);
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

qualified_name:	TYPENAME COLONCOLON name
			{
			  type *t = $1.type;
			  t = check_typedef (t);
			  if (TYPE_CODE (t) != TYPE_CODE_STRUCT
			      && TYPE_CODE (t) != TYPE_CODE_UNION
			      && TYPE_CODE (t) != TYPE_CODE_NAMESPACE)
			    error (_("`%s' is not defined as an aggregate type."),
				   TYPE_SAFE_NAME (t));

			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (t);
			  write_exp_string ($3);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	|	TYPENAME COLONCOLON '~' name
			{
			  type *t = $1.type;
			  stoken tmp_token;

			  t = check_typedef (t);
			  if (TYPE_CODE (t) != TYPE_CODE_STRUCT
			      && TYPE_CODE (t) != TYPE_CODE_UNION
			      && TYPE_CODE (t) != TYPE_CODE_NAMESPACE)
			    error (_("`%s' is not defined as an aggregate type."),
				   TYPE_SAFE_NAME (t));

			  char *buf = static_cast<char *>(alloca ($4.length + 2));
			  tmp_token.ptr = buf;
			  tmp_token.length = $4.length + 1;
			  buf[0] = '~';
			  memcpy (buf + 1, $4.ptr, $4.length);
			  buf[tmp_token.length] = 0;

			  /* Check for valid destructor name.  */
			  destructor_name_p (tmp_token.ptr, $1.type);
			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (t);
			  write_exp_string (tmp_token);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	|	TYPENAME COLONCOLON name COLONCOLON name
			{
			  char *copy = copy_name ($3);
			  error (_("No type \"%s\" within class "
				   "or namespace \"%s\"."),
				 copy, TYPE_NAME ($1.type) != NULL ? TYPE_NAME ($1.type) : "");
			}
	;

variable:	qualified_name
	|	COLONCOLON name_not_typename
			{
			  char *name = copy_name ($2.stoken);
			  symbol *sym;
			  minimal_symbol *msymbol;

			  sym =
			    lookup_symbol (name, (const block *) NULL,
					   VAR_DOMAIN, (int *) NULL);
			  if (sym)
			    {
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			    }
			  else if ((msymbol = lookup_minimal_symbol (name, NULL, NULL)) != NULL)
			    write_exp_msymbol (msymbol);
			  else if (!have_full_symbols () && !have_partial_symbols ())
			    error (_("No symbol table is loaded.  Use the \"file\" command."));
			  else
			    error (_("No symbol \"%s\" in current context."), name);
			}
	;

variable:	name_not_typename
			{ write_variable_by_name ($1, $1.stoken); }
	;

space_identifier : '@' NAME
		{ push_type_address_space (copy_name ($2.stoken));
		  push_type (tp_space_identifier);
		}
	;

const_or_volatile: const_or_volatile_noopt
	|	%empty
	;

/* Spelled without a leading empty qualifier list, so that an '@' after a
   type is shifted as the start of the address space, not taken for an empty
   list that would compete with every other reduction there.  */
cv_with_space_id : space_identifier const_or_volatile
	|	const_or_volatile_noopt space_identifier const_or_volatile
	;

const_or_volatile_or_space_identifier_noopt: cv_with_space_id
	| const_or_volatile_noopt
	;

const_or_volatile_or_space_identifier:
		const_or_volatile_or_space_identifier_noopt
	|	%empty
	;

abs_decl:	'*'
			{ push_type (tp_pointer); $<voidval>$ = 0; }
	|	'*' abs_decl
			{ push_type (tp_pointer); $<voidval>$ = $<voidval>2; }
	|	'&'
			{ push_type (tp_reference); $<voidval>$ = 0; }
	|	'&' abs_decl
			{ push_type (tp_reference); $<voidval>$ = $<voidval>2; }
	|	direct_abs_decl
	;

direct_abs_decl: '(' abs_decl ')'
			{ $<voidval>$ = $<voidval>2; }
	|	direct_abs_decl array_mod
			{
			  push_type_int ($<lval>2);
			  push_type (tp_array);
			}
	|	array_mod
			{
			  push_type_int ($<lval>1);
			  push_type (tp_array);
			  $<voidval>$ = 0;
			}

	| 	direct_abs_decl func_mod
			{ push_type (tp_function); }
	|	func_mod
			{ push_type (tp_function); }
	;

array_mod:	'[' ']'
			{ $<lval>$ = -1; }
	|	'[' INT ']'
			{ $<lval>$ = array_declarator_count ($2.val); }
	;

func_mod:	'(' ')'
			{ $<voidval>$ = 0; }
	|	'(' nonempty_typelist ')'
			{ $<voidval>$ = 0; }
	;

type	:	ptype
	;

typebase
	:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "int"); }
	|	LONG
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long"); }
	|	SHORT
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "short"); }
	|	LONG INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long"); }
	|	LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long"); }
	|	LONG SIGNED_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long"); }
	|	SIGNED_KEYWORD LONG INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long"); }
	|	UNSIGNED LONG INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long"); }
	|	LONG UNSIGNED INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long"); }
	|	LONG UNSIGNED
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long"); }
	|	LONG LONG
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	LONG LONG INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	LONG LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	LONG LONG SIGNED_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	SIGNED_KEYWORD LONG LONG
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	SIGNED_KEYWORD LONG LONG INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "long long"); }
	|	UNSIGNED LONG LONG
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long long"); }
	|	UNSIGNED LONG LONG INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long long"); }
	|	LONG LONG UNSIGNED
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long long"); }
	|	LONG LONG UNSIGNED INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "long long"); }
	|	SHORT INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "short"); }
	|	SHORT SIGNED_KEYWORD INT_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "short"); }
	|	SHORT SIGNED_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "short"); }
	|	UNSIGNED SHORT INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "short"); }
	|	SHORT UNSIGNED
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "short"); }
	|	SHORT UNSIGNED INT_KEYWORD
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "short"); }
	|	DOUBLE_KEYWORD
			{ $$ = lookup_typename (parse_language, parse_kvtarch, "double", (const block *) NULL, 0); }
	|	LONG DOUBLE_KEYWORD
			{ $$ = lookup_typename (parse_language, parse_kvtarch, "long double", (const block *) NULL, 0); }
	|	STRUCT name
			{ $$ = lookup_struct (copy_name ($2), expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct (copy_name ($2), expression_context_block); }
	|	UNION name
			{ $$ = lookup_union (copy_name ($2), expression_context_block); }
	|	ENUM name
			{ $$ = lookup_enum (copy_name ($2), expression_context_block); }
	|	UNSIGNED typename
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, TYPE_NAME($2.type)); }
	|	UNSIGNED
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch, "int"); }
	|	SIGNED_KEYWORD typename
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, TYPE_NAME($2.type)); }
	|	SIGNED_KEYWORD
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch, "int"); }
	|	TEMPLATE name '<' type '>'
			{ $$ = lookup_template_type (copy_name ($2), $4, expression_context_block); }
	| const_or_volatile_or_space_identifier_noopt typebase
			{ $$ = follow_types ($2); }
	| typebase const_or_volatile_or_space_identifier_noopt
			{ $$ = follow_types ($1); }
	;

typename:	TYPENAME
	|	INT_KEYWORD
		{
		  $$.stoken.ptr = "int";
		  $$.stoken.length = 3;
		  $$.type = lookup_signed_typename (parse_language, parse_kvtarch, "int");
		}
	|	LONG
		{
		  $$.stoken.ptr = "long";
		  $$.stoken.length = 4;
		  $$.type = lookup_signed_typename (parse_language, parse_kvtarch, "long");
		}
	|	SHORT
		{
		  $$.stoken.ptr = "short";
		  $$.stoken.length = 5;
		  $$.type = lookup_signed_typename (parse_language, parse_kvtarch, "short");
		}
	;

nonempty_typelist
	:	type
		{ $$ = (struct type **) parse_xrealloc (NULL, sizeof (struct type *) * 2);
		  $<ivec>$[0] = 1;	/* The count.  */
		  $$[1] = $1;
		}
	|	nonempty_typelist ',' type
		{ int len = sizeof (struct type *) * (++($<ivec>1[0]) + 1);
		  $$ = (struct type **) parse_xrealloc ($1, len);
		  $$[$<ivec>$[0]] = $3;
		}
	;

ptype	:	typebase
	|	ptype const_or_volatile_or_space_identifier abs_decl const_or_volatile_or_space_identifier
		{ $$ = follow_types ($1); }
	;

/* The type of a conversion operator takes no function or array
   declarator, so that "x.operator long ()" calls the operator.  */
conversion_type_id: typebase conversion_declarator
		{ $$ = follow_types ($1); }
	;

conversion_declarator:  %empty
	|	'*' conversion_declarator
			{ push_type (tp_pointer); }
	|	'&' conversion_declarator
			{ push_type (tp_reference); }
	;

const_and_volatile: 	CONST_KEYWORD VOLATILE_KEYWORD
	| 		VOLATILE_KEYWORD CONST_KEYWORD
	;

const_or_volatile_noopt:  	const_and_volatile
			{ push_type (tp_const);
			  push_type (tp_volatile);
			}
	| 		CONST_KEYWORD
			{ push_type (tp_const); }
	| 		VOLATILE_KEYWORD
			{ push_type (tp_volatile); }
	;

operator:	OPERATOR NEW
			{ $$ = operator_stoken (" new"); }
	|	OPERATOR DELETE
			{ $$ = operator_stoken (" delete"); }
	|	OPERATOR NEW '[' ']'
			{ $$ = operator_stoken (" new[]"); }
	|	OPERATOR DELETE '[' ']'
			{ $$ = operator_stoken (" delete[]"); }
	|	OPERATOR '+'
			{ $$ = operator_stoken ("+"); }
	|	OPERATOR '-'
			{ $$ = operator_stoken ("-"); }
	|	OPERATOR '*'
			{ $$ = operator_stoken ("*"); }
	|	OPERATOR '/'
			{ $$ = operator_stoken ("/"); }
	|	OPERATOR '%'
			{ $$ = operator_stoken ("%"); }
	|	OPERATOR '^'
			{ $$ = operator_stoken ("^"); }
	|	OPERATOR '&'
			{ $$ = operator_stoken ("&"); }
	|	OPERATOR '|'
			{ $$ = operator_stoken ("|"); }
	|	OPERATOR '~'
			{ $$ = operator_stoken ("~"); }
	|	OPERATOR '!'
			{ $$ = operator_stoken ("!"); }
	|	OPERATOR '='
			{ $$ = operator_stoken ("="); }
	|	OPERATOR '<'
			{ $$ = operator_stoken ("<"); }
	|	OPERATOR '>'
			{ $$ = operator_stoken (">"); }
	|	OPERATOR ASSIGN_MODIFY
			{ const char *op = "unknown";
			  switch ($2)
			    {
			    case BINOP_RSH:
			      op = ">>=";
			      break;
			    case BINOP_LSH:
			      op = "<<=";
			      break;
			    case BINOP_ADD:
			      op = "+=";
			      break;
			    case BINOP_SUB:
			      op = "-=";
			      break;
			    case BINOP_MUL:
			      op = "*=";
			      break;
			    case BINOP_DIV:
			      op = "/=";
			      break;
			    case BINOP_REM:
			      op = "%=";
			      break;
			    case BINOP_BITWISE_IOR:
			      op = "|=";
			      break;
			    case BINOP_BITWISE_AND:
			      op = "&=";
			      break;
			    case BINOP_BITWISE_XOR:
			      op = "^=";
			      break;
			    default:
			      break;
			    }

			  $$ = operator_stoken (op);
			}
	|	OPERATOR LSH
			{ $$ = operator_stoken ("<<"); }
	|	OPERATOR RSH
			{ $$ = operator_stoken (">>"); }
	|	OPERATOR EQUAL
			{ $$ = operator_stoken ("=="); }
	|	OPERATOR NOTEQUAL
			{ $$ = operator_stoken ("!="); }
	|	OPERATOR LEQ
			{ $$ = operator_stoken ("<="); }
	|	OPERATOR GEQ
			{ $$ = operator_stoken (">="); }
	|	OPERATOR ANDAND
			{ $$ = operator_stoken ("&&"); }
	|	OPERATOR OROR
			{ $$ = operator_stoken ("||"); }
	|	OPERATOR INCREMENT
			{ $$ = operator_stoken ("++"); }
	|	OPERATOR DECREMENT
			{ $$ = operator_stoken ("--"); }
	|	OPERATOR ','
			{ $$ = operator_stoken (","); }
	|	OPERATOR ARROW_STAR
			{ $$ = operator_stoken ("->*"); }
	|	OPERATOR ARROW
			{ $$ = operator_stoken ("->"); }
	|	OPERATOR '(' ')'
			{ $$ = operator_stoken ("()"); }
	|	OPERATOR '[' ']'
			{ $$ = operator_stoken ("[]"); }
	|	OPERATOR conversion_type_id
			{ /* A conversion operator: the type as the C printer
			     shows it.  */
			  ui_file *buf = mem_fileopen ();
			  cleanup *c = make_cleanup_ui_file_delete (buf);
			  c_print_type ($2, NULL, buf, -1, 0);
			  long len;
			  char *text = ui_file_xstrdup (buf, &len);
			  do_cleanups (c);
			  std::string s = std::string (" ") + text;
			  xfree (text);
			  $$ = operator_stoken (s.c_str ());
			}
	;



name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	NAME_OR_INT  { $$ = $1.stoken; }
	|	UNKNOWN_PQZ_NAME  { $$ = $1; }
	|	operator { $$ = $1; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	|	operator
			{
			  $$.stoken = $1;
			  $$.sym = lookup_symbol (copy_name ($1),
						  expression_context_block,
						  VAR_DOMAIN,
						  &$$.is_a_field_of_this);
			}
	|	UNKNOWN_PQZ_NAME
			{
			  $$.stoken = $1;
			  $$.sym = NULL;
			  $$.is_a_field_of_this = 0;
			}
	;

%%

/* ---- The lexer ----  */

/* Variables reset by each parse.  */
static int last_was_structop;
static int saw_name_at_eof;
static std::string tempbuf;

struct token_and_value {
  int token;
  C_EXP_STYPE value;
};

static std::vector<token_and_value> token_fifo;
static int popping;
/* Macro expansion: the scope names are looked up in, the expansions read
   (kept until the parse ends, as tokens point into them), and where the
   text resumes after the expansion being read, if any.  */
static macro_scope *expression_macro_scope;
static std::vector<char *> macro_expansions;
static const char *macro_original_text;
/* Where folded qualified names and copies live until the parse ends.  */
static std::vector<std::string *> name_pool;
static std::string name_obstack;

static const char *pool_copy(const std::string &s) {
  name_pool.push_back(new std::string(s));
  return name_pool.back()->c_str();
}

static std::vector<void *> parse_allocs;

static void *parse_xrealloc(void *old, size_t size) {
  void *p = xrealloc(old, size);
  if (old != nullptr)
    for (void *&a : parse_allocs)
      if (a == old) {
        a = p;
        return p;
      }
  parse_allocs.push_back(p);
  return p;
}

static const char *pool_copy_n(const char *text, size_t len) {
  return pool_copy(std::string(text, len));
}

static void free_name_pool(void *) {
  for (std::string *s : name_pool)
    delete s;
  name_pool.clear();
  for (void *a : parse_allocs)
    xfree(a);
  parse_allocs.clear();
}

static void write_variable_by_name(symtoken name_sym, stoken name) {
  symbol *sym = name_sym.sym;
  if (sym) {
    if (symbol_read_needs_frame(sym)) {
      if (innermost_block == 0 || contained_in(block_found, innermost_block))
        innermost_block = block_found;
    }
    write_exp_elt_opcode(OP_VAR_VALUE);
    /* No block: the selected frame's is used.  */
    write_exp_elt_block(NULL);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
  } else if (name_sym.is_a_field_of_this) {
    /* C++: a member of the object that this points to.  */
    if (innermost_block == 0 || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(STRUCTOP_PTR);
    write_exp_string(name);
    write_exp_elt_opcode(STRUCTOP_PTR);
  } else {
    char *arg = copy_name(name);
    minimal_symbol *msymbol = lookup_minimal_symbol(arg, NULL, NULL);
    if (msymbol != NULL)
      write_exp_msymbol(msymbol);
    else if (!have_full_symbols() && !have_partial_symbols())
      error(_("No symbol table is loaded.  Use the \"file\" command."));
    else
      error(_("No symbol \"%s\" in current context."), copy_name(name));
  }
}

/* Take care of parsing a number (anything that starts with a digit).  */
static int parse_number(const char *p, int len, int parsed_float, C_EXP_STYPE *putithere) {
  ULONGEST n = 0;
  int i = 0;
  int c;
  int base = input_radix;
  int unsigned_p = 0;
  int long_p = 0;
  int found_suffix = 0;
  ULONGEST high_bit;
  type *signed_type;
  type *unsigned_type;

  if (parsed_float) {
    if (len >= 2 && p[len - 2] == 'd' && p[len - 1] == 'f') {
      putithere->typed_val_decfloat.type = builtin_type(parse_kvtarch)->builtin_decfloat;
      std::string s(p, len - 2);
      decimal_from_string(putithere->typed_val_decfloat.val, 4,
                          kvtarch_byte_order(parse_kvtarch), s.c_str());
      return DECFLOAT;
    }
    if (len >= 2 && p[len - 2] == 'd' && p[len - 1] == 'd') {
      putithere->typed_val_decfloat.type = builtin_type(parse_kvtarch)->builtin_decdouble;
      std::string s(p, len - 2);
      decimal_from_string(putithere->typed_val_decfloat.val, 8,
                          kvtarch_byte_order(parse_kvtarch), s.c_str());
      return DECFLOAT;
    }
    if (len >= 2 && p[len - 2] == 'd' && p[len - 1] == 'l') {
      putithere->typed_val_decfloat.type = builtin_type(parse_kvtarch)->builtin_declong;
      std::string s(p, len - 2);
      decimal_from_string(putithere->typed_val_decfloat.val, 16,
                          kvtarch_byte_order(parse_kvtarch), s.c_str());
      return DECFLOAT;
    }
    if (!parse_c_float(parse_kvtarch, p, len, &putithere->typed_val_float.dval,
                       &putithere->typed_val_float.type))
      return ERROR;
    return FLOAT;
  }

  /* Handle base-switching prefixes 0x, 0t, 0d, 0.  */
  if (p[0] == '0' && len > 1)
    switch (p[1]) {
    case 'x':
    case 'X':
      if (len >= 3) {
        p += 2;
        base = 16;
        len -= 2;
      }
      break;
    case 'b':
    case 'B':
      if (len >= 3) {
        p += 2;
        base = 2;
        len -= 2;
      }
      break;
    case 't':
    case 'T':
    case 'd':
    case 'D':
      if (len >= 3) {
        p += 2;
        base = 10;
        len -= 2;
      }
      break;
    default:
      base = 8;
      break;
    }

  while (len-- > 0) {
    c = *p++;
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    unsigned __int128 acc = n;
    if (c != 'l' && c != 'u')
      acc *= base;
    if (c >= '0' && c <= '9') {
      if (found_suffix)
        return ERROR;
      acc += i = c - '0';
    } else {
      if (base > 10 && c >= 'a' && c <= 'f') {
        if (found_suffix)
          return ERROR;
        acc += i = c - 'a' + 10;
      } else if (c == 'l') {
        ++long_p;
        found_suffix = 1;
      } else if (c == 'u') {
        unsigned_p = 1;
        found_suffix = 1;
      } else
        return ERROR; /* Char not a digit */
    }
    if (i >= base)
      return ERROR; /* Invalid digit in this base */
    if (acc >> 64)
      error(_("Numeric constant too large."));
    n = static_cast<ULONGEST>(acc);
  }

  /* A value that reaches the 64-bit sign bit is unsigned.  */
  if (n >> 63)
    unsigned_p = 1;

  const struct builtin_type *bt = builtin_type(parse_kvtarch);
  int int_bit = kvtarch_int_bit(parse_kvtarch);
  int long_bit = kvtarch_long_bit(parse_kvtarch);
  int long_long_bit = kvtarch_long_long_bit(parse_kvtarch);
  auto fits = [n](int bits) { return bits >= 64 || (n >> bits) == 0; };
  if (long_p == 0 && fits(int_bit)) {
    high_bit = ((ULONGEST)1) << (int_bit - 1);
    unsigned_type = bt->builtin_unsigned_int;
    signed_type = bt->builtin_int;
  } else if (long_p <= 1 && fits(long_bit)) {
    high_bit = ((ULONGEST)1) << (long_bit - 1);
    unsigned_type = bt->builtin_unsigned_long;
    signed_type = bt->builtin_long;
  } else {
    int shift = long_long_bit > 64 ? 63 : long_long_bit - 1;
    high_bit = (ULONGEST)1 << shift;
    unsigned_type = bt->builtin_unsigned_long_long;
    signed_type = bt->builtin_long_long;
  }

  putithere->typed_val_int.val = n;
  if (unsigned_p || (n & high_bit))
    putithere->typed_val_int.type = unsigned_type;
  else
    putithere->typed_val_int.type = signed_type;
  return INT;
}

/* An escape after a backslash; the cursor is just after the backslash.
   The form kept in OUTPUT is what the evaluator converts later in the
   target character set.  */
int c_parse_escape(const char **ptr, std::string *output) {
  const char *tokptr = *ptr;
  int result = 1;

  switch (*tokptr) {
  /* Hex escapes do not undergo character set conversion, so keep the
     escape sequence for later.  */
  case 'x':
    if (output)
      output->append("\\x");
    ++tokptr;
    if (!isxdigit(static_cast<unsigned char>(*tokptr)))
      error(_("\\x escape without a following hex digit"));
    while (isxdigit(static_cast<unsigned char>(*tokptr))) {
      if (output)
        output->push_back(*tokptr);
      ++tokptr;
    }
    break;

  /* Octal escapes do not undergo character set conversion, so keep the
     escape sequence for later.  */
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7': {
    int i;
    if (output)
      output->push_back('\\');
    for (i = 0; i < 3 && isdigit(static_cast<unsigned char>(*tokptr)) && *tokptr != '8' &&
                *tokptr != '9';
         ++i) {
      if (output)
        output->push_back(*tokptr);
      ++tokptr;
    }
  } break;

  /* We must pass backslash through so that it does not cause quoting
     during the second expansion.  */
  case '\\':
    if (output)
      output->append("\\\\");
    ++tokptr;
    break;

  /* Universal character names are kept for the evaluator.  */
  case 'u':
  case 'U': {
    char c = *tokptr;
    int i, len = c == 'U' ? 8 : 4;
    if (output) {
      output->push_back('\\');
      output->push_back(c);
    }
    ++tokptr;
    if (!isxdigit(static_cast<unsigned char>(*tokptr)))
      error(_("\\%c escape without a following hex digit"), c);
    for (i = 0; i < len && isxdigit(static_cast<unsigned char>(*tokptr)); ++i) {
      if (output)
        output->push_back(*tokptr);
      ++tokptr;
    }
  } break;

  /* We must also handle the escapes that are handled by the host.  */
  case 'a':
    if (output)
      output->push_back(7);
    ++tokptr;
    break;
  case 'b':
    if (output)
      output->push_back(8);
    ++tokptr;
    break;
  case 'e':
    if (output)
      output->push_back(27);
    ++tokptr;
    break;
  case 'f':
    if (output)
      output->push_back(12);
    ++tokptr;
    break;
  case 'n':
    if (output)
      output->push_back(10);
    ++tokptr;
    break;
  case 'r':
    if (output)
      output->push_back(13);
    ++tokptr;
    break;
  case 't':
    if (output)
      output->push_back(9);
    ++tokptr;
    break;
  case 'v':
    if (output)
      output->push_back(11);
    ++tokptr;
    break;

  /* A backslash-newline stands for nothing.  */
  case '\n':
    ++tokptr;
    result = 0;
    break;

  /* Any other character stands for itself.  */
  default:
    if (output)
      output->push_back(*tokptr);
    ++tokptr;
    break;
  }
  *ptr = tokptr;
  return result;
}

/* A string or character literal, with an optional L, u or U prefix.  The
   cursor is at the prefix or the quote.  */
static int parse_string_or_char(const char *tokptr, const char **outptr, typed_stoken *value,
                                int *host_chars) {
  int quote;
  enum c_string_type type;

  tempbuf.clear();

  if (*tokptr == 'L') {
    type = C_WIDE_STRING;
    ++tokptr;
  } else if (*tokptr == 'u') {
    type = C_STRING_16;
    ++tokptr;
  } else if (*tokptr == 'U') {
    type = C_STRING_32;
    ++tokptr;
  } else
    type = C_STRING;

  /* Skip the quote.  */
  quote = *tokptr;
  if (quote == '\'')
    type = static_cast<enum c_string_type>(type | C_CHAR);
  ++tokptr;

  *host_chars = 0;

  while (*tokptr) {
    char c = *tokptr;
    if (c == '\\') {
      ++tokptr;
      // A backslash ending the text leaves the literal unterminated.
      if (*tokptr == '\0')
        break;
      *host_chars += c_parse_escape(&tokptr, &tempbuf);
    } else if (c == quote)
      break;
    else {
      tempbuf.push_back(c);
      ++tokptr;
      /* FIXME: this does the wrong thing with multi-byte host
         characters.  We could use mbrlen here, but that would make
         "set host-charset" a bit less useful.  */
      ++*host_chars;
    }
  }

  if (*tokptr != quote) {
    if (quote == '"')
      error(_("Unterminated string in expression."));
    else
      error(_("Unmatched single quote."));
  }
  ++tokptr;

  value->type = type;
  value->ptr = pool_copy(tempbuf);
  value->length = static_cast<int>(tempbuf.size());

  *outptr = tokptr;

  return quote == '"' ? STRING : CHAR;
}

struct token {
  const char *oper;
  int token;
  enum exp_opcode opcode;
  int cxx_only;
};

static const struct token tokentab3[] = {
    {">>=", ASSIGN_MODIFY, BINOP_RSH, 0},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH, 0},
    {"->*", ARROW_STAR, BINOP_END, 1},
};

static const struct token tokentab2[] = {
    {"+=", ASSIGN_MODIFY, BINOP_ADD, 0},         {"-=", ASSIGN_MODIFY, BINOP_SUB, 0},
    {"*=", ASSIGN_MODIFY, BINOP_MUL, 0},         {"/=", ASSIGN_MODIFY, BINOP_DIV, 0},
    {"%=", ASSIGN_MODIFY, BINOP_REM, 0},         {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR, 0},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND, 0}, {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR, 0},
    {"++", INCREMENT, BINOP_END, 0},             {"--", DECREMENT, BINOP_END, 0},
    {"->", ARROW, BINOP_END, 0},                 {"&&", ANDAND, BINOP_END, 0},
    {"||", OROR, BINOP_END, 0},                  {"::", COLONCOLON, BINOP_END, 0},
    {"<<", LSH, BINOP_END, 0},                   {">>", RSH, BINOP_END, 0},
    {"==", EQUAL, BINOP_END, 0},                 {"!=", NOTEQUAL, BINOP_END, 0},
    {"<=", LEQ, BINOP_END, 0},                   {">=", GEQ, BINOP_END, 0},
    {".*", DOT_STAR, BINOP_END, 1},
};

/* Identifier-like tokens.  */
static const struct token ident_tokens[] = {
    {"unsigned", UNSIGNED, OP_NULL, 0},
    {"template", TEMPLATE, OP_NULL, 1},
    {"volatile", VOLATILE_KEYWORD, OP_NULL, 0},
    {"struct", STRUCT, OP_NULL, 0},
    {"signed", SIGNED_KEYWORD, OP_NULL, 0},
    {"sizeof", SIZEOF, OP_NULL, 0},
    {"double", DOUBLE_KEYWORD, OP_NULL, 0},
    {"false", FALSEKEYWORD, OP_NULL, 1},
    {"class", CLASS, OP_NULL, 1},
    {"union", UNION, OP_NULL, 0},
    {"short", SHORT, OP_NULL, 0},
    {"const", CONST_KEYWORD, OP_NULL, 0},
    {"enum", ENUM, OP_NULL, 0},
    {"long", LONG, OP_NULL, 0},
    {"true", TRUEKEYWORD, OP_NULL, 1},
    {"int", INT_KEYWORD, OP_NULL, 0},
    {"new", NEW, OP_NULL, 1},
    {"delete", DELETE, OP_NULL, 1},
    {"operator", OPERATOR, OP_NULL, 1},

    {"and", ANDAND, BINOP_END, 1},
    {"and_eq", ASSIGN_MODIFY, BINOP_BITWISE_AND, 1},
    {"bitand", '&', OP_NULL, 1},
    {"bitor", '|', OP_NULL, 1},
    {"compl", '~', OP_NULL, 1},
    {"not", '!', OP_NULL, 1},
    {"not_eq", NOTEQUAL, BINOP_END, 1},
    {"or", OROR, BINOP_END, 1},
    {"or_eq", ASSIGN_MODIFY, BINOP_BITWISE_IOR, 1},
    {"xor", '^', OP_NULL, 1},
    {"xor_eq", ASSIGN_MODIFY, BINOP_BITWISE_XOR, 1},

    {"const_cast", CONST_CAST, OP_NULL, 1},
    {"dynamic_cast", DYNAMIC_CAST, OP_NULL, 1},
    {"static_cast", STATIC_CAST, OP_NULL, 1},
    {"reinterpret_cast", REINTERPRET_CAST, OP_NULL, 1},
};

/* Searches TABLE for TEXT of LEN characters; a C++-only row outside C++
   ends the search.  */
template <size_t N>
static const struct token *find_token(const struct token (&table)[N], const char *text,
                                      size_t len, int whole) {
  for (size_t i = 0; i < N; i++) {
    if (whole ? (strlen(table[i].oper) == len && strncmp(table[i].oper, text, len) == 0)
              : strncmp(table[i].oper, text, len) == 0) {
      if (table[i].cxx_only && parse_language->la_language != language_cplus)
        return nullptr;
      return &table[i];
    }
  }
  return nullptr;
}

/* Read one token, getting characters through lexptr.  */
static int lex_one_token(void) {
  int c;
  int namelen;
  const char *tokstart;
  int saw_structop = last_was_structop;

  last_was_structop = 0;

retry:

  /* An invocation of one of the program's preprocessor macros is read as
     its expansion, then the text after it.  */
  if (macro_original_text == nullptr && expression_macro_scope != nullptr) {
    char *expanded = macro_expand_next(&lexptr, standard_macro_lookup, expression_macro_scope);
    if (expanded != nullptr) {
      macro_expansions.push_back(expanded);
      macro_original_text = lexptr;
      lexptr = expanded;
    }
  }

  prev_lexptr = lexptr;

  tokstart = lexptr;
  /* See if it is a special token of length 3.  */
  if (tokstart[0] != '\0' && tokstart[1] != '\0' && tokstart[2] != '\0') {
    const struct token *t = find_token(tokentab3, tokstart, 3, 0);
    if (t != nullptr) {
      lexptr += 3;
      c_exp_lval.opcode = t->opcode;
      return t->token;
    }
  }

  /* See if it is a special token of length 2.  */
  if (tokstart[0] != '\0' && tokstart[1] != '\0') {
    const struct token *t = find_token(tokentab2, tokstart, 2, 0);
    if (t != nullptr) {
      lexptr += 2;
      c_exp_lval.opcode = t->opcode;
      if (in_parse_field && t->token == ARROW)
        last_was_structop = 1;
      return t->token;
    }
  }

  switch (c = static_cast<unsigned char>(*tokstart)) {
  case 0:
    if (macro_original_text != nullptr) {
      lexptr = macro_original_text;
      macro_original_text = nullptr;
      goto retry;
    }
    if (saw_name_at_eof) {
      saw_name_at_eof = 0;
      return COMPLETE;
    } else if (saw_structop)
      return COMPLETE;
    else
      return 0;

  case ' ':
  case '\t':
  case '\n':
    lexptr++;
    goto retry;

  case '[':
  case '(':
    paren_depth++;
    lexptr++;
    return c;

  case ']':
  case ')':
    if (paren_depth == 0)
      return 0;
    paren_depth--;
    lexptr++;
    return c;

  case ',':
    if (comma_terminates && paren_depth == 0)
      return 0;
    lexptr++;
    return c;

  case '.':
    /* Might be a floating point number.  */
    if (lexptr[1] < '0' || lexptr[1] > '9') {
      if (in_parse_field)
        last_was_structop = 1;
      goto symbol; /* Nope, must be a symbol.  */
    }
    /* FALL THRU into number case.  */
    [[fallthrough]];

  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9': {
    /* It's a number.  */
    int got_dot = 0, got_e = 0, toktype;
    const char *p = tokstart;
    int hex = input_radix > 10;

    if (c == '0' && (p[1] == 'x' || p[1] == 'X')) {
      p += 2;
      hex = 1;
    } else if (c == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
      p += 2;
      hex = 0;
    }

    for (;; ++p) {
      /* This test includes !hex because 'e' is a valid hex digit and
         thus does not indicate a floating point number when the radix
         is hex.  */
      if (!hex && !got_e && (*p == 'e' || *p == 'E'))
        got_dot = got_e = 1;
      /* This test does not include !hex, because a '.' always indicates
         a decimal floating point number regardless of the radix.  */
      else if (!got_dot && *p == '.')
        got_dot = 1;
      else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+'))
        /* This is the sign of the exponent, not the end of the number.  */
        continue;
      /* We will take any letters or digits.  parse_number will
         complain if past the radix, or if L or U are not final.  */
      else if ((*p < '0' || *p > '9') && ((*p < 'a' || *p > 'z') && (*p < 'A' || *p > 'Z')))
        break;
    }
    toktype = parse_number(tokstart, static_cast<int>(p - tokstart), got_dot | got_e, &c_exp_lval);
    if (toktype == ERROR) {
      std::string err_copy(tokstart, p - tokstart);
      error(_("Invalid number \"%s\"."), err_copy.c_str());
    }
    lexptr = p;
    return toktype;
  }

  case '+':
  case '-':
  case '*':
  case '/':
  case '%':
  case '|':
  case '&':
  case '^':
  case '~':
  case '!':
  case '@':
  case '<':
  case '>':
  case '?':
  case ':':
  case '=':
  case '{':
  case '}':
  symbol:
    lexptr++;
    return c;

  case 'L':
  case 'u':
  case 'U':
    if (tokstart[1] != '"' && tokstart[1] != '\'')
      break;
    [[fallthrough]];
  case '\'':
  case '"': {
    int host_len;
    int result = parse_string_or_char(tokstart, &lexptr, &c_exp_lval.tsval, &host_len);
    if (result == CHAR) {
      if (host_len == 0)
        error(_("Empty character constant."));
      else if (host_len > 2 && c == '\'') {
        ++tokstart;
        namelen = static_cast<int>(lexptr - tokstart - 1);
        goto tryname;
      } else if (host_len > 1)
        error(_("Invalid character constant."));
    }
    return result;
  }
  }

  if (!(c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    /* We must have come across a bad character (e.g. ';').  */
    error(_("Invalid character '%c' in expression."), c);

  /* It's a name.  See how long it is.  */
  namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]);
       (c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z') || c == '<');) {
    /* Template parameter lists are part of the name.  */
    if (c == '<') {
      /* The name so far may be the start of a cast keyword.  */
      if (strncmp(tokstart, "dynamic_cast", namelen) == 0 ||
          strncmp(tokstart, "static_cast", namelen) == 0 ||
          strncmp(tokstart, "reinterpret_cast", namelen) == 0 ||
          strncmp(tokstart, "const_cast", namelen) == 0)
        break;
      const char *p = find_template_name_end(tokstart + namelen);
      if (p)
        namelen = static_cast<int>(p - tokstart);
      break;
    }
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }

  /* The token "if" terminates the expression and is NOT removed from the
     input stream.  */
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;

  /* A prefix of "thread" or "task" followed by a number ends the
     expression too (breakpoint conditions name threads that way).  */
  if ((strncmp(tokstart, "thread", namelen) == 0 || strncmp(tokstart, "task", namelen) == 0) &&
      (tokstart[namelen] == ' ' || tokstart[namelen] == '\t')) {
    const char *p = tokstart + namelen + 1;
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p >= '0' && *p <= '9')
      return 0;
  }

  lexptr += namelen;

tryname:

  c_exp_lval.sval.ptr = tokstart;
  c_exp_lval.sval.length = namelen;

  /* Catch specific keywords.  */
  {
    char *copy = copy_name(c_exp_lval.sval);
    const struct token *t = find_token(ident_tokens, copy, strlen(copy), 1);
    if (t != nullptr) {
      c_exp_lval.opcode = t->opcode;
      return t->token;
    }
  }

  if (*tokstart == '$')
    return VARIABLE;

  if (in_parse_field && *lexptr == '\0')
    saw_name_at_eof = 1;
  return NAME;
}

/* Classifies the name just read against the symbol tables seen from
   BLOCK.  */
static int classify_name(const struct block *blk) {
  struct symbol *sym;
  char *copy;
  int is_a_field_of_this = 0;

  copy = copy_name(c_exp_lval.sval);

  block_found = nullptr;
  sym = lookup_symbol(copy, blk, VAR_DOMAIN,
                      parse_language->la_language == language_cplus ? &is_a_field_of_this
                                                                    : (int *)NULL);
  if (sym == nullptr && blk == nullptr && blk == expression_context_block) {
    const struct block *file_block = expression_context_default_block();
    if (file_block != nullptr)
      sym = lookup_symbol(copy, blk = file_block, VAR_DOMAIN,
                          parse_language->la_language == language_cplus ? &is_a_field_of_this
                                                                        : (int *)NULL);
  }

  if (sym && SYMBOL_CLASS(sym) == LOC_BLOCK) {
    c_exp_lval.ssym.sym = sym;
    c_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    return BLOCKNAME;
  } else if (!sym) {
    /* See if it's a file name.  */
    symtab *file = lookup_symtab(copy);
    if (file != nullptr) {
      c_exp_lval.bval = BLOCKVECTOR_BLOCK(BLOCKVECTOR(file), STATIC_BLOCK);
      return FILENAME;
    }
  }

  if (sym && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    c_exp_lval.tsym.type = SYMBOL_TYPE(sym);
    return TYPENAME;
  }

  c_exp_lval.tsym.type =
      language_lookup_primitive_type_by_name(parse_language, parse_kvtarch, copy);
  if (c_exp_lval.tsym.type != NULL)
    return TYPENAME;

  /* Input names that aren't symbols but ARE valid hex numbers, when the
     input radix permits them, can be names or numbers depending on the
     parse.  Note we support radixes > 16 here.  */
  if (!sym && ((copy[0] >= 'a' && copy[0] < 'a' + (int)input_radix - 10) ||
               (copy[0] >= 'A' && copy[0] < 'A' + (int)input_radix - 10))) {
    C_EXP_STYPE newlval; /* Its value is ignored.  */
    int hextype = parse_number(copy, c_exp_lval.sval.length, 0, &newlval);
    if (hextype == INT) {
      c_exp_lval.ssym.sym = sym;
      c_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
      return NAME_OR_INT;
    }
  }

  /* Any other kind of symbol.  */
  c_exp_lval.ssym.sym = sym;
  c_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;

  if (sym == NULL && parse_language->la_language == language_cplus && !is_a_field_of_this &&
      !lookup_minimal_symbol(copy, NULL, NULL))
    return UNKNOWN_PQZ_NAME;

  return NAME;
}

/* The token reader of the grammar: the queue first, then a fresh token,
   classified, and in C++ qualified type names folded into one token.  */
static int c_exp_lex(void) {
  int current_token;
  int first_was_coloncolon, last_was_coloncolon, first_iter;
  C_EXP_STYPE current_value;

  if (popping && !token_fifo.empty()) {
    token_and_value tv = token_fifo.front();
    token_fifo.erase(token_fifo.begin());
    c_exp_lval = tv.value;
    return tv.token;
  }
  popping = 0;

  current_token = lex_one_token();
  if (current_token == NAME)
    current_token = classify_name(expression_context_block);
  // "::" is C++ whatever the language: a C++ program stopped in C code
  // (its start-up) names its classes' members the same way.
  if (current_token != TYPENAME && current_token != COLONCOLON)
    return current_token;

  first_was_coloncolon = current_token == COLONCOLON;
  last_was_coloncolon = first_was_coloncolon;
  name_obstack.clear();
  if (!last_was_coloncolon)
    name_obstack.append(c_exp_lval.sval.ptr, c_exp_lval.sval.length);
  current_value = c_exp_lval;
  first_iter = 1;
  while (1) {
    token_and_value next;

    next.token = lex_one_token();
    next.value = c_exp_lval;

    if (next.token == NAME && last_was_coloncolon) {
      int classification;

      classification =
          classify_name(first_was_coloncolon ? NULL : expression_context_block);
      /* We keep going until we either run out of names, or until we have a
         qualified name which is not a type.  */
      if (first_iter) {
        if (classification != TYPENAME) {
          next.token = NAME;
          next.value = c_exp_lval;
          token_fifo.push_back(next);
          break;
        }
        current_value = c_exp_lval;
      } else {
        type *t = check_typedef(current_value.tsym.type);
        type *found = nullptr;
        if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
            TYPE_CODE(t) == TYPE_CODE_NAMESPACE) {
          char *copy = copy_name(next.value.sval);
          found = cp_lookup_nested_type(t, copy,
                                        first_was_coloncolon ? NULL : const_cast<block *>(expression_context_block));
        }
        if (found == nullptr && (TYPE_CODE(t) == TYPE_CODE_NAMESPACE || TYPE_CODE(t) == TYPE_CODE_ENUM)) {
          /* A variable or function of a namespace is one name: given to
             the grammar as the namespace, "::" and a name, it would start
             a parameter type list after "f(".  So is an enumerator of a
             scoped enumeration, which is named inside it.  */
          std::string member = copy_name(next.value.sval);
          std::string full = name_obstack + "::" + member;
          // The enumeration is known: its enumerators are named by its
          // own name, wherever the text found it from.
          std::string sought = TYPE_CODE(t) == TYPE_CODE_ENUM && TYPE_TAG_NAME(t) != nullptr
                                   ? std::string(TYPE_TAG_NAME(t)) + "::" + member
                                   : full;
          symbol *sym = lookup_symbol(sought.c_str(),
                                      first_was_coloncolon ? NULL : expression_context_block,
                                      VAR_DOMAIN, NULL);
          if (sym != nullptr && SYMBOL_CLASS(sym) != LOC_TYPEDEF) {
            name_obstack = full;
            current_value.ssym.sym = sym;
            current_value.ssym.is_a_field_of_this = 0;
            current_token = NAME;
            last_was_coloncolon = 0;
            break;
          }
        }
        if (found == nullptr) {
          next.token = NAME;
          token_fifo.push_back(next);
          break;
        }
        current_value.tsym.type = found;
        name_obstack.append("::");
      }
      name_obstack.append(next.value.sval.ptr, next.value.sval.length);
      current_value.sval.ptr = nullptr;
      last_was_coloncolon = 0;
      current_token = TYPENAME;
    } else if (next.token == COLONCOLON && !last_was_coloncolon)
      last_was_coloncolon = 1;
    else {
      /* We've reached the end of the name.  */
      token_fifo.push_back(next);
      break;
    }

    first_iter = 0;
  }

  popping = 1;

  /* If we ended with a "::", insert it too.  */
  if (last_was_coloncolon) {
    token_and_value cc;
    memset(&cc, 0, sizeof(cc));
    if (first_was_coloncolon && first_iter) {
      c_exp_lval = cc.value;
      return COLONCOLON;
    }
    cc.token = COLONCOLON;
    token_fifo.insert(token_fifo.begin(), cc);
  }

  const char *text = pool_copy(name_obstack);
  current_value.sval.ptr = text;
  current_value.sval.length = static_cast<int>(name_obstack.size());
  c_exp_lval = current_value;

  return current_token;
}

static void reset_parser_debug(void *p) { c_exp_debug = *static_cast<int *>(p); }

/* Ends the parse's macro expansion; a parse that stopped inside an
   expansion leaves the text after the invocation.  */
static void free_macro_expansions(void *) {
  if (macro_original_text != nullptr)
    lexptr = macro_original_text;
  macro_original_text = nullptr;
  for (char *s : macro_expansions)
    xfree(s);
  macro_expansions.clear();
  xfree(expression_macro_scope);
  expression_macro_scope = nullptr;
}

int c_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = c_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  c_exp_debug = parser_debug;

  make_cleanup(free_name_pool, nullptr);
  if (parse_language->la_macro_expansion == macro_expansion_c) {
    expression_macro_scope = expression_context_block != nullptr
                                 ? sal_macro_scope(find_pc_line(expression_context_pc, 0))
                                 : default_macro_scope();
    if (expression_macro_scope == nullptr)
      expression_macro_scope = user_macro_scope();
  }
  make_cleanup(free_macro_expansions, nullptr);
  last_was_structop = 0;
  saw_name_at_eof = 0;
  popping = 0;
  token_fifo.clear();
  name_obstack.clear();

  int result = c_exp_parse();
  do_cleanups(back_to);
  return result;
}

void c_error(const char *msg) {
  if (prev_lexptr)
    lexptr = prev_lexptr;
  error(_("A %s in expression, near `%s'."), (msg ? msg : "error"), lexptr);
}

static void c_exp_error(const char *msg) { c_error(msg); }
