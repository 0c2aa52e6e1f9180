/*
 * Turns a file's bytes into UTF-8 text with CR LF line breaks. ReadOwnFile reads the file and
 * hands its bytes to OwnFileText, which picks the decoding by the leading byte order mark, drops
 * the mark, and rewrites the breaks only if one of them is not CR LF. Bytes without a mark are
 * taken as UTF-8 already.
 */
#include "platform/OwnFileText.h"

#include <string_view>

#include "platform/TextFile.h"

namespace qmm {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Qt's decoder lets unpaired surrogates and an odd last byte through silently, so the units are
// checked here; what would not round-trip is refused.
Result<std::string> FromUtf16(std::string_view bytes, bool littleEndian) {
    const auto invalid = [](std::string why) {
        return Fail(
            ErrorKind::Invalid,
            "it starts with a UTF-16 byte order mark but is not valid UTF-16 (" + why + ")");
    };
    if (bytes.size() % 2 != 0) return invalid("an odd number of bytes");
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Through unsigned char, as a negative char would spread its sign bits over the other
        // byte. Little endian, 41 00 gives 0x0041.
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = littleEndian ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
            ++i;
        } else if (IsHigh(units[i]) || IsLow(units[i])) {
            // Counted from the start of the file, with the two bytes of the mark: the first unit
            // (i = 0) is at byte 2.
            return invalid("an unpaired surrogate at byte " + std::to_string(2 * (i + 1)));
        }
    }
    return QString::fromUtf16(units.data(), qsizetype(units.size())).toUtf8().toStdString();
}

bool HasLoneBreak(std::string_view text) {
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", at + 1)) {
        // An LF found here has no CR before it, since the LF of a pair is stepped over below.
        if (text[at] == '\n') return true;
        if (at + 1 == text.size() || text[at + 1] != '\n') return true;
        ++at;  // the LF of this CR LF
    }
    return false;
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A pair counts as one break, so CR LF stays as it is, while CR CR LF becomes two
            // breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Result<std::string> OwnFileText(std::string bytes) {
    const std::string_view view(bytes);
    if (view.starts_with(kUtf16LeBom) || view.starts_with(kUtf16BeBom)) {
        auto decoded = FromUtf16(view.substr(2), view.starts_with(kUtf16LeBom));
        if (!decoded) return decoded;
        // view pointed into the old bytes and must not be read after this.
        bytes = std::move(*decoded);
    } else if (view.starts_with(kUtf8Bom)) {
        bytes.erase(0, kUtf8Bom.size());
    }
    // The program's own form is left alone, without a copy: a mod can be as large as its file.
    if (!HasLoneBreak(bytes)) return bytes;
    return WithCrLf(bytes);
}

Result<std::string> ReadOwnFile(const QString& path) {
    auto bytes = ReadTextFile(path);
    if (!bytes) return bytes;
    auto text = OwnFileText(std::move(*bytes));
    // The kind is kept; the path is added here because OwnFileText sees only bytes.
    if (!text) return ReadError(text.error().kind, path, text.error().message);
    return text;
}

}  // namespace qmm
