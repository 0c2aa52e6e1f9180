#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gui/Prompts.h"

namespace qmm {

// Records every message and report and answers questions, open-file and folder questions from
// queues, so no box ever blocks.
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
    struct AskedSave {
        QWidget* owner;
        QString title;
        QString startPath;
        QString nameFilter;
    };
    struct AskedFolder {
        QWidget* owner;
        QString title;
        QString startDir;
        QStringList recent;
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
    // Answers No unless told otherwise, like Ask; the question is also kept in offers.
    bool Offer(QWidget* owner, const std::string& text, const QString& title) override {
        offers.push_back(text);
        return Ask(owner, text, title);
    }
    // Answers Discard unless told otherwise, so work is never saved by surprise.
    UnsavedAnswer AskSaveChanges(QWidget*, const QString& what) override {
        saveQuestions.push_back(what);
        if (unsavedAnswers.empty()) return UnsavedAnswer::Discard;
        const UnsavedAnswer answer = unsavedAnswers.front();
        unsavedAnswers.pop_front();
        return answer;
    }
    QString AskSaveFile(QWidget* owner, const QString& title, const QString& startPath,
                        const QString& nameFilter) override {
        askedSave.push_back({owner, title, startPath, nameFilter});
        if (saveAnswers.empty()) return {};
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    // Answers "choose a folder" unless told otherwise.
    bool Welcome(QWidget*) override {
        ++welcomes;
        if (welcomeAnswers.empty()) return true;
        const bool answer = welcomeAnswers.front();
        welcomeAnswers.pop_front();
        return answer;
    }
    void ShowReport(QWidget*, const std::string& text, const QString& title) override {
        reports.push_back({text, MessageIcon::None, title});
    }
    QString AskOpenFile(QWidget* owner, const QString& initialDir,
                        const std::string& filter) override {
        asked.push_back({owner, initialDir, filter});
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QString AskFolder(QWidget* owner, const QString& title, const QString& startDir,
                      const QStringList& recent) override {
        askedFolder.push_back({owner, title, startDir, recent});
        if (folderAnswers.empty()) return {};
        QString answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }

    // Answers from textAnswers, a cancel when none is left.
    std::optional<QString> AskText(QWidget*, const QString& title, const QString&,
                                   const QString&) override {
        textTitles.push_back(title);
        if (textAnswers.empty()) return std::nullopt;
        QString answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    QString AskNewFile(QWidget*, const QString& title, const QString&, const QString&) override {
        saveTitles.push_back(title);
        if (newFileAnswers.empty()) return {};
        QString answer = newFileAnswers.front();
        newFileAnswers.pop_front();
        return answer;
    }

    std::vector<Shown> messages;
    std::vector<Shown> reports;
    std::vector<Asked> asked;
    std::deque<QString> answers;
    std::vector<std::string> questions;
    std::deque<bool> yes;
    std::vector<std::string> offers;  // the questions asked with Yes as the default
    QStringList saveQuestions;
    std::deque<UnsavedAnswer> unsavedAnswers;
    std::vector<AskedSave> askedSave;
    std::deque<QString> saveAnswers;
    int welcomes = 0;
    std::deque<bool> welcomeAnswers;
    std::vector<AskedFolder> askedFolder;
    std::deque<QString> folderAnswers;  // an empty one, or none left, is a cancel
    std::vector<QString> textTitles;
    std::deque<QString> textAnswers;
    std::vector<QString> saveTitles;
    std::deque<QString> newFileAnswers;  // an empty one, or none left, is a cancel
};

}  // namespace qmm
