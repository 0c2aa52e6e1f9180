// Two qmm runs on one folder at the same moment: one writer at a time, so no edit is ever lost
// or half applied, and a command that only reads never disturbs a change under way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <map>
#include <memory>
#include <random>

#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

std::unique_ptr<QProcess> Start(const TempGameFolder& app, const QStringList& words) {
    return StartQmm(QStringList{QStringLiteral("--folder"), app.Root()} + words);
}

// Whatever the program leaves only while it works: staged files, the journal, the lock.
QStringList Leftovers(const TempGameFolder& app) {
    QStringList found;
    QDirIterator it(app.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(QStringLiteral(".qmm-staged")) ||
            name.startsWith(QStringLiteral("!Journal")) || name.startsWith(QStringLiteral("!Lock")))
            found << it.filePath();
    }
    return found;
}

// Compares large texts without printing them: GoogleTest's diff of two such texts would take
// more memory than the machine has.
::testing::AssertionResult Same(const std::string& got, const std::string& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    return ::testing::AssertionFailure()
           << "texts of " << got.size() << " and " << wanted.size() << " bytes differ from byte "
           << at << ": got \"" << got.substr(at, 40) << "\", wanted \"" << wanted.substr(at, 40)
           << "\"";
}

std::string Line(const std::string& name) {
    return "<Name='" + name + "'><Data>Enabled</Data>\r\n";
}

// Large enough that staging and syncing it takes a while, so the runs overlap.
std::string Filler(std::size_t size = 512 * 1024) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "Value" + std::to_string(i) + " = 1\r\n";
    return text;
}

// Alpha and Beta, each adding a line to its own section of one large file.
void TwoModsOnOneFile(const TempGameFolder& app, const std::string& filler) {
    app.Write("Mods/!Mods.txt", "Alpha\r\nBeta");
    app.Write("Mods/Alpha.txt", ModBuilder({{"units.ini", "AddAfter", "[A]", "a = 1"}}).Text());
    app.Write("Mods/Beta.txt", ModBuilder({{"units.ini", "AddAfter", "[B]", "b = 1"}}).Text());
    app.Write("units.ini", "[A]\r\n" + filler + "[B]\r\n" + filler);
}

// Old fault: in about one run in ten both reported success while only one mod's edit was in the
// file. Now the second waits for the first and works on what it left.
TEST(Concurrency, TwoPatchesOfOneFileNeverLoseAnEdit) {
    constexpr int kTrials = 50;
    const std::string filler = Filler();
    int both = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempGameFolder app;
        TwoModsOnOneFile(app, filler);

        auto alpha = Start(app, {QStringLiteral("patch"), QStringLiteral("Alpha")});
        auto beta = Start(app, {QStringLiteral("patch"), QStringLiteral("Beta")});
        const auto a = Finish(*alpha);
        const auto b = Finish(*beta);
        // A run that waited too long is refused with nothing changed; any other outcome is a
        // fault.
        for (const auto* run : {&a, &b}) {
            if (run->exit != 0) {
                EXPECT_NE(run->err.find("is busy: another change is running"), std::string::npos)
                    << run->err;
            }
        }
        const bool aDone = a.exit == 0;
        const bool bDone = b.exit == 0;
        both += aDone && bDone;

        const std::string units = app.Read("units.ini");
        EXPECT_TRUE(Same(units, std::string("[A]\r\n") + (aDone ? "a = 1\r\n" : "") + filler +
                                    "[B]\r\n" + (bDone ? "b = 1\r\n" : "") + filler));
        const std::string registry = app.Read("Mods/!Active.txt");
        EXPECT_EQ(registry.find(Line("Alpha")) != std::string::npos, aDone) << registry;
        EXPECT_EQ(registry.find(Line("Beta")) != std::string::npos, bDone) << registry;
        EXPECT_EQ(registry.size(),
                  (aDone ? Line("Alpha").size() : 0) + (bDone ? Line("Beta").size() : 0));
        EXPECT_EQ(Leftovers(app), QStringList{});
    }
    EXPECT_GT(both, kTrials / 2) << "the second run should wait for the first, not give up";
}

