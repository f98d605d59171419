/*
 * Tests the option registry and parser. Each OptionDeclaration links a global and a source field
 * to a name that the registry keys after normalising it. ParseOptions first resets every option to
 * its default, then applies the settings file, then the leading "--" arguments, recording which of
 * these set each value and removing the consumed arguments from argv. Bad entries, unknown names,
 * refused path values and broken registrations end the process with exit code 1 after a failed
 * CHECK, which the death tests match in the log. StartupInitializer callbacks run by priority
 * around the parser at priority 0.
 */
#include "args.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Options of this test program, declared the way engine modules declare theirs.
bool gFlag = false;
int gFlagSource = -1;
// The name normalises to "logfile", because digits are dropped; the registry test looks it up
// under that key.
const OptionDeclaration gFlagOption("log2file", &gFlag, &gFlagSource, false, "Write the log to a file");

bool gLoud = true;
int gLoudSource = -1;
const OptionDeclaration gLoudOption("loud", &gLoud, &gLoudSource, true, "Speak up");

bool gNoise = true;
int gNoiseSource = -1;
// The name begins with "no", which the parser treats as a negation prefix; the NoPrefixIsStripped
// test relies on this.
const OptionDeclaration gNoiseOption("noise", &gNoise, &gNoiseSource, true, "Make noise");

std::string gMotto;
int gMottoSource = -1;
const OptionDeclaration gMottoOption("motto", &gMotto, &gMottoSource, "carpe diem", "A motto");

int gCount = 0;
int gCountSource = -1;
const OptionDeclaration gCountOption("count", &gCount, &gCountSource, 7, "How many");

float gScale = 0;
int gScaleSource = -1;
const OptionDeclaration gScaleOption("scale", &gScale, &gScaleSource, 1.5f, "How big");

// A string option that names one directory, as config_name does.
std::string gFolder;
int gFolderSource = -1;
// kPathPart makes the parser refuse any value that is not exactly one folder name.
const OptionDeclaration gFolderOption("save_folder", &gFolder, &gFolderSource, "Saves", "A folder", kPathPart);

