/*
 * Shows the recorded changes in a sortable table and copies them as text. The constructor turns
 * each row into four cells, each with a display text and a separate sort key, and puts a sorting
 * proxy between the model and the table. Sorting reorders the proxy and leaves the model in the
 * order the rows came in. RowsText reads through the proxy, so the copy follows the order on
 * screen. The rows are read during construction only, so the window does not follow later changes.
 */
#include "gui/HistoryWindow.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"

namespace qmm {

namespace {

// The proxy sorts by this role: times by their moment, texts without regard to letter case.
constexpr int kSortRole = Qt::UserRole + 1;

// The trailing Z makes the result a UTC time; text that is not an ISO date gives an invalid
// QDateTime, which callers have to test for.
QDateTime LogTime(std::string_view utc) {
    return QDateTime::fromString(QString::fromLatin1(utc.data(), qsizetype(utc.size())),
                                 Qt::ISODate);
}

// The key sits in its own role because the shown text would sort wrongly: as text, "10:00" comes
// before "9:00". The tooltip gives the text that a narrow column elides. The model owns the item
// once it is appended.
QStandardItem* Cell(const QString& shown, const QVariant& sortKey) {
    auto* item = new QStandardItem(shown);
    item->setEditable(false);
    item->setData(sortKey, kSortRole);
    item->setToolTip(shown);
    return item;
}

// The key is made from the cut text, so two long texts that differ only beyond the cut sort as
// equal.
QStandardItem* TextCell(std::string_view bytes) {
    const QString shown = CutForDisplay(ShownText(bytes));
    return Cell(shown, shown.toCaseFolded());
}

}  // namespace

QString HistoryWindow::ShownTime(std::string_view utc) {
    const QDateTime time = LogTime(utc);
    if (!time.isValid()) return ShownText(utc);
    return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
}

HistoryWindow::HistoryWindow(QWidget* parent, const std::vector<HistoryRow>& rows)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("Change history"));
    setAccessibleName(windowTitle());

    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({tr("Time"), tr("Action"), tr("Mod"), tr("Files")});
    for (const auto& row : rows) {
        const QDateTime time = LogTime(row.time);
        // A time that cannot be read sorts before every other.
        const qint64 moment =
            time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        // The names become one cell: a.txt and b.txt give "a.txt, b.txt", and no files give an
        // empty cell.
        std::string files;
        for (const auto& file : row.files) {
            if (!files.empty()) files += ", ";
            files += file;
        }
        // The cells stand in the order of the header labels; the time has to stay in column 0, by
        // which the table is first sorted.
        m_model->appendRow({Cell(ShownTime(row.time), moment), TextCell(row.action),
                            TextCell(row.mod), TextCell(files)});
    }

    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(kSortRole);

    m_table = Named(new QTableView, "HistoryTable");
    m_table->setAccessibleName(tr("Recorded changes"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the buttons; the arrow keys move among the rows.
    m_table->setTabKeyNavigation(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->setVisible(false);
    // One line of text a row: the style's default leaves room for two.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Newest first, as qmm history lists them.
    m_table->sortByColumn(0, Qt::DescendingOrder);
    // Widths are measured from the cells, so this comes after the model is filled and attached;
    // the last column then stretches over the space left.
    m_table->resizeColumnsToContents();

    auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Close), "HistoryButtons");
    // A button with ActionRole neither accepts nor rejects, so copying leaves the window open.
    auto* copy =
        Named(buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole), "CopyHistory");
    copy->setAccessibleName(tr("Copy the rows"));
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(RowsText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // The note goes above the table, which still shows its headers.
    if (rows.empty()) {
        auto* none = Named(new QLabel(tr("No change has been recorded yet.")), "NoHistory");
        layout->addWidget(none);
    }
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    // 700 by 400 pixels to start with; unlike the fixed forms, this window can be resized.
    resize(Px(10500), Px(6000));
}

// Cells are read by their display role, so the copy holds local times and texts as cut for
// display, not the log's bytes. An empty history gives the header line alone, with its line break.
QString HistoryWindow::RowsText() const {
    QStringList lines;
    QStringList header;
    for (int column = 0; column < m_sorted->columnCount(); ++column)
        header << m_sorted->headerData(column, Qt::Horizontal).toString();
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < m_sorted->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_sorted->columnCount(); ++column)
            cells << m_sorted->index(row, column).data().toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace qmm
