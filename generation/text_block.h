// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "generation/decimal_text.h"

namespace morvex {

// Copies a piece of text to out and returns the end of the copy: how every fixed piece and every
// staged answer goes into a line. The room at out is the caller's to know.
inline char* Put(char* out, std::string_view piece) {
    // An empty piece may have no data at all, and memcpy must not see a null pointer.
    if (piece.empty()) return out;
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
}

// Text put together in one block sized from above before the first byte, so that putting in a
// piece is a plain copy with no check for growing. The sizes are checked in builds with
// assertions (debug and sanitizer builds), where a block sized too small stops at the first
// byte too many.
class TextBlock {
public:
    explicit TextBlock(std::size_t capacity)
        : data_(std::make_unique_for_overwrite<char[]>(capacity)),
          end_(data_.get()),
          limit_(data_.get() + capacity) {}

    void Put(std::string_view text) {
        assert(text.size() <= Room());
        end_ = morvex::Put(end_, text);
    }
    void PutWhole(std::int64_t n) {
        assert(Room() >= kLongestWhole);
        end_ = WriteWhole(end_, n);
    }
    // For writers that take a cursor: where the next byte goes, once at least room bytes are
    // known to be free, and the new end after the writer's bytes.
    char* End([[maybe_unused]] std::size_t room) const {
        assert(Room() >= room);
        return end_;
    }
    void MoveEnd(char* end) {
        assert(end >= end_ && end <= limit_);
        end_ = end;
    }
    std::string_view View() const {
        return {data_.get(), static_cast<std::size_t>(end_ - data_.get())};
    }

private:
    std::size_t Room() const { return static_cast<std::size_t>(limit_ - end_); }

    std::unique_ptr<char[]> data_;
    char* end_;
    char* limit_;
};

}  // namespace morvex
