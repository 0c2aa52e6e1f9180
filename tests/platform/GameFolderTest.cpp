/*
 * Checks how names written with either kind of slash become real paths below a game folder, and
 * how the other hard links of a file are found. The tests build temporary folders, call the path
 * functions on them and compare the results with paths put together by the same helper. Resolution
 * and refusal come first, on a bare root and then through a folder object; the last test makes
 * real hard links between two temporary folders, so both have to lie on one file system that
 * supports them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/GameFolder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

struct Resolution {
    const char* relative;
    const char* expected;  // below the root, or nullptr for refused
};

TEST(AppFolderPaths, LetterCaseLookupAndConfinement) {
    TempGameFolder app;
    app.Write("data/ini/weapon.ini", "w");
    // A longer name that begins with the one looked up. W sorts before w in byte order, so a
    // lookup that compared only the beginning of names would meet this file first.
    app.Write("data/ini/Weapon.INI.bak", "b");
    // Two folders whose names differ only in case, so the test needs a case-sensitive file system;
    // elsewhere both writes would land in one file.
    app.Write("Same/b.txt", "1");
    app.Write("same/b.txt", "2");
    // Parts that exist take the spelling found on disk, and parts that do not exist stay as
    // written: Data\New.ini becomes data/New.ini. Dot parts may go up as long as they stay below
    // the root: data\..\data is fine, while data\..\..\x ends one level above it.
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
        // The check without a lookup refuses alike, with the same words.
        const auto checked = CheckRelativePath(row.relative);
        EXPECT_EQ(checked.has_value(), resolved.has_value()) << row.relative;
        // Only a failed result has an error, so the messages are compared when both calls refused.
        if (!checked && !resolved) {
            EXPECT_EQ(checked.error().message, resolved.error().message);
        }
        if (row.expected == nullptr) {
            ASSERT_FALSE(resolved) << row.relative;
            EXPECT_EQ(resolved.error().kind, ErrorKind::Unsafe) << row.relative;
        } else {
            ASSERT_TRUE(resolved) << row.relative;
            EXPECT_EQ(*resolved, app.Path(row.expected)) << row.relative;
        }
    }
    // The length is given because a view made from the bare literal would end at the NUL and hold
    // only "a", a valid name.
    auto withNul = ResolvePath(app.Root(), std::string_view("a\0b", 3));
    ASSERT_FALSE(withNul);
    EXPECT_EQ(withNul.error().kind, ErrorKind::Unsafe);
    EXPECT_FALSE(CheckRelativePath(std::string_view("a\0b", 3)));
}

// The editor's mod location: the user's own choice, so it may lie anywhere, but a relative one
// is taken below the game folder whatever the working folder is.
TEST(AppFolderPaths, AUserFileIsBelowTheFolderUnlessItSaysOtherwise) {
    TempGameFolder app;
    TempGameFolder elsewhere;
    app.Write("Mods/m.txt", "m");
    const WorkingFolder working(elsewhere.Root());
    // Goes up out of the game folder and back in by its own name: for a root /tmp/g this is
    // "..\g".
    const std::string up = "..\\" + QFileInfo(app.Root()).fileName().toStdString();
    // The location is a std::string so that the last row can hold a NUL. In an absolute location a
    // backslash is part of the file name and stays, and a leading colon, which Qt would take for a
    // resource path, has to stay an ordinary name below the folder.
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
            // The message has to quote the location as the user wrote it, with its backslashes and
            // even the NUL.
            EXPECT_NE(path.error().message.find(row.location), std::string::npos)
                << path.error().message;
        } else {
            ASSERT_TRUE(path) << path.error().message;
            EXPECT_EQ(*path, row.expected);
        }
    }
}

TEST(AppFolderPaths, ModsFilesStayInTheModsFolder) {
    TempGameFolder app;
    // With the folder renamed, both paths below can only be right if its name is looked up on disk
    // instead of being put together from a fixed spelling.
    QDir(app.Root()).rename(QStringLiteral("Mods"), QStringLiteral("mods"));
    // The slash at the end of the root must not show up doubled in the paths made from it.
    const GameFolder folder(app.Root() + QStringLiteral("/"));
    EXPECT_EQ(folder.ModListPath(), app.Path("mods/!Mods.txt"));
    EXPECT_EQ(folder.RegistryPath(), app.Path("mods/!Active.txt"));
    EXPECT_TRUE(folder.ModsFile("Sub\\Mod.txt"));
    EXPECT_FALSE(folder.ModsFile("..\\x.txt"));
    EXPECT_FALSE(folder.ModsFile("/x.txt"));
}

// A file's other names: below the game folder only, never a name of the manager's own (the
// history keeps originals as hard links) nor a symbolic link; one name is one file.
TEST(AppFolderPaths, OtherNamesOfAFileAreItsHardLinksBelowTheFolder) {
    TempGameFolder app;
    TempGameFolder outside;
    app.Write("data/a.ini", "same bytes");
    app.Write("data/b.ini", "same bytes");  // the same bytes, another file
    app.Write("solo.ini", "one name");
    // This overload of create_hard_link throws when it fails, so a link that could not be made
    // fails the test instead of shortening the expected list.
    const auto link = [&](const QString& from, const QString& to) {
        std::filesystem::create_hard_link(QFile::encodeName(from).toStdString(),
                                          QFile::encodeName(to).toStdString());
    };
    QDir().mkpath(app.Path("saves/old"));
    QDir().mkpath(app.Path("Mods/!History/originals"));
    // Five more names for data/a.ini. The first two and Mods/a.txt are to be found; the one in the
    // history and the one in the other folder are not.
    link(app.Path("data/a.ini"), app.Path("data/a2.ini"));
    link(app.Path("data/a.ini"), app.Path("saves/old/a.ini"));
    link(app.Path("data/a.ini"), app.Path("Mods/!History/originals/a"));
    link(app.Path("data/a.ini"), app.Path("Mods/a.txt"));
    link(app.Path("data/a.ini"), outside.Path("a.ini"));
    ASSERT_TRUE(QFile::link(app.Path("data/a.ini"), app.Path("data/symbolic.ini")));

    // The answer has one list for each file asked about, in the same order.
    const auto names = OtherNames(app.Folder(), {app.Path("data/a.ini"), app.Path("solo.ini"),
                                                 app.Path("data/symbolic.ini")});
    ASSERT_EQ(names.size(), 3u);
    // The names come back in canonical form, which differs from app.Path when the temporary folder
    // is itself reached through a link.
    const auto canonical = [&](const char* relative) {
        return QFileInfo(app.Path(relative)).canonicalFilePath();
    };
    // Sorted so that the order in which folders are walked does not matter; the capital M puts
    // Mods before data.
    std::vector<QString> found = names[0];
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<QString>{canonical("Mods/a.txt"), canonical("data/a2.ini"),
                                           canonical("saves/old/a.ini")}));
    EXPECT_EQ(names[1], std::vector<QString>{});
    EXPECT_EQ(names[2], std::vector<QString>{}) << "the file was named already";
    EXPECT_EQ(FileIdentity(app.Path("data/a.ini")), FileIdentity(app.Path("saves/old/a.ini")));
    // The identity follows a symbolic link to the file it leads to.
    EXPECT_EQ(FileIdentity(app.Path("data/a.ini")), FileIdentity(app.Path("data/symbolic.ini")));
    EXPECT_NE(FileIdentity(app.Path("data/a.ini")), FileIdentity(app.Path("data/b.ini")));
}

}  // namespace
