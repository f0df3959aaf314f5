// The remote target's tracing operations and the text forms of tracing
// data that stubs send and trace files store.
#ifndef KVT_TRACEPOINT_REMOTE_TRACE_H
#define KVT_TRACEPOINT_REMOTE_TRACE_H

#include "kvt/format.h"
#include "kvt/tracepoint/tracepoint.h"

struct target_ops;

// Fills the remote target's tracing and marker slots.
void remote_tracing_initialize(target_ops *ops);
// At connection: the stub's own definitions, merged with the debugger's.
void remote_upload_and_merge_tracing(void);

// Size of the register block of a trace frame ("R" block of a file).
extern int trace_regblock_size;

// The status text after its letter ("0;tstop:0;tframes:5").
void parse_trace_status(char *line, trace_status *ts);
// A "QTFrame" reply: the frame number (-1 none); the tracepoint's target
// number (-1 none) through TPP when not null.
int parse_trace_find_reply(const char *reply, int *tpp);
void parse_tracepoint_definition(char *line, uploaded_tp **utpp);
void parse_tsv_definition(char *line, uploaded_tsv **utsvp);
// The source form "N:ADDR:KIND:0:LEN:HEX" into BUF.
int encode_source_string(int num, ULONGEST addr, const char *srctype, const char *src, char *buf,
                         int buf_size);
void merge_uploaded_tracepoints(uploaded_tp **uploaded_tps);
breakpoint *find_matching_tracepoint(uploaded_tp *utp);
// One "ADDR:HEXID:HEXEXTRA" definition; *PP (when PP is not null) is left
// after it.
void parse_static_tracepoint_marker_definition(const char *line, const char **pp,
                                               static_tracepoint_marker *marker);

#endif
