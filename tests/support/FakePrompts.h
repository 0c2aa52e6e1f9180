#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "platform/gui/Prompts.h"

namespace qmm {

// Records every message and answers open-file questions from a queue, so no box ever blocks.
class FakePrompts : public Prompts {
public:
    struct Shown {
        std::string text;
        MessageIcon icon;
        QString title;
    };
    struct Asked {
        QWidget* owner;
        QString initialDir;
        std::string filter;
    };

    void ShowMessage(QWidget*, const std::string& text, MessageIcon icon,
                     const QString& title) override {
        messages.push_back({text, icon, title});
    }
    // Answers No unless told otherwise.
    bool Ask(QWidget*, const std::string& text, const QString&) override {
        questions.push_back(text);
        if (yes.empty()) return false;
        const bool answer = yes.front();
        yes.pop_front();
        return answer;
    }
    QString AskOpenFile(QWidget* owner, const QString& initialDir,
                        const std::string& filter) override {
        asked.push_back({owner, initialDir, filter});
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Shown> messages;
    std::vector<Asked> asked;
    std::deque<QString> answers;
    std::vector<std::string> questions;
    std::deque<bool> yes;
};

}  // namespace qmm
