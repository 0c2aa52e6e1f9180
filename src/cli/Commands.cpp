// The command table of qmm and the functions that run its commands.

#include "cli/Commands.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <ranges>
#include <utility>

#include "commands/ChangeDiff.h"
#include "commands/HistoryCommands.h"
#include "commands/Loadout.h"
#include "commands/ModCheck.h"
#include "commands/ModImport.h"
#include "commands/PatchCommands.h"
#include "commands/Profiles.h"
#include "commands/UndoCommands.h"
#include "history/ChangeHistory.h"
#include "history/RemovedMods.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "patching/TargetForm.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "text/NearNames.h"
#include "text/TextCodec.h"
#include "text/UnifiedDiff.h"

namespace qmm::cli {

namespace {

// Messages keep CR LF between lines; a terminal wants plain line ends.
std::string Plain(std::string_view text) {
    std::string out;
    // The extra byte is for the line end added after the loop, so the text fits without growing.
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a pair is dropped: "a\r\nb" becomes "a\nb\n". A lone CR is copied here
        // and becomes '?' later, when Write passes the text through TerminalText.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    // Added whatever the text ends with, so messages are passed in without a final line end; one
    // that has its own gets an empty line after it.
    out += '\n';
    return out;
}

}  // namespace

// Walks the text by bytes and copies what a terminal only displays, replacing what it could act
// on. Each branch moves i on itself: by the whole length for a well-formed character, by one byte
// otherwise, so the byte after a broken one is judged afresh. The result can be longer than the
// input, as one stray byte may become four characters.
std::string TerminalText(std::string_view text) {
    // Plain char may be signed, and a byte such as 0xC2 would then be negative and fail the range
    // comparisons below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        // A CR before LF only ends the line; alone it would go back over it.
        const bool crLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (c == '\n' || c == '\t' || crLf || (c >= 0x20 && c < 0x7F)) {
            shown += char(c);
            ++i;
            continue;
        }
        // What is left below 0x80 is the controls, DEL and a CR without LF. An escape sequence
        // loses its ESC (0x1B) to '?', and the rest of it is shown as ordinary letters.
        if (c < 0x80) {
            shown += '?';
            ++i;
            continue;
        }
        // A UTF-8 character is kept whole, or shown as '?' when it is a C1 control.
        const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Bytes from 0xF5 up get length 3 from the chain above, so the test against 0xF4 is what
        // turns them away. The size test comes before the loop, which then reads no byte past the
        // end when a character is cut off there.
        bool whole = length > 0 && c <= 0xF4 && i + length <= text.size();
        // A continuation byte has the top bits 10, hence the mask. The loop stops at the first
        // byte that has not.
        for (std::size_t k = 1; whole && k < length; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
        if (whole) {
            // U+0080 to U+009F are encoded as C2 80 to C2 9F, and some terminals obey them like
            // escape sequences. So C2 9B is shown as '?', while C2 A9 is copied as it is.
            if (c == 0xC2 && byte(i + 1) <= 0x9F)
                shown += '?';
            else
                shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        // A byte that belongs to no whole character. From 0x80 to 0x9F it could act as a C1
        // control on a terminal with an 8-bit character set, so it is spelled out: 0x9B gives the
        // four characters \x9b. A higher one, such as a lone 0xE9, is passed on unchanged.
        if (c <= 0x9F) {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += char(c);
        }
        ++i;
    }
    return shown;
}

namespace {
// A folder path as it occurs in messages and the text to print in its place. While through is
// empty, nothing is replaced.
struct FolderAlias {
    std::string through, shown;
};
// The one pair for the whole process, made on first use. It is returned by reference, so that
// ShowFolderAs can set what Write reads.
FolderAlias& Alias() {
    static FolderAlias alias;
    return alias;
}
}  // namespace

// Affects only what is written after the call, so it belongs before the first message. A second
// call replaces the pair, and an empty through turns the replacement off.
void ShowFolderAs(std::string through, std::string shown) {
    Alias() = {std::move(through), std::move(shown)};
}

// Puts the shown name in place of the folder's path and then makes the text fit for a terminal.
// The order matters: TerminalText may change bytes of the path, which would then no longer match
// the alias.
void Write(std::FILE* stream, std::string_view text) {
    const auto& alias = Alias();
    // The test for an empty alias is also what lets the loop below end: an empty string is found
    // at any position, and from would stay where it is.
    if (alias.through.empty() || text.find(alias.through) == std::string_view::npos) {
        WriteExact(stream, TerminalText(text));
        return;
    }
    // Only where the folder is a whole path or the start of one.
    std::string named;
    // Where the part not yet copied to named begins. It moves past a match whether or not that was
    // replaced, so no byte is copied twice or left out.
    std::size_t from = 0;
    for (auto at = text.find(alias.through); at != std::string_view::npos;
         at = text.find(alias.through, from)) {
        const std::size_t end = at + alias.through.size();
        // The end of the text counts as a '/', so a path that closes a message is replaced too.
        // With "/g/Game" as the alias, "/g/Game/Mods" and "/g/Game." match, while "/g/Game2",
        // "/g/Game_old" and "/g/Game-old" name other folders and stay as they are.
        const auto next = end < text.size() ? static_cast<unsigned char>(text[end]) : '/';
        const bool whole = !std::isalnum(next) && next != '_' && next != '-';
        named.append(text.substr(from, at - from));
        named.append(whole ? std::string_view(alias.shown) : text.substr(at, end - at));
        from = end;
    }
    // The rest after the last match; without it a message would end at the folder's name.
    named.append(text.substr(from));
    WriteExact(stream, TerminalText(named));
}

// No alias and no replacement of controls: the bytes go out as given, with their length, so a NUL
// does not end them. ShowDiff needs this for a diff that is to be applied.
void WriteExact(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// For notes, refusals and errors. They go to standard error, so that a script which reads standard
// output gets only the answer.
void Tell(std::string_view text) {
    Write(stderr, Plain(text));
}

// Returns the exit status along with telling the problem, so a command can refuse its arguments in
// one return statement.
int Usage(std::string_view problem) {
    // One line, so the problem stays on screen; the whole usage is a command away.
    Tell("qmm: " + std::string(problem));
    Tell("Try 'qmm --help'.");
    return kUsage;
}

namespace {

// Only a failure other than NotFound ends the command. A registry that is not there counts as
// empty, like a missing list, but one that cannot be read must not make installed mods look like
// uninstalled ones.
int List(const GameFolder& folder) {
    // A missing list reads as the empty text, one empty entry, as the manager shows it.
    auto text = ReadManagerFile(folder.ModListPath());
    if (!text && text.error().kind != ErrorKind::NotFound) {
        Tell(text.error().message);
        return kFailed;
    }
    auto registry = ReadManagerFile(folder.RegistryPath());
    if (!registry && registry.error().kind != ErrorKind::NotFound) {
        Tell(registry.error().message);
        return kFailed;
    }
    // One output line per line of the file, also for a name that holds a lone CR.
    std::string out;
    AppendOverview(out, text ? std::string_view(*text) : "",
                   registry ? std::string_view(*registry) : "", "\n");
    out += '\n';
    Write(stdout, out);
    return kDone;
}

void ShowDiff(const GameFolder& folder, const std::vector<PlannedWrite>& changes) {
    // Asked once for the whole run of diffs, as it depends on standard output and not on the file
    // shown.
    const bool toTerminal = ::isatty(::fileno(stdout)) == 1;
    for (const auto& change : changes) {
        // The name in the headers is shown safely always (a tab stays, as a diff quotes none);
        // a file name with controls in it is no file git apply could be meant to find.
        auto relative = TerminalText(DiffName(folder, change.path));
        // TerminalText lets a line feed through, and in a file name it would break the diff's
        // header into two lines.
        std::ranges::replace(relative, '\n', '?');
        const std::string diff = PlannedDiff(change, relative);
        // A terminal gets the lines safely; a pipe or file gets the bytes that apply.
        if (toTerminal)
            Write(stdout, diff);
        else
            WriteExact(stdout, diff);
    }
    // The report follows the diff also when both go to one pipe or file.
    std::fflush(stdout);
}

// The switch has no default, so a compiler can warn when a new result is not given a status here.
// The return after it covers a value outside the enumeration and counts it as a failure.
int ExitOf(CommandResult result) {
    switch (result) {
        case CommandResult::Done:
            return kDone;
        case CommandResult::Refused:
            return kFailed;
        case CommandResult::PartlyReverted:
        case CommandResult::DoneWithWarnings:
            return kPartly;
    }
    return kFailed;
}

// The history's commands tell on standard output what they were asked for, and refusals on
// standard error.
int Report(const GameFolder& folder, const HistoryOutcome& outcome, const RunOptions& options) {
    // Shown before the message, for a refusal as well. ShowDiff flushes standard output, so a
    // message on standard error cannot overtake the diff when both go to one place.
    ShowDiff(folder, outcome.changes);
    if (outcome.result == CommandResult::Refused) {
        Tell(outcome.message);
    } else {
        Write(stdout, Plain(outcome.message));
    }
    // A refusal already says that the command did not go through, so the note on the dry run would
    // add nothing.
    if (options.dryRun && outcome.result != CommandResult::Refused)
        Tell("Dry run: nothing was written.");
    return ExitOf(outcome.result);
}

// Below a name no definition has: the listed names it is nearest, if any is near.
void TellNearNames(const GameFolder& folder, const std::string& name) {
    const auto list = ReadManagerFile(folder.ModListPath());
    // The hint is only an extra to a message already told, so a list that cannot be read is passed
    // over in silence.
    if (!list) return;
    if (const auto hint = DidYouMean(NearNames(name, ModNames(*list))); !hint.empty()) Tell(hint);
}

// Lets Run serve both directions, as PatchMod and UnPatchMod take the same arguments and give the
// same kind of outcome.
enum class Change { Patch, UnPatch };

// The way for a single mod name. The outcome comes as steps meant for the window, of which only
// the messages have a use here; they go to standard error, unlike those of Report. Several names
// go through PatchMods and Report instead.
int Run(const GameFolder& folder, Change change, const std::string& name,
        const CommandOptions& options) {
    // The two calls need the window's variables and list state. Here both start empty and are
    // dropped after the one run.
    Veriables vars;
    ModListState state;
    const auto outcome = change == Change::Patch ? PatchMod(folder, vars, state, name, options)
                                                 : UnPatchMod(folder, vars, state, name, options);
    ShowDiff(folder, outcome.changes);
    // An unknown name is recognised by the text of its message, as the outcome is not asked for a
    // separate mark. Both sides must therefore come from InvalidModNameMessage, or the near names
    // are no longer offered.
    const std::string unknown = InvalidModNameMessage().text;
    for (const auto& step : outcome.steps) {
        if (step.kind != WindowStep::Kind::ShowMessage) continue;
        Tell(step.message.text);
        if (step.message.text == unknown) TellNearNames(folder, name);
    }
    if (options.dryRun && outcome.result != CommandResult::Refused)
        Tell("Dry run: nothing was written.");
    return ExitOf(outcome.result);
}

// Finishes an interrupted change first, then clears what the history no longer needs, then
// completes removals. Each part can have work when the others have none, so the message is chosen
// only after the last of them.
int Recover(const GameFolder& folder) {
    // Without a Mods folder the answer is given before LockAndRecover is called.
    if (!QFileInfo::exists(folder.ModsFolder())) {
        Tell("Nothing to recover.");
        return kDone;
    }
    // Kept in a variable up to the return, so the result outlives the clean-up below, and its text
    // on the recovery is still there to be told at the end.
    const auto locked = LockAndRecover(folder);
    if (!locked) {
        Tell(locked.error().message);
        return kFailed;
    }
    // A run killed after its renames leaves what the history no longer needs, even with no
    // journal left: an original given back may still be a second name of the game's file.
    CollectHistoryGarbage(folder);
    const auto finished = FinishedRemovalsText(FinishRemovals(folder));
    // "Nothing to recover." needs both to be missing, a recovered change and a finished removal.
    // With only a removal, its own text below is the whole answer.
    if (locked->recovered)
        Tell(*locked->recovered);
    else if (finished.empty())
        Tell("Nothing to recover.");
    if (!finished.empty()) Tell(finished);
    return kDone;
}

// The status follows from the counts: of three mods with one refused the result is kPartly, with
// all three refused kFailed, and with none refused kDone.
int Add(const GameFolder& folder, const std::vector<std::string>& paths,
        const AddOptions& options) {
    std::vector<QString> given;
    // Arguments arrive as bytes in the system's encoding for file names; decodeName is Qt's
    // counterpart for turning them into a QString.
    for (const auto& path : paths) given.push_back(QFile::decodeName(path.c_str()));
    const auto outcome = AddMods(folder, given, options);
    if (!outcome.said.empty()) Tell(outcome.said);
    Write(stdout, Plain(DescribeAdd(outcome)));
    const auto added =
        outcome.Count(AddedMod::Result::Added) + outcome.Count(AddedMod::Result::Replaced);
    // Tested before the refusals, so kPartly means that at least one mod was added or replaced. An
    // outcome with neither additions nor refusals also counts as failed.
    if (added == 0) return kFailed;
    return outcome.Count(AddedMod::Result::Refused) > 0 ? kPartly : kDone;
}

int Remove(const GameFolder& folder, const std::string& name) {
    const auto removed = RemoveMod(folder, name);
    if (!removed) {
        Tell(removed.error().message);
        return kFailed;
    }
    Write(stdout, Plain(*removed));
    return kDone;
}

// A name with a definition in Mods is a mod; anything else is a path, from where qmm runs.
int Check(const GameFolder& folder, const std::string& what) {
    // Declared ahead of the branches, so that a named mod and a file share the error handling and
    // the printing below.
    Result<CheckReport> report;
    if (ModDefinitionPath(folder, what)) {
        report = CheckNamedMod(folder, what);
    } else {
        const QString path = QFile::decodeName(what.c_str());
        // Tested here because only this place knows that the word may have been meant as a mod or
        // as a path, and the message can name both places that were tried.
        if (!QFileInfo::exists(path)) {
            Tell("There is no mod " + what + " in " + DisplayPath(folder.ModsFolder()) +
                 " and no file " + DisplayPath(QFileInfo(path).absoluteFilePath()) + ".");
            return kFailed;
        }
        report = CheckModFile(folder, path);
    }
    if (!report) {
        Tell(report.error().message);
        return kFailed;
    }
    Write(stdout, Plain(report->Text()));
    // The worst finding sets the status: notes alone give 0, a warning 3 and a refusal 1. The
    // refusal leaves the switch to share the return after it.
    switch (report->Worst()) {
        case CheckLevel::Note:
            return kDone;
        case CheckLevel::Warning:
            return kPartly;
        case CheckLevel::Refusal:
            break;
    }
    return kFailed;
}
// Each command's row calls one of these with what the command line gave it.

int ListCommand(const Call& call) {
    return List(call.folder);
}

int StatusCommand(const Call& call) {
    // The window shows an unreadable registry as "Not Installed"; a script is told instead.
    // Read once: the answer comes from the text that was found readable.
    const auto registry = ReadManagerFile(call.folder.RegistryPath());
    // A missing registry is no error: nothing is installed then, and the answer below is "Not
    // Installed".
    if (!registry && registry.error().kind != ErrorKind::NotFound) {
        Tell(registry.error().message);
        return kFailed;
    }
    const bool installed = registry && IsInstalled(*registry, call.operands[0]);
    // Both answers end with status 0, so a script has to compare the printed text; another status
    // means that the question could not be answered.
    Write(stdout, installed ? "Installed\n" : "Not Installed\n");
    return kDone;
}

// The names joined, as the log names the mods of one change.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before each name but the first: A and B give "A, B".
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One name takes the window's way through Run, with its messages and near names. Several go to
// PatchMods in one call as one change, labelled with the joined names.
int PatchCommand(const Call& call) {
    if (call.operands.size() == 1)
        return Run(call.folder, Change::Patch, call.operands[0], {.dryRun = call.options.dryRun});
    return Report(call.folder,
                  PatchMods(call.folder, call.operands, true,
                            {call.options.dryRun, "Patch", Joined(call.operands)}),
                  call.options);
}

int UnPatchCommand(const Call& call) {
    const auto& names = call.operands;
    // Refuses both wrong forms with one comparison: --all together with names (true against false)
    // and neither of them (false against true). After it, a call without --all has at least one
    // name.
    if (call.options.all != names.empty())
        return Usage("unpatch takes one or more names, or --all");
    if (call.options.all)
        return Report(call.folder, UnPatchAll(call.folder, {call.options.dryRun, "UnPatch", "all"}),
                      call.options);
    if (names.size() == 1)
        return Run(call.folder, Change::UnPatch, names[0], {.dryRun = call.options.dryRun});
    return Report(call.folder,
                  PatchMods(call.folder, names, false, {call.options.dryRun, "UnPatch", Joined(names)}),
                  call.options);
}

int OrderCommand(const Call& call) {
    const auto& options = call.options;
    const auto& names = call.operands;
    // Each flag counts as 0 or 1, so the sum shows whether exactly one move was asked for.
    const int moves = int(options.first) + int(options.last) + int(options.before) + int(options.after);
    // Only the bare command prints the order. With --dry-run alone it goes on to the usage error
    // below, as there is no move to try out.
    if (names.empty() && moves == 0 && !options.dryRun) return Report(call.folder, ShowOrder(call.folder), {});
    const bool other = options.before || options.after;
    // --before and --after need a second name and the other two must not have one: "order A
    // --before B" fits, while "order A B --first" and "order A --after" do not.
    if (moves != 1 || names.size() != (other ? 2u : 1u))
        return Usage("order takes no name, or NAME and one of --first, --last, --before OTHER, "
                     "--after OTHER");
    OrderMove move;
    // Exactly one flag is set by now, so when the first three are not, it must be --after.
    move.kind = options.first    ? OrderMove::Kind::First
                : options.last   ? OrderMove::Kind::Last
                : options.before ? OrderMove::Kind::Before
                                 : OrderMove::Kind::After;
    if (other) move.other = names[1];
    return Report(call.folder,
                  MoveInOrder(call.folder, names[0], move, {options.dryRun, "Order", names[0]}),
                  options);
}

// Empty options will do for Report, which looks only at dryRun; the command's row does not list
// --dry-run, so UsageProblem refuses it beforehand.
int HistoryCommand(const Call& call) {
    return Report(call.folder, ShowHistory(call.folder), {});
}

int VerifyCommand(const Call& call) {
    return Report(call.folder, VerifyHistory(call.folder), {});
}

int RestoreCommand(const Call& call) {
    const auto& folder = call.folder;
    const bool dryRun = call.options.dryRun;
    return Report(folder, RestoreOriginals(folder, {.dryRun = dryRun}), call.options);
}

int AdoptCommand(const Call& call) {
    const auto& folder = call.folder;
    const bool dryRun = call.options.dryRun;
    const bool asIs = call.options.asIs;
    return Report(folder, AdoptChangedFiles(folder, {.dryRun = dryRun, .asIs = asIs}),
                  call.options);
}

int UndoCommand(const Call& call) {
    return Report(call.folder, UndoChange(call.folder, call.options.dryRun), call.options);
}

int RedoCommand(const Call& call) {
    return Report(call.folder, RedoChange(call.folder, call.options.dryRun), call.options);
}

int ConflictsCommand(const Call& call) {
    const auto& names = call.operands;
    // Without a name an empty optional is passed, which asks for the conflicts among the mods
    // rather than those of one.
    return Report(
        call.folder,
        ShowConflicts(call.folder, names.empty() ? std::nullopt : std::optional(names[0])), {});
}

int RecoverCommand(const Call& call) {
    return Recover(call.folder);
}

int AddCommand(const Call& call) {
    return Add(call.folder, call.operands, {.replace = call.options.replace, .name = std::nullopt});
}

int RemoveCommand(const Call& call) {
    return Remove(call.folder, call.operands[0]);
}

int CheckCommand(const Call& call) {
    return Check(call.folder, call.operands[0]);
}

int Printed(const Result<std::string>& text) {
    if (!text) {
        Tell(text.error().message);
        return kFailed;
    }
    // Plain adds a line end even to an empty text, so without this test an empty answer would
    // print a blank line.
    if (!text->empty()) Write(stdout, Plain(*text));
    return kDone;
}

// Like Printed, but for profile actions that can succeed with warnings; those end with kPartly, so
// a script can tell them from a clean success.
int Reported(const Result<ProfileReport>& report) {
    if (!report) {
        Tell(report.error().message);
        return kFailed;
    }
    Write(stdout, Plain(report->message));
    return report->warnings ? kPartly : kDone;
}

QString GivenPath(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// What "profile" does, by its first operand; operands counts the ones after it.
struct ProfileAction {
    std::string_view name;
    std::size_t operands = 0;
    // Whether the action takes --dry-run. The row of "profile" lists the flag for the command as a
    // whole, so ProfileFits has to refuse it for the other actions.
    bool dryRun = false;
    // The command's row says Writes for all actions; this finer value reaches RunCommand through
    // ProfileReads.
    Access access = Access::Reads;
    // A plain function pointer, so the lambdas in the table must not capture. They find the
    // action's name in call.operands[0] and their own operands from index 1.
    int (*run)(const Call& call) = nullptr;
};

// An action may read only as many operands as its row states: ProfileFits checks that number
// before run is called, and the lambdas index without a test of their own.
constexpr ProfileAction kProfileActions[] = {
    {"list", 0, false, Access::Reads,
     [](const Call& call) { return Printed(ListProfiles(call.folder)); }},
    {"show", 1, false, Access::Reads,
     [](const Call& call) { return Printed(ShowProfile(call.folder, call.operands[1])); }},
    {"save", 1, false, Access::Writes,
     [](const Call& call) { return Reported(SaveProfile(call.folder, call.operands[1])); }},
    {"switch", 1, true, Access::Writes,
     [](const Call& call) {
         return Report(call.folder,
                       SwitchProfile(call.folder, call.operands[1], call.options.dryRun),
                       call.options);
     }},
    {"delete", 1, false, Access::Writes,
     [](const Call& call) { return Printed(DeleteProfile(call.folder, call.operands[1])); }},
    // An export writes a file of the user's, and only reads the game folder.
    {"export", 2, false, Access::Reads,
     [](const Call& call) {
         return Reported(ExportProfile(call.folder, call.operands[1], GivenPath(call.operands[2])));
     }},
    {"import", 1, false, Access::Writes,
     [](const Call& call) {
         return Reported(ImportProfile(call.folder, GivenPath(call.operands[1])));
     }},
};

// Gives null for no operands and for an unknown action. The name must match exactly, and the
// pointer goes into a constant table, so it stays valid.
const ProfileAction* FindProfileAction(const std::vector<std::string>& operands) {
    if (operands.empty()) return nullptr;
    const auto found = std::ranges::find(kProfileActions, operands[0], &ProfileAction::name);
    return found == std::ranges::end(kProfileActions) ? nullptr : &*found;
}

bool ProfileFits(const std::vector<std::string>& operands, const RunOptions& options) {
    const auto* action = FindProfileAction(operands);
    // The added one is the action's own name: "export P F" has three operands against the 2 in its
    // row. The test for null comes first, as the rest reads the action.
    return action && operands.size() == action->operands + 1 && (action->dryRun || !options.dryRun);
}

// Needs operands that ProfileFits has accepted, as it uses the action without a test for null;
// ProfileCommand relies on the same.
bool ProfileReads(const std::vector<std::string>& operands) {
    return FindProfileAction(operands)->access == Access::Reads;
}

int ProfileCommand(const Call& call) {
    return FindProfileAction(call.operands)->run(call);
}

// The usage lists the commands in this order, and the completion offers them so.
constexpr Command kCommands[] = {
    {.name = "list",
     .fewest = 0,
     .most = 0,
     .help = "one line per mod list line: \"name = On\" or \"name = Off\"",
     .misuse = "takes no name and no --dry-run",
     .access = Access::Reads,
     .run = ListCommand},
    {.name = "status",
     .operands = "NAME",
     .fewest = 1,
     .most = 1,
     .help = "prints \"Installed\" or \"Not Installed\"",
     .misuse = "takes one name and no --dry-run",
     .access = Access::Reads,
     .run = StatusCommand},
    {.name = "patch",
     .operands = "NAME...",
     .fewest = 1,
     .most = kAnyNumber,
     .flags = "--dry-run",
     .help = "applies mods that are not installed, all or none, at the end of the order",
     .misuse = "takes one or more names",
     .access = Access::Writes,
     .run = PatchCommand},
    {.name = "unpatch",
     .operands = "[NAME...]",
     .fewest = 0,
     .most = kAnyNumber,
     .flags = "--dry-run --all",
     .help = "reverts mods that are installed (--all: every one), all or none",
     .misuse = "takes one or more names, or --all",
     .access = Access::Writes,
     .run = UnPatchCommand},
    {.name = "order",
     .operands = "[NAME [OTHER]]",
     .fewest = 0,
     .most = 2,
     .flags = "--dry-run --first --last --before --after",
     .help = "prints the installed mods in their load order; with NAME moves it\n"
             "(--first, --last, --before OTHER, --after OTHER) as one change",
     .misuse = "takes no name, or NAME and one of --first, --last, --before OTHER,\n"
               "--after OTHER",
     .access = Access::Writes,
     .run = OrderCommand},
    {.name = "history",
     .fewest = 0,
     .most = 0,
     .help = "every recorded Patch and UnPatch, newest first",
     .misuse = "takes no name and no --dry-run",
     .access = Access::Reads,
     .run = HistoryCommand},
    {.name = "verify",
     .fewest = 0,
     .most = 0,
     .help = "checks that every file the manager changed is as it left it",
     .misuse = "takes no name and no --dry-run",
     .access = Access::Reads,
     .run = VerifyCommand},
    {.name = "restore",
     .fewest = 0,
     .most = 0,
     .flags = "--dry-run",
     .help = "puts every file the manager changed back to its original",
     .misuse = "takes no name",
     .access = Access::Writes,
     .run = RestoreCommand},
    {.name = "adopt",
     .fewest = 0,
     .most = 0,
     .flags = "--dry-run --as-is",
     .help = "takes over changes made outside the manager (a game update, a hand edit)",
     .misuse = "takes no name",
     .access = Access::Writes,
     .run = AdoptCommand},
    {.name = "undo",
     .fewest = 0,
     .most = 0,
     .flags = "--dry-run",
     .help = "switches the installed mods back to the list before the last change, each\n"
             "with the definition it had then, as one change",
     .misuse = "takes no name",
     .access = Access::Writes,
     .run = UndoCommand},
    {.name = "redo",
     .fewest = 0,
     .most = 0,
     .flags = "--dry-run",
     .help = "switches forward again to the list the last undo left",
     .misuse = "takes no name",
     .access = Access::Writes,
     .run = RedoCommand},
    {.name = "conflicts",
     .operands = "[NAME]",
     .fewest = 0,
     .most = 1,
     .help = "the mods whose order with NAME (or with each other) changes the result",
     .misuse = "takes at most one name",
     .access = Access::Reads,
     .run = ConflictsCommand},
    {.name = "recover",
     .fewest = 0,
     .most = 0,
     .help = "finishes a change that was interrupted (patch, unpatch, add, remove and\n"
             "the manager do it first too)",
     .misuse = "takes no name and no --dry-run",
     .access = Access::Writes,
     .run = RecoverCommand},
    {.name = "add",
     .operands = "PATH...",
     .fewest = 1,
     .most = kAnyNumber,
     .flags = "--replace",
     .help = "copies mod definition files, or those in .zip and .7z archives, to Mods\n"
             "and lists them; one line per mod",
     .misuse = "takes one or more paths and no --dry-run",
     .access = Access::Writes,
     .run = AddCommand},
    {.name = "remove",
     .operands = "NAME",
     .fewest = 1,
     .most = 1,
     .help = "takes a mod that is not installed off the list and keeps its definition\n"
             "in Mods/!History/removed, from where add brings it back",
     .misuse = "takes one name and no --dry-run",
     .access = Access::Writes,
     .run = RemoveCommand},
    {.name = "check",
     .operands = "NAME|PATH",
     .fewest = 1,
     .most = 1,
     .help = "what Patch would do and meet, one line per finding; writes nothing",
     .misuse = "takes one name or path and no --dry-run",
     .access = Access::Reads,
     .run = CheckCommand},
    {.name = "profile",
     .operands = "ACTION [PROFILE] [FILE]",
     .fewest = 1,
     .most = 3,
     .flags = "--dry-run",
     .help = "named sets of mods in their order, kept in Mods/!Profiles. ACTION is\n"
             "list, show PROFILE, save PROFILE (the installed mods), switch PROFILE\n"
             "(--dry-run too), delete PROFILE, export PROFILE FILE (with the mods'\n"
             "definitions, for another player) or import FILE",
     .misuse = "takes list, show PROFILE, save PROFILE, switch PROFILE [--dry-run], "
               "delete PROFILE, export PROFILE FILE or import FILE",
     .access = Access::Writes,
     .run = ProfileCommand,
     .fits = ProfileFits,
     .reads = ProfileReads},
};

// The help lists the options in this order, after the commands.
constexpr Option kOptions[] = {
    {.name = "--folder",
     .argument = "DIR",
     .help = "the game folder: the folder that the mods' file paths start from\n"
             "(default: the folder that holds qmm when it holds Mods, else the last\n"
             "game folder the manager opened)"},
    {.name = "--dry-run",
     .help = "write nothing; print the changes as a unified diff and what the run\n"
             "would report",
     .flag = &RunOptions::dryRun,
     .refusal = FlagRefusal::WithOperands},
    {.name = "--as-is",
     .help = "adopt: the files as they are become the originals; the mods on them are\n"
             "taken out of the registry",
     .flag = &RunOptions::asIs,
     .helpAfter = "conflicts"},
    {.name = "--replace",
     .help = "add: a listed mod gets the new definition; an installed one is updated\n"
             "in place in the order",
     .flag = &RunOptions::replace},
    {.name = "--all",
     .help = "unpatch: every installed mod",
     .flag = &RunOptions::all,
     .helpAfter = "unpatch"},
    {.name = "--first", .help = "order: NAME goes first", .flag = &RunOptions::first, .helpAfter = "order"},
    {.name = "--last", .help = "order: NAME goes last", .flag = &RunOptions::last, .helpAfter = "order"},
    {.name = "--before",
     .help = "order: NAME goes right before OTHER",
     .flag = &RunOptions::before,
     .helpAfter = "order"},
    {.name = "--after",
     .help = "order: NAME goes right after OTHER",
     .flag = &RunOptions::after,
     .helpAfter = "order"},
    {.name = "--help", .help = "show this text; --version shows the version"},
    {.name = "--version"},
};

// Closes the usage text. The numbers are spelled out by hand, so a change to ExitOf, or to the
// statuses that Add, Check and Reported return, has to be made here too.
constexpr std::string_view kExitStatus =
    "Exit status: 0 done, 1 refused or failed (nothing changed), 2 usage error,\n"
    "3 done with warnings (functions not reverted or skipped for an unknown type, mods taken\n"
    "out, files left alone, undo past an adopt: listed); add: some mods added and others\n"
    "refused; check: only warnings, while 1 means Patch would be refused; profile: a\n"
    "definition changed since the save, or a mod saved without a known definition.\n";

// The help columns: a command's text starts after 10 characters, an option's after 14.
constexpr std::size_t kCommandColumn = 10;
// Both columns count from after the two spaces that AppendHelp puts first, so an option's text
// begins at the 17th character of the line, four to the right of a command's.
constexpr std::size_t kOptionColumn = 14;

void AppendHelp(std::string& text, std::string_view head, std::size_t column,
                std::string_view help) {
    text += "  ";
    text += head;
    // Pads the head to the column: "profile" has 7 characters and gets 3 spaces at column 10. A
    // head as long as the column or longer still gets one, so it does not run into its text.
    text.append(head.size() < column ? column - head.size() : 1, ' ');
    bool first = true;
    for (const auto line : std::views::split(help, '\n')) {
        // Further lines of a help text are indented to stand under the first one; the 2 is for the
        // spaces before the head.
        if (!first) text.append(2 + column, ' ');
        text += std::string_view(line.begin(), line.end());
        text += '\n';
        first = false;
    }
}

std::string OptionHead(const Option& option) {
    std::string head(option.name);
    if (!option.argument.empty()) head += " " + std::string(option.argument);
    return head;
}

// For names known to be in kOptions only, as the result of the search is used without a test.
// FindCommand, which is given the user's words, returns null instead.
const Option& FindOption(std::string_view name) {
    return *std::ranges::find(kOptions, name, &Option::name);
}

const Command* FindCommand(std::string_view name) {
    const auto found = std::ranges::find(kCommands, name, &Command::name);
    return found == std::ranges::end(kCommands) ? nullptr : &*found;
}

// Builds the text from the two tables in three passes: a synopsis per command, the commands' help
// with the options that belong below them, then the remaining options. A new row thus shows up by
// itself.
std::string BuildUsageText() {
    const std::string prefix = "qmm [" + OptionHead(FindOption("--folder")) + "] ";
    std::string text;
    // Only the first line finds text empty and gets "Usage: "; the others get seven spaces, the
    // same width, so the synopses line up.
    for (const auto& command : kCommands)
        text += (text.empty() ? "Usage: " : "       ") + prefix + Synopsis(command) + "\n";
    text += '\n';
    for (const auto& command : kCommands) {
        AppendHelp(text, command.name, kCommandColumn, command.help);
        // helpAfter must be the exact name of a command. With any other value an option would be
        // printed neither here nor in the last loop, which takes only those where it is empty.
        for (const auto& option : kOptions)
            if (option.helpAfter == command.name)
                AppendHelp(text, OptionHead(option), kOptionColumn, option.help);
    }
    // An option without a help text, such as --version, is left out; the line for --help mentions
    // that one.
    for (const auto& option : kOptions)
        if (option.helpAfter.empty() && !option.help.empty())
            AppendHelp(text, OptionHead(option), kOptionColumn, option.help);
    text += '\n';
    text += kExitStatus;
    return text;
}

}  // namespace

bool Command::Takes(std::string_view option) const {
    // Compares whole words, so "--as" is not found in "--as-is". The flags in a row must therefore
    // be separated by exactly the option names and single spaces.
    for (const auto word : std::views::split(flags, ' '))
        if (std::string_view(word.begin(), word.end()) == option) return true;
    return false;
}

std::span<const Command> Commands() {
    return kCommands;
}

std::span<const Option> Options() {
    return kOptions;
}

// The flags come in the order of kOptions, whatever their order in the command's row: adopt gives
// "adopt [--dry-run] [--as-is]". The operands are copied as the row has them, brackets included.
std::string Synopsis(const Command& command) {
    std::string line(command.name);
    if (!command.operands.empty()) line += " " + std::string(command.operands);
    for (const auto& option : kOptions)
        if (option.flag && command.Takes(option.name))
            line += " [" + std::string(option.name) + "]";
    return line;
}

const std::string& UsageText() {
    // Built on the first call and kept to the end of the process, so the reference stays valid for
    // callers.
    static const std::string text = BuildUsageText();
    return text;
}

std::string UnknownOption(std::string_view argument) {
    std::vector<std::string> names;
    for (const auto& option : kOptions) names.emplace_back(option.name);
    // Only the part before '=' is compared, so "--foldr=/x" is matched as "--foldr". Without a '='
    // find gives npos, and substr then takes the whole argument. The message still quotes it in
    // full.
    const auto near = NearNames(argument.substr(0, argument.find('=')), names, 1);
    return "unknown option " + std::string(argument) +
           (near.empty() ? std::string() : "; did you mean " + near.front() + "?");
}

// Null does not mean that the option is unknown: --folder, --help and --version are in the table
// but set no flag in RunOptions.
const Option* FlagOption(std::string_view argument) {
    for (const auto& option : kOptions)
        if (option.flag && option.name == argument) return &option;
    return nullptr;
}

// Gives an empty text when the words fit. It has to come before FlagProblem and RunCommand, which
// look up the first word and use the command without a test.
std::string UsageProblem(const std::vector<std::string>& words, const RunOptions& options) {
    if (words.empty()) return "no command given";
    const Command* command = FindCommand(words[0]);
    if (!command) {
        std::vector<std::string> names;
        for (const auto& known : kCommands) names.emplace_back(known.name);
        const auto near = NearNames(words[0], names, 1);
        return "unknown command " + words[0] +
               (near.empty() ? std::string() : "; did you mean " + near.front() + "?");
    }
    const std::size_t operands = words.size() - 1;
    // Both limits are inclusive. The subtraction above cannot wrap, as an empty list of words has
    // returned by then.
    bool fits = operands >= command->fewest && operands <= command->most;
    // A flag marked WithOperands is refused with the same text as a wrong number of operands:
    // "list --dry-run" gives "list takes no name and no --dry-run".
    for (const auto& option : kOptions)
        if (option.flag && option.refusal == FlagRefusal::WithOperands && options.*option.flag &&
            !command->Takes(option.name))
            fits = false;
    // Asked only when the number of operands is right, for what a count cannot show: "profile"
    // with one unknown word passes the limits above and is refused here.
    if (fits && command->fits)
        fits = command->fits(std::vector<std::string>(words.begin() + 1, words.end()), options);
    return fits ? std::string() : std::string(command->name) + " " + std::string(command->misuse);
}

// The counterpart of UsageProblem for flags marked AfterFolder. It names the commands that do take
// the flag, found in the table, and stops at the first such flag in the order of kOptions. An
// empty text means that there is none.
std::string FlagProblem(const std::vector<std::string>& words, const RunOptions& options) {
    const Command& command = *FindCommand(words[0]);
    for (const auto& option : kOptions) {
        if (!option.flag || option.refusal != FlagRefusal::AfterFolder || !(options.*option.flag) ||
            command.Takes(option.name))
            continue;
        std::string takers;
        for (const auto& other : kCommands)
            if (other.Takes(option.name))
                takers += (takers.empty() ? "" : " and ") + std::string(other.name);
        return std::string(option.name) + " is for " + takers + " only";
    }
    return {};
}

// Expects words that UsageProblem has found no fault with, since neither the command nor its
// operands are tested again. What surrounds the command depends on whether it only reads: then a
// pending change is told beforehand and a change made meanwhile afterwards.
int RunCommand(const GameFolder& folder, const std::vector<std::string>& words,
               const RunOptions& options) {
    const Command& command = *FindCommand(words[0]);
    // The commands that only read answer from the files as they stand; they never finish or
    // drop a change, which may still be under way in another process.
    const std::vector<std::string> operands(words.begin() + 1, words.end());
    // A dry run turns a writing command into a reading one. The command's own function is asked
    // last and only where there is one: "profile list" reads although the row says Writes.
    const bool reads = command.access == Access::Reads || options.dryRun ||
                       (command.reads && command.reads(operands));
    const auto pending = reads ? PendingChangeNote(folder) : std::nullopt;
    if (pending) Tell(*pending);
    // Taken right before the command runs, so that a comparison afterwards covers the whole time
    // in which it read. A writing command gets an empty mark, which is not looked at.
    const auto mark = reads ? MarkFiles(folder) : ReadMark{};
    const int status = command.run({folder, operands, options});
    // Read without the lock, the answer may be torn by a change that ran meanwhile.
    if (reads && !pending)
        if (const auto note = ChangedWhileReadNote(folder, mark)) Tell(*note);
    // The notes leave the status as the command gave it, so a script that must know of them has to
    // look at standard error.
    return status;
}

}  // namespace qmm::cli
