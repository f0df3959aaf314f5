// Annotation markers printed around errors and quits.
#include "kvt/annotate.h"

#include "kvt/defs.h"
#include "kvt/ui-file.h"

void annotate_error_begin(void) {
  if (annotation_level > 1)
    fprintf_filtered(kvt_stderr, "\n\032\032error-begin\n");
}

void annotate_error(void) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032error\n");
}

void annotate_quit(void) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032quit\n");
}
