/*
 * Tests the pure rules of a package transfer. It checks how HTTP statuses and download ends map to
 * player-facing ends and trace codes, and how a finished body is judged against the announced
 * length. It checks the byte budget fixed per body from the announced length, a vouched size or
 * limit, and the free room. It also covers the Range and If-Range headers, the choice of
 * validator, Content-Range parsing with the decision to append a resumed answer, and the
 * StallWatch that ends a slow transfer. The tables use values past 32 bits to show the arithmetic
 * is 64-bit.
 */
#include <gtest/gtest.h>

#include "launcher/update/transfer/DownloadEnd.h"
#include "launcher/update/transfer/TransferRules.h"

namespace {

// 404 and 410 mean the file is not on the server, while 403 and every status from 500 to 599 count
// as a refusal. 0 means no answer came. Every other value, including 401, 416, 200, 600 and
// negatives, is an unusable answer.
TEST(DownloadEnd, RefusedStatusesInThePlayersTerms) {
  struct Case {
    std::int32_t status;
    DownloadEnd end;
  } cases[] = {
      {404, DownloadEnd::NotOnServer},    {410, DownloadEnd::NotOnServer},    {403, DownloadEnd::ServerRefused},
      {500, DownloadEnd::ServerRefused},  {503, DownloadEnd::ServerRefused},  {599, DownloadEnd::ServerRefused},
      {0, DownloadEnd::NoAnswer},         {416, DownloadEnd::UnusableAnswer}, {401, DownloadEnd::UnusableAnswer},
      {200, DownloadEnd::UnusableAnswer}, {600, DownloadEnd::UnusableAnswer}, {-1, DownloadEnd::UnusableAnswer},
  };
  for (const Case& c : cases) EXPECT_EQ(EndOfRefusedStatus(c.status), c.end) << c.status;
}

// Only Done gives kDownloadOk. A body that ended short and a body that was not the file share one
// code, and both write failures share another.
TEST(DownloadEnd, TraceCodes) {
  EXPECT_EQ(DownloadResultCode(DownloadEnd::Done), kDownloadOk);
  for (DownloadEnd end : {DownloadEnd::BodyCut, DownloadEnd::NotTheFile}) {
    EXPECT_EQ(DownloadResultCode(end), kDownloadShortBody) << static_cast<int>(end);
  }
  for (DownloadEnd end : {DownloadEnd::NotWritten, DownloadEnd::DiskFull}) {
    EXPECT_EQ(DownloadResultCode(end), kDownloadWriteFailed) << static_cast<int>(end);
  }
  for (DownloadEnd end : {DownloadEnd::NoAnswer, DownloadEnd::LineFailed, DownloadEnd::NotOnServer,
                          DownloadEnd::ServerRefused, DownloadEnd::UnusableAnswer, DownloadEnd::PartUnusable}) {
    EXPECT_EQ(DownloadResultCode(end), kDownloadFailed) << static_cast<int>(end);
  }
}

// A body is Complete only when the bytes on disk equal the server's length and declared is 0 or
// equal to both. Fewer bytes on disk is Short. More bytes than the server's length, or a declared
// size that differs, is Wrong: 100 on disk with 99 declared is Wrong.
TEST(JudgeBody, OnlyTheAnnouncedLengthIsComplete) {
  struct Case {
    std::int64_t onDisk, serverLength, declared;
    BodyVerdict verdict;
  } cases[] = {
      {100, 100, 0, BodyVerdict::Complete}, {100, 100, 100, BodyVerdict::Complete},
      {40, 100, 0, BodyVerdict::Short},     {40, 100, 100, BodyVerdict::Short},
      {101, 100, 0, BodyVerdict::Wrong},    {100, 100, 99, BodyVerdict::Wrong},
      {100, 100, 101, BodyVerdict::Wrong},  {3000000000LL, 3000000000LL, 3000000000LL, BodyVerdict::Complete},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeBody(c.onDisk, c.serverLength, c.declared), c.verdict)
        << c.onDisk << " of " << c.serverLength << " declared " << c.declared;
  }
}

