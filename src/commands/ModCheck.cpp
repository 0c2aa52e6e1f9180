/*
 * Reports what Patch would meet with a mod, as a list of findings graded note, warning or refusal.
 * CheckNamedMod and CheckModFile get the text and add findings about its name; CheckModText runs a
 * Checker over it, and AddConflicts compares it with the installed mods. The Checker lets the
 * patch engine go through the text, notes in a callback what each target it is handed looks like,
 * then words the findings function by function. Findings are appended in the order they are to be
 * read, and CheckReport::Text closes a definition's part with a verdict from the worst level.
 */
#include "commands/ModCheck.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "commands/HistoryCommands.h"
#include "commands/ModImport.h"
#include "commands/PatchCommands.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "mods/ModListReader.h"
#include "mods/SafeModName.h"
#include "patching/PatchEngine.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// Why Patch could not replace the file, or the empty text: it writes a new file beside it and
// renames it over the old one, so the folder must take new files too.
std::string UnwritableBecause(const QString& path) {
    const QFileInfo file(path);
    // The file is tested before its folder, so when both stand in the way the reason names the
    // file.
    if (IsReadOnly(file)) return std::string(kReadOnlyFile);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return "its folder " + DisplayPath(folder.filePath()) + " does not let you make files";
    return {};
}

// Lines named one by one in a finding; the rest are counted.
constexpr std::size_t kListedLines = 10;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A value as a short part of a report line: one line, at most max bytes.
std::string OneLine(std::string_view text, std::size_t max = 120) {
    // Cut first, then cleaned: with max 120, a text of 130 bytes shows its first 120 and three
    // dots. Line breaks become blanks so that a value cannot split a report line; a CR LF gives
    // two.
    std::string shown(text.substr(0, max));
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.size() > max) shown += "...";
    return shown;
}

// Joins the numbers given, where total may be larger than their count. 4, 9, 12 of 3 gives "4, 9
// and 12"; 4, 9 of 6 gives "4, 9 and 4 more", since the final "and" is then kept for the rest.
std::string Numbers(const std::vector<std::size_t>& numbers, std::size_t total) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += (i + 1 == numbers.size() && total == numbers.size()) ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    if (total > numbers.size()) text += " and " + std::to_string(total - numbers.size()) + " more";
    return text;
}

// Runs of numbers as "3", "3 to 5", joined by ", ".
std::string Ranges(const std::vector<FunctionNumber>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        // Stretches j to the end of a run of neighbours, then goes on behind it: 3, 4, 5, 8 gives
        // "3 to 5, 8". The numbers must be ascending and without duplicates, as a repeated one
        // would end the run.
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += " to " + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// 1-based line numbers of ascending offsets in one text; CR LF, LF and a lone CR each end a line.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : m_text(text) {}

    // Goes on from where the last call stopped, so many offsets cost one pass over the text. It
    // cannot go back: a smaller offset than before gets the line already reached, and an unrelated
    // search needs a counter of its own.
    std::size_t LineOf(std::size_t offset) {
        for (; m_at < offset && m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '\n' || (c == '\r' && (m_at + 1 == m_text.size() || m_text[m_at + 1] != '\n')))
                ++m_line;
        }
        return m_line;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

// How the mod's line breaks meet the target's: a note when the engine puts them in the target's
// form, a warning when the file's own are mixed or old Mac CR, which the mod's CR LF do not
// match.
struct LineBreaks {
    CheckLevel level = CheckLevel::Note;
    std::string text;  // empty: nothing to say
};

LineBreaks LineBreaksMet(const ModFunction& function, std::string_view text,
                         const TargetForm& form) {
    // The two adding types take part in the check whatever their texts hold; a Replace does so
    // just when one of its texts spans lines.
    const bool addsLine = function.type == kAddAfter || function.type == kAddBefore;
    const auto multiLine = [](std::string_view t) { return t.find_first_of("\r\n") != t.npos; };
    if (!addsLine && !multiLine(function.find) && !multiLine(function.add) &&
        !multiLine(function.replace))
        return {};
    // Settled before the scan: the LF form is a note, and the scan below would otherwise count
    // those LFs as other breaks.
    if (form.lfOnly) return {CheckLevel::Note, "the file's lines end in LF; the mod's go in so"};
    bool crLf = false;
    bool other = false;
    // Stops as soon as both kinds are seen, since nothing further in the text can alter the
    // answer.
    for (std::size_t i = 0; i < text.size() && !(crLf && other); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            crLf = true;
            // Steps over the LF of the pair, which would otherwise be taken for a lone LF and make
            // a plain CR LF file look mixed.
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            other = true;
        }
    }
    if (other && !crLf)
        return {CheckLevel::Warning, "the file's lines end in CR, the mod's in CR LF"};
    if (other)
        return {CheckLevel::Warning,
                "the file mixes CR LF with other line breaks; the mod's texts use CR LF"};
    return {};
}

