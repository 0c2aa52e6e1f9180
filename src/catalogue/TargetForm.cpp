/*
 * Lets mods edit files of several encodings and line-break styles through one working text.
 * ReadTargetForm strips a byte order mark, decodes UTF-16 to UTF-8 and notes the form; PutInForm
 * brings a mod's texts into that same form so that they can match and be inserted; ToFileBytes
 * puts the mark and encoding back. A file without a known mark passes through as plain bytes.
 */
#include "catalogue/TargetForm.h"

#include <QString>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

#include "platform/TextCodec.h"

namespace qmm {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::size_t npos = std::string_view::npos;

// A text without any line break is not LF-only, so a mod's CR LF pairs go into it unchanged.
bool HoldsLfOnly(std::string_view text) {
    return text.find('\n') != npos && text.find('\r') == npos;
}

// True when every CR is followed by an LF and every LF follows a CR.
bool OnlyCrLfPairs(std::string_view text) {
    // Stepping by two skips the pair just checked. In "a", CR, LF, "b", LF the first hit at 1 is a
    // pair, and the next, the LF at 4, has no CR before it and fails.
    for (std::size_t i = text.find_first_of("\r\n"); i != npos;
         i = text.find_first_of("\r\n", i + 2)) {
        if (text[i] == '\n' || i + 1 == text.size() || text[i + 1] != '\n') return false;
    }
    return true;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The text of a file that starts with a UTF-16 mark, as UTF-8; refused unless every surrogate
// is paired.
Result<std::string> DecodeUtf16(std::string_view bytes, bool littleEndian) {
    // FF FE 00 00 is UTF-32's mark far more often than UTF-16 text opening with U+0000, and
    // inserting into UTF-32 as UTF-16 would break every character after it.
    if (littleEndian && bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return Fail(ErrorKind::Invalid,
                    "it starts with a UTF-32 byte order mark; mods edit 8-bit and UTF-16 text "
                    "only");
    const auto body = bytes.substr(2);
    if (body.size() % 2 != 0)
        return Fail(ErrorKind::Invalid,
                    "it starts with a UTF-16 byte order mark but is not UTF-16: it holds an odd "
                    "number of bytes");
    QString text(qsizetype(body.size() / 2), Qt::Uninitialized);
    if (littleEndian) {
        qFromLittleEndian<char16_t>(body.data(), text.size(), text.data());
    } else {
        qFromBigEndian<char16_t>(body.data(), text.size(), text.data());
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    // A lone surrogate has no UTF-8 form and would be replaced in the conversion, so the file
    // could not be written back as it was. A high unit needs a low one right after it; the pair is
    // then stepped over together, so a low unit met at the top of the loop is always alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool paired = IsHighSurrogate(units[i])
                                ? i + 1 < text.size() && IsLowSurrogate(units[i + 1])
                                : !IsLowSurrogate(units[i]);
        // The offset counts the two bytes of the mark: unit 3 is at byte 8.
        if (!paired)
            return Fail(ErrorKind::Invalid,
                        "it starts with a UTF-16 byte order mark but is not UTF-16: a lone "
                        "surrogate at byte " +
                            std::to_string(2 + 2 * i));
        if (IsHighSurrogate(units[i])) ++i;
    }
    return text.toUtf8().toStdString();
}

std::string EncodeUtf16(std::string_view text, bool littleEndian) {
    // The working text is valid UTF-8: the decoded file, and mod texts made valid by PutInForm,
    // spliced where a whole character starts.
    // QString::fromUtf8 would drop a U+FEFF at the start, which here is text, not a mark.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = toUtf16.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    std::string bytes(littleEndian ? kUtf16LeBom : kUtf16BeBom);
    // Two bytes for the mark and two for each UTF-16 unit, not each character: "a" plus one
    // character outside the basic plane is 3 units, so 8 bytes. The resize keeps the mark, and the
    // conversion fills the rest.
    bytes.resize(2 + 2 * std::size_t(decoded.size()));
    if (littleEndian) {
        qToLittleEndian<char16_t>(decoded.constData(), decoded.size(), bytes.data() + 2);
    } else {
        qToBigEndian<char16_t>(decoded.constData(), decoded.size(), bytes.data() + 2);
    }
    return bytes;
}

// A mod text as the windows show it, in UTF-8.
void MakeUtf8(std::string& text) {
    // Text not detected as UTF-8 is read as Latin-1, which has a character for every byte, so this
    // step cannot fail: the byte E9 becomes C3 A9.
    if (DetectEncoding(text) == TextEncoding::Utf8) return;
    text = QString::fromLatin1(QByteArrayView(text.data(), qsizetype(text.size())))
               .toUtf8()
               .toStdString();
}

}  // namespace

Result<TargetText> ReadTargetForm(std::string bytes) {
    TargetText out;
    const bool le = bytes.starts_with(kUtf16LeBom);
    if (le || bytes.starts_with(kUtf16BeBom)) {
        auto text = DecodeUtf16(bytes, le);
        if (!text) return std::unexpected(text.error());
        out.form.encoding = le ? TargetEncoding::Utf16Le : TargetEncoding::Utf16Be;
        out.text = std::move(*text);
    } else if (bytes.starts_with(kUtf8Bom)) {
        out.form.encoding = TargetEncoding::Utf8Bom;
        bytes.erase(0, kUtf8Bom.size());
        out.text = std::move(bytes);
    } else {
        out.text = std::move(bytes);
    }
    // Judged on the decoded text, because in raw UTF-16 a byte 0D or 0A may be half of another
    // character, such as U+010D.
    out.form.lfOnly = HoldsLfOnly(out.text);
    return out;
}

// Restores only the mark and the encoding. Line breaks are written as they stand in the text, so
// inserted texts must have gone through PutInForm before.
std::string ToFileBytes(const TargetForm& form, std::string text) {
    switch (form.encoding) {
        case TargetEncoding::Bytes:
            return text;
        case TargetEncoding::Utf8Bom:
            return std::string(kUtf8Bom) + text;
        case TargetEncoding::Utf16Le:
            return EncodeUtf16(text, true);
        case TargetEncoding::Utf16Be:
            return EncodeUtf16(text, false);
    }
    return text;
}

Status PutInForm(const TargetForm& form, ModFunction& function, std::string_view shownPath) {
    if (!form.IsUtf16() && !form.lfOnly) return {};
    // The entries refer to the function's own strings, so the changes below reach the caller's
    // object.
    const struct {
        std::string& text;
        const char* name;
    } texts[] = {{function.find, "the text to find"},
                 {function.add, "the text to add"},
                 {function.replace, "the replacement text"}};
    // All three texts are checked before any is changed, so a refusal leaves the function as it
    // was.
    for (const auto& [text, name] : texts) {
        if (!form.lfOnly || OnlyCrLfPairs(text)) continue;
        return Fail(ErrorKind::Invalid,
                    std::string(name) +
                        " holds a CR or an LF outside a CR LF pair, which the LF-only line "
                        "breaks of " +
                        std::string(shownPath) + " cannot hold");
    }
    for (const auto& [text, name] : texts) {
        if (form.IsUtf16()) MakeUtf8(text);
        // The check above proved that each CR belongs to a CR LF pair, so dropping the CRs turns
        // every pair into one LF and loses nothing else.
        if (form.lfOnly) std::erase(text, '\r');
    }
    return {};
}

// The empty result covers both a missing UTF-16 mark and a marked text that does not decode; the
// reason for a failed decode is dropped.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes) {
    const bool le = bytes.starts_with(kUtf16LeBom);
    if (!le && !bytes.starts_with(kUtf16BeBom)) return std::nullopt;
    auto text = DecodeUtf16(bytes, le);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace qmm
