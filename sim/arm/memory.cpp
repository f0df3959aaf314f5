// Simulated memory: the whole 32-bit space in 64 KB pages made on first use.
#include "sim/arm/emcor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#define EMCOR_FLAT_MEMORY 1
#endif

ARMword SWI_vector_installed = 0;
ARMword Emcor_FlatMemoryEnabled = 1;
const ARMword Emcor_ZeroPage[MEM_PAGE_WORDS] = {};

ARMword Emcor_PageFailureStops = 0;

namespace {
int page_error;
// Once the host has refused a page it has no more to give for the rest of
// the process (pages are never given back): later pages fail at once, so
// that the program cannot take what the reserve gave back to the debugger.
int host_refused;
// Where the stores go from a page failure until the run has stopped: the
// page is not made, so reads there still see zeros.
ARMword scratch_page[MEM_PAGE_WORDS];
// Enough for the debugger to report the stop and go on with its session.
constexpr size_t kPageReserve = size_t{16} << 20;
void *page_reserve;
// The pages still to be made before the host refuses one (see
// Emcor_RefusePageAfter; 0 for never).
unsigned pages_to_refusal;
} // namespace

void Emcor_RefusePageAfter(unsigned pages) { pages_to_refusal = pages; }

unsigned Emcor_MemoryInit(Emcor_State *s, ARMword size) {
  if (size != 0)
    s->mem_size = size;
  s->mem_pages = static_cast<ARMword **>(std::calloc(MEM_PAGE_COUNT, sizeof(ARMword *)));
  s->code_map = static_cast<unsigned char *>(std::calloc(size_t{1} << (32 - CODE_GRAIN_SHIFT), 1));
  s->store_grains = static_cast<ARMword **>(std::calloc(size_t{1} << (32 - CODE_GRAIN_SHIFT), sizeof(ARMword *)));
  s->read_pages = static_cast<uintptr_t *>(std::malloc(MEM_PAGE_COUNT * sizeof(uintptr_t)));
  s->code_words = static_cast<Emcor_CodeWords **>(std::calloc(size_t{1} << (32 - CODE_GRAIN_SHIFT), sizeof(Emcor_CodeWords *)));
  if (s->mem_pages == nullptr || s->code_map == nullptr || s->store_grains == nullptr || s->read_pages == nullptr ||
      s->code_words == nullptr) {
    std::free(s->mem_pages);
    std::free(s->code_map);
    std::free(s->store_grains);
    std::free(s->read_pages);
    std::free(s->code_words);
    s->mem_pages = nullptr;
    s->code_map = nullptr;
    s->store_grains = nullptr;
    s->read_pages = nullptr;
    s->code_words = nullptr;
    return 0;
  }
#ifdef EMCOR_FLAT_MEMORY
  // Reserved, not committed: the host gives memory to the parts stored
  // into, and reads elsewhere see its zero page.
  void *flat = MAP_FAILED;
  if (Emcor_FlatMemoryEnabled)
    flat = mmap(nullptr, size_t{1} << 32, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  s->flat_memory = flat != MAP_FAILED ? static_cast<unsigned char *>(flat) : nullptr;
#endif
  for (unsigned i = 0; i < MEM_PAGE_COUNT; i++)
    s->read_pages[i] = s->flat_memory != nullptr ? reinterpret_cast<uintptr_t>(s->flat_memory)
                                                 : Emcor_ReadBias(Emcor_ZeroPage, i);
  if (s->verbose)
    std::fputs(", 4 Gb memory", stdout);
  return 1;
}

void Emcor_MemoryExit(Emcor_State *s) {
  // The pages go back to the host.
  host_refused = 0;
  Emcor_EngineFree(s);
  std::free(s->code_map);
  s->code_map = nullptr;
  std::free(s->store_grains);
  s->store_grains = nullptr;
  std::free(s->read_pages);
  s->read_pages = nullptr;
  // A 4 KB's words are made only once its page is (in the flat mapping
  // too), and pages stay until now.
  if (s->code_words != nullptr && s->mem_pages != nullptr)
    for (unsigned i = 0; i < MEM_PAGE_COUNT; i++)
      if (s->mem_pages[i] != nullptr)
        for (unsigned g = i << 4; g < (i + 1) << 4; g++)
          std::free(s->code_words[g]);
  std::free(s->code_words);
  s->code_words = nullptr;
  if (s->mem_pages == nullptr)
    return;
#ifdef EMCOR_FLAT_MEMORY
  if (s->flat_memory != nullptr) {
    munmap(s->flat_memory, size_t{1} << 32);
    s->flat_memory = nullptr;
    std::free(s->mem_pages);
    s->mem_pages = nullptr;
    return;
  }
#endif
  // Most of the space is never touched: free only the pages that were made.
  for (unsigned i = 0; i < MEM_PAGE_COUNT; i++)
    if (s->mem_pages[i] != nullptr)
      std::free(s->mem_pages[i]);
  std::free(s->mem_pages);
  s->mem_pages = nullptr;
}


void Emcor_HoldPageReserve() {
  if (page_reserve == nullptr && !host_refused)
    page_reserve = std::malloc(kPageReserve);
}

int Emcor_TakePageError(Emcor_State *s) {
  s->page_refused = 0;
  int err = page_error;
  if (err == 0)
    return 0;
  page_error = 0;
  // The engines noted the scratch page for later stores to its grains.
  const uintptr_t lo = reinterpret_cast<uintptr_t>(scratch_page), hi = lo + sizeof scratch_page;
  for (size_t g = 0; g < size_t{1} << (32 - CODE_GRAIN_SHIFT); g++) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(s->store_grains[g]);
    if (at >= lo && at < hi)
      s->store_grains[g] = nullptr;
  }
  return err;
}

