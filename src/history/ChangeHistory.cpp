/*
 * Keeps the history of what mods changed in the game's files as text in a !History folder, and
 * checks it on reading before anything is built on it. Load parses the index, then the records and
 * originals it names, and refuses the history on damage; unusable undo lists are held as an error
 * instead. For a change, Files turns the new index, records and log entries into texts for the
 * caller to write, while KeepOriginal puts originals in place itself and notes what it made, so
 * that UndoPrepared can take it back. CollectHistoryGarbage later deletes what neither index nor
 * undo lists name, unless a journal exists.
 */
#include "history/ChangeHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

#include "history/HistoryPlan.h"
#include "platform/FileError.h"
#include "platform/FileOwner.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

// The heads are compared as whole lines, so a text whose head ends in another number is refused
// before its content is looked at.
constexpr std::string_view kIndexHead = "Quorrin's Mod Manager change history 1";
constexpr std::string_view kRecordHead = "Quorrin's Mod Manager change record 1";
constexpr std::string_view kUndoHead = "Quorrin's Mod Manager undo lists 1";

// An unexpected value converts to any Result or Status, so the parsers and the checks on disk can
// return it alike.
std::unexpected<Error> Damaged(std::string why) {
    return Fail(ErrorKind::Invalid, std::move(why));
}

// Reads a text line by line (CR LF or LF), and raw blocks of a given length between lines.
class Reader {
public:
    // Holds a view only: the text must outlive the reader and the lines and blocks taken from it.
    explicit Reader(std::string_view text) : m_text(text) {}

    // A text that ends in a line break is at its end right after its last line, so no empty line
    // is read behind it.
    bool AtEnd() const { return m_at >= m_text.size(); }

    // "a\r\nb" gives "a", then "b": a last line needs no break. At the end of the text it gives an
    // empty line and still counts it, which lets a parser ask for a required line without looking
    // first.
    std::string_view Line() {
        const auto end = m_text.find('\n', m_at);
        auto line = m_text.substr(
            m_at, end == std::string_view::npos ? std::string_view::npos : end - m_at);
        m_at = end == std::string_view::npos ? m_text.size() : end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++m_line;
        return line;
    }

    // length bytes and the line break after them.
    std::optional<std::string_view> Block(std::uint64_t length) {
        // Compared with what is left rather than by adding to m_at, as a huge length from a
        // damaged file would overflow the sum. m_at never passes the size, so the subtraction
        // cannot wrap.
        if (length > m_text.size() - m_at) return std::nullopt;
        const auto block = m_text.substr(m_at, std::size_t(length));
        m_at += std::size_t(length);
        // The break is not part of the length. If none stands here, the length is wrong or the
        // text was changed, and the block is refused.
        if (m_text.substr(m_at).starts_with(kCrLf)) {
            m_at += 2;
        } else if (m_text.substr(m_at).starts_with("\n")) {
            m_at += 1;
        } else {
            return std::nullopt;
        }
        // A message names a line as an editor counts it: the block's own lines and its break.
        m_line += std::size_t(std::count(block.begin(), block.end(), '\n')) + 1;
        return block;
    }

    // The line read last, counted from 1, so an error raised after Line or Block names the line at
    // fault.
    std::size_t LineNumber() const { return m_line; }
    // The offset of the next unread byte. Parsers take it before reading a line, to know where a
    // check line begins.
    std::size_t At() const { return m_at; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 0;
};

// Splits at single spaces and gives at least one field, so callers may look at fields[0] even for
// an empty line. Two spaces in a row, or one at the end, give an empty field: "a " becomes "a" and
// "". The fields are views into the line.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// Takes a field only if all of it is the number: "0" and "70" pass, while "", "07", "+7", "7x" and
// a value too large for T give nothing. A minus is read for signed types only.
template <class T>
std::optional<T> Number(std::string_view field) {
    T value{};
    if (field.empty() || (field.size() > 1 && field[0] == '0')) return std::nullopt;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// Joins the fields with one space each and ends the line. Nothing is escaped here, so a field that
// may hold a space or a line break must come through EscapeField. The views may point into
// temporaries of the call, which live until it returns.
void Line(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const auto field : fields) {
        if (!first) text += ' ';
        text += field;
        first = false;
    }
    text += kCrLf;
}

// Takes a signed number, for the file times, which may be negative.
std::string Decimal(std::int64_t n) {
    return std::to_string(n);
}

// The last line of an index or record: the hash of every byte before it, so that a hand edit
// or damage anywhere shows. A text written before there was one has none and is checked
// against the rest of the history only.
constexpr std::string_view kCheckField = "check";

// Must be the last step of building a text: the hash covers what is there now, including the last
// line break, and anything added later makes the parsers refuse the text.
void AddCheck(std::string& text) {
    // Hashed before Line appends to the same text, so the check line is not part of its own hash.
    const auto hash = ContentHash(text);
    Line(text, {kCheckField, hash});
}

// Whether a check line read at lineStart of text is the hash of the bytes before it.
bool CheckMatches(std::string_view text, std::size_t lineStart, std::string_view hash) {
    // The form is checked first, so a field that is no hash fails without hashing the text.
    return IsContentHash(hash) && ContentHash(text.substr(0, lineStart)) == hash;
}

// Used for the index, the records and the undo lists alike; each parser puts the line number
// before it.
constexpr std::string_view kEditedByHand =
    "its check line does not match its content: it was edited by hand or damaged";

}  // namespace

// Makes any bytes into one field without spaces or line breaks: "My Mod 100%" becomes
// "My%20Mod%20100%25". Empty text becomes a lone "%", as an empty field could not be told from a
// doubled space. Bytes from 0x80 on stay as they are, so UTF-8 names remain readable.
std::string EscapeField(std::string_view bytes) {
    if (bytes.empty()) return "%";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string field;
    field.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would be negative, compare below the space and
        // give a wrong index into the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '%' || byte == 0x7f) {
            field += '%';
            // The high half comes first: a space, 0x20, gives '2' and then '0'.
            field += kDigits[byte >> 4];
            field += kDigits[byte & 15];
        } else {
            field += c;
        }
    }
    return field;
}

