/* The grammar and lexer of Fortran expressions.  One ambiguous
   nonterminal for expressions, ordered by precedence declarations; the
   lexer reads Fortran's dot operators, logical literals, quoted strings
   with doubled quotes, "d" exponents and type keywords.  Each rule
   appends its part of the expression in postfix order.  */

%define api.prefix {f_exp_}
%define parse.trace
/* The precedences settle every choice.  */
%expect 0

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/lang/f-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/value.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/value.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYFPRINTF parser_fprintf
#define YYMALLOC parse_stack_malloc
#define YYFREE parse_stack_free

static int f_exp_lex(void);
static void f_exp_error(const char *msg);
static int parse_number(const char *p, int len, int parsed_float, F_EXP_STYPE *putithere);
static void write_variable(symtoken name);

static const struct builtin_f_type *ftypes(void) { return builtin_f_type(parse_kvtarch); }
}

%union {
  struct {
    LONGEST val;
    struct type *type;
  } typed_val;
  DOUBLEST dval;
  struct symbol *sym;
  struct type *tval;
  struct stoken sval;
  struct ttype tsym;
  struct symtoken ssym;
  int voidval;
  int lval;
  enum exp_opcode opcode;
}

%type <voidval> exp type_exp start variable
%type <tval> type typebase ptype
%type <lval> nonempty_typelist abs_decl direct_abs_decl func_mod

%token <typed_val> INT
%token <dval> FLOAT
%token <sval> STRING_LITERAL
%token <lval> BOOLEAN_LITERAL
%token <ssym> NAME
%token <tsym> TYPENAME
%type <sval> name
%type <ssym> name_not_typename
%token <ssym> NAME_OR_INT
%token SIZEOF
%token ERROR
%token INT_KEYWORD INT_S2_KEYWORD LOGICAL_S1_KEYWORD LOGICAL_S2_KEYWORD
%token LOGICAL_S8_KEYWORD LOGICAL_KEYWORD REAL_KEYWORD REAL_S8_KEYWORD
%token REAL_S16_KEYWORD COMPLEX_S8_KEYWORD COMPLEX_S16_KEYWORD COMPLEX_S32_KEYWORD
%token BOOL_AND BOOL_OR BOOL_NOT
%token CHARACTER
%token <voidval> VARIABLE
/* Tokens that only order precedences or that the lexer never makes.  */
%token <opcode> ASSIGN_MODIFY
%token ABOVE_COMMA
%token NOTEQUAL EQUAL GEQ LEQ GREATERTHAN LESSTHAN
%token LSH RSH
%token STARSTAR
%token UNARY


%right '='
%left BOOL_OR
%left BOOL_AND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left LESSTHAN GREATERTHAN LEQ GEQ
%left '@'
%left '+' '-'
%left '*' '/'
%right STARSTAR
%precedence '%'
%precedence UNARY
%precedence '('

%%

start   :	exp
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE); }
	;

exp     :       '(' exp ')'
			{ }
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

exp	:	BOOL_NOT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	'~' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_COMPLEMENT); }
	;

exp	:	SIZEOF exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

/* A parenthesised list after a value is a call, an element, a section
   or a substring: the evaluator decides.  */
exp	:	exp '('
			{ start_arglist (); }
		arglist ')'
			{ write_exp_elt_opcode (OP_FORTRAN_ARGLIST);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FORTRAN_ARGLIST); }
	;

arglist	:	%empty
	;

arglist	:	exprlist
	;

/* A subrange stands alone in its list: a(1:2, 3) is an error.  */
arglist :	subrange
			{ arglist_len = 1; }
	;

exprlist:	exp
			{ arglist_len = 1; }
	|	exprlist ',' exp
			{ arglist_len++; }
	;

/* There are four sorts of subrange types in F90.  */

subrange:	exp ':' exp
			{ write_exp_elt_opcode (OP_FORTRAN_RANGE);
			  write_exp_elt_longcst (NONE_BOUND_DEFAULT);
			  write_exp_elt_opcode (OP_FORTRAN_RANGE); }
	;

subrange:	exp ':'
			{ write_exp_elt_opcode (OP_FORTRAN_RANGE);
			  write_exp_elt_longcst (HIGH_BOUND_DEFAULT);
			  write_exp_elt_opcode (OP_FORTRAN_RANGE); }
	;

