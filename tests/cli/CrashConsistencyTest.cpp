// qmm patches and unpatches a mod over five files and is killed with SIGKILL at random moments;
// after the next recovery every file and the registry are all as before or all as after. The
// killed run and the later ones name the folder differently (once through a link to it), and
// one target is a link that leads out of the folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int kFiles = 5;
constexpr int kTrials = 200;

// Big enough that writing and syncing them takes a while, so that kills land inside it.
std::string Target(int i, bool patched) {
    std::string text(256 * 1024, 'x');
    for (std::size_t at = 80; at < text.size(); at += 81) text[at] = '\n';
    // The line above is what a search-based UnPatch would take for the mod's text; only an
    // exact UnPatch gives the file back.
    return "[File" + std::to_string(i) +
           "]\r\nvalue = NEW\r\nValue = " + (patched ? "new" : "old") + "\r\n" + text;
}

std::string TargetName(int i) {
    return "data/f" + std::to_string(i) + ".ini";
}

std::string FiveFileMod() {
    ModBuilder mod;
    for (int i = 1; i <= kFiles; ++i)
        mod.Function(
            {"data\\f" + std::to_string(i) + ".ini", "Replace", "Value = old", "Value = new"});
    return mod.Name("Five").Text();
}

const std::string kRegistryLine = "<Name='Five'><Data>Enabled</Data>\r\n";

// Waits for the child; true when it ended by itself.
bool Reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status);
}

Micros TimeRun(const std::vector<std::string>& words) {
    const auto start = Clock::now();
    const pid_t pid = SpawnQmm(words);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(Reap(pid));
    return std::chrono::duration_cast<Micros>(Clock::now() - start);
}

Micros Median(std::vector<Micros> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every file below the folder by its path relative to it, the change history's aside.
std::map<std::string, std::string> Tree(const TempGameFolder& app,
                                        std::map<std::string, std::string>* history = nullptr) {
    std::map<std::string, std::string> files;
    QDirIterator it(app.Root(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        const auto path = it.filePath().mid(app.Root().size() + 1).toStdString();
        (path.starts_with("Mods/!History/") ? (history ? *history : files) : files)[path] =
            file.readAll().toStdString();
    }
    std::erase_if(files, [](const auto& f) { return f.first.starts_with("Mods/!History/"); });
    return files;
}

// The paths whose content differs (or that only one side has): the contents are too large to
// print.
std::vector<std::string> Differences(const std::map<std::string, std::string>& got,
                                     const std::map<std::string, std::string>& wanted) {
    std::vector<std::string> paths;
    for (const auto& [path, text] : got)
        if (!wanted.count(path) || wanted.at(path) != text) paths.push_back(path);
    for (const auto& [path, text] : wanted)
        if (!got.count(path)) paths.push_back(path + " (missing)");
    return paths;
}

// What a whole folder holds when the mod is or is not installed.
std::map<std::string, std::string> Expected(bool patched, const std::string& modText) {
    std::map<std::string, std::string> files{{"Mods/!Mods.txt", "Five"},
                                             {"Mods/Five.txt", modText},
                                             {"Mods/!Active.txt", patched ? kRegistryLine : ""}};
    for (int i = 1; i <= kFiles; ++i) files[TargetName(i)] = Target(i, patched);
    return files;
}

TEST(CrashConsistency, KilledAnywhereLeavesAllOldOrAllNew) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    TempGameFolder app;
    TempGameFolder outside;
    QTemporaryDir links;
    const QString viaLink = links.path() + QStringLiteral("/game");
    ASSERT_TRUE(QFile::link(app.Root(), viaLink));
    const auto modText = FiveFileMod();
    for (const auto& [path, text] : Expected(false, modText)) {
        if (path == TargetName(kFiles)) continue;
        app.Write(path, text);
    }
    outside.Write("real.ini", Target(kFiles, false));
    ASSERT_TRUE(QFile::link(outside.Path("real.ini"), app.Path(TargetName(kFiles))));
    const QString names[] = {app.Root(), viaLink};
    const auto command = [&](const QString& root, const char* word) {
        return std::vector<std::string>{"--folder", root.toStdString(), word, "Five"};
    };

    // How long a start alone takes, and a whole run: the write phase lies between the two.
    std::vector<Micros> starts, runs;
    for (int i = 0; i < 3; ++i) {
        starts.push_back(TimeRun(command(names[0], "status")));
        runs.push_back(TimeRun(command(names[0], "patch")));
        runs.push_back(TimeRun(command(names[1], "unpatch")));
    }
    ASSERT_EQ(Differences(Tree(app), Expected(false, modText)), std::vector<std::string>{})
        << "the uninterrupted runs went wrong";
    const auto earliest = Median(starts) * 8 / 10;
    const auto latest = Median(runs) * 11 / 10;
    ASSERT_LT(earliest, latest);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(earliest.count(), latest.count());
    bool patched = false;
    int recovered = 0, completedByRecovery = 0, finished = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const QString& killedName = names[trial % 2];
        const QString& laterName = names[1 - trial % 2];
        const pid_t pid = SpawnQmm(command(killedName, patched ? "unpatch" : "patch"));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(Micros(delay(random)));
        ::kill(pid, SIGKILL);
        if (Reap(pid)) ++finished;
        const bool journal = app.Exists("Mods/!Journal.txt");

        // A status only reads: it says that a change is pending and leaves it as it stands.
        const auto left = TreeSnapshot(app.Root());
        const auto status = RunQmm({"--folder", laterName, "status", "Five"});
        EXPECT_EQ(status.exit, 0) << status.err;
        EXPECT_EQ(status.err.find("interrupted") != std::string::npos, journal) << status.err;
        ASSERT_EQ(Differences(TreeSnapshot(app.Root()), left), std::vector<std::string>{})
            << "a status changed the folder";

        // The recovery finishes or drops what was interrupted, and says so.
        const auto recovery = RunQmm({"--folder", laterName, "recover"});
        EXPECT_EQ(recovery.exit, 0) << recovery.err;
        if (journal) {
            ++recovered;
            EXPECT_NE(recovery.err.find("interrupted"), std::string::npos) << recovery.err;
        } else {
            EXPECT_TRUE(recovery.err.ends_with("\nNothing to recover.\n")) << recovery.err;
        }

        const auto tree = Tree(app);
        const bool nowPatched = tree.count("Mods/!Active.txt") && tree.at("Mods/!Active.txt") != "";
        ASSERT_EQ(Differences(tree, Expected(nowPatched, modText)), std::vector<std::string>{})
            << "torn state after a kill " << (journal ? "with" : "without") << " a journal";
        ASSERT_TRUE(QFileInfo(app.Path(TargetName(kFiles))).isSymLink());
        ASSERT_EQ(QDir(outside.Root()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("real.ini")});
        EXPECT_EQ(RunQmm({"--folder", laterName, "status", "Five"}).out,
                  nowPatched ? "Installed\n" : "Not Installed\n");
        // The history is all old or all new with the files: nothing reads as changed outside,
        // and the next UnPatch (checked by the next trial's tree) is exact.
        const auto verify = RunQmm({"--folder", laterName, "verify"});
        EXPECT_EQ(verify.exit, 0) << verify.err;
        if (journal && nowPatched != patched) ++completedByRecovery;
        patched = nowPatched;
    }
    std::cout << "kills between " << earliest.count() << " and " << latest.count()
              << " us: " << recovered << " found a journal (" << completedByRecovery
              << " completed by the recovery), " << finished << " ran to the end\n";
    // Kills must land in the write phase, not only before or after it.
    EXPECT_GT(recovered, 0);
}

