#include "gui/FixedForm.h"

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
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QString ShownText(std::string_view bytes, TextEncoding encoding) {
    QString text = DecodeText(bytes, encoding);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void ReadOnlyLook(QWidget* box) {
    QPalette palette = box->palette();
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

QPlainTextEdit* MultiLine(const char* name) {
    auto* box = Named(new QPlainTextEdit, name);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

QPlainTextEdit* ReadOnlyText(const char* name) {
    auto* box = Named(new QPlainTextEdit, name);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReadOnlyLook(box);
    return box;
}

}  // namespace qmm
