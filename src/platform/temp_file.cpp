#include "platform/temp_file.h"

#include <array>
#include <cstdio>

#include "platform/lexical_path.h"
#include "platform/utf8.h"

namespace tvq::fs {

namespace {

constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The largest multiple of 62 that fits a byte: bytes at or above it are
// dropped so that every character is equally likely.
constexpr unsigned kUniformLimit = 256 - 256 % kNameChars.size();

// Draws random characters from a small pool of random bytes.
class NameDrawer {
 public:
  explicit NameDrawer(FileOps& ops) : ops_(ops) {}

  Status append(std::string& out, size_t count) {
    while (count > 0) {
      if (next_ == pool_.size()) {
        Status filled = ops_.random_bytes(pool_);
        if (!filled.ok()) return filled;
        next_ = 0;
      }
      unsigned byte = pool_[next_++];
      if (byte >= kUniformLimit) continue;
      out += kNameChars[byte % kNameChars.size()];
      --count;
    }
    return {};
  }

 private:
  FileOps& ops_;
  std::array<unsigned char, 64> pool_{};
  size_t next_ = pool_.size();
};

void append_escaped(std::string& out, std::string_view valid) {
  for (char c : valid) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", byte);
          out += buf;
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

Error error_at_path(std::string_view text, std::string_view path) {
  std::string message(text);
  message += " at path ";
  message += quote_path(path);
  return make_error(std::move(message));
}

TempFile::~TempFile() {
  if (file_ && !kept_) (void)ops_->remove_at(dir_.get(), name_);
}

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  while (!path.empty()) {
    std::optional<utf8::Utf8Error> bad = utf8::validate(path);
    size_t valid = bad ? bad->valid_up_to : path.size();
    append_escaped(out, path.substr(0, valid));
    path.remove_prefix(valid);
    if (!bad) break;
    size_t invalid = bad->error_len.value_or(path.size());
    for (size_t i = 0; i < invalid; ++i) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(path[i]));
      out += buf;
    }
    path.remove_prefix(invalid);
  }
  out += '"';
  return out;
}

Result<TempFile> create_temp_file(FileOps& ops, std::string_view dir, std::string_view prefix) {
  constexpr path::Grammar kGrammar = path::kNativeGrammar;
  std::string absolute_dir(dir);
  if (!path::is_absolute(dir, kGrammar)) {
    Result<std::string> cwd = ops.current_dir();
    if (!cwd.ok()) return std::move(cwd).take_error();
    // Against the current directory, "." steps dropped ("." is the
    // directory itself), ".." kept: the system resolves it after the link
    // before it, if any.
    absolute_dir = std::move(cwd).value();
    const std::string relative = path::normal_form(dir, kGrammar, {.parent_dots = path::ParentDots::keep});
    if (!relative.empty()) path::push(absolute_dir, relative, kGrammar);
  }
  // The directory is opened once; every later call is relative to it.
  Result<UniqueFd> dir_fd = ops.open_directory(absolute_dir);

  NameDrawer drawer(ops);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string name(prefix);
    Status drawn = drawer.append(name, kTempRandomChars);
    if (!drawn.ok()) return make_error(drawn.error());
    std::string full = path::join(absolute_dir, name, kGrammar);
    // A directory that cannot be opened fails the creation of its first name.
    if (!dir_fd.ok()) return error_at_path(dir_fd.error(), full);
    NewFile created = ops.create_new(dir_fd->get(), name);
    if (created.fd) {
      return TempFile(ops, std::move(dir_fd).value(), std::move(created.fd), std::move(name),
                      std::move(full));
    }
    if (!created.name_taken) return error_at_path(created.error, full);
  }
  return error_at_path("too many temporary files exist", absolute_dir);
}

}  // namespace tvq::fs
