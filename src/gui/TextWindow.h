// A window that shows a long text as it is, for reading beside the manager.
#pragma once

#include <QDialog>
#include <QString>

namespace qmm {

// A resizable window, not modal, that deletes itself when closed: the text in a read-only
// box of a fixed-pitch font (a diff lines up only so), and "Close". The box is named
// name + "Text".
QDialog* ShowTextWindow(QWidget* parent, const char* name, const QString& title,
                        const QString& text);

}  // namespace qmm
