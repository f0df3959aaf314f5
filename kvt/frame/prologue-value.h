// Prologue values: a symbolic arithmetic over unknowns, constants and
// "register R's value on entry plus N", and pv_area, a model of the stack
// around one base register, for prologue analysers.
#ifndef KVT_FRAME_PROLOGUE_VALUE_H
#define KVT_FRAME_PROLOGUE_VALUE_H

#include "kvt/defs.h"
#include "kvt/format.h"

struct kvtarch;

enum prologue_value_kind { pv_kind_unknown, pv_kind_constant, pv_kind_register };

struct prologue_value {
  int kind; // a prologue_value_kind
  int reg;
  CORE_ADDR k;
};
typedef prologue_value pv_t;

pv_t pv_unknown(void);
pv_t pv_constant(CORE_ADDR k);
pv_t pv_register(int reg, CORE_ADDR k);
pv_t pv_add(pv_t a, pv_t b);
pv_t pv_add_constant(pv_t v, CORE_ADDR k);
pv_t pv_subtract(pv_t a, pv_t b);
pv_t pv_logical_and(pv_t a, pv_t b);
int pv_is_constant(pv_t a);
int pv_is_register(pv_t a, int r);
int pv_is_register_k(pv_t a, int r, CORE_ADDR k);
int pv_is_identical(pv_t a, pv_t b);
// 1 with *i the element index when ADDR..ADDR+SIZE is one element of the
// array; 2 when it lies wholly outside it; 0 otherwise.
int pv_is_array_ref(pv_t addr, CORE_ADDR size, pv_t array_addr, CORE_ADDR array_len,
                    CORE_ADDR elt_size, int *i);

struct pv_area;
pv_area *make_pv_area(int base_reg, int addr_bit);
void free_pv_area(pv_area *area);
cleanup *make_cleanup_free_pv_area(pv_area *area);
int pv_area_store_would_trash(pv_area *area, pv_t addr);
void pv_area_store(pv_area *area, pv_t addr, CORE_ADDR size, pv_t value);
pv_t pv_area_fetch(pv_area *area, pv_t addr, CORE_ADDR size);
int pv_area_find_reg(pv_area *area, kvtarch *arch, int reg, CORE_ADDR *offset_p);
void pv_area_scan(pv_area *area,
                  void (*func)(void *closure, pv_t addr, CORE_ADDR size, pv_t value),
                  void *closure);

#endif
