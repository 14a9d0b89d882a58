// SPDX-License-Identifier: GPL-3.0-or-later
// A screenshot in the X Window Dump format that xwd writes, read back pixel by pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace primola::harness {

class XwdImage {
  public:
    // The image in the file; nullopt with the reason in `error` when it is no true-colour dump
    // of 24 or 32 bits a pixel.
    static std::optional<XwdImage> read(const std::string& path, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel's colour as 0xRRGGBB.
    int pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<int> pixels_;
};

}  // namespace primola::harness
