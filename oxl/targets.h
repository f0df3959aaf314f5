// The vectors of the target list and the helpers that build them.
#ifndef OXL_TARGETS_H
#define OXL_TARGETS_H

#include "oxl/oxl.h"

extern const oxl_target oxl_srec_vec;
extern const oxl_target oxl_symbolsrec_vec;
extern const oxl_target oxl_verilog_vec;
extern const oxl_target oxl_tekhex_vec;
extern const oxl_target oxl_binary_vec;
extern const oxl_target oxl_ihex_vec;

void _oxl_target_fill_refusing(oxl_target *);
void _oxl_target_set_swaps(oxl_target *, bool big_data, bool big_header);

#endif
