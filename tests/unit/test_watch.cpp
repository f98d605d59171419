#include "watch.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "unit_env.h"

// Counts the allocations of this program, to show that a pass with nothing saved allocates nothing.
std::atomic<long> gAllocations{0};
void* operator new(size_t size) {
  ++gAllocations;
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Not inlined, so that the compiler sees no free of memory from new.
__attribute__((noinline)) void operator delete(void* p) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { free(p); }

namespace {

TEST(WatchTest, OnlyScriptsThatAreNotEditorLeftoversCount) {
  const struct {
    const char* name;
    bool watched;
  } kCases[] = {
      {"wrap.lua", true},      {"a.lua", true},         {"x.y.lua", true},
      {".lua", false},         {"lua", false},          {"wrap.lua~", false},
      {"wrap.luac", false},    {"wrap.LUA", false},     {".wrap.lua.swp", false},
      {".#wrap.lua", false},   {"#wrap.lua#", false},   {".hidden.lua", false},
      {"wrap.lua.tmp", false}, {"4913", false},         {"wraplua", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.watched, IsWatchedScriptName(c.name)) << c.name;
}

CompileResult Ok(const std::string& bytes) { return {CompileResult::kOk, "", bytes}; }
CompileResult Broken(const std::string& message) { return {CompileResult::kError, message, ""}; }
CompileResult Gone() { return {CompileResult::kGone, "", ""}; }

// A compiler whose answers the test sets per path; it records what it was asked. Files it has
// no answer for compile, their bytes being "bytes of " and the path.
struct FakeCompiler {
  std::map<std::string, CompileResult> results;
  std::vector<std::string> asked;
  CompileFunction Function() {
    return [this](const std::string& path) {
      asked.push_back(path);
      auto it = results.find(path);
      return it == results.end() ? Ok("bytes of " + path) : it->second;
    };
  }
};

// Saves that settle at once: the decision comes when the quiet time after them is over.
struct SettledSaves {
  explicit SettledSaves(ReloadDecider* d) : decider(d) {}
  bool OnSaved(const std::vector<std::string>& saved, std::vector<std::string>* errors) {
    decider->OnSaved(saved, now);
    now += kSettleMs;
    return decider->Decide(now, errors, nullptr) == ReloadDecider::kRestart;
  }
  ReloadDecider* decider;
  int64_t now = 1000;
};

TEST(WatchTest, ABrokenScriptHoldsTheRestartBackUntilItCompiles) {
  FakeCompiler compiler;
  ReloadDecider real_decider(compiler.Function());
  SettledSaves decider(&real_decider);
  std::vector<std::string> errors;

  EXPECT_FALSE(decider.OnSaved({}, &errors)) << "nothing saved, nothing to do";
  EXPECT_TRUE(compiler.asked.empty());

  compiler.results["data/a.lua"] = Broken("data/a.lua:3: '=' expected near 'x'");
  EXPECT_FALSE(decider.OnSaved({"data/a.lua"}, &errors));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ("data/a.lua:3: '=' expected near 'x'", errors[0]);

  // Saving another, good file compiles the broken one again: still no restart.
  errors.clear();
  EXPECT_FALSE(decider.OnSaved({"data/b.lua"}, &errors));
  EXPECT_EQ(std::vector<std::string>{"data/a.lua:3: '=' expected near 'x'"}, errors);
  EXPECT_EQ((std::set<std::string>{"data/a.lua", "data/b.lua"}), real_decider.pending());

  // The fix restarts, and what was saved is forgotten.
  compiler.results.erase("data/a.lua");
  errors.clear();
  compiler.asked.clear();
  EXPECT_TRUE(decider.OnSaved({"data/a.lua"}, &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ((std::vector<std::string>{"data/a.lua", "data/b.lua"}), compiler.asked);
  EXPECT_TRUE(real_decider.pending().empty());

  compiler.asked.clear();
  EXPECT_TRUE(decider.OnSaved({"quarn/wrap.lua"}, &errors));
  EXPECT_EQ(std::vector<std::string>{"quarn/wrap.lua"}, compiler.asked);
}

TEST(WatchTest, FilesThatWentAwayAreDropped) {
  FakeCompiler compiler;
  ReloadDecider real_decider(compiler.Function());
  SettledSaves decider(&real_decider);
  std::vector<std::string> errors;
  compiler.results["data/broken.lua"] = Broken("data/broken.lua:1: unexpected symbol");
  EXPECT_FALSE(decider.OnSaved({"data/broken.lua"}, &errors));
  // The broken file is deleted; the next save restarts.
  compiler.results["data/broken.lua"] = Gone();
  EXPECT_TRUE(decider.OnSaved({"data/wrap.lua"}, &errors));
  // A save whose file is gone again before it is looked at restarts nothing.
  compiler.results["data/tmp.lua"] = Gone();
  EXPECT_FALSE(decider.OnSaved({"data/tmp.lua"}, &errors));
  EXPECT_TRUE(real_decider.pending().empty());
}

TEST(WatchTest, SavesAreCheckedOnceNoneCameForTheQuietTime) {
  FakeCompiler compiler;
  ReloadDecider decider(compiler.Function(), 100);
  std::vector<std::string> errors, restarted;
  // A save, then rewrites 60 and 150 ms later (a format-on-save tool, a slow writer): nothing is
  // read while they come.
  decider.OnSaved({"data/wrap.lua"}, 1000);
  EXPECT_TRUE(decider.settling());
  EXPECT_EQ(ReloadDecider::kNothing, decider.Decide(1060, &errors, &restarted));
  decider.OnSaved({"data/wrap.lua", "data/lib.lua"}, 1060);
  EXPECT_EQ(ReloadDecider::kNothing, decider.Decide(1150, &errors, &restarted));
  decider.OnSaved({"data/wrap.lua"}, 1150);
  EXPECT_EQ(ReloadDecider::kNothing, decider.Decide(1249, &errors, &restarted));
  EXPECT_TRUE(compiler.asked.empty()) << "read before the saves settled";
  // 100 ms after the last one: each file read once, the restart names them in saving order.
  EXPECT_EQ(ReloadDecider::kRestart, decider.Decide(1250, &errors, &restarted));
  EXPECT_EQ((std::vector<std::string>{"data/lib.lua", "data/wrap.lua"}), compiler.asked);
  EXPECT_EQ((std::vector<std::string>{"data/wrap.lua", "data/lib.lua"}), restarted);
  EXPECT_FALSE(decider.settling());
  EXPECT_EQ(ReloadDecider::kNothing, decider.Decide(5000, &errors, &restarted)) << "decided once";
  EXPECT_EQ(2u, compiler.asked.size());
}

TEST(WatchTest, TheRestartLoadsTheBytesThatWereChecked) {
  FakeCompiler compiler;
  ReloadDecider decider(compiler.Function(), 100);
  std::vector<std::string> errors, restarted;
  compiler.results["data/wrap.lua"] = Ok("generic_wrap = 1 -- v1");
  decider.OnSaved({"data/wrap.lua", "./data//lib/x.lua"}, 0);
  ASSERT_EQ(ReloadDecider::kRestart, decider.Decide(100, &errors, &restarted));
  EXPECT_EQ((ScriptSnapshot{{"data/wrap.lua", "generic_wrap = 1 -- v1"}, {"data/lib/x.lua", "bytes of ./data//lib/x.lua"}}),
            decider.snapshot());

  // The file changes after that check: it is checked again, and a half-written version that fails
  // leaves the checked copy as it was.
  compiler.results["data/wrap.lua"] = Broken("data/wrap.lua: defines no generic_wrap");
  decider.OnSaved({"data/wrap.lua"}, 130);
  EXPECT_EQ(ReloadDecider::kHeld, decider.Decide(230, &errors, &restarted));
  EXPECT_EQ("generic_wrap = 1 -- v1", decider.snapshot().at("data/wrap.lua"));
  // Its complete version replaces the copy.
  compiler.results["data/wrap.lua"] = Ok("generic_wrap = 2 -- v2");
  decider.OnSaved({"data/wrap.lua"}, 240);
  EXPECT_EQ(ReloadDecider::kRestart, decider.Decide(340, &errors, &restarted));
  EXPECT_EQ("generic_wrap = 2 -- v2", decider.snapshot().at("data/wrap.lua"));

  // Removed files and directories take their copies with them; a file found gone at the check
  // too.
  decider.OnRemoved({"data/lib"});
  EXPECT_EQ(0u, decider.snapshot().count("data/lib/x.lua"));
  EXPECT_EQ(1u, decider.snapshot().count("data/wrap.lua"));
  compiler.results["data/wrap.lua"] = Gone();
  decider.OnSaved({"data/wrap.lua"}, 400);
  EXPECT_EQ(ReloadDecider::kNothing, decider.Decide(500, &errors, &restarted));
  EXPECT_TRUE(decider.snapshot().empty());
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir("vexwatch");
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
  }
  void Write(const std::string& rel, const std::string& text) {
    FILE* f = fopen((root_ + "/" + rel).c_str(), "w");
    ASSERT_NE(nullptr, f) << rel;
    fputs(text.c_str(), f);
    fclose(f);
  }
  void MakeDir(const std::string& rel) { ASSERT_EQ(0, mkdir((root_ + "/" + rel).c_str(), 0755)) << rel; }
  // Notifications are queued by the kernel at once; the read never waits for them.
  std::vector<std::string> Take(FileWatch& watch) { return watch.TakeSavedFiles(); }
  std::string root_;
};

TEST_F(FileWatchTest, ReportsSavedScriptsOnceAndNothingElse) {
  MakeDir("data");
  Write("data/wrap.lua", "x = 1\n");
  FileWatch watch;
  ASSERT_TRUE(watch.IsOpen());
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  EXPECT_TRUE(Take(watch).empty()) << "existing files are not saves";

  Write("data/wrap.lua", "x = 2\n");
  Write("data/wrap.lua", "x = 3\n");
  Write("data/notes.txt", "not a script\n");
  Write("data/.#wrap.lua", "lock\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/wrap.lua"}, Take(watch));
  EXPECT_TRUE(Take(watch).empty()) << "the queue is drained";

  // Opening for reading is no save.
  FILE* f = fopen((root_ + "/data/wrap.lua").c_str(), "r");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_TRUE(Take(watch).empty());
}

TEST_F(FileWatchTest, EditorsThatRenameATemporaryFileCount) {
  MakeDir("data");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  Write("data/.wrap.lua.tmp123", "x = 1\n");
  EXPECT_TRUE(Take(watch).empty());
  ASSERT_EQ(0, rename((root_ + "/data/.wrap.lua.tmp123").c_str(), (root_ + "/data/wrap.lua").c_str()));
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/wrap.lua"}, Take(watch));
  // Moving a script away is no save.
  ASSERT_EQ(0, rename((root_ + "/data/wrap.lua").c_str(), (root_ + "/data/wrap.lua~").c_str()));
  EXPECT_TRUE(Take(watch).empty());
}

TEST_F(FileWatchTest, SubdirectoriesOldAndNewAreWatched) {
  MakeDir("data");
  MakeDir("data/lib");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  Write("data/lib/util.lua", "return {}\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/lib/util.lua"}, Take(watch));

  // A directory made and filled before the watch has seen it: its script still counts.
  MakeDir("data/levels");
  MakeDir("data/levels/one");
  Write("data/levels/one/map.lua", "return 1\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/levels/one/map.lua"}, Take(watch));
  Write("data/levels/one/map.lua", "return 2\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/levels/one/map.lua"}, Take(watch));
}