// Undoes EscapeField. It takes capital hex digits only, so "%2f" is refused while "%2F" is a
// slash. It also accepts an escape EscapeField would not have made, such as "%41" for "A"; Load
// finds such a text by writing it again and comparing.
Result<std::string> UnescapeField(std::string_view field) {
    if (field == "%") return std::string();
    if (field.empty()) return Damaged("an empty field");
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        // Two digits must follow. In "a%2" the % stands at 1, and 1 + 2 is not below the size 3,
        // so the field is refused before anything past its end is read.
        if (i + 2 >= field.size()) return Damaged("a broken %XX");
        const int high = digit(field[i + 1]);
        const int low = digit(field[i + 2]);
        if (high < 0 || low < 0) return Damaged("a broken %XX");
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// Null when the file is not tracked. The pointer leads into targets and does not outlast a change
// that makes the vector grow or move.
const TrackedTarget* HistoryIndex::Target(std::string_view key) const {
    for (const auto& target : targets)
        if (target.key == key) return &target;
    return nullptr;
}

TrackedTarget* HistoryIndex::Target(std::string_view key) {
    for (auto& target : targets)
        if (target.key == key) return &target;
    return nullptr;
}

// Looks by record number, not by place: the order of mods is the load order, which need not follow
// the numbers. Null when no mod has the record.
const HistoryMod* HistoryIndex::Mod(RecordNumber record) const {
    for (const auto& mod : mods)
        if (mod.record == record) return &mod;
    return nullptr;
}

// The order of the lines matters. All mods come before the targets, as ParseIndex looks a target's
// mods up among those read so far, and each target is followed at once by its mods line and then,
// if it has one, its at line.
std::string IndexText(const HistoryIndex& index) {
    std::string text(kIndexHead);
    text += kCrLf;
    Line(text, {"next", std::to_string(index.next)});
    for (const auto& mod : index.mods)
        Line(text, {"mod", std::to_string(mod.record), EscapeField(mod.name)});
    for (const auto& target : index.targets) {
        Line(text, {"target", EscapeField(target.key), target.original,
                    std::to_string(target.originalSize), target.written,
                    std::to_string(target.writtenSize), Decimal(target.writtenTime)});
        std::string mods = "mods";
        // A target without mods still gets the bare word "mods", since ParseIndex asks for the
        // line after every target.
        for (const auto record : target.mods) mods += " " + std::to_string(record);
        text += mods;
        text += kCrLf;
        // The offsets hold for the content whose hash is atWritten. Once the target was written
        // with other content they mean nothing, and the line is left out.
        if (!target.at.empty() && target.atWritten == target.written) {
            std::string at = "at " + target.atWritten;
            for (const auto offset : target.at) at += " " + std::to_string(offset);
            text += at;
            text += kCrLf;
        }
    }
    AddCheck(text);
    return text;
}

// Goes line by line and refuses the whole index at the first line that does not fit, as later
// steps rely on all of it. A missing check line is accepted here; Load notices it by comparing the
// text with what IndexText would write.
Result<HistoryIndex> ParseIndex(std::string_view text) {
    Reader reader(text);
    // Refers to the reader, not to a copy, so the message names the line reached when the error is
    // found.
    const auto bad = [&](std::string_view why) {
        return Damaged("line " + std::to_string(reader.LineNumber()) + ": " + std::string(why));
    };
    if (reader.Line() != kIndexHead) return bad("not a change history of this version");
    HistoryIndex index;
    bool sawNext = false;
    std::set<std::string> keys;
    bool sawCheck = false;
    while (!reader.AtEnd()) {
        const auto lineStart = reader.At();
        const auto line = reader.Line();
        // One empty line at the very end is let through; an empty line anywhere else falls to the
        // last branch and is refused.
        if (line.empty() && reader.AtEnd()) break;
        const auto fields = Fields(line);
        if (sawCheck) return bad("a line after the check line");
        if (fields[0] == kCheckField && fields.size() == 2) {
            // The hash is taken over the text up to lineStart, that is, everything AddCheck saw
            // when it wrote the line.
            if (!CheckMatches(text, lineStart, fields[1])) return bad(kEditedByHand);
            sawCheck = true;
        } else if (fields[0] == "next" && fields.size() == 2 && !sawNext) {
            const auto next = Number<RecordNumber>(fields[1]);
            if (!next || *next == 0) return bad("a bad next record number");
            index.next = *next;
            sawNext = true;
        } else if (fields[0] == "mod" && fields.size() == 3) {
            const auto record = Number<RecordNumber>(fields[1]);
            auto name = UnescapeField(fields[2]);
            if (!record || !name) return bad("a bad mod line");
            // The mod lines give the load order; a record is named once.
            if (index.Mod(*record)) return bad("a mod named twice");
            index.mods.push_back({*record, std::move(*name)});
        } else if (fields[0] == "target" && fields.size() == 7) {
            TrackedTarget target;
            auto key = UnescapeField(fields[1]);
            const auto originalSize = Number<std::uint64_t>(fields[3]);
            const auto writtenSize = Number<std::uint64_t>(fields[5]);
            std::int64_t time = 0;
            const auto timeField = fields[6];
            // Read directly rather than through Number, so a leading zero passes here. An empty
            // field sets error, and a stray character after the digits leaves end short of the
            // field's end; both are refused below.
            const auto [end, error] =
                std::from_chars(timeField.data(), timeField.data() + timeField.size(), time);
            if (!key || key->empty() || !IsContentHash(fields[2]) || !IsContentHash(fields[4]) ||
                !originalSize || !writtenSize || error != std::errc() ||
                end != timeField.data() + timeField.size())
                return bad("a bad target line");
            // The set takes a copy of the key, so this must come before the key is moved into the
            // target.
            if (!keys.insert(*key).second) return bad("a target named twice");
            target.key = std::move(*key);
            target.original = fields[2];
            target.originalSize = *originalSize;
            target.written = fields[4];
            target.writtenSize = *writtenSize;
            target.writtenTime = time;
            if (reader.AtEnd()) return bad("a target without its mods line");
            // The mods line is read here as part of its target, so one standing anywhere else
            // reaches the last branch and is refused.
            const auto mods = Fields(reader.Line());
            if (mods[0] != "mods") return bad("a target without its mods line");
            // A target's mods stand in the load order.
            std::size_t after = 0;
            // Each mod must stand later in the load order than the one before. With mods 5, 2, 9
            // recorded, "mods 5 9" has the places 0 and 2 and passes. "mods 9 5" fails, as place 0
            // lies before after, which is 3 by then, and "mods 5 5" fails because after is already
            // 1.
            for (std::size_t i = 1; i < mods.size(); ++i) {
                const auto record = Number<RecordNumber>(mods[i]);
                const auto place =
                    record ? std::ranges::find(index.mods, *record, &HistoryMod::record) -
                                 index.mods.begin()
                           : 0;
                if (!record || std::size_t(place) == index.mods.size() ||
                    (!target.mods.empty() && std::size_t(place) < after))
                    return bad("a target names a mod that is not recorded");
                after = std::size_t(place) + 1;
                target.mods.push_back(*record);
            }
            index.targets.push_back(std::move(target));
        } else if (fields[0] == "at" && fields.size() >= 3 && !index.targets.empty() &&
                   index.targets.back().at.empty() && IsContentHash(fields[1])) {
            // Where the last target's edits matched; a line that does not fit is damage.
            auto& target = index.targets.back();
            // Field 1 is the hash of the content the offsets belong to, and the offsets start at
            // field 2. The hash is not compared with the target's written one here; IndexText
            // leaves the line out if they differ. The condition above allows one such line per
            // target.
            for (std::size_t i = 2; i < fields.size(); ++i) {
                const auto offset = Number<std::uint64_t>(fields[i]);
                if (!offset) return bad("a bad at line");
                target.at.push_back(*offset);
            }
            target.atWritten = fields[1];
        } else {
            return bad("a line that is not part of a change history");
        }
    }
    if (!sawNext) return bad("no next record number");
    // next must be above every number in use: with next 8, a mod with record 7 passes and one with
    // 8 is refused, since a new record would take the number of an existing one.
    if (std::ranges::any_of(index.mods,
                            [&](const HistoryMod& mod) { return mod.record >= index.next; }))
        return bad("a record number beyond the next one");
    return index;
}

// The definition and the edits' bytes are written raw, with their lengths in the line before, so
// they may hold line breaks or any other bytes without being escaped. An edit that takes out "abc"
// and puts in "xy" has the lengths 3 and 2, then the block "abcxy".
std::string RecordText(const ChangeRecord& record) {
    std::string text(kRecordHead);
    text += kCrLf;
    Line(text, {"mod", EscapeField(record.mod)});
    Line(text, {"time", EscapeField(record.time)});
    // The length counts the definition alone, not the line break added after it.
    Line(text, {"definition", std::to_string(record.definition.size())});
    text += record.definition;
    text += kCrLf;
    for (const auto& edit : record.edits) {
        Line(text, {"edit", std::to_string(edit.number), EscapeField(edit.key),
                    std::to_string(edit.offset), std::to_string(edit.removed.size()),
                    std::to_string(edit.inserted.size())});
        // The two texts stand end to end with nothing between them; the first length alone tells
        // where the inserted bytes begin.
        text += edit.removed;
        text += edit.inserted;
        text += kCrLf;
    }
    AddCheck(text);
    return text;
}

// Expects head, mod, time and definition in this order, then edits, and perhaps a check line as
// the last. A record without a check line is accepted here, and Load decides whether it may lack
// one.
Result<ChangeRecord> ParseRecord(std::string_view text) {
    Reader reader(text);
    const auto bad = [&](std::string_view why) {
        return Damaged("line " + std::to_string(reader.LineNumber()) + ": " + std::string(why));
    };
    if (reader.Line() != kRecordHead) return bad("not a change record of this version");
    ChangeRecord record;
    auto fields = Fields(reader.Line());
    if (fields.size() != 2 || fields[0] != "mod") return bad("no mod line");
    auto mod = UnescapeField(fields[1]);
    if (!mod) return bad("a bad mod line");
    record.mod = std::move(*mod);
    fields = Fields(reader.Line());
    if (fields.size() != 2 || fields[0] != "time") return bad("no time line");
    auto time = UnescapeField(fields[1]);
    if (!time) return bad("a bad time line");
    record.time = std::move(*time);
    fields = Fields(reader.Line());
    const auto length = fields.size() == 2 && fields[0] == "definition"
                            ? Number<std::uint64_t>(fields[1])
                            : std::nullopt;
    if (!length) return bad("no definition line");
    const auto definition = reader.Block(*length);
    if (!definition) return bad("the definition is cut short");
    // Copied out of the view, so the record does not depend on the text it was parsed from.
    record.definition = *definition;
    while (!reader.AtEnd()) {
        const auto lineStart = reader.At();
        fields = Fields(reader.Line());
        // Asked before the edit form, which it would fail. The check line ends the record: even an
        // empty line after it is refused, more strictly than in the index.
        if (fields.size() == 2 && fields[0] == kCheckField) {
            if (!CheckMatches(text, lineStart, fields[1])) return bad(kEditedByHand);
            if (!reader.AtEnd()) {
                reader.Line();  // the message names the line that follows, as the index's does
                return bad("a line after the check line");
            }
            break;
        }
        if (fields.size() != 6 || fields[0] != "edit") return bad("a line that is not an edit");
        const auto number = Number<FunctionNumber>(fields[1]);
        auto key = UnescapeField(fields[2]);
        const auto offset = Number<std::uint64_t>(fields[3]);
        const auto removed = Number<std::uint64_t>(fields[4]);
        const auto inserted = Number<std::uint64_t>(fields[5]);
        if (!number || !key || key->empty() || !offset || !removed || !inserted ||
            *removed > text.size() || *inserted > text.size())
            return bad("a bad edit line");
        // Both lengths were held to the size of the text above, so their sum cannot wrap around to
        // a small number and pass for a short block.
        const auto bytes = reader.Block(*removed + *inserted);
        if (!bytes) return bad("an edit is cut short");
        // The first removed bytes of the block are the old content and the rest the new, as
        // RecordText put them.
        record.edits.push_back({*number, std::move(*key), *offset,
                                std::string(bytes->substr(0, std::size_t(*removed))),
                                std::string(bytes->substr(std::size_t(*removed)))});
    }
    return record;
}

// Time, action and mod come first, then the files, as many as there are. An empty value is written
// as "%", so the first three keep their places.
std::string LogLine(const LogEntry& entry) {
    std::string line =
        EscapeField(entry.time) + " " + EscapeField(entry.action) + " " + EscapeField(entry.mod);
    for (const auto& file : entry.files) line += " " + EscapeField(file);
    return line + std::string(kCrLf);
}

// Unlike the other parsers this one skips a line it cannot read and goes on, as the log serves as
// an account only and one bad line should not hide the others.
std::vector<LogEntry> ParseLog(std::string_view text) {
    std::vector<LogEntry> entries;
    Reader reader(text);
    while (!reader.AtEnd()) {
        const auto fields = Fields(reader.Line());
        if (fields.size() < 3) continue;
        std::vector<std::string> values;
        bool good = true;
        for (const auto field : fields) {
            auto value = UnescapeField(field);
            if (!value) {
                good = false;
                break;
            }
            values.push_back(std::move(*value));
        }
        if (!good) continue;
        // At least three values are there, as shorter lines were skipped; with exactly three,
        // begin() + 3 is the end and the entry has no files.
        entries.push_back({values[0], values[1], values[2],
                           std::vector<std::string>(values.begin() + 3, values.end())});
    }
    return entries;
}

// Writes the undo lists and then the redo lists, each stack from its oldest list to its newest,
// the order in which ParseUndo pushes them back. A mod is given by its name and the hash of its
// definition; the definition itself lies in a record or in the definitions folder.
std::string UndoText(const UndoLists& lists) {
    std::string text(kUndoHead);
    text += kCrLf;
    for (const auto* stack : {&lists.undo, &lists.redo})
        for (const auto& list : *stack) {
            // The stack's address tells which word to write, as both stacks go through the same
            // loop.
            Line(text, {stack == &lists.undo ? "undo" : "redo", EscapeField(list.action),
                        EscapeField(list.subject), list.adopted ? "1" : "0"});
            for (const auto& mod : list.mods)
                Line(text, {"mod", EscapeField(mod.name), mod.definition});
        }
    AddCheck(text);
    return text;
}

// Each undo or redo line opens a list, and the mod lines after it belong to it. Here the check
// line is required, unlike in the index and the records, where a text without one is still read.
Result<UndoLists> ParseUndo(std::string_view text) {
    Reader reader(text);
    const auto bad = [&](std::string_view why) {
        return Damaged("line " + std::to_string(reader.LineNumber()) + ": " + std::string(why));
    };
    if (reader.Line() != kUndoHead) return bad("not an undo list of this version");
    UndoLists lists;
    // The stack that holds the list being filled. It is null until the first list opens, so a mod
    // line before any list is refused instead of going to back() of an empty stack.
    std::vector<UndoList>* stack = nullptr;
    bool sawCheck = false;
    while (!reader.AtEnd()) {
        const auto lineStart = reader.At();
        const auto line = reader.Line();
        if (line.empty() && reader.AtEnd()) break;
        if (sawCheck) return bad("a line after the check line");
        const auto fields = Fields(line);
        if (fields[0] == kCheckField && fields.size() == 2) {
            if (!CheckMatches(text, lineStart, fields[1])) return bad(kEditedByHand);
            sawCheck = true;
        } else if ((fields[0] == "undo" || fields[0] == "redo") && fields.size() == 4) {
            // Every undo list comes before the first redo list.
            if (fields[0] == "undo" && stack == &lists.redo)
                return bad("an undo list after a redo list");
            auto action = UnescapeField(fields[1]);
            auto subject = UnescapeField(fields[2]);
            if (!action || !subject || (fields[3] != "0" && fields[3] != "1"))
                return bad("a bad list line");
            stack = fields[0] == "undo" ? &lists.undo : &lists.redo;
            stack->push_back({std::move(*action), std::move(*subject), fields[3] == "1", {}});
        } else if (fields[0] == "mod" && fields.size() == 3 && stack) {
            auto name = UnescapeField(fields[1]);
            if (!name || name->empty() || !IsContentHash(fields[2])) return bad("a bad mod line");
            auto& mods = stack->back().mods;
            // Compared without regard to ASCII case, as FindMod does, so "Foo" and "foo" in one
            // list count as the same mod.
            if (std::ranges::any_of(mods,
                                    [&](const UndoMod& m) { return EqualNoCase(m.name, *name); }))
                return bad("a mod named twice in one list");
            mods.push_back({std::move(*name), std::string(fields[2])});
        } else {
            return bad("a line that is not part of an undo list");
        }
    }
    if (!sawCheck) return bad("no check line");
    return lists;
}

// Names a file by its path inside the game folder, with links resolved where both paths exist.
// canonicalFilePath is empty for a file that does not exist; that file, and one whose real place
// is outside the folder, gets a relative path worked out from the names alone.
std::string TargetKey(const GameFolder& folder, const QString& path) {
    const QString root = QFileInfo(folder.Root()).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QString relative;
    // The slash is part of the comparison, so with the root /games/q a file in /games/q2 does not
    // count as inside. The same slash explains the + 1 in the next line: /games/q/data/a.txt gives
    // data/a.txt.
    if (!root.isEmpty() && !canonical.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
        relative = canonical.mid(root.size() + 1);
    else
        relative = QDir(folder.Root()).relativeFilePath(path);
    // The key holds the bytes of the file system's encoding, not QString's own, so it can be kept
    // and compared as a std::string.
    return QFile::encodeName(relative).toStdString();
}

// A file with several hard links can already be tracked under another of its names. This finds
// that entry, so that one file is not tracked twice; a file not tracked at all gets its own key.
std::string TrackedKey(const GameFolder& folder, const HistoryIndex& index, const QString& path) {
    auto key = TargetKey(folder, path);
    if (index.Target(key)) return key;
    std::error_code error;
    // With one name there is nothing else to look for, and the search over the targets is spared.
    // On an error the count is the largest possible value, not a small one, so the error has to be
    // asked about as well.
    if (std::filesystem::hard_link_count(QFile::encodeName(path).toStdString(), error) < 2 || error)
        return key;
    const QString identity = FileIdentity(path);
    // Compares the files themselves, not their names. A target that does not resolve to a path is
    // passed over.
    for (const auto& target : index.targets)
        if (const auto tracked = folder.Resolve(target.key);
            tracked && FileIdentity(*tracked) == identity)
            return target.key;
    return key;
}

// Finding the Mods folder's key asks the file system, so it is done once here and used for each
// key tested later.
TrackableKeys::TrackableKeys(const GameFolder& folder)
    : m_modsPrefix(TargetKey(folder, folder.ModsFolder()) + "/") {}

// Refuses the empty key and everything under an entry directly in the Mods folder whose name
// begins with '!', the history among them. If that folder's key is "Mods",
// "Mods/!History/Index.txt" is refused, but "Mods/a/!b.txt" passes, as only the first character
// after the prefix counts.
bool TrackableKeys::operator()(std::string_view key) const {
    if (key.empty()) return false;
    if (!key.starts_with(m_modsPrefix)) return true;
    return !key.substr(m_modsPrefix.size()).starts_with('!');
}

// For a single key. Over many keys, build one TrackableKeys instead, as Load does, or the folder's
// key is found anew each time.
bool Trackable(const GameFolder& folder, std::string_view key) {
    return TrackableKeys(folder)(key);
}

// In UTC, so that entries made in different time zones can be compared, and in ISO form, which has
// no space to escape.
std::string HistoryTime() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

namespace {

// A part of the history is a real folder or file, never a link: what is written to it must
// stay inside the game folder. Missing is left to the caller.
Status RealPart(const QString& path, std::filesystem::file_type kind) {
    std::error_code error;
    // symlink_status looks at the last part of the path itself and does not follow it if it is a
    // link. Links among the parent folders are still followed, which is why Load checks the
    // history folder and its subfolders too.
    const auto status =
        std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error);
    // Asked before the error, as a missing file may set the error too and is no fault here.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (error) return Damaged(DisplayPath(path) + ": " + error.message());
    if (status.type() == std::filesystem::file_type::symlink)
        return Damaged(DisplayPath(path) +
                       " is a link, and the history is never written through one");
    if (status.type() != kind)
        return Damaged(DisplayPath(path) + (kind == std::filesystem::file_type::directory
                                                ? " is not a folder"
                                                : " is not a file"));
    return {};
}

// A link that leads nowhere exists for this test, and so does a path that cannot be examined:
// not_found alone counts as missing. Something odd in place of a file thus reaches RealPart
// instead of passing for nothing.
bool Exists(const QString& path) {
    std::error_code error;
    return std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error).type() !=
           std::filesystem::file_type::not_found;
}

// The names the history gives its records and originals.
const QRegularExpression& RecordName() {
    // The whole name must match: "12.txt" does, "12.txt.qmm-staged" does not. Sweep has wider
    // patterns of its own for the staged forms.
    static const QRegularExpression name(QStringLiteral("^[0-9]+\\.txt$"));
    return name;
}
const QRegularExpression& OriginalName() {
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{32}$"));
    return name;
}

// The undo lists: none when there is no file yet; an error that names the file when it cannot
// be used.
Result<UndoLists> ReadUndo(const QString& path) {
    // Empty lists are returned only when nothing at all has this name; a dangling link there goes
    // on to RealPart and is refused.
    if (!Exists(path)) return UndoLists{};
    const auto damaged = [&](const std::string& why) {
        return Fail(ErrorKind::Invalid,
                    "The undo lists " + DisplayPath(path) + " cannot be used (" + why + ")");
    };
    if (auto real = RealPart(path, std::filesystem::file_type::regular); !real)
        return damaged(real.error().message);
    auto text = ReadTextFile(path);
    if (!text) return damaged(text.error().message);
    auto lists = ParseUndo(*text);
    if (!lists) return damaged(lists.error().message);
    return lists;
}

// Looks at the folder itself, not below it, and counts hidden files too. A folder that does not
// exist counts as 0.
std::size_t CountNamed(const QString& folderPath, const QRegularExpression& name) {
    std::size_t count = 0;
    for (const auto& entry : QDir(folderPath).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.match(entry).hasMatch()) ++count;
    return count;
}

}  // namespace

