// Threads and processes of the remote targets: thread ids on the wire,
// the stub's selected threads, the thread lists ("qXfer:threads",
// "qfThreadInfo", the oldest "qL"), extra thread information and keeping
// the debugger's inferior and thread lists in step with the stub.
#include <climits>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/xml/xml-support.h"

// Holds what the debugger and the stub share about threads: three special ids, the thread each "H"
// packet last selected, and which list queries are still worth sending. Selection goes through
// set_thread, which sends a packet only on a change. Listing tries the newest protocol first and
// falls back to older ones, and the ids found go to remote_notice_new_inferior or straight to
// add_thread. Queries share the buffer in remote_state, so a reply must be used up before the next
// packet.
ptid_t magic_null_ptid;
ptid_t not_sent_ptid;
ptid_t any_thread_ptid;
ptid_t general_thread;
ptid_t continue_thread;
// Must be set before "qfThreadInfo" is tried. remote_threads_info clears it on falling back to
// "qL", so later listings go there directly.
int use_threadinfo_query;
int use_threadextra_query;

void remote_threads_initialize(void) {
  // The three ids differ only in their last number, so ptid_equal tells them apart. They carry 1
  // in the middle, where ids built by read_ptid carry 0, so a stub's id never equals one.
  magic_null_ptid = ptid_build(42000, 1, -1);
  not_sent_ptid = ptid_build(42000, 1, -2);
  any_thread_ptid = ptid_build(42000, 1, 0);
  // Starting from an id that stands for no selection makes the first set_thread call send its
  // packet instead of trusting the cache.
  general_thread = not_sent_ptid;
  continue_thread = not_sent_ptid;
}

// ---- Thread ids on the wire ----

static char *write_hex_signed(char *buf, const char *endbuf, LONGEST v) {
  // The sign goes in front of the magnitude: -1 becomes "-1", not sixteen f digits, and 255
  // becomes "ff".
  if (v < 0)
    return buf + snprintf(buf, endbuf - buf, "-%llx", static_cast<unsigned long long>(-v));
  return buf + snprintf(buf, endbuf - buf, "%llx", static_cast<unsigned long long>(v));
}

// Writes process 16, thread 255 as "p10.ff" with multi-process ids and as "ff" without. The caller
// must leave at least one byte between buf and endbuf. A longer id is cut to fit, and the returned
// pointer is at the NUL, so more text can be appended there.
char *write_ptid(char *buf, const char *endbuf, ptid_t ptid) {
  // Room for "p", two numbers of 16 digits with signs, "." and the NUL.
  char text[48];
  char *p = text;
  const char *end = text + sizeof text;
  if (remote_multi_process_p(get_remote_state())) {
    *p++ = 'p';
    p = write_hex_signed(p, end, ptid_get_pid(ptid));
    *p++ = '.';
  }
  p = write_hex_signed(p, end, ptid_get_tid(ptid));
  size_t n = std::min(static_cast<size_t>(p - text), static_cast<size_t>(endbuf - buf - 1));
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return buf + n;
}

// Reads hexadecimal digits only: a sign or a stray letter ends the number.
static const char *read_hex(const char *p, ULONGEST *value) { return unpack_varlen_hex(p, value); }

// Turns "p10.ff" into process 16, thread 255. After the call *obuf is at the first character not
// used, which lets a caller walk a comma-separated list. It raises an error for a malformed or
// out-of-range id, so callers must be ready to be left midway.
ptid_t read_ptid(const char *buf, const char **obuf) {
  const char *p = buf;
  ULONGEST pid = 0, tid = 0;
  bool named_process = false;
  if (*p == 'p') {
    p = read_hex(p + 1, &pid);
    if (*p != '.')
      error(_("invalid remote ptid: %s"), p);
    named_process = true;
    p++;
  }
  p = read_hex(p, &tid);
  if (obuf != nullptr)
    *obuf = p;
  // A number beyond the debugger's own is no thread the stub can mean.
  if (tid > static_cast<ULONGEST>(LONG_MAX))
    error(_("invalid remote ptid: %s"), buf);
  // Process 0, or a number beyond the debugger's, is no process.
  if (named_process) {
    if (pid == 0 || pid > static_cast<ULONGEST>(INT_MAX))
      error(_("invalid remote ptid: %s"), buf);
    return ptid_build(static_cast<int>(pid), 0, static_cast<long>(tid));
  }
  // An id without a process belongs to the selected inferior. Before one is selected it gets the
  // process number of magic_null_ptid, so threads listed early still share one process.
  int owner = ptid_equal(inferior_ptid, null_ptid) ? ptid_get_pid(magic_null_ptid)
                                                   : ptid_get_pid(inferior_ptid);
  return ptid_build(owner, 0, static_cast<long>(tid));
}

