/*
 * Shows the library as a table and holds the user's wishes for it without carrying them out. The
 * rows are what SetLibrary last received; check changes are kept apart in m_pending, keyed by the
 * folded mod name, and are laid over the rows wherever a check, a font or a state text is asked
 * for. SetConflicts fills its column afterwards, for the rows already set. A drop changes no row
 * either: it ends in the MoveDropped signal, and new rows come through SetLibrary.
 */
#include "library/LibraryModel.h"

#include <QMimeData>

#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "text/AsciiCase.h"

namespace qmm {

namespace {

QString Shown(std::string_view bytes) {
    return CutForDisplay(ShownText(bytes));
}

QString Joined(const std::vector<std::string>& texts) {
    QStringList shown;
    for (const auto& text : texts) shown << Shown(text);
    return shown.join(QStringLiteral(", "));
}

// The length is passed along, so the name's bytes are copied whole, without a stop at a zero byte.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryModel::SetLibrary(Library library) {
    beginResetModel();
    // The new rows must be in place before the pending checks are sifted, as these are compared
    // with them.
    m_library = std::move(library);
    // A pending check that now matches the disk (done meanwhile, by qmm say) is no longer pending.
    std::erase_if(m_pending, [this](const auto& pending) {
        // The first row of the name decides; true drops the pending check.
        for (const auto& row : m_library.rows)
            if (FoldAscii(row.name) == pending.first) return row.installed == pending.second;
        // No row has this name any more, so its check has nothing left to apply to.
        return true;
    });
    endResetModel();
}

void LibraryModel::SetConflicts(std::vector<std::vector<std::string>> conflicts) {
    // Conflicts are matched to rows by position alone, so a list of another length belongs to
    // other rows and is dropped.
    if (conflicts.size() != m_library.rows.size()) return;
    for (std::size_t i = 0; i < conflicts.size(); ++i)
        m_library.rows[i].conflicts = std::move(conflicts[i]);
    if (rowCount() > 0) emit dataChanged(index(0, Conflicts), index(rowCount() - 1, Conflicts));
}

bool LibraryModel::Checked(int row) const {
    const auto& shown = Row(row);
    // A pending check wins over what is on the disk.
    if (const auto pending = m_pending.find(FoldAscii(shown.name)); pending != m_pending.end())
        return pending->second;
    return shown.installed;
}

bool LibraryModel::HasPendingChecks() const {
    return !m_pending.empty();
}

void LibraryModel::ResetChecks() {
    // Past this line there is at least one row: setData adds checks only for existing rows, and
    // SetLibrary drops those whose name is gone. The index of the last row below is therefore
    // valid.
    if (m_pending.empty()) return;
    m_pending.clear();
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit ChecksChanged();
}

int LibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_library.rows.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Marks add up in a fixed order, the pending change first. An unlisted mod with a changed
// definition reads "not in the mod list; definition changed since it was patched"; a row with
// nothing to tell gives an empty text.
QString LibraryModel::StateText(const LibraryRow& row) const {
    QStringList marks;
    if (const auto pending = m_pending.find(FoldAscii(row.name)); pending != m_pending.end())
        marks << (pending->second ? tr("Apply installs it") : tr("Apply takes it out"));
    if (row.blank) marks << tr("no name: a blank or comment line of the mod list");
    if (!row.listed) marks << tr("not in the mod list");
    if (row.duplicate) marks << tr("listed more than once");
    switch (row.definition) {
        case DefinitionState::Present:
            break;
        case DefinitionState::Missing:
            // A blank row has no name to find a definition by, and its own mark already says so.
            if (!row.blank) marks << tr("no definition file");
            break;
        case DefinitionState::Changed:
            marks << tr("definition changed since it was patched");
            break;
        case DefinitionState::Unreadable:
            marks << tr("definition cannot be read: %1").arg(Shown(row.problem));
            break;
    }
    if (row.recordLess) marks << tr("patched before the change history followed it");
    return marks.join(QStringLiteral("; "));
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LibraryRow& row = Row(index.row());
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == Installed)
        return Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    // The same text for every column. The line break keeps a one-line search from matching across
    // the end of the name and the start of the description.
    if (role == kFilterRole)
        return ShownText(row.name) + QLatin1Char('\n') + ShownText(row.description);
    if (role == kSortRole) {
        switch (column) {
            case Installed:
                return Checked(index.row()) ? 0 : 1;
            // Order 3 sorts as 3, an installed mod without a place as 2^40 and the rest as 2^41,
            // far above real places. The 1 is widened before the shift, as an int cannot be
            // shifted that far.
            case Order:
                // Installed mods in their order, then those without a place, then the others.
                return row.order ? qlonglong(*row.order)
                                 : (row.installed ? qlonglong(1) << 40 : qlonglong(1) << 41);
            case Name:
                // Sorts by the name before CutForDisplay, so long names that differ only near
                // their end still sort apart.
                return ShownText(row.name).toCaseFolded();
            default:
                return data(index, Qt::DisplayRole).toString().toCaseFolded();
        }
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        switch (column) {
            case Installed:
                // The check box says it already; the tooltip and the accessible text put it in
                // words, pending checks included.
                if (role == Qt::DisplayRole) return {};
                return Checked(index.row()) ? tr("checked") : tr("not checked");
            case Name:
                return row.blank ? tr("(no name)") : Shown(row.name);
            case Order:
                if (row.order) return QString::number(*row.order);
                return row.recordLess ? QStringLiteral("-") : QString();
            case Files:
                return Joined(row.files);
            case Conflicts:
                return Joined(row.conflicts);
            case State:
                return StateText(row);
            default:
                return {};
        }
    }
    if (role == Qt::FontRole && column == Name) {
        QFont font;
        // What Apply would change stands out; a row that names no listed mod is set apart.
        font.setBold(m_pending.contains(FoldAscii(row.name)));
        font.setItalic(row.blank || !row.listed);
        return font;
    }
    return {};
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (section) {
        case Installed:
            return role == Qt::DisplayRole ? tr("On")
                                           : tr("Installed, or to be installed by Apply");
        case Name:
            return tr("Name");
        case Order:
            return role == Qt::DisplayRole ? tr("Order") : tr("Place in the load order");
        case Files:
            return role == Qt::DisplayRole ? tr("Files") : tr("The files the mod changes");
        case Conflicts:
            return role == Qt::DisplayRole ? tr("Conflicts")
                                           : tr("Mods whose order with this one changes a file");
        case State:
            return tr("State");
        default:
            return {};
    }
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
    // The area outside the rows takes drops as far as the flags go; canDropMimeData then decides
    // by the target row.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const LibraryRow& row = Row(index.row());
    if (index.column() == Installed && !row.blank) flags |= Qt::ItemIsUserCheckable;
    // Only a mod with a place in the order can be moved or be the target of a move.
    if (row.order) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

bool LibraryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Installed || role != Qt::CheckStateRole) return false;
    const LibraryRow& row = Row(index.row());
    if (row.blank) return false;
    const bool checked = value.toInt() == Qt::Checked;
    const std::string folded = FoldAscii(row.name);
    // m_pending holds only differences from the disk. Checking a mod that is not installed stores
    // true; unchecking it again erases the entry, so HasPendingChecks is false once nothing
    // differs.
    if (checked == row.installed)
        m_pending.erase(folded);
    else
        m_pending[folded] = checked;
    // Every line of a name listed twice is the one mod.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, ColumnCount - 1));
    emit ChecksChanged();
    return true;
}