namespace {

// Checked.txt: a line per original, "<hash> <device> <inode> <size> <modified> <changed>"
// (nanoseconds). Only a cache: a line it cannot read, or the whole file when it is not a plain
// file of ours, is as if it said nothing, and each stamp counts only while the file has it.
std::map<std::string, FileStamp> ParseChecked(std::string_view text) {
    std::map<std::string, FileStamp> checked;
    static const QRegularExpression kHash(QStringLiteral("^[0-9a-f]{32}$"));
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line break end is npos, and the rest of the text is the last line; removing
        // all of it ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto fields = Fields(line);
        if (fields.size() != 6 || !kHash.match(QLatin1String(fields[0])).hasMatch()) continue;
        const auto device = Number<std::uint64_t>(fields[1]);
        const auto inode = Number<std::uint64_t>(fields[2]);
        const auto size = Number<std::uint64_t>(fields[3]);
        const auto modified = Number<std::int64_t>(fields[4]);
        const auto changed = Number<std::int64_t>(fields[5]);
        if (!device || !inode || !size || !modified || !changed) continue;
        // If a hash stands in two lines, the later one counts.
        checked.insert_or_assign(std::string(fields[0]),
                                 FileStamp{*device, *inode, *size, *modified, *changed});
    }
    return checked;
}

