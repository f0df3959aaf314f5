// The walker of the settings tables.
#ifndef KVT_CLI_CLI_SETTINGS_H
#define KVT_CLI_CLI_SETTINGS_H

#include "kvt/cli/cli-decode.h"

// Each row KVT_SETTING (kind, ...) of a settings .def list holds the
// arguments of add_setshow_<kind>_cmd.
#define KVT_SETTING(kind, ...) add_setshow_##kind##_cmd(__VA_ARGS__);

#endif
