// The TOML reader (toml++), as every part of this program includes it.
//
// Its precondition checks are turned off in every build. They are internal
// assertions, not validation, and some inputs break them ("[.a]", "[}]",
// "1980-05-27tx"): with assertions on they abort the process, and in
// optimised builds a compiler that takes them as assumptions (clang) may
// miscompile what follows. Without them the reader goes on and reports its
// ordinary parse error, as optimised gcc builds always did; the fuzz target
// of configuration loading checks that this stays memory-safe. The reader's
// other defect (a white-space test that reaches an unreachable branch) is
// kept from it by toml_guard.h.
#pragma once

#ifdef TOML_ASSERT
#error "toml_reader.h must be the only place that configures the TOML reader"
#endif

#ifdef NDEBUG
#define TVQ_TOML_READER_NDEBUG
#undef NDEBUG  // without NDEBUG the reader checks its preconditions with TOML_ASSERT, defined here
#endif
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>

// The guard (toml_guard.h) and the switch above were checked against this
// release alone; the build checks the same (CMakeLists.txt).
static_assert(TOML_LIB_MAJOR == 3 && TOML_LIB_MINOR == 3 && TOML_LIB_PATCH == 0,
              "the TOML guard (config/toml_guard.h) was checked against toml++ 3.3.0 only: check each "
              "defect it names against this release before building with it");
#ifdef TVQ_TOML_READER_NDEBUG
#define NDEBUG
#undef TVQ_TOML_READER_NDEBUG
#endif
