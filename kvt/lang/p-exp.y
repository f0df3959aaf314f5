/* The grammar and lexer of Pascal expressions.  Besides the syntax the
   parser follows the type the expression parsed so far has: a name after
   "." is looked up as a field of it, an integral operand divided with "/"
   by an integral one is made a real division, and indexing a string
   record indexes its characters.  Names are looked up as typed, then in
   upper case, then capitalised; the parse works on its own copy of the
   text, whose names it may re-case.  */

%define api.prefix {pascal_exp_}
%define parse.trace
/* The precedences settle every choice.  */
%expect 0

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/completer.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/block.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/p-lang.h"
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

static int pascal_exp_lex(void);
static void pascal_exp_error(const char *msg);
static int parse_number(const char *p, int len, int parsed_float, PASCAL_EXP_STYPE *putithere);

// The type of the expression parsed so far, and those saved around
// brackets and argument lists.
static type *current_type;
static std::vector<type *> type_stack;
static int leftdiv_is_integer;
static int search_field;

static void push_current_type(void) {
  type_stack.push_back(current_type);
  current_type = nullptr;
}

static void pop_current_type(void) {
  if (!type_stack.empty()) {
    current_type = type_stack.back();
    type_stack.pop_back();
  }
}

static const char *const this_name = "this";

static void write_name_var(symtoken name);
static void write_global_name(stoken name);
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
  int voidval;
  const struct block *bval;
  enum exp_opcode opcode;
  int lval;
}

%type <voidval> exp exp1 type_exp start normal_start variable qualified_name
%type <tval> type typebase ptype
%type <bval> block

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING
%token <sval> FIELDNAME
%token <ssym> NAME
%token <tsym> TYPENAME
%type <sval> name
%type <ssym> name_not_typename
%token <ssym> NAME_OR_INT
%token STRUCT CLASS SIZEOF COLONCOLON
%token ERROR
%token <voidval> VARIABLE
%token THIS
%token <lval> TRUEKEYWORD FALSEKEYWORD
%token <ssym> BLOCKNAME
%token ASSIGN ABOVE_COMMA OR XOR ANDAND NOTEQUAL LEQ GEQ LSH RSH DIV MOD UNARY
%token INCREMENT DECREMENT ARROW NOT

%right ASSIGN
%left OR
%left XOR
%left ANDAND
%left '=' NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH DIV MOD
%left '+' '-'
%left '*' '/'
%precedence UNARY
%precedence '^' '.' '[' '('

%%

start   :	{ current_type = nullptr;
		  search_field = 0;
		  leftdiv_is_integer = 0;
		}
		normal_start {}
	;

normal_start	:
		exp1
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE);
			  current_type = $1; }
	;

/* Expressions, including the comma operator.  */
exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
	;

/* Expressions, not including the comma operator.  */
exp	:	exp '^'
			{ write_exp_elt_opcode (UNOP_IND);
			  if (current_type)
			    current_type = TYPE_TARGET_TYPE (current_type); }
	;

exp	:	'@' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_ADDR);
			  if (current_type)
			    current_type = TYPE_POINTER_TYPE (current_type); }
	;

exp	:	'-' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	NOT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	INCREMENT '(' exp ')'   %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREINCREMENT); }
	;

exp	:	DECREMENT  '(' exp ')'   %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREDECREMENT); }
	;

exp	:	exp '.' { search_field = 1; }
		FIELDNAME
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($4);
			  write_exp_elt_opcode (STRUCTOP_STRUCT);
			  search_field = 0;
			  if (current_type)
			    {
			      while (TYPE_CODE (current_type) == TYPE_CODE_PTR)
				current_type = TYPE_TARGET_TYPE (current_type);
			      current_type = lookup_struct_elt_type (
				current_type, copy_name ($4), 0);
			    }
			 }
	;

