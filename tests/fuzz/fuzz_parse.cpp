// The line reader, the tokenisers and kvdata blocks.
// Input: the text of a kvdata file. Every block that reads must write back as text that reads
// as the same block (values compared as their non-empty lines, which is what the text form
// can carry), or be refused by the writer's checks.
#include <cctype>
#include <cstring>
#include <sstream>

#include "fuzz_support.h"
#include "parse.h"

namespace {
// What the text form carries of a block's pairs: the lines of each value without trailing
// white space, empty ones dropped, keys whose values have none dropped, and keys without their
// leading white space (the reader trims each line; the writer checks only the characters). Pairs whose keys become the same
// merge in key order, as they do when the written lines are read back.
std::map<std::string, std::string> Carried(const std::map<std::string, std::string>& kv) {
  std::map<std::string, std::string> out;
  for (const auto& it : kv) {
    std::string joined;
    for (std::string line : Tokenize(it.second, "\n")) {
      while (!line.empty() && isspace((unsigned char)line.back())) line.pop_back();
      if (!line.empty()) joined += (joined.empty() ? "" : "\n") + line;
    }
    size_t start = 0;
    while (start < it.first.size() && isspace((unsigned char)it.first[start])) ++start;
    std::string key = it.first.substr(start);
    if (joined.empty() || key.empty()) continue;
    auto found = out.find(key);
    if (found == out.end()) out[key] = joined;
    else found->second += "\n" + joined;
  }
  return out;
}

void CheckTokenizers(const std::string& text) {
  const std::string delimiters = " =\n";
  for (const std::string& token : Tokenize(text, delimiters)) {
    FUZZ_EXPECT(!token.empty());
    FUZZ_EXPECT(token.find_first_of(delimiters) == std::string::npos);
  }
  // The C-string form keeps the empty tokens: every delimiter ends one token.
  const char* c = text.c_str();
  size_t length = strlen(c), delimiter_count = 0, token_bytes = 0;
  for (size_t i = 0; i < length; ++i) delimiter_count += delimiters.find(c[i]) != std::string::npos;
  std::vector<std::string> tokens = Tokenize(c, delimiters);
  for (const std::string& token : tokens) {
    FUZZ_EXPECT(token.find_first_of(delimiters) == std::string::npos);
    token_bytes += token.size();
  }
  FUZZ_EXPECT(token_bytes + delimiter_count == length);
  bool ends_in_token = length > 0 && delimiters.find(c[length - 1]) == std::string::npos;
  FUZZ_EXPECT(tokens.size() == delimiter_count + (ends_in_token ? 1 : 0));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckTokenizers(text);

  // Meaningful lines: trimmed, comment-free, never empty; counted lines never exceed the text's.
  {
    std::istringstream in(text);
    std::string line;
    int linenum = 0, lines_seen = 0;
    while (ReadMeaningfulLine(in, line, &linenum)) {
      FUZZ_EXPECT(!line.empty());
      FUZZ_EXPECT(line.find('#') == std::string::npos);
      FUZZ_EXPECT(!isspace((unsigned char)line.front()) && !isspace((unsigned char)line.back()));
      ++lines_seen;
      FUZZ_EXPECT(lines_seen <= linenum);
    }
    size_t newlines = 0;
    for (char ch : text) newlines += ch == '\n';
    FUZZ_EXPECT((size_t)linenum <= newlines + 1);
  }

  std::istringstream in(text);
  int linenum = 0, endline = 0;
  for (int blocks = 0; blocks < 1000; ++blocks) {
    KVData block;
    try {
      if (!block.Read(in, &linenum, &endline)) break;
    } catch (const FuzzRejected&) {
      return 0;  // malformed block: fatal by design, and the stream position is then unspecified
    }
    FUZZ_EXPECT(linenum <= endline);
    std::string written;
    try {
      written = block.ToText();
    } catch (const FuzzRejected&) {
      continue;  // holds a character the text form cannot carry
    }
    // The name and keys are written with "%s", which stops at a NUL byte; the writer checks
    // only the values' characters. Such a block has no faithful text form to compare.
    bool has_nul = block.name.find('\0') != std::string::npos;
    for (const auto& it : block.kv) has_nul = has_nul || it.first.find('\0') != std::string::npos;
    if (has_nul) continue;
    std::istringstream again(written);
    KVData copy;
    try {
      copy.Read(again);
    } catch (const FuzzRejected&) {
      fprintf(stderr, "written block does not read back:\n%s", written.c_str());
      abort();
    }
    FUZZ_EXPECT(copy.name == block.name);
    FUZZ_EXPECT(Carried(copy.kv) == Carried(block.kv));
    block.DebugText();
    for (const auto& it : block.kv) {
      StringsToInts(Tokenize(it.second, ","));
      StringsToFloats(Tokenize(it.second, ","));
      try {
        for (char ch : it.first) HexDigitValue(ch);
      } catch (const FuzzRejected&) {
      }
    }
    while (!block.kv.empty()) block.Take(block.kv.begin()->first);
    block.CheckDone();
  }
  return 0;
}
