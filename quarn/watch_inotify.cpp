// Where saves come from on Linux: inotify. Windows builds take win32/watch.cpp in its place.
#include "watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Saves end in a close after writing, or in a rename of a finished temporary file (editors that
// keep the old file until the new one is complete). A write that has not ended yet (a truncation,
// a rewrite) counts too: it holds the check back until the writer is done. Deletions and moves
// away make the checked copies of those files stale. Directories made or moved in are watched too.
const uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR | IN_MASK_ADD;
// The parent of a tree's directory: only that directory's going and coming back matter there.
const uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR | IN_MASK_ADD;

}  // namespace

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatch::AddTree(const std::string& root_path) {
  if (fd_ < 0) return false;
  Root root;
  root.path = root_path;
  size_t slash = root_path.find_last_of('/');
  root.parent = slash == std::string::npos ? "." : slash == 0 ? "/" : root_path.substr(0, slash);
  root.name = slash == std::string::npos ? root_path : root_path.substr(slash + 1);
  int parent_wd = inotify_add_watch(fd_, root.parent.c_str(), kParentMask);
  if (parent_wd >= 0) parents_[parent_wd] = root.parent;
  WatchRoot(&root, nullptr);
  roots_.push_back(root);
  return roots_.back().wd >= 0;
}

bool FileWatch::WatchRoot(Root* root, std::vector<std::string>* found) {
  root->wd = AddDirectory(root->path, found);
  return root->wd >= 0;
}

int FileWatch::AddDirectory(const std::string& path, std::vector<std::string>* found) {
  // A directory watched already keeps its watch descriptor.
  int wd = inotify_add_watch(fd_, path.c_str(), kWatchMask);
  if (wd < 0) return -1;
  dirs_[wd] = path;
  DIR* dir = opendir(path.c_str());
  if (!dir) return wd;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st;
    // Symbolic links are not followed: a link back up the tree would never end.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) AddDirectory(child, found);
    else if (found && S_ISREG(st.st_mode) && IsWatchedScriptName(name)) found->push_back(child);
  }
  closedir(dir);
  return wd;
}

void FileWatch::DropDirectory(const std::string& path) {
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    if (it->second == path || IsPathUnder(it->second, path)) {
      inotify_rm_watch(fd_, it->first);
      it = dirs_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::string> FileWatch::TakeSavedFiles() {
  Changes changes;
  TakeChanges(&changes);
  return changes.saved;
}

void FileWatch::TakeChanges(Changes* changes) {
  changes->saved.clear();
  changes->removed.clear();
  changes->roots.clear();
  if (fd_ < 0) return;
  std::vector<std::string>& saved = changes->saved;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: the queue is empty
    for (ssize_t at = 0; at < n;) {
      const inotify_event* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        // Saves were lost: everything may have changed, and a tree may have come back.
        for (Root& root : roots_) {
          bool was_missing = root.wd < 0;
          if (WatchRoot(&root, &saved) && was_missing) changes->roots.emplace_back(root.path, true);
        }
        continue;
      }
      auto parent = parents_.find(ev->wd);
      if (parent != parents_.end() && ev->len > 0 && (ev->mask & IN_ISDIR)) {
        for (Root& root : roots_) {
          if (root.parent != parent->second || root.name != ev->name) continue;
          if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
            // A new directory by the tree's name: watched from now on, and its scripts count as
            // saved. One that replaced the old directory at once takes its place quietly.
            bool was_missing = root.wd < 0;
            if (WatchRoot(&root, &saved) && was_missing) changes->roots.emplace_back(root.path, true);
          } else if (root.wd >= 0) {
            // Deleted or moved away: what is below it is no longer the game's.
            DropDirectory(root.path);
            root.wd = -1;
            changes->removed.push_back(root.path);
            changes->roots.emplace_back(root.path, false);
          }
        }
      }
      auto dir = dirs_.find(ev->wd);
      if (dir == dirs_.end()) continue;
      if (ev->mask & IN_IGNORED) {
        // The directory is gone (or its file system): a tree's own directory is missing now.
        for (Root& root : roots_) {
          if (root.wd != ev->wd) continue;
          root.wd = -1;
          changes->removed.push_back(root.path);
          changes->roots.emplace_back(root.path, false);
        }
        dirs_.erase(dir);
        continue;
      }
      if (ev->len == 0) continue;
      std::string name = ev->name;
      std::string path = dir->second + "/" + name;
      if (ev->mask & IN_ISDIR) {
        // Files may land in a new directory before it is watched: its scripts count as saved.
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
          AddDirectory(path, &saved);
        } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
          DropDirectory(path);
          changes->removed.push_back(path);
        }
      } else if (IsWatchedScriptName(name)) {
        if (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY)) saved.push_back(path);
        else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) changes->removed.push_back(path);
      }
    }
  }
  RemoveRepeatedPaths(&saved);
  RemoveRepeatedPaths(&changes->removed);
}

