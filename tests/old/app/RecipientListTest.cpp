/*
 * These tests cover RecipientListModel, a four-column grid (Name, Vorname, Email, Typ) whose row 0
 * holds the headers and whose recipients start at row 1. They also cover loadRecipientListFile,
 * which fills that grid from a semicolon-separated file. The fixture's load writes the bytes to a
 * temporary file, loads it into the fixture's grid and collects each warning in the order it is
 * reported. The tests check grid sizing and clipping, editing, that loading resets the model once,
 * a table of parsing cases, replacement of an earlier list, and input errors that leave the rows
 * in place.
 */
#include "AppErrors.h"
#include "RecipientListLoader.h"
#include "RecipientListModel.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// gtest's value printer uses this overload, so failed Recipient comparisons show as
// {name|vorname|email|typ}.
void PrintTo(const Recipient& r, std::ostream* os) {
    *os << "{" << r.name.toStdString() << "|" << r.vorname.toStdString() << "|"
        << r.email.toStdString() << "|" << r.typ.toStdString() << "}";
}

namespace {

// Converting from UTF-8 makes literal umlauts compare equal with the text the loader decodes.
Recipient R(const char* name, const char* vorname, const char* email, const char* typ) {
    return {QString::fromUtf8(name), QString::fromUtf8(vorname), QString::fromUtf8(email),
            QString::fromUtf8(typ)};
}

class RecipientListTest : public ::testing::Test {
protected:
    // Loads the bytes as a list file into the grid; returns the warnings in order.
    QStringList load(const std::string& bytes) {
        QStringList warnings;
        // The file is always called liste.csv, so a second load in the same test overwrites the
        // first file.
        loadRecipientListFile(QString::fromStdString(dir.write("liste.csv", bytes)), grid,
                              [&](const QString& w) { warnings << w; });
        return warnings;
    }

    TempDir dir;
    RecipientListModel grid;
};

TEST_F(RecipientListTest, EmptyGridHoldsTheHeaderRowAlone) {
    // gridRowCount includes the header row while rowCount counts only recipients, so an empty grid
    // gives 1 and 0.
    EXPECT_EQ(grid.gridRowCount(), 1);
    EXPECT_EQ(grid.rowCount(), 0);
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(grid.cell(col, 0), RecipientListModel::headerText(col));
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "Email");
    EXPECT_EQ(grid.cell(1, 1), "");
    // Reading beyond the grid gives an empty string rather than failing.
    EXPECT_EQ(grid.cell(1, 500), "");
}

TEST_F(RecipientListTest, CellsBeyondTheGridGrowItAndRowCountCuts) {
    // Writing to row 3 of a one-row grid grows it to 4 rows (header plus three), and rows 1 and 2
    // stay empty.
    grid.setCell(RecipientListModel::ColEmail, 3, "c@x.de");
    EXPECT_EQ(grid.gridRowCount(), 4);
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 3), "c@x.de");
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 2), "");
    // Shrinking to 2 rows drops row 3, so reading it afterwards gives "".
    grid.setGridRowCount(2);
    EXPECT_EQ(grid.gridRowCount(), 2);
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 3), "");
    // Row 0 is not writable, so the header stays "Name".
    grid.setCell(0, 0, "ignored");
    EXPECT_EQ(grid.cell(0, 0), "Name");
}

