/*
 * Checks RecipientList and RecipientListReader. The list hands out rows by index, grows on writes
 * past its end and reads as empty rows outside its range. The reader turns ";"-separated bytes
 * into rows and keeps, until its next read, a warning per row with a faulty address and whether it
 * dropped a header line. Every load case goes through read on a written file and through parse on
 * the same bytes, and both must give the same list.
 */
#include "merge/RecipientList.h"

#include "TempDir.h"
#include "merge/FileError.h"
#include "merge/RecipientListReader.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace serienmail::merge {

// Defined in the namespace of Recipient, so gtest finds it by argument-dependent lookup and prints
// all four fields of a row that differs.
void PrintTo(const Recipient& r, std::ostream* os) {
    *os << "{" << r.surname.toStdString() << "|" << r.firstName.toStdString() << "|"
        << r.address.toStdString() << "|" << r.gender.toStdString() << "}";
}

namespace {

// Builds a row from UTF-8 text in the order surname, first name, address, gender.
Recipient R(const char* surname, const char* firstName, const char* address, const char* gender) {
    return {QString::fromUtf8(surname), QString::fromUtf8(firstName), QString::fromUtf8(address),
            QString::fromUtf8(gender)};
}

class RecipientListTest : public ::testing::Test {
protected:
    // Writes the bytes to liste.csv in the temporary folder and reads them back by path, so the
    // reader's file branch is used.
    RecipientList load(const std::string& bytes) {
        return reader.read(QString::fromStdString(dir.write("liste.csv", bytes)));
    }

    TempDir dir;
    // One reader serves the whole test, so its warnings and header flag can still be queried after
    // load returns.
    RecipientListReader reader;
};

TEST(RecipientList, EmptyListReadsEmptyRowsAndNamesItsFields) {
    RecipientList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.size(), 0);
    // rowOrEmpty answers any index, negative or past the end, with a default Recipient, while at
    // throws std::out_of_range.
    EXPECT_EQ(list.rowOrEmpty(0), Recipient());
    EXPECT_EQ(list.rowOrEmpty(-1), Recipient());
    EXPECT_EQ(list.rowOrEmpty(500), Recipient());
    EXPECT_THROW(list.at(0), std::out_of_range);
    EXPECT_THROW(list.at(-1), std::out_of_range);
    // The titles follow the order of RecipientField, so each enum value indexes this list.
    const QStringList titles = {"Name", "Vorname", "Email", "Typ"};
    for (int field = 0; field < kRecipientFieldCount; ++field)
        EXPECT_EQ(recipientFieldTitle(static_cast<RecipientField>(field)), titles[field]);
}

TEST(RecipientList, FieldsBeyondTheListGrowItAndResizeCuts) {
    RecipientList list;
    // Writing row 2 of an empty list also creates empty rows 0 and 1.
    list.setField(2, RecipientField::Address, "c@x.de");
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(2).address, "c@x.de");
    EXPECT_EQ(list.at(1).address, "");
    // resize(1) drops rows 1 and 2, after which row 2 reads as empty again.
    list.resize(1);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.rowOrEmpty(2).address, "");
    // A negative row is ignored instead of growing the list.
    list.setField(-1, RecipientField::Surname, "ignored");
    EXPECT_EQ(list.size(), 1);
    // A negative size empties the list.
    list.resize(-4);
    EXPECT_TRUE(list.isEmpty());
}

TEST(RecipientList, EachFieldIsReachedByItsColumn) {
    Recipient r = R("Müller", "Anna", "anna@x.de", "w");
    EXPECT_EQ(r.field(RecipientField::Surname), "Müller");
    EXPECT_EQ(r.field(RecipientField::FirstName), "Anna");
    EXPECT_EQ(r.field(RecipientField::Address), "anna@x.de");
    EXPECT_EQ(r.field(RecipientField::Gender), "w");
    // field returns a reference, so assigning through it changes the gender member itself.
    r.field(RecipientField::Gender) = "m";
    EXPECT_EQ(r.gender, "m");
}

// A warning as the load reports it: the row's first line in the file, the row as read, why.
struct ExpectedWarning {
    // Counted from 1; for a row spread over several lines, the line it starts on.
    int line;
    const char* text;
    const char* reason;
};

// The same reason texts that the reader puts into its warnings.
constexpr const char* kNoAt = "keine gültige Mailadresse: kein @";
constexpr const char* kForbidden = "keine gültige Mailadresse: unerlaubtes Zeichen";
constexpr const char* kNoAddress = "keine Mailadresse";

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<Recipient> rows;
    std::vector<ExpectedWarning> warnings;
    // Only header cases set this; every other case expects the first line to stay.
    bool headerDropped = false;
};

// Names a parameterised case by its name in gtest output.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

