// Files and folders the user may not write or read, met by qmm as an ordinary user: a clear
// message, exit status 1, and no byte of any file changed. Run as root, the test hands the
// folder to the user "nobody" and runs qmm as that user, since root may write anything.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

constexpr uid_t kNobody = 65534;

// The build folder may be closed to other users (a clone in a private temporary folder), so
// nobody runs a copy of qmm from a folder it may enter.
QString QmmForNobody() {
    static QTemporaryDir dir;
    static const QString copy = [] {
        const QString path = dir.path() + QStringLiteral("/qmm");
        QFile::copy(QmmPath(), path);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }();
    return copy;
}

ProcessRun QmmAsUser(const QStringList& args) {
    if (::geteuid() != 0) return RunQmm(args);
    ProcessOptions options;
    options.child = [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
    };
    return RunQmm(args, options, QmmForNobody());
}

std::string Mod() {
    return ModBuilder(
               {{"data\\1.ini", "Replace", "old", "new"}, {"data\\2.ini", "Replace", "old", "new"}})
        .Name("Two")
        .Text();
}

void Chmod(const TempGameFolder& app, std::string_view path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(app.Path(path)).constData(), mode), 0);
}

// Hands every entry below the folder, and the folder, to nobody.
void GiveToNobody(const TempGameFolder& app) {
    ASSERT_EQ(::chown(QFile::encodeName(app.Root()).constData(), kNobody, kNobody), 0);
    QDirIterator it(app.Root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0);
}

TEST(Permissions, WhatTheUserMayNotWriteOrReadChangesNothing) {
    const struct {
        const char* name;
        const char* path;
        mode_t mode;
        const char* command;
        std::vector<std::string> said;
    } cases[] = {
        // The lock is the first thing a Patch makes there.
        {"read-only Mods folder",
         "Mods",
         0555,
         "patch",
         {"You may not change the game folder ", "!Lock.txt", "give yourself write permission",
          "Nothing was changed."}},
        {"read-only target",
         "data/2.ini",
         0444,
         "patch",
         {"2.ini: the file is read-only", "Nothing was changed."}},
        {"unreadable target", "data/2.ini", 0000, "patch", {"Cannot read ", "2.ini"}},
        // Patch replaces a file by a new one beside it: check says so before Patch is tried.
        {"read-only target folder, check",
         "data",
         0555,
         "check",
         {"the target cannot be written: its folder ", "does not let you make files"}},
        {"read-only target, check",
         "data/2.ini",
         0444,
         "check",
         {"the target cannot be written: the file is read-only"}},
        {"unreadable registry", "Mods/!Active.txt", 0000, "patch", {"Cannot read ", "!Active.txt"}},
        {"unreadable registry, status",
         "Mods/!Active.txt",
         0000,
         "status",
         {"Cannot read ", "!Active.txt"}},
        {"unreadable registry, unpatch",
         "Mods/!Active.txt",
         0000,
         "unpatch",
         {"Cannot read ", "!Active.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", "Two");
        app.Write("Mods/Two.txt", Mod());
        app.Write("Mods/!Active.txt", "");
        app.Write("data/1.ini", "old 1");
        app.Write("data/2.ini", "old 2");
        if (::geteuid() == 0) GiveToNobody(app);
        const QStringList args{QStringLiteral("--folder"), app.Root(), QString::fromUtf8(c.command),
                               QStringLiteral("Two")};
        if (::geteuid() == 0 && QmmAsUser({QStringLiteral("--help")}).exit != 0)
            GTEST_SKIP() << "qmm cannot be run as the user nobody here";

        Chmod(app, c.path, c.mode);
        const auto before = TreeSnapshot(app.Root());
        const auto run = QmmAsUser(args);
        const auto after = TreeSnapshot(app.Root());
        Chmod(app, c.path, 0755);

        EXPECT_EQ(run.exit, 1) << run.err;
        // check reports on standard output, refusals go to standard error.
        const std::string said = run.out + run.err;
        for (const auto& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
        EXPECT_EQ(after, before);
    }
}

}  // namespace

namespace {

// Old fault: one Patch run with sudo left every replaced file root's, and the user's next
// UnPatch failed. Now each file keeps its owner, and the registry that root makes anew gets
// the folder's.
TEST(Permissions, APatchAsRootKeepsTheUsersFilesTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to patch as root in a user's folder";
    if (QmmAsUser({QStringLiteral("--help")}).exit != 0)
        GTEST_SKIP() << "qmm cannot be run as the user nobody here";
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Two");
    app.Write("Mods/Two.txt", Mod());
    app.Write("data/1.ini", "old 1");
    app.Write("data/2.ini", "old 2");
    GiveToNobody(app);
    const auto asRoot = [&](const char* command) {
        return RunQmm({QStringLiteral("--folder"), app.Root(), QString::fromUtf8(command),
                       QStringLiteral("Two")})
            .exit;
    };
    ASSERT_EQ(asRoot("patch"), 0);
    EXPECT_EQ(app.Read("data/2.ini"), "new 2");
    QDirIterator it(app.Root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(it.next()).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody) << it.filePath().toStdString();
        EXPECT_EQ(info.st_gid, kNobody) << it.filePath().toStdString();
    }
    const auto run = QmmAsUser(
        {QStringLiteral("--folder"), app.Root(), QStringLiteral("unpatch"), QStringLiteral("Two")});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(app.Read("data/2.ini"), "old 2");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
}

}  // namespace
