// The "remote" and "extended-remote" targets: their operation records,
// opening a connection and its start-up exchange, section offsets, symbol
// look-ups for the stub, permissions, closing and disconnecting; attach,
// run, kill, detach and mourn; interrupts, the terminal and asynchronous
// mode.
#include <csignal>
#include <memory>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/inflow.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/infrun/infrun.h"
#include "kvt/load/load.h"
#include "kvt/load/solib.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/serial.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/exec.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

// Connects the debugger to a stub and carries out process control over that line. Opening pushes
// the target and then runs remote_start_remote, which negotiates features, settles the stop mode,
// asks "?" for the program's state and lists its threads; an error on the way pops the target
// again, which closes the line. Afterwards run control calls in through the two operation records,
// of which the extended one is a copy with a few entries replaced. The functions share remote_desc
// and rs->buffer, and since replies overwrite the buffer, a reply needed later is copied first.
target_ops remote_ops;
target_ops extended_remote_ops;

// Handed to getpkt by remote_wait_as. It is 0 during start-up when asynchronous mode is permitted,
// and both ways out of remote_open_1 set it back to 1.
int wait_forever_enabled_p = 1;
// Marked when stop records are queued, so that the event loop asks for them.
async_event_handler *remote_async_inferior_event_token;
// Marked when a notification fills the pending slot; its handler does the "vStopped" exchange
// outside the packet reader.
async_event_handler *remote_async_get_pending_events_token;

int remote_connected_p(void) { return remote_desc != nullptr; }

namespace {

// ---- The target's "child" answers ----

int remote_has_stack(target_ops *) { return !ptid_equal(inferior_ptid, null_ptid); }

} // namespace

// ---- Section offsets ----

void get_offsets(void) {
  // Asks the stub where the program was loaded and relocates the symbol file to match. "Text="
  // replies carry offsets for sections, "TextSeg=" replies carry addresses of segments, and both
  // are brought to a set of section offsets before objfile_relocate is called.
  remote_state *rs = get_remote_state();
  objfile *objf = symfile_objfile;
  if (objf == nullptr)
    return;

  putpkt("qOffsets");
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  char *buf = rs->buffer;
  // An empty reply means the stub does not know the query, and the offsets stay as linked.
  if (buf[0] == '\0')
    return;
  if (buf[0] == 'E') {
    warning(_("Remote failure reply: %s"), buf);
    return;
  }

  CORE_ADDR text_addr = 0, data_addr = 0, bss_addr = 0;
  int lose = 0, num_segments = 0, do_sections = 0, do_segments = 0;
  CORE_ADDR segments[2] = {0, 0};
  const char *ptr = buf;
  ULONGEST v;
  // For example "Text=1000;Data=1000;Bss=1000"; all three parts are required.
  if (strncmp(ptr, "Text=", 5) == 0) {
    ptr = unpack_varlen_hex(ptr + 5, &v);
    text_addr = v;
    if (strncmp(ptr, ";Data=", 6) == 0) {
      ptr = unpack_varlen_hex(ptr + 6, &v);
      data_addr = v;
    } else
      lose = 1;
    if (!lose && strncmp(ptr, ";Bss=", 5) == 0) {
      ptr = unpack_varlen_hex(ptr + 5, &v);
      bss_addr = v;
      // Bss is relocated with the data offset further down, so a different value cannot be
      // honoured and is only warned about.
      if (bss_addr != data_addr)
        warning(_("Target reported unsupported offsets: %s"), buf);
    } else
      lose = 1;
    do_sections = 1;
  } else if (strncmp(ptr, "TextSeg=", 8) == 0) {
    ptr = unpack_varlen_hex(ptr + 8, &v);
    segments[0] = v;
    num_segments = 1;
    // The data segment is optional; without it a single segment is mapped.
    if (strncmp(ptr, ";DataSeg=", 9) == 0) {
      ptr = unpack_varlen_hex(ptr + 9, &v);
      segments[1] = v;
      num_segments = 2;
    }
    do_segments = 1;
  } else
    lose = 1;

  if (lose)
    error(_("Malformed response to offset query, %s"), buf);
  if (*ptr != '\0')
    warning(_("Target reported unsupported offsets: %s"), buf);

  // Work is done on a copy, so an error below leaves the symbol file untouched and the result can
  // be compared with the current offsets.
  std::vector<CORE_ADDR> offs(objf->section_offsets, objf->section_offsets + objf->num_sections);
  symfile_segment_data *data = get_symfile_segment_data(objf->obfd);
  if (data != nullptr && (do_segments || do_sections)) {
    // Segment mapping needs addresses, so the offsets are added to the linked bases: base 0x8000
    // with a text offset of 0x1000 gives 0x9000. With other than one or two segments num_segments
    // stays 0 and the section method is used.
    if (!do_segments) {
      if (data->num_segments == 1) {
        segments[0] = data->segment_bases[0] + text_addr;
        num_segments = 1;
      } else if (data->num_segments == 2) {
        segments[0] = data->segment_bases[0] + text_addr;
        segments[1] = data->segment_bases[1] + data_addr;
        num_segments = 2;
      }
    }
    int ret = 0;
    if (num_segments > 0)
      ret = symfile_map_offsets_to_segments(objf->obfd, data, offs.data(), num_segments, segments);
    free_symfile_segment_data(data);
    // A "TextSeg" reply has no section offsets to fall back on, while a "Text" reply still goes on
    // to the section method.
    if (ret == 0 && do_segments)
      error(_("Can not handle qOffsets TextSeg response with this symbol file"));
    // The segment mapping has filled in the offsets; the section method would overwrite them.
    if (ret > 0)
      do_sections = 0;
  } else if (data != nullptr)
    free_symfile_segment_data(data);

  if (do_sections) {
    if (objf->sect_index_text < 0)
      internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    if (objf->sect_index_data < 0)
      internal_error(__FILE__, __LINE__, _("sect_index_data not initialized"));
    offs[objf->sect_index_text] = text_addr;
    offs[objf->sect_index_data] = data_addr;
    if (objf->sect_index_bss >= 0)
      offs[objf->sect_index_bss] = data_addr;
  }

  // Relocation is skipped when the offsets are already right, for instance on connecting again to
  // the same program.
  bool changed = false;
  for (int i = 0; i < objf->num_sections; i++)
    if (offs[i] != objf->section_offsets[i])
      changed = true;
  if (!changed)
    return;
  objfile_relocate(objf, offs.data());
}

