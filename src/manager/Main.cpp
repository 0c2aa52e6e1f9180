#include "manager/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "commands/ChangeDiff.h"
#include "commands/HistoryCommands.h"
#include "commands/ModCheck.h"
#include "commands/ModImport.h"
#include "editor/ModMaker.h"
#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "gui/HistoryWindow.h"
#include "gui/LineChooser.h"
#include "gui/ProgramIcon.h"
#include "gui/Progress.h"
#include "gui/Prompts.h"
#include "history/ChangeHistory.h"
#include "gui/DiskWatch.h"
#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "platform/ExitModule.h"
#include "platform/FolderChoice.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

// Every box here is read-only: a very long line or text is cut for the eye only.
QString ShownCut(std::string_view bytes) {
    return CutForDisplay(ShownText(bytes));
}

// A button is 17 pixels high and "Load Mod Editor" must fit in 89 pixels.
QPushButton* SmallButton(const char* name, const QString& text) {
    auto* button = Button(name, text);
    QFont font = button->font();
    font.setPixelSize(10);
    button->setFont(font);
    return button;
}

// The program ends with the editor: its unsaved work is asked about first.
bool EditorLetsGo(ModMaker* editor) {
    return !editor || editor->MayDiscardWork();
}

// The local files a drag carries; none for text or web addresses.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

Main::Main(Veriables& vars, GameFolder folder, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent, kFixedWindowFlags),
      m_vars(vars),
      m_folder(std::move(folder)),
      m_prompts(prompts),
      m_form(new QWidget) {
    SetUpFixedMainWindow(this, m_form, "Main", kAppTitle, 11, 8415, 5175);
    setWindowIcon(ProgramIcon());
    BuildControls();
    BuildMenus();
    // The size is known once the bars are in: centred with them.
    layout()->activate();
    CentreOnScreen(this);
    Load();
    // Only after the Load: its own writes are no news.
    m_diskWatch = new DiskWatch(this);
    connect(m_diskWatch, &DiskWatch::Settled, this, &Main::Reread);
    WatchDisk();
}

void Main::BuildControls() {
    QWidget* const form = m_form;
    const auto caption = [form](const char* name, const QString& text, QRect geometry) {
        return Place(form, Caption(name, text, Qt::AlignCenter), geometry);
    };
    QLabel* const listCaption = caption("Label1", tr("Mod List :"), Twips(120, 120, 2655, 255));

    m_modList = Place(form, Named(new QComboBox, "ModList"), Twips(120, 360, 2775, 315));
    m_modList->setEditable(true);
    m_modList->setInsertPolicy(QComboBox::NoInsert);
    m_modList->setDuplicatesEnabled(true);
    // The typed text is the mod name the commands act on: no completion may change its case,
    // and leaving the field must not turn a typed name into a pick.
    m_modList->setCompleter(nullptr);
    // The window fixes the box's size: measuring every name for a size hint is wasted work.
    m_modList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    disconnect(m_modList->lineEdit(), &QLineEdit::editingFinished, m_modList, nullptr);
    disconnect(m_modList->lineEdit(), &QLineEdit::returnPressed, m_modList, nullptr);
    connect(m_modList, &QComboBox::activated, this, &Main::SelectMod);
    // A name is shown once typing stops, not at every letter.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(300);
    connect(m_typing, &QTimer::timeout, this, &Main::TypingPaused);
    connect(m_modList, &QComboBox::editTextChanged, m_typing, qOverload<>(&QTimer::start));

    Describe(listCaption, m_modList);
    QLabel* const statusCaption = caption("Label4", tr("Mod Status :"), Twips(120, 720, 2775, 255));
    m_modStatus = Place(form, ReadOnlyLine("ModStatus"), Twips(120, 960, 2775, 285));
    Describe(statusCaption, m_modStatus);
    m_modListView = Place(form, ReadOnlyText("ModListView"), Twips(120, 1320, 2775, 3375));
    m_modListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_modListView, &QWidget::customContextMenuRequested, this, &Main::ShowOverviewMenu);
    m_modListView->setAccessibleName(tr("Mods and whether each is installed"));
    m_modListView->setAccessibleDescription(
        tr("Click a line, or use Up, Down and Enter, to choose its mod"));
    connect(new LineChooser(m_modListView), &LineChooser::LineChosen, this,
            &Main::ChooseOverviewLine);

    Describe(caption("Label2", tr("Mod Name :"), Twips(3000, 120, 5295, 255)),
             m_modName = Place(form, ReadOnlyLine("ModName"), Twips(3000, 360, 5295, 285)));
    m_modName->setAlignment(Qt::AlignCenter);
    Describe(caption("Label3", tr("Mod Description :"), Twips(3000, 720, 5295, 255)),
             m_modDiscription =
                 Place(form, ReadOnlyText("ModDiscription"), Twips(3000, 960, 5295, 3765)));

    m_loadEditor =
        Place(form, SmallButton("LoadEditor", tr("Load Mod Editor")), Twips(120, 4800, 1335, 255));
    m_aboutBox = Place(form, SmallButton("AboutBox", tr("About")), Twips(1560, 4800, 1335, 255));
    m_exitP = Place(form, SmallButton("ExitP", tr("Exit Program")), Twips(3000, 4800, 1335, 255));
    m_patchFile = Place(form, SmallButton("PatchFile", tr("Patch")), Twips(4920, 4800, 1695, 255));
    m_unPatchFile =
        Place(form, SmallButton("UnPatchFile", tr("UnPatch")), Twips(6720, 4800, 1575, 255));

    connect(m_patchFile, &QPushButton::clicked, this, &Main::PatchClicked);
    connect(m_unPatchFile, &QPushButton::clicked, this, &Main::UnPatchClicked);
    connect(m_loadEditor, &QPushButton::clicked, this, &Main::LoadEditorClicked);
    connect(m_aboutBox, &QPushButton::clicked, this, &Main::AboutClicked);
    connect(m_exitP, &QPushButton::clicked, this, [this] {
        if (EditorLetsGo(m_editor)) EndProgram();
    });

    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>())
        if (child->acceptDrops()) child->installEventFilter(this);
}

