/*
 * Feeds registry export text, built in memory, to RegistryFile::Parse and checks what StringValue
 * then finds for a key and a value name. A string value comes back unescaped and in UTF-8, and
 * whatever is not a readable string value gives nullopt. Utf16LeWithMark turns the same UTF-8 text
 * into the UTF-16 form, so that one set of expectations serves several encodings. The remaining
 * tests cover damaged UTF-16, zeros inside values and text that is not recognised as an export,
 * which parses to an empty RegistryFile.
 */
#include "platform/RegistryFile.h"

#include <gtest/gtest.h>

namespace schedconv::platform {
namespace {

constexpr const char* kKey =
    "HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex Products\\40.0\\Tabulor\\InstallDir";

TEST(RegistryFileTest, ReadsStringValuesOfBothExportFormats) {
  for (const char* header : {"REGEDIT4", "Windows Registry Editor Version 5.00"}) {
    // Inside the file, backslashes stand single in the bracketed key but are escaped in the quoted
    // values. After C++ has read the literal, the value is EST\\SQLEXPRESS, which the parser must
    // reduce to EST\SQLEXPRESS.
    const std::string text = std::string(header) +
                             "\r\n\r\n[HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex "
                             "Products\\40.0\\Tabulor\\InstallDir]\r\n"
                             "\"SQL Server Database Info\"=\"EST\\\\SQLEXPRESS\"\r\n"
                             "\"Quoted\"=\"say \\\"hi\\\"\"\r\n";
    const RegistryFile file = RegistryFile::Parse(text);
    EXPECT_EQ(file.StringValue(kKey, "SQL Server Database Info"), "EST\\SQLEXPRESS") << header;
    EXPECT_EQ(file.StringValue(kKey, "Quoted"), "say \"hi\"");
  }
}

TEST(RegistryFileTest, KeysAndNamesCompareWithoutCase) {
  // The lines end in a bare LF here, which the parser takes as well as CR LF.
  const RegistryFile file = RegistryFile::Parse(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"SourceDir\"=\"/opt/est\"\n");
  EXPECT_EQ(file.StringValue("hkey_local_machine\\SOFTWARE\\x", "sourcedir"), "/opt/est");
}

TEST(RegistryFileTest, WhatIsNotAStringValueIsAbsent) {
  // "Orphan" stands before the first key and must not be attached to the key that follows. "Open"
  // lacks its closing quote, and the entries after it must still be read.
  const RegistryFile file = RegistryFile::Parse(
      "REGEDIT4\n\"Orphan\"=\"no key\"\n[HKEY_CURRENT_USER\\K]\n\"D\"=dword:00000001\n"
      "\"Open\"=\"unclosed\n; comment\n@=\"default\"\n\"Empty\"=\"\"\n");
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "D"), std::nullopt);
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "Open"), std::nullopt);
  // The key's default value, written as @, is found under the empty name.
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", ""), "default");
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "Empty"), "");
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "Orphan"), std::nullopt);
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\Other", "D"), std::nullopt);
}

// The export as a test writes it: UTF-16LE with its byte order mark, from
// UTF-8 text (what the registry editor saves for version 5.00).
std::string Utf16LeWithMark(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  // Appends one 16-bit unit, low byte first.
  const auto unit = [&bytes](char32_t u) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the sequence's length. The input must be well-formed UTF-8, since the
    // continuation bytes are read without a check against the end.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // Beyond 16 bits a surrogate pair is needed. For U+1F4D0 the remainder is 0xF4D0, whose upper
    // bits give 0xD83D and lower ten bits 0xDCD0.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return bytes;
}

// What the registry editor writes for a key with values of several types:
// an expandable string and a multi-string in hex over continued lines, a
// number, binary data, and the string values around them.
const std::string kExportBody =
    "\r\n[HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP]\r\n"
    "\"Before\"=\"first\"\r\n"
    "\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
    "  00,25,00,5c,00,22,00,3d,00,22,00,00,00\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:01,02,03\r\n"
    "\"Lines\"=hex(7):61,00,00,00,\\\r\n"
    "  5b,00,5d,00,00,00,00,00\r\n"
    "\"SourceDir\"=\"C:\\\\Program Files\\\\Est M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\x90\"\r\n"
    "\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"After\"=\"last\"\r\n";
constexpr const char* kProductKey =
    "HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP";

struct Encoding {
  const char* name;
  std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const Encoding& encoding, std::ostream* out) { *out << encoding.name; }

class RegistryEncodingTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(RegistryEncodingTest, StringValuesReadAndOtherTypesSkipped) {
  const RegistryFile file = RegistryFile::Parse(GetParam().bytes);
  EXPECT_EQ(file.StringValue(kProductKey, "Before"), "first");
  // The result is UTF-8 whatever the input's encoding. The characters take two, three and four
  // bytes, and the last one passes through a surrogate pair in the UTF-16 case.
  EXPECT_EQ(file.StringValue(kProductKey, "SourceDir"),
            "C:\\Program Files\\Est M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\x90");
  // "Path" and "Lines" run on after a trailing backslash; their continuation lines must not be
  // taken for entries or keys, or the values after them would be lost.
  for (const char* other : {"Path", "Count", "Blob", "Lines"}) {
    EXPECT_EQ(file.StringValue(kProductKey, other), std::nullopt) << other;
  }
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\Software\\Other", "After"), "last");
}

// The lambda makes the encoding's name part of the test's name, so the names must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RegistryEncodingTest,
    ::testing::Values(
        Encoding{"Utf16LeWithMark",
                 Utf16LeWithMark("Windows Registry Editor Version 5.00\r\n" + kExportBody)},
        Encoding{"Utf8WithMark",
                 "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n" + kExportBody},
        Encoding{"Utf8", "Windows Registry Editor Version 5.00\r\n" + kExportBody},
        Encoding{"Regedit4", "REGEDIT4\r\n" + kExportBody}),
    [](const auto& param) { return std::string(param.param.name); });

// A surrogate without its partner reads as U+FFFD; the lines around it stay.
TEST(RegistryFileTest, BrokenUtf16ReadsAsTheReplacementCharacter) {
  std::string text = Utf16LeWithMark("REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"A\"=\"x");
  // The length is given because the first byte is zero, which would otherwise end the literal. Low
  // byte first, the unit is 0xD800.
  text += std::string("\x00\xD8", 2);  // a high surrogate, then no low one
  // substr(2) drops the second byte order mark, which would otherwise stand as a character inside
  // the value.
  text += Utf16LeWithMark("y\"\r\n\"B\"=\"z\"\r\n").substr(2);
  text.push_back('\x41');  // an odd last byte
  const RegistryFile file = RegistryFile::Parse(text);
  // EF BF BD is U+FFFD in UTF-8. The y after it shows that the unit following the lone surrogate
  // is not swallowed.
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "A"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "B"), "z");
}

// As the registry's own query gives a string value: up to its first zero, a
// raw zero byte in single-byte or UTF-8 text, U+0000 in UTF-16.
TEST(RegistryFileTest, AStringValueEndsAtItsFirstZero) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zeros, where a plain literal would be cut at the first. No
  // octal digit may follow \0 directly, or it would become part of the escape.
  const std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"S\"=\"srv\0;Database=x\"\r\n"
                           "\"Z\"=\"\0rest\"\r\n\"After\"=\"a\"\r\n"s;
  for (const std::string& bytes : {text, Utf16LeWithMark(text)}) {
    const RegistryFile file = RegistryFile::Parse(bytes);
    EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "S"), "srv");
    EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "Z"), "");
    // The zero ends its own value but not the parsing, so later entries are still found.
    EXPECT_EQ(file.StringValue("HKEY_CURRENT_USER\\K", "After"), "a");
  }
}

TEST(RegistryFileTest, TextWithoutAnExportHeaderHoldsNothing) {
  EXPECT_TRUE(RegistryFile::Parse("[HKEY_CURRENT_USER\\K]\n\"A\"=\"b\"\n").Empty());
  EXPECT_TRUE(RegistryFile::Parse("").Empty());
  // The length of 10 counts the leading zero byte, so the parser really gets the garbage and not
  // an empty text.
  EXPECT_TRUE(RegistryFile::Parse(std::string("\0\xff garbage", 10)).Empty());
  // A byte order mark does not replace the header line; UTF-16 text needs both.
  EXPECT_TRUE(
      RegistryFile::Parse(Utf16LeWithMark("[HKEY_CURRENT_USER\\K]\r\n\"A\"=\"b\"\r\n")).Empty());
  // UTF-16 without its mark is not recognised.
  EXPECT_TRUE(
      RegistryFile::Parse(Utf16LeWithMark("REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n").substr(2))
          .Empty());
}

}  // namespace
}  // namespace schedconv::platform