// What one function met in its target, as the engine handed it over.
struct Met {
    std::size_t occurrences = 0;
    std::vector<std::size_t> lines;         // of the first kListedLines + 1 occurrences
    std::optional<std::size_t> customLine;  // where the text it puts in is already
    LineBreaks lineBreaks;
    bool utf16 = false;
};

// Runs inside the engine's callback and copies what it needs into numbers, so the result holds no
// view of the target text. The text to find must not be empty, because the search moves on by its
// length.
Met Observe(const ModFunction& function, std::string_view text, const TargetForm& form) {
    Met met;
    LineCounter lines(text);
    // Matches do not overlap: "aa" in "aaaa" counts as 2.
    for (std::size_t at = FindNoCase(text, function.find); at != std::string::npos;
         at = FindNoCase(text, function.find, at + function.find.size())) {
        // Tested before the count goes up, so it holds for counts 0 to 10 and keeps 11 lines: the
        // first place and up to ten others for the list. Later matches are just counted.
        if (met.occurrences <= kListedLines) met.lines.push_back(lines.LineOf(at));
        ++met.occurrences;
    }
    const bool addsLine = function.type == kAddAfter || function.type == kAddBefore;
    const std::string& custom = addsLine ? function.add : function.replace;
    // If the text put in equals the text to find but for letter case, finding it would say nothing
    // about an earlier patch, so that case is left out.
    if (!custom.empty() && !EqualNoCase(custom, function.find)) {
        // Needs a new counter: the one above has already moved past the matches, and this place
        // may lie before them.
        if (const auto at = FindNoCase(text, custom); at != std::string::npos)
            met.customLine = LineCounter(text).LineOf(at);
    }
    met.lineBreaks = LineBreaksMet(function, text, form);
    met.utf16 = form.IsUtf16();
    return met;
}

// Every record name of the text, in the order first met.
std::vector<std::string> RecordNames(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string, std::less<>> seen;
    CutLines(text, [&](std::string_view raw) {
        const auto name = HeaderLineKey(RemoveEnterDView(raw));
        // The set decides whether a name is new and the vector keeps the order. A name repeated in
        // the text is thus reported once by Records().
        if (name && seen.insert(std::string(*name)).second) names.emplace_back(*name);
        return true;
    });
    return names;
}

// Makes one check of one text. It keeps references to the folder and the result and a view of the
// text, so those must outlive it. Run() fills m_met through the engine and then calls the private
// methods, which turn it into findings.
class Checker {
public:
    Checker(const GameFolder& folder, std::string_view text, ModCheck& check)
        : m_folder(folder), m_text(text), m_check(check), m_records(text) {}

