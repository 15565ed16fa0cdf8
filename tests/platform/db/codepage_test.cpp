// Code pages chosen by the language driver byte, and texts through them in both directions.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/codepage.h"

namespace {

using namespace db;

const int kPages[] = {437, 620,  737,  850,  852,  857,  860,  861,   863,   865,
                      866, 1250, 1251, 1252, 1253, 1254, 1257, 10000, 10007, 10029};

TEST(Codepage, EveryByteOfEveryPageSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (int cp : kPages) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(isSupportedCodePage(cp));
        const std::string utf8 = decodeText(cp, all);
        EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "no byte may become U+FFFD";
        const auto back = encodeText(cp, utf8);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, all);
    }
}

TEST(Codepage, NorwegianLettersWhereEachPageKeepsThem) {
    struct Case {
        int cp;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {1252, "\xE6\xF8\xE5\xC6\xD8\xC5"},
        {865, "\x91\x9B\x86\x92\x9D\x8F"},
        {850, "\x91\x9B\x86\x92\x9D\x8F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeText(c.cp, c.bytes), "æøåÆØÅ") << c.cp;
        EXPECT_EQ(encodeText(c.cp, "æøåÆØÅ"), c.bytes) << c.cp;
    }
    EXPECT_EQ(decodeText(1252, "\x80\x81"), "€\xC2\x81") << "undefined 0x81 passes as the C1 control";
    EXPECT_EQ(decodeText(866, "\x8A\xE3\xAB\xEC\xE2"), "Культ");
    EXPECT_EQ(decodeText(1251, "\xCA\xF3\xEB\xFC\xF2"), "Культ");
    EXPECT_EQ(decodeText(852, "\xA5\x86\xA9"), "ąćę");
    EXPECT_EQ(decodeText(620, "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7"), "ąćęłńóśźż");
    EXPECT_EQ(decodeText(437, "\x9B\x9C\x94"), "¢£ö");
}

TEST(Codepage, RefusesACharacterThePageLacksAndNamesIt) {
    struct Case {
        int cp;
        std::string text;
        std::string bad;
    };
    const std::vector<Case> cases = {
        {865, "Fisk € AS", "€"},
        {437, "Tromsø", "ø"},
        {1252, "Кит", "К"},
        {1251, "Ålesund", "Å"},
        {850, "日本", "日"},
        {1252, "emoji \xF0\x9F\x90\x9F", "\xF0\x9F\x90\x9F"},
        {1252, "bad \xFF byte", "\xFF"},  // malformed UTF-8 is refused, not guessed at
    };
    for (const Case& c : cases) {
        std::string bad;
        EXPECT_FALSE(encodeText(c.cp, c.text, &bad).has_value()) << c.cp << " " << c.text;
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(Codepage, DriverBytesAndNames) {
    struct Case {
        uint8_t ldid;
        std::string name;
        int cp;
    };
    const std::vector<Case> cases = {
        {0x00, "", 1252},         {0x01, "", 437},         {0x02, "", 850},         {0x03, "", 1252},
        {0x57, "", 1252},         {0x58, "", 1252},        {0x08, "", 865},         {0x17, "", 865},
        {0x66, "", 865},          {0x64, "", 852},         {0x65, "", 866},         {0x69, "", 620},
        {0xC8, "", 1250},         {0xC9, "", 1251},        {0xF0, "", 1252},        {0x00, "DB865NO0", 865},
        {0x00, "DBWINUS0", 1252}, {0x00, "DB866RU0", 866}, {0x03, "DB437US0", 437}, {0x66, "XYZ", 865},
        {0x00, "DB999XX0", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePageOfDriver(c.ldid, c.name), c.cp) << int(c.ldid) << " " << c.name;
    for (int cp : {1252, 865, 850, 437, 852, 866, 1250, 1251})
        EXPECT_EQ(codePageOfDriver(driverOfCodePage(cp)), cp);
    EXPECT_EQ(driverOfCodePage(1252), 0x57);
    EXPECT_EQ(driverOfCodePage(865), 0x66);
    EXPECT_TRUE(isKnownDriver(0x66));
    EXPECT_FALSE(isKnownDriver(0xF0));
    EXPECT_TRUE(isSupportedCodePage(932));
    EXPECT_FALSE(isSupportedCodePage(895));
}

// Chinese, Japanese and Korean tables: characters of two bytes, read and written; a character the page
// lacks is refused and named; bytes that form no character read as U+FFFD.
TEST(Codepage, DoubleBytePages) {
    struct Case {
        uint8_t ldid;
        int cp;
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {0x13, 932, "\x93\xFA\x96\x7B 1", "日本 1"},
        {0x7B, 932, "\xB6\xC5", "ｶﾅ"},  // half-width katakana: one byte each
        {0x4D, 936, "\xC4\xE3\xBA\xC3", "你好"},
        {0x7A, 936, "\xB0\xA1", "啊"},
        {0x4F, 950, "\xA7\x41\xA6\x6E", "你好"},
        {0x4E, 949, "\xBE\xC8\xB3\xE7", "안녕"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        EXPECT_EQ(codePageOfDriver(c.ldid), c.cp);
        EXPECT_TRUE(isDoubleByteCodePage(c.cp));
        EXPECT_EQ(decodeText(c.cp, c.bytes), c.text);
        EXPECT_EQ(encodeText(c.cp, c.text), c.bytes);
    }
    std::string bad;
    EXPECT_FALSE(encodeText(932, "Tromsø 한", &bad).has_value());
    EXPECT_EQ(bad, "ø");
    EXPECT_FALSE(encodeText(949, "\xF0\x9F\x90\x9F", &bad).has_value());
    EXPECT_EQ(bad, "\xF0\x9F\x90\x9F");
    EXPECT_FALSE(encodeText(936, "bad \xFF byte", &bad).has_value());
    EXPECT_EQ(bad, "\xFF");
    EXPECT_EQ(decodeText(932, "a\x82"), "a\xEF\xBF\xBD") << "a lead byte with nothing after it";
    EXPECT_FALSE(isDoubleByteCodePage(1252));
}

// Single-byte pages the converter reads: every byte the page defines comes back as itself; the bytes it
// leaves undefined read as U+FFFD and nothing is written as them.
TEST(Codepage, SingleBytePagesOfTheConverter) {
    EXPECT_EQ(codePageOfDriver(0x7C), 874);
    EXPECT_EQ(codePageOfDriver(0x7D), 1255);
    EXPECT_EQ(codePageOfDriver(0x7E), 1256);
    EXPECT_EQ(decodeText(874, "\xA1"), "ก");
    EXPECT_EQ(decodeText(1255, "\xF9\xEC\xE5\xED"), "שלום");
    EXPECT_EQ(decodeText(1256, "\xD3\xE1\xC7\xE3"), "سلام");
    for (int cp : {874, 1255, 1256}) {
        SCOPED_TRACE(cp);
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::string text = decodeText(cp, byte);
            if (text == "\xEF\xBF\xBD")
                EXPECT_FALSE(encodeText(cp, text).has_value()) << b;
            else
                EXPECT_EQ(encodeText(cp, text), byte) << b;
        }
    }
    EXPECT_EQ(decodeText(874, "\xFC"), "\xEF\xBF\xBD") << "0xFC is undefined in 874";
}

}  // namespace
