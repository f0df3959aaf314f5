// "show copying" and "show warranty": the licence under which the debugger
// is distributed, and its warranty and liability sections.
#include <cstring>

#include "kvt/cli/cli-cmds.h"

extern const char kvt_copying_text[];

// Prints the lines of the licence from the one starting with FROM up to,
// not including, the one starting with UPTO (the end when null).
static void print_licence_lines(const char *from, const char *upto) {
  const char *p = kvt_copying_text;
  if (from != nullptr) {
    const char *start = strstr(p, from);
    if (start == nullptr)
      return;
    p = start;
  }
  const char *end = upto != nullptr ? strstr(p, upto) : nullptr;
  if (end == nullptr)
    end = p + strlen(p);
  immediate_quit++;
  while (p < end) {
    const char *nl = static_cast<const char *>(memchr(p, '\n', end - p));
    size_t len = nl != nullptr ? static_cast<size_t>(nl - p) : static_cast<size_t>(end - p);
    printf_filtered("%.*s\n", static_cast<int>(len), p);
    p += len + 1;
  }
  immediate_quit--;
}

static void show_copying_command(char *, int) { print_licence_lines(nullptr, nullptr); }

static void show_warranty_command(char *, int) {
  print_licence_lines("   7. Disclaimer of Warranty.", "   9. Accepting Warranty");
}

void _initialize_copying(void) {
  add_cmd("copying", no_class, show_copying_command,
          _("Conditions for redistributing copies of KVT."), &showlist);
  add_cmd("warranty", no_class, show_warranty_command,
          _("Various kinds of warranty you do not have."), &showlist);
  add_info("copying", show_copying_command, _("Conditions for redistributing copies of KVT."));
  add_info("warranty", show_warranty_command, _("Various kinds of warranty you do not have."));
}
