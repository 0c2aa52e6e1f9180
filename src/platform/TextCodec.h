#pragma once

#include <QString>
#include <string>
#include <string_view>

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

}  // namespace qmm
