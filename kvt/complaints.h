// Complaints: counted reports of malformed input that do not stop a reader.
#ifndef KVT_COMPLAINTS_H
#define KVT_COMPLAINTS_H

struct complaints;
extern complaints *symfile_complaints;

void complaint(complaints **complaints, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void internal_complaint(complaints **complaints, const char *file, int line, const char *fmt,
                        ...) __attribute__((format(printf, 4, 5)));
// Whether a complaint made now is printed.  When it is not, its only trace
// is its count, which the clear at the end of reading a symbol file resets.
bool complaints_shown(void);
void clear_complaints(complaints **complaints, int less_verbose, int noisy);

#endif