    void Run() {
        // The engine goes first because the findings combine its outcome with what the callback
        // stored under the function numbers. A function whose target was not handed over has no
        // entry in m_met.
        const auto outcome =
            ApplyModText(m_folder, m_text, PatchMode::Patch, m_check.heading, nullptr,
                         [this](const ModFunction& function, const QString&,
                                std::string_view target, const TargetForm& form) {
                             m_met[function.number] = Observe(function, target, form);
                         });
        // Without a usable Amount there is no telling which functions belong to the mod, so the
        // engine's refusal stands alone, followed by the records that are unknown whatever the
        // Amount.
        const auto amount = ParseAmount(m_records.Find(kAmountRecord));
        if (!amount) {
            Add(CheckLevel::Refusal, {}, outcome.refusal);
            Records(std::nullopt);
            return;
        }
        // Both maps point into outcome, which lives until the end of this method. A report about a
        // range of functions is filed under its first number.
        std::map<FunctionNumber, const FunctionReport*> problems;
        for (const auto& report : outcome.problems) problems[report.first] = &report;
        std::map<FunctionNumber, const SkippedFunction*> skipped;
        for (const auto& function : outcome.skipped) skipped[function.number] = &function;

        // Must be in ascending order: the break below and the binary searches rely on it. Numbers
        // beyond Amount are left to Records().
        const auto& present = m_records.NumbersPresent();
        std::set<FunctionNumber> shown;
        for (const FunctionNumber n : present) {
            if (n > *amount) break;
            shown.insert(n);
        }
        // Adds the functions that have a problem but no records. With 1, 2 and 5 present and a
        // report on 3 to 4, the set becomes 1, 2, 3, 5, and the entry 3 speaks for both.
        for (const auto& [first, report] : problems)
            if (!std::binary_search(present.begin(), present.end(), first)) shown.insert(first);
        for (const FunctionNumber n : shown) {
            const auto problem = problems.find(n);
            const FunctionReport* report = problem == problems.end() ? nullptr : problem->second;
            // The report is not null here: a shown number that is not present came from the
            // problems.
            if (!std::binary_search(present.begin(), present.end(), n))
                Absent(*report, *amount);
            else
                Function(m_records.Function(n), report, skipped.contains(n));
        }
        Records(*amount);
    }

private:
    // Puts subject, level word and text together, as in "Function 2 (a): warning: ...". A note has
    // no level word. The level is stored beside the line, so later counting does not depend on the
    // wording.
    void Add(CheckLevel level, std::string_view subject, std::string_view text) {
        std::string line(subject);
        if (!line.empty()) line += ": ";
        if (level == CheckLevel::Warning) line += "warning: ";
        if (level == CheckLevel::Refusal) line += "refused: ";
        line += text;
        m_check.findings.push_back({level, std::move(line)});
    }

    // Shows a target relative to the game folder, which is how a mod names its files.
    std::string Shown(const QString& path) const {
        return DisplayPath(QDir(m_folder.Root()).relativeFilePath(path));
    }

    // Words one report on functions without records in three ways: open-ended, single or a range.
    // The open-ended case comes first, since its last number is the largest the type can hold and
    // would read oddly as the end of a range.
    void Absent(const FunctionReport& report, FunctionNumber amount) {
        const auto why = " (Amount is " + std::to_string(amount) + ")";
        if (amount == std::numeric_limits<FunctionNumber>::max() && report.last == amount)
            Add(CheckLevel::Refusal, "Functions from " + std::to_string(report.first) + " on",
                "they have no records (Amount is " + OneLine(m_records.Find(kAmountRecord)) +
                    ", beyond any count of functions a mod can hold; the file holds " +
                    (report.first > 1 ? "functions 1 to " + std::to_string(report.first - 1)
                                      : std::string("no function")) +
                    ")");
        else if (report.first == report.last)
            Add(CheckLevel::Refusal, "Function " + std::to_string(report.first),
                "it has no records" + why);
        else
            Add(CheckLevel::Refusal,
                "Functions " + std::to_string(report.first) + " to " + std::to_string(report.last),
                "they have no records" + why);
    }

