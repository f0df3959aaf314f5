/* The grammar and lexer of Objective-C expressions: C's expressions and
   types with message sends in brackets ("[obj setX: 1 y: 2]",
   "[Foo alloc]"), "@selector(...)", "@"..."" string objects and the
   fields of "self".  Each rule appends its part of the expression in
   postfix order; the builder reorders it afterwards.  Class names and
   selectors are what the running program's run time answers, so message
   sends need a program.  */

%define api.prefix {objc_exp_}
%define parse.trace

/* Every conflict is a shift/reduce one whose shift is the reading wanted:
   after "sizeof (type)" a name is the operand of a cast, not the start of
   a message's selector (a receiver "[sizeof (type) sel]" is written with
   parentheses): NAME, TYPENAME, CLASSNAME, NAME_OR_INT and BLOCKNAME (5).
   Remove none without reading the parser report: a change in this count
   is a change in the language.  */
%expect 5

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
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

static int objc_exp_lex(void);
static void objc_exp_error(const char *msg);
static int parse_number(const char *p, int len, int parsed_float, OBJC_EXP_STYPE *putithere);

static void write_int(LONGEST val, type *t) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(val);
  write_exp_elt_opcode(OP_LONG);
}

static type *parse_int_type(void) { return builtin_type(parse_kvtarch)->builtin_int; }

static void start_msglist(void);
static void add_msglist(const stoken *name, int colon);
static int end_msglist(void);
static void write_name_not_typename(symtoken name);
/* What the rules allocate lives until the parse ends, also when an error
   ends it.  */
static void *parse_xrealloc(void *old, size_t size);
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
  struct symbol *sym;
  struct type *tval;
  struct stoken sval;
  struct ttype tsym;
  struct symtoken ssym;
  struct objc_class_str theclass;
  int voidval;
  const struct block *bval;
  enum exp_opcode opcode;
  struct type **tvec;
  int *ivec;
  int lval;
}

/* The tokens, numbered from 258 in this order.  */
%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING
%token <sval> NSSTRING
%token <sval> SELECTOR
%token <ssym> NAME
%token <tsym> TYPENAME
%token <theclass> CLASSNAME
%token <ssym> NAME_OR_INT
%token STRUCT UNION ENUM SIZEOF UNSIGNED COLONCOLON
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token <voidval> VARIABLE
%token <opcode> ASSIGN_MODIFY
%token OROR ANDAND NOTEQUAL EQUAL GEQ LEQ RSH LSH DECREMENT INCREMENT ARROW
%token <ssym> BLOCKNAME

%type <voidval> exp exp1 type_exp start variable qualified_name lcurly
%type <lval> rcurly
%type <tval> type typebase ptype
%type <tvec> nonempty_typelist
%type <bval> block
%type <sval> name
%type <ssym> name_not_typename
%type <tsym> typename
%type <voidval> abs_decl direct_abs_decl func_mod
%type <lval> array_mod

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
%precedence ARROW '.' '[' '('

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

