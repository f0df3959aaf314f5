// User registers: names valued per frame ("pc", "sp", "fp", "ps" and the
// architecture's own), numbered after the last pseudo register.
#ifndef KVT_FRAME_USER_REGS_H
#define KVT_FRAME_USER_REGS_H

#include "kvt/frame/frame.h"

typedef value *(user_reg_read_ftype)(frame_record *frame, const void *baton);

void user_reg_add_builtin(const char *name, user_reg_read_ftype *read, const void *baton);
void user_reg_add(kvtarch *arch, const char *name, user_reg_read_ftype *read,
                  const void *baton);
int user_reg_map_name_to_regnum(kvtarch *arch, const char *str, int len);
const char *user_reg_map_regnum_to_name(kvtarch *arch, int regnum);
value *value_of_user_reg(int regnum, frame_record *frame);

#endif
