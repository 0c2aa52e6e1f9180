// Mods written to do harm, or just badly, run through PatchMod, UnPatchMod and qmm. Each works
// as described or is refused with a clear message; nothing beside the game folder is
// touched; nothing hangs or crashes. The fixtures are in hostile/, the rest is generated here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "commands/PatchCommands.h"
#include "mods/ActiveRegistry.h"
#include "records/SaveSystem.h"
#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Every target starts with this text in CRLF lines, so an expected result differs from it only by
// what the mod did.
const std::string kTarget = "[Section]\r\nFind me\r\nend";

// The bytes are read without text conversion, so NULs, invalid UTF-8 and lone CRs reach the mod
// file as stored. A missing fixture fails the test and gives an empty text; EXPECT is used because
// ASSERT cannot return from a function with a value.
std::string Fixture(const std::string& name) {
    QFile file(QStringLiteral(QMM_TEST_DATA "/cli/hostile/") + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// A mod with the usual first function, Find me -> Patched, and the Amount given.
std::string AmountMod(const std::string& amount, bool second = false) {
    ModBuilder mod({{"data\\target.ini", "Replace", "Find me", "Patched"}});
    // Path and search text are in another case than the first function's. With Amount " 2 ", the
    // first function turns Find me into Patched, and the second finds it as patched, leaves it in
    // that spelling and puts Line below it.
    if (second) mod.Function({"DATA\\TARGET.INI", "AddAfter", "patched", "Line"});
    return mod.Name("Hostile").Amount(amount).Text();
}

// Returns void because ASSERT needs it. A failed ASSERT leaves only this function, not the test
// that called it.
void Put(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// top/x, top/sentinel.ini and the same in top/outer are what an escaping target would reach
// from the game folder top/outer/app; each holds the text the mods look for, and
// outer/sentinel.txt is a mod that an escaping mod name would find.
struct Layout {
    QTemporaryDir top;
    // Built from top, so it must stay declared after it: members are initialised in declaration
    // order.
    QString root = top.path() + "/outer/app";

    Layout(const std::string& fileName, const std::string& modText, const std::string& registry) {
        // Seen from outer/app, ../sentinel.ini is outer/sentinel.ini and ..\..\x is top/x. Because
        // these files exist and hold Find me, an escaping write would find its text and show up as
        // a changed file.
        for (const char* place : {"/x", "/sentinel.ini", "/outer/x", "/outer/sentinel.ini"})
            Put(top.path() + place, kTarget);
        Put(top.path() + "/outer/sentinel.txt", AmountMod("1"));
        Put(root + "/Mods/!Mods.txt", "Hostile\r\nOther");
        Put(root + "/Mods/" + QString::fromStdString(fileName) + ".txt", modText);
        // Written even when the registry is empty, so that the file is already in the snapshot
        // taken before Patch and an emptied registry compares equal to it.
        Put(root + "/Mods/!Active.txt", registry);
        Put(root + "/data/target.ini", kTarget);
        // The quotes test expects its change in this file, whose name holds both kinds of quote
        // and the '> that closes a record's header.
        Put(root + "/data/it's \"q\" '>.ini", kTarget);
    }
    // The change history keeps its log of what was done; the tests of the history look at it.
    std::map<std::string, std::string> App() const {
        auto tree = TreeSnapshot(root);
        std::erase_if(tree,
                      [](const auto& entry) { return entry.first.starts_with("Mods/!History"); });
        return tree;
    }
    // Everything below top except the game folder. Comparing it before and after shows files that
    // were added or removed as well as changed ones.
    std::map<std::string, std::string> Outside() const {
        auto tree = TreeSnapshot(top.path());
        std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("outer/app"); });
        return tree;
    }
    std::string Read(const std::string& relative) const {
        QFile file(root + "/" + QString::fromStdString(relative));
        // A missing file reads differently from an empty one, so the two cannot be mixed up in a
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
    }
};

ProcessRun QmmOn(const QString& root, const QStringList& words) {
    return RunQmm(QStringList{QStringLiteral("--folder"), root} + words);
}

// Cases() fills this by position, so a field added or moved here shifts the values there. modName
// is the name the commands are given, while fileName is the one the mod's text is stored under;
// they differ where the name itself is under test.
struct Case {
    std::string label;
    std::string modText;
    CommandResult patch;
    std::vector<std::string> says;  // parts of the message Patch shows
    // Compared only when Patch is expected to go through; for a refusal the whole folder must be
    // unchanged instead.
    std::string targetAfter = {};   // data/target.ini after Patch, when it goes through
    std::string modName = "Hostile";
    std::string fileName = "Hostile";
    std::string registry = {};
    bool throughQmm = true;  // argv holds no NUL, and QProcess passes text
};

std::vector<Case> Cases() {
    // These must match the targets in escapes.txt as typed there, since the message quotes each
    // path. One refusal has to name all ten, so Patch may not stop at the first bad one.
    const std::string refusedPaths[] = {"..\\..\\x",
                                        "../sentinel.ini",
                                        "/etc/x",
                                        "C:\\x",
                                        "c:x",
                                        "\\\\server\\x",
                                        "//server/x",
                                        "data\\..\\..\\x",
                                        "data/../../../sentinel.ini",
                                        "\\x"};
    std::vector<std::string> escapes{"Nothing was changed."};
    for (const auto& path : refusedPaths) escapes.push_back("Refused unsafe path \"" + path + "\"");
    const std::string notANumber = ", not a whole number.\r\nNothing was changed.";
    // Texts with a NUL need their length spelled out, or they would end at it: the 24 bytes are 11
    // for the section line, 8 for NUL\0here, 2 for the line break and 3 for end. The Amount
    // 99999999999999999999 is beyond what 64 bits can hold, and 1000000000 must be reported as one
    // range, not function by function.
    return {
        {"every way out of the folder", Fixture("escapes.txt"), CommandResult::Refused, escapes},
        {"NUL in a path",
         Fixture("nul-in-path.txt"),
         CommandResult::Refused,
         {"it holds a NUL character"}},
        {"NUL in the values",
         Fixture("nul-in-values.txt"),
         CommandResult::Done,
         {},
         std::string("[Section]\r\nNUL\0here\r\nend", 24)},
        {"invalid UTF-8 in a path",
         Fixture("invalid-utf8.txt"),
         CommandResult::Refused,
         {"holds characters this system cannot use"}},
        {"invalid UTF-8 in the values",
         Fixture("invalid-utf8-values.txt"),
         CommandResult::Done,
         {},
         "[Section]\r\nFind me\r\n\xff\xfe\xc3(\r\nend"},
        {"lone CR line breaks",
         Fixture("lone-cr.txt"),
         CommandResult::Done,
         {},
         "[Section]\r\nPatched\r\nend"},
        {"LF line breaks",
         Fixture("lf-only.txt"),
         CommandResult::Done,
         {},
         "[Section]\r\nPatched\r\nend"},
        {"quotes and '> in names",
         Fixture("quotes.txt"),
         CommandResult::Done,
         {},
         kTarget,
         "it's \"q\" '>x",
         "it's \"q\" '>x"},
        {"a mod that edits the registry",
         Fixture("registry-edit.txt"),
         CommandResult::Done,
         {},
         "[Section]\r\nPatched\r\nend",
         "Hostile",
         "Hostile",
         "<Name='Other'><Data>Enabled</Data>\r\n"},
        {"Amount empty", AmountMod(""), CommandResult::Refused, {"is \"\"" + notANumber}},
        {"Amount -1", AmountMod("-1"), CommandResult::Done, {}, kTarget},
        {"Amount 1000000000",
         AmountMod("1000000000"),
         CommandResult::Refused,
         {"Functions 2 to 1000000000 (no records): Error file doesnt exist"}},
        {"Amount 99999999999999999999",
         AmountMod("99999999999999999999"),
         CommandResult::Refused,
         {"Functions from 2 on (no records): the Amount is beyond any count of functions a mod "
          "can hold; the file holds functions 1 to 1"}},
        {"Amount 3abc", AmountMod("3abc"), CommandResult::Refused, {"is \"3abc\"" + notANumber}},
        {"Amount with spaces",
         AmountMod(" 2 ", true),
         CommandResult::Done,
         {},
         "[Section]\r\npatched\r\nLine\r\nend"},
        {"a name that climbs out of Mods",
         AmountMod("1"),
         CommandResult::Refused,
         {"Invalid Mod Name"},
         {},
         "..\\..\\sentinel"},
        {"an absolute name",
         AmountMod("1"),
         CommandResult::Refused,
         {"Invalid Mod Name"},
         {},
         "/etc/passwd"},
        {"a name with a line break",
         AmountMod("1"),
         CommandResult::Refused,
         {"Invalid Mod Name"},
         {},
         "Hostile'><Data>Enabled</Data>\r\n<Name='Other",
         "Hostile'><Data>Enabled</Data>\r\n<Name='Other"},
        {"a name with NUL",
         AmountMod("1"),
         CommandResult::Refused,
         {"Invalid Mod Name"},
         {},
         std::string("Hostile\0x", 9),
         "Hostile",
         {},
         false},
        {"a name in invalid UTF-8",
         AmountMod("1"),
         CommandResult::Refused,
         {"Invalid Mod Name"},
         {},
         "Hostile\xff",
         "Hostile",
         {},
         false},
    };
}

// Each case runs twice on the same folder, first through the functions in this process and then
// through the qmm program. The second round relies on the first having put every byte back.
TEST(HostileMods, WorkAsDescribedOrAreRefusedAndTouchNothingOutside) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        Layout layout(c.fileName, c.modText, c.registry);
        const GameFolder folder(layout.root);
        // Both snapshots must be taken before Patch, as they are what every later comparison is
        // made against.
        const auto outside = layout.Outside();
        const auto app = layout.App();

        Veriables vars;
        ModListState state;
        const auto patched = PatchMod(folder, vars, state, c.modName);
        EXPECT_EQ(patched.result, c.patch) << Messages(patched);
        for (const auto& part : c.says)
            EXPECT_NE(Messages(patched).find(part), std::string::npos) << Messages(patched);
        if (c.patch == CommandResult::Refused) {
            EXPECT_EQ(layout.App(), app);
        } else {
            EXPECT_EQ(layout.Read("data/target.ini"), c.targetAfter);
            EXPECT_NE(FindRecord(c.modName, layout.Read("Mods/!Active.txt")), "");
        }
        // UnPatch gives back every byte Patch changed, registry included.
        UnPatchMod(folder, vars, state, c.modName);
        // This holds for refused mods too: UnPatch of a mod that was not installed must leave the
        // folder alone. Its result is not looked at here; the exit code is checked in the qmm
        // round.
        EXPECT_EQ(layout.App(), app);

        if (c.throughQmm) {
            const auto name = QString::fromStdString(c.modName);
            const auto patch = QmmOn(layout.root, {"patch", name});
            EXPECT_EQ(patch.exit, c.patch == CommandResult::Done ? 0 : 1) << patch.err;
            // Asking for the status of an invalid name is no error: it exits with 0 and says Not
            // Installed.
            const auto status = QmmOn(layout.root, {"status", name});
            EXPECT_EQ(status.exit, 0) << status.err;
            EXPECT_EQ(status.out,
                      c.patch == CommandResult::Done ? "Installed\n" : "Not Installed\n");
            const auto list = QmmOn(layout.root, {"list"});
            EXPECT_EQ(list.exit, 0) << list.err;
            // The list shows the names in !Mods.txt, which are Hostile and Other in every case. A
            // mod patched under another name therefore leaves Hostile Off, and Other is On only
            // where the case starts with its record.
            EXPECT_EQ(
                list.out,
                std::string("Hostile = ") +
                    (c.patch == CommandResult::Done && c.modName == "Hostile" ? "On" : "Off") +
                    "\nOther = " + (c.registry.empty() ? "Off" : "On") + "\n");
            const auto unpatch = QmmOn(layout.root, {"unpatch", name});
            EXPECT_EQ(unpatch.exit, c.patch == CommandResult::Done ? 0 : 1) << unpatch.err;
            EXPECT_EQ(layout.App(), app);
        }
        // Checked after both rounds, so it covers the functions and the program alike.
        EXPECT_EQ(layout.Outside(), outside);
        // An absolute target lies outside top, where the snapshot cannot see it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x")));
    }
}

