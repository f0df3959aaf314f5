// The Python layer's conversions and entry protocol, driven through the
// interpreter's C interface inside a debugger shell that started Python.
#include "kvt/python/python-internal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-script.h"
#include "kvt/event-loop.h"
#include "kvt/main.h"
#include "kvt/lang/language.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

const bool python_wanted = (batch_shell_python = true);

class PythonTest : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    ASSERT_TRUE(python_wanted);
    ASSERT_TRUE(kvtpy_available());
    env = ensure_python_env(get_current_arch(), current_language);
  }
  void TearDown() override {
    PyErr_Clear();
    if (env != nullptr)
      do_cleanups(env);
  }
  // Runs Python text in the main module and returns its value.
  static PyObject *eval(const char *text) {
    PyObject *main = PyImport_AddModule("__main__");
    PyObject *globals = PyModule_GetDict(main);
    return PyRun_String(text, Py_eval_input, globals, globals);
  }
  // The pending exception as "Class: message", cleared; "" when none.
  static std::string pending(void) {
    if (!PyErr_Occurred())
      return "";
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    std::string r;
    py_ref module(PyObject_GetAttrString(type, "__module__"));
    if (module && PyUnicode_Check(module.get()) &&
        strcmp(PyUnicode_AsUTF8(module.get()), "builtins") != 0)
      r = std::string(PyUnicode_AsUTF8(module.get())) + ".";
    PyErr_Clear();
    py_ref name(PyObject_GetAttrString(type, "__name__"));
    r += name ? PyUnicode_AsUTF8(name.get()) : "?";
    char *msg = kvtpy_exception_to_string(type, value);
    if (msg)
      r += std::string(": ") + msg;
    xfree(msg);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return r;
  }
  cleanup *env = nullptr;
};

TEST_F(PythonTest, ConvertsNumbersToValuesOfTheirTypes) {
  struct {
    const char *python;
    const char *type_name;
    const char *printed;
  } cases[] = {
      {"0", "long", "0"},
      {"True", "int", "1"},
      {"-1", "long", "-1"},
      {"1.5", "double", "1.5"},
      {"2**31 - 1", "long", "2147483647"},
      {"2**32 - 1", "long long", "4294967295"},
      {"2**32", "long long", "4294967296"},
      {"2**64 - 1", "unsigned long long", "18446744073709551615"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.python);
    py_ref obj(eval(c.python));
    ASSERT_TRUE(obj);
    value *v = convert_value_from_python(obj.get());
    ASSERT_NE(v, nullptr) << pending();
    EXPECT_STREQ(TYPE_NAME(value_type(v)), c.type_name);
    py_ref wrapped(value_to_value_object(v));
    py_ref text(PyObject_Str(wrapped.get()));
    EXPECT_STREQ(PyUnicode_AsUTF8(text.get()), c.printed);
  }
  py_ref huge(eval("-2**64"));
  EXPECT_EQ(convert_value_from_python(huge.get()), nullptr);
  EXPECT_EQ(pending().rfind("OverflowError", 0), 0u);
  py_ref odd(eval("object()"));
  EXPECT_EQ(convert_value_from_python(odd.get()), nullptr);
  EXPECT_EQ(pending().rfind("TypeError: Could not convert Python object: <object object at", 0), 0u);
}

TEST_F(PythonTest, TakesAddressesFromNumbersAndValues) {
  struct {
    const char *python;
    bool ok;
    CORE_ADDR addr;
    const char *error;
  } cases[] = {
      {"0", true, 0, ""},
      {"True", true, 1, ""},
      {"-1", false, 0, "ValueError: Supplied address is negative."},
      {"1.5", false, 0, "TypeError: Invalid type for address."},
      {"'8'", false, 0, "TypeError: Invalid type for address."},
      {"2**32 - 1", true, 0xffffffffu, ""},
      {"2**32", false, 0, "OverflowError: The address does not fit the target's addresses."},
      {"kvt.Value(0x8000)", true, 0x8000, ""},
  };
  PyRun_SimpleString("import kvt");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.python);
    py_ref obj(eval(c.python));
    ASSERT_TRUE(obj) << pending();
    CORE_ADDR addr = 12345;
    EXPECT_EQ(get_addr_from_python(obj.get(), &addr), c.ok ? 1 : 0);
    if (c.ok) {
      EXPECT_EQ(addr, c.addr);
    }
    EXPECT_EQ(pending(), c.error);
  }
}

