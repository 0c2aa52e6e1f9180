/*
 * Resolves a path text in one pass over its characters, so "a/../../b" gives the name "b" and one
 * climb.
 */
#include "text/PathElements.h"

namespace qmm {

PathElements SplitPathElements(std::string_view path) {
    PathElements out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        const auto element = path.substr(start, end - start);
        if (element == "..") {
            if (out.names.empty())
                ++out.climbs;
            else
                out.names.pop_back();
        } else if (!element.empty() && element != ".") {
            out.names.push_back(element);
        }
        // At the end of path this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

}  // namespace qmm
