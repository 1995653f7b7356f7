/*
 * Detects the host's byte order and reorders bytes within 16-bit, 32-bit and pixel values.
 */
#pragma once

#include <cstdint>

inline bool IsLittleEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

inline void SwapBytes16InPlace(uint16_t& v) { v = static_cast<uint16_t>((v >> 8) | (v << 8)); }

inline void SwapBytes32InPlace(uint32_t& v)
{
    // The masks drop neighbouring bytes that the shifts carry along: 0x11223344 becomes
    // 0x44332211.
    v = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Exchanges the lowest and the third byte: 0xAARRGGBB <-> 0xAABBGGRR.
inline uint32_t SwapRedBlue(uint32_t pixel)
{
    return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}
