// Types and values: resolving a complete type and a long typedef chain,
// integer arithmetic on values, decimal64 addition and parsing, and a 1 MB
// target string converted to the host character set.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/value/charset.h"
#include "kvt/value/dfp.h"
#include "tests/unit/kvt/test_objfile.h"
#include "kvt/value/value.h"

// Times small operations on types, values, decimals and character sets, each in a loop of its own.
// On its first call arm starts the memory shell and finds a little-endian ARM architecture, and
// later calls return that same one. Every benchmark calls it before its other work, even where the
// result is dropped, so that the shell is up.
static kvtarch *arm(void) {
  static kvtarch *arch;
  if (arch != nullptr)
    return arch;
  start_memory_shell();
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = OXL_ENDIAN_LITTLE;
  arch = kvtarch_find_by_info(info);
  return arch;
}

static void BM_CheckTypedefComplete(benchmark::State &state) {
  type *t = builtin_type(arm())->builtin_int;
  for (auto _ : state)
    benchmark::DoNotOptimize(check_typedef(t));
}
BENCHMARK(BM_CheckTypedefComplete);

static void BM_CheckTypedefChain500(benchmark::State &state) {
  objfile *o = test_objfile_new(arm());
  type *t = objfile_type(o)->builtin_int;
  // Each link targets the one before it, so t ends as the outermost of 500 typedefs, with int at
  // the bottom.
  for (int i = 0; i < 500; i++) {
    type *td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "link", o);
    TYPE_TARGET_TYPE(td) = t;
    t = td;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(check_typedef(t));
  test_objfile_free(o);
}
BENCHMARK(BM_CheckTypedefChain500);

static void BM_ValueBinopInt(benchmark::State &state) {
  type *i = builtin_type(arm())->builtin_int;
  value *mark = value_mark();
  value *a = value_from_longest(i, 1234567);
  value *b = value_from_longest(i, 89);
  for (auto _ : state) {
    // This inner mark frees each round's product, so values do not pile up over the run; a and b
    // were made before it and last until the outer mark is freed.
    value *m = value_mark();
    benchmark::DoNotOptimize(value_as_long(value_binop(a, b, BINOP_MUL)));
    value_free_to_mark(m);
  }
  value_free_to_mark(mark);
}
BENCHMARK(BM_ValueBinopInt);

static void BM_Decimal64Add(benchmark::State &state) {
  arm();
  unsigned char x[8], y[8], r[8];
  // The operands have four and six decimal places, so they must be aligned before adding. The sum,
  // 1234.567891, fits the 16 digits of decimal64.
  decimal_from_string(x, 8, OXL_ENDIAN_LITTLE, "1234.5678");
  decimal_from_string(y, 8, OXL_ENDIAN_LITTLE, "0.000091");
  for (auto _ : state) {
    decimal_binop(BINOP_ADD, x, 8, OXL_ENDIAN_LITTLE, y, 8, OXL_ENDIAN_LITTLE, r, 8,
                  OXL_ENDIAN_LITTLE);
    benchmark::DoNotOptimize(r[0]);
  }
}
BENCHMARK(BM_Decimal64Add);

static void BM_Decimal64FromString(benchmark::State &state) {
  arm();
  unsigned char x[8];
  for (auto _ : state) {
    // Sixteen digits fill the decimal64 coefficient, and the sign and exponent are parsed too.
    decimal_from_string(x, 8, OXL_ENDIAN_LITTLE, "-9.876543210987654E-123");
    benchmark::DoNotOptimize(x[0]);
  }
}
BENCHMARK(BM_Decimal64FromString);

static void BM_TargetStringToHost(benchmark::State &state) {
  arm();
  std::vector<unsigned char> text(1 << 20);
  // Cycles through printable ASCII, 0x20 to 0x7e. These characters are one byte, and the same
  // byte, in both encodings.
  for (size_t i = 0; i < text.size(); i++)
    text[i] = static_cast<unsigned char>(0x20 + i % 0x5f);
  for (auto _ : state) {
    std::string out;
    convert_between_encodings("ISO-8859-1", "UTF-8", text.data(),
                              static_cast<unsigned>(text.size()), 1, &out, translit_char);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_TargetStringToHost);
BENCHMARK_MAIN();
