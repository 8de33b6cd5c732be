/*
 * Checks the sector codes by two outside standards: sectors built by libvcd and the fixture's own
 * sectorCodeProblem, which returns an empty string for a sector it accepts. Sectors are built in a
 * fixed order, sync and header first, then subheader and user data, then the encode call, because
 * the codes are computed from bytes already in place. Random data comes from fixed seeds, so a
 * failure repeats on the next run. The last tests pin how the header relates to the codes and
 * which addresses are rejected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libvcd/sector.h>
}

#include "cd_sector.h"
#include "disc_fixture.h"

namespace {

using grave::test::sectorCodeProblem;
namespace cd = grave::cd;

TEST(CdSectorTest, EdcIsTheCdRomCrc32) {
    // The check value of CRC-32/CD-ROM-EDC in the catalogue of CRCs.
    const char* digits = "123456789";
    EXPECT_EQ(cd::edc(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x6EC2EDC4u);
    // Continued over pieces, the same as over the whole.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(digits);
    // The third argument is the value so far: "1234" is summed first, then "56789" goes on from
    // it.
    EXPECT_EQ(cd::edc(bytes + 4, 5, cd::edc(bytes, 4)), 0x6EC2EDC4u);
}

struct Mode2Case {
    long lba;
    std::uint8_t file, channel, submode, coding;
};

class Mode2AgainstLibvcdTest : public ::testing::TestWithParam<Mode2Case> {};

// libvcdinfo's sector maker (from VCDImager) is the independent reference:
// our header, subheader and EDC/ECC must give the same 2352 bytes.
TEST_P(Mode2AgainstLibvcdTest, SameSectorAsLibvcd) {
    const Mode2Case c = GetParam();
    // The submode alone picks the form: 0x64 contains the 0x20 bit and gives Form 2 with 2324 data
    // bytes, while 0x89 lacks it and gives Form 1 with 2048.
    const bool form2 = c.submode & cd::kSubmodeForm2;
    std::mt19937 random(unsigned(c.lba));
    std::vector<std::uint8_t> data(form2 ? 2324 : 2048);
    for (auto& byte : data) byte = std::uint8_t(random());

    std::uint8_t reference[2352] = {};
    _vcd_make_mode2(reference, data.data(), std::uint32_t(c.lba), c.file, c.channel, c.submode,
                    c.coding);

    std::uint8_t ours[2352] = {};
    cd::writeSyncAndHeader(ours, c.lba, 2);
    const std::uint8_t subheader[4] = {c.file, c.channel, c.submode, c.coding};
    // XA stores the subheader twice, at 16 and at 20, so user data starts at 24.
    std::memcpy(ours + 16, subheader, 4);
    std::memcpy(ours + 20, subheader, 4);
    std::memcpy(ours + 24, data.data(), data.size());
    if (form2)
        cd::encodeMode2Form2(ours);
    else
        cd::encodeMode2Form1(ours);

    EXPECT_EQ(std::memcmp(ours, reference, 2352), 0);
    for (int i = 0; i < 2352; ++i)
        if (ours[i] != reference[i]) {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
    // The test's own checker agrees with the reference, so it can judge images.
    EXPECT_EQ(sectorCodeProblem(reference), QString());
    EXPECT_TRUE(cd::hasSync(ours));
    EXPECT_EQ(cd::headerAddress(ours), c.lba);
    EXPECT_EQ(cd::headerMode(ours), 2);
    EXPECT_EQ(cd::isForm2(ours), form2);
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, Mode2AgainstLibvcdTest,
    ::testing::Values(Mode2Case{0, 0, 0, cd::kSubmodeData, 0},
                      Mode2Case{16, 0, 0, cd::kSubmodeData | cd::kSubmodeEndOfRecord, 0},
                      Mode2Case{24, 0, 0, 0x89, 0},
                      Mode2Case{4499, 1, 1, 0x64, 0x01},                    // XA audio, Form 2
                      Mode2Case{75 * 60 * 79 + 74, 1, 1, 0x08, 0},          // 79:59:74 less lead-in
                      Mode2Case{333000, 2, 1, 0x62 | 0x80 | 0x01, 0x0f}));  // last video sector

TEST(CdSectorTest, Mode1SectorsPassTheIndependentCheck) {
    std::mt19937 random(7);
    for (const long lba : {0L, 16L, 1234L, 333000L}) {
        std::uint8_t sector[2352];
        for (auto& byte : sector) byte = std::uint8_t(random());  // EDC/ECC/reserved overwritten
        cd::writeSyncAndHeader(sector, lba, 1);
        cd::encodeMode1(sector);
        EXPECT_EQ(sectorCodeProblem(sector), QString()) << lba;
        // Bytes 2068 to 2075 lie between the EDC and the ECC and must be zero, although the buffer
        // held random bytes there.
        for (int i = 2068; i < 2076; ++i) EXPECT_EQ(sector[i], 0) << i;

        // The header counts in Mode 1's ECC: the same data at another address
        // has other parity, and one flipped byte anywhere is caught.
        std::uint8_t moved[2352];
        std::memcpy(moved, sector, 2352);
        // Only the header is rewritten; the codes still belong to the old address.
        cd::writeSyncAndHeader(moved, lba + 1, 1);
        EXPECT_NE(sectorCodeProblem(moved), QString());
        // These offsets touch the header, the first, a middle and the last data byte, the EDC,
        // both ECC parts and the last byte of the sector.
        for (const int at : {12, 16, 1000, 2063, 2064, 2100, 2300, 2351}) {
            std::uint8_t broken[2352];
            std::memcpy(broken, sector, 2352);
            broken[at] ^= 0x10;
            EXPECT_NE(sectorCodeProblem(broken), QString()) << at;
        }
    }
}

TEST(CdSectorTest, Mode2HeaderIsOutsideTheCodes) {
    std::uint8_t sector[2352] = {};
    cd::writeSyncAndHeader(sector, 100, 2);
    sector[18] = cd::kSubmodeData;
    cd::encodeMode2Form1(sector);
    std::uint8_t moved[2352];
    std::memcpy(moved, sector, 2352);
    cd::writeSyncAndHeader(moved, 5000, 2);
    // Encoded again under the new address, the sector must come out the same from byte 16 on,
    // since this ECC takes the header as zero.
    cd::encodeMode2Form1(moved);
    EXPECT_EQ(std::memcmp(sector + 16, moved + 16, 2352 - 16), 0);
}

TEST(CdSectorTest, HeaderAddressRejectsWhatIsNoBcd) {
    std::uint8_t sector[2352] = {};
    // Sector 0 is at 00:02:00, as addresses in headers start 150 sectors earlier.
    cd::writeSyncAndHeader(sector, 0, 2);
    EXPECT_EQ(sector[12], 0x00);
    EXPECT_EQ(sector[13], 0x02);
    EXPECT_EQ(sector[14], 0x00);
    sector[13] = 0x1A;
    EXPECT_EQ(cd::headerAddress(sector), -1);
    // 0x60 is good BCD, but seconds end at 59. Below, the second is put back first, so that frame
    // 75 alone is to blame.
    sector[13] = 0x60;
    EXPECT_EQ(cd::headerAddress(sector), -1);
    sector[13] = 0x02;
    sector[14] = 0x75;
    EXPECT_EQ(cd::headerAddress(sector), -1);
}

}  // namespace