void Main::Load() {
    m_vars.EditorOpen = false;
    m_vars.EditExisting = false;
    m_vars.EditPath.clear();
    m_unPatchFile->setEnabled(false);
    m_patchFile->setEnabled(false);

    FillModList();
    // Once at start: which files were changed outside, and which mods that touches.
    if (const auto notice = ChangedFilesNotice(m_folder); !notice.empty()) Warn(notice);

    if (!m_state.ModList.empty() && !m_state.ModList.front().empty()) {
        m_modList->setCurrentIndex(0);
        SelectMod();
    } else {
        m_modList->setCurrentIndex(-1);
    }
}

void Main::FillModList() {
    std::string problems;
    const auto note = [&problems](const Status& status) {
        if (status || problems.find(status.error().message) != std::string::npos) return;
        if (!problems.empty()) problems += kCrLf;
        problems += status.error().message;
    };
    {
        // A Patch or UnPatch that a crash interrupted is finished before anything is read, and
        // the mod list rewritten, under the folder's lock; with the lock held elsewhere, or a
        // change that cannot be finished, the list is only read.
        QDir().mkpath(m_folder.ModsFolder());
        const auto locked = LockAndRecover(m_folder);
        if (!locked) {
            note(std::unexpected(locked.error()));
        } else {
            // What a run killed after its renames left of the history, journal or not.
            CollectHistoryGarbage(m_folder);
            if (locked->recovered)
                m_prompts.ShowMessage(this, *locked->recovered, MessageIcon::None);
        }
        note(LoadModList(m_folder, m_state, locked ? ModListFile::Rewrite : ModListFile::ReadOnly));
    }
    AddEntries();
    note(RefreshModOverview(m_folder, m_vars, m_state));
    ShowOverview();
    if (!problems.empty()) Warn(problems);
    m_rereadProblems = problems;  // told already
}

