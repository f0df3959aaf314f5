// INTERIM: what shared-library lists need of the remote target's host file
// access ("remote:" names) until that module provides it.
// The definition in load-interim.cc is weak: the real one replaces it.
#ifndef KVT_LOAD_LOAD_INTERIM_H
#define KVT_LOAD_LOAD_INTERIM_H

struct oxl;
oxl *remote_oxl_open(const char *remote_file);

#endif
