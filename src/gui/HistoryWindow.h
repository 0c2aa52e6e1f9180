// The change history as a table: when, what, which mod, which files.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace qmm {

// One change of the history's log, its texts as the log has them (bytes).
struct HistoryRow {
    std::string time;  // "2024-06-11T10:00:00Z"
    std::string action;
    std::string mod;
    std::vector<std::string> files;
};

// The change history in a table the user can sort by any column, scroll, select and copy:
// the time in the locale's short format and the local time zone, the action, the mod and its
// files. Copy puts the rows, as sorted, on the clipboard; Close closes it.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(QWidget* parent, const std::vector<HistoryRow>& rows);

    // A log time as shown: local, the locale's short format; the text itself when it is no time.
    static QString ShownTime(std::string_view utc);

    // The header and the rows in the order shown, tab-separated, one line each.
    QString RowsText() const;

private:
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    QTableView* m_table = nullptr;
};

}  // namespace qmm