// ---- Selecting threads ----

static void set_thread(ptid_t ptid, int gen) {
  remote_state *rs = get_remote_state();
  // The last selection is cached for "Hg" and "Hc" separately, which saves a round trip when
  // nothing changes.
  ptid_t state = gen ? general_thread : continue_thread;
  if (ptid_equal(state, ptid))
    return;
  char *buf = rs->buffer;
  char *endbuf = rs->buffer + get_remote_packet_size();
  *buf++ = 'H';
  *buf++ = gen ? 'g' : 'c';
  // Both special ids are sent as thread 0. They must be caught before write_ptid, which would put
  // their made-up numbers on the wire.
  if (ptid_equal(ptid, magic_null_ptid) || ptid_equal(ptid, any_thread_ptid))
    snprintf(buf, endbuf - buf, "0");
  else if (ptid_equal(ptid, minus_one_ptid))
    snprintf(buf, endbuf - buf, "-1");
  else
    write_ptid(buf, endbuf, ptid);
  putpkt(rs->buffer);
  // The reply is not looked at: an error leaves the selection as sent.
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (gen)
    general_thread = ptid;
  else
    continue_thread = ptid;
}

void set_general_thread(ptid_t ptid) { set_thread(ptid, 1); }
void set_continue_thread(ptid_t ptid) { set_thread(ptid, 0); }

// Updates the cache without sending a packet, for when the stub already has this thread selected.
// A wrong value here would make set_general_thread skip a packet that is needed.
void record_currthread(ptid_t currthread) { general_thread = currthread; }

// A reply such as "QCp1.2" gives process 1, thread 2. Any reply without "QC", an empty one
// included, leaves the caller's own id in force.
ptid_t remote_current_thread(ptid_t oldpid) {
  remote_state *rs = get_remote_state();
  putpkt("qC");
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == 'Q' && rs->buffer[1] == 'C')
    return read_ptid(&rs->buffer[2], nullptr);
  return oldpid;
}

// ---- Inferiors and threads ----

void remote_add_inferior(int pid, int attached) {
  // -1 means that the caller doesn't know, so the stub is asked. Only the exact reply "1" counts
  // as attached; an error, an unsupported packet or a disabled one leaves 0.
  if (attached == -1) {
    attached = 0;
    if (remote_protocol_packets[PACKET_qAttached].support != PACKET_DISABLE) {
      remote_state *rs = get_remote_state();
      if (remote_multi_process_p(rs))
        snprintf(rs->buffer, get_remote_packet_size(), "qAttached:%x", pid);
      else
        snprintf(rs->buffer, get_remote_packet_size(), "qAttached");
      putpkt(rs->buffer);
      getpkt(&rs->buffer, &rs->buffer_size, 0);
      switch (packet_ok(rs->buffer, &remote_protocol_packets[PACKET_qAttached])) {
      case PACKET_OK:
        attached = strcmp(rs->buffer, "1") == 0;
        break;
      case PACKET_ERROR:
        warning(_("Remote failure reply: %s"), rs->buffer);
        break;
      case PACKET_UNKNOWN:
        break;
      }
    }
  }
  inferior *inf;
  inferior *current = current_inferior();
  // With a global library list each process gets its own inferior, even when the current one is
  // free. Otherwise a current inferior with no process, or already with this pid, is reused.
  if (kvtarch_has_global_solist(target_kvtarch)) {
    inf = add_inferior(pid);
    inf->aspace = maybe_new_address_space();
    inf->pspace = current_program_space;
  } else if (current->pid != 0 && current->pid != pid) {
    // The current inferior's process lives on, with its threads: another
    // process gets an inferior of its own in the same spaces.
    inf = add_inferior(pid);
    inf->aspace = current->aspace;
    inf->pspace = current->pspace;
  } else {
    inf = current_inferior();
    inferior_appeared(inf, pid);
  }
  inf->attached = attached;
}