exp	:	exp '['
			/* We need to save the current_type value.  */
			{ const char *arrayname;
			  int arrayfieldindex;
			  arrayfieldindex = is_pascal_string_type (
				current_type, NULL, NULL,
				NULL, NULL, &arrayname);
			  if (arrayfieldindex)
			    {
			      struct stoken stringsval;
			      stringsval.ptr = arrayname;
			      stringsval.length = static_cast<int>(strlen (arrayname));
			      write_exp_elt_opcode (STRUCTOP_STRUCT);
			      write_exp_string (stringsval);
			      write_exp_elt_opcode (STRUCTOP_STRUCT);
			      current_type = TYPE_FIELD_TYPE (current_type, arrayfieldindex - 1);
			    }
			  push_current_type ();  }
		exp1 ']'
			{ pop_current_type ();
			  write_exp_elt_opcode (BINOP_SUBSCRIPT);
			  if (current_type)
			    current_type = TYPE_TARGET_TYPE (current_type); }
	;

exp	:	exp '('
			/* This is to save the value of arglist_len
			   being accumulated by an outer function call.  */
			{ push_current_type ();
			  start_arglist (); }
		arglist ')'
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL);
			  pop_current_type ();
			  if (current_type)
 	  		    current_type = TYPE_TARGET_TYPE (current_type);
			}
	;

arglist	:	%empty
         |	exp
			{ arglist_len = 1; }
	 |	arglist ',' exp
			{ arglist_len++; }
	;

exp	:	type '(' exp ')' %prec UNARY
			{ if (current_type)
			    {
			      /* Allow automatic dereference of classes.  */
			      if ((TYPE_CODE (current_type) == TYPE_CODE_PTR)
				  && (TYPE_CODE (TYPE_TARGET_TYPE (current_type)) == TYPE_CODE_STRUCT)
				  && (TYPE_CODE ($1) == TYPE_CODE_STRUCT))
				write_exp_elt_opcode (UNOP_IND);
			    }
			  write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (UNOP_CAST);
			  current_type = $1; }
	;

exp	:	'(' exp1 ')'
			{ }
	;

/* Binary operators in order of decreasing precedence.  */

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' {
			  if (current_type && is_integral_type (current_type))
			    leftdiv_is_integer = 1;
			}
		exp
			{
			  if (leftdiv_is_integer && current_type
			      && is_integral_type (current_type))
			    {
			      write_exp_elt_opcode (UNOP_CAST);
			      write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_long_double);
			      current_type = builtin_type (parse_kvtarch)->builtin_long_double;
			      write_exp_elt_opcode (UNOP_CAST);
			      leftdiv_is_integer = 0;
			    }

			  write_exp_elt_opcode (BINOP_DIV);
			}
	;

exp	:	exp DIV exp
			{ write_exp_elt_opcode (BINOP_INTDIV); }
	;

exp	:	exp MOD exp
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

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_EQUAL);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode (BINOP_LEQ);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode (BINOP_GEQ);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp '<' exp
			{ write_exp_elt_opcode (BINOP_LESS);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode (BINOP_GTR);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			}
	;

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

exp	:	exp XOR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	;

exp	:	exp OR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

exp	:	exp ASSIGN exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	TRUEKEYWORD
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	FALSEKEYWORD
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  current_type = builtin_type (parse_kvtarch)->builtin_bool;
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type ($1.type);
			  current_type = $1.type;
			  write_exp_elt_longcst ((LONGEST)($1.val));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	NAME_OR_INT
			{ PASCAL_EXP_STYPE val;
			  parse_number ($1.stoken.ptr,
					$1.stoken.length, 0, &val);
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (val.typed_val_int.type);
			  current_type = val.typed_val_int.type;
			  write_exp_elt_longcst ((LONGEST)
						 val.typed_val_int.val);
			  write_exp_elt_opcode (OP_LONG);
			}
	;


exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  current_type = $1.type;
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	VARIABLE
			/* Already written by write_dollar_variable. */
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_int);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH (check_typedef ($3)));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	SIZEOF  '(' exp ')'      %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

exp	:	STRING
			{ /* C strings are converted into array constants with
			     an explicit null byte added at the end.  Thus
			     the array upper bound is the string length.
			     There is no such thing in C as a completely empty
			     string. */
			  const char *sp = $1.ptr; int count = $1.length;
			  while (count-- > 0)
			    {
			      write_exp_elt_opcode (OP_LONG);
			      write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_char);
			      write_exp_elt_longcst ((LONGEST)(static_cast<signed char>(*sp++)));
			      write_exp_elt_opcode (OP_LONG);
			    }
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_char);
			  write_exp_elt_longcst ((LONGEST)'\0');
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_opcode (OP_ARRAY);
			  write_exp_elt_longcst ((LONGEST) 0);
			  write_exp_elt_longcst ((LONGEST) ($1.length));
			  write_exp_elt_opcode (OP_ARRAY); }
	;

/* Object pascal  */
exp	:	THIS
			{
			  struct value * this_val;
			  struct type * this_type;
			  write_exp_elt_opcode (OP_THIS);
			  write_exp_elt_opcode (OP_THIS);
			  /* We need type of this.  */
			  this_val = value_of_this (0);
			  if (this_val)
			    this_type = value_type (this_val);
			  else
			    this_type = NULL;
			  if (this_type)
			    {
			      if (TYPE_CODE (this_type) == TYPE_CODE_PTR)
				{
				  this_type = TYPE_TARGET_TYPE (this_type);
				  write_exp_elt_opcode (UNOP_IND);
				}
			    }

			  current_type = this_type;
			}
	;

/* end of object pascal.  */

block	:	BLOCKNAME
			{
			  if ($1.sym != 0)
			      $$ = SYMBOL_BLOCK_VALUE ($1.sym);
			  else
			    {
			      struct symtab *tem =
				  lookup_symtab (copy_name ($1.stoken));
			      if (tem)
				$$ = BLOCKVECTOR_BLOCK (BLOCKVECTOR (tem), STATIC_BLOCK);
			      else
				error (_("No file or function \"%s\"."),
				       copy_name ($1.stoken));
			    }
			}
	;

block	:	block COLONCOLON name
			{ struct symbol *tem
			    = lookup_symbol (copy_name ($3), $1,
					     VAR_DOMAIN, (int *) NULL);
			  if (!tem || SYMBOL_CLASS (tem) != LOC_BLOCK)
			    error (_("No function \"%s\" in specified context."),
				   copy_name ($3));
			  $$ = SYMBOL_BLOCK_VALUE (tem); }
	;

