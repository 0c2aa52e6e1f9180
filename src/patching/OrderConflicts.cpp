#include "patching/OrderConflicts.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "patching/PatchEngine.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

constexpr std::size_t kNone = std::string::npos;

// The first occurrence of one text to find at or after a position of the original. Every stretch
// of the original is searched once, however many pairs ask: a pair asks again only after an
// edit of the other mod took away the occurrence it had.
class Occurrences {
public:
    Occurrences(std::string_view text, std::string_view needle) : m_text(text), m_needle(needle) {}

    std::size_t Next(std::size_t from) {
        const auto after = m_known.upper_bound(from);
        if (after != m_known.begin()) {
            const auto known = std::prev(after);
            if (known->second == kNone || known->second >= from) return known->second;
        }
        std::size_t found = kNone;
        if (after == m_known.end()) {
            found = FindNoCase(m_text, m_needle, from);
        } else {
            // Up to where a searched stretch starts: an occurrence from there on is known.
            const std::size_t end = std::min(m_text.size(), after->first + m_needle.size() - 1);
            const auto at =
                end > from ? FindNoCase(m_text.substr(from, end - from), m_needle) : kNone;
            found = at != kNone ? from + at : after->second;
        }
        m_known[from] = found;
        return found;
    }

private:
    std::string_view m_text;
    std::string m_needle;
    std::map<std::size_t, std::size_t> m_known;  // a start -> the first occurrence from there
};

// Where a function's text to find was met, in bytes of the original: [from, to), for text a mod
// brought the original's bytes it replaced.
struct Landing {
    std::size_t from = 0;
    std::size_t to = 0;
    bool onOriginal = false;  // wholly bytes of the original, as they stand there
    bool operator==(const Landing&) const = default;
};

// What became of one function of a mod patched on a text.
struct Meeting {
    enum Kind { NotReached, Missed, Met } kind = NotReached;
    Landing landing;
    bool operator==(const Meeting&) const = default;
};
using Meetings = std::vector<Meeting>;

class PairFinder {
public:
    PairFinder(const PieceText& original, std::string_view lineBreak,
               const std::vector<ModOnText>& mods)
        : m_base(original.Contiguous() ? original : PieceText(original.Flat())),
          m_text(*m_base.Contiguous()),
          m_lineBreak(lineBreak),
          m_mods(mods) {
        m_finds.resize(mods.size());
        for (std::size_t i = 0; i < mods.size(); ++i)
            for (const auto& function : mods[i].functions) {
                auto known = m_occurrences.find(function.find);
                if (known == m_occurrences.end())
                    known = m_occurrences.emplace(function.find, Occurrences(m_text, function.find))
                                .first;
                m_finds[i].push_back(&known->second);
            }
        m_solo.resize(mods.size());
        for (std::size_t i = 0; i < mods.size(); ++i) {
            m_solo[i].text = m_base;
            m_solo[i].applies = Apply(m_solo[i].text, i, m_solo[i].met);
        }
    }

    std::optional<OrderConflict> Pair(std::size_t a, std::size_t b) {
        // Each after the other, on what the other alone made of the original.
        PieceText ab = m_solo[a].text;
        Meetings bAfterA;
        const bool bApplies = Apply(ab, b, bAfterA);
        PieceText ba = m_solo[b].text;
        Meetings aAfterB;
        const bool aApplies = Apply(ba, a, aAfterB);
        if (ab == ba && (aApplies || !m_solo[a].applies) && (bApplies || !m_solo[b].applies))
            return std::nullopt;

        std::vector<std::pair<std::size_t, std::size_t>> spans;  // of the original
        const auto disturbed = [&](std::size_t mod, const Meetings& met) {
            for (std::size_t k = 0; k < met.size(); ++k) {
                const auto& alone = m_solo[mod].met[k];
                if (met[k] == alone) continue;
                for (const auto* meeting : {&alone, &met[k]})
                    if (meeting->kind == Meeting::Met)
                        spans.emplace_back(meeting->landing.from, meeting->landing.to);
            }
        };
        disturbed(b, bAfterA);
        disturbed(a, aAfterB);
        if (spans.empty())
            for (const auto mod : {a, b})
                for (const auto& meeting : m_solo[mod].met)
                    if (meeting.kind == Meeting::Met)
                        spans.emplace_back(meeting.landing.from, meeting.landing.to);
        return OrderConflict{a, b, Lines(spans)};
    }

private:
    struct Solo {
        PieceText text;
        bool applies = false;
        Meetings met;
    };

    // The runs of text that are bytes of the original, neighbours in both joined.
    std::vector<PieceText::Shared> Runs(const PieceText& text) const {
        std::vector<PieceText::Shared> runs;
        for (const auto& run : text.SharedWith(m_base)) {
            if (!runs.empty() && runs.back().pos + runs.back().size == run.pos &&
                runs.back().basePos + runs.back().size == run.basePos)
                runs.back().size += run.size;
            else
                runs.push_back(run);
        }
        return runs;
    }

