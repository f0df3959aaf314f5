/* Demangled C++ names (as the demangler prints them and as users type
   them) parsed into the demangler's component trees, so that one printer
   can print either kind of tree back.  This is not a C++ parser: it takes
   qualified names, templates, operators, parameter lists, declarators,
   builtin types, the expressions that appear as template arguments and the
   demangler's special prefixes.

   The nodes come from chunks that are reused by the next parse, and name
   nodes point into the parsed text: a tree lives until the next parse.  */

%define api.prefix {cpname}
%define api.pure full
%expect 5

%code requires {
#include "libmerrow/demangle.h"

/* A chain being built: the top node and the node whose right child is the
   next to fill (qualified names, argument lists).  */
struct cpname_nested {
  struct demangle_component *comp;
  struct demangle_component *last;
};

/* A declarator being built inside out: the top node and the empty slot
   that the type specifier (or the next operator) fills.  */
struct cpname_slot {
  struct demangle_component *comp;
  struct demangle_component **last;
};

/* The declarator after a conversion operator: what applies to the
   conversion type (COMP and LAST, or none) and the final parameter list.  */
struct cpname_conv {
  struct demangle_component *comp;
  struct demangle_component **last;
  struct cpname_slot fn;
};
}

%code {
#include <cstring>

#include "kvt/defs.h"
#include "kvt/cp/cp-support.h"

#define YYSTYPE_IS_TRIVIAL 1
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

typedef struct demangle_component comp;

static int cpnamelex(CPNAMESTYPE *lvalp);
static void cpnameerror(const char *msg);

/* Node storage: chunks of nodes reused by every parse, never freed.  */
enum { CHUNK_NODES = 100 };

struct cpname_chunk {
  int used;
  struct cpname_chunk *prev, *next;
  comp nodes[CHUNK_NODES];
};

/* The state of the one parse in progress.  */
static struct {
  const char *lexptr;        /* next character to read */
  const char *prev_lexptr;   /* start of the last token read */
  const char *error_lexptr;  /* start of the token of the first error */
  const char *errmsg;        /* the first error's message */
  comp *result;
  struct cpname_chunk *first, *current;
  int busy;
} cpname_state;

static comp *cpname_grab(void) {
  struct cpname_chunk *c = cpname_state.current;
  if (c->used == CHUNK_NODES) {
    if (c->next == NULL) {
      c->next = static_cast<struct cpname_chunk *>(xmalloc(sizeof(struct cpname_chunk)));
      c->next->prev = c;
      c->next->next = NULL;
    }
    c = cpname_state.current = c->next;
    c->used = 0;
  }
  return &c->nodes[c->used++];
}

/* Node kinds that the demangler's filler does not take are set here.  */
static comp *cpname_fill(enum demangle_component_type kind, comp *left, comp *right) {
  comp *ret = cpname_grab();
  if (!cplus_demangle_fill_component(ret, kind, left, right)) {
    ret->type = kind;
    ret->u.s_binary.left = left;
    ret->u.s_binary.right = right;
  }
  return ret;
}

static comp *cpname_name(const char *name, int len) {
  comp *ret = cpname_grab();
  int ok = cplus_demangle_fill_name(ret, name, len);
  kvt_assert(ok);
  return ret;
}

static comp *cpname_operator(const char *name, int args) {
  comp *ret = cpname_grab();
  int ok = cplus_demangle_fill_operator(ret, name, args);
  kvt_assert(ok);
  return ret;
}

static comp *cpname_builtin(const char *name) {
  comp *ret = cpname_grab();
  int ok = cplus_demangle_fill_builtin_type(ret, name);
  kvt_assert(ok);
  return ret;
}

static comp *cpname_dtor(comp *name) {
  comp *ret = cpname_grab();
  int ok = cplus_demangle_fill_dtor(ret, zuk_v3_complete_object_dtor, name);
  kvt_assert(ok);
  return ret;
}

static comp *cpname_unary(const char *name, comp *operand) {
  return cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_operator(name, 1), operand);
}

static comp *cpname_binary(const char *name, comp *lhs, comp *rhs) {
  return cpname_fill(DEMANGLE_COMPONENT_BINARY, cpname_operator(name, 2),
                     cpname_fill(DEMANGLE_COMPONENT_BINARY_ARGS, lhs, rhs));
}

static comp *cpname_local(comp *function, comp *entity) {
  if (entity == NULL)
    return function;
  return cpname_fill(DEMANGLE_COMPONENT_LOCAL_NAME, function, entity);
}

/* Qualifier flags, in the order in which they nest (const innermost).  */
enum {
  QUAL_CONST = 1,
  QUAL_VOLATILE = 2,
  QUAL_RESTRICT = 4
};

/* Wraps OPERAND in the qualifiers of QUALS: const innermost, restrict
   outermost, none twice.  On a parameter list they qualify "this".  */
static comp *cpname_qualify(comp *operand, int quals, int is_method) {
  static const struct {
    int flag;
    enum demangle_component_type type, method_type;
  } order[] = {
      {QUAL_CONST, DEMANGLE_COMPONENT_CONST, DEMANGLE_COMPONENT_CONST_THIS},
      {QUAL_VOLATILE, DEMANGLE_COMPONENT_VOLATILE, DEMANGLE_COMPONENT_VOLATILE_THIS},
      {QUAL_RESTRICT, DEMANGLE_COMPONENT_RESTRICT, DEMANGLE_COMPONENT_RESTRICT_THIS},
  };
  for (const auto &q : order) {
    enum demangle_component_type type = is_method ? q.method_type : q.type;
    if ((quals & q.flag) && operand->type != type)
      operand = cpname_fill(type, operand, NULL);
  }
  return operand;
}

