// The parts of auto-loading that stand alone: the .debug_kvt_scripts
// section reader and the safe-path rule.
#ifndef KVT_PYTHON_PY_AUTO_LOAD_H
#define KVT_PYTHON_PY_AUTO_LOAD_H

#include <functional>
#include <string>

// Calls ENTRY with each script name of the section bytes START..END, in
// order; bad entries are warned about (and end the walk where the format
// leaves no way on).
void kvtpy_parse_section_scripts(const unsigned char *start, const unsigned char *end,
                                 const std::function<void(const char *name)> &entry);

// Whether the script at PATH may run; else *WHY says why not.
bool kvtpy_auto_load_allowed(const char *path, std::string *why);

#endif
