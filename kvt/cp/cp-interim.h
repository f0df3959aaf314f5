// INTERIM, until expressions are parsed and evaluated (parse_expression,
// evaluate_type): the one question the C++ name utilities ask of them.
#ifndef KVT_CP_CP_INTERIM_H
#define KVT_CP_CP_INTERIM_H

// Whether TEXT, evaluated for its type only, yields a value with a type.
// Until the evaluator exists, TEXT counts when it reads as a C++ type.
int cp_interim_text_has_type(const char *text);

#endif
