/*
 * Checks the wording of file errors and when a file counts as read-only. The message tests pass
 * one path through the helpers and compare whole sentences, so a change of wording shows up here.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FileError.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The sentences users read, from the windows and from qmm alike.
TEST(FileError, OneWordingForEveryFile) {
    const QString path = QStringLiteral("/game/Mods/a b.txt");
    // Messages show the path with the platform's own separators, so the expected text is built the
    // same way.
    const std::string shown = QDir::toNativeSeparators(path).toStdString();
    const auto read = ReadError(ErrorKind::NotFound, path, "no such file").error();
    EXPECT_EQ(read.kind, ErrorKind::NotFound);
    EXPECT_EQ(read.message, "Cannot read " + shown + ": no such file");
    const auto write = WriteError(path, kReadOnlyFile).error();
    EXPECT_EQ(write.kind, ErrorKind::WriteFailed);
    EXPECT_EQ(write.message, "Cannot write " + shown + ": the file is read-only");
    // Keeps the kind of the error it is given and adds its sentence on a new line after CR LF.
    const auto refused = NothingChanged(write).error();
    EXPECT_EQ(refused.kind, ErrorKind::WriteFailed);
    EXPECT_EQ(refused.message, write.message + "\r\nNothing was changed.");
}

TEST(FileError, ReadOnlyMeansNobodyMayWriteItOrThisProcessMayNot) {
    TempGameFolder app;
    struct Row {
        const char* label;
        const char* name;  // nullptr: no such file
        QFile::Permissions permissions;
        bool readOnly;
    };
    // Root can write a file whatever its permission bits say, so the first row holds for root only
    // if the bits themselves are looked at.
    const Row rows[] = {
        {"no write bit, also for root", "r.txt", QFile::ReadOwner | QFile::ReadGroup, true},
        {"owner may write", "w.txt", QFile::ReadOwner | QFile::WriteOwner, false},
        {"write only", "o.txt", QFile::WriteOwner, false},
        {"missing file", nullptr, {}, false},
    };
    for (const auto& row : rows) {
        QString path = app.Path("missing.txt");
        if (row.name) {
            app.Write(row.name, "x");
            path = app.Path(row.name);
            ASSERT_TRUE(QFile::setPermissions(path, row.permissions)) << row.label;
        }
        EXPECT_EQ(IsReadOnly(QFileInfo(path)), row.readOnly) << row.label;
    }
}

}  // namespace
