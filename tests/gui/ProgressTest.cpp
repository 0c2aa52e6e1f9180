// Long work runs off the window's thread: the caller waits for it, the window keeps painting,
// and a progress dialog shows once it takes more than half a second.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

#include "gui/Progress.h"

using namespace qmm;

namespace {

TEST(Progress, LongWorkShowsADialogAndShortWorkNone) {
    QWidget window;
    window.show();
    const auto dialogShown = [&] {
        const auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("Progress"));
        return dialog != nullptr && dialog->isVisible();
    };
    for (const int millis : {50, 1200}) {
        SCOPED_TRACE(millis);
        bool seen = false;
        int ticks = 0;
        QTimer watch;
        // Timers run while the work does: the window's events are served meanwhile.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ++ticks;
            seen = seen || dialogShown();
        });
        watch.start(20);
        std::thread::id ranOn;
        bool done = false;
        RunWithProgress(&window, QStringLiteral("Working on it"), [&] {
            ranOn = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(millis));
            done = true;
        });
        EXPECT_TRUE(done) << "the caller goes on once the work is done";
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_EQ(seen, millis > 500);
        if (millis > 500) {
            EXPECT_GT(ticks, 10);
        }
        EXPECT_FALSE(dialogShown()) << "the dialog goes with the work";
    }
}

}  // namespace
