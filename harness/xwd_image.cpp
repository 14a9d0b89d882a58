// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/xwd_image.h"

#include <array>
#include <bit>
#include <fstream>
#include <iterator>

namespace primola::harness {

namespace {

// The header's fields, each a 32-bit big-endian number, in the order of X11's XWDFileHeader.
enum Field : std::size_t {
    HeaderSize,
    FileVersion,
    PixmapFormat,
    PixmapDepth,
    PixmapWidth,
    PixmapHeight,
    XOffset,
    ByteOrder,
    BitmapUnit,
    BitmapBitOrder,
    BitmapPad,
    BitsPerPixel,
    BytesPerLine,
    VisualClass,
    RedMask,
    GreenMask,
    BlueMask,
    BitsPerRgb,
    ColormapEntries,
    ColorCount,
    // The named fields end at index 19; the remaining five are read but never used, and they count
    // towards the 100 bytes a header must have.
    FieldCount = 25,
};

constexpr std::uint32_t kVersion = 7;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kMostSignificantFirst = 1;
constexpr std::size_t kColorEntryBytes = 12;

// The caller makes sure that four bytes lie at `at`; the cast to unsigned char keeps a byte such
// as 0x80 from being sign-extended over the bytes already gathered.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A colour channel moved down from its mask to eight bits.
int channel(std::uint32_t value, std::uint32_t mask) {
    // An empty mask has 32 trailing zeros, and shifting a 32-bit number by 32 is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = mask >> shift;
    // Scales by the mask's largest value: under 0xF800 the shift is 11 and the top 31, so 31
    // becomes 255 and 16 becomes 131. An eight-bit channel has top 255 and stays as it is.
    return static_cast<int>(((value & mask) >> shift) * 255 / top);
}

}  // namespace

std::optional<XwdImage> XwdImage::read(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // A file that could not be opened gives no bytes and ends here too.
    if (bytes.size() < FieldCount * 4) {
        error = "no XWD header in " + path;
        return std::nullopt;
    }
    std::array<std::uint32_t, FieldCount> header{};
    for (std::size_t field = 0; field < header.size(); ++field)
        header[field] = big_endian(bytes, field * 4);
    const std::uint32_t bits = header[BitsPerPixel];
    // Only in a true-colour image does the pixel value itself hold the colour, split by the three
    // masks; other classes would need the colour table, which is passed over below.
    if (header[FileVersion] != kVersion || header[PixmapFormat] != kZPixmap ||
        header[VisualClass] != kTrueColor || (bits != 24 && bits != 32)) {
        error = "not a true-colour XWD image of 24 or 32 bits a pixel: " + path;
        return std::nullopt;
    }
    XwdImage image;
    image.width_ = static_cast<int>(header[PixmapWidth]);
    image.height_ = static_cast<int>(header[PixmapHeight]);
    // The pixels come after the header, whose stated size includes the window name, and after the
    // colour table.
    const std::size_t start = header[HeaderSize] + header[ColorCount] * kColorEntryBytes;
    // A line may end in padding, so rows are stepped by this length and not by width times pixel
    // bytes.
    const std::size_t line = header[BytesPerLine];
    const std::size_t pixel_bytes = bits / 8;
    if (bytes.size() < start + line * static_cast<std::size_t>(image.height_)) {
        error = "the XWD image is cut short: " + path;
        return std::nullopt;
    }
    const bool most_significant_first = header[ByteOrder] == kMostSignificantFirst;
    image.pixels_.reserve(static_cast<std::size_t>(image.width_ * image.height_));
    for (int y = 0; y < image.height_; ++y) {
        for (int x = 0; x < image.width_; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * line +
                                   static_cast<std::size_t>(x) * pixel_bytes;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < pixel_bytes; ++i) {
                const auto byte = static_cast<unsigned char>(bytes[at + i]);
                // The bytes 11 22 33 (hex) give 0x112233 with the most significant first,
                // otherwise 0x332211.
                value = most_significant_first
                            ? value << 8 | byte
                            : value | static_cast<std::uint32_t>(byte) << (8 * i);
            }
            // Pixels are appended row by row, the order in which pixel() finds them at y * width +
            // x.
            image.pixels_.push_back(channel(value, header[RedMask]) << 16 |
                                    channel(value, header[GreenMask]) << 8 |
                                    channel(value, header[BlueMask]));
        }
    }
    return image;
}

}  // namespace primola::harness