TEST_F(PythonTest, MapsDebuggerErrorsToExceptionClasses) {
  struct {
    kvt_exception e;
    const char *expected;
  } cases[] = {
      {{reason_quit, err_generic, "Quit"}, "KeyboardInterrupt: Quit"},
      {{reason_error, err_memory, "Cannot access memory at address 0x0"},
       "kvt.MemoryError: Cannot access memory at address 0x0"},
      {{reason_error, err_generic, "No symbol \"x\" in current context."},
       "kvt.error: No symbol \"x\" in current context."},
      {{reason_error, err_not_found, "100% sure"}, "kvt.error: 100% sure"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(kvtpy_convert_exception(c.e), nullptr);
    EXPECT_EQ(pending(), c.expected);
  }
  // A memory error is also a kvt.error and a RuntimeError to an except clause.
  kvtpy_convert_exception({reason_error, err_memory, "m"});
  EXPECT_TRUE(PyErr_ExceptionMatches(kvtpy_kvt_error));
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_RuntimeError));
  PyErr_Clear();
}

TEST_F(PythonTest, ConvertsTextBothWays) {
  py_ref bytes(eval("b'ab\\xff'"));
  EXPECT_EQ(python_string_to_host_string(bytes.get()), nullptr);
  EXPECT_EQ(pending().rfind("UnicodeDecodeError", 0), 0u);
  py_ref number(eval("3"));
  EXPECT_EQ(python_string_to_host_string(number.get()), nullptr);
  EXPECT_EQ(pending(), "TypeError: Expected a string or unicode object.");
  py_ref text(eval("'a\\0b'"));
  char *cut = python_string_to_host_string(text.get());
  EXPECT_STREQ(cut, "a");
  xfree(cut);
  py_ref whole(python_string_to_target_python_string(text.get()));
  EXPECT_EQ(PyBytes_Size(whole.get()), 3);
  py_ref same(python_string_to_unicode(text.get()));
  EXPECT_EQ(same.get(), text.get());
}

TEST_F(PythonTest, NestedEntriesRestoreWhatTheySaved) {
  kvtarch *outer_arch = python_kvtarch;
  const language_defn *outer_language = python_language;
  PyErr_SetString(PyExc_ValueError, "pending before the inner entry");
  cleanup *inner = ensure_python_env(nullptr, nullptr);
  EXPECT_EQ(python_kvtarch, nullptr);
  EXPECT_FALSE(PyErr_Occurred());
  cleanup *innermost = ensure_python_env(outer_arch, outer_language);
  EXPECT_EQ(python_kvtarch, outer_arch);
  do_cleanups(innermost);
  EXPECT_EQ(python_kvtarch, nullptr);
  do_cleanups(inner);
  EXPECT_EQ(python_kvtarch, outer_arch);
  EXPECT_EQ(python_language, outer_language);
  EXPECT_EQ(pending(), "ValueError: pending before the inner entry");
}

