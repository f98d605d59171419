#include "watch.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"
#include "args.h"
#include "util.h"

namespace {
bool gWatch = false;
int gWatchSource = 0;
const OptionDeclaration gWatchOption("watch", &gWatch, &gWatchSource, false,
                                     "Restart the scripts when a script file is saved");

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// Whether a failed read of a regular file means there is none: no file, or a file of another
// kind (refused as such, or a socket or a device that cannot be opened).
bool IsMissing(int error) {
  return error == ENOENT || error == ENOTDIR || error == EISDIR || error == EINVAL || error == ENXIO ||
         error == ENODEV;
}

// "./data//x.lua" and "data/x.lua" name the same checked copy.
std::string NormalScriptPath(const std::string& path) {
  std::string out;
  size_t i = 0;
  while (path.compare(i, 2, "./") == 0) {
    i += 2;
    while (i < path.size() && path[i] == '/') ++i;
  }
  for (; i < path.size(); ++i) {
    if (path[i] == '/' && !out.empty() && out.back() == '/') continue;
    if (path[i] == '.' && !out.empty() && out.back() == '/' && i + 1 < path.size() && path[i + 1] == '/') {
      ++i;
      continue;
    }
    out += path[i];
  }
  return out;
}
}  // namespace

bool IsWatchedScriptName(const std::string& base_name) {
  if (base_name.size() <= 4 || !EndsWith(base_name, ".lua")) return false;
  return base_name[0] != '.' && base_name[0] != '#';
}

bool IsPathUnder(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/';
}

// Keeps the first of each path, in order.
void RemoveRepeatedPaths(std::vector<std::string>* paths) {
  if (paths->size() < 2) return;
  std::set<std::string> seen;
  size_t kept = 0;
  for (size_t i = 0; i < paths->size(); ++i)
    if (seen.insert((*paths)[i]).second) {
      if (kept != i) (*paths)[kept] = std::move((*paths)[i]);
      ++kept;
    }
  paths->resize(kept);
}


// ----- Deciding -----
namespace {
bool IsBootstrapPath(const std::string& path) {
  return EndsWith(path, "/wrap.lua") && (path == "data/wrap.lua" || path == "quarn/wrap.lua" ||
                                         EndsWith(path, "/data/wrap.lua") || EndsWith(path, "/quarn/wrap.lua"));
}

// Run in the scratch state with the compiled chunk: whether the chunk's code never names the
// dispatcher every call of the host goes through (as a global, a field or a string, in any of its
// functions). Only generic_wrap: a game may leave out the other entry points, which then do
// nothing. The compiled constants are read; nothing of the chunk runs. A chunk that loads other
// files may get it from there, so it passes; so does everything when the constants cannot be read.
const char kMissingEntryPoints[] = R"(
local chunk = ...
local ok, util = pcall(require, "jit.util")
if not ok then return "" end
local named = {}
local function scan(proto)
  local i = -1
  while true do
    local k = util.funck(proto, i)
    if k == nil then return end
    if type(k) == "string" then named[k] = true elseif type(k) == "proto" then scan(k) end
    i = i - 1
  end
end
scan(chunk)
if named.dofile or named.loadfile or named.require or named.generic_wrap then return "" end
return "generic_wrap"
)";
}  // namespace

CompileResult CompileScriptFile(const std::string& path) {
  CompileResult result{CompileResult::kOk, "", ""};
  if (!OsReadRegularFile(path, &result.bytes)) {
    if (IsMissing(errno)) return {CompileResult::kGone, "", ""};
    return {CompileResult::kError, StringPrintf("cannot read %s: %s", path.c_str(), strerror(errno)), ""};
  }
  lua_State* state = luaL_newstate();
  std::string chunk_name = "@" + path;
  if (luaL_loadbuffer(state, result.bytes.data(), result.bytes.size(), chunk_name.c_str()) != 0) {
    const char* message = lua_tostring(state, -1);
    result = {CompileResult::kError, message ? message : "(no message)", ""};
  } else if (IsBootstrapPath(path)) {
    luaL_openlibs(state);
    if (luaL_loadstring(state, kMissingEntryPoints) == 0) {
      lua_insert(state, -2);
      if (lua_pcall(state, 1, 1, 0) == 0 && lua_isstring(state, -1) && lua_objlen(state, -1) > 0)
        result = {CompileResult::kError,
                  StringPrintf("%s: defines no %s (is it empty or half-written?)", path.c_str(), lua_tostring(state, -1)),
                  ""};
    }
  }
  lua_close(state);
  return result;
}

