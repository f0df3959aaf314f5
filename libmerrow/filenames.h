// Host file-name operations: "/" is the only directory separator, ":" the
// search-path separator, and file names compare byte for byte.
#ifndef LIBMERROW_FILENAMES_H
#define LIBMERROW_FILENAMES_H

#ifdef __cplusplus
extern "C" {
#endif

// The last component of a name: a pointer into it, nothing is copied.
const char *lbasename(const char *name);
const char *unix_lbasename(const char *name);
// The same for DOS-style names: a drive prefix is skipped and both "/" and
// "\" end a component.
const char *dos_lbasename(const char *name);

// A new canonical absolute name, or a new copy of the name when the host
// cannot resolve it; null only when the copy cannot be made.
char *lrealpath(const char *name);

int filename_cmp(const char *a, const char *b);

// Deletes the file only when it is a regular file or a symbolic link;
// returns 1, deleting nothing, for anything else or a name that cannot be
// examined.
int unlink_if_ordinary(const char *name);

// The target directory relative to where the running program is, given where
// it was configured to be; null when the configured path should be used as
// it is.
char *make_relative_prefix(const char *progname, const char *bin_prefix, const char *prefix);
char *make_relative_prefix_ignore_links(const char *progname, const char *bin_prefix,
                                        const char *prefix);

#ifdef __cplusplus
}
#endif

#endif