subrange:	':' exp
			{ write_exp_elt_opcode (OP_FORTRAN_RANGE);
			  write_exp_elt_longcst (LOW_BOUND_DEFAULT);
			  write_exp_elt_opcode (OP_FORTRAN_RANGE); }
	;

subrange:	':'
			{ write_exp_elt_opcode (OP_FORTRAN_RANGE);
			  write_exp_elt_longcst (BOTH_BOUND_DEFAULT);
			  write_exp_elt_opcode (OP_FORTRAN_RANGE); }
	;

complexnum:     exp ',' exp
                	{ }
        ;

exp	:	'(' complexnum ')'
                	{ write_exp_elt_opcode(OP_COMPLEX_PAIR);
			  write_exp_elt_type (ftypes()->builtin_complex_s16);
                	  write_exp_elt_opcode(OP_COMPLEX_PAIR); }
	;

exp	:	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp     :       exp '%' name
                        { write_exp_elt_opcode (STRUCTOP_STRUCT);
                          write_exp_string ($3);
                          write_exp_elt_opcode (STRUCTOP_STRUCT); }
        ;

/* Binary operators in order of decreasing precedence.  */

exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp STARSTAR exp
			{ write_exp_elt_opcode (BINOP_EXP); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode (BINOP_SUB); }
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

exp	:	exp LESSTHAN exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp GREATERTHAN exp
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

exp     :       exp BOOL_AND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;


exp	:	exp BOOL_OR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_longcst ((LONGEST)($1.val));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	NAME_OR_INT
			{ F_EXP_STYPE val;
			  parse_number ($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (val.typed_val.type);
			  write_exp_elt_longcst ((LONGEST)val.typed_val.val);
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type (ftypes()->builtin_real_s8);
			  write_exp_elt_dblcst ($1);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	VARIABLE
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (ftypes()->builtin_integer);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH (check_typedef ($3)));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp     :       BOOLEAN_LITERAL
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL);
			}
        ;

exp	:	STRING_LITERAL
			{
			  write_exp_elt_opcode (OP_STRING);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_STRING);
			}
	;

variable:	name_not_typename
			{ write_variable ($1); }
	;

type    :       ptype
        ;

ptype	:	typebase
	|	typebase abs_decl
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
	| 	direct_abs_decl func_mod
			{ push_type (tp_function); }
	|	func_mod
			{ push_type (tp_function); }
	;

/* The parameter types are not kept.  */
func_mod:	'(' ')'
			{ $$ = 0; }
	|	'(' nonempty_typelist ')'
			{ $$ = 0; }
	;

typebase  /* Implements (approximately): (type-qualifier)* type-specifier */
	:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = ftypes()->builtin_integer; }
	|	INT_S2_KEYWORD
			{ $$ = ftypes()->builtin_integer_s2; }
	|	CHARACTER
			{ $$ = ftypes()->builtin_character; }
	|	LOGICAL_S8_KEYWORD
			{ $$ = ftypes()->builtin_logical_s8; }
	|	LOGICAL_KEYWORD
			{ $$ = ftypes()->builtin_logical; }
	|	LOGICAL_S2_KEYWORD
			{ $$ = ftypes()->builtin_logical_s2; }
	|	LOGICAL_S1_KEYWORD
			{ $$ = ftypes()->builtin_logical_s1; }
	|	REAL_KEYWORD
			{ $$ = ftypes()->builtin_real; }
	|	REAL_S8_KEYWORD
			{ $$ = ftypes()->builtin_real_s8; }
	|	REAL_S16_KEYWORD
			{ $$ = ftypes()->builtin_real_s16; }
	|	COMPLEX_S8_KEYWORD
			{ $$ = ftypes()->builtin_complex_s8; }
	|	COMPLEX_S16_KEYWORD
			{ $$ = ftypes()->builtin_complex_s16; }
	|	COMPLEX_S32_KEYWORD
			{ $$ = ftypes()->builtin_complex_s32; }
	;

nonempty_typelist
	:	type
		{ $$ = 1; }
	|	nonempty_typelist ',' type
		{ $$ = $1 + 1; }
	;

name	:	NAME
			{ $$ = $1.stoken; }
	;

name_not_typename :	NAME
	;

%%

