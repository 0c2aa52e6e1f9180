// Texts held as pieces of shared buffers, so large files are never copied whole.
#pragma once

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmm {

class HashMarks;

// A text held as pieces of shared buffers. A large file read once and edited in a few places
// is its read buffer and the edits, never a second whole copy; copies of a text share the
// buffers, so a dry run can keep what the write would have used at no cost. Buffers are never
// changed once held.
class PieceText {
public:
    PieceText() = default;
    // Takes the bytes over as one buffer (implicit, so a built text is a PieceText as it is).
    PieceText(std::string text);
    explicit PieceText(std::string_view text) : PieceText(std::string(text)) {}
    PieceText(const char* text) : PieceText(std::string(text)) {}
    // size bytes that show a file as it is (a mapping of it), shared with bytes' owner.
    static PieceText OfFile(std::shared_ptr<const char> bytes, std::size_t size);

    // Whether any bytes show a file as it is now rather than as it was read: they change when
    // the file does, so only the file's stamp can say they are still the bytes that were read.
    bool Live() const;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Replaces length bytes at at by replacement; the buffers stay as they are.
    void Splice(std::size_t at, std::size_t length, std::string_view replacement);

    // The bytes in order, as views into the buffers (none empty). They live as long as any
    // PieceText that holds their buffers.
    std::vector<std::string_view> Spans() const;
    // The bytes as one view when they are in one piece (or none), else nothing.
    std::optional<std::string_view> Contiguous() const;
    // count bytes from at (fewer at the end), as pieces of the same buffers.
    PieceText Slice(std::size_t at, std::size_t count) const;
    // count bytes from at (fewer at the end), copied.
    std::string Substr(std::size_t at, std::size_t count) const;
    // All the bytes in one string: a copy, for small texts and for code that needs one.
    std::string Flat() const;

    // Where this text holds the very bytes of base (the same buffer, not merely equal bytes):
    // size bytes at pos here are those at basePos there. In ascending order on both sides, as
    // an edit of base leaves them.
    struct Shared {
        std::size_t basePos = 0;
        std::size_t pos = 0;
        std::size_t size = 0;
    };
    std::vector<Shared> SharedWith(const PieceText& base) const;

    // A hash of the bytes kept with them by whoever made it (ContentHash), so that a large text
    // is hashed once however many steps ask; an edit forgets it.
    const std::string& KnownHash() const { return m_hash; }
    void KeepHash(std::string hash) const { m_hash = std::move(hash); }
    // Marks of the hash along the bytes of the buffer this text begins with (ContentHash.h),
    // for as long as it begins with that buffer's first bytes: an edit further on keeps them.
    const HashMarks* LeadingMarks(std::size_t& lead) const;
    void KeepMarks(std::shared_ptr<const HashMarks> marks) const;

    // The same piece at the same place in both: this many bytes from the start are one
    // memory, equal without reading them.
    static std::size_t SamePrefix(const PieceText& a, const PieceText& b);

    // Equal bytes. Pieces that are the same bytes of the same buffer compare without reading.
    friend bool operator==(const PieceText& a, const PieceText& b);
    friend bool operator==(const PieceText& a, std::string_view b);
    friend bool operator==(const PieceText& a, const std::string& b) {
        return a == std::string_view(b);
    }
    friend bool operator==(const PieceText& a, const char* b) { return a == std::string_view(b); }

private:
    struct Piece {
        std::shared_ptr<const char> buffer;
        std::size_t offset = 0;
        std::size_t size = 0;
        bool live = false;
        std::string_view View() const { return {buffer.get() + offset, size}; }
    };
    // Appends the pieces that cover [from, to) of this text to out.
    void CopyRange(std::vector<Piece>& out, std::size_t from, std::size_t to) const;

    std::vector<Piece> m_pieces;
    std::size_t m_size = 0;
    mutable std::string m_hash;
    mutable std::shared_ptr<const HashMarks> m_marks;
    mutable const char* m_marksBuffer = nullptr;  // the buffer the marks are of
};

// Exactly a PieceText. Functions that take one as well as a std::string_view take it as a
// template parameter of this kind, so a std::string argument still goes to the view and is
// never copied into a buffer of its own.
template <class T>
concept Pieces = std::same_as<T, PieceText>;

// For test output.
void PrintTo(const PieceText& text, std::ostream* out);

}  // namespace qmm
