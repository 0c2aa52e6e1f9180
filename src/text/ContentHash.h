// The content hash (XXH3-128) of texts and files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/PieceText.h"

namespace qmm {

// XXH3-128 of the bytes as 32 lower-case hex digits (the canonical, big-endian form).
std::string ContentHash(std::string_view bytes);

// The same for a text in pieces, without joining them.
template <Pieces T>
std::string ContentHash(const T& text);

// The hashes of a text and of an edit of it at once: the bytes they share from the start (most
// of a large file edited near its end) are read once for both.
template <Pieces T>
std::pair<std::string, std::string> ContentHashes(const T& a, const T& b);

// The hash's state after every mebibyte of some bytes, kept by whoever hashed them, so that a
// text that begins with the same bytes (an edit of them near its end) is hashed on from the
// last state before it differs rather than from its start.
class HashMarks {
public:
    static constexpr std::size_t kEvery = std::size_t(1) << 20;
    // The number of bytes the last mark at most at covers (0 for none).
    std::size_t Before(std::size_t at) const {
        return std::min(at / kEvery, m_states.size()) * kEvery;
    }

private:
    friend class ContentHasher;
    friend struct HashMarksAccess;
    std::vector<std::shared_ptr<const void>> m_states;  // the state after (i + 1) mebibytes
};

// The same for bytes given piece after piece (a file read in pieces, for example).
class ContentHasher {
public:
    // With marks: HashMarks of the bytes as they are added.
    explicit ContentHasher(bool marks = false);
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void Add(std::string_view bytes);
    // The hash of every byte added so far.
    std::string Hash() const;
    // The marks made so far (none without marks).
    std::shared_ptr<const HashMarks> Marks() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// True for 32 lower-case hex digits: the only names the history gives its originals.
bool IsContentHash(std::string_view text);

}  // namespace qmm
