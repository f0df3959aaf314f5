// Environments for programs to be started.
#include "kvt/target/environ.h"

#include "kvt/defs.h"

extern char **environ;

kvt_environ *make_environ(void) {
  kvt_environ *e = static_cast<kvt_environ *>(xmalloc(sizeof(kvt_environ)));
  e->allocated = 10;
  e->vector = static_cast<char **>(xmalloc((e->allocated + 1) * sizeof(char *)));
  e->vector[0] = nullptr;
  return e;
}

void free_environ(kvt_environ *e) {
  if (e == nullptr)
    return;
  for (char **vector = e->vector; *vector != nullptr; vector++)
    xfree(*vector);
  xfree(e->vector);
  xfree(e);
}

void init_environ(kvt_environ *e) {
  int i = 0;
  while (environ[i] != nullptr)
    i++;
  if (e->allocated < i) {
    e->allocated = i > e->allocated + 10 ? i : e->allocated + 10;
    e->vector = static_cast<char **>(xrealloc(e->vector, (e->allocated + 1) * sizeof(char *)));
  }
  for (char **v = e->vector; *v != nullptr; v++)
    xfree(*v);
  for (int j = 0; j < i; j++)
    e->vector[j] = xstrdup(environ[j]);
  e->vector[i] = nullptr;
}

char **environ_vector(kvt_environ *e) { return e->vector; }

// The entry for VAR (its "VAR=" prefix), or null.
static char **find_entry(const kvt_environ *e, const char *var) {
  size_t len = strlen(var);
  for (char **vector = e->vector; *vector != nullptr; vector++)
    if (strncmp(*vector, var, len) == 0 && (*vector)[len] == '=')
      return vector;
  return nullptr;
}

char *get_in_environ(const kvt_environ *e, const char *var) {
  char **entry = find_entry(e, var);
  return entry != nullptr ? &(*entry)[strlen(var) + 1] : nullptr;
}

void set_in_environ(kvt_environ *e, const char *var, const char *value) {
  char **entry = find_entry(e, var);
  if (entry == nullptr) {
    int i = 0;
    while (e->vector[i] != nullptr)
      i++;
    if (i == e->allocated) {
      e->allocated += 10;
      e->vector = static_cast<char **>(xrealloc(e->vector, (e->allocated + 1) * sizeof(char *)));
    }
    entry = &e->vector[i];
    entry[1] = nullptr;
  } else
    xfree(*entry);
  *entry = concat(var, "=", value, static_cast<char *>(nullptr));
}

void unset_in_environ(kvt_environ *e, const char *var) {
  char **entry = find_entry(e, var);
  if (entry == nullptr)
    return;
  xfree(*entry);
  for (; *entry != nullptr; entry++)
    entry[0] = entry[1];
}