void Main::AddEntries() {
    // An entry shows its name cut like any long text, and keeps the whole name as its bytes.
    const auto bytes = [](const std::string& name) {
        return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    };
    // All rows in one insert, as addItem would make each: a list of thousands of mods is not
    // announced to the box row by row.
    auto* model = qobject_cast<QStandardItemModel*>(m_modList->model());
    if (!model) {
        for (const auto& name : m_state.ModList)
            m_modList->addItem(CutForDisplay(DecodeText(name)), bytes(name));
        return;
    }
    QList<QStandardItem*> rows;
    rows.reserve(qsizetype(m_state.ModList.size()));
    for (const auto& name : m_state.ModList) {
        auto* row = new QStandardItem(CutForDisplay(DecodeText(name)));
        row->setData(bytes(name), Qt::UserRole);
        rows.append(row);
    }
    model->invisibleRootItem()->appendRows(rows);
}

void Main::ReloadModList(const std::string& choose) {
    m_state = ModListState{};
    m_modList->clear();
    FillModList();
    for (int i = 0; i < m_modList->count(); ++i) {
        const QByteArray entry = m_modList->itemData(i).toByteArray();
        if (!EqualNoCase(std::string_view(entry.constData(), std::size_t(entry.size())), choose))
            continue;
        m_modList->setCurrentIndex(i);
        return SelectMod();
    }
    m_modList->setCurrentIndex(-1);
    m_modList->setEditText(DecodeText(choose));
}

void Main::AddDropped(const QStringList& paths) {
    // A new definition of an installed mod updates it in place.
    AddOutcome outcome;
    RunChange(tr("Adding mods..."), [&] {
        outcome = AddMods(m_folder, std::vector<QString>(paths.begin(), paths.end()),
                          {.replace = false, .name = std::nullopt, .updateInstalled = true});
    });
    if (const auto first = outcome.FirstAdded()) ReloadModList(*first);
    const bool refused = outcome.Count(AddedMod::Result::Refused) > 0;
    m_prompts.ShowMessage(this, DescribeAdd(outcome),
                          refused ? MessageIcon::Warning : MessageIcon::None);
}

void Main::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Main::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Main::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    AddDropped(files);
}

bool Main::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = DroppedFiles(drop->mimeData());
            if (files.isEmpty()) break;
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop) AddDropped(files);
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

std::string Main::ModListText() const {
    const QString text = m_modList->currentText();
    // An entry shown with exactly this text names its own bytes (a Latin-1 name would not be
    // found as UTF-8); a text no entry shows is taken as UTF-8.
    int index = m_modList->currentIndex();
    if (index < 0 || m_modList->itemText(index) != text)
        index = m_modList->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) return m_modList->itemData(index).toByteArray().toStdString();
    return EncodeText(text, TextEncoding::Utf8);
}

void Main::SelectMod() {
    ShowMod(ModListText(), true);
}

void Main::ShowMod(const std::string& name, bool tell) {
    m_typing->stop();
    m_shownMod = name;
    m_vars.WorkText.clear();
    // A name that names no definition file (or cannot name one) is no mod: Patch and UnPatch
    // would only refuse it.
    const auto path = ModDefinitionPath(m_folder, name);
    if (path) {
        if (auto text = ReadManagerFile(*path))
            m_vars.WorkText = std::move(*text);
        else if (tell && text.error().kind != ErrorKind::NotFound)
            Warn(text.error().message);
    } else if (const auto kind = path.error().kind;
               tell && kind != ErrorKind::NotFound && kind != ErrorKind::Invalid) {
        Warn(path.error().message);
    }
    m_modName->setText(ShownCut(FindRecord(kModNameRecord, m_vars.WorkText)));
    m_modName->setCursorPosition(0);
    m_modDiscription->setPlainText(ShownCut(FindRecord(kModDescRecord, m_vars.WorkText)));
    if (path) {
        ApplySteps(ShowModStatus(m_folder, m_vars, name));
    } else {
        // An empty field names nothing, as before the first choice.
        m_modStatus->setText(name.empty() ? QString() : tr("No such mod"));
        m_patchFile->setEnabled(false);
        m_unPatchFile->setEnabled(false);
    }
    WatchDisk();
}

void Main::TypingPaused() {
    // Not while a change runs: it reads the state the change is writing.
    if (m_busy) return m_typing->start();
    if (m_shownMod != ModListText()) ShowMod(ModListText(), false);
}

void Main::RunChange(const QString& text, const std::function<void()>& work) {
    m_busy = true;
    RunWithProgress(this, text, work);
    m_busy = false;
}

