// Save files of the game: whole files in a directory of its own under the per-user data
// directory, written so that a crash or power loss at any moment leaves either the old file or
// the new one, whole.
#pragma once

#include <string>
#include <vector>

struct lua_State;

// The game's save directory, with a trailing separator: under $XDG_DATA_HOME (or
// ~/.local/share), named by the game's config_name when it gives one, else "VEX./" and the
// game_id option or the name of the game directory, in safe characters only.
std::string GetSaveDirectory();
// Letters, digits, '.', '_' and '-' only; anything else becomes '_', a leading dot too; at most
// 64 bytes; "game" when nothing is left.
std::string SafeDirectoryName(const std::string& name);

// Why `name` cannot be a save name, or null when it can: a plain file name of 1 to
// kMaxSaveName bytes, no separator, no NUL, not starting with a dot (those are the writer's
// temporary files).
const char* BadSaveNameReason(const std::string& name);
constexpr size_t kMaxSaveName = 200;

// What the system gives the saves (save_files.cpp, or its Windows counterpart): the per-user
// data directory without a trailing separator ($XDG_DATA_HOME or ~/.local/share; "." without a
// home), and the last part of the working directory's path ("" when unknown).
std::string SaveBaseDirectory();
std::string WorkingDirectoryName();

// Writes `text` as the whole file `name` in `dir` (created when missing): a temporary file in
// the same directory is written, flushed to the disk and renamed over the old file, and the
// directory is flushed too. False with the reason when any step fails; the old file is then
// untouched and the temporary file gone.
bool WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text,
                         std::string* reason);
// The whole file; false with the reason when it cannot be read (missing: errno's text).
bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason, bool* missing);
// Names of the save files in `dir`, sorted byte-wise; none when it does not exist.
std::vector<std::string> ListSaveFiles(const std::string& dir);
bool RemoveSaveFile(const std::string& dir, const std::string& name, std::string* reason);

// GetSaveDirectory, Save_Write, Save_Read, Save_List and Save_Remove for scripts.
void RegisterSaveFunctions(lua_State* L);
