// The program loader: loadable sections into target memory.
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include "oxl/oxl.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

void Report(host_callback *cb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Report(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb->vprintf_filtered(cb, fmt, ap);
  va_end(ap);
}

void Fail(host_callback *cb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Fail(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb->evprintf_filtered(cb, fmt, ap);
  va_end(ap);
}

// Sections are written in pieces so that the writer's count stays an int.
constexpr uint32_t kWriteChunk = 1u << 20;

} // namespace

oxl *sim_load_file(SIM_DESC sd, const char *myname, host_callback *cb, const char *prog, oxl *file, int verbose,
                   int lma_p, sim_write_fn writer) {
  oxl *f = file;
  if (f == nullptr) {
    f = oxl_openr(prog, nullptr);
    if (f == nullptr) {
      Fail(cb, "%s: can't open \"%s\": %s\n", myname, prog, oxl_errmsg(oxl_get_error()));
      return nullptr;
    }
  }
  auto give_up = [&]() -> oxl * {
    if (file == nullptr)
      oxl_close(f);
    return nullptr;
  };
  if (!oxl_check_format(f, oxl_object)) {
    Fail(cb, "%s: \"%s\" is not an object file: %s\n", myname, prog, oxl_errmsg(oxl_get_error()));
    return give_up();
  }
  // Whole seconds of a steady clock: a short load that happens to cross
  // a second of the calendar clock still took less than one.
  const auto start_time = std::chrono::steady_clock::now();
  unsigned long data_count = 0;
  bool found = false;
  for (oxl_section *sec = f->sections; sec != nullptr; sec = sec->next) {
    const oxl_section &s = *sec;
    if (!(s.flags & SEC_LOAD) || s.size == 0)
      continue;
    // Contents move through a bounded buffer: a section's size comes from
    // the file and is only trusted as far as its contents can be read.
    const uint32_t chunk = s.size < kWriteChunk ? s.size : kWriteChunk;
    auto *buffer = static_cast<unsigned char *>(std::malloc(chunk));
    if (buffer == nullptr) {
      Fail(cb, "%s: insufficient memory to load \"%s\"\n", myname, prog);
      return give_up();
    }
    uint32_t address = lma_p ? s.lma : s.vma;
    if (verbose) {
      Report(cb, "Loading section %s, size 0x%lx %s ", s.name, static_cast<unsigned long>(s.size),
             lma_p ? "lma" : "vma");
      Report(cb, "0x%lx", static_cast<unsigned long>(address));
      Report(cb, "\n");
    }
    for (uint32_t done = 0; done < s.size;) {
      uint32_t n = s.size - done < chunk ? s.size - done : chunk;
      if (!oxl_get_section_contents(f, sec, buffer, done, n)) {
        Fail(cb, "%s: can't load section %s of \"%s\": %s\n", myname, s.name, prog, oxl_errmsg(oxl_get_error()));
        std::free(buffer);
        return give_up();
      }
      // A write cut short (memory the host cannot give) loads nothing.
      if (writer(sd, address + done, buffer, static_cast<int>(n)) != static_cast<int>(n)) {
        Fail(cb, "%s: insufficient memory to load \"%s\"\n", myname, prog);
        std::free(buffer);
        return give_up();
      }
      done += n;
    }
    std::free(buffer);
    data_count += s.size;
    found = true;
  }
  if (!found) {
    Fail(cb, "%s: no loadable sections \"%s\"\n", myname, prog);
    return give_up();
  }
  if (verbose) {
    const long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_time).count());
    Report(cb, "Start address ");
    Report(cb, "0x%lx", static_cast<unsigned long>(f->start_address));
    Report(cb, "\n");
    Report(cb, "Transfer rate: ");
    if (seconds > 0)
      Report(cb, "%ld bits/sec", static_cast<long>((data_count * 8) / static_cast<unsigned long>(seconds)));
    else
      Report(cb, "%ld bits in <1 sec", static_cast<long>(data_count * 8));
    Report(cb, ".\n");
  }
  oxl_cache_close(f);
  return f;
}