TEST_F(FileWatchTest, AMissingRootIsRefusedAndTheOthersStillWork) {
  MakeDir("quarn");
  FileWatch watch;
  EXPECT_FALSE(watch.AddTree(root_ + "/data"));
  EXPECT_TRUE(watch.AddTree(root_ + "/quarn"));
  Write("quarn/wrap.lua", "x = 1\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/quarn/wrap.lua"}, Take(watch));
}

TEST_F(FileWatchTest, ACompileErrorNamesFileAndLine) {
  Write("good.lua", "local t = {1, 2}\nreturn #t\n");
  Write("bad.lua", "x = 1\nfunction f(\n");
  CompileResult good = CompileScriptFile(root_ + "/good.lua");
  EXPECT_EQ(CompileResult::kOk, good.kind) << good.message;
  CompileResult bad = CompileScriptFile(root_ + "/bad.lua");
  EXPECT_EQ(CompileResult::kError, bad.kind);
  EXPECT_NE(std::string::npos, bad.message.find("bad.lua:3: ")) << bad.message;
  EXPECT_EQ(CompileResult::kGone, CompileScriptFile(root_ + "/nothing.lua").kind);
}

TEST_F(FileWatchTest, AWriteStillGoingOnCountsAndNothingHappeningCostsNoAllocation) {
  MakeDir("data");
  Write("data/wrap.lua", "x = 1\n");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  FileWatch::Changes changes;
  watch.TakeChanges(&changes);
  EXPECT_TRUE(changes.empty());
  // Several quiet passes reuse the same storage: not one allocation.
  long before = gAllocations;
  for (int i = 0; i < 100; ++i) watch.TakeChanges(&changes);
  EXPECT_EQ(before, gAllocations.load());
  EXPECT_TRUE(changes.empty());

  // A writer that truncated the file and has not closed it yet.
  FILE* f = fopen((root_ + "/data/wrap.lua").c_str(), "w");
  ASSERT_NE(nullptr, f);
  watch.TakeChanges(&changes);
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/wrap.lua"}, changes.saved);
  fputs("x = 2\n", f);
  fclose(f);
  watch.TakeChanges(&changes);
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/wrap.lua"}, changes.saved);
  EXPECT_TRUE(changes.removed.empty());
}

