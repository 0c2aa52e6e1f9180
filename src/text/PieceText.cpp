/*
 * Edits and reads a text as a list of slices into shared, unchanging buffers. Splice, Slice and
 * Substr cut that list through CopyRange, which shares the buffers and copies no text; Substr then
 * joins its slices into a string. Every change to the list must keep m_size equal to the sum of
 * the piece sizes, since the clamping and the comparisons rely on it. The hash and the marks are
 * mutable caches: Splice clears the hash, while LeadingMarks checks the marks against the first
 * piece on each request.
 */
#include "text/PieceText.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace qmm {

namespace {

// The bytes of a string, owned with it.
std::shared_ptr<const char> Held(std::string text) {
    // The returned pointer aims at the characters but shares ownership of the string object, which
    // stays where it is, so even a short string's inline characters keep their address.
    const auto owner = std::make_shared<const std::string>(std::move(text));
    return std::shared_ptr<const char>(owner, owner->data());
}

}  // namespace

PieceText::PieceText(std::string text) : m_size(text.size()) {
    if (text.empty()) return;
    // Read before the move: the braces below are evaluated left to right, so text is already moved
    // from when the size is filled in.
    const std::size_t size = text.size();
    m_pieces.push_back({Held(std::move(text)), 0, size});
}

// The piece is flagged live, and CopyRange carries the flag into slices and edits. Size 0 gives a
// text without pieces, which is not live.
PieceText PieceText::OfFile(std::shared_ptr<const char> bytes, std::size_t size) {
    PieceText text;
    if (size == 0) return text;
    text.m_pieces.push_back({std::move(bytes), 0, size, true});
    text.m_size = size;
    return text;
}

const HashMarks* PieceText::LeadingMarks(std::size_t& lead) const {
    if (!m_marks || m_pieces.empty() || m_pieces[0].buffer.get() != m_marksBuffer ||
        m_pieces[0].offset != 0)
        return nullptr;
    // Only this much of the marked buffer still leads the text: after an edit at byte 40 of a
    // 100-byte buffer, lead is 40.
    lead = m_pieces[0].size;
    return m_marks.get();
}

void PieceText::KeepMarks(std::shared_ptr<const HashMarks> marks) const {
    if (m_pieces.empty() || m_pieces[0].offset != 0) return;
    m_marks = std::move(marks);
    m_marksBuffer = m_pieces[0].buffer.get();
}

bool PieceText::Live() const {
    for (const auto& piece : m_pieces)
        if (piece.live) return true;
    return false;
}

void PieceText::CopyRange(std::vector<Piece>& out, std::size_t from, std::size_t to) const {
    std::size_t start = 0;
    for (const auto& piece : m_pieces) {
        const std::size_t end = start + piece.size;
        if (end > from && start < to) {
            // For a piece at [10, 30) and the range [15, 25), both cuts are 5, leaving 10 bytes
            // that start 5 further into the buffer.
            const std::size_t cutFront = from > start ? from - start : 0;
            const std::size_t cutBack = end > to ? end - to : 0;
            out.push_back({piece.buffer, piece.offset + cutFront, piece.size - cutFront - cutBack,
                           piece.live});
        }
        if (end >= to) break;
        start = end;
    }
}

// Positions past the end are clamped, so a large at appends. Splicing "abc" over 2 bytes at 4 of a
// 10-byte piece leaves pieces of 4, 3 and 4 bytes, size 11; such a split is why two extra places
// are reserved. The replacement may view this text's own buffers, as it is copied before the old
// pieces go.
void PieceText::Splice(std::size_t at, std::size_t length, std::string_view replacement) {
    at = std::min(at, m_size);
    length = std::min(length, m_size - at);
    std::vector<Piece> next;
    next.reserve(m_pieces.size() + 2);
    CopyRange(next, 0, at);
    if (!replacement.empty())
        next.push_back({Held(std::string(replacement)), 0, replacement.size()});
    CopyRange(next, at + length, m_size);
    m_pieces = std::move(next);
    m_size = m_size - length + replacement.size();
    m_hash.clear();
}

