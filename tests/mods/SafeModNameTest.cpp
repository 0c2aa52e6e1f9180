/*
 * Holds CheckModName to both sides of its rule: a table of names it must refuse, with the reason
 * the message must end in, and a list of names it must accept. The accepted names also go through
 * ModNames as a one-line mod list, because a name is of use only if the list reader gives it back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mods/ModListReader.h"
#include "mods/SafeModName.h"

using namespace qmm;

namespace {

TEST(SafeModName, NamesThatCannotBeMods) {
    // Where a name breaks two rules, the row also fixes which reason is given: "x<Data>" holds
    // both "<" and ">", and "<", the first in the name, must be reported.
    const std::pair<std::string, const char*> refused[] = {
        {"", "it is empty"},
        {std::string(129, 'a'), "it is longer than 128 bytes"},
        {"caf\xE9", "it is not UTF-8 text"},
        {"a\tb", "it holds a control or invisible formatting character"},
        {"a\xC2\x85", "it holds a control or invisible formatting character"},  // U+0085
        {"evil\xE2\x80\xAEtxt.exe", "it holds a control or invisible formatting character"},
        {"a/b", "it holds \"/\", which a file name cannot hold"},
        {"a\\b", "it holds \"\\\", which a file name cannot hold"},
        {"..", "it ends in a space or a dot, which Windows drops from file names"},
        {"C:x", "it holds \":\", which a file name cannot hold"},
        {"a*", "it holds \"*\", which a file name cannot hold"},
        {"a'>b", "it holds \">\", which a file name cannot hold"},
        {"x<Data>", "it holds \"<\", which a file name cannot hold"},
        {" lead", "it starts with a space, which the mod list drops"},
        {"trail ", "it ends in a space or a dot, which Windows drops from file names"},
        {"dot.", "it ends in a space or a dot, which Windows drops from file names"},
        {"a;b", "it holds \";\", which starts a comment in the mod list"},
        {"!Active", "names that start with \"!\" belong to the manager's own files"},
        {"CON", "it is the name of a device on Windows"},
        {"nul.backup", "it is the name of a device on Windows"},
        {"Com1", "it is the name of a device on Windows"},
        {"LPT\xC2\xB9", "it is the name of a device on Windows"},
        {"aux .x", "it is the name of a device on Windows"},
        {"CONIN$", "it is the name of a device on Windows"},
        {"conout$.txt", "it is the name of a device on Windows"},
        {"a\xE2\x80\xA8"
         "b",
         "it holds a control or invisible formatting character"},  // U+2028
        {"a\xE2\x80\xA9"
         "b",
         "it holds a control or invisible formatting character"},  // U+2029
    };
    for (const auto& [name, why] : refused) {
        const auto checked = CheckModName(name);
        // An ASSERT, because error() on the next line can be read only when the check failed.
        ASSERT_FALSE(checked) << name;
        EXPECT_TRUE(checked.error().message.ends_with(std::string(": ") + why))
            << name << " -> " << checked.error().message;
    }
    // Near misses of the rules above: 128 bytes is the longest name let through (129 is refused),
    // "COM10", "LPT" and "Console" only resemble device names, and "a!" has its "!" elsewhere than
    // at the start.
    for (const std::string& name : std::vector<std::string>{
             "Tanks", "Longer Bows", "a", "Console", "COM10", "LPT", "a.b", "Ünïcödé mod", "it's",
             "50% more", "a!", "#1 [v2] (test)", std::string(128, 'b')}) {
        EXPECT_TRUE(CheckModName(name)) << name;
        // Every name accepted reads back from the list as itself.
        EXPECT_EQ(ModNames(name), std::vector<std::string>{name}) << name;
    }
}

}  // namespace
