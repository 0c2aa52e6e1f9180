#include "text/UnifiedDiff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "text/PieceText.h"

namespace qmm {

namespace {

// How many LF bytes text holds. Counting the lines before an edit near the end of a large file
// reads all of it: sixteen bytes at a time where the processor allows (every x86-64 does).
std::size_t CountLf(std::string_view text) {
    std::size_t count = 0, at = 0;
#if defined(__x86_64__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (text.size() - at >= 16) {
        // Up to 255 rounds in bytes that each count down by one per LF, then summed.
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && text.size() - at >= 16; ++round, at += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += std::size_t(_mm_cvtsi128_si64(sums)) +
                 std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; at < text.size(); ++at) count += text[at] == '\n';
    return count;
}

// How many bytes x and y of n bytes each have in common from the start, or from the end:
// whole blocks by memcmp, which the C library does many bytes at a time, then byte by byte.
constexpr std::size_t kSameBlock = 4096;
std::size_t SameFromStart(const char* x, const char* y, std::size_t n) {
    std::size_t k = 0;
    while (n - k >= kSameBlock && std::memcmp(x + k, y + k, kSameBlock) == 0) k += kSameBlock;
    while (k < n && x[k] == y[k]) ++k;
    return k;
}
std::size_t SameFromEnd(const char* xEnd, const char* yEnd, std::size_t n) {
    std::size_t k = 0;
    while (n - k >= kSameBlock &&
           std::memcmp(xEnd - k - kSameBlock, yEnd - k - kSameBlock, kSameBlock) == 0)
        k += kSameBlock;
    while (k < n && xEnd[-1 - std::ptrdiff_t(k)] == yEnd[-1 - std::ptrdiff_t(k)]) ++k;
    return k;
}

// Lines with their LF, so that a changed line end counts as a change.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        const auto end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

enum class Op { Equal, Delete, Insert };

struct Edit {
    Op op;
    std::size_t oldLine;  // the line of the old text (Equal, Delete)
    std::size_t newLine;  // the line of the new text (Equal, Insert)
};

// Myers' shortest edit script over a[lo..] and b[lo..]; past maxD differences the middle is
// shown as removed and added whole rather than spending quadratic memory on it.
std::vector<Edit> EditScript(const std::vector<std::string_view>& a,
                             const std::vector<std::string_view>& b) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const long n = static_cast<long>(a.size() - prefix - suffix);
    const long m = static_cast<long>(b.size() - prefix - suffix);
    const auto sameAt = [&](long x, long y) {
        return a[prefix + static_cast<std::size_t>(x)] == b[prefix + static_cast<std::size_t>(y)];
    };

