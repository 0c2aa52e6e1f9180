/*
 * Checks how HistoryWindow turns log rows into a sortable table, a clipboard text and an empty
 * state. The fixture fixes the time zone and the default locale before a test body runs and puts
 * both back afterwards, so the expected strings hold on any machine. The tests find the window's
 * widgets by object name and read cells through the table's own model, which gives them in the
 * order the user sees.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "gui/HistoryWindow.h"

using namespace qmm;

namespace {

// A time zone half an hour off the hour and a locale with a 24-hour short format, so a time
// shown in UTC or a time not converted at all cannot pass.
class HistoryWindowTest : public ::testing::Test {
protected:
    // The old zone and whether there was one are kept apart, because qgetenv gives an empty value
    // for an unset variable as well. tzset makes the C library read the new TZ; without it local
    // times could still follow the old zone.
    void SetUp() override {
        m_zone = qgetenv("TZ");
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override {
        // A variable that was not set is removed again rather than left empty, since an empty TZ
        // is not the same as none.
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }

    // Reads one column from top to bottom through the view's model, so the result follows the
    // current sort.
    static QStringList Column(const QTableView* table, int column) {
        QStringList cells;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            cells << table->model()->index(row, column).data().toString();
        return cells;
    }

private:
    QByteArray m_zone;
    bool m_hadZone = false;
    QLocale m_locale;
};

// Times are UTC and the rows are in neither time nor name order, so a table that did not sort
// would show. \xE9 is one Latin-1 byte, and the last row has a time that cannot be read.
const std::vector<HistoryRow> kRows = {
    {"2024-06-11T10:00:00Z", "Patch", "Longer Bows", {"data/a.ini", "data/b.ini"}},
    {"2024-06-12T23:45:00Z", "UnPatch", "archers", {"data/a.ini"}},
    {"2023-01-02T03:04:05Z", "Restore", "Caf\xE9", {}},
    {"not a time", "Adopt", "Zebra", {"data/c.ini"}},
};

TEST_F(HistoryWindowTest, ShowsLocalTimesInTheLocalesShortFormat) {
    struct Case {
        const char* utc;
        QString shown;
    };
    // The zone is 5:30 ahead of UTC: 10:00 becomes 15:30, and 23:45 becomes 05:15 on the next day.
    const Case cases[] = {
        {"2024-06-11T10:00:00Z", QStringLiteral("11.06.24 15:30")},
        // Past midnight in the zone: the local date, too.
        {"2024-06-12T23:45:00Z", QStringLiteral("13.06.24 05:15")},
        // A log line edited by hand keeps its text.
        {"not a time", QStringLiteral("not a time")},
        {"", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryWindow::ShownTime(c.utc), c.shown) << c.utc;
}

TEST_F(HistoryWindowTest, ListsNewestFirstAndSortsByEveryColumn) {
    HistoryWindow window(nullptr, kRows);
    window.show();
    auto* table = window.findChild<QTableView*>(QStringLiteral("HistoryTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isSortingEnabled());
    // No header has been clicked yet, so this is the order the window opens with: newest first,
    // the unreadable time last. 03:04:05 UTC plus 5:30 is shown as 08:34, without seconds.
    EXPECT_EQ(Column(table, 0),
              (QStringList{"13.06.24 05:15", "11.06.24 15:30", "02.01.23 08:34", "not a time"}));
    EXPECT_EQ(Column(table, 3),
              (QStringList{"data/a.ini", "data/a.ini, data/b.ini", "", "data/c.ini"}));

    // A click on a header sorts by it, a second the other way; letter case does not count.
    const auto clickHeader = [table](int column) {
        // Header clicks go to the viewport, the widget that takes the mouse. The point lies 5
        // pixels inside the section, at its position after any scrolling.
        const QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    clickHeader(2);
    EXPECT_EQ(Column(table, 2), (QStringList{"archers", "Caf\u00E9", "Longer Bows", "Zebra"}));
    clickHeader(2);
    EXPECT_EQ(Column(table, 2), (QStringList{"Zebra", "Longer Bows", "Caf\u00E9", "archers"}));
    // By time: by the moment, not by the text shown (a day-first text sorts otherwise).
    clickHeader(0);
    const QStringList byTime = Column(table, 0);
    // The unreadable time comes before the real ones when ascending; sorted as text it would
    // follow the digits.
    EXPECT_EQ(byTime.front(), QStringLiteral("not a time"));
    EXPECT_EQ(byTime.mid(1), (QStringList{"02.01.23 08:34", "11.06.24 15:30", "13.06.24 05:15"}));
}

TEST_F(HistoryWindowTest, CopiesTheRowsAsShownAndIsReachableByKeyboard) {
    // The rows go in oldest first, while the copied text below has them newest first, as in the
    // table.
    HistoryWindow window(nullptr, {kRows[0], kRows[1]});
    window.show();
    auto* copy = window.findChild<QPushButton*>(QStringLiteral("CopyHistory"));
    ASSERT_NE(copy, nullptr);
    // Emptied first, so text left from an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Time\tAction\tMod\tFiles\n"
                             "13.06.24 05:15\tUnPatch\tarchers\tdata/a.ini\n"
                             "11.06.24 15:30\tPatch\tLonger Bows\tdata/a.ini, data/b.ini\n"));
    EXPECT_TRUE(window.isVisible()) << "copying does not close the window";

    auto* table = window.findChild<QTableView*>(QStringLiteral("HistoryTable"));
    auto* close = window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    for (QWidget* control : std::initializer_list<QWidget*>{table, copy, close}) {
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_FALSE(window.accessibleName().isEmpty());
    EXPECT_FALSE(window.minimumSize() == window.maximumSize()) << "the window can be resized";
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HistoryWindowTest, SaysSoWhenNothingIsRecorded) {
    HistoryWindow window(nullptr, {});
    // With no rows the window has an extra widget, and the text to copy is still the header line.
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("NoHistory")), nullptr);
    EXPECT_EQ(window.RowsText(), QStringLiteral("Time\tAction\tMod\tFiles\n"));
}

}  // namespace
