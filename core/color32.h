#pragma once

#include <cstdint>

// 32-bit colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. In
// memory its bytes run blue, green, red, alpha, which is QImage::Format_ARGB32.
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

constexpr std::uint8_t RedComponent(TColor32 c) {
    return std::uint8_t(c >> 16);
}
constexpr std::uint8_t GreenComponent(TColor32 c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t BlueComponent(TColor32 c) {
    return std::uint8_t(c);
}
constexpr std::uint8_t AlphaComponent(TColor32 c) {
    return std::uint8_t(c >> 24);
}

constexpr TColor32 clBlack32 = 0xFF000000;
constexpr TColor32 clWhite32 = 0xFFFFFFFF;