TEST_F(FileWatchTest, ATreeRemovedAndMadeAgainIsWatchedAgain) {
  MakeDir("data");
  MakeDir("data/lib");
  Write("data/wrap.lua", "x = 1\n");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  const std::string data = root_ + "/data";
  FileWatch::Changes changes;

  ASSERT_EQ(0, system(("rm -rf '" + data + "'").c_str()));
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{data, false}}), changes.roots);
  EXPECT_NE(changes.removed.end(), std::find(changes.removed.begin(), changes.removed.end(), data));
  EXPECT_TRUE(changes.saved.empty());
  watch.TakeChanges(&changes);
  EXPECT_TRUE(changes.empty()) << "said once";

  // Restored (a copy made and moved in whole): its scripts count as saved, later saves are seen.
  MakeDir("restore");
  MakeDir("restore/lib");
  Write("restore/wrap.lua", "x = 2\n");
  Write("restore/lib/util.lua", "return 1\n");
  ASSERT_EQ(0, rename((root_ + "/restore").c_str(), data.c_str()));
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{data, true}}), changes.roots);
  std::vector<std::string> saved = changes.saved;
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ((std::vector<std::string>{data + "/lib/util.lua", data + "/wrap.lua"}), saved);
  Write("data/lib/util.lua", "return 2\n");
  EXPECT_EQ(std::vector<std::string>{data + "/lib/util.lua"}, Take(watch));

  // Moved away: what happens in the old directory is no longer the game's; a new empty data/
  // made by hand is watched from its first file on.
  ASSERT_EQ(0, rename(data.c_str(), (root_ + "/old").c_str()));
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{data, false}}), changes.roots);
  Write("old/wrap.lua", "x = 3\n");
  EXPECT_TRUE(Take(watch).empty());
  MakeDir("data");
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{data, true}}), changes.roots);
  Write("data/wrap.lua", "x = 4\n");
  EXPECT_EQ(std::vector<std::string>{data + "/wrap.lua"}, Take(watch));
}

