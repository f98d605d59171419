/*
 * Keeps a registry of typed options, keyed by normalised name, plus a priority-ordered list of
 * start-up initialisers. AddOption records where each option's value lives and which source set
 * it. ParseOptions resets every option to its default. It then gathers the settings-file lines and
 * the leading "--" arguments, applies each entry through its link, and finally checks path-part
 * strings. Option parsing is itself a priority-0 initialiser, so RunInitializers triggers it. Any
 * malformed entry ends the run through CHECK.
 */
#include "args.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "Brix/OsSdl.h"
#include "debug.h"
#include "parse.h"

using std::string;

namespace {
// Both registries are filled from static initialisers of other modules, so they are created
// on first use and never destroyed.
std::multimap<int, InitializerFunction>& Initializers() {
  static std::multimap<int, InitializerFunction>* initializers = new std::multimap<int, InitializerFunction>();
  return *initializers;
}

string& SettingsFileName() {
  static string* name = new string();
  return *name;
}

// Names are normalised before lookup, so "Ver-bose" and "verbose" share one entry. Re-registering
// that entry wipes it to a fresh LinkData, dropping the earlier link and default.
LinkData& NewOption(const string& name, int* source, const string& description, int type) {
  LinkData& ld = OptionRegistry()[NormalizeOptionName(name)];
  ld = LinkData();
  ld.type = type;
  ld.name = name;
  ld.description = description;
  ld.source = source;
  return ld;
}

// A value for a log line: in double quotes, control characters as \xNN, so that the line stays one.
string Quoted(const string& value) {
  string out = "\"";
  for (unsigned char c : value) {
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02x", c);
    // Example: a tab (0x09) becomes the four characters \x09 and DEL becomes \x7f. Bytes 0x80 and
    // above are copied unchanged.
    out += c < 0x20 || c == 0x7f ? string(escaped) : string(1, (char)c);
  }
  return out + "\"";
}

void SetSource(const LinkData& ld, int source) {
  if (ld.source) *ld.source = source;
}

// Writes each default through its link, so values set by an earlier ParseOptions call do not carry
// over.
void ResetToDefaults() {
  for (auto& it : OptionRegistry()) {
    const LinkData& ld = it.second;
    switch (ld.type) {
      case kOptionBool:
        if (ld.bool_link) *ld.bool_link = ld.default_bool;
        break;
      case kOptionString:
        if (ld.str_link) *ld.str_link = ld.default_str;
        break;
      case kOptionInt:
        if (ld.int_link) *ld.int_link = ld.default_int;
        break;
      case kOptionFloat:
        if (ld.float_link) *ld.float_link = ld.default_float;
        break;
      default:
        CHECK(0);
    }
    SetSource(ld, kFromDefault);
  }
}

void ApplyEntry(const string& entry, int source) {
  string text = entry;
  bool isBoolNo = false;
  // Any entry that begins with "no" in any case loses those two letters before lookup. So
  // "noverbose" looks up "verbose" and sets it to false.
  if (text.size() > 1 && tolower((unsigned char)text[0]) == 'n' && tolower((unsigned char)text[1]) == 'o') {
    isBoolNo = true;
    text.erase(0, 2);
  }

  string name = text;
  string value;
  const char* eq = nullptr;
  // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c". Without '=', eq
  // stays null, meaning no value was given.
  size_t eqpos = text.find('=');
  if (eqpos != string::npos) {
    name = text.substr(0, eqpos);
    value = text.substr(eqpos + 1);
    eq = value.c_str();
  }
  name = NormalizeOptionName(name);

  std::map<string, LinkData>& options = OptionRegistry();
  // An unknown name is fatal after the log line. So options[name] below only ever reads an
  // existing entry.
  if (!options.count(name)) {
    LOG("Invalid commandline argument %s\n", text.c_str());
    CHECK(0);
  }
  const LinkData& ld = options[name];

  switch (ld.type) {
    case kOptionBool:
      // A boolean takes no value, "=true" or "=false". A "no" prefix combined with any value is
      // fatal.
      CHECK(!eq || string(eq) == "true" || string(eq) == "false");
      CHECK(!eq || !isBoolNo);
      CHECK(ld.bool_link);
      *ld.bool_link = !isBoolNo && !(eq && string(eq) == "false");
      break;
    case kOptionString:
      CHECK(!isBoolNo && eq);
      CHECK(ld.str_link);
      *ld.str_link = eq;
      break;
    case kOptionInt:
      CHECK(!isBoolNo && eq);
      CHECK(ld.int_link);
      *ld.int_link = atoi(eq);
      break;
    case kOptionFloat:
      CHECK(!isBoolNo && eq);
      CHECK(ld.float_link);
      *ld.float_link = (float)atof(eq);
      break;
    default:
      CHECK(0);
  }
  SetSource(ld, source);
}
}  // namespace

