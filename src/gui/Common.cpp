/*
 * Puts the open-file question through Prompts and drops an answer that is too long.
 */
#include "gui/Common.h"

#include <QDir>

#include "gui/Prompts.h"

namespace qmm {

QString OpenFileDialog(Prompts& prompts, QWidget* owner, const GameFolder& folder,
                       std::string_view filter) {
    const QString path =
        prompts.AskOpenFile(owner, QDir::toNativeSeparators(folder.Root()), std::string(filter));
    // 254 characters still pass; 255 give the empty text.
    return path.size() > kMaxDialogPath ? QString() : path;
}

}  // namespace qmm
