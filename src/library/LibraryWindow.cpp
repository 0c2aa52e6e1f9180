/*
 * Builds the mod library dialog and carries out what its buttons, keys and drops ask for. Refresh
 * reads the folder into the model, which a sorting and filtering proxy hands to the table; a
 * worker thread then works out the conflicts and posts them back to the window's own thread.
 * Changes to the installed mods pass through Run, some after a dry run in Preview, and Run ends by
 * reading the disk again, so the rows follow the files and not the request. Work joins the
 * conflict thread and holds m_busy while a job runs, and the commands and Refresh return early on
 * that flag. Row numbers from the table belong to the proxy and must go through mapToSource before
 * they index the model.
 */
#include "library/LibraryWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "commands/ChangeDiff.h"
#include "commands/LibraryRows.h"
#include "commands/Loadout.h"
#include "commands/ModImport.h"
#include "commands/Profiles.h"
#include "commands/UndoCommands.h"
#include "gui/Common.h"
#include "gui/DiskWatch.h"
#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "gui/ProgramIcon.h"
#include "gui/Progress.h"
#include "gui/Prompts.h"
#include "history/ChangeHistory.h"
#include "library/LibraryModel.h"
#include "text/AsciiCase.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

// The slash makes "Library" a group in the settings and "Open" the key within it.
const QString kOpenKey = QStringLiteral("Library/Open");

// The file RecentFolders keeps the game folders in.
QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("quorrins-mod-manager"),
                     QStringLiteral("quorrins-mod-manager"));
}

// The local files a drag carries; none for text, web addresses or the table's own rows.
QStringList DroppedFiles(const QMimeData* data) {
    // A mixed drag keeps its local part: one web link and two files give two paths. An empty list
    // is how the callers tell that a drag is not for them.
    QStringList files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

// The button has no parent yet; it gets one when the row it is added to becomes part of the
// window's layout.
QPushButton* ActionButton(const char* name, const QString& text, const QString& description) {
    auto* button = Named(new QPushButton(text), name);
    // A screen reader should not read out the mnemonic mark: "De&lete" becomes "Delete".
    button->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    button->setAccessibleDescription(description);
    button->setToolTip(description);
    // Buttons in a QDialog are auto-default unless told otherwise, so Return typed in the filter
    // field would press one of them.
    button->setAutoDefault(false);
    return button;
}

// Names are kept as bytes in the model and the commands; this turns them into text for captions
// and messages, and FromShown goes the other way for text the user typed.
QString Bytes(const std::string& text) {
    return DecodeText(text);
}

std::string FromShown(const QString& text) {
    return EncodeText(text, TextEncoding::Utf8);
}

// Export files carry a profile and its mods.
const QString kExportFilters = QStringLiteral("Profile exports (*.qmmprofile);;All files (*)");
// The length is given because the text holds null characters, at the first of which a view made
// from the bare literal would end. The parts add up as 30+1+12+1+15+1+3+1 = 64, so the last null
// is included; the std::string made from it adds its own terminator, which gives the double null
// that ends such a filter list.
constexpr std::string_view kExportOpenFilter{
    "Profile exports (*.qmmprofile)\0*.qmmprofile\0All Files (*.*)\0*.*\0", 64};

}  // namespace

// A setting that was not written yet counts as closed.
bool LibraryWindow::RememberedOpen() {
    return Settings().value(kOpenKey, false).toBool();
}

// reject stores false through this. A window destroyed without passing through reject leaves the
// stored value as it was, so quitting with the library open is not taken for closing it.
void LibraryWindow::RememberOpen(bool open) {
    auto settings = Settings();
    settings.setValue(kOpenKey, open);
    // Writes the value out now and not at a later turn of the event loop.
    settings.sync();
}

LibraryWindow::LibraryWindow(QWidget* parent, GameFolder folder, Prompts& prompts)
    : QDialog(parent), m_folder(std::move(folder)), m_prompts(prompts) {
    setObjectName(QStringLiteral("LibraryWindow"));
    setWindowTitle(tr("Mod Library - %1").arg(QDir::toNativeSeparators(m_folder.Root())));
    setAccessibleName(tr("Mod Library"));
    setAccessibleDescription(
        tr("Every mod of the game folder: check the ones to install and "
           "press Apply; drag installed mods to change the load order"));
    setWindowIcon(ProgramIcon());
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);
    setAcceptDrops(true);
    // The controls come first: the actions and Refresh use the table, the model and the buttons
    // made here.
    BuildControls();
    BuildActions();
    Refresh();
    // Made after the first Refresh, whose own call of WatchDisk finds no watcher and returns;
    // hence the separate call below.
    m_diskWatch = new DiskWatch(this);
    connect(m_diskWatch, &DiskWatch::Settled, this, &LibraryWindow::Refresh);
    WatchDisk();
    resize(Px(13500), Px(9000));
}

LibraryWindow::~LibraryWindow() {
    // Its result goes to this window, which must outlive it.
    WaitForConflicts();
}

// Blocks the calling thread until the worker is done. A thread that was not started, or was joined
// before, is not joinable and is passed over.
void LibraryWindow::WaitForConflicts() {
    if (m_conflictWorker.joinable()) m_conflictWorker.join();
}

