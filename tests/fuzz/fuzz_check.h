// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a broken invariant stops the run at once, and the input is read
// byte by byte into the parts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// libFuzzer keeps the input that made the trap fire, and the message says which rule broke.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                            \
        }                                                                                \
    } while (false)

namespace primola::fuzz {

// The fuzzer's bytes, taken from the front; past the end every read gives zeros.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return bytes_.empty(); }
    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    std::string take(std::size_t count) {
        const std::string_view taken = bytes_.substr(0, count);
        bytes_.remove_prefix(taken.size());
        return std::string(taken);
    }
    std::string rest() { return take(bytes_.size()); }

  private:
    std::string_view bytes_;
};

// A small generator of its own, so that one input always runs the same way.
class Shuffle {
  public:
    explicit Shuffle(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next(std::uint32_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return bound == 0 ? 0 : static_cast<std::uint32_t>(state_ % bound);
    }

  private:
    std::uint64_t state_;
};

}  // namespace primola::fuzz
