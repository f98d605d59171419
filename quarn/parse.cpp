/*
 * Reads and writes a line-based text form of named key/value blocks. ReadMeaningfulLine strips '#'
 * comments and surrounding whitespace and skips blank lines. KVData::Read uses it and Tokenize to
 * parse a "name {" header, then "key=value" lines up to "}". Repeated keys are joined with
 * newlines, which ToText splits back into one line each. Lookups either fail a check (Get, Take)
 * or return placeholder text (GetOr).
 */
#include "parse.h"

#include <cctype>
#include <cstdlib>

#include "Brix/Utils.h"
#include "debug.h"
#include "util.h"

using std::string;
using std::vector;

// Loops until a line keeps text after stripping, so "  a=b # note  " yields "a=b". The line
// counter grows for every line read, skipped ones included. At end of input the failed stream is
// returned.
std::istream& ReadMeaningfulLine(std::istream& in, std::string& line, int* linenum) {
  for (;;) {
    if (!std::getline(in, line)) return in;
    if (linenum) ++*linenum;
    size_t hash = line.find('#');
    if (hash != string::npos) line.erase(hash);
    size_t begin = 0;
    while (begin < line.size() && isspace((unsigned char)line[begin])) ++begin;
    line.erase(0, begin);
    size_t end = line.size();
    while (end > 0 && isspace((unsigned char)line[end - 1])) --end;
    line.erase(end);
    if (!line.empty()) return in;
  }
}

// Runs of delimiters count as one, and leading or trailing ones are skipped, so no token is ever
// empty: "/a//b/" with "/" gives {"a","b"}.
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters) {
  vector<string> tokens;
  size_t pos = text.find_first_not_of(delimiters);
  while (pos != string::npos) {
    size_t end = text.find_first_of(delimiters, pos);
    if (end == string::npos) {
      tokens.push_back(text.substr(pos));
      break;
    }
    tokens.push_back(text.substr(pos, end - pos));
    pos = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

// Each delimiter ends a token, so inner empty tokens are kept but a trailing one is not: "a==b="
// with "=" gives {"a","","b"}.
std::vector<std::string> Tokenize(const char* text, const std::string& delimiters) {
  vector<string> tokens;
  string current;
  for (const char* p = text; *p; ++p) {
    if (delimiters.find(*p) != string::npos) {
      tokens.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

// Both counters are given, or neither. The line count restarts from the previous block's end,
// lands on the header line, and the end count then runs on to the closing brace.
std::istream& KVData::Read(std::istream& in, int* linenum, int* endline) {
  CHECK(!linenum == !endline);
  if (linenum) *linenum = *endline;
  kv.clear();
  name.clear();

  string line;
  ReadMeaningfulLine(in, line, linenum);
  if (endline) *endline = *linenum;
  if (!in) return in;

  // The header must be exactly a name and "{" separated by spaces.
  vector<string> tok = Tokenize(line, " ");
  CHECK(tok.size() == 2);
  CHECK(tok[1] == "{");
  name = tok[0];

  for (;;) {
    // Input that ends before "}" fails the check.
    if (!ReadMeaningfulLine(in, line, endline)) CHECK(0);
    if (line == "}") break;
    // "a" and "a=" both give key a with an empty value.
    tok = Tokenize(line, "=");
    CHECK(tok.size() == 1 || tok.size() == 2);
    const string& key = tok[0];
    string value = tok.size() == 2 ? tok[1] : string();
    auto it = kv.find(key);
    // A repeated key appends, so "k=1" then "k=2" store "1\n2".
    if (it == kv.end()) {
      kv[key] = value;
    } else {
      it->second += "\n";
      it->second += value;
    }
  }
  return in;
}

namespace {
// A character the text form can carry: printable ASCII only.
bool IsWritable(char c) { return isalnum((unsigned char)c) || (c >= 32 && c <= 126); }
}  // namespace

// Empty newline-separated parts are dropped, so a key whose value is empty writes no line and is
// not read back.
std::string KVData::ToText() const {
  string out = StringPrintf("%s {\n", name.c_str());
  for (const auto& it : kv) {
    const string& key = it.first;
    vector<string> remu = Tokenize(it.second, "\n");
    if (!remu.empty()) {
      // A key that the reader would split or cut differently cannot be written back.
      CHECK(!key.empty());
      for (size_t j = 0; j < key.size(); ++j) {
        CHECK(key[j] != '=');
        CHECK(key[j] != '#');
        if (!IsWritable(key[j])) CHECK(0);
      }
    }
    for (size_t i = 0; i < remu.size(); ++i) {
      for (size_t j = 0; j < remu[i].size(); ++j) {
        CHECK(remu[i][j] != '=');
        CHECK(remu[i][j] != '#');
        if (!IsWritable(remu[i][j])) CHECK(0);
      }
      out += StringPrintf("  %s=%s\n", key.c_str(), remu[i].c_str());
    }
  }
  out += "}\n";
  return out;
}

const std::string& KVData::Get(const std::string& key) const {
  if (!kv.count(key)) LOG("Couldn't find key %s in kvdata %s\n", key.c_str(), ToText().c_str());
  CHECK(kv.count(key));
  return kv.find(key)->second;
}

// The entry is erased, so a second Take of the same key fails the check.
std::string KVData::Take(const std::string& key) {
  if (kv.count(key) != 1) LOG("Failed to read key \"%s\" in object \"%s\"\n", key.c_str(), name.c_str());
  CHECK(kv.count(key) == 1);
  auto it = kv.find(key);
  string value = it->second;
  kv.erase(it);
  return value;
}

std::string KVData::GetOr(const std::string& key) const {
  auto it = kv.find(key);
  if (it == kv.end()) return StringPrintf("(missing key %s)", key.c_str());
  return it->second;
}

void KVData::CheckDone() const { CHECK(isDone()); }

std::string KVData::DebugText() const {
  string out = "\"" + name + "\" : ";
  for (const auto& it : kv) out += "{ \"" + it.first + "\" -> \"" + it.second + "\" }, ";
  return out;
}

// atoi gives 0 for text that is not a number and reads "12ab" as 12.
std::vector<int> StringsToInts(const std::vector<std::string>& texts) {
  vector<int> out;
  out.reserve(texts.size());
  for (const string& t : texts) out.push_back(atoi(t.c_str()));
  return out;
}

std::vector<float> StringsToFloats(const std::vector<std::string>& texts) {
  vector<float> out;
  out.reserve(texts.size());
  for (const string& t : texts) out.push_back((float)atof(t.c_str()));
  return out;
}

// Accepts only characters whose DigitValue lies between 0 and 15; any other fails the check.
int HexDigitValue(char c) {
  const int value = DigitValue(c);
  if (value >= 0 && value < 16) return value;
  CHECK(0);
  return 0;
}
