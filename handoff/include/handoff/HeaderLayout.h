// The scheduler's header file <base>.ZUN: three lines, each ended by CR LF.
// The header file writer writes with these definitions and the reader of the
// hand-off files checks with them.
//
//  line 1  identification   "ZUNAR-TSS", 22 blanks and "R" (32 characters)
//  line 2  title            "T1", 21 blanks and the project title in a field of
//                           44 columns; a shorter title ends the line, a title
//                           that fills the field is followed by 33 blanks (100)
//  line 3  calendar record  the calendar record of the settings (see
//                           settings/CalendarRecord.h), normally 17 characters
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace schedconv {

// Line 1: the identification line, the same for every project.
inline constexpr std::string_view kIdentificationLine = "ZUNAR-TSS                      R";
// Line 2: the tag T1 in columns 1-2, blanks to column 23, the title from
// column 24 in a 44-column field, and when the title fills that field, 33
// blanks up to column 100.
inline constexpr std::string_view kTitleTag = "T1";
inline constexpr std::size_t kBlanksBeforeTitle = 21;
inline constexpr std::size_t kTitleWidth = 44;
inline constexpr std::size_t kBlanksAfterFullTitle = 33;
inline constexpr std::string_view kHeaderLineEnd = "\r\n";

inline constexpr std::size_t kTitleColumn = kTitleTag.size() + kBlanksBeforeTitle + 1;
inline constexpr std::size_t kFullTitleLineLength =
    kTitleTag.size() + kBlanksBeforeTitle + kTitleWidth + kBlanksAfterFullTitle;
static_assert(kTitleColumn == 24 && kFullTitleLineLength == 100);

// The names of the three lines, in their order.
inline constexpr std::array<std::string_view, 3> kHeaderLineNames{"identification", "title",
                                                                  "calendar record"};

}  // namespace schedconv