    // Goes from the path to the target, the type and then the search text, returning where the
    // later questions have no answer. A null report means the engine had no problem with the
    // function.
    void Function(const ModFunction& function, const FunctionReport* report, bool skipped) {
        const std::string subject =
            "Function " + std::to_string(function.number) + " (" + OneLine(function.file) + ")";
        const auto problem = report ? std::optional(report->problem) : std::nullopt;
        const auto path = m_folder.Resolve(function.file);
        // Resolve is asked as well, because the path is used below and a function without one
        // cannot go on. The report may then be null, which leaves the reason empty.
        if (problem == FunctionProblem::UnsafeTarget || !path)
            return Add(CheckLevel::Refusal, subject, OneLine(report ? report->reason : ""));
        if (problem == FunctionProblem::MissingTarget)
            return Add(CheckLevel::Refusal, subject, "the target is missing: " + Shown(*path));
        Add(CheckLevel::Note, subject, "target found: " + Shown(*path));
        // Does not return: the search text can still be checked in a file that cannot be written,
        // and the user gets both findings at once.
        if (const auto why = UnwritableBecause(*path); !why.empty())
            Add(CheckLevel::Refusal, subject, "the target cannot be written: " + why);
        // A warning and not a refusal, as the engine passes over such a function and goes on with
        // the others. Nothing was searched for, so the checks below do not apply.
        if (skipped)
            return Add(CheckLevel::Warning, subject,
                       "type " + Quoted(OneLine(function.type, 40)) +
                           " is not AddAfter, AddBefore or Replace (letter case counts): the "
                           "function is skipped");
        Add(CheckLevel::Note, subject, "type " + function.type);
        if (problem == FunctionProblem::UnreadableTarget ||
            problem == FunctionProblem::UnholdableText)
            return Add(CheckLevel::Refusal, subject, OneLine(report->reason, 400));
        if (problem == FunctionProblem::EmptySearch)
            return Add(CheckLevel::Refusal, subject, "the text to find is empty");
        const auto met = m_met.find(function.number);
        // The engine did not hand this target over, so there is nothing observed to report.
        if (met == m_met.end()) return;
        const Met& seen = met->second;
        // Does not return, so the check for text already in the file still follows. The two
        // together suggest a file that holds the change already.
        if (problem == FunctionProblem::NotFound || seen.occurrences == 0) {
            Add(CheckLevel::Refusal, subject, "the text to find is not in the file");
        } else if (seen.occurrences == 1) {
            Add(CheckLevel::Note, subject,
                "the text to find occurs once, at line " + std::to_string(seen.lines.front()));
        } else {
            // Leaves out the first place, which is named separately. With 14 occurrences 11 lines
            // are kept, so others has ten, and Numbers, given 13 as the total, adds "and 3 more".
            const std::vector<std::size_t> others(
                seen.lines.begin() + 1,
                seen.lines.begin() + std::ptrdiff_t(std::min(seen.lines.size(), kListedLines + 1)));
            Add(CheckLevel::Warning, subject,
                "the text to find occurs " + std::to_string(seen.occurrences) +
                    " times: the first one, at line " + std::to_string(seen.lines.front()) +
                    ", will be changed; the others are at line" +
                    (seen.occurrences > 2 ? "s " : " ") + Numbers(others, seen.occurrences - 1));
        }
        if (seen.customLine)
            Add(CheckLevel::Warning, subject,
                std::string(function.type == kReplace ? "the replacement text"
                                                      : "the text to add") +
                    " is already in the file, at line " + std::to_string(*seen.customLine));
        if (seen.utf16)
            Add(CheckLevel::Note, subject, "the file is UTF-16; the mod's texts go in so");
        if (!seen.lineBreaks.text.empty())
            Add(seen.lineBreaks.level, subject, seen.lineBreaks.text);
    }

    // Records that nobody reads: beyond Amount, not used by their function's type, unknown.
    void Records(std::optional<FunctionNumber> amount) {
        std::vector<FunctionNumber> beyond;
        for (const auto& name : RecordNames(m_text)) {
            if (name == kAmountRecord || name == kModNameRecord || name == kModDescRecord) continue;
            const auto numbered = FunctionRecordName(name);
            if (!numbered) {
                Add(CheckLevel::Warning, {},
                    "record " + Quoted(OneLine(name, 60)) +
                        " is not a record of a mod definition; nothing reads it");
                continue;
            }
            const auto [key, n] = *numbered;
            // Without an Amount no record can be called beyond it, and the types are not judged
            // either; the unknown names were reported above.
            if (!amount) continue;
            if (n > *amount) {
                // Keeps a function's neighbouring records from piling up the same number. Records
                // scattered through the text can still repeat one, which the sort and unique below
                // remove.
                if (beyond.empty() || beyond.back() != n) beyond.push_back(n);
                continue;
            }
            // These two are read whatever the type is, so they cannot be superfluous.
            if (key == "File" || key == "Type") continue;
            const auto type = m_records.Find(TypeRecord(n));
            const bool adds = type == kAddAfter || type == kAddBefore;
            // Find serves the three known types, Add the two adding ones and Replace its own. An
            // Add record in a function of type Replace is thus reported, and with an unknown type
            // the Find, Add and Replace records all are.
            const bool used = key == "Find"  ? (adds || type == kReplace)
                              : key == "Add" ? adds
                                             : type == kReplace;
            if (!used)
                Add(CheckLevel::Warning, {},
                    "record " + Quoted(name) + " is not read: function " + std::to_string(n) +
                        " is of type " + Quoted(OneLine(type, 40)));
        }
        // Numbers get into beyond just when there is an Amount, so reading it below is sound.
        if (beyond.empty()) return;
        // Ranges needs them ascending and distinct: with Amount 2 and numbers met as 5, 3, 4, 3
        // this leaves 3, 4, 5, shown as "3 to 5".
        std::sort(beyond.begin(), beyond.end());
        beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
        Add(CheckLevel::Warning, {},
            "Amount is " + std::to_string(*amount) + ", so the records of function" +
                (beyond.size() > 1 ? "s " : " ") + Ranges(beyond) + " are not read");
    }

