/*
 * Defines the stand-alone preprocessor flag as 0, for programs that are not that preprocessor.
 */
#include "xqr/lang-specific.h"

int is_pqz_driver = 0;
