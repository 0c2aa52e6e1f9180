#include "gui/PreviewWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"

namespace qmm {

namespace {

// The lines a unified diff adds green and the lines it removes red; its file headers
// ("--- a/", "+++ b/") are bold, not coloured, as they are no line of the file.
class DiffHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& line) override {
        QTextCharFormat format;
        if (line.startsWith(QLatin1String("+++ ")) || line.startsWith(QLatin1String("--- "))) {
            format.setFontWeight(QFont::Bold);
        } else if (line.startsWith(QLatin1Char('+'))) {
            format.setForeground(QColor(0x00, 0x80, 0x00));
            format.setBackground(QColor(0xe6, 0xff, 0xe6));
        } else if (line.startsWith(QLatin1Char('-'))) {
            format.setForeground(QColor(0xc0, 0x00, 0x00));
            format.setBackground(QColor(0xff, 0xe6, 0xe6));
        } else if (line.startsWith(QLatin1String("@@"))) {
            format.setForeground(QColor(0x00, 0x50, 0xa0));
        } else {
            return;
        }
        setFormat(0, int(line.size()), format);
    }
};

QPlainTextEdit* Box(const char* name, const QString& accessible) {
    auto* box = Named(new QPlainTextEdit, name);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setAccessibleName(accessible);
    ReadOnlyLook(box);
    return box;
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent, const QString& title, const QString& action,
                             Preview preview)
    : QDialog(parent), m_plain(std::move(preview)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(title);
    setAccessibleName(title);

    m_said = Box("PreviewSaid", tr("What the change would do"));
    m_diff = Box("PreviewDiff", tr("The changes to the files"));
    QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Where the desktop names no fixed font, the hint still finds one.
    monospace.setStyleHint(QFont::TypeWriter);
    monospace.setFixedPitch(true);
    m_diff->setFont(monospace);
    new DiffHighlighter(m_diff->document());

    m_split = Named(new QSplitter(Qt::Vertical), "PreviewSplit");
    m_split->addWidget(m_said);
    m_split->addWidget(m_diff);
    m_split->setStretchFactor(1, 1);
    m_split->setChildrenCollapsible(false);

    m_option = Named(new QCheckBox, "PreviewOption");
    m_option->setVisible(false);
    connect(m_option, &QCheckBox::toggled, this,
            [this](bool checked) { Show(checked ? m_withOption : m_plain); });

    auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Cancel), "PreviewButtons");
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    m_action = Named(buttons->addButton(action, QDialogButtonBox::AcceptRole), "PreviewAction");
    m_action->setAccessibleName(action);
    connect(m_action, &QPushButton::clicked, this, [this] {
        const bool withOption = !m_option->isHidden() && m_option->isChecked();
        accept();
        emit Confirmed(withOption);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_split);
    layout->addWidget(m_option);
    layout->addWidget(buttons);
    Show(m_plain);
    resize(Px(11000), Px(7500));
}

void PreviewWindow::AddOption(const QString& caption, Preview withOption, bool checked) {
    m_withOption = std::move(withOption);
    m_option->setText(caption);
    m_option->setAccessibleName(caption);
    m_option->setVisible(true);
    m_option->setChecked(checked);
    Show(checked ? m_withOption : m_plain);
}

void PreviewWindow::Show(const Preview& preview) {
    m_said->setPlainText(CutForDisplay(ShownText(preview.said)));
    m_said->setVisible(!preview.said.empty());
    // What was said gets the lines it needs, up to eight; the diff the rest (the user may drag).
    const int lines = std::min(m_said->document()->blockCount(), 8);
    const int saidHeight = lines * m_said->fontMetrics().lineSpacing() +
                           2 * (m_said->frameWidth() + int(m_said->document()->documentMargin())) +
                           4;
    m_said->setMinimumHeight(std::min(saidHeight, m_said->minimumSizeHint().height()));
    m_split->setSizes({saidHeight, 100 * saidHeight});
    // A very long line or diff is cut as every read-only box cuts it, its note saying so.
    m_diff->setPlainText(preview.diff.empty() ? tr("No file would change.")
                                              : CutForDisplay(ShownText(preview.diff)));
    m_action->setEnabled(preview.possible);
    // Enter makes the change only when it can be made.
    m_action->setDefault(preview.possible);
}

}  // namespace qmm
