// Shared libraries that only some commands need, loaded by the first of them.
#pragma once

#include <QLibrary>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace qmm {

// A library that only one or two commands use (libgit2 for adopt's merge, libarchive for add's
// archives) costs every other run of qmm and every start of the manager its load, its
// relocations and its own libraries; it is loaded by its file name when first needed instead.
//
// Calling sequence: one static OnDemandLibrary per library; Load() once per use (a cheap check
// after the first); Resolve each symbol into a function pointer of the declared type. The
// library stays loaded until the program ends.
class OnDemandLibrary {
public:
    // fileName is the name the system loads it under (libgit2.so.1.5, git2.dll); needs says in
    // a message who needs it ("The three-way merge").
    OnDemandLibrary(QString fileName, std::string needs);

    // The library, loaded; or why not (Invalid), naming the library and what needs it.
    [[nodiscard]] Status Load();

    // Sets into to the library's symbol; false when the library lacks it.
    template <class Function>
    bool Resolve(const char* symbol, Function& into) {
        into = reinterpret_cast<Function>(m_library.resolve(symbol));
        return into != nullptr;
    }

    // The error for a symbol the loaded library lacks (an older or other build of it).
    [[nodiscard]] std::unexpected<Error> Lacks(std::string_view symbol) const;

private:
    [[nodiscard]] std::unexpected<Error> Unusable(std::string_view why) const;

    QLibrary m_library;
    std::string m_needs;
};

}  // namespace qmm
