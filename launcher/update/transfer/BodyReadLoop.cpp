/*
 * Moves a response body from a BodySource into a BodyTaker through the caller's buffer. It hands
 * over each piece that has arrived, and when none is ready it waits for more. It ends on the
 * body's end, a failure, a stop, the taker's refusal or a stall.
 */
#include "launcher/update/transfer/BodyReadLoop.h"

BodyReadEnd ReadBody(BodySource& source, BodyTaker& taker, char* buffer, std::uint32_t capacity) {
  for (;;) {
    std::uint32_t got = 0;
    switch (source.ReadArrived(buffer, capacity, got)) {
      case BodySource::Read::Got:
        if (!taker.Take(buffer, got)) return BodyReadEnd::Refused;
        continue;
      case BodySource::Read::Ended:
        return BodyReadEnd::Ended;
      case BodySource::Read::Failed:
        return BodyReadEnd::Failed;
      case BodySource::Read::NotYet:
        break;
    }
    for (;;) {
      BodySource::Wait wait = source.WaitForArrival(taker.Deadline());
      if (wait == BodySource::Wait::Arrived) break;
      if (wait == BodySource::Wait::Stopped) return BodyReadEnd::Stopped;
      if (wait == BodySource::Wait::Failed) return BodyReadEnd::Failed;
      // The wait gave up at the taker's deadline; unless the taker calls that a stall, it waits
      // again.
      if (taker.Stalled()) return BodyReadEnd::Stalled;
    }
  }
}
