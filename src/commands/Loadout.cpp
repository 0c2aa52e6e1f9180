#include "commands/Loadout.h"

namespace qmm {

Result<Loadout> ReadLoadout(const GameFolder&) {
    return Fail(ErrorKind::Invalid, "The load order is not read yet.");
}

HistoryOutcome ChangeLoadout(const GameFolder&, const WantedList&, const LoadoutOptions&) {
    return {CommandResult::Refused, "A wanted list is not planned yet.", {}};
}

}  // namespace qmm
