/*
 * Writes a mod's values as definition text and looks them up again in such a text. Both directions
 * build record names from a key and a function number, and both ask RecordsOfType which further
 * records a type calls for, so that the writer and the reader cannot disagree. ModRecords first
 * gathers the numbers in use from the header names; Function then fetches the records of one
 * number.
 */
#include "mods/ModDefinition.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "records/SaveSystem.h"

namespace qmm {

namespace {

std::string Numbered(std::string_view key, FunctionNumber n) {
    return std::string(key) + std::to_string(n);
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

// The reverse of the name builders above: "Find12" gives "Find" and 12, while "Find", "Find1x" and
// "Find0" give nothing.
std::optional<std::pair<std::string_view, FunctionNumber>> FunctionRecordName(
    std::string_view name) {
    for (const std::string_view key : {"File", "Type", "Find", "Add", "Replace"}) {
        if (!name.starts_with(key)) continue;
        const auto digits = name.substr(key.size());
        // "File01" would parse as 1, yet a lookup for 1 asks for "File1" and would miss that
        // record.
        if (digits.starts_with('0')) continue;
        // Saturating here would file an oversized number under the largest one, whose record name
        // is not the one in the header.
        if (const auto n = ParseDigits(digits, BeyondRange::None)) return std::pair{key, *n};
    }
    return std::nullopt;
}

std::optional<FunctionNumber> ParseDigits(std::string_view text, BeyondRange beyond) {
    const char* const last = text.data() + text.size();
    FunctionNumber value = 0;
    // For an unsigned type from_chars takes digits alone: no sign, no spaces, no "0x".
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // from_chars stops at the first character that is no digit, so "12a" leaves end short of last.
    // Digits that overflow are still consumed to their end, so they get past this line to the
    // range check.
    if (text.empty() || end != last || error == std::errc::invalid_argument) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        if (beyond == BeyondRange::None) return std::nullopt;
        return std::numeric_limits<FunctionNumber>::max();
    }
    return value;
}

// Blanks around the amount and one sign are taken off before the digits are read: " +4 " gives 4,
// while "- 3" and a lone "-" are errors. The message quotes the value untrimmed.
Result<FunctionNumber> ParseAmount(std::string_view value) {
    auto text = value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto count = ParseDigits(text, BeyondRange::Saturate);
    if (!count)
        return Fail(ErrorKind::Invalid, "\"" + std::string(value) + "\" is not a whole number");
    // A negative amount counts as 0, but only once its digits have parsed, so "-x" is still an
    // error.
    return negative ? FunctionNumber{0} : *count;
}

// The match is exact, letter case included. An unknown or empty type needs no further records,
// which is not an error.
TypeRecords RecordsOfType(std::string_view type) {
    if (type == kAddAfter || type == kAddBefore) return TypeRecords::FindAndAdd;
    if (type == kReplace) return TypeRecords::FindAndReplace;
    return TypeRecords::None;
}

std::string CustomRecord(TypeRecords records, FunctionNumber n) {
    switch (records) {
        case TypeRecords::FindAndAdd:
            return AddRecord(n);
        case TypeRecords::FindAndReplace:
            return ReplaceRecord(n);
        case TypeRecords::None:
            break;
    }
    return {};
}

std::string ModDefinitionText(std::string_view name, std::string_view desc, std::string_view amount,
                              std::span<const FunctionText> functions) {
    // Twice over the records: once to size the text, once to write it, so that it is made in
    // one buffer and never copied as it grows.
    const auto each = [&](auto&& record) {
        record(kAmountRecord, amount);
        record(kModNameRecord, name);
        record(kModDescRecord, desc);
        FunctionNumber n = 0;
        for (const auto& function : functions) {
            // The number is the position in functions and goes up even when the type has no
            // further records, so later functions keep their numbers.
            ++n;
            record(FileRecord(n), function.file);
            record(TypeRecord(n), function.type);
            const auto records = RecordsOfType(function.type);
            if (records == TypeRecords::None) continue;
            record(FindRecordName(n), function.find);
            record(CustomRecord(records, n), function.custom);
        }
    };
    std::size_t size = kWarningLine.size();
    each([&](std::string_view record, std::string_view value) {
        size += RecordSize(record, value);
    });
    std::string text;
    // The buffer has exactly the size counted above, so RecordSize must agree with what
    // WriteRecord writes, or the writing would run past its end. The returned length becomes the
    // string's size.
    text.resize_and_overwrite(size, [&](char* p, std::size_t) {
        char* out = std::copy(kWarningLine.begin(), kWarningLine.end(), p);
        each([&](std::string_view record, std::string_view value) {
            out = WriteRecord(out, record, value);
        });
        return std::size_t(out - p);
    });
    return text;
}

ModRecords::ModRecords(std::string_view text) : m_index(text) {
    m_index.ForEachHeaderName([this](std::string_view name) {
        // One function files its number up to five times, once per record, hence the sort and
        // unique below: File3, Type3 and File1 leave 1 and 3. Gaps stay, and a single record is
        // enough for a number to count.
        if (const auto numbered = FunctionRecordName(name)) m_numbers.push_back(numbered->second);
    });
    std::sort(m_numbers.begin(), m_numbers.end());
    m_numbers.erase(std::unique(m_numbers.begin(), m_numbers.end()), m_numbers.end());
}

ModFunction ModRecords::Function(FunctionNumber n) const {
    ModFunction function;
    function.number = n;
    function.file = Find(FileRecord(n));
    function.type = Find(TypeRecord(n));
    const auto records = RecordsOfType(function.type);
    // For a type without further records, find, add and replace stay unset, even if the text holds
    // such records under this number.
    if (records == TypeRecords::None) return function;
    function.find = Find(FindRecordName(n));
    (records == TypeRecords::FindAndAdd ? function.add : function.replace) =
        Find(CustomRecord(records, n));
    return function;
}

}  // namespace qmm
