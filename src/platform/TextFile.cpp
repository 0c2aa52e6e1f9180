#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include "platform/FileOwner.h"
#include "platform/MappedFile.h"
#include "records/SaveSystem.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

std::string Reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

}  // namespace

namespace {

// The checks before a file is opened: a pipe or a device would block or never end, so only
// ordinary files are texts.
Status Readable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return ReadError(ErrorKind::NotFound, path, "no such file");
    if (info.isDir()) return ReadError(ErrorKind::ReadFailed, path, "it is a folder");
    if (!info.isFile()) return ReadError(ErrorKind::ReadFailed, path, "it is not an ordinary file");
    return {};
}

#ifndef _WIN32

std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp Stamp(const struct stat& info) {
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
            Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

// Whether a change right after the read could leave the stamp as it is: the file changed
// within a tick of the file system's clock before the read began. Times in whole seconds
// (FAT keeps two) get a wider margin than the kernel's clock ticks need.
bool Recent(const FileStamp& stamp, std::int64_t readStart) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    const bool coarse = stamp.changed % kSecond == 0 && stamp.modified % kSecond == 0;
    return stamp.changed > readStart - (coarse ? 3 : 1) * kSecond;
}

std::int64_t RealTimeNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Large pages for a large text not yet touched: a fault per 2 MiB instead of per 4 KiB, which
// otherwise costs more than the read itself.
void AdviseLargePages([[maybe_unused]] char* p, [[maybe_unused]] std::size_t n) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = 2u << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kLarge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Reads up to n bytes into p; the bytes read, or the errno of a failed read.
std::pair<std::size_t, int> ReadInto(int fd, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return {got, errno};
        }
        if (r == 0) break;
        got += std::size_t(r);
    }
    return {got, 0};
}

#endif

}  // namespace

Result<std::string> ReadTextFile(const QString& path) {
    auto read = ReadStampedTextFile(path);
    if (!read) return std::unexpected(read.error());
    return std::move(read->text);
}

#ifndef _WIN32

std::optional<FileStamp> StampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return Stamp(info);
}

std::optional<FileStamp> StampOf(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    return Stamp(info);
}

namespace {

// A file opened at readStart with the stamp before, read into memory that is not filled first.
Result<StampedText> ReadOpened(const QString& path, int file, const struct stat& before,
                               std::int64_t readStart) {
    // Straight into the text, which is not zero-filled first: one pass over the bytes.
    StampedText read;
    const auto expected = std::size_t(before.st_size);
    int error = 0;
    // The size handed to the operation is not trusted: GCC 12's library can hand it the
    // capacity instead.
    read.text.resize_and_overwrite(expected, [&](char* p, std::size_t) {
        AdviseLargePages(p, expected);
        const auto [got, failed] = ReadInto(file, p, expected);
        error = failed;
        return got;
    });
    // A file longer than it said grows the text; only then is it copied as it grows.
    while (error == 0 && read.text.size() >= expected) {
        char more[64 * 1024];
        const auto [got, failed] = ReadInto(file, more, sizeof more);
        error = failed;
        read.text.append(more, got);
        if (got < sizeof more) break;
    }
    if (error != 0) return ReadError(ErrorKind::ReadFailed, path, std::strerror(error));

    struct stat after {};
    if (::fstat(file, &after) == 0) {
        const FileStamp stamp = Stamp(after);
        if (stamp == Stamp(before) && stamp.size == read.text.size() && !Recent(stamp, readStart))
            read.stamp = stamp;
    }
    return read;
}

// Opens an ordinary file to read: its descriptor and its stamp before the read.
Result<std::pair<int, struct stat>> OpenToRead(const QString& path) {
    if (auto readable = Readable(path); !readable) return std::unexpected(readable.error());
    // Non-blocking, so that a pipe put there since the check cannot hold the open.
    const int file =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return ReadError(ErrorKind::ReadFailed, path, std::strerror(errno));
    struct stat before {};
    const bool stated = ::fstat(file, &before) == 0;
    const int error = errno;
    if (!stated || !S_ISREG(before.st_mode)) {
        ::close(file);
        return ReadError(ErrorKind::ReadFailed, path,
                         stated ? "it is not an ordinary file" : std::strerror(error));
    }
    return std::pair{file, before};
}

}  // namespace

Result<StampedText> ReadStampedTextFile(const QString& path) {
    const std::int64_t readStart = RealTimeNow();
    auto opened = OpenToRead(path);
    if (!opened) return std::unexpected(opened.error());
    const Descriptor file(opened->first);
    return ReadOpened(path, file.Get(), opened->second, readStart);
}

