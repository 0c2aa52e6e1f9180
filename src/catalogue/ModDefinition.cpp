/*
 * Builds the numbered record names of a mod definition, reads the count of functions, and gathers
 * the records that make up one function. The constructor of ModRecords indexes the text and turns
 * header names back into numbers through NumberOf, while Function goes the other way and looks
 * records up by names built with Numbered. The two directions must agree on the spelling, or a
 * number could be listed whose records are not found.
 */
#include "catalogue/ModDefinition.h"

#include <algorithm>
#include <limits>

namespace qmm {

namespace {

std::string Numbered(std::string_view key, FunctionNumber n) {
    return std::string(key) + std::to_string(n);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// n of key + n in plain decimal (no sign, no leading zero, n >= 1), if name is such a name.
std::optional<FunctionNumber> NumberOf(std::string_view name) {
    for (const std::string_view key : {"File", "Type", "Find", "Add", "Replace"}) {
        if (!name.starts_with(key)) continue;
        const auto digits = name.substr(key.size());
        // "File0" and "File01" are not numbered records, since Function never looks up a
        // zero-padded name.
        if (digits.empty() || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), IsDigit))
            continue;
        FunctionNumber n = 0;
        for (const char c : digits) {
            const FunctionNumber d = static_cast<FunctionNumber>(c - '0');
            // Tests before multiplying, because unsigned overflow would wrap silently to a wrong
            // number. With n = 1844674407370955161, a next digit 5 still fits the 64-bit maximum
            // and 6 does not.
            if (n > (std::numeric_limits<FunctionNumber>::max() - d) / 10) return std::nullopt;
            n = n * 10 + d;
        }
        return n;
    }
    return std::nullopt;
}

}  // namespace

std::string FileRecord(FunctionNumber n) {
    return Numbered("File", n);
}
std::string TypeRecord(FunctionNumber n) {
    return Numbered("Type", n);
}
std::string FindRecordName(FunctionNumber n) {
    return Numbered("Find", n);
}
std::string AddRecord(FunctionNumber n) {
    return Numbered("Add", n);
}
std::string ReplaceRecord(FunctionNumber n) {
    return Numbered("Replace", n);
}

Result<FunctionNumber> ParseAmount(std::string_view value) {
    const auto invalid = [&] {
        return Fail(ErrorKind::Invalid, "\"" + std::string(value) + "\" is not a whole number");
    };
    auto text = value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Runs before the negative case, so "-5" counts as 0 but "-2x" and a lone "-" are Invalid.
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return invalid();
    if (negative) return FunctionNumber{0};
    FunctionNumber n = 0;
    for (const char c : text) {
        const FunctionNumber d = static_cast<FunctionNumber>(c - '0');
        if (n > (std::numeric_limits<FunctionNumber>::max() - d) / 10)
            return std::numeric_limits<FunctionNumber>::max();
        n = n * 10 + d;
    }
    return n;
}

ModRecords::ModRecords(std::string_view text) : m_index(text) {
    m_index.ForEachHeaderName([this](std::string_view name) {
        if (const auto n = NumberOf(name)) m_numbers.push_back(*n);
    });
    // File3 and Type3 both push 3, and unique drops only neighbouring duplicates, so the sort has
    // to come first.
    std::sort(m_numbers.begin(), m_numbers.end());
    m_numbers.erase(std::unique(m_numbers.begin(), m_numbers.end()), m_numbers.end());
}

ModFunction ModRecords::Function(FunctionNumber n) const {
    ModFunction function;
    function.number = n;
    function.file = Find(FileRecord(n));
    function.type = Find(TypeRecord(n));
    // The type is compared exactly, letter case included. With a type that matches none of the
    // three words, find, add and replace stay empty even if the text holds those records.
    if (function.type == kAddAfter || function.type == kAddBefore) {
        function.find = Find(FindRecordName(n));
        function.add = Find(AddRecord(n));
    } else if (function.type == kReplace) {
        function.find = Find(FindRecordName(n));
        function.replace = Find(ReplaceRecord(n));
    }
    return function;
}

}  // namespace qmm
