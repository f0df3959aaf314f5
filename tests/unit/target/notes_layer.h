// A test-only layer above the process that gives the core-file writer the
// notes no layer of the debugger builds; memory passes to the layers
// beneath.  Also a closer for object files a test opens by name.
#ifndef TESTS_UNIT_TARGET_NOTES_LAYER_H
#define TESTS_UNIT_TARGET_NOTES_LAYER_H

#include <cstring>

#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace noteslayer {

// One ELF note of a kind no reader interprets: name "KVT", type 0x4b56,
// eight bytes of description.
inline const unsigned char kNotes[] = {4,   0,   0,   0,   8,   0,   0,   0,
                                       0x56, 0x4b, 0,  0,   'K', 'V', 'T', 0,
                                       'n', 'o', 't', 'e', 'd', 'a', 't', 'a'};

inline char *test_notes(oxl *, int *size) {
  *size = sizeof kNotes;
  char *p = static_cast<char *>(xmalloc(sizeof kNotes));
  memcpy(p, kNotes, sizeof kNotes);
  return p;
}

inline LONGEST pass_down(target_ops *ops, enum target_object object, const char *annex,
                         kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                         LONGEST len) {
  return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset,
                                       len);
}

inline void init_notes_layer(target_ops *t) {
  t->to_shortname = "notes";
  t->to_longname = "test notes";
  t->to_doc = "";
  t->to_stratum = thread_stratum;
  t->to_make_corefile_notes = test_notes;
  t->to_xfer_partial = pass_down;
  // The layer holds no memory, stack or process of its own.
  t->to_has_all_memory = return_zero_ops;
  t->to_has_memory = return_zero_ops;
  t->to_has_stack = return_zero_ops;
  t->to_has_registers = return_zero_ops;
  t->to_has_execution = return_zero_ops;
  t->to_magic = OPS_MAGIC;
}

struct closer {
  void operator()(oxl *abfd) const {
    char *name = const_cast<char *>(abfd->filename);
    oxl_close(abfd);
    xfree(name);
  }
};

} // namespace noteslayer

#endif
