// The target file-system kind.
#ifndef KVT_FILESYSTEM_H
#define KVT_FILESYSTEM_H

extern const char file_system_kind_auto[];
extern const char file_system_kind_unix[];
extern const char file_system_kind_dos_based[];

const char *effective_target_file_system_kind(void);
const char *target_lbasename(const char *kind, const char *name);

#endif