// A kill after the renames and before the history lets go of what no record needs leaves a
// kept original behind, there a second name of the game file it was given back to: the
// recovery lets go of it, though it finds no journal.
TEST(CrashConsistency, RecoveryLetsGoOfAnOriginalNoRecordNeeds) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    TempGameFolder app;
    const auto modText = FiveFileMod();
    for (const auto& [path, text] : Expected(false, modText)) app.Write(path, text);
    const QStringList folder{"--folder", app.Root()};
    ASSERT_EQ(RunQmm(folder + QStringList{"patch", "Five"}).exit, 0);
    const QDir originals(app.Path("Mods/!History/originals"));
    const auto kept = originals.entryList(QDir::Files);
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_EQ(RunQmm(folder + QStringList{"unpatch", "Five"}).exit, 0);
    ASSERT_TRUE(originals.entryList(QDir::Files).isEmpty());

    const QString left = originals.filePath(kept.front());
    const auto target = QFile::encodeName(app.Path(TargetName(1))).toStdString();
    ASSERT_EQ(::link(target.c_str(), QFile::encodeName(left).constData()), 0);
    // Files the history never makes are not its to take, in a folder someone moved or linked.
    app.Write("Mods/!History/originals/notes.txt", "mine");
    app.Write("Mods/!History/records/old.txt", "mine too");
    const auto recovery = RunQmm(folder + QStringList{"recover"});
    EXPECT_EQ(recovery.exit, 0) << recovery.err;
    EXPECT_EQ(originals.entryList(QDir::Files), QStringList{"notes.txt"});
    EXPECT_EQ(app.Read("Mods/!History/records/old.txt"), "mine too");
    EXPECT_EQ(Differences(Tree(app), Expected(false, modText)), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
}

