#include "text/ContentHash.h"

#include <xxhash.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// The widest vector code the processor has, chosen when the program runs.
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <memory>

namespace qmm {

namespace {

std::string Hex(const XXH128_hash_t& hash) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof canonical.digest);
    for (const unsigned char byte : canonical.digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

using HashState = std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)>;

HashState NewState() {
    HashState state(XXH3_createState(), &XXH3_freeState);
    XXH3_128bits_reset(state.get());
    return state;
}

// Feeds bytes [from, to) of text.
void Feed(XXH3_state_t* state, const PieceText& text, std::size_t from, std::size_t to) {
    std::size_t start = 0;
    for (const auto span : text.Spans()) {
        const std::size_t end = start + span.size();
        if (end > from && start < to) {
            const std::size_t first = std::max(from, start);
            const std::size_t last = std::min(to, end);
            XXH3_128bits_update(state, span.data() + (first - start), last - first);
        }
        start = end;
    }
}

}  // namespace

std::string ContentHash(std::string_view bytes) {
    return Hex(XXH3_128bits(bytes.data(), bytes.size()));
}

template <Pieces T>
std::string ContentHash(const T& text) {
    if (!text.KnownHash().empty()) return text.KnownHash();
    std::string hash;
    if (const auto whole = text.Contiguous()) {
        hash = ContentHash(*whole);
    } else {
        const auto state = NewState();
        Feed(state.get(), text, 0, text.size());
        hash = Hex(XXH3_128bits_digest(state.get()));
    }
    text.KeepHash(hash);
    return hash;
}

template <Pieces T>
std::pair<std::string, std::string> ContentHashes(const T& a, const T& b) {
    const std::size_t same = PieceText::SamePrefix(a, b);
    if (same == 0 || !a.KnownHash().empty() || !b.KnownHash().empty())
        return {ContentHash(a), ContentHash(b)};
    const auto first = NewState();
    Feed(first.get(), a, 0, same);
    const auto second = NewState();
    XXH3_copyState(second.get(), first.get());
    Feed(first.get(), a, same, a.size());
    Feed(second.get(), b, same, b.size());
    a.KeepHash(Hex(XXH3_128bits_digest(first.get())));
    b.KeepHash(Hex(XXH3_128bits_digest(second.get())));
    return {a.KnownHash(), b.KnownHash()};
}

template std::pair<std::string, std::string> ContentHashes(const PieceText&, const PieceText&);
template std::string ContentHash(const PieceText&);

struct ContentHasher::State {
    HashState hash = NewState();
};

ContentHasher::ContentHasher() : m_state(std::make_unique<State>()) {}
ContentHasher::~ContentHasher() = default;

void ContentHasher::Add(std::string_view bytes) {
    XXH3_128bits_update(m_state->hash.get(), bytes.data(), bytes.size());
}

std::string ContentHasher::Hash() const {
    return Hex(XXH3_128bits_digest(m_state->hash.get()));
}

bool IsContentHash(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace qmm
