/*
 * Sets up windows of a size given in twips and makes the labels, buttons and text boxes placed in
 * them. The two set-up functions put a pixel font on the window or its form, and child controls
 * inherit it. The makers return controls without a parent, so the caller places them and thereby
 * hands over ownership. Editable multi-line boxes also get an event filter that gives the keyboard
 * a way out, since Tab types a tab there.
 */
#include "gui/FixedForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>

namespace qmm {

void SetUpFixedWindow(QWidget* window, const char* name, const QString& title, int fontPixels,
                      int widthTwips, int heightTwips) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    QFont font = window->font();
    font.setPixelSize(fontPixels);
    window->setFont(font);
    // Px rounds to the nearest pixel: 10500 twips give 10507 / 15 = 700.
    window->setFixedSize(Px(widthTwips), Px(heightTwips));
}

void SetUpFixedMainWindow(QMainWindow* window, QWidget* form, const char* name,
                          const QString& title, int fontPixels, int widthTwips, int heightTwips) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    form->setObjectName(QString::fromLatin1(name) + QStringLiteral("Form"));
    QFont font = form->font();
    font.setPixelSize(fontPixels);
    form->setFont(font);
    form->setFixedSize(Px(widthTwips), Px(heightTwips));
    window->setCentralWidget(form);
    // The layout holds the window at its size hint, which follows the form's fixed size, so a menu
    // or status bar makes the window larger instead of squeezing the form.
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    // move() places the frame's corner, not the client area's, so the rectangle centred here has
    // to include the frame.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QString ShownText(std::string_view bytes, TextEncoding encoding) {
    QString text = DecodeText(bytes, encoding);
    // Only the pair is replaced; a CR or LF standing alone stays as decoded.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void ReadOnlyLook(QWidget* box) {
    QPalette palette = box->palette();
    // setColor without a colour group sets the active, inactive and disabled groups alike, so the
    // box keeps this colour when the window loses focus.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
}

QLabel* Caption(const char* name, const QString& text, Qt::Alignment alignment) {
    auto* label = Named(new QLabel(text), name);
    label->setAlignment(alignment);
    return label;
}

void Describe(QLabel* caption, QWidget* field) {
    caption->setBuddy(field);
    QString name = caption->text();
    // The mnemonic mark and the trailing colon are for the eye only: "&Mod name: " is announced as
    // "Mod name".
    name.remove(u'&');
    while (name.endsWith(u':') || name.endsWith(u' ')) name.chop(1);
    field->setAccessibleName(name);
}

QPushButton* Button(const char* name, const QString& text) {
    auto* button = Named(new QPushButton(text), name);
    button->setAutoDefault(false);
    return button;
}

void KeepWholeText(QLineEdit* box) {
    box->setMaxLength(std::numeric_limits<int>::max());
}

QLineEdit* OneLine(const char* name, bool centred) {
    auto* box = Named(new QLineEdit, name);
    if (centred) box->setAlignment(Qt::AlignCenter);
    KeepWholeText(box);
    return box;
}

QLineEdit* ReadOnlyLine(const char* name) {
    auto* box = Named(new QLineEdit, name);
    box->setReadOnly(true);
    ReadOnlyLook(box);
    return box;
}

namespace {

// Tab types a tab into a box of game text, which may need one; Ctrl+Tab and Ctrl+Shift+Tab
// leave the box, as in other desktop programs' text boxes.
class CtrlTabLeaves : public QObject {
public:
    using QObject::QObject;

protected:
    // True swallows the key so that the box never sees it; false lets the box handle it as usual,
    // which is how a plain Tab still types a tab.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held; both mean backwards.
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!forward && !back) return false;
        auto* box = static_cast<QWidget*>(watched);
        // The focus chain is a ring, so coming back to the box means that no other widget can take
        // the focus. The walk passes over hidden or disabled widgets, those that refuse Tab, and
        // those that hand their focus to a proxy.
        for (QWidget* next = forward ? box->nextInFocusChain() : box->previousInFocusChain();
             next && next != box;
             next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() &&
                !next->focusProxy()) {
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

QPlainTextEdit* MultiLine(const char* name) {
    auto* box = Named(new QPlainTextEdit, name);
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new CtrlTabLeaves(box));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

QPlainTextEdit* ReadOnlyText(const char* name) {
    auto* box = Named(new QPlainTextEdit, name);
    box->setReadOnly(true);
    // setReadOnly resets the interaction flags, so keyboard selection has to be added after it.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReadOnlyLook(box);
    return box;
}

}  // namespace qmm
