// Commands of the remote targets that are not tied to one packet family:
// "monitor" (qRcmd), "maintenance packet" and "compare-sections".
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace {

void remote_rcmd(char *command, ui_file *outbuf) {
  remote_state *rs = get_remote_state();
  if (remote_desc == nullptr)
    error(_("remote rcmd is only available after target open"));
  if (command == nullptr)
    command = const_cast<char *>("");
  size_t len = strlen(command);
  if (strlen("qRcmd,") + len * 2 + 8 > static_cast<size_t>(get_remote_packet_size()))
    error(_("\"monitor\" command ``%s'' is too long."), command);

  std::string pkt = "qRcmd,";
  std::vector<char> hex(len * 2 + 1);
  bin2hex(reinterpret_cast<const unsigned char *>(command), hex.data(), static_cast<int>(len));
  hex[len * 2] = '\0';
  pkt += hex.data();
  if (putpkt(pkt.c_str()) < 0)
    error(_("Communication problem with target."));

  for (;;) {
    rs->buffer[0] = '\0';
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    const char *buf = rs->buffer;
    if (buf[0] == '\0')
      error(_("Target does not support this command."));
    if (buf[0] == 'O' && buf[1] != 'K') {
      remote_console_output(buf + 1);
      continue;
    }
    if (strcmp(buf, "OK") == 0)
      break;
    if (strlen(buf) == 3 && buf[0] == 'E' && isdigit(static_cast<unsigned char>(buf[1])) &&
        isdigit(static_cast<unsigned char>(buf[2])))
      error(_("Protocol error with Rcmd"));
    for (const char *p = buf; p[0] != '\0' && p[1] != '\0'; p += 2) {
      char c = static_cast<char>(fromhex(p[0]) * 16 + fromhex(p[1]));
      if (c == '\0')
        break;
      fputc_unfiltered(c, outbuf);
    }
    break;
  }
}

// The text between double quotes, with quotes and unprintable bytes as
// backslash escapes.
void print_packet(const char *buf) {
  puts_filtered("\"");
  fputstr_filtered(buf, '"', kvt_stdout);
  puts_filtered("\"");
}

void packet_command(char *args, int) {
  remote_state *rs = get_remote_state();
  if (remote_desc == nullptr)
    error(_("command can only be used with remote target"));
  if (args == nullptr)
    error(_("remote-packet command requires packet text as argument"));
  puts_filtered("sending: ");
  print_packet(args);
  puts_filtered("\n");
  putpkt(args);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  puts_filtered("received: ");
  print_packet(rs->buffer);
  puts_filtered("\n");
}

void compare_sections_command(char *args, int) {
  oxl *abfd = exec_oxl;
  if (abfd == nullptr)
    error(_("command cannot be used without an exec file"));
  int matched = 0, mismatched = 0;
  for (oxl_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!(s->flags & SEC_LOAD))
      continue;
    if (s->size == 0)
      continue;
    const char *sectname = s->name;
    if (args != nullptr && strcmp(args, sectname) != 0)
      continue;
    matched = 1;
    CORE_ADDR lma = s->lma;
    ULONGEST size = s->size;
    std::vector<kvt_byte> sectdata(size);
    oxl_get_section_contents(abfd, s, sectdata.data(), 0, size);
    int res = target_verify_memory(sectdata.data(), lma, size);
    if (res == -1)
      error(_("target memory fault, section %s, range %s -- %s"), sectname,
            paddress(target_addr_bit(), lma), paddress(target_addr_bit(), lma + size));
    printf_filtered("Section %s, range %s -- %s: ", sectname, paddress(target_addr_bit(), lma),
                    paddress(target_addr_bit(), lma + size));
    if (res)
      printf_filtered("matched.\n");
    else {
      printf_filtered("MIS-MATCHED!\n");
      mismatched++;
    }
  }
  if (mismatched > 0)
    warning(_("One or more sections of the remote executable does not match\n"
              "the loaded file\n"));
  if (args != nullptr && !matched)
    printf_filtered(_("No loaded section named '%s'.\n"), args);
}

} // namespace

void remote_commands_initialize(cmd_list_element **, cmd_list_element **) {
  remote_ops.to_rcmd = remote_rcmd;
  extended_remote_ops.to_rcmd = remote_rcmd;
  add_cmd("compare-sections", class_obscure, compare_sections_command,
          _("Compare section data on target to the exec file.\n"
            "Argument is a single section name (default: all loaded sections)."),
          &cmdlist);
  add_cmd("packet", class_maintenance, packet_command,
          _("Send an arbitrary packet to a remote target.\n"
            "   maintenance packet TEXT\n"
            "If KVT is talking to an inferior via the KVT serial protocol, then\n"
            "this command sends the string TEXT to the inferior, and displays the\n"
            "response packet.  KVT supplies the initial `$' character, and the\n"
            "terminating `#' character and checksum."),
          &maintenancelist);
}
