#include "launcher/update/transfer/BodyReadLoop.h"

BodyReadEnd ReadBody(BodySource& source, BodyTaker& taker, char* buffer, std::uint32_t capacity) {
  for (;;) {
    std::uint32_t available = 0;
    if (!source.Available(available)) return BodyReadEnd::Failed;
    if (available == 0) return BodyReadEnd::Ended;
    std::uint32_t want = available < capacity ? available : capacity;
    std::uint32_t got = 0;
    if (!source.Read(buffer, want, got)) return BodyReadEnd::Failed;
    // Announced but not there: the body ended after all.
    if (got == 0) return BodyReadEnd::Ended;
    if (!taker.Take(buffer, got)) return BodyReadEnd::Refused;
  }
}
