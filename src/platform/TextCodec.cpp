/*
 * Converts between a text's bytes and the QString an editor holds, and carries an edit back
 * without re-encoding the untouched bytes. AsRawText gives the editor's form, where a CR LF, a
 * lone CR or a lone LF is one paragraph separator. ByteOffset maps a position in that form to a
 * byte, and Spliced uses it to replace just the part that changed.
 */
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <algorithm>

namespace qmm {

namespace {

bool FitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

TextEncoding DetectEncoding(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what runs the decoder; before that hasError() has nothing
    // to report. Stateless makes a sequence cut off at the end an error too.
    QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return decoder.hasError() ? TextEncoding::Latin1 : TextEncoding::Utf8;
}

QString DecodeText(std::string_view text, TextEncoding encoding) {
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    return encoding == TextEncoding::Latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

std::string EncodeText(const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Latin1 && FitsLatin1(text)) return text.toLatin1().toStdString();
    return text.toUtf8().toStdString();
}

QString AsRawText(std::string_view bytes, TextEncoding encoding) {
    QString text = DecodeText(bytes, encoding);
    // CR LF goes first, or the loop below would make two separators of it.
    text.replace(QStringLiteral("\r\n"), QChar(QChar::ParagraphSeparator));
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r')})
        text.replace(lineBreak, QChar::ParagraphSeparator);
    return text;
}

QString WithCrLf(QString raw) {
    return raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

std::size_t ByteOffset(std::string_view bytes, TextEncoding encoding, qsizetype units) {
    std::size_t at = 0;
    while (units > 0 && at < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 1;
        qsizetype width = 1;
        if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            length = 2;
        } else if (encoding == TextEncoding::Utf8 && c >= 0x80) {
            // The lead byte gives the length; a four-byte character is a surrogate pair, so two
            // units. In C3 A9 0D 0A 78, two units end at byte 4.
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            width = length == 4 ? 2 : 1;
        }
        at = std::min(at + length, bytes.size());
        units -= width;
    }
    return at;
}

std::optional<std::string> Spliced(std::string_view bytes, const QString& before,
                                   TextEncoding encoding, const QString& now) {
    if (encoding == TextEncoding::Latin1 && !FitsLatin1(now)) return std::nullopt;
    const qsizetype common = std::min(before.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == now[prefix]) ++prefix;
    // Never split a surrogate pair: D83D DE00 and D83D DE01 share their first unit, so the prefix
    // drops from 1 to 0.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix &&
           before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) --suffix;

    const std::size_t begin = ByteOffset(bytes, encoding, prefix);
    const std::size_t end = ByteOffset(bytes, encoding, before.size() - suffix);
    const QString middle = WithCrLf(now.mid(prefix, now.size() - prefix - suffix));
    const QByteArray encoded =
        encoding == TextEncoding::Latin1 ? middle.toLatin1() : middle.toUtf8();
    std::string result(bytes.substr(0, begin));
    result.append(encoded.constData(), std::size_t(encoded.size()));
    result.append(bytes.substr(end));
    // Neighbouring bytes can join: deleting x from CR x LF leaves CR LF, one break where now has
    // two. Such an edit gives nothing.
    if (AsRawText(result, encoding) != now) return std::nullopt;
    return result;
}

}  // namespace qmm