exp	:	exp ARROW qualified_name
			{ /* The qualified name stays a bare OP_SCOPE: the member
			     of that class itself, called without its virtual table.  */
			  write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp ARROW '*' exp
			{ write_member_pointer_operand ();
			  write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp '.' name
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	exp '.' qualified_name
			{ write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp '.' '*' exp
			{ write_member_pointer_operand ();
			  write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp '[' exp1 ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

/* Message sends: the receiver (a class's address, or any expression),
   the arguments, then OP_OBJC_MESSAGE with the selector and the count.  */
exp	:	'[' TYPENAME
			{
			  CORE_ADDR theclass
			    = lookup_objc_class (parse_kvtarch, copy_name ($2.stoken));
			  if (theclass == 0)
			    error (_("%s is not an ObjC Class"), copy_name ($2.stoken));
			  write_int ((LONGEST) theclass, parse_int_type ());
			  start_msglist ();
			}
		message_body ']'
			{ write_exp_elt_opcode (OP_OBJC_MESSAGE);
			  end_msglist ();
			  write_exp_elt_opcode (OP_OBJC_MESSAGE); }
	;

exp	:	'[' CLASSNAME
			{
			  write_int ((LONGEST) (CORE_ADDR) $2.theclass, parse_int_type ());
			  start_msglist ();
			}
		message_body ']'
			{ write_exp_elt_opcode (OP_OBJC_MESSAGE);
			  end_msglist ();
			  write_exp_elt_opcode (OP_OBJC_MESSAGE); }
	;

exp	:	'[' exp
			{ start_msglist (); }
		message_body ']'
			{ write_exp_elt_opcode (OP_OBJC_MESSAGE);
			  end_msglist ();
			  write_exp_elt_opcode (OP_OBJC_MESSAGE); }
	;

message_body :	name
			{ add_msglist (&$1, 0); }
	|	keyword_list
	;

keyword_list :	keyword_arg
	|	keyword_list keyword_arg
	;

keyword_arg :	name ':' exp
			{ add_msglist (&$1, 1); }
	|	':' exp
			{ add_msglist (NULL, 1); }
	|	',' exp
			{ add_msglist (NULL, 0); }
	;

exp	:	exp '('
			{ start_arglist (); }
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

exp	:	NAME_OR_INT
			{ OBJC_EXP_STYPE val;
			  parse_number ($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_int (val.typed_val_int.val, val.typed_val_int.type); }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	VARIABLE
			/* Written by the lexer.  */
	;

exp	:	SELECTOR
			{ write_exp_elt_opcode (OP_SELECTOR_LITERAL);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_SELECTOR_LITERAL); }
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_int (sizeof_length ($3), parse_int_type ()); }
	;

exp	:	STRING
			{ /* The bytes as a char array with its NUL.  */
			  type *char_type = builtin_type (parse_kvtarch)->builtin_char;
			  for (int i = 0; i < $1.length; i++)
			    write_int ((LONGEST) (unsigned char) $1.ptr[i], char_type);
			  write_int (0, char_type);
			  write_exp_elt_opcode (OP_ARRAY);
			  write_exp_elt_longcst ((LONGEST) 0);
			  write_exp_elt_longcst ((LONGEST) $1.length);
			  write_exp_elt_opcode (OP_ARRAY); }
	;

exp     :	NSSTRING
			{ write_exp_elt_opcode (OP_OBJC_STRING_LITERAL);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_OBJC_STRING_LITERAL); }
	;

block	:	BLOCKNAME
			{
			  if ($1.sym != NULL)
			    $$ = SYMBOL_BLOCK_VALUE ($1.sym);
			  else
			    {
			      symtab *tem = lookup_symtab (copy_name ($1.stoken));
			      if (tem == NULL)
				error (_("No file or function \"%s\"."),
				       copy_name ($1.stoken));
			      $$ = BLOCKVECTOR_BLOCK (BLOCKVECTOR (tem), STATIC_BLOCK);
			    }
			}
	;

block	:	block COLONCOLON name
			{ symbol *tem = lookup_symbol (copy_name ($3), $1, VAR_DOMAIN, NULL);
			  if (tem == NULL || SYMBOL_CLASS (tem) != LOC_BLOCK)
			    error (_("No function \"%s\" in specified context."),
				   copy_name ($3));
			  $$ = SYMBOL_BLOCK_VALUE (tem); }
	;

variable:	block COLONCOLON name
			{ block_found = $1;
			  symbol *sym = lookup_symbol (copy_name ($3), $1, VAR_DOMAIN, NULL);
			  if (sym == NULL)
			    error (_("No symbol \"%s\" in specified context."),
				   copy_name ($3));
			  write_exp_elt_opcode (OP_VAR_VALUE);
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

qualified_name:	typebase COLONCOLON name
			{
			  type *t = $1;
			  if (TYPE_CODE (t) != TYPE_CODE_STRUCT
			      && TYPE_CODE (t) != TYPE_CODE_UNION)
			    error (_("`%s' is not defined as an aggregate type."),
				   TYPE_NAME (t) != NULL ? TYPE_NAME (t) : "");
			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (t);
			  write_exp_string ($3);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	|	typebase COLONCOLON '~' name
			{
			  type *t = $1;
			  if (TYPE_CODE (t) != TYPE_CODE_STRUCT
			      && TYPE_CODE (t) != TYPE_CODE_UNION)
			    error (_("`%s' is not defined as an aggregate type."),
				   TYPE_NAME (t) != NULL ? TYPE_NAME (t) : "");
			  std::string dtor = copy_name ($4);
			  if (TYPE_NAME (t) == NULL || dtor != TYPE_NAME (t))
			    error (_("invalid destructor `%s::~%s'"),
				   TYPE_NAME (t) != NULL ? TYPE_NAME (t) : "", dtor.c_str ());
			  dtor.insert (0, "~");
			  stoken tmp;
			  tmp.ptr = dtor.c_str ();
			  tmp.length = static_cast<int> (dtor.size ());
			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (t);
			  write_exp_string (tmp);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	;

variable:	qualified_name
	|	COLONCOLON name
			{
			  char *name = copy_name ($2);
			  symbol *sym = lookup_symbol (name, (const block *) NULL, VAR_DOMAIN, NULL);
			  minimal_symbol *msymbol;
			  if (sym != NULL)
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
			{ write_name_not_typename ($1); }
	;

ptype	:	typebase
	|	typebase CONST_KEYWORD
	|	typebase VOLATILE_KEYWORD
	|	typebase abs_decl
			{ $$ = follow_types ($1); }
	|	typebase CONST_KEYWORD abs_decl
			{ $$ = follow_types ($1); }
	|	typebase VOLATILE_KEYWORD abs_decl
			{ $$ = follow_types ($1); }
	;

abs_decl:	'*'
			{ push_type (tp_pointer); $$ = 0; }
	|	'*' abs_decl
			{ push_type (tp_pointer); $$ = $2; }
	|	'&'
			{ push_type (tp_reference); $$ = 0; }
	|	'&' abs_decl
			{ push_type (tp_reference); $$ = $2; }
	|	direct_abs_decl
	;

direct_abs_decl: '(' abs_decl ')'
			{ $$ = $2; }
	|	direct_abs_decl array_mod
			{ push_type_int ($2);
			  push_type (tp_array); }
	|	array_mod
			{ push_type_int ($1);
			  push_type (tp_array);
			  $$ = 0; }
	|	direct_abs_decl func_mod
			{ push_type (tp_function); }
	|	func_mod
			{ push_type (tp_function); }
	;

array_mod:	'[' ']'
			{ $$ = -1; }
	|	'[' INT ']'
			{ $$ = array_declarator_count ($2.val); }
	;

func_mod:	'(' ')'
			{ $$ = 0; }
	|	'(' nonempty_typelist ')'
			{ $$ = 0; }
	;

type	:	ptype
	;

typebase:	TYPENAME
			{ $$ = $1.type; }
	|	CLASSNAME
			{
			  if ($1.type == NULL)
			    error (_("No symbol \"%s\" in current context."),
				   copy_name ($1.stoken));
			  else
			    $$ = $1.type;
			}
	|	INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_int; }
	|	LONG
			{ $$ = builtin_type (parse_kvtarch)->builtin_long; }
	|	SHORT
			{ $$ = builtin_type (parse_kvtarch)->builtin_short; }
	|	LONG INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_long; }
	|	UNSIGNED LONG INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_unsigned_long; }
	|	LONG LONG
			{ $$ = builtin_type (parse_kvtarch)->builtin_long_long; }
	|	LONG LONG INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_long_long; }
	|	UNSIGNED LONG LONG
			{ $$ = builtin_type (parse_kvtarch)->builtin_unsigned_long_long; }
	|	UNSIGNED LONG LONG INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_unsigned_long_long; }
	|	SHORT INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_short; }
	|	UNSIGNED SHORT INT_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_unsigned_short; }
	|	DOUBLE_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_double; }
	|	LONG DOUBLE_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_long_double; }
	|	STRUCT name
			{ $$ = lookup_struct (copy_name ($2), expression_context_block); }
	|	UNION name
			{ $$ = lookup_union (copy_name ($2), expression_context_block); }
	|	ENUM name
			{ $$ = lookup_enum (copy_name ($2), expression_context_block); }
	|	UNSIGNED typename
			{ $$ = lookup_unsigned_typename (parse_language, parse_kvtarch,
							 TYPE_NAME ($2.type)); }
	|	UNSIGNED
			{ $$ = builtin_type (parse_kvtarch)->builtin_unsigned_int; }
	|	SIGNED_KEYWORD typename
			{ $$ = lookup_signed_typename (parse_language, parse_kvtarch,
						       TYPE_NAME ($2.type)); }
	|	SIGNED_KEYWORD
			{ $$ = builtin_type (parse_kvtarch)->builtin_int; }
	|	CONST_KEYWORD typebase
			{ $$ = $2; }
	|	VOLATILE_KEYWORD typebase
			{ $$ = $2; }
	;

