#include "collect/target_collection.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <optional>
#include <unordered_set>
#include <utility>

#include "analysis/language.h"
#include "collect/unicode_lowercase.h"
#include "platform/directory.h"
#include "platform/fs.h"
#include "platform/lexical_path.h"
#include "platform/physical_path.h"
#include "platform/system.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

using path::Grammar;
constexpr Grammar kGrammar = path::kNativeGrammar;

// Most threads that walk the subtrees of one given directory.
constexpr size_t kMaxWalkThreads = 4;

// Extends a directory's key, in place, to the key of one of its entries,
// without resolving anything again.
void push_key_name(std::string& key, std::string_view name, Grammar grammar) {
  if (grammar == Grammar::windows) {
    path::push(key, unicode_lowercase(utf8::to_lossy(name)), grammar);
  } else {
    path::push(key, name, grammar);
  }
}

// Keys compare component by component: a key lies under another when the
// other's components lead its own (a key lies under itself).
bool lies_under(std::string_view key, std::string_view ancestor) {
  return path::strip_prefix(key, ancestor, kGrammar).has_value();
}

// The form in which the ignore-folders test compares a key, or a name pushed
// onto one: lowercased with the full Unicode mapping, ill-formed bytes kept
// as they are. A separator is neither cased nor case-ignorable, so the final
// sigma of a name is decided within the name and folding name by name gives
// the fold of the whole key. (A windows key is lowercased already, and
// lowercasing is idempotent.)
std::string folded(std::string_view key_or_name) {
  return unicode_lowercase(key_or_name, IllFormedBytes::keep);
}

// Makes native path keys, reading the current directory at most once and
// only for a relative path.
class KeyMaker {
 public:
  Result<std::string> operator()(std::string_view path) {
    if (path.empty() || path::is_absolute(path, kGrammar)) return path_key(path, {}, kGrammar);
    if (!cwd_) cwd_ = fs::current_dir();
    if (!cwd_->ok()) return make_error(cwd_->error());
    return path_key(path, cwd_->value(), kGrammar);
  }

 private:
  std::optional<Result<std::string>> cwd_;
};

// The state of one collection: the ignore keys and the kept set.
//
// A path's key is compared in two ways on purpose: de-duplication compares
// keys with their letter case and bytes, since two names that differ only in
// case are two files here and merging them would leave one unchecked, while
// the ignore-folders test compares both sides lowercased, since an ignored
// folder is meant by its name however its letters are cased.
class Collector {
 public:
  explicit Collector(const Settings& settings) : settings_(settings) {}

  Result<std::vector<TargetFile>, CollectionError> collect() {
    if (settings_.paths.empty()) return CollectionError{"Please specify at least one path to inspect", {}};
    ignore_keys_.reserve(settings_.ignore_folders.size());
    for (const std::string& folder : settings_.ignore_folders) {
      // An ignore folder need not exist: where its leading part cannot be
      // examined, it is taken as written.
      Result<std::optional<std::string>> physical = fs::physical_form(folder);
      Result<std::string> key = make_key_(physical.ok() && *physical ? **physical : folder);
      if (!key.ok()) return CollectionError{key.error(), {}};
      ignore_keys_.push_back(folded(*key));
    }
    for (size_t i = 0; i < settings_.paths.size(); ++i) {
      remember_keys_ = i + 1 < settings_.paths.size();
      Status status = collect_given(settings_.paths[i]);
      if (!status.ok()) return CollectionError{status.error(), std::move(failed_path_)};
    }
    return std::move(kept_files_);
  }

 private:
  // `folded_key` is the folded form of a key.
  bool is_ignored(std::string_view folded_key) const {
    return std::any_of(ignore_keys_.begin(), ignore_keys_.end(),
                       [&](const std::string& ancestor) { return lies_under(folded_key, ancestor); });
  }

  // The folded form of a key, where an ignore key could match it.
  std::string folded_if_needed(std::string_view key_or_name) const {
    return ignore_keys_.empty() ? std::string() : folded(key_or_name);
  }

  bool is_ignored_file_name(std::string_view name) const {
    return std::find(settings_.ignore_files.begin(), settings_.ignore_files.end(), name) !=
           settings_.ignore_files.end();
  }

