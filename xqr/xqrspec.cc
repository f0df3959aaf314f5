// xqr: the C driver leaves its command line as it is.
#include "xqr/lang-specific.h"

int lang_specific_extra_outfiles = 0;

void lang_specific_driver(cl_decoded_option **, unsigned int *, int *) {}

int lang_specific_pre_link() { return 0; }