// ---- Symbol look-ups ----

void remote_check_symbols(objfile *) {
  // The stub leads this exchange. After the opening "qSymbol::" it sends names in hex, such as
  // "qSymbol:6d61696e" for main, and gets "qSymbol:address:name" back, or an empty address if the
  // symbol is unknown. A reply of another form ends the loop.
  remote_state *rs = get_remote_state();
  if (remote_protocol_packets[PACKET_qSymbol].support == PACKET_DISABLE)
    return;
  // The query carries no process, so the right one has to be selected first.
  if (remote_multi_process_p(rs) &&
      ptid_get_pid(general_thread) != ptid_get_pid(inferior_ptid))
    set_general_thread(inferior_ptid);

  long size = get_remote_packet_size();
  std::string msg;
  std::vector<char> name(size + 1);
  putpkt("qSymbol::");
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  packet_ok(rs->buffer, &remote_protocol_packets[PACKET_qSymbol]);

  // A stub that asks for ever cannot keep the debugger here.
  for (long rounds = 0; strncmp(rs->buffer, "qSymbol:", 8) == 0; rounds++) {
    QUIT;
    std::string hexname = rs->buffer + 8;
    // At most size - 1 bytes are decoded into a buffer of size + 1, which leaves room for the
    // terminator set next.
    int end = hex2bin(hexname.c_str(), reinterpret_cast<unsigned char *>(name.data()),
                      static_cast<int>(size - 1));
    name[end] = '\0';
    minimal_symbol *sym = lookup_minimal_symbol(name.data(), nullptr, nullptr);
    if (sym == nullptr)
      msg = "qSymbol::" + hexname;
    else {
      // On some architectures a function symbol leads to a descriptor; the stub needs the address
      // of the code.
      CORE_ADDR sym_addr = kvtarch_convert_from_func_ptr_addr(
          target_kvtarch, SYMBOL_VALUE_ADDRESS(sym), &current_target);
      msg = std::string("qSymbol:") + phex_nz(sym_addr, 8) + ":" + hexname;
    }
    // An answer too long for the packet is sent as "not found"; if that
    // too is, the exchange ends here.
    if (static_cast<long>(msg.size()) >= size) {
      msg = "qSymbol::" + hexname;
      if (static_cast<long>(msg.size()) >= size) {
        warning(_("Symbol name requested by the remote target is too long: %s"), hexname.c_str());
        return;
      }
    }
    if (rounds > 100000)
      return;
    putpkt(msg.c_str());
    getpkt(&rs->buffer, &rs->buffer_size, 0);
  }
}

static void remote_new_objfile(objfile *objfile) {
  // A newly loaded file may define symbols the stub asked for in vain before, so it gets another
  // chance to ask.
  if (remote_desc != nullptr && objfile != nullptr && target_has_execution)
    remote_check_symbols(objfile);
}

// ---- Permissions ----

void remote_set_permissions(void) {
  remote_state *rs = get_remote_state();
  // The flags go out as numbers after their names, as in "WriteReg:1". A refusal brings only a
  // warning, so the session goes on.
  snprintf(rs->buffer, get_remote_packet_size(),
           "QAllow:WriteReg:%x;WriteMem:%x;InsertBreak:%x;InsertTrace:%x;InsertFastTrace:%x;Stop:%x",
           may_write_registers, may_write_memory, may_insert_breakpoints, may_insert_tracepoints,
           may_insert_fast_tracepoints, may_stop);
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (strcmp(rs->buffer, "OK") != 0)
    warning(_("Remote refused setting permissions with: %s"), rs->buffer);
}

