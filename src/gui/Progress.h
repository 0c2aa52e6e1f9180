// Long work off the window's thread, with a progress dialog once it takes a while.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qmm {

// Runs work on a thread of its own and waits for it: the caller goes on as if it had run the
// work itself. Meanwhile the windows keep painting but take no input, so nothing the user can
// click starts a second change; after half a second a dialog with text says that work is under
// way. The work must not touch widgets.
void RunWithProgress(QWidget* parent, const QString& text, const std::function<void()>& work);

}  // namespace qmm
