// Reading .zip and .7z archives into memory, never onto disk, with every size capped.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace qmm {

// Reads .zip and .7z archives into memory, never onto disk: an archive is a download from a
// stranger, so its entry names are checked and never used as paths, and every size is capped.

struct ArchiveLimits {
    std::size_t maxEntryBytes = std::size_t(16) << 20;  // one kept entry
    std::size_t maxKeptBytes = std::size_t(64) << 20;   // all kept entries together
    // Everything unpacked, kept or not: bounds the work a small archive can ask for.
    std::size_t maxReadBytes = std::size_t(256) << 20;
    std::size_t maxEntries = 10000;
};

struct ArchiveEntry {
    std::string path;  // as the archive names it, "/" or "\" between elements
    std::string bytes;
};

// Whether a path names an archive this reader opens: it ends in ".zip" or ".7z", any case.
bool IsArchivePath(const QString& path);

// Whether an entry name stays inside the archive: not absolute, no drive or share, no NUL,
// and no ".." that climbs above its top.
bool IsConfinedEntryPath(std::string_view path);

// The ordinary-file entries for which keep(path) is true, in archive order; the others are
// read through and dropped. The whole archive is refused (Invalid, naming shown and the entry)
// when it is damaged or not a zip or 7z archive, when any entry's name climbs out, or when an
// entry or the archive is larger than the limits allow.
Result<std::vector<ArchiveEntry>> ReadArchiveFile(const QString& path,
                                                  const std::function<bool(std::string_view)>& keep,
                                                  const ArchiveLimits& limits = {});

// The same for an archive already in memory; shown names it in messages.
Result<std::vector<ArchiveEntry>> ReadArchiveBytes(
    std::string_view bytes, std::string_view shown,
    const std::function<bool(std::string_view)>& keep, const ArchiveLimits& limits = {});

}  // namespace qmm
