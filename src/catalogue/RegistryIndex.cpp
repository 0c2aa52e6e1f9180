/*
 * Indexes a registry text once so that many names can be looked up cheaply. The constructor cuts
 * the text into cleaned lines, derives two tables from them and maps each possible name to its
 * first header; IsInstalled then hops from header to header with those tables and keeps the answer
 * in the map entry. Lines and map keys are views into m_text, so that string must not change after
 * construction.
 */
#include "catalogue/RegistryIndex.h"

#include <algorithm>

#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"

RegistryIndex::RegistryIndex(std::string_view text) : m_text(text) {
    m_lines.reserve(static_cast<std::size_t>(std::count(m_text.begin(), m_text.end(), '\r')) + 1);
    CutLines(std::string_view(m_text), [&](std::string_view raw) {
        Line line;
        line.text = RemoveEnterDView(raw);
        line.header = line.text.starts_with(kHeaderOpen);
        std::string_view value;
        // Header lines are left out because what follows their tag depends on the name asked for;
        // HeaderRestHasValue checks that part per name.
        line.valueLine = !line.header && DataLineValue(line.text, value) && !value.empty();
        m_lines.push_back(line);
        return true;
    });

    m_valuesBefore.resize(m_lines.size() + 1, 0);
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        m_valuesBefore[i + 1] = m_valuesBefore[i] + (m_lines[i].valueLine ? 1 : 0);

    // The extra last slot holds the line count, which lets IsInstalled ask for at + 1 even when
    // the last line is a header.
    m_nextHeader.resize(m_lines.size() + 1, m_lines.size());
    for (std::size_t i = m_lines.size(); i-- > 0;)
        m_nextHeader[i] = m_lines[i].header ? i : m_nextHeader[i + 1];

    m_firstHeader.reserve(m_lines.size());
    // A header line can stand for several names: every "'>" after the opening ends one.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].header) continue;
        const auto line = m_lines[i].text;
        // "<Name='a'>b'>" is entered both as "a" and as "a'>b". try_emplace keeps the earliest
        // line when a name comes again.
        for (auto close = line.find(kHeaderClose, kHeaderOpen.size());
             close != std::string_view::npos; close = line.find(kHeaderClose, close + 1)) {
            m_firstHeader.try_emplace(line.substr(kHeaderOpen.size(), close - kHeaderOpen.size()),
                                      Entry{i});
        }
    }
}

bool RegistryIndex::HeaderRestHasValue(std::size_t line, std::string_view name) const {
    std::string_view rest;
    std::string_view value;
    return IsHeaderFor(m_lines[line].text, name, rest) && DataLineValue(rest, value) &&
           !value.empty();
}

bool RegistryIndex::IsInstalled(std::string_view name) const {
    const auto first = m_firstHeader.find(name);
    if (first == m_firstHeader.end()) return false;
    if (first->second.answer >= 0) return first->second.answer == 1;
    // The record runs over this header, the lines up to the next header, and on through every
    // further header of the same name, as FindRecord reads it.
    bool installed = false;
    std::string_view rest;
    for (auto at = first->second.line;;) {
        if (HeaderRestHasValue(at, name)) {
            installed = true;
            break;
        }
        const auto next = m_nextHeader[at + 1];
        if (m_valuesBefore[next] - m_valuesBefore[at + 1] > 0) {
            installed = true;
            break;
        }
        // The end test must stand first, as next is then no valid line index. A header of another
        // name ends the record.
        if (next == m_lines.size() || !IsHeaderFor(m_lines[next].text, name, rest)) break;
        at = next;
    }
    first->second.answer = installed ? 1 : 0;
    return installed;
}
