// The version text of the object-file utilities.
#include "hexkit/bucomm.h"

#include <cstdio>
#include "libmerrow/libmerrow.h"

void print_version(const char *name) {
  printf("ZUK %s %s\n", name, "(ZUK Hexkit) 2.21.51.20101117");
  printf("Copyright 2010 The ZUK Toolchain Developers\n");
  printf("This program is free software; you may redistribute it under the terms of\n"
         "its licence.  This program has absolutely no warranty.\n");
  xexit(0);
}
