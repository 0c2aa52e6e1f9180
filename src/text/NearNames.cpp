/*
 * Finds suggestions for a mistyped name and words them as a question. NearNames measures the
 * candidates with EditDistance, drops those too far off and sorts the rest, and DidYouMean joins
 * such a list into one sentence.
 */
#include "text/NearNames.h"

#include <algorithm>
#include <numeric>

#include "text/AsciiCase.h"

namespace qmm {

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // The optimal string alignment distance, over three rows of the table.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), now(b.size() + 1);
    // Row 0: the first j bytes of b are j inserts away from the empty text.
    std::iota(last.begin(), last.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        now[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = FoldAscii(static_cast<unsigned char>(a[i - 1])) ==
                              FoldAscii(static_cast<unsigned char>(b[j - 1]));
            now[j] = std::min({last[j] + 1, now[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            // Swapped neighbours build on the row two back: "form" and "from" are 1 apart, not 2.
            if (i > 1 && j > 1 && EqualNoCase(a.substr(i - 1, 1), b.substr(j - 2, 1)) &&
                EqualNoCase(a.substr(i - 2, 1), b.substr(j - 1, 1)))
                now[j] = std::min(now[j], before[j - 2] + 1);
        }
        // Rotates the rows: before gets the old last, last gets now, and now gets the oldest row
        // to overwrite.
        std::swap(before, last);
        std::swap(last, now);
    }
    return last[b.size()];
}

std::vector<std::string> NearNames(std::string_view typed, const std::vector<std::string>& names,
                                   std::size_t most) {
    // Two typed bytes allow 1 edit, seven allow 2, and twelve or more allow 4.
    const std::size_t allowed = std::clamp<std::size_t>(typed.size() / 3, 1, 4);
    std::vector<std::pair<std::size_t, const std::string*>> near;
    for (const auto& name : names) {
        // Far longer or shorter names cannot be near; the table for them is not worth making.
        const std::size_t apart =
            name.size() > typed.size() ? name.size() - typed.size() : typed.size() - name.size();
        if (name.empty() || apart > allowed) continue;
        const std::size_t distance = EditDistance(typed, name);
        if (name == typed || distance > allowed) continue;
        if (std::ranges::any_of(near, [&](const auto& n) { return EqualNoCase(*n.second, name); }))
            continue;
        // Points into names, so only the names finally chosen are copied.
        near.emplace_back(distance, &name);
    }
    std::ranges::stable_sort(near, {}, &std::pair<std::size_t, const std::string*>::first);
    std::vector<std::string> nearest;
    for (std::size_t i = 0; i < near.size() && i < most; ++i) nearest.push_back(*near[i].second);
    return nearest;
}

std::string DidYouMean(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string text = "Did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Of three names, the second follows ", " and the third " or ".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "\"" + names[i] + "\"";
    }
    return text + "?";
}

}  // namespace qmm
