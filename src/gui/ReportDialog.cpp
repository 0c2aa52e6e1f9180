/*
 * Builds the report dialog: a read-only text box above a row of buttons, where OK closes the
 * dialog and Copy takes its text back from the box.
 */
#include "gui/ReportDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/FixedForm.h"

namespace qmm {

ReportDialog::ReportDialog(QWidget* parent, const std::string& report, const QString& title)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(title);
    m_text = Named(new QPlainTextEdit(ShownText(report)), "ReportText");
    m_text->setAccessibleName(tr("Report"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // One finding a line: long lines scroll rather than wrap into the next finding.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReadOnlyLook(m_text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    auto* copy = Named(buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole), "CopyReport");
    // Copy has the action role, so a click leaves the dialog open. The text is read from the box
    // as a whole, whatever part is selected.
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_text->toPlainText()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    resize(Px(9000), Px(5000));
}

}  // namespace qmm