TEST_F(FileWatchTest, AfterLostNotificationsEveryScriptCountsAsSavedAndTheWatchGoesOn) {
  MakeDir("data");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  // More notifications than the kernel queues (alternating files, so that none merge).
  FILE* a = fopen((root_ + "/data/a.lua").c_str(), "w");
  FILE* b = fopen((root_ + "/data/b.lua").c_str(), "w");
  ASSERT_TRUE(a && b);
  FILE* limit = fopen("/proc/sys/fs/inotify/max_queued_events", "r");
  long events = 16384;
  if (limit) {
    EXPECT_EQ(1, fscanf(limit, "%ld", &events));
    fclose(limit);
  }
  for (long i = 0; i <= events; ++i) {
    FILE* f = i % 2 ? a : b;
    fputc('\n', f);
    fflush(f);
  }
  fclose(a);
  fclose(b);
  FileWatch::Changes changes;
  watch.TakeChanges(&changes);
  std::vector<std::string> saved = changes.saved;
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ((std::vector<std::string>{root_ + "/data/a.lua", root_ + "/data/b.lua"}), saved);
  EXPECT_TRUE(changes.roots.empty()) << "the tree is still there";
  Write("data/a.lua", "x = 1\n");
  EXPECT_EQ(std::vector<std::string>{root_ + "/data/a.lua"}, Take(watch));
  // The tree's own directory is still known as such: its removal is noticed.
  ASSERT_EQ(0, system(("rm -rf '" + root_ + "/data'").c_str()));
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{root_ + "/data", false}}), changes.roots);
}