// A target of two hard-linked names, killed at random moments as above: after the recovery both
// names are one file, all old or all new with the registry, and nothing else shares it.
TEST(CrashConsistency, KilledAnywhereKeepsHardLinkedNamesOneFile) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    TempGameFolder app;
    const std::string modText =
        ModBuilder({{"data\\f1.ini", "Replace", "Value = old", "Value = new"}})
            .Name("Linked")
            .Text();
    app.Write("Mods/!Mods.txt", "Linked");
    app.Write("Mods/Linked.txt", modText);
    app.Write("Mods/!Active.txt", "");
    app.Write(TargetName(1), Target(1, false));
    const auto name = [&](const char* relative) {
        return QFile::encodeName(app.Path(relative)).toStdString();
    };
    ASSERT_EQ(::link(name("data/f1.ini").c_str(), name("data/other.ini").c_str()), 0);
    const auto command = [&](const char* word) {
        return std::vector<std::string>{"--folder", app.Root().toStdString(), word, "Linked"};
    };
    const auto oneFile = [&](bool patched) {
        EXPECT_TRUE(app.Read("data/f1.ini") == Target(1, patched));
        EXPECT_TRUE(app.Read("data/other.ini") == Target(1, patched));
        EXPECT_EQ(StampOf(app.Path("data/f1.ini"))->inode,
                  StampOf(app.Path("data/other.ini"))->inode);
        EXPECT_EQ(std::filesystem::hard_link_count(name("data/f1.ini")), 2u);
    };

    std::vector<Micros> starts, runs;
    for (int i = 0; i < 3; ++i) {
        starts.push_back(TimeRun(command("status")));
        runs.push_back(TimeRun(command("patch")));
        oneFile(true);
        runs.push_back(TimeRun(command("unpatch")));
        oneFile(false);
    }
    const auto earliest = Median(starts) * 8 / 10;
    const auto latest = Median(runs) * 11 / 10;
    ASSERT_LT(earliest, latest);

    std::mt19937 random(20240612);
    std::uniform_int_distribution<long> delay(earliest.count(), latest.count());
    bool patched = false;
    int recovered = 0;
    for (int trial = 0; trial < kTrials / 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const pid_t pid = SpawnQmm(command(patched ? "unpatch" : "patch"));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(Micros(delay(random)));
        ::kill(pid, SIGKILL);
        Reap(pid);
        if (app.Exists("Mods/!Journal.txt")) ++recovered;
        const auto recovery = RunQmm({"--folder", app.Root(), "recover"});
        EXPECT_EQ(recovery.exit, 0) << recovery.err;
        patched = app.Read("Mods/!Active.txt") != "";
        oneFile(patched);
        if (testing::Test::HasFailure()) break;
        const auto verify = RunQmm({"--folder", app.Root(), "verify"});
        EXPECT_EQ(verify.exit, 0) << verify.err;
    }
    EXPECT_GT(recovered, 0);
}

}  // namespace