typename:	TYPENAME
	|	INT_KEYWORD
		{
		  $$.stoken.ptr = "int";
		  $$.stoken.length = 3;
		  $$.type = builtin_type (parse_kvtarch)->builtin_int;
		}
	|	LONG
		{
		  $$.stoken.ptr = "long";
		  $$.stoken.length = 4;
		  $$.type = builtin_type (parse_kvtarch)->builtin_long;
		}
	|	SHORT
		{
		  $$.stoken.ptr = "short";
		  $$.stoken.length = 5;
		  $$.type = builtin_type (parse_kvtarch)->builtin_short;
		}
	;

nonempty_typelist
	:	type
		{ /* A counted list: the count, then the types.  */
		  $$ = static_cast<type **> (parse_xrealloc (NULL, sizeof (type *) * 2));
		  $<ivec>$[0] = 1;
		  $$[1] = $1;
		}
	|	nonempty_typelist ',' type
		{ size_t len = sizeof (type *) * (++($<ivec>1[0]) + 1);
		  $$ = static_cast<type **> (parse_xrealloc ($1, len));
		  $$[$<ivec>$[0]] = $3;
		}
	;

name	:	NAME        { $$ = $1.stoken; }
	|	BLOCKNAME   { $$ = $1.stoken; }
	|	TYPENAME    { $$ = $1.stoken; }
	|	CLASSNAME   { $$ = $1.stoken; }
	|	NAME_OR_INT { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	;

%%

/* ---- Per-parse storage ----  */

/* Token texts and the rules' allocations live until the parse ends.  */
static std::vector<std::string *> text_pool;
static std::vector<void *> parse_allocs;

static const char *pool_copy(const char *text, size_t len) {
  text_pool.push_back(new std::string(text, len));
  return text_pool.back()->c_str();
}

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

static void free_parse_pool(void *) {
  for (std::string *s : text_pool)
    delete s;
  text_pool.clear();
  for (void *a : parse_allocs)
    xfree(a);
  parse_allocs.clear();
}

/* ---- Message lists ----  */

/* The selector text and the argument count of each message being parsed,
   the innermost last (messages nest).  */
struct msglist_level {
  std::string sel;
  int len = 0;
};
static std::vector<msglist_level> msglists;

static void start_msglist(void) { msglists.emplace_back(); }

static void add_msglist(const stoken *name, int colon) {
  msglist_level &cur = msglists.back();
  if (name == nullptr && !colon) {
    cur.len++;
    return;
  }
  if (name != nullptr)
    cur.sel.append(name->ptr, static_cast<size_t>(name->length));
  if (colon) {
    cur.sel.push_back(':');
    cur.len++;
  }
}

static int end_msglist(void) {
  msglist_level cur = std::move(msglists.back());
  msglists.pop_back();
  CORE_ADDR selid = lookup_child_selector(parse_kvtarch, cur.sel.c_str());
  if (selid == 0)
    error(_("Can't find selector \"%s\""), cur.sel.c_str());
  write_exp_elt_longcst(static_cast<LONGEST>(selid));
  write_exp_elt_longcst(static_cast<LONGEST>(cur.len));
  return cur.len;
}

/* ---- Names ----  */

static void write_name_not_typename(symtoken name) {
  symbol *sym = name.sym;
  if (sym != nullptr) {
    if (symbol_read_needs_frame(sym)) {
      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
        innermost_block = block_found;
    }
    write_exp_elt_opcode(OP_VAR_VALUE);
    /* No block: the selected frame's is used.  */
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
  } else if (name.is_a_field_of_this) {
    /* An instance variable of the receiver: self->name.  */
    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    write_exp_elt_opcode(OP_OBJC_SELF);
    write_exp_elt_opcode(OP_OBJC_SELF);
    write_exp_elt_opcode(STRUCTOP_PTR);
    write_exp_string(name.stoken);
    write_exp_elt_opcode(STRUCTOP_PTR);
  } else {
    char *arg = copy_name(name.stoken);
    minimal_symbol *msymbol = lookup_minimal_symbol(arg, nullptr, nullptr);
    if (msymbol != nullptr)
      write_exp_msymbol(msymbol);
    else if (!have_full_symbols() && !have_partial_symbols())
      error(_("No symbol table is loaded.  Use the \"file\" command."));
    else
      error(_("No symbol \"%s\" in current context."), arg);
  }
}

/* ---- Numbers ----  */

/* A numeric literal of LEN characters at P: INT or FLOAT with its value,
   or -1 when it is malformed.  */
static int parse_number(const char *p, int len, int parsed_float, OBJC_EXP_STYPE *putithere) {
  if (parsed_float) {
    if (!parse_c_float(parse_kvtarch, p, len, &putithere->typed_val_float.dval,
                       &putithere->typed_val_float.type))
      return -1;
    return FLOAT;
  }

  int base = static_cast<int>(input_radix);
  if (p[0] == '0' && len > 1) {
    switch (p[1]) {
    case 'x':
    case 'X':
      if (len >= 3) {
        p += 2;
        len -= 2;
        base = 16;
      }
      break;
    case 't':
    case 'T':
    case 'd':
    case 'D':
      if (len >= 3) {
        p += 2;
        len -= 2;
        base = 10;
      }
      break;
    default:
      base = 8;
      break;
    }
  }

  ULONGEST n = 0;
  int unsigned_p = 0, long_p = 0, found_suffix = 0;
  for (int k = 0; k < len; k++) {
    int c = static_cast<unsigned char>(p[k]);
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base > 10 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c == 'l') {
      long_p++;
      found_suffix = 1;
      continue;
    } else if (c == 'u') {
      unsigned_p = 1;
      found_suffix = 1;
      continue;
    } else
      return -1;
    if (found_suffix || digit >= base)
      return -1;
    /* The exact value, so that a literal past 64 bits is refused rather
       than wrapped.  */
    unsigned __int128 acc = static_cast<unsigned __int128>(n) * static_cast<unsigned>(base) +
                            static_cast<unsigned>(digit);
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
  ULONGEST high_bit;
  type *signed_type, *unsigned_type;
  if (long_p == 0 && fits(int_bit)) {
    high_bit = static_cast<ULONGEST>(1) << (int_bit - 1);
    signed_type = bt->builtin_int;
    unsigned_type = bt->builtin_unsigned_int;
  } else if (long_p <= 1 && fits(long_bit)) {
    high_bit = static_cast<ULONGEST>(1) << (long_bit - 1);
    signed_type = bt->builtin_long;
    unsigned_type = bt->builtin_unsigned_long;
  } else {
    high_bit = static_cast<ULONGEST>(1) << (long_long_bit > 64 ? 63 : long_long_bit - 1);
    signed_type = bt->builtin_long_long;
    unsigned_type = bt->builtin_unsigned_long_long;
  }
  putithere->typed_val_int.val = static_cast<LONGEST>(n);
  putithere->typed_val_int.type = unsigned_p || (n & high_bit) ? unsigned_type : signed_type;
  return INT;
}

/* ---- The lexer ----  */

struct token {
  const char *oper;
  int token;
  enum exp_opcode opcode;
};

static const struct token tokentab3[] = {
    {">>=", ASSIGN_MODIFY, BINOP_RSH},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH},
};

