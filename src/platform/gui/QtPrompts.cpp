#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/TextCodec.h"
#include "platform/gui/Common.h"
#include "platform/gui/Prompts.h"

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

}  // namespace

void QtPrompts::ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon,
                            const QString& title) {
    QString shown = DecodeText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQt(icon), title, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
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
    const QString path = QDir::toNativeSeparators(chosen.first());
    return path.size() > kMaxDialogPath ? QString() : path;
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

}  // namespace qmm