static void remote_set_permissions_op(void) {
  // Without a connection nothing is sent; remote_start_remote sends the current flags when one is
  // made.
  if (remote_desc != nullptr &&
      remote_protocol_packets[PACKET_QAllow].support != PACKET_DISABLE)
    remote_set_permissions();
}

// ---- Start-up ----

namespace {

struct remote_start_args {
  int from_tty;
  target_ops *target;
  int extended;
};

void remote_async_inferior_event_handler(void *) { inferior_event_handler(INF_REG_EVENT, nullptr); }
void remote_async_get_pending_events_handler(void *) { remote_get_pending_stop_replies(); }

// The start-up's immediate-quit window: an interrupt abandons the
// exchange at once.  Closed on every way out.
struct immediate_quit_window {
  // Member initialisers run before the constructor body, so this holds the value from before the
  // increment.
  int saved = immediate_quit;
  bool open = true;
  immediate_quit_window() { immediate_quit++; }
  // May be called repeatedly: only the first call restores the value, so the destructor does
  // nothing after an early close.
  void close() {
    if (open)
      immediate_quit = saved;
    open = false;
  }
  ~immediate_quit_window() { close(); }
};

void remote_start_remote(remote_start_args *args) {
  remote_state *rs = get_remote_state();
  immediate_quit_window window;

  // Acknowledges a packet the stub may still be holding from before, so it does not wait or send
  // it again.
  serial_write(remote_desc, "+", 1);
  if (interrupt_on_connect)
    send_interrupt_sequence();

  // Comes before the other queries because its result decides which of them may be sent, and sets
  // non_stop_supported, which is tested further down.
  negotiate_remote_features();
  if (remote_protocol_packets[PACKET_QAllow].support != PACKET_DISABLE)
    remote_set_permissions();

  packet_config *noack = &remote_protocol_packets[PACKET_QStartNoAckMode];
  // The user's "on" forces the request; "auto" sends it only if the stub announced support.
  if (noack->detect == AUTO_BOOLEAN_TRUE ||
      (noack->detect == AUTO_BOOLEAN_AUTO && noack->support == PACKET_ENABLE)) {
    putpkt("QStartNoAckMode");
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // Set only after the reply was read, so the "OK" itself is still exchanged with
    // acknowledgements.
    if (packet_ok(rs->buffer, noack) == PACKET_OK)
      rs->ack_disabled = 1;
  }

  // Puts the stub in extended mode, in which it outlives its program. The reply is not examined.
  if (args->extended) {
    putpkt("!");
    getpkt(&rs->buffer, &rs->buffer_size, 0);
  }

  // The description comes first, since the steps after it depend on target_kvtarch.
  target_find_description();
  update_address_spaces();
  if (kvtarch_has_global_solist(target_kvtarch))
    solib_add(nullptr, args->from_tty, args->target, auto_solib_add);

  if (non_stop) {
    if (!rs->non_stop_supported)
      error(_("Non-stop mode requested, but remote does not support non-stop"));
    putpkt("QNonStop:1");
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (strcmp(rs->buffer, "OK") != 0)
      error(_("Remote refused setting non-stop mode with: %s"), rs->buffer);
    remote_threads_info(args->target);
  } else if (rs->non_stop_supported) {
    putpkt("QNonStop:0");
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (strcmp(rs->buffer, "OK") != 0)
      error(_("Remote refused setting all-stop mode with: %s"), rs->buffer);
  }

  // Asks for the current state without resuming; the answer decides whether there is a program to
  // debug.
  putpkt("?");
  getpkt(&rs->buffer, &rs->buffer_size, 0);

  if (!non_stop) {
    // The program has ended. An extended connection stays open without one, ready for run or
    // attach; a plain one fails, and remote_open_1 takes the target off.
    if (rs->buffer[0] == 'W' || rs->buffer[0] == 'X') {
      if (!args->extended)
        error(_("The target is not running (try extended-remote?)"));
      window.close();
      return;
    }
    // The queries that follow reuse rs->buffer, so the stop reply is kept aside and put back
    // before run control starts.
    std::string wait_status = rs->buffer;
    set_continue_thread(minus_one_ptid);
    // A placeholder while the stub is asked for its thread; it remains current if the stub names
    // none.
    inferior_ptid = magic_null_ptid;
    inferior_ptid = remote_current_thread(inferior_ptid);
    remote_add_inferior(ptid_get_pid(inferior_ptid), 0);
    add_thread_silent(inferior_ptid);
    get_offsets();

    // The saved stop is the program's state: run control starts from it.
    if (rs->buffer_size < static_cast<long>(wait_status.size()) + 1) {
      rs->buffer_size = wait_status.size() + 1;
      rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
    }
    strcpy(rs->buffer, wait_status.c_str());
    // Makes the first remote_wait_as take the reply from the buffer, so no exchange may come
    // between the copy and that wait.
    rs->has_cached_wait_status = 1;
    // Closed before run control takes over, which must not be abandoned half-way by an interrupt.
    window.close();
    start_remote(args->from_tty);
  } else {
    init_wait_for_inferior();
    // "OK" means no thread is stopped. Another reply is the first of a series that "vStopped"
    // continues, just as after a notification, so it goes through the pending slot. The unique_ptr
    // frees the record if parsing throws.
    if (strcmp(rs->buffer, "OK") != 0) {
      std::unique_ptr<stop_reply, void (*)(stop_reply *)> reply(stop_reply_xmalloc(),
                                                                stop_reply_xfree);
      remote_parse_stop_reply(rs->buffer, reply.get());
      // A stop the stub announced while its threads were listed is one
      // the answer to "?" reports again: the answer takes its place.
      stop_reply_xfree(pending_stop_reply);
      pending_stop_reply = reply.release();
      remote_get_pending_stop_replies();
      for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
        if (peek_stop_reply(tp->ptid))
          set_stop_requested(tp->ptid, 1);
      if (remote_can_async_p())
        remote_async([](enum inferior_event_type t, void *c) { inferior_event_handler(t, c); },
                     nullptr);
    }
    if (thread_count() == 0) {
      if (!args->extended)
        error(_("The target is not running (try extended-remote?)"));
      window.close();
      return;
    }
    set_general_thread(null_ptid);
    // minus_one_ptid serves as a marker: if it comes back unchanged, the stub named no thread.
    ptid_t current = remote_current_thread(minus_one_ptid);
    if (ptid_equal(current, minus_one_ptid))
      error(_("remote didn't report the current thread in non-stop mode"));
    // The stub's current thread may be one its thread list left out: it
    // is made known as a listed thread is, so the current thread is
    // always one the list holds.
    if (!in_thread_list(current))
      remote_notice_new_inferior(current, 1);
    inferior_ptid = current;
    get_offsets();
    // Threads may be running already in non-stop mode, with no remote_resume to send the list
    // beforehand.
    remote_pass_signals();
    window.close();
  }

  if (target_has_execution && symfile_objfile != nullptr)
    remote_check_symbols(symfile_objfile);

  // A stub that traces may hold definitions from an earlier session.
  remote_upload_and_merge_tracing();

  if (kvtarch_has_global_breakpoints(target_kvtarch) && breakpoints_always_inserted_mode())
    insert_breakpoints();
}

// Keeps the warning to one per run of the debugger, however many connections are made.
bool udp_warning_given;

serial *open_remote_line(const char *name) {
  if (!udp_warning_given && strncmp(name, "udp:", 4) == 0) {
    warning(_("The remote protocol may be unreliable over UDP.\n"
              "Some events may be lost, rendering further debugging impossible."));
    udp_warning_given = true;
  }
  return serial_open(name);
}

void remote_open_1(char *name, int from_tty, target_ops *target, int extended) {
  // Until push_target a failure has to undo its own work; after it, popping the target does so.
  // Whatever is remembered of an earlier stub must be reset before remote_start_remote, which
  // relies on a blank state.
  remote_state *rs = get_remote_state();
  if (name == nullptr)
    error(_("To open a remote debug connection, you need to specify what\n"
            "serial device is attached to the remote system\n"
            "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.)."));

  if (!target_async_permitted)
    wait_forever_enabled_p = 1;

  // An open connection without a live program is given up here, after asking if the command came
  // from the terminal.
  if (remote_desc != nullptr && !have_live_inferiors()) {
    if (from_tty && !query(_("Already connected to a remote target.  Disconnect? ")))
      error(_("Still connected."));
    pop_target();
  }

  target_preopen(from_tty);
  unpush_target(target);
  // Tested again, because target_preopen may have ended the programs that kept the old connection.
  if (remote_desc != nullptr && !have_live_inferiors())
    pop_target();

  xfree(last_pass_packet);
  // Without this a new stub would miss the signal list whenever its text equals the last one sent,
  // and the freed copy would still be compared.
  last_pass_packet = nullptr;
  remote_fileio_reset();
  reopen_exec_file();
  reread_symbols();

  remote_desc = open_remote_line(name);
  if (remote_desc == nullptr)
    perror_with_name(name);

  // -1 leaves the speed of the line as it is. On failure the line is closed by hand, since no
  // target is pushed yet to do it.
  if (baud_rate != -1) {
    if (serial_setbaudrate(remote_desc, baud_rate)) {
      serial_close(remote_desc);
      remote_desc = nullptr;
      perror_with_name(name);
    }
  }
  serial_raw(remote_desc);
  // Drops input left from before the connection, which could be taken for the first reply.
  serial_flush_input(remote_desc);

  // From here on the layer is pushed, and anything that fails, the
  // start-up exchange or before it, takes it off again.
  push_target(target);
  remote_start_args args{from_tty, target, extended};
  // mask_all catches an interrupt by the user as well as an error, so both take the target off.
  kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
    if (from_tty) {
      puts_filtered("Remote debugging using ");
      puts_filtered(name);
      puts_filtered("\n");
    }
    remote_async_inferior_event_token =
        create_async_event_handler(remote_async_inferior_event_handler, nullptr);
    remote_async_get_pending_events_token =
        create_async_event_handler(remote_async_get_pending_events_handler, nullptr);

    // What was learned about packets, registers and objects belongs to the stub that taught it.
    remote_reset_features();
    remote_reset_register_layout();
    remote_forget_finished_object();
    rs->has_cached_wait_status = 0;
    rs->awaiting_stop_reply = 0;
    rs->interrupt_pending = 0;
    rs->extended_mode = extended;
    // No selection has been sent on this line, so the first one needed will not be skipped as a
    // repeat.
    general_thread = not_sent_ptid;
    continue_thread = not_sent_ptid;
    use_threadinfo_query = 1;
    use_threadextra_query = 1;

    if (target_async_permitted) {
      remote_terminal_ours();
      // Start-up replies should come soon, so a silent stub must run into the timeout instead of
      // holding the debugger.
      wait_forever_enabled_p = 0;
    }

    no_shared_libraries(nullptr, 0);
    init_thread_list();

    remote_start_remote(&args);
  });
  if (ex.reason < 0) {
    // The line may already have been closed on the way here, in which case there is nothing left
    // to pop.
    if (remote_desc != nullptr)
      pop_target();
    if (target_async_permitted)
      wait_forever_enabled_p = 1;
    // The exception goes on to the caller after the tidying, so the command still fails visibly.
    throw_exception(ex);
  }
  if (target_async_permitted)
    wait_forever_enabled_p = 1;
}

