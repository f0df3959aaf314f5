// The module initialisers, called once each in one fixed order by
// initialize_all_files; the list is generated at build time from the
// modules present.
#ifndef KVT_INIT_H
#define KVT_INIT_H

void initialize_all_files(void);

#endif
