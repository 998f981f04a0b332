// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a count text: the conversion accepts exactly the valid forms, with their value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/count_text_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string fault = morvex::fuzz::CheckCountText(text);
    if (!fault.empty()) {
        std::fprintf(stderr, "count text '%.*s': %s\n", static_cast<int>(size), text.data(),
                     fault.c_str());
        std::abort();
    }
    return 0;
}
