// A portable reader of the fixed version information in a Windows executable's version resource.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wendral/install/platform.h"

namespace wendral::pe_version {

// Reads `size` bytes at `offset` of the image; nothing when they are not all there.
using ByteReader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint32_t size)>;

// The fixed file information of the image's version resource (type 16, name 1 or else the first,
// first language), or nothing when the image is not a PE file or holds no such information.
std::optional<platform::FixedFileInfo> read_fixed_info(const ByteReader& read);

// The same over an image held whole in memory.
std::optional<platform::FixedFileInfo> read_fixed_info(std::string_view image);

// The same over a file on disk, read piece by piece.
std::optional<platform::FixedFileInfo> read_fixed_info_file(const std::string& path);

}  // namespace wendral::pe_version
