// The real prompts: Qt message boxes and file dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "gui/Prompts.h"

class QMessageBox;

namespace qmm {

// The prompts of the real program: Qt message boxes and the Qt file dialog.
class QtPrompts : public Prompts {
public:
    void ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon,
                     const QString& title = kAppTitle) override;
    bool Ask(QWidget* parent, const std::string& text, const QString& title = kAppTitle) override;
    bool Offer(QWidget* parent, const std::string& text, const QString& title = kAppTitle) override;
    UnsavedAnswer AskSaveChanges(QWidget* parent, const QString& what) override;
    void ShowReport(QWidget* parent, const std::string& text,
                    const QString& title = kAppTitle) override;
    QString AskOpenFile(QWidget* owner, const QString& initialDir,
                        const std::string& filter) override;
    QString AskSaveFile(QWidget* owner, const QString& title, const QString& startPath,
                        const QString& nameFilter) override;
    bool Welcome(QWidget* owner) override;
    QString AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                      const QStringList& recent) override;
    std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& label,
                                   const QString& text) override;
    QString AskNewFile(QWidget* owner, const QString& title, const QString& start,
                       const QString& filters) override;
};

// The first run's welcome box, not yet shown: Choose Game Folder (the default) or Cancel.
QMessageBox* NewWelcomeBox(QWidget* owner);

// Qt name filters for the pairs of a NUL-separated filter text, which an empty display text
// ends (the Windows form ends with a second NUL). Each shows its display text
// as given and matches by its pattern; Windows' "*.*" matches names without a dot too.
QStringList NameFilters(std::string_view filter);

}  // namespace qmm
