// Trace data at scale.  tfind through a file of 10,000 frames, one frame at
// a time (each search starts at the first frame; aim: under 1 s for the
// walk); tsave of a 1 MiB trace buffer served over the remote protocol by
// a peer thread on a socket pair (aim: under half a second).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/kvt/bench_shell.h"
#include "kvt/remote/remote.h"
#include "kvt/remote/serial.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"

namespace {

const int frame_count = 10000;

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++)
    s.push_back(static_cast<char>(v >> (8 * i)));
}

// A file like a run of traceloop's tracepoint: registers, the globals and
// the local array at each of 10,000 hits.
std::string make_trace_file(void) {
  std::string path = "/tmp/kvt-trace-bench-" + std::to_string(getpid()) + ".tf";
  std::string data = "\x7fTRACE0\nR a8\nstatus 0;tstop:0;tframes:2710;tcreated:2710\n"
                     "tp T1:8b94:E:0:0\ntp Z1:8b94:at:0:e:74726163656c6f6f702e633a3137\n\n";
  for (int n = 0; n < frame_count; n++) {
    std::string blocks = "R";
    for (int r = 0; r < 16; r++)
      put32(blocks, r == 15 ? 0x8b94 : r == 13 ? 0x7ffd4 : static_cast<uint32_t>(n));
    blocks.append(96, '\0');
    put32(blocks, 0);
    put32(blocks, 0x10);
    blocks += "M";
    put32(blocks, 0xa000);
    put32(blocks, 0);
    blocks.push_back(12);
    blocks.push_back(0);
    put32(blocks, static_cast<uint32_t>(n));
    put32(blocks, 0);
    put32(blocks, static_cast<uint32_t>(n * 2));
    data.push_back(1);
    data.push_back(0);
    put32(data, static_cast<uint32_t>(blocks.size()));
    data += blocks;
  }
  data.append(4, '\0');
  FILE *fp = fopen(path.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), fp);
  fclose(fp);
  return path;
}

void BM_TfindThroughFile(benchmark::State &state) {
  init_once();
  run("file " KVT_FIXTURES "/elf/traceloop-arm4t.elf");
  std::string path = make_trace_file();
  run("target tfile " + path);
  for (auto _ : state) {
    run("tfind start");
    for (int n = 1; n < frame_count; n++)
      run("tfind");
    if (get_traceframe_number() != frame_count - 1)
      state.SkipWithError("the walk did not reach the last frame");
    run("tfind none");
  }
  run("target exec");
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * frame_count);
}
BENCHMARK(BM_TfindThroughFile)->Unit(benchmark::kMillisecond);

// ---- tsave over the protocol ----

// Reads one packet body from FD, acknowledging it; empty at end of file.
std::string read_packet(int fd) {
  std::string body;
  char c;
  do
    if (read(fd, &c, 1) != 1)
      return "";
  while (c != '$');
  while (read(fd, &c, 1) == 1 && c != '#')
    body.push_back(c);
  char sum[2];
  if (read(fd, sum, 2) != 2 || write(fd, "+", 1) != 1)
    return "";
  return body;
}

void send_packet(int fd, const std::string &body) {
  unsigned char sum = 0;
  for (unsigned char c : body)
    sum += c;
  char tail[4];
  snprintf(tail, sizeof tail, "#%02x", sum);
  std::string frame = "$" + body + tail;
  if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
    return;
  char ack;
  if (read(fd, &ack, 1) != 1)
    return;
}

void BM_TsaveMebibyte(benchmark::State &state) {
  init_once();
  run("file " KVT_FIXTURES "/elf/traceloop-arm4t.elf");
  const size_t size = 1 << 20;
  std::string buffer(size, '\0');
  for (size_t i = 0; i < size; i++)
    buffer[i] = static_cast<char>(i * 7);
  serial *pair[2];
  if (serial_pipe(pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  remote_desc = pair[0];
  int peer = pair[1]->fd;
  std::thread stub([&] {
    static const char digits[] = "0123456789abcdef";
    for (;;) {
      std::string p = read_packet(peer);
      if (p.empty())
        return;
      std::string reply;
      if (p == "qTStatus")
        reply = "T0;tstop:0;tframes:1;tcreated:1;tfree:0;tsize:100000";
      else if (p == "qTfV" || p == "qTfP")
        reply = "l";
      else if (p.rfind("qTBuffer:", 0) == 0) {
        unsigned long off = 0, len = 0;
        sscanf(p.c_str() + 9, "%lx,%lx", &off, &len);
        if (off >= size)
          reply = "l";
        else
          for (size_t i = off; i < off + len && i < size; i++) {
            reply.push_back(digits[static_cast<unsigned char>(buffer[i]) >> 4]);
            reply.push_back(digits[static_cast<unsigned char>(buffer[i]) & 15]);
          }
      }
      send_packet(peer, reply);
    }
  });
  // The remote target's tracing operations alone, on top of the stack.
  static target_ops ops;
  ops.to_shortname = "benchremote";
  ops.to_longname = "remote tracing for a benchmark";
  ops.to_doc = "";
  ops.to_stratum = process_stratum;
  ops.to_magic = OPS_MAGIC;
  remote_tracing_initialize(&ops);
  push_target(&ops);
  std::string path = "/tmp/kvt-tsave-bench-" + std::to_string(getpid()) + ".tf";
  for (auto _ : state)
    trace_save(path.c_str(), 0);
  unpush_target(&ops);
  shutdown(pair[0]->fd, SHUT_WR);
  stub.join();
  remote_desc = nullptr;
  serial_close(pair[0]);
  serial_close(pair[1]);
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_TsaveMebibyte)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
