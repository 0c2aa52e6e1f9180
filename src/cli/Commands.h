// qmm's commands and options, one row each: the usage text, its check and the dispatch.
#pragma once

#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameFolder.h"

namespace qmm::cli {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kPartly = 3;

// The flags of one run, as the command line set them.
struct RunOptions {
    bool dryRun = false;
    bool asIs = false;
    bool replace = false;
    bool all = false;
    bool first = false;
    bool last = false;
    bool before = false;
    bool after = false;
};

// How a command refuses a flag it does not take.
enum class FlagRefusal {
    // In its misuse text, with its operands, before any folder is looked for.
    WithOperands,
    // As "--as-is is for adopt only", once the game folder is known.
    AfterFolder,
};

struct Option {
    std::string_view name;
    std::string_view argument = {};  // shown after the name in the help: "--folder DIR"
    std::string_view help = {};  // lines apart by '\n'; empty when another option's help tells it
    // The flag it sets; the options without one (--folder, --help, --version) are main's.
    bool RunOptions::*flag = nullptr;
    FlagRefusal refusal = FlagRefusal::AfterFolder;
    // The help shows the options after the commands, this one after that command's help.
    std::string_view helpAfter = {};
};

// Whether a command may change files in the game folder. The commands that only read, and dry
// runs, answer from the files as they stand and only tell of a change still under way.
enum class Access { Reads, Writes };

struct Call {
    const GameFolder& folder;
    const std::vector<std::string>& operands;  // the words after the command's name
    const RunOptions& options;
};

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

struct Command {
    std::string_view name;
    std::string_view operands = {};  // as the usage shows them: "NAME", "[NAME]", "PATH..."
    std::size_t fewest = 0;          // operands it needs
    std::size_t most = 0;            // operands it takes
    std::string_view flags = {};   // the flag options it takes, space apart, in the options' order
    std::string_view help = {};    // lines apart by '\n'
    std::string_view misuse = {};  // told after its name when the operands or --dry-run are wrong
    Access access = Access::Reads;
    int (*run)(const Call& call) = nullptr;
    // For a command whose first operand says what it does (profile): whether the operands and
    // flags fit that, once they fit fewest, most and flags, and whether that only reads.
    bool (*fits)(const std::vector<std::string>& operands, const RunOptions& options) = nullptr;
    bool (*reads)(const std::vector<std::string>& operands) = nullptr;

    bool Takes(std::string_view option) const;
};

std::span<const Command> Commands();
std::span<const Option> Options();

// "list", "patch NAME [--dry-run]": a command's line of the usage, after "qmm [--folder DIR] ".
std::string Synopsis(const Command& command);

// The text of --help.
const std::string& UsageText();

// A text as qmm lets it reach a terminal: a mod's or a file name's escape sequences and other
// controls would move the cursor, erase lines or fake a report. Line ends (LF, CR LF) and tabs
// stay; every other control (C0, DEL, and C1 as UTF-8) becomes '?', and a byte of 0x80 to 0x9F
// outside UTF-8 (a C1 control to a Latin-1 terminal) becomes "\x" and its two hex digits. Other
// bytes stay as they are, so UTF-8 and Latin-1 names read as before.
std::string TerminalText(std::string_view text);

// Writes text to the stream as TerminalText shows it; everything qmm prints goes through here
// but the body of a diff for a pipe or file.
void Write(std::FILE* stream, std::string_view text);
// From now on Write shows the folder qmm works through (the working folder it changed into, for
// a name Qt cannot carry) by the name the user gave, a name that leads there from the user's
// own folder; the other would lead elsewhere once qmm has ended.
void ShowFolderAs(std::string through, std::string shown);
// Writes the bytes unchanged: a diff that goes to a pipe or file must apply byte for byte.
void WriteExact(std::FILE* stream, std::string_view text);
// Tells text on standard error, its CR LF line breaks as plain line ends.
void Tell(std::string_view text);
// Tells the problem on one line and where the usage is; returns the usage error's exit status.
int Usage(std::string_view problem);

// The problem with an option qmm does not know, with the nearest one it knows.
std::string UnknownOption(std::string_view argument);

// The option that sets a flag, or nullptr for an argument that names none.
const Option* FlagOption(std::string_view argument);

// What is wrong with the command words, or the empty text; checked before any folder is read.
std::string UsageProblem(const std::vector<std::string>& words, const RunOptions& options);
// A flag given to a command that does not take it, told once the game folder is known; or
// the empty text. The words passed UsageProblem.
std::string FlagProblem(const std::vector<std::string>& words, const RunOptions& options);

// Runs the command of the words, which passed both checks, on the game folder.
int RunCommand(const GameFolder& folder, const std::vector<std::string>& words,
               const RunOptions& options);

}  // namespace qmm::cli
