/*
 * Turns a filter of NUL-separated name and pattern pairs into Qt name filters, and asks for a file
 * to open, starting in the app folder's root.
 */
#include "platform/gui/Common.h"

#include <QDir>

#include "platform/TextCodec.h"
#include "platform/gui/Prompts.h"

namespace qmm {

QStringList NameFilters(std::string_view filter) {
    QStringList filters;
    std::size_t at = 0;
    while (at < filter.size()) {
        const auto nameEnd = filter.find('\0', at);
        // An empty name ends the list, and a name with no NUL after it is dropped.
        // "Text\0*.txt;*.ini\0" gives "Text (*.txt *.ini)".
        if (nameEnd == std::string_view::npos || nameEnd == at) break;
        auto patternEnd = filter.find('\0', nameEnd + 1);
        if (patternEnd == std::string_view::npos) patternEnd = filter.size();
        const QString name = DecodeText(filter.substr(at, nameEnd - at));
        QString pattern = DecodeText(filter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        // As a Qt wildcard "*.*" needs a dot in the name; "*" also matches files without one.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parentheses; the dialog hides them, so the
        // display text shows as given.
        filters << QStringLiteral("%1 (%2)").arg(name, pattern.simplified());
        at = patternEnd + 1;
    }
    return filters;
}

QString OpenFileDialog(Prompts& prompts, QWidget* owner, const AppFolder& folder,
                       std::string_view filter) {
    const QString path =
        prompts.AskOpenFile(owner, QDir::toNativeSeparators(folder.Root()), std::string(filter));
    // A path over the limit, counted in UTF-16 units, comes back empty rather than cut.
    return path.size() > kMaxDialogPath ? QString() : path;
}

}  // namespace qmm
