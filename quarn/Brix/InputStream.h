// Byte sources for readers of images, fonts and sounds: files and memory blocks behind one
// counted handle, whole-stream reading and typed little-endian reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Brix/Base.h"


class InputStreamController {
 public:
  InputStreamController() {}
  virtual bool IsValid() const = 0;
  virtual int GetPosition() const = 0;
  virtual int GetLength() const = 0;
  virtual bool SkipBytes(int n) = 0;
  virtual int ReadData(int size, int count, void* buf) = 0;
  virtual int PeekData(int offset, int size, int count, void* buf) = 0;
  virtual ~InputStreamController() {}
  int ref_count_ = 0;
};

class FileInputStreamController : public InputStreamController {
 public:
  // A file over the limit is not opened (IsValid is false, with FileSizeWithin's log line); one
  // that grows after opening reads as its first limit bytes.
  FileInputStreamController(const std::string& path, const FileSizeLimit& limit);
  ~FileInputStreamController() override;
  FileInputStreamController(const FileInputStreamController&) = delete;
  FileInputStreamController& operator=(const FileInputStreamController&) = delete;
  bool IsValid() const override { return file_ != nullptr; }
  int GetPosition() const override;
  int GetLength() const override;
  bool SkipBytes(int n) override;
  int ReadData(int size, int count, void* buf) override;
  int PeekData(int offset, int size, int count, void* buf) override;
 private:
  FILE* file_;
  int64_t max_bytes_;
};

class MemoryInputStreamController : public InputStreamController {
 public:
  // The block is released with free() when owned.
  MemoryInputStreamController(const void* data, int length, bool owns_data);
  ~MemoryInputStreamController() override;
  bool IsValid() const override { return data_ != nullptr; }
  int GetPosition() const override { return position_; }
  int GetLength() const override { return length_; }
  bool SkipBytes(int n) override;
  int ReadData(int size, int count, void* buf) override;
  int PeekData(int offset, int size, int count, void* buf) override;
 private:
  const unsigned char* data_;
  int position_ = 0;
  int length_;
  bool owns_data_;
};

class InputStream {
 public:
  InputStream() : c_(nullptr) {}
  explicit InputStream(InputStreamController* c);
  InputStream(const InputStream& o);
  InputStream& operator=(const InputStream& o);
  ~InputStream();
  InputStreamController* operator->() const { return c_; }
  InputStreamController* get() const { return c_; }
  bool IsValid() const { return c_ && c_->IsValid(); }

  bool ReadBool();
  char ReadChar();
  int16_t ReadShort();
  int ReadInt();
  int64_t ReadInt64();
  float ReadFloat();
  double ReadDouble();
  std::string ReadString();
  bool PeekBool(int offset);
  char PeekChar(int offset);
  int16_t PeekShort(int offset);
  int PeekInt(int offset);
  int64_t PeekInt64(int offset);
  float PeekFloat(int offset);
  double PeekDouble(int offset);
  std::string PeekString(int offset);

 private:
  void Release();
  InputStreamController* c_;
};

InputStream OpenFileStream(const std::string& path);  // with kAnyFileLimit
InputStream OpenFileStream(const std::string& path, const FileSizeLimit& limit);
InputStream OpenMemoryStream(const void* data, int length, bool owns_data);
// Reads the rest of the stream into a new block (release it with ReleaseReadAll); returns the byte count.
int ReadAll(InputStream stream, unsigned char** out);
void ReleaseReadAll(unsigned char* data);
