// Live reload: with the option "watch" on, saving a script of the game restarts the scripts the
// way F12 does, once every script saved since the last restart compiles.
//
// Three pieces, so that each can be tested alone: which file names count (IsWatchedScriptName),
// where saves come from (FileWatch, the only part that talks to the OS), and when a set of saves
// may restart the game (ReloadDecider). The host only calls StartScriptWatch once and
// ScriptWatchWantsRestart once per pass.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

// True for the base name of a file whose save should reload the game: a ".lua" file that is not
// an editor's lock or auto-save file (those begin with "." or "#").
bool IsWatchedScriptName(const std::string& base_name);

// Whether path lies below directory ("a/b" is below "a", "ab" is not).
bool IsPathUnder(const std::string& path, const std::string& directory);
// Keeps the first of each path, in order.
void RemoveRepeatedPaths(std::vector<std::string>* paths);

// Reports the scripts that were saved under a few directory trees, subdirectories included (also
// those made later), and notices a tree's directory going away and coming back. Never blocks and
// never reads the disk per pass: the kernel queues the notifications, TakeChanges drains that
// queue (one read that finds it empty, and no allocation, when nothing happened).
class FileWatch {
 public:
  // What one drain of the queue found.
  struct Changes {
    // Scripts written and closed, moved in, being written, or found in a directory that appeared
    // (root + "/" + path below it), each once, in the order first seen.
    std::vector<std::string> saved;
    // Scripts deleted or moved away.
    std::vector<std::string> removed;
    // Trees whose directory went away (false) or came back and is watched again (true).
    std::vector<std::pair<std::string, bool>> roots;
    bool empty() const { return saved.empty() && removed.empty() && roots.empty(); }
  };

  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // False when the notification queue could not be created.
  bool IsOpen() const { return fd_ >= 0; }
  // Watches root and every directory below it, and root's parent for root being made again.
  // False when root is no directory now (or cannot be watched); it is watched from when it
  // appears. The other trees are unaffected.
  bool AddTree(const std::string& root);
  // Fills *changes (emptied first; its storage is reused) with what happened since the last call.
  void TakeChanges(Changes* changes);
  // The saved scripts of TakeChanges alone.
  std::vector<std::string> TakeSavedFiles();
  // What the Windows watch keeps (folder handles and their pending reads); unused elsewhere.
  struct Native;

 private:
  struct Root {
    std::string path;
    std::string parent;
    std::string name;  // base name of path
    int wd = -1;       // watch of the root directory itself; -1 while it is missing
  };
  // Watches path and the directories below it; the scripts in them go to *found (when given).
  // The watch descriptor of path, or -1.
  int AddDirectory(const std::string& path, std::vector<std::string>* found);
  // Stops the watches of a directory and every directory below it.
  void DropDirectory(const std::string& path);
  bool WatchRoot(Root* root, std::vector<std::string>* found);
  int fd_;
  Native* native_ = nullptr;
  std::map<int, std::string> dirs_;     // watch descriptor -> directory path
  std::map<int, std::string> parents_;  // watch descriptor -> parent directory of some roots
  std::vector<Root> roots_;
};

struct CompileResult {
  enum Kind { kOk, kGone, kError };
  Kind kind;
  std::string message;  // for kError: "file:line: message" as the compiler words it
  std::string bytes;    // for kOk: the bytes that were checked
};
typedef std::function<CompileResult(const std::string& path)> CompileFunction;

// Reads a script file once (only a regular file: anything else is kGone, like a missing file)
// and compiles those bytes without running them (a scratch script state of its own). A bootstrap
// (wrap.lua directly in a directory named data or quarn) must also name in its code the entry
// points that are called at every start and every pass (generic_wrap, wrap_init, UI_Loop,
// gcstep, render, fuckshit), or load other files that may define them (dofile, loadfile,
// require): an empty or half-written bootstrap fails like a syntax error.
CompileResult CompileScriptFile(const std::string& path);

// The checked copies of scripts: while live reload is on, loading a script whose copy is here
// compiles the copy instead of reading the file again.
typedef std::map<std::string, std::string> ScriptSnapshot;

// Quiet time after the last change of a script before the saved scripts are read and checked:
// editors that save twice (a whole save, then a format-on-save rewrite 10 to 100 ms later) and
// writers still at work are waited for. Saves that come faster than this hold the check back
// until they stop.
const int kSettleMs = 100;

// Decides when saved scripts restart the game. Saves are noted as they come; once none came for
// the quiet time, every script saved since the last restart is read and compiled again, so a
// file that was broken and is still broken keeps holding the restart back even when another
// file is the one just saved. The bytes a restart was decided on become the snapshot that the
// new scripts load.
class ReloadDecider {
 public:
  explicit ReloadDecider(const CompileFunction& compile, int settle_ms = kSettleMs)
      : compile_(compile), settle_ms_(settle_ms) {}
  enum Decision { kNothing, kRestart, kHeld };
  // Notes saved paths at the time now_ms.
  void OnSaved(const std::vector<std::string>& saved, int64_t now_ms);
  // Nothing to do while nothing was saved or the saves have not settled. Then: kRestart when
  // every pending file compiles (*restarted lists the files saved since the last restart; the
  // pending files' bytes go into the snapshot and they are forgotten), kHeld with one compiler
  // message per failing file in *errors. Files that no longer exist are dropped, from the
  // snapshot too; when nothing is left, kNothing.
  Decision Decide(int64_t now_ms, std::vector<std::string>* errors, std::vector<std::string>* restarted);
  // Notes deleted or moved-away paths (files, or directories for all below them): their copies
  // in the snapshot are stale.
  void OnRemoved(const std::vector<std::string>& removed);
  // Whether saves wait for a decision.
  bool settling() const { return unsettled_; }
  const std::set<std::string>& pending() const { return pending_; }
  const ScriptSnapshot& snapshot() const { return snapshot_; }

 private:
  CompileFunction compile_;
  int settle_ms_;
  std::set<std::string> pending_;
  std::vector<std::string> recent_;  // saved since the last restart, in order, each once
  bool unsettled_ = false;
  int64_t last_save_ms_ = 0;
  ScriptSnapshot snapshot_;
};

// Loads a script file as luaL_loadfile does (chunk name "@" + path, same messages), but only a
// regular file, and opening never blocks: a FIFO or a device is "cannot open ...: not a regular
// file", a name with a NUL byte is refused. While live reload holds a checked copy of the file,
// the copy is compiled instead.
int LoadScriptFile(lua_State* L, const std::string& path);
// The same with the checked copies given (null: none).
int LoadScriptFileFrom(lua_State* L, const std::string& path, const ScriptSnapshot* snapshot);
// Routes the scripts' own loading of files (dofile, loadfile and the Lua file searcher of
// require) through LoadScriptFile; the C library searchers of require take only regular files
// too, and require refuses a module name with a NUL byte.
void InstallScriptLoaders(lua_State* L);

// Host hooks. StartScriptWatch watches "data" and "quarn" below the working directory when the
// option is on (and does nothing otherwise). ScriptWatchWantsRestart reads what was saved since
// the previous pass, logs compile errors and trees whose directory went or came back, and
// answers whether to restart the scripts now.
void StartScriptWatch();
bool ScriptWatchWantsRestart();
// The compiler's messages ("file:line: message") of the saved scripts that hold the restart
// back, empty once a save compiles; the generation changes whenever the list does.
struct RefusedSaves {
  std::vector<std::string> errors;
  int generation = 0;
};
const RefusedSaves& ScriptWatchRefusedSaves();
// Whether the option "watch" is on.
bool ScriptWatchIsOn();
