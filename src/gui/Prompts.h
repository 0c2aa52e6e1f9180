// The narrow interface through which windows ask and tell the user, faked in tests.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "platform/Message.h"

class QWidget;

namespace qmm {

inline const QString kAppTitle = QStringLiteral("Quorrin's Mod Manager");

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

    // A long report (a mod's check) in a read-only box with a Copy button and OK; CR LF in text
    // is a line break.
    virtual void ShowReport(QWidget* parent, const std::string& text,
                            const QString& title = kAppTitle) = 0;

    // A modal open-file question titled "Open File", starting in initialDir, offering the filter
    // pairs of the NUL-separated filter text. Returns the full path or the empty text on cancel.
    // The windows ask through OpenFileDialog, which also bounds the path's length.
    virtual QString AskOpenFile(QWidget* owner, const QString& initialDir,
                                const std::string& filter) = 0;

    // A modal question for a folder, titled title, starting in startDir and offering the recent
    // folders. Returns the chosen folder or the empty text on cancel.
    virtual QString AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                              const QStringList& recent) = 0;
};

}  // namespace qmm
