/*
 * Puts the windows' questions to the user in modal Qt boxes and dialogs and turns each outcome
 * into a plain value. Message text goes through BoxText, which bounds it for display, and the open
 * dialog's filter goes through NameFilters, which turns NUL-separated pairs into Qt's form. A
 * dialog that is dismissed gives false, Cancel, an empty path or nullopt, so callers test the
 * result and never see a Qt dialog code. Open and save paths come back with native separators,
 * folder and new-file paths with Qt's forward slashes.
 */
#include "gui/QtPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "gui/ReportDialog.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

// A value the switch does not name ends at NoIcon, just as None does.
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

// The display texts of the filters the windows pass, for the translations to find; the
// patterns stay as they are.
[[maybe_unused]] constexpr const char* kFilterNames[] = {
    QT_TRANSLATE_NOOP("qmm::FileFilters", "All Files (*.*)"),
    QT_TRANSLATE_NOOP("qmm::FileFilters", "Mods and archives (*.txt;*.zip;*.7z)"),
    QT_TRANSLATE_NOOP("qmm::FileFilters", "Profile exports (*.qmmprofile)"),
};

// Walks the text one display-and-pattern pair at a time, with at on the start of the next display
// text. For "All Files (*.*)", NUL, "*.*", NUL, NUL the first NUL is at 15 and the pattern's at
// 19, so the result is "All Files (*.*) (*)"; at becomes 20, where an empty display text ends the
// walk.
QStringList NameFilters(std::string_view filter) {
    QStringList filters;
    std::size_t at = 0;
    while (at < filter.size()) {
        const auto nameEnd = filter.find('\0', at);
        // A display text with no NUL after it has no pattern, so it is dropped rather than
        // offered.
        if (nameEnd == std::string_view::npos || nameEnd == at) break;
        auto patternEnd = filter.find('\0', nameEnd + 1);
        // The last pattern may lack its NUL: it then runs to the end of the text, and at lands
        // past the end, which stops the loop.
        if (patternEnd == std::string_view::npos) patternEnd = filter.size();
        const std::string source(filter.substr(at, nameEnd - at));
        // The display text is itself the lookup key. Without a translation Qt returns the key read
        // as UTF-8, which is what the comparison below detects.
        const QString translated = QCoreApplication::translate("qmm::FileFilters", source.c_str());
        // Untranslated, the text shows as the window gave it.
        const QString name = translated == QString::fromUtf8(source) ? DecodeText(source) : translated;
        QString pattern = DecodeText(filter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // Qt separates patterns by spaces, so "*.txt;*.zip" becomes "*.txt *.zip".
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
    // Qt would otherwise guess the format, and a name or path that looks like HTML would be
    // rendered as markup instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

namespace {

// Shared by Ask and Offer, which differ only in the button that Enter presses. Only Yes gives
// true; dismissing the box counts as No.
bool AskYesNo(QWidget* parent, const std::string& text, const QString& title,
              QMessageBox::StandardButton byDefault) {
    QMessageBox box(QMessageBox::Question, title, BoxText(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(byDefault);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

// No is the default, so a stray Enter does not agree to anything.
bool QtPrompts::Ask(QWidget* parent, const std::string& text, const QString& title) {
    return AskYesNo(parent, text, title, QMessageBox::No);
}

bool QtPrompts::Offer(QWidget* parent, const std::string& text, const QString& title) {
    return AskYesNo(parent, text, title, QMessageBox::Yes);
}

UnsavedAnswer QtPrompts::AskSaveChanges(QWidget* parent, const QString& what) {
    QMessageBox box(
        QMessageBox::Warning, kAppTitle,
        CutForDisplay(QCoreApplication::translate("qmm::Prompts", "Save changes to %1?").arg(what)),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QCoreApplication::translate(
        "qmm::Prompts", "Your changes will be lost if you do not save them."));
    box.setDefaultButton(QMessageBox::Save);
    // Escape and the window's close button count as Cancel, so dismissing the box never discards
    // the work; the switch below also sends every result but Save and Discard there.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return UnsavedAnswer::Save;
        case QMessageBox::Discard:
            return UnsavedAnswer::Discard;
        default:
            return UnsavedAnswer::Cancel;
    }
}

void QtPrompts::ShowReport(QWidget* parent, const std::string& text, const QString& title) {
    ReportDialog dialog(parent, text, title);
    dialog.exec();
}

QString QtPrompts::AskOpenFile(QWidget* owner, const QString& initialDir,
                               const std::string& filter) {
    QFileDialog dialog(owner, QCoreApplication::translate("qmm::Prompts", "Open File"), initialDir);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist yet is fine
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // setOptions replaces the whole set of options. Hiding the details drops the parentheses
    // NameFilters appends, so "All Files (*.*) (*)" is listed as "All Files (*.*)".
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(filter));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return QDir::toNativeSeparators(chosen.first());
}

QString QtPrompts::AskSaveFile(QWidget* owner, const QString& title, const QString& startPath,
                               const QString& nameFilter) {
    QFileDialog dialog(owner, title);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter);
    // Added to a name typed without an extension: "armour" comes back as "armour.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    const QFileInfo start(startPath);
    // Only an existing folder is opened as one. Any other path is split: "Mods/new.txt" opens Mods
    // with new.txt already filled in as the name.
    if (start.isDir()) {
        dialog.setDirectory(startPath);
    } else {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

// Builds the box without running it, so it can be looked at unshown. It belongs to owner if there
// is one; a caller may still delete it earlier, as Welcome does.
QMessageBox* NewWelcomeBox(QWidget* owner) {
    auto* box = new QMessageBox(
        QMessageBox::Information,
        QCoreApplication::translate("qmm::Welcome", "Welcome to Quorrin's Mod Manager"),
        QCoreApplication::translate("qmm::Welcome",
                                    "Quorrin's Mod Manager installs mods into a game folder."),
        QMessageBox::NoButton, owner);
    box->setObjectName(QStringLiteral("WelcomeBox"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QCoreApplication::translate(
        "qmm::Welcome",
        "The game folder is the folder the mods' file paths start from, usually the folder "
        "the game is installed in. The manager keeps its files and the mods in the folder "
        "Mods inside it, and offers to make that folder if it is missing.\n\nChoose the "
        "game folder to start. The manager remembers it for the next time."));
    QPushButton* choose =
        box->addButton(QCoreApplication::translate("qmm::Welcome", "&Choose Game Folder..."),
                       QMessageBox::AcceptRole);
    choose->setObjectName(QStringLiteral("ChooseGameFolder"));
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(choose);
    // Closing the box any other way than by its buttons counts as Cancel too.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

bool QtPrompts::Welcome(QWidget* owner) {
    const std::unique_ptr<QMessageBox> box(NewWelcomeBox(owner));
    box->exec();
    // The choose button is a custom one, for which exec returns no standard button value, so the
    // clicked button's role decides. With no clicked button the role is invalid and the answer is
    // false.
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

QString QtPrompts::AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                             const QStringList& recent) {
    // The windows name the question in English, as their tests see it; the dialog shows it in
    // the user's language.
    static_cast<void>(QT_TRANSLATE_NOOP("qmm::Prompts", "Open Game Folder"));
    // The title is the translation key, looked up at run time; one without a translation shows
    // unchanged. The translation call takes a C string, hence the UTF-8 copy.
    const QByteArray english = title.toUtf8();
    QFileDialog dialog(owner, QCoreApplication::translate("qmm::Prompts", english.constData()),
                       startDir);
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
    // Cancel gives nullopt, while OK on an emptied field gives an empty string, so callers can
    // tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

// Unlike AskSaveFile it adds no suffix and does not ask before replacing, so the path comes back
// as Qt reports it and may name an existing file.
QString QtPrompts::AskNewFile(QWidget* owner, const QString& title, const QString& start,
                              const QString& filters) {
    QFileDialog dialog(owner, title, start);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The caller refuses a file that is there: the export never writes over one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's one-string form joins filters with ";;": "A (*.a);;B (*.b)" becomes two entries.
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace qmm
