#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

struct Recipient {
    QString name, vorname, email, typ;

    bool operator==(const Recipient& other) const {
        return name == other.name && vorname == other.vorname && email == other.email &&
               typ == other.typ;
    }
};

// The recipient grid. Grid row 0 is the header ("Name", "Vorname", "Email", "Typ"), shown as the
// model's horizontal header; grid row r >= 1 is model row r - 1. Rows the grid does not hold read
// as empty cells.
class RecipientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName = 0, ColVorname = 1, ColEmail = 2, ColTyp = 3, ColumnCount = 4 };

    explicit RecipientListModel(QObject* parent = nullptr);

    // Recipients + 1 (the header row counts, as in the grid).
    int gridRowCount() const;
    // Grows with empty rows or drops rows at the end; values below 1 keep the header alone.
    void setGridRowCount(int count);
    // Row 0 gives the header texts.
    QString cell(int col, int gridRow) const;
    // Grows the grid when the row lies beyond it. Row 0 and columns outside 0..3 are ignored.
    void setCell(int col, int gridRow, const QString& text);
    // Row must be held by the grid (1 .. gridRowCount() - 1).
    const Recipient& recipient(int gridRow) const;
    // An empty recipient for rows the grid does not hold.
    Recipient recipientOrEmpty(int gridRow) const;

    // Bulk load in one model reset: the rows become grid rows 1 .. n, the row count n + 1.
    void replaceRecipients(std::vector<Recipient> rows);
    const std::vector<Recipient>& recipients() const { return rows_; }

    void setEditable(bool editable);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString headerText(int col);

private:
    static QString& field(Recipient& r, int col);
    static const QString& field(const Recipient& r, int col);

    std::vector<Recipient> rows_;
    bool editable_ = false;
};