void remote_open(char *name, int from_tty) { remote_open_1(name, from_tty, &remote_ops, 0); }

void extended_remote_open(char *name, int from_tty) {
  remote_open_1(name, from_tty, &extended_remote_ops, 1);
}

// ---- Closing ----

void remote_close(int) {
  // A second call finds no line and does nothing.
  if (remote_desc == nullptr)
    return;
  remote_terminal_ours();
  serial_close(remote_desc);
  remote_desc = nullptr;
  remote_forget_lost_line();
  target_clear_description();
  // No thread is current first: the current thread would otherwise stay
  // listed, as exited, after its process went.
  inferior_ptid = null_ptid;
  discard_all_inferiors();
  // Undelivered stops come from this stub and mean nothing to the next one.
  discard_pending_stop_replies(-1);
  if (remote_async_inferior_event_token != nullptr)
    delete_async_event_handler(&remote_async_inferior_event_token);
  if (remote_async_get_pending_events_token != nullptr)
    delete_async_event_handler(&remote_async_get_pending_events_token);
  get_remote_state_raw()->awaiting_stop_reply = 0;
}

void remote_disconnect(target_ops *target, char *args, int from_tty) {
  // Disconnecting sends neither a kill nor a detach; it only takes the target off.
  if (args != nullptr)
    error(_("Argument given to \"disconnect\" when remotely debugging."));
  remote_mourn_1(target);
  if (from_tty)
    puts_filtered("Ending remote debugging.\n");
}