// What a body may hold is fixed at its answer: the length its server announced, unless the
// caller vouches for another size, lets the file hold less, or the drive lacks the room.
TEST(AllowBody, TheAnnouncedLengthWithinTheSizeTheLimitAndTheRoom) {
  // A room of -1 means the free space is unknown, and no room check is made.
  constexpr std::int64_t kUnknownRoom = -1;
  struct Case {
    const char* what;
    std::int64_t exact, limit, announced, offset, room;
    BodyRefusal refusal;
  } cases[] = {
      {"a size only hinted at binds nothing", 0, 0, 5000, 0, kUnknownRoom, BodyRefusal::None},
      {"the size vouched for", 5000, 0, 5000, 0, 1 << 20, BodyRefusal::None},
      {"another size than the one vouched for", 4999, 0, 5000, 0, 1 << 20, BodyRefusal::OtherSize},
      {"nothing announced", 0, 0, 0, 0, 1 << 20, BodyRefusal::NoLength},
      {"within the caller's limit", 0, 16 << 20, 16 << 20, 0, 1 << 30, BodyRefusal::None},
      {"a terabyte for a list", 0, 16 << 20, 1000000000000LL, 0, kUnknownRoom, BodyRefusal::OverLimit},
      {"a terabyte with no limit", 0, 0, 1000000000000LL, 0, 40LL << 30, BodyRefusal::NoRoom},
      {"exactly the room left", 0, 0, 300 << 20, 0, 300 << 20, BodyRefusal::None},
      {"a byte more than the room", 0, 0, (300 << 20) + 1, 0, 300 << 20, BodyRefusal::NoRoom},
      {"the rest of a kept part fits", 0, 0, 1000, 600, 400, BodyRefusal::None},
      {"the rest of a kept part does not", 0, 0, 1000, 599, 400, BodyRefusal::NoRoom},
      {"beyond 32 bits", 3000000000LL, 0, 3000000000LL, 0, 4000000000LL, BodyRefusal::None},
  };
  for (const Case& c : cases) {
    // exact 0 means no size is vouched for, and otherwise it must equal the announced length. An
    // announced length of 0 is NoLength. A nonzero limit below the announced length is OverLimit.
    // Only announced minus offset must fit the known room: 1000 announced with 600 kept needs 400,
    // which fits 400, while offset 599 needs 401 and is NoRoom.
    BodyAllowance allowance = AllowBody(c.exact, c.limit, c.announced, c.offset, c.room);
    EXPECT_EQ(allowance.refusal, c.refusal) << c.what;
    // An accepted body's budget is the whole announced length, not the part past the offset. A
    // refused body gets 0.
    EXPECT_EQ(allowance.budget, c.refusal == BodyRefusal::None ? c.announced : 0) << c.what;
  }
}

// A file is within budget only when its size lies between 0 and the budget inclusive. A zero
// budget refuses even an empty file, and a negative size never passes.
TEST(WithinBudget, NoFileGrowsPastItsBudget) {
  struct Case {
    std::int64_t fileBytes, budget;
    bool within;
  } cases[] = {
      {0, 1024, true},
      {1024, 1024, true},
      {1025, 1024, false},
      {3000000000LL, 3000000000LL, true},
      {1000000000000LL, 16 << 20, false},
      {0, 0, false},  // no budget: nothing fits
      {-1, 1024, false},
  };
  for (const Case& c : cases) EXPECT_EQ(WithinBudget(c.fileBytes, c.budget), c.within) << c.fileBytes;
}

