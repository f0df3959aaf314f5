// Line specifications: the texts with which a user names a place in the
// program (LINE, FILE:LINE, FUNCTION, FILE:FUNCTION, *ADDRESS, CLASS::METHOD,
// $N, $var), decoded into program locations.
#ifndef KVT_SOURCE_LINESPEC_H
#define KVT_SOURCE_LINESPEC_H

#include <vector>

#include "kvt/symtab/symtab.h"

// Decodes the specification at *ARGPTR and moves *ARGPTR past it and the
// blanks after it; what follows (a condition, a comma) is the caller's.
// FUNFIRSTLINE moves a function's location past its prologue.  Relative
// lines refer to DEFAULT_SYMTAB and DEFAULT_LINE, or with no symtab to the
// current source position.  CANONICAL, when given, receives one heap
// string (or null) per location naming it as FILE:NAME or FILE:LINE.
// NOT_FOUND_PTR, when given, is set to 1 before a file, function or member
// that does not exist is reported.  The result array is the caller's
// (xfree).
symtabs_and_lines decode_line_1(char **argptr, int funfirstline, symtab *default_symtab,
                                int default_line, std::vector<char *> *canonical,
                                int *not_found_ptr);

#endif