static const struct token tokentab2[] = {
    {"+=", ASSIGN_MODIFY, BINOP_ADD},         {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},         {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},         {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND}, {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT, BINOP_END},             {"--", DECREMENT, BINOP_END},
    {"->", ARROW, BINOP_END},                 {"&&", ANDAND, BINOP_END},
    {"||", OROR, BINOP_END},                  {"::", COLONCOLON, BINOP_END},
    {"<<", LSH, BINOP_END},                   {">>", RSH, BINOP_END},
    {"==", EQUAL, BINOP_END},                 {"!=", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},                   {">=", GEQ, BINOP_END},
};

static const struct token ident_tokens[] = {
    {"unsigned", UNSIGNED, OP_NULL}, {"volatile", VOLATILE_KEYWORD, OP_NULL},
    {"struct", STRUCT, OP_NULL},     {"signed", SIGNED_KEYWORD, OP_NULL},
    {"sizeof", SIZEOF, OP_NULL},     {"double", DOUBLE_KEYWORD, OP_NULL},
    {"union", UNION, OP_NULL},       {"short", SHORT, OP_NULL},
    {"const", CONST_KEYWORD, OP_NULL}, {"enum", ENUM, OP_NULL},
    {"long", LONG, OP_NULL},         {"int", INT_KEYWORD, OP_NULL},
};

static bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_digit(int c) { return c >= '0' && c <= '9'; }
static bool is_name_char(int c) { return c == '_' || c == '$' || is_letter(c) || is_digit(c); }

/* The literal at TOKSTART as a token.  */
static int lex_number(const char *tokstart) {
  const char *p = tokstart;
  int hex = input_radix > 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = 1;
  } else if (p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
    p += 2;
    hex = 0;
  }
  int got_dot = 0, got_e = 0, bad = 0;
  for (;; ++p) {
    int c = static_cast<unsigned char>(*p);
    if (!hex && (c == 'e' || c == 'E')) {
      if (got_e)
        bad = 1;
      got_e = 1;
    } else if (c == '.') {
      if (got_dot)
        bad = 1;
      got_dot = 1;
    } else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (c == '-' || c == '+'))
      continue;
    else if (is_digit(c))
      continue;
    else if (is_letter(c))
      /* A digit of the radix, a suffix or a fault: the conversion
         tells.  */
      continue;
    else
      break;
  }
  int len = static_cast<int>(p - tokstart);
  int toktype = bad ? -1 : parse_number(tokstart, len, got_dot | got_e, &objc_exp_lval);
  if (toktype == -1) {
    std::string err_copy(tokstart, static_cast<size_t>(len));
    error(_("Invalid number \"%s\"."), err_copy.c_str());
  }
  lexptr = p;
  return toktype;
}

