/*
 * Runs argv as a forked child with standard output and error on two pipes and standard input on
 * /dev/null, applying the options' directory, environment and user, then polls both pipes until
 * each reaches end of file and waits for the child's status.
 */
#include "test_support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tvq::testing {

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps the parent's pipe ends from surviving into the executed program; dup2 clears
  // the flag on descriptors 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();

  if (options.close_stdout_early) {
    // The reader is gone before the child starts: its first write to
    // standard output meets a broken pipe.
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(0);
    ::open("/dev/null", O_RDONLY);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : options.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    if (options.user) {
      const gid_t id = *options.user;
      // Groups and group id are dropped before the user id, because once setuid succeeds the child
      // no longer has the privilege to change them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(*options.user) != 0) ::_exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // Standard error is always counted; with close_stdout_early only it remains, so the count starts
  // at 1.
  int open_count = (out_pipe[0] >= 0 ? 1 : 0) + 1;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Pipes already closed carry fd -1, which poll skips.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Otherwise exit_code keeps its default of -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tvq::testing
