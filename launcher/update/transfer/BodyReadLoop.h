#pragma once

#include <cstdint>

// How a body is read: each read takes only what has already arrived (never more than the
// buffer), so a slow or dripping body hands every byte on as it comes and nothing waits for
// a full buffer. Decisions only; the source and the sink are the platform's.

// Where a body's bytes come from.
class BodySource {
 public:
  // Waits until at least one byte can be read or the body has ended, and says how many can
  // be read now without waiting (0: the body has ended). False when the link failed.
  virtual bool Available(std::uint32_t& bytes) = 0;
  // Reads up to `size` bytes, at most what Available said; `got` is how many came.
  virtual bool Read(char* buffer, std::uint32_t size, std::uint32_t& got) = 0;

 protected:
  ~BodySource() = default;
};

// Where they go.
class BodyTaker {
 public:
  // False ends the body there.
  virtual bool Take(const char* data, std::uint32_t size) = 0;

 protected:
  ~BodyTaker() = default;
};

enum class BodyReadEnd {
  Ended,    // the source said the body ended
  Failed,   // the source failed
  Refused,  // the taker ended it
};

BodyReadEnd ReadBody(BodySource& source, BodyTaker& taker, char* buffer, std::uint32_t capacity);
