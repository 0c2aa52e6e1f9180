// The content hash (XXH3-128) of texts and files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

// The same for bytes given piece after piece (a file read in pieces, for example).
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void Add(std::string_view bytes);
    // The hash of every byte added so far.
    std::string Hash() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// True for 32 lower-case hex digits: the only names the history gives its originals.
bool IsContentHash(std::string_view text);

}  // namespace qmm
