// The floor of qmm's start: a program linked with Qt Core alone that does what qmm --version
// does, its application object made and one line printed.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fputs("qmm " QMM_VERSION "\n", stdout);
    return 0;
}