/* Take care of parsing a number (anything that starts with a digit).  */

static int parse_number(const char *p, int len, int parsed_float, F_EXP_STYPE *putithere) {
  if (parsed_float) {
    // The host reads the number, a "d" exponent spelled as "e".
    std::string tmp(p, len);
    for (char &c : tmp)
      if (c == 'd' || c == 'D')
        c = 'e';
    putithere->dval = atof(tmp.c_str());
    return FLOAT;
  }

  LONGEST n = 0;
  LONGEST prevn = 0;
  int base = input_radix;
  int unsigned_p = 0;
  int long_p = 0;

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
    int c = static_cast<unsigned char>(*p++);
    if (isupper(c))
      c = tolower(c);
    if (len == 0 && c == 'l')
      long_p = 1;
    else if (len == 0 && c == 'u')
      unsigned_p = 1;
    else {
      int i;
      if (c >= '0' && c <= '9')
        i = c - '0';
      else if (c >= 'a' && c <= 'f')
        i = c - 'a' + 10;
      else
        return ERROR;
      if (i >= base)
        return ERROR;
      // Computed unsigned: an overflow wraps as the check below expects.
      n = static_cast<LONGEST>(static_cast<ULONGEST>(n) * base + i);
      // Portably test for overflow (only works for nonzero values).
      if ((prevn >= n) && n != 0)
        unsigned_p = 1;
      if (range_check != range_check_off && unsigned_p &&
          (static_cast<unsigned int>(prevn) >= static_cast<unsigned int>(n)) && n != 0)
        range_error(_("Overflow on numeric constant."));
      prevn = n;
    }
  }

  // Type the number: long when marked or when it does not fit an int of
  // an architecture whose int and long differ.
  int int_bit = kvtarch_int_bit(parse_kvtarch);
  int long_bit = kvtarch_long_bit(parse_kvtarch);
  ULONGEST high_bit;
  type *unsigned_type, *signed_type;
  const struct builtin_type *bt = builtin_type(parse_kvtarch);
  ULONGEST un = static_cast<ULONGEST>(n) >> 2;
  if (long_p == 0 && (un >> (int_bit - 2)) == 0) {
    high_bit = static_cast<ULONGEST>(1) << (int_bit - 1);
    unsigned_type = bt->builtin_unsigned_int;
    signed_type = bt->builtin_int;
  } else if (long_p == 0 && int_bit == long_bit) {
    high_bit = static_cast<ULONGEST>(1) << (int_bit - 1);
    unsigned_type = bt->builtin_unsigned_int;
    signed_type = bt->builtin_int;
  } else {
    int bits = long_bit;
    if (bits > static_cast<int>(sizeof(ULONGEST) * 8))
      bits = sizeof(ULONGEST) * 8;
    high_bit = static_cast<ULONGEST>(1) << (bits - 1);
    unsigned_type = bt->builtin_unsigned_long;
    signed_type = bt->builtin_long;
  }
  putithere->typed_val.val = n;
  if (unsigned_p || (static_cast<ULONGEST>(n) & high_bit))
    putithere->typed_val.type = unsigned_type;
  else
    putithere->typed_val.type = signed_type;
  return INT;
}

namespace {
struct token {
  const char *oper;
  int token;
};
} // namespace

static const token dot_ops[] = {
    {".and.", BOOL_AND},     {".AND.", BOOL_AND},     {".or.", BOOL_OR},
    {".OR.", BOOL_OR},       {".not.", BOOL_NOT},     {".NOT.", BOOL_NOT},
    {".eq.", EQUAL},         {".EQ.", EQUAL},         {".eqv.", EQUAL},
    {".NEQV.", NOTEQUAL},    {".neqv.", NOTEQUAL},    {".EQV.", EQUAL},
    {".ne.", NOTEQUAL},      {".NE.", NOTEQUAL},      {".le.", LEQ},
    {".LE.", LEQ},           {".ge.", GEQ},           {".GE.", GEQ},
    {".gt.", GREATERTHAN},   {".GT.", GREATERTHAN},   {".lt.", LESSTHAN},
    {".LT.", LESSTHAN},      {nullptr, 0}};

namespace {
struct f77_boolean_val {
  const char *name;
  int value;
};
} // namespace