// Leaves out stamps of originals the index no longer names, so the cache does not grow without
// end. The map gives the lines in the order of their hashes, so equal content gives equal text,
// and Files can compare it with what was read.
std::string CheckedText(const std::map<std::string, FileStamp>& checked,
                        const HistoryIndex& index) {
    std::set<std::string_view> kept;
    for (const auto& target : index.targets) kept.insert(target.original);
    std::string text;
    for (const auto& [hash, stamp] : checked)
        if (kept.contains(hash))
            Line(text, {hash, std::to_string(stamp.device), std::to_string(stamp.inode),
                        std::to_string(stamp.size), Decimal(stamp.modified),
                        Decimal(stamp.changed)});
    return text;
}

}  // namespace

// A fault in the index, a record or an original refuses the whole history, while an unreadable log
// or cache counts as empty and bad undo lists are kept as an error. The check argument says how
// far the originals are examined. With Names, and an index written as IndexText writes it, their
// presence and size are enough; otherwise CheckOriginals is called, and for Known the stamps from
// Checked.txt are loaded before it.
Result<ChangeHistory> ChangeHistory::Load(const GameFolder& folder, Check check) {
    ChangeHistory history;
    history.m_folder = folder.ModsFolder() + QStringLiteral("/!History");
    const auto damaged = [&](const std::string& why) {
        return Fail(ErrorKind::Invalid, "The change history " + DisplayPath(history.m_folder) +
                                            " cannot be used (" + why + ")");
    };
    using Type = std::filesystem::file_type;
    const QString records = history.m_folder + QStringLiteral("/records");
    const QString originals = history.m_folder + QStringLiteral("/originals");
    // Definitions are written into: as the records, never through a link.
    const QString definitions = history.m_folder + QStringLiteral("/definitions");
    // The folder comes first, then what lies in it. A part that does not exist passes, so a
    // history not yet begun can be loaded.
    for (const auto& [path, kind] :
         {std::pair{history.m_folder, Type::directory}, std::pair{records, Type::directory},
          std::pair{originals, Type::directory}, std::pair{definitions, Type::directory},
          std::pair{history.IndexPath(), Type::regular},
          std::pair{history.UndoPath(), Type::regular},
          std::pair{history.LogPath(), Type::regular}})
        if (auto real = RealPart(path, kind); !real) return damaged(real.error().message);
    if (!Exists(history.IndexPath())) {
        // Without its index the history still holds the originals and records of installed
        // mods; taken for empty, the next change would drop them. A change still pending may
        // be about to write the first index.
        const auto left = CountNamed(records, RecordName()) + CountNamed(originals, OriginalName());
        // Files of other names are not counted, so a stray note in the folders does not make a
        // missing index an error.
        if (left > 0 && !QFileInfo::exists(JournalPath(folder)))
            return damaged(DisplayPath(history.IndexPath()) +
                           " is missing, though the folder holds " + std::to_string(left) +
                           " records and originals of installed mods");
        history.m_undo = ReadUndo(history.UndoPath());
        return history;
    }
    auto text = ReadTextFile(history.IndexPath());
    if (!text) return damaged(text.error().message);
    auto index = ParseIndex(*text);
    if (!index) return damaged(DisplayPath(history.IndexPath()) + ", " + index.error().message);
    // Only the keys' form counts here, so none is looked up; the Mods folder's key is found once.
    const TrackableKeys trackable(folder);
    // A key becomes the path of a file in the game folder, so one that is no proper relative path,
    // or that leads into an entry such as !History, refuses the index before it is used.
    for (const auto& target : index->targets)
        if (!CheckRelativePath(target.key) || !trackable(target.key))
            return damaged("it names a file it may not change: " + target.key);
    // Not as this version writes it (no check line): of an older one.
    const bool written = IndexText(*index) == *text;
    history.m_index = std::move(*index);
    // Every record and original is checked before anything is built on one of them.
    for (const auto& mod : history.m_index.mods) {
        const auto path = history.RecordPath(mod.record);
        if (auto real = RealPart(path, Type::regular); !real) return damaged(real.error().message);
        auto recordText = ReadTextFile(path);
        if (!recordText) return damaged(recordText.error().message);
        auto record = ParseRecord(*recordText);
        if (!record) return damaged(DisplayPath(path) + ", " + record.error().message);
        // The names must be the same to the letter here, unlike in FindMod, as the index and the
        // record are written with the same name.
        if (record->mod != mod.name)
            return damaged(DisplayPath(path) + " is the record of another mod");
        // One of an older version gets its check line at the next change, which writes the
        // index with its own: beside such an index every record has one.
        if (RecordText(*record) != *recordText) {
            if (written)
                return damaged(DisplayPath(path) +
                               " is not as the manager wrote it: it was edited by hand or damaged");
            // Files writes the records in this set again, so that they have their check line once
            // the index has one.
            history.m_rewrite.insert(mod.record);
        }
        // Kept for Record and Files, which then need not read the file again.
        history.m_records.emplace(mod.record, std::move(*record));
    }
    // Asks only that each original is a plain file and not a link; one that is missing still
    // passes at this point.
    for (const auto& target : history.m_index.targets)
        if (auto real = RealPart(history.OriginalPath(target.original), Type::regular); !real)
            return damaged(real.error().message);
    // A cache of ours only: never through a link, never large.
    if (check == Check::Known && written &&
        RealPart(history.CheckedPath(), Type::regular).has_value())
        if (QFileInfo checked(history.CheckedPath()); checked.isFile() && checked.size() < (4 << 20))
            if (auto text = ReadTextFile(history.CheckedPath())) {
                // Reached only for Check::Known, an index as this version writes it, and a file
                // below 4 << 20 = 4194304 bytes. Otherwise the map starts out empty.
                history.m_checked = ParseChecked(*text);
                // The text as it was read lets Files see whether the cache has anything new to
                // write.
                history.m_checkedText = std::move(*text);
            }
    // With an index of an older form the originals are checked even when the caller asked for
    // Names. In the one case left out, the size check below takes its place.
    if (auto consistent = check != Check::Names || !written ? CheckOriginals(history, !written)
                                                              : Status{};
        !consistent)
        return damaged(consistent.error().message);
    // Unread, an original is still there and of its size: a sweep must not take a file of
    // another name that may be the one missing from its place.
    if (check == Check::Names)
        for (const auto& target : history.m_index.targets)
            if (const auto stamp = StampOf(history.OriginalPath(target.original));
                !stamp || stamp->size != target.originalSize)
                return damaged("the original of " + target.key + ", " +
                               DisplayPath(history.OriginalPath(target.original)) +
                               ", is missing or not of the size it was kept with");
    if (auto log = ReadTextFile(history.LogPath())) history.m_log = std::move(*log);
    // An error is stored, not returned: the history stays usable without its undo lists, and Sweep
    // then leaves the definitions alone.
    history.m_undo = ReadUndo(history.UndoPath());
    return history;
}