// Two profiles over four targets: switching between them takes mods out, puts others in and turns
// the order of the two they share around. Killed at random moments, a switch leaves, after the
// recovery, the files, the registry and the order all of one profile.
TEST(CrashConsistency, KilledProfileSwitchLeavesOneProfileWhole) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    constexpr int kTargets = 4;
    TempGameFolder app;
    const std::map<std::string, std::vector<BuiltFunction>> mods{
        {"Alpha",
         {{"data\\f1.ini", "AddAfter", "[File1]", "\r\nalpha = 1"},
          {"data\\f2.ini", "Replace", "Value = old", "Value = alpha"}}},
        {"Beta",
         {{"data\\f1.ini", "AddAfter", "[File1]", "\r\nbeta = 1"},
          {"data\\f3.ini", "AddBefore", "value = NEW", "beta = 3\r\n"}}},
        {"Gamma",
         {{"data\\f2.ini", "AddAfter", "[File2]", "\r\ngamma = 2"},
          {"data\\f4.ini", "Replace", "Value = old", "Value = gamma"}}},
        {"Delta",
         {{"data\\f3.ini", "AddAfter", "[File3]", "\r\ndelta = 3"},
          {"data\\f4.ini", "AddAfter", "[File4]", "\r\ndelta = 4"}}},
        {"Epsilon",
         {{"data\\f1.ini", "AddBefore", "value = NEW", "epsilon = 1\r\n"},
          {"data\\f4.ini", "AddAfter", "[File4]", "\r\nepsilon = 4"}}},
        {"Zeta",
         {{"data\\f2.ini", "AddAfter", "[File2]", "\r\nzeta = 2"},
          {"data\\f3.ini", "Replace", "Value = old", "Value = zeta"}}},
    };
    std::string list;
    for (const auto& [name, functions] : mods) {
        app.Write("Mods/" + name + ".txt", ModBuilder(functions).Name(name).Text());
        list += (list.empty() ? "" : "\r\n") + name;
    }
    app.Write("Mods/!Mods.txt", list);
    app.Write("Mods/!Active.txt", "");
    for (int i = 1; i <= kTargets; ++i) app.Write(TargetName(i), Target(i, false));
    const QStringList folder{"--folder", app.Root()};
    const auto run = [&](const QStringList& words) {
        const auto result = RunQmm(folder + words);
        EXPECT_EQ(result.exit, 0) << words.join(' ').toStdString() << ": " << result.err;
        return result;
    };
    // A and B share Alpha and Beta, in turned orders, which both add after the same line.
    run({"patch", "Alpha", "Beta", "Gamma", "Delta"});
    run({"profile", "save", "A"});
    run({"unpatch", "Alpha", "Beta", "Gamma", "Delta"});
    run({"patch", "Epsilon", "Beta", "Alpha", "Zeta"});
    run({"profile", "save", "B"});
    ASSERT_FALSE(testing::Test::HasFailure());
    const auto command = [&](const char* profile) {
        return std::vector<std::string>{"--folder", app.Root().toStdString(), "profile", "switch",
                                        profile};
    };

    // Each profile's whole folder and order, from switches that ran to the end.
    struct Whole {
        std::map<std::string, std::string> tree;
        std::string order;
    };
    std::map<char, Whole> states;
    std::vector<Micros> starts, runs;
    for (int i = 0; i < 3; ++i) {
        for (const char* profile : {"A", "B"}) {
            starts.push_back(TimeRun({"--folder", app.Root().toStdString(), "status", "Alpha"}));
            runs.push_back(TimeRun(command(profile)));
            Whole now{Tree(app), run({"order"}).out};
            const auto [at, first] = states.emplace(profile[0], now);
            if (!first) {
                EXPECT_EQ(Differences(now.tree, at->second.tree), std::vector<std::string>{});
                EXPECT_EQ(now.order, at->second.order);
            }
        }
    }
    ASSERT_EQ(states['A'].order, "1. Alpha\n2. Beta\n3. Gamma\n4. Delta\n");
    ASSERT_EQ(states['B'].order, "1. Epsilon\n2. Beta\n3. Alpha\n4. Zeta\n");
    std::vector<std::string> changed{"Mods/!Active.txt"};
    for (int i = 1; i <= kTargets; ++i) changed.push_back(TargetName(i));
    ASSERT_EQ(Differences(states['A'].tree, states['B'].tree), changed)
        << "the profiles should differ in every target";
    ASSERT_FALSE(testing::Test::HasFailure()) << "the uninterrupted switches went wrong";
    const auto earliest = Median(starts) * 8 / 10;
    const auto latest = Median(runs) * 11 / 10;
    ASSERT_LT(earliest, latest);

    std::mt19937 random(20240613);
    std::uniform_int_distribution<long> delay(earliest.count(), latest.count());
    char current = 'B';
    int recovered = 0, completedByRecovery = 0, finished = 0;
    for (int trial = 0; trial < kTrials / 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const char wanted = current == 'A' ? 'B' : 'A';
        const pid_t pid = SpawnQmm(command(wanted == 'A' ? "A" : "B"));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(Micros(delay(random)));
        ::kill(pid, SIGKILL);
        if (Reap(pid)) ++finished;
        const bool journal = app.Exists("Mods/!Journal.txt");

        const auto recovery = RunQmm(folder + QStringList{"recover"});
        EXPECT_EQ(recovery.exit, 0) << recovery.err;
        if (journal) {
            ++recovered;
            EXPECT_NE(recovery.err.find("interrupted"), std::string::npos) << recovery.err;
        }

        const Whole now{Tree(app), run({"order"}).out};
        const char left = now.tree == states['A'].tree ? 'A' : 'B';
        ASSERT_EQ(Differences(now.tree, states[left].tree), std::vector<std::string>{})
            << "torn state after a kill " << (journal ? "with" : "without") << " a journal";
        ASSERT_EQ(now.order, states[left].order) << "the order is not the files' profile's";
        const auto verify = RunQmm(folder + QStringList{"verify"});
        EXPECT_EQ(verify.exit, 0) << verify.err;
        if (journal && left == wanted) ++completedByRecovery;
        current = left;
    }
    std::cout << "kills between " << earliest.count() << " and " << latest.count()
              << " us: " << recovered << " found a journal (" << completedByRecovery
              << " completed by the recovery), " << finished << " ran to the end\n";
    EXPECT_GT(recovered, 0);
}
