// How much of a long text a read-only box, list or message box shows.
#pragma once

#include <QString>

namespace qmm {

// Text boxes lay a line out as a whole, and wrapping a line that has no break in it costs time
// that grows with the square of its length (a 1 MB line keeps a window blank for minutes). So
// read-only boxes, lists and message boxes show at most kShownLineLimit characters of a line
// and kShownTextLimit of a whole text, each cut followed by a note of what it leaves out. The
// texts themselves are never cut: only what is shown.
inline constexpr qsizetype kShownLineLimit = 10'000;
inline constexpr qsizetype kShownTextLimit = 1'000'000;

// "… (N more characters not shown)": stands where a cut leaves characters out.
QString CutNote(qsizetype characters);

// text with every line longer than lineLimit characters cut after lineLimit, and the whole cut
// after textLimit; characters are counted as code points and a pair is never split. A line
// ends at LF, CR, U+2028 or U+2029, as a text box breaks it.
QString CutForDisplay(const QString& text, qsizetype lineLimit = kShownLineLimit,
                      qsizetype textLimit = kShownTextLimit);

}  // namespace qmm