/* Integer keyword flags.  */
enum {
  INT_CHAR = 1,
  INT_SHORT = 2,
  INT_LONG = 4,
  INT_LLONG = 8,
  INT_SIGNED = 16,
  INT_UNSIGNED = 32
};

/* The builtin type of a combination of integer keywords, or null.  */
static const char *cpname_int_type_name(int flags) {
  switch (flags) {
  case 0:
  case INT_SIGNED:
    return "int";
  case INT_CHAR:
    return "char";
  case INT_SIGNED | INT_CHAR:
    return "signed char";
  case INT_UNSIGNED | INT_CHAR:
    return "unsigned char";
  case INT_SHORT:
  case INT_SIGNED | INT_SHORT:
    return "short";
  case INT_UNSIGNED | INT_SHORT:
    return "unsigned short";
  case INT_LONG:
  case INT_SIGNED | INT_LONG:
    return "long";
  case INT_UNSIGNED | INT_LONG:
    return "unsigned long";
  case INT_LONG | INT_LLONG:
  case INT_SIGNED | INT_LONG | INT_LLONG:
    return "long long";
  case INT_UNSIGNED | INT_LONG | INT_LLONG:
    return "unsigned long long";
  case INT_UNSIGNED:
    return "unsigned int";
  default:
    return NULL;
  }
}
}

%union {
  struct demangle_component *comp;
  struct cpname_nested nested;
  struct cpname_slot slot;
  struct cpname_conv conv;
  int lval;
  const char *opname;
}

%token <comp> INT FLOAT NAME GLOBAL
%token <lval> DEMANGLER_SPECIAL
%token <opname> ASSIGN_MODIFY
%token CONSTRUCTION_VTABLE CONSTRUCTION_IN
%token STRUCT CLASS UNION ENUM TEMPLATE SIZEOF UNSIGNED COLONCOLON ERROR
%token NEW DELETE OPERATOR STATIC_CAST REINTERPRET_CAST DYNAMIC_CAST
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD
%token DOUBLE_KEYWORD BOOL ELLIPSIS RESTRICT VOID FLOAT_KEYWORD CHAR WCHAR_T
%token TRUEKEYWORD FALSEKEYWORD
%token OROR ANDAND EQUAL NOTEQUAL LEQ GEQ LSH RSH INCREMENT DECREMENT ARROW

%type <comp> start start_opt type typespec base_type builtin_type
%type <comp> demangler_special function name colon_name colon_ext_only
%type <comp> ext_only_name unqualified_name oper templ template_arg
%type <comp> exp exp_cond exp_oror exp_andand exp_or exp_xor exp_and exp_eq
%type <comp> exp_rel exp_shift exp_add exp_mul exp_unary exp_postfix exp_primary
%type <nested> nested_name template_params function_args conversion_op_name
%type <slot> ptr_operator abstract_declarator direct_abstract_declarator
%type <slot> declarator direct_declarator function_arglist array_indicator
%type <conv> conversion_declarator
%type <lval> qualifiers qualifiers_opt qualifier int_part int_seq

%%

result:
    start
      { cpname_state.result = $1; }
  ;

start:
    type
  | demangler_special
  | function
  ;

start_opt:
    %empty
      { $$ = NULL; }
  | COLONCOLON start
      { $$ = $2; }
  ;

/* Functions and declarations.  A name followed by a parameter list is a
   function even where it could begin a type with an abstract declarator
   (the shift of the conflict on '('). */
function:
    typespec declarator
      { *$2.last = $1; $$ = $2.comp; }
  | colon_name function_arglist start_opt
      { $$ = cpname_local(cpname_fill(DEMANGLE_COMPONENT_TYPED_NAME, $1, $2.comp), $3); }
  | colon_ext_only function_arglist start_opt
      { $$ = cpname_local(cpname_fill(DEMANGLE_COMPONENT_TYPED_NAME, $1, $2.comp), $3); }
  | conversion_op_name start_opt
      { $$ = cpname_local($1.comp, $2); }
  | conversion_op_name conversion_declarator start_opt
      {
        /* What comes before the final parameter list belongs to the
           conversion type: operator int*() converts to int*.  */
        if ($2.comp != NULL) {
          *$2.last = $1.last->u.s_binary.left;
          $1.last->u.s_binary.left = $2.comp;
        }
        $$ = cpname_local(cpname_fill(DEMANGLE_COMPONENT_TYPED_NAME, $1.comp, $2.fn.comp), $3);
      }
  ;

demangler_special:
    DEMANGLER_SPECIAL start
      { $$ = cpname_fill((enum demangle_component_type)$1, $2, NULL); }
  | CONSTRUCTION_VTABLE start CONSTRUCTION_IN start
      { $$ = cpname_fill(DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE, $2, $4); }
  | GLOBAL
      { $$ = $1; }
  ;

