#include "gui/QtPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "gui/ReportDialog.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Critical:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A message naming a huge mod name or path must not freeze the box's word wrap; the box
// measures its text several times to size itself, so its lines are kept shorter still.
QString BoxText(const std::string& text) {
    constexpr qsizetype kMessageLineLimit = 2'000;
    return CutForDisplay(ShownText(text), kMessageLineLimit);
}

}  // namespace

QStringList NameFilters(std::string_view filter) {
    QStringList filters;
    std::size_t at = 0;
    while (at < filter.size()) {
        const auto nameEnd = filter.find('\0', at);
        if (nameEnd == std::string_view::npos || nameEnd == at) break;
        auto patternEnd = filter.find('\0', nameEnd + 1);
        if (patternEnd == std::string_view::npos) patternEnd = filter.size();
        const QString name = DecodeText(filter.substr(at, nameEnd - at));
        QString pattern = DecodeText(filter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parentheses; the dialog hides them, so the
        // display text shows as given.
        filters << QStringLiteral("%1 (%2)").arg(name, pattern.simplified());
        at = patternEnd + 1;
    }
    return filters;
}

void QtPrompts::ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon,
                            const QString& title) {
    QMessageBox box(ToQt(icon), title, BoxText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool QtPrompts::Ask(QWidget* parent, const std::string& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, BoxText(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::ShowReport(QWidget* parent, const std::string& text, const QString& title) {
    ReportDialog dialog(parent, text, title);
    dialog.exec();
}

QString QtPrompts::AskOpenFile(QWidget* owner, const QString& initialDir,
                               const std::string& filter) {
    QFileDialog dialog(owner, QStringLiteral("Open File"), initialDir);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist yet is fine
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(filter));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return QDir::toNativeSeparators(chosen.first());
}

QString QtPrompts::AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                             const QStringList& recent) {
    QFileDialog dialog(owner, title, startDir);
    dialog.setObjectName(QStringLiteral("GameFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setHistory(recent);  // the "Look in" list offers them
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

std::optional<QString> QtPrompts::AskText(QWidget* owner, const QString& title,
                                          const QString& label, const QString& text) {
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("TextDialog"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setAccessibleName(title);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

QString QtPrompts::AskSaveFile(QWidget* owner, const QString& title, const QString& start,
                               const QString& filters) {
    QFileDialog dialog(owner, title, start);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The caller refuses a file that is there: the export never writes over one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace qmm