void remote_files_info(target_ops *) { puts_filtered("Debugging a target over a serial line.\n"); }

// ---- Detach, kill, mourn ----

void remote_detach_1(char *args, int from_tty, int extended) {
  remote_state *rs = get_remote_state();
  // Taken now, because the messages and the discarding below need the process after the exchange.
  int pid = ptid_get_pid(inferior_ptid);
  if (args != nullptr)
    error(_("Argument given to \"detach\" when remotely debugging."));
  if (!target_has_execution)
    error(_("No process to detach from."));
  // No reply can come over a lost line, so the connection is dropped instead of asking.
  if (remote_line_lost_p()) {
    remote_pop_lost_connection();
    return;
  }

  // With several processes the packet has to say which: process 31 gives "D;1f". Otherwise a bare
  // "D" is enough.
  if (remote_multi_process_p(rs))
    snprintf(rs->buffer, get_remote_packet_size(), "D;%x", pid);
  else
    strcpy(rs->buffer, "D");
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (rs->buffer[0] == 'O' && rs->buffer[1] == 'K')
    ;
  else if (rs->buffer[0] == '\0')
    error(_("Remote doesn't know how to detach"));
  else
    error(_("Can't detach process."));

  if (from_tty) {
    if (remote_multi_process_p(rs))
      printf_filtered(_("Detached from remote %s.\n"), target_pid_to_str(pid_to_ptid(pid)));
    else if (extended)
      puts_filtered(_("Detached from remote process.\n"));
    else
      puts_filtered(_("Ending remote debugging.\n"));
  }
  // Stops of the detached process must not be delivered later; those of other processes stay
  // queued.
  discard_pending_stop_replies(pid);
  target_mourn_inferior();
}

void remote_detach(target_ops *, char *args, int from_tty) { remote_detach_1(args, from_tty, 0); }
void extended_remote_detach(target_ops *, char *args, int from_tty) {
  remote_detach_1(args, from_tty, 1);
}

