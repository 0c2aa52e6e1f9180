#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Looks records up in one text the way FindRecord does, without scanning the whole text for
// every name: the text is cut and cleaned once, and each header line is filed under its name.
// A load of N functions asks for about 4 N + 3 records, so this keeps the load linear.
// The text must outlive the index.
class RecordIndex {
public:
    explicit RecordIndex(std::string_view text);

    // Exactly FindRecord(name, text).
    std::string Find(std::string_view name) const;

private:
    std::vector<std::string_view> m_lines;  // cleaned lines, in order
    // A header line is filed under the text between "<Name='" and its first "'>": the only
    // name it can head that holds no "'>". Lines in ascending order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> m_headers;
};
