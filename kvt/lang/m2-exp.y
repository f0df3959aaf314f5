/* The grammar and lexer of Modula-2 expressions.  Keywords and built-in
   procedures are upper case; relations bind loosest; an integer literal
   is CARDINAL unless it follows a unary minus (the parser tells the lexer
   through number_sign); H, B and C suffixes; INC and DEC with two
   arguments are compound assignments; sets parse but are refused.  */

%define api.prefix {m2_exp_}
%define parse.trace
/* The precedences settle every choice but the set after a type name and
   the multi-index argument list, which never reduce.  */
%expect 0

%code requires {
#include "kvt/lang/parser-defs.h"
}

%code {
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/m2-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYFPRINTF parser_fprintf
#define YYMALLOC parse_stack_malloc
#define YYFREE parse_stack_free

static int m2_exp_lex(void);
static void m2_exp_error(const char *msg);

// -1 while the operand of a unary minus is read: its number is INTEGER.
static int number_sign = 1;

static const struct builtin_m2_type *m2types(void) { return builtin_m2_type(parse_kvtarch); }
}

%union {
  LONGEST lval;
  ULONGEST ulval;
  DOUBLEST dval;
  struct symbol *sym;
  struct type *tval;
  struct stoken sval;
  int voidval;
  const struct block *bval;
  enum exp_opcode opcode;
  struct internalvar *ivar;
  struct type **tvec;
  int *ivec;
}

%type <voidval> exp type_exp start set
%type <voidval> variable
%type <tval> type
%type <bval> block
%type <sym> fblock

%token <lval> INT HEX ERROR
%token <ulval> UINT M2_TRUE M2_FALSE CHAR
%token <dval> FLOAT

/* Both NAME and TYPENAME tokens represent symbols in the input, and both
   convey their data as strings.  */
%token <sval> STRING
%token <sval> NAME BLOCKNAME IDENT VARNAME
%token <sval> TYPENAME

%token SIZE CAP ORD HIGH ABS MIN_FUNC MAX_FUNC FLOAT_FUNC VAL CHR ODD TRUNC
%token TSIZE
%token INC DEC INCL EXCL

/* The debugger's scope operator */
%token COLONCOLON

%token <sval> INTERNAL_VAR

/* M2 tokens */
%token ABOVE_COMMA UNARY QID NOT
%nonassoc ASSIGN
%left '<' '>' LEQ GEQ '=' NOTEQUAL '#' IN
%left OROR
%left LOGICAL_AND
%left '@'
%left '+' '-'
%left '*' '/' DIV MOD
%precedence UNARY
%precedence '^' DOT '[' '('

%%

start   :	exp
	|	type_exp
	;

type_exp:	type
		{ write_exp_elt_opcode(OP_TYPE);
		  write_exp_elt_type($1);
		  write_exp_elt_opcode(OP_TYPE);
		}
	;

/* Expressions */

exp     :       exp '^'   %prec UNARY
                        { write_exp_elt_opcode (UNOP_IND); }
	;

exp	:	'-'
			{ number_sign = -1; }
		exp    %prec UNARY
			{ number_sign = 1;
			  write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	'+' exp    %prec UNARY
		{ write_exp_elt_opcode(UNOP_PLUS); }
	;

exp	:	not_exp exp %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

not_exp	:	NOT
	|	'~'
	;

exp	:	CAP '(' exp ')'
			{ write_exp_elt_opcode (UNOP_CAP); }
	;

exp	:	ORD '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ORD); }
	;

exp	:	ABS '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ABS); }
	;

exp	: 	HIGH '(' exp ')'
			{ write_exp_elt_opcode (UNOP_HIGH); }
	;

exp 	:	MIN_FUNC '(' type ')'
			{ write_exp_elt_opcode (UNOP_MIN);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_MIN); }
	;

exp	: 	MAX_FUNC '(' type ')'
			{ write_exp_elt_opcode (UNOP_MAX);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_MAX); }
	;

exp	:	FLOAT_FUNC '(' exp ')'
			{ write_exp_elt_opcode (UNOP_FLOAT); }
	;

