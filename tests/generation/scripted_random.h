// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "generation/random_stream.h"

namespace morvex::testing {

// Hands out given draws in order and records the bound of every draw and every reseed. A draw
// beyond the script, or one outside its bound, fails loudly instead of passing quietly.
class ScriptedRandom final : public RandomSource {
public:
    ScriptedRandom() = default;
    explicit ScriptedRandom(std::vector<std::int32_t> draws) : draws_(std::move(draws)) {}

    void Reseed(std::uint32_t seed) override { seeds.push_back(seed); }

    std::int32_t RandomBelow(std::int32_t n) override {
        bounds.push_back(n);
        if (next_ >= draws_.size()) throw std::logic_error("draw beyond the script");
        const std::int32_t value = draws_[next_++];
        if (value < 0 || value >= n) throw std::logic_error("scripted draw outside its bound");
        return value;
    }

    bool Exhausted() const { return next_ == draws_.size(); }

    std::vector<std::int32_t> bounds;
    std::vector<std::uint32_t> seeds;

private:
    std::vector<std::int32_t> draws_;
    std::size_t next_ = 0;
};

// Always draws the largest value below the bound, or always zero.
class ExtremeRandom final : public RandomSource {
public:
    explicit ExtremeRandom(bool largest) : largest_(largest) {}
    void Reseed(std::uint32_t) override {}
    std::int32_t RandomBelow(std::int32_t n) override {
        bounds.push_back(n);
        return largest_ ? n - 1 : 0;
    }
    std::vector<std::int32_t> bounds;

private:
    bool largest_;
};

}  // namespace morvex::testing