bool Main::ShowsModListText() {
    if (m_shownMod == ModListText()) return true;
    ShowMod(ModListText(), false);
    return false;
}

void Main::PatchClicked() {
    if (!ShowsModListText()) return;
    const std::string name = *m_shownMod;
    const std::string logBefore = ChangeHistory::ReadLog(m_folder);
    CommandOutcome outcome;
    RunChange(tr("Patching %1...").arg(QString::fromStdString(name)),
              [&] { outcome = PatchMod(m_folder, m_vars, m_state, name); });
    TellInStatus(true, name, outcome.result, logBefore);
    ApplySteps(outcome.steps);
}

void Main::UnPatchClicked() {
    if (!ShowsModListText()) return;
    const std::string name = *m_shownMod;
    const std::string logBefore = ChangeHistory::ReadLog(m_folder);
    CommandOutcome outcome;
    RunChange(tr("Unpatching %1...").arg(QString::fromStdString(name)),
              [&] { outcome = UnPatchMod(m_folder, m_vars, m_state, name); });
    TellInStatus(false, name, outcome.result, logBefore);
    ApplySteps(outcome.steps);
}

void Main::Reread() {
    // Not under a message box, in the middle of the step that opened it: closing it activates
    // the window, which reads then.
    if (QApplication::activeModalWidget() != nullptr || m_busy) return;
    std::string problems;
    const auto note = [&problems](const Status& status) {
        if (status || problems.find(status.error().message) != std::string::npos) return;
        if (!problems.empty()) problems += kCrLf;
        problems += status.error().message;
    };
    // Read only: the lock and the rewrite belong to the start and to the commands.
    ModListState fresh;
    note(LoadModList(m_folder, fresh, ModListFile::ReadOnly));
    if (fresh.ModList != m_state.ModList) RefillModList(fresh.ModList);
    const std::string overview = std::move(m_state.Overview);
    note(RefreshModOverview(m_folder, m_vars, m_state));
    // A new text would scroll the box back to its top and drop the user's selection.
    if (m_state.Overview != overview) ShowOverview();
    if (m_shownMod || !ModListText().empty()) ShowMod(ModListText(), false);
    WatchDisk();
    // Closing the warning activates the window, which reads again: the same news is told once.
    if (problems != m_rereadProblems && !problems.empty()) Warn(problems);
    m_rereadProblems = problems;
}

void Main::RefillModList(const std::vector<std::string>& names) {
    const QString text = m_modList->currentText();
    const int cursor = m_modList->lineEdit()->cursorPosition();
    const int index = m_modList->currentIndex();
    const QVariant chosen =
        index >= 0 && m_modList->itemText(index) == text ? m_modList->itemData(index) : QVariant();
    // The text stays as the user left it: no handler runs for these changes.
    const QSignalBlocker quiet(m_modList);
    m_state.ModList = names;
    m_modList->clear();
    AddEntries();
    m_modList->setCurrentIndex(chosen.isValid() ? m_modList->findData(chosen) : -1);
    m_modList->setEditText(text);
    m_modList->lineEdit()->setCursorPosition(cursor);
}

void Main::WatchDisk() {
    if (m_diskWatch == nullptr) return;
    QStringList paths = {m_folder.ModsFolder(), m_folder.ModListPath(), m_folder.RegistryPath()};
    if (m_shownMod)
        if (const auto path = ModDefinitionPath(m_folder, *m_shownMod)) paths << *path;
    m_diskWatch->Watch(paths);
}

void Main::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_diskWatch != nullptr)
        m_diskWatch->Poke();
}

void Main::ChooseOverviewLine(int line) {
    const auto name = OverviewNameOfLine(line);
    if (!name) return;
    const QByteArray bytes(name->data(), qsizetype(name->size()));
    int index = m_modList->findData(bytes);
    for (int i = 0; index < 0 && i < m_modList->count(); ++i) {
        const QByteArray entry = m_modList->itemData(i).toByteArray();
        if (EqualNoCase(std::string_view(entry.constData(), std::size_t(entry.size())), *name))
            index = i;
    }
    // As a choice in the list: the entry when there is one, else the name as if typed.
    if (index >= 0) {
        m_modList->setCurrentIndex(index);
    } else {
        m_modList->setCurrentIndex(-1);
        m_modList->setEditText(DecodeText(*name));
    }
    SelectMod();
}

