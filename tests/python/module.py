# The module functions and their refusals, each as the exception a script
# catches.
print(kvt.execute("print 1", to_string=True), end="")
print(repr(kvt.execute("echo not captured\\n")))
for bad in ({"from_tty": 1}, {"to_string": "yes"}):
    try:
        kvt.execute("print 2", **bad)
    except TypeError as e:
        print("TypeError:", e)
try:
    kvt.execute("nosuchcommand")
except kvt.error as e:
    print("kvt.error:", e)
print(kvt.history(0), kvt.history(-1) if False else "", kvt.history(1))
for n in (5, -9):
    try:
        kvt.history(n)
    except kvt.error as e:
        print("kvt.error:", e)
kvt.execute("set print elements 0")
print(kvt.parameter("print elements"))
kvt.execute("set print elements 7")
print(kvt.parameter("print elements"), kvt.parameter("print pretty"),
      kvt.parameter("prompt"), repr(kvt.parameter("listsize")))
try:
    kvt.parameter("print")
except RuntimeError as e:
    print("RuntimeError:", e)
try:
    kvt.parameter("version")
except RuntimeError as e:
    print("RuntimeError:", e)
print(kvt.parse_and_eval("3 + 4"), kvt.parse_and_eval("3 + 4").type)
try:
    kvt.parse_and_eval("1 +")
except kvt.error as e:
    print("kvt.error:", e)
kvt.write("written "); kvt.write(b"bytes too\n"); kvt.flush()
try:
    kvt.write(3)
except TypeError as e:
    print("TypeError:", e)
print(kvt.target_charset(), kvt.target_wide_charset())
print(issubclass(kvt.MemoryError, kvt.error), issubclass(kvt.error, RuntimeError),
      issubclass(kvt.KvtError, Exception), kvt.TARGET_CONFIG)
try:
    kvt.post_event(3)
except RuntimeError as e:
    print("RuntimeError:", e)
print([n for n in dir(kvt) if n.startswith("TYPE_CODE_")][:3])
