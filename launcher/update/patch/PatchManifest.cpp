/*
 * Reads and writes the text manifest of a patch package. ParsePatchManifest walks the bytes
 * through Lines and splits each file line with Field. It checks numbers with ParseSize and paths
 * with IsPlainPathText and the item-path rules, then takes the segment lines that follow each
 * patch line, giving each segment its offsets as running sums. Any departure stops it with a
 * line-numbered message from Refuse. FormatPatchManifest writes the same layout back without
 * offsets. Names are compared folded, so two paths that differ only in ASCII case or separator
 * count as one.
 */
#include "launcher/update/patch/PatchManifest.h"

#include <set>

#include "launcher/base/ItemPaths.h"

namespace {

// The first line must equal this exactly: no trailing blank and no "\r".
constexpr char kHeader[] = "ltpatch 1";
// Closes the file list; nothing at all may follow it.
constexpr char kEnd[] = "end";
// Far beyond any game file, and small enough that sums of them never overflow.
constexpr std::uint64_t kLargestSize = std::uint64_t{1} << 50;

// The manifest's text, one line at a time, each ending in "\n".
class Lines {
 public:
  // The data needs no terminating zero: only `size` bytes are ever read.
  Lines(const char* data, std::size_t size) : data_(data), size_(size) {}

  // Hands out the next line without its "\n". Number() is then the 1-based number of that line,
  // which is the one Refuse reports.
  bool Next(std::string& line) {
    if (position_ >= size_) return false;
    std::size_t end = position_;
    while (end < size_ && data_[end] != '\n') ++end;
    if (end == size_) return false;  // the last line has no end: cut short
    line.assign(data_ + position_, end - position_);
    position_ = end + 1;
    ++number_;
    return true;
  }
  // True only when complete lines have used up every byte. After "end" this is what refuses
  // trailing text, even a lone "\n".
  bool AtEnd() const { return position_ == size_; }
  std::size_t Number() const { return number_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
};

// Splits off the next field (up to a space); false when there is none or it is empty.
bool Field(const std::string& line, std::size_t& position, std::string& field) {
  // Fields must be separated by exactly one space: a second space gives an empty field, and that
  // is refused.
  if (position >= line.size()) return false;
  std::size_t end = line.find(' ', position);
  if (end == std::string::npos) end = line.size();
  if (end == position) return false;
  field.assign(line, position, end - position);
  // Past the last field, position rests at line.size(), which callers compare against to see that
  // nothing more follows.
  position = end == line.size() ? end : end + 1;
  return true;
}

bool ParseSize(const std::string& text, std::uint64_t& value) {
  // Up to 16 digits are allowed, and 10^16 is far below 2^64, so the loop below cannot overflow.
  // "0" is accepted; "007", "+7" and "" are refused.
  if (text.empty() || text.size() > 16 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= kLargestSize;
}

// The text of a path as the tool writes it: relative (an archive's item may begin with a
// separator, a manifest's never does), no blank at either end, no DEL; the item-path rules
// judge the rest.
bool IsPlainPathText(const std::string& path) {
  return !path.empty() && path.front() != ' ' && path.front() != '/' && path.front() != '\\' && path.back() != ' ' &&
         path.find('\x7F') == std::string::npos;
}

// Names compare as the file system compares them, as far as ASCII goes.
std::string Folded(const std::string& name) {
  // Example: "Data\A.PAK" and "data/a.pak" both fold to "data/a.pak". Bytes above 0x7F are left as
  // they are.
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return folded;
}

bool Refuse(std::string& error, std::size_t line, const std::string& why) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool ParseSegment(const std::string& line, const PatchFile& file, PatchSegment& segment) {
  std::size_t position = 0;
  std::string field, size, windowOffset, windowSize, frameSize;
  // Exactly five fields, the first being "segment"; a sixth field is refused.
  if (!Field(line, position, field) || field != "segment" || !Field(line, position, size) ||
      !Field(line, position, windowOffset) || !Field(line, position, windowSize) || !Field(line, position, frameSize) ||
      position != line.size()) {
    return false;
  }
  if (!ParseSize(size, segment.size) || !ParseSize(windowOffset, segment.windowOffset) ||
      !ParseSize(windowSize, segment.windowSize) || !ParseSize(frameSize, segment.frameSize)) {
    return false;
  }
  // The window must lie inside the old file. It is checked as windowSize <= oldSize -
  // windowOffset, after windowOffset <= oldSize, so no sum can overflow. Example: oldSize 100 with
  // offset 90 and size 20 is refused, since 20 > 10.
  return segment.size != 0 && segment.size <= kPatchMaxSegmentBytes && segment.windowSize != 0 &&
         segment.windowSize <= kPatchMaxWindowBytes && segment.windowOffset <= file.oldSize &&
         segment.windowSize <= file.oldSize - segment.windowOffset && segment.frameSize != 0 &&
         segment.frameSize <= PatchFrameBound(segment.size);
}

}  // namespace

// Example: a patch of "data/a.pak" travels as the item "data/a.pak.ltpatch".
std::string PatchFile::ItemName() const { return method == PatchMethod::Patch ? path + kPatchItemSuffix : path; }

std::uint64_t PatchFile::ItemSize() const {
  if (method == PatchMethod::Whole) return newSize;
  std::uint64_t total = 0;
  // The frames lie back to back in the item, so its size is the sum of the frame sizes.
  for (const PatchSegment& segment : segments) total += segment.frameSize;
  return total;
}

std::uint64_t PatchFrameBound(std::uint64_t segmentSize) {
  const std::uint64_t kSmallBlock = 128 << 10;
  // Example: 1024 bytes give 1024 + 4 + (131072 - 1024) >> 11 = 1024 + 4 + 63 = 1091. 32 MiB gives
  // 33554432 + 131072 = 33685504.
  return segmentSize + (segmentSize >> 8) + (segmentSize < kSmallBlock ? (kSmallBlock - segmentSize) >> 11 : 0);
}

bool ParsePatchManifest(const char* data, std::size_t size, PatchManifest& manifest, std::string& error) {
  // Files are appended as they pass, so after a refusal the manifest still holds those accepted
  // before the bad line.
  manifest.files.clear();
  if (size > kPatchManifestMaxBytes) return Refuse(error, 0, "larger than the manifest's limit");
  Lines lines(data, size);
  std::string line;
  if (!lines.Next(line) || line != kHeader) return Refuse(error, 1, "not a patch manifest of version 1");
  std::set<std::string> names;
  const std::string ownName = Folded(kPatchManifestName);
  for (;;) {
    // The line that should have come next is the one reported.
    if (!lines.Next(line)) return Refuse(error, lines.Number() + 1, "cut short (no \"end\")");
    if (line == kEnd) break;
    // Checked before parsing, so the file line after the 200000th is refused.
    if (manifest.files.size() == kPatchMaxFiles) return Refuse(error, lines.Number(), "too many files");
    PatchFile file;
    std::size_t position = 0;
    std::string method, newSize, newSha256, oldSize, oldSha256, count;
    bool fields = Field(line, position, method) && Field(line, position, newSize) && Field(line, position, newSha256) &&
                  ParseSize(newSize, file.newSize) && ParseSha256Hex(newSha256, file.newSha256);
    std::uint64_t segmentCount = 0;
    if (fields && method == "whole") {
      file.method = PatchMethod::Whole;
    } else if (fields && method == "patch") {
      file.method = PatchMethod::Patch;
      // A patch line adds the old file's size and digest and the count of segment lines that
      // follow it.
      fields = Field(line, position, oldSize) && Field(line, position, oldSha256) && Field(line, position, count) &&
               ParseSize(oldSize, file.oldSize) && ParseSha256Hex(oldSha256, file.oldSha256) &&
               ParseSize(count, segmentCount);
    } else {
      fields = false;
    }
    // The path is all that remains after the fields, so it may itself contain spaces, but it must
    // not be missing.
    if (!fields || position >= line.size()) return Refuse(error, lines.Number(), "not a file line");
    file.path = line.substr(position);
    std::wstring itemRelative;
    PackagePath verdict =
        IsPlainPathText(file.path) ? GamePackagePathUtf8(file.path, file.relative) : PackagePath::Unsafe;
    if (verdict == PackagePath::Usable && file.method == PatchMethod::Patch) {
      verdict = GamePackagePathUtf8(file.ItemName(), itemRelative);
    }
    if (verdict == PackagePath::Unsafe) {
      return Refuse(error, lines.Number(), "\"" + file.path + "\" is no plain path below the game folder");
    }
    if (verdict == PackagePath::LauncherOwned) {
      return Refuse(error, lines.Number(),
                    "\"" + file.path + "\" is the launcher's own (its program, its settings, " +
                        "ExpData\\ or its working folders)");
    }
    // Both the path and a patch's item name are taken as names. So a whole file "a.ltpatch"
    // clashes with a patch of "a".
    bool unique = names.insert(Folded(file.path)).second;
    if (file.method == PatchMethod::Patch) unique = unique && names.insert(Folded(file.ItemName())).second;
    // Any file or item whose folded name is the manifest's own, for example "~LTPATCH.MANIFEST",
    // is refused here.
    if (!unique || names.count(ownName) != 0) {
      return Refuse(error, lines.Number(), "a second file or item of this name");
    }
    if (file.method == PatchMethod::Patch) {
      // A patch needs a segment and a window that are not empty, and the window must fit inside
      // the old file.
      if (file.newSize == 0 || file.oldSize == 0) return Refuse(error, lines.Number(), "nothing to patch");
      // Each segment takes a line of its own, so the count is bounded by the text.
      if (segmentCount == 0 || segmentCount > size) return Refuse(error, lines.Number(), "no segments");
      std::uint64_t offset = 0;
      std::uint64_t frameOffset = 0;
      // The segment lines must come directly after their file line.
      for (std::uint64_t k = 0; k < segmentCount; ++k) {
        PatchSegment segment;
        if (!lines.Next(line) || !ParseSegment(line, file, segment)) {
          return Refuse(error, lines.Number(), "not a segment of this file");
        }
        segment.offset = offset;
        segment.frameOffset = frameOffset;
        offset += segment.size;
        frameOffset += segment.frameSize;
        // Checked after each segment. Example: newSize 100 with segments of 60 and 50 fails here
        // at 110; segments of 60 and 30 reach only 90 and fail below.
        if (offset > file.newSize) return Refuse(error, lines.Number(), "segments beyond the new file's end");
        file.segments.push_back(segment);
      }
      if (offset != file.newSize) return Refuse(error, lines.Number(), "segments end before the new file's end");
    }
    manifest.files.push_back(std::move(file));
  }
  if (!lines.AtEnd()) return Refuse(error, lines.Number() + 1, "text after \"end\"");
  return true;
}

// Lines are written in manifest order, with each segment directly after its file. Nothing is
// checked here, so the text parses back only if the manifest keeps the parser's rules.
std::string FormatPatchManifest(const PatchManifest& manifest) {
  std::string text = std::string(kHeader) + "\n";
  for (const PatchFile& file : manifest.files) {
    if (file.method == PatchMethod::Whole) {
      text += "whole " + std::to_string(file.newSize) + " " + Sha256Hex(file.newSha256) + " " + file.path + "\n";
      continue;
    }
    text += "patch " + std::to_string(file.newSize) + " " + Sha256Hex(file.newSha256) + " " +
            std::to_string(file.oldSize) + " " + Sha256Hex(file.oldSha256) + " " +
            std::to_string(file.segments.size()) + " " + file.path + "\n";
    for (const PatchSegment& segment : file.segments) {
      text += "segment " + std::to_string(segment.size) + " " + std::to_string(segment.windowOffset) + " " +
              std::to_string(segment.windowSize) + " " + std::to_string(segment.frameSize) + "\n";
    }
  }
  return text + kEnd + "\n";
}