void Main::LoadEditorClicked() {
    m_loadEditor->setEnabled(false);
    if (m_vars.EditorOpen) return;
    if (const auto path = ModDefinitionPath(m_folder, ModListText())) {
        m_vars.EditExisting = true;
        m_vars.EditPath = QDir::toNativeSeparators(*path);
    }
    m_vars.EditorOpen = true;

    // A child window: it goes with the manager when the program ends, without its Unload.
    auto* editor = new ModMaker(m_vars, m_folder, m_prompts, this);
    m_editor = editor;
    connect(editor, &ModMaker::Unloaded, this, [this] { m_loadEditor->setEnabled(true); });
    connect(editor, &ModMaker::ModListed, this, [this] { ReloadModList(ModListText()); });

    // Not modal: both windows take input while the editor is open. It centres itself.
    editor->show();
}

std::string Main::AboutText() {
    static const char* const lines[] = {
        QT_TRANSLATE_NOOP("qmm::Main", "This program lets you make mods for all games/programs"),
        QT_TRANSLATE_NOOP("qmm::Main", "that use text files for easy editing by gamers"),
        "",
        QT_TRANSLATE_NOOP("qmm::Main", "This program was made mostly for :"),
        "Battle for Middle-Earth 2",
        "",
        QT_TRANSLATE_NOOP("qmm::Main", "Remember this program is a beta there are example mods"),
        QT_TRANSLATE_NOOP("qmm::Main",
                          "to get you started i can help if your desperate contact details are :"),
        QT_TRANSLATE_NOOP("qmm::Main",
                          "see README.md of the Quorrin's Mod Manager project, and report "
                          "problems on its issue tracker"),
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0) text += kCrLf;
        if (*lines[i]) text += EncodeText(tr(lines[i]), TextEncoding::Utf8);
    }
    return text;
}

void Main::AboutClicked() {
    m_prompts.ShowMessage(this, AboutText(), MessageIcon::Question);
}

void Main::AddModEntries(QMenu& menu, const QPoint& pos) {
    menu.addSeparator();
    const std::string name = OverviewNameAt(pos);
    QAction* check = menu.addAction(tr("Check this mod"));
    check->setObjectName(QStringLiteral("CheckMod"));
    check->setEnabled(!name.empty());
    connect(check, &QAction::triggered, this, [this, name] { CheckMod(name); });
    QAction* preview = menu.addAction(tr("Preview changes..."));
    preview->setObjectName(QStringLiteral("PreviewChanges"));
    preview->setEnabled(!name.empty());
    connect(preview, &QAction::triggered, this, [this, name] { PreviewMod(name); });
}

void Main::AddHistoryEntries(QMenu& menu) {
    menu.addSeparator();
    const auto add = [this, &menu](const char* name, const QString& text, void (Main::*chosen)()) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, chosen);
    };
    add("Verify", tr("Verify"), &Main::VerifyChosen);
    add("History", tr("History"), &Main::HistoryChosen);
    add("RestoreOriginals", tr("Restore original files"), &Main::RestoreChosen);
    add("AdoptChanged", tr("Adopt changed files"), &Main::AdoptChosen);
    add("AdoptAsIs", tr("Adopt changed files as they are"), &Main::AdoptAsIsChosen);
}

std::string Main::OverviewNameAt(const QPoint& at) const {
    const QTextCursor cursor = m_modListView->cursorForPosition(at);
    const QRect line = m_modListView->cursorRect(cursor);
    if (at.y() > line.bottom()) return ModListText();
    return OverviewNameOfLine(cursor.blockNumber()).value_or(std::string());
}

std::optional<std::string> Main::OverviewNameOfLine(int line) const {
    // One overview line per entry, CR LF apart; a name holding a lone LF shows as two lines.
    int block = line;
    const std::string_view overview = m_state.Overview;
    if (overview.empty()) return std::nullopt;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(overview.find(kCrLf, start), overview.size());
        std::string_view entry = overview.substr(start, end - start);
        const int lines = 1 + int(std::count(entry.begin(), entry.end(), '\n'));
        if (block < lines) {
            for (const std::string_view state : {" = On", " = Off"})
                if (entry.ends_with(state)) entry.remove_suffix(state.size());
            return std::string(entry);
        }
        block -= lines;
        if (end == overview.size()) return std::nullopt;
        start = end + kCrLf.size();
    }
}

