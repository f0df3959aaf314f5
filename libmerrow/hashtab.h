// Open-addressing hash table of element pointers with double hashing.  The
// table never looks inside an element: it calls the caller's hash, equality
// and delete functions.  Sizes are primes from a fixed table.
#ifndef LIBMERROW_HASHTAB_H
#define LIBMERROW_HASHTAB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int hashval_t;

typedef hashval_t (*htab_hash)(const void *);
typedef int (*htab_eq)(const void *, const void *);
typedef void (*htab_del)(void *);
typedef int (*htab_trav)(void **, void *);
typedef void *(*htab_alloc)(size_t, size_t);
typedef void (*htab_free)(void *);
typedef void *(*htab_alloc_with_arg)(void *, size_t, size_t);
typedef void (*htab_free_with_arg)(void *, void *);

// Slot markers: an empty slot holds null, a deleted one holds 1.
#define HTAB_EMPTY_ENTRY ((void *)0)
#define HTAB_DELETED_ENTRY ((void *)1)

enum insert_option { NO_INSERT, INSERT };

struct htab {
  htab_hash hash_f;
  htab_eq eq_f;
  htab_del del_f;
  void **entries;
  size_t size;
  size_t n_elements; // live plus deleted slots
  size_t n_deleted;
  unsigned int searches;
  unsigned int collisions;
  htab_alloc alloc_f;
  htab_free free_f;
  void *alloc_arg;
  htab_alloc_with_arg alloc_with_arg_f;
  htab_free_with_arg free_with_arg_f;
  unsigned int size_prime_index;
};
typedef struct htab *htab_t;

htab_t htab_create_typed_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                               htab_alloc alloc_tab_f, htab_alloc alloc_f, htab_free free_f);
htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f);
htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_arg, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f);
htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
void htab_set_functions_ex(htab_t htab, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_arg, htab_alloc_with_arg alloc_f,
                           htab_free_with_arg free_f);

void htab_delete(htab_t htab);
void htab_empty(htab_t htab);

void *htab_find(htab_t htab, const void *element);
void *htab_find_with_hash(htab_t htab, const void *element, hashval_t hash);
void **htab_find_slot(htab_t htab, const void *element, enum insert_option insert);
void **htab_find_slot_with_hash(htab_t htab, const void *element, hashval_t hash,
                                enum insert_option insert);
void htab_remove_elt(htab_t htab, const void *element);
void htab_remove_elt_with_hash(htab_t htab, const void *element, hashval_t hash);
void htab_clear_slot(htab_t htab, void **slot);

void htab_traverse(htab_t htab, htab_trav callback, void *info);
void htab_traverse_noresize(htab_t htab, htab_trav callback, void *info);

size_t htab_size(htab_t htab);
size_t htab_elements(htab_t htab);
double htab_collisions(htab_t htab);

// The first prime of the size table that is not below n (the size a table
// made for n elements gets).  Aborts when n exceeds the largest.
unsigned int higher_prime_index(unsigned long n);

hashval_t htab_hash_string(const void *string);
hashval_t iterative_hash(const void *data, size_t length, hashval_t initval);
hashval_t hash_pointer(const void *p);
int eq_pointer(const void *a, const void *b);
extern htab_hash htab_hash_pointer;
extern htab_eq htab_eq_pointer;

// 1 when the two NUL-terminated strings are equal (an equality function for
// tables of strings).
int streq(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
