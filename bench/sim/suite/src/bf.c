/* A Brainfuck interpreter: the program text is compiled to operations
   (runs of + - < > folded into one, [-] made a clear, each bracket holding
   its partner's index) and run by a switch over them on a tape of bytes.
   The program is its own, written out at start by a few helpers that
   place moves and loops over named cells: triangular numbers by nested
   loops, then a table of products, each printed as a byte.  Argument:
   the number of times the program runs.  Self-check: the bytes printed
   are the triangular numbers and products modulo 256. */
#include "suite.h"

#include <string.h>

/* Writing the program. */
static char text[4096];
static int tlen, here;
static void emit(const char *s) {
  size_t n = strlen(s);
  if (tlen + n >= sizeof text)
    exit(3);
  memcpy(text + tlen, s, n);
  tlen += (int)n;
  text[tlen] = 0;
}
static void go(int cell) {
  for (; here < cell; here++)
    emit(">");
  for (; here > cell; here--)
    emit("<");
}
static void add(int cell, int k) {
  go(cell);
  for (; k > 0; k--)
    emit("+");
  for (; k < 0; k++)
    emit("-");
}
static void open_loop(int cell) {
  go(cell);
  emit("[");
}
static void close_loop(int cell) {
  go(cell);
  emit("]");
}
/* d1 (and d2, if not negative) += src; src = 0. */
static void move(int src, int d1, int d2) {
  open_loop(src);
  add(src, -1);
  add(d1, 1);
  if (d2 >= 0)
    add(d2, 1);
  close_loop(src);
}
static void copy(int src, int dst, int tmp) {
  move(src, dst, tmp);
  move(tmp, src, -1);
}
static void clear(int cell) {
  go(cell);
  emit("[-]");
}

enum { I, J, ACC, T, U, A, B, P, TRI = 120, ROWS = 24, COLS = 20 };

static void write_program(void) {
  /* for i = TRI..1: acc = 0; for j = i..1: acc += j; print acc */
  add(I, TRI / 10);
  open_loop(I); /* 12 tens into J, then back into I */
  add(I, -1);
  add(J, 10);
  close_loop(I);
  move(J, I, -1);
  open_loop(I);
  copy(I, J, T);
  clear(ACC);
  open_loop(J);
  copy(J, U, T);
  move(U, ACC, -1);
  add(J, -1);
  close_loop(J);
  go(ACC);
  emit(".");
  add(I, -1);
  close_loop(I);
  /* for a = ROWS..1: for b = COLS..1: print a * b */
  add(A, ROWS);
  open_loop(A);
  add(B, COLS);
  open_loop(B);
  clear(P);
  copy(B, U, T);
  open_loop(U); /* p += a, b times */
  add(U, -1);
  copy(A, P, T);
  close_loop(U);
  go(P);
  emit(".");
  add(B, -1);
  close_loop(B);
  add(A, -1);
  close_loop(A);
}

/* The interpreter. */
enum kind { ADD, MOVE, OUT, OPEN, CLOSE, CLEAR, END };
typedef struct {
  uint8_t kind;
  int32_t arg; /* the count, the distance or the partner */
} op;

static int compile(const char *s, op *code, int cap) {
  int n = 0, stack[256], depth = 0;
  for (; *s; s++) {
    if (n >= cap - 1)
      return -1;
    switch (*s) {
    case '+': case '-': case '>': case '<': {
      int kind = (*s == '+' || *s == '-') ? ADD : MOVE, k = 0;
      for (; *s == '+' || *s == '-' || *s == '>' || *s == '<'; s++) {
        int same = kind == ADD ? (*s == '+' || *s == '-') : (*s == '>' || *s == '<');
        if (!same)
          break;
        k += (*s == '+' || *s == '>') ? 1 : -1;
      }
      s--;
      code[n].kind = (uint8_t)kind;
      code[n++].arg = k;
      break;
    }
    case '.': code[n++].kind = OUT; break;
    case '[':
      if (s[1] == '-' && s[2] == ']') {
        code[n++].kind = CLEAR;
        s += 2;
        break;
      }
      if (depth == 256)
        return -1;
      stack[depth++] = n;
      code[n++].kind = OPEN;
      break;
    case ']':
      if (depth == 0)
        return -1;
      code[n].kind = CLOSE;
      code[n].arg = stack[--depth];
      code[code[n].arg].arg = n;
      n++;
      break;
    default: break;
    }
  }
  code[n].kind = END;
  return depth ? -1 : n + 1;
}

static int run(const op *code, uint8_t *tape, uint8_t *out) {
  uint8_t *p = tape;
  int nout = 0;
  for (const op *pc = code;; pc++) {
    switch (pc->kind) {
    case ADD: *p += (uint8_t)pc->arg; break;
    case MOVE: p += pc->arg; break;
    case OUT: out[nout++] = *p; break;
    case OPEN:
      if (!*p)
        pc = code + pc->arg;
      break;
    case CLOSE:
      if (*p)
        pc = code + pc->arg;
      break;
    case CLEAR: *p = 0; break;
    default: return nout;
    }
  }
}

int main(int argc, char **argv) {
  unsigned long rounds = suite_arg(argc, argv, 5);
  write_program();
  static op code[4096];
  if (compile(text, code, 4096) < 0) {
    iprintf("bf: the program does not compile\n");
    return 1;
  }
  static uint8_t tape[256], out[1024];
  uint32_t sum = SUITE_FNV_BASIS;
  int n = 0;
  for (unsigned long round = 0; round < rounds; round++) {
    memset(tape, 0, sizeof tape);
    n = run(code, tape, out);
    for (int i = 0; i < n; i++)
      sum = suite_mix(sum, out[i]);
  }
  /* What the program prints. */
  int ok = n == TRI + ROWS * COLS;
  for (int i = TRI, k = 0; ok && i >= 1; i--, k++)
    ok = out[k] == (uint8_t)(i * (i + 1) / 2);
  for (int a = ROWS, k = TRI; ok && a >= 1; a--)
    for (int b = COLS; ok && b >= 1; b--, k++)
      ok = out[k] == (uint8_t)(a * b);
  iprintf("bf: %d characters of program, %lu runs, %d bytes printed a run\n", tlen, rounds, n);
  return suite_done("bf", sum, ok);
}