TEST_F(FileWatchTest, DeletedAndMovedAwayScriptsAreReportedAsRemoved) {
  MakeDir("data");
  MakeDir("data/lib");
  Write("data/a.lua", "x = 1\n");
  Write("data/b.lua", "x = 1\n");
  FileWatch watch;
  ASSERT_TRUE(watch.AddTree(root_ + "/data"));
  ASSERT_EQ(0, unlink((root_ + "/data/a.lua").c_str()));
  ASSERT_EQ(0, rename((root_ + "/data/b.lua").c_str(), (root_ + "/data/b.lua.bak").c_str()));
  ASSERT_EQ(0, rename((root_ + "/data/lib").c_str(), (root_ + "/lib").c_str()));
  FileWatch::Changes changes;
  watch.TakeChanges(&changes);
  EXPECT_EQ((std::vector<std::string>{root_ + "/data/a.lua", root_ + "/data/b.lua", root_ + "/data/lib"}),
            changes.removed);
  EXPECT_TRUE(changes.saved.empty());
  // The directory moved out of the tree is not watched any more.
  Write("lib/x.lua", "x = 1\n");
  EXPECT_TRUE(Take(watch).empty());
}

// A FIFO, a directory, a socket and a device where a script should be: missing, at once.
class SpecialFileTest : public FileWatchTest {
 protected:
  // Makes each kind of special file under root_ and returns its path.
  std::vector<std::pair<std::string, std::string>> SpecialFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    std::string fifo = root_ + "/fifo.lua";
    EXPECT_EQ(0, mkfifo(fifo.c_str(), 0644));
    files.emplace_back("FIFO", fifo);
    MakeDir("dir.lua");
    files.emplace_back("directory", root_ + "/dir.lua");
    std::string socket_path = root_ + "/socket.lua";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address)) << socket_path;
    sockets_.push_back(s);
    files.emplace_back("socket", socket_path);
    std::string device = root_ + "/zero.lua";
    EXPECT_EQ(0, symlink("/dev/zero", device.c_str()));
    files.emplace_back("/dev/zero", device);
    return files;
  }
  void TearDown() override {
    for (int s : sockets_) close(s);
    FileWatchTest::TearDown();
  }
  std::vector<int> sockets_;
};

TEST_F(SpecialFileTest, TheCheckCountsThemAsGone) {
  for (const auto& file : SpecialFiles())
    EXPECT_EQ(CompileResult::kGone, CompileScriptFile(file.second).kind) << file.first;
}

