// The archive reader on any bytes, and the mod name rules on any name. What the reader keeps
// stays within its limits and has names that stay inside the archive, and tighter limits only
// ever refuse what looser ones keep. Every name CheckModName accepts reads back from the mod
// list and the registry as itself, and is one file right in the Mods folder.
#include <QDir>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mods/ActiveRegistry.h"
#include "mods/ModListReader.h"
#include "mods/SafeModName.h"
#include "platform/ArchiveReader.h"
#include "platform/GameFolder.h"
#include "records/SaveSystem.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Any(std::string_view) {
    return true;
}

void CheckArchive(std::string_view bytes) {
    ArchiveLimits tight;
    tight.maxEntryBytes = 512;
    tight.maxKeptBytes = 1024;
    tight.maxReadBytes = 8192;
    tight.maxEntries = 16;
    const auto small = ReadArchiveBytes(bytes, "fuzz", Any, tight);
    const auto large = ReadArchiveBytes(bytes, "fuzz", Any);
    if (large) {
        std::size_t kept = 0;
        for (const auto& entry : *large) {
            Check(IsConfinedEntryPath(entry.path));
            Check(entry.bytes.size() <= ArchiveLimits{}.maxEntryBytes);
            kept += entry.bytes.size();
        }
        Check(kept <= ArchiveLimits{}.maxKeptBytes);
    }
    if (!small) return;
    Check(large.has_value());
    Check(small->size() == large->size());
    for (std::size_t i = 0; i < small->size(); ++i) {
        Check((*small)[i].path == (*large)[i].path);
        Check((*small)[i].bytes == (*large)[i].bytes);
        Check((*small)[i].bytes.size() <= tight.maxEntryBytes);
    }
}

void CheckName(std::string_view name) {
    if (!CheckModName(name)) return;
    Check(!name.empty() && name.size() <= kMaxModNameBytes);
    Check(ModNames(name) == std::vector<std::string>{std::string(name)});
    Check(name.find_first_of("/\\\r\n") == std::string_view::npos);
    const std::string line = RegistryLine(name);
    Check(FindRecord(name, line) == "Enabled");
    for (std::size_t n = 1; n < name.size(); ++n)
        Check(FindRecord(name.substr(0, n), line).empty());
    static const QString base = QDir::tempPath() + QStringLiteral("/qmm-fuzz-mods");
    const auto path = ResolvePath(base, std::string(name) + ".txt");
    Check(path.has_value());
    Check(QFileInfo(*path).absolutePath() == QFileInfo(base).absoluteFilePath());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckArchive(input);
    CheckName(input.substr(0, std::min<std::size_t>(input.find('\n'), 200)));
    return 0;
}