// Sets up just the folder's path and reads the log, without the index or its checks, so the log
// can be had even when Load refuses the history. Empty when there is no readable log.
std::string ChangeHistory::ReadLog(const GameFolder& folder) {
    ChangeHistory history;
    history.m_folder = folder.ModsFolder() + QStringLiteral("/!History");
    auto log = ReadTextFile(history.LogPath());
    return log ? std::move(*log) : std::string();
}

QString ChangeHistory::IndexPath() const {
    return m_folder + QStringLiteral("/Index.txt");
}

QString ChangeHistory::LogPath() const {
    return m_folder + QStringLiteral("/Log.txt");
}

QString ChangeHistory::RecordPath(RecordNumber record) const {
    return m_folder + QStringLiteral("/records/") + QString::number(record) +
           QStringLiteral(".txt");
}

QString ChangeHistory::UndoPath() const {
    return m_folder + QStringLiteral("/Undo.txt");
}

// The hash becomes the file name as it stands. ParseUndo has checked the form of each hash it
// read, so no slash gets into the path from there.
QString ChangeHistory::DefinitionPath(std::string_view hash) const {
    return m_folder + QStringLiteral("/definitions/") +
           QString::fromLatin1(hash.data(), qsizetype(hash.size()));
}

// Looks where UndoFiles leaves a definition: first in the records of the installed mods, then in
// the definitions folder, which gets only those that the records of the new index do not hold.
Result<std::string> ChangeHistory::KeptDefinition(std::string_view hash) const {
    for (const auto& mod : m_index.mods)
        if (auto record = Record(mod.record); record && ContentHash((*record)->definition) == hash)
            return (*record)->definition;
    const auto path = DefinitionPath(hash);
    Result<std::string> text;
    if (auto real = RealPart(path, std::filesystem::file_type::regular); !real)
        text = std::unexpected(real.error());
    else
        text = ReadTextFile(path);
    if (!text)
        return Fail(ErrorKind::Invalid, "The definition kept as " + DisplayPath(path) +
                                            " cannot be used (" + text.error().message + ")");
    // The file is named by the hash of its content, so a changed definition shows here and is not
    // given out.
    if (ContentHash(*text) != hash)
        return Fail(ErrorKind::Invalid, "The definition kept as " + DisplayPath(path) +
                                            " cannot be used (it was changed since it was kept)");
    return text;
}