exp	:	VAL '(' type ',' exp ')'
			{ write_exp_elt_opcode (BINOP_VAL);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (BINOP_VAL); }
	;

exp	:	CHR '(' exp ')'
			{ write_exp_elt_opcode (UNOP_CHR); }
	;

exp	:	ODD '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ODD); }
	;

exp	:	TRUNC '(' exp ')'
			{ write_exp_elt_opcode (UNOP_TRUNC); }
	;

exp	:	TSIZE '(' exp ')'
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

exp	:	SIZE exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;


exp	:	INC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	;

exp	:	INC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_ADD);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	DEC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREDECREMENT);}
	;

exp	:	DEC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_SUB);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	exp DOT NAME
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	set
	;

exp	:	exp IN set
			{ error(_("Sets are not implemented."));}
	;

exp	:	INCL '(' exp ',' exp ')'
			{ error(_("Sets are not implemented."));}
	;

exp	:	EXCL '(' exp ',' exp ')'
			{ error(_("Sets are not implemented."));}
	;

set	:	'{' arglist '}'
			{ error(_("Sets are not implemented."));}
	|	type '{' arglist '}'
			{ error(_("Sets are not implemented."));}
	;


/* Modula-2 array subscript notation [a,b,c...] takes one index at a time
   here: a[i][j].  */
exp     :       exp '[' exp ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

exp	:	exp '('
			/* This is to save the value of arglist_len
			   being accumulated by an outer function call.  */
			{ start_arglist (); }
		arglist ')'	%prec DOT
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

arglist	:	%empty
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist	:	arglist ',' exp
			{ arglist_len++; }
	;

/* The debugger's own construct */
exp	:	'{' type '}' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL); }
	;

exp     :       type '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp	:	'(' exp ')'
			{ }
	;

/* Binary operators in order of decreasing precedence.  Note that some
   of these operators are overloaded!  (ie. sets) */

/* The debugger's own construct */
exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp     :       exp DIV exp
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

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_EQUAL); }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
        |       exp '#' exp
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

exp	:	exp LOGICAL_AND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp	:	exp OROR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp ASSIGN exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;


/* Constants */

exp	:	M2_TRUE
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	M2_FALSE
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (m2types()->builtin_int);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	UINT
			{
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (m2types()->builtin_card);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG);
			}
	;

exp	:	CHAR
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (m2types()->builtin_char);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG); }
	;


exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type (m2types()->builtin_real);
			  write_exp_elt_dblcst ($1);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	SIZE '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type (parse_kvtarch)->builtin_int);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH ($3));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	STRING
			{ write_exp_elt_opcode (OP_M2_STRING);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_M2_STRING); }
	;

/* This will be used for extensions later.  Like adding modules.  */
block	:	fblock
			{ $$ = SYMBOL_BLOCK_VALUE($1); }
	;

fblock	:	BLOCKNAME
			{ struct symbol *sym
			    = lookup_symbol (copy_name ($1), expression_context_block,
					     VAR_DOMAIN, 0);
			  $$ = sym;}
	;


/* The debugger's scope operator */
fblock	:	block COLONCOLON BLOCKNAME
			{ struct symbol *tem
			    = lookup_symbol (copy_name ($3), $1,
					     VAR_DOMAIN, 0);
			  if (!tem || SYMBOL_CLASS (tem) != LOC_BLOCK)
			    error (_("No function \"%s\" in specified context."),
				   copy_name ($3));
			  $$ = tem;
			}
	;

