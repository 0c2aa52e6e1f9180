#include "gui/LineChooser.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace qmm {

LineChooser::LineChooser(QPlainTextEdit* box) : QObject(box), m_box(box) {
    box->setFocusPolicy(Qt::StrongFocus);
    box->setTabChangesFocus(true);
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
    // Home, End, Page Up or a click move the cursor too: the highlight stays on its line.
    connect(box, &QPlainTextEdit::cursorPositionChanged, this, &LineChooser::Highlight);
}

bool LineChooser::IsTextBox() const {
    // The box's last events and signals come from ~QWidget, when it is a text box no more.
    return qobject_cast<const QPlainTextEdit*>(m_box) != nullptr;
}

void LineChooser::SetCurrent(int line) {
    const QTextBlock block = m_box->document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    m_box->setTextCursor(QTextCursor(block));
    Highlight();
}

void LineChooser::Choose(int line) {
    SetCurrent(line);
    emit LineChosen(line);
}

void LineChooser::Highlight() {
    if (!IsTextBox()) return;
    // Without the focus the line would look chosen while another mod may be.
    if (!m_box->hasFocus()) return m_box->setExtraSelections({});
    QTextEdit::ExtraSelection current;
    current.format.setBackground(m_box->palette().color(QPalette::Highlight));
    current.format.setForeground(m_box->palette().color(QPalette::HighlightedText));
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    current.cursor = QTextCursor(m_box->textCursor().block());
    m_box->setExtraSelections({current});
}

bool LineChooser::eventFilter(QObject* watched, QEvent* event) {
    if (!IsTextBox()) return false;
    if (watched == m_box->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QTextCursor cursor = m_box->cursorForPosition(at);
        // A drag selects for copying; a click below the last line is on no line.
        if (mouse->button() == Qt::LeftButton && !m_box->textCursor().hasSelection() &&
            at.y() <= m_box->cursorRect(cursor).bottom())
            Choose(cursor.blockNumber());
        return false;
    }
    if (watched == m_box && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Highlight();
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        const int line = m_box->textCursor().blockNumber();
        switch (key->key()) {
            case Qt::Key_Up:
                if (line > 0) Choose(line - 1);
                return true;
            case Qt::Key_Down:
                if (line + 1 < m_box->blockCount()) Choose(line + 1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Choose(line);
                return true;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qmm
