// Journal recovery on any journal text: it finishes the change and removes the journal, or it
// refuses, keeps the journal byte for byte and, where it says so, touches no file. Linear time
// on any input (the fuzzer's timeout would catch a slow one).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "platform/journal/Recovery.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Put(const QString& path, const std::string& text) {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), qint64(text.size()));
}

std::map<QString, std::string> Files(const QString& root) {
    std::map<QString, std::string> files;
    for (const auto& sub : {QStringLiteral("/data"), QStringLiteral("/Mods")})
        for (const auto& name : QDir(root + sub).entryList(QDir::Files | QDir::Hidden)) {
            const auto text = ReadTextFile(root + sub + QLatin1Char('/') + name);
            files[sub + QLatin1Char('/') + name] = text ? *text : "<unreadable>";
        }
    return files;
}

}  // namespace

// Input: the journal text. The folder holds a target with its staged file, which the journal
// may name (the seeds do: data/a.ini is 646174612f612e696e69 as hex).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Memory-backed where there is such a place: every run writes and syncs several files.
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/qmm-fuzz-journal-XXXXXX"));
    const QString root = dir.path() + QStringLiteral("/app");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/Mods"));
    QDir().mkpath(root + QStringLiteral("/data"));
    Put(root + QStringLiteral("/data/a.ini"), "old a");
    Put(root + QStringLiteral("/data/a.ini.qmm-staged"), "new a");
    const std::string journal(reinterpret_cast<const char*>(data), size);
    const GameFolder folder(root);
    Put(JournalPath(folder), journal);

    const auto lock = FolderLock::Take(folder, std::chrono::milliseconds(0));
    Check(lock.has_value());
    const auto before = Files(root);
    const auto recovered = RecoverJournal(folder, *lock);
    if (recovered) {
        Check(!QFileInfo::exists(JournalPath(folder)));
    } else {
        const auto kept = ReadTextFile(JournalPath(folder));
        Check(kept && *kept == journal);
        if (recovered.error().message.find("no file was touched") != std::string::npos ||
            recovered.error().message.find("Nothing was changed") != std::string::npos)
            Check(Files(root) == before);
    }
    return 0;
}
