// INTERIM: what values need of expressions, printing, languages, the C++
// support and Python until those subsystems land, in the shape of their
// real interfaces: the operator numbers, print options and a plain value
// printer, the current language's array questions, expression-driven
// commands, minimal-symbol addresses, the return convention and the
// preserving of values held by scripts.  Goes when they land.
#ifndef KVT_VALUE_LANG_INTERIM_H
#define KVT_VALUE_LANG_INTERIM_H

#include "kvt/format.h"

struct value;
struct type;
struct symbol;
struct frame_record;
struct objfile;
struct kvtarch;
struct htab;
struct ui_file;

#if __has_include("kvt/lang/expression.h")
#include "kvt/lang/expression.h"
#else
enum exp_opcode {
  OP_NULL = 0,
  BINOP_ADD = 1,
  BINOP_SUB,
  BINOP_MUL,
  BINOP_DIV,
  BINOP_REM,
  BINOP_MOD,
  BINOP_LSH,
  BINOP_RSH,
  BINOP_LOGICAL_AND,
  BINOP_LOGICAL_OR,
  BINOP_BITWISE_AND,
  BINOP_BITWISE_IOR,
  BINOP_BITWISE_XOR,
  BINOP_EQUAL,
  BINOP_NOTEQUAL,
  BINOP_LESS,
  BINOP_GTR,
  BINOP_LEQ,
  BINOP_GEQ,
  BINOP_REPEAT,
  BINOP_ASSIGN,
  BINOP_COMMA,
  BINOP_SUBSCRIPT,
  BINOP_EXP,
  BINOP_MIN,
  BINOP_MAX,
  BINOP_INTDIV = 30,
  BINOP_ASSIGN_MODIFY = 31,
  BINOP_CONCAT = 33,
  UNOP_NEG = 59,
  UNOP_LOGICAL_NOT,
  UNOP_COMPLEMENT,
  UNOP_IND,
  UNOP_ADDR,
  UNOP_PREINCREMENT,
  UNOP_POSTINCREMENT,
  UNOP_PREDECREMENT,
  UNOP_POSTDECREMENT,
  UNOP_PLUS = 69,
  STRUCTOP_PTR = 83
};
#endif

int current_language_c_style_arrays(void);
int current_language_string_lower_bound(void);

// "init-if-undefined $VAR = EXPRESSION" on the text alone: the expression is
// evaluated only when the variable is void, as an integer.
void init_if_undefined(const char *args);

// The address of a minimal symbol of that linkage name.
int lookup_minimal_symbol_address(const char *name, CORE_ADDR *addr);
CORE_ADDR symbol_block_start(symbol *sym);
value *value_of_variable(symbol *var, const struct block *b);

// Whether the architecture returns a value of this type in memory.
int function_returns_in_memory(kvtarch *arch, type *func_type, type *value_type);

void preserve_python_values(objfile *objfile, htab *copied_types);

#endif