void expectWarnings(const std::vector<ListWarning>& actual,
                    const std::vector<ExpectedWarning>& expected, const char* name) {
    // ASSERT_EQ returns from this helper only, so on a count mismatch the per-entry checks are
    // skipped while the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Warnings must arrive in file order, each matching on line, text and reason.
        EXPECT_EQ(actual[i].line, expected[i].line) << name << " #" << i;
        EXPECT_EQ(actual[i].text.toStdString(), expected[i].text) << name << " #" << i;
        EXPECT_EQ(actual[i].reason.toStdString(), expected[i].reason) << name << " #" << i;
    }
}

// Lines without quotes are read as they always were.
const std::vector<LoadCase> kPlainCases = {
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
    {"empty line gives a blank row without warning",
     "a;b;a@x.de;m\r\n\r\n;;;\r\nc;d;c@x.de;w\r\n",
     {R("a", "b", "a@x.de", "m"), R("", "", "", ""), R("", "", "", ""), R("c", "d", "c@x.de", "w")},
     {}},
    {"warning shows the untouched line",
     "a;b;a@x.de;m\r\n  Meier ; Otto ; kein-at ; h  \r\n",
     {R("a", "b", "a@x.de", "m"), R("Meier", "Otto", "kein-at", "h")},
     {{2, "  Meier ; Otto ; kein-at ; h  ", kNoAt}}},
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
     "a@x.de\r\nx\r\nb@x.de\r\ny\r\n",
     {R("", "", "a@x.de", ""), R("", "", "x", ""), R("", "", "b@x.de", ""), R("", "", "y", "")},
     {{2, "x", kNoAt}, {4, "y", kNoAt}}},
    {"a quote inside an unquoted field is data",
     "Meier \"Otto\";x;a@x.de\r\n",
     {R("Meier \"Otto\"", "x", "a@x.de", "")},
     {}},
};

// A first line that names the columns is no recipient; only the first line can be one.
const std::vector<LoadCase> kHeaderCases = {
    {"the grid's titles",
     "Name;Vorname;Email;Typ\r\na;b;a@x.de;m\r\n",
     {R("a", "b", "a@x.de", "m")},
     {},
     true},
    {"titles in other letter case",
     "NAME;vorname;EMAIL;tYP\r\na;b;a@x.de;m\r\n",
     {R("a", "b", "a@x.de", "m")},
     {},
     true},
    {"other titles of an export",
     "Nachname;Vorname;E-Mail-Adresse;Geschlecht\r\na;b;a@x.de;m\r\n",
     {R("a", "b", "a@x.de", "m")},
     {},
     true},
    {"three titles", "Name;Vorname;Email\r\na;b;a@x.de\r\n", {R("a", "b", "a@x.de", "")}, {}, true},
    {"quoted titles",
     "\"Name\";\"Vorname\";\"Email\";\"Typ\"\r\na;b;a@x.de;m\r\n",
     {R("a", "b", "a@x.de", "m")},
     {},
     true},
    {"titles after a byte-order mark",
     "\xEF\xBB\xBFName;Vorname;Email;Typ\r\na;b;a@x.de;m\r\n",
     {R("a", "b", "a@x.de", "m")},
     {},
     true},
    {"line numbers still count the header",
     "Name;Vorname;Email;Typ\r\na;b;a@x.de;m\r\nc;d;kaputt;w\r\n",
     {R("a", "b", "a@x.de", "m"), R("c", "d", "kaputt", "w")},
     {{3, "c;d;kaputt;w", kNoAt}},
     true},
    {"header only", "Name;Vorname;Email;Typ\r\n", {}, {}, true},
    {"first row with a valid address is kept",
     "a;b;a@x.de;m\r\nc;d;c@x.de;w\r\n",
     {R("a", "b", "a@x.de", "m"), R("c", "d", "c@x.de", "w")},
     {}},
    {"first row with a faulty address is a recipient",
     "a;b;a@;m\r\n",
     {R("a", "b", "a@", "m")},
     {{1, "a;b;a@;m", "keine gültige Mailadresse: ungültiger Teil nach dem @"}}},
    {"first row without an address is a recipient",
     "Meier;Otto;;h\r\n",
     {R("Meier", "Otto", "", "h")},
     {{1, "Meier;Otto;;h", kNoAddress}}},
    {"empty first line is a blank row",
     "\r\na;b;a@x.de;m\r\n",
     {R("", "", "", ""), R("a", "b", "a@x.de", "m")},
     {}},
    {"titles in a later line are a faulty row",
     "a;b;a@x.de;m\r\nName;Vorname;Email;Typ\r\n",
     {R("a", "b", "a@x.de", "m"), R("Name", "Vorname", "Email", "Typ")},
     {{2, "Name;Vorname;Email;Typ", kNoAt}}},
};

