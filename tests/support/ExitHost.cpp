// Shows the manager window on a folder and ends it as a user would, reporting on stdout how far
// it got: "clicked" before the end, "editor unloaded" if the editor's Unload ran, "loop ended"
// when the event loop returned. Run as: <copy> exit|menu-exit|close|editor-exit <folder>.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "editor/ModMaker.h"
#include "gui/Prompts.h"
#include "manager/Main.h"

using namespace qmm;

namespace {

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Messages go to stdout: a modal box would wait for nobody.
class PrintPrompts : public Prompts {
public:
    void ShowMessage(QWidget*, const std::string& text, MessageIcon, const QString&) override {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
    }
    bool Ask(QWidget*, const std::string&, const QString&) override { return false; }
    void ShowReport(QWidget*, const std::string& text, const QString&) override {
        std::printf("report: %s\n", text.c_str());
        std::fflush(stdout);
    }
    QString AskOpenFile(QWidget*, const QString&, const std::string&) override { return {}; }
    QString AskFolder(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                   const QString&) override {
        return std::nullopt;
    }
    QString AskNewFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    Veriables vars;
    PrintPrompts prompts;
    Main window(vars, GameFolder(QString::fromLocal8Bit(argv[2])), prompts);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        if (mode == QStringLiteral("editor-exit")) {
            window.findChild<QPushButton*>(QStringLiteral("LoadEditor"))->click();
            auto* editor = window.findChild<ModMaker*>();
            if (!editor) return Say("no editor");
            QObject::connect(editor, &ModMaker::Unloaded, &window, [] { Say("editor unloaded"); });
        }
        Say("clicked");
        if (mode == QStringLiteral("close"))
            window.close();
        else if (mode == QStringLiteral("menu-exit"))
            window.findChild<QAction*>(QStringLiteral("MenuExit"))->trigger();
        else
            window.findChild<QPushButton*>(QStringLiteral("ExitP"))->click();
        Say("returned");
    });
    const int code = app.exec();
    Say("loop ended");
    return code;
}