    std::vector<Edit> middle;  // reversed
    constexpr long maxD = 2000;
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= std::min(maxD, n + m) && found < 0; ++d) {
        std::vector<long> v(static_cast<std::size_t>(2 * d + 1));
        const auto prev = [&](long k) { return trace.back()[static_cast<std::size_t>(k + d - 1)]; };
        for (long k = -d; k <= d; k += 2) {
            long x = 0;
            if (d > 0)
                x = (k == -d || (k != d && prev(k - 1) < prev(k + 1))) ? prev(k + 1)
                                                                       : prev(k - 1) + 1;
            long y = x - k;
            while (x < n && y < m && sameAt(x, y)) ++x, ++y;
            v[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) found = d;
        }
        trace.push_back(std::move(v));
    }
    if (found < 0) {
        for (long y = m; y-- > 0;) middle.push_back({Op::Insert, 0, static_cast<std::size_t>(y)});
        for (long x = n; x-- > 0;) middle.push_back({Op::Delete, static_cast<std::size_t>(x), 0});
    } else {
        long x = n;
        long y = m;
        for (long d = found; d > 0; --d) {
            const auto& v = trace[static_cast<std::size_t>(d - 1)];
            const auto prev = [&](long k) { return v[static_cast<std::size_t>(k + d - 1)]; };
            const long k = x - y;
            const bool down = k == -d || (k != d && prev(k - 1) < prev(k + 1));
            const long prevK = down ? k + 1 : k - 1;
            const long prevX = prev(prevK);
            const long prevY = prevX - prevK;
            while (x > prevX && y > prevY) {
                --x, --y;
                middle.push_back(
                    {Op::Equal, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
            }
            if (down) {
                middle.push_back({Op::Insert, 0, static_cast<std::size_t>(--y)});
            } else {
                middle.push_back({Op::Delete, static_cast<std::size_t>(--x), 0});
            }
        }
        while (x > 0 && y > 0) {
            --x, --y;
            middle.push_back({Op::Equal, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        }
    }

    std::vector<Edit> script;
    script.reserve(a.size() + b.size());
    for (std::size_t i = 0; i < prefix; ++i) script.push_back({Op::Equal, i, i});
    for (auto it = middle.rbegin(); it != middle.rend(); ++it)
        script.push_back({it->op, it->oldLine + prefix, it->newLine + prefix});
    for (std::size_t i = 0; i < suffix; ++i)
        script.push_back({Op::Equal, a.size() - suffix + i, b.size() - suffix + i});
    return script;
}

// The line's own bytes, CR included, so that git apply and patch find them in the file.
void AppendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.ends_with('\n')) return;
    out += "\n\\ No newline at end of file\n";
}

// A name as git and patch read it in a header: C-quoted when it holds a quote, a backslash
// or a control character, ended by a tab when it holds a space (else the space would end it).
std::string HeaderName(std::string_view prefix, std::string_view path) {
    const auto needsQuotes = [](unsigned char c) {
        return c == '"' || c == '\\' || c < 0x20 || c == 0x7F;
    };
    if (std::none_of(path.begin(), path.end(), needsQuotes)) {
        std::string name = std::string(prefix) + std::string(path);
        if (path.find(' ') != std::string_view::npos) name += '\t';
        return name;
    }
    std::string name = "\"" + std::string(prefix);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            name += '\\';
            name += ch;
        } else if (c == '\t') {
            name += "\\t";
        } else if (c == '\n') {
            name += "\\n";
        } else if (needsQuotes(c)) {
            const char octal[] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)),
                                  char('0' + (c & 7)), '\0'};
            name += octal;
        } else {
            name += ch;
        }
    }
    return name + '"';
}