TEST_F(PythonTest, PostedEventsRunInOrderAfterOneWakeUp) {
  ASSERT_EQ(PyRun_SimpleString("import kvt\n"
                               "ran = []\n"
                               "def boom():\n"
                               "  ran.append('boom')\n"
                               "  raise ValueError('dropped')\n"
                               "kvt.post_event(lambda: ran.append(1))\n"
                               "kvt.post_event(boom)\n"
                               "kvt.post_event(lambda: ran.append(2))\n"),
            0);
  int fd = kvtpy_event_pipe_fd();
  ASSERT_GE(fd, 0);
  int waiting = 0;
  ASSERT_EQ(ioctl(fd, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 1);
  // The loop runs the queue outside Python, as it does between commands.
  do_cleanups(env);
  env = nullptr;
  kvt_do_one_event();
  env = ensure_python_env(get_current_arch(), current_language);
  py_ref ran(eval("ran"));
  py_ref text(PyObject_Repr(ran.get()));
  EXPECT_STREQ(PyUnicode_AsUTF8(text.get()), "[1, 'boom', 2]");
  EXPECT_FALSE(PyErr_Occurred());
  ASSERT_EQ(ioctl(fd, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
}

// Ctrl-C sets the quit flag; Python code that runs for a command sees it
// as KeyboardInterrupt and the command fails.
class PythonCommandTest : public KvtShell {};

TEST_F(PythonCommandTest, QuitFlagInterruptsRunningCode) {
  ASSERT_TRUE(kvtpy_available());
  std::thread ctrl_c([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    quit_flag = 1;
  });
  std::string out = run("python\nwhile True: pass\n");
  ctrl_c.join();
  EXPECT_NE(out.find("KeyboardInterrupt"), std::string::npos) << out;
  EXPECT_NE(out.find("error: Error while executing Python code."), std::string::npos) << out;
  EXPECT_EQ(run("python print('still works')"), "still works\n");
}

// Auto-loading from the separate-debug tree and the data directory's tree,
// and the refusal of a script others can change.
class AutoLoadTest : public KvtShell {
protected:
  // A warning starts a new line first when the output is in mid-line.
  static std::string warnings(void) {
    std::string w = take(kvt_stderr);
    return !w.empty() && w[0] == '\n' ? w.substr(1) : w;
  }
  static std::string make_script(const std::string &root, const std::string &real,
                                 const std::string &text, mode_t mode) {
    std::string path = root + real + "-kvt.py";
    std::string dir = path.substr(0, path.rfind('/'));
    EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(AutoLoadTest, FindsScriptsInTheDebugAndDataTreesFromTheSafePathOnly) {
  ASSERT_TRUE(kvtpy_available());
  char *real_c = realpath("python/pretty-arm4t.elf", nullptr);
  ASSERT_NE(real_c, nullptr);
  std::string real = real_c;
  free(real_c);
  char tmpl[] = "/tmp/kvt-autoload-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  std::string debug = root + "/debug", data = root + "/data";
  char *saved_debug = debug_file_directory, *saved_data = kvt_datadir;
  debug_file_directory = const_cast<char *>(debug.c_str());
  kvt_datadir = const_cast<char *>(data.c_str());
  run("maintenance set python auto-load-safe-path " + root);

  struct {
    std::string tree;
    mode_t mode;
    std::string out, err;
  } cases[] = {
      {debug, 0644, "from the tree\n", ""},
      {data + "/auto-load", 0644, "from the tree\n", ""},
      {debug, 0664, "",
       "warning: not auto-loading \"" + debug + real +
           "-kvt.py\": it is not a regular file of yours that only you can change\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree);
    std::string path = make_script(c.tree, real, "print('from the tree')\n", c.mode);
    take(kvt_stderr);
    EXPECT_EQ(run("file python/pretty-arm4t.elf"), c.out);
    EXPECT_EQ(warnings(), c.err);
    unlink(path.c_str());
  }
  run("maintenance set python auto-load-safe-path /nonexistent");
  make_script(debug, real, "print('never')\n", 0644);
  take(kvt_stderr);
  EXPECT_EQ(run("file python/pretty-arm4t.elf"), "");
  EXPECT_EQ(warnings(), "warning: not auto-loading \"" + debug + real +
                                  "-kvt.py\": it is outside the auto-load safe path\n");
  debug_file_directory = saved_debug;
  kvt_datadir = saved_data;
  EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

} // namespace

namespace {

TEST_F(PythonTest, PythonNodeWithoutOneBodyIsRefused) {
  for (int bodies : {0, 2}) {
    command_line node{};
    node.control_type = python_control;
    node.body_count = bodies;
    kvt_exception e = kvt_catch(uiout, mask_all, [&] { eval_python_from_control_command(&node); });
    EXPECT_EQ(e.reason, reason_error) << bodies;
    EXPECT_STREQ(e.message, "Invalid \"python\" block structure.") << bodies;
  }
}

TEST_F(PythonTest, CommandNamesSplitIntoPrefixListAndLastWord) {
  struct {
    const char *text;
    const char *word;       // null: refused
    cmd_list_element **list; // where the word goes
    const char *error;
  } cases[] = {
      {"hello", "hello", &cmdlist, nullptr},
      {"  hello \t", "hello", &cmdlist, nullptr},
      {"bang!", "bang!", &cmdlist, nullptr},
      {"info !", "!", &infolist, nullptr},
      {"info  my-thing_2", "my-thing_2", &infolist, nullptr},
      {"i thing", "thing", &infolist, nullptr},
      {" \t ", nullptr, nullptr, "RuntimeError: No command name found."},
      {"", nullptr, nullptr, "RuntimeError: No command name found."},
      {"nosuch thing", nullptr, nullptr, "RuntimeError: Could not find command prefix nosuch."},
      {"info nosuch thing", nullptr, nullptr,
       "RuntimeError: Could not find command prefix info nosuch."},
      {"print thing", nullptr, nullptr, "RuntimeError: 'print' is not a prefix command."},
  };
  for (const auto &c : cases) {
    cmd_list_element **list = nullptr;
    char *word = kvtpy_parse_command_name(c.text, &list, &cmdlist);
    if (c.word != nullptr) {
      EXPECT_STREQ(word, c.word) << c.text;
      EXPECT_EQ(list, c.list) << c.text;
      EXPECT_EQ(pending(), "") << c.text;
    } else {
      EXPECT_EQ(word, nullptr) << c.text;
      EXPECT_EQ(pending(), c.error) << c.text;
    }
    xfree(word);
  }
}

} // namespace
