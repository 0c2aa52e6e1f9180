#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/DisplayCut.h"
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
    // A message naming a huge mod name or path must not freeze the box's word wrap; the box
    // measures its text several times to size itself, so its lines are kept shorter still.
    constexpr qsizetype kMessageLineLimit = 2'000;
    QMessageBox box(ToQt(icon), title, CutForDisplay(shown, kMessageLineLimit), QMessageBox::Ok,
                    parent);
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

}  // namespace qmm
