/*
 * Converts file bytes to Qt strings and back, and puts an edit of the decoded text into the
 * original bytes. The encoding found by DetectEncoding is meant to be passed on to the other
 * calls, so that decoding, offsets and encoding agree. AsRawText makes each line break one
 * paragraph separator, ByteOffset maps positions in that form back to bytes, and Spliced uses both
 * so that bytes outside the edit keep their own line breaks. The UTF-16 functions stand apart and
 * translate between marked UTF-16 and UTF-8.
 */
#include "text/TextCodec.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

namespace qmm {

namespace {

bool FitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

TextEncoding DetectEncoding(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so without this variable
    // hasError() would have nothing to report. Pure ASCII counts as UTF-8.
    QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return decoder.hasError() ? TextEncoding::Latin1 : TextEncoding::Utf8;
}

QString DecodeText(std::string_view text, TextEncoding encoding) {
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    return encoding == TextEncoding::Latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

std::string EncodeText(const QString& text, TextEncoding encoding) {
    // A single character above U+00FF makes the whole text UTF-8 although Latin-1 was asked for,
    // and the result does not tell the caller.
    if (encoding == TextEncoding::Latin1 && FitsLatin1(text)) return text.toLatin1().toStdString();
    return text.toUtf8().toStdString();
}

QString AsRawText(std::string_view bytes, TextEncoding encoding) {
    QString text = DecodeText(bytes, encoding);
    // The pair goes first; otherwise its two characters would become two separators, and one line
    // break would count as two.
    text.replace(QStringLiteral("\r\n"), QChar(QChar::ParagraphSeparator));
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r')})
        text.replace(lineBreak, QChar::ParagraphSeparator);
    return text;
}

QString WithCrLf(QString raw) {
    return raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

// Counts units as AsRawText yields them: CR LF is two bytes but one unit, a four-byte UTF-8
// sequence is two units. In UTF-8, two units into "é", CR LF, "x" is byte 4. The sequence length
// comes from the lead byte alone, so the bytes should be valid in the given encoding.
std::size_t ByteOffset(std::string_view bytes, TextEncoding encoding, qsizetype units) {
    std::size_t at = 0;
    while (units > 0 && at < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 1;
        qsizetype width = 1;
        if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            length = 2;
        } else if (encoding == TextEncoding::Utf8 && c >= 0x80) {
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            width = length == 4 ? 2 : 1;
        }
        at = std::min(at + length, bytes.size());
        units -= width;
    }
    return at;
}

// Expects before to be what AsRawText gives for bytes. Finds the one stretch that differs and
// encodes only that, with CR LF for its line breaks.
std::optional<std::string> Spliced(std::string_view bytes, const QString& before,
                                   TextEncoding encoding, const QString& now) {
    const qsizetype common = std::min(before.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == now[prefix]) ++prefix;
    // Two different characters can share their high surrogate; the cut must move before it, as no
    // byte offset lies inside a pair.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    // Bounded by what the prefix left over, so the two never overlap: from "aa" to "aaa" the
    // prefix is 2, the suffix 0 and the middle "a".
    while (suffix < common - prefix &&
           before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) --suffix;

    const std::size_t begin = ByteOffset(bytes, encoding, prefix);
    const std::size_t end = ByteOffset(bytes, encoding, before.size() - suffix);
    const QString middle = WithCrLf(now.mid(prefix, now.size() - prefix - suffix));
    // Only the new stretch must fit: the raw text's line separators are not Latin-1.
    if (encoding == TextEncoding::Latin1 && !FitsLatin1(middle)) return std::nullopt;
    const QByteArray encoded =
        encoding == TextEncoding::Latin1 ? middle.toLatin1() : middle.toUtf8();
    std::string result(bytes.substr(0, begin));
    result.append(encoded.constData(), std::size_t(encoded.size()));
    result.append(bytes.substr(end));
    // Joining can change how neighbours decode: removing "x" between a lone CR and a lone LF
    // leaves CR LF, one break where now has two.
    if (AsRawText(result, encoding) != now) return std::nullopt;
    return result;
}

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool HasLoneLineBreak(std::string_view text) {
    // The step of 2 passes over a whole CR LF, the only break that lets the loop go on.
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", at + 2)) {
        if (text[at] == '\n' || at + 1 == text.size() || text[at + 1] != '\n') return true;
    }
    return false;
}

bool StartsWithUtf16Mark(std::string_view bytes) {
    return bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom);
}

// The caller must have seen a mark first: whatever lacks the little-endian one is read as
// big-endian, and substr throws on fewer than 2 bytes.
Result<std::string> DecodeUtf16(std::string_view bytes) {
    const auto invalid = [](const std::string& why) {
        return Fail(
            ErrorKind::Invalid,
            "it starts with a UTF-16 byte order mark but is not valid UTF-16 (" + why + ")");
    };
    const bool littleEndian = bytes.starts_with(kUtf16LeBom);
    const auto body = bytes.substr(2);
    if (body.size() % 2 != 0) return invalid("an odd number of bytes");
    // The units as they stand: QString::fromUtf16 would drop a second mark, or swap every unit
    // after a reversed one, and Qt's decoders let unpaired surrogates through.
    QString text(qsizetype(body.size() / 2), Qt::Uninitialized);
    if (littleEndian) {
        qFromLittleEndian<char16_t>(body.data(), text.size(), text.data());
    } else {
        qFromBigEndian<char16_t>(body.data(), text.size(), text.data());
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(units[i]) && i + 1 < text.size() && IsLowSurrogate(units[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
            // Counts from the start of the input, mark included: unit 0 is at byte 2, unit 3 at
            // byte 8.
            return invalid("an unpaired surrogate at byte " + std::to_string(2 + 2 * i));
        }
    }
    return text.toUtf8().toStdString();
}

std::string EncodeUtf16(std::string_view utf8, bool littleEndian) {
    // QString::fromUtf8 would drop a U+FEFF at the start, which here is text, not a mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    std::string bytes(littleEndian ? kUtf16LeBom : kUtf16BeBom);
    bytes.resize(2 + 2 * std::size_t(text.size()));
    if (littleEndian) {
        qToLittleEndian<char16_t>(text.constData(), text.size(), bytes.data() + 2);
    } else {
        qToBigEndian<char16_t>(text.constData(), text.size(), bytes.data() + 2);
    }
    return bytes;
}

}  // namespace qmm