    // The first match of a text to find in text, a text made of the original by edits: within a
    // run of the original's bytes it is an occurrence the original has, else it meets the seam
    // of an edit and lies in a window around that edit.
    std::size_t First(const PieceText& text, const std::vector<PieceText::Shared>& runs,
                      std::string_view needle, Occurrences& occurrences) const {
        const std::size_t m = needle.size();
        if (m == 0) return kNone;
        std::size_t best = kNone;
        // The bytes [from, to) of text between runs, and the m - 1 bytes on each side.
        const auto window = [&](std::size_t from, std::size_t to) {
            const std::size_t lo = from > m - 1 ? from - (m - 1) : 0;
            const std::size_t hi = std::min(text.size(), to + m - 1);
            if (hi < lo + m) return;
            const auto at = FindNoCase(text.Substr(lo, hi - lo), needle);
            if (at != kNone) best = std::min(best, lo + at);
        };
        std::size_t pos = 0;
        std::size_t baseEnd = 0;
        for (const auto& run : runs) {
            if (run.pos > pos || (pos > 0 && run.basePos != baseEnd)) {
                if (best != kNone && best + m <= pos) return best;
                window(pos, run.pos);
            }
            if (best != kNone && best < run.pos) return best;
            const auto next = occurrences.Next(run.basePos);
            if (next != kNone && next + m <= run.basePos + run.size)
                best = std::min(best, run.pos + (next - run.basePos));
            pos = run.pos + run.size;
            baseEnd = run.basePos + run.size;
        }
        if (pos < text.size() && (best == kNone || best + m > pos)) window(pos, text.size());
        return best;
    }

    Landing Land(const std::vector<PieceText::Shared>& runs, std::size_t at,
                 std::size_t size) const {
        const auto holding = [&](std::size_t pos) {
            return std::find_if(runs.begin(), runs.end(), [&](const auto& run) {
                return run.pos <= pos && pos < run.pos + run.size;
            });
        };
        const auto after = [&](std::size_t pos) {
            return std::find_if(runs.begin(), runs.end(),
                                [&](const auto& run) { return run.pos > pos; });
        };
        Landing landing;
        const auto first = holding(at);
        if (first != runs.end()) {
            landing.from = first->basePos + (at - first->pos);
        } else {
            const auto next = after(at);
            landing.from =
                next == runs.begin() ? 0 : std::prev(next)->basePos + std::prev(next)->size;
        }
        const auto last = holding(at + size - 1);
        if (last != runs.end()) {
            landing.to = last->basePos + (at + size - last->pos);
        } else {
            const auto next = after(at + size - 1);
            landing.to = next == runs.end() ? m_text.size() : next->basePos;
        }
        landing.to = std::max(landing.to, landing.from);
        landing.onOriginal = first != runs.end() && first == last;
        return landing;
    }

    // Patches mod on text as Patch would, every function on what the earlier ones left; text
    // stays as it was when one does not apply.
    bool Apply(PieceText& text, std::size_t mod, Meetings& met) {
        const auto& functions = m_mods[mod].functions;
        met.assign(functions.size(), {});
        if (!m_mods[mod].applies) return false;
        PieceText work = text;
        for (std::size_t k = 0; k < functions.size(); ++k) {
            const auto& function = functions[k];
            const auto runs = Runs(work);
            const auto at = First(work, runs, function.find, *m_finds[mod][k]);
            // The edit as Patch makes it, on the match found.
            std::expected<TextEdit, FunctionProblem> edit =
                std::unexpected(FunctionProblem::NotFound);
            if (at != kNone)
                edit = PatchEdit(work.Substr(at, function.find.size()), function, m_lineBreak);
            if (!edit) {
                met[k].kind = Meeting::Missed;
                return false;
            }
            met[k] = {Meeting::Met, Land(runs, at, function.find.size())};
            work.Splice(at + edit->offset, edit->removed, edit->inserted);
        }
        text = std::move(work);
        return true;
    }

    std::size_t LineOf(std::size_t offset) {
        if (m_lineStarts.empty()) {
            m_lineStarts.push_back(0);
            for (std::size_t i = 0; i < m_text.size(); ++i) {
                const char c = m_text[i];
                if (c == '\n' || (c == '\r' && (i + 1 == m_text.size() || m_text[i + 1] != '\n')))
                    m_lineStarts.push_back(i + 1);
            }
        }
        return std::size_t(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset) -
                           m_lineStarts.begin());
    }

    std::vector<LineRange> Lines(std::vector<std::pair<std::size_t, std::size_t>> spans) {
        std::vector<LineRange> lines;
        for (const auto& [from, to] : spans)
            lines.push_back({LineOf(from), LineOf(to > from ? to - 1 : from)});
        std::sort(lines.begin(), lines.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<LineRange> merged;
        for (const auto& range : lines) {
            if (!merged.empty() && range.first <= merged.back().last + 1)
                merged.back().last = std::max(merged.back().last, range.last);
            else
                merged.push_back(range);
        }
        return merged;
    }

    PieceText m_base;
    std::string_view m_text;
    std::string_view m_lineBreak;
    const std::vector<ModOnText>& m_mods;
    std::map<std::string, Occurrences> m_occurrences;  // by text to find, as spelled
    std::vector<std::vector<Occurrences*>> m_finds;    // per mod and function
    std::vector<Solo> m_solo;                          // each mod alone on the original
    std::vector<std::size_t> m_lineStarts;
};

}  // namespace

std::vector<OrderConflict> FindOrderConflicts(const PieceText& original, std::string_view lineBreak,
                                              const std::vector<ModOnText>& mods,
                                              std::optional<std::size_t> only) {
    std::vector<OrderConflict> found;
    if (mods.size() < 2) return found;
    PairFinder finder(original, lineBreak, mods);
    for (std::size_t a = 0; a < mods.size(); ++a)
        for (std::size_t b = a + 1; b < mods.size(); ++b) {
            if (only && a != *only && b != *only) continue;
            if (auto pair = finder.Pair(a, b)) found.push_back(std::move(*pair));
        }
    return found;
}

std::string LinesText(const std::vector<LineRange>& lines) {
    const auto range = [](const LineRange& r) {
        return r.first == r.last ? std::to_string(r.first)
                                 : std::to_string(r.first) + " to " + std::to_string(r.last);
    };
    if (lines.empty()) return {};
    if (lines.size() == 1 && lines[0].first == lines[0].last) return "line " + range(lines[0]);
    std::string text = "lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
        text += range(lines[i]);
    }
    return text;
}

}  // namespace qmm
