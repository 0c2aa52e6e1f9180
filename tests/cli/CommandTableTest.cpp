// The hand-written bash completion and manual page name exactly what qmm's command table
// holds, so a command or option added to the table cannot be forgotten in either.

#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

using namespace qmm::cli;

namespace {

std::string SourceFile(const char* relative) {
    QFile file(QStringLiteral(QMM_SOURCE_DIR "/") + QLatin1String(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return file.readAll().toStdString();
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> Split(std::string_view text) {
    return Words(std::string(text));
}

std::string OptionHead(const Option& option) {
    return std::string(option.name) +
           (option.argument.empty() ? "" : " " + std::string(option.argument));
}

// --folder, --help and --version: what main takes for every command.
std::vector<std::string> CommonOptions() {
    std::vector<std::string> names;
    for (const auto& option : Options())
        if (!option.flag) names.emplace_back(option.name);
    return names;
}

bool Shows(const Command& command, std::string_view operand) {
    return command.operands.find(operand) != std::string_view::npos;
}

// The text of a roff request line as the reader sees it: .B and .I keep their arguments apart,
// .BI, .RB and the like join them; quotes group, and dashes, font changes and \& are undone.
std::string Plain(const std::string& line) {
    const auto space = line.find(' ');
    const std::string macro = line.substr(0, space);
    std::vector<std::string> args;
    if (space != std::string::npos) {
        std::string arg;
        bool quoted = false, any = false;
        for (const char c : line.substr(space + 1)) {
            if (c == '"') {
                quoted = !quoted;
                any = true;
            } else if (c == ' ' && !quoted) {
                if (any) args.push_back(arg);
                arg.clear();
                any = false;
            } else {
                arg += c;
                any = true;
            }
        }
        if (any) args.push_back(arg);
    }
    std::string text;
    for (const auto& arg : args) {
        if (!text.empty() && macro.size() == 2) text += ' ';
        text += arg;
    }
    for (const auto& [escape, plain] : std::vector<std::pair<std::string, std::string>>{
             {"\\-", "-"}, {"\\&", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\fB", ""}, {"\\fI", ""}})
        for (std::size_t at; (at = text.find(escape)) != std::string::npos;)
            text.replace(at, escape.size(), plain);
    return text;
}

// The lines of a manual page section, from its .SH line to the next.
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    const auto start = page.find("\n.SH " + name + "\n");
    EXPECT_NE(start, std::string::npos) << name;
    std::vector<std::string> lines;
    std::istringstream in(page.substr(start + 5 + name.size() + 1));
    for (std::string line; std::getline(in, line) && !line.starts_with(".SH ");)
        lines.push_back(line);
    return lines;
}

// The tags of a section's .TP paragraphs, as plain text.
std::vector<std::string> Tags(const std::vector<std::string>& lines) {
    std::vector<std::string> tags;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP") tags.push_back(Plain(lines[i + 1]));
    return tags;
}

TEST(CommandTable, RowsNameOnlyFlagsThatExistInTheirOrder) {
    std::vector<std::string> flags;
    for (const auto& option : Options())
        if (option.flag) flags.emplace_back(option.name);
    for (const auto& command : Commands()) {
        SCOPED_TRACE(std::string(command.name));
        EXPECT_NE(command.run, nullptr);
        EXPECT_LE(command.fewest, command.most);
        std::size_t next = 0;
        for (const auto& flag : Split(command.flags)) {
            const auto at = std::find(flags.begin() + long(next), flags.end(), flag);
            EXPECT_NE(at, flags.end()) << flag << " is no flag, or out of the options' order";
            next = std::size_t(at - flags.begin());
        }
    }
}

TEST(CommandTable, BashCompletionOffersTheTable) {
    const std::string script = SourceFile("dist/qmm.bash-completion");
    std::smatch match;

    // The commands, offered in the usage's order when none is typed yet.
    ASSERT_TRUE(std::regex_search(
        script, match, std::regex(R"re(\n\s*""\)\s*\n\s*COMPREPLY=\(\$\(compgen -W "([^"]*)")re")));
    std::vector<std::string> commands;
    for (const auto& command : Commands()) commands.emplace_back(command.name);
    EXPECT_EQ(Words(match[1]), commands);

    ASSERT_TRUE(std::regex_search(script, match, std::regex(R"re(local options=\(([^)]*)\))re")));
    EXPECT_EQ(Words(match[1]), CommonOptions());

    // Each command's flags, from the arms "patch | unpatch) options+=(--dry-run) ;;".
    std::map<std::string, std::string> completed;
    const std::regex arm(R"re(\n\s*([a-z |]+)\) options\+=\(([^)]*)\) ;;)re");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), arm);
         it != std::sregex_iterator(); ++it)
        for (const auto& name : Words(std::regex_replace((*it)[1].str(), std::regex("\\|"), " ")))
            completed[name] = (*it)[2];
    std::map<std::string, std::string> flags;
    for (const auto& command : Commands())
        if (!command.flags.empty()) flags[std::string(command.name)] = command.flags;
    EXPECT_EQ(completed, flags);

    // Mod names for the commands that take a NAME, files for those that take only a PATH, and
    // files after names for those that take either.
    std::set<std::string> names, files, either;
    for (const auto& command : Commands()) {
        if (Shows(command, "NAME")) names.emplace(command.name);
        if (Shows(command, "PATH") && !Shows(command, "NAME")) files.emplace(command.name);
        if (Shows(command, "PATH") && Shows(command, "NAME")) either.emplace(command.name);
    }
    const auto arms = [&](const std::string& body) {
        std::set<std::string> found;
        const std::regex label(R"re(\n\s*([a-z+ |]+)\)\n\s*)re" + body);
        if (std::regex_search(script, match, label))
            for (const auto& name :
                 Words(std::regex_replace(match[1].str(), std::regex("\\||[a-z]+\\+"), " ")))
                found.insert(name);
        return found;
    };
    EXPECT_EQ(arms("# One name a line"), names);
    EXPECT_EQ(arms("_qmm_files"), files);
    std::set<std::string> fallBack;
    const std::regex fileAfterName(R"re(\[\[ \$command == ([a-z]+) )re"
                                   R"re(&& \$\{#COMPREPLY\[@\]\} -eq 0 \]\] && _qmm_files)re");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), fileAfterName);
         it != std::sregex_iterator(); ++it)
        fallBack.insert((*it)[1]);
    EXPECT_EQ(fallBack, either);

    // No option that the table lacks.
    std::set<std::string> known;
    for (const auto& option : Options()) known.emplace(option.name);
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), option);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(known.contains(it->str())) << it->str();
}

TEST(CommandTable, ManualPageListsTheTable) {
    const std::string page = SourceFile("dist/qmm.1.in");

    // The synopsis: one entry a command, as the usage shows it, then --help and --version.
    std::vector<std::string> synopsis{""};
    for (const auto& line : Section(page, "SYNOPSIS")) {
        if (line == ".br") {
            synopsis.emplace_back();
            continue;
        }
        if (!synopsis.back().empty()) synopsis.back() += ' ';
        synopsis.back() += Plain(line);
    }
    std::vector<std::string> usage;
    for (const auto& command : Commands())
        usage.push_back("qmm [--folder DIR] " + Synopsis(command));
    std::string common;
    for (const auto& name : CommonOptions())
        if (name != "--folder") common += (common.empty() ? "" : " | ") + name;
    usage.push_back("qmm " + common);
    EXPECT_EQ(synopsis, usage);

    std::vector<std::string> commands;
    for (const auto& command : Commands())
        commands.push_back(std::string(command.name) +
                           (command.operands.empty() ? "" : " " + std::string(command.operands)));
    EXPECT_EQ(Tags(Section(page, "COMMANDS")), commands);

    std::vector<std::string> options;
    for (const auto& option : Options()) options.push_back(OptionHead(option));
    EXPECT_EQ(Tags(Section(page, "OPTIONS")), options);
}

}  // namespace
