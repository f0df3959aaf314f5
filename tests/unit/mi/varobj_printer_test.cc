// Variable objects shown through Python pretty-printers, on the types
// program without a process: printers whose children and texts follow a
// Python dictionary, so that one test can make the children grow, shrink
// and change between updates; printers that misbehave; the lookup and the
// references the objects hold.
#include "kvt/python/python-internal.h"

#include <gtest/gtest.h>

#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/varobj.h"
#include "tests/unit/mi/mi_shell.h"

namespace {

// The assignment runs during static initialization, so the flag is already set when gtest reaches
// the suite setup, which asserts the stored value before it touches Python.
const bool python_wanted = (batch_shell_python = true);

// The script runs in __main__, and its state dictionary is what the tests turn. Grows yields n
// pairs whose values are i * 10 + add, so n=3 and add=0 give 0, 10 and 20. Counted raises live
// when a printer is built and lowers it when the printer is destroyed. lookup gives Grows to the
// tag node, raises for inner only while lookup_raises is set, and otherwise returns None, which
// leaves the raw view.
const char printers[] = R"(
import kvt
state = {'n': 3, 'add': 0, 'text': 'first', 'looked_up': 0, 'live': 0}

class Counted:
    def __init__(self, val):
        self.val = val
        state['live'] += 1
    def __del__(self):
        state['live'] -= 1

class Grows(Counted):
    def to_string(self):
        return state['text']
    def children(self):
        for i in range(state['n']):
            yield ('[%d]' % i, i * 10 + state['add'])
    def display_hint(self):
        return 'array'

class Text(Counted):
    def to_string(self):
        return state['text']

class ValueText(Counted):
    def to_string(self):
        return self.val['a']

class ChildrenRaise(Counted):
    def children(self):
        raise RuntimeError('no children today')

class ChildrenNone(Counted):
    def children(self):
        return None

class NotPairs(Counted):
    def children(self):
        yield ('a', 1, 2)

class HintRaises(Counted):
    def to_string(self):
        return 'hinted'
    def display_hint(self):
        raise RuntimeError('no hint')

class HintNotText(Counted):
    def to_string(self):
        return 'hinted'
    def display_hint(self):
        return 7

class StringHint(Counted):
    def to_string(self):
        return 'a"b'
    def display_hint(self):
        return 'string'

def Raises(val):
    raise RuntimeError('no printer today')

def lookup(val):
    state['looked_up'] += 1
    tag = val.type.strip_typedefs().tag
    if tag == 'node':
        return Grows(val)
    if tag == 'inner' and state.get('lookup_raises'):
        raise RuntimeError('lookup failed')
    return None

kvt.pretty_printers.append(lookup)
)";