// As with the definitions, the hash is the file name, and targets with the same original content
// share one file.
QString ChangeHistory::OriginalPath(std::string_view hash) const {
    return m_folder + QStringLiteral("/originals/") +
           QString::fromLatin1(hash.data(), qsizetype(hash.size()));
}

// Gives a pointer into the history's own cache, and adds to that cache although the method is
// const. Load has put in the record of every mod in the index, so the file is read only for one
// the cache lacks, and then with the same check of the mod's name.
Result<const ChangeRecord*> ChangeHistory::Record(RecordNumber record) const {
    if (const auto known = m_records.find(record); known != m_records.end()) return &known->second;
    const HistoryMod* mod = m_index.Mod(record);
    const auto path = RecordPath(record);
    const auto damaged = [&](const std::string& why) {
        return Fail(ErrorKind::Invalid,
                    "The change record " + DisplayPath(path) + " cannot be used (" + why + ")");
    };
    if (!mod) return damaged("the history names no such record");
    auto text = ReadTextFile(path);
    if (!text) return damaged(text.error().message);
    auto parsed = ParseRecord(*text);
    if (!parsed) return damaged(parsed.error().message);
    if (parsed->mod != mod->name) return damaged("it is the record of another mod");
    return &m_records.emplace(record, std::move(*parsed)).first->second;
}

// A record's definition read once, with its function numbers by target; it owns its copy of
// the definition, which its records point into, so that a copied history may share it.
struct ChangeHistory::RecordFunctions {
    explicit RecordFunctions(const ChangeRecord& record)
        : definition(record.definition), records(std::string_view(definition)) {
        // One number per edit, in the order of the record's edits, gathered under the file the
        // edit belongs to.
        for (const auto& edit : record.edits) byKey[edit.key].push_back(edit.number);
    }
    // Must stay declared before records: members are initialised in the order of declaration, and
    // records is built on a view of this copy.
    const std::string definition;
    const ModRecords records;
    std::unordered_map<std::string, std::vector<FunctionNumber>> byKey;
};

// Parses the record's definition at the first call and keeps the result for later calls with other
// files. A file the record has no edits for gives an empty list, not an error.
Result<std::vector<ModFunction>> ChangeHistory::FunctionsOn(RecordNumber record,
                                                            std::string_view key) const {
    auto known = m_functions.find(record);
    if (known == m_functions.end()) {
        auto recorded = Record(record);
        if (!recorded) return std::unexpected(recorded.error());
        // Held through a shared pointer, so a copy of the history uses the same object and the
        // views inside it stay good.
        known =
            m_functions.emplace(record, std::make_shared<const RecordFunctions>(**recorded)).first;
    }
    const RecordFunctions& functions = *known->second;
    std::vector<ModFunction> made;
    if (const auto numbers = functions.byKey.find(std::string(key));
        numbers != functions.byKey.end())
        for (const auto number : numbers->second) made.push_back(functions.records.Function(number));
    return made;
}

Result<std::string> ChangeHistory::Original(const TrackedTarget& target) const {
    const auto path = OriginalPath(target.original);
    auto text = ReadTextFile(path);
    if (!text)
        return Fail(ErrorKind::Invalid, "The original of " + target.key + " cannot be used (" +
                                            text.error().message + ")");
    // The size is compared first, which spares the hash when it already differs.
    if (text->size() != target.originalSize || ContentHash(*text) != target.original)
        return Fail(ErrorKind::Invalid, "The original of " + target.key + ", " + DisplayPath(path) +
                                            ", cannot be used (it was changed since it was kept)");
    return text;
}

// Notes that the file held content of this hash when it had this stamp. OriginalPieces hands the
// note to ReadSharedTextFile at the next read. A later note replaces the earlier one, its marks
// included.
void ChangeHistory::KnowOriginal(const std::string& hash, const FileStamp& stamp,
                                 std::shared_ptr<const HashMarks> marks) const {
    m_knownOriginals.insert_or_assign(hash, VouchedHash{stamp, hash, std::move(marks)});
}

// Null when nothing is noted. The stamp tells what the file was when it was checked, so the caller
// has to compare it with the file's stamp of now. The pointer is to the entry that NoteChecked
// overwrites.
const FileStamp* ChangeHistory::CheckedStamp(const std::string& hash) const {
    const auto found = m_checked.find(hash);
    return found == m_checked.end() ? nullptr : &found->second;
}

void ChangeHistory::NoteChecked(const std::string& hash, const FileStamp& stamp) const {
    m_checked.insert_or_assign(hash, stamp);
}

QString ChangeHistory::CheckedPath() const {
    return m_folder + QStringLiteral("/Checked.txt");
}

// Checks as Original does, but reads through ReadSharedTextFile, with what is known from an
// earlier read of the same original.
Result<SharedText> ChangeHistory::OriginalPieces(const TrackedTarget& target) const {
    const auto path = OriginalPath(target.original);
    const auto known = m_knownOriginals.find(target.original);
    auto read =
        ReadSharedTextFile(path, known != m_knownOriginals.end() ? &known->second : nullptr);
    if (!read)
        return Fail(ErrorKind::Invalid, "The original of " + target.key + " cannot be used (" +
                                            read.error().message + ")");
    if (read->text.size() != target.originalSize || ContentHash(read->text) != target.original)
        return Fail(ErrorKind::Invalid, "The original of " + target.key + ", " + DisplayPath(path) +
                                            ", cannot be used (it was changed since it was kept)");
    // Noted only after size and hash have matched, so a changed file is never vouched for. Without
    // a stamp there is nothing to recognise the file by later.
    if (read->stamp) KnowOriginal(target.original, *read->stamp);
    return read;
}

// Takes the first mod in the load order whose name is equal apart from ASCII case; null when there
// is none.
const HistoryMod* ChangeHistory::FindMod(std::string_view name) const {
    for (const auto& mod : m_index.mods)
        if (EqualNoCase(mod.name, name)) return &mod;
    return nullptr;
}

// Makes the texts of the history as it will be after the change, and writes nothing itself. They
// come in this order: records, index, log, undo lists with their definitions, and the cache if it
// changed. It takes the records by value because it empties them on the way.
std::vector<FileReplacement> ChangeHistory::Files(const HistoryIndex& index,
                                                  const std::vector<LogEntry>& entries,
                                                  std::map<RecordNumber, ChangeRecord> records,
                                                  HistoryStep step) const {
    std::vector<FileReplacement> files;
    // Must run before the loop below, which empties the records: the undo lists need the
    // definitions in them. The result is added further down.
    auto undo = UndoFiles(index, entries, records, step);
    // Each record goes as soon as it is text: its definition may be as large as a file.
    for (auto& [number, record] : records) {
        files.push_back({RecordPath(number), RecordText(record)});
        record = {};
    }
    // Once the new index has its check line, Load refuses a record that is not as written, so the
    // old ones go along now. Mods gone from the new index need none, and those with a new record
    // are in the list already: their keys are still in records, though the values are empty.
    for (const auto number : m_rewrite)
        if (index.Mod(number) && !records.contains(number))
            if (const auto known = m_records.find(number); known != m_records.end())
                files.push_back({RecordPath(number), RecordText(known->second)});
    files.push_back({IndexPath(), IndexText(index)});
    // The log keeps its newest lines; an old line it cannot read stays as it is.
    std::vector<std::string_view> lines;
    std::string_view rest = m_log;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // Each piece keeps its line break, so a line is copied as it was, CR LF or LF.
        lines.push_back(rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1));
        rest.remove_prefix(lines.back().size());
    }
    std::string log;
    const std::size_t keep = kLogEntries > entries.size() ? kLogEntries - entries.size() : 0;
    for (std::size_t i = lines.size() > keep ? lines.size() - keep : 0; i < lines.size(); ++i) {
        log += lines[i];
        // The log's last line may lack its break, and the first new entry would then be joined to
        // it.
        if (!log.ends_with('\n')) log += kCrLf;
    }
    for (const auto& entry : entries) log += LogLine(entry);
    files.push_back({LogPath(), std::move(log)});
    for (auto& file : undo) files.push_back(std::move(file));
    // Only when it says something new: most changes leave it as it is.
    if (auto checked = CheckedText(m_checked, index); checked != m_checkedText)
        files.push_back({CheckedPath(), std::move(checked)});
    return files;
}

