// Line reading, tokenising and the "kvdata" block format:
//   name {
//     key=value line
//   }
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

// Reads the next line that still holds something once '#' comments and surrounding white
// space are removed. Counts every physical line read into *linenum when given. At end of
// input the stream is left failed.
std::istream& ReadMeaningfulLine(std::istream& in, std::string& line, int* linenum = nullptr);

// The maximal runs of characters not in `delimiters`; never yields empty tokens.
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters);
// Splits at every delimiter character and keeps the empty tokens between adjacent delimiters
// (and before a leading one), but yields nothing after a final delimiter. Note that a string
// literal as `text` selects this form.
std::vector<std::string> Tokenize(const char* text, const std::string& delimiters);

class KVData {
 public:
  std::string name;
  std::map<std::string, std::string> kv;

  // Reads one block. linenum/endline (both or neither) count physical lines: a block's
  // count starts at the previous block's endline. When no block is left the stream fails
  // and the block stays empty.
  std::istream& Read(std::istream& in, int* linenum = nullptr, int* endline = nullptr);
  std::string ToText() const;

  const std::string& Get(const std::string& key) const;
  // Returns the value and removes the pair, so that CheckDone can catch unexpected keys.
  std::string Take(const std::string& key);
  std::string GetOr(const std::string& key) const;
  void CheckDone() const;
  std::string DebugText() const;

  bool isDone() const { return kv.empty(); }
};

std::vector<int> StringsToInts(const std::vector<std::string>& texts);
std::vector<float> StringsToFloats(const std::vector<std::string>& texts);

int HexDigitValue(char c);
