#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Answers "is FindRecord(name, text) non-empty?" for many names over one registry text, with
// one pass over the text instead of one per name.
class RegistryIndex {
public:
    explicit RegistryIndex(std::string_view text);

    bool IsInstalled(std::string_view name) const;

private:
    struct Line {
        std::string_view text;  // cleaned
        bool header = false;
        bool valueLine = false;  // a complete data line with a non-empty value
    };

    bool HeaderRestHasValue(std::size_t line, std::string_view name) const;

    std::string m_text;
    std::vector<Line> m_lines;
    // Data lines with a value among lines [0, i): lets a record's body be checked at once.
    std::vector<std::size_t> m_valuesBefore;
    // The index of the next header line at or after i (or the line count).
    std::vector<std::size_t> m_nextHeader;
    // First header line that opens a record of each name it can stand for, with the answer
    // once it was asked.
    struct Entry {
        std::size_t line;
        mutable signed char answer = -1;
    };
    std::unordered_map<std::string_view, Entry> m_firstHeader;
};