// Regex for the log line of a failed CHECK in args.cpp with the given condition text.
std::string CheckFailure(const std::string& condition) {
  std::string escaped;
  for (char c : condition) {
    // Regex metacharacters in the condition are escaped so that it matches literally, e.g. "||"
    // becomes "\|\|".
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return "Error at quarn/args\\.cpp:[0-9]+ - " + escaped;
}

// A settings file in the temporary directory, removed at the end of the test.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& text) {
    path_ = ::testing::TempDir() + "vex_settingsXXXXXX";
    // mkstemp replaces the trailing six X's in place, so it needs the string's own writable
    // buffer.
    int fd = mkstemp(&path_[0]);
    EXPECT_GE(fd, 0);
    EXPECT_EQ((ssize_t)text.size(), write(fd, text.data(), text.size()));
    close(fd);
  }
  ~SettingsFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs ParseOptions on a copy of `args` and returns what is left of argv (with its null end
// checked).
std::vector<std::string> Parse(const std::vector<std::string>& args, const std::string& settings = "") {
  // The copy gives writable char pointers, and ParseOptions may shorten or rearrange the array it
  // is given.
  std::vector<std::string> storage(args);
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(&s[0]);
  // A null end as in a real argv; after parsing, argvp[argc] must still be null, which is checked
  // below.
  argv.push_back(nullptr);
  int argc = (int)args.size();
  char** argvp = argv.data();
  ParseOptions(&argc, &argvp, settings);
  EXPECT_EQ(nullptr, argvp[argc]);
  std::vector<std::string> rest;
  for (int i = 0; i < argc; ++i) rest.push_back(argvp[i]);
  return rest;
}

TEST(NormalizeOptionName, KeepsLowerCasedLettersOnly) {
  const struct {
    const char* name;
    const char* normal;
  } cases[] = {
      {"addr2line", "addrline"}, {"Addr2Line", "addrline"}, {"addr-line", "addrline"},
      {"ADDR_LINE", "addrline"}, {"report ", "report"},     {" r e-p_o.r/t9", "report"},
      {"", ""},                  {"2-_", ""},               {"caf\xc3\xa9", "caf"},
  };
  // Only ASCII letters survive, lower-cased, so the UTF-8 bytes of "é" vanish and "caf\xc3\xa9"
  // gives "caf".
  for (const auto& c : cases) EXPECT_EQ(c.normal, NormalizeOptionName(c.name)) << c.name;
}

TEST(AddOption, StaticDeclarationsAreRegisteredBeforeMain) {
  // Declarations at namespace scope have already registered by the time any test runs.
  ASSERT_EQ(1u, OptionRegistry().count("logfile"));
  const LinkData& ld = OptionRegistry()["logfile"];
  EXPECT_EQ(kOptionBool, ld.type);
  EXPECT_EQ("Write the log to a file", ld.description);
  EXPECT_EQ(&gFlag, ld.bool_link);
  EXPECT_EQ(&gFlagSource, ld.source);
  EXPECT_EQ(nullptr, ld.str_link);
  EXPECT_EQ(nullptr, ld.int_link);
  EXPECT_EQ(nullptr, ld.float_link);

  const LinkData& motto = OptionRegistry()["motto"];
  EXPECT_EQ(kOptionString, motto.type);
  EXPECT_EQ("carpe diem", motto.default_str);
  EXPECT_EQ(&gMotto, motto.str_link);
  EXPECT_EQ(nullptr, motto.bool_link);
}

TEST(AddOption, SecondDeclarationOfSameNormalisedNameReplacesFirst) {
  static bool first = false;
  static int second = 0;
  static int first_source = -1, second_source = -1;
  // Both names normalise to "replaceme"; the second registration replaces the whole entry,
  // including its type, so "--replaceme=9" writes only the int and leaves first_source at -1.
  AddOption("Replace-Me", &first, &first_source, true, "first");
  AddOption("replace_me", &second, &second_source, 5, "second");
  const LinkData& ld = OptionRegistry()["replaceme"];
  EXPECT_EQ(kOptionInt, ld.type);
  EXPECT_EQ("second", ld.description);
  EXPECT_EQ(&second_source, ld.source);
  EXPECT_EQ(5, ld.default_int);
  EXPECT_EQ(&second, ld.int_link);
  EXPECT_EQ(nullptr, ld.bool_link);

  Parse({"prog", "--replaceme=9"});
  EXPECT_EQ(9, second);
  EXPECT_EQ(kFromCommandLine, second_source);
  EXPECT_FALSE(first);
  EXPECT_EQ(-1, first_source);
}

TEST(ParseOptions, NoEntriesResetsEveryOptionToItsDefault) {
  // The first parse moves every value away from its default; the second, with no entries, must
  // bring all of them back and mark them kFromDefault.
  Parse({"prog", "--log2file", "--noloud", "--motto=x", "--count=3", "--scale=9"});
  EXPECT_EQ(std::vector<std::string>{"prog"}, Parse({"prog"}));
  EXPECT_FALSE(gFlag);
  EXPECT_TRUE(gLoud);
  EXPECT_EQ("carpe diem", gMotto);
  EXPECT_EQ(7, gCount);
  EXPECT_FLOAT_EQ(1.5f, gScale);
  for (int source : {gFlagSource, gLoudSource, gMottoSource, gCountSource, gScaleSource}) EXPECT_EQ(kFromDefault, source);
}

TEST(ParseOptions, MissingSettingsFileContributesNothing) {
  Parse({"prog"}, ::testing::TempDir() + "vex_no_such_settings_file");
  EXPECT_FALSE(gFlag);
  EXPECT_EQ(kFromDefault, gFlagSource);
}

TEST(ParseOptions, CommandLineOverridesSettingsFile) {
  // A bare name sets a bool to true, a line starting with '#' and a blank line are skipped, blanks
  // before the name are dropped, and the trailing comment is cut along with the blanks before it.
  SettingsFile settings("log2file\n# log2file=false\n\n   motto = from file  # trailing comment\ncount=12\n");
  Parse({"prog"}, settings.path());
  EXPECT_TRUE(gFlag);
  EXPECT_EQ(kFromSettingsFile, gFlagSource);
  EXPECT_EQ(" from file", gMotto);  // blanks after '=' are part of the value
  EXPECT_EQ(kFromSettingsFile, gMottoSource);
  EXPECT_EQ(12, gCount);
  EXPECT_EQ(kFromDefault, gScaleSource);

  // Each parse rereads the file, then the command line overrides per option; motto, absent from
  // the command line, keeps the file's value and source.
  Parse({"prog", "--nolog2file", "--count=-4"}, settings.path());
  EXPECT_FALSE(gFlag);
  EXPECT_EQ(kFromCommandLine, gFlagSource);
  EXPECT_EQ(-4, gCount);
  EXPECT_EQ(kFromCommandLine, gCountSource);
  EXPECT_EQ(kFromSettingsFile, gMottoSource);
}

TEST(ParseOptions, LaterEntryWins) {
  // "--loud" after "--loud=false" sets loud back to true: entries apply in order.
  Parse({"prog", "--count=1", "--count=2", "--loud=false", "--loud"});
  EXPECT_EQ(2, gCount);
  EXPECT_TRUE(gLoud);
}

TEST(ParseOptions, ValueForms) {
  const struct {
    std::vector<std::string> args;
    bool flag, loud, noise;
    const char* motto;
    int count;
    float scale;
  } cases[] = {
      {{"prog", "--log2file"}, true, true, true, "carpe diem", 7, 1.5f},
      {{"prog", "--log2file=true", "--loud=false"}, true, false, true, "carpe diem", 7, 1.5f},
      {{"prog", "--NoLoud", "--NOnoise"}, false, false, false, "carpe diem", 7, 1.5f},
      {{"prog", "--log-2-file"}, true, true, true, "carpe diem", 7, 1.5f},
      {{"prog", "--logfile"}, true, true, true, "carpe diem", 7, 1.5f},
      {{"prog", "--LOG_FILE=true"}, true, true, true, "carpe diem", 7, 1.5f},
      {{"prog", "--motto="}, false, true, true, "", 7, 1.5f},
      {{"prog", "--motto=a=b c"}, false, true, true, "a=b c", 7, 1.5f},
      {{"prog", "--count=abc", "--scale=-0.25"}, false, true, true, "carpe diem", 0, -0.25f},
      {{"prog", "--count=42xyz", "--scale=3"}, false, true, true, "carpe diem", 42, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // Each row relies on the reset in Parse: options the row leaves out are back at their
    // defaults. "--count=abc" gives 0 and "--count=42xyz" gives 42, so only a leading number is
    // read.
    Parse(c.args);
    EXPECT_EQ(c.flag, gFlag);
    EXPECT_EQ(c.loud, gLoud);
    EXPECT_EQ(c.noise, gNoise);
    EXPECT_EQ(c.motto, gMotto);
    EXPECT_EQ(c.count, gCount);
    EXPECT_FLOAT_EQ(c.scale, gScale);
  }
}

TEST(ParseOptions, RemovesOnlyTheLeadingOptionsFromArgv) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> rest;
  } cases[] = {
      {{"prog", "--loud=false", "level1", "--log2file"}, {"prog", "level1", "--log2file"}},
      {{"prog", "--loud=false", "--count=3"}, {"prog"}},
      {{"prog", "level1", "--count=3"}, {"prog", "level1", "--count=3"}},
      {{"prog", "-count=3", "x"}, {"prog", "-count=3", "x"}},
      {{"prog"}, {"prog"}},
  };
  // Parsing stops at the first argument not starting with "--", including a single-dash one such
  // as "-count=3"; that argument and everything after it stay in argv.
  for (const auto& c : cases) EXPECT_EQ(c.rest, Parse(c.args));

  // The option after the first non-option argument is left alone.
  Parse({"prog", "--loud=false", "level1", "--log2file"});
  EXPECT_FALSE(gLoud);
  EXPECT_FALSE(gFlag);
  // log2file came after "level1", so it was never applied and its source stays the default.
  EXPECT_EQ(kFromDefault, gFlagSource);
}

