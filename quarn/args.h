// Typed options filled from the settings file and the leading "--" arguments, and the
// start-up initialisers that see argc/argv before anything else runs.
#pragma once

#include <functional>
#include <map>
#include <string>

// What the registry knows about one option. Only the link matching `type` is set.
struct LinkData {
  int type = -1;  // 0 boolean, 1 string, 2 integer, 3 float; -1 while unset
  std::string description;
  int* source = nullptr;  // 0 default, 1 settings file, 2 command line
  std::string default_str;
  int default_int = 0;
  bool default_bool = false;
  float default_float = 0;
  std::string* str_link = nullptr;
  int* int_link = nullptr;
  bool* bool_link = nullptr;
  float* float_link = nullptr;
  // A string option whose value becomes one component of a path (a directory's name): checked
  // when the options are read. `name` is the name as declared, for the message.
  bool path_part = false;
  std::string name;
};

enum OptionType { kOptionBool = 0, kOptionString = 1, kOptionInt = 2, kOptionFloat = 3 };
enum OptionSource { kFromDefault = 0, kFromSettingsFile = 1, kFromCommandLine = 2 };
// What a string option's value may be.
enum StringOptionKind { kAnyText = 0, kPathPart = 1 };

// Empty when `value` can name one directory inside another; else what is allowed. A value
// such as "..", "a/b" or "" would name a directory elsewhere or none at all.
std::string PathPartProblem(const std::string& value);

// Keeps the alphabetic characters only, lower-cased: "Addr-2_Line" -> "addrline".
std::string NormalizeOptionName(const std::string& name);

// Creates or replaces the option with the normalised name. `link` and `source` belong to the
// caller and must outlive every ParseOptions call.
void AddOption(const std::string& name, bool* link, int* source, bool def, const std::string& description);
void AddOption(const std::string& name, std::string* link, int* source, const std::string& def,
               const std::string& description, StringOptionKind kind = kAnyText);
void AddOption(const std::string& name, int* link, int* source, int def, const std::string& description);
void AddOption(const std::string& name, float* link, int* source, float def, const std::string& description);

// The registry, keyed by normalised name (created on first use).
std::map<std::string, LinkData>& OptionRegistry();

void SetSettingsFile(const std::string& name);
const std::string& GetSettingsFile();

// Resets every option to its default, then applies the settings file lines and the leading
// "--" arguments (which are removed from argv) in that order. Malformed entries are fatal, and
// so is a path-part option whose final value is not one directory name (after a log line that
// names the option and what it may be).
void ParseOptions(int* argc, char*** argv, const std::string& settings_file);

// ----- Start-up initialisers -----
typedef std::function<void(int* argc, char*** argv)> InitializerFunction;

// Lower priorities run first; equal priorities run in registration order.
void RegisterInitializer(const InitializerFunction& function, int priority);
void RunInitializers(int* argc, char*** argv);

// Static registration form: `static StartupInitializer init(Function, priority);`
class StartupInitializer {
 public:
  StartupInitializer(const InitializerFunction& function, int priority) {
    RegisterInitializer(function, priority);
  }
};

// Static declaration form of an option, next to its variable:
//   static bool gVerbose = false;
//   static int gVerboseSource = 0;
//   static OptionDeclaration gVerboseOption("verbose", &gVerbose, &gVerboseSource, false, "Log more");
class OptionDeclaration {
 public:
  OptionDeclaration(const std::string& name, bool* link, int* source, bool def, const std::string& description) {
    AddOption(name, link, source, def, description);
  }
  OptionDeclaration(const std::string& name, std::string* link, int* source, const std::string& def,
                    const std::string& description, StringOptionKind kind = kAnyText) {
    AddOption(name, link, source, def, description, kind);
  }
  OptionDeclaration(const std::string& name, int* link, int* source, int def, const std::string& description) {
    AddOption(name, link, source, def, description);
  }
  OptionDeclaration(const std::string& name, float* link, int* source, float def, const std::string& description) {
    AddOption(name, link, source, def, description);
  }
};
