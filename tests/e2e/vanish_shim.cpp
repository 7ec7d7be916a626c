// A test-only library preloaded into the program (LD_PRELOAD): it removes one
// file at the moment the program first opens it, or first asks for its own
// metadata, as if another program had deleted it after the targets were
// collected. Collection lists directories and queries entries with other
// calls, so it still finds the file; the removal happens exactly between
// collection and reading, with no race. With "fstatat" or "openat" it
// removes an entry (a file, or an empty directory) while the walk looks at
// it instead: between its listing and the query of its attributes, or the
// opening of the subdirectory.
//
//   TVQ_TEST_VANISH     the file name (last path component) that vanishes
//   TVQ_TEST_VANISH_AT  "open" (the plain read: its open, or its link-free
//                       open through openat2), "statx" (the guarded
//                       reader's confirmation: its link-free resolution of
//                       the name alone, or, on its long way, its first
//                       metadata query of the path), "fstatat" or
//                       "openat" (a query or an opening relative to a
//                       directory handle, as the walk makes them); "open"
//                       when unset
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> vanished{false};

void vanish_if_named(const char* path, const char* call, int dir = AT_FDCWD) {
  if (path == nullptr || vanished.load()) return;
  const char* name = std::getenv("TVQ_TEST_VANISH");
  if (name == nullptr) return;
  const char* at = std::getenv("TVQ_TEST_VANISH_AT");
  if (std::strcmp(at == nullptr ? "open" : at, call) != 0) return;
  const char* slash = std::strrchr(path, '/');
  const char* last = slash == nullptr ? path : slash + 1;
  if (std::strcmp(last, name) != 0) return;
  if (vanished.exchange(true)) return;
  if (::unlinkat(dir, path, 0) != 0) ::unlinkat(dir, path, AT_REMOVEDIR);
}

template <typename F>
F next_definition(const char* symbol) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int forward_open(const char* symbol, const char* path, int flags, mode_t mode) {
  vanish_if_named(path, "open");
  return next_definition<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return forward_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return forward_open("open64", path, flags, mode);
}

int fstatat(int dir, const char* path, struct stat* out, int flags) {
  if (dir != AT_FDCWD) vanish_if_named(path, "fstatat", dir);
  return next_definition<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, path, out, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (dir != AT_FDCWD) vanish_if_named(path, "openat", dir);
  return next_definition<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out) {
  vanish_if_named(path, "statx");
  return next_definition<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(
      dir, path, flags, mask, out);
}

// The link-free open has no library function of its own: it is made through
// syscall(), whose arguments are passed on as they came. Opened for reading
// it is the read's open; opened for the name alone (O_PATH), the guarded
// reader's confirmation.
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2 && static_cast<int>(a[0]) == AT_FDCWD) {
    const auto* how = reinterpret_cast<const open_how*>(a[2]);
    vanish_if_named(reinterpret_cast<const char*>(a[1]), (how->flags & O_PATH) != 0 ? "statx" : "open");
  }
  return next_definition<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
