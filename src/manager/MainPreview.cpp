// The manager window's previews: what a change would do, before it is made.

#include "commands/ChangeDiff.h"
#include "gui/FixedForm.h"
#include "history/ChangeHistory.h"
#include "manager/Main.h"
#include "text/AsciiCase.h"

namespace qmm {

PreviewWindow* Main::OpenPreview(const QString& title, const QString& action,
                                 PreviewWindow::Preview preview) {
    auto* window = new PreviewWindow(this, title, action, std::move(preview));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // open() is window-modal and returns at once: the change runs from the button's signal.
    window->open();
    return window;
}

void Main::PreviewMod(const std::string& name) {
    // The dry runs must not touch the window's own state: they only tell.
    Veriables vars;
    ModListState state;
    bool installed = false;
    for (const auto& step : ShowModStatus(m_folder, vars, name))
        if (step.kind == WindowStep::Kind::SetModStatus) installed = step.text == "Installed";
    CommandOutcome planned;
    RunChange(tr("Working out what would change..."), [&] {
        planned = installed ? UnPatchMod(m_folder, vars, state, name, {.dryRun = true})
                            : PatchMod(m_folder, vars, state, name, {.dryRun = true});
    });
    std::string said;
    for (const auto& step : planned.steps) {
        if (step.kind != WindowStep::Kind::ShowMessage) continue;
        if (!said.empty()) said += "\r\n";
        said += step.message.text;
    }
    const QString action = installed ? tr("UnPatch") : tr("Patch");
    // A change that goes through says nothing in its dry run: the preview says how much it does.
    if (said.empty() && planned.result != CommandResult::Refused)
        said = (planned.changes.size() == 1
                    ? tr("%1 would change 1 file.").arg(action)
                    : tr("%1 would change %2 files.").arg(action).arg(planned.changes.size()))
                   .toStdString();
    auto* preview = OpenPreview(
        tr("Preview of %1: %2").arg(action, ShownText(name)), action,
        {said, PlannedDiffText(m_folder, planned.changes), planned.result != CommandResult::Refused});
    connect(preview, &PreviewWindow::Confirmed, this,
            [this, name, installed] { ChangeMod(name, !installed); });
}

void Main::ChangeMod(const std::string& name, bool patch) {
    const std::string logBefore = ChangeHistory::ReadLog(m_folder);
    CommandOutcome outcome;
    RunChange(patch ? tr("Patching %1...").arg(QString::fromStdString(name))
                    : tr("Unpatching %1...").arg(QString::fromStdString(name)),
              [&] {
                  outcome = patch ? PatchMod(m_folder, m_vars, m_state, name)
                                  : UnPatchMod(m_folder, m_vars, m_state, name);
              });
    TellInStatus(patch, name, outcome.result, logBefore);
    // The buttons and the status stay those of the shown mod, which may be another one.
    if (m_shownMod && EqualNoCase(name, *m_shownMod)) return ApplySteps(outcome.steps);
    for (const auto& step : outcome.steps)
        if (step.kind == WindowStep::Kind::ShowMessage) ApplySteps({step});
    AfterHistoryChange();
}

}  // namespace qmm