    const GameFolder& m_folder;
    std::string_view m_text;
    ModCheck& m_check;
    ModRecords m_records;
    // Filled by the engine's callback in Run() and read in Function(). A number missing here means
    // its target was not handed over, which differs from an entry with no occurrences.
    std::map<FunctionNumber, Met> m_met;
};

// The installed mods whose result with it depends on their order, from the history's originals.
void AddConflicts(const GameFolder& folder, std::string_view text, std::string_view name,
                  ModCheck& check) {
    // Failing to work out the conflicts gives a warning and not an error, so the findings gathered
    // so far still reach the user and the verdict is not turned into a refusal.
    const auto conflicts = ConflictsWithInstalled(folder, text, name);
    if (!conflicts) {
        check.findings.push_back({CheckLevel::Warning,
                                  "warning: conflicts with installed mods are "
                                  "not known: " +
                                      OneLine(conflicts.error().message, 400)});
        return;
    }
    // One finding for each installed mod, with its places joined in one line, so the count of
    // warnings goes by mods and not by places.
    for (const auto& conflict : *conflicts) {
        std::string places;
        for (const auto& place : conflict.places) places += (places.empty() ? "" : ", ") + place;
        check.findings.push_back({CheckLevel::Warning, "warning: it and the installed mod " +
                                                           Quoted(conflict.mod) +
                                                           " depend on their order, in " + places});
    }
}

CheckLevel WorstOf(const std::vector<CheckFinding>& findings) {
    // Relies on CheckLevel being declared from mildest to gravest, as max compares the enumerators
    // by value. Without findings the answer is a note.
    CheckLevel worst = CheckLevel::Note;
    for (const auto& finding : findings) worst = std::max(worst, finding.level);
    return worst;
}

}  // namespace

CheckLevel ModCheck::Worst() const {
    return WorstOf(findings);
}

CheckLevel CheckReport::Worst() const {
    CheckLevel worst = CheckLevel::Note;
    for (const auto& mod : mods) worst = std::max(worst, mod.Worst());
    return worst;
}

// Breaks go in front of a line and not behind it, so the text ends without one. The verdict is
// worked out from the findings and is not one of them.
std::string CheckReport::Text() const {
    std::string text;
    for (const auto& mod : mods) {
        if (!text.empty()) text += kCrLf;
        text += mod.heading;
        for (const auto& finding : mod.findings) {
            text += kCrLf;
            text += finding.line;
        }
        // An entry passed over as no definition gets its heading and findings but no verdict,
        // since Patch would not be tried on it.
        if (!mod.definition) continue;
        text += kCrLf;
        const auto warnings =
            std::count_if(mod.findings.begin(), mod.findings.end(),
                          [](const CheckFinding& f) { return f.level == CheckLevel::Warning; });
        // A refusal outweighs the warnings, whose number is then not told. Two warnings and no
        // refusal give "with 2 warnings."
        if (mod.Worst() == CheckLevel::Refusal)
            text += "Patch would be refused.";
        else if (warnings > 0)
            text += "Patch would go through, with " + std::to_string(warnings) + " warning" +
                    (warnings > 1 ? "s." : ".");
        else
            text += "Patch would go through.";
    }
    return text;
}

