#include "ui/RecipientTableModel.h"

namespace serienmail::ui {

namespace {

bool isColumn(int column) {
    return column >= 0 && column < merge::kRecipientFieldCount;
}

merge::RecipientField fieldOf(int column) {
    return static_cast<merge::RecipientField>(column);
}

} // namespace

RecipientTableModel::RecipientTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecipientTableModel::setRecipients(merge::RecipientList list) {
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

void RecipientTableModel::setEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    if (!list_.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int RecipientTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.size();
}

int RecipientTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : merge::kRecipientFieldCount;
}

QVariant RecipientTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return list_.rowOrEmpty(index.row()).field(fieldOf(index.column()));
}

bool RecipientTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !isColumn(index.column()) ||
        index.row() >= rowCount())
        return false;
    list_.setField(index.row(), fieldOf(index.column()), value.toString());
    emit dataChanged(index, index);
    return true;
}

QVariant RecipientTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return isColumn(section) ? merge::recipientFieldTitle(fieldOf(section)) : QVariant();
}

Qt::ItemFlags RecipientTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (editable_)
        result |= Qt::ItemIsEditable;
    return result;
}

} // namespace serienmail::ui
