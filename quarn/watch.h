// Live reload: with the option "watch" on, saving a script of the game restarts the scripts the
// way F12 does, once every script saved since the last restart compiles.
//
// Three pieces, so that each can be tested alone: which file names count (IsWatchedScriptName),
// where saves come from (FileWatch, the only part that talks to the OS), and when a set of saves
// may restart the game (ReloadDecider). The host only calls StartScriptWatch once and
// ScriptWatchWantsRestart once per pass.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// True for the base name of a file whose save should reload the game: a ".lua" file that is not
// an editor's lock or auto-save file (those begin with "." or "#").
bool IsWatchedScriptName(const std::string& base_name);

// Reports the files that were written and closed, or moved in, under a few directory trees,
// subdirectories included (also those made later). Never blocks and never reads the disk per
// pass: the kernel queues the notifications, TakeSavedFiles drains that queue.
class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // False when the notification queue could not be created.
  bool IsOpen() const { return fd_ >= 0; }
  // Watches root and every directory below it. False when root is no directory (or cannot be
  // watched); the other trees are unaffected.
  bool AddTree(const std::string& root);
  // Paths (root + "/" + path below it) of the watched scripts saved since the last call, each
  // once, in the order first seen.
  std::vector<std::string> TakeSavedFiles();

 private:
  void AddDirectory(const std::string& path, std::vector<std::string>* found);
  int fd_;
  std::map<int, std::string> dirs_;  // watch descriptor -> directory path
  std::vector<std::string> roots_;
};

struct CompileResult {
  enum Kind { kOk, kGone, kError };
  Kind kind;
  std::string message;  // for kError: "file:line: message" as the compiler words it
};
typedef std::function<CompileResult(const std::string& path)> CompileFunction;

// Compiles a script file without running it (a scratch script state of its own).
CompileResult CompileScriptFile(const std::string& path);

// Decides when saved scripts restart the game. Every script saved since the last restart is
// compiled again at each save, so a file that was broken and is still broken keeps holding the
// restart back even when another file is the one just saved.
class ReloadDecider {
 public:
  explicit ReloadDecider(const CompileFunction& compile) : compile_(compile) {}
  // Adds the saved paths. Returns true when the scripts should restart now (the saves are then
  // forgotten); otherwise errors holds one compiler message per file that does not compile.
  // Files that no longer exist are dropped. With nothing saved, returns false.
  bool OnSaved(const std::vector<std::string>& saved, std::vector<std::string>* errors);
  const std::set<std::string>& pending() const { return pending_; }

 private:
  CompileFunction compile_;
  std::set<std::string> pending_;
};

// Host hooks. StartScriptWatch watches "data" and "quarn" below the working directory when the
// option is on (and does nothing otherwise). ScriptWatchWantsRestart reads what was saved since
// the previous pass, logs compile errors, and answers whether to restart the scripts now.
void StartScriptWatch();
bool ScriptWatchWantsRestart();
// Whether the option "watch" is on.
bool ScriptWatchIsOn();