/* Names.  */
oper:
    OPERATOR NEW
      { $$ = cpname_operator("new", 1); }
  | OPERATOR DELETE
      { $$ = cpname_operator("delete", 1); }
  | OPERATOR NEW '[' ']'
      { $$ = cpname_operator("new[]", 1); }
  | OPERATOR DELETE '[' ']'
      { $$ = cpname_operator("delete[]", 1); }
  | OPERATOR '+'
      { $$ = cpname_operator("+", 2); }
  | OPERATOR '-'
      { $$ = cpname_operator("-", 2); }
  | OPERATOR '*'
      { $$ = cpname_operator("*", 2); }
  | OPERATOR '/'
      { $$ = cpname_operator("/", 2); }
  | OPERATOR '%'
      { $$ = cpname_operator("%", 2); }
  | OPERATOR '^'
      { $$ = cpname_operator("^", 2); }
  | OPERATOR '&'
      { $$ = cpname_operator("&", 2); }
  | OPERATOR '|'
      { $$ = cpname_operator("|", 2); }
  | OPERATOR '~'
      { $$ = cpname_operator("~", 1); }
  | OPERATOR '!'
      { $$ = cpname_operator("!", 1); }
  | OPERATOR '='
      { $$ = cpname_operator("=", 2); }
  | OPERATOR '<'
      { $$ = cpname_operator("<", 2); }
  | OPERATOR '>'
      { $$ = cpname_operator(">", 2); }
  | OPERATOR ASSIGN_MODIFY
      { $$ = cpname_operator($2, 2); }
  | OPERATOR LSH
      { $$ = cpname_operator("<<", 2); }
  | OPERATOR RSH
      { $$ = cpname_operator(">>", 2); }
  | OPERATOR EQUAL
      { $$ = cpname_operator("==", 2); }
  | OPERATOR NOTEQUAL
      { $$ = cpname_operator("!=", 2); }
  | OPERATOR LEQ
      { $$ = cpname_operator("<=", 2); }
  | OPERATOR GEQ
      { $$ = cpname_operator(">=", 2); }
  | OPERATOR ANDAND
      { $$ = cpname_operator("&&", 2); }
  | OPERATOR OROR
      { $$ = cpname_operator("||", 2); }
  | OPERATOR INCREMENT
      { $$ = cpname_operator("++", 1); }
  | OPERATOR DECREMENT
      { $$ = cpname_operator("--", 1); }
  | OPERATOR ','
      { $$ = cpname_operator(",", 2); }
  | OPERATOR ARROW '*'
      { $$ = cpname_operator("->*", 2); }
  | OPERATOR ARROW
      { $$ = cpname_operator("->", 2); }
  | OPERATOR '(' ')'
      { $$ = cpname_operator("()", 2); }
  | OPERATOR '[' ']'
      { $$ = cpname_operator("[]", 2); }
  ;

/* The conversion type stays reachable (LAST is the cast node) so that a
   declarator after it can still extend it.  */
conversion_op_name:
    OPERATOR typespec
      { $$.comp = $$.last = cpname_fill(DEMANGLE_COMPONENT_CAST, $2, NULL); }
  | nested_name OPERATOR typespec
      {
        $$.last = cpname_fill(DEMANGLE_COMPONENT_CAST, $3, NULL);
        $1.last->u.s_binary.right = $$.last;
        $$.comp = $1.comp;
      }
  | COLONCOLON nested_name OPERATOR typespec
      {
        $$.last = cpname_fill(DEMANGLE_COMPONENT_CAST, $4, NULL);
        $2.last->u.s_binary.right = $$.last;
        $$.comp = $2.comp;
      }
  ;

/* Names that may only end a function's name.  */
unqualified_name:
    oper
  | oper '<' template_params '>'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_TEMPLATE, $1, $3.comp); }
  | '~' NAME
      { $$ = cpname_dtor($2); }
  ;

ext_only_name:
    nested_name unqualified_name
      { $1.last->u.s_binary.right = $2; $$ = $1.comp; }
  | unqualified_name
  ;

colon_ext_only:
    ext_only_name
  | COLONCOLON ext_only_name
      { $$ = $2; }
  ;

name:
    NAME
  | templ
  | nested_name NAME
      { $1.last->u.s_binary.right = $2; $$ = $1.comp; }
  | nested_name templ
      { $1.last->u.s_binary.right = $2; $$ = $1.comp; }
  ;

colon_name:
    name
  | COLONCOLON name
      { $$ = $2; }
  ;

nested_name:
    NAME COLONCOLON
      { $$.comp = $$.last = cpname_fill(DEMANGLE_COMPONENT_QUAL_NAME, $1, NULL); }
  | templ COLONCOLON
      { $$.comp = $$.last = cpname_fill(DEMANGLE_COMPONENT_QUAL_NAME, $1, NULL); }
  | nested_name NAME COLONCOLON
      {
        $$.comp = $1.comp;
        $$.last = cpname_fill(DEMANGLE_COMPONENT_QUAL_NAME, $2, NULL);
        $1.last->u.s_binary.right = $$.last;
      }
  | nested_name templ COLONCOLON
      {
        $$.comp = $1.comp;
        $$.last = cpname_fill(DEMANGLE_COMPONENT_QUAL_NAME, $2, NULL);
        $1.last->u.s_binary.right = $$.last;
      }
  ;

templ:
    NAME '<' template_params '>'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_TEMPLATE, $1, $3.comp); }
  ;

template_params:
    template_arg
      { $$.comp = $$.last = cpname_fill(DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, $1, NULL); }
  | template_params ',' template_arg
      {
        $$.comp = $1.comp;
        $$.last = cpname_fill(DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, $3, NULL);
        $1.last->u.s_binary.right = $$.last;
      }
  ;

template_arg:
    type
  | '&' start
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_operator("&", 1), $2); }
  | '&' '(' start ')'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_operator("&", 1), $3); }
  | exp
  ;

/* Parameter lists: a function type without its return type, the
   qualifiers after the list applying to "this".  */
