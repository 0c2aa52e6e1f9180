// The journal's text, !Journal.txt in the Mods folder: what it names, its records, how it is read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameFolder.h"

namespace qmm {

// Far beyond any mod: a journal past them is damaged, and is refused without reading it whole.
inline constexpr std::size_t kMaxJournalEntries = 100000;
inline constexpr qint64 kMaxJournalBytes = qint64(64) << 20;

// Prepared: the new contents are being staged and no file was replaced yet, so recovery only
// clears them away. Committed: every one is staged, and recovery puts them in place.
enum class JournalState { Prepared, Committed };

// One file of a change.
struct JournalEntry {
    QString target;  // the file the new content is renamed over
    QString staged;  // the new content until then: StagedPath(target, run)
    // The file's place below the game folder as the change named it (the link itself
    // when it was one), and for a link the file it led to. Recovery finds the files by these,
    // however the later run names the folder. A journal of the previous version has neither.
    QString name;
    QString link;
    // The new content's hash as hex, known once it is staged: XXH3-128 (32 digits), or SHA-256
    // (64) in a journal of the previous version.
    QByteArray hash;
    // The XXH3-128 of what the file held when the change was made from it; empty when there
    // was no file (or in a journal of the previous version).
    QByteArray old;
};

struct ParsedJournal {
    JournalState state = JournalState::Prepared;
    std::vector<JournalEntry> entries;
};

// The journal's whole text. Paths go in as hex, so no character of a name can disturb it.
std::string JournalText(JournalState state, const std::vector<JournalEntry>& entries);

// Reads a journal's text in one pass over its lines, a previous version's too. Anything the
// program does not write is damage, and the error says what: a line that is no record, a record
// twice or unknown, a bad count, a bad path.
std::expected<ParsedJournal, std::string> ParseJournal(std::string_view text);

// A name for one change's staged files, new for each change, so that two writers (one of them
// let in by a lock file deleted under the other) never write into the same staged file, and
// a writer can tell its own journal from another's.
QString NewRunId();

// Where a file's new content waits beside it until it is renamed over it, in the change run.
// Only such names are ever renamed or removed by recovery, so a journal that names another is
// damaged.
QString StagedPath(const QString& target, const QString& run);

// Whether staged is a name StagedPath gives target: of some run, or the one fixed name of the
// previous version (whose journals are still finished).
bool IsStagedPathOf(const QString& staged, const QString& target);

// A file's name as an entry keeps it: its path below root, or the empty text where it lies
// elsewhere.
QString NameBelow(const QString& root, const QString& path);

// Where the journal lives: Mods/!Journal.txt by that very name, which only this program writes,
// so that every command finds it, or finds none, without listing a Mods folder of many mods.
QString JournalPath(const GameFolder& folder);

// The journal's own name stays fixed, so that a reader finds a pending change without
// listing the Mods folder; the lock check before each write of it keeps a second writer off.
// It goes in place by a rename too, from StagedPath(JournalPath(folder), run): a crash while it
// is written leaves no stray temporary file, only one that recovery removes.
QString JournalStagedPath(const GameFolder& folder, const QString& run);

// The journal's staged files that a crash may have left: the previous version's fixed one and
// those of any run.
QStringList LeftJournalStagedPaths(const GameFolder& folder);

}  // namespace qmm
