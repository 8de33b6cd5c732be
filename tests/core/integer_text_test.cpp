#include "integer_text.h"

#include <gtest/gtest.h>

#include "error.h"

namespace {

struct IntCase {
    const char* name;
    const char16_t* text;
    bool valid;
    std::int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrRefuses) {
    const IntCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    if (c.valid) {
        EXPECT_EQ(grave::strToInt(text), c.value);
        return;
    }
    try {
        grave::strToInt(text);
        FAIL() << "accepted";
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    ::testing::Values(
        IntCase{"decimal", u"42", true, 42}, IntCase{"zero", u"0", true, 0},
        IntCase{"leading_zeros", u"007", true, 7}, IntCase{"plus", u"+5", true, 5},
        IntCase{"minus", u"-1", true, -1}, IntCase{"blanks_in_front", u"   12", true, 12},
        IntCase{"dollar_hex", u"$1F", true, 31}, IntCase{"x_hex", u"x10", true, 16},
        IntCase{"X_hex", u"X10", true, 16}, IntCase{"0x_hex", u"0x1f", true, 31},
        IntCase{"0X_hex", u"0XFF", true, 255}, IntCase{"negative_hex", u"-$10", true, -16},
        IntCase{"max", u"2147483647", true, 2147483647},
        IntCase{"min", u"-2147483648", true, -2147483647 - 1},
        IntCase{"hex_max", u"$7FFFFFFF", true, 2147483647},
        IntCase{"many_leading_zeros", u"0000000000000000000091", true, 91},
        IntCase{"empty", u"", false, 0}, IntCase{"blanks_only", u"   ", false, 0},
        IntCase{"sign_only", u"-", false, 0}, IntCase{"trailing_blank", u"12 ", false, 0},
        IntCase{"blank_after_sign", u"- 1", false, 0}, IntCase{"tab_in_front", u"\t1", false, 0},
        IntCase{"two_signs", u"+-1", false, 0}, IntCase{"letters", u"12a", false, 0},
        IntCase{"hex_prefix_only", u"$", false, 0}, IntCase{"0x_only", u"0x", false, 0},
        IntCase{"hex_digit_without_prefix", u"1F", false, 0},
        IntCase{"decimal_point", u"1.0", false, 0}, IntCase{"too_big", u"2147483648", false, 0},
        IntCase{"too_small", u"-2147483649", false, 0},
        IntCase{"hex_too_big", u"$80000000", false, 0},
        IntCase{"huge", u"99999999999999999999999", false, 0},
        IntCase{"fullwidth_digit", u"\uFF11", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
