// Program download: the "load" command and the generic load operation that
// process-level targets without a loader of their own install.
#ifndef KVT_LOAD_LOAD_H
#define KVT_LOAD_LOAD_H

#include <sys/time.h>

#include "kvt/format.h"

struct ui_file;

void load_command(char *arg, int from_tty);
void generic_load(char *args, int from_tty);
void print_transfer_performance(ui_file *stream, unsigned long data_count,
                                unsigned long write_count, const struct timeval *start_time,
                                const struct timeval *end_time);
void report_transfer_performance(unsigned long data_count, time_t start_time,
                                 time_t end_time);

// A front end (the machine interface) may watch the download: section name,
// bytes of it sent, its size, bytes sent in all, size of all sections.
extern void (*deprecated_show_load_progress)(const char *section, unsigned long section_sent,
                                             unsigned long section_size,
                                             unsigned long total_sent,
                                             unsigned long total_size);

// What a load offset word means: the number at its start, as the C
// library's unsigned conversion reads it with base prefixes.  False when
// the word does not start with a number.
bool parse_load_offset(const char *word, CORE_ADDR *offset);

#endif