// Headers are made only for a positive offset and a nonempty validator. Each line ends in CRLF,
// and If-Range follows Range.
TEST(ResumeHeaders, OnlyAPartTiedToItsFileIsResumed) {
  EXPECT_EQ(ResumeHeaders(4000, "\"abc\""), "Range: bytes=4000-\r\nIf-Range: \"abc\"\r\n");
  EXPECT_EQ(ResumeHeaders(3000000000LL, "Wed, 21 Oct 2015 07:28:00 GMT"),
            "Range: bytes=3000000000-\r\nIf-Range: Wed, 21 Oct 2015 07:28:00 GMT\r\n");
  EXPECT_EQ(ResumeHeaders(0, "\"abc\""), "");
  EXPECT_EQ(ResumeHeaders(4000, ""), "");
}

// RangeHeaders sends no If-Range at all, and an offset of zero or less gives no header.
TEST(ResumeHeaders, AHashedFileGoesOnFromAnySourceWithAPlainRange) {
  EXPECT_EQ(RangeHeaders(4000), "Range: bytes=4000-\r\n");
  EXPECT_EQ(RangeHeaders(3000000000LL), "Range: bytes=3000000000-\r\n");
  EXPECT_EQ(RangeHeaders(0), "");
  EXPECT_EQ(RangeHeaders(-5), "");
}

// The strong ETag is chosen if it fits the capacity with its terminator, else Last-Modified under
// the same rule, else nothing. A W/ tag is never chosen. A 200-character tag exceeds 128, and a
// 128-character date needs 129 with the terminator, so it is refused.
TEST(ChooseValidator, StrongETagElseDate) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  struct Case {
    std::string etag, lastModified;
    std::size_t capacity;
    std::string chosen;
  } cases[] = {
      {"\"v1\"", date, 128, "\"v1\""},
      {"W/\"v1\"", date, 128, date},  // a weak tag may not be used with If-Range
      {"", date, 128, date},
      {"W/\"v1\"", "", 128, ""},
      {std::string(200, 'e'), date, 128, date},
      {"", std::string(128, 'd'), 128, ""},  // no room for the terminator
      {"", "", 128, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseValidator(c.etag, c.lastModified, c.capacity), c.chosen) << c.etag;
}

// A header is accepted only if it reads "bytes" in any case followed by at least one space. It
// must also have a numeric first, last and total with first ≤ last < total and no trailing text. A
// "*" total, a negative start and a number too large for 64 bits are all refused.
TEST(ParseContentRange, AcceptsOnlyAWholeKnownRange) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t first, last, total;
  } cases[] = {
      {"bytes 400-999/1000", true, 400, 999, 1000},
      {"BYTES  0-0/1", true, 0, 0, 1},
      {"bytes 2147483648-4294967295/4294967296", true, 2147483648LL, 4294967295LL, 4294967296LL},
      {"bytes 400-999/*", false, 0, 0, 0},
      {"bytes */1000", false, 0, 0, 0},
      {"bytes 500-400/1000", false, 0, 0, 0},
      {"bytes 400-1000/1000", false, 0, 0, 0},
      {"items 400-999/1000", false, 0, 0, 0},
      {"bytes400-999/1000", false, 0, 0, 0},
      {"bytes 400-999/1000x", false, 0, 0, 0},
      {"bytes -1-999/1000", false, 0, 0, 0},
      {"bytes 99999999999999999999-1/2", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ContentRange range{};
    ASSERT_EQ(ParseContentRange(c.text, range), c.ok) << c.text;
    // range is checked only after a successful parse, so its contents on failure are not relied
    // on.
    if (!c.ok) continue;
    EXPECT_EQ(range.first, c.first) << c.text;
    EXPECT_EQ(range.last, c.last) << c.text;
    EXPECT_EQ(range.total, c.total) << c.text;
  }
}

