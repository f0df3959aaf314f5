// INTERIM: see interim.h.
#include "kvt/symtab/interim.h"

#include "kvt/symtab/symfile.h"
#include "kvt/value/kvttypes.h"


// Answers for the language module with fixed results: C as the current language, a type's bare
// name as its printed form, and a table of language names.
enum language symtab_interim_current_language(void) { return language_c; }



void symtab_interim_print_type(type *type, const char *varstring, ui_file *stream, int) {
  const char *name = type != nullptr ? TYPE_NAME(type) : nullptr;
  fputs_filtered(name != nullptr ? name : "<type>", stream);
  if (varstring != nullptr && *varstring != '\0')
    fprintf_filtered(stream, " %s", varstring);
}

const char *symtab_interim_language_name(enum language lang) {
  static const char *const names[] = {"unknown", "auto",     "c",      "c++",    "d",
                                      "objective-c", "java", "fortran", "modula-2", "asm",
                                      "pascal",  "ada",      "opencl", "minimal"};
  // The table is indexed by the enum's value, so both must keep the same order; values out of
  // range read as "unknown".
  return lang >= 0 && lang < nr_languages ? names[lang] : "unknown";
}
