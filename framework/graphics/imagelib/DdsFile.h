#pragma once

// Opening of ".dds" files for block-compressed textures. The header is not
// interpreted: it is skipped, and the rest must be one DXT5 level of the size
// the caller expects.

#include <cstdint>
#include <string>

#include "framework/data/FileSystem.h"

namespace ImageLib {

// Size of the skipped part: the "DDS " magic and the 124-byte header.
constexpr int kDdsHeaderSize = 128;
// Texture type of DXT5 data.
constexpr int kDdsTextureType = 13;

// Opens path through the file layer and positions it at the data. The data
// must be exactly one DXT5 level of width x height pixels (width x height
// bytes, both sides positive multiples of 4); any other file is refused.
// On success dataSize is the byte count to read, type is 13 and the open
// file is returned (the caller reads it and closes it); null otherwise.
Lark::FsHandle OpenDdsFile(const std::string& path, int width, int height, int64_t& dataSize,
                           int& type);

} // namespace ImageLib
