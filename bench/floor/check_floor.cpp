// The check floor: the least a check must do. It walks the folders, selects
// the files that tvq would select, and reads every one of them whole on a few
// threads (a check must read and validate whole files). It judges nothing.
// Prints how many files and bytes it read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floor/floor.h"

int main(int argc, char** argv) {
  std::optional<tvq::floor::FloorOptions> options = tvq::floor::parse_floor_options(argc, argv, "tvq_check_floor");
  if (!options) return 2;
  const std::vector<std::string> files = tvq::floor::selected_files(*options);

  std::atomic<size_t> bytes{0};
  std::atomic<size_t> failures{0};
  tvq::floor::parallel_for(files.size(), options->threads, [&](size_t i) {
    // One buffer per thread, reused from file to file.
    thread_local tvq::floor::ReadBuffer buffer;
    const std::string& path = files[i];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !tvq::floor::read_whole(fd, static_cast<size_t>(st.st_size), buffer)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      ++failures;
    } else {
      bytes += buffer.bytes().size();
    }
    if (fd >= 0) close(fd);
  });
  std::printf("%zu files, %zu bytes read\n", files.size() - failures, bytes.load());
  return failures == 0 ? 0 : 1;
}
