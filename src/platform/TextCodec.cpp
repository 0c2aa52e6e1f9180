#include "platform/TextCodec.h"

#include <QStringDecoder>

namespace qmm {

TextEncoding DetectEncoding(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return decoder.hasError() ? TextEncoding::Latin1 : TextEncoding::Utf8;
}

QString DecodeText(std::string_view text, TextEncoding encoding) {
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    return encoding == TextEncoding::Latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

std::string EncodeText(const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Latin1) {
        bool fits = true;
        for (const QChar c : text) fits = fits && c.unicode() <= 0xFF;
        if (fits) return text.toLatin1().toStdString();
    }
    return text.toUtf8().toStdString();
}

}  // namespace qmm