variable:	block COLONCOLON name
			{ struct symbol *sym;
			  sym = lookup_symbol (copy_name ($3), $1,
					       VAR_DOMAIN, (int *) NULL);
			  if (sym == 0)
			    error (_("No symbol \"%s\" in specified context."),
				   copy_name ($3));

			  write_exp_elt_opcode (OP_VAR_VALUE);
			  /* block_found is set by lookup_symbol.  */
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

qualified_name:	typebase COLONCOLON name
			{
			  struct type *type = $1;
			  if (TYPE_CODE (type) != TYPE_CODE_STRUCT
			      && TYPE_CODE (type) != TYPE_CODE_UNION)
			    error (_("`%s' is not defined as an aggregate type."),
				   TYPE_NAME (type) != nullptr ? TYPE_NAME (type) : "");

			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (type);
			  write_exp_string ($3);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	;

variable:	qualified_name
	|	COLONCOLON name
			{ write_global_name ($2); }
	;

variable:	name_not_typename
			{ write_name_var ($1); }
	;

ptype	:	typebase
	;

type	:	ptype
	;

typebase	/* Implements (approximately): (type-qualifier)* type-specifier */
	:	'^' typebase
			{ $$ = lookup_pointer_type ($2); }
	|	TYPENAME
			{ $$ = $1.type; }
	|	STRUCT name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	/* "const" and "volatile" are curently ignored.  A type qualifier
	   after the type is handled in the ptype rule.  I think these could
	   be too.  */
	;

name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	NAME_OR_INT  { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
/* These would be useful if name_not_typename was useful, but it is just
   a fake for "variable", so these cause reduce/reduce conflicts because
   the parser can't tell whether NAME_OR_INT is a name_not_typename (=variable,
   =exp) or just an exp.  If name_not_typename was ever used in an lvalue
   context where only a name could occur, this might be useful.
  	|	NAME_OR_INT
 */
	;

%%

static void write_global_name(stoken name) {
  char *copy = copy_name(name);
  symbol *sym = lookup_symbol(copy, nullptr, VAR_DOMAIN, nullptr);
  if (sym) {
    write_exp_elt_opcode(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    return;
  }
  minimal_symbol *msymbol = lookup_minimal_symbol(copy, nullptr, nullptr);
  if (msymbol != nullptr)
    write_exp_msymbol(msymbol);
  else if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  else
    error(_("No symbol \"%s\" in current context."), copy);
}

static void write_name_var(symtoken name) {
  symbol *sym = name.sym;
  if (sym) {
    if (symbol_read_needs_frame(sym)) {
      if (innermost_block == 0 || contained_in(block_found, innermost_block))
        innermost_block = block_found;
    }
    write_exp_elt_opcode(OP_VAR_VALUE);
    // No block: the selected frame's is used.
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    current_type = sym->type;
  } else if (name.is_a_field_of_this) {
    // An Object Pascal method's field: this->field.
    if (innermost_block == 0 || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(STRUCTOP_PTR);
    write_exp_string(name.stoken);
    write_exp_elt_opcode(STRUCTOP_PTR);
    // We need type of this.
    value *this_val = value_of_this(0);
    type *this_type = this_val != nullptr ? value_type(this_val) : nullptr;
    current_type = this_type != nullptr
                       ? lookup_struct_elt_type(this_type, copy_name(name.stoken), 0)
                       : nullptr;
  } else
    write_global_name(name.stoken);
}

/* Take care of parsing a number (anything that starts with a digit).  */

static int parse_number(const char *p, int len, int parsed_float, PASCAL_EXP_STYPE *putithere) {
  if (parsed_float) {
    if (!parse_c_float(parse_kvtarch, p, len, &putithere->typed_val_float.dval,
                       &putithere->typed_val_float.type))
      return ERROR;
    return FLOAT;
  }

  ULONGEST n = 0, prevn = 0;
  int base = input_radix;
  int unsigned_p = 0;
  int long_p = 0;
  int suffix_seen = 0;

  // Handle base-switching prefixes 0x, 0t, 0d, 0.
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
    int c = tolower(static_cast<unsigned char>(*p++));
    if (c == 'l') {
      ++long_p;
      suffix_seen = 1;
      continue;
    }
    if (c == 'u') {
      unsigned_p = 1;
      suffix_seen = 1;
      continue;
    }
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base > 10 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return ERROR;
    if (suffix_seen || digit >= base)
      return ERROR;
    n = n * base + digit;
    // A value that did not grow overflowed.
    if (n != 0 && static_cast<LONGEST>(n) <= static_cast<LONGEST>(prevn))
      unsigned_p = 1;
    if (unsigned_p && n != 0 && n <= prevn)
      error(_("Numeric constant too large."));
    prevn = n;
  }

  int int_bit = kvtarch_int_bit(parse_kvtarch);
  int long_bit = kvtarch_long_bit(parse_kvtarch);
  int long_long_bit = kvtarch_long_long_bit(parse_kvtarch);
  const struct builtin_type *bt = builtin_type(parse_kvtarch);
  ULONGEST high_bit;
  type *unsigned_type, *signed_type;
  auto fits = [&](int bits) { return bits >= 64 || (n >> bits) == 0; };
  if (long_p == 0 && fits(int_bit)) {
    high_bit = static_cast<ULONGEST>(1) << (int_bit - 1);
    unsigned_type = bt->builtin_unsigned_int;
    signed_type = bt->builtin_int;
  } else if (long_p <= 1 && fits(long_bit)) {
    high_bit = static_cast<ULONGEST>(1) << (long_bit - 1);
    unsigned_type = bt->builtin_unsigned_long;
    signed_type = bt->builtin_long;
  } else {
    int shift = long_long_bit > 64 ? 63 : long_long_bit - 1;
    high_bit = static_cast<ULONGEST>(1) << shift;
    unsigned_type = bt->builtin_unsigned_long_long;
    signed_type = bt->builtin_long_long;
  }
  putithere->typed_val_int.val = static_cast<LONGEST>(n);
  if (unsigned_p || (n & high_bit))
    putithere->typed_val_int.type = unsigned_type;
  else
    putithere->typed_val_int.type = signed_type;
  return INT;
}

namespace {
struct token {
  const char *oper;
  int token;
};
} // namespace

static const token tokentab3[] = {{"shr", RSH}, {"shl", LSH}, {"and", ANDAND}, {"div", DIV},
                                  {"not", NOT}, {"mod", MOD}, {"inc", INCREMENT},
                                  {"dec", DECREMENT}, {"xor", XOR}};

static const token tokentab2[] = {{"or", OR},     {"<>", NOTEQUAL}, {"<=", LEQ},
                                  {">=", GEQ},    {":=", ASSIGN},   {"::", COLONCOLON}};

// An upper-cased copy of the first LEN characters of TOKSTART.
static std::string uptok(const char *tokstart, int namelen) {
  std::string s(tokstart, namelen);
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The buffer of string literals and field names.
static std::string tempbuf;

// The parse's own copy of the text: names found in another case are
// re-cased here, not in the caller's text.
static std::string parse_text;

static bool is_name_char(int c) {
  return c == '_' || c == '$' || isalnum(c);
}

// A name of the current type's fields, or a symbol, or neither.
static void classify_name(const std::string &copy, symbol **sym, bool *is_a_field,
                          int *is_a_field_of_this) {
  *sym = nullptr;
  *is_a_field = false;
  *is_a_field_of_this = 0;
  if (search_field && current_type)
    *is_a_field = lookup_struct_elt_type(current_type, copy.c_str(), 1) != nullptr;
  if (*is_a_field)
    return;
  *sym = lookup_symbol(copy.c_str(), expression_context_block, VAR_DOMAIN,
                       parse_language->la_language == language_cplus ? is_a_field_of_this
                                                                      : nullptr);
}

static int pascal_exp_lex(void) {
  int c;
  int namelen;
  const char *tokstart;
  int explen;
  std::string uptokstart;

retry:
  prev_lexptr = lexptr;
  tokstart = lexptr;
  explen = static_cast<int>(strlen(lexptr));

  // See if it is a special token of length 3.
  if (explen > 2)
    for (const token &t : tokentab3)
      if (strncasecmp(tokstart, t.oper, 3) == 0 &&
          (!isalpha(static_cast<unsigned char>(t.oper[0])) || explen == 3 ||
           !is_name_char(static_cast<unsigned char>(tokstart[3])))) {
        lexptr += 3;
        pascal_exp_lval.opcode = BINOP_END;
        return t.token;
      }

  // See if it is a special token of length 2.
  if (explen > 1)
    for (const token &t : tokentab2)
      if (strncasecmp(tokstart, t.oper, 2) == 0 &&
          (!isalpha(static_cast<unsigned char>(t.oper[0])) || explen == 2 ||
           !is_name_char(static_cast<unsigned char>(tokstart[2])))) {
        lexptr += 2;
        pascal_exp_lval.opcode = BINOP_END;
        return t.token;
      }

  switch (c = static_cast<unsigned char>(*tokstart)) {
  case 0:
    return 0;

  case ' ':
  case '\t':
  case '\n':
    lexptr++;
    goto retry;

  case '\'': {
    // A character constant, or a quoted name.
    lexptr++;
    c = static_cast<unsigned char>(*lexptr++);
    if (c == '\\') {
      char *p = const_cast<char *>(lexptr);
      c = parse_escape(parse_kvtarch, &p);
      lexptr = p;
    } else if (c == '\'')
      error(_("Empty character constant."));
    pascal_exp_lval.typed_val_int.val = static_cast<signed char>(c);
    pascal_exp_lval.typed_val_int.type = builtin_type(parse_kvtarch)->builtin_char;
    c = static_cast<unsigned char>(*lexptr++);
    if (c != '\'') {
      namelen = static_cast<int>(skip_quoted(const_cast<char *>(tokstart)) - tokstart);
      if (namelen > 2) {
        lexptr = tokstart + namelen;
        if (lexptr[-1] != '\'')
          error(_("Unmatched single quote."));
        namelen -= 2;
        tokstart++;
        goto tryname;
      }
      error(_("Invalid character constant."));
    }
    return INT;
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
    // Might be a floating point number.
    if (!isdigit(static_cast<unsigned char>(lexptr[1]))) {
      lexptr++;
      return c;
    }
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
    // It's a number.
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
      // This test includes !hex because 'e' is a valid hex digit and
      // thus does not indicate a floating point number when the radix is
      // hex.
      if (!hex && !got_e && (*p == 'e' || *p == 'E'))
        got_dot = got_e = 1;
      // This test does not include !hex, because a '.' always indicates
      // a decimal floating point number regardless of the radix.
      else if (!got_dot && *p == '.')
        got_dot = 1;
      else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+'))
        // This is the sign of the exponent, not the end of the number.
        continue;
      // We will take any letters or digits.  parse_number will complain
      // if past the radix, or if L or U are not final.
      else if ((*p < '0' || *p > '9') && ((*p < 'a' || *p > 'z') && (*p < 'A' || *p > 'Z')))
        break;
    }
    toktype = parse_number(tokstart, static_cast<int>(p - tokstart), got_dot | got_e,
                           &pascal_exp_lval);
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
  case '|':
  case '&':
  case '^':
  case '~':
  case '!':
  case '@':
  case '<':
  case '>':
  case '[':
  case ']':
  case '?':
  case ':':
  case '=':
  case '{':
  case '}':
    lexptr++;
    return c;

  case '"': {
    // Build the internal form of the input string in tempbuf.
    tempbuf.clear();
    const char *tokptr = tokstart + 1;
    for (;;) {
      c = static_cast<unsigned char>(*tokptr);
      if (c == '\\') {
        tokptr++;
        char *p = const_cast<char *>(tokptr);
        int e = parse_escape(parse_kvtarch, &p);
        tokptr = p;
        if (e != -1)
          tempbuf.push_back(static_cast<char>(e));
      } else if (c == '\0' || c == '"')
        break;
      else {
        tempbuf.push_back(static_cast<char>(c));
        tokptr++;
      }
    }
    if (*tokptr++ != '"')
      error(_("Unterminated string in expression."));
    pascal_exp_lval.sval.ptr = tempbuf.data();
    pascal_exp_lval.sval.length = static_cast<int>(tempbuf.size());
    lexptr = tokptr;
    return STRING;
  }

  default:
    break;
  }

  if (!(c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    // We must have come across a bad character (e.g. ';').
    error(_("Invalid character '%c' in expression."), c);

  // It's a name.  See how long it is.
  namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]); is_name_char(c) || c == '<';) {
    // Template parameter lists are part of the name.
    if (c == '<') {
      int i = namelen;
      int nesting_level = 1;
      while (tokstart[++i] != '\0') {
        if (tokstart[i] == '<')
          nesting_level++;
        else if (tokstart[i] == '>') {
          if (--nesting_level == 0)
            break;
        }
      }
      if (tokstart[i] == '>')
        namelen = i;
      else
        break;
    }
    // do NOT uppercase internals because of registers !!!
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }

  {
    uptokstart = uptok(tokstart, namelen);
    // The token "if" terminates the expression and is NOT removed from
    // the input stream.
    if (namelen == 2 && uptokstart == "IF")
      return 0;

    lexptr += namelen;

  tryname:
    // Catch specific keywords.
    uptokstart = uptok(tokstart, namelen);
    if (uptokstart == "OBJECT" || uptokstart == "CLASS")
      return CLASS;
    if (uptokstart == "RECORD")
      return STRUCT;
    if (uptokstart == "SIZEOF")
      return SIZEOF;
    if (uptokstart == "TRUE") {
      pascal_exp_lval.lval = 1;
      return TRUEKEYWORD;
    }
    if (uptokstart == "FALSE") {
      pascal_exp_lval.lval = 0;
      return FALSEKEYWORD;
    }
    if (uptokstart == "SELF" &&
        lookup_symbol(this_name, expression_context_block, VAR_DOMAIN, nullptr) != nullptr)
      return THIS;
  }

  pascal_exp_lval.sval.ptr = tokstart;
  pascal_exp_lval.sval.length = namelen;

  if (*tokstart == '$') {
    // $ is the normal prefix for pascal hexadecimal values but this
    // conflicts with the debugger's convenience variables.
    write_dollar_variable(pascal_exp_lval.sval);
    return VARIABLE;
  }

  // Use token-type BLOCKNAME for symbols that happen to be defined as
  // functions or symtabs.  If this is not so, then ...  Use token-type
  // TYPENAME for symbols that happen to be defined currently as names of
  // types; NAME for other symbols.  The caller is not constrained to care
  // about the distinction.
  {
    std::string tmp(tokstart, namelen);
    symbol *sym;
    bool is_a_field;
    int is_a_field_of_this;
    // The name as typed, then in upper case, then capitalised.  The text
    // is this parse's copy, so it may be re-cased.
    classify_name(tmp, &sym, &is_a_field, &is_a_field_of_this);
    char *text = const_cast<char *>(tokstart);
    if (!sym && !is_a_field && !is_a_field_of_this) {
      for (char &ch : tmp)
        if (ch >= 'a' && ch <= 'z')
          ch = static_cast<char>(ch - 'a' + 'A');
      classify_name(tmp, &sym, &is_a_field, &is_a_field_of_this);
      if (sym || is_a_field || is_a_field_of_this)
        memcpy(text, tmp.data(), namelen);
    }
    if (!sym && !is_a_field && !is_a_field_of_this) {
      for (size_t i = 0; i < tmp.size(); i++) {
        char &ch = tmp[i];
        if (i == 0 && ch >= 'a' && ch <= 'z')
          ch = static_cast<char>(ch - 'a' + 'A');
        else if (i > 0 && ch >= 'A' && ch <= 'Z')
          ch = static_cast<char>(ch - 'A' + 'a');
      }
      classify_name(tmp, &sym, &is_a_field, &is_a_field_of_this);
      if (sym || is_a_field || is_a_field_of_this)
        memcpy(text, tmp.data(), namelen);
    }
    // Call lookup_symtab, not lookup_partial_symtab, in case there are
    // no psymtabs (coff, xcoff, or some future change to blow away the
    // psymtabs once symbols are read).
    if (is_a_field) {
      tempbuf.assign(tokstart, namelen);
      pascal_exp_lval.sval.ptr = tempbuf.c_str();
      pascal_exp_lval.sval.length = namelen;
      return FIELDNAME;
    }
    if ((sym && SYMBOL_CLASS(sym) == LOC_BLOCK) || lookup_symtab(tmp.c_str())) {
      pascal_exp_lval.ssym.sym = sym;
      pascal_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
      return BLOCKNAME;
    }
    if (sym && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
      // Despite the following flaw, we need to keep this code enabled:
      // nested types like A::B::C are looked ahead here.
      symbol *best_sym = sym;
      const char *p = lexptr;
      for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
          ++p;
        if (*p != ':' || p[1] != ':')
          break;
        p += 2;
        while (*p == ' ' || *p == '\t' || *p == '\n')
          ++p;
        const char *namestart = p;
        while (is_name_char(static_cast<unsigned char>(*p)))
          ++p;
        if (p == namestart)
          break;
        std::string ncopy = tmp + "::" + std::string(namestart, p - namestart);
        symbol *cur_sym = lookup_symbol(ncopy.c_str(), expression_context_block, VAR_DOMAIN,
                                        nullptr);
        if (cur_sym == nullptr || SYMBOL_CLASS(cur_sym) != LOC_TYPEDEF)
          break;
        best_sym = cur_sym;
        lexptr = p;
      }
      pascal_exp_lval.tsym.type = SYMBOL_TYPE(best_sym);
      return TYPENAME;
    }
    pascal_exp_lval.tsym.type =
        language_lookup_primitive_type_by_name(parse_language, parse_kvtarch, tmp.c_str());
    if (pascal_exp_lval.tsym.type != nullptr)
      return TYPENAME;

    // Input names that aren't symbols but ARE valid hex numbers, when the
    // input radix permits them, can be names or numbers depending on the
    // parse.  Note we support radixes > 16 here.
    if (!sym && ((tokstart[0] >= 'a' && tokstart[0] < 'a' + static_cast<int>(input_radix) - 10) ||
                 (tokstart[0] >= 'A' && tokstart[0] < 'A' + static_cast<int>(input_radix) - 10))) {
      PASCAL_EXP_STYPE newlval; // Its value is ignored.
      int hextype = parse_number(tokstart, namelen, 0, &newlval);
      if (hextype == INT) {
        pascal_exp_lval.ssym.sym = sym;
        pascal_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
        return NAME_OR_INT;
      }
    }

    // Any other kind of symbol.
    pascal_exp_lval.ssym.sym = sym;
    pascal_exp_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    return NAME;
  }
}

static void reset_parser_debug(void *p) { pascal_exp_debug = *static_cast<int *>(p); }

// The caller's text and this parse's copy of it: the caller gets its own
// position back, also when an error ends the parse.
static const char *caller_text;

static void restore_caller_text(void *) {
  if (caller_text != nullptr && lexptr != nullptr && lexptr >= parse_text.c_str() &&
      lexptr <= parse_text.c_str() + parse_text.size())
    lexptr = caller_text + (lexptr - parse_text.c_str());
  if (caller_text != nullptr && prev_lexptr != nullptr && prev_lexptr >= parse_text.c_str() &&
      prev_lexptr <= parse_text.c_str() + parse_text.size())
    prev_lexptr = caller_text + (prev_lexptr - parse_text.c_str());
  caller_text = nullptr;
}

int pascal_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = pascal_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  pascal_exp_debug = parser_debug;
  type_stack.clear();
  parse_text = lexptr;
  caller_text = lexptr;
  lexptr = parse_text.c_str();
  prev_lexptr = nullptr;
  make_cleanup(restore_caller_text, nullptr);
  int result = pascal_exp_parse();
  do_cleanups(back_to);
  return result;
}

void pascal_error(const char *msg) {
  if (prev_lexptr)
    lexptr = prev_lexptr;
  // The message shows this parse's text, names as they were found.
  error(_("A %s in expression, near `%s'."), (msg ? msg : "error"), lexptr);
}

static void pascal_exp_error(const char *msg) { pascal_error(msg); }
