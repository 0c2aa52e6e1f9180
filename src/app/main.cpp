#include "manager/Main.h"

#include <QApplication>

#include "platform/gui/QtPrompts.h"
#include "state/Veriables.h"

using namespace qmm;

// The program takes no command line: only the program name reaches Qt.
int main(int, char** argv) {
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    QApplication app(argc, args);
    Veriables vars;
    QtPrompts prompts;
    Main window(vars, AppFolder(QCoreApplication::applicationDirPath()), prompts);
    window.show();
    return app.exec();
}
