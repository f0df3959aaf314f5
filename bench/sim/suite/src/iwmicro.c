/* The interworking micro-benchmark's driver: `iwmicro FORM COUNT` runs
   COUNT calls of one form (iwmicro.S) and prints what the loop returned.
   Forms: none-arm, arm-arm, arm-thumb, none-thumb, thumb-arm, thumb-thumb
   (the caller's state, then the leaf's; "none" is the loop without the
   call). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

uint32_t loop_none_arm(uint32_t, uint32_t);
uint32_t loop_arm_arm(uint32_t, uint32_t);
uint32_t loop_arm_thumb(uint32_t, uint32_t);
uint32_t loop_none_thumb(uint32_t, uint32_t);
uint32_t loop_thumb_arm(uint32_t, uint32_t);
uint32_t loop_thumb_thumb(uint32_t, uint32_t);

static const struct {
  const char *name;
  uint32_t (*loop)(uint32_t, uint32_t);
} forms[] = {{"none-arm", loop_none_arm},   {"arm-arm", loop_arm_arm},     {"arm-thumb", loop_arm_thumb},
             {"none-thumb", loop_none_thumb}, {"thumb-arm", loop_thumb_arm}, {"thumb-thumb", loop_thumb_thumb}};

int main(int argc, char **argv) {
  if (argc != 3) {
    iprintf("usage: iwmicro FORM COUNT\n");
    return 2;
  }
  uint32_t n = 0;
  for (const char *p = argv[2]; *p >= '0' && *p <= '9'; p++)
    n = n * 10 + (uint32_t)(*p - '0');
  for (unsigned i = 0; i < sizeof forms / sizeof forms[0]; i++)
    if (strcmp(argv[1], forms[i].name) == 0) {
      uint32_t r = forms[i].loop(7, n);
      iprintf("%s %lu: %lu\n", forms[i].name, (unsigned long)n, (unsigned long)r);
      return r != 7 + n;
    }
  iprintf("iwmicro: no form %s\n", argv[1]);
  return 2;
}
