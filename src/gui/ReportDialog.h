// A scrolling, copyable report window for results too long for a message box.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace qmm {

// A report too long for a message box (what "Check this mod" found): its lines in a read-only
// box the user can scroll, select and copy, a "Copy" button that puts the whole report on the
// clipboard, and "OK".
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    ReportDialog(QWidget* parent, const std::string& report, const QString& title);

private:
    QPlainTextEdit* m_text = nullptr;
};

}  // namespace qmm
