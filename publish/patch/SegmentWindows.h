#pragma once

#include <cstdint>
#include <vector>

// Where each segment of a new file finds its content in the old file. The launcher holds one
// window of the old file at a time, so a patch can only reach what its segment's window
// covers; the window goes where the segment's bytes came from. Both files are cut at points
// chosen by their content (an insertion moves the cuts along with the bytes), the old
// file's pieces are indexed, and each segment's window is placed over the stretch of the
// old file that holds most of the segment's pieces, with the rest of the window spread
// evenly around it. A segment with nothing found gets the window at the same relative place.

struct SegmentWindow {
  std::uint64_t offset = 0;  // in the new file
  std::uint64_t size = 0;
  std::uint64_t windowOffset = 0;  // in the old file
  std::uint64_t windowSize = 0;
};

// Segments of at most `segmentBytes` cover the new file in order; each window is
// `windowBytes` long, or the whole old file when that is shorter. Both files non-empty.
std::vector<SegmentWindow> PlanSegmentWindows(const unsigned char* oldData, std::uint64_t oldSize,
                                              const unsigned char* newData, std::uint64_t newSize,
                                              std::uint64_t segmentBytes, std::uint64_t windowBytes);
