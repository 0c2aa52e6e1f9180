/*
 * Keeps a name and a function for each kind of edit in one table, which both lookups read through
 * Row. The edits are real file operations, and one that fails raises a GoogleTest assertion; that
 * leaves only the edit's own function, so the calling test runs on after it.
 */
#include "support/OutsideEdit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace qmm {

namespace {

// A byte other than the file's first, so that the edit always changes a byte.
QByteArray OtherFirstByte(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray first = file.read(1);
    return QByteArray(1, first == "x" ? 'y' : 'x');
}

const struct {
    OutsideEdit edit;
    const char* name;
    void (*make)(const QString& path);
} kEdits[] = {
    {OutsideEdit::LeftAlone, "left alone", [](const QString&) {}},
    {OutsideEdit::WrittenIntoSameSize, "written into, same size",
     [](const QString& p) {
         const QByteArray other = OtherFirstByte(p);
         QFile file(p);
         // ReadWrite keeps the contents, where WriteOnly alone would empty the file; the byte then
         // lands at offset 0.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << p.toStdString();
         ASSERT_EQ(file.write(other), 1);
     }},
    {OutsideEdit::EditedInPlaceKeepingTimes, "edited in place, size and time put back",
     [](const QString& p) {
         ASSERT_TRUE(EditInPlaceKeepingTimes(p, 0, OtherFirstByte(p).toStdString()));
     }},
    {OutsideEdit::Touched, "touched",
     [](const QString& p) {
         // Null times set both the access and the modification time to now.
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), nullptr, 0), 0);
     }},
    {OutsideEdit::ReplacedByACopy, "replaced by a copy of its bytes",
     [](const QString& p) {
         ASSERT_TRUE(QFile::copy(p, p + ".copy"));
         // rename puts the copy over the existing name in one step; QFile::rename refuses a target
         // that exists.
         ASSERT_EQ(
             ::rename(QFile::encodeName(p + ".copy").constData(), QFile::encodeName(p).constData()),
             0);
     }},
    {OutsideEdit::CutShort, "cut short",
     [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFileInfo(p).size() / 2)); }},
    {OutsideEdit::MadeLonger, "made longer",
     [](const QString& p) {
         QFile file(p);
         ASSERT_TRUE(file.open(QIODevice::Append)) << p.toStdString();
         // Eleven bytes: CR, LF and the nine characters of the text.
         ASSERT_EQ(file.write("\r\nadded = 1"), 11);
     }},
    {OutsideEdit::Removed, "removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }},
    {OutsideEdit::ReplacedByAFolder, "replaced by a folder",
     [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QDir().mkdir(p));
     }},
};

const auto& Row(OutsideEdit edit) {
    // An edit without a row aborts the test program, as there is no row to refer to.
    for (const auto& row : kEdits)
        if (row.edit == edit) return row;
    std::abort();
}

}  // namespace

const char* OutsideEditName(OutsideEdit edit) {
    return Row(edit).name;
}

void MakeOutsideEdit(OutsideEdit edit, const QString& path) {
    Row(edit).make(path);
}

bool EditInPlaceKeepingTimes(const QString& path, qint64 offset, std::string_view bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) return false;
    {
        // The block closes the file, and so flushes QFile's buffer, before the times are put back.
        // Bytes reaching the file after that would give it a new modification time again.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) ||
            file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return false;
    }
    // The stamps go back with their nanoseconds, so a comparison finer than a second sees no
    // difference either.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

}  // namespace qmm
