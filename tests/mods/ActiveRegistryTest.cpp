/*
 * Asks the same question of a registry text in two ways, by a scan for one name and by an index
 * over all names, and expects the same answer from both. A mod counts as installed when some
 * spelling of its name has a first record with a value.
 */
#include "mods/ActiveRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace qmm {
namespace {

// Line("Mod") gives <Name='Mod'><Data>Enabled</Data> and a CR LF. An empty value makes a record
// that is present but not installed.
std::string Line(std::string_view name, std::string_view value = "Enabled") {
    return "<Name='" + std::string(name) + "'><Data>" + std::string(value) + "</Data>\r\n";
}

// One name is answered by scans, many by the index: both must agree on every registry.
TEST(ActiveRegistryTest, OneNameAnswersAsTheIndex) {
    // Six of the eight ways to write "mod" in mixed case, all with empty values. Left out are
    // "Mod", the name asked for, and "mOd", which one row adds last with a value.
    std::string manySpellings;
    for (const char* spelling : {"mOD", "MoD", "moD", "MOd", "mod", "MOD"})
        manySpellings += Line(spelling, "");
    const struct {
        const char* label;
        std::string registry;
        std::string name;
        bool installed;
    } cases[] = {
        {"exact", Line("Mod"), "Mod", true},
        {"other letter case", Line("MOD"), "mod", true},
        {"another mod", Line("Mod A"), "Mod", false},
        {"empty registry", "", "Mod", false},
        {"empty value", Line("Mod", ""), "Mod", false},
        {"empty value, then a spelling with one", Line("mod", "") + Line("MOD"), "Mod", true},
        {"last line without its CR LF", "<Name='Mod'><Data>Enabled</Data>", "mod", true},
        {"blanks after the line", "<Name='Mod'><Data>Enabled</Data> \t\r\n", "Mod", true},
        {"only the first record of a spelling counts", Line("Mod", "") + Line("Other") + Line("Mod"),
         "Mod", false},
        {"many empty spellings, the last one set", manySpellings + Line("mOd"), "Mod", true},
        {"many empty spellings only", manySpellings, "Mod", false},
        {"a name holding the header's end", Line("A'>B"), "a'>B", true},
        {"only the key of a name holding the header's end", Line("A'>B"), "A'>C", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(IsInstalled(row.registry, row.name), row.installed);
        EXPECT_EQ(InstalledMods(row.registry).Has(row.name), row.installed);
    }
}

}  // namespace
}  // namespace qmm
