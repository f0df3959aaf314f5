"""Writes long.c: rec(n, p), a function whose body runs to about SIZE
bytes of code (ARM at -O0), recursing near its end DEPTH times before it
calls bottom, where the benchmark stops.  Usage: gen.py DEPTH STATEMENTS."""
import sys

depth, statements = int(sys.argv[1]), int(sys.argv[2])
out = ['#include "rt.h"', "", "volatile int cells[16];", "",
       "__attribute__((noinline)) int bottom(int n) { return n + 1; }", "",
       "__attribute__((noinline)) int rec(int n, volatile int *p) {",
       "  int a = p[0], b = p[1], c = p[2], d = p[3];"]
for i in range(statements):
    x, y, z = "abcd"[i % 4], "abcd"[(i + 1) % 4], (i * 7) % 16
    out.append(f"  {x} += p[{z}] * {i % 13 + 1} - ({y} >> {i % 5 + 1});")
    if i % 8 == 7:
        out.append(f"  if ({x} & {1 << (i % 11)}) p[{(i * 3) % 16}] = {y};")
out += ["  int r = n > 0 ? rec(n - 1, p) : bottom(a + b);",
        "  p[0] = a; p[1] = b; p[2] = c; p[3] = d;",
        "  return r + 1;", "}", "",
        "int main(void) {",
        f"  rt_putkv(\"depth\", rec({depth}, cells));",
        "  return 0;", "}"]
print("\n".join(out))
