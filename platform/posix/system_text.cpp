// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/system_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace morvex::platform {

namespace {

// Converts text in the given codeset to UTF-8; a byte the codeset does not know, or a codeset
// iconv cannot read, becomes U+FFFD rather than bytes the error box would show as mojibake.
std::string ToUtf8(std::string_view text, const char* codeset) {
    const std::string_view replacement = "\xEF\xBF\xBD";
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::string out;
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out += replacement;
            }
        }
        return out;
    }
    std::string out;
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char chunk[256];
    while (inLeft > 0) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, sizeof chunk - outLeft);
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: one byte that cannot be read; mark it and go on after it.
            out += replacement;
            ++in;
            --inLeft;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}

}  // namespace

std::string SystemReason(int error) {
    if (error == 0) return "неизвестная ошибка";
    char buffer[256];
    // The GNU form: uses the thread's locale for the language and codeset of the text.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0) return text;
    return ToUtf8(text, codeset);
}

}  // namespace morvex::platform