void LibraryWindow::FindConflicts() {
    // Assigning to a std::thread that is still joinable ends the program, so the last worker is
    // joined first.
    WaitForConflicts();
    // Numbers this set of rows. If the result for set 4 is still queued when set 5 is read, the
    // numbers differ and that result is dropped, since its entries would land on the wrong rows.
    const std::uint64_t rowsRead = ++m_rowsRead;
    // The worker gets its own copies of the folder and the rows, so the model can take new rows
    // while it runs.
    m_conflictWorker =
        std::thread([this, folder = m_folder, rows = m_model->Rows().rows, rowsRead] {
            // Shared, so that the queued call can hold the result after the thread has ended,
            // without copying the lists.
            auto found = std::make_shared<Result<std::vector<std::vector<std::string>>>>(
                LibraryConflicts(folder, rows));
            // Queued onto the window's thread, because the model and m_rowsRead may be touched
            // there alone. A call still waiting when the window is destroyed is discarded by Qt.
            QMetaObject::invokeMethod(
                this,
                [this, found, rowsRead] {
                    // A history that cannot be read is told with the rows; without it there are
                    // no conflicts to show.
                    if (rowsRead == m_rowsRead && *found) m_model->SetConflicts(std::move(**found));
                },
                Qt::QueuedConnection);
        });
}