TEST(ParseOptions, NoPrefixIsStrippedBeforeTheLookup) {
  // "--noise" means "no" + "ise", which is no option at all; only "--nonoise" reaches noise.
  Parse({"prog", "--nonoise"});
  EXPECT_FALSE(gNoise);
  EXPECT_EQ(kFromCommandLine, gNoiseSource);
  // "--noise" loses its "no" prefix before the lookup, leaving the unknown name "ise".
  EXPECT_EXIT(Parse({"prog", "--noise"}), ::testing::ExitedWithCode(1),
              "Invalid commandline argument ise\n(.|\n)*" + CheckFailure("0"));
}

TEST(ParseOptionsDeathTest, MalformedEntriesAreFatal) {
  // A bool takes no value or exactly lower-case "true" or "false"; every other type needs a value
  // and refuses the "no" prefix, and a negated bool takes no value at all.
  const std::string kBool = "!eq || string(eq) == \"true\" || string(eq) == \"false\"";
  const std::string kValue = "!isBoolNo && eq";
  const struct {
    std::vector<std::string> args;
    std::string pattern;
  } cases[] = {
      {{"prog", "--loud=no"}, CheckFailure(kBool)},
      {{"prog", "--loud=TRUE"}, CheckFailure(kBool)},
      {{"prog", "--loud="}, CheckFailure(kBool)},
      {{"prog", "--noloud=true"}, CheckFailure("!eq || !isBoolNo")},
      {{"prog", "--motto"}, CheckFailure(kValue)},
      {{"prog", "--nomotto=x"}, CheckFailure(kValue)},
      {{"prog", "--count"}, CheckFailure(kValue)},
      {{"prog", "--nocount=1"}, CheckFailure(kValue)},
      {{"prog", "--scale"}, CheckFailure(kValue)},
      {{"prog", "--"}, "Invalid commandline argument \n(.|\n)*" + CheckFailure("0")},
      {{"prog", "--no"}, "Invalid commandline argument \n(.|\n)*" + CheckFailure("0")},
      {{"prog", "--nosuch=1"}, "Invalid commandline argument such=1\n(.|\n)*" + CheckFailure("0")},
  };
  // "--" and "--no" leave an empty name, which is reported as an unknown argument with nothing
  // after "argument ".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EXIT(Parse(c.args), ::testing::ExitedWithCode(1), c.pattern);
  }
}

