/*
 * Implements the two byte sources and the counted handle over them. Each InputStream copy adds one
 * to its controller's ref_count_, and the controller is deleted when the last handle lets go. The
 * file controller works through stdio seeks and caps positions and lengths at the file-size limit.
 * The memory controller keeps its own position inside its block. The typed reads copy sizeof(T)
 * raw bytes through the controller and end in FatalError when a whole value is not there. Strings
 * are a 2-byte count followed by that many bytes.
 */
#include "Brix/InputStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"



// Only a regular file is opened: a FIFO, a device, a socket or a directory reads as a missing
// file rather than blocking or never ending.
FileInputStreamController::FileInputStreamController(const std::string& path, const FileSizeLimit& limit)
    : file_(OsOpenRegularFile(path)), max_bytes_(std::min<int64_t>(limit.bytes, INT_MAX)) {
  // fstat checks the opened file's own size against the limit; on any failure file_ becomes null,
  // so IsValid is false and every read returns 0.
  struct stat st;
  if (file_ && (fstat(fileno(file_), &st) != 0 || !FileSizeWithin(path, (int64_t)st.st_size, limit))) {
    fclose(file_);
    file_ = nullptr;
  }
}

FileInputStreamController::~FileInputStreamController() {
  if (file_) fclose(file_);
}

// Positions and lengths stay within max_bytes_, which an int holds.
int FileInputStreamController::GetPosition() const {
  return file_ ? (int)std::min<int64_t>(ftello(file_), max_bytes_) : 0;
}

// Finds the length by seeking to the end and then back to where reading stood. It returns -1 when
// there is no file or the seek fails, which makes ReadAll take its growing path.
int FileInputStreamController::GetLength() const {
  if (!file_) return -1;
  off_t pos = ftello(file_);
  if (fseeko(file_, 0, SEEK_END) != 0) return -1;
  off_t len = ftello(file_);
  fseeko(file_, pos, SEEK_SET);
  return (int)std::min<int64_t>(len, max_bytes_);
}

bool FileInputStreamController::SkipBytes(int n) { return file_ && fseek(file_, n, SEEK_CUR) == 0; }

int FileInputStreamController::ReadData(int size, int count, void* buf) {
  if (!file_ || size <= 0 || count <= 0) return 0;
  return (int)fread(buf, size, count, file_);
}

// The offset counts from the current position. Reading goes back to the saved position whether the
// read succeeded or not, so a peek never moves the stream.
int FileInputStreamController::PeekData(int offset, int size, int count, void* buf) {
  if (!file_) return 0;
  long pos = ftell(file_);
  int n = 0;
  if (fseek(file_, offset, SEEK_CUR) == 0) n = ReadData(size, count, buf);
  fseek(file_, pos, SEEK_SET);
  return n;
}

MemoryInputStreamController::MemoryInputStreamController(const void* data, int length, bool owns_data)
    : data_(static_cast<const unsigned char*>(data)), length_(length), owns_data_(owns_data) {}

MemoryInputStreamController::~MemoryInputStreamController() {
  if (owns_data_) free(const_cast<unsigned char*>(data_));
}

// Moves are clamped to 0..length_ and report false when clamped. For example, position 10, length
// 12 and n=5 leave position 12 and return false. The int64_t cast keeps position_ + n from
// overflowing.
bool MemoryInputStreamController::SkipBytes(int n) {
  if ((int64_t)position_ + n > length_) {
    position_ = length_;
    return false;
  }
  if ((int64_t)position_ + n < 0) {
    position_ = 0;
    return false;
  }
  position_ += n;
  return true;
}

// Only whole items are copied. For example, length 10, position 3 and size 4 give n = 7/4 = 1, and
// the last 3 bytes stay unread.
int MemoryInputStreamController::ReadData(int size, int count, void* buf) {
  if (!data_ || size <= 0 || count <= 0) return 0;
  int n = (length_ - position_) / size;
  if (count < n) n = count;
  if (n <= 0) return 0;
  memcpy(buf, data_ + position_, (size_t)n * size);
  position_ += n * size;
  return n;
}

// An offset past either end makes SkipBytes fail, so nothing is read; the position is restored in
// every case.
int MemoryInputStreamController::PeekData(int offset, int size, int count, void* buf) {
  int pos = position_;
  int n = 0;
  if (SkipBytes(offset)) n = ReadData(size, count, buf);
  position_ = pos;
  return n;
}

InputStream::InputStream(InputStreamController* c) : c_(c) {
  if (c_) c_->ref_count_++;
}
InputStream::InputStream(const InputStream& o) : c_(o.c_) {
  if (c_) c_->ref_count_++;
}
InputStream& InputStream::operator=(const InputStream& o) {
  // Take the new controller before letting go of the old one: o may be this very handle.
  InputStreamController* c = o.c_;
  if (c) c->ref_count_++;
  Release();
  c_ = c;
  return *this;
}
InputStream::~InputStream() { Release(); }
// c_ is nulled, so the destructor after an earlier Release does nothing.
void InputStream::Release() {
  if (c_ && --c_->ref_count_ <= 0) delete c_;
  c_ = nullptr;
}

