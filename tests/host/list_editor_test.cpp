/*
 * Checks that ListEditor, built from a list's text, sets or removes one key in a section and keeps
 * the rest of the text as it was. Each table row builds a fresh editor, applies one Set or Remove
 * and compares Text() with the exact expected bytes. Set rows also require ReadsBack to succeed,
 * so every edited text is read the same way the launcher reads it.
 */
#include <gtest/gtest.h>

#include "publish/files/ListEditor.h"

namespace {

TEST(ListEditor, Table) {
  // Each row gives the input text, the section, key and value passed to Set, and the exact text
  // expected afterwards; what labels the failure message.
  struct Case {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"replaced where it stands, case ignored", "[ListInfo]\r\nserial = 4\r\nExpires=2026-01-01\r\n", "listinfo",
       "Serial", "5", "[ListInfo]\r\nSerial=5\r\nExpires=2026-01-01\r\n"},
      {"new key after the section's last entry", "[Stage0_All]\r\n0=a\r\n\r\n; note\r\n[Other]\r\nx=1\r\n",
       "Stage0_All", "1", "b", "[Stage0_All]\r\n0=a\r\n1=b\r\n\r\n; note\r\n[Other]\r\nx=1\r\n"},
      {"new section at the end", "[LoginUp]\nVer=2.6", "ListInfo", "Serial", "1",
       "[LoginUp]\r\nVer=2.6\r\n\r\n[ListInfo]\r\nSerial=1\r\n"},
      {"empty list", "", "Stage0_All", "0", "t|u|1", "[Stage0_All]\r\n0=t|u|1\r\n"},
      {"comments are kept, never taken for keys", "[A]\r\n;k=old\r\n", "A", "k", "new", "[A]\r\nk=new\r\n;k=old\r\n"},
      {"only the first section of a name is edited", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "3",
       "[A]\r\nk=3\r\n[A]\r\nk=2\r\n"},
      {"empty section", "[A]\r\n[B]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n[B]\r\n"},
      {"a byte-order mark stays first", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
  };
  for (const Case& c : cases) {
    ListEditor editor(c.before);
    editor.Set(c.section, c.key, c.value);
    EXPECT_EQ(editor.Text(), c.after) << c.what;
    std::string mismatch;
    // mismatch only appears in the failure message; in the test below it names the entry that read
    // back differently, e.g. "[B] k=2".
    EXPECT_TRUE(editor.ReadsBack(mismatch)) << c.what << ": " << mismatch;
  }
}

// Where the editor and the launcher's reader part ways, the edit is caught before signing.
TEST(ListEditor, ReadsBackAsTheLauncherReads) {
  ListEditor editor("[A]\r\n\v[B]\r\nk=1\r\n");  // the reader trims \v and sees [B]; the editor does not
  editor.Set("B", "k", "2");
  editor.Set("A", "x", "1");
  std::string mismatch;
  // The editor does not take \v[B] as a section, so Set("B", ...) adds a second [B] at the end.
  // The reader stops at the first [B], which still holds k=1, so the edit is refused and mismatch
  // names the expected "[B] k=2".
  EXPECT_FALSE(editor.ReadsBack(mismatch));
  EXPECT_EQ(mismatch, "[B] k=2");
}

// Every case removes key 1 from section Patch_All. Section and key match without regard to case,
// and blanks around the key are ignored ("1 = b" goes). Comments and same-named keys in other
// sections stay. A missing section or key leaves the text byte for byte.
TEST(ListEditor, RemovesOneKey) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"the key's line goes, case ignored", "[Patch_All]\r\n0=a\r\n1=b\r\n[Sha]\r\n1=c\r\n",
       "[Patch_All]\r\n0=a\r\n[Sha]\r\n1=c\r\n"},
      {"a comment that looks like it stays", "[patch_all]\r\n;1=old\r\n1 = b\r\n", "[patch_all]\r\n;1=old\r\n"},
      {"no such key", "[Patch_All]\r\n0=a\r\n", "[Patch_All]\r\n0=a\r\n"},
      {"no such section", "[A]\r\n1=a\r\n", "[A]\r\n1=a\r\n"},
  };
  for (const Case& c : cases) {
    ListEditor editor(c.before);
    editor.Remove("Patch_All", "1");
    EXPECT_EQ(editor.Text(), c.after) << c.what;
  }
}

}  // namespace
