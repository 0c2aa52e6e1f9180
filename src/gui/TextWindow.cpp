/*
 * Builds a read-only text window, shows it and returns at once, leaving the window to run in the
 * caller's event loop.
 */
#include "gui/TextWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "gui/FixedForm.h"

namespace qmm {

QDialog* ShowTextWindow(QWidget* parent, const char* name, const QString& title,
                        const QString& text) {
    auto* window = Named(new QDialog(parent), name);
    // Closing destroys the window and its children, so the returned pointer is valid only until
    // then; a caller that keeps it needs a guarded pointer such as QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setAccessibleName(title);
    window->setSizeGripEnabled(true);

    auto* box = new QPlainTextEdit(text);
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
    box->setAccessibleName(title);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so its click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);

    auto* layout = new QVBoxLayout(window);
    layout->addWidget(box);
    layout->addWidget(buttons);
    window->resize(Px(10500), Px(7500));
    window->show();
    return window;
}

}  // namespace qmm
