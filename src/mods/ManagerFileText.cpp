#include "mods/ManagerFileText.h"

#include <string_view>

#include "platform/TextFile.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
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

Result<std::string> ManagerFileText(std::string bytes) {
    if (StartsWithUtf16Mark(bytes)) {
        auto decoded = DecodeUtf16(bytes);
        if (!decoded) return decoded;
        bytes = std::move(*decoded);
    }
    // One mark is dropped, also a second one after a UTF-16 mark.
    if (bytes.starts_with(kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
    // The program's own form is left alone, without a copy: a mod can be as large as its file.
    if (!HasLoneLineBreak(bytes)) return bytes;
    return WithCrLf(bytes);
}

Result<std::string> ReadManagerFile(const QString& path) {
    auto bytes = ReadTextFile(path);
    if (!bytes) return bytes;
    auto text = ManagerFileText(std::move(*bytes));
    if (!text) return ReadError(text.error().kind, path, text.error().message);
    return text;
}

}  // namespace qmm