// The thread is added first because the two state calls find it by its id.
void remote_add_thread(ptid_t ptid, int running) {
  add_thread(ptid);
  set_executing(ptid, running);
  set_running(ptid, running);
}

// Fits a thread named by the stub into the lists; the order of the cases matters. A known live
// thread needs nothing, and an exited one is added afresh. A placeholder for the selected process
// is then renamed rather than doubled. What is left is a new thread, perhaps of a new process.
void remote_notice_new_inferior(ptid_t currthread, int running) {
  if (in_thread_list(currthread) && is_exited(currthread)) {
    remote_add_thread(currthread, running);
    return;
  }
  if (in_thread_list(currthread))
    return;
  // The selection names only a process, say 42, and the stub now names thread 7 in it. The entry
  // for the bare process, if listed, takes the full id; otherwise the thread is added and
  // selected.
  if (ptid_is_pid(inferior_ptid) && ptid_get_pid(currthread) == ptid_get_pid(inferior_ptid)) {
    if (in_thread_list(pid_to_ptid(ptid_get_pid(currthread))))
      thread_change_ptid(inferior_ptid, currthread);
    else {
      remote_add_thread(currthread, running);
      inferior_ptid = currthread;
    }
    return;
  }
  if (ptid_equal(magic_null_ptid, inferior_ptid)) {
    thread_change_ptid(inferior_ptid, currthread);
    return;
  }
  inferior *inf = nullptr;
  int pid = ptid_get_pid(currthread);
  // The inferior must exist before its thread is added. From here inf only marks that the process
  // was new, so that notice_new_inferior runs once the thread is in place.
  if (!in_inferior_list(pid)) {
    remote_add_inferior(pid, -1);
    inf = current_inferior();
  }
  remote_add_thread(currthread, running);
  if (inf != nullptr)
    notice_new_inferior(currthread, running, 0);
}

// ---- Private thread information ----

namespace {
// Hangs off thread_info::target_private and is freed through private_dtor. It owns extra, which is
// null when the stub gave no text; core is -1 when not known.
struct private_thread_info {
  char *extra;
  int core;
  // The stub's last stop named the thread, and it has not run since.
  bool stop_reported;
};

void free_private_thread_info(void *p) {
  auto *priv = static_cast<private_thread_info *>(p);
  if (priv != nullptr)
    xfree(priv->extra);
  xfree(priv);
}

// Creates the private data on first use. The thread must be in the list or the assertion fails, so
// callers look it up first. The memory starts zeroed, which suits the other fields, but core needs
// -1 because 0 would read as a core number.
private_thread_info *demand_private_info(ptid_t ptid) {
  thread_info *info = find_thread_ptid(ptid);
  kvt_assert(info);
  if (info->target_private == nullptr) {
    auto *priv = static_cast<private_thread_info *>(xzalloc(sizeof(private_thread_info)));
    priv->core = -1;
    info->target_private = priv;
    info->private_dtor = free_private_thread_info;
  }
  return static_cast<private_thread_info *>(info->target_private);
}
} // namespace

void remote_set_thread_core(ptid_t ptid, int core) {
  if (find_thread_ptid(ptid) != nullptr)
    demand_private_info(ptid)->core = core;
}

void remote_note_reported_stop(ptid_t ptid) {
  if (find_thread_ptid(ptid) != nullptr)
    demand_private_info(ptid)->stop_reported = true;
}