InputStream OpenFileStream(const std::string& path) { return OpenFileStream(path, kAnyFileLimit); }
InputStream OpenFileStream(const std::string& path, const FileSizeLimit& limit) {
  return InputStream(new FileInputStreamController(path, limit));
}
InputStream OpenMemoryStream(const void* data, int length, bool owns_data) {
  return InputStream(new MemoryInputStreamController(data, length, owns_data));
}

// *out stays null only when the stream is invalid or an allocation fails. Otherwise the caller
// owns a block and must free it with ReleaseReadAll, even when 0 bytes were read.
int ReadAll(InputStream stream, unsigned char** out) {
  *out = nullptr;
  if (!stream.IsValid()) return 0;
  int length = stream->GetLength();
  // The length is unknown, so the buffer doubles from 256 until a read leaves room unused. For 300
  // bytes: 256 fill the buffer, it grows to 512, then 44 more arrive, and 300 < 512 ends the loop.
  if (length < 0) {
    int cap = 256, total = 0;
    unsigned char* data = static_cast<unsigned char*>(malloc(cap));
    if (!data) return 0;
    for (;;) {
      int n = stream->ReadData(1, cap - total, data + total);
      total += n;
      if (total < cap) break;
      unsigned char* bigger = static_cast<unsigned char*>(realloc(data, cap * 2));
      if (!bigger) {
        free(data);
        return 0;
      }
      data = bigger;
      cap *= 2;
    }
    *out = data;
    return total;
  }
  int rest = length - stream->GetPosition();
  if (rest < 0) rest = 0;
  // At least one byte is allocated, so an empty rest still yields a block to release. The count
  // returned is what ReadData delivered and may be below rest.
  unsigned char* data = static_cast<unsigned char*>(malloc(rest > 1 ? rest : 1));
  if (!data) return 0;
  int n = stream->ReadData(1, rest, data);
  *out = data;
  return n;
}

void ReleaseReadAll(unsigned char* data) { free(data); }

namespace {
template <typename T>
T ReadTyped(InputStreamController* c, const char* type) {
  T value{};
  // The position is taken before the read, so the error names where the value began.
  int pos = c ? c->GetPosition() : 0;
  if (!c || c->ReadData(sizeof(T), 1, &value) != 1)
    FatalError(std::string("Error reading ") + type + " value from input stream at position " +
               std::to_string(pos) + ".");
  return value;
}
template <typename T>
T PeekTyped(InputStreamController* c, int offset, const char* type) {
  T value{};
  if (!c || c->PeekData(offset, sizeof(T), 1, &value) != 1)
    FatalError(std::string("Error reading ") + type + " value from input stream at position " +
               std::to_string((c ? c->GetPosition() : 0) + offset) + ".");
  return value;
}
}  // namespace

// One byte is read; any nonzero value is true.
bool InputStream::ReadBool() { return ReadTyped<unsigned char>(c_, "bool") != 0; }
char InputStream::ReadChar() { return ReadTyped<char>(c_, "char"); }
int16_t InputStream::ReadShort() { return ReadTyped<int16_t>(c_, "short"); }
int InputStream::ReadInt() { return ReadTyped<int32_t>(c_, "int"); }
int64_t InputStream::ReadInt64() { return ReadTyped<int64_t>(c_, "int64"); }
float InputStream::ReadFloat() { return ReadTyped<float>(c_, "float"); }
double InputStream::ReadDouble() { return ReadTyped<double>(c_, "double"); }
bool InputStream::PeekBool(int o) { return PeekTyped<unsigned char>(c_, o, "bool") != 0; }
char InputStream::PeekChar(int o) { return PeekTyped<char>(c_, o, "char"); }
int16_t InputStream::PeekShort(int o) { return PeekTyped<int16_t>(c_, o, "short"); }
int InputStream::PeekInt(int o) { return PeekTyped<int32_t>(c_, o, "int"); }
int64_t InputStream::PeekInt64(int o) { return PeekTyped<int64_t>(c_, o, "int64"); }
float InputStream::PeekFloat(int o) { return PeekTyped<float>(c_, o, "float"); }
double InputStream::PeekDouble(int o) { return PeekTyped<double>(c_, o, "double"); }

// A negative count is fatal. A zero count returns an empty string without a second read. For
// example, a count of 3 followed by "abc" returns "abc" and advances the position by 5.
std::string InputStream::ReadString() {
  int pos = c_ ? c_->GetPosition() : 0;
  int16_t n = 0;
  if (!c_ || c_->ReadData(2, 1, &n) != 1 || n < 0)
    FatalError("Error reading string value from input stream at position " + std::to_string(pos) + ".");
  std::string s(n, '\0');
  if (n > 0 && c_->ReadData(1, n, &s[0]) != n)
    FatalError("Error reading string value from input stream at position " + std::to_string(pos) + ".");
  return s;
}

std::string InputStream::PeekString(int offset) {
  int pos = (c_ ? c_->GetPosition() : 0) + offset;
  int16_t n = 0;
  // The count is peeked at offset, and the characters at offset + 2 just past it; the stream
  // position is unchanged.
  if (!c_ || c_->PeekData(offset, 2, 1, &n) != 1 || n < 0)
    FatalError("Error reading string value from input stream at position " + std::to_string(pos) + ".");
  std::string s(n, '\0');
  if (n > 0 && c_->PeekData(offset + 2, 1, n, &s[0]) != n)
    FatalError("Error reading string value from input stream at position " + std::to_string(pos) + ".");
  return s;
}
