// Record lookups in one text without scanning it once per name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qmm {

// Looks records up in one text the way FindRecord does, without scanning the whole text for
// every name: the text is cut and cleaned once, and each header line is filed under its name.
// A load of N functions asks for about 4 N + 3 records, and the overview one per mod, so
// this keeps both linear.
// The text must outlive the index.
class RecordIndex {
public:
    explicit RecordIndex(std::string_view text);
    // A temporary text would leave the index pointing at freed bytes.
    explicit RecordIndex(std::string&&) = delete;

    // Exactly FindRecord(name, text).
    std::string Find(std::string_view name) const;

    // Exactly !FindRecord(name, text).empty(), without building the value.
    bool HasValue(std::string_view name) const;

    // Calls onName once with each name that a header line heads and that holds no "'>": the
    // text between "<Name='" and the header's first "'>". In no particular order.
    template <class OnName>
    void ForEachHeaderName(OnName&& onName) const {
        for (const auto& entry : m_headers) onName(entry.first);
    }

private:
    // Calls onValue with each value line of the record FindRecord reads for name, in order,
    // until it returns false.
    template <class OnValue>
    void ForEachValueLine(std::string_view name, OnValue&& onValue) const;

    std::vector<std::string_view> m_lines;  // cleaned lines, in order
    // A header line is filed under the text between "<Name='" and its first "'>": the only
    // name it can head that holds no "'>". The first line of each key, and for every header
    // line the next one with the same key (or none), in ascending order.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Headers {
        std::size_t first;
        std::size_t last;
    };
    std::unordered_map<std::string_view, Headers> m_headers;
    std::vector<std::size_t> m_nextSameKey;
};

}  // namespace qmm