// Works out the undo and redo stacks after this step, and which definitions must be kept in files
// of their own so that the lists can still be carried out. It reads files but writes none.
std::vector<FileReplacement> ChangeHistory::UndoFiles(
    const HistoryIndex& index, const std::vector<LogEntry>& entries,
    const std::map<RecordNumber, ChangeRecord>& records, HistoryStep step) const {
    // Looks among the records of this change first, as the history does not know them yet. Null
    // when the definition cannot be had from either.
    const auto definitionOf = [&](RecordNumber number) -> const std::string* {
        if (const auto fresh = records.find(number); fresh != records.end())
            return &fresh->second.definition;
        if (auto record = Record(number)) return &(*record)->definition;
        return nullptr;
    };
    // The mods in load order, each with the hash of its definition; one whose definition cannot be
    // had is left out.
    const auto listOf = [&](const HistoryIndex& of) {
        std::vector<UndoMod> mods;
        for (const auto& mod : of.mods)
            if (const auto* definition = definitionOf(mod.record))
                mods.push_back({mod.name, ContentHash(*definition)});
        return mods;
    };
    // The state this step leaves. The lists hold states to go back to, so this one, not the new
    // one, is what gets pushed.
    const auto before = listOf(m_index);
    const auto after = listOf(index);
    // A damaged file is not built on: an ordinary change starts the lists afresh.
    UndoLists lists = m_undo.value_or(UndoLists{});
    // Drops lists from the front, where the oldest stand.
    const auto trim = [](std::vector<UndoList>& stack) {
        if (stack.size() > kUndoLists)
            stack.erase(stack.begin(), stack.end() - std::ptrdiff_t(kUndoLists));
    };
    // Takes the newest list off one stack and puts the state being left on the other, under the
    // same action and subject. After a change from A to B, undo holds A. Undoing takes A off and
    // puts B on redo, and redoing takes B off and puts A back. With nothing to take, both stacks
    // stay as they are.
    const auto move = [&](std::vector<UndoList>& from, std::vector<UndoList>& to) {
        if (from.empty()) return;
        auto list = std::move(from.back());
        from.pop_back();
        // What is left now is on the originals of today.
        to.push_back({std::move(list.action), std::move(list.subject), false, before});
        trim(to);
    };
    switch (step) {
        case HistoryStep::Change: {
            // A change may have several log entries; the first one names the list.
            const LogEntry* entry = entries.empty() ? nullptr : &entries.front();
            const bool adopt = entry && entry->action == "Adopt";
            // Adopting marks the lists already on the undo stack as well, not just the new one.
            if (adopt)
                for (auto& list : lists.undo) list.adopted = true;
            // A change that leaves the mods, their order and their definitions as they were has
            // nothing to undo and gets no list.
            if (before != after) {
                lists.undo.push_back({entry ? entry->action : std::string(),
                                      entry ? entry->mod : std::string(), adopt, before});
                trim(lists.undo);
            }
            // The redo lists lead on from a state that an ordinary change has now left, so they
            // go, even if the change added no undo list.
            lists.redo.clear();
            break;
        }
        case HistoryStep::Undo:
            move(lists.undo, lists.redo);
            break;
        case HistoryStep::Redo:
            move(lists.redo, lists.undo);
            break;
    }
    std::vector<FileReplacement> files;
    files.push_back({UndoPath(), UndoText(lists)});
    // A definition a list needs stays: in a record of the new index, or kept beside them.
    std::set<std::string> held;
    // What a record of the new index holds needs no file of its own, and KeptDefinition finds it
    // there.
    for (const auto& mod : after) held.insert(mod.definition);
    std::set<std::string> needed;
    for (const auto* stack : {&lists.undo, &lists.redo})
        for (const auto& list : *stack)
            for (const auto& mod : list.mods)
                if (!held.contains(mod.definition)) needed.insert(mod.definition);
    for (const auto& hash : needed) {
        const auto path = DefinitionPath(hash);
        // A link there is not ours to write through: undo then finds the definition missing.
        if (!RealPart(path, std::filesystem::file_type::regular)) continue;
        // Already kept and unchanged, so it is not written again. One whose content no longer fits
        // its hash goes on and is replaced.
        if (auto kept = ReadTextFile(path); kept && ContentHash(*kept) == hash) continue;
        // The source is the mods of the index before the change, whose records may go with it. A
        // definition found neither here nor in its file is passed over, and KeptDefinition reports
        // it when it is asked for.
        for (const auto& mod : m_index.mods)
            if (const auto* definition = definitionOf(mod.record);
                definition && ContentHash(*definition) == hash) {
                files.push_back({path, *definition});
                break;
            }
    }
    return files;
}

// Goes backwards, as a folder is noted before what is made in it and can be removed only once it
// is empty. remove fails on a folder, which rmdir then takes; a folder that holds something else
// by now stays.
void UndoPrepared(const PreparedHistory& prepared) {
    for (auto it = prepared.made.rbegin(); it != prepared.made.rend(); ++it)
        if (!QFile::remove(*it)) QDir().rmdir(*it);
}

Status MakeFolder(const QString& folder, PreparedHistory& prepared) {
    if (QFileInfo(folder).isDir()) return {};
    // Makes the parents first, back to one that exists, and so notes them in the order
    // UndoPrepared relies on. If a later step fails, the folders made until then stay noted for
    // it.
    if (auto parent = MakeFolder(QFileInfo(folder).absolutePath(), prepared); !parent)
        return parent;
    std::error_code error;
    // create_directory also gives false, without an error, when the folder has appeared in the
    // meantime. That counts as a failure too, so only folders made here are noted as made.
    if (!std::filesystem::create_directory(QFile::encodeName(folder).toStdString(), error) || error)
        return NothingChanged(WriteError(folder, error.message()).error());
    prepared.made.push_back(folder);
    KeepOwnerOfNewFolder(folder);
    return {};
}

namespace {

// Whether path is the very file that was read with stamp, its content untouched since: a hard
// link to it changes only its change time.
bool SameFileAsRead(const QString& path, const std::optional<FileStamp>& stamp) {
    // Without a stamp, or without the file, the answer is no, and the callers go on to compare the
    // content.
    const auto now = StampOf(path);
    return stamp && now && now->device == stamp->device && now->inode == stamp->inode &&
           now->size == stamp->size && now->modified == stamp->modified;
}

}  // namespace

