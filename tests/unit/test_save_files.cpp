// Whole-file saves: the writer killed at any moment leaves the old file or the new one, whole;
// directory names made safe; save names checked.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "core_save.h"
#include "unit_env.h"

namespace {

// A version of the save that tells whether it is whole: its own length and number at the start
// and the number again at the end.
std::string Version(int n, size_t size) {
  std::string head = "v" + std::to_string(n) + " " + std::to_string(size) + "\n";
  std::string tail = "\nend " + std::to_string(n);
  std::string body(size - head.size() - tail.size(), (char)('a' + n % 26));
  return head + body + tail;
}

// The number of the version `text` is, or -1 when it is not a whole one.
int WholeVersion(const std::string& text) {
  int n = -1;
  size_t size = 0;
  if (sscanf(text.c_str(), "v%d %zu\n", &n, &size) != 2 || size != text.size()) return -1;
  return text == Version(n, size) ? n : -1;
}

TEST(SaveFiles, KilledWriterLeavesAWholeOldOrNewFile) {
  const std::string dir = MakeTempDir("saves") + "/game/";
  std::string reason;
  ASSERT_TRUE(WriteFileAtomically(dir, "save", Version(0, 1000), &reason)) << reason;
  std::mt19937 random(12345);
  for (int round = 0; round < 300; round++) {
    // Each writer numbers its versions from its own base and says when its first is written, so
    // that every kill lands inside the loop of writes.
    const int base = (round + 1) * 100000;
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (int n = base;; n++) {
        std::string why;
        // Versions of varying sizes, up to a few hundred kilobytes.
        if (!WriteFileAtomically(dir, "save", Version(n, 100 + (int)((long long)n * 7919 % 300000)), &why)) _exit(3);
        if (n == base && write(ready[1], "x", 1) != 1) _exit(4);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(1, read(ready[0], &byte, 1)) << "the writer ended before its first write";
    close(ready[0]);
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed, status " << status;
    std::string text;
    bool missing = false;
    ASSERT_TRUE(ReadWholeFile(dir + "save", &text, &reason, &missing)) << reason;
    int version = WholeVersion(text);
    ASSERT_GE(version, 0) << "round " << round << ": a torn file of " << text.size() << " bytes";
    // The writer's first version was in place before the kill; a later one may have followed.
    ASSERT_GE(version, base) << "round " << round;
  }
  // Left-over temporary files are not saves.
  EXPECT_EQ(std::vector<std::string>{"save"}, ListSaveFiles(dir));
}

TEST(SaveFiles, NamesAndDirectories) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"save.txt", true},  {std::string(200, 'x'), true}, {"a b,c;d", true},   {"", false},
      {".", false},        {"..", false},                 {".hidden", false}, {"a/b", false},
      {"/abs", false},     {"a\\b", false},               {std::string("a\0b", 3), false},
      {std::string(201, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, BadSaveNameReason(c.name) == nullptr) << c.name;

  struct Dir {
    const char* given;
    const char* safe;
  } dirs[] = {{"asteroids", "asteroids"}, {"My Game!", "My_Game_"}, {"..", "_."}, {".git", "_git"},
              {"", "game"},               {"a/b", "a_b"},           {"ünï", "__n__"}};
  for (const Dir& d : dirs) EXPECT_EQ(d.safe, SafeDirectoryName(d.given)) << d.given;
  EXPECT_EQ(std::string(64, 'x'), SafeDirectoryName(std::string(100, 'x')));
}

}  // namespace
