#pragma once

#include <cstddef>
#include <cstdint>

// The layout of CD-ROM sectors (ECMA-130, and the CD-ROM XA Mode 2 forms the
// PlayStation uses) and their error detection and correction codes.
namespace grave::cd {

inline constexpr int kRawSectorSize = 2352;
inline constexpr int kUserDataSize = 2048;  // Mode 1 and Mode 2 Form 1
inline constexpr int kForm2DataSize = 2324;
inline constexpr int kSyncSize = 12;
inline constexpr int kHeaderOffset = 12;     // minute, second, frame (BCD), mode
inline constexpr int kSubheaderOffset = 16;  // Mode 2: file, channel, submode, coding; twice
inline constexpr int kMode1DataOffset = 16;
inline constexpr int kMode2DataOffset = 24;
// The first sector of a disc is at 00:02:00.
inline constexpr int kLeadInFrames = 150;

// The submode bits of a Mode 2 subheader.
inline constexpr std::uint8_t kSubmodeEndOfRecord = 0x01;
inline constexpr std::uint8_t kSubmodeVideo = 0x02;
inline constexpr std::uint8_t kSubmodeAudio = 0x04;
inline constexpr std::uint8_t kSubmodeData = 0x08;
inline constexpr std::uint8_t kSubmodeForm2 = 0x20;
inline constexpr std::uint8_t kSubmodeRealTime = 0x40;
inline constexpr std::uint8_t kSubmodeEndOfFile = 0x80;

// The CRC-32 of the EDC field (polynomial x^32 + x^31 + x^16 + x^15 + x^4 +
// x^3 + x + 1, least significant bit first, no inversion), continued from
// `crc`.
std::uint32_t edc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

bool hasSync(const std::uint8_t* sector);
// The mode byte of the header.
int headerMode(const std::uint8_t* sector);
// The sector address the header holds (00:02:00 is 0), or -1 when its
// minute, second or frame is no BCD number in range.
long headerAddress(const std::uint8_t* sector);
// Writes the sync pattern and a header for address `lba` and `mode`.
void writeSyncAndHeader(std::uint8_t* sector, long lba, int mode);
// The submode byte of a Mode 2 sector (the first copy of the subheader).
inline std::uint8_t submode(const std::uint8_t* sector) {
    return sector[kSubheaderOffset + 2];
}
inline bool isForm2(const std::uint8_t* sector) {
    return (submode(sector) & kSubmodeForm2) != 0;
}

// Recomputes the EDC and ECC of a whole 2352-byte sector whose sync, header,
// subheader and user data are set: Mode 1 (EDC over bytes 0 to 2063 at 2064,
// bytes 2068 to 2075 zeroed, ECC over the real header) or Mode 2 Form 1 (EDC
// over bytes 16 to 2071 at 2072, ECC with the header taken as zero).
void encodeMode1(std::uint8_t* sector);
void encodeMode2Form1(std::uint8_t* sector);
// Mode 2 Form 2: the EDC over bytes 16 to 2347 at 2348; no ECC.
void encodeMode2Form2(std::uint8_t* sector);

}  // namespace grave::cd
