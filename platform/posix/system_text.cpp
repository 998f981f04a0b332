// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/system_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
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

// The C library's Russian texts of the errors a run or the opener can meet. The library opens
// its message catalogue only when first asked for a text, which takes a descriptor: once none
// is left, or where the catalogue is not installed, it answers in English.
struct RussianReason {
    int error;
    std::string_view text;
};
// clang-format off
constexpr RussianReason kRussianReasons[] = {
    {EPERM,        "Операция не позволена"},
    {ENOENT,       "Нет такого файла или каталога"},
    {EINTR,        "Прерван системный вызов"},
    {EIO,          "Ошибка ввода/вывода"},
    {ENXIO,        "Нет такого устройства или адреса"},
    {EBADF,        "Неправильный дескриптор файла"},
    {EAGAIN,       "Ресурс временно недоступен"},
    {ENOMEM,       "Невозможно выделить память"},
    {EACCES,       "Отказано в доступе"},
    {EBUSY,        "Устройство или ресурс занято"},
    {EEXIST,       "Файл существует"},
    {EXDEV,        "Неверная ссылка между устройствами"},
    {ENODEV,       "Нет такого устройства"},
    {ENOTDIR,      "Это не каталог"},
    {EISDIR,       "Это каталог"},
    {EINVAL,       "Недопустимый аргумент"},
    {ENFILE,       "Слишком много открытых файлов в системе"},
    {EMFILE,       "Слишком много открытых файлов"},
    {ETXTBSY,      "Текстовый файл занят"},
    {EFBIG,        "Файл слишком велик"},
    {ENOSPC,       "На устройстве не осталось свободного места"},
    {ESPIPE,       "Недопустимая операция смещения"},
    {EROFS,        "Файловая система доступна только для чтения"},
    {EMLINK,       "Слишком много ссылок"},
    {EPIPE,        "Обрыв канала"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ENOLCK,       "Нет доступных блокировок"},
    {ENOSYS,       "Функция не реализована"},
    {ENOTEMPTY,    "Каталог не пуст"},
    {ELOOP,        "Слишком много уровней символьных ссылок"},
    {EOVERFLOW,    "Значение слишком велико для такого типа данных"},
    {EOPNOTSUPP,   "Неподдерживаемая операция"},
    {ETIMEDOUT,    "Время ожидания соединения истекло"},
    {ESTALE,       "Устаревший дескриптор файла"},
    {EDQUOT,       "Превышена дисковая квота"},
    {ECANCELED,    "Операция отменена"},
};
// clang-format on

// Whether the thread's locale speaks Russian: its messages' locale is named ru, ru_RU.UTF-8,
// ru_UA.KOI8-U or the like.
bool MessagesInRussian() {
    const std::string_view name = nl_langinfo(_NL_LOCALE_NAME(LC_MESSAGES));
    return name.starts_with("ru") &&
           (name.size() == 2 || std::string_view("_.@").find(name[2]) != std::string_view::npos);
}

// Whether UTF-8 text holds a Cyrillic letter (U+0400 to U+04FF, lead bytes D0 to D3).
bool HasCyrillic(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xD0 && byte <= 0xD3;
    });
}

}  // namespace

std::string SystemReason(int error) {
    if (error == 0) return "неизвестная ошибка";
    char buffer[256];
    // The GNU form: uses the thread's locale for the language and codeset of the text.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    const char* codeset = nl_langinfo(CODESET);
    std::string reason =
        codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ? text : ToUtf8(text, codeset);
    if (MessagesInRussian() && !HasCyrillic(reason)) {
        for (const RussianReason& known : kRussianReasons) {
            if (known.error == error) return std::string(known.text);
        }
    }
    return reason;
}

}  // namespace morvex::platform
