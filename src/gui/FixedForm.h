// What both fixed-size forms are built from: twips, window flags, centring, controls.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <string_view>

#include "text/TextCodec.h"

class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;

namespace qmm {

// What both fixed-size windows are built from: twips, their window flags, the centring, the
// controls and how a text shows in them.

// 1440 twips to the inch at 96 logical dots per inch: 15 twips make one logical pixel.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

inline QRect Twips(int left, int top, int width, int height) {
    return {Px(left), Px(top), Px(width), Px(height)};
}

// A fixed single border with title, system menu, minimise and close, and no maximise box.
inline constexpr Qt::WindowFlags kFixedWindowFlags =
    Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Names and titles a window made with kFixedWindowFlags and fixes its size in twips; its
// controls take a font of fontPixels pixels, small enough for every caption to fit.
void SetUpFixedWindow(QWidget* window, const char* name, const QString& title, int fontPixels,
                      int widthTwips, int heightTwips);

// The same for a main window around a fixed form: the form, its central widget, takes the font
// and the fixed size, so its controls sit as in a fixed window; the window is fixed at the
// form's size with whatever bars it gets.
void SetUpFixedMainWindow(QMainWindow* window, QWidget* form, const char* name,
                          const QString& title, int fontPixels, int widthTwips, int heightTwips);

// Moves the window, frame included, to the middle of its screen's available area.
void CentreOnScreen(QWidget* window);

// A text as a box shows it: decoded, each CR LF one line break.
QString ShownText(std::string_view bytes, TextEncoding encoding);
inline QString ShownText(std::string_view bytes) {
    return ShownText(bytes, DetectEncoding(bytes));
}

// Read-only boxes keep selection and copying, and show the platform's grey face colour.
void ReadOnlyLook(QWidget* box);

// The controls, each carrying its name as objectName; the window places them.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sets the parent and the geometry of a control.
template <class W>
W* Place(QWidget* parent, W* widget, QRect geometry) {
    widget->setParent(parent);
    widget->setGeometry(geometry);
    return widget;
}

QLabel* Caption(const char* name, const QString& text, Qt::Alignment alignment);
// Ties a caption to its field: the caption is the field's buddy and names it for screen readers.
void Describe(QLabel* caption, QWidget* field);
// A button that Return in another control does not press.
QPushButton* Button(const char* name, const QString& text);
// An editable line that keeps texts of any length (Qt's default cuts them at 32767 characters).
QLineEdit* OneLine(const char* name, bool centred);
// Lets an editable line keep and hand back texts of any length.
void KeepWholeText(QLineEdit* box);
QLineEdit* ReadOnlyLine(const char* name);
// A box for editing lines as they are: no wrapping, both scroll bars always there.
QPlainTextEdit* MultiLine(const char* name);
// A read-only box of wrapped lines with its vertical scroll bar always there.
QPlainTextEdit* ReadOnlyText(const char* name);

}  // namespace qmm