TEST_F(RecipientListTest, CellsAreEditableOnlyWhenSwitchedOn) {
    grid.setGridRowCount(2);
    // Model row 0 is grid row 1, as the check on recipient(1) after setData shows.
    const QModelIndex email = grid.index(0, RecipientListModel::ColEmail);
    EXPECT_FALSE(grid.flags(email).testFlag(Qt::ItemIsEditable));
    grid.setEditable(true);
    EXPECT_TRUE(grid.flags(email).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(grid.setData(email, "neu@x.de"));
    // The edit is stored in the recipient, not only in the view's data.
    EXPECT_EQ(grid.recipient(1).email, "neu@x.de");
    EXPECT_EQ(grid.data(email).toString(), "neu@x.de");
    grid.setEditable(false);
    EXPECT_FALSE(grid.flags(email).testFlag(Qt::ItemIsEditable));
}

// A large list must reach the view in one reset, not row by row.
TEST_F(RecipientListTest, LoadResetsTheModelOnceWithoutRowInserts) {
    int resets = 0;
    int inserts = 0;
    QObject::connect(&grid, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&grid, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    load("a;a;1@x;m\r\nb;b;2@x;m\r\nc;c;3@x;m\r\n");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);
    EXPECT_EQ(grid.rowCount(), 3);
}

// One parsing case: the file bytes, the expected recipients in file order and the expected
// warnings in order.
struct LoadCase {
    const char* name;
    std::string file;
    std::vector<Recipient> rows;
    QStringList warnings;
};

// In these cases fields split at ';' and are trimmed. One field fills Email, two fill Name and
// Email, and three add Vorname. A fourth and any later fields are joined back with ';' into Typ.
// CRLF, LF and CR all end a line, and a last line without an ending is still read. An empty line
// still makes an empty row. Each line whose Email has no '@' warns with its 1-based line number
// and the raw, untrimmed line.
const std::vector<LoadCase> loadCases = {
    {"four fields trimmed",
     " Müller ;\tAnna ; anna@x.de ; w \r\n",
     {R("Müller", "Anna", "anna@x.de", "w")},
     {}},
    {"three fields leave Typ empty",
     "Müller;Anna;anna@x.de\r\n",
     {R("Müller", "Anna", "anna@x.de", "")},
     {}},
    {"two fields fill Name and Email",
     "Müller;anna@x.de\r\n",
     {R("Müller", "", "anna@x.de", "")},
     {}},
    {"one field fills Email", "  anna@x.de  \r\n", {R("", "", "anna@x.de", "")}, {}},
    {"fifth field joins Typ",
     "a;b;c@x.de;w;extra;more\r\n",
     {R("a", "b", "c@x.de", "w;extra;more")},
     {}},
    {"empty line gives a row and a warning",
     "a;b;a@x.de;m\r\n\r\nc;d;c@x.de;w\r\n",
     {R("a", "b", "a@x.de", "m"), R("", "", "", ""), R("c", "d", "c@x.de", "w")},
     {"Achtung: Fehlerhafte Mailadresse in Zeile 2: "}},
    {"header line is a recipient with a warning",
     "Name;Vorname;Email;Typ\r\na;b;a@x.de;m\r\n",
     {R("Name", "Vorname", "Email", "Typ"), R("a", "b", "a@x.de", "m")},
     {"Achtung: Fehlerhafte Mailadresse in Zeile 1: Name;Vorname;Email;Typ"}},
    {"warning shows the untouched line",
     "  Meier ; Otto ; kein-at ; h  \r\n",
     {R("Meier", "Otto", "kein-at", "h")},
     {"Achtung: Fehlerhafte Mailadresse in Zeile 1:   Meier ; Otto ; kein-at ; h  "}},
    {"LF line ends",
     "a;b;a@x.de\nc;d;c@x.de\n",
     {R("a", "b", "a@x.de", ""), R("c", "d", "c@x.de", "")},
     {}},
    {"CR line ends",
     "a;b;a@x.de\rc;d;c@x.de\r",
     {R("a", "b", "a@x.de", ""), R("c", "d", "c@x.de", "")},
     {}},
    {"last line without line end",
     "a;b;a@x.de\r\nc;d;c@x.de",
     {R("a", "b", "a@x.de", ""), R("c", "d", "c@x.de", "")},
     {}},
    {"UTF-8 byte-order mark is dropped",
     "\xEF\xBB\xBFM\xC3\xBCller;J\xC3\xBCrgen;j@x.de;m\r\n",
     {R("Müller", "Jürgen", "j@x.de", "m")},
     {}},
    {"Windows-1252 from Excel",
     "M\xFCller;J\xFCrgen;j@x.de;m\r\nSto\xDF;\x80uro;e@x.de;w\r\n",
     {R("Müller", "Jürgen", "j@x.de", "m"), R("Stoß", "€uro", "e@x.de", "w")},
     {}},
    {"several bad lines warn in file order",
     "x\r\na@x.de\r\ny\r\n",
     {R("", "", "x", ""), R("", "", "a@x.de", ""), R("", "", "y", "")},
     {"Achtung: Fehlerhafte Mailadresse in Zeile 1: x",
      "Achtung: Fehlerhafte Mailadresse in Zeile 3: y"}},
};

// Each parameter gets a fresh fixture, so every case starts from an empty grid.
class RecipientListLoadTest : public RecipientListTest,
                              public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RecipientListLoadTest, FillsRowsAndWarnsPerLine) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(load(c.file), c.warnings) << c.name;
    EXPECT_EQ(grid.recipients(), c.rows) << c.name;
    // The header row adds one, so for example three recipients give 4.
    EXPECT_EQ(grid.gridRowCount(), static_cast<int>(c.rows.size()) + 1) << c.name;
}

