#!/usr/bin/env python3
"""Writes a template-heavy C++ source whose compilation mentions many
distinct mangled names: every combination of a pool of types in a few
function and member templates, referenced from one table so that nothing
needs a definition.  Usage: gen_names.py OUTPUT.cc [COMBINATIONS]"""
import itertools
import sys

HEADER = r"""
namespace std {
template <class T> class allocator {};
template <class C> struct char_traits {};
template <class C, class T, class A> class basic_string {};
typedef basic_string<char, char_traits<char>, allocator<char> > string;
template <class T, class A = allocator<T> > class vector {};
template <class K, class V> struct pair {};
template <class K, class V, class C = int> class map {};
}
namespace app {
namespace core { struct Engine {}; struct Frame {}; }
namespace io { struct Stream {}; template <class T> struct Buffer {}; }
template <class T, int N> struct Array {};
template <class... Ts> struct Tuple {};
enum Mode { A, B };
}
template <class T, class U> struct Holder {
  template <class V> static V convert(const T &, U *, V &&);
  static void put(T, const U &);
  static Holder *make(T *, U);
};
template <class T, class U, class V> V *combine(T, const U &, V (*)(T));
template <class... Ts> void variadic(Ts...);
typedef void (*fp)();
fp table[] = {
"""

TYPES = [
    "int", "char", "double", "unsigned long", "long long", "bool", "const char *",
    "short *", "float &", "app::Mode", "app::core::Engine", "app::core::Frame *",
    "app::io::Stream &", "app::io::Buffer<int>", "app::io::Buffer<app::core::Engine>",
    "std::string", "std::vector<int>", "std::vector<std::string>",
    "std::pair<int, app::core::Frame>", "std::map<std::string, std::vector<double> >",
    "app::Array<int, 4>", "app::Array<app::io::Buffer<char>, 16>",
    "app::Tuple<int, char, double>", "app::Tuple<>", "int (*)(char)",
    "void (app::core::Engine::*)(int) const", "int app::core::Frame::*",
    "const volatile unsigned *", "wchar_t", "char16_t",
]

NONREF = [t for t in TYPES if not t.endswith("&")]


def main():
    out = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 120000
    lines = [HEADER]
    n = 0
    shapes = []
    for a, b in itertools.product(NONREF, NONREF):
        shapes.append("reinterpret_cast<fp>(&Holder<%s, %s >::put)" % (a, b))
        shapes.append("reinterpret_cast<fp>(&Holder<%s, %s >::make)" % (a, b))
    for a, b, c in itertools.product(NONREF, NONREF, NONREF):
        shapes.append("reinterpret_cast<fp>(&Holder<%s, %s >::template convert<%s >)" % (a, b, c))
        shapes.append("reinterpret_cast<fp>(&combine<%s, %s, %s >)" % (a, b, c))
        shapes.append("reinterpret_cast<fp>(&variadic<%s, %s, %s >)" % (a, b, c))
        shapes.append("reinterpret_cast<fp>(&variadic<std::vector<%s >, %s, %s >)" % (a, b, c))
        shapes.append("reinterpret_cast<fp>(&Holder<std::pair<%s, %s >, %s >::make)" % (a, b, c))
    for s in shapes[:limit]:
        lines.append("  %s,\n" % s)
        n += 1
    lines.append("};\n")
    with open(out, "w") as f:
        f.writelines(lines)
    print("%d references" % n, file=sys.stderr)


if __name__ == "__main__":
    main()
