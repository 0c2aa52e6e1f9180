// The narrow interface through which windows ask and tell the user, faked in tests.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/Message.h"

class QWidget;

namespace qmm {

inline const QString kAppTitle = QStringLiteral("Quorrin's Mod Manager");

// The answers to "Save changes to ...?" before unsaved work would be lost.
enum class UnsavedAnswer { Save, Discard, Cancel };

// The one narrow way the windows talk to the user in modal boxes, so tests can answer instead.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with an OK button; CR LF in text shows as a line break.
    virtual void ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon,
                             const QString& title = kAppTitle) = 0;

    // A question box with Yes and No; true for Yes.
    virtual bool Ask(QWidget* parent, const std::string& text,
                     const QString& title = kAppTitle) = 0;

    // The same question with Yes as the default, for a step the user has just asked for.
    // Prompts that cannot show the default ask as Ask does.
    virtual bool Offer(QWidget* parent, const std::string& text, const QString& title = kAppTitle) {
        return Ask(parent, text, title);
    }

    // "Save changes to <what>?" with Save (the default), Discard and Cancel. Prompts that
    // cannot ask keep the work: Cancel.
    virtual UnsavedAnswer AskSaveChanges(QWidget* /*parent*/, const QString& /*what*/) {
        return UnsavedAnswer::Cancel;
    }

    // A long report (a mod's check) in a read-only box with a Copy button and OK; CR LF in text
    // is a line break.
    virtual void ShowReport(QWidget* parent, const std::string& text,
                            const QString& title = kAppTitle) = 0;

    // A modal open-file question titled "Open File", starting in initialDir, offering the filter
    // pairs of the NUL-separated filter text. Returns the full path or the empty text on cancel.
    // The windows ask through OpenFileDialog, which also bounds the path's length.
    virtual QString AskOpenFile(QWidget* owner, const QString& initialDir,
                                const std::string& filter) = 0;

    // A modal save-file question titled title, starting at startPath (a folder, or a file name
    // in one) and offering nameFilter ("Mod definitions (*.txt)"). Asks before replacing a
    // file. Returns the full native path or the empty text on cancel.
    // Prompts without one answer Cancel.
    virtual QString AskSaveFile(QWidget* /*owner*/, const QString& /*title*/,
                                const QString& /*startPath*/, const QString& /*nameFilter*/) {
        return {};
    }

    // The first run's welcome: what a game folder is, and whether to choose one now. Prompts
    // without one go on to the folder question.
    virtual bool Welcome(QWidget* /*owner*/) { return true; }

    // A modal question for a folder, titled title, starting in startDir and offering the recent
    // folders. Returns the chosen folder or the empty text on cancel.
    virtual QString AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                              const QStringList& recent) = 0;

    // A one-line text (a name), with OK and Cancel. Returns the text, or nothing on cancel.
    virtual std::optional<QString> AskText(QWidget* owner, const QString& title,
                                           const QString& label, const QString& text) = 0;

    // A modal question for a new file, titled title, starting at start (a folder or a file),
    // offering Qt's name filters. Returns the path or the empty text on cancel; a file that is
    // there already is the caller's to refuse.
    virtual QString AskNewFile(QWidget* owner, const QString& title, const QString& start,
                                const QString& filters) = 0;
};

}  // namespace qmm
