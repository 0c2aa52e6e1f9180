// Lets a read-only text box be used as a list: a click on a line, or Up, Down and Enter on it,
// chooses that line. The text stays as it is; the current line is only highlighted, and a
// drag still selects text for copying.
#pragma once

#include <QObject>

class QPlainTextEdit;

namespace qmm {

class LineChooser : public QObject {
    Q_OBJECT
public:
    // Watches box, which owns the chooser; the box joins the Tab order.
    explicit LineChooser(QPlainTextEdit* box);

signals:
    void LineChosen(int line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsTextBox() const;
    // Moves the cursor to the line (the box's block number) without choosing it.
    void SetCurrent(int line);
    void Choose(int line);
    void Highlight();

    QPlainTextEdit* m_box;
};

}  // namespace qmm
