// INTERIM: a plain value printer under the print options of the frames'
// interim printing, until value printing lands.
#ifndef KVT_VALUE_VALPRINT_INTERIM_H
#define KVT_VALUE_VALPRINT_INTERIM_H

#include "kvt/frame/interim-symtab.h"
#include "kvt/value/value.h"

// Prints a value plainly: integers in decimal, pointers in hexadecimal,
// floats, decimal floats, strings, arrays and structures in braces.
int value_print(value *val, ui_file *stream, const value_print_options *options);

#endif
