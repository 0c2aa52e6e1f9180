/*
 * Loads a shared library through QLibrary on first use, and turns a failed load or an absent
 * symbol into one Invalid error that names the library and what needs it.
 */
#include "platform/OnDemandLibrary.h"

namespace qmm {

OnDemandLibrary::OnDemandLibrary(QString fileName, std::string needs)
    : m_library(std::move(fileName)), m_needs(std::move(needs)) {}

Status OnDemandLibrary::Load() {
    // A failure is not remembered here: the next call tries load() again.
    if (m_library.isLoaded() || m_library.load()) return {};
    return Unusable(m_library.errorString().toStdString());
}

std::unexpected<Error> OnDemandLibrary::Lacks(std::string_view symbol) const {
    return Unusable("it has no " + std::string(symbol));
}

std::unexpected<Error> OnDemandLibrary::Unusable(std::string_view why) const {
    return Fail(ErrorKind::Invalid, m_needs + " needs the library " +
                                        m_library.fileName().toStdString() +
                                        ", which cannot be loaded (" + std::string(why) +
                                        "). Install it to use this command.");
}

}  // namespace qmm
