#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "platform/AppFolder.h"
#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

TEST(TextFile, BytesRoundTripExactly) {
    TempAppFolder app;
    std::string bytes("a\0b\r\nc\rd\ne\xff\xfe", 12);
    ASSERT_TRUE(WriteTextFile(app.Path("x.txt"), bytes));
    EXPECT_EQ(app.Read("x.txt"), bytes);
    auto read = ReadTextFile(app.Path("x.txt"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
    ASSERT_TRUE(WriteTextFile(app.Path("x.txt"), ""));
    EXPECT_EQ(app.Read("x.txt"), "");
}

TEST(TextFile, ReadFailuresSayWhatAndWhere) {
    TempAppFolder app;
    auto missing = ReadTextFile(app.Path("nope.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_NE(missing.error().message.find("nope.txt"), std::string::npos);
    auto folder = ReadTextFile(app.Path("Mods"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, ErrorKind::ReadFailed);
}

TEST(TextFile, FailedWriteReportsAndLeavesNothing) {
    TempAppFolder app;
    auto result = WriteTextFile(app.Path("no/such/folder/x.txt"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::WriteFailed);
    EXPECT_NE(result.error().message.find("x.txt"), std::string::npos);

    auto folder = WriteTextFile(app.Path("Mods"), "x");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(QFileInfo(app.Path("Mods")).isDir());
}

// A disk that fills up halfway through a write: the kernel takes part of the bytes, then fails.
TEST(TextFile, ShortWriteIsAFailureAndKeepsTheOldContent) {
    TempAppFolder app;
    app.Write("f.txt", "old");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &tight);
    const auto written = WriteTextFile(app.Path("f.txt"), "new and longer");
    const auto appended = AppendLine(app.Path("f.txt"), "line");
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ErrorKind::WriteFailed);
    EXPECT_NE(written.error().message.find("f.txt"), std::string::npos);
    EXPECT_FALSE(appended);
    EXPECT_EQ(app.Read("f.txt"), "old");
    EXPECT_EQ(QDir(app.Root()).entryList(QDir::Files), QStringList{QStringLiteral("f.txt")});
}

TEST(TextFile, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempAppFolder app;
    app.Write("t.ini", "old");
    // 0640 differs from what a new file gets.
    QFile::setPermissions(app.Path("t.ini"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const auto before = QFile::permissions(app.Path("t.ini"));
    ASSERT_FALSE(before & QFile::ReadOther);
    ASSERT_TRUE(WriteTextFile(app.Path("t.ini"), "new"));
    EXPECT_EQ(app.Read("t.ini"), "new");
    EXPECT_EQ(QFile::permissions(app.Path("t.ini")), before);
    EXPECT_EQ(QDir(app.Root()).entryList(QDir::Files).size(), 1);
}

// Run as root (with sudo), a replaced file keeps its owner and group, and a new one gets its
// folder's, so the user can change them again afterwards. Both ways of replacing a file.
TEST(TextFile, ReplaceKeepsOwnerAndGroupAlsoAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t kNobody = 65534;
    const auto owner = [](const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return std::pair{info.st_uid, info.st_gid};
    };
    const struct {
        const char* name;
        Status (*write)(const TempAppFolder& app, const QString& path);
    } writers[] = {
        {"WriteTextFile",
         [](const TempAppFolder&, const QString& path) { return WriteTextFile(path, "new"); }},
        {"ReplaceFiles",
         [](const TempAppFolder& app, const QString& path) {
             return ReplaceFiles(app.Folder(), {{path, "new"}});
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        TempAppFolder app;
        app.Write("data/t.ini", "old");
        for (const char* path : {"data", "data/t.ini"})
            ASSERT_EQ(::chown(QFile::encodeName(app.Path(path)).constData(), kNobody, kNobody), 0);
        const auto before = QFile::permissions(app.Path("data/t.ini"));
        ASSERT_TRUE(writer.write(app, app.Path("data/t.ini")));
        EXPECT_EQ(app.Read("data/t.ini"), "new");
        EXPECT_EQ(owner(app.Path("data/t.ini")), std::pair(kNobody, gid_t(kNobody)));
        EXPECT_EQ(QFile::permissions(app.Path("data/t.ini")), before);
        ASSERT_TRUE(writer.write(app, app.Path("data/new.ini")));
        EXPECT_EQ(owner(app.Path("data/new.ini")), std::pair(kNobody, gid_t(kNobody)))
            << "a new file gets its folder's owner";
    }
}

TEST(TextFile, AReadOnlyFileIsNeverReplaced) {
    TempAppFolder app;
    app.Write("ro.ini", "old");
    QFile::setPermissions(app.Path("ro.ini"), QFile::ReadOwner | QFile::ReadGroup);
    auto result = WriteTextFile(app.Path("ro.ini"), "new");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("read-only"), std::string::npos);
    EXPECT_EQ(app.Read("ro.ini"), "old");
}

TEST(TextFile, FileExistsMeansAnOrdinaryFileWithoutWildcards) {
    TempAppFolder app;
    app.Write("a.txt", "x");
    EXPECT_TRUE(FileExists(app.Path("a.txt")));
    EXPECT_FALSE(FileExists(app.Path("Mods")));
    EXPECT_FALSE(FileExists(app.Path("*.txt")));
    EXPECT_FALSE(FileExists(app.Path("?.txt")));
    EXPECT_FALSE(FileExists(app.Path("b.txt")));
}

TEST(TextFile, AppendLineCreatesAndNeverMergesLines) {
    TempAppFolder app;
    ASSERT_TRUE(AppendLine(app.Path("r.txt"), "one"));
    ASSERT_TRUE(AppendLine(app.Path("r.txt"), "two"));
    EXPECT_EQ(app.Read("r.txt"), "one\r\ntwo\r\n");
    app.Write("h.txt", "hand edited");
    ASSERT_TRUE(AppendLine(app.Path("h.txt"), "next"));
    EXPECT_EQ(app.Read("h.txt"), "hand edited\r\nnext\r\n");
    EXPECT_FALSE(AppendLine(app.Path("missing/r.txt"), "x"));
}

TEST(TextFile, WriteIntoReadOnlyFolderFailsWhenNotRoot) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempAppFolder app;
    app.Write("ro/t.ini", "old");
    QFile::setPermissions(app.Path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    auto result = WriteTextFile(app.Path("ro/t.ini"), "new");
    QFile::setPermissions(app.Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(result);
    EXPECT_EQ(app.Read("ro/t.ini"), "old");
}

struct Resolution {
    const char* relative;
    const char* expected;  // below the root, or nullptr for refused
};

TEST(AppFolderPaths, LetterCaseLookupAndConfinement) {
    TempAppFolder app;
    app.Write("data/ini/weapon.ini", "w");
    app.Write("data/ini/Weapon.INI.bak", "b");
    app.Write("Same/b.txt", "1");
    app.Write("same/b.txt", "2");
    const Resolution rows[] = {
        {"Data\\INI\\Weapon.ini", "data/ini/weapon.ini"},
        {"data/ini/weapon.ini", "data/ini/weapon.ini"},
        {"DATA\\ini/WEAPON.ini", "data/ini/weapon.ini"},
        {"sAME\\b.txt", "Same/b.txt"},  // the first in byte order of several
        {"same\\b.txt", "same/b.txt"},  // the exact name wins
        {"Data\\New.ini", "data/New.ini"},
        {"missing\\Sub\\x.ini", "missing/Sub/x.ini"},
        {"data\\..\\data\\INI\\weapon.ini", "data/ini/weapon.ini"},
        {"data\\\\.\\ini\\weapon.ini", "data/ini/weapon.ini"},
        {"..\\..\\x", nullptr},
        {"data\\..\\..\\x", nullptr},
        {"/etc/x", nullptr},
        {"\\etc\\x", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {"\\\\server\\x", nullptr},
        {"..", nullptr},
    };
    for (const auto& row : rows) {
        auto resolved = ResolvePath(app.Root(), row.relative);
        if (row.expected == nullptr) {
            ASSERT_FALSE(resolved) << row.relative;
            EXPECT_EQ(resolved.error().kind, ErrorKind::Unsafe) << row.relative;
        } else {
            ASSERT_TRUE(resolved) << row.relative;
            EXPECT_EQ(*resolved, app.Path(row.expected)) << row.relative;
        }
    }
    auto withNul = ResolvePath(app.Root(), std::string_view("a\0b", 3));
    ASSERT_FALSE(withNul);
    EXPECT_EQ(withNul.error().kind, ErrorKind::Unsafe);
}

// The editor's mod location: the user's own choice, so it may lie anywhere, but a relative one
// is taken below the game folder whatever the working folder is.
TEST(AppFolderPaths, AUserFileIsBelowTheFolderUnlessItSaysOtherwise) {
    TempAppFolder app;
    TempAppFolder elsewhere;
    app.Write("Mods/m.txt", "m");
    const WorkingFolder working(elsewhere.Root());
    const std::string up = "..\\" + QFileInfo(app.Root()).fileName().toStdString();
    const struct {
        std::string location;
        QString expected;  // empty: refused
    } rows[] = {
        {"Mods\\m.txt", app.Path("Mods/m.txt")},
        {"mods/M.TXT", app.Path("Mods/m.txt")},
        {".\\Mods\\sub\\..\\m.txt", app.Path("Mods/m.txt")},
        {up + "\\Mods\\m.txt", app.Path("Mods/m.txt")},
        {"..\\x.txt", QFileInfo(app.Root()).path() + "/x.txt"},
        {"New\\n.txt", app.Path("New/n.txt")},
        {":m.txt", app.Path(":m.txt")},
        {elsewhere.Path("a\\b.txt").toStdString(), elsewhere.Path("a\\b.txt")},
        {"C:\\x.txt", {}},
        {"\\x.txt", {}},
        {"\\\\server\\x.txt", {}},
        {std::string("a\0b", 3), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        const auto path = app.Folder().UserFile(
            QString::fromUtf8(row.location.data(), qsizetype(row.location.size())));
        if (row.expected.isEmpty()) {
            ASSERT_FALSE(path);
            EXPECT_NE(path.error().message.find(row.location), std::string::npos)
                << path.error().message;
        } else {
            ASSERT_TRUE(path) << path.error().message;
            EXPECT_EQ(*path, row.expected);
        }
    }
}

TEST(AppFolderPaths, ModsFilesStayInTheModsFolder) {
    TempAppFolder app;
    QDir(app.Root()).rename(QStringLiteral("Mods"), QStringLiteral("mods"));
    const AppFolder folder(app.Root() + QStringLiteral("/"));
    EXPECT_EQ(folder.ModListPath(), app.Path("mods/!Mods.txt"));
    EXPECT_EQ(folder.RegistryPath(), app.Path("mods/!Active.txt"));
    EXPECT_TRUE(folder.ModsFile("Sub\\Mod.txt"));
    EXPECT_FALSE(folder.ModsFile("..\\x.txt"));
    EXPECT_FALSE(folder.ModsFile("/x.txt"));
}

}  // namespace