function_arglist:
    '(' function_args ')' qualifiers_opt
      {
        comp *args = $2.comp;
        /* (void) is no parameters.  */
        if (args->u.s_binary.right == NULL && args->u.s_binary.left != NULL
            && args->u.s_binary.left->type == DEMANGLE_COMPONENT_BUILTIN_TYPE
            && strcmp(args->u.s_binary.left->u.s_builtin.type->name, "void") == 0)
          args = NULL;
        comp *fn = cpname_fill(DEMANGLE_COMPONENT_FUNCTION_TYPE, NULL, args);
        $$.last = &fn->u.s_binary.left;
        $$.comp = cpname_qualify(fn, $4, 1);
      }
  | '(' ')' qualifiers_opt
      {
        comp *fn = cpname_fill(DEMANGLE_COMPONENT_FUNCTION_TYPE, NULL, NULL);
        $$.last = &fn->u.s_binary.left;
        $$.comp = cpname_qualify(fn, $3, 1);
      }
  ;

function_args:
    type
      { $$.comp = $$.last = cpname_fill(DEMANGLE_COMPONENT_ARGLIST, $1, NULL); }
  | function_args ',' type
      {
        $$.comp = $1.comp;
        $$.last = cpname_fill(DEMANGLE_COMPONENT_ARGLIST, $3, NULL);
        $1.last->u.s_binary.right = $$.last;
      }
  | function_args ',' ELLIPSIS
      {
        $$.comp = $1.comp;
        $$.last = cpname_fill(DEMANGLE_COMPONENT_ARGLIST, cpname_builtin("..."), NULL);
        $1.last->u.s_binary.right = $$.last;
      }
  ;

/* Types.  */
qualifier:
    RESTRICT
      { $$ = QUAL_RESTRICT; }
  | VOLATILE_KEYWORD
      { $$ = QUAL_VOLATILE; }
  | CONST_KEYWORD
      { $$ = QUAL_CONST; }
  ;

qualifiers:
    qualifier
  | qualifier qualifiers
      { $$ = $1 | $2; }
  ;

qualifiers_opt:
    %empty
      { $$ = 0; }
  | qualifiers
  ;

int_part:
    INT_KEYWORD
      { $$ = 0; }
  | SIGNED_KEYWORD
      { $$ = INT_SIGNED; }
  | UNSIGNED
      { $$ = INT_UNSIGNED; }
  | CHAR
      { $$ = INT_CHAR; }
  | LONG
      { $$ = INT_LONG; }
  | SHORT
      { $$ = INT_SHORT; }
  ;

int_seq:
    int_part
  | int_seq int_part
      {
        $$ = $1 | $2;
        if (($1 & INT_LONG) && ($2 & INT_LONG))
          $$ |= INT_LLONG;
      }
  ;

builtin_type:
    int_seq
      {
        const char *type_name = cpname_int_type_name($1);
        /* short long and the like name no type; the parse fails quietly.  */
        if (type_name == NULL)
          YYERROR;
        $$ = cpname_builtin(type_name);
      }
  | FLOAT_KEYWORD
      { $$ = cpname_builtin("float"); }
  | DOUBLE_KEYWORD
      { $$ = cpname_builtin("double"); }
  | LONG DOUBLE_KEYWORD
      { $$ = cpname_builtin("long double"); }
  | BOOL
      { $$ = cpname_builtin("bool"); }
  | WCHAR_T
      { $$ = cpname_builtin("wchar_t"); }
  | VOID
      { $$ = cpname_builtin("void"); }
  ;

base_type:
    builtin_type
  | colon_name
  ;

typespec:
    base_type
  | base_type qualifiers
      { $$ = cpname_qualify($1, $2, 0); }
  | qualifiers base_type
      { $$ = cpname_qualify($2, $1, 0); }
  | qualifiers base_type qualifiers
      { $$ = cpname_qualify($2, $1 | $3, 0); }
  ;

type:
    typespec
  | typespec abstract_declarator
      { *$2.last = $1; $$ = $2.comp; }
  ;

/* Declarators.  */
ptr_operator:
    '*' qualifiers_opt
      {
        comp *ptr = cpname_fill(DEMANGLE_COMPONENT_POINTER, NULL, NULL);
        $$.last = &ptr->u.s_binary.left;
        $$.comp = cpname_qualify(ptr, $2, 0);
      }
  | '&'
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_REFERENCE, NULL, NULL);
        $$.last = &$$.comp->u.s_binary.left;
      }
  | ANDAND
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_RVALUE_REFERENCE, NULL, NULL);
        $$.last = &$$.comp->u.s_binary.left;
      }
  | nested_name '*' qualifiers_opt
      {
        /* The class is the nested name without its open last link.  */
        *$1.last = *$1.last->u.s_binary.left;
        comp *ptr = cpname_fill(DEMANGLE_COMPONENT_PTRMEM_TYPE, $1.comp, NULL);
        $$.last = &ptr->u.s_binary.right;
        $$.comp = cpname_qualify(ptr, $3, 0);
      }
  | COLONCOLON nested_name '*' qualifiers_opt
      {
        *$2.last = *$2.last->u.s_binary.left;
        comp *ptr = cpname_fill(DEMANGLE_COMPONENT_PTRMEM_TYPE, $2.comp, NULL);
        $$.last = &ptr->u.s_binary.right;
        $$.comp = cpname_qualify(ptr, $4, 0);
      }
  ;

array_indicator:
    '[' ']'
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_ARRAY_TYPE, NULL, NULL);
        $$.last = &$$.comp->u.s_binary.right;
      }
  | '[' INT ']'
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_ARRAY_TYPE, $2, NULL);
        $$.last = &$$.comp->u.s_binary.right;
      }
  ;

abstract_declarator:
    ptr_operator
  | ptr_operator abstract_declarator
      { $$ = $2; *$2.last = $1.comp; $$.last = $1.last; }
  | direct_abstract_declarator
  ;

direct_abstract_declarator:
    '(' abstract_declarator ')'
      { $$ = $2; }
  | direct_abstract_declarator function_arglist
      { $$ = $1; *$1.last = $2.comp; $$.last = $2.last; }
  | direct_abstract_declarator array_indicator
      { $$ = $1; *$1.last = $2.comp; $$.last = $2.last; }
  | array_indicator
  ;