std::size_t PieceText::SamePrefix(const PieceText& a, const PieceText& b) {
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.m_pieces.size() && i < b.m_pieces.size(); ++i) {
        const auto& p = a.m_pieces[i];
        const auto& q = b.m_pieces[i];
        if (p.buffer != q.buffer || p.offset != q.offset) break;
        same += std::min(p.size, q.size);
        // After pieces of unequal length the following ones start at different positions, so they
        // can't extend the prefix.
        if (p.size != q.size) break;
    }
    return same;
}

std::vector<std::string_view> PieceText::Spans() const {
    std::vector<std::string_view> spans;
    spans.reserve(m_pieces.size());
    for (const auto& piece : m_pieces) spans.push_back(piece.View());
    return spans;
}

std::optional<std::string_view> PieceText::Contiguous() const {
    if (m_pieces.empty()) return std::string_view();
    if (m_pieces.size() == 1) return m_pieces.front().View();
    return std::nullopt;
}

PieceText PieceText::Slice(std::size_t at, std::size_t count) const {
    at = std::min(at, m_size);
    count = std::min(count, m_size - at);
    PieceText slice;
    CopyRange(slice.m_pieces, at, at + count);
    slice.m_size = count;
    return slice;
}

std::string PieceText::Substr(std::size_t at, std::size_t count) const {
    at = std::min(at, m_size);
    count = std::min(count, m_size - at);
    std::vector<Piece> range;
    CopyRange(range, at, at + count);
    std::string text;
    text.reserve(count);
    for (const auto& piece : range) text += piece.View();
    return text;
}

std::string PieceText::Flat() const {
    return Substr(0, m_size);
}

// Intersects each piece with each piece of base in buffer offsets, then turns the overlap into
// positions in both texts. For a 10-byte base with 2 bytes at 4 replaced by "abc", the result is 4
// bytes at 0 in both, and 4 bytes at 6 in base and 7 here.
std::vector<PieceText::Shared> PieceText::SharedWith(const PieceText& base) const {
    std::vector<Shared> shared;
    std::size_t pos = 0;
    for (const auto& piece : m_pieces) {
        std::size_t basePos = 0;
        for (const auto& from : base.m_pieces) {
            const std::size_t first = std::max(piece.offset, from.offset);
            const std::size_t last = std::min(piece.offset + piece.size, from.offset + from.size);
            if (from.buffer == piece.buffer && first < last) {
                const Shared span{basePos + first - from.offset, pos + first - piece.offset,
                                  last - first};
                // Only what keeps the order on both sides is an alignment.
                if (shared.empty() || (span.basePos >= shared.back().basePos + shared.back().size &&
                                       span.pos >= shared.back().pos + shared.back().size))
                    shared.push_back(span);
            }
            basePos += from.size;
        }
        pos += piece.size;
    }
    return shared;
}

bool operator==(const PieceText& a, const PieceText& b) {
    if (a.m_size != b.m_size) return false;
    // Walk both piece lists at once, comparing the overlap of the current pieces.
    std::size_t i = 0, j = 0, inA = 0, inB = 0;
    while (i < a.m_pieces.size() && j < b.m_pieces.size()) {
        const auto& p = a.m_pieces[i];
        const auto& q = b.m_pieces[j];
        // The pieces may be cut differently on each side, so only the shorter remainder is
        // compared; a side moves to its next piece once its own is used up.
        const std::size_t n = std::min(p.size - inA, q.size - inB);
        const char* x = p.buffer.get() + p.offset + inA;
        const char* y = q.buffer.get() + q.offset + inB;
        if (x != y && std::memcmp(x, y, n) != 0) return false;
        inA += n;
        inB += n;
        if (inA == p.size) ++i, inA = 0;
        if (inB == q.size) ++j, inB = 0;
    }
    return true;
}

bool operator==(const PieceText& a, std::string_view b) {
    if (a.m_size != b.size()) return false;
    std::size_t at = 0;
    for (const auto& piece : a.m_pieces) {
        if (piece.View() != b.substr(at, piece.size)) return false;
        at += piece.size;
    }
    return true;
}

void PrintTo(const PieceText& text, std::ostream* out) {
    constexpr std::size_t kShown = 400;
    *out << '"' << text.Substr(0, kShown) << (text.size() > kShown ? "\"..." : "\"");
}

}  // namespace qmm