/* A string at TOKSTART (its opening quote at QUOTE): STRING, or NSSTRING
   after '@'.  */
static int lex_string(const char *quote, int token) {
  std::string text;
  const char *p = quote + 1;
  for (;;) {
    int c = static_cast<unsigned char>(*p);
    if (c == '\0')
      error(_("Unterminated string in expression."));
    if (c == '"')
      break;
    if (c == '\\') {
      char *q = const_cast<char *>(p + 1);
      if (*q == '\0')
        error(_("Unterminated string in expression."));
      c = parse_escape(parse_kvtarch, &q);
      p = q;
      if (c >= 0)
        text.push_back(static_cast<char>(c));
      continue;
    }
    text.push_back(static_cast<char>(c));
    p++;
  }
  lexptr = p + 1;
  objc_exp_lval.sval.ptr = pool_copy(text.data(), text.size());
  objc_exp_lval.sval.length = static_cast<int>(text.size());
  return token;
}

/* "@selector(...)" at TOKSTART.  */
static int lex_selector(const char *tokstart) {
  const char *p = strchr(tokstart, '(');
  if (p == nullptr)
    error(_("Missing '(' in @selector(...)"));
  p++;
  const char *start = p;
  /* At least one character is taken, a ')' included.  */
  if (*p == '\0')
    error(_("Missing ')' in @selector(...)"));
  do
    p++;
  while (*p != ')' && *p != '\0');
  if (*p != ')')
    error(_("Missing ')' in @selector(...)"));
  objc_exp_lval.sval.ptr = pool_copy(start, static_cast<size_t>(p - start));
  objc_exp_lval.sval.length = static_cast<int>(p - start);
  lexptr = p + 1;
  return SELECTOR;
}

/* The name of NAMELEN characters at TOKSTART (lexptr already past it),
   classified against the symbol tables and the program's classes.  */