QStringList LibraryModel::mimeTypes() const {
    return {kRowsMime};
}

// One mod is carried per drag: the first index whose row has an order supplies the name. With
// none, the null result means there is nothing to drag.
QMimeData* LibraryModel::mimeData(const QModelIndexList& indexes) const {
    for (const auto& index : indexes) {
        if (!index.isValid() || !Row(index.row()).order) continue;
        auto* data = new QMimeData;
        data->setData(kRowsMime, Bytes(Row(index.row()).name));
        return data;
    }
    return nullptr;
}

int LibraryModel::DropTarget(int row, const QModelIndex& parent) const {
    // A drop on a row gives that row as the parent; one between rows 2 and 3 gives row 3. Below
    // the last row, or with row -1 in the empty area, there is no target and the result is -1.
    const int target = parent.isValid() ? parent.row() : row;
    if (target < 0 || target >= rowCount() || !Row(target).order) return -1;
    return target;
}

bool LibraryModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                   const QModelIndex& parent) const {
    return data != nullptr && data->hasFormat(kRowsMime) && DropTarget(row, parent) >= 0;
}

bool LibraryModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent) {
    // Repeats the check of the hover, which also makes sure that DropTarget below gives a valid
    // row.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const QByteArray name = data->data(kRowsMime);
    // The name is copied, not the row number: the rows may have been replaced by the time the
    // queued call runs.
    const std::string onto = Row(DropTarget(row, parent)).name;
    // Queued: the move runs once the drag is over, outside the view's drop handling.
    QMetaObject::invokeMethod(
        this, [this, moved = name.toStdString(), onto] { emit MoveDropped(moved, onto); },
        Qt::QueuedConnection);
    // Nothing moves here: the rows come anew from the disk once the change is made.
    return false;
}

Qt::DropActions LibraryModel::supportedDropActions() const {
    return Qt::MoveAction;
}

}  // namespace qmm
