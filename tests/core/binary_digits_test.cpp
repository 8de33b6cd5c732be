/*
 * Checks two conversions of digit strings, hexadecimal to binary and binary to a 64-bit integer,
 * from tables of named cases that each run as a test of their own. The two treat bad input
 * differently: HexToBin throws an Error whose message is checked, while BinToInt gives 0, which a
 * caller cannot tell from a real zero.
 */
#include "binary_digits.h"

#include <gtest/gtest.h>

#include <ostream>

#include "error.h"

namespace {

using grave::BinToInt;
using grave::HexToBin;

struct HexCase {
    const char* name;
    const char* hex;
    const char* bits;
};
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

class HexToBinTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexToBinTest, FourDigitsPerHexDigitMostSignificantFirst) {
    EXPECT_EQ(HexToBin(QString::fromLatin1(GetParam().hex)), QString::fromLatin1(GetParam().bits));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexToBinTest,
    testing::Values(HexCase{"Empty", "", ""}, HexCase{"Zero", "0", "0000"},
                    HexCase{"Nine", "9", "1001"}, HexCase{"Two digits", "1F", "00011111"},
                    HexCase{"Lower case", "af", "10101111"},
                    HexCase{"Colour white", "7FFF", "0111111111111111"},
                    HexCase{"Flag bit", "8000", "1000000000000000"},
                    HexCase{"All digits", "0123456789ABCDEF",
                            "0000000100100011010001010110011110001001101010111100110111101111"}),
    [](const auto& info) {
        std::string name = info.param.name;
        // gtest allows no spaces in test names, so "Two digits" runs as Twodigits; the names must
        // still differ after that.
        std::erase(name, ' ');
        return name;
    });

TEST(HexToBinTest, RefusesACharacterThatIsNoHexDigit) {
    for (const char* bad : {"G", "1x", " 1", "-1"}) {
        // A plain try block is used because the message is checked as well; ADD_FAILURE covers the
        // case where nothing is thrown.
        try {
            HexToBin(QString::fromLatin1(bad));
            ADD_FAILURE() << bad << " accepted";
        } catch (const grave::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("hexadecimal digit"))) << bad;
        }
    }
}

struct BinCase {
    const char* name;
    const char* bits;
    qint64 value;
};
void PrintTo(const BinCase& c, std::ostream* os) {
    *os << c.name;
}

class BinToIntTest : public testing::TestWithParam<BinCase> {};

TEST_P(BinToIntTest, ReadsBinaryLeftToRight) {
    EXPECT_EQ(BinToInt(QString::fromLatin1(GetParam().bits)), GetParam().value);
}

// One closing B of either case is dropped: "101B" reads as 101 and gives 4 + 1 = 5. A second B, or
// one in the middle, makes the whole string count as 0. 63 ones just fill a qint64; with 64 the
// sign bit is set too, which is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinToIntTest,
    testing::Values(BinCase{"Empty", "", 0}, BinCase{"Zero", "0", 0}, BinCase{"One", "1", 1},
                    BinCase{"Five", "101", 5}, BinCase{"Padded field", "00011111", 31},
                    BinCase{"Trailing upper B", "101B", 5}, BinCase{"Trailing lower b", "101b", 5},
                    BinCase{"Only B", "B", 0}, BinCase{"Two trailing B", "1BB", 0},
                    BinCase{"B in the middle", "1B1", 0}, BinCase{"Other digit", "102", 0},
                    BinCase{"Space", "1 0", 0}, BinCase{"Leading zeros", "0000000000001", 1},
                    BinCase{"63 ones",
                            "111111111111111111111111111111111111111111111111111111111111111",
                            std::numeric_limits<qint64>::max()},
                    BinCase{"64 ones wrap",
                            "1111111111111111111111111111111111111111111111111111111111111111",
                            -1}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

}  // namespace
