/*
 * Turns a pending change into journal text and back, and builds and recognises the names of the
 * staged files that go with it. JournalText writes numbered records; ParseJournal reads the same
 * records into entries and stops with an error at the first thing that does not fit, so a caller
 * gets a whole journal or none. Both share the state words and the hex form of paths defined at
 * the top. A run id from NewRunId goes into StagedPath, and IsStagedPathOf later tests such names,
 * both for parsed entries and for files found in the Mods folder.
 */
#include "platform/journal/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "records/SaveSystem.h"

namespace qmm {

namespace {

// ParseJournal compares these words exactly, case included, so a changed word would make journals
// already on disk unreadable.
constexpr std::string_view kPrepared = "prepared";
constexpr std::string_view kCommitted = "committed";
const QString kStagedSuffix = QStringLiteral(".qmm-staged");
// A run's id: this many lowercase hex digits after kStagedSuffix and a dash.
constexpr qsizetype kRunIdDigits = 8;

// Capitals are refused, because NewRunId writes base 16 in lowercase: 0000beef passes, 0000BEEF
// and beef do not.
bool IsRunId(QStringView id) {
    return id.size() == kRunIdDigits && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

// Two digits for each byte of the encoded name, so "a.b" becomes 612e62 and no line break or
// record mark can appear in the value.
std::string ToHex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

// Strict: a journal whose hex has anything else in it is damaged, not read around.
std::optional<QString> FromHex(std::string_view hex) {
    // An odd length would leave half a byte, and an empty value could name no file.
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex, so without this test a damaged path
    // would decode to a different one.
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // fromRawData only borrows the characters; that is enough, as fromHex returns its own bytes
    // before hex can go away.
    return QFile::decodeName(QByteArray::fromHex(
        QByteArray::fromRawData(hex.data(), static_cast<qsizetype>(hex.size()))));
}

}  // namespace

std::string JournalText(JournalState state, const std::vector<JournalEntry>& entries) {
    // It has to start with '#': ParseJournal passes over such a line only when it is the first.
    std::string text = "### Pending change of Quorrin's Mod Manager ###";
    AppendRecord(text, "State", state == JournalState::Committed ? kCommitted : kPrepared);
    // With the count written ahead, a journal that has lost the Staged or Target record of a file
    // is refused instead of being finished in part.
    AppendRecord(text, "Count", std::to_string(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto n = std::to_string(i + 1);
        const auto& entry = entries[i];
        // Staged and Target as the previous version reads them.
        AppendRecord(text, "Staged" + n, ToHex(entry.staged));
        AppendRecord(text, "Target" + n, ToHex(entry.target));
        // Optional fields are left out when empty, since FromHex refuses an empty value and the
        // whole journal would then count as damaged.
        if (!entry.name.isEmpty()) AppendRecord(text, "Name" + n, ToHex(entry.name));
        if (!entry.link.isEmpty()) AppendRecord(text, "Link" + n, ToHex(entry.link));
        if (!entry.hash.isEmpty()) AppendRecord(text, "Hash" + n, entry.hash.toStdString());
        if (!entry.old.isEmpty()) AppendRecord(text, "Old" + n, entry.old.toStdString());
    }
    return text;
}

// Works in three steps: lines into a map, then the state, count and keys, then the entries. The
// map holds views into text, which must stay alive during the call; the result holds copies.
std::expected<ParsedJournal, std::string> ParseJournal(std::string_view text) {
    std::unordered_map<std::string_view, std::string_view> records;
    records.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    bool first = true;
    // The last line sets start to size + 1, which ends the loop: "a\nb" gives starts 0 and 2, then
    // 4. A closing line break gives one empty line more, which is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const bool heading = first && line.starts_with('#');
        first = false;
        if (heading || line.empty()) continue;
        if (!line.starts_with(kHeaderOpen)) return std::unexpected("a line that is no record");
        line.remove_prefix(kHeaderOpen.size());
        const auto close = line.find(kHeaderClose);
        if (close == std::string_view::npos) return std::unexpected("a line that is no record");
        const auto key = line.substr(0, close);
        auto value = line.substr(close + kHeaderClose.size());
        if (!DataLineValue(value, value)) return std::unexpected("a line that is no record");
        // emplace keeps the earlier value and reports false, so a repeated key is refused, not
        // silently settled.
        if (!records.emplace(key, value).second)
            return std::unexpected("the record " + std::string(key) + " stands twice");
    }
    const auto get = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto found = records.find(key);
        if (found == records.end()) return std::nullopt;
        return found->second;
    };