// Fields in double quotes as Excel writes them (RFC 4180 with ";").
const std::vector<LoadCase> kQuotedCases = {
    {"separator inside quotes",
     "\"Meyer; Dr.\";Hans;h@x.de;m\r\n",
     {R("Meyer; Dr.", "Hans", "h@x.de", "m")},
     {}},
    {"doubled quotes",
     "\"O\"\"Brien\";Pat;p@x.de;m\r\n",
     {R("O\"Brien", "Pat", "p@x.de", "m")},
     {}},
    {"empty quoted fields", "\"\";\"\";a@x.de;\"\"\r\n", {R("", "", "a@x.de", "")}, {}},
    {"every field quoted",
     "\"Meyer\";\"Hans\";\"h@x.de\";\"m\"\r\n",
     {R("Meyer", "Hans", "h@x.de", "m")},
     {}},
    {"quoted field then unquoted ones",
     "\"Meyer; Dr.\";Hans ; h@x.de ;m\r\n",
     {R("Meyer; Dr.", "Hans", "h@x.de", "m")},
     {}},
    {"blanks around a quoted field",
     "  \"Meyer; Dr.\"  ;Hans;h@x.de\r\n",
     {R("Meyer; Dr.", "Hans", "h@x.de", "")},
     {}},
    {"quoted separator does not count for the fields",
     "\"a;b\";h@x.de\r\n",
     {R("a;b", "", "h@x.de", "")},
     {}},
    {"quoted Typ keeps the fields after it",
     "a;b;c@x.de;\"w\";extra\r\n",
     {R("a", "b", "c@x.de", "w;extra")},
     {}},
    {"separator inside a quoted address makes it invalid",
     "Meyer;Hans;\"h@x.de;k@x.de\";m\r\n",
     {R("Meyer", "Hans", "h@x.de;k@x.de", "m")},
     {{1, "Meyer;Hans;\"h@x.de;k@x.de\";m", kForbidden}}},
    {"unterminated quote reads the line as it stands",
     "\"Meyer;Hans;h@x.de;m\r\nb;c;c@x.de;w\r\n",
     {R("\"Meyer", "Hans", "h@x.de", "m"), R("b", "c", "c@x.de", "w")},
     {}},
    {"unterminated quote after a quoted field",
     "\"Meyer; Dr.\";Hans;\"h@x.de;m\r\n",
     {R("Meyer; Dr.", "Hans", "\"h@x.de", "m")},
     {{1, "\"Meyer; Dr.\";Hans;\"h@x.de;m", kNoAt}}},
    {"quote closing before other text is no closing quote",
     "\"Meyer\" Jr;Hans;h@x.de\r\n",
     {R("\"Meyer\" Jr", "Hans", "h@x.de", "")},
     {}},
    {"stray quote does not swallow a later quoted line",
     "\"Meyer;Hans;h@x.de;m\r\n\"Schulz\";Eva;e@x.de;w\r\n",
     {R("\"Meyer", "Hans", "h@x.de", "m"), R("Schulz", "Eva", "e@x.de", "w")},
     {}},
    {"line break inside quotes becomes a blank",
     "\"Meyer\r\nDr.\";Hans;h@x.de;m\r\nb;c;kaputt;w\r\n",
     {R("Meyer Dr.", "Hans", "h@x.de", "m"), R("b", "c", "kaputt", "w")},
     {{3, "b;c;kaputt;w", kNoAt}}},
    {"faulty row over several lines is shown whole",
     "a;b;a@x.de\r\n\"Meyer\nDr.\";Hans;kaputt;m\r\n",
     {R("a", "b", "a@x.de", ""), R("Meyer Dr.", "Hans", "kaputt", "m")},
     {{2, "\"Meyer\nDr.\";Hans;kaputt;m", kNoAt}}},
};

class RecipientListLoadTest : public RecipientListTest,
                              public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RecipientListLoadTest, FillsRowsAndWarnsPerFaultyRow) {
    const LoadCase& c = GetParam();
    const RecipientList list = load(c.file);
    expectWarnings(reader.listWarnings(), c.warnings, c.name);
    EXPECT_EQ(reader.headerRowDropped(), c.headerDropped) << c.name;
    EXPECT_EQ(list.rows(), c.rows) << c.name;
    // parse on the raw bytes must give the same list as read on the file, so the two entry points
    // agree.
    EXPECT_EQ(reader.parse(QByteArray::fromStdString(c.file)), list) << c.name;
}

