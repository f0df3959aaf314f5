/* The driver of the code-writing micro-benchmark: `codewrite FORM COUNT`
   runs COUNT rounds of one form's loop (codewrite.S), or of each in turn
   (`all`), and prints its sum, which it works out again here; a wrong
   sum exits 1.  Forms: STATE-WAY-STORE-INTO, as codewrite.S lists them
   (arm-table-swpb-data is a jump through a table of branches and a SWPB
   into a data word of the same 4 KB page of code). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define LOOPS(X)                                                                                                       \
  X(arm_table_none) X(arm_table_swpb_data) X(arm_table_str_data) X(arm_table_strb_data) X(arm_table_swpb_code)         \
  X(arm_table_str_code) X(arm_line_swpb_data) X(arm_line_str_code) X(thumb_table_none) X(thumb_table_str_data)         \
  X(thumb_table_strb_data) X(thumb_table_strh_code) X(thumb_table_strb_code) X(thumb_line_str_data)                   \
  X(thumb_line_strh_code)
#define DECLARE(f) uint32_t loop_##f(uint32_t);
LOOPS(DECLARE)
#define ENTRY(f) {#f, loop_##f},
static const struct {
  const char *name;
  uint32_t (*loop)(uint32_t);
} forms[] = {LOOPS(ENTRY)};

/* The sum a form's loop makes over n rounds. */
static uint32_t expected(const char *name, uint32_t n) {
  const int table = strstr(name, "_table_") != NULL, code = strstr(name, "_code") != NULL;
  const int swpb = strstr(name, "_swpb_") != NULL, stores = strstr(name, "_none") == NULL;
  uint32_t sum = 0, imm = 1, byte = 0;
  for (uint32_t r = n; r != 0; r--) {
    sum += imm;
    if (table) {
      switch (r & 3) {
      case 0: sum += 1; break;
      case 1: sum += 3; break;
      case 2: sum ^= r; break;
      default: sum -= 7; break;
      }
    } else {
      sum += r;
      sum ^= sum >> 7 | sum << 25;
    }
    if (!stores)
      continue;
    if (code) {
      if (swpb)
        sum += imm;
      imm ^= 3;
    } else if (swpb) {
      sum += byte;
      byte = r & 0xFF;
    }
  }
  return sum;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    iprintf("usage: codewrite FORM COUNT\n");
    return 2;
  }
  char name[64];
  size_t len = strlen(argv[1]);
  if (len >= sizeof name) {
    iprintf("codewrite: no form %s\n", argv[1]);
    return 2;
  }
  for (size_t i = 0; i <= len; i++)
    name[i] = argv[1][i] == '-' ? '_' : argv[1][i];
  uint32_t n = 0;
  for (const char *p = argv[2]; *p >= '0' && *p <= '9'; p++)
    n = n * 10 + (uint32_t)(*p - '0');
  int ran = 0, wrong = 0;
  for (unsigned i = 0; i < sizeof forms / sizeof forms[0]; i++) {
    if (strcmp(name, forms[i].name) != 0 && strcmp(name, "all") != 0)
      continue;
    const uint32_t r = forms[i].loop(n), want = expected(forms[i].name, n);
    iprintf("%s %lu: %08lx\n", forms[i].name, (unsigned long)n, (unsigned long)r);
    if (r != want) {
      iprintf("codewrite: the sum should be %08lx\n", (unsigned long)want);
      wrong = 1;
    }
    ran = 1;
  }
  if (ran)
    return wrong;
  iprintf("codewrite: no form %s\n", argv[1]);
  return 2;
}