TEST(ParseOptionsDeathTest, APathPartOptionMustNameOneFolder) {
  // The refusal message restates the rule: 1 to 255 bytes, not "." or "..", no "/" and no control
  // characters.
  const std::string kAllowed =
      ": it must be one folder name: 1 to 255 bytes, not \"\\.\" or \"\\.\\.\", with no \"/\" and no control "
      "characters\n(.|\n)*" + CheckFailure("problem.empty()");
  // shown is the value as the message prints it, regex-escaped; control bytes print as hex
  // escapes, so "\n" appears as \x0a.
  const struct {
    std::string value, shown;
  } kRefused[] = {
      {"../x", "\\.\\./x"}, {".", "\\."},   {"..", "\\.\\."},        {"a/b", "a/b"},
      {"", ""},               {"/", "/"},     {"/etc", "/etc"},        {"x/", "x/"},
      {"a\nb", "a\\\\x0ab"},  {"tab\t", "tab\\\\x09"}, {"del\x7f", "del\\\\x7f"}, {std::string(256, 'n'), std::string(256, 'n')},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.value);
    EXPECT_EXIT(Parse({"prog", "--save_folder=" + c.value}), ::testing::ExitedWithCode(1),
                "Invalid value \"" + c.shown + "\" for option save_folder" + kAllowed);
    EXPECT_FALSE(PathPartProblem(c.value).empty());
  }
  // Dots are refused only as the whole name, so "...", "..x" and "VEX." pass, as do blanks, UTF-8,
  // a leading dash and exactly 255 bytes; 256 is refused above.
  for (const std::string& value : std::vector<std::string>{"My Game", "VEX.", "..x", "x..", "...", "Jeu d'\xc3\xa9t\xc3\xa9", "-dash",
                                  std::string(255, 'n')}) {
    SCOPED_TRACE(value);
    Parse({"prog", "--save_folder=" + value});
    EXPECT_EQ(value, gFolder);
    EXPECT_EQ("", PathPartProblem(value));
  }
  // The value that counts is the last one: the command line mends a bad settings file line,
  // and a bad one there spoils a good line.
  SettingsFile bad("save_folder=../../.ssh\n");
  Parse({"prog", "--save_folder=Mine"}, bad.path());
  EXPECT_EQ("Mine", gFolder);
  EXPECT_EXIT(Parse({"prog"}, bad.path()), ::testing::ExitedWithCode(1),
              "Invalid value \"\\.\\./\\.\\./\\.ssh\" for option save_folder" + kAllowed);
  SettingsFile good("save_folder=Mine\n");
  EXPECT_EXIT(Parse({"prog", "--save_folder=a/b"}, good.path()), ::testing::ExitedWithCode(1),
              "Invalid value \"a/b\" for option save_folder" + kAllowed);
}

