// The C++ support tests run in the common test shell.
#ifndef TESTS_UNIT_KVT_CP_TEST_SHELL_H
#define TESTS_UNIT_KVT_CP_TEST_SHELL_H

#include "tests/unit/kvt/kvt_shell.h"

using CpShell = KvtShell;

#endif