// Pages are cleared although nothing may rely on it: it keeps runs of the
// same program reproducible.
ARMword *Emcor_NewPage(Emcor_State *s, ARMword a, int store) {
  // (A part of the flat mapping never stored into holds zeros.)
  ARMword *page = nullptr;
  if (__builtin_expect(pages_to_refusal != 0, 0) && --pages_to_refusal == 0)
    host_refused = ENOMEM;
  int err = host_refused;
  if (err == 0 && s->flat_memory != nullptr)
    page = reinterpret_cast<ARMword *>(s->flat_memory + (a & ~0xFFFFu));
  else if (err == 0) {
    page = static_cast<ARMword *>(std::calloc(MEM_PAGE_WORDS, sizeof(ARMword)));
    err = errno != 0 ? errno : ENOMEM;
  }
  if (page == nullptr) {
    if (!Emcor_PageFailureStops) {
      std::fprintf(stderr, "Emcorsim can't allocate VM page: %s\n", std::strerror(err));
      std::exit(store ? 13 : 12);
    }
    host_refused = err;
    if (page_error == 0)
      page_error = err;
    std::free(page_reserve);
    page_reserve = nullptr;
    s->emulate = EMU_STOP;
    stop_simulator = 1;
    s->page_refused = 1;
    return scratch_page;
  }
  s->mem_pages[a >> 16] = page;
  s->read_pages[a >> 16] = Emcor_ReadBias(page, a >> 16);
  return page;
}

Emcor_CodeWords *Emcor_NewCodeWords(Emcor_State *s, ARMword a) {
  // (All of the first 4 KB counts as code: the vectors' stores go the
  // long way; so does all of a 4 KB whose page is not made yet.)
  const ARMword g = a >> CODE_GRAIN_SHIFT;
  ARMword *const page = s->mem_pages[a >> 16];
  if (g == 0 || page == nullptr)
    return nullptr;
  auto *w = static_cast<Emcor_CodeWords *>(std::calloc(1, sizeof(Emcor_CodeWords)));
  if (w == nullptr)
    return nullptr;
  w->grain = reinterpret_cast<unsigned char *>(page) + (a & 0xF000);
  s->code_words[g] = w;
  return w;
}

// A Thumb fetch at a halfword that is not word-aligned: the 32 bits that
// begin there, laid out as an aligned word would be.
ARMword Emcor_ThumbHalfFetch(Emcor_State *s, ARMword a) {
  ARMword w0 = *Emcor_WordPtr(s, a, 0);
  ARMword w1 = *Emcor_WordPtr(s, a + 4, 0);
  if (s->big_endian)
    return (w1 >> 16) | (w0 << 16);
  return (w1 << 16) | (w0 >> 16);
}

ARMword Emcor_SafeReadByte(Emcor_State *s, ARMword a) {
  return (*Emcor_WordPtr(s, a, 0) >> Emcor_ByteShift(s, a)) & 0xFF;
}

void Emcor_SafeWriteByte(Emcor_State *s, ARMword a, ARMword d) {
  Emcor_CodeCheck(s, a);
  ARMword *w = Emcor_WordPtr(s, a, 1);
  unsigned sh = Emcor_ByteShift(s, a);
  *w = (*w & ~(0xFFu << sh)) | ((d & 0xFF) << sh);
}
