// The start of the heap in a debugger linked at a fixed address.
//
// Such a program's heap begins just past its highest segment, which would
// put every host address it prints (of symbol tables, blocks, expressions)
// in the low four gigabytes and so in as few digits as a target address.
// This byte is given its own segment high up by the link (see
// python/python.cmake), so that the heap starts as far up as in a
// position-independent program and host addresses keep their width.
__attribute__((section(".kvt_heap_floor"), used)) char kvt_heap_floor[1];
