// A FileOps that passes every call on to the system's file services. Tests
// derive from it and override the one call where a fault or a change by
// "another program" is to happen. The link-free open is the one call it does
// not pass on: it fails, as on a system without one, so that the guarded
// reader takes its long way, whose every step a test can reach; tests of the
// short way pass it on themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_ops.h"

namespace tvq::testing {

class ForwardingFileOps : public fs::FileOps {
 public:
  explicit ForwardingFileOps(fs::FileOps& inner = fs::system_file_ops()) : inner_(inner) {}

  Result<std::string> current_dir() override { return inner_.current_dir(); }
  Result<std::string> canonical_path(const std::string& path) override { return inner_.canonical_path(path); }
  Result<fs::FileMeta> entry_meta(const std::string& path) override { return inner_.entry_meta(path); }
  Result<fs::FileMeta> followed_meta(const std::string& path) override { return inner_.followed_meta(path); }
  Result<fs::FileMeta> entry_meta_at(int dir, const std::string& name) override {
    return inner_.entry_meta_at(dir, name);
  }
  Result<fs::FileMeta> handle_meta(int fd) override { return inner_.handle_meta(fd); }
  Result<UniqueFd> open_read(const std::string& path) override { return inner_.open_read(path); }
  Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    return inner_.read_into(fd, size_hint, buffer);
  }
  Result<UniqueFd> open_append(const std::string& path) override { return inner_.open_append(path); }
  Status close(UniqueFd fd) override { return inner_.close(std::move(fd)); }
  Result<UniqueFd> open_directory(const std::string& path) override { return inner_.open_directory(path); }
  fs::NewFile create_new(int dir, const std::string& name) override { return inner_.create_new(dir, name); }
  Status write_all(int fd, std::string_view bytes) override { return inner_.write_all(fd, bytes); }
  Status set_permissions(int fd, uint32_t mode) override { return inner_.set_permissions(fd, mode); }
  Status set_owner(int fd, uint32_t owner, uint32_t group) override {
    return inner_.set_owner(fd, owner, group);
  }
  Result<std::vector<std::string>> list_xattrs(int fd) override { return inner_.list_xattrs(fd); }
  Result<std::optional<std::string>> get_xattr(int fd, const std::string& name) override {
    return inner_.get_xattr(fd, name);
  }
  Status set_xattr(int fd, const std::string& name, std::string_view value) override {
    return inner_.set_xattr(fd, name, value);
  }
  Status remove_xattr(int fd, const std::string& name) override { return inner_.remove_xattr(fd, name); }
  Status sync(int fd) override { return inner_.sync(fd); }
  Status rename_at(int dir, const std::string& from, const std::string& to) override {
    return inner_.rename_at(dir, from, to);
  }
  Status remove_at(int dir, const std::string& name) override { return inner_.remove_at(dir, name); }
  Status sync_directory(int dir) override { return inner_.sync_directory(dir); }
  Status random_bytes(std::span<unsigned char> out) override { return inner_.random_bytes(out); }

 private:
  fs::FileOps& inner_;
};

// Temporary names drawn from this are predictable: a creation that draws
// several names gets ".tvq-AAAAAA", then ".tvq-BBBBBB", and so on; the next
// creation starts one letter later (".tvq-BBBBBB", then ".tvq-CCCCCC").
class PredictableNamesFileOps : public ForwardingFileOps {
 public:
  using ForwardingFileOps::ForwardingFileOps;

  Status random_bytes(std::span<unsigned char> out) override {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>((fills_ + i / 6) % 62);
    ++fills_;
    return {};
  }

 private:
  uint64_t fills_ = 0;
};

// Faults and changes by "another program" at chosen calls, set as data: a
// hook that is set takes the place of its call (`before_entry_check` runs
// before it); the counters say how often the calls were made. Temporary
// names are predictable.
class FaultyFileOps : public PredictableNamesFileOps {
 public:
  using PredictableNamesFileOps::PredictableNamesFileOps;

  // A creation finds every name taken, or fails with this error.
  bool names_taken = false;
  std::string creation_error;
  std::function<Status()> on_write, on_permissions, on_owner, on_sync, on_rename, on_remove, on_list_xattrs;
  std::function<void()> before_entry_check;
  // The attribute of this name is refused when set on, or removed from, a file.
  std::string refuse_set, refuse_remove;
  int creations = 0;
  int owner_changes = 0;
  int removals = 0;

  fs::NewFile create_new(int dir, const std::string& name) override {
    ++creations;
    if (names_taken || !creation_error.empty()) {
      fs::NewFile out;
      out.name_taken = names_taken;
      out.error = creation_error;
      return out;
    }
    return PredictableNamesFileOps::create_new(dir, name);
  }
  Status write_all(int fd, std::string_view bytes) override {
    return on_write ? on_write() : PredictableNamesFileOps::write_all(fd, bytes);
  }
  Status set_permissions(int fd, uint32_t mode) override {
    return on_permissions ? on_permissions() : PredictableNamesFileOps::set_permissions(fd, mode);
  }
  Status set_owner(int fd, uint32_t owner, uint32_t group) override {
    ++owner_changes;
    return on_owner ? on_owner() : PredictableNamesFileOps::set_owner(fd, owner, group);
  }
  Status sync(int fd) override { return on_sync ? on_sync() : PredictableNamesFileOps::sync(fd); }
  Status rename_at(int dir, const std::string& from, const std::string& to) override {
    return on_rename ? on_rename() : PredictableNamesFileOps::rename_at(dir, from, to);
  }
  Status remove_at(int dir, const std::string& name) override {
    ++removals;
    return on_remove ? on_remove() : PredictableNamesFileOps::remove_at(dir, name);
  }
  Status set_xattr(int fd, const std::string& name, std::string_view value) override {
    if (name == refuse_set) return make_error("Operation not permitted (os error 1)");
    return PredictableNamesFileOps::set_xattr(fd, name, value);
  }
  Status remove_xattr(int fd, const std::string& name) override {
    if (name == refuse_remove) return make_error("Operation not permitted (os error 1)");
    return PredictableNamesFileOps::remove_xattr(fd, name);
  }
  Result<std::vector<std::string>> list_xattrs(int fd) override {
    if (on_list_xattrs) return make_error(on_list_xattrs().error());
    return PredictableNamesFileOps::list_xattrs(fd);
  }
  Result<fs::FileMeta> entry_meta_at(int dir, const std::string& name) override {
    if (before_entry_check) before_entry_check();
    return PredictableNamesFileOps::entry_meta_at(dir, name);
  }
};

}  // namespace tvq::testing
