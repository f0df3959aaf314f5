// The environment given to a program when it starts: NAME=value strings in
// insertion order, a replaced entry keeping its place.
#ifndef KVT_TARGET_ENVIRON_H
#define KVT_TARGET_ENVIRON_H

struct kvt_environ {
  int allocated;
  char **vector;
};

kvt_environ *make_environ(void);
void free_environ(kvt_environ *e);
void init_environ(kvt_environ *e);
char **environ_vector(kvt_environ *e);
char *get_in_environ(const kvt_environ *e, const char *var);
void set_in_environ(kvt_environ *e, const char *var, const char *value);
void unset_in_environ(kvt_environ *e, const char *var);

#endif
