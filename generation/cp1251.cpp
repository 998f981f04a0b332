#include "generation/cp1251.h"

namespace morvex {

std::optional<char> Cp1251FromUtf8Char(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const std::u8string_view text(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    std::size_t pos = 0;
    const auto cp = cp1251_detail::NextCodePoint(text, pos);
    if (!cp || pos != text.size()) return std::nullopt;
    return Cp1251FromCodePoint(*cp);
}

std::string DecodeCp1251(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        if (b >= 0xC0) {
            cp = 0x0410 + (b - 0xC0);
        } else if (b >= 0x80) {
            cp = cp1251_detail::kHighHalf[b - 0x80];
            if (cp == 0) cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace morvex
