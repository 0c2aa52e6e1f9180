#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "platform/TextFile.h"
#include "platform/journal/Staging.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

TEST(TextFile, BytesRoundTripExactly) {
    TempGameFolder app;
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
    TempGameFolder app;
    auto missing = ReadTextFile(app.Path("nope.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_NE(missing.error().message.find("nope.txt"), std::string::npos);
    auto folder = ReadTextFile(app.Path("Mods"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, ErrorKind::ReadFailed);
}

TEST(TextFile, AFreshFileIsReadWithoutAStamp) {
    TempGameFolder app;
    const std::string big(300 * 1024, 'x');
    app.Write("f.txt", big);
    auto read = ReadStampedTextFile(app.Path("f.txt"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, big);
    // Just written: a change in the same tick of the clock would not show, so no stamp.
    EXPECT_FALSE(read->stamp);
}

// A file's hash streamed through a buffer comes with the stamp that vouches for it, as a read
// does: none for a file just written, the file's own once it is old enough.
TEST(TextFile, AStreamedHashIsStampedOnlyOnceTheFileHasSettled) {
    TempGameFolder app;
    const std::string big(700 * 1024, 'h');
    app.Write("f.txt", big);
    const auto fresh = StampedFileContentHash(app.Path("f.txt"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->hash, ContentHash(big));
    EXPECT_FALSE(fresh->stamp);
    ::usleep(1'100'000);
    const auto settled = StampedFileContentHash(app.Path("f.txt"));
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->hash, ContentHash(big));
    EXPECT_EQ(settled->stamp, StampOf(app.Path("f.txt")));
    EXPECT_FALSE(StampedFileContentHash(app.Path("missing.txt")));
}

// What the still-as-read check relies on: the stamp of a read vouches for the file until
// anything writes, replaces or touches it, also when its size and modification time are put
// back as they were.
TEST(TextFile, AStampChangesWithEveryChangeOfTheFile) {
    TempGameFolder app;
    const OutsideEdit edits[] = {OutsideEdit::LeftAlone, OutsideEdit::EditedInPlaceKeepingTimes,
                                 OutsideEdit::Touched, OutsideEdit::ReplacedByACopy};
    for (std::size_t i = 0; i < std::size(edits); ++i)
        app.Write("f" + std::to_string(i) + ".txt", "x = 1");
    // The stamps of files written a moment ago vouch for nothing; these are old enough then.
    ::usleep(1'100'000);
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(OutsideEditName(edits[i]));
        const QString path = app.Path("f" + std::to_string(i) + ".txt");
        const auto read = ReadStampedTextFile(path);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->stamp);
        EXPECT_EQ(read->stamp->size, 5u);
        MakeOutsideEdit(edits[i], path);
        EXPECT_EQ(StampOf(path) == read->stamp, edits[i] == OutsideEdit::LeftAlone);
    }
}

// A large file whose stamp vouches for it is mapped, not read. When another program cuts it
// short under the mapping, its text reads zeros past the new end instead of ending the process,
// and the stamp says it changed.
TEST(TextFile, AMappedTextSurvivesItsFileCutShort) {
    TempGameFolder app;
    std::string bytes(3u << 20, 'x');
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char('a' + i / 4096 % 26);
    app.Write("big.ini", bytes);
    const QString path = app.Path("big.ini");
    ::usleep(1'100'000);
    auto read = ReadSharedTextFile(path);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->stamp);
    ASSERT_TRUE(read->text.Live());
    EXPECT_EQ(read->text, bytes);
    EXPECT_FALSE(read->text.KnownHash().empty()) << "hashed while it was known to be as read";

    ASSERT_TRUE(QFile::resize(path, 5000));
    const std::string now = read->text.Flat();
    ASSERT_EQ(now.size(), bytes.size());
    EXPECT_EQ(now.substr(0, 5000), bytes.substr(0, 5000));
    EXPECT_EQ(now.find_first_not_of('\0', 8192), std::string::npos);
    EXPECT_NE(StampOf(path), read->stamp);

    // Small files and files changed a moment ago are read, not mapped.
    app.Write("small.ini", "x = 1");
    auto small = ReadSharedTextFile(app.Path("small.ini"));
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->text.Live());
    app.Write("fresh.ini", bytes);
    auto fresh = ReadSharedTextFile(app.Path("fresh.ini"));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->text.Live());
    EXPECT_EQ(fresh->text, bytes);
}

