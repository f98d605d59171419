// The engine functions registered with luabind, on a script state of the test's own.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <stdexcept>
#include <string>
#include <type_traits>

#include <luabind/adopt_policy.hpp>
#include <luabind/luabind.hpp>

#include "core.h"

namespace {

// Bound functions that fail in the ways a bound function can.
void RaiseScriptError(lua_State* L, const std::string& text) { luaL_error(L, "%s", text.c_str()); }
void CallScriptFunction(lua_State* L, const std::string& name) {
  lua_getglobal(L, name.c_str());
  lua_call(L, 0, 0);
}
void ThrowRuntimeError(const std::string& text) { throw std::runtime_error(text); }
void ThrowInt() { throw 42; }

// A script-owned object that counts its living instances.
struct Tracked {
  static int alive;
  Tracked() { ++alive; }
  ~Tracked() { --alive; }
  int Get() const { return 7; }
};
int Tracked::alive = 0;
void TakeOwnership(Tracked*) {}

static_assert(!std::is_copy_constructible<PerfBarManager>::value && !std::is_copy_assignable<PerfBarManager>::value,
              "a performance segment closes once");

class ScriptBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    RegisterEngineBindings(L_);
    luabind::module(L_)[
      luabind::def("raise_script_error", &RaiseScriptError),
      luabind::def("call_script_function", &CallScriptFunction),
      luabind::def("throw_runtime_error", &ThrowRuntimeError),
      luabind::def("throw_int", &ThrowInt),
      luabind::def("take_ownership", &TakeOwnership, luabind::adopt(_1)),
      luabind::class_<Tracked, DontKillMeBro<Tracked> >("Tracked_Make")
        .def(luabind::constructor<>())
        .def("Get", &Tracked::Get)
    ];
  }
  void TearDown() override { lua_close(L_); }

  // Runs a chunk that returns one string; "" with a failure when it does not.
  std::string Run(const std::string& chunk) {
    int top = lua_gettop(L_);
    if (luaL_loadstring(L_, chunk.c_str()) != 0 || lua_pcall(L_, 0, 1, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L_, -1);
      lua_settop(L_, top);
      return "";
    }
    std::string out = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(not a string)";
    lua_settop(L_, top);
    return out;
  }
  lua_State* L_ = nullptr;
};

TEST_F(ScriptBindingsTest, ErrorsInsideBoundFunctionsReachTheScriptWithTheirMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"raise_script_error('the disk is full')", "the disk is full"},
      {"function failing() error('raised by a callback', 0) end call_script_function('failing')",
       "raised by a callback"},
      {"function failing() error({code = 7}) end call_script_function('failing')", "table"},
      // Exceptions of C++ keep luabind's own reports.
      {"throw_runtime_error('out of range')", "std::runtime_error: 'out of range'"},
      {"throw_int()", "Unknown C++ exception"},
  };
  for (const auto& c : cases) {
    std::string chunk = std::string("local ok, e = pcall(function() ") + c.first +
                        " end) assert(not ok) return type(e) == 'table' and 'table' or tostring(e)";
    // The message, after the position that luaL_error puts in front of it.
    std::string message = Run(chunk), expected = c.second;
    EXPECT_TRUE(message.size() >= expected.size() &&
                message.compare(message.size() - expected.size(), expected.size(), expected) == 0)
        << c.first << " gave: " << message;
  }
  // The state goes on working, its stack balanced.
  EXPECT_EQ(0, lua_gettop(L_));
  EXPECT_EQ("ok", Run("return (pcall(raise_script_error, 'x')) and 'no' or 'ok'"));
  EXPECT_EQ(0, lua_gettop(L_));
}

TEST_F(ScriptBindingsTest, StackDescriptionsAreOfTheCallingCoroutine) {
  // Line numbers tell the coroutine's frames from the main thread's.
  const std::string chunk =
      "local co = coroutine.wrap(function()\n"          // line 1
      "  local entry = get_stack_entry(1)\n"             // line 2
      "  local stack = debugstack_annotated()\n"         // line 3
      "  return entry .. '|' .. stack\n"
      "end)\n"
      "local function caller() return co() end\n"       // line 6
      "return caller()\n";                               // line 7
  std::string out = Run(chunk);
  size_t bar = out.find('|');
  ASSERT_NE(std::string::npos, bar) << out;
  std::string entry = out.substr(0, bar), stack = out.substr(bar + 1);
  EXPECT_NE(std::string::npos, entry.find(":2: in function <")) << entry;
  EXPECT_EQ(0u, stack.find("stack traceback:\n\t")) << stack;
  EXPECT_NE(std::string::npos, stack.find(":3: in function <")) << stack;
  // The coroutine's stack ends with its own function: the main thread's callers are not in it.
  EXPECT_EQ(std::string::npos, stack.find(":6:")) << stack;
  EXPECT_EQ(std::string::npos, stack.find(":7:")) << stack;
}

TEST_F(ScriptBindingsTest, HeldObjectsDieAtTheEndOfThePassNotInTheCollector) {
  FlushKillList();
  ASSERT_EQ(0, Tracked::alive);
  // Copies share the object: dropping all but one script value keeps it, unqueued.
  EXPECT_EQ("7", Run("kept = Tracked_Make() local other = kept other = nil collectgarbage('collect') "
                     "collectgarbage('collect') return tostring(kept:Get())"));
  EXPECT_EQ(1, Tracked::alive);
  EXPECT_TRUE(gKillList.empty());
  // The last one collected queues it; only the end of the pass deletes it.
  Run("kept = nil collectgarbage('collect') collectgarbage('collect') return ''");
  EXPECT_EQ(1, Tracked::alive);
  EXPECT_EQ(1u, gKillList.size());
  FlushKillList();
  EXPECT_EQ(0, Tracked::alive);
  EXPECT_TRUE(gKillList.empty());
  // The same from C++: copies and assignments share, the last holder queues.
  {
    DontKillMeBro<Tracked> a(new Tracked());
    DontKillMeBro<Tracked> b = a;
    a = DontKillMeBro<Tracked>();
    EXPECT_TRUE(gKillList.empty());
  }
  EXPECT_EQ(1, Tracked::alive);
  FlushKillList();
  EXPECT_EQ(0, Tracked::alive);
}

TEST_F(ScriptBindingsTest, OwnershipOfAHeldObjectCannotBeTakenFromTheScripts) {
  EXPECT_EQ("refused", Run("local t = Tracked_Make() local ok = pcall(take_ownership, t) "
                           "return ok and 'taken' or 'refused'"));
  lua_gc(L_, LUA_GCCOLLECT, 0);
  lua_gc(L_, LUA_GCCOLLECT, 0);
  FlushKillList();
  EXPECT_EQ(0, Tracked::alive);
}

}  // namespace
