/*
 * Cuts a text into lines once and remembers where each header key occurs, so a lookup by name
 * starts at its header instead of scanning from the top. Find and HasValue share one walk over a
 * record's lines and differ only in when they stop it. Nothing here updates the index after
 * construction.
 */
#include "records/RecordIndex.h"

#include <algorithm>

#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"

namespace qmm {

RecordIndex::RecordIndex(std::string_view text) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1;
    m_lines.reserve(lines);
    m_nextSameKey.reserve(lines);
    m_headers.reserve(lines);
    CutLines(text, [&](std::string_view raw) {
        const auto line = RemoveEnterDView(raw);
        const auto at = m_lines.size();
        m_lines.push_back(line);
        m_nextSameKey.push_back(kNone);
        const auto key = HeaderLineKey(line);
        if (!key) return true;
        if (const auto [known, added] = m_headers.try_emplace(*key, Headers{at, at}); !added) {
            m_nextSameKey[known->second.last] = at;
            known->second.last = at;
        }
        return true;
    });
}

template <class OnValue>
void RecordIndex::ForEachValueLine(std::string_view name, OnValue&& onValue) const {
    const auto found = m_headers.find(HeaderKey(name));
    if (found == m_headers.end()) return;
    std::string_view rest;
    // Only a name that itself holds "'>" can share its key with headers of other names.
    auto start = found->second.first;
    while (start != kNone && !IsHeaderFor(m_lines[start], name, rest)) start = m_nextSameKey[start];
    if (start == kNone) return;
    // Starts on the header line itself, as a value may follow the header there; a repeated header
    // of the same name continues the record.
    for (std::size_t i = start; i < m_lines.size(); ++i) {
        auto line = m_lines[i];
        if (line.starts_with(kHeaderOpen)) {
            if (!IsHeaderFor(line, name, rest)) return;  // another record's header ends this one
            line = rest;
        }
        std::string_view value;
        if (DataLineValue(line, value) && !onValue(value)) return;
    }
}

std::string RecordIndex::Find(std::string_view name) const {
    std::string result;
    ForEachValueLine(name, [&](std::string_view value) {
        // While the result is empty an empty line leaves it so, as FindRecord reads it.
        if (!result.empty()) result += kCrLf;
        // Values "", "a", "", "b" give "a", two kCrLf, then "b".
        result += value;
        return true;
    });
    return result;
}

bool RecordIndex::HasValue(std::string_view name) const {
    bool found = false;
    ForEachValueLine(name, [&](std::string_view value) {
        // Stops at the first non-empty value, so a record of only empty values counts as none.
        found = !value.empty();
        return !found;
    });
    return found;
}

}  // namespace qmm