static int classify_name(const char *tokstart, int namelen) {
  for (const token &t : ident_tokens)
    if (strlen(t.oper) == static_cast<size_t>(namelen) &&
        strncmp(t.oper, tokstart, static_cast<size_t>(namelen)) == 0)
      return t.token;

  objc_exp_lval.sval.ptr = tokstart;
  objc_exp_lval.sval.length = namelen;

  if (*tokstart == '$') {
    write_dollar_variable(objc_exp_lval.sval);
    return VARIABLE;
  }

  std::string copy(tokstart, static_cast<size_t>(namelen));
  int is_a_field_of_this = 0;
  block_found = nullptr;
  const block *blk = expression_context_block;
  symbol *sym = lookup_symbol(copy.c_str(), blk, VAR_DOMAIN, &is_a_field_of_this);
  if (sym == nullptr && !is_a_field_of_this && blk == nullptr) {
    const block *file_block = expression_context_default_block();
    if (file_block != nullptr)
      sym = lookup_symbol(copy.c_str(), file_block, VAR_DOMAIN, &is_a_field_of_this);
  }

  if ((sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) ||
      (sym == nullptr && !is_a_field_of_this && lookup_symtab(copy.c_str()) != nullptr)) {
    objc_exp_lval.ssym.sym = sym;
    objc_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    return BLOCKNAME;
  }

  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    /* outer::inner names a nested type while each step is a type.  */
    std::string full = copy;
    type *t = SYMBOL_TYPE(sym);
    const char *p = lexptr;
    for (;;) {
      const char *q = p;
      while (*q == ' ' || *q == '\t')
        q++;
      if (q[0] != ':' || q[1] != ':')
        break;
      q += 2;
      while (*q == ' ' || *q == '\t')
        q++;
      if (!(is_letter(static_cast<unsigned char>(*q)) || *q == '_' || *q == '$'))
        break;
      const char *inner = q;
      while (is_name_char(static_cast<unsigned char>(*q)))
        q++;
      std::string candidate = full + "::" + std::string(inner, static_cast<size_t>(q - inner));
      symbol *nested = lookup_symbol(candidate.c_str(), expression_context_block, VAR_DOMAIN,
                                     nullptr);
      if (nested == nullptr || SYMBOL_CLASS(nested) != LOC_TYPEDEF)
        break;
      full = candidate;
      t = SYMBOL_TYPE(nested);
      p = q;
    }
    lexptr = p;
    objc_exp_lval.tsym.stoken.ptr = pool_copy(full.data(), full.size());
    objc_exp_lval.tsym.stoken.length = static_cast<int>(full.size());
    objc_exp_lval.tsym.type = t;
    return TYPENAME;
  }

  type *prim = language_lookup_primitive_type_by_name(parse_language, parse_kvtarch, copy.c_str());
  if (prim != nullptr) {
    objc_exp_lval.tsym.type = prim;
    return TYPENAME;
  }

  if (sym == nullptr && !is_a_field_of_this) {
    CORE_ADDR theclass = lookup_objc_class(parse_kvtarch, copy.c_str());
    if (theclass != 0) {
      stoken name = objc_exp_lval.sval;
      objc_exp_lval.theclass.stoken = name;
      objc_exp_lval.theclass.theclass = theclass;
      symbol *s = lookup_struct_typedef(copy.c_str(), expression_context_block, 1);
      objc_exp_lval.theclass.type = s != nullptr ? SYMBOL_TYPE(s) : nullptr;
      return CLASSNAME;
    }
  }

  int radix = static_cast<int>(input_radix);
  if (sym == nullptr && ((copy[0] >= 'a' && copy[0] < 'a' + radix - 10) ||
                         (copy[0] >= 'A' && copy[0] < 'A' + radix - 10))) {
    OBJC_EXP_STYPE newlval; /* Its value is ignored.  */
    if (parse_number(copy.c_str(), namelen, 0, &newlval) == INT) {
      objc_exp_lval.ssym.stoken.ptr = tokstart;
      objc_exp_lval.ssym.stoken.length = namelen;
      objc_exp_lval.ssym.sym = nullptr;
      objc_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
      return NAME_OR_INT;
    }
  }

  objc_exp_lval.ssym.stoken.ptr = tokstart;
  objc_exp_lval.ssym.stoken.length = namelen;
  objc_exp_lval.ssym.sym = sym;
  objc_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
  return NAME;
}

