#include "editor/core/RecordIndex.h"

#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"

namespace {

// The text from "<Name='" up to the first "'>" of a line that begins with "<Name='"; a line
// heads the record name only if name, cut the same way, gives the same key.
std::string_view HeaderKey(std::string_view afterOpen) {
    const auto close = afterOpen.find(kHeaderClose);
    return close == std::string_view::npos ? afterOpen : afterOpen.substr(0, close);
}

}  // namespace

RecordIndex::RecordIndex(std::string_view text) {
    CutLines(text, [&](std::string_view raw) {
        const auto line = RemoveEnterDView(raw);
        if (line.starts_with(kHeaderOpen)) {
            const auto afterOpen = line.substr(kHeaderOpen.size());
            // A line without any "'>" heads no record; it only ends one.
            if (afterOpen.find(kHeaderClose) != std::string_view::npos)
                m_headers[HeaderKey(afterOpen)].push_back(m_lines.size());
        }
        m_lines.push_back(line);
        return true;
    });
}

std::string RecordIndex::Find(std::string_view name) const {
    const auto found = m_headers.find(HeaderKey(name));
    if (found == m_headers.end()) return {};
    std::string_view rest;
    std::size_t start = m_lines.size();
    // Only a name that itself holds "'>" can share its key with headers of other names.
    for (const auto at : found->second) {
        if (IsHeaderFor(m_lines[at], name, rest)) {
            start = at;
            break;
        }
    }
    std::string result;
    for (std::size_t i = start; i < m_lines.size(); ++i) {
        auto line = m_lines[i];
        if (line.starts_with(kHeaderOpen)) {
            if (!IsHeaderFor(line, name, rest)) break;  // another record's header ends this one
            line = rest;
        }
        std::string_view value;
        if (DataLineValue(line, value)) {
            if (!result.empty()) result += kCrLf;
            result += value;
        }
    }
    return result;
}
