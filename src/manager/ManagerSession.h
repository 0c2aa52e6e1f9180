// The manager program around its window: which game folder it opens, and opening another.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/Result.h"

namespace qmm {

class Main;
class Prompts;
struct Veriables;

// The manager program around its window: takes the game folder by the folder choice rules,
// opens Main on it and remembers it, and opens Main anew on the folder the user picks from the
// overview's menu.
class ManagerSession : public QObject {
    Q_OBJECT
public:
    ManagerSession(Veriables& vars, Prompts& prompts, QString programFolder,
                   QObject* parent = nullptr);
    ~ManagerSession() override;

    // Opens and shows the window on given when it is not empty, else on the program's folder
    // when it holds Mods, else on the last game folder used when it still holds Mods, else on
    // the folder the user names at the question, after a welcome on a first run; a folder
    // named there without Mods is offered one. False when the user cancelled the question;
    // an error when given is no game folder. Nothing is opened either way.
    Result<bool> Start(const QString& given);

    // The window now open, or null.
    Main* Window() const;

private:
    void Open(const QString& folder);
    // Asks whether to make Mods in a folder the user chose that lacks it.
    bool OfferModsFolder(const QString& folder);

    Veriables& m_vars;
    Prompts& m_prompts;
    QString m_programFolder;
    QPointer<Main> m_window;
    std::vector<QPointer<Main>> m_retired;  // hidden, deleted once their event step is over
};

}  // namespace qmm
