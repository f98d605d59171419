#include "core_save.h"

#include "record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "args.h"
#include "os.h"

namespace {
std::string gGameId;
int gGameIdSource = 0;
const OptionDeclaration gGameIdOption("game_id", &gGameId, &gGameIdSource, std::string(""),
                                      "Name of the game's save directory when it sets no config_name");

std::string ErrnoText(const char* step) { return std::string(step) + ": " + strerror(errno); }

// Flushes a directory's entries (a rename or an unlink in it) to the disk.
bool SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Every missing directory of `path`, the last one private to the user.
bool MakeDirectories(const std::string& path) {
  std::string built;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t next = path.find('/', pos + 1);
    if (next == std::string::npos) next = path.size();
    built = path.substr(0, next);
    pos = next;
    if (built.empty() || built == "/") continue;
    if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= (size_t)n;
  }
  return true;
}
}  // namespace

std::string SafeDirectoryName(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, 64)) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
    out += safe ? c : '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out.empty() ? "game" : out;
}

std::string GetSaveDirectory() {
  std::string base;
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg == '/') base = xdg;
  else if (home && *home) base = std::string(home) + "/.local/share";
  else base = ".";
  if (const std::string* config_name = GetGivenConfigName()) return base + "/" + *config_name + "/";
  std::string id = gGameId;
  if (id.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd))) {
      std::string dir = cwd;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      id = dir.substr(dir.rfind('/') + 1);
    }
  }
  // Games run from their own directories share the host's name and keep apart below it.
  return base + "/VEX./" + SafeDirectoryName(id) + "/";
}

const char* BadSaveNameReason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxSaveName) return "the name is longer than 200 bytes";
  if (name.find('\0') != std::string::npos) return "the name holds a NUL byte";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "the name holds a path separator; saves are plain file names";
  if (name[0] == '.') return "the name starts with a dot (\".\", \"..\" and hidden files are not save names)";
  return nullptr;
}

bool WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text,
                         std::string* reason) {
  if (!MakeDirectories(dir)) {
    *reason = ErrnoText("cannot make the save directory");
    return false;
  }
  std::string temp = dir + "." + name + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    *reason = ErrnoText("cannot create a temporary file");
    return false;
  }
  const char* step = nullptr;
  if (!WriteAll(fd, text.data(), text.size())) step = "cannot write";
  else if (fsync(fd) != 0) step = "cannot flush to the disk";
  int saved = errno;
  if (close(fd) != 0 && !step) {
    step = "cannot close";
    saved = errno;
  }
  if (!step && rename(temp.c_str(), (dir + name).c_str()) != 0) {
    step = "cannot replace the old file";
    saved = errno;
  }
  if (step) {
    unlink(temp.c_str());
    errno = saved;
    *reason = ErrnoText(step);
    return false;
  }
  // The rename is what makes the new file the save; it lasts once the directory is on disk.
  if (!SyncDirectory(dir)) {
    *reason = ErrnoText("written, but the directory could not be flushed to the disk");
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason, bool* missing) {
  *missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *reason = ErrnoText("cannot open");
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *reason = "not a regular file";
    return false;
  }
  text->clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = ErrnoText("cannot read");
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(chunk, (size_t)n);
  }
  close(fd);
  return true;
}

std::vector<std::string> ListSaveFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    if (BadSaveNameReason(name) || stat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool RemoveSaveFile(const std::string& dir, const std::string& name, std::string* reason) {
  if (unlink((dir + name).c_str()) != 0) {
    *reason = ErrnoText("cannot remove");
    return false;
  }
  SyncDirectory(dir);
  return true;
}

// ----- Script functions -----

namespace {
// The name argument, or a script error the script can catch.
std::string CheckedSaveName(lua_State* L, const char* function) {
  size_t length = 0;
  const char* data = luaL_checklstring(L, 1, &length);
  std::string name(data, length);
  if (const char* why = BadSaveNameReason(name)) luaL_error(L, "%s: bad save name \"%s\": %s", function, data, why);
  return name;
}

int PushFailure(lua_State* L, const std::string& reason) {
  lua_pushboolean(L, 0);
  lua_pushlstring(L, reason.data(), reason.size());
  return 2;
}

int ScriptGetSaveDirectory(lua_State* L) {
  std::string dir = GetSaveDirectory();
  RecText(RecSource::kSaveDirectory, &dir, true);
  lua_pushlstring(L, dir.data(), dir.size());
  return 1;
}

int ScriptSaveWrite(lua_State* L) {
  std::string name = CheckedSaveName(L, "Save_Write");
  size_t length = 0;
  const char* data = luaL_checklstring(L, 2, &length);
  std::string reason;
  // A replay writes nothing over the player's saves: the recorded answer stands for the write.
  const bool written = RecReplaying() || WriteFileAtomically(GetSaveDirectory(), name, std::string(data, length), &reason);
  if (RecText(RecSource::kSaveWrite, &reason, !written)) return PushFailure(L, reason);
  lua_pushboolean(L, 1);
  return 1;
}

int ScriptSaveRead(lua_State* L) {
  std::string name = CheckedSaveName(L, "Save_Read");
  std::string text, reason;
  bool missing = false;
  // The text read, or nothing and then why not.
  if (!RecText(RecSource::kSaveRead, &text, ReadWholeFile(GetSaveDirectory() + name, &text, &reason, &missing))) {
    RecText(RecSource::kSaveRead, &reason, true);
    lua_pushnil(L);
    lua_pushlstring(L, reason.data(), reason.size());
    return 2;
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int ScriptSaveList(lua_State* L) {
  std::vector<std::string> names = ListSaveFiles(GetSaveDirectory());
  names.resize((size_t)RecInt(RecSource::kSaveList, (int)names.size()));
  for (std::string& name : names) RecText(RecSource::kSaveList, &name, true);
  lua_createtable(L, (int)names.size(), 0);
  for (size_t i = 0; i < names.size(); i++) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, (int)i + 1);
  }
  return 1;
}

int ScriptSaveRemove(lua_State* L) {
  std::string name = CheckedSaveName(L, "Save_Remove");
  std::string reason;
  const bool removed = RecReplaying() || RemoveSaveFile(GetSaveDirectory(), name, &reason);
  if (RecText(RecSource::kSaveRemove, &reason, !removed)) return PushFailure(L, reason);
  lua_pushboolean(L, 1);
  return 1;
}
}  // namespace

void RegisterSaveFunctions(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"GetSaveDirectory", &ScriptGetSaveDirectory}, {"Save_Write", &ScriptSaveWrite},
      {"Save_Read", &ScriptSaveRead},                 {"Save_List", &ScriptSaveList},
      {"Save_Remove", &ScriptSaveRemove},
  };
  for (const luaL_Reg& f : kFunctions) {
    lua_pushcfunction(L, f.func);
    lua_setglobal(L, f.name);
  }
}