/* Useful for assigning to PROCEDURE variables */
variable:	fblock
			{ write_exp_elt_opcode(OP_VAR_VALUE);
			  write_exp_elt_block (NULL);
			  write_exp_elt_sym ($1);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

/* A convenience ($foo) variable */
variable:	INTERNAL_VAR
			{ }
	;

/* The debugger's scope operator */
variable:	block COLONCOLON NAME
			{ struct symbol *sym;
			  sym = lookup_symbol (copy_name ($3), $1,
					       VAR_DOMAIN, 0);
			  if (sym == 0)
			    error (_("No symbol \"%s\" in specified context."),
				   copy_name ($3));

			  write_exp_elt_opcode (OP_VAR_VALUE);
			  /* block_found is set by lookup_symbol.  */
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

/* Base case for variables.  */
variable:	NAME
			{ struct symbol *sym;
			  int is_a_field_of_this;

 			  sym = lookup_symbol (copy_name ($1),
					       expression_context_block,
					       VAR_DOMAIN,
					       &is_a_field_of_this);
			  if (sym)
			    {
			      if (symbol_read_needs_frame (sym))
				{
				  if (innermost_block == 0 ||
				      contained_in (block_found,
						    innermost_block))
				    innermost_block = block_found;
				}

			      write_exp_elt_opcode (OP_VAR_VALUE);
			      /* We want to use the selected frame, not
				 another more inner frame which happens to
				 be in the same block.  */
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			    }
			  else
			    {
			      struct minimal_symbol *msymbol;
			      char *arg = copy_name ($1);

			      msymbol =
				lookup_minimal_symbol (arg, NULL, NULL);
			      if (msymbol != NULL)
				write_exp_msymbol (msymbol);
			      else if (!have_full_symbols () && !have_partial_symbols ())
				error (_("No symbol table is loaded.  Use the \"symbol-file\" command."));
			      else
				error (_("No symbol \"%s\" in current context."),
				       copy_name ($1));
			    }
			}
	;

type
	:	TYPENAME
			{ $$ = lookup_typename (parse_language, parse_kvtarch,
						copy_name ($1),
						expression_context_block, 0); }

	;

%%

/* Take care of parsing a number (anything that starts with a digit).
   Set yylval and return the token type; update lexptr.
   LEN is the number of characters in it.  */

static int parse_number(int olen) {
  const char *p = lexptr;
  LONGEST n = 0;
  LONGEST prevn = 0;
  int c, i, ischar = 0;
  int base = input_radix;
  int len = olen;
  int unsigned_p = number_sign == 1 ? 1 : 0;

  if (p[len - 1] == 'H') {
    base = 16;
    len--;
  } else if (p[len - 1] == 'C' || p[len - 1] == 'B') {
    base = 8;
    ischar = p[len - 1] == 'C';
    len--;
  }

  // Scan the number.
  for (c = 0; c < len; c++) {
    if (p[c] == '.' && base == 10) {
      // It's a float since it contains a point.
      std::string copy(p, olen);
      m2_exp_lval.dval = atof(copy.c_str());
      lexptr += olen;
      return FLOAT;
    }
    if (p[c] == '.' && base != 10)
      error(_("Floating point numbers must be base 10."));
    if (base == 10 && (p[c] < '0' || p[c] > '9'))
      error(_("Invalid digit '%c' in number."), p[c]);
  }

  while (len-- > 0) {
    c = static_cast<unsigned char>(*p++);
    // Wraps, as the check below expects, rather than overflowing.
    n = static_cast<LONGEST>(static_cast<ULONGEST>(n) * static_cast<ULONGEST>(base));
    if (c >= '0' && c <= '9') {
      i = c - '0';
      if (base == 8 && i > 7)
        error(_("Invalid digit '%c' in octal number."), c);
    } else if (base == 16 && c >= 'A' && c <= 'F')
      i = c - 'A' + 10;
    else
      return ERROR;
    if (i >= base)
      return ERROR;
    n = static_cast<LONGEST>(static_cast<ULONGEST>(n) + i);
    if (range_check != range_check_off && i != 0 && prevn != 0) {
      if (unsigned_p && static_cast<unsigned int>(prevn) >= static_cast<unsigned int>(n))
        range_error(_("Overflow on numeric constant."));
      else if (!unsigned_p && prevn >= n)
        range_error(_("Overflow on numeric constant."));
    }
    prevn = n;
  }

  lexptr = p;
  if (ischar) {
    m2_exp_lval.ulval = static_cast<ULONGEST>(n);
    return CHAR;
  }
  if (unsigned_p) {
    m2_exp_lval.ulval = static_cast<ULONGEST>(n);
    return UINT;
  }
  m2_exp_lval.lval = n;
  return INT;
}

/* Some tokens */

namespace {
struct token {
  const char *name;
  int token;
};
} // namespace

static const token tokentab2[] = {{"<>", NOTEQUAL}, {":=", ASSIGN},   {"<=", LEQ},
                                  {">=", GEQ},      {"::", COLONCOLON}};

/* Some specific keywords */

namespace {
struct keyword {
  const char keyw[10];
  int token;
};
} // namespace

static const keyword keytab[] = {
    {"OR", OROR},           {"IN", IN},     /* Note space after IN */
    {"AND", LOGICAL_AND},   {"ABS", ABS},   {"CHR", CHR},       {"DEC", DEC},
    {"NOT", NOT},           {"DIV", DIV},   {"INC", INC},       {"MAX", MAX_FUNC},
    {"MIN", MIN_FUNC},      {"MOD", MOD},   {"ODD", ODD},       {"CAP", CAP},
    {"ORD", ORD},           {"VAL", VAL},   {"EXCL", EXCL},     {"HIGH", HIGH},
    {"INCL", INCL},         {"SIZE", SIZE}, {"FLOAT", FLOAT_FUNC}, {"TRUNC", TRUNC},
    {"TSIZE", SIZE},
};

/* Read one token, getting characters through lexptr.  */

static int m2_exp_lex(void) {
  int c;
  int namelen;
  const char *tokstart;
  char quote;

retry:
  prev_lexptr = lexptr;
  tokstart = lexptr;

  // See if it is a special token of length 2.
  for (const token &t : tokentab2)
    if (strncmp(t.name, tokstart, 2) == 0) {
      lexptr += 2;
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
    if (lexptr[1] >= '0' && lexptr[1] <= '9')
      break; // Falls into number code.
    lexptr++;
    return DOT;

  // These are character tokens that appear as-is in the YACC grammar.
  case '+':
  case '-':
  case '*':
  case '/':
  case '^':
  case '<':
  case '>':
  case '[':
  case ']':
  case '=':
  case '{':
  case '}':
  case '#':
  case '@':
  case '~':
  case '&':
    lexptr++;
    return c;

  case '\'':
  case '"': {
    quote = static_cast<char>(c);
    for (namelen = 1; (c = static_cast<unsigned char>(tokstart[namelen])) != quote && c != '\0';
         namelen++) {
      if (c == '\\') {
        c = static_cast<unsigned char>(tokstart[++namelen]);
        if (c >= '0' && c <= '9') {
          c = static_cast<unsigned char>(tokstart[++namelen]);
          if (c >= '0' && c <= '9')
            c = static_cast<unsigned char>(tokstart[++namelen]);
        }
        if (c == '\0')
          break;
      }
    }
    if (c == 0)
      error(_("Unterminated string or character constant."));
    m2_exp_lval.sval.ptr = tokstart + 1;
    m2_exp_lval.sval.length = namelen - 1;
    lexptr += namelen + 1;

    if (namelen == 2) { // Single character
      m2_exp_lval.ulval = static_cast<ULONGEST>(static_cast<signed char>(tokstart[1]));
      return CHAR;
    }
    return STRING;
  }

  default:
    break;
  }

  // Is it a number?
  // Note:  We have already dealt with the case of the token '.'.
  // See comments above about characters at the start of a number.
  if ((c >= '0' && c <= '9')) {
    const char *p = tokstart;
    int got_dot = 0;
    for (++p;; ++p) {
      if (!got_dot && (*p == 'e' || *p == 'E'))
        got_dot = 1, ++p;
      else if (!got_dot && *p == '.')
        got_dot = 1;
      else if ((p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+'))
        // This is the sign of the exponent, not the end of the number.
        continue;
      else if ((*p < '0' || *p > '9') && (*p < 'A' || *p > 'F') && (*p != 'H'))
        break;
      // Our lexer cares about the E of an exponent, once.
      if (*p == '\0')
        break;
    }
    int toktype = parse_number(static_cast<int>(p - tokstart));
    if (toktype == ERROR) {
      std::string err_copy(tokstart, p - tokstart);
      error(_("Invalid number \"%s\"."), err_copy.c_str());
    }
    lexptr = p;
    return toktype;
  }
  if (c == '.') {
    // A number starting with its point: .5.
    const char *p = tokstart + 1;
    while ((*p >= '0' && *p <= '9') || *p == 'E' || *p == 'e')
      p++;
    int toktype = parse_number(static_cast<int>(p - tokstart));
    lexptr = p;
    return toktype;
  }

  if (!(c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    // We must have come across a bad character (e.g. ';').
    error(_("Invalid character '%c' in expression."), c);

  // It's a name.  See how long it is.
  namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]);
       (c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z'));
       c = static_cast<unsigned char>(tokstart[++namelen]))
    ;

  // The token "if" terminates the expression and is NOT removed from the
  // input stream.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;

  lexptr += namelen;

  // Lookup special keywords.
  for (const keyword &k : keytab)
    if (namelen == static_cast<int>(strlen(k.keyw)) && strncmp(tokstart, k.keyw, namelen) == 0)
      return k.token;

  m2_exp_lval.sval.ptr = tokstart;
  m2_exp_lval.sval.length = namelen;

  if (*tokstart == '$') {
    write_dollar_variable(m2_exp_lval.sval);
    return INTERNAL_VAR;
  }

  // Use token-type BLOCKNAME for symbols that happen to be defined as
  // functions.  If this is not so, then ...  Use token-type TYPENAME for
  // symbols that happen to be defined currently as names of types; NAME
  // for other symbols.  The caller is not constrained to care about the
  // distinction.
  {
    char *tmp = copy_name(m2_exp_lval.sval);
    if (lookup_symtab(tmp))
      return BLOCKNAME;
    symbol *sym = lookup_symbol(tmp, expression_context_block, VAR_DOMAIN, 0);
    if (sym && SYMBOL_CLASS(sym) == LOC_BLOCK)
      return BLOCKNAME;
    if (lookup_typename(parse_language, parse_kvtarch, copy_name(m2_exp_lval.sval),
                        expression_context_block, 1))
      return TYPENAME;

    if (sym) {
      switch (SYMBOL_CLASS(sym)) {
      case LOC_STATIC:
      case LOC_REGISTER:
      case LOC_ARG:
      case LOC_REF_ARG:
      case LOC_REGPARM_ADDR:
      case LOC_LOCAL:
      case LOC_CONST:
      case LOC_CONST_BYTES:
      case LOC_OPTIMIZED_OUT:
      case LOC_COMPUTED:
        return NAME;

      case LOC_TYPEDEF:
        return TYPENAME;

      case LOC_BLOCK:
        return BLOCKNAME;

      case LOC_UNDEF:
        error(_("internal:  Undefined class in m2lex()"));

      case LOC_LABEL:
      case LOC_UNRESOLVED:
        error(_("internal:  Unforseen case in m2lex()"));

      default:
        error(_("unhandled token in m2lex()"));
      }
    }
    // Built-in BOOLEAN type.  This is sort of a hack: only the whole
    // names are the constants, not names that begin with them.
    if (namelen == 4 && strncmp(tokstart, "TRUE", 4) == 0) {
      m2_exp_lval.ulval = 1;
      return M2_TRUE;
    }
    if (namelen == 5 && strncmp(tokstart, "FALSE", 5) == 0) {
      m2_exp_lval.ulval = 0;
      return M2_FALSE;
    }

    // Must be another type of name...
    return NAME;
  }
}

static void reset_parser_debug(void *p) { m2_exp_debug = *static_cast<int *>(p); }

int m2_parse(void) {
  parse_stack_scope stacks;
  static int saved_debug;
  saved_debug = m2_exp_debug;
  cleanup *back_to = make_cleanup(reset_parser_debug, &saved_debug);
  m2_exp_debug = parser_debug;
  // A parse an error ended inside a negation leaves no trace.
  number_sign = 1;
  int result = m2_exp_parse();
  do_cleanups(back_to);
  return result;
}

void m2_error(const char *msg) {
  if (prev_lexptr)
    lexptr = prev_lexptr;
  error(_("A %s in expression, near `%s'."), (msg ? msg : "error"), lexptr);
}

static void m2_exp_error(const char *msg) { m2_error(msg); }
