#include "run/AreaSelection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace schedconv {
namespace {

using Codes = std::vector<std::string>;

struct AreaCase {
  const char* name;
  const char* content;
  Codes expected;
};

class AreaFileTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaFileTest, ReadsCodesRightAligned) {
  const test::TempDir project;
  test::WriteFile(project.path() / "sch0001.tmp", GetParam().content);
  EXPECT_EQ(ReadAreaSelection(project.str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AreaFileTest,
    ::testing::Values(
        AreaCase{"Widths", "1\n12\n123\n", {"  1", " 12", "123"}},
        AreaCase{"CrLf", "1\r\n12\r\n123\r\n", {"  1", " 12", "123"}},
        AreaCase{"LastLineWithoutEnd", "7\n45", {"  7", " 45"}},
        AreaCase{"OnlyALineEnd", "\n", {"   "}},
        AreaCase{"EmptyLinesAndDuplicates", "5\n\n5\n", {"  5", "   ", "  5"}},
        AreaCase{"InnerBlanksKept", "1 2\n 3\n", {"1 2", "  3"}},
        AreaCase{"LongerLinePassedWhole", "1234\n", {"1234"}},
        AreaCase{"Apostrophe", "O'K\n", {"O'K"}}, AreaCase{"EmptyFile", "", {"-999"}},
        // A text editor's UTF-8 byte order mark at the very start
        // is not part of the first code; anywhere else it is text.
        AreaCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "1\r\n12\r\n",
                 {"  1", " 12"}},
        AreaCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", {"-999"}},
        AreaCase{"ByteOrderMarkAndALineEnd", "\xEF\xBB\xBF\n", {"   "}},
        AreaCase{"ByteOrderMarkOnALaterLine", "1\n\xEF\xBB\xBF\n", {"  1", "\xEF\xBB\xBF"}},
        AreaCase{"PartOfAByteOrderMark",
                 "\xEF\xBB"
                 "1\n",
                 {"\xEF\xBB"
                  "1"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AreaFileTest, MissingFileSelectsNoArea) {
  const test::TempDir project;
  EXPECT_EQ(ReadAreaSelection(project.str()), Codes{"-999"});
}

// A FIFO or a device in the place of the file is not read (reading a FIFO
// would wait for a writer, /dev/zero would never end): no area is selected.
TEST(AreaFileTest, WhatIsNotARegularFileCountsAsMissing) {
  const test::TempDir project;
  const std::filesystem::path path = project.path() / "sch0001.tmp";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadAreaSelection(project.str()), Codes{"-999"});
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
  EXPECT_EQ(ReadAreaSelection(project.str()), Codes{"-999"});
}

}  // namespace
}  // namespace schedconv