std::string NormalizeOptionName(const std::string& name) {
  string out;
  for (char c : name)
    if (isalpha((unsigned char)c)) out += (char)tolower((unsigned char)c);
  return out;
}

std::map<std::string, LinkData>& OptionRegistry() {
  static std::map<string, LinkData>* options = new std::map<string, LinkData>();
  return *options;
}

void AddOption(const std::string& name, bool* link, int* source, bool def, const std::string& description) {
  LinkData& ld = NewOption(name, source, description, kOptionBool);
  ld.default_bool = def;
  ld.bool_link = link;
}

void AddOption(const std::string& name, std::string* link, int* source, const std::string& def,
               const std::string& description, StringOptionKind kind) {
  LinkData& ld = NewOption(name, source, description, kOptionString);
  ld.default_str = def;
  ld.str_link = link;
  ld.path_part = kind == kPathPart;
}

std::string PathPartProblem(const std::string& value) {
  // Both "." and ".." are refused because they name the current or parent directory. 255 bytes is
  // the usual limit for one directory name.
  bool allowed = !value.empty() && value.size() <= 255 && value != "." && value != "..";
  for (unsigned char c : value) allowed = allowed && c != '/' && c >= 0x20 && c != 0x7f;
  if (allowed) return "";
  return "it must be one folder name: 1 to 255 bytes, not \".\" or \"..\", with no \"/\" and no control characters";
}

void AddOption(const std::string& name, int* link, int* source, int def, const std::string& description) {
  LinkData& ld = NewOption(name, source, description, kOptionInt);
  ld.default_int = def;
  ld.int_link = link;
}

void AddOption(const std::string& name, float* link, int* source, float def, const std::string& description) {
  LinkData& ld = NewOption(name, source, description, kOptionFloat);
  ld.default_float = def;
  ld.float_link = link;
}

void SetSettingsFile(const std::string& name) { SettingsFileName() = name; }

const std::string& GetSettingsFile() { return SettingsFileName(); }

void ParseOptions(int* argc, char*** argv, const std::string& settings_file) {
  ResetToDefaults();

  std::vector<std::pair<string, int>> entries;
  if (!settings_file.empty()) {
    // Read only when it is a regular file: anything else is a missing settings file, which
    // contributes nothing (a FIFO there would otherwise hold the start forever).
    string bytes;
    if (OsReadRegularFile(settings_file, &bytes)) {
      std::istringstream in(bytes);
      string line;
      while (ReadMeaningfulLine(in, line, nullptr)) entries.push_back(std::make_pair(line, (int)kFromSettingsFile));
    }
  }

  // The leading "--" arguments are options; the first other argument ends them.
  char** args = *argv;
  int taken = 0;
  // Stops at the first argument not starting with "--". A bare "--" becomes an empty entry and is
  // applied like any other.
  while (1 + taken < *argc && args[1 + taken] && strncmp(args[1 + taken], "--", 2) == 0) {
    entries.push_back(std::make_pair(string(args[1 + taken] + 2), (int)kFromCommandLine));
    ++taken;
  }
  if (taken > 0) {
    // Shifts the remaining arguments down over the taken ones. Example: "prog --a=1 --b x" gives
    // taken 2. Then args[1] becomes "x", argc becomes 2 and args[2] becomes nullptr.
    for (int i = 1; i + taken < *argc; ++i) args[i] = args[i + taken];
    *argc -= taken;
    args[*argc] = nullptr;
  }

  for (const auto& entry : entries) ApplyEntry(entry.first, entry.second);

  // Checked once all entries are in: a later entry may mend an earlier one.
  for (const auto& it : OptionRegistry()) {
    const LinkData& ld = it.second;
    if (ld.type != kOptionString || !ld.path_part || !ld.str_link) continue;
    const string problem = PathPartProblem(*ld.str_link);
    if (!problem.empty()) {
      LOG("Invalid value %s for option %s: %s\n", Quoted(*ld.str_link).c_str(), ld.name.c_str(), problem.c_str());
      CHECK(problem.empty());
    }
  }

  // Catches registry entries whose type was never set, such as ones left at -1.
  for (const auto& it : OptionRegistry()) {
    int type = it.second.type;
    if (type != kOptionBool && type != kOptionString && type != kOptionInt && type != kOptionFloat) CHECK(0);
  }
}

void RegisterInitializer(const InitializerFunction& function, int priority) {
  // A multimap keeps equal keys in insertion order. This is what gives equal priorities their
  // registration order.
  Initializers().insert(std::make_pair(priority, function));
}

void RunInitializers(int* argc, char*** argv) {
  for (auto& it : Initializers()) it.second(argc, argv);
}

namespace {
void ParseOptionsInitializer(int* argc, char*** argv) { ParseOptions(argc, argv, GetSettingsFile()); }
// Registered at priority 0, so initialisers with negative priority run before the options are
// read.
const StartupInitializer gParseOptionsInitializer(&ParseOptionsInitializer, 0);
}  // namespace
