#include "publish/patch/SegmentWindows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace {

// Pieces of 2 to 64 KiB, 8 KiB on average: small enough to find a few changed blocks'
// neighbours, few enough to index a file of gigabytes.
constexpr std::uint64_t kMinPiece = 2 << 10;
constexpr std::uint64_t kMaxPiece = 64 << 10;
constexpr std::uint64_t kCutMask = (8 << 10) - 1;
constexpr std::size_t kPlacesPerPiece = 8;

struct Piece {
  std::uint64_t offset;
  std::uint64_t size;
};

const std::array<std::uint64_t, 256>& GearTable() {
  static const std::array<std::uint64_t, 256> table = [] {
    std::array<std::uint64_t, 256> values{};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t& value : values) {
      // splitmix64: fixed values, so the same files always give the same cuts
      std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      value = z ^ (z >> 31);
    }
    return values;
  }();
  return table;
}

template <typename Emit>
void CutPieces(const unsigned char* data, std::uint64_t size, Emit emit) {
  const std::array<std::uint64_t, 256>& gear = GearTable();
  std::uint64_t start = 0;
  std::uint64_t hash = 0;
  for (std::uint64_t i = 0; i < size; ++i) {
    hash = (hash << 1) + gear[data[i]];
    std::uint64_t length = i + 1 - start;
    if ((length >= kMinPiece && (hash & kCutMask) == 0) || length >= kMaxPiece) {
      emit(Piece{start, length});
      start = i + 1;
      hash = 0;
    }
  }
  if (start < size) emit(Piece{start, size - start});
}

std::uint64_t PieceHash(const unsigned char* data, const Piece& piece) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(data + piece.offset), static_cast<std::size_t>(piece.size)));
}

std::uint64_t Clamp(std::int64_t value, std::uint64_t high) {
  if (value < 0) return 0;
  return static_cast<std::uint64_t>(value) > high ? high : static_cast<std::uint64_t>(value);
}

// The window over the stretch of old pieces that holds the most matched bytes.
std::uint64_t PlaceWindow(std::vector<Piece>& matches, std::uint64_t oldSize, std::uint64_t windowSize,
                          std::uint64_t fallbackCentre) {
  const std::uint64_t latest = oldSize - windowSize;
  if (matches.empty()) {
    return Clamp(static_cast<std::int64_t>(fallbackCentre) - static_cast<std::int64_t>(windowSize / 2), latest);
  }
  std::sort(matches.begin(), matches.end(), [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  std::size_t bestFirst = 0, bestLast = 0;
  std::uint64_t bestBytes = 0, bytes = 0;
  for (std::size_t first = 0, last = 0; last < matches.size(); ++last) {
    bytes += matches[last].size;
    while (first < last && matches[last].offset + matches[last].size - matches[first].offset > windowSize) {
      bytes -= matches[first].size;
      ++first;
    }
    if (bytes > bestBytes) {
      bestBytes = bytes;
      bestFirst = first;
      bestLast = last;
    }
  }
  const std::uint64_t low = matches[bestFirst].offset;
  const std::uint64_t high = matches[bestLast].offset + matches[bestLast].size;
  const std::int64_t slack = static_cast<std::int64_t>(windowSize) - static_cast<std::int64_t>(high - low);
  return Clamp(static_cast<std::int64_t>(low) - slack / 2, latest);
}

}  // namespace

std::vector<SegmentWindow> PlanSegmentWindows(const unsigned char* oldData, std::uint64_t oldSize,
                                              const unsigned char* newData, std::uint64_t newSize,
                                              std::uint64_t segmentBytes, std::uint64_t windowBytes) {
  std::vector<SegmentWindow> segments;
  if (oldSize == 0 || newSize == 0 || segmentBytes == 0 || windowBytes == 0) return segments;
  const std::uint64_t windowSize = std::min(oldSize, windowBytes);
  for (std::uint64_t offset = 0; offset < newSize; offset += segmentBytes) {
    SegmentWindow segment;
    segment.offset = offset;
    segment.size = std::min(segmentBytes, newSize - offset);
    segment.windowSize = windowSize;
    segments.push_back(segment);
  }
  if (windowSize == oldSize) return segments;  // every window is the whole old file

  // A piece the old file holds more than once (a repeated asset, a run of zeros) keeps a few
  // places; the one nearest to where the last match says the content now lies is taken.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> oldPieces;
  CutPieces(oldData, oldSize, [&](const Piece& piece) {
    std::vector<std::uint64_t>& places = oldPieces[PieceHash(oldData, piece)];
    if (places.size() < kPlacesPerPiece) places.push_back(piece.offset);
  });
  std::vector<std::vector<Piece>> matches(segments.size());
  std::int64_t shift = 0;  // old offset minus new offset at the last match
  CutPieces(newData, newSize, [&](const Piece& piece) {
    auto found = oldPieces.find(PieceHash(newData, piece));
    if (found == oldPieces.end()) return;
    const std::int64_t expected = static_cast<std::int64_t>(piece.offset) + shift;
    bool matched = false;
    std::uint64_t oldOffset = 0;
    for (std::uint64_t place : found->second) {
      if (place + piece.size > oldSize ||
          !std::equal(newData + piece.offset, newData + piece.offset + piece.size, oldData + place)) {
        continue;
      }
      if (!matched || std::llabs(static_cast<std::int64_t>(place) - expected) <
                          std::llabs(static_cast<std::int64_t>(oldOffset) - expected)) {
        oldOffset = place;
        matched = true;
      }
    }
    if (!matched) return;
    shift = static_cast<std::int64_t>(oldOffset) - static_cast<std::int64_t>(piece.offset);
    matches[piece.offset / segmentBytes].push_back(Piece{oldOffset, piece.size});
  });
  for (std::size_t k = 0; k < segments.size(); ++k) {
    SegmentWindow& segment = segments[k];
    // Nothing found: where the segment's middle would lie if the file had only grown or shrunk.
    const long double middle = static_cast<long double>(segment.offset + segment.size / 2);
    const std::uint64_t centre = static_cast<std::uint64_t>(middle * oldSize / newSize);
    segment.windowOffset = PlaceWindow(matches[k], oldSize, windowSize, centre);
  }
  return segments;
}