void remote_kill(target_ops *) {
  // With the line lost there is no one to tell: the connection ends.
  if (remote_line_lost_p()) {
    remote_pop_lost_connection();
    return;
  }
  // No reply to "k" is awaited, and a failed write is only printed: the program is given up either
  // way.
  kvt_exception ex = kvt_catch(uiout, mask_error, [] { putpkt("k"); });
  if (ex.reason < 0)
    exception_fprintf(kvt_stderr, ex, "Couldn't write to remote target: ");
  target_mourn_inferior();
}

void extended_remote_kill(target_ops *) {
  if (remote_line_lost_p()) {
    remote_pop_lost_connection();
    return;
  }
  remote_state *rs = get_remote_state();
  int pid = ptid_get_pid(inferior_ptid);
  packet_config *vkill = &remote_protocol_packets[PACKET_vKill];
  // "vKill" names the process and is answered, so it is tried before "k".
  if (vkill->support != PACKET_DISABLE) {
    snprintf(rs->buffer, get_remote_packet_size(), "vKill;%x", pid);
    putpkt(rs->buffer);
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (packet_ok(rs->buffer, vkill) == PACKET_OK) {
      target_mourn_inferior();
      return;
    }
    // packet_ok updates the support field. If the packet is still not disabled, the stub knows it
    // and refused this kill, so trying "k" would be wrong.
    if (vkill->support != PACKET_DISABLE)
      error(_("Can't kill process"));
  }
  // "k" cannot name a process, which is not precise enough when the stub may hold several.
  if (remote_multi_process_p(rs))
    error(_("Can't kill process"));
  putpkt("k");
  target_mourn_inferior();
}

void remote_mourn(target_ops *ops) { remote_mourn_1(ops); }

// The thread the stub names current in a process just run, attached or
// found again, asked for before anything of the process is listed: a reply
// that names no thread is an error that leaves the session as it was,
// where the current thread named one no list held.  A thread named without
// its process belongs to OWNER.
static ptid_t new_process_thread(ptid_t owner) {
  cleanup *c = save_inferior_ptid();
  // Changed only for the length of the query; the cleanup restores it on an error as well.
  inferior_ptid = owner;
  ptid_t ptid = remote_current_thread(owner);
  do_cleanups(c);
  return ptid;
}

void extended_remote_mourn(target_ops *) {
  remote_state *rs = get_remote_state();
  rs->awaiting_stop_reply = 0;
  // Done while inferior_ptid still names the process being mourned.
  discard_pending_stop_replies(ptid_get_pid(inferior_ptid));
  record_currthread(minus_one_ptid);
  // The target stays pushed, unlike in remote_mourn_1, so the connection can run or attach again.
  generic_mourn_inferior();
  // With no live program left, a stub without multi-process support is asked whether it has one.
  if (!have_inferiors() || !have_live_inferiors()) {
    if (!remote_multi_process_p(rs)) {
      putpkt("?");
      getpkt(&rs->buffer, &rs->buffer_size, 0);
      if (rs->buffer[0] == 'S' || rs->buffer[0] == 'T') {
        // The stub has a program again (restarted by the kill, or one that
        // never ended): it is taken as at the connection, its process and
        // thread listed, so that the frame commands and a second kill find
        // the thread the current one names.
        ptid_t ptid = new_process_thread(magic_null_ptid);
        remote_add_inferior(ptid_get_pid(ptid), 0);
        inferior_ptid = ptid;
        add_thread_silent(ptid);
      }
    }
  }
}

// ---- Attach and run ----

void remote_async_callback(enum inferior_event_type t, void *c) { inferior_event_handler(t, c); }

void extended_remote_attach_1(target_ops *target, char *args, int from_tty) {
  remote_state *rs = get_remote_state();
  int pid = parse_pid_to_attach(args);
  packet_config *vattach = &remote_protocol_packets[PACKET_vAttach];
  if (vattach->support == PACKET_DISABLE)
    error(_("This target does not support attaching to a process"));

  snprintf(rs->buffer, get_remote_packet_size(), "vAttach;%x", pid);
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (packet_ok(rs->buffer, vattach) != PACKET_OK) {
    // After packet_ok, a packet still not disabled means this attach was refused; a disabled one
    // means the stub has no "vAttach".
    if (vattach->support != PACKET_DISABLE)
      error(_("Attaching to %s failed"), target_pid_to_str(pid_to_ptid(pid)));
    error(_("This target does not support attaching to a process"));
  }
  if (from_tty)
    printf_unfiltered(_("Attached to %s\n"), target_pid_to_str(pid_to_ptid(pid)));
  std::string wait_status;
  // In non-stop mode the reply is a mere "OK" and stops follow as notifications. In all-stop mode
  // it is the stop reply itself, saved before later exchanges overwrite it.
  if (non_stop) {
    if (strcmp(rs->buffer, "OK") != 0)
      error(_("Attaching to %s failed with: %s"), target_pid_to_str(pid_to_ptid(pid)),
            rs->buffer);
  } else
    wait_status = rs->buffer;

  ptid_t current = non_stop ? pid_to_ptid(pid) : new_process_thread(pid_to_ptid(pid));
  remote_add_inferior(pid, 1);
  inferior_ptid = current;
  if (non_stop) {
    remote_threads_info(target);
    if (thread_info *th = first_thread_of_process(pid))
      inferior_ptid = th->ptid;
    else {
      // The stub lists no thread of the process it attached to: the
      // process stands for its one thread, so that the current thread is
      // always one the list holds.
      inferior_ptid = pid_to_ptid(pid);
      remote_add_thread(inferior_ptid, 1);
    }
    record_currthread(minus_one_ptid);
  } else {
    add_thread_silent(inferior_ptid);
  }
  target_find_description();

  if (!non_stop) {
    // The saved stop reaches run control by one of two ways: as a queued record that wakes the
    // event loop, or in the buffer for remote_wait_as to pick up without reading.
    if (remote_can_async_p()) {
      stop_reply *reply = stop_reply_xmalloc();
      remote_parse_stop_reply(wait_status.c_str(), reply);
      push_stop_reply(reply);
      remote_async(remote_async_callback, nullptr);
    } else {
      strcpy(rs->buffer, wait_status.c_str());
      rs->has_cached_wait_status = 1;
    }
  }
}