/* After a conversion operator: pointer operators and parenthesised
   declarators for the conversion type, then the parameter list.  */
conversion_declarator:
    function_arglist
      { $$.comp = NULL; $$.last = NULL; $$.fn = $1; }
  | ptr_operator conversion_declarator
      {
        $$ = $2;
        if ($2.comp == NULL)
          $$.comp = $1.comp;
        else
          *$2.last = $1.comp;
        $$.last = $1.last;
      }
  | '(' abstract_declarator ')' function_arglist
      { $$.comp = $2.comp; $$.last = $2.last; $$.fn = $4; }
  ;

/* A declarator that names an entity: a typed name whose type slot the
   type specifier fills last.  A function may be followed by "::" and the
   name of one of its local entities.  */
declarator:
    ptr_operator declarator
      { $$ = $2; *$2.last = $1.comp; $$.last = $1.last; }
  | direct_declarator
  | direct_declarator function_arglist COLONCOLON start
      {
        $$ = $1;
        *$1.last = $2.comp;
        $$.last = $2.last;
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_LOCAL_NAME, $1.comp, $4);
      }
  ;

direct_declarator:
    '(' declarator ')'
      { $$ = $2; }
  | direct_declarator function_arglist
      { $$ = $1; *$1.last = $2.comp; $$.last = $2.last; }
  | direct_declarator array_indicator
      { $$ = $1; *$1.last = $2.comp; $$.last = $2.last; }
  | colon_name
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_TYPED_NAME, $1, NULL);
        $$.last = &$$.comp->u.s_binary.right;
      }
  | colon_ext_only function_arglist
      {
        $$.comp = cpname_fill(DEMANGLE_COMPONENT_TYPED_NAME, $1, $2.comp);
        $$.last = $2.last;
      }
  ;

/* Expressions, for template arguments.  Names are not expressions, and
   '>' appears only directly inside parentheses, where it would otherwise
   close the template argument list.  */
exp:
    exp_cond
  ;

exp_cond:
    exp_oror
  | exp_oror '?' exp ':' exp_cond
      {
        $$ = cpname_fill(DEMANGLE_COMPONENT_TRINARY, cpname_operator("?", 3),
                         cpname_fill(DEMANGLE_COMPONENT_TRINARY_ARG1, $1,
                                     cpname_fill(DEMANGLE_COMPONENT_TRINARY_ARG2, $3, $5)));
      }
  ;

exp_oror:
    exp_andand
  | exp_oror OROR exp_andand
      { $$ = cpname_binary("||", $1, $3); }
  ;

exp_andand:
    exp_or
  | exp_andand ANDAND exp_or
      { $$ = cpname_binary("&&", $1, $3); }
  ;

exp_or:
    exp_xor
  | exp_or '|' exp_xor
      { $$ = cpname_binary("|", $1, $3); }
  ;

exp_xor:
    exp_and
  | exp_xor '^' exp_and
      { $$ = cpname_binary("^", $1, $3); }
  ;

exp_and:
    exp_eq
  | exp_and '&' exp_eq
      { $$ = cpname_binary("&", $1, $3); }
  ;

exp_eq:
    exp_rel
  | exp_eq EQUAL exp_rel
      { $$ = cpname_binary("==", $1, $3); }
  | exp_eq NOTEQUAL exp_rel
      { $$ = cpname_binary("!=", $1, $3); }
  ;

exp_rel:
    exp_shift
  | exp_rel '<' exp_shift
      { $$ = cpname_binary("<", $1, $3); }
  | exp_rel LEQ exp_shift
      { $$ = cpname_binary("<=", $1, $3); }
  | exp_rel GEQ exp_shift
      { $$ = cpname_binary(">=", $1, $3); }
  ;

exp_shift:
    exp_add
  | exp_shift LSH exp_add
      { $$ = cpname_binary("<<", $1, $3); }
  | exp_shift RSH exp_add
      { $$ = cpname_binary(">>", $1, $3); }
  ;

exp_add:
    exp_mul
  | exp_add '+' exp_mul
      { $$ = cpname_binary("+", $1, $3); }
  | exp_add '-' exp_mul
      { $$ = cpname_binary("-", $1, $3); }
  ;

exp_mul:
    exp_unary
  | exp_mul '*' exp_unary
      { $$ = cpname_binary("*", $1, $3); }
  | exp_mul '/' exp_unary
      { $$ = cpname_binary("/", $1, $3); }
  | exp_mul '%' exp_unary
      { $$ = cpname_binary("%", $1, $3); }
  ;

exp_unary:
    exp_postfix
  | '-' exp_unary
      { $$ = cpname_unary("-", $2); }
  | '!' exp_unary
      { $$ = cpname_unary("!", $2); }
  | '~' exp_unary
      { $$ = cpname_unary("~", $2); }
  | '(' type ')' exp_unary
      {
        /* A cast of a literal is that literal of the new type.  */
        if ($4->type == DEMANGLE_COMPONENT_LITERAL || $4->type == DEMANGLE_COMPONENT_LITERAL_NEG) {
          $4->u.s_binary.left = $2;
          $$ = $4;
        } else
          $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY,
                           cpname_fill(DEMANGLE_COMPONENT_CAST, $2, NULL), $4);
      }
  | SIZEOF '(' type ')'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_operator("sizeof ", 1), $3); }
  ;

exp_postfix:
    exp_primary
  | exp_postfix ARROW NAME
      { $$ = cpname_binary("->", $1, $3); }
  | exp_postfix '.' NAME
      { $$ = cpname_binary(".", $1, $3); }
  ;

