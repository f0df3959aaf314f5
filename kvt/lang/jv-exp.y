/* The grammar and lexer of Java expressions.  One nonterminal a
   precedence level, as the language's own grammar has it: precedence and
   associativity come from the layering.  Assignments do not chain; a
   parenthesised expression followed by an operand is a cast; "new" is
   parsed and refused.  */

%define api.prefix {java_exp_}
%define parse.trace
/* The layering leaves no choice to the parser generator.  */
%expect 0

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/language.h"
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

static int java_exp_lex(void);
static void java_exp_error(const char *msg);

static type *java_type_from_name(stoken name);
static void push_expression_name(stoken name);
static void push_fieldnames(stoken name);
static stoken join_names(stoken a, stoken b);
static void move_name_before_index(void);
static void cast_to_parenthesised_type(void);

static const struct builtin_java_type *jtypes(void) { return builtin_java_type(parse_kvtarch); }
}

%union {
  LONGEST lval;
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
  const struct block *bval;
  enum exp_opcode opcode;
  struct internalvar *ivar;
  int *ivec;
}

%type <lval> rcurly Dims Dims_opt
%type <tval> ClassOrInterfaceType ClassType /* ReferenceType Type ArrayType */
%type <tval> IntegralType FloatingPointType NumericType PrimitiveType ArrayType PrimitiveOrArrayType

%token <typed_val_int> INTEGER_LITERAL
%token <typed_val_float> FLOATING_POINT_LITERAL

%token <sval> IDENTIFIER
%token <sval> STRING_LITERAL
%token <lval> BOOLEAN_LITERAL
%token <tsym> TYPENAME
%type <sval> Name SimpleName QualifiedName ForcedName

/* A NAME_OR_INT is a symbol which is not known in the symbol table, but
   which would parse as a valid number in the current input radix.  E.g.
   "c" when input_radix==16.  Depending on the parse, it will be turned
   into a name or into a number.  */
%token <sval> NAME_OR_INT

%token ERROR

/* Special type cases, put in to allow the parser to distinguish different
   legal basetypes.  */
%token LONG SHORT BYTE INT CHAR BOOLEAN DOUBLE FLOAT

%token VARIABLE

%token <opcode> ASSIGN_MODIFY

%token SUPER NEW

%token OROR ANDAND NOTEQUAL EQUAL GEQ LEQ RSH LSH DECREMENT INCREMENT

%%

start   :	exp1
	|	type_exp
	;

type_exp:	PrimitiveOrArrayType
		{
		  write_exp_elt_opcode(OP_TYPE);
		  write_exp_elt_type($1);
		  write_exp_elt_opcode(OP_TYPE);
		}
	;

PrimitiveOrArrayType:
		PrimitiveType
	|	ArrayType
	;

StringLiteral:
	STRING_LITERAL
		{
		  write_exp_elt_opcode (OP_STRING);
		  write_exp_string ($1);
		  write_exp_elt_opcode (OP_STRING);
		}
;

Literal:
	INTEGER_LITERAL
		{ write_exp_elt_opcode (OP_LONG);
		  write_exp_elt_type ($1.type);
		  write_exp_elt_longcst ((LONGEST)($1.val));
		  write_exp_elt_opcode (OP_LONG); }
|	NAME_OR_INT
		{ ULONGEST ival = 0;
		  DOUBLEST dval = 0;
		  struct type *t = nullptr;
		  java_parse_number ($1.ptr, $1.length, 0, &ival, &dval, &t);
		  write_exp_elt_opcode (OP_LONG);
		  write_exp_elt_type (t);
		  write_exp_elt_longcst (static_cast<LONGEST>(ival));
		  write_exp_elt_opcode (OP_LONG); }
|	FLOATING_POINT_LITERAL
		{ write_exp_elt_opcode (OP_DOUBLE);
		  write_exp_elt_type ($1.type);
		  write_exp_elt_dblcst ($1.dval);
		  write_exp_elt_opcode (OP_DOUBLE); }
|	BOOLEAN_LITERAL
		{ write_exp_elt_opcode (OP_LONG);
		  write_exp_elt_type (jtypes()->builtin_boolean);
		  write_exp_elt_longcst ((LONGEST)$1);
		  write_exp_elt_opcode (OP_LONG); }
|	StringLiteral
	;