  // The first path reached under a key is the one kept. One given path never
  // reaches a key twice (a walk lists each name of each folder once and
  // follows no link), so keys are remembered only while a later given path
  // may reach them again, and the last one only looks its keys up: a run
  // over one folder keeps no key at all.
  bool needs_key() const { return remember_keys_ || !kept_keys_.empty(); }
  void keep(std::string key, std::string path, std::string physical) {
    const bool seen = remember_keys_ ? !kept_keys_.insert(std::move(key)).second : kept_keys_.contains(key);
    if (!seen) kept_files_.push_back(TargetFile{std::move(path), std::move(physical)});
  }

  // The physical form of a given path, or the empty text where its lexical
  // form names what it opens.
  static Result<std::string> physical_of(const std::string& given) {
    Result<std::optional<std::string>> physical = fs::physical_form(given);
    if (!physical.ok()) return std::move(physical).take_error();
    return physical->has_value() ? std::move(**physical) : std::string();
  }

  Status collect_given(const std::string& given) {
    Result<fs::EntryKind> followed = fs::followed_kind(given);
    if (!followed.ok()) return make_error("Invalid path: " + utf8::to_lossy(given) + ": " + followed.error());
    if (*followed == fs::EntryKind::symlink) return make_error("Invalid path: " + utf8::to_lossy(given));
    if (*followed != fs::EntryKind::directory) return consider_given_file(given);

    Result<fs::EntryKind> own = fs::own_kind(given);
    if (!own.ok()) return failed_at(given, std::move(own).take_error());
    if (*own == fs::EntryKind::symlink) {
      return make_error("Refusing symlink or reparse-point directory: " + utf8::to_lossy(given));
    }
    Result<std::string> physical = physical_of(given);
    if (!physical.ok()) return std::move(physical).take_error();
    Result<std::string> key = make_key_(physical->empty() ? given : *physical);
    if (!key.ok()) return std::move(key).take_error();
    std::string folded_key = folded_if_needed(*key);
    if (is_ignored(folded_key)) return {};
    Result<fs::Directory> directory = fs::Directory::open(given);
    if (!directory.ok()) return failed_at(given, std::move(directory).take_error());
    walk_physical_ = std::move(physical).value();
    walk_given_size_ = given.size();
    return walk_given(std::move(directory).value(), given, std::move(key).value(), std::move(folded_key));
  }

  // A file named in the settings passes the same filters as a walked one.
  Status consider_given_file(const std::string& file) {
    if (!is_language_selected(file, settings_.languages, kGrammar)) return {};
    Result<std::string> physical = physical_of(file);
    if (!physical.ok()) return std::move(physical).take_error();
    Result<std::string> key = make_key_(physical->empty() ? file : *physical);
    if (!key.ok()) return std::move(key).take_error();
    std::optional<std::string_view> name = path::file_name(file, kGrammar);
    if (name && is_ignored_file_name(*name)) return {};
    if (is_ignored(folded_if_needed(*key))) return {};
    keep(std::move(key).value(), file, std::move(physical).value());
    return {};
  }

  // Walks a given directory depth first, in listing order: a subdirectory's
  // files come before the entries that follow it. Subtrees are walked on up
  // to kMaxWalkThreads threads (see SubtreeWalk) and their files kept in
  // exactly the order, and with exactly the first failure, of a walk on one
  // thread.
  Status walk_given(fs::Directory top, std::string path, std::string key, std::string folded_key) {
    const WalkRules rules{this, needs_key()};
    SubtreeWalk walk(rules);
    walk.add(std::move(top), std::move(path), std::move(key), std::move(folded_key));
    walk.run();
    return walk.merge([&](WalkedFile& file) { keep(std::move(file.key), std::move(file.path), std::move(file.physical)); },
                      failed_path_);
  }

  // What a walk on any thread reads of the collection: the filters and the
  // given directory being walked, never the kept set.
  struct WalkRules {
    const Collector* collector;
    bool needs_key;
  };

  // A walked file that passed the filters, in the forms keep() takes.
  struct WalkedFile {
    std::string key;
    std::string path;
    std::string physical;
  };

  // One subtree of a walk: its top directory, opened, with its path, key and
  // folded key; the files its walk found, in walk order; where a subtree of
  // its own, handed to another task, comes among them; and the failure that
  // ended it.
  struct WalkTask {
    fs::Directory directory;
    std::string path;
    std::string key;
    std::string folded_key;
    std::vector<WalkedFile> files;
    std::vector<std::pair<size_t, size_t>> subtrees;  // (files before it, task index)
    std::optional<Error> error;
    std::string failed_path;
  };

