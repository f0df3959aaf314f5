/*
 * Holds the drivers' fixed texts; the included header gives them external linkage.
 */
#include "libpqz/version.h"

const char version_string[] = "4.6.0 20101118 (experimental)";
const char pkgversion_string[] = "(XQR) ";
const char bug_report_url[] = "<http://tambor.invalid/bugs.html>";
