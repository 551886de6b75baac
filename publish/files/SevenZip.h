#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The 7-Zip command line (7zz), run in `folder` with `arguments`. False when it cannot be
// started or does not exit with 0; `output`, when given, receives what it printed.
bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, std::string* output = nullptr);

// The same, with what it prints handed to `sink` piece by piece as it comes (an archive's
// contents unpacked to standard output need not fit in memory). A sink that returns false
// stops the run, which then fails.
using OutputSink = std::function<bool(const char* data, std::size_t size)>;
bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, const OutputSink& sink);

struct ArchiveEntry {
  std::string path;  // as 7zz prints it, "/" between parts
  std::uint64_t size = 0;
  bool folder = false;
};

// The archive's items in archive order, as `7zz l -slt` prints them.
bool ListArchive(const std::string& archive, std::vector<ArchiveEntry>& entries);
// Only their names.
bool ListArchiveItems(const std::string& archive, std::vector<std::string>& names);

// Receives the files of an archive one after another, in archive order: Begin with its index
// in the listing, its bytes piece by piece, End. Any false stops the run.
class ArchiveFileSink {
 public:
  virtual bool Begin(std::size_t index, const ArchiveEntry& entry) = 0;
  virtual bool Bytes(const char* data, std::size_t size) = 0;
  virtual bool End() = 0;

 protected:
  ~ArchiveFileSink() = default;
};
// Every file (not folder) of `entries`, the archive's listing, with the bytes 7zz unpacks to
// its standard output, cut at the listed sizes: nothing of the archive is written to disk, so
// no name it holds can lead anywhere. False when 7zz fails, the bytes do not fit the listing,
// or the sink stops.
bool StreamArchiveFiles(const std::string& archive, const std::vector<ArchiveEntry>& entries, ArchiveFileSink& sink);
