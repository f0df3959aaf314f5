# The embedded interpreter: Python 3 through pkg-config's python3-embed, so
# that the build finds the system's Python and not one on PATH.
pkg_check_modules(KVT_PYTHON REQUIRED IMPORTED_TARGET python3-embed)
pkg_get_variable(KVT_PYTHON_PREFIX python3-embed prefix)
target_link_libraries(kvtlib PUBLIC PkgConfig::KVT_PYTHON)
target_compile_definitions(kvtlib PRIVATE KVT_PYTHON_PREFIX="${KVT_PYTHON_PREFIX}")