/* UNUSED:
Type:
	PrimitiveType
|	ReferenceType
;
*/

PrimitiveType:
	NumericType
|	BOOLEAN
		{ $$ = jtypes()->builtin_boolean; }
;

NumericType:
	IntegralType
|	FloatingPointType
;

IntegralType:
	BYTE
		{ $$ = jtypes()->builtin_byte; }
|	SHORT
		{ $$ = jtypes()->builtin_short; }
|	INT
		{ $$ = jtypes()->builtin_int; }
|	LONG
		{ $$ = jtypes()->builtin_long; }
|	CHAR
		{ $$ = jtypes()->builtin_char; }
;

FloatingPointType:
	FLOAT
		{ $$ = jtypes()->builtin_float; }
|	DOUBLE
		{ $$ = jtypes()->builtin_double; }
;

ClassOrInterfaceType:
	Name
		{ $$ = java_type_from_name ($1); }
;

ClassType:
	ClassOrInterfaceType
;

ArrayType:
	PrimitiveType Dims
		{ $$ = java_array_type ($1, static_cast<int>($2)); }
|	Name Dims
		{ $$ = java_array_type (java_type_from_name ($1), static_cast<int>($2)); }
;

Name:
	IDENTIFIER
|	QualifiedName
;

ForcedName:
	SimpleName
|	QualifiedName
;

SimpleName:
	IDENTIFIER
|	NAME_OR_INT
;

QualifiedName:
	Name '.' SimpleName
		{ $$ = join_names ($1, $3); }
;

exp1:
	Expression
|	exp1 ',' Expression
		{ write_exp_elt_opcode (BINOP_COMMA); }
;

Primary:
	PrimaryNoNewArray
|	ArrayCreationExpression
;

PrimaryNoNewArray:
	Literal
|	'(' Expression ')'
|	ClassInstanceCreationExpression
|	FieldAccess
|	MethodInvocation
|	ArrayAccess
|	lcurly ArgumentList rcurly
		{ write_exp_elt_opcode (OP_ARRAY);
		  write_exp_elt_longcst ((LONGEST) 0);
		  write_exp_elt_longcst ((LONGEST) $3);
		  write_exp_elt_opcode (OP_ARRAY); }
;

lcurly:
	'{'
		{ start_arglist (); }
;

rcurly:
	'}'
		{ $$ = end_arglist () - 1; }
;

ClassInstanceCreationExpression:
	NEW ClassType '(' ArgumentList_opt ')'
		{ error (_("FIXME - ClassInstanceCreationExpression")); }
;

ArgumentList:
	Expression
		{ arglist_len = 1; }
|	ArgumentList ',' Expression
		{ arglist_len++; }
;

ArgumentList_opt:
	%empty
		{ arglist_len = 0; }
| ArgumentList
;

ArrayCreationExpression:
	NEW PrimitiveType DimExprs Dims_opt
		{ error (_("FIXME - ArrayCreationExpression")); }
|	NEW ClassOrInterfaceType DimExprs Dims_opt
		{ error (_("FIXME - ArrayCreationExpression")); }
;

DimExprs:
	DimExpr
|	DimExprs DimExpr
;

DimExpr:
	'[' Expression ']'
;

Dims:
	'[' ']'
		{ $$ = 1; }
|	Dims '[' ']'
		{ $$ = $1 + 1; }
;

Dims_opt:
	Dims
|	%empty
		{ $$ = 0; }
;

FieldAccess:
	Primary '.' SimpleName
		{ push_fieldnames ($3); }
|	VARIABLE '.' SimpleName
		{ push_fieldnames ($3); }
/*|	SUPER '.' SimpleName { FIXME } */
;

FuncStart:
	Name '('
		{ push_expression_name ($1); }
;

MethodInvocation:
	FuncStart
		{ start_arglist(); }
	ArgumentList_opt ')'
		{ write_exp_elt_opcode (OP_FUNCALL);
		  write_exp_elt_longcst ((LONGEST) end_arglist ());
		  write_exp_elt_opcode (OP_FUNCALL); }
|	Primary '.' SimpleName '(' ArgumentList_opt ')'
		{ error (_("Form of method invocation not implemented")); }
|	SUPER '.' SimpleName '(' ArgumentList_opt ')'
		{ error (_("Form of method invocation not implemented")); }