TEST(ParseOptionsDeathTest, MalformedSettingsFileLinesAreFatal) {
  // Blanks around '=' leave the name intact but put a blank in front of the value.
  SettingsFile blanks("loud = false\n");
  EXPECT_EXIT(Parse({"prog"}, blanks.path()), ::testing::ExitedWithCode(1),
              CheckFailure("!eq || string(eq) == \"true\" || string(eq) == \"false\""));
  // The first two lines are valid; "volume=11" names no option and is reported with the same
  // "commandline argument" message as a command-line entry.
  SettingsFile unknown("# fine\nloud\nvolume=11\n");
  EXPECT_EXIT(Parse({"prog"}, unknown.path()), ::testing::ExitedWithCode(1),
              "Invalid commandline argument volume=11\n");
}

TEST(ParseOptionsDeathTest, BrokenRegistrationsAreFatal) {
  // EXPECT_EXIT runs its statement in a child process, so these broken registrations never reach
  // this process's registry and later parses do not die.
  EXPECT_EXIT(
      {
        AddOption("nulllink", static_cast<bool*>(nullptr), nullptr, false, "");
        Parse({"prog", "--nulllink"});
      },
      ::testing::ExitedWithCode(1), CheckFailure("ld.bool_link"));
  EXPECT_EXIT(
      {
        AddOption("nullstring", static_cast<std::string*>(nullptr), nullptr, "", "");
        Parse({"prog", "--nullstring=x"});
      },
      ::testing::ExitedWithCode(1), CheckFailure("ld.str_link"));
  // operator[] inserts a default entry with no type; the reset step visits every registered entry
  // and stops on it.
  EXPECT_EXIT(
      {
        OptionRegistry()["untyped"];
        Parse({"prog"});
      },
      ::testing::ExitedWithCode(1), CheckFailure("0"));
}

TEST(Settings, FileNameIsStored) {
  SetSettingsFile("quarn/settings");
  EXPECT_EQ("quarn/settings", GetSettingsFile());
  SetSettingsFile("");
  EXPECT_EQ("", GetSettingsFile());
}

// Start-up initialisers of this test program, recording what they saw.
std::vector<std::string>& InitLog() {
  static std::vector<std::string> log;
  return log;
}

void RecordInit(const char* tag, int* argc, char*** argv) {
  std::string entry = tag;
  for (int i = 0; i < *argc; ++i) entry += std::string(" ") + (*argv)[i];
  InitLog().push_back(entry);
}

// Declared in the order 7, -3, 7: running "early" first shows that order comes from priority, and
// "late-a" before "late-b" shows that equal priorities keep declaration order.
const StartupInitializer gLateA([](int* argc, char*** argv) { RecordInit("late-a", argc, argv); }, 7);
const StartupInitializer gEarly([](int* argc, char*** argv) { RecordInit("early", argc, argv); }, -3);
const StartupInitializer gLateB([](int* argc, char*** argv) { RecordInit("late-b", argc, argv); }, 7);

TEST(RunInitializers, RunsInPriorityOrderWithTheOptionParserAtZero) {
  SettingsFile settings("count=99\n");
  SetSettingsFile(settings.path());
  std::vector<std::string> storage = {"prog", "--scale=2", "level"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  int argc = 3;
  char** argvp = argv.data();

  // Only the entries from this call are compared.
  InitLog().clear();
  RunInitializers(&argc, &argvp);

  // "early" runs at -3, before the parser, and sees the full argv; the priority-7 initializers run
  // after it and no longer see "--scale=2".
  std::vector<std::string> expected = {"early prog --scale=2 level", "late-a prog level", "late-b prog level"};
  EXPECT_EQ(expected, InitLog());
  // Two arguments remain: "prog" and "level".
  EXPECT_EQ(2, argc);
  EXPECT_EQ(99, gCount);
  EXPECT_EQ(kFromSettingsFile, gCountSource);
  EXPECT_FLOAT_EQ(2.0f, gScale);
  // RunInitializers reads the stored settings-file name, so the empty name is restored for other
  // tests.
  SetSettingsFile("");
}

}  // namespace