// Runs `code` in L and returns its one result as text, or "error: " and the message.
std::string RunLua(lua_State* L, const std::string& code) {
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }
  std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
  lua_pop(L, 1);
  return result;
}

// Lua source text for a string literal holding any bytes.
std::string LuaString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) out += "\\" + std::to_string(c);
  return out + "\"";
}

// The message of each of the three ways a script loads a file by name: LoadScriptFile (the
// bootstrap), dofile and loadfile.
std::vector<std::string> LoadMessages(lua_State* L, const std::string& path) {
  std::vector<std::string> messages;
  EXPECT_EQ(LUA_ERRFILE, LoadScriptFile(L, path));
  messages.push_back(lua_tostring(L, -1));
  lua_pop(L, 1);
  messages.push_back(RunLua(L, "local ok, e = pcall(dofile, " + LuaString(path) + ") return e"));
  messages.push_back(RunLua(L, "local f, e = loadfile(" + LuaString(path) + ") return e"));
  return messages;
}

TEST_F(SpecialFileTest, LoadingAScriptGivesTheRuntimesOwnMessageWhereItWouldGiveOne) {
  lua_State* stock = luaL_newstate();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  InstallScriptLoaders(L);
  MakeDir("dir");
  Write("script.lua", "return 1\n");
  // Files the runtime's own loader answers at once: each of ours must say what it says.
  std::vector<std::pair<std::string, std::string>> answered = {
      {"missing file", root_ + "/none.lua"},
      {"directory", root_ + "/dir"},
      {"directory with a slash", root_ + "/dir/"},
      {"file used as a directory", root_ + "/script.lua/x.lua"},
      {"missing directory", root_ + "/none/x.lua"},
      {"empty name", ""},
  };
  std::string dangling = root_ + "/dangling.lua";
  EXPECT_EQ(0, symlink((root_ + "/none.lua").c_str(), dangling.c_str()));
  answered.emplace_back("dangling link", dangling);
  for (const auto& file : SpecialFiles())
    if (file.first == "socket" || file.first == "directory") answered.push_back(file);
  if (geteuid() != 0) {
    Write("unreadable.lua", "return 1\n");
    EXPECT_EQ(0, chmod((root_ + "/unreadable.lua").c_str(), 0));
    answered.emplace_back("unreadable file", root_ + "/unreadable.lua");
  }
  for (const auto& file : answered) {
    SCOPED_TRACE(file.first);
    ASSERT_EQ(LUA_ERRFILE, luaL_loadfile(stock, file.second.c_str()));
    std::string expected = lua_tostring(stock, -1);
    lua_pop(stock, 1);
    for (const std::string& message : LoadMessages(L, file.second)) EXPECT_EQ(expected, message);
  }
  EXPECT_EQ("cannot read " + root_ + "/dir: Is a directory", LoadMessages(L, root_ + "/dir")[2]);

  // Where the runtime's loader would wait for a writer (a FIFO) or read a device, ours refuses
  // at once and says why; so for a name that a NUL byte would cut short to another file's.
  const struct {
    std::string path, message;
  } kRefused[] = {
      {root_ + "/fifo.lua", "cannot open " + root_ + "/fifo.lua: not a regular file"},
      {root_ + "/zero.lua", "cannot open " + root_ + "/zero.lua: not a regular file"},
      {root_ + "/script.lua" + std::string(1, '\0') + "x",
       "cannot open " + root_ + "/script.lua: the file name holds a NUL byte"},
  };
  for (const auto& c : kRefused)
    for (const std::string& message : LoadMessages(L, c.path)) EXPECT_EQ(c.message, message);
  lua_close(L);
  lua_close(stock);
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SpecialFileTest, RequirePassesOverFilesThatAreNotRegularInEverySearcher) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  InstallScriptLoaders(L);
  std::vector<std::pair<std::string, std::string>> files = SpecialFiles();
  // Held open for writing as well, with bytes to read, so that a searcher that opens the FIFO
  // and reads it fails the test instead of waiting for a writer.
  int fifo = open((root_ + "/fifo.lua").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_LE(0, fifo);
  const std::string junk(16384, 'x');
  ASSERT_EQ((ssize_t)junk.size(), write(fifo, junk.data(), junk.size()));
  files.emplace_back("missing file", root_ + "/none.lua");
  RunLua(L, "package.path = '" + root_ + "/?.lua' package.cpath = '" + root_ + "/?.lua'");
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    const std::string& path = file.second;
    std::string module = path.substr(root_.size() + 1, path.size() - root_.size() - 5);
    // The same file is on both search paths: the Lua, the C and the all-in-one searcher each
    // pass over it (the last one for the module's root), and none of them waits on a FIFO.
    std::string searched = RunLua(L, "local ok, e = pcall(require, '" + module + ".sub') return e");
    EXPECT_NE(std::string::npos, searched.find("module '" + module + ".sub' not found:")) << searched;
    EXPECT_EQ(1u, CountOf(searched, "no file '" + path + "'")) << searched;
    searched = RunLua(L, "local ok, e = pcall(require, '" + module + "') return e");
    EXPECT_EQ(2u, CountOf(searched, "no file '" + path + "'")) << searched;
  }
  close(fifo);
  lua_close(L);
}