void extended_remote_attach(target_ops *ops, char *args, int from_tty) {
  extended_remote_attach_1(ops, args, from_tty);
}

// 0 when done; -1 when the stub has no "vRun".
int run_with_vrun(char *args) {
  remote_state *rs = get_remote_state();
  packet_config *vrun = &remote_protocol_packets[PACKET_vRun];
  if (vrun->support == PACKET_DISABLE)
    return -1;
  // An empty name asks the stub to run its default program.
  const char *exec = remote_exec_file != nullptr ? remote_exec_file : "";
  long size = get_remote_packet_size();
  // The file and arguments follow in hex, separated by semicolons: running "ls" with "-l" gives
  // "vRun;6c73;2d6c".
  std::string pkt = "vRun;";
  // Each character takes two digits, so a name of 100 characters needs 206 bytes with the prefix.
  if (static_cast<long>(pkt.size() + strlen(exec) * 2) >= size)
    error(_("Remote file name too long for run packet"));
  std::vector<char> hex(strlen(exec) * 2 + 1);
  bin2hex(reinterpret_cast<const unsigned char *>(exec), hex.data(), static_cast<int>(strlen(exec)));
  hex[strlen(exec) * 2] = '\0';
  pkt += hex.data();
  if (args != nullptr && *args != '\0') {
    char **argv = kvt_buildargv(args);
    // Frees the vector if the length check in the loop throws.
    cleanup *back_to = make_cleanup_freeargv(argv);
    for (int i = 0; argv[i] != nullptr; i++) {
      size_t alen = strlen(argv[i]);
      // The extra 1 is for the semicolon before the argument.
      if (static_cast<long>(pkt.size() + alen * 2 + 1) >= size)
        error(_("Argument list too long for run packet"));
      std::vector<char> h(alen * 2 + 1);
      bin2hex(reinterpret_cast<const unsigned char *>(argv[i]), h.data(), static_cast<int>(alen));
      h[alen * 2] = '\0';
      pkt += ';';
      pkt += h.data();
    }
    do_cleanups(back_to);
  }
  putpkt(pkt.c_str());
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (packet_ok(rs->buffer, vrun) == PACKET_OK)
    return 0;
  // A disabled packet lets the caller fall back to "R"; other failures are the stub's refusal to
  // run the program and end in an error.
  if (vrun->support == PACKET_DISABLE)
    return -1;
  if (*exec != '\0')
    error(_("Running \"%s\" on the remote target failed"), exec);
  error(_("Running the default executable on the remote target failed; try \"set remote "
          "exec-file\"?"));
}

void extended_remote_create_inferior(target_ops *, char *, char *args, char **, int) {
  if (remote_can_async_p())
    remote_async(remote_async_callback, nullptr);
  if (run_with_vrun(args) == -1) {
    // "R" carries neither a file name nor arguments, so it is an error to go on with either set
    // rather than run something else.
    if (remote_exec_file != nullptr && *remote_exec_file != '\0')
      error(_("Remote target does not support \"set remote exec-file\""));
    if (args != nullptr && *args != '\0')
      error(_("Remote target does not support \"set args\" or run <ARGS>"));
    // "R0" restarts the stub's program; no reply is awaited.
    remote_state *rs = get_remote_state();
    snprintf(rs->buffer, get_remote_packet_size(), "R%x", 0);
    putpkt(rs->buffer);
    remote_fileio_reset();
  }
  // The thread list is cleared only when no other process is live, as it would lose that process's
  // threads too.
  if (!have_live_inferiors()) {
    init_thread_list();
    init_wait_for_inferior();
  }
  ptid_t ptid = new_process_thread(magic_null_ptid);
  remote_add_inferior(ptid_get_pid(ptid), 0);
  inferior_ptid = ptid;
  add_thread_silent(ptid);
  // Comes after the thread is listed and current; the new process may be loaded elsewhere than the
  // last one.
  get_offsets();
}

