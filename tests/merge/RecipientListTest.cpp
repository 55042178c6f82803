#include "merge/RecipientList.h"

#include "TempDir.h"
#include "merge/FileError.h"
#include "merge/RecipientListReader.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace serienmail::merge {

void PrintTo(const Recipient& r, std::ostream* os) {
    *os << "{" << r.surname.toStdString() << "|" << r.firstName.toStdString() << "|"
        << r.address.toStdString() << "|" << r.gender.toStdString() << "}";
}

namespace {

Recipient R(const char* surname, const char* firstName, const char* address, const char* gender) {
    return {QString::fromUtf8(surname), QString::fromUtf8(firstName), QString::fromUtf8(address),
            QString::fromUtf8(gender)};
}

class RecipientListTest : public ::testing::Test {
protected:
    RecipientList load(const std::string& bytes) {
        return reader.read(QString::fromStdString(dir.write("liste.csv", bytes)));
    }

    TempDir dir;
    RecipientListReader reader;
};

TEST(RecipientList, EmptyListReadsEmptyRowsAndNamesItsFields) {
    RecipientList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.rowOrEmpty(0), Recipient());
    EXPECT_EQ(list.rowOrEmpty(-1), Recipient());
    EXPECT_EQ(list.rowOrEmpty(500), Recipient());
    EXPECT_THROW(list.at(0), std::out_of_range);
    EXPECT_THROW(list.at(-1), std::out_of_range);
    const QStringList titles = {"Name", "Vorname", "Email", "Typ"};
    for (int field = 0; field < kRecipientFieldCount; ++field)
        EXPECT_EQ(recipientFieldTitle(static_cast<RecipientField>(field)), titles[field]);
}

TEST(RecipientList, FieldsBeyondTheListGrowItAndResizeCuts) {
    RecipientList list;
    list.setField(2, RecipientField::Address, "c@x.de");
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(2).address, "c@x.de");
    EXPECT_EQ(list.at(1).address, "");
    list.resize(1);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.rowOrEmpty(2).address, "");
    list.setField(-1, RecipientField::Surname, "ignored");
    EXPECT_EQ(list.size(), 1);
    list.resize(-4);
    EXPECT_TRUE(list.isEmpty());
}

TEST(RecipientList, EachFieldIsReachedByItsColumn) {
    Recipient r = R("Müller", "Anna", "anna@x.de", "w");
    EXPECT_EQ(r.field(RecipientField::Surname), "Müller");
    EXPECT_EQ(r.field(RecipientField::FirstName), "Anna");
    EXPECT_EQ(r.field(RecipientField::Address), "anna@x.de");
    EXPECT_EQ(r.field(RecipientField::Gender), "w");
    r.field(RecipientField::Gender) = "m";
    EXPECT_EQ(r.gender, "m");
}

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<Recipient> rows;
    QStringList warnings;
};

const std::vector<LoadCase> kLoadCases = {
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

class RecipientListLoadTest : public RecipientListTest,
                              public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RecipientListLoadTest, FillsRowsAndWarnsPerLine) {
    const LoadCase& c = GetParam();
    const RecipientList list = load(c.file);
    EXPECT_EQ(reader.warnings(), c.warnings) << c.name;
    EXPECT_EQ(list.rows(), c.rows) << c.name;
    EXPECT_EQ(reader.parse(QByteArray::fromStdString(c.file)), list) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecipientListLoadTest, ::testing::ValuesIn(kLoadCases));

TEST_F(RecipientListTest, WarningsAreThoseOfTheLastRead) {
    load("x\r\n");
    load("a@x.de\r\n");
    EXPECT_TRUE(reader.warnings().isEmpty());
}

// An empty result tells the window to keep the list it shows.
TEST_F(RecipientListTest, FileWithoutLinesGivesAnEmptyList) {
    EXPECT_TRUE(load("").isEmpty());
    EXPECT_TRUE(reader.warnings().isEmpty());
    EXPECT_EQ(load("\r\n").size(), 1);
}

TEST_F(RecipientListTest, MissingFileRaisesAnInputError) {
    const QString missing = QString::fromStdString(dir.file("fehlt.csv"));
    try {
        reader.read(missing);
        FAIL() << "no error raised";
    } catch (const InputFileError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + missing + " nicht gefunden");
    }
}

TEST_F(RecipientListTest, FolderInsteadOfAFileRaisesAnInputError) {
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
