#pragma once

#include <QString>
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

// True when text holds a CR or an LF that is not part of a CR LF.
bool HasLoneLineBreak(std::string_view text);

// A byte order mark of UTF-16: FF FE little-endian, FE FF big-endian.
bool StartsWithUtf16Mark(std::string_view bytes);

// The text after a UTF-16 byte order mark, as UTF-8; a second mark is text. Refused (Invalid)
// when the units are not valid UTF-16, which would not come back the same.
Result<std::string> DecodeUtf16(std::string_view bytes);

// Valid UTF-8 as UTF-16 with a byte order mark, so that DecodeUtf16 gives it back.
std::string EncodeUtf16(std::string_view utf8, bool littleEndian);

}  // namespace qmm
