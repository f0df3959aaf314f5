# Reads whose size the script chooses, far past what the host gives the
# debugger under test (the case caps its memory): each ends with the
# debugger's error, shown here with its kind, and the session goes on.
import os
import signal

import kvt


def attempt(what, read):
    try:
        print("%s: %r" % (what, read()))
    except (kvt.error, kvt.MemoryError, MemoryError, KeyboardInterrupt) as e:
        print("%s: %s: %s" % (what, type(e).__name__, e))


def huge_string():
    v = kvt.parse_and_eval("(char *)0x8000")
    attempt("string", lambda: len(v.string("latin-1", length=2147483647)))


def huge_lazy_value():
    v = kvt.parse_and_eval("*(char (*)[0x7fffffff])0x8000")
    attempt("lazy value", lambda: str(v.lazy_string().value()))


def huge_buffer():
    attempt("buffer", lambda: len(kvt.inferiors()[0].read_memory(0x8000, 0x80000000)))


# A quit request that meets a long read stops it at its first piece.
def quit_pending():
    v = kvt.parse_and_eval("(char *)0x8000")
    os.kill(os.getpid(), signal.SIGINT)
    attempt("quit", lambda: len(v.string("latin-1", length=2147483647)))


def short_string():
    attempt("short", lambda: kvt.parse_and_eval("greeting").string(length=6))


# Most of the address space, for a word the program does not hold.
def long_search():
    print("searching", flush=True)
    attempt("search", lambda: kvt.inferiors()[0].search_memory(0x10000, 0xfff00000,
                                                               b"\x12\x34\x56\x78"))
