/*
 * Checks how single values and whole sets of values are recognised as pictures, web addresses or
 * texts with line breaks. The set functions share one rule: an empty value does not count against
 * the set, but a set of nothing but empty values is not accepted.
 */
#include <gtest/gtest.h>

#include "formats/value_shapes.h"

namespace {

using namespace std::string_view_literals;

TEST(ValueShapes, PictureHeads) {
    // The sv suffix keeps the zero bytes inside the heads; read as plain C strings, the last byte
    // sequences after a zero would be lost and some heads would be empty.
    const struct {
        std::string_view head;
        bool picture;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, true},
        {"\xff\xd8\xff\xe0\0\x10JFIF"sv, true},
        {"GIF89a\x01\0"sv, true},
        {"II*\0\x08\0\0\0"sv, true},
        {"\0\0\0\x0cjP  \r\n\x87\n"sv, true},
        {"\xff\x4f\xff\x51\0\x2f"sv, true},
        {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv, true},
        {"BMW, Baujahr 1999"sv, false},  // a text that starts like a bitmap
        {"\x89PN"sv, false},             // cut off
        {"\0\x01\x02"sv, false},
        {""sv, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPictureHead(c.head), c.picture) << std::string(c.head);
    EXPECT_TRUE(allPictures({"GIF87a"sv, ""sv, "\xff\xd8\xff"sv}));
    EXPECT_FALSE(allPictures({"GIF87a"sv, "\0\x01"sv})) << "one value that is no picture";
    EXPECT_FALSE(allPictures({""sv, ""sv})) << "nothing looked at";
}

TEST(ValueShapes, WebAddressesAndLineBreaks) {
    // The scheme is matched in any case, but something must follow it, and a space anywhere spoils
    // the address.
    const struct {
        const char* text;
        bool address;
    } cases[] = {
        {"https://example.org/katalog?nr=5", true},
        {"HTTP://example.org", true},
        {"http://", false},
        {"https://exa mple.org", false},
        {"ftp://example.org", false},
        {"www.example.org", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWebAddress(QString::fromUtf8(c.text)), c.address) << c.text;
    // The null string is passed over; alone, as two lines down, it gives no address to judge by.
    EXPECT_TRUE(allWebAddresses({QStringLiteral("http://a.de"), QString()}));
    EXPECT_FALSE(allWebAddresses({QStringLiteral("http://a.de"), QStringLiteral("Hammer")}));
    EXPECT_FALSE(allWebAddresses({QString()}));
    EXPECT_TRUE(anyLineBreak({QStringLiteral("a"), QStringLiteral("b\r\nc")}));
    EXPECT_FALSE(anyLineBreak({QStringLiteral("a b")}));
}

}  // namespace
