#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

namespace {

struct Reading {
  std::string text;
  std::int32_t expected;
};

void PrintTo(const Reading& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class IntervalReading : public testing::TestWithParam<Reading> {};

TEST_P(IntervalReading, GivesTheValueOrTheDefault) {
  EXPECT_EQ(StrToIntDef(GetParam().text, 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, IntervalReading,
    testing::Values(Reading{"2000", 2000}, Reading{"   2000", 2000}, Reading{"+2000", 2000},
                    Reading{"02000", 2000}, Reading{"0", 0}, Reading{"-1", -1},
                    Reading{"2147483647", 2147483647}, Reading{"2147483648", 0},
                    Reading{"-2147483648", INT32_MIN}, Reading{"-2147483649", 0},
                    Reading{"0000000000002147483647", 2147483647},
                    Reading{"99999999999999999999", 0}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IntervalReading,
    testing::Values(Reading{"$7D0", 2000}, Reading{"x7D0", 2000}, Reading{"X7d0", 2000},
                    Reading{"0x7d0", 2000}, Reading{"0X7D0", 2000}, Reading{"$7d0", 2000},
                    Reading{"-0x10", -16}, Reading{" +$10", 16}, Reading{"$FFFFFFFF", -1},
                    Reading{"xFFFFFFFF", -1}, Reading{"0xFFFFFFFF", -1}, Reading{"-$FFFFFFFF", 1},
                    Reading{"$100000000", 0}, Reading{"X100000000", 0}, Reading{"0x100000000", 0},
                    Reading{"$80000000", INT32_MIN}, Reading{"-$80000000", INT32_MIN},
                    Reading{"$0000000000FFFFFFFF", -1}, Reading{"0x0", 0}));

INSTANTIATE_TEST_SUITE_P(
    Unreadable, IntervalReading,
    testing::Values(Reading{"", 0}, Reading{"   ", 0}, Reading{"+", 0}, Reading{"-", 0},
                    Reading{"$", 0}, Reading{"x", 0}, Reading{"0x", 0}, Reading{"-0X", 0},
                    Reading{"+-1", 0}, Reading{"--1", 0}, Reading{"\t2000", 0}, Reading{"2000 ", 0},
                    Reading{"2000ms", 0}, Reading{"2,000", 0}, Reading{"20 00", 0},
                    Reading{"0x7G0", 0}, Reading{"$-1", 0},
                    Reading{"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", 0},  // "２０００"
                    Reading{"\xE3\x80\x80"
                            "2000",
                            0},  // ideographic space
                    Reading{std::string("20\0"
                                        "00",
                                        5),
                            0},
                    Reading{"1e3", 0}, Reading{"0b101", 0}));

TEST(IntervalReadingDefault, IsReturnedForUnreadableText) {
  EXPECT_EQ(StrToIntDef("abc", 42), 42);
  EXPECT_EQ(StrToIntDef("7", 42), 7);
}

// A pasted text of megabytes must be read quickly and safely, whatever it holds.
TEST(IntervalReadingOfHugeText, FailsOrSucceedsWithoutOverflow) {
  const std::string zeros(8 << 20, '0');
  EXPECT_EQ(StrToIntDef(zeros + "2000", 0), 2000);
  EXPECT_EQ(StrToIntDef("$" + zeros + "7D0", 0), 2000);
  EXPECT_EQ(StrToIntDef(std::string(8 << 20, '9'), 0), 0);
  EXPECT_EQ(StrToIntDef(std::string(8 << 20, ' '), 0), 0);
  EXPECT_EQ(StrToIntDef(zeros + "x", 0), 0);
}

TEST(CountRendering, IsPlainDecimalDigits) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(1), "1");
  EXPECT_EQ(IntToStr(9999998), "9999998");
  EXPECT_EQ(IntToStr(-16), "-16");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

}  // namespace
