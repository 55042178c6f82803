/*
 * Holds the recipients in one vector and exposes it two ways: grid accessors, where row 0 is the
 * header and grid row r is rows_[r-1], and the Qt model interface, where model row i is grid row
 * i+1. data and setData forward into cell and setCell, so both paths read and write the same
 * vector, and size changes go through begin/end insert, remove or reset calls so attached views
 * stay in step.
 */
#include "RecipientListModel.h"

#include <array>

namespace {

const std::array<const char*, RecipientListModel::ColumnCount> HeaderTexts = {"Name", "Vorname",
                                                                              "Email", "Typ"};

bool isColumn(int col) {
    return col >= 0 && col < RecipientListModel::ColumnCount;
}

} // namespace

RecipientListModel::RecipientListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecipientListModel::gridRowCount() const {
    return static_cast<int>(rows_.size()) + 1;
}

void RecipientListModel::setGridRowCount(int count) {
    // The count includes the header, so count 5 keeps 4 recipients; 0 or a negative count empties
    // the vector.
    const int wanted = count < 1 ? 0 : count - 1;
    const int held = static_cast<int>(rows_.size());
    if (wanted > held) {
        // Views are told before the resize; with 2 held and 4 wanted, model rows 2 and 3 are
        // inserted.
        beginInsertRows(QModelIndex(), held, wanted - 1);
        rows_.resize(static_cast<std::size_t>(wanted));
        endInsertRows();
    } else if (wanted < held) {
        beginRemoveRows(QModelIndex(), wanted, held - 1);
        rows_.resize(static_cast<std::size_t>(wanted));
        endRemoveRows();
    }
}

QString RecipientListModel::cell(int col, int gridRow) const {
    // Row 0 answers before the column check, so an invalid column there still gets headerText's
    // empty string.
    if (gridRow == 0)
        return headerText(col);
    if (!isColumn(col) || gridRow < 1 || gridRow >= gridRowCount())
        return QString();
    return field(rows_[static_cast<std::size_t>(gridRow - 1)], col);
}

void RecipientListModel::setCell(int col, int gridRow, const QString& text) {
    if (!isColumn(col) || gridRow < 1)
        return;
    // Writing beyond the end grows the grid: setCell on row 7 of a 3-row grid asks for 8 rows,
    // adding empty recipients up to row 7.
    if (gridRow >= gridRowCount())
        setGridRowCount(gridRow + 1);
    field(rows_[static_cast<std::size_t>(gridRow - 1)], col) = text;
    const QModelIndex changed = index(gridRow - 1, col);
    emit dataChanged(changed, changed);
}

const Recipient& RecipientListModel::recipient(int gridRow) const {
    // at() throws std::out_of_range for any row outside 1 .. gridRowCount() - 1, row 0 included.
    return rows_.at(static_cast<std::size_t>(gridRow - 1));
}

Recipient RecipientListModel::recipientOrEmpty(int gridRow) const {
    if (gridRow < 1 || gridRow >= gridRowCount())
        return Recipient();
    return recipient(gridRow);
}

void RecipientListModel::replaceRecipients(std::vector<Recipient> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void RecipientListModel::setEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    // Every cell is reported changed so views pick up the new flags; an empty grid has no index to
    // report.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecipientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return cell(index.column(), index.row() + 1);
}

bool RecipientListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !isColumn(index.column()) ||
        index.row() >= rowCount())
        return false;
    setCell(index.column(), index.row() + 1, value.toString());
    return true;
}

QVariant RecipientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return headerText(section);
    // Vertical headers number rows from 1, matching grid row numbers.
    return section + 1;
}

Qt::ItemFlags RecipientListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (editable_)
        result |= Qt::ItemIsEditable;
    return result;
}

QString RecipientListModel::headerText(int col) {
    return isColumn(col) ? QString::fromLatin1(HeaderTexts[static_cast<std::size_t>(col)])
                         : QString();
}

QString& RecipientListModel::field(Recipient& r, int col) {
    switch (col) {
    case ColName:
        return r.name;
    case ColVorname:
        return r.vorname;
    case ColEmail:
        return r.email;
    default:
        // Any other column maps to typ; cell and setCell check isColumn before calling this.
        return r.typ;
    }
}

const QString& RecipientListModel::field(const Recipient& r, int col) {
    return field(const_cast<Recipient&>(r), col);
}