// A hash vouched for with the stamp the file has is kept with its text, which is mapped without
// reading a page; vouched for with another stamp, it is not trusted. The pages come as they are
// read, and one cut off by another program meanwhile reads as zeros.
TEST(TextFile, AVouchedHashIsKeptOnlyWithTheStampItWasVouchedFor) {
    TempGameFolder app;
    std::string bytes(3u << 20, 'x');
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char('a' + i / 4096 % 26);
    app.Write("big.ini", bytes);
    const QString path = app.Path("big.ini");
    ::usleep(1'100'000);
    const auto stamp = StampOf(path);
    ASSERT_TRUE(stamp);
    const std::string vouched(32, '0');
    FileStamp other = *stamp;
    other.modified += 1;
    const VouchedHash elsewhere{other, vouched};
    auto hashed = ReadSharedTextFile(path, &elsewhere);
    ASSERT_TRUE(hashed);
    EXPECT_EQ(ContentHash(hashed->text), ContentHash(bytes));

    const VouchedHash here{*stamp, vouched};
    auto read = ReadSharedTextFile(path, &here);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->text.Live());
    EXPECT_EQ(read->stamp, stamp);
    EXPECT_EQ(ContentHash(read->text), vouched) << "kept as vouched: nothing was read to make it";

    ASSERT_TRUE(QFile::resize(path, 5000));
    const std::string now = read->text.Flat();
    ASSERT_EQ(now.size(), bytes.size());
    EXPECT_EQ(now.substr(0, 5000), bytes.substr(0, 5000));
    EXPECT_EQ(now.find_first_not_of('\0', 8192), std::string::npos);
}

TEST(TextFile, FailedWriteReportsAndLeavesNothing) {
    TempGameFolder app;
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
    TempGameFolder app;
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
    TempGameFolder app;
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
        Status (*write)(const TempGameFolder& app, const QString& path);
    } writers[] = {
        {"WriteTextFile",
         [](const TempGameFolder&, const QString& path) { return WriteTextFile(path, "new"); }},
        {"ReplaceFiles",
         [](const TempGameFolder& app, const QString& path) {
             return ReplaceFiles(app.Folder(), app.Lock(), {{path, "new"}});
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        TempGameFolder app;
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
    TempGameFolder app;
    app.Write("ro.ini", "old");
    QFile::setPermissions(app.Path("ro.ini"), QFile::ReadOwner | QFile::ReadGroup);
    auto result = WriteTextFile(app.Path("ro.ini"), "new");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("read-only"), std::string::npos);
    EXPECT_EQ(app.Read("ro.ini"), "old");
}

TEST(TextFile, FileExistsMeansAnOrdinaryFileWithoutWildcards) {
    TempGameFolder app;
    app.Write("a.txt", "x");
    EXPECT_TRUE(FileExists(app.Path("a.txt")));
    EXPECT_FALSE(FileExists(app.Path("Mods")));
    EXPECT_FALSE(FileExists(app.Path("*.txt")));
    EXPECT_FALSE(FileExists(app.Path("?.txt")));
    EXPECT_FALSE(FileExists(app.Path("b.txt")));
}

TEST(TextFile, AppendLineCreatesAndNeverMergesLines) {
    TempGameFolder app;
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
    TempGameFolder app;
    app.Write("ro/t.ini", "old");
    QFile::setPermissions(app.Path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    auto result = WriteTextFile(app.Path("ro/t.ini"), "new");
    QFile::setPermissions(app.Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(result);
    EXPECT_EQ(app.Read("ro/t.ini"), "old");
}

}  // namespace