// A 200 always starts over, with the total taken from a positive Content-Length and Fail without
// one. A 206 is appended only when its range starts at the offset, ends at total - 1 and its total
// equals knownTotal, with a Content-Length of -1 or exactly last - first + 1. Example: offset 400
// with bytes 400-999/1000 and length 600 gives Append with total 1000, while length 10 gives
// Discard. Any other 206, and a 416, discards the part. 404, 503 and 0 fail.
TEST(JudgeResumeAnswer, AppendsOnlyTheExactContinuation) {
  struct Case {
    const char* name;
    int status;
    std::int64_t offset, contentLength;
    const char* contentRange;
    std::int64_t knownTotal;
    ResumeAnswer answer;
    std::int64_t total;
  } cases[] = {
      {"first answer", 200, 0, 1000, "", 0, ResumeAnswer::StartOver, 1000},
      {"range ignored", 200, 400, 1000, "", 1000, ResumeAnswer::StartOver, 1000},
      {"no length", 200, 0, -1, "", 0, ResumeAnswer::Fail, 0},
      {"zero length", 200, 0, 0, "", 0, ResumeAnswer::Fail, 0},
      {"continues", 206, 400, 600, "bytes 400-999/1000", 1000, ResumeAnswer::Append, 1000},
      {"continues, no length", 206, 400, -1, "bytes 400-999/1000", 1000, ResumeAnswer::Append, 1000},
      {"other start", 206, 400, 500, "bytes 500-999/1000", 1000, ResumeAnswer::Discard, 0},
      {"stops early", 206, 400, 500, "bytes 400-899/1000", 1000, ResumeAnswer::Discard, 0},
      {"other total", 206, 400, 800, "bytes 400-1199/1200", 1000, ResumeAnswer::Discard, 0},
      {"length disagrees", 206, 400, 10, "bytes 400-999/1000", 1000, ResumeAnswer::Discard, 0},
      {"unknown total", 206, 400, 600, "bytes 400-999/*", 1000, ResumeAnswer::Discard, 0},
      {"not asked for", 206, 0, 600, "bytes 400-999/1000", 0, ResumeAnswer::Discard, 0},
      {"past the end", 416, 1000, 0, "bytes */1000", 1000, ResumeAnswer::Discard, 0},
      {"not found", 404, 400, 9, "", 1000, ResumeAnswer::Fail, 0},
      {"server error", 503, 400, 9, "", 1000, ResumeAnswer::Fail, 0},
      {"no answer", 0, 0, -1, "", 0, ResumeAnswer::Fail, 0},
  };
  for (const Case& c : cases) {
    ResumeDecision d = JudgeResumeAnswer(c.status, c.offset, c.contentLength, c.contentRange, c.knownTotal);
    EXPECT_EQ(d.answer, c.answer) << c.name;
    // total is checked only for the answers that keep a body.
    if (d.answer == ResumeAnswer::Append || d.answer == ResumeAnswer::StartOver) {
      EXPECT_EQ(d.total, c.total) << c.name;
    }
  }
}

// StallWatch is built from a start, a window and a minimum: a start of 1000 with a 30000 window
// gives a deadline of 31000. Check passes before the deadline. At the deadline, the 10 bytes that
// arrived are below 1024, so the transfer ends.
TEST(StallWatch, EndsAWindowShortOfTheMinimum) {
  StallWatch watch(1000, 30000, 1024);
  EXPECT_EQ(watch.Deadline(), 31000u);
  // Arrived before the deadline only counts bytes and returns true.
  EXPECT_TRUE(watch.Arrived(2000, 10));
  EXPECT_TRUE(watch.Check(30999));  // not judged before the window ends
  EXPECT_FALSE(watch.Check(31000));

  // Enough in a window starts the next one where it was judged.
  StallWatch steady(0, 30000, 1024);
  EXPECT_TRUE(steady.Arrived(29000, 1024));
  // 1024 bytes by the deadline pass, and the next window runs from 30000 to 60000.
  EXPECT_TRUE(steady.Check(30000));
  EXPECT_EQ(steady.Deadline(), 60000u);
  // A drip of a byte a second never fills a window.
  std::uint64_t now = 30000;
  bool alive = true;
  while (alive && now < 90000) alive = steady.Arrived(now += 1000, 1);
  EXPECT_FALSE(alive);
  EXPECT_EQ(now, 60000u);
}

}  // namespace
