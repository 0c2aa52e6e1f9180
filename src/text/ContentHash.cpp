/*
 * Computes XXH3-128 hashes as hex text for one buffer, for bytes added piece by piece and for
 * texts made of spans. A text in pieces takes the cheapest way open to it: a hash it already
 * knows, a saved state of its leading bytes to go on from, one pass that also saves such states,
 * or a plain pass. The result is then left with the text through KeepHash. Saved states are copied
 * before they are fed, so one mark can serve many texts.
 */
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
    // The canonical form has the same byte order on every processor, and so has the hex text.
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
        // With two spans of 10 bytes, from 8 and to 15 feed the last 2 bytes of the first span and
        // the first 5 of the second.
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

// The states of HashMarks, as only this file knows them.
struct HashMarksAccess {
    static void Add(HashMarks& marks, const XXH3_state_t* state) {
        auto copy = NewState();
        XXH3_copyState(copy.get(), state);
        // HashMarks holds its states as const void, so the deleter has to cast back to release
        // them with the library's own function.
        marks.m_states.push_back(std::shared_ptr<const void>(copy.release(), [](const void* p) {
            XXH3_freeState(static_cast<XXH3_state_t*>(const_cast<void*>(p)));
        }));
    }
    // bytes must be a nonzero multiple of kEvery that Before returned: 2 MiB reads m_states[1],
    // while 0 would wrap the index.
    static const XXH3_state_t* At(const HashMarks& marks, std::size_t bytes) {
        return static_cast<const XXH3_state_t*>(
            marks.m_states[bytes / HashMarks::kEvery - 1].get());
    }
};

namespace {

// Marks are worth their keep on large texts only.
constexpr std::size_t kMarkFrom = 2 * HashMarks::kEvery;

}  // namespace

template <Pieces T>
std::string ContentHash(const T& text) {
    if (!text.KnownHash().empty()) return text.KnownHash();
    std::string hash;
    std::size_t lead = 0;
    const HashMarks* marks = text.LeadingMarks(lead);
    // With a lead of 2.5 MiB and three marks this is 2 MiB; a lead under 1 MiB gives 0, which
    // means no mark to go on from.
    const std::size_t from = marks ? marks->Before(lead) : 0;
    const auto whole = text.Contiguous();
    if (from > 0) {
        // The bytes before the mark are the ones it was made of: hashed on from there.
        const auto state = NewState();
        XXH3_copyState(state.get(), HashMarksAccess::At(*marks, from));
        Feed(state.get(), text, from, text.size());
        hash = Hex(XXH3_128bits_digest(state.get()));
    } else if (whole && whole->size() >= kMarkFrom && !marks) {
        // One buffer from its start: its marks go with it, for the edits of it.
        ContentHasher hasher(true);
        hasher.Add(*whole);
        hash = hasher.Hash();
        text.KeepMarks(hasher.Marks());
    } else if (whole) {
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
    // Once either hash is known at most one text is left to read, so a shared pass would save
    // nothing.
    if (same == 0 || !a.KnownHash().empty() || !b.KnownHash().empty())
        return {ContentHash(a), ContentHash(b)};
    const auto first = NewState();
    Feed(first.get(), a, 0, same);
    const auto second = NewState();
    // The copy must come after the shared bytes and before either remainder, so that both states
    // stand at the same offset.
    XXH3_copyState(second.get(), first.get());
    Feed(first.get(), a, same, a.size());
    Feed(second.get(), b, same, b.size());
    a.KeepHash(Hex(XXH3_128bits_digest(first.get())));
    b.KeepHash(Hex(XXH3_128bits_digest(second.get())));
    return {a.KnownHash(), b.KnownHash()};
}

// The template bodies are in this file, so a type used from elsewhere needs its instantiation
// here.
template std::pair<std::string, std::string> ContentHashes(const PieceText&, const PieceText&);
template std::string ContentHash(const PieceText&);

struct ContentHasher::State {
    HashState hash = NewState();
    // Null unless marks were asked for; Add splits its input only when this is set.
    std::shared_ptr<HashMarks> marks;
    std::size_t added = 0;
};

ContentHasher::ContentHasher(bool marks) : m_state(std::make_unique<State>()) {
    if (marks) m_state->marks = std::make_shared<HashMarks>();
}
ContentHasher::~ContentHasher() = default;

void ContentHasher::Add(std::string_view bytes) {
    auto& state = *m_state;
    // Marks fall on whole mebibytes however the caller cuts the input: 10 bytes short of one, an
    // input of 30 is fed as 10, then a mark, then 20.
    while (state.marks && !bytes.empty()) {
        // Up to the next mark, which is the state just there.
        const std::size_t next = HashMarks::kEvery - state.added % HashMarks::kEvery;
        const std::size_t part = std::min(next, bytes.size());
        XXH3_128bits_update(state.hash.get(), bytes.data(), part);
        state.added += part;
        bytes.remove_prefix(part);
        if (part == next) HashMarksAccess::Add(*state.marks, state.hash.get());
    }
    // With marks the loop has used up the input and this adds nothing; without them it takes all
    // of it.
    XXH3_128bits_update(state.hash.get(), bytes.data(), bytes.size());
    state.added += bytes.size();
}

std::string ContentHasher::Hash() const {
    // Taking the digest leaves the state unchanged, so more bytes can be added afterwards.
    return Hex(XXH3_128bits_digest(m_state->hash.get()));
}

std::shared_ptr<const HashMarks> ContentHasher::Marks() const {
    // Shared, not copied: a later Add on this hasher can still append marks to the same object.
    return m_state->marks;
}

bool IsContentHash(std::string_view text) {
    // 128 bits are 16 bytes, two digits each.
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace qmm