TEST_F(FileWatchTest, RequireLoadsCLibrariesAndRefusesANameWithANulByte) {
  MakeDir("data");
  Write("data/wrap.lua", "runs = (runs or 0) + 1 return 'wrap'\n");
  Write("junk.so", "not a library\n");
  std::string copy = "cp '" VEX_TEST_CMODULE "' '" + root_ + "/cmod.so'";
  ASSERT_EQ(0, system(copy.c_str()));
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  InstallScriptLoaders(L);
  const std::string cpath = root_ + "/?.so";
  RunLua(L, "package.path = '" + root_ + "/?.lua' package.cpath = '" + cpath + "'");
  // The library's own entry function, and the one for a submodule in the library of its root.
  EXPECT_EQ("from C", RunLua(L, "return require('cmod')"));
  EXPECT_EQ("from C, sub", RunLua(L, "return require('cmod.sub')"));
  // A regular file that is no library: the loader's message names the file on the search path.
  std::string junk = RunLua(L, "return require('junk')");
  EXPECT_EQ(0u, junk.find("error: error loading module 'junk' from file '" + root_ + "/junk.so':\n\t")) << junk;
  EXPECT_EQ(cpath, RunLua(L, "return package.cpath")) << "the search path is as it was, after a failure too";

  EXPECT_EQ("wrap", RunLua(L, "return require('data.wrap')"));
  std::string nul = RunLua(L, "local m = require(" + LuaString(std::string("data.wrap\0junk", 14)) + ") return m");
  EXPECT_NE(std::string::npos, nul.find("bad argument #1 to 'require' (module name holds a NUL byte)")) << nul;
  EXPECT_EQ("1", RunLua(L, "return runs"));
  EXPECT_EQ("nil", RunLua(L, "local n = 0 for k in pairs(package.loaded) do if k:find('%z') then n = n + 1 end end "
                             "return n > 0 and 'recorded' or 'nil'"));
  lua_close(L);
}
TEST_F(FileWatchTest, ScriptsLoadAsBeforeOrFromTheirCheckedCopy) {
  MakeDir("data");
  Write("data/mod.lua", "#!/usr/bin/env luajit\nreturn ... , 'disk'\n");
  Write("data/bad.lua", "x = = 1\n");
  Write("data/env.lua", "return x\n");
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  InstallScriptLoaders(L);
  char* old_directory = getcwd(nullptr, 0);
  ASSERT_EQ(0, chdir(root_.c_str()));
  auto run = [L](const std::string& code) {
    EXPECT_EQ(0, luaL_loadstring(L, code.c_str())) << code;
    if (lua_pcall(L, 0, 1, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
    lua_pop(L, 1);
    return result;
  };
  // The first line of a script run as a program is passed over, as before; the chunk is named
  // after the path, so messages name file and line.
  EXPECT_EQ("disk", run("local a, b = dofile('data/mod.lua') return b"));
  EXPECT_EQ("disk", run("return select(2, loadfile('data/mod.lua')('x'))"));
  EXPECT_EQ("data.mod", run("package.path = './?.lua' return require('data.mod')"));
  EXPECT_EQ("data/bad.lua:1: unexpected symbol near '='", run("return select(2, loadfile('data/bad.lua'))"));
  EXPECT_EQ("error: data/bad.lua:1: unexpected symbol near '='", run("dofile('data/bad.lua')"));
  EXPECT_EQ("nil", run("return tostring(loadfile('data/mod.lua', 'b'))")) << "text refused in binary mode";
  EXPECT_EQ("from env", run("return loadfile('data/env.lua', 't', {x = 'from env'})()"));

  // A checked copy is loaded in place of the file, under the same name.
  ScriptSnapshot copies{{"data/mod.lua", "return 'copy'\n"}, {"data/bad.lua", "error('from the copy')\n"}};
  ASSERT_EQ(0, LoadScriptFileFrom(L, "./data/mod.lua", &copies));
  lua_call(L, 0, 1);
  EXPECT_STREQ("copy", lua_tostring(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(0, LoadScriptFileFrom(L, "data/bad.lua", &copies));
  EXPECT_NE(0, lua_pcall(L, 0, 0, 0));
  EXPECT_STREQ("data/bad.lua:1: from the copy", lua_tostring(L, -1));
  lua_close(L);
  EXPECT_EQ(0, chdir(old_directory));
  free(old_directory);
}

TEST_F(FileWatchTest, ABootstrapThatCannotStartTheGameFailsTheCheck) {
  const char kWhole[] =
      "function generic_wrap(f, ...) return f(...) end\n"
      "function wrap_init() end\n"
      "function UI_Loop() end\n"
      "function gcstep() end\n"
      "function render() end\n"
      "function fuckshit() end\n";
  const char kNone[] = "generic_wrap";
  const struct {
    const char* path;
    std::string text;
    const char* error;  // null: passes
  } kCases[] = {
      {"data/wrap.lua", kWhole, nullptr},
      {"quarn/wrap.lua", kWhole, nullptr},
      {"data/wrap.lua", "", kNone},
      {"quarn/wrap.lua", "\n\n", kNone},
      // Cut after its dispatcher: the others may be left out (they then do nothing, as in the
      // README's first game).
      {"data/wrap.lua", std::string(kWhole, strchr(kWhole, '\n') + 1), nullptr},
      // Names in comments do not count.
      {"data/wrap.lua", "-- generic_wrap wrap_init UI_Loop gcstep render fuckshit\nx = 1\n", kNone},
      // Set as a field, named inside a function: either way the code names them.
      {"data/wrap.lua",
       "_G['generic_wrap'] = function(f) return f() end\n"
       "local function setup() wrap_init, UI_Loop, gcstep, render, fuckshit = print, print, print, print, print end\n"
       "setup()\n",
       nullptr},
      // The entry points may come from other files it loads.
      {"data/wrap.lua", "dofile('data/game.lua')\n", nullptr},
      {"data/wrap.lua", "local game = require('data.game')\n", nullptr},
      // Other scripts need not define anything; an empty one compiles.
      {"data/lib/wrap.lua", "", nullptr},
      {"data/game.lua", "", nullptr},
  };
  MakeDir("data");
  MakeDir("data/lib");
  MakeDir("quarn");
  for (const auto& c : kCases) {
    Write(c.path, c.text);
    CompileResult r = CompileScriptFile(root_ + "/" + c.path);
    if (!c.error) {
      EXPECT_EQ(CompileResult::kOk, r.kind) << c.path << ": " << c.text << r.message;
      EXPECT_EQ(c.text, r.bytes) << "the bytes checked are the bytes read";
    } else {
      EXPECT_EQ(CompileResult::kError, r.kind) << c.path << ": " << c.text;
      EXPECT_EQ(root_ + "/" + c.path + ": defines no " + c.error + " (is it empty or half-written?)", r.message);
    }
  }
}

}  // namespace