  // The tasks of one walk and the threads that run them. A walk that meets a
  // subdirectory while few tasks wait hands the subtree to a new task and
  // notes its place; else it walks the subtree itself. The merge then reads
  // the tasks from the first one, stepping into each handed-off subtree at
  // its place, which is the order a walk on one thread takes; it stops at
  // the first failure in that order. Later subtrees may have been walked
  // meanwhile: a walk only reads listings and metadata.
  class SubtreeWalk {
   public:
    explicit SubtreeWalk(const WalkRules& rules) : rules_(rules) {}

    size_t add(fs::Directory directory, std::string path, std::string key, std::string folded_key) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(WalkTask{std::move(directory), std::move(path), std::move(key), std::move(folded_key), {}, {}, {}, {}});
      pending_.push_back(tasks_.size() - 1);
      waiting_.store(pending_.size(), std::memory_order_relaxed);
      ready_.notify_one();
      return tasks_.size() - 1;
    }

    bool wants_task() const { return threads_ > 1 && waiting_.load(std::memory_order_relaxed) < kMaxWaitingTasks; }

    // Walks every task, on the calling thread and on helpers started for it
    // (as many as can be started).
    void run() {
      std::vector<std::thread> helpers;
      // Set before any helper runs; where a helper cannot be started, the
      // threads that run take its share.
      threads_ = std::min(sys::processor_count(), kMaxWalkThreads);
      for (size_t i = 1; i < threads_; ++i) {
        try {
          helpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          break;
        }
      }
      work();
      for (std::thread& helper : helpers) helper.join();
    }

    Status merge(const std::function<void(WalkedFile&)>& keep, std::optional<std::string>& failed_path) {
      struct Place {
        size_t task;
        size_t file = 0;
        size_t subtree = 0;
      };
      std::vector<Place> stack{Place{0}};
      while (!stack.empty()) {
        Place& place = stack.back();
        WalkTask& task = tasks_[place.task];
        if (place.subtree < task.subtrees.size() && task.subtrees[place.subtree].first == place.file) {
          const size_t child = task.subtrees[place.subtree++].second;
          stack.push_back(Place{child});
          continue;
        }
        if (place.file < task.files.size()) {
          keep(task.files[place.file++]);
          continue;
        }
        if (task.error) {
          failed_path = std::move(task.failed_path);
          return std::move(*task.error);
        }
        stack.pop_back();
      }
      return {};
    }

   private:
    static constexpr size_t kMaxWaitingTasks = 16;

    void work() {
      std::unique_lock lock(mutex_);
      for (;;) {
        ready_.wait(lock, [&] { return !pending_.empty() || busy_ == 0; });
        if (pending_.empty()) {
          ready_.notify_all();
          return;
        }
        WalkTask& task = tasks_[pending_.front()];
        pending_.pop_front();
        waiting_.store(pending_.size(), std::memory_order_relaxed);
        ++busy_;
        lock.unlock();
        walk_task(task);
        lock.lock();
        --busy_;
        if (busy_ == 0 && pending_.empty()) ready_.notify_all();
      }
    }

