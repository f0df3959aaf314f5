/* A small scripting language: a tokenizer, a recursive-descent compiler
   to the code of a stack machine (globals, function locals and arguments
   in slots, arrays on the heap, calls with frames), and the machine, a
   switch over its operations.  The script is its own: a sieve, recursive
   Fibonacci, Euclid's algorithm, Collatz sequences and a sort, round
   after round.  Argument: the number of rounds (the script's `n`).
   Self-check: what the script prints against the same work done in C. */
#include "suite.h"

#include <string.h>

/* Every name here must fit what lex accepts: lower-case letters, digits and underscores, at most
   15 characters. A change to the script needs the same change in c_script, since main compares the
   two results. The global `n` is not declared here because compile does that. */
static const char script[] =
    "fn fib(k) { if (k < 2) { return k; } return fib(k - 1) + fib(k - 2); }\n"
    "fn gcd(a, b) { while (b != 0) { let t = a % b; a = b; b = t; } return a; }\n"
    "fn sieve(m) {\n"
    "  let s = array(m); let i = 2; let count = 0;\n"
    "  while (i < m) {\n"
    "    if (s[i] == 0) {\n"
    "      count = count + 1;\n"
    "      let j = i * i;\n"
    "      while (j < m) { s[j] = 1; j = j + i; }\n"
    "    }\n"
    "    i = i + 1;\n"
    "  }\n"
    "  drop(s);\n"
    "  return count;\n"
    "}\n"
    "fn collatz(x) {\n"
    "  let steps = 0;\n"
    "  while (x != 1) {\n"
    "    if (x % 2 == 0) { x = x / 2; } else { x = 3 * x + 1; }\n"
    "    steps = steps + 1;\n"
    "  }\n"
    "  return steps;\n"
    "}\n"
    "fn sorted(m, seed) {\n"
    "  let a = array(m); let i = 0;\n"
    "  while (i < m) { a[i] = (i * 7919 + seed) % 1000; i = i + 1; }\n"
    "  i = 1;\n"
    "  while (i < m) {\n"
    "    let v = a[i]; let j = i - 1;\n"
    "    while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j = j - 1; }\n"
    "    a[j + 1] = v;\n"
    "    i = i + 1;\n"
    "  }\n"
    "  let sum = 0; i = 0;\n"
    "  while (i < m) { sum = (sum * 3 + a[i]) % 1000003; i = i + 1; }\n"
    "  drop(a);\n"
    "  return sum;\n"
    "}\n"
    "let total = 0; let round = 0;\n"
    "while (round < n) {\n"
    "  total = (total + sieve(2000) + fib(14) + gcd(round * 7 + 100, 84)) % 1000003;\n"
    "  let c = 1; let best = 0;\n"
    "  while (c < 200) { let s = collatz(c); if (s > best || !(c % 50)) { best = best + s; } c = c + 1; }\n"
    "  total = (total * 31 + best + sorted(120, round)) % 1000003;\n"
    "  round = round + 1;\n"
    "}\n"
    "print(total);\n";

