/*
 * Turns bytes in memory or the contents of a file into an XXH3 128-bit hash, written as 32
 * lowercase hex digits. Both routes end in Hex, so the same bytes give the same text whichever one
 * is taken, and IsContentHash accepts exactly that form.
 */
#include "platform/ContentHash.h"

#include <xxhash.h>

#include <QFile>
#include <memory>

#include "platform/TextFile.h"

namespace qmm {

namespace {

// The canonical form has a fixed byte order, so the text is the same on every machine. Each byte
// gives its high half first: 0xA7 becomes "a7".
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

Result<std::string> FileContentHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(ErrorKind::ReadFailed,
                    "Cannot read " + DisplayPath(path) + ": " + file.errorString().toStdString());
    // Owned by the pointer so that the early return on a failed read frees it too.
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(),
                                                                         &XXH3_freeState);
    XXH3_128bits_reset(state.get());
    std::string piece(1 << 20, '\0');
    for (;;) {
        const auto n = file.read(piece.data(), qint64(piece.size()));
        // Tested before n is cast to an unsigned size: -1 would become a huge length.
        if (n < 0)
            return Fail(ErrorKind::ReadFailed, "Cannot read " + DisplayPath(path) + ": " +
                                                   file.errorString().toStdString());
        if (n == 0) break;
        XXH3_128bits_update(state.get(), piece.data(), std::size_t(n));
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