std::string Range(std::size_t start, std::size_t count) {
    // An empty range names the line before it, as diff does.
    return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

constexpr std::size_t kContext = 3;

// The hunks of two texts that are lines oldLine and newLine on of larger texts.
void AppendHunks(std::string& out, std::string_view oldText, std::string_view newText,
                 std::size_t oldLine, std::size_t newLine) {
    const auto a = SplitLines(oldText);
    const auto b = SplitLines(newText);
    const auto script = EditScript(a, b);
    constexpr std::size_t context = kContext;
    std::size_t i = 0;
    while (i < script.size()) {
        while (i < script.size() && script[i].op == Op::Equal) ++i;
        if (i == script.size()) break;
        // A hunk runs from context lines before the first change to context lines after the
        // last change that is no more than 2 * context equal lines from the next.
        const std::size_t begin = i >= context ? i - context : 0;
        std::size_t end = i;
        for (;;) {
            while (end < script.size() && script[end].op != Op::Equal) ++end;
            std::size_t equal = end;
            while (equal < script.size() && script[equal].op == Op::Equal) ++equal;
            if (equal < script.size() && equal - end <= 2 * context) {
                end = equal;
                continue;
            }
            end = std::min(end + context, script.size());
            break;
        }
        std::size_t oldStart = 0, newStart = 0, oldCount = 0, newCount = 0;
        bool oldSet = false, newSet = false;
        std::string body;
        for (std::size_t j = begin; j < end; ++j) {
            const auto& e = script[j];
            if (e.op != Op::Insert) {
                if (!oldSet) oldStart = e.oldLine, oldSet = true;
                ++oldCount;
            }
            if (e.op != Op::Delete) {
                if (!newSet) newStart = e.newLine, newSet = true;
                ++newCount;
            }
            if (e.op == Op::Equal) AppendLine(body, ' ', a[e.oldLine]);
            if (e.op == Op::Delete) AppendLine(body, '-', a[e.oldLine]);
            if (e.op == Op::Insert) AppendLine(body, '+', b[e.newLine]);
        }
        // A side with no lines in the hunk starts where the other side's lines stand.
        if (!oldSet) {
            oldStart = 0;
            for (std::size_t j = begin; j-- > 0;)
                if (script[j].op != Op::Insert) {
                    oldStart = script[j].oldLine + 1;
                    break;
                }
        }
        if (!newSet) {
            newStart = 0;
            for (std::size_t j = begin; j-- > 0;)
                if (script[j].op != Op::Delete) {
                    newStart = script[j].newLine + 1;
                    break;
                }
        }
        out += "@@ -" + Range(oldLine + oldStart, oldCount) + " +" +
               Range(newLine + newStart, newCount) + " @@\n";
        out += body;
        i = end;
    }
}

std::string Header(std::string_view path) {
    return "--- " + HeaderName("a/", path) + "\n+++ " + HeaderName("b/", path) + "\n";
}

// The bytes of a text in pieces, read forwards and backwards from any place.
class Bytes {
public:
    explicit Bytes(const PieceText& text) : m_spans(text.Spans()) {
        std::size_t at = 0;
        for (const auto span : m_spans) {
            m_starts.push_back(at);
            at += span.size();
        }
        m_size = at;
    }

    std::size_t size() const { return m_size; }

    // The start of the line that is lines - 1 lines before the one holding the byte at pos
    // (pos itself at the end); limit when the search reaches it first.
    std::size_t LinesBack(std::size_t pos, std::size_t lines, std::size_t limit) {
        for (std::size_t at = pos; at > limit; --at)
            if (At(at - 1) == '\n' && at != pos && --lines == 0) return at;
        return limit;
    }

    // The end (after its LF) of the line that is lines - 1 lines after the one holding the byte
    // at pos; limit when the search reaches it first.
    std::size_t LinesOn(std::size_t pos, std::size_t lines, std::size_t limit) {
        for (std::size_t at = pos; at < limit; ++at)
            if (At(at) == '\n' && --lines == 0) return at + 1;
        return limit;
    }

    std::size_t CountLines(std::size_t from, std::size_t to) const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < m_spans.size(); ++i) {
            const std::size_t start = m_starts[i], end = start + m_spans[i].size();
            if (end <= from || start >= to) continue;
            const auto part = m_spans[i].substr(std::max(from, start) - start,
                                                std::min(to, end) - std::max(from, start));
            count += CountLf(part);
        }
        return count;
    }

private:
    char At(std::size_t pos) {
        if (pos < m_starts[m_span] || pos >= m_starts[m_span] + m_spans[m_span].size())
            m_span = std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), pos) -
                                 m_starts.begin()) -
                     1;
        return m_spans[m_span][pos - m_starts[m_span]];
    }

    std::vector<std::string_view> m_spans;
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
    std::size_t m_span = 0;
};

// How many bytes from the start (or, backwards, from the end) two texts in spans have in common.
template <class Spans>
std::size_t SameRun(const Spans& a, const Spans& b, std::size_t limit, bool backwards) {
    std::size_t same = 0, i = 0, j = 0, inA = 0, inB = 0;
    while (same < limit && i < a.size() && j < b.size()) {
        const auto& p = backwards ? a[a.size() - 1 - i] : a[i];
        const auto& q = backwards ? b[b.size() - 1 - j] : b[j];
        const std::size_t n = std::min({p.size() - inA, q.size() - inB, limit - same});
        const std::size_t k =
            backwards ? SameFromEnd(p.data() + p.size() - inA, q.data() + q.size() - inB, n)
                      : SameFromStart(p.data() + inA, q.data() + inB, n);
        same += k;
        if (k < n) break;
        inA += n;
        inB += n;
        if (inA == p.size()) ++i, inA = 0;
        if (inB == q.size()) ++j, inB = 0;
    }
    return same;
}