// FillsRowsAndWarnsPerLine runs once for each entry of loadCases.
INSTANTIATE_TEST_SUITE_P(Cases, RecipientListLoadTest, ::testing::ValuesIn(loadCases));

TEST_F(RecipientListTest, ShorterListReplacesALongerOne) {
    // Five rows, then two: the grid ends with 3 rows and row 3 empty, so a load replaces the grid
    // instead of overwriting only the first rows.
    load("a;a;1@x;m\r\nb;b;2@x;m\r\nc;c;3@x;m\r\nd;d;4@x;m\r\ne;e;5@x;m\r\n");
    load("f;f;6@x;w\r\ng;g;7@x;w\r\n");
    EXPECT_EQ(grid.gridRowCount(), 3);
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 2), "7@x");
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 3), "");
}

// A line without Name or Vorname leaves no text of an earlier list behind in that row.
TEST_F(RecipientListTest, MissingNameFieldsEmptyTheCellsOfAnEarlierList) {
    load("Alt;Otto;otto@x.de;m\r\n");
    // This single-field line must clear the "Alt" and "Otto" that the first list left in row 1.
    load("neu@x.de\r\n");
    EXPECT_EQ(grid.recipient(1), R("", "", "neu@x.de", ""));
}

TEST_F(RecipientListTest, FileWithoutLinesLeavesTheGridAsItWas) {
    load("a;a;1@x;m\r\nb;b;2@x;m\r\n");
    // An empty file gives no warnings and leaves the two earlier recipients, so gridRowCount stays
    // 3.
    EXPECT_TRUE(load("").isEmpty());
    EXPECT_EQ(grid.gridRowCount(), 3);
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 2), "2@x");
}

TEST_F(RecipientListTest, MissingFileRaisesAnInputErrorAndKeepsTheRows) {
    load("a;a;1@x;m\r\n");
    const QString missing = QString::fromStdString(dir.file("fehlt.csv"));
    try {
        loadRecipientListFile(missing, grid, nullptr);
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        // The message names the file path, and the row loaded before stays, as the next checks
        // show.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + missing + " nicht gefunden");
    }
    EXPECT_EQ(grid.gridRowCount(), 2);
    EXPECT_EQ(grid.cell(RecipientListModel::ColEmail, 1), "1@x");
}

TEST_F(RecipientListTest, FolderInsteadOfAFileRaisesAnInputError) {
    // A folder path also raises EInOutError, and the grid keeps only its header row.
    EXPECT_THROW(loadRecipientListFile(QString::fromStdString(dir.path()), grid, nullptr),
                 EInOutError);
    EXPECT_EQ(grid.gridRowCount(), 1);
}

} // namespace
