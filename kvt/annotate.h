// Annotation markers for front ends that drive the debugger through its
// terminal.  Only the markers the shell itself prints live here so far.
#ifndef KVT_ANNOTATE_H
#define KVT_ANNOTATE_H

void annotate_error_begin(void);
void annotate_error(void);
void annotate_quit(void);

#endif