void Main::CheckMod(const std::string& name) {
    Result<CheckReport> report;
    RunChange(tr("Checking %1...").arg(QString::fromStdString(name)),
              [&] { report = CheckNamedMod(m_folder, name); });
    if (!report) return Warn(report.error().message);
    m_prompts.ShowReport(this, report->Text());
}

void Main::VerifyChosen() {
    HistoryOutcome verified;
    RunChange(tr("Checking the files..."), [&] { verified = VerifyHistory(m_folder); });
    m_prompts.ShowReport(this, verified.message);
}

void Main::HistoryChosen() {
    const auto history = ChangeHistory::Load(m_folder);
    if (!history)
        return m_prompts.ShowMessage(this, ShowHistory(m_folder).message, MessageIcon::None);
    std::vector<HistoryRow> rows;
    for (auto& entry : ParseLog(history->LogText()))
        rows.push_back({std::move(entry.time), std::move(entry.action), std::move(entry.mod),
                        std::move(entry.files)});
    auto* window = new HistoryWindow(this, rows);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void Main::RestoreChosen() {
    // Asked first, with what it will change; decided again from the disk when it runs.
    HistoryOutcome planned;
    RunChange(tr("Working out what would change..."),
              [&] { planned = RestoreOriginals(m_folder, {.dryRun = true}); });
    if (planned.result == CommandResult::Refused) return Warn(planned.message);
    auto* preview = OpenPreview(tr("Restore original files"), tr("Restore"),
                                {planned.message, PlannedDiffText(m_folder, planned.changes), true});
    connect(preview, &PreviewWindow::Confirmed, this, [this] {
        HistoryOutcome done;
        RunChange(tr("Restoring the original files..."),
                  [&] { done = RestoreOriginals(m_folder); });
        m_prompts.ShowMessage(
            this, done.message,
            done.result == CommandResult::Done ? MessageIcon::None : MessageIcon::Warning);
        AfterHistoryChange();
    });
}

void Main::AdoptChosen() {
    Adopt(false);
}

void Main::AdoptAsIsChosen() {
    Adopt(true);
}

void Main::Adopt(bool asIs) {
    // Both ways are worked out, so the window can offer the other one.
    HistoryOutcome merged, taken;
    RunChange(tr("Working out what would change..."), [&] {
        merged = AdoptChangedFiles(m_folder, {.dryRun = true, .asIs = false});
        taken = AdoptChangedFiles(m_folder, {.dryRun = true, .asIs = true});
    });
    const auto& chosen = asIs ? taken : merged;
    if (merged.result == CommandResult::Refused && taken.result == CommandResult::Refused)
        return Warn(WindowAdoptText(chosen.message));
    const auto previewOf = [this](const HistoryOutcome& planned) {
        return PreviewWindow::Preview{WindowAdoptText(planned.message),
                                      PlannedDiffText(m_folder, planned.changes),
                                      planned.result != CommandResult::Refused};
    };
    auto* preview = OpenPreview(tr("Adopt changed files"), tr("Adopt"), previewOf(merged));
    preview->AddOption(tr("Take the files as they are"), previewOf(taken), asIs);
    connect(preview, &PreviewWindow::Confirmed, this, [this](bool withOption) {
        HistoryOutcome done;
        RunChange(tr("Adopting the changed files..."),
                  [&] { done = AdoptChangedFiles(m_folder, {.asIs = withOption}); });
        m_prompts.ShowMessage(
            this, WindowAdoptText(done.message),
            done.result == CommandResult::Done ? MessageIcon::None : MessageIcon::Warning);
        AfterHistoryChange();
    });
}

// Restore and adopt may take mods out of the registry: the overview and the status follow.
void Main::AfterHistoryChange() {
    if (const auto refreshed = RefreshModOverview(m_folder, m_vars, m_state); !refreshed)
        Warn(refreshed.error().message);
    ShowOverview();
    if (m_shownMod) ShowMod(*m_shownMod, false);
}

std::unique_ptr<QMenu> Main::CreateOverviewMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu(m_modListView->createStandardContextMenu(pos));
    // The caller alone owns it: the window may go before the menu does.
    menu->setParent(nullptr, menu->windowFlags());
    menu->setObjectName(QStringLiteral("OverviewMenu"));
    AddModEntries(*menu, pos);
    AddHistoryEntries(*menu);
    AddGameFolderEntries(*menu);
    return menu;
}