exp_primary:
    INT
  | FLOAT
  | TRUEKEYWORD
      { $$ = cpname_fill(DEMANGLE_COMPONENT_LITERAL, cpname_builtin("bool"), cpname_name("1", 1)); }
  | FALSEKEYWORD
      { $$ = cpname_fill(DEMANGLE_COMPONENT_LITERAL, cpname_builtin("bool"), cpname_name("0", 1)); }
  | '(' exp ')'
      { $$ = $2; }
  | '(' exp '>' exp ')'
      { $$ = cpname_binary(">", $2, $4); }
  | STATIC_CAST '<' type '>' '(' exp ')'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_fill(DEMANGLE_COMPONENT_CAST, $3, NULL), $6); }
  | DYNAMIC_CAST '<' type '>' '(' exp ')'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_fill(DEMANGLE_COMPONENT_CAST, $3, NULL), $6); }
  | REINTERPRET_CAST '<' type '>' '(' exp ')'
      { $$ = cpname_fill(DEMANGLE_COMPONENT_UNARY, cpname_fill(DEMANGLE_COMPONENT_CAST, $3, NULL), $6); }
  ;

%%

/* ---- Lexer ---- */

static bool cpname_ident_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

static bool cpname_ident_char(int c) {
  return cpname_ident_start(c) || (c >= '0' && c <= '9');
}

static bool cpname_digit(int c) {
  return c >= '0' && c <= '9';
}

/* The value of the escape after a backslash at *STRING_PTR, advancing
   past it.  Character literals are only checked for form, so nothing
   needs the value to be a character of any particular set.  */
int cp_parse_escape(const char **string_ptr) {
  int c = static_cast<unsigned char>(*(*string_ptr)++);
  switch (c) {
  case 'a':
    return 7;
  case 'b':
    return 8;
  case 'e':
    return 27;
  case 'f':
    return 12;
  case 'n':
    return 10;
  case 'r':
    return 13;
  case 't':
    return 9;
  case 'v':
    return 11;
  case '\n':
    return -2;
  case 0:
    (*string_ptr)--;
    return 0;
  case '^': {
    c = static_cast<unsigned char>(*(*string_ptr)++);
    if (c == '?')
      return 0177;
    if (c == '\\')
      c = cp_parse_escape(string_ptr);
    else if (c == 0) {
      (*string_ptr)--;
      return 0;
    }
    return c & 0200 ? c : c & 037;
  }
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7': {
    int i = c - '0';
    int count = 1;
    while (count < 3 && **string_ptr >= '0' && **string_ptr <= '7') {
      i = i * 8 + (*(*string_ptr)++ - '0');
      count++;
    }
    return i;
  }
  default:
    return c;
  }
}

/* Reports the lexer's error MSG and returns the error token.  */
static int cpname_lex_error(const char *msg) {
  cpnameerror(msg);
  return ERROR;
}

/* A number of LEN characters at P: an integer or floating literal.  */
static int cpname_number(const char *p, int len, CPNAMESTYPE *lvalp) {
  enum demangle_component_type literal_type = DEMANGLE_COMPONENT_LITERAL;
  if (p[0] == '-') {
    literal_type = DEMANGLE_COMPONENT_LITERAL_NEG;
    p++;
    len--;
  }
  int parsed_float = 0;
  int hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const char *digits = p;
  if (!hex && p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
    digits = p + 2;
    len -= 2;
  }
  for (int i = 0; i < len; i++)
    if (digits[i] == '.' || (!hex && (digits[i] == 'e' || digits[i] == 'E')))
      parsed_float = 1;

  const char *type_name;
  if (parsed_float) {
    char last = len > 0 ? digits[len - 1] : 0;
    if (last == 'f' || last == 'F') {
      type_name = "float";
      len--;
    } else if (last == 'l' || last == 'L') {
      type_name = "long double";
      len--;
    } else if (cpname_digit(last) || last == '.')
      type_name = "double";
    else
      return cpname_lex_error("invalid number");
    if (len <= 0)
      return cpname_lex_error("invalid number");
    lvalp->comp = cpname_fill(literal_type, cpname_builtin(type_name), cpname_name(digits, len));
    return FLOAT;
  }

  int long_p = 0, unsigned_p = 0;
  while (len > 0) {
    char c = digits[len - 1];
    if (c == 'l' || c == 'L')
      long_p++;
    else if (c == 'u' || c == 'U')
      unsigned_p = 1;
    else
      break;
    len--;
  }
  if (len <= 0)
    return cpname_lex_error("invalid number");
  if (long_p == 0)
    type_name = unsigned_p ? "unsigned int" : "int";
  else if (long_p == 1)
    type_name = unsigned_p ? "unsigned long" : "long";
  else
    type_name = unsigned_p ? "unsigned long long" : "long long";
  lvalp->comp = cpname_fill(literal_type, cpname_builtin(type_name), cpname_name(digits, len));
  return INT;
}

/* The keywords and special prefixes that an identifier of length LEN at
   P starts, or 0 for an ordinary name.  A special prefix advances the
   lexer past its whole text.  */