static const f77_boolean_val boolean_values[] = {
    {".true.", 1}, {".TRUE.", 1}, {".false.", 0}, {".FALSE.", 0}, {nullptr, 0}};

// The longer spellings stand before their prefixes.
static const token f77_keywords[] = {
    {"complex_16", COMPLEX_S16_KEYWORD}, {"complex_32", COMPLEX_S32_KEYWORD},
    {"character", CHARACTER},            {"integer_2", INT_S2_KEYWORD},
    {"logical_1", LOGICAL_S1_KEYWORD},   {"logical_2", LOGICAL_S2_KEYWORD},
    {"logical_8", LOGICAL_S8_KEYWORD},   {"complex_8", COMPLEX_S8_KEYWORD},
    {"integer", INT_KEYWORD},            {"logical", LOGICAL_KEYWORD},
    {"real_16", REAL_S16_KEYWORD},       {"complex", COMPLEX_S8_KEYWORD},
    {"sizeof", SIZEOF},                  {"real_8", REAL_S8_KEYWORD},
    {"real", REAL_KEYWORD},              {nullptr, 0}};

// The keyword that the name of NAMELEN characters at TOKSTART spells: the
// whole name, or a keyword followed by "_" and digits only (integer_4);
// realval is a name.
static int f77_keyword(const char *tokstart, int namelen) {
  for (int i = 0; f77_keywords[i].oper != nullptr; i++) {
    int len = static_cast<int>(strlen(f77_keywords[i].oper));
    if (len > namelen || strncmp(tokstart, f77_keywords[i].oper, len) != 0)
      continue;
    if (len == namelen)
      return f77_keywords[i].token;
    if (tokstart[len] != '_' || len + 1 == namelen)
      continue;
    int j = len + 1;
    while (j < namelen && isdigit(static_cast<unsigned char>(tokstart[j])))
      j++;
    if (j == namelen)
      return f77_keywords[i].token;
  }
  return 0;
}

// The buffer of the last string literal: a quoted string's characters,
// doubled quotes made single.
static std::string tempbuf;

// A quoted string at LEXPTR: the characters up to the next lone quote;
// -1 when the text ends first or the string is empty.
static int match_string_literal(void) {
  const char *tokptr = lexptr;
  tempbuf.clear();
  for (tokptr++; *tokptr != '\0'; tokptr++) {
    if (*tokptr == *lexptr) {
      if (tokptr[1] == *lexptr)
        tokptr++;
      else
        break;
    }
    tempbuf.push_back(*tokptr);
  }
  if (*tokptr == '\0' || tempbuf.empty())
    return -1;
  f_exp_lval.sval.ptr = tempbuf.c_str();
  f_exp_lval.sval.length = static_cast<int>(tempbuf.size());
  lexptr = tokptr + 1;
  return STRING_LITERAL;
}

