#include "platform/ContentHash.h"

#include <xxhash.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// The widest vector code the processor has, chosen when the program runs.
#include <xxh_x86dispatch.h>
#endif

#include <QFile>
#include <memory>

#include "platform/TextFile.h"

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

}  // namespace

std::string ContentHash(std::string_view bytes) {
    return Hex(XXH3_128bits(bytes.data(), bytes.size()));
}

template <Pieces T>
std::string ContentHash(const T& text) {
    if (const auto whole = text.Contiguous()) return ContentHash(*whole);
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(),
                                                                         &XXH3_freeState);
    XXH3_128bits_reset(state.get());
    for (const auto span : text.Spans()) XXH3_128bits_update(state.get(), span.data(), span.size());
    return Hex(XXH3_128bits_digest(state.get()));
}

template std::string ContentHash(const PieceText&);

Result<std::string> FileContentHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(ErrorKind::ReadFailed,
                    "Cannot read " + DisplayPath(path) + ": " + file.errorString().toStdString());
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(),
                                                                         &XXH3_freeState);
    XXH3_128bits_reset(state.get());
    // Not zero-filled, and small enough to stay in the cache between the read and the hash.
    constexpr std::size_t kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    for (;;) {
        const auto n = file.read(piece.get(), qint64(kPiece));
        if (n < 0)
            return Fail(ErrorKind::ReadFailed, "Cannot read " + DisplayPath(path) + ": " +
                                                   file.errorString().toStdString());
        if (n == 0) break;
        XXH3_128bits_update(state.get(), piece.get(), std::size_t(n));
    }
    return Hex(XXH3_128bits_digest(state.get()));
}

bool IsContentHash(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace qmm