static int cpname_keyword(const char *p, int len, CPNAMESTYPE *lvalp) {
  struct special {
    const char *text;
    int token;
    int kind;
  };
  static const special by_length_3[] = {
      {"VTT for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_VTT},
      {"non-virtual thunk to ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_THUNK},
      {"new", NEW, 0},
      {"int", INT_KEYWORD, 0},
      {NULL, 0, 0}};
  static const special by_length_4[] = {
      {"void", VOID, 0}, {"bool", BOOL, 0}, {"char", CHAR, 0}, {"enum", ENUM, 0},
      {"long", LONG, 0}, {"true", TRUEKEYWORD, 0}, {NULL, 0, 0}};
  static const special by_length_5[] = {
      {"guard variable for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_GUARD},
      {"false", FALSEKEYWORD, 0},
      {"class", CLASS, 0},
      {"union", UNION, 0},
      {"float", FLOAT_KEYWORD, 0},
      {"short", SHORT, 0},
      {"const", CONST_KEYWORD, 0},
      {NULL, 0, 0}};
  static const special by_length_6[] = {
      {"global constructors keyed to ", GLOBAL, DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS},
      {"global destructors keyed to ", GLOBAL, DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS},
      {"vtable for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_VTABLE},
      {"delete", DELETE, 0},
      {"struct", STRUCT, 0},
      {"signed", SIGNED_KEYWORD, 0},
      {"sizeof", SIZEOF, 0},
      {"double", DOUBLE_KEYWORD, 0},
      {NULL, 0, 0}};
  static const special by_length_7[] = {
      {"virtual thunk to ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_VIRTUAL_THUNK},
      {"wchar_t", WCHAR_T, 0},
      {NULL, 0, 0}};
  static const special by_length_8[] = {
      {"typeinfo for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_TYPEINFO},
      {"typeinfo fn for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_TYPEINFO_FN},
      {"typeinfo name for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_TYPEINFO_NAME},
      {"operator", OPERATOR, 0},
      {"restrict", RESTRICT, 0},
      {"unsigned", UNSIGNED, 0},
      {"template", TEMPLATE, 0},
      {"volatile", VOLATILE_KEYWORD, 0},
      {NULL, 0, 0}};
  static const special by_length_9[] = {
      {"covariant return thunk to ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_COVARIANT_THUNK},
      {"reference temporary for ", DEMANGLER_SPECIAL, DEMANGLE_COMPONENT_REFTEMP},
      {NULL, 0, 0}};
  static const special by_length_11[] = {{"static_cast", STATIC_CAST, 0}, {NULL, 0, 0}};
  static const special by_length_12[] = {
      {"construction vtable for ", CONSTRUCTION_VTABLE, 0},
      {"dynamic_cast", DYNAMIC_CAST, 0},
      {NULL, 0, 0}};
  static const special by_length_16[] = {{"reinterpret_cast", REINTERPRET_CAST, 0},
                                         {NULL, 0, 0}};
  const special *table;
  switch (len) {
  case 3: table = by_length_3; break;
  case 4: table = by_length_4; break;
  case 5: table = by_length_5; break;
  case 6: table = by_length_6; break;
  case 7: table = by_length_7; break;
  case 8: table = by_length_8; break;
  case 9: table = by_length_9; break;
  case 11: table = by_length_11; break;
  case 12: table = by_length_12; break;
  case 16: table = by_length_16; break;
  default: return 0;
  }
  for (; table->text != NULL; table++) {
    size_t n = strlen(table->text);
    if (strncmp(p, table->text, n) != 0)
      continue;
    if (table->token == GLOBAL) {
      /* The symbol keyed to: letters, digits, '$', '.' and '_'.  With
         none this is no prefix.  */
      const char *sym = p + n, *end = sym;
      while (cpname_ident_char(static_cast<unsigned char>(*end)) || *end == '.')
        end++;
      if (end == sym)
        continue;
      lvalp->comp = cpname_fill(static_cast<enum demangle_component_type>(table->kind),
                                cpname_name(sym, static_cast<int>(end - sym)), NULL);
      cpname_state.lexptr = end;
      return GLOBAL;
    }
    if (table->token == DEMANGLER_SPECIAL || table->token == CONSTRUCTION_VTABLE) {
      lvalp->lval = table->kind;
      cpname_state.lexptr = p + n;
      return table->token;
    }
    cpname_state.lexptr = p + len;
    return table->token;
  }
  return 0;
}

static int cpnamelex(CPNAMESTYPE *lvalp) {
  static const char anonymous[] = "(anonymous namespace)";
  const char *p;
  int c;

  for (;;) {
    p = cpname_state.prev_lexptr = cpname_state.lexptr;
    c = static_cast<unsigned char>(*p);
    if (c != ' ' && c != '\t' && c != '\n')
      break;
    cpname_state.lexptr++;
  }

  switch (c) {
  case 0:
    return 0;

  case '(':
    if (strncmp(p, anonymous, sizeof anonymous - 1) == 0) {
      cpname_state.lexptr += sizeof anonymous - 1;
      lvalp->comp = cpname_name(anonymous, sizeof anonymous - 1);
      return NAME;
    }
    [[fallthrough]];
  case ')':
  case ',':
  case '[':
  case ']':
  case '?':
  case '{':
  case '}':
  case '~':
  case '@':
    cpname_state.lexptr++;
    return c;

  case ':':
    if (p[1] == ':') {
      cpname_state.lexptr += 2;
      return COLONCOLON;
    }
    cpname_state.lexptr++;
    return c;

  case '\'': {
    const char *q = p + 1;
    int ch = static_cast<unsigned char>(*q++);
    if (ch == '\\')
      cp_parse_escape(&q);
    else if (ch == '\'')
      return cpname_lex_error("empty character constant");
    else if (ch == 0)
      return cpname_lex_error("invalid character constant");
    if (*q != '\'')
      return cpname_lex_error("invalid character constant");
    q++;
    lvalp->comp = cpname_fill(DEMANGLE_COMPONENT_LITERAL, cpname_builtin("char"),
                              cpname_name(p, static_cast<int>(q - p)));
    cpname_state.lexptr = q;
    return INT;
  }

  case '"':
    return cpname_lex_error("unexpected string literal");

  case '.':
    if (p[1] == '.' && p[2] == '.') {
      cpname_state.lexptr += 3;
      return ELLIPSIS;
    }
    if (!cpname_digit(static_cast<unsigned char>(p[1]))) {
      cpname_state.lexptr++;
      return c;
    }
    goto number;

  case '-':
    if (cpname_digit(static_cast<unsigned char>(p[1])))
      goto number;
    if (p[1] == '-') {
      cpname_state.lexptr += 2;
      return DECREMENT;
    }
    if (p[1] == '>') {
      cpname_state.lexptr += 2;
      return ARROW;
    }
    if (strncmp(p, "-in-", 4) == 0) {
      cpname_state.lexptr += 4;
      return CONSTRUCTION_IN;
    }
    goto assign_or_single;

  case '+':
    if (p[1] == '+') {
      cpname_state.lexptr += 2;
      return INCREMENT;
    }
    goto assign_or_single;

  case '<':
  case '>':
    if (p[1] == c) {
      if (p[2] == '=') {
        cpname_state.lexptr += 3;
        lvalp->opname = c == '<' ? "<<=" : ">>=";
        return ASSIGN_MODIFY;
      }
      cpname_state.lexptr += 2;
      return c == '<' ? LSH : RSH;
    }
    if (p[1] == '=') {
      cpname_state.lexptr += 2;
      return c == '<' ? LEQ : GEQ;
    }
    cpname_state.lexptr++;
    return c;

  case '=':
    if (p[1] == '=') {
      cpname_state.lexptr += 2;
      return EQUAL;
    }
    cpname_state.lexptr++;
    return c;

  case '!':
    if (p[1] == '=') {
      cpname_state.lexptr += 2;
      return NOTEQUAL;
    }
    cpname_state.lexptr++;
    return c;

  case '|':
    if (p[1] == '|') {
      cpname_state.lexptr += 2;
      return OROR;
    }
    goto assign_or_single;

  case '&':
    if (p[1] == '&') {
      cpname_state.lexptr += 2;
      return ANDAND;
    }
    goto assign_or_single;

  case '*':
  case '/':
  case '%':
  case '^':
  assign_or_single:
    if (p[1] == '=') {
      static const char *const spellings[] = {"+=", "-=", "*=", "/=", "%=", "|=", "&=", "^="};
      for (const char *s : spellings)
        if (s[0] == c)
          lvalp->opname = s;
      cpname_state.lexptr += 2;
      return ASSIGN_MODIFY;
    }
    cpname_state.lexptr++;
    return c;

  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
  number: {
    const char *q = p;
    int hex = 0, got_dot = 0, got_e = 0;
    if (*q == '-')
      q++;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
      q += 2;
      hex = 1;
    } else if (q[0] == '0' && (q[1] == 't' || q[1] == 'T' || q[1] == 'd' || q[1] == 'D'))
      q += 2;
    for (;; q++) {
      int d = static_cast<unsigned char>(*q);
      if (!hex && !got_e && (d == 'e' || d == 'E'))
        got_dot = got_e = 1;
      else if (!got_dot && d == '.')
        got_dot = 1;
      else if (got_e && (q[-1] == 'e' || q[-1] == 'E') && (d == '-' || d == '+'))
        continue;
      else if (!cpname_digit(d) && !((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')))
        break;
    }
    int token = cpname_number(p, static_cast<int>(q - p), lvalp);
    if (token != ERROR)
      cpname_state.lexptr = q;
    return token;
  }

  default:
    break;
  }

  if (!cpname_ident_start(c))
    return cpname_lex_error("invalid character");

  int len = 0;
  while (cpname_ident_char(static_cast<unsigned char>(p[len])))
    len++;
  if (int token = cpname_keyword(p, len, lvalp))
    return token;
  cpname_state.lexptr = p + len;
  lvalp->comp = cpname_name(p, len);
  return NAME;
}

/* The first error of a parse wins.  */
static void cpnameerror(const char *msg) {
  if (cpname_state.errmsg != NULL)
    return;
  cpname_state.error_lexptr = cpname_state.prev_lexptr;
  cpname_state.errmsg = msg != NULL ? msg : "parse error";
}

/* ---- Entry points ---- */

struct demangle_component *cp_demangled_name_to_comp(const char *demangled_name,
                                                     const char **errmsg) {
  static char errbuf[60];
  static struct cpname_chunk first_chunk;

  kvt_assert(!cpname_state.busy);
  cpname_state.busy = 1;
  if (cpname_state.first == NULL)
    cpname_state.first = &first_chunk;
  cpname_state.current = cpname_state.first;
  cpname_state.current->used = 0;
  cpname_state.lexptr = cpname_state.prev_lexptr = demangled_name;
  cpname_state.error_lexptr = NULL;
  cpname_state.errmsg = NULL;
  cpname_state.result = NULL;

  int failed = cpnameparse() != 0 || cpname_state.errmsg != NULL;
  comp *result = cpname_state.result;
  cpname_state.result = NULL;
  cpname_state.busy = 0;
  if (failed) {
    if (cpname_state.errmsg != NULL && errmsg != NULL) {
      snprintf(errbuf, sizeof errbuf - 2, "%s, near `%s", cpname_state.errmsg,
               cpname_state.error_lexptr);
      strcat(errbuf, "'");
      *errmsg = errbuf;
    }
    return NULL;
  }
  return result;
}

char *cp_comp_to_string(struct demangle_component *result, int estimated_len) {
  size_t allocated;
  return cplus_demangle_print(DMGL_PARAMS | DMGL_ANSI, result, estimated_len, &allocated);
}
