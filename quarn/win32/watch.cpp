// Where saves come from on Windows: ReadDirectoryChangesW, one overlapped read per tree (its
// whole subtree, folders made later included) and one per tree's parent folder (for the tree's
// folder going away and coming back). TakeChanges only asks whether the reads have completed.
#include "watch.h"

#include <windows.h>

#include <memory>

#include "OsWin32.h"

struct FileWatch::Native {
  struct Read {
    std::string path;   // the folder read
    bool subtree = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped = {};
    alignas(DWORD) unsigned char buffer[32768];
    bool pending = false;
  };
  // Per root: its own read (null while the folder is missing) and its parent's.
  std::vector<std::unique_ptr<Read>> tree_reads, parent_reads;
};

namespace {
const DWORD kTreeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_SIZE;

// Starts (or starts again) the read of a folder's changes; false when the folder is gone.
bool Arm(FileWatch::Native::Read* read) {
  if (read->handle == INVALID_HANDLE_VALUE) {
    // Shared for deletion, so that the watch never keeps the game's folders from being removed.
    read->handle = CreateFileW(OsWide(read->path).c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (read->handle == INVALID_HANDLE_VALUE) return false;
    read->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ResetEvent(read->overlapped.hEvent);
  read->pending = ReadDirectoryChangesW(read->handle, read->buffer, sizeof(read->buffer), read->subtree,
                                        read->subtree ? kTreeFilter : FILE_NOTIFY_CHANGE_DIR_NAME, nullptr,
                                        &read->overlapped, nullptr) != 0;
  return read->pending;
}

void Close(FileWatch::Native::Read* read) {
  if (read->handle == INVALID_HANDLE_VALUE) return;
  if (read->pending) {
    CancelIoEx(read->handle, &read->overlapped);
    DWORD ignored;
    GetOverlappedResult(read->handle, &read->overlapped, &ignored, TRUE);
  }
  CloseHandle(read->handle);
  CloseHandle(read->overlapped.hEvent);
  read->handle = INVALID_HANDLE_VALUE;
  read->pending = false;
}

// The scripts below a folder (found when a folder appears).
void ListScripts(const std::string& dir, std::vector<std::string>* found) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(OsWide(dir + "/*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = OsUtf8(data.cFileName);
    if (name == "." || name == "..") continue;
    // Links (junctions) are not followed: one back up the tree would never end.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListScripts(dir + "/" + name, found);
    else if (IsWatchedScriptName(name)) found->push_back(dir + "/" + name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(OsWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Takes a completed read's records (name relative to the folder, '/' between parts, and the
// action); false while the read is still waiting. An overflowed read yields one record with an
// empty name and action 0.
template <typename F>
bool Drain(FileWatch::Native::Read* read, F on_record) {
  if (!read->pending) return false;
  DWORD n = 0;
  if (!GetOverlappedResult(read->handle, &read->overlapped, &n, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
    read->pending = false;  // the folder went away under the read
    on_record(std::string(), 0);
    return true;
  }
  read->pending = false;
  if (n == 0) {
    on_record(std::string(), 0);
    return true;
  }
  for (DWORD at = 0;;) {
    const FILE_NOTIFY_INFORMATION* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(read->buffer + at);
    std::string name = OsUtf8(std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR)));
    for (char& c : name)
      if (c == '\\') c = '/';
    on_record(name, info->Action);
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  return true;
}
}  // namespace

FileWatch::FileWatch() : fd_(0), native_(new Native) {}

FileWatch::~FileWatch() {
  // A tree whose folder is missing has no read.
  for (auto& read : native_->tree_reads)
    if (read) Close(read.get());
  for (auto& read : native_->parent_reads) Close(read.get());
  delete native_;
}

bool FileWatch::AddTree(const std::string& root_path) {
  Root root;
  root.path = root_path;
  size_t slash = root_path.find_last_of('/');
  root.parent = slash == std::string::npos ? "." : slash == 0 ? "/" : root_path.substr(0, slash);
  root.name = slash == std::string::npos ? root_path : root_path.substr(slash + 1);
  auto parent = std::make_unique<Native::Read>();
  parent->path = root.parent;
  Arm(parent.get());
  native_->parent_reads.push_back(std::move(parent));
  native_->tree_reads.push_back(nullptr);
  roots_.push_back(root);
  return WatchRoot(&roots_.back(), nullptr);
}

bool FileWatch::WatchRoot(Root* root, std::vector<std::string>* found) {
  size_t index = (size_t)(root - roots_.data());
  std::unique_ptr<Native::Read>& read = native_->tree_reads[index];
  if (read) Close(read.get());
  read = std::make_unique<Native::Read>();
  read->path = root->path;
  read->subtree = true;
  if (!IsDirectory(root->path) || !Arm(read.get())) {
    read.reset();
    root->wd = -1;
    return false;
  }
  root->wd = (int)index;
  if (found) ListScripts(root->path, found);
  return true;
}

// Not used on Windows: one read covers a whole tree.
int FileWatch::AddDirectory(const std::string&, std::vector<std::string>*) { return -1; }
void FileWatch::DropDirectory(const std::string&) {}

std::vector<std::string> FileWatch::TakeSavedFiles() {
  Changes changes;
  TakeChanges(&changes);
  return changes.saved;
}

void FileWatch::TakeChanges(Changes* changes) {
  changes->saved.clear();
  changes->removed.clear();
  changes->roots.clear();
  std::vector<std::string>& saved = changes->saved;
  for (size_t i = 0; i < roots_.size(); ++i) {
    Root& root = roots_[i];
    // The parent's folder names: the tree's folder going away or (back) into place.
    Native::Read* parent = native_->parent_reads[i].get();
    bool gone = false, came = false;
    if (Drain(parent, [&](const std::string& name, DWORD action) {
          if (action == 0) came = gone = true;  // lost track: look again
          if (name != root.name) return;
          if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) gone = true;
          if (action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME) came = true;
        }))
      Arm(parent);
    if (gone && root.wd >= 0 && !IsDirectory(root.path)) {
      Close(native_->tree_reads[i].get());
      native_->tree_reads[i].reset();
      root.wd = -1;
      changes->removed.push_back(root.path);
      changes->roots.emplace_back(root.path, false);
    }
    if ((came || gone) && root.wd < 0 && IsDirectory(root.path) && WatchRoot(&root, &saved))
      changes->roots.emplace_back(root.path, true);
    Native::Read* tree = native_->tree_reads[i].get();
    if (!tree) continue;
    bool rescan = false;
    if (Drain(tree, [&](const std::string& name, DWORD action) {
          if (action == 0) {
            rescan = true;
            return;
          }
          std::string path = root.path + "/" + name;
          std::string base = name.substr(name.find_last_of('/') + 1);
          if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) {
            // A script, or a folder with everything below it.
            changes->removed.push_back(path);
          } else if (IsDirectory(path)) {
            if (action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME) ListScripts(path, &saved);
          } else if (IsWatchedScriptName(base)) {
            saved.push_back(path);
          }
        })) {
      if (rescan) ListScripts(root.path, &saved);
      if (!Arm(tree) && !IsDirectory(root.path)) {
        Close(tree);
        native_->tree_reads[i].reset();
        root.wd = -1;
        changes->removed.push_back(root.path);
        changes->roots.emplace_back(root.path, false);
      }
    }
  }
  RemoveRepeatedPaths(&saved);
  RemoveRepeatedPaths(&changes->removed);
}