static int f_exp_lex(void) {
  int c;
  int namelen;
  const char *tokstart;

retry:
  prev_lexptr = lexptr;
  tokstart = lexptr;

  // First of all, let us make sure we are not dealing with the special
  // tokens .true. and .false. which evaluate to 1 and 0.
  if (*lexptr == '.')
    for (int i = 0; boolean_values[i].name != nullptr; i++)
      if (strncmp(tokstart, boolean_values[i].name, strlen(boolean_values[i].name)) == 0) {
        lexptr += strlen(boolean_values[i].name);
        f_exp_lval.lval = boolean_values[i].value;
        return BOOLEAN_LITERAL;
      }

  // See if it is a special .foo. operator.
  for (int i = 0; dot_ops[i].oper != nullptr; i++)
    if (strncmp(tokstart, dot_ops[i].oper, strlen(dot_ops[i].oper)) == 0) {
      lexptr += strlen(dot_ops[i].oper);
      return dot_ops[i].token;
    }

  // See if it is an exponentiation operator.
  if (strncmp(tokstart, "**", 2) == 0) {
    lexptr += 2;
    f_exp_lval.opcode = BINOP_EXP;
    return STARSTAR;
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
    int token = match_string_literal();
    if (token != -1)
      return token;
    break;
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
      return '.';
    }
    // FALL THRU into number case.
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
    int got_dot = 0, got_e = 0, got_d = 0, toktype;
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
      if (!hex && !got_e && (*p == 'e' || *p == 'E'))
        got_dot = got_e = 1;
      else if (!hex && !got_d && (*p == 'd' || *p == 'D'))
        got_dot = got_d = 1;
      else if (!hex && !got_dot && *p == '.')
        got_dot = 1;
      else if (((got_e && (p[-1] == 'e' || p[-1] == 'E')) ||
                (got_d && (p[-1] == 'd' || p[-1] == 'D'))) &&
               (*p == '-' || *p == '+'))
        // This is the sign of the exponent, not the end of the number.
        continue;
      // We will take any letters or digits.  parse_number will complain
      // if past the radix, or if L or U are not final.
      else if ((*p < '0' || *p > '9') && ((*p < 'a' || *p > 'z') && (*p < 'A' || *p > 'Z')))
        break;
    }
    toktype = parse_number(tokstart, static_cast<int>(p - tokstart), got_dot | got_e | got_d,
                           &f_exp_lval);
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
  case '[':
  case ']':
  case '?':
  case ':':
  case '=':
  case '{':
  case '}':
    lexptr++;
    return c;
  default:
    break;
  }

  if (!(c == '_' || c == '$' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    // We must have come across a bad character (e.g. ';').
    error(_("Invalid character '%c' in expression."), c);

  namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]);
       (c == '_' || c == '$' || c == ':' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z'));
       c = static_cast<unsigned char>(tokstart[++namelen]))
    ;

  // The token "if" terminates the expression and is NOT removed from the
  // input stream.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;

  lexptr += namelen;

  // Catch specific keywords.
  if (int keyword = f77_keyword(tokstart, namelen))
    return keyword;

  f_exp_lval.sval.ptr = tokstart;
  f_exp_lval.sval.length = namelen;

  if (*tokstart == '$') {
    write_dollar_variable(f_exp_lval.sval);
    return VARIABLE;
  }

  // Use token-type TYPENAME for symbols that happen to be defined
  // currently as names of types; NAME for other symbols.  The caller is
  // not constrained to care about the distinction.
  {
    char *tmp = copy_name(f_exp_lval.sval);
    symbol *sym = lookup_symbol(tmp, expression_context_block, VAR_DOMAIN, nullptr);
    if (sym && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
      f_exp_lval.tsym.type = SYMBOL_TYPE(sym);
      return TYPENAME;
    }
    f_exp_lval.tsym.type = language_lookup_primitive_type_by_name(parse_language, parse_kvtarch, tmp);
    if (f_exp_lval.tsym.type != nullptr)
      return TYPENAME;

    // Input names that aren't symbols but ARE valid hex numbers, when the
    // input radix permits them, can be names or numbers depending on the
    // parse.  Note we support radixes > 16 here.
    if (!sym && ((tokstart[0] >= 'a' && tokstart[0] < 'a' + static_cast<int>(input_radix) - 10) ||
                 (tokstart[0] >= 'A' && tokstart[0] < 'A' + static_cast<int>(input_radix) - 10))) {
      F_EXP_STYPE newlval; // Its value is ignored.
      int hextype = parse_number(tokstart, namelen, 0, &newlval);
      if (hextype == INT) {
        f_exp_lval.ssym.sym = sym;
        f_exp_lval.ssym.is_a_field_of_this = 0;
        return NAME_OR_INT;
      }
    }

    // Any other kind of symbol.
    f_exp_lval.ssym.sym = sym;
    f_exp_lval.ssym.is_a_field_of_this = 0;
    return NAME;
  }
}

static void write_variable(symtoken name) {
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
    return;
  }
  char *arg = copy_name(name.stoken);
  minimal_symbol *msymbol = lookup_minimal_symbol(arg, nullptr, nullptr);
  if (msymbol != nullptr)
    write_exp_msymbol(msymbol);
  else if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  else
    error(_("No symbol \"%s\" in current context."), copy_name(name.stoken));
}

static void reset_parser_debug(void *p) { f_exp_debug = *static_cast<int *>(p); }

int f_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = f_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  f_exp_debug = parser_debug;
  int result = f_exp_parse();
  do_cleanups(back_to);
  return result;
}

void f_error(const char *msg) {
  if (prev_lexptr)
    lexptr = prev_lexptr;
  error(_("A %s in expression, near `%s'."), (msg ? msg : "error"), lexptr);
}

static void f_exp_error(const char *msg) { f_error(msg); }