    // Walks one subtree; the open directories are kept on a stack of their
    // own, so a deep tree costs heap, never call stack; the path and the key
    // of the directory being listed are one string each, as is the key's
    // folded form (empty without ignore folders), extended on the way down
    // and cut back on the way up.
    void walk_task(WalkTask& task) {
      const Collector& c = *rules_.collector;
      std::string& path = task.path;
      std::string& key = task.key;
      std::string& folded_key = task.folded_key;
      struct Level {
        fs::Directory directory;
        size_t path_size;
        size_t key_size;
        size_t folded_size;
      };
      std::vector<Level> levels;
      levels.push_back(Level{std::move(task.directory), path.size(), key.size(), folded_key.size()});
      const auto fail = [&](std::string failed_path, Error error) {
        task.failed_path = std::move(failed_path);
        task.error = std::move(error);
      };
      while (!levels.empty()) {
        Result<std::optional<fs::DirectoryEntry>> next = levels.back().directory.next();
        if (!next.ok()) {
          const std::string& entry = levels.back().directory.failed_entry();
          return fail(entry.empty() ? path : path::join(path, entry, kGrammar), std::move(next).take_error());
        }
        if (!next->has_value()) {
          levels.pop_back();
          if (!levels.empty()) {
            path.resize(levels.back().path_size);
            key.resize(levels.back().key_size);
            folded_key.resize(levels.back().folded_size);
          }
          continue;
        }
        const fs::DirectoryEntry& entry = **next;
        switch (entry.kind) {
          case fs::EntryKind::directory: {
            if (!c.ignore_keys_.empty()) {
              path::push(folded_key, folded(entry.name), kGrammar);
              if (c.is_ignored(folded_key)) {
                folded_key.resize(levels.back().folded_size);
                break;
              }
            }
            Result<std::optional<fs::Directory>> child = levels.back().directory.open_listed_child(entry.name);
            if (!child.ok()) return fail(path::join(path, entry.name, kGrammar), std::move(child).take_error());
            if (!child->has_value()) {  // removed since it was listed
              folded_key.resize(levels.back().folded_size);
              break;
            }
            if (wants_task()) {
              std::string child_key = key;
              push_key_name(child_key, entry.name, kGrammar);
              const size_t index = add(std::move(**child), path::join(path, entry.name, kGrammar), std::move(child_key),
                                       folded_key);
              task.subtrees.emplace_back(task.files.size(), index);
              folded_key.resize(levels.back().folded_size);
              break;
            }
            push_key_name(key, entry.name, kGrammar);
            path::push(path, entry.name, kGrammar);
            levels.push_back(Level{std::move(**child), path.size(), key.size(), folded_key.size()});
            break;
          }
          case fs::EntryKind::regular_file:
            if (std::optional<WalkedFile> file = c.consider_walked_file(rules_.needs_key, path, key, folded_key, entry.name)) {
              task.files.push_back(std::move(*file));
            }
            break;
          case fs::EntryKind::symlink:
          case fs::EntryKind::other:
            break;
        }
      }
    }

    const WalkRules& rules_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<WalkTask> tasks_;  // a task stays in place while others are added
    std::deque<size_t> pending_;
    std::atomic<size_t> waiting_{0};
    size_t busy_ = 0;
    size_t threads_ = 1;
  };

  // A walked file needs a language at all and a selected one; both are
  // decided by its name, as is the ignore-files test, so a dropped file costs
  // no allocation.
  std::optional<WalkedFile> consider_walked_file(bool with_key, const std::string& directory_path,
                                                 const std::string& directory_key,
                                                 const std::string& directory_folded_key,
                                                 std::string_view name) const {
    if (!is_language_selected(name, settings_.languages, kGrammar)) return std::nullopt;
    if (is_ignored_file_name(name)) return std::nullopt;
    if (!ignore_keys_.empty() && is_ignored(path::join(directory_folded_key, folded(name), kGrammar))) {
      return std::nullopt;
    }
    WalkedFile file;
    if (with_key) {
      file.key.reserve(directory_key.size() + 1 + name.size());
      file.key = directory_key;
      push_key_name(file.key, name, kGrammar);
    }
    file.path = path::join(directory_path, name, kGrammar);
    if (!walk_physical_.empty()) {
      // Below a given directory that is named by its physical form.
      file.physical = walk_physical_;
      path::push_rest(file.physical, std::string_view(file.path).substr(walk_given_size_), kGrammar);
    }
    return file;
  }

  // Notes the path that a failure of a walk concerns.
  Error failed_at(std::string path, Error error) {
    failed_path_ = std::move(path);
    return error;
  }

  const Settings& settings_;
  KeyMaker make_key_;
  std::vector<std::string> ignore_keys_;
  std::unordered_set<std::string> kept_keys_;
  bool remember_keys_ = false;  // a later given path follows
  std::vector<TargetFile> kept_files_;
  // The given directory being walked: its physical form (empty where its
  // lexical form holds) and the length of its path as given.
  std::string walk_physical_;
  size_t walk_given_size_ = 0;
  std::optional<std::string> failed_path_;
};

}  // namespace

Result<std::string> path_key(std::string_view path, std::string_view cwd, Grammar grammar) {
  if (path.empty()) return make_error("cannot make an empty path absolute");
  std::string key = path::key_form(path, cwd, grammar);
  if (grammar == Grammar::posix) return key;
  return unicode_lowercase(utf8::to_lossy(key));
}

Result<std::string> path_key(std::string_view path) { return KeyMaker()(path); }

Result<std::vector<TargetFile>, CollectionError> collect_target_files(const Settings& settings) {
  return Collector(settings).collect();
}

}  // namespace tvq
