#!/usr/bin/env python3
"""Writes the sources of the start-up benchmark's program: FILES files
holding FUNCS functions f0 .. f(FILES*FUNCS-1) between them, each with a
few locals, a structure of its file, a loop and a call to its neighbour,
plus main.c that calls the last one."""
import os
import sys

out, files, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
per = (total + files - 1) // files
n = 0
for f in range(files):
    lines = ['#include "rt.h"',
             f"struct item{f} {{ int key; int vals[3]; struct item{f} *next; }};"]
    first = n
    while n < total and n - first < per:
        if n > first:
            lines.append(f"int f{n - 1}(int v, struct item{f} *p);")
            call = f"f{n - 1}(v - 1, p)"
        else:
            call = "v"
        lines.append(
            f"int f{n}(int v, struct item{f} *p) {{\n"
            f"  int sum = v, i;\n"
            f"  struct item{f} own = {{ v, {{ 1, 2, 3 }}, p }};\n"
            f"  for (i = 0; i < 3; i++)\n"
            f"    sum += own.vals[i] * i;\n"
            f"  if (p && p->key > {n % 97})\n"
            f"    sum += {call};\n"
            f"  return sum;\n"
            f"}}")
        n += 1
    with open(os.path.join(out, f"unit{f}.c"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
with open(os.path.join(out, "main.c"), "w") as fh:
    fh.write('#include "rt.h"\n'
             f"int f{total - 1}(int v, void *p);\n"
             "int main(void) {\n"
             f"  rt_putdec(f{total - 1}(3, 0));\n"
             "  rt_putc('\\n');\n"
             "  return 0;\n"
             "}\n")