;

ArrayAccess:
	Name '[' Expression ']'
		{ push_expression_name ($1);
		  move_name_before_index ();
		  write_exp_elt_opcode (BINOP_SUBSCRIPT); }
|	VARIABLE '[' Expression ']'
		{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
|	PrimaryNoNewArray '[' Expression ']'
		{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
;

PostfixExpression:
	Primary
|	Name
		{ push_expression_name ($1); }
|	VARIABLE
		/* Already written by the lexer.  */
|	PostIncrementExpression
|	PostDecrementExpression
;

PostIncrementExpression:
	PostfixExpression INCREMENT
		{ write_exp_elt_opcode (UNOP_POSTINCREMENT); }
;

PostDecrementExpression:
	PostfixExpression DECREMENT
		{ write_exp_elt_opcode (UNOP_POSTDECREMENT); }
;

UnaryExpression:
	PreIncrementExpression
|	PreDecrementExpression
|	'+' UnaryExpression
|	'-' UnaryExpression
		{ write_exp_elt_opcode (UNOP_NEG); }
|	'*' UnaryExpression
		{ write_exp_elt_opcode (UNOP_IND); } /*FIXME*/
|	UnaryExpressionNotPlusMinus
;

PreIncrementExpression:
	INCREMENT UnaryExpression
		{ write_exp_elt_opcode (UNOP_PREINCREMENT); }
;

PreDecrementExpression:
	DECREMENT UnaryExpression
		{ write_exp_elt_opcode (UNOP_PREDECREMENT); }
;

UnaryExpressionNotPlusMinus:
	PostfixExpression
|	'~' UnaryExpression
		{ write_exp_elt_opcode (UNOP_COMPLEMENT); }
|	'!' UnaryExpression
		{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
|	CastExpression
	;

CastExpression:
	'(' PrimitiveType Dims_opt ')' UnaryExpression
		{ write_exp_elt_opcode (UNOP_CAST);
		  write_exp_elt_type (java_array_type ($2, static_cast<int>($3)));
		  write_exp_elt_opcode (UNOP_CAST); }
|	'(' Expression ')' UnaryExpressionNotPlusMinus
		{ cast_to_parenthesised_type (); }
|	'(' Name Dims ')' UnaryExpressionNotPlusMinus
		{ write_exp_elt_opcode (UNOP_CAST);
		  write_exp_elt_type (java_array_type (java_type_from_name ($2), static_cast<int>($3)));
		  write_exp_elt_opcode (UNOP_CAST); }
;


MultiplicativeExpression:
	UnaryExpression
|	MultiplicativeExpression '*' UnaryExpression
		{ write_exp_elt_opcode (BINOP_MUL); }
|	MultiplicativeExpression '/' UnaryExpression
		{ write_exp_elt_opcode (BINOP_DIV); }
|	MultiplicativeExpression '%' UnaryExpression
		{ write_exp_elt_opcode (BINOP_REM); }
;

AdditiveExpression:
	MultiplicativeExpression
|	AdditiveExpression '+' MultiplicativeExpression
		{ write_exp_elt_opcode (BINOP_ADD); }
|	AdditiveExpression '-' MultiplicativeExpression
		{ write_exp_elt_opcode (BINOP_SUB); }
;

ShiftExpression:
	AdditiveExpression
|	ShiftExpression LSH AdditiveExpression
		{ write_exp_elt_opcode (BINOP_LSH); }
|	ShiftExpression RSH AdditiveExpression
		{ write_exp_elt_opcode (BINOP_RSH); }
/* |	ShiftExpression >>> AdditiveExpression { FIXME } */
;

RelationalExpression:
	ShiftExpression
|	RelationalExpression '<' ShiftExpression
		{ write_exp_elt_opcode (BINOP_LESS); }
|	RelationalExpression '>' ShiftExpression
		{ write_exp_elt_opcode (BINOP_GTR); }
|	RelationalExpression LEQ ShiftExpression
		{ write_exp_elt_opcode (BINOP_LEQ); }
|	RelationalExpression GEQ ShiftExpression
		{ write_exp_elt_opcode (BINOP_GEQ); }
/*|	RelationalExpression INSTANCEOF ReferenceType { FIXME } */
;

EqualityExpression:
	RelationalExpression
|	EqualityExpression EQUAL RelationalExpression
		{ write_exp_elt_opcode (BINOP_EQUAL); }
|	EqualityExpression NOTEQUAL RelationalExpression
		{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
;

AndExpression:
	EqualityExpression
|	AndExpression '&' EqualityExpression
		{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
;

ExclusiveOrExpression:
	AndExpression
|	ExclusiveOrExpression '^' AndExpression
		{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
;
InclusiveOrExpression:
	ExclusiveOrExpression
|	InclusiveOrExpression '|' ExclusiveOrExpression
		{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
;

ConditionalAndExpression:
	InclusiveOrExpression
|	ConditionalAndExpression ANDAND InclusiveOrExpression
		{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
;

ConditionalOrExpression:
	ConditionalAndExpression
|	ConditionalOrExpression OROR ConditionalAndExpression
		{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
;

ConditionalExpression:
	ConditionalOrExpression
|	ConditionalOrExpression '?' Expression ':' ConditionalExpression
		{ write_exp_elt_opcode (TERNOP_COND); }
;

AssignmentExpression:
	ConditionalExpression
|	Assignment
;

Assignment:
	LeftHandSide '=' ConditionalExpression
		{ write_exp_elt_opcode (BINOP_ASSIGN); }
|	LeftHandSide ASSIGN_MODIFY ConditionalExpression
		{ write_exp_elt_opcode (BINOP_ASSIGN_MODIFY);
		  write_exp_elt_opcode ($2);
		  write_exp_elt_opcode (BINOP_ASSIGN_MODIFY); }
;

LeftHandSide:
	ForcedName
		{ push_expression_name ($1); }
|	VARIABLE
		/* Already written by the lexer.  */
|	FieldAccess
|	ArrayAccess
;


Expression:
	AssignmentExpression
;

%%

const int java_token_integer = INTEGER_LITERAL;
const int java_token_float = FLOATING_POINT_LITERAL;
const int java_token_error = ERROR;

int java_parse_number(const char *p, int len, int parsed_float, ULONGEST *ival, DOUBLEST *dval,
                      type **t) {
  kvtarch *arch = parse_kvtarch;
  if (parsed_float) {
    const char *suffix;
    if (!parse_float(p, len, dval, &suffix))
      return ERROR;
    int suffix_len = static_cast<int>(p + len - suffix);
    if (suffix_len == 0)
      *t = builtin_type(arch)->builtin_double;
    else if (suffix_len == 1 && (*suffix == 'f' || *suffix == 'F'))
      *t = builtin_type(arch)->builtin_float;
    else if (suffix_len == 1 && (*suffix == 'd' || *suffix == 'D'))
      *t = builtin_type(arch)->builtin_double;
    else
      return ERROR;
    return FLOATING_POINT_LITERAL;
  }

  int base = static_cast<int>(input_radix);
  if (len > 0 && p[0] == '0') {
    // The second character may be past the literal: "0" ends a number.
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
  }

  type *result_type = builtin_java_type(arch)->builtin_int;
  if (len > 0 && (p[len - 1] == 'l' || p[len - 1] == 'L')) {
    result_type = builtin_java_type(arch)->builtin_long;
    len--;
  }

  ULONGEST n = 0;
  const ULONGEST limit = ~static_cast<ULONGEST>(0);
  for (int i = 0; i < len; i++) {
    int c = static_cast<unsigned char>(p[i]);
    if (c >= '0' && c <= '9')
      c -= '0';
    else if (c >= 'A' && c <= 'Z')
      c = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      c = c - 'a' + 10;
    else
      return ERROR;
    if (c >= base)
      return ERROR;
    if (n > limit / base || n * base > limit - c)
      error(_("Numeric constant too large"));
    n = n * base + c;
  }

  // A Java int above the smallest int's bit pattern needs 64 bits.
  if (result_type == builtin_java_type(arch)->builtin_int && n > 0x80000000ULL)
    result_type = builtin_type(arch)->builtin_uint64;
  *ival = n;
  *t = result_type;
  return INTEGER_LITERAL;
}

namespace {
struct token {
  const char *oper;
  int token;
  enum exp_opcode opcode;
};
} // namespace

static const token tokentab3[] = {{">>=", ASSIGN_MODIFY, BINOP_RSH},
                                  {"<<=", ASSIGN_MODIFY, BINOP_LSH}};

static const token tokentab2[] = {
    {"+=", ASSIGN_MODIFY, BINOP_ADD},        {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},        {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},        {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND}, {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT, BINOP_END},            {"--", DECREMENT, BINOP_END},
    {"&&", ANDAND, BINOP_END},               {"||", OROR, BINOP_END},
    {"<<", LSH, BINOP_END},                  {">>", RSH, BINOP_END},
    {"==", EQUAL, BINOP_END},                {"!=", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},                  {">=", GEQ, BINOP_END}};

// The lexer's buffer of string literals, grown in steps of 64 bytes.
static std::string tempbuf;

static bool is_name_char(int c) {
  return c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

// Keywords and names of the NAMELEN characters at TOKSTART, consumed.
static int classify_name(const char *tokstart, int namelen) {
  static const struct {
    const char *word;
    int token;
  } keywords[] = {{"int", INT},       {"new", NEW},         {"long", LONG},   {"byte", BYTE},
                  {"char", CHAR},     {"short", SHORT},     {"super", SUPER}, {"float", FLOAT},
                  {"double", DOUBLE}, {"boolean", BOOLEAN}, {"true", -1},     {"false", -2}};
  for (const auto &k : keywords)
    if (static_cast<int>(strlen(k.word)) == namelen && strncmp(tokstart, k.word, namelen) == 0) {
      if (k.token < 0) {
        java_exp_lval.lval = k.token == -1;
        return BOOLEAN_LITERAL;
      }
      return k.token;
    }

  java_exp_lval.sval.ptr = tokstart;
  java_exp_lval.sval.length = namelen;

  if (*tokstart == '$') {
    write_dollar_variable(java_exp_lval.sval);
    return VARIABLE;
  }

  // A name that is also a number in the input radix.
  int c = static_cast<unsigned char>(tokstart[0]);
  int radix = static_cast<int>(input_radix);
  if ((c >= 'a' && c < 'a' + radix - 10) || (c >= 'A' && c < 'A' + radix - 10)) {
    ULONGEST ival;
    DOUBLEST dval;
    type *t;
    if (java_parse_number(tokstart, namelen, 0, &ival, &dval, &t) == INTEGER_LITERAL)
      return NAME_OR_INT;
  }
  return IDENTIFIER;
}

static int java_exp_lex(void) {
  int c;
  const char *tokstart;

retry:
  prev_lexptr = lexptr;
  tokstart = lexptr;

  for (const token &t : tokentab3)
    if (strncmp(tokstart, t.oper, 3) == 0) {
      lexptr += 3;
      java_exp_lval.opcode = t.opcode;
      return t.token;
    }
  for (const token &t : tokentab2)
    if (strncmp(tokstart, t.oper, 2) == 0) {
      lexptr += 2;
      java_exp_lval.opcode = t.opcode;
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
    if (*lexptr != '\0') {
      c = static_cast<signed char>(*lexptr++);
      if (c == '\\') {
        char *ptr = const_cast<char *>(lexptr);
        c = parse_escape(parse_kvtarch, &ptr);
        lexptr = ptr;
      } else if (c == '\'')
        error(_("Empty character constant"));
      java_exp_lval.typed_val_int.val = c;
      java_exp_lval.typed_val_int.type = jtypes()->builtin_char;
      if (*lexptr == '\'') {
        lexptr++;
        return INTEGER_LITERAL;
      }
    }
    int namelen = static_cast<int>(skip_quoted(const_cast<char *>(tokstart)) - tokstart);
    if (namelen <= 2)
      error(_("Invalid character constant"));
    lexptr = tokstart + namelen;
    if (lexptr[-1] != '\'')
      error(_("Unmatched single quote"));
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
    // Might be a floating point number.
    if (lexptr[1] < '0' || lexptr[1] > '9') {
      lexptr++;
      return '.';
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
    int got_dot = 0, got_e = 0;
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
      else if (!got_dot && *p == '.')
        got_dot = 1;
      else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+'))
        continue;
      else if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        break;
    }
    ULONGEST ival = 0;
    DOUBLEST dval = 0;
    type *t = nullptr;
    int toktype = java_parse_number(tokstart, static_cast<int>(p - tokstart), got_dot | got_e, &ival,
                                    &dval, &t);
    if (toktype == ERROR) {
      std::string err_copy(tokstart, p - tokstart);
      error(_("Invalid number \"%s\""), err_copy.c_str());
    }
    if (toktype == INTEGER_LITERAL) {
      java_exp_lval.typed_val_int.val = static_cast<LONGEST>(ival);
      java_exp_lval.typed_val_int.type = t;
    } else {
      java_exp_lval.typed_val_float.dval = dval;
      java_exp_lval.typed_val_float.type = t;
    }
    lexptr = p;
    return toktype;
  }

  case '!':
  case '%':
  case '&':
  case '*':
  case '+':
  case '-':
  case '/':
  case ':':
  case '<':
  case '=':
  case '>':
  case '?':
  case '[':
  case ']':
  case '^':
  case '{':
  case '|':
  case '}':
  case '~':
    lexptr++;
    return c;

  case '"': {
    // A string literal, its escapes decoded.
    tempbuf.clear();
    const char *p = tokstart + 1;
    for (;;) {
      c = static_cast<unsigned char>(*p);
      if (c == '\0')
        error(_("Unterminated string in expression"));
      if (c == '"')
        break;
      if (tempbuf.size() + 2 > tempbuf.capacity())
        tempbuf.reserve(tempbuf.capacity() + 64);
      if (c == '\\') {
        char *ptr = const_cast<char *>(p + 1);
        c = parse_escape(parse_kvtarch, &ptr);
        p = ptr;
        tempbuf.push_back(static_cast<char>(c));
        continue;
      }
      tempbuf.push_back(static_cast<char>(c));
      p++;
    }
    java_exp_lval.sval.ptr = tempbuf.c_str();
    java_exp_lval.sval.length = static_cast<int>(tempbuf.size());
    lexptr = p + 1;
    return STRING_LITERAL;
  }

  default:
    break;
  }

  if (!(c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    error(_("Invalid character '%c' in expression"), c);

  // A name; "<...>" joins it when the text has a closing '>'.
  int namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]); is_name_char(c) || c == '<';) {
    if (c == '<') {
      int i = namelen;
      while (tokstart[++i] != '\0' && tokstart[i] != '>') {
      }
      if (tokstart[i] == '>')
        namelen = i;
    }
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }

  // "if" ends the expression and stays in the input.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;

  lexptr += namelen;
  return classify_name(tokstart, namelen);
}

// ---- Names ----

// The joined names of one parse.
static std::deque<std::string> joined_names;

static stoken join_names(stoken a, stoken b) {
  stoken result;
  result.length = a.length + b.length + 1;
  if (a.ptr + a.length + 1 == b.ptr && a.ptr[a.length] == '.')
    result.ptr = a.ptr; // The input spells it.
  else {
    joined_names.push_back(std::string(a.ptr, a.length) + "." + std::string(b.ptr, b.length));
    result.ptr = joined_names.back().c_str();
  }
  return result;
}

static type *java_type_from_name(stoken name) {
  char *tmp = copy_name(name);
  type *t = java_lookup_class(tmp);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT)
    error(_("No class named `%s'"), tmp);
  return t;
}

// A variable or a field of "this" of that name written: 1; else 0 and
// nothing written.
static int push_variable(stoken name) {
  char *tmp = copy_name(name);
  int is_a_field_of_this = 0;
  symbol *sym = lookup_symbol(tmp, expression_context_block, VAR_DOMAIN, &is_a_field_of_this);
  if (sym != nullptr && SYMBOL_CLASS(sym) != LOC_TYPEDEF) {
    if (symbol_read_needs_frame(sym)) {
      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
        innermost_block = block_found;
    }
    write_exp_elt_opcode(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    return 1;
  }
  if (is_a_field_of_this) {
    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(STRUCTOP_PTR);
    write_exp_string(name);
    write_exp_elt_opcode(STRUCTOP_PTR);
    return 1;
  }
  return 0;
}

static void push_fieldnames(stoken name) {
  stoken token;
  token.ptr = name.ptr;
  for (int i = 0;; i++) {
    if (i == name.length || name.ptr[i] == '.') {
      token.length = static_cast<int>(&name.ptr[i] - token.ptr);
      write_exp_elt_opcode(STRUCTOP_PTR);
      write_exp_string(token);
      write_exp_elt_opcode(STRUCTOP_PTR);
      token.ptr = &name.ptr[i + 1];
    }
    if (i >= name.length)
      break;
  }
}

static void push_qualified_expression_name(stoken name, int dot_index) {
  stoken token;
  token.ptr = name.ptr;
  token.length = dot_index;
  if (push_variable(token)) {
    token.ptr = name.ptr + dot_index + 1;
    token.length = name.length - dot_index - 1;
    push_fieldnames(token);
    return;
  }

  token.ptr = name.ptr;
  for (;;) {
    token.length = dot_index;
    char *tmp = copy_name(token);
    type *t = java_lookup_class(tmp);
    if (t != nullptr) {
      if (dot_index == name.length) {
        write_exp_elt_opcode(OP_TYPE);
        write_exp_elt_type(t);
        write_exp_elt_opcode(OP_TYPE);
        return;
      }
      dot_index++; // Skip the '.'.
      name.ptr += dot_index;
      name.length -= dot_index;
      dot_index = 0;
      while (dot_index < name.length && name.ptr[dot_index] != '.')
        dot_index++;
      token.ptr = name.ptr;
      token.length = dot_index;
      write_exp_elt_opcode(OP_SCOPE);
      write_exp_elt_type(t);
      write_exp_string(token);
      write_exp_elt_opcode(OP_SCOPE);
      if (dot_index < name.length) {
        dot_index++;
        name.ptr += dot_index;
        name.length -= dot_index;
        push_fieldnames(name);
      }
      return;
    }
    if (dot_index >= name.length)
      break;
    dot_index++; // Skip the '.'.
    while (dot_index < name.length && name.ptr[dot_index] != '.')
      dot_index++;
  }
  error(_("unknown type `%.*s'"), name.length, name.ptr);
}

static void push_expression_name(stoken name) {
  for (int i = 0; i < name.length; i++)
    if (name.ptr[i] == '.') {
      push_qualified_expression_name(name, i);
      return;
    }

  if (push_variable(name))
    return;
  char *tmp = copy_name(name);
  if (type *t = java_lookup_class(tmp)) {
    write_exp_elt_opcode(OP_TYPE);
    write_exp_elt_type(t);
    write_exp_elt_opcode(OP_TYPE);
    return;
  }
  if (minimal_symbol *msymbol = lookup_minimal_symbol(tmp, nullptr, nullptr)) {
    write_exp_msymbol(msymbol);
    return;
  }
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command"));
  error(_("No symbol \"%s\" in current context"), tmp);
}

// The name was written after its index: it goes before it.
static void move_name_before_index(void) {
  int name_length = length_of_subexp(expout, expout_ptr);
  int name_start = expout_ptr - name_length;
  int index_length = length_of_subexp(expout, name_start);
  int index_start = name_start - index_length;
  std::rotate(&expout->elts[index_start], &expout->elts[name_start], &expout->elts[expout_ptr]);
}

// "(E) operand" with E a type: the type's three slots go, and the cast
// comes after the operand.
static void cast_to_parenthesised_type(void) {
  int operand_length = length_of_subexp(expout, expout_ptr);
  int operand_start = expout_ptr - operand_length;
  int type_start = operand_start - 3;
  if (type_start < 0 || expout->elts[operand_start - 1].opcode != OP_TYPE)
    error(_("Invalid cast expression"));
  type *t = expout->elts[type_start + 1].type;
  std::copy(&expout->elts[operand_start], &expout->elts[expout_ptr], &expout->elts[type_start]);
  expout_ptr -= 3;
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_STRUCT)
    t = lookup_pointer_type(t);
  write_exp_elt_opcode(UNOP_CAST);
  write_exp_elt_type(t);
  write_exp_elt_opcode(UNOP_CAST);
}

static void reset_parser_debug(void *p) { java_exp_debug = *static_cast<int *>(p); }

int java_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = java_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  java_exp_debug = parser_debug;
  joined_names.clear();
  int result = java_exp_parse();
  joined_names.clear();
  do_cleanups(back_to);
  return result;
}

void java_error(const char *msg) {
  if (prev_lexptr)
    lexptr = prev_lexptr;
  if (msg)
    error(_("%s: near `%s'"), msg, lexptr);
  else
    error(_("error in expression, near `%s'"), lexptr);
}

static void java_exp_error(const char *msg) { java_error(msg); }