/* The same work in C. */
static int32_t c_fib(int32_t k) { return k < 2 ? k : c_fib(k - 1) + c_fib(k - 2); }
static int32_t c_gcd(int32_t a, int32_t b) {
  while (b != 0) {
    int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}
static int32_t c_sieve(int32_t m) {
  char *s = calloc((size_t)m, 1);
  int32_t count = 0;
  for (int32_t i = 2; i < m; i++)
    if (!s[i]) {
      count++;
      for (int32_t j = i * i; j < m; j += i)
        s[j] = 1;
    }
  free(s);
  return count;
}
static int32_t c_collatz(int32_t x) {
  int32_t steps = 0;
  for (; x != 1; steps++)
    x = x % 2 == 0 ? x / 2 : 3 * x + 1;
  return steps;
}
static int32_t c_sorted(int32_t m, int32_t seed) {
  /* Holds exactly the 120 elements that c_script asks for, so a larger m needs a larger array. */
  int32_t a[120];
  for (int32_t i = 0; i < m; i++)
    a[i] = (i * 7919 + seed) % 1000;
  for (int32_t i = 1; i < m; i++) {
    int32_t v = a[i], j = i - 1;
    for (; j >= 0 && a[j] > v; j--)
      a[j + 1] = a[j];
    a[j + 1] = v;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < m; i++)
    sum = (sum * 3 + a[i]) % 1000003;
  return sum;
}
static int32_t c_script(int32_t n) {
  int32_t total = 0;
  for (int32_t round = 0; round < n; round++) {
    total = (total + c_sieve(2000) + c_fib(14) + c_gcd(round * 7 + 100, 84)) % 1000003;
    int32_t best = 0;
    for (int32_t c = 1; c < 200; c++) {
      int32_t s = c_collatz(c);
      /* best is a running total, not a maximum: c = 2 gives 1 step and best 1, c = 3 gives 7 steps
         and best 8, c = 7 gives 16 steps and best 24. Multiples of 50 are added whatever their
         count. */
      if (s > best || !(c % 50))
        best = best + s;
    }
    total = (total * 31 + best + c_sorted(120, round)) % 1000003;
  }
  return total;
}

/* Tokens. */
enum tok { T_END, T_NUM, T_NAME, T_LET, T_FN, T_IF, T_ELSE, T_WHILE, T_RETURN, T_OP };
typedef struct {
  enum tok kind;
  int32_t num;
  char text[16]; /* a name or an operator */
  int line;
} token;

static token toks[2048];
static int ntoks, at;

static int lex(const char *s) {
  static const char *const ops2[] = {"==", "!=", "<=", ">=", "&&", "||"};
  int line = 1;
  ntoks = 0;
  for (;;) {
    while (*s == ' ' || *s == '\n' || *s == '\t') {
      if (*s == '\n')
        line++;
      s++;
    }
    /* The last element of toks stays unused, so looking one token past T_END at index 2046 is
       still inside the array. */
    if (ntoks == 2047)
      return -1;
    token *t = &toks[ntoks++];
    /* The zeroed text terminates names and operators without further work, and text[1] staying 0
       is what marks a one-character operator below. */
    memset(t, 0, sizeof *t);
    t->line = line;
    if (!*s) {
      t->kind = T_END;
      return 0;
    }
    if (*s >= '0' && *s <= '9') {
      t->kind = T_NUM;
      while (*s >= '0' && *s <= '9')
        t->num = t->num * 10 + (*s++ - '0');
    } else if ((*s >= 'a' && *s <= 'z') || *s == '_') {
      /* Stops at 15 characters to keep the terminating zero; what is left of a longer word starts
         a new token. */
      int n = 0;
      while (((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_') && n < 15)
        t->text[n++] = *s++;
      static const char *const kw[] = {"let", "fn", "if", "else", "while", "return"};
      /* The order must match the enumerators from T_LET to T_RETURN, as the index is added to
         T_LET: "while" is k = 4, which gives T_WHILE. */
      t->kind = T_NAME;
      for (int k = 0; k < 6; k++)
        if (strcmp(t->text, kw[k]) == 0)
          t->kind = (enum tok)(T_LET + k);
    } else {
      /* Any other character becomes an operator, even one the language lacks; the parser then
         rejects it. Two-character operators take precedence, so "<=" is one token and not "<" and
         "=". */
      t->kind = T_OP;
      t->text[0] = *s;
      for (int k = 0; k < 6; k++)
        if (s[0] == ops2[k][0] && s[1] == ops2[k][1])
          t->text[1] = s[1];
      s += t->text[1] ? 2 : 1;
    }
  }
}

/* The machine's code. */
enum opc {
  /* PUSH, the loads and stores of names and the three jumps are followed by one operand word, CALL
     by two (address, argument count), the rest by none. The compiler's out calls and the pc steps
     in run must agree on this. */
  PUSH, LOADG, STOREG, LOADL, STOREL, ADD, SUB, MUL, DIV, MOD, LT, LE, GT, GE, EQ, NE, NOT, NEG,
  JMP, JZ, JNZ, DUP, POP, CALL, RET, NEWARR, DROP, INDEX, SETINDEX, PRINT, HALT
};
static int32_t code[8192];
static int ncode;
/* Null while all is well. It is both the message and the stop flag: the parsing loops test it and
   end once it is set. */
static const char *error;

static void out(int32_t w) {
  if (ncode < 8192)
    code[ncode++] = w;
  else
    error = "code too long";
}

/* Names: globals, the current function's locals, functions. */
typedef struct {
  char name[16];
  /* declare first sets this to the entry's index; function then replaces it with the code address. */
  int32_t where; /* slot, or a function's code address */
  int args;
} name;
static name globals[64], locals[32], funcs[32];
/* While in_function is 0 the locals table is ignored, though it still holds the names of the last
   function compiled. */
static int nglobals, nlocals, nfuncs, in_function;

static int find(name *list, int n, const char *s) {
  for (int i = 0; i < n; i++)
    if (strcmp(list[i].name, s) == 0)
      return i;
  return -1;
}
/* A name already in the list keeps its slot, so a `let` inside a loop, or repeated in another
   block, assigns to the same variable; there is no block scope. The capacities passed for
   variables match the 32 slots of a frame and the 64 cells of gl in run. */
static int declare(name *list, int *n, int cap, const char *s) {
  int i = find(list, *n, s);
  if (i >= 0)
    return i;
  if (*n == cap) {
    error = "too many names";
    return 0;
  }
  strcpy(list[*n].name, s);
  list[*n].where = *n;
  return (*n)++;
}

static int is_op(const char *s) { return toks[at].kind == T_OP && strcmp(toks[at].text, s) == 0; }
/* On a mismatch the token is not consumed and an earlier error is kept, so the first message
   survives. */
static void expect(const char *s) {
  if (is_op(s))
    at++;
  else if (!error)
    error = "syntax error";
}

static void expression(void);

/* A load or a store of a name: the function's local where there is
   one, else the global. */
static void name_access(const char *s, enum opc local, enum opc global) {
  /* Locals are searched first, so inside a function they hide globals of the same name. */
  int i = in_function ? find(locals, nlocals, s) : -1;
  if (i >= 0) {
    out(local);
    out(i);
    return;
  }
  i = find(globals, nglobals, s);
  if (i < 0) {
    error = "unknown name";
    return;
  }
  out(global);
  out(i);
}
static void load_name(const char *s) { name_access(s, LOADL, LOADG); }
static void store_name(const char *s) { name_access(s, STOREL, STOREG); }

/* Emits code that leaves one value on the stack. The binary operators and the POP after an
   expression statement rely on that balance. */
static void primary(void) {
  token *t = &toks[at];
  if (t->kind == T_NUM) {
    at++;
    out(PUSH);
    out(t->num);
  } else if (t->kind == T_NAME) {
    at++;
    if (is_op("(")) { /* a call */
      at++;
      int args = 0;
      while (!is_op(")") && !error) {
        expression();
        args++;
        if (!is_op(")"))
          expect(",");
      }
      expect(")");
      /* The three built-ins replace their argument with a result or leave it in place, so they too
         leave one value, like a call. They are matched before funcs, so a script function of the
         same name would not be reached. */
      if (strcmp(t->text, "array") == 0) {
        out(NEWARR);
      } else if (strcmp(t->text, "drop") == 0) {
        out(DROP);
      } else if (strcmp(t->text, "print") == 0) {
        out(PRINT);
      } else {
        /* Only functions already declared are found, so a function must stand before its callers;
           calling itself works because function registers the name before compiling the body. */
        int f = find(funcs, nfuncs, t->text);
        if (f < 0 || funcs[f].args != args) {
          error = "bad call";
          return;
        }
        out(CALL);
        out(funcs[f].where);
        out(args);
      }
    } else if (is_op("[")) {
      at++;
      load_name(t->text);
      expression();
      expect("]");
      out(INDEX);
    } else {
      load_name(t->text);
    }
  } else if (is_op("(")) {
    at++;
    expression();
    expect(")");
  } else if (is_op("-")) {
    /* The operand is a primary and not a whole expression, so the sign binds tighter than any
       binary operator: -a * b is (-a) * b. */
    at++;
    primary();
    out(NEG);
  } else if (is_op("!")) {
    at++;
    primary();
    out(NOT);
  } else if (!error) {
    error = "syntax error";
  }
}

/* Binary operators by precedence, loosest first. */
static const char *const levels[][6] = {
    {"||"}, {"&&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"+", "-"}, {"*", "/", "%"}};
/* Runs parallel to levels, entry for entry. The first two rows are placeholders, as binary emits
   jumps for || and &&. */
static const enum opc level_ops[][4] = {{0}, {0}, {EQ, NE}, {LT, LE, GT, GE}, {ADD, SUB}, {MUL, DIV, MOD}};

/* Parses one precedence level; level 6 is past the last row of levels and goes to primary. The
   loop makes operators group to the left: 10 - 4 - 3 becomes PUSH 10, PUSH 4, SUB, PUSH 3, SUB,
   which is 3. */
static void binary(int level) {
  if (level == 6) {
    primary();
    return;
  }
  binary(level + 1);
  for (;;) {
    int k = 0;
    while (k < 4 && levels[level][k] && !is_op(levels[level][k]))
      k++;
    if (k == 4 || !levels[level][k] || error)
      return;
    at++;
    /* The jump consumes the copy made by DUP. If the left side decides, the original remains as
       the result; otherwise POP removes it and the right side takes its place. Both paths reach
       the two NOTs with one value, so 5 || x gives 1 without evaluating x. */
    if (level < 2) { /* || and &&: a left side that decides is the value, else the right side */
      out(DUP);
      out(level == 0 ? JNZ : JZ);
      int fix = ncode;
      out(0);
      out(POP);
      binary(level + 1);
      code[fix] = ncode;
      out(NOT); /* as 0 or 1 */
      out(NOT);
    } else {
      binary(level + 1);
      out(level_ops[level][k]);
    }
  }
}
static void expression(void) { binary(0); }

static void block(void);

/* "(expression)" and a jump past what follows where it is false: the
   place of the jump's target, to be filled in. */
static int condition(void) {
  expect("(");
  expression();
  expect(")");
  /* JZ pops the condition, so neither branch finds it on the stack. The 0 is a placeholder that
     the caller overwrites at the returned index. */
  out(JZ);
  out(0);
  return ncode - 1;
}

/* Each statement leaves the stack as deep as it found it, apart from the value a return hands
   over. Loops depend on this, or the stack would grow with every pass. */
static void statement(void) {
  token *t = &toks[at];
  if (t->kind == T_LET) {
    at++;
    token *n = &toks[at++];
    if (n->kind != T_NAME) {
      error = "syntax error";
      return;
    }
    /* Declared before the initialiser is compiled, so a name used in its own initialiser refers to
       this same slot. */
    if (in_function)
      declare(locals, &nlocals, 32, n->text);
    else
      declare(globals, &nglobals, 64, n->text);
    expect("=");
    expression();
    store_name(n->text);
    expect(";");
  } else if (t->kind == T_IF) {
    at++;
    int fix = condition();
    block();
    if (toks[at].kind == T_ELSE) {
      at++;
      out(JMP);
      int fix2 = ncode;
      out(0);
      /* The false case lands just after the JMP that ends the first block, which is the start of
         the else block. */
      code[fix] = ncode;
      block();
      code[fix2] = ncode;
    } else {
      code[fix] = ncode;
    }
  } else if (t->kind == T_WHILE) {
    at++;
    /* The jump back goes to the start of the condition, so it is evaluated again before each pass. */
    int top = ncode;
    int fix = condition();
    block();
    out(JMP);
    out(top);
    code[fix] = ncode;
  } else if (t->kind == T_RETURN) {
    at++;
    expression();
    out(RET);
    expect(";");
  } else if (t->kind == T_NAME && toks[at + 1].kind == T_OP &&
             (strcmp(toks[at + 1].text, "=") == 0 || strcmp(toks[at + 1].text, "[") == 0)) {
    /* Chosen by looking one token ahead. "==" is a token of its own, so a comparison does not
       match, but any statement beginning with name[ is read as an element assignment. */
    at++;
    if (is_op("[")) {
      at++;
      /* Array, index and value are pushed in this order; SETINDEX pops them in reverse and leaves
         nothing. */
      load_name(t->text);
      expression();
      expect("]");
      expect("=");
      expression();
      out(SETINDEX);
    } else {
      at++;
      expression();
      store_name(t->text);
    }
    expect(";");
  } else {
    expression();
    out(POP);
    expect(";");
  }
}

static void block(void) {
  expect("{");
  /* The T_END test ends the loop when the closing brace is absent, and the expect below then
     reports it. */
  while (!is_op("}") && toks[at].kind != T_END && !error)
    statement();
  expect("}");
}

static void function(void) {
  at++;
  token *n = &toks[at++];
  out(JMP); /* the top level's code goes round the function */
  int fix = ncode;
  out(0);
  /* Name, address and argument count are all set before the body is compiled, which is what lets
     fib call itself. */
  int f = declare(funcs, &nfuncs, 32, n->text);
  funcs[f].where = ncode;
  /* Parameters are declared first in an empty table, so they get slots 0, 1, 2 and so on, the
     order in which CALL copies the arguments into the frame. */
  nlocals = 0;
  in_function = 1;
  expect("(");
  while (!is_op(")") && !error) {
    declare(locals, &nlocals, 32, toks[at++].text);
    if (!is_op(")"))
      expect(",");
  }
  expect(")");
  /* Taken before the body, while the table holds parameters only; later `let`s add to nlocals. */
  funcs[f].args = nlocals;
  block();
  /* A function that runs off its end returns 0, so a call still leaves one value. */
  out(PUSH);
  out(0);
  out(RET);
  in_function = 0;
  code[fix] = ncode;
}

static int compile(const char *src) {
  if (lex(src) < 0)
    return -1;
  at = 0;
  /* Must be the first global: slot 0 is where run stores the number of rounds. */
  declare(globals, &nglobals, 64, "n");
  while (toks[at].kind != T_END && !error) {
    if (toks[at].kind == T_FN)
      function();
    else
      statement();
  }
  out(HALT);
  return error ? -1 : 0;
}

/* The machine: a stack of values, frames of 32 slots. */
typedef struct {
  int32_t *data;
  int32_t size;
} array;
/* A script's array value is an index into this table; a null data pointer marks a free entry. */
static array arrays[64];

static int32_t printed[16];
static int nprinted;

/* sp is the next free stack cell and fp the first slot of the current frame. Top-level code runs
   with depth 0 and fp 0. Returns 0 on HALT and -1 on a failed check. */
static int run(int32_t n) {
  static int32_t stack[1024], slots[64 * 32];
  static int32_t gl[64];
  static int returns[64];
  int sp = 0, fp = 0, depth = 0;
  memset(gl, 0, sizeof gl);
  gl[0] = n;
  for (int pc = 0;;) {
    int32_t op = code[pc++];
    switch (op) {
    case PUSH: stack[sp++] = code[pc++]; break;
    case LOADG: stack[sp++] = gl[code[pc++]]; break;
    case STOREG: gl[code[pc++]] = stack[--sp]; break;
    case LOADL: stack[sp++] = slots[fp + code[pc++]]; break;
    case STOREL: slots[fp + code[pc++]] = stack[--sp]; break;
/* The right operand was pushed last, so it is popped as b; the result overwrites a. */
#define BIN(OP, EXPR)            \
  case OP: {                     \
    int32_t b = stack[--sp];     \
    int32_t a = stack[sp - 1];   \
    stack[sp - 1] = (EXPR);      \
    break;                       \
  }
      /* Sums, differences and products go through uint32_t so that they wrap instead of
         overflowing a signed type. Division and remainder by zero give 0. */
      BIN(ADD, (int32_t)((uint32_t)a + (uint32_t)b))
      BIN(SUB, (int32_t)((uint32_t)a - (uint32_t)b))
      BIN(MUL, (int32_t)((uint32_t)a * (uint32_t)b))
      BIN(DIV, b ? a / b : 0)
      BIN(MOD, b ? a % b : 0)
      BIN(LT, a < b)
      BIN(LE, a <= b)
      BIN(GT, a > b)
      BIN(GE, a >= b)
      BIN(EQ, a == b)
      BIN(NE, a != b)
    case NOT: stack[sp - 1] = !stack[sp - 1]; break;
    case NEG: stack[sp - 1] = (int32_t)-(uint32_t)stack[sp - 1]; break;
    case JMP: pc = code[pc]; break;
    /* pc already points at the operand, so not jumping means stepping over it with pc + 1. */
    case JZ: pc = stack[--sp] ? pc + 1 : code[pc]; break;
    case JNZ: pc = stack[--sp] ? code[pc] : pc + 1; break;
    case DUP: stack[sp] = stack[sp - 1]; sp++; break;
    case POP: sp--; break;
    case CALL: {
      int target = code[pc++], args = code[pc++];
      /* At most 63 calls are nested: with the top level that is the 64 frames slots has room for. */
      if (depth == 63)
        return -1;
      returns[depth++] = pc;
      fp += 32;
      /* The arguments leave the stack here, so the value left by RET ends up where the first of
         them was. Slots beyond the arguments are not cleared and keep what earlier calls left
         there. */
      sp -= args;
      memcpy(&slots[fp], &stack[sp], (size_t)args * sizeof stack[0]);
      pc = target;
      break;
    }
    case RET:
      pc = returns[--depth];
      fp -= 32;
      break;
    case NEWARR: {
      int k = 0;
      while (k < 64 && arrays[k].data)
        k++;
      int32_t size = stack[sp - 1];
      if (k == 64 || size < 0)
        return -1;
      /* The extra element keeps the request above zero for an empty array, since calloc may return
         null for a size of 0 and null means a free entry. */
      arrays[k].data = calloc((size_t)size + 1, sizeof(int32_t));
      arrays[k].size = size;
      stack[sp - 1] = k;
      break;
    }
    case DROP: {
      int32_t k = stack[sp - 1];
      /* Dropping the same array twice is harmless while its entry is unused, because free ignores
         a null pointer. Once NEWARR has reused the entry, an old value refers to the new array. */
      if (k >= 0 && k < 64) {
        free(arrays[k].data);
        arrays[k].data = NULL;
      }
      stack[sp - 1] = 0;
      break;
    }
    case INDEX: {
      int32_t i = stack[--sp], k = stack[sp - 1];
      if (k < 0 || k >= 64 || !arrays[k].data || i < 0 || i >= arrays[k].size)
        return -1;
      stack[sp - 1] = arrays[k].data[i];
      break;
    }
    case SETINDEX: {
      int32_t v = stack[--sp], i = stack[--sp], k = stack[--sp];
      if (k < 0 || k >= 64 || !arrays[k].data || i < 0 || i >= arrays[k].size)
        return -1;
      arrays[k].data[i] = v;
      break;
    }
    /* The value stays on the stack as the result of the call. Only the first 16 are recorded for
       the self-check, but each is written out. */
    case PRINT:
      if (nprinted < 16)
        printed[nprinted++] = stack[sp - 1];
      iprintf("%ld\n", (long)stack[sp - 1]);
      break;
    case HALT: return 0;
    default: return -1;
    }
    /* An operation adds at most one value, so a growing stack is caught at 1001, before the 1024
       cells run out. */
    if (sp < 0 || sp > 1000)
      return -1;
  }
}

int main(int argc, char **argv) {
  int32_t n = (int32_t)suite_arg(argc, argv, 30);
  if (compile(script) < 0) {
    iprintf("script: %s at line %d\n", error, toks[at].line);
    return 1;
  }
  int status = run(n);
  /* The order matters: printed[0] is compared only after a normal halt with exactly one value
     printed. */
  int ok = status == 0 && nprinted == 1 && printed[0] == c_script(n);
  iprintf("script: %d tokens, %d words of code, %ld rounds\n", ntoks, ncode, (long)n);
  /* The code length is hashed too, so a change in what the compiler emits changes the checksum
     even if the printed total stays the same. */
  uint32_t sum = suite_mix(suite_mix(SUITE_FNV_BASIS, (uint32_t)ncode), (uint32_t)(nprinted ? printed[0] : 0));
  return suite_done("script", sum, ok);
}