// The registry after Patch for names the record format cannot tell from its own tokens.
TEST(HostileMods, NamesWithQuotesAndTheHeaderCloseAreRecordedAsTyped) {
    // The '> inside the name is the same text that ends the name in a record, so a reader that
    // stopped at the first one would cut the name short.
    const std::string name = "it's \"q\" '>x";
    Layout layout(name, Fixture("quotes.txt"), "");
    Veriables vars;
    ModListState state;
    ASSERT_EQ(PatchMod(GameFolder(layout.root), vars, state, name).result, CommandResult::Done);
    EXPECT_EQ(layout.Read("Mods/!Active.txt"), RegistryLine(name) + "\r\n");
    EXPECT_EQ(layout.Read("data/it's \"q\" '>.ini"),
              "[Section]\r\n\"quoted\" '>\r\nFind me\r\nend");
    // Replaces the list of Hostile and Other, so that the output is this one name and shows that
    // its record is found again.
    Put(layout.root + "/Mods/!Mods.txt", name);
    EXPECT_EQ(QmmOn(layout.root, {"list"}).out, name + " = On\n");
}

// Peak memory of one qmm run, in bytes.
std::size_t PeakOfQmm(const std::vector<std::string>& words, int& exit) {
    const pid_t pid = SpawnQmm(words);
    if (pid < 0) return 0;
    int status = 0;
    // wait4 reports the usage of this one child, so an earlier, larger run cannot raise the
    // figure.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // A run ended by a signal gives -1, so a crash cannot pass for exit code 0.
    exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives ru_maxrss in KiB.
    return std::size_t(usage.ru_maxrss) * 1024;
}

