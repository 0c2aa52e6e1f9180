#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qmm {

// The path texts of mods and of the manager's own files: "\" and "/" both separate elements.

constexpr bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

struct PathElements {
    std::vector<std::string_view> names;  // views into the path that was split
    std::size_t climbs = 0;               // ".." elements that found no name before them to drop
};

// The elements of path in order, with empty and "." elements left out and each ".." dropping
// the name before it.
PathElements SplitPathElements(std::string_view path);

}  // namespace qmm
