/*
 * Gives scripts whole-file saves in a per-game directory. The directory comes from the given
 * config name, else the game_id option, else the working directory's name. Each script function
 * checks the save name, does the file work, then passes the outcome through RecText or RecInt.
 * While RecReplaying() is true, writes and removes touch no files and report success, and
 * RecText's answer decides what the script sees. Failures reach scripts as false or nil plus a
 * reason; a bad name is a catchable script error.
 */
#include "core_save.h"

#include "record.h"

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

}  // namespace

// Cut to 64 bytes before mapping, so each byte of a multibyte character becomes its own '_'; for
// example "My Game!" gives "My_Game_".
std::string SafeDirectoryName(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, 64)) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
    out += safe ? c : '_';
  }
  // A leading dot would make a hidden directory, or "." or ".."; for example ".." becomes "_.".
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out.empty() ? "game" : out;
}

std::string GetSaveDirectory() {
  std::string base = SaveBaseDirectory();
  // The config name is joined as given, without SafeDirectoryName.
  if (const std::string* config_name = GetGivenConfigName()) return base + "/" + *config_name + "/";
  std::string id = gGameId;
  if (id.empty()) id = WorkingDirectoryName();
  // Games run from their own directories share the host's name and keep apart below it.
  return base + "/VEX./" + SafeDirectoryName(id) + "/";
}

const char* BadSaveNameReason(const std::string& name) {
  // Tested first so that name[0] below always exists.
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxSaveName) return "the name is longer than 200 bytes";
  if (name.find('\0') != std::string::npos) return "the name holds a NUL byte";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "the name holds a path separator; saves are plain file names";
  if (name[0] == '.') return "the name starts with a dot (\".\", \"..\" and hidden files are not save names)";
  return nullptr;
}

// ----- Script functions -----

namespace {
// The name argument, or a script error the script can catch.
std::string CheckedSaveName(lua_State* L, const char* function) {
  size_t length = 0;
  const char* data = luaL_checklstring(L, 1, &length);
  std::string name(data, length);
  // luaL_error does not return, so only a valid name reaches the return.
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
  // RecText returns the failure flag, and the reason travels with it, so the script gets the same
  // answer in a replay.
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
  // The count goes through RecInt first, so the list is resized to that count before each name is
  // passed through RecText.
  names.resize((size_t)RecInt(RecSource::kSaveList, (int)names.size()));
  for (std::string& name : names) RecText(RecSource::kSaveList, &name, true);
  lua_createtable(L, (int)names.size(), 0);
  for (size_t i = 0; i < names.size(); i++) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    // Lua arrays start at 1.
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
  // Each function becomes a global of the same name.
  for (const luaL_Reg& f : kFunctions) {
    lua_pushcfunction(L, f.func);
    lua_setglobal(L, f.name);
  }
}