void Main::ShowOverviewMenu(const QPoint& pos) {
    const auto menu = CreateOverviewMenu(pos);
    menu->exec(m_modListView->viewport()->mapToGlobal(pos));
}

void Main::SetRecentFolders(QStringList folders) {
    m_recentFolders = std::move(folders);
    FillGameMenu();
}

void Main::AddGameFolderEntries(QMenu& menu) {
    menu.addSeparator();
    // The editor works on this folder's files and may hold unsaved edits: another folder
    // waits until it is closed.
    const bool free = !m_vars.EditorOpen;
    auto* open = menu.addAction(tr("Open another game folder..."));
    open->setObjectName(QStringLiteral("OpenGameFolder"));
    open->setEnabled(free);
    connect(open, &QAction::triggered, this, &Main::OpenAnotherFolder);
    AddRecentFolderEntries(menu);
}

void Main::AddRecentFolderEntries(QMenu& menu) {
    const bool free = !m_vars.EditorOpen;
    const QString current = GameFolderPath(m_folder.Root());
    for (const auto& folder : m_recentFolders) {
        if (GameFolderPath(folder) == current || !HoldsModsFolder(folder)) continue;
        QString shown = QDir::toNativeSeparators(folder);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // not a shortcut mark
        auto* entry = menu.addAction(shown);
        entry->setObjectName(QStringLiteral("RecentGameFolder"));
        entry->setData(folder);
        entry->setEnabled(free);
        connect(entry, &QAction::triggered, this, [this, folder] { SwitchTo(folder); });
    }
}

void Main::OpenAnotherFolder() {
    // A shortcut reaches here while the menus show the entry disabled.
    if (m_vars.EditorOpen) return;
    // Other games most often lie beside this one.
    const QString beside = QFileInfo(GameFolderPath(m_folder.Root())).absolutePath();
    const QString chosen = m_prompts.AskFolder(this, kGameFolderTitle, beside, m_recentFolders);
    if (!chosen.isEmpty()) SwitchTo(chosen);
}

void Main::SwitchTo(const QString& folder) {
    if (m_vars.EditorOpen) return;
    if (const auto usable = CheckGameFolder(folder); !usable) return Warn(usable.error().message);
    emit OpenFolderRequested(GameFolderPath(folder));
}

void Main::closeEvent(QCloseEvent* event) {
    if (!EditorLetsGo(m_editor)) return event->ignore();
    event->accept();
    EndProgram();
}

void Main::ApplySteps(const std::vector<WindowStep>& steps) {
    for (const auto& step : steps) {
        switch (step.kind) {
            case WindowStep::Kind::SetModStatus:
                m_modStatus->setText(DecodeText(step.text));
                break;
            case WindowStep::Kind::EnablePatchFile:
                m_patchFile->setEnabled(step.enabled);
                break;
            case WindowStep::Kind::EnableUnPatchFile:
                m_unPatchFile->setEnabled(step.enabled);
                break;
            case WindowStep::Kind::ShowMessage:
                m_prompts.ShowMessage(this, step.message.text, step.message.icon);
                break;
            case WindowStep::Kind::RefreshOverview:
                ShowOverview();
                break;
        }
    }
}

void Main::ShowOverview() {
    // The line the user is on and the scrolled place stay where they were.
    const int line = m_modListView->textCursor().blockNumber();
    const int scrolled = m_modListView->verticalScrollBar()->value();
    m_modListView->setPlainText(ShownCut(m_state.Overview));
    const QTextBlock block = m_modListView->document()->findBlockByNumber(line);
    if (block.isValid()) m_modListView->setTextCursor(QTextCursor(block));
    m_modListView->verticalScrollBar()->setValue(scrolled);
}

void Main::Warn(const std::string& text) {
    m_prompts.ShowMessage(this, text, MessageIcon::Warning);
}

}  // namespace qmm