void ReloadDecider::OnSaved(const std::vector<std::string>& saved, int64_t now_ms) {
  if (saved.empty()) return;
  for (const std::string& path : saved) {
    if (pending_.insert(path).second) recent_.push_back(path);
  }
  unsettled_ = true;
  last_save_ms_ = now_ms;
}

void ReloadDecider::OnRemoved(const std::vector<std::string>& removed) {
  for (const std::string& removed_path : removed) {
    std::string gone = NormalScriptPath(removed_path);
    auto stale = [&gone](const std::string& path) { return path == gone || IsPathUnder(path, gone); };
    for (auto it = snapshot_.begin(); it != snapshot_.end();) it = stale(it->first) ? snapshot_.erase(it) : std::next(it);
  }
}

ReloadDecider::Decision ReloadDecider::Decide(int64_t now_ms, std::vector<std::string>* errors,
                                              std::vector<std::string>* restarted) {
  if (!unsettled_ || now_ms - last_save_ms_ < settle_ms_) return kNothing;
  unsettled_ = false;
  ScriptSnapshot checked;
  bool compiles = true;
  for (auto it = pending_.begin(); it != pending_.end();) {
    CompileResult r = compile_(*it);
    if (r.kind == CompileResult::kGone) {
      snapshot_.erase(NormalScriptPath(*it));
      recent_.erase(std::remove(recent_.begin(), recent_.end(), *it), recent_.end());
      it = pending_.erase(it);
      continue;
    }
    if (r.kind == CompileResult::kError) {
      compiles = false;
      if (errors) errors->push_back(r.message);
    } else {
      checked[*it] = std::move(r.bytes);
    }
    ++it;
  }
  if (!compiles) return kHeld;
  if (pending_.empty()) return kNothing;
  for (auto& c : checked) snapshot_[NormalScriptPath(c.first)] = std::move(c.second);
  if (restarted) *restarted = recent_;
  pending_.clear();
  recent_.clear();
  return kRestart;
}

// ----- Loading scripts -----
namespace {
std::unique_ptr<FileWatch> gFileWatch;
std::unique_ptr<ReloadDecider> gReloadDecider;
}  // namespace

namespace {
// The messages of the runtime's own loader where it would give one: "cannot open" with the
// system's reason when the file cannot be opened, "cannot read" when it opens but gives no
// script (a directory: "Is a directory"). A FIFO or a device, which that loader would wait on
// or read without end, is refused with a reason of its own, and so is a name that a NUL byte
// would cut short (it would load another file than the one named).
void PushLoadFailure(lua_State* L, const std::string& path, int error) {
  if (path.find('\0') != std::string::npos)
    lua_pushfstring(L, "cannot open %s: the file name holds a NUL byte", path.c_str());
  else if (error == EINVAL)
    lua_pushfstring(L, "cannot open %s: not a regular file", path.c_str());
  else
    lua_pushfstring(L, "cannot %s %s: %s", error == EISDIR || error == EIO ? "read" : "open", path.c_str(),
                    strerror(error));
}

// mode as for load: null for text and binary chunks alike.
int LoadScript(lua_State* L, const std::string& path, const ScriptSnapshot* snapshot, const char* mode) {
  std::string chunk_name = "@" + path;
  const std::string* bytes = nullptr;
  std::string read;
  if (snapshot) {
    auto copy = snapshot->find(NormalScriptPath(path));
    if (copy != snapshot->end()) bytes = &copy->second;
  }
  if (!bytes) {
    if (!OsReadRegularFile(path, &read)) {
      PushLoadFailure(L, path, errno);
      return LUA_ERRFILE;
    }
    bytes = &read;
  }
  return luaL_loadbufferx(L, bytes->data(), bytes->size(), chunk_name.c_str(), mode);
}

const ScriptSnapshot* CheckedCopies() { return gReloadDecider ? &gReloadDecider->snapshot() : nullptr; }
}  // namespace

int LoadScriptFile(lua_State* L, const std::string& path) { return LoadScript(L, path, CheckedCopies(), nullptr); }