// Puts the content with this hash into the originals folder, from the file at source, or from text
// when source is empty. It tries the cheapest way first: a copy already kept, then a hard link to
// the file, then a copy. What it makes is noted in prepared even when it fails, so the caller can
// take it back with UndoPrepared.
Status KeepOriginal(const ChangeHistory& history, std::string_view hash, const QString& source,
                    std::string_view text, PreparedHistory& prepared,
                    const std::optional<FileStamp>& stamp) {
    const QString path = history.OriginalPath(hash);
    if (auto folder = MakeFolder(QFileInfo(path).absolutePath(), prepared); !folder) return folder;
    if (QFileInfo(path).isFile()) {
        // A kept original that is good is not added to prepared.made, so UndoPrepared does not
        // delete a file that other parts of the history still need.
        if (SameFileAsRead(path, stamp)) return {};
        if (auto kept = FileContentHash(path); kept && *kept == hash) return {};
        // Its content is not what its name says, so it is made anew below.
        QFile::remove(path);
    }
    // Noted before it exists, so that a file left half made by a failure is removed too.
    prepared.made.push_back(path);
    // Declared out here because text is pointed at it below and must still be valid when it is
    // written at the end.
    std::string copy;
    if (!source.isEmpty()) {
        // Through a link, the file it leads to is what the change replaces.
        const QString linked = QFileInfo(source).canonicalFilePath();
        // Still the file as read (its stamp says so), the link needs no reading: it costs
        // neither a copy nor a hash of the file.
        const bool asRead = stamp && StampOf(linked) == stamp;
        // A file with another name stays live after the rename, and could be written into
        // through it: only a file of one name is kept by a link.
        std::error_code error;
        const auto names =
            std::filesystem::hard_link_count(QFile::encodeName(linked).toStdString(), error);
        // Taken just before linking, as the link itself alters the change time. It is compared
        // with the stamp afterwards to see that the content stayed the same.
        const auto beforeLink = StampOf(linked);
        // This fails, for one, when the file lies on another file system; the error is then set
        // and the copy below takes over.
        if (!error && names == 1)
            std::filesystem::create_hard_link(QFile::encodeName(linked).toStdString(),
                                              QFile::encodeName(path).toStdString(), error);
        if (!error && names == 1) {
            const auto afterLink = StampOf(path);
            // Both stamps are noted, since the source has a new change time from here on.
            // beforeLink holds a value here, as SameFileAsRead gives no without one.
            if (afterLink && SameFileAsRead(path, beforeLink))
                prepared.linked.push_back({linked, *beforeLink, *afterLink});
            // The file had the whole stamp before the link and has all but the change time after
            // it, so its content need not be read.
            if (asRead && SameFileAsRead(path, stamp)) return {};
            if (auto kept = FileContentHash(path); kept && *kept == hash) return {};
            // This takes away the new name alone; the file itself stays under its own name.
            QFile::remove(path);
        }
        // The file is read again here, maybe well after the hash was taken, so its content has to
        // match the hash before it is kept as the original.
        auto read = ReadTextFile(source);
        if (!read || ContentHash(*read) != hash)
            return NothingChanged({ErrorKind::WriteFailed, "Cannot keep the original of " +
                                                               DisplayPath(source) +
                                                               ": it changed while it was read"});
        copy = std::move(*read);
        text = copy;
    }
    if (auto written = WriteTextFile(path, text); !written) return NothingChanged(written.error());
    return {};
}

namespace {

// Removes what index and lists do not name from the history in folder.
void Sweep(const QString& folder, const HistoryIndex& index, const Result<UndoLists>& undo) {
    // The names to keep, in the form the folder lists them, so that they can be compared as they
    // are.
    std::set<QString> originals, records;
    for (const auto& target : index.targets)
        originals.insert(QString::fromStdString(target.original));
    for (const auto& mod : index.mods)
        records.insert(QString::number(mod.record) + QStringLiteral(".txt"));
    // Only names the history makes (and their staged forms) go: a file of another name was put
    // there by someone, perhaps into a folder linked from elsewhere, and is not ours to delete.
    const auto sweep = [](const QString& folderPath, const std::set<QString>& keep,
                          const QRegularExpression& own) {
        // Looks at this folder only, not below it. A staged form such as 12.txt.qmm-staged is not
        // in keep even if 12.txt is, and so it goes; this is why both callers stop while a journal
        // exists.
        const QDir dir(folderPath);
        for (const auto& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!keep.contains(name) && own.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
    };
    // A staged copy, or what a save left when it was cut short, goes with its name.
    static const QRegularExpression kOriginalName(
        QStringLiteral("^[0-9a-f]{32}(\\.qmm-staged(-[0-9a-f]{8})?|\\.[A-Za-z0-9]{6})?$"));
    // Matches 12.txt, 12.txt.qmm-staged, 12.txt.qmm-staged-0a1b2c3d and 12.txt.Ab3dE9, but not
    // notes.txt or 12.txt.bak, which stay.
    static const QRegularExpression kRecordName(
        QStringLiteral("^[0-9]+\\.txt(\\.qmm-staged(-[0-9a-f]{8})?|\\.[A-Za-z0-9]{6})?$"));
    sweep(folder + QStringLiteral("/originals"), originals, kOriginalName);
    sweep(folder + QStringLiteral("/records"), records, kRecordName);
    // Lists that cannot be read may still need every definition kept.
    if (const auto& lists = undo) {
        std::set<QString> definitions;
        // Both stacks count, as a definition may be needed by a redo list alone.
        for (const auto* stack : {&lists->undo, &lists->redo})
            for (const auto& list : *stack)
                for (const auto& mod : list.mods)
                    definitions.insert(QString::fromStdString(mod.definition));
        sweep(folder + QStringLiteral("/definitions"), definitions, kOriginalName);
    }
}

}  // namespace

void CollectHistoryGarbage(const GameFolder& folder) {
    // A change still pending keeps its staged files beside the records.
    if (QFileInfo::exists(JournalPath(folder))) return;
    // Names spares reading the originals. If the history cannot be loaded, nothing is swept, as it
    // is then unknown what is still needed.
    auto history = ChangeHistory::Load(folder, ChangeHistory::Check::Names);
    if (!history) return;
    Sweep(history->Folder(), history->Index(), history->Undo());
}

// Sweeps after a change without loading the history again, using what the change wrote. It does
// not look at written.unreadable: if that is set, the caller has to use the form that loads from
// disk.
void CollectHistoryGarbage(const GameFolder& folder, const ChangeHistory& before,
                           const HistoryWrites& written) {
    if (QFileInfo::exists(JournalPath(folder))) return;
    // A part the change did not write is still as it was before, so the loaded one stands in for
    // it.
    const HistoryIndex& index = written.index ? *written.index : before.Index();
    // As a load for a sweep checks it: an original missing from its place, or not of its
    // size, may be the very file that lies under another name.
    for (const auto& target : index.targets)
        if (const auto stamp = StampOf(before.OriginalPath(target.original));
            !stamp || stamp->size != target.originalSize)
            return;
    Sweep(before.Folder(), index, written.undo ? *written.undo : before.Undo());
}

// Picks the index and the undo lists out of a change's files by their paths and parses the very
// texts that were to be written; the other files are passed over.
HistoryWrites WrittenHistory(const ChangeHistory& history,
                             const std::vector<FileReplacement>& files) {
    HistoryWrites written;
    for (const auto& file : files) {
        if (file.path == history.IndexPath()) {
            auto index = ParseIndex(file.text.Flat());
            // What cannot be read back is left to the sweep that loads the history from disk.
            if (!index) {
                // Returned at once, without an index, so the caller can tell this from a change
                // that wrote none.
                written.unreadable = true;
                return written;
            }
            written.index = std::move(*index);
        } else if (file.path == history.UndoPath()) {
            // An error is kept here as a value, and Sweep then leaves the definitions folder
            // alone.
            written.undo = ParseUndo(file.text.Flat());
        }
    }
    return written;
}

}  // namespace qmm