// The program is loaded and the script run once for the suite, so a change to the state dictionary
// lasts into the tests that follow. The first test counts on the script's initial n and add.
// Enabling pretty printing lasts in the same way, so objects on g_list get Grows from then on.
class VarobjPrinter : public MiShell {
protected:
  // This hides the base class's function of the same name, so the base setup has to be called
  // explicitly, and before the first exec.
  static void SetUpTestSuite() {
    MiShell::SetUpTestSuite();
    ASSERT_TRUE(python_wanted);
    ASSERT_TRUE(kvtpy_available());
    exec(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/elf/types-arm4t.elf");
    python(printers);
  }
  // Runs code in __main__, so names it defines stay visible to later calls and to state().
  // PyRun_SimpleString returns 0 on success and -1 when the code raised. The function returns void
  // because ASSERT_EQ needs that.
  static void python(const std::string &code) {
    cleanup *env = ensure_python_env(get_current_arch(), current_language);
    ASSERT_EQ(PyRun_SimpleString(code.c_str()), 0) << code;
    do_cleanups(env);
  }
  // Reads a number from the script's dictionary, or -1 when the dictionary or the key is missing.
  // The module, its dictionary and the items are borrowed references, so none is released here.
  // The number is taken out before the cleanup leaves the Python environment.
  static long state(const char *key) {
    cleanup *env = ensure_python_env(get_current_arch(), current_language);
    PyObject *main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject *st = PyDict_GetItemString(main, "state");
    PyObject *v = st != nullptr ? PyDict_GetItemString(st, key) : nullptr;
    long n = v != nullptr ? PyLong_AsLong(v) : -1;
    do_cleanups(env);
    return n;
  }
};

// Needs a process in which printing is still off. It detects the opposite by the dynamic field of
// a fresh object and skips then, deleting that object first so the name is free again.
TEST_F(VarobjPrinter, LookupOnlyOncePrintingIsOn) {
  // Clears the count so that the zero checked below covers just the create, list and update
  // commands of this test.
  python("state['looked_up'] = 0");
  std::string plain = result("-var-create plain * g_list");
  if (plain.find("dynamic=\"1\"") != std::string::npos) {
    result("-var-delete plain");
    GTEST_SKIP() << "an earlier test of this process turned pretty printing on, and nothing turns it off";
  }
  EXPECT_EQ(plain, "^done,name=\"plain\",numchild=\"2\",value=\"{...}\",type=\"struct node\",has_more=\"0\"");
  // Listing now makes plain.value and plain.next from the struct's members. The update after
  // printing is enabled reuses these two for items 0 and 1, which is why it reports only plain.[2]
  // as new.
  result("-var-list-children 1 plain");
  result("-var-update *");
  EXPECT_EQ(state("looked_up"), 0);
  EXPECT_EQ(result("-enable-pretty-printing"), "^done");
  // Creation does not count a printer's children: numchild is 0 and has_more is 1 until something
  // lists them. The value is {...} and not the to_string text, because Grows has children.
  EXPECT_EQ(result("-var-create g * g_list"),
            "^done,name=\"g\",numchild=\"0\",value=\"{...}\",type=\"struct node\",displayhint=\"array\","
            "dynamic=\"1\",has_more=\"1\"");
  EXPECT_GT(state("looked_up"), 0);
  // An object made earlier gets its printer at its next update; its
  // children keep their names and take the printer's values.
  EXPECT_EQ(result("-var-update plain"),
            "^done,changelist=[{name=\"plain\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"3\","
            "displayhint=\"array\",dynamic=\"1\",has_more=\"0\",new_children=[{name=\"plain.[2]\","
            "exp=\"[2]\",numchild=\"0\",type=\"long\"}]},{name=\"plain.value\",in_scope=\"true\","
            "type_changed=\"false\",has_more=\"0\"},{name=\"plain.next\",in_scope=\"true\","
            "type_changed=\"false\",has_more=\"0\"}]");
  // plain.next was the second child, so it now holds item 1, which is 1 * 10 + 0 = 10.
  EXPECT_EQ(result("-var-evaluate-expression plain.next"), "^done,value=\"10\"");
  result("-var-delete plain");
  result("-var-delete g");
}

// Walks one object through a series of updates and compares the whole change list after each.
TEST_F(VarobjPrinter, ChildrenGrowShrinkAndChange) {
  result("-enable-pretty-printing");
  python("state.update(n=3, add=0)");
  // The name must be free before the create below, as a duplicate would be refused.
  EXPECT_EQ(result("-var-list-children --all-values g"), "^error,msg=\"Variable object not found\"");
  result("-var-create g * g_list");
  EXPECT_EQ(result("-var-list-children --all-values g"),
            "^done,numchild=\"3\",displayhint=\"array\",children=["
            "child={name=\"g.[0]\",exp=\"[0]\",numchild=\"0\",value=\"0\",type=\"long\"},"
            "child={name=\"g.[1]\",exp=\"[1]\",numchild=\"0\",value=\"10\",type=\"long\"},"
            "child={name=\"g.[2]\",exp=\"[2]\",numchild=\"0\",value=\"20\",type=\"long\"}],has_more=\"0\"");
  // The steps build on each other: each starts from the state and the children the previous one
  // left. With add at 1, items 0 and 1 become 0 + 1 = 1 and 10 + 1 = 11, and the item made again
  // in the last step has the value 1, not 0. New children appear inside their parent's entry and
  // get no entry of their own. The empty expectations mean no change is reported, also for a new
  // to_string text, which the {...} value hides.
  struct Step {
    const char *python, *changes;
  } steps[] = {
      {"pass", ""},
      {"state['n'] = 5",
       "{name=\"g\",value=\"{...}\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"5\",displayhint=\"array\","
       "dynamic=\"1\",has_more=\"0\",new_children=["
       "{name=\"g.[3]\",exp=\"[3]\",numchild=\"0\",value=\"30\",type=\"long\"},"
       "{name=\"g.[4]\",exp=\"[4]\",numchild=\"0\",value=\"40\",type=\"long\"}]}"},
      {"state['n'] = 2",
       "{name=\"g\",value=\"{...}\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"2\",displayhint=\"array\","
       "dynamic=\"1\",has_more=\"0\"}"},
      // Only the children changed: they are reported, their parent not.
      {"state['add'] = 1",
       "{name=\"g.[0]\",value=\"1\",in_scope=\"true\",type_changed=\"false\",has_more=\"0\"},"
       "{name=\"g.[1]\",value=\"11\",in_scope=\"true\",type_changed=\"false\",has_more=\"0\"}"},
      {"state['text'] = 'second'", ""},
      {"state['n'] = 0",
       "{name=\"g\",value=\"{...}\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"0\",displayhint=\"array\","
       "dynamic=\"1\",has_more=\"0\"}"},
      {"state['n'] = 1",
       "{name=\"g\",value=\"{...}\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"1\",displayhint=\"array\","
       "dynamic=\"1\",has_more=\"0\",new_children=["
       "{name=\"g.[0]\",exp=\"[0]\",numchild=\"0\",value=\"1\",type=\"long\"}]}"},
  };
  for (const Step &s : steps) {
    python(s.python);
    EXPECT_EQ(result("-var-update --all-values *"), std::string("^done,changelist=[") + s.changes + "]")
        << s.python;
  }
  // The last step left one child, so g and g.[0] make 2.
  EXPECT_EQ(result("-var-delete g"), "^done,ndeleted=\"2\"");
}

// Follows has_more and the child count while the printer's supply moves around a fixed update
// range of 0 to 2.
TEST_F(VarobjPrinter, UpdateRangeReadsOneItemAhead) {
  result("-enable-pretty-printing");
  python("state.update(n=5, add=0)");
  result("-var-create r * g_list");
  EXPECT_EQ(result("-var-set-update-range r 0 2"), "^done");
  // The printer has five items and two are listed; has_more can be 1 only because a third was
  // fetched to see whether it exists.
  EXPECT_EQ(result("-var-list-children r 0 2"),
            "^done,numchild=\"2\",displayhint=\"array\",children=["
            "child={name=\"r.[0]\",exp=\"[0]\",numchild=\"0\",type=\"long\"},"
            "child={name=\"r.[1]\",exp=\"[1]\",numchild=\"0\",type=\"long\"}],has_more=\"1\"");
  EXPECT_EQ(result("-var-update r"), "^done,changelist=[]");
  // This is the number of children held so far, not the five the printer could yield.
  EXPECT_EQ(result("-var-info-num-children r"), "^done,numchild=\"2\"");
  python("state['n'] = 1");
  // Item 1 is gone although the range still allows it, so the child object is deleted, as the
  // failed lookup by name below confirms.
  EXPECT_EQ(result("-var-update r"),
            "^done,changelist=[{name=\"r\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"1\","
            "displayhint=\"array\",dynamic=\"1\",has_more=\"0\"}]");
  EXPECT_EQ(result("-var-evaluate-expression r.[1]"), "^error,msg=\"Variable object not found\"");
  // Listing more than the update range reads on from where the update
  // stopped.
  python("state['n'] = 4");
  // The range still ends at 2, so of the four items only r.[1] is made again, and the rest show as
  // has_more.
  EXPECT_EQ(result("-var-update r"),
            "^done,changelist=[{name=\"r\",in_scope=\"true\",type_changed=\"false\",new_num_children=\"2\","
            "displayhint=\"array\",dynamic=\"1\",has_more=\"1\",new_children=[{name=\"r.[1]\",exp=\"[1]\","
            "numchild=\"0\",type=\"long\"}]}]");
  // numchild counts the children in this answer, items 1 and 2, not all three that r now has. Item
  // 3 remains, hence has_more is 1.
  EXPECT_EQ(result("-var-list-children r 1 3"),
            "^done,numchild=\"2\",displayhint=\"array\",children=["
            "child={name=\"r.[1]\",exp=\"[1]\",numchild=\"0\",type=\"long\"},"
            "child={name=\"r.[2]\",exp=\"[2]\",numchild=\"0\",type=\"long\"}],has_more=\"1\"");
  result("-var-delete r");
}

// Sets printers by hand on g_outer.in, for which the lookup returns None, so none is attached on
// its own.
TEST_F(VarobjPrinter, PrinterTextsDecideChanges) {
  python("state['text'] = 'first'");
  result("-var-create t * g_outer.in");
  EXPECT_EQ(result("-var-set-visualizer t Text"), "^done");
  EXPECT_EQ(result("-var-evaluate-expression t"), "^done,value=\"first\"");
  // The format asked for does not reach a printer's text.
  EXPECT_EQ(result("-var-evaluate-expression -f h t"), "^done,value=\"first\"");
  // With a childless printer the text is what an update compares, and it has not moved yet.
  EXPECT_EQ(result("-var-update t"), "^done,changelist=[]");
  python("state['text'] = 'second'");
  // No process runs, so the program's data cannot have changed; the new text alone makes the
  // object count as changed.
  EXPECT_EQ(result("-var-update --all-values t"),
            "^done,changelist=[{name=\"t\",value=\"second\",in_scope=\"true\",type_changed=\"false\","
            "dynamic=\"1\",has_more=\"0\"}]");
  // The previous update stored the new text, so the same text is not reported twice.
  EXPECT_EQ(result("-var-update t"), "^done,changelist=[]");
  // A null list stands for the raw listing of the None row, cases[4], so that row must keep its
  // index. For StringHint the text a"b is first printed as a quoted string with its inner quote
  // escaped, and the machine interface then escapes those quotes and the backslash again. A hint
  // that raises or is not a string is dropped, and the value is still shown.
  struct Case {
    const char *visualizer, *value, *list;
  } cases[] = {
      // A value from to_string is printed as a value.
      {"ValueText", "2", "^done,numchild=\"0\",has_more=\"0\""},
      {"StringHint", "\\\"a\\\\\\\"b\\\"", "^done,numchild=\"0\",displayhint=\"string\",has_more=\"0\""},
      {"HintRaises", "hinted", "^done,numchild=\"0\",has_more=\"0\""},
      {"HintNotText", "hinted", "^done,numchild=\"0\",has_more=\"0\""},
      // No printer: the raw value and the type's children.
      {"None", "{...}", "^done,numchild=\"2\",children=[child={name=\"c.a\",exp=\"a\",numchild=\"0\","
                        "type=\"short\"},child={name=\"c.tag\",exp=\"tag\",numchild=\"3\",type=\"char [3]\"}],"
                        "has_more=\"0\""},
      {"lambda v: None", "{...}", nullptr},
      {"Raises", "{...}", nullptr},
  };
  for (const Case &c : cases) {
    result("-var-create c * g_outer.in");
    // The quotes keep an expression with spaces, such as the lambda, one argument; split into
    // words it would fail the command's argument count.
    EXPECT_EQ(result(std::string("-var-set-visualizer c \"") + c.visualizer + "\""), "^done") << c.visualizer;
    EXPECT_EQ(result("-var-evaluate-expression c"), std::string("^done,value=\"") + c.value + "\"")
        << c.visualizer;
    EXPECT_EQ(result("-var-list-children c"), c.list != nullptr ? c.list : cases[4].list) << c.visualizer;
    exec("-var-delete c");
  }
  result("-var-delete t");
}

TEST_F(VarobjPrinter, MisbehavingPrintersGiveErrors) {
  // The first three printers are built without trouble and fail only when their children are asked
  // for, so setting them succeeds. The unknown name fails at once, and the object keeps its raw
  // view.
  struct Case {
    const char *visualizer, *list;
  } cases[] = {
      {"ChildrenRaise", "^error,msg=\"Null value returned for children\""},
      {"ChildrenNone", "^error,msg=\"Returned value is not iterable\""},
      {"NotPairs", "^error,msg=\"Invalid item from the child list\""},
      {"nosuch", "^done,numchild=\"2\",children=[child={name=\"e.a\",exp=\"a\",numchild=\"0\",type=\"short\"},"
                 "child={name=\"e.tag\",exp=\"tag\",numchild=\"3\",type=\"char [3]\"}],has_more=\"0\""},
  };
  for (const Case &c : cases) {
    result("-var-create e * g_outer.in");
    std::string set = result(std::string("-var-set-visualizer e ") + c.visualizer);
    if (std::string(c.visualizer) == "nosuch")
      EXPECT_EQ(set, "^error,msg=\"Could not evaluate visualizer expression: nosuch\"");
    else
      EXPECT_EQ(set, "^done") << c.visualizer;
    // The expected listing also decides the update check below: its second character is e for
    // ^error, and then the update must give the same error, otherwise an empty change list.
    EXPECT_EQ(result("-var-list-children e"), c.list) << c.visualizer;
    // An update walks the listed children again and meets the same fault.
    EXPECT_EQ(result("-var-update e"), c.list[1] == 'e' ? c.list : "^done,changelist=[]") << c.visualizer;
    // Only the prefix is compared, since the count depends on how many children the case made.
    EXPECT_EQ(result("-var-delete e").rfind("^done,ndeleted=", 0), 0u) << c.visualizer;
  }
  // A lookup that raises, once printing is on, fails the creation.
  result("-enable-pretty-printing");
  python("state['lookup_raises'] = True");
  EXPECT_EQ(result("-var-create x * g_outer.in"),
            "^error,msg=\"Cannot instantiate printer for default visualizer\"");
  // The raising lookup is limited to the tag inner, so y itself can be created. The error comes
  // when the listing makes a child object for its member in.
  EXPECT_EQ(result("-var-create y * g_outer"), "^done,name=\"y\",numchild=\"8\",value=\"{...}\","
                                                "type=\"outer_t\",has_more=\"0\"");
  EXPECT_EQ(result("-var-list-children y"), "^error,msg=\"Cannot instantiate printer for default visualizer\"");
  // Must be cleared before the next listing, and also for later tests, because the dictionary is
  // shared.
  python("state['lookup_raises'] = False");
  // The failed listing left no half-made child behind.
  EXPECT_EQ(result("-var-list-children y").rfind("^done,numchild=\"8\"", 0), 0u);
  // y and its eight children make 9.
  EXPECT_EQ(result("-var-delete y"), "^done,ndeleted=\"9\"");
}

// Counts living printers to find references that an object keeps after it has replaced its printer
// or been deleted.
TEST_F(VarobjPrinter, DeletedObjectsDropTheirPrinters) {
  result("-enable-pretty-printing");
  python("state.update(n=3, live=0)");
  // Each round gets a printer from the lookup at creation and then replaces it twice, so both
  // replacement and deletion have to release one.
  for (int i = 0; i < 50; i++) {
    result("-var-create g * g_list");
    result("-var-list-children g");
    result("-var-set-visualizer g Text");
    result("-var-set-visualizer g Grows");
    // The range stops with items still to come, n being 3, so the children generator, whose frame
    // holds the printer, is left unfinished.
    result("-var-list-children g 0 1");
    result("-var-update g");
    result("-var-delete g");
  }
  // Collects printers caught in reference cycles, which would otherwise still count as alive.
  python("import gc; gc.collect()");
  EXPECT_EQ(state("live"), 0);
}

} // namespace
