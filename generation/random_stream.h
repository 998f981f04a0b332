#pragma once

#include <cstdint>

namespace morvex {

// The one source of every drawn number. Kinds only see this interface, so tests can script the
// draws and record each bound.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Reseed(std::uint32_t seed) = 0;
    // A whole number r with 0 <= r < n; n must be at least 1.
    virtual std::int32_t RandomBelow(std::int32_t n) = 0;
};

// One stream with a 32-bit state (Mulberry32: a Weyl sequence through a strong mixer, so every
// seed, zero included, gives a full-period stream). RandomBelow maps it to [0, n) with Lemire's
// multiply-shift and rejection, which is exactly uniform for every n where % n and float
// scaling are not.
class RandomStream final : public RandomSource {
public:
    explicit RandomStream(std::uint32_t seed = 0) : state_(seed) {}

    void Reseed(std::uint32_t seed) override { state_ = seed; }
    std::int32_t RandomBelow(std::int32_t n) override;

    std::uint32_t Next();

private:
    std::uint32_t state_;
};

}  // namespace morvex