// A 100 MiB value goes through, and memory stays a small multiple of it: the mod's text, the
// value read from it, the function's copy and the target's new text.
TEST(HostileMods, AHundredMebibyteValue) {
    constexpr std::size_t kSize = 100 << 20;
    const std::string big(kSize, 'v');
    std::string mod = AmountMod("1");
    // The 7 is the length of Patched, the replacement text of the mod's only function.
    mod.replace(mod.find("Patched"), 7, big);
    Layout layout("Hostile", mod, "");
    const auto app = layout.App();

    ::setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=16", 1);
    int exit = -1;
    const std::string root = layout.root.toStdString();
    const auto patchPeak = PeakOfQmm({"--folder", root, "patch", "Hostile"}, exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(layout.Read("data/target.ini"), "[Section]\r\n" + big + "\r\nend");
    const auto unpatchPeak = PeakOfQmm({"--folder", root, "unpatch", "Hostile"}, exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(layout.App(), app);
    // Printed because the limits below are wide: growth that stays under them can still be seen
    // here.
    std::cout << "peak memory of qmm: patch " << (patchPeak >> 20) << " MiB, unpatch "
              << (unpatchPeak >> 20) << " MiB for a " << (kSize >> 20) << " MiB value\n";
    // A release build peaks near four times the value; the sanitizers here add about as much.
    EXPECT_LT(patchPeak, 10 * kSize);
    // Ten times the value is 1000 MiB.
    EXPECT_LT(unpatchPeak, 10 * kSize);
}

}  // namespace
