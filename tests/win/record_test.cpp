// The local record read and written through the profile-file functions, as game directories
// have always kept it: entry tags, deletions done and the highest list serial.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "TestFiles_win.h"
#include "launcher/update/record/LocalRecord_win.h"

namespace {

TEST(LocalRecord, TagsByEntryNumber) {
  ScratchFolder folder("record");
  LocalRecord record(folder / "Updata.ini");
  EXPECT_EQ(record.PackageTag(0), "");
  ASSERT_TRUE(record.RecordPackage(0, "1.0.7"));
  ASSERT_TRUE(record.RecordPackage(12, "b2"));
  ASSERT_TRUE(record.RecordDeletion(0, "d0"));
  EXPECT_EQ(record.PackageTag(0), "1.0.7");
  EXPECT_EQ(record.PackageTag(12), "b2");
  EXPECT_EQ(record.DeletionTag(0), "d0");
  EXPECT_EQ(record.PackageTag(1), "");
  EXPECT_EQ(record.DeletionTag(12), "");
  ASSERT_TRUE(record.RecordPackage(0, "1.0.8"));
  EXPECT_EQ(record.PackageTag(0), "1.0.8");
  // The file as launchers have always written it, and read it back from older ones.
  std::string text;
  ASSERT_TRUE(ReadWholeFile(record.Path(), text));
  EXPECT_NE(text.find("[Stage0]\r\n0=1.0.8\r\n12=b2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Delete]\r\n0=d0\r\n"), std::string::npos) << text;
  ASSERT_TRUE(WriteWholeFile(record.Path(), "[Stage0]\r\n3=older\r\n[Delete]\r\n1=gone\r\n"));
  EXPECT_EQ(record.PackageTag(3), "older");
  EXPECT_EQ(record.DeletionTag(1), "gone");
}

TEST(LocalRecord, HighestSerial) {
  ScratchFolder folder("record");
  LocalRecord record(folder / "Updata.ini");
  std::uint64_t serial = 5;
  EXPECT_FALSE(record.HighestSerial(serial));
  ASSERT_TRUE(record.RecordHighestSerial(999999999999999999u));
  ASSERT_TRUE(record.HighestSerial(serial));
  EXPECT_EQ(serial, 999999999999999999u);
  // Text that is no serial counts as none.
  for (const char* text : {"12a", "-3", "", "1234567890123456789"}) {
    ASSERT_TRUE(WriteWholeFile(record.Path(), std::string("[ListInfo]\r\nHighestSerial=") + text + "\r\n"));
    EXPECT_FALSE(record.HighestSerial(serial)) << text;
  }
}

TEST(LocalRecord, AWriteThatFailsSaysSo) {
  ScratchFolder folder("record");
  LocalRecord record(folder / "no such folder\\Updata.ini");
  EXPECT_FALSE(record.RecordPackage(0, "1.0"));
  EXPECT_FALSE(record.RecordDeletion(0, "d"));
  EXPECT_FALSE(record.RecordHighestSerial(3));
  EXPECT_EQ(record.PackageTag(0), "");
}

}  // namespace