// Called with the id being resumed; magic_null_ptid clears the mark on every thread. Threads
// without private data are passed over, since no data already means no reported stop.
void remote_forget_reported_stops(ptid_t resumed) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->target_private != nullptr &&
        (ptid_equal(resumed, magic_null_ptid) || ptid_match(tp->ptid, resumed)))
      static_cast<private_thread_info *>(tp->target_private)->stop_reported = false;
}

bool remote_reported_stop_p(ptid_t ptid) {
  thread_info *info = find_thread_ptid(ptid);
  return info != nullptr && info->target_private != nullptr &&
         static_cast<private_thread_info *>(info->target_private)->stop_reported;
}

int remote_core_of_thread(target_ops *, ptid_t ptid) {
  thread_info *info = find_thread_ptid(ptid);
  if (info != nullptr && info->target_private != nullptr)
    return static_cast<private_thread_info *>(info->target_private)->core;
  return -1;
}

// ---- The thread-list document ----

namespace {
// One "thread" element. It owns extra until remote_threads_info moves the string to the thread's
// private data and nulls it here.
struct thread_item {
  ptid_t ptid;
  char *extra;
  int core;
};

struct threads_parsing_context {
  std::vector<thread_item> items;
};

void start_thread(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                  std::vector<kvt_xml_value> &attributes) {
  auto *data = static_cast<threads_parsing_context *>(user_data);
  thread_item item{null_ptid, nullptr, -1};
  // The casts depend on thread_attributes: "id" has no parse function and arrives as text, while
  // "core" was converted to a ULONGEST. Change both together.
  for (const kvt_xml_value &attr : attributes) {
    if (strcmp(attr.name, "id") == 0)
      item.ptid = read_ptid(static_cast<const char *>(attr.value), nullptr);
    else if (strcmp(attr.name, "core") == 0)
      item.core = static_cast<int>(*static_cast<ULONGEST *>(attr.value));
  }
  data->items.push_back(item);
}

void end_thread(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                const char *body_text) {
  auto *data = static_cast<threads_parsing_context *>(user_data);
  // A "thread" element has no children, so the last item pushed is the one that ends here. An
  // empty body leaves extra null.
  if (body_text != nullptr && *body_text != '\0' && !data->items.empty())
    data->items.back().extra = xstrdup(body_text);
}

const kvt_xml_attribute thread_attributes[] = {
    {"id", KVT_XML_AF_NONE, nullptr, nullptr},
    {"core", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element thread_children[] = {{nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element threads_children[] = {
    {"thread", thread_attributes, thread_children, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     start_thread, end_thread},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element threads_elements[] = {
    {"threads", nullptr, threads_children, KVT_XML_EF_NONE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

// Frees only the strings not handed over, because those that were are null by now.
void clear_threads_parsing_context(void *p) {
  for (thread_item &item : static_cast<threads_parsing_context *>(p)->items)
    xfree(item.extra);
}

// ---- The oldest list protocol ----

constexpr int MAXTHREADLISTRESULTS = 32;
// Thread references are 8 bytes, sent as 16 hexadecimal digits.
constexpr int OPAQUETHREADBYTES = 8;
typedef unsigned char threadref[OPAQUETHREADBYTES];
// Where the next "qL" request resumes: the last reference received. remote_find_new_threads_qL
// zeroes it before each full listing.
threadref nextthread;

// Reads exactly 16 characters without looking for the end, so callers check the length with
// have_chars first.
const char *unpack_threadid(const char *inbuf, threadref *id) {
  unsigned char *altid = reinterpret_cast<unsigned char *>(id);
  const char *limit = inbuf + OPAQUETHREADBYTES * 2;
  while (inbuf < limit) {
    int x = stubhex(static_cast<unsigned char>(*inbuf++));
    int y = stubhex(static_cast<unsigned char>(*inbuf++));
    *altid++ = static_cast<unsigned char>((x << 4) | y);
  }
  return inbuf;
}

// Writes 16 digits and no NUL; the caller ends the packet.
char *pack_threadid(char *pkt, const threadref *id) {
  const unsigned char *altid = reinterpret_cast<const unsigned char *>(id);
  for (int i = 0; i < OPAQUETHREADBYTES; i++)
    pkt = pack_hex_byte(pkt, altid[i]);
  return pkt;
}

// The number goes into the last four bytes, high byte first: 0x1234 gives 00 00 00 00 00 00 12 34.
// threadref_to_int reads the same four and ignores the rest.
void int_to_threadref(threadref *id, int value) {
  unsigned char *scan = reinterpret_cast<unsigned char *>(id);
  for (int i = 0; i < 4; i++)
    *scan++ = 0;
  *scan++ = (value >> 24) & 0xff;
  *scan++ = (value >> 16) & 0xff;
  *scan++ = (value >> 8) & 0xff;
  *scan++ = value & 0xff;
}

int threadref_to_int(const threadref *ref) {
  const unsigned char *scan = reinterpret_cast<const unsigned char *>(ref) + 4;
  unsigned value = 0;
  for (int i = 0; i < 4; i++)
    value = (value << 8) | scan[i];
  return static_cast<int>(value);
}

// The length of a hexadecimal field that is wholly present, so a short
// reply never makes the readers run past its end.
bool have_chars(const char *p, size_t n) { return strnlen(p, n) == n; }

// 1 when done, 0 when more is to come, -1 on an error reply.
int remote_get_threadlist(int startflag, threadref *nextthread_p, int result_limit, int *done,
                          int *result_count, threadref *threadlist) {
  remote_state *rs = get_remote_state();
  long pktsize = get_remote_packet_size();
  // How many 16-digit references fit in a packet after 5 characters are set aside: a size of 400
  // gives 24.
  int limit = (pktsize - 5) / OPAQUETHREADBYTES / 2;
  if (result_limit > limit)
    result_limit = limit;
  char *pkt = rs->buffer;
  *pkt++ = 'q';
  *pkt++ = 'L';
  // The request is "qL", one digit for the first round, two digits for the count and 16 for the
  // resume point.
  pkt += snprintf(pkt, 3, "%x", startflag ? 1 : 0);
  pkt = pack_hex_byte(pkt, result_limit);
  pkt = pack_threadid(pkt, nextthread_p);
  *pkt = '\0';
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  // An empty reply means the stub doesn't know the query. The 0 ends the caller's loop.
  if (rs->buffer[0] == '\0')
    return 0;
  const char *p = rs->buffer + 2;
  // After two letters come the count (2 digits), the done flag (1) and an echoed reference (16).
  // All 19 must be present before any is read.
  if (strlen(rs->buffer) < 2 || !have_chars(p, 3 + 2 * OPAQUETHREADBYTES)) {
    *result_count = 0;
    *done = 0;
    warning(_("RMT ERROR : failed to get remote thread list."));
    return 0;
  }
  int count = stub_unpack_int(p, 2);
  p += 2;
  *done = stub_unpack_int(p, 1);
  p += 1;
  threadref echo;
  p = unpack_threadid(p, &echo);
  int got = 0;
  int in_reply = 0;
  // The stub's count is only an upper bound, as the loop also ends where the text does. Storing
  // stops at result_limit to stay inside threadlist, but counting goes on so that an overlong
  // reply is noticed below.
  while (in_reply < count && have_chars(p, 2 * OPAQUETHREADBYTES)) {
    threadref ref;
    p = unpack_threadid(p, &ref);
    if (got < result_limit)
      std::memcpy(&threadlist[got++], &ref, sizeof ref);
    in_reply++;
  }
  *result_count = got;
  // No threads and no end flag would repeat the same request for ever, so the listing stops here.
  if (got == 0 && *done != 1) {
    warning(_("RMT ERROR : failed to get remote thread list."));
    return 0;
  }
  if (in_reply > result_limit) {
    *result_count = 0;
    warning(_("RMT ERROR: threadlist response longer than requested."));
    return 0;
  }
  if (got > 0)
    std::memcpy(nextthread_p, &threadlist[got - 1], sizeof(threadref));
  // 1 means that this batch can be used. Whether the list is complete is told by *done alone.
  return 1;
}

void remote_find_new_threads_qL(void) {
  threadref resultthreadlist[MAXTHREADLISTRESULTS];
  long pktsize = get_remote_packet_size();
  int result_limit = MAXTHREADLISTRESULTS;
  // Small packets hold fewer references: 400 gives 23. A tiny size could give zero or less, so the
  // limit is raised to at least 1.
  if (pktsize <= 538)
    result_limit = pktsize / 16 - 2;
  if (result_limit > MAXTHREADLISTRESULTS)
    result_limit = MAXTHREADLISTRESULTS;
  if (result_limit < 1)
    result_limit = 1;
  int done = 0, startflag = 1, loopcount = 0;
  std::memset(nextthread, 0, sizeof nextthread);
  while (!done) {
    // Allows 1001 batches, so a stub that never sets the done flag can't hold the debugger here.
    if (loopcount++ > 1000) {
      warning(_("Remote fetch threadlist -infinite loop-."));
      break;
    }
    int result_count = 0;
    if (!remote_get_threadlist(startflag, &nextthread, result_limit, &done, &result_count,
                               resultthreadlist))
      break;
    startflag = 0;
    for (int i = 0; i < result_count; i++) {
      // These references carry no process, so the selected one is used. Going through unsigned
      // keeps an id such as 0xffffffff from being sign-extended to -1 where long is wider than
      // int.
      ptid_t ptid = ptid_build(ptid_get_pid(inferior_ptid), 0,
                               static_cast<unsigned>(threadref_to_int(&resultthreadlist[i])));
      if (!in_thread_list(ptid))
        add_thread(ptid);
    }
  }
}

} // namespace

int remote_connected_p(void);

void remote_threads_info(target_ops *) {
  remote_state *rs = get_remote_state();
  if (remote_desc == nullptr)
    error(_("Command can only be used when connected to the remote target."));

  // Once this packet is enabled its answer is final: an empty or unparsable document does not lead
  // to the older queries.
  if (remote_protocol_packets[PACKET_qXfer_threads].support == PACKET_ENABLE) {
    // The list's cleanup runs at the end of this branch: the list must
    // live as long.
    threads_parsing_context context;
    char *xml = target_read_stralloc(&current_target, TARGET_OBJECT_THREADS, nullptr);
    cleanup *back_to = make_cleanup(xfree, xml);
    if (xml != nullptr && *xml != '\0') {
      // Registered before parsing, so strings collected by a parse that then fails are freed too.
      make_cleanup(clear_threads_parsing_context, &context);
      kvt_xml_parser *parser =
          kvt_xml_create_parser_and_cleanup(_("threads"), threads_elements, &context);
      if (kvt_xml_parse(parser, xml) == 0) {
        for (thread_item &item : context.items) {
          if (ptid_equal(item.ptid, null_ptid))
            continue;
          // Passing non_stop as the running state treats listed threads as running in non-stop
          // mode and as stopped in all-stop mode.
          remote_notice_new_inferior(item.ptid, non_stop);
          // demand_private_info asserts that the thread is listed, so this is checked again after
          // noticing.
          if (find_thread_ptid(item.ptid) == nullptr)
            continue;
          private_thread_info *info = demand_private_info(item.ptid);
          // The old text goes even when the new one is null, so stale information doesn't linger.
          // Ownership then moves to the thread, and nulling the item keeps the cleanup from
          // freeing it again.
          xfree(info->extra);
          info->extra = item.extra;
          item.extra = nullptr;
          info->core = item.core;
        }
      }
    }
    do_cleanups(back_to);
    return;
  }

  if (use_threadinfo_query) {
    putpkt("qfThreadInfo");
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // An empty reply means the query is unsupported and falls through to "qL". Any other reply
    // settles the listing, even one that isn't "m".
    if (rs->buffer[0] != '\0') {
      // A stub that keeps answering "m" cannot keep the debugger here.
      for (long rounds = 0; rs->buffer[0] == 'm'; rounds++) {
        // The reply is read whole before any thread is noticed: noticing
        // a new process stops in it and reads its registers and memory,
        // which reuses (and may move) the packet buffer.
        std::vector<ptid_t> listed;
        // For "mp1.1,p1.2" read_ptid stops at the comma, the loop condition steps over it, and the
        // second id ends at the NUL.
        const char *bufp = rs->buffer + 1;
        do {
          ptid_t new_thread = read_ptid(bufp, &bufp);
          if (!ptid_equal(new_thread, null_ptid))
            listed.push_back(new_thread);
        } while (*bufp++ == ',');
        for (ptid_t new_thread : listed)
          remote_notice_new_inferior(new_thread, non_stop);
        if (rounds > 100000) {
          warning(_("Remote fetch threadlist -infinite loop-."));
          break;
        }
        putpkt("qsThreadInfo");
        getpkt(&rs->buffer, &rs->buffer_size, 0);
      }
      return;
    }
  }

  // Non-stop mode never uses "qL", and use_threadinfo_query stays as it was.
  if (non_stop)
    return;
  use_threadinfo_query = 0;
  remote_find_new_threads_qL();
}

// ---- Extra information ----

static char display_buf[101];

// The caller must not free the result. It is either the thread's own string, valid until the next
// listing replaces it, or display_buf, which the next call may overwrite.
char *remote_threads_extra_info(thread_info *tp) {
  remote_state *rs = get_remote_state();
  if (remote_desc == nullptr)
    internal_error(__FILE__, __LINE__, _("remote_threads_extra_info"));
  // These ids name no real thread, so there is nothing to ask the stub.
  if (ptid_equal(tp->ptid, magic_null_ptid) ||
      (ptid_get_pid(tp->ptid) != 0 && ptid_get_tid(tp->ptid) == 0))
    return nullptr;

  if (remote_protocol_packets[PACKET_qXfer_threads].support == PACKET_ENABLE) {
    // The text came with the last thread list, so no packet is sent. A thread not yet described
    // gives null.
    auto *info = static_cast<private_thread_info *>(tp->target_private);
    return info != nullptr ? info->extra : nullptr;
  }

  if (use_threadextra_query) {
    char *b = rs->buffer;
    char *endb = rs->buffer + get_remote_packet_size();
    b += snprintf(b, endb - b, "qThreadExtraInfo,");
    write_ptid(b, endb, tp->ptid);
    putpkt(rs->buffer);
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (rs->buffer[0] != '\0') {
      // The reply is text in hexadecimal, so "52756e" shows as "Run". At most 100 bytes are
      // decoded, leaving room for the NUL.
      int n = hex2bin(rs->buffer, reinterpret_cast<unsigned char *>(display_buf),
                      sizeof display_buf - 1);
      display_buf[n] = '\0';
      return display_buf;
    }
  }

  // The oldest query, "qP".
  use_threadextra_query = 0;
  threadref id;
  int_to_threadref(&id, static_cast<int>(ptid_get_tid(tp->ptid)));
  char *pkt = rs->buffer;
  *pkt++ = 'q';
  *pkt++ = 'P';
  // 0x1f is 1, 2, 4, 8 and 16 together, the five tags handled below. The size 9 is eight digits
  // and the NUL.
  pkt += snprintf(pkt, 9, "%08x", 0x1f);
  pkt = pack_threadid(pkt, &id);
  *pkt = '\0';
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == '\0')
    return nullptr;

  const char *p = rs->buffer;
  if (!have_chars(p, 2 + 8 + 16))
    return nullptr;
  p += 2;
  int mode = stub_unpack_int(p, 8);
  p += 8;
  if (mode == 0)
    warning(_("Incomplete response to threadinfo request."));
  threadref ref;
  p = unpack_threadid(p, &ref);
  // The text fields are cut to their areas.
  char shortname[32] = "", display[256] = "", more_display[256] = "";
  int exists = 1;
  // Each field is a tag of 8 digits, a length of 2 and then the text: "00000008", "04", "main"
  // sets shortname to "main". A tag's bit leaves mode once read, so the loop ends when all
  // announced fields are in, and a repeated tag counts as a mismatch.
  while (mode != 0 && have_chars(p, 10)) {
    int tag = stub_unpack_int(p, 8);
    p += 8;
    int length = stub_unpack_int(p, 2);
    p += 2;
    if (!(tag & mode)) {
      warning(_("ERROR RMT: threadinfo tag mismatch."));
      return nullptr;
    }
    // A field cut off by the end of the reply is dropped, but those already read are still shown.
    if (!have_chars(p, length))
      break;
    // p moves by the full length even when the text is cut, otherwise the next tag would be read
    // from the middle of this field. A name of 40 characters keeps 31.
    auto take_text = [&](char *dest, size_t cap) {
      size_t n = std::min(static_cast<size_t>(length), cap - 1);
      std::memcpy(dest, p, n);
      dest[n] = '\0';
      p += length;
    };
    if (tag == 1) {
      if (length != 16) {
        warning(_("ERROR RMT: length of threadid is not 16."));
        return nullptr;
      }
      p = unpack_threadid(p, &ref);
    } else if (tag == 2) {
      // More than 8 digits would not fit in a 32-bit int.
      if (length > 8) {
        warning(_("ERROR RMT: 'exists' length too long."));
        return nullptr;
      }
      exists = stub_unpack_int(p, length);
      p += length;
    } else if (tag == 4)
      take_text(display, sizeof display);
    else if (tag == 8)
      take_text(shortname, sizeof shortname);
    else if (tag == 16)
      take_text(more_display, sizeof more_display);
    else {
      warning(_("ERROR RMT: unknown thread info tag."));
      break;
    }
    mode &= ~tag;
  }
  if (!exists)
    return nullptr;
  std::string text;
  if (*shortname)
    text += std::string(" Name: ") + shortname + ",";
  if (*display)
    text += std::string(" State: ") + display + ",";
  if (*more_display)
    text += std::string(" Priority: ") + more_display;
  if (text.empty())
    return nullptr;
  // A last comma has nothing after it and becomes a space. The text is then cut to 100 characters.
  if (text.back() == ',')
    text.back() = ' ';
  snprintf(display_buf, sizeof display_buf, "%s", text.c_str());
  return display_buf;
}

// ---- Liveness and names ----

int remote_thread_alive(target_ops *, ptid_t ptid) {
  if (ptid_equal(ptid, magic_null_ptid))
    return 1;
  if (ptid_get_pid(ptid) != 0 && ptid_get_tid(ptid) == 0)
    return 1;
  remote_state *rs = get_remote_state();
  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  *p++ = 'T';
  write_ptid(p, endp, ptid);
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == 'O' && rs->buffer[1] == 'K')
    return 1;
  // The thread an all-stop stop named stays, whatever a stub that lists
  // or tracks its threads otherwise says, until it runs again: it is the
  // thread the program is stopped in.
  return !non_stop && remote_reported_stop_p(ptid);
}

// Returns static storage that the next call overwrites, so copy the text to keep it. Numbers are
// decimal here, unlike on the wire: process 16, thread 255 shows as "Thread 16.255".
char *remote_pid_to_str(target_ops *, ptid_t ptid) {
  static char buf[64];
  remote_state *rs = get_remote_state();
  if (ptid_is_pid(ptid)) {
    if (!remote_multi_process_p(rs)) {
      snprintf(buf, sizeof buf, "Remote target");
      return buf;
    }
    return normal_pid_to_str(ptid);
  }
  if (ptid_equal(magic_null_ptid, ptid))
    snprintf(buf, sizeof buf, "Thread <main>");
  else if (remote_multi_process_p(rs))
    snprintf(buf, sizeof buf, "Thread %d.%ld", ptid_get_pid(ptid), ptid_get_tid(ptid));
  else
    snprintf(buf, sizeof buf, "Thread %ld", ptid_get_tid(ptid));
  return buf;
}

// Ignores its first argument. The middle number is 0 as in read_ptid, so the result compares equal
// to the id the stub gave for the same thread.
ptid_t remote_get_ada_task_ptid(long, long thread) {
  return ptid_build(ptid_get_pid(inferior_ptid), 0, thread);
}
