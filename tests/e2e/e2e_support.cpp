/*
 * Helpers behind the end-to-end tests: year text read from the local clock, expected report
 * fragments, a scan for leftover repair files, a copy of a program that other users may run, and a
 * Project that writes its config and files into its own TempDir. Project::tvq,
 * Project::tvq_on_one_core and tvq_through_shell each build an argv and pass it to Project::run,
 * which fills in the working directory and the GITHUB_OUTPUT default before calling run_process.
 */
#include "e2e/e2e_support.h"

#include "test_support/file_contents.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <utility>

namespace tvq::testing {

int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a caller-owned struct, so parallel test threads do not share the static
  // result that localtime returns; tm_year counts from 1900.
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::string years_to_now(int first) { return std::to_string(first) + "-" + std::to_string(current_year()); }

std::string stale_year_message() { return "copyright year ends at " + kLastYear + "; expected " + kYear; }

std::vector<std::string> temporary_files(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Only the file name is matched, at any depth, and full paths are returned, so a failing test
    // shows where each leftover sits.
    if (entry.path().filename().string().starts_with(".tvq-")) names.push_back(entry.path().string());
  }
  return names;
}

std::string expected_python_block(int first_year) {
  // A header made this year shows a single year; any older start is shown as a placeholder range
  // ending this year.
  std::string years = first_year == current_year() ? std::to_string(first_year)
                                                    : "<FILE_CREATION_YEAR>-" + std::to_string(current_year());
  return "\nExpected header:\n\n" + mit_header("#", years) + "\n";
}

SharedProgram::SharedProgram(const std::string& program)
    : path_(dir_.path(std::filesystem::path(program).filename().string())) {
  namespace fs = std::filesystem;
  fs::copy_file(program, path_, fs::copy_options::overwrite_existing);
  // Octal 0755: the owner may do anything, group and others may read and run.
  constexpr fs::perms kEveryone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(path_, kEveryone);
  // The folder needs the search bit as well, or other users cannot reach the copy inside it.
  fs::permissions(dir_.root(), kEveryone);
}

std::string SharedProgram::unreachable_reason() const {
  // Walks up from the copy's folder; a folder that cannot be stat'ed counts as one others cannot
  // search.
  for (std::filesystem::path dir = std::filesystem::path(path_).parent_path();; dir = dir.parent_path()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      return dir.string() + " may not be searched by other users";
    // Reaching the root with every folder searchable means the copy can be reached.
    if (dir == dir.root_path()) return "";
  }
}

Project::Project() = default;

std::string Project::read(std::string_view relative) const { return slurp(path(relative)); }

void Project::configure(int starting_year, std::string_view extra) const {
  std::string config = "owner = \"Acme\"\nstarting-year = " + std::to_string(starting_year) + "\n";
  // Any mention of "license" in extra, even inside another key, drops the default MIT line.
  if (extra.find("license") == std::string_view::npos) config += "license = \"MIT\"\n";
  config += extra;
  write(".tvq.toml", config);
  write("LICENSE", "MIT License\n");
}

ProcessResult Project::run(const std::vector<std::string>& argv, ProcessOptions options) const {
  if (options.cwd.empty()) options.cwd = dir_.root();
  // try_emplace leaves a value the caller set; otherwise nullopt marks the variable unset for the
  // child.
  options.env.try_emplace("GITHUB_OUTPUT", std::nullopt);
  return run_process(argv, options);
}

ProcessResult Project::tvq(const std::vector<std::string>& args, ProcessOptions options) const {
  std::vector<std::string> argv{TVQ_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, std::move(options));
}

ProcessResult Project::tvq_on_one_core(const std::vector<std::string>& args, ProcessOptions options) const {
  // taskset -c 0 pins the program to the first processor before it starts.
  std::vector<std::string> argv{"/usr/bin/taskset", "-c", "0", TVQ_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, std::move(options));
}

ProcessResult tvq_through_shell(const Project& p, const std::string& script, const std::vector<std::string>& wrap) {
  std::vector<std::string> argv = wrap;
  // After the script, sh -c takes the next argument as $0, so the script can exec the binary by
  // that name.
  argv.insert(argv.end(), {"/bin/sh", "-c", script, TVQ_BINARY});
  return p.run(argv);
}

}  // namespace tvq::testing
