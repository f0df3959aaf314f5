# road4's coins from Python: classes with a virtual base, their fields
# and base classes, casts up and down the hierarchy, references, Value
# arithmetic on members and a method's frame walked back to main.
import kvt

kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break 131")
kvt.execute("run")
f = kvt.selected_frame()
a, s, d = (f.read_var(n) for n in ("a", "s", "d"))
print(int(a["cents_"]), int(s["cents_"]), int(d["cents_"]), int(a["cents_"] * 3 - s["cents_"]))
big = f.read_var("big")
print(big.type, big.type.code == kvt.TYPE_CODE_REF, int(big["cents_"]), big.type.target())
print(int(f.read_var("took")["cents_"]), int(f.read_var("b")["cents_"]))
j = f.read_var("j")
jt = j.type
print(jt, jt.sizeof, [(x.name, x.is_base_class) for x in jt.fields()])
for base in ("bank::Saving", "bank::Checking", "bank::Account"):
    bt = kvt.lookup_type(base)
    print(base, bt.sizeof, [(x.name, x.is_base_class) for x in bt.fields()])
print(int(j["rate_"]), int(j["held_"]["cents_"]), int(j["open_"]["cents_"]), int(j["id_"]))
sv = j.cast(kvt.lookup_type("bank::Saving"))
print(sv.type, int(sv["rate_"]), int(sv["id_"]), int(j.cast(kvt.lookup_type("bank::Checking"))["open_"]["cents_"]))
acct = f.read_var("acct")
print(acct.type, int(acct["id_"]), int(acct.dereference()["id_"]))
print(int(acct.cast(kvt.lookup_type("long")) - kvt.parse_and_eval("&j").cast(kvt.lookup_type("long"))))
ck = f.read_var("ck")
print(int(ck["open_"]["cents_"]), int(ck.dereference()["id_"]))
print(kvt.parse_and_eval("bank::Account::deposits"), kvt.parse_and_eval("sv->rate_ + ck->open_.cents_"))
print(kvt.execute("print j.held_", to_string=True), end="")
print(kvt.execute("ptype bank::Coins", to_string=True).splitlines()[0])
kvt.execute("break bank::Saving::balance")
kvt.execute("continue")
f = kvt.selected_frame()
names = []
while f is not None:
    names.append(f.name())
    f = f.older()
print(names)
this = kvt.selected_frame().read_var("this")
print(this.type, int(this["rate_"]), int(this.dereference()["held_"]["cents_"]))
kvt.execute("finish")
kvt.execute("delete")
kvt.execute("continue")
