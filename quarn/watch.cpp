#include "watch.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Brix/Base.h"
#include "args.h"

namespace {
bool gWatch = false;
int gWatchSource = 0;
const bool gWatchDeclared =
    (AddOption("watch", &gWatch, &gWatchSource, false, "Restart the scripts when a script file is saved"), true);

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// Saves end in a close after writing, or in a rename of a finished temporary file (editors that
// keep the old file until the new one is complete). Directories made or moved in are watched too.
const uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;
}  // namespace

bool IsWatchedScriptName(const std::string& base_name) {
  if (base_name.size() <= 4 || !EndsWith(base_name, ".lua")) return false;
  return base_name[0] != '.' && base_name[0] != '#';
}

// ----- Notifications from the OS -----
FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatch::AddTree(const std::string& root) {
  if (fd_ < 0) return false;
  size_t before = dirs_.size();
  AddDirectory(root, nullptr);
  if (dirs_.size() == before) return false;
  roots_.push_back(root);
  return true;
}

void FileWatch::AddDirectory(const std::string& path, std::vector<std::string>* found) {
  int wd = inotify_add_watch(fd_, path.c_str(), kWatchMask);
  if (wd < 0) return;
  dirs_[wd] = path;
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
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
}

std::vector<std::string> FileWatch::TakeSavedFiles() {
  std::vector<std::string> saved;
  if (fd_ < 0) return saved;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: the queue is empty
    for (ssize_t at = 0; at < n;) {
      const inotify_event* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        // Saves were lost: everything may have changed.
        for (const std::string& root : roots_) AddDirectory(root, &saved);
        continue;
      }
      auto dir = dirs_.find(ev->wd);
      if (dir == dirs_.end()) continue;
      if (ev->mask & IN_IGNORED) {
        dirs_.erase(dir);
        continue;
      }
      if (ev->len == 0) continue;
      std::string name = ev->name;
      std::string path = dir->second + "/" + name;
      if (ev->mask & IN_ISDIR) {
        // Files may land in a new directory before it is watched: its scripts count as saved.
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) AddDirectory(path, &saved);
      } else if ((ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && IsWatchedScriptName(name)) {
        saved.push_back(path);
      }
    }
  }
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const std::string& p : saved)
    if (seen.insert(p).second) unique.push_back(p);
  return unique;
}

// ----- Deciding -----
CompileResult CompileScriptFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {CompileResult::kGone, ""};
  fclose(f);
  lua_State* state = luaL_newstate();
  CompileResult result{CompileResult::kOk, ""};
  if (luaL_loadfile(state, path.c_str()) != 0) {
    const char* message = lua_tostring(state, -1);
    result = {CompileResult::kError, message ? message : "(no message)"};
  }
  lua_close(state);
  return result;
}

bool ReloadDecider::OnSaved(const std::vector<std::string>& saved, std::vector<std::string>* errors) {
  if (saved.empty()) return false;
  pending_.insert(saved.begin(), saved.end());
  bool compiles = true;
  for (auto it = pending_.begin(); it != pending_.end();) {
    CompileResult r = compile_(*it);
    if (r.kind == CompileResult::kGone) {
      it = pending_.erase(it);
      continue;
    }
    if (r.kind == CompileResult::kError) {
      compiles = false;
      if (errors) errors->push_back(r.message);
    }
    ++it;
  }
  if (!compiles || pending_.empty()) return false;
  pending_.clear();
  return true;
}

// ----- Host hooks -----
namespace {
std::unique_ptr<FileWatch> gFileWatch;
std::unique_ptr<ReloadDecider> gReloadDecider;
}  // namespace

void StartScriptWatch() {
  if (!gWatch || gFileWatch) return;
  gFileWatch.reset(new FileWatch());
  if (!gFileWatch->IsOpen()) {
    LOG("Cannot watch the scripts for changes: %s", strerror(errno));
    gFileWatch.reset();
    return;
  }
  gReloadDecider.reset(new ReloadDecider(&CompileScriptFile));
  std::vector<std::string> roots;
  for (const char* root : {"data", "quarn"})
    if (gFileWatch->AddTree(root)) roots.push_back(std::string(root) + "/");
  LOG("Watching the scripts under %s for changes", roots.empty() ? "(nothing)" : Join(roots, " and ").c_str());
}

bool ScriptWatchWantsRestart() {
  if (!gFileWatch) return false;
  std::vector<std::string> saved = gFileWatch->TakeSavedFiles();
  if (saved.empty()) return false;
  std::vector<std::string> errors;
  if (gReloadDecider->OnSaved(saved, &errors)) {
    LOG("Saved %s: restarting the scripts", Join(saved, ", ").c_str());
    return true;
  }
  for (const std::string& e : errors) LOG("Not restarting, a saved script does not compile: %s", e.c_str());
  return false;
}

bool ScriptWatchIsOn() { return gWatch; }