// Plain lines: fields are trimmed; one field fills Email, two fill Name and Email, three leave Typ
// empty, and a fifth and later fields join Typ together with their ";". A UTF-8 byte-order mark is
// dropped and bytes that are not UTF-8 are read as Windows-1252, as 0x80 turning into the euro
// sign shows. CR, LF and CR LF each end a line, and a warning shows the line before trimming.
INSTANTIATE_TEST_SUITE_P(Plain, RecipientListLoadTest, ::testing::ValuesIn(kPlainCases));
INSTANTIATE_TEST_SUITE_P(Header, RecipientListLoadTest, ::testing::ValuesIn(kHeaderCases));
// Quoted cases: quotes may hold ";" and doubled quotes, blanks around them are cut, and a quoted
// ";" adds no field. A quote that never closes, or that is followed by more text before the
// separator, is read as plain text. A line break inside quotes becomes a blank, and the warning
// for such a row starts at its first line and shows all of its lines.
INSTANTIATE_TEST_SUITE_P(Quoted, RecipientListLoadTest, ::testing::ValuesIn(kQuotedCases));

// A quote that stays open for more lines than a cell holds is a stray one: each line is a row.
TEST_F(RecipientListTest, QuoteOpenOverManyLinesIsNoField) {
    std::string file = "\"Meyer;Hans;h@x.de;m\r\n";
    for (int i = 0; i < 15; ++i)
        file += "n" + std::to_string(i) + ";v;n" + std::to_string(i) + "@x.de;w\r\n";
    file += "\";x;x@x.de;w\r\n";
    const RecipientList list = load(file);
    // 17 lines give 17 rows: row 0 is the line with the stray quote, rows 1 to 15 are n0 to n14,
    // and row 16 is the last line.
    ASSERT_EQ(list.size(), 17);
    EXPECT_EQ(list.at(0), R("\"Meyer", "Hans", "h@x.de", "m"));
    EXPECT_EQ(list.at(15), R("n14", "v", "n14@x.de", "w"));
    // The lone quote that starts the last line stays as text in the surname.
    EXPECT_EQ(list.at(16).surname, "\"");
}

TEST_F(RecipientListTest, WarningsAreThoseOfTheLastRead) {
    load("Name;Vorname;Email\r\na@x.de\r\nx\r\n");
    EXPECT_TRUE(reader.headerRowDropped());
    EXPECT_EQ(reader.listWarnings().size(), 1u);
    // A second read clears both the warnings and the header flag left by the first.
    load("a@x.de\r\n");
    EXPECT_TRUE(reader.listWarnings().empty());
    EXPECT_FALSE(reader.headerRowDropped());
}

// An empty result tells the window to keep the list it shows.
TEST_F(RecipientListTest, FileWithoutLinesGivesAnEmptyList) {
    // An empty file gives no rows, no warnings and no dropped header.
    EXPECT_TRUE(load("").isEmpty());
    EXPECT_TRUE(reader.listWarnings().empty());
    EXPECT_FALSE(reader.headerRowDropped());
    // A single line end is one blank row, so the list is not empty.
    EXPECT_EQ(load("\r\n").size(), 1);
}

// A binary file gives one warning per faulty row and one summary of bounded size.
TEST_F(RecipientListTest, BinaryFileGivesOneShortSummary) {
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += std::string("\x01\x02;\"\x00\xff", 6) + std::to_string(i) + "\x7f\"\n";
    load(file);
    ASSERT_EQ(reader.listWarnings().size(), 19999u);
    const QString summary = summarizeListWarnings(reader.listWarnings());
    const QStringList lines = summary.split(u'\n');
    // The 22 lines are one heading, 20 listed rows and a count of the rest: 19999 minus 20 gives
    // 19979.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.front(), "Achtung: Fehlerhafte Mailadresse in 19999 Zeilen:");
    EXPECT_EQ(lines.back(), "und 19979 weitere");
    // Bounds the text below 4400 characters, an average under 200 per line, however large the
    // file.
    EXPECT_LT(summary.size(), 22 * 200);
}

TEST_F(RecipientListTest, MissingFileRaisesAnInputError) {
    // A path in the temporary folder that was never written.
    const QString missing = QString::fromStdString(dir.file("fehlt.csv"));
    try {
        reader.read(missing);
        // Reached only when read returns instead of throwing.
        FAIL() << "no error raised";
    } catch (const InputFileError& e) {
        // The message names the path exactly as it was passed in.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + missing + " nicht gefunden");
    }
}

TEST_F(RecipientListTest, FolderInsteadOfAFileRaisesAnInputError) {
    // The temporary folder exists but is no file, which gives "kann nicht geöffnet werden" rather
    // than "nicht gefunden".
    const QString folder = QString::fromStdString(dir.path());
    try {
        reader.read(folder);
        FAIL() << "no error raised";
    } catch (const InputFileError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + folder + " kann nicht geöffnet werden");
    }
}

} // namespace
} // namespace serienmail::merge