// Old fault: with the lock file deleted while a Patch ran, a second Patch went in beside it;
// both wrote the same staged files and journal, and one mod was lost, or its edit stayed while
// its run said nothing was changed. Now the first stops at its next check and says why: each
// run is whole, finished by the next run, or changed nothing.
TEST(Concurrency, ALockDeletedUnderAPatchLosesNoEdit) {
    constexpr int kTrials = 30;
    // Larger, so that the first run stages long enough for the second to start meanwhile.
    const std::string filler = Filler(8 << 20);
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> delay(0, 400'000);
    std::map<std::string, int> seen;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempGameFolder app;
        TwoModsOnOneFile(app, filler);

        // Half the time the second run starts once the lock is gone; half the time it is
        // waiting for the lock already, and the lock goes while the first run stages, so that
        // the two overlap most.
        const bool waiting = trial % 2 == 1;
        auto alpha = Start(app, {QStringLiteral("patch"), QStringLiteral("Alpha")});
        const auto wait = [&](const char* name) {
            while (!app.Exists(name) && alpha->state() != QProcess::NotRunning) ::usleep(50);
        };
        wait("Mods/!Lock.txt");
        std::unique_ptr<QProcess> beta;
        if (waiting) {
            beta = Start(app, {QStringLiteral("patch"), QStringLiteral("Beta")});
            wait("Mods/!Journal.txt");
            ::usleep(useconds_t(delay(random) / 40));
        } else {
            ::usleep(useconds_t(delay(random)));
        }
        QFile::remove(app.Path("Mods/!Lock.txt"));
        if (!waiting) beta = Start(app, {QStringLiteral("patch"), QStringLiteral("Beta")});
        const auto a = Finish(*alpha);
        const auto b = Finish(*beta);
        const auto recovered =
            RunQmm({QStringLiteral("--folder"), app.Root(), QStringLiteral("recover")});
        EXPECT_EQ(recovered.exit, 0) << recovered.err;

        // Done, or finished by a later run; otherwise refused, with nothing of it changed.
        const auto done = [](const ProcessRun& run, const char* name) {
            if (run.exit == 0) return true;
            const bool lockLost = run.err.find("was removed or replaced") != std::string::npos;
            const bool finishedLater =
                run.err.find("The change is recorded and will be completed at the next start.") !=
                std::string::npos;
            EXPECT_TRUE(lockLost || run.err.find("interrupted") != std::string::npos)
                << name << ": " << run.err;
            EXPECT_TRUE(finishedLater ||
                        run.err.find("Nothing was changed.") != std::string::npos ||
                        run.err.find("was not started.") != std::string::npos)
                << name << ": " << run.err;
            return finishedLater;
        };
        const bool aDone = done(a, "Alpha");
        const bool bDone = done(b, "Beta");
        ++seen[std::string(a.exit == 0 ? "Alpha done"
                           : aDone     ? "Alpha finished later"
                                       : "Alpha refused") +
               (b.exit == 0 ? ", Beta done"
                : bDone     ? ", Beta finished later"
                            : ", Beta refused")];

        EXPECT_TRUE(Same(app.Read("units.ini"),
                         std::string("[A]\r\n") + (aDone ? "a = 1\r\n" : "") + filler + "[B]\r\n" +
                             (bDone ? "b = 1\r\n" : "") + filler));
        const std::string registry = app.Read("Mods/!Active.txt");
        EXPECT_EQ(registry == "<missing>" ? "" : registry,
                  (aDone ? Line("Alpha") : "") + (bDone ? Line("Beta") : ""))
            << a.err << b.err;
        EXPECT_EQ(Leftovers(app), QStringList{});
        const auto verify =
            RunQmm({QStringLiteral("--folder"), app.Root(), QStringLiteral("verify")});
        EXPECT_EQ(verify.exit, 0) << verify.out << verify.err;
    }
    for (const auto& [outcome, count] : seen) std::cout << count << " x " << outcome << "\n";
}

// Old fault: a status started while a Patch was staging deleted that Patch's staged files and
// journal; the Patch then reported success with half its files changed.
TEST(Concurrency, StatusBesideAPatchDisturbsNothing) {
    constexpr int kRuns = 10;
    constexpr int kFiles = 4;
    const std::string filler = Filler();
    TempGameFolder app;
    std::vector<BuiltFunction> functions;
    for (int i = 1; i <= kFiles; ++i) {
        const auto file = "data/f" + std::to_string(i) + ".ini";
        functions.push_back({file, "Replace", "Value = old", "Value = new"});
        app.Write(file, "Value = old\r\n" + filler);
    }
    app.Write("Mods/!Mods.txt", "Many");
    app.Write("Mods/Many.txt", ModBuilder(functions).Text());
    int queries = 0, duringAChange = 0;
    for (int i = 0; i < kRuns; ++i) {
        const bool patch = i % 2 == 0;
        SCOPED_TRACE(patch ? "patch" : "unpatch");
        auto change =
            Start(app, {QString::fromUtf8(patch ? "patch" : "unpatch"), QStringLiteral("Many")});
        while (!change->waitForFinished(0)) {
            const auto status = Start(app, {QStringLiteral("status"), QStringLiteral("Many")});
            const auto run = Finish(*status);
            ++queries;
            EXPECT_EQ(run.exit, 0) << run.err;
            EXPECT_TRUE(run.out == "Installed\n" || run.out == "Not Installed\n") << run.out;
            if (run.err.find("under way") != std::string::npos) ++duringAChange;
        }
        const auto done = Finish(*change);
        ASSERT_EQ(done.exit, 0) << done.err;
        for (int f = 1; f <= kFiles; ++f)
            EXPECT_TRUE(Same(app.Read("data/f" + std::to_string(f) + ".ini"),
                             (patch ? "Value = new\r\n" : "Value = old\r\n") + filler));
        EXPECT_EQ(app.Read("Mods/!Active.txt"), patch ? Line("Many") : "");
        EXPECT_EQ(Leftovers(app), QStringList{});
    }
    std::cout << queries << " status queries, " << duringAChange
              << " of them while a change was under way\n";
}

}  // namespace
