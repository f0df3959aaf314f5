// Build-time texts shared by the drivers and tallix.
#ifndef LIBPQZ_VERSION_H
#define LIBPQZ_VERSION_H

extern const char version_string[];
extern const char pkgversion_string[];
extern const char bug_report_url[];

#endif