Result<SharedText> ReadSharedTextFile(const QString& path, const VouchedHash* vouched) {
    const std::int64_t readStart = RealTimeNow();
    auto opened = OpenToRead(path);
    if (!opened) return std::unexpected(opened.error());
    const Descriptor file(opened->first);
    const struct stat& before = opened->second;
    const FileStamp stamp = Stamp(before);
    // Only a file whose stamp can vouch for it: its pages show it as it is, not as it was.
    constexpr std::uint64_t kMapFrom = 1 << 20;
    if (stamp.size >= kMapFrom && !Recent(stamp, readStart)) {
        // With its hash vouched for, no page need be read now, nor perhaps ever.
        const bool known = vouched && vouched->stamp == stamp;
        if (auto bytes = MapFile(file.Get(), std::size_t(stamp.size), !known)) {
            SharedText shared{PieceText::OfFile(std::move(bytes), std::size_t(stamp.size)), stamp};
            // Made while the file is known to be as read, for the check that it still is.
            if (known) {
                shared.text.KeepHash(vouched->hash);
                if (vouched->marks) shared.text.KeepMarks(vouched->marks);
            } else
                (void)ContentHash(shared.text);
            if (StampOf(file.Get()) == stamp) return shared;
        }
    }
    auto read = ReadOpened(path, file.Get(), before, readStart);
    if (!read) return std::unexpected(read.error());
    SharedText shared{std::move(read->text), read->stamp};
    if (vouched && read->stamp == vouched->stamp) shared.text.KeepHash(vouched->hash);
    return shared;
}

#else

std::optional<FileStamp> StampOf(const QString&) {
    return std::nullopt;
}

std::optional<FileStamp> StampOf(int) {
    return std::nullopt;
}

Result<StampedText> ReadStampedTextFile(const QString& path) {
    if (auto readable = Readable(path); !readable) return std::unexpected(readable.error());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadError(ErrorKind::ReadFailed, path, Reason(file));
    StampedText read;
    bool failed = false;
    const auto expected = std::size_t(std::max<qint64>(file.size(), 0));
    read.text.resize_and_overwrite(expected, [&](char* p, std::size_t) {
        const std::size_t n = expected;
        std::size_t got = 0;
        while (got < n) {
            const auto r = file.read(p + got, qint64(n - got));
            if (r < 0) failed = true;
            if (r <= 0) break;
            got += std::size_t(r);
        }
        return got;
    });
    for (char more[64 * 1024]; !failed;) {
        const auto r = file.read(more, sizeof more);
        if (r < 0) failed = true;
        if (r <= 0) break;
        read.text.append(more, std::size_t(r));
    }
    if (failed) return ReadError(ErrorKind::ReadFailed, path, Reason(file));
    return read;
}

Result<SharedText> ReadSharedTextFile(const QString& path, const VouchedHash*) {
    auto read = ReadStampedTextFile(path);
    if (!read) return std::unexpected(read.error());
    return SharedText{std::move(read->text), read->stamp};
}

#endif

Status WriteTextFile(const QString& path, std::string_view text) {
    const QFileInfo info(path);
    if (info.isDir()) return WriteError(path, "it is a folder");
    if (IsReadOnly(info)) return WriteError(path, kReadOnlyFile);
    QSaveFile file(path);
    // Never fall back to writing in place: that is what tears files.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered flush drops the error of a short write (full disk, file size
    // limit), and QSaveFile would then commit a torn file as a success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return WriteError(path, Reason(file));
    KeepOwner(file.handle(), path);
    std::size_t done = 0;
    while (done < text.size()) {
        const qint64 n = file.write(text.data() + done, static_cast<qint64>(text.size() - done));
        if (n <= 0) {
            const auto reason = Reason(file);
            file.cancelWriting();
            return WriteError(path, reason);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!file.commit()) return WriteError(path, Reason(file));
    return {};
}

bool FileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

Status AppendLine(const QString& path, std::string_view line) {
    auto text = ReadTextFile(path);
    if (!text) {
        if (text.error().kind != ErrorKind::NotFound) return std::unexpected(text.error());
        text.emplace();
    }
    AppendCrLfLine(*text, line);
    return WriteTextFile(path, *text);
}

Result<std::string> FileContentHash(const QString& path) {
    auto hashed = StampedFileContentHash(path);
    if (!hashed) return std::unexpected(hashed.error());
    return std::move(hashed->hash);
}

Result<StampedHash> StampedFileContentHash(const QString& path) {
#ifndef _WIN32
    const std::int64_t readStart = RealTimeNow();
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(ErrorKind::ReadFailed,
                    "Cannot read " + DisplayPath(path) + ": " + file.errorString().toStdString());
    [[maybe_unused]] const auto before = StampOf(file.handle());
    // Marks of a large file, for the hash of an edit of it (a replay on an original).
    ContentHasher hasher(before && before->size >= 2 * HashMarks::kEvery);
    // Not zero-filled, and small enough to stay in the cache between the read and the hash.
    constexpr std::size_t kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    std::uint64_t size = 0;
    for (;;) {
        const auto n = file.read(piece.get(), qint64(kPiece));
        if (n < 0)
            return Fail(ErrorKind::ReadFailed, "Cannot read " + DisplayPath(path) + ": " +
                                                   file.errorString().toStdString());
        if (n == 0) break;
        hasher.Add({piece.get(), std::size_t(n)});
        size += std::uint64_t(n);
    }
    StampedHash hashed{hasher.Hash(), std::nullopt, hasher.Marks()};
#ifndef _WIN32
    if (before && StampOf(file.handle()) == before && before->size == size &&
        !Recent(*before, readStart))
        hashed.stamp = before;
#endif
    return hashed;
}

}  // namespace qmm
