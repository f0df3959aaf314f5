// Variable-object commands chosen by the input, on the types program
// loaded but not running: creation, listing with ranges, deletion,
// update, formats, frozen flags and assignment.  No crash, every line a
// record, and every name the commands reported resolves until it is
// deleted.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/mi/mi_shell.h"
#include "kvt/exceptions.h"
#include "kvt/interps.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/varobj.h"

namespace {

const char *const kCommands[] = {
    "-var-create - *",        "-var-create",           "-var-list-children",
    "-var-list-children --all-values", "-var-list-children --simple-values", "-var-delete",
    "-var-delete -c",         "-var-update --all-values", "-var-update",
    "-var-set-format",        "-var-show-format",      "-var-set-frozen",
    "-var-assign",            "-var-evaluate-expression", "-var-evaluate-expression -f",
    "-var-info-path-expression", "-var-info-type",     "-var-info-expression",
    "-var-info-num-children", "-var-show-attributes",  "-var-set-update-range",
};
constexpr size_t kCount = sizeof kCommands / sizeof kCommands[0];

// Expressions worth making objects of, picked by a byte.
const char *const kExpressions[] = {"g_outer", "g_grid", "g_list", "&g_outer", "g_outer.next",
                                    "g_grid[1]", "*g_outer.next", "g_outer.fn", "1+2", "g_list.next"};

// Every name="..." of OUT.
void collect_names(const std::string &out, std::set<std::string> *names) {
  for (size_t p = out.find("name=\""); p != std::string::npos; p = out.find("name=\"", p)) {
    p += 6;
    size_t q = out.find('"', p);
    if (q == std::string::npos)
      break;
    // A name the record had to escape is not followed further.
    std::string name = out.substr(p, q - p);
    if (name.find('\\') == std::string::npos)
      names->insert(name);
    p = q;
  }
}

void forget(std::set<std::string> *names, const std::string &name, bool children_only) {
  for (auto it = names->begin(); it != names->end();) {
    bool below = it->size() > name.size() && it->compare(0, name.size(), name) == 0 &&
                 (*it)[name.size()] == '.';
    if (below || (!children_only && *it == name))
      it = names->erase(it);
    else
      ++it;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ui_out *builder = mi_fuzz_start("elf/types-arm4t.elf");
  uiout = builder;
  std::set<std::string> names;
  for (const std::string &piece : mi_fuzz_lines(data, size, 12)) {
    std::string command = kCommands[static_cast<unsigned char>(piece[0]) % kCount];
    std::string args = piece.substr(1);
    // A leading '#' and a byte take a known name or expression instead.
    if (args.size() >= 2 && args[0] == '#') {
      unsigned pick = static_cast<unsigned char>(args[1]);
      std::string rest = args.substr(2);
      if (command == "-var-create - *" || pick % 2 == 0 || names.empty())
        args = std::string(kExpressions[pick % (sizeof kExpressions / sizeof kExpressions[0])]) + rest;
      else {
        auto it = names.begin();
        std::advance(it, pick % names.size());
        args = *it + rest;
      }
    }
    std::string line = command + " " + args;
    mi_execute_command(line.c_str(), 0);
    std::string out = mi_fuzz_take(raw_stdout);
    if (out.find("^done") != std::string::npos) {
      // The name deleted, as the command's own parser read it.
      std::string deleted;
      char **argv = nullptr;
      int argc = 0;
      if (mi_split_args(line.c_str() + strlen("-var-delete"), &argv, &argc) && argc > 0)
        deleted = argv[argc - 1];
      mi_free_argv(argv);
      if (command == "-var-delete")
        forget(&names, deleted, false);
      else if (command == "-var-delete -c")
        forget(&names, deleted, true);
      else
        collect_names(out, &names);
    }
    // Every name still held must resolve.
    for (const std::string &name : names) {
      kvt_exception e = kvt_catch(uiout, mask_all, [&] { varobj_get_handle(name.c_str()); });
      if (e.reason < 0)
        __builtin_trap();
    }
  }
  // The next input starts without objects.
  mi_execute_command("-var-update *", 0);
  mi_fuzz_take(raw_stdout);
  for (const std::string &name : names) {
    if (name.find('.') != std::string::npos)
      continue;
    std::string del = "-var-delete " + name;
    mi_execute_command(del.c_str(), 0);
  }
  mi_fuzz_take(raw_stdout);
  return 0;
}
