#include <QFileDialog>
#include <QMessageBox>
#include <QDir>
#include <QRegularExpression>

#include "platform/TextCodec.h"
#include "platform/gui/Prompts.h"

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Critical: return QMessageBox::Critical;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtPrompts::ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon,
                            const QString& title) {
    QString shown = DecodeText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQt(icon), title, shown, QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

QString QtPrompts::AskOpenFile(QWidget* owner, const QString& initialDir, const std::string& filter) {
    // "All Files (*.*)\0*.*\0": display text and pattern pairs, each part ended by a NUL.
    QStringList filters;
    std::size_t at = 0;
    while (at < filter.size()) {
        const auto nameEnd = filter.find('\0', at);
        if (nameEnd == std::string::npos) break;
        const auto patternEnd = filter.find('\0', nameEnd + 1);
        const auto name = QString::fromStdString(filter.substr(at, nameEnd - at));
        auto pattern = QString::fromStdString(
            filter.substr(nameEnd + 1, (patternEnd == std::string::npos ? filter.size() : patternEnd) -
                                           nameEnd - 1));
        // Windows' "*.*" matches every name, also those without a dot.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(QString(name).remove(QRegularExpression(QStringLiteral("\\s*\\(.*\\)$"))), pattern);
        if (patternEnd == std::string::npos) break;
        at = patternEnd + 1;
    }
    QFileDialog dialog(owner, QStringLiteral("Open File"), initialDir);
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist yet is fine
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    const QString path = QDir::toNativeSeparators(chosen.first());
    return path.size() > 254 ? QString() : path;
}
