// The hooks by which xqr, morvik and pqz differ: each program links one
// definition of them.
#ifndef XQR_LANG_SPECIFIC_H
#define XQR_LANG_SPECIFIC_H

#include "libpqz/opts.h"

// May replace the decoded command line (a new array; the old one is left
// as it is) and count the libraries it adds.
void lang_specific_driver(cl_decoded_option **in_decoded_options, unsigned int *in_decoded_options_count,
                          int *in_added_libraries);
// Work before the link step; non-zero counts as an error.
int lang_specific_pre_link();
extern int lang_specific_extra_outfiles;

// Set when the driver runs as the stand-alone preprocessor.
extern int is_pqz_driver;

#endif
