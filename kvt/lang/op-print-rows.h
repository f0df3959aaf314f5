// Runs of operator-table rows that several languages spell alike. Each
// language's table still lists its rows in its own order; these macros
// only keep the shared spellings and precedences in one place.
#ifndef KVT_LANG_OP_PRINT_ROWS_H
#define KVT_LANG_OP_PRINT_ROWS_H

#include "kvt/lang/expression.h"

// The ordering comparisons, spelled alike in every table that has them.
#define OP_PRINT_ORDER_ROWS                                                                 \
  {"<=", BINOP_LEQ, PREC_ORDER, 0}, {">=", BINOP_GEQ, PREC_ORDER, 0},                      \
      {">", BINOP_GTR, PREC_ORDER, 0}, {"<", BINOP_LESS, PREC_ORDER, 0}

// Comparison, shift and additive rows of the C family and Ada.
#define OP_PRINT_ORDER_SHIFT_ADD_ROWS                                                       \
  OP_PRINT_ORDER_ROWS, {">>", BINOP_RSH, PREC_SHIFT, 0}, {"<<", BINOP_LSH, PREC_SHIFT, 0},  \
      {"+", BINOP_ADD, PREC_ADD, 0}, {"-", BINOP_SUB, PREC_ADD, 0}

// Equality and ordering as Pascal and Modula-2 spell them.
#define OP_PRINT_WIRTH_COMPARISON_ROWS                                                      \
  {"=", BINOP_EQUAL, PREC_EQUAL, 0}, {"<>", BINOP_NOTEQUAL, PREC_EQUAL, 0},                \
      OP_PRINT_ORDER_ROWS

// The binary rows of C and Java, from "," down to "%".
#define OP_PRINT_C_BINARY_ROWS                                                              \
  {",", BINOP_COMMA, PREC_COMMA, 0}, {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},                  \
      {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},                                         \
      {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},                                       \
      {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},                                        \
      {"^", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},                                        \
      {"&", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0}, {"==", BINOP_EQUAL, PREC_EQUAL, 0},   \
      {"!=", BINOP_NOTEQUAL, PREC_EQUAL, 0}, OP_PRINT_ORDER_SHIFT_ADD_ROWS,                 \
      {"*", BINOP_MUL, PREC_MUL, 0}, {"/", BINOP_DIV, PREC_MUL, 0},                         \
      {"%", BINOP_REM, PREC_MUL, 0}

// The prefix rows C and Java share ahead of their own.
#define OP_PRINT_C_PREFIX_ROWS                                                              \
  {"-", UNOP_NEG, PREC_PREFIX, 0}, {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},                \
      {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0}, {"*", UNOP_IND, PREC_PREFIX, 0}

#define OP_PRINT_C_INCDEC_ROWS                                                              \
  {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0}, {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0}

// The arithmetic rows that open the Fortran and Modula-2 tables.
#define OP_PRINT_WIRTH_ARITH_ROWS                                                           \
  {"+", BINOP_ADD, PREC_ADD, 0}, {"+", UNOP_PLUS, PREC_PREFIX, 0},                         \
      {"-", BINOP_SUB, PREC_ADD, 0}, {"-", UNOP_NEG, PREC_PREFIX, 0},                      \
      {"*", BINOP_MUL, PREC_MUL, 0}, {"/", BINOP_DIV, PREC_MUL, 0},                         \
      {"DIV", BINOP_INTDIV, PREC_MUL, 0}, {"MOD", BINOP_REM, PREC_MUL, 0}

#endif
