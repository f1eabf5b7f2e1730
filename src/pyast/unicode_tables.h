// The generated Unicode tables behind pyast/unicode.h (see tools/gen_unicode.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexorin::unicode::tables {

// Bits of a property record.
inline constexpr std::uint16_t kCategoryMask = 0x1F;
inline constexpr std::uint16_t kPrintable = 1 << 5;
inline constexpr std::uint16_t kSpace = 1 << 6;
inline constexpr std::uint16_t kAlpha = 1 << 7;
inline constexpr std::uint16_t kAlnum = 1 << 8;
inline constexpr std::uint16_t kNumeric = 1 << 9;
inline constexpr std::uint16_t kDecimal = 1 << 10;
inline constexpr std::uint16_t kDigit = 1 << 11;
inline constexpr std::uint16_t kIdStart = 1 << 12;
inline constexpr std::uint16_t kIdContinue = 1 << 13;

// Property record of code point c: kRecords[kBlocks[(kBlockIndex[c >> kBlockShift] <<
// kBlockShift) + (c & kBlockMask)]].
inline constexpr unsigned kBlockShift = 7;
inline constexpr char32_t kBlockMask = (1u << kBlockShift) - 1;
extern const std::uint16_t kRecords[];
extern const std::uint16_t kBlockIndex[];
extern const std::uint8_t kBlocks[];

// Character names, but for the ones computed from the code point (Hangul syllables and
// unified ideographs). Entry k (in code point order) is a run of word ids in kNameBytes:
// an id below kOneByteWord is one byte, else two ((b0 - kOneByteWord) << 8 | b1, plus
// kOneByteWord). Word id 0 appends "-" and the code point in upper-case hex to the
// previous word; word id w > 0 is kWordText[kWordEnds[w - 2] .. kWordEnds[w - 1]).
// Entry k starts at kNameStarts[k / 16] plus the kNameLengths of the entries before it
// in its group of 16.
inline constexpr unsigned kOneByteWord = 192;
extern const char kWordText[];
extern const std::uint32_t kWordEnds[];
extern const char kNameBytes[];
extern const std::uint32_t kNameStarts[];
extern const std::uint8_t kNameLengths[];
extern const std::uint16_t kNamesByName[]; // entries in name order
extern const std::size_t kNameCount;
// Named code points come in runs of consecutive code points: run r starts at code
// point kNameRunFirstCode[r] with entry kNameRunFirstEntry[r].
extern const std::uint32_t kNameRunFirstCode[];
extern const std::uint16_t kNameRunFirstEntry[];
extern const std::size_t kNameRunCount;

struct NameAlias {
    const char* name;
    char32_t code;
};
extern const NameAlias kAliases[]; // sorted by name
extern const std::size_t kAliasCount;

struct CodeRange {
    char32_t first, last;
};
// The code points named "CJK UNIFIED IDEOGRAPH-" and their hex.
extern const CodeRange kUnifiedIdeographs[];
extern const std::size_t kUnifiedIdeographRangeCount;

// Case data of str.lower() and str.isupper() (unicode_case_tables.cpp): sorted ranges
// of the characters CPython counts as upper-case, lower-case, title-case and
// case-ignorable, and the full lower-case mapping of every character that has one:
// kLowerFrom[k] maps to kLowerPool[kLowerStart[k] .. kLowerStart[k + 1]).
extern const CodeRange kUpperRanges[];
extern const CodeRange kLowerRanges[];
extern const CodeRange kTitleRanges[];
extern const CodeRange kCaseIgnorableRanges[];
extern const std::size_t kUpperRangeCount;
extern const std::size_t kLowerRangeCount;
extern const std::size_t kTitleRangeCount;
extern const std::size_t kCaseIgnorableRangeCount;
extern const std::uint32_t kLowerFrom[];
extern const std::uint16_t kLowerStart[];
extern const std::uint32_t kLowerPool[];
extern const std::size_t kLowerMapCount;

} // namespace vexorin::unicode::tables
