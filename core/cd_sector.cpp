#include "cd_sector.h"

#include <array>
#include <cstring>

namespace grave::cd {
namespace {

constexpr std::uint8_t kSync[kSyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct Tables {
    std::array<std::uint32_t, 256> edc{};
    // Multiplication by alpha in GF(2^8) (x^8 + x^4 + x^3 + x^2 + 1), and
    // the division by alpha + 1 that turns the two running sums of a vector
    // into its two parity bytes.
    std::array<std::uint8_t, 256> forward{}, backward{};

    constexpr Tables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t doubled = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = std::uint8_t(doubled);
            backward[i ^ doubled] = std::uint8_t(i);
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
            edc[i] = crc;
        }
    }
};
constexpr Tables kTables;

// One of the two product codes over bytes 12 to 2351 (`block`): `majors`
// vectors of `minors` bytes each, every vector getting two parity bytes at
// `parity[major]` and `parity[major + majors]`. P has 86 vectors of 24 bytes
// down the columns; Q 52 vectors of 43 bytes along the diagonals (P parity
// included).
void productCode(const std::uint8_t* block, int majors, int minors, int majorStep, int minorStep,
                 std::uint8_t* parity) {
    const int size = majors * minors;
    for (int major = 0; major < majors; ++major) {
        int index = (major >> 1) * majorStep + (major & 1);
        std::uint8_t a = 0, b = 0;
        for (int minor = 0; minor < minors; ++minor) {
            const std::uint8_t byte = block[index];
            index += minorStep;
            if (index >= size) index -= size;
            a = kTables.forward[a ^ byte];
            b ^= byte;
        }
        a = kTables.backward[kTables.forward[a] ^ b];
        parity[major] = a;
        parity[major + majors] = a ^ b;
    }
}

void writeEcc(std::uint8_t* sector, bool zeroHeader) {
    std::uint8_t header[4];
    std::memcpy(header, sector + kHeaderOffset, 4);
    if (zeroHeader) std::memset(sector + kHeaderOffset, 0, 4);
    productCode(sector + kHeaderOffset, 86, 24, 2, 86, sector + 2076);
    productCode(sector + kHeaderOffset, 52, 43, 86, 88, sector + 2248);
    std::memcpy(sector + kHeaderOffset, header, 4);
}

void storeLittleEndian(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

int fromBcd(std::uint8_t byte) {
    if ((byte >> 4) > 9 || (byte & 15) > 9) return -1;
    return (byte >> 4) * 10 + (byte & 15);
}

std::uint8_t toBcd(int value) {
    return std::uint8_t(((value / 10) << 4) | (value % 10));
}

}  // namespace

std::uint32_t edc(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kTables.edc[(crc ^ data[i]) & 0xFF];
    return crc;
}

bool hasSync(const std::uint8_t* sector) {
    return std::memcmp(sector, kSync, kSyncSize) == 0;
}

int headerMode(const std::uint8_t* sector) {
    return sector[kHeaderOffset + 3];
}

long headerAddress(const std::uint8_t* sector) {
    const int minute = fromBcd(sector[kHeaderOffset]);
    const int second = fromBcd(sector[kHeaderOffset + 1]);
    const int frame = fromBcd(sector[kHeaderOffset + 2]);
    if (minute < 0 || second < 0 || second > 59 || frame < 0 || frame > 74) return -1;
    return (long(minute) * 60 + second) * 75 + frame - kLeadInFrames;
}

void writeSyncAndHeader(std::uint8_t* sector, long lba, int mode) {
    std::memcpy(sector, kSync, kSyncSize);
    const long frames = lba + kLeadInFrames;
    sector[kHeaderOffset] = toBcd(int(frames / (60 * 75)));
    sector[kHeaderOffset + 1] = toBcd(int(frames / 75 % 60));
    sector[kHeaderOffset + 2] = toBcd(int(frames % 75));
    sector[kHeaderOffset + 3] = std::uint8_t(mode);
}

void encodeMode1(std::uint8_t* sector) {
    storeLittleEndian(sector + 2064, edc(sector, 2064));
    std::memset(sector + 2068, 0, 8);
    writeEcc(sector, false);
}

void encodeMode2Form1(std::uint8_t* sector) {
    storeLittleEndian(sector + 2072, edc(sector + kSubheaderOffset, 2056));
    writeEcc(sector, true);
}

void encodeMode2Form2(std::uint8_t* sector) {
    storeLittleEndian(sector + 2348, edc(sector + kSubheaderOffset, 2332));
}

}  // namespace grave::cd