static int objc_exp_lex(void) {
retry:
  prev_lexptr = lexptr;
  const char *tokstart = lexptr;

  if (tokstart[0] != '\0' && tokstart[1] != '\0')
    for (const token &t : tokentab3)
      if (strncmp(tokstart, t.oper, 3) == 0) {
        lexptr += 3;
        objc_exp_lval.opcode = t.opcode;
        return t.token;
      }
  if (tokstart[0] != '\0')
    for (const token &t : tokentab2)
      if (strncmp(tokstart, t.oper, 2) == 0) {
        lexptr += 2;
        objc_exp_lval.opcode = t.opcode;
        return t.token;
      }

  int c = static_cast<unsigned char>(*tokstart);
  int namelen;
  switch (c) {
  case 0:
    return 0;

  case ' ':
  case '\t':
  case '\n':
    lexptr++;
    goto retry;

  case '\'': {
    /* A character, or a quoted name.  */
    const char *p = tokstart + 1;
    c = static_cast<unsigned char>(*p);
    if (c == '\'')
      error(_("Empty character constant."));
    if (c == '\\') {
      char *q = const_cast<char *>(p + 1);
      c = parse_escape(parse_kvtarch, &q);
      p = q;
    } else if (c != '\0')
      p++;
    objc_exp_lval.typed_val_int.val = c;
    objc_exp_lval.typed_val_int.type = builtin_type(parse_kvtarch)->builtin_char;
    if (*p == '\'') {
      lexptr = p + 1;
      return INT;
    }
    namelen = static_cast<int>(skip_quoted(const_cast<char *>(tokstart)) - tokstart);
    if (namelen <= 2)
      error(_("Invalid character constant."));
    lexptr = tokstart + namelen;
    if (lexptr[-1] != '\'')
      error(_("Unmatched single quote."));
    return classify_name(tokstart + 1, namelen - 2);
  }

  case '(':
    paren_depth++;
    lexptr++;
    return c;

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
    if (!is_digit(static_cast<unsigned char>(tokstart[1]))) {
      lexptr++;
      return c;
    }
    return lex_number(tokstart);

  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
    return lex_number(tokstart);

  case '!': case '%': case '&': case '*': case '+': case '-': case '/':
  case ':': case '<': case '=': case '>': case '?': case '[': case ']':
  case '^': case '{': case '|': case '}': case '~':
    lexptr++;
    return c;

  case '"':
    return lex_string(tokstart, STRING);

  case '@':
    if (strncmp(tokstart, "@selector", 9) == 0)
      return lex_selector(tokstart);
    if (tokstart[1] == '"')
      return lex_string(tokstart + 1, NSSTRING);
    lexptr++;
    return c;

  default:
    break;
  }

  if (!(c == '_' || c == '$' || is_letter(c)))
    error(_("Invalid character '%c' in expression."), c);

  /* A '<' continues the name; with a '>' later in the text the name runs
     to it ("a<b>c" is one name).  */
  namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]); is_name_char(c) || c == '<';) {
    if (c == '<') {
      const char *gt = strchr(tokstart + namelen + 1, '>');
      if (gt != nullptr)
        namelen = static_cast<int>(gt - tokstart);
    }
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }

  /* "if" ends the expression and stays unread (a breakpoint's
     condition follows).  */
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;

  lexptr += namelen;
  return classify_name(tokstart, namelen);
}

static void reset_parser_debug(void *p) { objc_exp_debug = *static_cast<int *>(p); }

int objc_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = objc_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  objc_exp_debug = parser_debug;
  make_cleanup(free_parse_pool, nullptr);
  msglists.clear();
  int result = objc_exp_parse();
  do_cleanups(back_to);
  return result;
}

void objc_error(const char *msg) {
  if (*lexptr == '\0')
    error(_("A %s near end of expression."), msg != nullptr ? msg : "error");
  error(_("A %s in expression, near `%s'."), msg != nullptr ? msg : "error", lexptr);
}

static void objc_exp_error(const char *msg) { objc_error(msg); }
