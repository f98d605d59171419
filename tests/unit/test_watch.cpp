#include "watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// A compiler whose answers the test sets per path; it records what it was asked.
struct FakeCompiler {
  std::map<std::string, CompileResult> results;
  std::vector<std::string> asked;
  CompileFunction Function() {
    return [this](const std::string& path) {
      asked.push_back(path);
      auto it = results.find(path);
      return it == results.end() ? CompileResult{CompileResult::kOk, ""} : it->second;
    };
  }
};

TEST(WatchTest, ABrokenScriptHoldsTheRestartBackUntilItCompiles) {
  FakeCompiler compiler;
  ReloadDecider decider(compiler.Function());
  std::vector<std::string> errors;

  EXPECT_FALSE(decider.OnSaved({}, &errors)) << "nothing saved, nothing to do";
  EXPECT_TRUE(compiler.asked.empty());

  compiler.results["data/a.lua"] = {CompileResult::kError, "data/a.lua:3: '=' expected near 'x'"};
  EXPECT_FALSE(decider.OnSaved({"data/a.lua"}, &errors));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ("data/a.lua:3: '=' expected near 'x'", errors[0]);

  // Saving another, good file compiles the broken one again: still no restart.
  errors.clear();
  EXPECT_FALSE(decider.OnSaved({"data/b.lua"}, &errors));
  EXPECT_EQ(std::vector<std::string>{"data/a.lua:3: '=' expected near 'x'"}, errors);
  EXPECT_EQ((std::set<std::string>{"data/a.lua", "data/b.lua"}), decider.pending());

  // The fix restarts, and what was saved is forgotten.
  compiler.results.erase("data/a.lua");
  errors.clear();
  compiler.asked.clear();
  EXPECT_TRUE(decider.OnSaved({"data/a.lua"}, &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ((std::vector<std::string>{"data/a.lua", "data/b.lua"}), compiler.asked);
  EXPECT_TRUE(decider.pending().empty());

  compiler.asked.clear();
  EXPECT_TRUE(decider.OnSaved({"quarn/wrap.lua"}, &errors));
  EXPECT_EQ(std::vector<std::string>{"quarn/wrap.lua"}, compiler.asked);
}

TEST(WatchTest, FilesThatWentAwayAreDropped) {
  FakeCompiler compiler;
  ReloadDecider decider(compiler.Function());
  std::vector<std::string> errors;
  compiler.results["data/broken.lua"] = {CompileResult::kError, "data/broken.lua:1: unexpected symbol"};
  EXPECT_FALSE(decider.OnSaved({"data/broken.lua"}, &errors));
  // The broken file is deleted; the next save restarts.
  compiler.results["data/broken.lua"] = {CompileResult::kGone, ""};
  EXPECT_TRUE(decider.OnSaved({"data/wrap.lua"}, &errors));
  // A save whose file is gone again before it is looked at restarts nothing.
  compiler.results["data/tmp.lua"] = {CompileResult::kGone, ""};
  EXPECT_FALSE(decider.OnSaved({"data/tmp.lua"}, &errors));
  EXPECT_TRUE(decider.pending().empty());
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexwatchXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    ASSERT_NE(nullptr, mkdtemp(buf.data()));
    root_ = buf.data();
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

}  // namespace