// Where two texts differ: bytes [oldFrom, oldTo) of the old text stand where [newFrom, newTo)
// of the new one do, and everything between two changes is the same in both.
struct Change {
    std::size_t oldFrom, oldTo, newFrom, newTo;
};

}  // namespace

std::string UnifiedDiff(std::string_view oldText, std::string_view newText, std::string_view path) {
    if (oldText == newText) return {};
    std::string out = Header(path);
    AppendHunks(out, oldText, newText, 0, 0);
    return out;
}

template <Pieces T>
std::string UnifiedDiff(const T& oldText, const T& newText, std::string_view path) {
    if (oldText == newText) return {};
    const auto oldWhole = oldText.Contiguous();
    const auto newWhole = newText.Contiguous();
    auto shared = newText.SharedWith(oldText);
    if (shared.empty()) {
        // Built apart (UnPatch builds on the original): what they have in common is found from
        // both ends, so that only the middle is split into lines.
        const auto oldSpans = oldText.Spans(), newSpans = newText.Spans();
        const std::size_t shorter = std::min(oldText.size(), newText.size());
        const std::size_t head = SameRun(oldSpans, newSpans, shorter, false);
        const std::size_t tail = SameRun(oldSpans, newSpans, shorter - head, true);
        if (head == 0 && tail == 0) {
            if (oldWhole && newWhole) return UnifiedDiff(*oldWhole, *newWhole, path);
            return UnifiedDiff(oldText.Flat(), newText.Flat(), path);
        }
        if (head > 0) shared.push_back({0, 0, head});
        if (tail > 0) shared.push_back({oldText.size() - tail, newText.size() - tail, tail});
    }

    // The bytes the new text shares with the old one are the same on both sides; the rest
    // are the changes. Each is diffed by lines on its own, with enough lines around it for its
    // context, so that a large file edited in a few places is never split into lines whole.
    Bytes a(oldText), b(newText);
    std::vector<Change> changes;
    std::size_t oldAt = 0, newAt = 0;
    for (const auto& span : shared) {
        if (span.basePos != oldAt || span.pos != newAt)
            changes.push_back({oldAt, span.basePos, newAt, span.pos});
        oldAt = span.basePos + span.size;
        newAt = span.pos + span.size;
    }
    if (oldAt != a.size() || newAt != b.size())
        changes.push_back({oldAt, a.size(), newAt, b.size()});

    // A region reaches one line past the context on each side, so two changes whose context
    // would join in one hunk are always in one region; the hunks split it where they do not.
    std::vector<Change> regions;
    std::size_t previousEnd = 0;
    for (const auto& change : changes) {
        const std::size_t from = a.LinesBack(change.oldFrom, kContext + 2, previousEnd);
        const std::size_t back = change.oldFrom - from;
        Change region{from, 0, change.newFrom - back, 0};
        if (!regions.empty() && from <= previousEnd) region = regions.back(), regions.pop_back();
        const std::size_t limit = &change == &changes.back() ? a.size() : (&change + 1)->oldFrom;
        region.oldTo = a.LinesOn(change.oldTo, kContext + 2, limit);
        region.newTo = change.newTo + (region.oldTo - change.oldTo);
        regions.push_back(region);
        previousEnd = region.oldTo;
    }

    std::string out = Header(path);
    std::size_t oldLine = 0, newLine = 0, oldDone = 0;
    for (const auto& region : regions) {
        const std::size_t before = a.CountLines(oldDone, region.oldFrom);
        oldLine += before;
        newLine += before;
        const auto oldPart = oldText.Substr(region.oldFrom, region.oldTo - region.oldFrom);
        const auto newPart = newText.Substr(region.newFrom, region.newTo - region.newFrom);
        AppendHunks(out, oldPart, newPart, oldLine, newLine);
        oldLine += a.CountLines(region.oldFrom, region.oldTo);
        newLine += b.CountLines(region.newFrom, region.newTo);
        oldDone = region.oldTo;
    }
    return out;
}

template std::string UnifiedDiff(const PieceText&, const PieceText&, std::string_view);

}  // namespace qmm