    ParsedJournal journal;
    const auto state = get("State");
    if (!state || (*state != kPrepared && *state != kCommitted))
        return std::unexpected("no state it knows");
    journal.state = *state == kCommitted ? JournalState::Committed : JournalState::Prepared;
    const auto countText = get("Count");
    // from_chars stops at the first character that is no digit, so "12x" would pass as 12 without
    // the check that all of it was used.
    const auto number = [](std::string_view text, std::size_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    std::size_t count = 0;
    // Each file needs at least Staged and Target, so 8 records allow a count of at most 4. This
    // bounds the reserve below by what the text really holds; a count still too high fails later
    // on a missing record.
    if (!countText || !number(*countText, count) || count > kMaxJournalEntries ||
        count > records.size() / 2)
        return std::unexpected("no count of files it can trust");

    // Every record is State, Count or a field of one of the files, numbered 1 to count.
    static constexpr std::string_view kFields[] = {"Staged", "Target", "Name",
                                                   "Link",   "Hash",   "Old"};
    for (const auto& [key, value] : records) {
        if (key == "State" || key == "Count") continue;
        bool known = false;
        for (const auto field : kFields) {
            if (!key.starts_with(field)) continue;
            const auto digits = key.substr(field.size());
            std::size_t n = 0;
            // "Old12" leaves "12". A leading zero is refused, as "Staged01" would read as 1 but
            // never be looked up. number fails on empty digits, so digits[0] is reached only when
            // there is one.
            known = number(digits, n) && digits[0] != '0' && n >= 1 && n <= count;
            break;
        }
        if (!known) return std::unexpected("the record " + std::string(key) + ", unknown");
    }

    journal.entries.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const auto n = std::to_string(i);
        const auto bad = [&](std::string_view what) {
            return std::unexpected("no usable " + std::string(what) + " of file " + n);
        };
        JournalEntry entry;
        const auto staged = get("Staged" + n);
        const auto target = get("Target" + n);
        std::optional<QString> path;
        if (!staged || !(path = FromHex(*staged))) return bad("staged file");
        entry.staged = *path;
        if (!target || !(path = FromHex(*target))) return bad("target");
        entry.target = *path;
        // Only the program's own staged files are ever renamed or removed.
        if (!IsStagedPathOf(entry.staged, entry.target)) return bad("staged file");
        if (const auto name = get("Name" + n)) {
            if (!(path = FromHex(*name))) return bad("name");
            entry.name = *path;
            // Empty elements are kept by the split, so "a//b" and "a/" are refused along with
            // "a/../b".
            const auto elements = entry.name.split(QLatin1Char('/'));
            if (entry.name.startsWith(QLatin1Char('/')) || entry.name.contains(QChar(0)))
                return bad("name");
            for (const auto& element : elements)
                if (element.isEmpty() || element == QLatin1String(".") ||
                    element == QLatin1String(".."))
                    return bad("name");
        }
        if (const auto link = get("Link" + n)) {
            // Recovery looks for the link at the entry's name, so a link without a name could not
            // be checked.
            if (entry.name.isEmpty() || !(path = FromHex(*link))) return bad("link");
            entry.link = *path;
        }
        if (const auto hash = get("Hash" + n)) {
            // FromHex serves only as a test for hex here. The length matters later, as recovery
            // picks the hash algorithm by it.
            if ((hash->size() != 32 && hash->size() != 64) || !FromHex(*hash)) return bad("hash");
            // Recovery compares hashes byte for byte, and toHex gives lowercase.
            entry.hash = QByteArray(hash->data(), qsizetype(hash->size())).toLower();
        }
        if (const auto old = get("Old" + n)) {
            if (old->size() != 32 || !FromHex(*old)) return bad("old hash");
            entry.old = QByteArray(old->data(), qsizetype(old->size())).toLower();
        }
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

// A 32-bit number needs at most eight hex digits; shorter ones are padded, so 0xbeef becomes
// 0000beef, since IsRunId accepts no other length.
QString NewRunId() {
    return QString::number(QRandomGenerator::system()->generate(), 16)
        .rightJustified(kRunIdDigits, QLatin1Char('0'));
}

QString StagedPath(const QString& target, const QString& run) {
    return target + kStagedSuffix + QLatin1Char('-') + run;
}

bool IsStagedPathOf(const QString& staged, const QString& target) {
    if (!staged.startsWith(target) ||
        !QStringView(staged).mid(target.size()).startsWith(kStagedSuffix))
        return false;
    // For target a.txt, "a.txt.qmm-staged" leaves nothing and "a.txt.qmm-staged-0000beef" leaves
    // "-0000beef"; both pass, any other ending fails.
    const auto rest = QStringView(staged).mid(target.size() + kStagedSuffix.size());
    return rest.isEmpty() || (rest.startsWith(QLatin1Char('-')) && IsRunId(rest.mid(1)));
}

// Compares cleaned text only: links are not resolved and case counts. The closing slash on the
// prefix keeps /games/ab/x from passing as below /games/a, and root itself gives the empty text.
QString NameBelow(const QString& root, const QString& path) {
    QString prefix = QDir::cleanPath(root);
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(prefix) && clean.size() > prefix.size() ? clean.mid(prefix.size())
                                                                    : QString();
}

QString JournalPath(const GameFolder& folder) {
    return folder.ModsFolder() + QStringLiteral("/!Journal.txt");
}

QString JournalStagedPath(const GameFolder& folder, const QString& run) {
    return StagedPath(JournalPath(folder), run);
}

QStringList LeftJournalStagedPaths(const GameFolder& folder) {
    const QString journal = JournalPath(folder);
    const QDir mods(folder.ModsFolder());
    const QString prefix = QFileInfo(journal).fileName() + kStagedSuffix;
    // Every writer looks, in a Mods folder of maybe many thousand mods: the names are compared
    // as the system gives them, and only one that matches becomes a QString.
#ifdef Q_OS_WIN
    const std::filesystem::path modsPath(mods.path().toStdWString());
#else
    const std::filesystem::path modsPath(QFile::encodeName(mods.path()).toStdString());
    const QByteArray wanted = QFile::encodeName(prefix);
#endif
    QStringList found;
    std::error_code error;
    // The error_code overloads report a failure without throwing. A missing or unreadable folder
    // ends the loop, and what was found until then is returned.
    for (std::filesystem::directory_iterator it(modsPath, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path fileName = it->path().filename();
#ifdef Q_OS_WIN
        const QString name = QString::fromStdWString(fileName.native());
        if (!name.startsWith(prefix)) continue;
#else
        if (!std::string_view(fileName.native()).starts_with(wanted.constData())) continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(fileName.native()));
#endif
        // Files only, as a link to one; a folder of the name is not a staged file.
        std::error_code typeError;
        // is_directory follows links and gives false when the type cannot be read, so such an
        // entry is still judged by its name.
        if (it->is_directory(typeError)) continue;
        // The prefix test alone would let "!Journal.txt.qmm-staged-old" through; the full check
        // also wants a valid run id or nothing after the suffix.
        if (const QString path = mods.filePath(name); IsStagedPathOf(path, journal)) found << path;
    }
    return found;
}

}  // namespace qmm
