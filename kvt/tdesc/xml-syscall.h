// System-call names and numbers, for the system-call catchpoints and their
// displays, from an XML table in the data directory.  No table is named in
// this system, so every query warns once per data directory that there is
// none and finds nothing.
#ifndef KVT_TDESC_XML_SYSCALL_H
#define KVT_TDESC_XML_SYSCALL_H

struct syscall {
  int number;
  const char *name;
};

// NAME, relative to the data directory; kept, not copied.
void set_xml_syscall_file_name(const char *name);
// S->number is NUMBER; S->name the table's name for it, or null.
void get_syscall_by_number(int syscall_number, struct syscall *s);
// S->name is NAME; S->number the table's number for it, or -1.
void get_syscall_by_name(const char *syscall_name, struct syscall *s);
// Every name of the table in order, null-terminated, or null without a
// table; the caller frees the array only.
const char **get_syscall_names(void);

#endif
