// Text encodings: UTF-8 validation, CP932 for display, and cuts that keep whole characters.
#include <gtest/gtest.h>

#include "platform/textcode.h"

TEST(TextCode, Utf8Validation)
{
    EXPECT_TRUE(text_is_utf8("plain ascii"));
    EXPECT_TRUE(text_is_utf8("\xE3\x82\xBD"));       // ソ
    EXPECT_FALSE(text_is_utf8("\x83\x5C"));          // ソ in CP932
    EXPECT_FALSE(text_is_utf8("\xE3\x82"));          // cut short
    EXPECT_FALSE(text_is_utf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(text_is_utf8("\xED\xA0\x80"));      // surrogate
}

TEST(TextCode, Cp932ForDisplay)
{
    EXPECT_EQ(text_for_display("\x83\x5C\x83\x74\x83\x67"), "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88");  // ソフト
    EXPECT_EQ(text_for_display("\xE3\x82\xBD"), "\xE3\x82\xBD");  // already UTF-8
    EXPECT_EQ(text_cp932_to_utf8("A\x81\x46" "B"), "A\xEF\xBC\x9A" "B");  // full-width colon
    EXPECT_EQ(text_utf8_to_cp932("\xE3\x82\xBD"), "\x83\x5C");
    // A broken byte does not lose the rest of the text.
    std::string broken = text_cp932_to_utf8("A\xA0" "B");
    EXPECT_EQ(broken.front(), 'A');
    EXPECT_EQ(broken.back(), 'B');
}

TEST(TextCode, CutBytesKeepsWholeCharacters)
{
    EXPECT_EQ(text_cut_bytes("abcdef", 3), "abc");
    EXPECT_EQ(text_cut_bytes("a\xE3\x82\xBD", 3), "a");
    EXPECT_EQ(text_cut_bytes("a\x83\x5C", 2), "a");
    EXPECT_EQ(text_cut_bytes("\x83\x5C" "b", 2), "\x83\x5C");
}
