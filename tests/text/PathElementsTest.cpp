/*
 * Checks how a path is split at either slash: empty and "." elements vanish, and ".." removes the
 * name before it or, with none left, counts as a climb.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/PathElements.h"

using namespace qmm;

namespace {

TEST(PathElements, Splits) {
    using Names = std::vector<std::string_view>;
    const struct {
        const char* path;
        Names names;
        std::size_t climbs;
    } rows[] = {
        {"", {}, 0},
        {"Data\\INI/Weapon.ini", {"Data", "INI", "Weapon.ini"}, 0},
        {"\\\\.\\a\\\\b\\", {"a", "b"}, 0},
        {"a\\..\\b", {"b"}, 0},
        {"a\\..", {}, 0},
        {"..\\a", {"a"}, 1},
        {"a\\..\\..\\..\\b\\..", {}, 2},
        {"...\\..a\\a..", {"...", "..a", "a.."}, 0},
    };
    for (const auto& row : rows) {
        const auto split = SplitPathElements(row.path);
        EXPECT_EQ(split.names, row.names) << row.path;
        EXPECT_EQ(split.climbs, row.climbs) << row.path;
    }
}

}  // namespace
