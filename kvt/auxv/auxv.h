// The auxiliary vector: the (tag, value) pairs an operating system hands a
// process at start-up, read as a target object through the target stack,
// split into pairs and listed by "info auxv".
#ifndef KVT_AUXV_AUXV_H
#define KVT_AUXV_AUXV_H

#include "kvt/format.h"
#include "kvt/target/target.h"

struct ui_file;

// One pair from *READPTR: 1 with the pair, 0 at END, -1 on a short pair.
int target_auxv_parse(target_ops *ops, kvt_byte **readptr, kvt_byte *endptr, CORE_ADDR *typep,
                      CORE_ADDR *valp);
// The value of the first pair with TAG: 1 found, 0 not there, -1 on a
// parse error, the read's result when the vector cannot be read.
int target_auxv_search(target_ops *ops, CORE_ADDR match, CORE_ADDR *valp);
// Lists the vector; the number of pairs printed, or the read's result.
int fprint_target_auxv(ui_file *file, target_ops *ops);
// Transfers of the auxiliary vector of a live local process.
LONGEST memory_xfer_auxv(target_ops *ops, enum target_object object, const char *annex,
                         kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                         LONGEST len);

#endif
