// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the FormatDecimal fuzzer turns bytes into a value, shared with the regression test that
// replays kept inputs. The first byte picks the separator and how the rest is read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz/format_decimal_oracle.h"

namespace morvex::fuzz {

struct DecimalCase {
    double value;
    char separator;
};

inline std::optional<DecimalCase> DecimalInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return std::nullopt;
    const char separator = (data[0] & 1) != 0 ? ',' : '.';
    const int mode = (data[0] >> 1) % 4;
    ++data;
    --size;
    auto next32 = [&]() -> std::int32_t {
        std::uint32_t word = 0;
        const std::size_t take = size < 4 ? size : 4;
        std::memcpy(&word, data, take);
        data += take;
        size -= take;
        return static_cast<std::int32_t>(word);
    };
    double value = 0;
    switch (mode) {
        case 0: {  // any bit pattern
            if (size < 8) return std::nullopt;
            std::memcpy(&value, data, 8);
            break;
        }
        case 1:    // one operand: k / 10, k / 100 or k
        case 2: {  // a sum of up to three operands, as the decimal kinds form their answers
            const int terms = mode == 1 ? 1 : 2 + (size > 0 ? data[0] % 2 : 0);
            for (int t = 0; t < terms; ++t) {
                const std::int32_t k = next32();
                const std::int32_t divisor[] = {1, 10, 100};
                value += DecimalOperand(k, divisor[static_cast<std::uint32_t>(k) % 3]);
            }
            break;
        }
        default: {  // a whole mantissa at a chosen power of ten, for the form's borders
            const std::int64_t mantissa =
                (static_cast<std::int64_t>(next32()) << 32) | static_cast<std::uint32_t>(next32());
            const int power = static_cast<int>(static_cast<std::uint32_t>(next32()) % 61) - 40;
            value = static_cast<double>(mantissa % 100000000000000000) * std::pow(10.0, power);
            break;
        }
    }
    if (!std::isfinite(value)) return std::nullopt;
    return DecimalCase{value, separator};
}

}  // namespace morvex::fuzz
