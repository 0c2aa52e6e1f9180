#include "gui/DisplayCut.h"

#include <algorithm>

namespace qmm {

namespace {

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Code points in text[from, to).
qsizetype Characters(const QString& text, qsizetype from, qsizetype to) {
    qsizetype count = 0;
    for (qsizetype i = from; i < to; ++i)
        if (!(text[i].isLowSurrogate() && i > from && text[i - 1].isHighSurrogate())) ++count;
    return count;
}

// Where the line that starts at start ends: its break, or the end of text.
qsizetype LineEnd(const QString& text, qsizetype start) {
    qsizetype end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    return end;
}

// The end of a cut after at most limit characters from start, not splitting a pair.
qsizetype CutEnd(const QString& text, qsizetype start, qsizetype limit) {
    qsizetype end = start;
    for (qsizetype taken = 0; taken < limit && end < text.size(); ++taken)
        end +=
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
                ? 2
                : 1;
    return end;
}

}  // namespace

QString CutNote(qsizetype characters) {
    return QStringLiteral("\u2026 (%1 more characters not shown)").arg(characters);
}

QString CutForDisplay(const QString& text, qsizetype lineLimit, qsizetype textLimit) {
    // Most texts need no cut: give them back shared, without a copy.
    bool needed = Characters(text, 0, text.size()) > textLimit;
    for (qsizetype at = 0; !needed && at < text.size(); at = LineEnd(text, at) + 1)
        needed = Characters(text, at, LineEnd(text, at)) > lineLimit;
    if (!needed) return text;

    QString shown;
    qsizetype left = textLimit;  // characters the whole may still show
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = LineEnd(text, at);
        const qsizetype stop = std::min(end, CutEnd(text, at, std::min(lineLimit, left)));
        shown += QStringView(text).sliced(at, stop - at);
        left -= Characters(text, at, stop);
        const bool wholeCut = left == 0 && stop < text.size();
        if (wholeCut && (stop < end || end + 1 < text.size())) {
            if (stop == end) shown += text[end];
            shown += CutNote(Characters(text, stop == end ? end + 1 : stop, text.size()));
            return shown;
        }
        if (stop < end) shown += CutNote(Characters(text, stop, end));
        if (end == text.size()) break;
        shown += text[end];
        --left;
        at = end + 1;
    }
    return shown;
}

}  // namespace qmm
