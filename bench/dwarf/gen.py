#!/usr/bin/env python3
"""Writes the sources of the lookup benchmark's program: FILES files of
FUNCS functions each, every function with a structure type of its own,
many locals, a loop and a call, so that the debug information is large
(about 1 kB a function) as in real programs."""
import os
import sys

out, files, funcs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
for f in range(files):
    lines = [f"struct rec{f} {{ int a; int b[4]; struct rec{f} *next; }};"]
    for i in range(funcs):
        callee = f"fn_{f}_{i - 1}(v + 1, r)" if i else "v"
        if i:
            lines.append(f"int fn_{f}_{i - 1}(int v, struct rec{f} *r);")
        lines.append(
            f"int fn_{f}_{i}(int v, struct rec{f} *r) {{\n"
            f"  int total_{i} = v, k;\n"
            f"  struct rec{f} local = {{ v, {{ 1, 2, 3, 4 }}, r }};\n"
            f"  struct own_{i} {{ {' '.join(f'int m{m}_{i};' for m in range(16))} }} own = {{ v }};\n"
            + "".join(f"  int x{m}_{i} = own.m{m}_{i} + v;\n" for m in range(16)) +
            f"  for (k = 0; k < 4; k++)\n"
            f"    total_{i} += local.b[k] * k;\n"
            f"  if (r && r->a > {i})\n"
            f"    total_{i} += {callee};\n"
            f"  return total_{i} + {' + '.join(f'x{m}_{i}' for m in range(16))};\n"
            f"}}")
    with open(os.path.join(out, f"unit{f}.c"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
with open(os.path.join(out, "main.c"), "w") as fh:
    fh.write("int _start(void) { return 0; }\n"
             "void __aeabi_memclr4(void *p, unsigned n) { char *c = p; while (n--) *c++ = 0; }\n"
             "void __aeabi_memcpy4(void *d, const void *s, unsigned n) { char *a = d; const char *b = s; while (n--) *a++ = *b++; }\n")
