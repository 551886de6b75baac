#pragma once

#include <cstdint>
#include <string>

// The rules of one download attempt that need no platform: when a body is the file, how a
// kept part file is resumed, and when an attempt counts as stalled.

// Every download has a byte budget fixed before its first byte is written (AllowBody). True
// when a file of `fileBytes` stays within it; a body that brings more is not the file, and
// nothing past the budget is written.
bool WithinBudget(std::int64_t fileBytes, std::int64_t budget);

// What a body may hold, decided once the server has said how long the whole file is
// (`announcedTotal`: the length of a 200, the total of a 206) and before a byte of it is
// written: exactly that, when the caller's size and limit allow it and the drive has room for
// what is still to come.
enum class BodyRefusal {
  None,       // allowed: the body is held to the announced length
  NoLength,   // nothing announced: nothing can bound the body
  OtherSize,  // the caller vouches for another size: not the file
  OverLimit,  // more than the caller lets the file hold (a list, a signature): not the file
  NoRoom,     // more than the drive can still take
};
struct BodyAllowance {
  BodyRefusal refusal;
  std::int64_t budget;  // the most the file may hold: the announced length (0 when refused)
};
// `exactSize`: the size the caller vouches for (0: none; a list's size without its hash is
// only a hint and is not passed here). `limit`: the most the caller lets the file hold (0: no
// limit of its own). `offset`: the bytes of the file already kept, which the body continues.
// `room`: the bytes the drive can still take (-1: not known).
BodyAllowance AllowBody(std::int64_t exactSize, std::int64_t limit, std::int64_t announcedTotal, std::int64_t offset,
                        std::int64_t room);

// A body that ended: is it the announced file?
enum class BodyVerdict {
  Complete,  // as long as the server's length and the caller's declared size
  Short,     // shorter than the server's length: the part file is kept and resumed
  Wrong,     // longer, or whole but not the declared size: the part file is worthless
};
// `declared` 0 means the caller gave no size.
BodyVerdict JudgeBody(std::int64_t onDisk, std::int64_t serverLength, std::int64_t declared);

// Extra request headers that resume a part file of `offset` bytes begun by an answer with
// this ETag or Last-Modified; empty (a plain request from byte 0) when there is nothing to
// resume or nothing to tie the part to.
std::string ResumeHeaders(std::int64_t offset, const std::string& validator);
// A part of a file whose digest is known goes on from any source, with no validator (the one
// kept is another server's): a plain range from `offset`; empty when there is nothing to resume.
std::string RangeHeaders(std::int64_t offset);

// "bytes <first>-<last>/<total>" with a known total.
struct ContentRange {
  std::int64_t first;
  std::int64_t last;
  std::int64_t total;
};
bool ParseContentRange(const std::string& text, ContentRange& range);

// What an answer to a request of ResumeHeaders(offset, ...) means for the part file.
enum class ResumeAnswer {
  StartOver,  // 200 with a length: the file again from byte 0
  Append,     // 206 continuing exactly at `offset`: appended to the part
  Fail,       // another status: the attempt fails, the part is kept for later
  Discard,    // a range answer that does not fit the part: fails, and the part is dropped
};
struct ResumeDecision {
  ResumeAnswer answer;
  std::int64_t total;  // the whole file's length (Append and StartOver)
};
// `contentLength` is -1 when the answer had none; `knownTotal` is the whole length learnt
// when the part was begun (0 when unknown).
ResumeDecision JudgeResumeAnswer(int status, std::int64_t offset, std::int64_t contentLength,
                                 const std::string& contentRange, std::int64_t knownTotal);

// The validator to keep for a part begun by an answer: its ETag, else its Last-Modified;
// empty when neither fits `capacity` (including the terminator), so the part is not resumed.
std::string ChooseValidator(const std::string& etag, const std::string& lastModified, std::size_t capacity);

// An attempt that receives fewer than `minBytes` within any `windowMs` is stalled. Fed the
// arrival of bytes and asked at the deadline; ticks in milliseconds.
class StallWatch {
 public:
  StallWatch(std::uint64_t now, std::uint32_t windowMs, std::int64_t minBytes);
  // Counts bytes that arrived at `now`; false when the window ended short of minBytes.
  bool Arrived(std::uint64_t now, std::int64_t bytes);
  // The tick by which the current window has to be judged (a wait ends there at the latest).
  std::uint64_t Deadline() const { return windowStart_ + windowMs_; }
  // Judges the window at `now` without new bytes; false when stalled.
  bool Check(std::uint64_t now) { return Arrived(now, 0); }

 private:
  std::uint64_t windowStart_;
  std::uint32_t windowMs_;
  std::int64_t minBytes_;
  std::int64_t inWindow_ = 0;
};
