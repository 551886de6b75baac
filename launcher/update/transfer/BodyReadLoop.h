#pragma once

#include <cstdint>

// How a body is read: each read takes what has arrived by then, up to the whole buffer, and
// never waits for more; only when nothing at all has arrived does the reader wait, and then
// only until something comes or the link is due to be judged. So a fast body is read in whole
// buffers and a slow or dripping one hands every byte on as it comes. Decisions only; the
// source and the taker (with its clock) are the platform's.

// Where a body's bytes come from.
class BodySource {
 public:
  enum class Read {
    Got,     // `got` bytes, at least one
    NotYet,  // nothing has arrived: WaitForArrival before the next read
    Ended,   // the body ended
    Failed,  // the link failed
  };
  // Reads what has arrived, up to `size` bytes, without waiting for more.
  virtual Read ReadArrived(char* buffer, std::uint32_t size, std::uint32_t& got) = 0;

  enum class Wait {
    Arrived,   // the next read finds something (bytes, or the body's end)
    TimedOut,  // nothing by the deadline
    Stopped,   // the download is to end
    Failed,    // the link failed
  };
  // After NotYet: waits for bytes until `deadline`, a tick of the taker's clock.
  virtual Wait WaitForArrival(std::uint64_t deadline) = 0;

 protected:
  ~BodySource() = default;
};

// Where they go, and who judges the link by them.
class BodyTaker {
 public:
  // False ends the body there.
  virtual bool Take(const char* data, std::uint32_t size) = 0;
  // The tick by which the link has to be judged again if nothing comes.
  virtual std::uint64_t Deadline() = 0;
  // Judges the link now, with nothing new; true when it stalled.
  virtual bool Stalled() = 0;

 protected:
  ~BodyTaker() = default;
};

enum class BodyReadEnd {
  Ended,    // the source said the body ended
  Failed,   // the source failed
  Refused,  // the taker ended it
  Stalled,  // nothing came in time
  Stopped,  // the download is to end
};

BodyReadEnd ReadBody(BodySource& source, BodyTaker& taker, char* buffer, std::uint32_t capacity);
