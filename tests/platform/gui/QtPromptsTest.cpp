#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/DisplayCut.h"
#include "platform/gui/Prompts.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows a real message box and closes it as soon as it is the modal window; the timer keeps
// trying until the box is gone, so a close that comes too early cannot leave the test waiting.
Seen ShowReal(const std::string& text, MessageIcon icon) {
    Seen seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {box->text(), box->windowTitle(), box->icon()};
        box->done(QMessageBox::Ok);
    });
    timer.start();
    QtPrompts prompts;
    prompts.ShowMessage(nullptr, text, icon);
    return seen;
}

TEST(QtPrompts, AMessageShowsItsLinesAndAHugeLineCut) {
    const Seen plain = ShowReal("Cannot read\r\nthe file", MessageIcon::Warning);
    EXPECT_EQ(plain.text, "Cannot read\nthe file");
    EXPECT_EQ(plain.title, "Quorrin's Mod Manager");
    EXPECT_EQ(plain.icon, QMessageBox::Warning);

    // A mod name of a megabyte in a message: word wrap would take minutes over it.
    const std::string name(1 << 20, 'n');
    const Seen huge = ShowReal("The mod " + name + " is not installed.\r\nNothing was changed.",
                               MessageIcon::None);
    // A message shows 2,000 characters of a line.
    const qsizetype line = qsizetype(8 + name.size() + 18);
    EXPECT_EQ(huge.text,
              "The mod " + QString(1992, u'n') + CutNote(line - 2000) + "\nNothing was changed.");
}

}  // namespace
