/*
 * Tests the recipient grid's model, starting each test from the four rows set in SetUp. The tests
 * read cells through data() with the display, background, foreground and tooltip roles, and
 * compare what they get with markOf, which gives a row's problem text or an empty string. Editing
 * a cell through setData must judge its row again and report one change over the whole row.
 * Setting a new list replaces every mark of the old one.
 */
#include "ui/RecipientTableModel.h"

#include <QBrush>
#include <QColor>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace serienmail::ui {
namespace {

using merge::Recipient;
using merge::RecipientList;

// The grid's third column holds the address; its horizontal header reads "Email".
constexpr int kAddressColumn = 2;

class RecipientTableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 0 is valid, row 1 has "(at)" instead of @, row 2 is wholly blank and row 3 has no
        // address; the tests refer to the rows by these indices.
        model.setRecipients(RecipientList({{"Meier", "Anna", "anna@x.de", "w"},
                                           {"Kunz", "Otto", "otto(at)x.de", "h"},
                                           {"", "", "", ""},
                                           {"Lang", "Eva", "", "w"}}));
        // The editing tests call setData on these rows, so the model is made editable before any
        // test runs.
        model.setEditable(true);
    }

    QVariant cell(int row, int column, int role) const {
        return model.data(model.index(row, column), role);
    }
    // A row counts as marked only when every column carries a background, so one bare cell gives
    // false.
    bool isMarked(int row) const {
        for (int column = 0; column < model.columnCount(); ++column) {
            if (!cell(row, column, Qt::BackgroundRole).isValid())
                return false;
        }
        return true;
    }

    RecipientTableModel model;
};

// The vertical header counts from one, so row 0 shows 1; the address is shown as typed, not
// corrected.
TEST_F(RecipientTableModelTest, NumbersRowsFromOneAndNamesColumns) {
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.headerData(row, Qt::Vertical).toInt(), row + 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.headerData(kAddressColumn, Qt::Horizontal).toString(), "Email");
    EXPECT_EQ(cell(1, kAddressColumn, Qt::DisplayRole).toString(), "otto(at)x.de");
}

TEST_F(RecipientTableModelTest, MarksRowsWithoutValidAddressOnEveryCell) {
    struct Expected {
        int row;
        QString reason; // empty: not marked
    };
    // An empty reason means the row must have no background and no tooltip in any cell.
    const Expected expected[] = {{0, ""},
                                 {1, "keine gültige Mailadresse: kein @"},
                                 {2, ""}, // blank rows are ignored, not faulty
                                 {3, "keine Mailadresse"}};
    for (const Expected& e : expected) {
        EXPECT_EQ(model.markOf(e.row), e.reason) << e.row;
        for (int column = 0; column < model.columnCount(); ++column) {
            const QVariant background = cell(e.row, column, Qt::BackgroundRole);
            const QVariant tip = cell(e.row, column, Qt::ToolTipRole);
            if (e.reason.isEmpty()) {
                EXPECT_FALSE(background.isValid()) << e.row << "/" << column;
                EXPECT_FALSE(tip.isValid()) << e.row << "/" << column;
                continue;
            }
            // A light, reddish background with text darker than 80 keeps the marked cells
            // readable.
            const QColor colour = background.value<QBrush>().color();
            EXPECT_GT(colour.lightness(), 180) << "light enough for dark text";
            EXPECT_GT(colour.red(), colour.green()) << "reddish";
            EXPECT_LT(cell(e.row, column, Qt::ForegroundRole).value<QBrush>().color().lightness(),
                      80);
            EXPECT_EQ(tip.toString(), e.reason) << e.row << "/" << column;
        }
    }
    // The row's header carries the same reason as its cells; an unmarked row's header has no
    // tooltip.
    EXPECT_EQ(model.headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(),
              "keine gültige Mailadresse: kein @");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());
}

TEST_F(RecipientTableModelTest, EditingTheAddressUpdatesTheMark) {
    // Every dataChanged range is recorded, so the test can check how many were sent and what they
    // spanned.
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(&model, &RecipientTableModel::dataChanged,
                     [&changed](const QModelIndex& from, const QModelIndex& to) {
                         changed.emplace_back(from, to);
                     });
    ASSERT_TRUE(model.setData(model.index(1, kAddressColumn), "otto@x.de"));
    EXPECT_FALSE(isMarked(1));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].first, model.index(1, 0)) << "the whole row repaints";
    EXPECT_EQ(changed[0].second, model.index(1, model.columnCount() - 1));

    // Two addresses joined by a comma count as one address with a character that is not allowed.
    ASSERT_TRUE(model.setData(model.index(0, kAddressColumn), "anna@x.de, eva@x.de"));
    EXPECT_TRUE(isMarked(0));
    EXPECT_EQ(cell(0, 1, Qt::ToolTipRole).toString(),
              "keine gültige Mailadresse: unerlaubtes Zeichen");
    // The list the model holds and the model's own mark give the same text after an edit.
    EXPECT_EQ(model.recipients().problemAt(0), model.markOf(0));
}

TEST_F(RecipientTableModelTest, FillingABlankRowMarksItUntilItHasAnAddress) {
    // A blank row that gets only a name is marked for its missing address; emptying row 3's filled
    // fields makes it blank again, and so unmarked.
    ASSERT_TRUE(model.setData(model.index(2, 0), "Neu"));
    EXPECT_TRUE(isMarked(2));
    ASSERT_TRUE(model.setData(model.index(2, kAddressColumn), "neu@x.de"));
    EXPECT_FALSE(isMarked(2));
    ASSERT_TRUE(model.setData(model.index(3, 0), ""));
    ASSERT_TRUE(model.setData(model.index(3, 1), ""));
    ASSERT_TRUE(model.setData(model.index(3, 3), ""));
    EXPECT_FALSE(isMarked(3)) << "blank again";
}

TEST_F(RecipientTableModelTest, NewListIsJudgedAfresh) {
    // markOf for a row past the end of the new list gives an empty string.
    model.setRecipients(RecipientList({{"Kunz", "Otto", "otto@x.de", "h"}}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(isMarked(0));
    EXPECT_EQ(model.markOf(1), "");
}

} // namespace
} // namespace serienmail::ui