ModCheck CheckModText(const GameFolder& folder, std::string_view text, std::string heading) {
    ModCheck check{std::move(heading), {}};
    // The Checker writes into check by reference and is gone at the end of this statement, before
    // check is returned.
    Checker(folder, text, check).Run();
    return check;
}

// A path or file that fails is returned as an error, not as a finding, because there is no text to
// report on.
Result<CheckReport> CheckNamedMod(const GameFolder& folder, std::string_view name) {
    const auto path = ModDefinitionPath(folder, name);
    if (!path) return std::unexpected(path.error());
    auto text = ReadManagerFile(*path);
    if (!text) return std::unexpected(text.error());
    const std::string heading = "Mod " + Quoted(name) + " (" + DisplayPath(*path) + ")";
    ModCheck check{heading, {}};
    // Does not end the check: the refusal comes first in the list and settles the verdict, while
    // the rest still tells how the text fares against the files.
    if (IsInstalled(folder, name))
        check.findings.push_back(
            {CheckLevel::Refusal,
             "refused: the mod is installed; Patch is offered once it is unpatched"});
    auto found = CheckModText(folder, *text, heading);
    // CheckModText makes a ModCheck of its own, so its findings are appended here to keep those
    // about the name ahead of them. The conflicts come last.
    check.findings.insert(check.findings.end(), found.findings.begin(), found.findings.end());
    AddConflicts(folder, *text, name, check);
    return CheckReport{{std::move(check)}};
}

// Checks one file or the definitions an archive holds, with an entry for each source. Trouble with
// one source becomes a finding in its entry, so the others are still checked.
Result<CheckReport> CheckModFile(const GameFolder& folder, const QString& path) {
    auto sources = ReadDefinitionSources(QFileInfo(path).absoluteFilePath());
    if (!sources) return std::unexpected(sources.error());
    // A mod list that cannot be read counts as empty. The check goes on, but then cannot tell that
    // a name is listed already.
    auto list = ReadManagerFile(folder.ModListPath());
    const auto listed = list ? ModNames(*list) : std::vector<std::string>();
    CheckReport report;
    for (const auto& source : *sources) {
        const std::string heading = "Definition " + source.source;
        auto text = ManagerFileText(source.bytes);
        if (!text) {
            report.mods.push_back(
                {heading, {{CheckLevel::Refusal, "refused: " + text.error().message}}});
            continue;
        }
        if (!HasAmountRecord(*text)) {
            const std::string why = "it is not a mod definition (it has no Amount record)";
            // A readme beside the mods in an archive is no reason to refuse.
            if (source.inArchive)
                report.mods.push_back(
                    {heading, {{CheckLevel::Note, "passed over: " + why}}, false});
            else
                report.mods.push_back({heading, {{CheckLevel::Refusal, "refused: " + why}}});
            continue;
        }
        ModCheck check{heading, {}};
        // The name comes from the text and the source's fallback name, and serves for the name
        // checks here and for the conflicts below.
        const auto name = AddedName(*text, source.fallbackName);
        // Gives exactly one finding: an unsuitable name, a name already listed, or the name it
        // would get. None of them is a refusal, since they concern adding the mod and not patching
        // it.
        if (auto safe = CheckModName(name); !safe) {
            check.findings.push_back({CheckLevel::Warning, "warning: " + safe.error().message});
        } else if (const auto it =
                       std::find_if(listed.begin(), listed.end(),
                                    [&](const std::string& l) { return EqualNoCase(l, name); });
                   it != listed.end()) {
            check.findings.push_back(
                {CheckLevel::Warning,
                 "warning: the mod list has " + Quoted(*it) +
                     " already; add replaces its definition only with --replace"});
        } else {
            check.findings.push_back({CheckLevel::Note, "add would list it as " + Quoted(name)});
        }
        auto found = CheckModText(folder, *text, heading);
        check.findings.insert(check.findings.end(), found.findings.begin(), found.findings.end());
        AddConflicts(folder, *text, name, check);
        report.mods.push_back(std::move(check));
    }
    // Each source leaves an entry, even one that is passed over, so this is reached with an empty
    // report just when there were no sources.
    if (report.mods.empty())
        return Fail(ErrorKind::Invalid, DisplayPath(path) + " holds no mod definition");
    return report;
}

}  // namespace qmm
