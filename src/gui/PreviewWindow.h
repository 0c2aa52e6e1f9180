// What a change would do to the files, shown before it is made.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace qmm {

// The preview of a change: what its dry run said (a refusal, a warning, what it would do) above
// the unified diff of the files it would write, in a monospace read-only box with added lines
// green and removed lines red; the action's button and Cancel. An option (a checkbox) may offer
// another way to make the change, with its own preview: checking it shows that one. The button
// emits Confirmed and closes the window; the caller makes the change, decided again from the
// disk.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // What a dry run came to; said and diff are bytes, shown as UTF-8 where they are valid
    // UTF-8, else as Latin-1.
    struct Preview {
        std::string said;
        std::string diff;
        bool possible = true;  // false for a refusal: the button is off
    };

    PreviewWindow(QWidget* parent, const QString& title, const QString& action, Preview preview);

    // The option's checkbox below the diff, and what the change would do with it.
    void AddOption(const QString& caption, Preview withOption, bool checked);

    QPlainTextEdit* SaidBox() const { return m_said; }
    QPlainTextEdit* DiffBox() const { return m_diff; }
    QPushButton* ActionButton() const { return m_action; }
    QCheckBox* OptionBox() const { return m_option; }

signals:
    void Confirmed(bool withOption);

private:
    void Show(const Preview& preview);

    Preview m_plain;
    Preview m_withOption;
    QSplitter* m_split = nullptr;
    QPlainTextEdit* m_said = nullptr;
    QPlainTextEdit* m_diff = nullptr;
    QPushButton* m_action = nullptr;
    QCheckBox* m_option = nullptr;
};

}  // namespace qmm