int remote_supports_non_stop_op(void) { return remote_supports_non_stop(); }
int remote_can_execute_reverse_op(void) { return remote_can_execute_reverse(); }
int remote_supports_multi_process_op(void) { return remote_supports_multi_process(); }

} // namespace

void remote_mourn_1(target_ops *target) {
  // A plain remote connection ends with its program, so the target is taken off here, whereas
  // extended_remote_mourn keeps it.
  unpush_target(target);
  generic_mourn_inferior();
}

// ---- The records ----

static void init_remote_ops(void) {
  target_ops &o = remote_ops;
  o.to_shortname = "remote";
  o.to_longname = "Remote serial target in kvt-specific protocol";
  o.to_doc = "Use a remote computer via a serial line, using a kvt-specific protocol.\n"
             "Specify the serial device it is connected to\n"
             "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).";
  o.to_open = remote_open;
  o.to_close = remote_close;
  o.to_detach = remote_detach;
  o.to_disconnect = remote_disconnect;
  o.to_resume = remote_resume;
  o.to_wait = remote_wait;
  o.to_fetch_registers = remote_fetch_registers;
  o.to_store_registers = remote_store_registers;
  o.to_prepare_to_store = remote_prepare_to_store;
  o.deprecated_xfer_memory = remote_xfer_memory;
  o.to_files_info = remote_files_info;
  // Fills in further entries of the same record, as remote_tracing_initialize does below; both
  // must run before the record is copied for the extended target.
  remote_breakpoints_initialize(&o);
  o.to_terminal_inferior = remote_terminal_inferior;
  o.to_terminal_ours = remote_terminal_ours;
  o.to_kill = remote_kill;
  o.to_load = generic_load;
  o.to_mourn_inferior = remote_mourn;
  o.to_notice_signals = remote_notice_signals;
  o.to_thread_alive = remote_thread_alive;
  o.to_find_new_threads = remote_threads_info;
  o.to_pid_to_str = remote_pid_to_str;
  o.to_extra_thread_info = remote_threads_extra_info;
  o.to_stop = remote_stop;
  o.to_log_command = serial_log_command;
  o.to_stratum = process_stratum;
  o.to_has_all_memory = remote_has_stack;
  o.to_has_memory = remote_has_stack;
  o.to_has_stack = remote_has_stack;
  o.to_has_registers = remote_has_stack;
  o.to_has_execution = remote_has_stack;
  o.to_has_thread_control = 1;
  o.to_can_async_p = remote_can_async_p;
  o.to_is_async_p = remote_is_async_p;
  o.to_async = remote_async;
  o.to_async_mask = remote_async_mask;
  o.to_supports_non_stop = remote_supports_non_stop_op;
  o.to_get_thread_local_address = remote_get_thread_local_address;
  o.to_xfer_partial = remote_xfer_partial;
  o.to_memory_map = remote_memory_map;
  o.to_flash_erase = remote_flash_erase;
  o.to_flash_done = remote_flash_done;
  o.to_read_description = remote_read_description;
  o.to_get_ada_task_ptid = remote_get_ada_task_ptid;
  o.to_search_memory = remote_search_memory;
  o.to_can_execute_reverse = remote_can_execute_reverse_op;
  o.to_supports_multi_process = remote_supports_multi_process_op;
  o.to_core_of_thread = remote_core_of_thread;
  o.to_verify_memory = remote_verify_memory;
  o.to_get_tib_address = remote_get_tib_address;
  o.to_set_permissions = remote_set_permissions_op;
  remote_tracing_initialize(&o);
  o.to_magic = OPS_MAGIC;
}

static void init_extended_remote_ops(void) {
  // The copy takes over the entries set so far, so init_remote_ops has to run first. An entry not
  // replaced below, such as to_resume, is shared by both targets.
  extended_remote_ops = remote_ops;
  target_ops &o = extended_remote_ops;
  o.to_shortname = "extended-remote";
  o.to_longname = "Extended remote serial target in kvt-specific protocol";
  o.to_doc = "Use a remote computer via a serial line, using a kvt-specific protocol.\n"
             "Specify the serial device it is connected to (e.g. /dev/ttya).";
  o.to_open = extended_remote_open;
  o.to_create_inferior = extended_remote_create_inferior;
  o.to_mourn_inferior = extended_remote_mourn;
  o.to_detach = extended_remote_detach;
  o.to_attach = extended_remote_attach;
  o.to_kill = extended_remote_kill;
}

void remote_stop_replies_initialize(void);

// Installs the notification handler and registers both targets. The plain record must be complete
// before the extended one is made from it.
void remote_target_initialize(void) {
  remote_threads_initialize();
  remote_stop_replies_initialize();
  init_remote_ops();
  add_target(&remote_ops);
  init_extended_remote_ops();
  add_target(&extended_remote_ops);
  observer_attach_new_objfile(remote_new_objfile);
  remote_interrupts_initialize();
}
