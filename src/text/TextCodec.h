// How texts show in windows (UTF-8 or Latin-1) and UTF-16 conversion.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace qmm {

// Texts are bytes; windows show them as UTF-8 when they are valid UTF-8 and as Latin-1
// otherwise, and encode them back the same way, so an unedited text keeps its bytes.
enum class TextEncoding { Utf8, Latin1 };

TextEncoding DetectEncoding(std::string_view text);

QString DecodeText(std::string_view text, TextEncoding encoding);
inline QString DecodeText(std::string_view text) {
    return DecodeText(text, DetectEncoding(text));
}

// Latin-1 where every character fits it, else UTF-8.
std::string EncodeText(const QString& text, TextEncoding encoding);

// A multi-line box holds its text raw: every line break of the bytes (CR LF, a lone CR or LF)
// is one paragraph separator (U+2029), and the box writes lines back joined with CR LF.
QString AsRawText(std::string_view bytes, TextEncoding encoding);
QString WithCrLf(QString raw);

// The bytes that stand for the first units UTF-16 units of AsRawText(bytes, encoding).
std::size_t ByteOffset(std::string_view bytes, TextEncoding encoding, qsizetype units);

// The bytes for a box's new raw text (now, edited from before = AsRawText(bytes, encoding))
// that keep every byte of the stretches the edit left alone (a lone LF, U+00A0, U+2028 and
// the like), re-encoding only the changed stretch; none when that cannot give the text now.
std::optional<std::string> Spliced(std::string_view bytes, const QString& before,
                                   TextEncoding encoding, const QString& now);

// True when text holds a CR or an LF that is not part of a CR LF.
bool HasLoneLineBreak(std::string_view text);

// The byte order marks the program reads. The UTF-32 one starts with the UTF-16 little-endian
// one.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
inline constexpr std::string_view kUtf32LeBom{"\xFF\xFE\0\0", 4};

// A byte order mark of UTF-16: FF FE little-endian, FE FF big-endian.
bool StartsWithUtf16Mark(std::string_view bytes);

// The text after a UTF-16 byte order mark, as UTF-8; a second mark is text. Refused (Invalid)
// when the units are not valid UTF-16, which would not come back the same.
[[nodiscard]] Result<std::string> DecodeUtf16(std::string_view bytes);

// Valid UTF-8 as UTF-16 with a byte order mark, so that DecodeUtf16 gives it back.
std::string EncodeUtf16(std::string_view utf8, bool littleEndian);

}  // namespace qmm