int LoadScriptFileFrom(lua_State* L, const std::string& path, const ScriptSnapshot* snapshot) {
  return LoadScript(L, path, snapshot, nullptr);
}

namespace {
// dofile ([filename]): no file name reads standard input as before.
int ScriptDofile(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_optlstring(L, 1, nullptr, &length);
  lua_settop(L, 1);
  int status = name ? LoadScriptFile(L, std::string(name, length)) : luaL_loadfile(L, nullptr);
  if (status != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// loadfile ([filename [, mode [, env]]]): the chunk, or nil and the message.
int ScriptLoadfile(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_optlstring(L, 1, nullptr, &length);
  const char* mode = luaL_optstring(L, 2, nullptr);
  lua_settop(L, 3);
  int status = name ? LoadScript(L, std::string(name, length), CheckedCopies(), mode) : luaL_loadfilex(L, nullptr, mode);
  if (status != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (lua_istable(L, 3)) {
    lua_pushvalue(L, 3);
    lua_setfenv(L, -2);
  }
  return 1;
}

// The name require and its searchers are given. A NUL byte would reach the searchers cut short
// and load (and record under the whole name) another module than the one named.
const char* ModuleName(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  if (strlen(name) != length) luaL_argerror(L, 1, "module name holds a NUL byte");
  return name;
}

// The first file for `name` on the search path in package field `field` (path or cpath) that
// opens as a regular file, without blocking: the searchers' own look passes over a FIFO (which
// would hold the start until a writer came) and takes a directory. True with *found set; false
// with the "no file" lines of every name tried. The package table is at `package`.
bool FindModuleFile(lua_State* L, int package, const char* field, const std::string& name, std::string* found,
                    std::string* not_found) {
  lua_getfield(L, package, field);
  const char* path = lua_tostring(L, -1);
  if (!path) luaL_error(L, LUA_QL("package.%s") " must be a string", field);
  std::string templates = path;
  lua_pop(L, 1);
  std::string file_part = luaL_gsub(L, name.c_str(), ".", LUA_DIRSEP);
  lua_pop(L, 1);
  not_found->clear();
  for (size_t at = 0; at < templates.size();) {
    size_t end = templates.find(';', at);
    if (end == std::string::npos) end = templates.size();
    if (end == at) {
      ++at;
      continue;
    }
    std::string filename = luaL_gsub(L, templates.substr(at, end - at).c_str(), LUA_PATH_MARK, file_part.c_str());
    lua_pop(L, 1);
    at = end;
    if (FILE* file = OsOpenRegularFile(filename)) {
      fclose(file);
      *found = filename;
      return true;
    }
    *not_found += "\n\tno file '" + filename + "'";
  }
  return false;
}

// The Lua file searcher of require, with package.path as before. Upvalue 1: the package table
// the runtime's own searcher reads (the others are unused here).
int ScriptSearchLuaFile(lua_State* L) {
  const char* name = ModuleName(L);
  std::string filename, not_found;
  if (!FindModuleFile(L, lua_upvalueindex(1), "path", name, &filename, &not_found)) {
    lua_pushlstring(L, not_found.data(), not_found.size());
    return 1;
  }
  if (LoadScriptFile(L, filename) != 0)
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name, filename.c_str(),
                      lua_tostring(L, -1));
  return 1;
}

// The C library searchers of require (one library per module, and the all-in-one library of a
// module's root). The file is found here, only a regular one; loading it (the entry function's
// name, keeping the library open) stays with the runtime's own searcher, which is pointed at
// that one file. Upvalues: the package table that searcher reads, the searcher, and whether it
// looks for the root of the name ("a" for "a.b.c").
int ScriptSearchCLibrary(lua_State* L) {
  const char* name = ModuleName(L);
  lua_settop(L, 1);
  std::string search = name;
  if (lua_toboolean(L, lua_upvalueindex(3))) {
    const char* dot = strchr(name, '.');
    if (!dot) return 0;  // a name without a root has no all-in-one library
    search.assign(name, dot - name);
  }
  const int package = lua_upvalueindex(1);
  std::string filename, not_found;
  if (!FindModuleFile(L, package, "cpath", search, &filename, &not_found)) {
    lua_pushlstring(L, not_found.data(), not_found.size());
    return 1;
  }
  // The runtime's searcher would read these characters as more names or as the module's place.
  if (filename.find_first_of(";" LUA_PATH_MARK) != std::string::npos)
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\tthe file name holds ';' or '%s'",
                      name, filename.c_str(), LUA_PATH_MARK);
  lua_getfield(L, package, "cpath");  // 2: the search path, put back afterwards
  lua_pushlstring(L, filename.data(), filename.size());
  lua_setfield(L, package, "cpath");
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, 1);
  int status = lua_pcall(L, 1, 1, 0);
  lua_pushvalue(L, 2);
  lua_setfield(L, package, "cpath");
  if (status != 0) lua_error(L);
  return 1;
}

// require (name): as before, but a name with a NUL byte is an error. Upvalue 1: the runtime's own.
int ScriptRequire(lua_State* L) {
  ModuleName(L);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// Puts `searcher` in place of the runtime's own at `index` of package.loaders (at the top of the
// stack), with the upvalues the searchers above take: the package table the runtime's searcher
// reads, that searcher, and `root`.
void ReplaceSearcher(lua_State* L, int index, lua_CFunction searcher, bool root) {
  lua_rawgeti(L, -1, index);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfenv(L, -1);
  lua_insert(L, -2);
  lua_pushboolean(L, root);
  lua_pushcclosure(L, searcher, 3);
  lua_rawseti(L, -2, index);
}
}  // namespace

void InstallScriptLoaders(lua_State* L) {
  lua_register(L, "dofile", &ScriptDofile);
  lua_register(L, "loadfile", &ScriptLoadfile);
  lua_getglobal(L, "require");
  if (lua_isfunction(L, -1)) {
    lua_pushcclosure(L, &ScriptRequire, 1);
    lua_setglobal(L, "require");
  } else {
    lua_pop(L, 1);
  }
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      ReplaceSearcher(L, 2, &ScriptSearchLuaFile, false);
      ReplaceSearcher(L, 3, &ScriptSearchCLibrary, false);
      ReplaceSearcher(L, 4, &ScriptSearchCLibrary, true);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// ----- Host hooks -----
namespace {
FileWatch::Changes gChanges;
const char* const kRoots[] = {"data", "quarn"};
RefusedSaves gRefusedSaves;

void SetRefusedSaves(std::vector<std::string> errors) {
  if (errors == gRefusedSaves.errors) return;
  gRefusedSaves.errors = std::move(errors);
  ++gRefusedSaves.generation;
}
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
  for (const char* root : kRoots)
    if (gFileWatch->AddTree(root)) roots.push_back(std::string(root) + "/");
  LOG("Watching the scripts under %s for changes", roots.empty() ? "(nothing)" : Join(roots, " and ").c_str());
}

bool ScriptWatchWantsRestart() {
  if (!gFileWatch) return false;
  gFileWatch->TakeChanges(&gChanges);
  if (!gChanges.empty()) {
    for (const auto& root : gChanges.roots) {
      if (root.second) LOG("Watching the scripts under %s/ for changes again: the directory is back", root.first.c_str());
      else LOG("Not watching the scripts under %s/ any more: the directory is gone", root.first.c_str());
    }
    // Removed first: a file deleted and made again within one pass is a save.
    gReloadDecider->OnRemoved(gChanges.removed);
    gReloadDecider->OnSaved(gChanges.saved, system()->GetTime());
  }
  if (!gReloadDecider->settling()) return false;
  std::vector<std::string> errors, restarted;
  switch (gReloadDecider->Decide(system()->GetTime(), &errors, &restarted)) {
    case ReloadDecider::kRestart:
      LOG("Saved %s: restarting the scripts", Join(restarted, ", ").c_str());
      SetRefusedSaves({});
      return true;
    case ReloadDecider::kHeld:
      for (const std::string& e : errors) LOG("Not restarting, a saved script does not compile: %s", e.c_str());
      SetRefusedSaves(std::move(errors));
      return false;
    case ReloadDecider::kNothing:
      // The files that did not compile are gone: nothing holds the restart back any more.
      SetRefusedSaves({});
      break;
  }
  return false;
}

bool ScriptWatchIsOn() { return gWatch; }

const RefusedSaves& ScriptWatchRefusedSaves() { return gRefusedSaves; }
