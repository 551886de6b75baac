#pragma once

#include <cstdint>
#include <string>

// A file's bytes, mapped read-only for as long as the object lives.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the path names no regular file that could be read.
  bool Open() const { return open_; }
  // Null for an empty file.
  const unsigned char* Data() const { return data_; }
  std::uint64_t Size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  std::uint64_t size_ = 0;
  bool open_ = false;
};
