// Receiving 16 KiB replies through getpkt over a socket pair: a peer thread
// sends one framed reply and waits for its acknowledgement, the debugger
// reads and acknowledges it.  Bytes per second counts reply bodies.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/remote/remote.h"
#include "kvt/remote/serial.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

static void init_once(void) {
  static bool done = (start_batch_shell(), true);
  (void)done;
}

static void BM_GetpktLargeReply(benchmark::State &state) {
  init_once();
  const size_t body_size = state.range(0);
  std::string body;
  for (size_t i = 0; i < body_size; i++)
    body += "0123456789abcdef"[i % 16];
  unsigned char sum = 0;
  for (unsigned char c : body)
    sum += c;
  char tail[4];
  snprintf(tail, sizeof tail, "#%02x", sum);
  std::string frame = "$" + body + tail;

  serial *pair[2];
  if (serial_pipe(pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  remote_desc = pair[0];
  int peer = pair[1]->fd;
  std::atomic<bool> stop{false};
  std::thread stub([&] {
    char ack;
    while (!stop.load()) {
      if (write(peer, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return;
      if (read(peer, &ack, 1) != 1)
        return;
    }
  });
  remote_state *rs = get_remote_state();
  for (auto _ : state)
    benchmark::DoNotOptimize(getpkt_sane(&rs->buffer, &rs->buffer_size, 0));
  stop = true;
  // The peer sees end of file where it waits for an acknowledgement.
  shutdown(pair[0]->fd, SHUT_WR);
  stub.join();
  remote_desc = nullptr;
  serial_close(pair[0]);
  serial_close(pair[1]);
  state.SetBytesProcessed(state.iterations() * body_size);
}
BENCHMARK(BM_GetpktLargeReply)->Arg(16384);
BENCHMARK_MAIN();