// Creates the widgets from top to bottom, puts them in the layout and connects the buttons last,
// when the widgets their handlers use exist.
void LibraryWindow::BuildControls() {
    // The profiles above the table.
    auto* profileLabel = Named(new QLabel(tr("&Profile:")), "ProfileLabel");
    m_profiles = Named(new QComboBox, "Profiles");
    m_profiles->setAccessibleName(tr("Profile"));
    m_profiles->setAccessibleDescription(tr("The saved sets of mods; Switch makes one installed"));
    // Together with the policy below this sizes the box for 16 characters, so one long profile
    // name does not widen the window.
    m_profiles->setMinimumContentsLength(16);
    m_profiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    profileLabel->setBuddy(m_profiles);
    m_switch = ActionButton("SwitchProfile", tr("S&witch..."),
                            tr("Shows what switching to the profile changes, then asks"));
    m_saveAs = ActionButton("SaveProfileAs", tr("&Save As..."),
                            tr("Saves the installed mods, in their order, as a profile"));
    m_delete = ActionButton("DeleteProfile", tr("De&lete"), tr("Deletes the profile"));
    m_export = ActionButton("ExportProfile", tr("E&xport..."),
                            tr("Writes the profile with its mods' definitions into one file"));
    m_import = ActionButton("ImportProfile", tr("&Import..."),
                            tr("Adds a profile export's mods and its profile"));
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(profileLabel);
    profileRow->addWidget(m_profiles, 1);
    for (auto* button : {m_switch, m_saveAs, m_delete, m_export, m_import})
        profileRow->addWidget(button);

    auto* filterLabel = Named(new QLabel(tr("&Filter:")), "FilterLabel");
    m_filter = Named(new QLineEdit, "Filter");
    m_filter->setPlaceholderText(tr("Name or description"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Filter"));
    m_filter->setAccessibleDescription(
        tr("Shows only the mods whose name or description holds the text, as you type"));
    filterLabel->setBuddy(m_filter);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);

    m_model = new LibraryModel(this);
    // Sorting and filtering happen here and leave the model's order alone. The table sees the
    // proxy's rows: the first row shown may be row 7 of the model.
    m_shown = new QSortFilterProxyModel(this);
    m_shown->setSourceModel(m_model);
    m_shown->setSortRole(LibraryModel::kSortRole);
    m_shown->setFilterRole(LibraryModel::kFilterRole);
    // Rows are matched on the Name column, but by what the model returns there for the filter
    // role, not by the text displayed.
    m_shown->setFilterKeyColumn(LibraryModel::Name);
    m_shown->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A check must not move its row away from under the user while sorted by it.
    m_shown->setDynamicSortFilter(false);
    // The typed text is taken literally: a dot or a bracket in it has no meaning as a pattern.
    connect(m_filter, &QLineEdit::textChanged, m_shown,
            &QSortFilterProxyModel::setFilterFixedString);

    m_table = Named(new QTableView, "LibraryTable");
    m_table->setAccessibleName(tr("Mods"));
    m_table->setAccessibleDescription(
        tr("Space checks or unchecks a mod; Ctrl+Up and Ctrl+Down move an installed mod in the "
           "load order"));
    m_table->setModel(m_shown);
    m_table->setSortingEnabled(true);
    // Comes after setSortingEnabled, which sorts at once by whatever the header indicates; this
    // replaces that with the load order.
    m_table->sortByColumn(LibraryModel::Order, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the description, the move buttons and SelectedName all work from the
    // current row.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // No cell opens an editor. A click on a checkbox still works, as the delegate handles it
    // before the triggers are looked at.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    // A row is dropped onto another, never between two: "onto" is where it goes.
    m_table->setDragDropOverwriteMode(true);
    // Both need the filter: drags and drops arrive at the viewport, key presses at the table
    // itself.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    const QFontMetrics metrics = m_table->fontMetrics();
    // Widths come from the table's font, so they grow with it. State gets none, being the last
    // section, which stretches.
    m_table->setColumnWidth(LibraryModel::Installed, metrics.horizontalAdvance(tr("On")) + 30);
    m_table->setColumnWidth(LibraryModel::Name, metrics.horizontalAdvance(QLatin1Char('x')) * 28);
    m_table->setColumnWidth(LibraryModel::Order, metrics.horizontalAdvance(tr("Order")) + 24);
    m_table->setColumnWidth(LibraryModel::Files, metrics.horizontalAdvance(QLatin1Char('x')) * 26);
    m_table->setColumnWidth(LibraryModel::Conflicts,
                            metrics.horizontalAdvance(QLatin1Char('x')) * 20);
    // setModel gives the view a new selection model, so this connection has to come after it and
    // must be made again if the model is ever replaced.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &LibraryWindow::ShowSelected);
    connect(m_model, &LibraryModel::ChecksChanged, this, &LibraryWindow::ShowSelected);
    // Dragging a row ends in the same Move as the buttons and keys do.
    connect(m_model, &LibraryModel::MoveDropped, this, &LibraryWindow::Move);

    m_description = Named(new QPlainTextEdit, "LibraryDescription");
    m_description->setReadOnly(true);
    // Keyboard selection lets the text be marked and copied without the mouse.
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    m_description->setAccessibleName(tr("Description of the selected mod"));
    ReadOnlyLook(m_description);
    auto* split = Named(new QSplitter(Qt::Vertical), "LibrarySplit");
    split->addWidget(m_table);
    split->addWidget(m_description);
    // Extra height is shared 4 to 1 between the table and the description.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    // Starts checked whenever the window is built, so Apply goes through Preview until the user
    // opts out.
    m_previewFirst = Named(new QCheckBox(tr("Pre&view first")), "PreviewFirst");
    m_previewFirst->setChecked(true);
    m_previewFirst->setAccessibleName(tr("Preview first"));
    m_previewFirst->setAccessibleDescription(
        tr("Apply shows what it would change in the files before it changes them"));
    m_apply = ActionButton("ApplyChecks", tr("&Apply"),
                           tr("Makes the checked mods the installed ones, as one change "
                              "(Ctrl+Return)"));
    m_reset = ActionButton("ResetChecks", tr("&Reset"),
                           tr("Puts every checkbox back to what is installed"));
    m_up = ActionButton("MoveUp", tr("Move &Up"),
                        tr("Moves the selected mod one place earlier in the load order (Ctrl+Up)"));
    m_down = ActionButton("MoveDown", tr("Move &Down"),
                          tr("Moves the selected mod one place later in the load order "
                             "(Ctrl+Down)"));
    m_undo = ActionButton("UndoChange", tr("U&ndo"),
                          tr("Puts the installed mods back as they were before the last change "
                             "(Ctrl+Z)"));
    m_redo = ActionButton("RedoChange", tr("Red&o"),
                          tr("Goes forward again to where the last undo came from "
                             "(Ctrl+Shift+Z)"));
    // This button and Close are locals because UpdateButtons does not switch them on or off.
    auto* addMods = ActionButton("AddMods", tr("Add &Mods..."),
                                 tr("Adds mod definition files or .zip or .7z archives, as a drop "
                                    "does"));
    auto* close = ActionButton("CloseLibrary", tr("&Close"), tr("Closes the library"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_previewFirst);
    buttonRow->addWidget(m_apply);
    buttonRow->addWidget(m_reset);
    buttonRow->addSpacing(Px(240));
    buttonRow->addWidget(m_up);
    buttonRow->addWidget(m_down);
    buttonRow->addSpacing(Px(240));
    buttonRow->addWidget(addMods);
    buttonRow->addSpacing(Px(240));
    buttonRow->addWidget(m_undo);
    buttonRow->addWidget(m_redo);
    buttonRow->addStretch(1);
    buttonRow->addWidget(close);

    m_status = Named(new QLabel, "LibraryStatus");
    m_status->setAccessibleName(tr("What the last change did"));
    // A mod name or message with angle brackets in it is shown as written and not read as markup.
    m_status->setTextFormat(Qt::PlainText);
    // A long message must not widen the window: the label takes the width it is given.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Setting the layout on the window makes it the parent of the widgets in the rows, which it
    // then deletes with itself.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(profileRow);
    layout->addLayout(filterRow);
    layout->addWidget(split, 1);
    layout->addLayout(buttonRow);
    layout->addWidget(m_status);

    connect(m_apply, &QPushButton::clicked, this, &LibraryWindow::Apply);
    connect(m_reset, &QPushButton::clicked, m_model, &LibraryModel::ResetChecks);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(m_undo, &QPushButton::clicked, this, &LibraryWindow::Undo);
    connect(addMods, &QPushButton::clicked, this, &LibraryWindow::AddModsChosen);
    connect(m_redo, &QPushButton::clicked, this, &LibraryWindow::Redo);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_switch, &QPushButton::clicked, this, &LibraryWindow::SwitchProfile);
    connect(m_saveAs, &QPushButton::clicked, this, &LibraryWindow::SaveProfileAs);
    connect(m_delete, &QPushButton::clicked, this, &LibraryWindow::DeleteProfile);
    connect(m_export, &QPushButton::clicked, this, &LibraryWindow::ExportProfile);
    connect(m_import, &QPushButton::clicked, this, &LibraryWindow::ImportProfile);
    // Another choice in the box can decide whether Switch, Delete and Export are enabled.
    // FillProfiles blocks this signal and calls UpdateButtons itself.
    connect(m_profiles, &QComboBox::currentIndexChanged, this, &LibraryWindow::UpdateButtons);
}

void LibraryWindow::BuildActions() {
    // Makes a shortcut owned by the window; the object name gives it a handle to be found by. The
    // window context lets the keys work whichever control of the window has the focus.
    const auto add = [this](const char* name, const QKeySequence& keys, auto triggered) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, triggered);
        addAction(action);
        return action;
    };
    // The keys stay live while the matching buttons are disabled, so MoveSelected and Apply test
    // for themselves whether there is anything to do.
    add("MoveUpKey", QKeySequence(tr("Ctrl+Up")), [this] { MoveSelected(-1); });
    add("MoveDownKey", QKeySequence(tr("Ctrl+Down")), [this] { MoveSelected(1); });
    add("ApplyKey", QKeySequence(tr("Ctrl+Return")), [this] { Apply(); });
    add("UndoKey", QKeySequence::Undo, [this] { Undo(); });
    add("RedoKey", QKeySequence(tr("Ctrl+Shift+Z")), [this] { Redo(); });
    add("FilterKey", QKeySequence::Find, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
}

// Replaces the rows with what is on the disk and keeps the selected mod, the scroll position and
// the chosen profile where they still exist. Runs at the start, after changes, when a preview is
// closed and when the disk watch reports.
void LibraryWindow::Refresh() {
    // A call that comes in while Work runs is dropped, as the files may be half changed; Run
    // refreshes once the flag is down again.
    if (m_busy) return;
    // Not under a message box or a preview of this window: closing it reads again.
    if (QApplication::activeModalWidget() != nullptr) return;
    // Taken by name and before the rows are replaced, since a row number means nothing in the new
    // set.
    const std::string selected = SelectedName();
    // The rows come anew: the place the user scrolled to stays.
    const int scrolled = m_table->verticalScrollBar()->value();
    WaitForConflicts();
    auto library = ReadLibrary(m_folder, false);
    std::string warning;
    if (!library) {
        warning = library.error().message;
        // After a failed read the table is emptied, so that no stale rows stay to be acted on, and
        // the error is shown as the warning.
        m_model->SetLibrary({});
    } else {
        warning = library->warning;
        m_model->SetLibrary(std::move(*library));
    }
    // Dynamic sorting is off, so the new rows are put in order here, by the column and direction
    // the user chose.
    m_shown->sort(m_shown->sortColumn(), m_shown->sortOrder());
    // The selection follows its mod; at first it is on the first row, whose description shows.
    int chosen = selected.empty() && m_shown->rowCount() > 0 ? 0 : -1;
    // A mod that is gone or filtered out is not found; chosen then stays -1 and no row is made
    // current.
    for (int row = 0; !selected.empty() && row < m_shown->rowCount(); ++row) {
        const auto source = m_shown->mapToSource(m_shown->index(row, 0));
        if (m_model->Row(source.row()).name == selected) {
            chosen = row;
            break;
        }
    }
    // Making a row current can scroll the table to it, which is why the scroll position is put
    // back after this and not before.
    if (chosen >= 0) m_table->setCurrentIndex(m_shown->index(chosen, LibraryModel::Name));
    m_table->verticalScrollBar()->setValue(scrolled);
    // Must follow SetLibrary: it copies the model's rows, and its answer has to match them row for
    // row.
    FindConflicts();
    FillProfiles();
    // Called directly because a row that stays current may raise no signal although its
    // description or state is new.
    ShowSelected();
    UpdateButtons();
    WatchDisk();
    // The same warning on several refreshes in a row is shown once. A read without one clears
    // m_lastWarning, so the warning shows again if it returns.
    if (!warning.empty() && warning != m_lastWarning)
        m_prompts.ShowMessage(this, warning, MessageIcon::Warning);
    m_lastWarning = warning;
}

void LibraryWindow::FillProfiles() {
    const QString chosen = m_profiles->currentText();
    // Clearing and filling would otherwise signal a change of index with the list half built. The
    // call of UpdateButtons at the end stands in for the blocked signal.
    const QSignalBlocker quiet(m_profiles);
    m_profiles->clear();
    // The item shows a text that may be cut, while its data keeps the exact bytes of the name;
    // ChosenProfile reads the data, so a cut name does not reach the commands.
    for (const auto& name : ProfileNames(m_folder))
        m_profiles->addItem(CutForDisplay(Bytes(name)),
                            QByteArray(name.data(), qsizetype(name.size())));
    const int index = m_profiles->findText(chosen);
    // The earlier choice if it is still listed, else the first profile, else -1 for an empty list.
    m_profiles->setCurrentIndex(index >= 0 ? index : (m_profiles->count() > 0 ? 0 : -1));
    UpdateButtons();
}

// Empty when no profile is chosen; the callers test for that before they do anything.
std::string LibraryWindow::ChosenProfile() const {
    const int index = m_profiles->currentIndex();
    return index < 0 ? std::string() : m_profiles->itemData(index).toByteArray().toStdString();
}

// Returns a copy, which stays valid when Refresh replaces the rows. Empty when there is no current
// row.
std::string LibraryWindow::SelectedName() const {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (!current.isValid()) return {};
    return m_model->Row(m_shown->mapToSource(current).row()).name;
}

// Runs when the current row changes and when a check does, because the state text and the buttons
// can depend on either.
void LibraryWindow::ShowSelected() {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (!current.isValid()) {
        m_description->clear();
    } else {
        const LibraryRow& row = m_model->Row(m_shown->mapToSource(current).row());
        QString text = ShownText(row.description);
        const QString state = m_model->StateText(row);
        // The state goes above the description with a blank line between; a row without marks
        // shows its description alone.
        if (!state.isEmpty()) text = state + QStringLiteral("\n\n") + text;
        m_description->setPlainText(CutForDisplay(text));
    }
    UpdateButtons();
}

void LibraryWindow::ToggleSelected() {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    // The checkbox cell of the current row, whichever cell is current. It is set through the
    // proxy, which passes the change on to the model.
    const QModelIndex box = m_shown->index(current.row(), LibraryModel::Installed);
    const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    m_shown->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void LibraryWindow::UpdateButtons() {
    m_apply->setEnabled(m_model->HasPendingChecks());
    m_reset->setEnabled(m_model->HasPendingChecks());
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    // Points into the model's rows, so it must not be kept beyond this call. Null when no row is
    // current.
    const LibraryRow* row =
        current.isValid() ? &m_model->Row(m_shown->mapToSource(current).row()) : nullptr;
    // Counts the mods that have a place in the load order, which is also the number of the last
    // place.
    std::size_t placed = 0;
    for (const auto& mod : m_model->Rows().loadout.mods) placed += mod.recorded ? 1 : 0;
    // Places count from 1. With three placed mods, the one at 1 can only go down, the one at 3
    // only up, and a row without a place can do neither.
    m_up->setEnabled(row && row->order && *row->order > 1);
    m_down->setEnabled(row && row->order && *row->order < placed);
    // With no undo state to look at, both buttons stay enabled; a press then gets its answer from
    // UndoChange or RedoChange, which Tell shows. With a state, each follows whether its own list
    // is empty.
    const auto& undo = m_model->Rows().loadout.undo;
    m_undo->setEnabled(!undo || !undo->undo.empty());
    m_redo->setEnabled(!undo || !undo->redo.empty());
    const bool profile = m_profiles->currentIndex() >= 0;
    m_switch->setEnabled(profile);
    m_delete->setEnabled(profile);
    m_export->setEnabled(profile);
}

// Names the checked mods, those in the table first from top to bottom, then those the filter
// hides, in model order. With A, B, C and D all checked and the table showing C, A, the result is
// C, A, B, D.
std::vector<std::string> LibraryWindow::CheckedInShownOrder() const {
    std::vector<std::string> names;
    // Indexed by model row, to mark what the first loop has already covered.
    std::vector<bool> taken(std::size_t(m_model->rowCount()), false);
    for (int row = 0; row < m_shown->rowCount(); ++row) {
        const int source = m_shown->mapToSource(m_shown->index(row, 0)).row();
        taken[std::size_t(source)] = true;
        if (m_model->Checked(source)) names.push_back(m_model->Row(source).name);
    }
    // The filter hides a row but does not uncheck it; without this pass a hidden mod would be
    // missing from the wanted ones.
    for (int source = 0; source < m_model->rowCount(); ++source)
        if (!taken[std::size_t(source)] && m_model->Checked(source))
            names.push_back(m_model->Row(source).name);
    return names;
}

void LibraryWindow::SetStatus(const QString& text) {
    // One line: the first of the message, and the list it opens ("The load order is now:")
    // run on; the whole message is the tooltip.
    const QStringList lines = QString(text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // "The load order is now:" followed by lines A and B becomes "The load order is now: A, B".
    // "Saved." with a second line becomes "Saved. ...". An empty message gives an empty label.
    QString shown = lines.value(0);
    if (shown.endsWith(QLatin1Char(':')) && lines.size() > 1)
        shown += QLatin1Char(' ') + lines.mid(1).join(QStringLiteral(", "));
    else if (lines.size() > 1)
        shown += QStringLiteral(" ...");
    constexpr qsizetype kStatusLimit = 300;
    // Cut to 300 characters, to which the dots are added.
    if (shown.size() > kStatusLimit) shown = shown.left(kStatusLimit) + QStringLiteral("...");
    m_status->setText(shown);
    m_status->setToolTip(CutForDisplay(lines.join(QLatin1Char('\n')), 2'000));
}

// A refusal says in the status that nothing was changed and gives its reason in a message. Done
// goes to the status alone; an outcome between the two is shown in both places, so that it is not
// overlooked.
void LibraryWindow::Tell(const HistoryOutcome& outcome) {
    if (outcome.result == CommandResult::Refused) {
        SetStatus(tr("Nothing was changed."));
        m_prompts.ShowMessage(this, outcome.message, MessageIcon::Warning);
    } else {
        SetStatus(ShownText(outcome.message));
        if (outcome.result != CommandResult::Done)
            m_prompts.ShowMessage(this, outcome.message, MessageIcon::Warning);
    }
}

// The jobs given to this write their results into locals of the caller by reference, so it must
// not return before the job has finished.
void LibraryWindow::Work(const QString& working, const std::function<void()>& work) {
    // Not beside a change: the history it reads would be half written.
    WaitForConflicts();
    // Holds off Refresh and further commands for as long as the job runs.
    m_busy = true;
    RunWithProgress(this, working, work);
    m_busy = false;
}

// The full course of a change: do it, tell the outcome, drop the pending checks, read the disk,
// then announce Changed. The last two also follow a refusal.
void LibraryWindow::Run(const QString& working, const std::function<HistoryOutcome()>& change) {
    HistoryOutcome outcome;
    Work(working, [&] { outcome = change(); });
    Tell(outcome);
    // Must come before Refresh, where checks not yet applied stay on their mods. After a refusal
    // they are kept, so the user can adjust them and try again. This holds for a move or an undo
    // as well as for Apply.
    if (outcome.result != CommandResult::Refused) m_model->ResetChecks();
    Refresh();
    emit Changed();
}

// Calls change twice: first with true, for a plan, and with false once the user confirms. The
// second call works everything out anew and does not replay the plan.
void LibraryWindow::Preview(const QString& title, const QString& action,
                            const std::function<HistoryOutcome(bool dryRun)>& change) {
    HistoryOutcome planned;
    Work(tr("Working out what would change..."), [&] { planned = change(true); });
    // A plan that is refused is told at once and no preview opens.
    if (planned.result == CommandResult::Refused) return Tell(planned);
    auto* preview = new PreviewWindow(this, title, action,
                                      {planned.message, PlannedDiffText(m_folder, planned.changes), true});
    // The preview deletes itself when closed, so no pointer to it is kept.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // action and change are captured by copy: Preview has long returned when the user confirms.
    connect(preview, &PreviewWindow::Confirmed, this, [this, action, change] {
        Run(tr("%1...").arg(action), [change] { return change(false); });
    });
    // Closed without the change, the rows read what happened meanwhile.
    connect(preview, &QDialog::rejected, this, &LibraryWindow::Refresh);
    // Returns at once while the preview stays open, modal to this window; what follows happens in
    // the two connections above.
    preview->open();
}

void LibraryWindow::Apply() {
    if (m_busy || !m_model->HasPendingChecks()) return;
    // Taken once and copied into the change, so the preview and the change that follows use the
    // same list even if the table is sorted or filtered otherwise in between.
    const std::vector<std::string> checked = CheckedInShownOrder();
    const auto change = [folder = m_folder, checked](bool dryRun) {
        // The log names what the change did, which only the loadout read under the lock tells.
        LoadoutOptions options{dryRun, "Apply", {}};
        // The callback fills in options.subject during the call. This works only while
        // ChangeLoadout takes options by reference and reads the subject after it has run the
        // callback.
        return ChangeLoadout(
            folder,
            [&](const Loadout& loadout) -> Result<std::vector<WantedMod>> {
                auto wanted = CheckedWanted(loadout, checked);
                options.subject = CheckedSubject(loadout, wanted);
                return wanted;
            },
            options);
    };
    if (m_previewFirst->isChecked()) return Preview(tr("Preview of Apply"), tr("Apply"), change);
    Run(tr("Applying..."), [change] { return change(false); });
}

// by is -1 for up and 1 for down. Finds the mod at the neighbouring place and moves the selected
// one onto it.
void LibraryWindow::MoveSelected(int by) {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (m_busy || !current.isValid()) return;
    const LibraryRow& row = m_model->Row(m_shown->mapToSource(current).row());
    if (!row.order) return;
    // The cast of -1 wraps, and so does the sum: place 3 gives 2. Place 1 gives 0, which no mod
    // has, so the loop ends without a move; a target past the last place ends the same way.
    const std::size_t target = *row.order + std::size_t(by);
    const auto& mods = m_model->Rows().loadout.mods;
    std::size_t place = 0;
    for (const auto& mod : mods) {
        // The count goes up for recorded mods alone. With A, an unrecorded X, and B, place 2 is B.
        if (!mod.recorded || ++place != target) continue;
        return Move(row.name, mod.name);
    }
}

// With the order A, B, C, moving C onto A gives C, A, B, and moving A onto C gives B, C, A. The
// names are taken by value because callers may pass strings from the model's rows, which the
// refresh within Run replaces before name is used again.
void LibraryWindow::Move(std::string name, std::string onto) {
    if (m_busy || EqualNoCase(name, onto)) return;
    // 0 stands for not found, as places count from 1; a row without a place leaves it so and no
    // move is made.
    std::size_t from = 0, to = 0;
    for (std::size_t i = 0; i < std::size_t(m_model->rowCount()); ++i) {
        const auto& row = m_model->Rows().rows[i];
        if (row.order && row.name == name) from = *row.order;
        if (row.order && row.name == onto) to = *row.order;
    }
    if (from == 0 || to == 0) return;
    // Onto an earlier mod it goes before it, onto a later one after it.
    const OrderMove move{from > to ? OrderMove::Kind::Before : OrderMove::Kind::After, onto};
    // Moves start at once, whatever the preview checkbox says.
    Run(tr("Moving %1...").arg(Bytes(name)), [folder = m_folder, name, move] {
        return MoveInOrder(folder, name, move, {false, "Order", name});
    });
    // The moved mod stays selected where it went.
    for (int row = 0; row < m_shown->rowCount(); ++row) {
        // Refresh keeps the mod that was current, which after a drag need not be the one that
        // moved, so that one is looked for by name. If the filter hides it, the selection is left
        // alone.
        const auto source = m_shown->mapToSource(m_shown->index(row, 0));
        if (m_model->Row(source.row()).name == name) {
            m_table->selectRow(row);
            break;
        }
    }
}

// The shortcut gets here even with the button disabled; what UndoChange returns then goes to the
// user through Tell.
void LibraryWindow::Undo() {
    if (m_busy) return;
    Run(tr("Undoing..."), [folder = m_folder] { return UndoChange(folder, false); });
}

void LibraryWindow::Redo() {
    if (m_busy) return;
    Run(tr("Redoing..."), [folder = m_folder] { return RedoChange(folder, false); });
}

// Goes through Preview whether or not the preview checkbox is checked.
void LibraryWindow::SwitchProfile() {
    const std::string name = ChosenProfile();
    if (m_busy || name.empty()) return;
    Preview(tr("Switch to the profile %1").arg(Bytes(name)), tr("Switch"),
            [folder = m_folder, name](bool dryRun) {
                // The namespace is spelled out because the member of the same name hides the
                // function; the other profile commands below need it too.
                return qmm::SwitchProfile(folder, name, dryRun);
            });
}

void LibraryWindow::SaveProfileAs() {
    if (m_busy) return;
    const auto answer = m_prompts.AskText(this, tr("Save Profile As"),
                                          tr("Name of the profile of the installed mods:"),
                                          m_profiles->currentText());
    // Cancelled, or nothing but spaces. The trimming serves this test alone: the name goes on as
    // typed.
    if (!answer || answer->trimmed().isEmpty()) return;
    const std::string name = FromShown(*answer);
    // Checked before the question about saving over, so a name that cannot be used does not get
    // that far.
    if (const auto safe = CheckProfileName(name); !safe)
        return m_prompts.ShowMessage(this, safe.error().message, MessageIcon::Warning);
    // Case is ignored: "main" counts as there already when "Main" is.
    const bool exists = std::ranges::any_of(
        ProfileNames(m_folder), [&](const std::string& other) { return EqualNoCase(other, name); });
    if (exists && !m_prompts.Ask(this, EncodeText(tr("The profile %1 is there already. Save over "
                                                     "it?")
                                                      .arg(*answer),
                                                  TextEncoding::Utf8)))
        return;
    Result<ProfileReport> saved;
    Work(tr("Saving the profile..."), [&] { saved = qmm::SaveProfile(m_folder, name); });
    if (!saved) return m_prompts.ShowMessage(this, saved.error().message, MessageIcon::Warning);
    SetStatus(ShownText(saved->message));
    // Saving leaves the installed mods alone, so filling the list again is enough and the rows are
    // not read.
    FillProfiles();
    // This match ignores case, so typing "main" to save over "Main" still selects it. Without a
    // match the index is -1 and no profile is chosen.
    m_profiles->setCurrentIndex(m_profiles->findText(*answer, Qt::MatchFixedString));
}

void LibraryWindow::DeleteProfile() {
    const std::string name = ChosenProfile();
    if (m_busy || name.empty()) return;
    // Asked before any work starts; a no leaves the profile as it is.
    if (!m_prompts.Ask(
            this, EncodeText(tr("Delete the profile %1?").arg(Bytes(name)), TextEncoding::Utf8)))
        return;
    Result<std::string> deleted;
    Work(tr("Deleting the profile..."), [&] { deleted = qmm::DeleteProfile(m_folder, name); });
    if (!deleted) return m_prompts.ShowMessage(this, deleted.error().message, MessageIcon::Warning);
    SetStatus(ShownText(*deleted));
    // The deleted name is no longer found, so the choice falls to the first profile left, or to
    // none.
    FillProfiles();
    UpdateButtons();
}

void LibraryWindow::ExportProfile() {
    const std::string name = ChosenProfile();
    if (m_busy || name.empty()) return;
    // Suggests the profile's own name in the documents folder; the user can choose another place.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(Bytes(name) + QStringLiteral(".qmmprofile"));
    const QString file = m_prompts.AskNewFile(this, tr("Export Profile"), start, kExportFilters);
    if (file.isEmpty()) return;
    Result<ProfileReport> exported;
    Work(tr("Exporting the profile..."), [&] {
        exported = qmm::ExportProfile(m_folder, name, QFileInfo(file).absoluteFilePath());
    });
    if (!exported)
        return m_prompts.ShowMessage(this, exported.error().message, MessageIcon::Warning);
    SetStatus(ShownText(exported->message));
    // The export was written but has something to report, so the message is also shown in a box,
    // not just in the status line.
    if (exported->warnings) m_prompts.ShowMessage(this, exported->message, MessageIcon::Warning);
}

void LibraryWindow::ImportProfile() {
    if (m_busy) return;
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The home folder stands in where there is no downloads folder.
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    const QString file = m_prompts.AskOpenFile(this, QDir::toNativeSeparators(start),
                                               std::string(kExportOpenFilter));
    if (file.isEmpty()) return;
    Result<ProfileReport> imported;
    Work(tr("Importing the profile..."),
         [&] { imported = qmm::ImportProfile(m_folder, QFileInfo(file).absoluteFilePath()); });
    if (!imported) {
        m_prompts.ShowMessage(this, imported.error().message, MessageIcon::Warning);
    } else {
        SetStatus(ShownText(imported->message));
        if (imported->warnings)
            m_prompts.ShowMessage(this, imported->message, MessageIcon::Warning);
    }
    // Runs after a failed import as well, so that the rows show whatever is on the disk now.
    Refresh();
    emit Changed();
}

void LibraryWindow::AddModsChosen() {
    if (m_busy) return;
    // Mods come from downloads far more often than from the game folder.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    const QString chosen =
        m_prompts.AskOpenFile(this, QDir::toNativeSeparators(start), std::string(kModFilesFilter));
    // A chosen file takes the same path as a dropped one.
    if (!chosen.isEmpty()) AddFiles({chosen});
}

void LibraryWindow::AddFiles(const QStringList& paths) {
    if (m_busy || paths.isEmpty()) return;
    // As a drop on the manager's window: a new definition of an installed mod updates it in place.
    AddOutcome outcome;
    Work(tr("Adding mods..."), [&] {
        outcome = AddMods(m_folder, std::vector<QString>(paths.begin(), paths.end()),
                          {.replace = false, .name = std::nullopt, .updateInstalled = true});
    });
    // One refused file is enough to make the message a warning, even if the others were added.
    const bool refused = outcome.Count(AddedMod::Result::Refused) > 0;
    const std::string said = DescribeAdd(outcome);
    SetStatus(ShownText(said));
    // The account of the added mods gets a message box even when all went well, unlike the
    // outcomes that go through Tell.
    m_prompts.ShowMessage(this, said, refused ? MessageIcon::Warning : MessageIcon::None);
    Refresh();
    emit Changed();
}

void LibraryWindow::WatchDisk() {
    // The first Refresh, from the constructor, comes before the watcher exists.
    if (m_diskWatch == nullptr) return;
    const QString mods = m_folder.ModsFolder();
    // The history is among the paths because the Undo and Redo buttons depend on it, and the
    // profiles folder because the profile box lists what is there.
    m_diskWatch->Watch({mods, m_folder.ModListPath(), m_folder.RegistryPath(),
                        QDir(mods).filePath(QStringLiteral("!History")),
                        QDir(mods).filePath(QStringLiteral("!History/Index.txt")),
                        ProfilesFolder(m_folder)});
}

void LibraryWindow::reject() {
    // Closed by the user (Close, Escape, the title bar): the next start leaves it closed.
    RememberOpen(false);
    QDialog::reject();
}

// A drag without local files is not accepted here. The move handler repeats the test, as Qt asks
// again while the drag goes on.
void LibraryWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void LibraryWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    // The paths are already copied, so the drop can be answered before the adding starts, which
    // may take a while.
    event->acceptProposedAction();
    AddFiles(files);
}

// Returning true keeps an event from the table; the others go on to it through the base class.
bool LibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    // Space checks the row whichever of its cells is current, not only the checkbox's.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            ToggleSelected();
            // Stops the key here. If the checkbox cell is current, the table would toggle it a
            // second time and so undo the change.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Files dropped on the table are added; its own rows are moved by the model.
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The enter and move events derive from QDropEvent, so one cast serves all three
            // cases.
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = DroppedFiles(drop->mimeData());
            // Without local files it may be a drag of the table's own rows, which the table and
            // its model must receive.
            if (files.isEmpty()) break;
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop) AddFiles(files);
            return true;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void LibraryWindow::changeEvent(QEvent* event) {
    // This event comes both when the window gains activation and when it loses it; the test of
    // isActiveWindow picks the gain. The watcher may still be null while the window is being
    // built.
    QDialog::changeEvent(event);
    // Coming back to the window reads the disk again, as the manager does.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_diskWatch != nullptr)
        m_diskWatch->Poke();
}

}  // namespace qmm
