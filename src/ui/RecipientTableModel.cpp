/*
 * Presents a RecipientList as a flat Qt table whose column number is the RecipientField value,
 * with marks_ holding each row's problem text alongside the list. Marks are judged on load in
 * setRecipients and again for one row in setData, so data() and headerData() only read them. Blank
 * rows always get an empty mark. flags() gates editing, and setEditable switches it.
 */
#include "ui/RecipientTableModel.h"

#include <QBrush>
#include <QColor>

namespace serienmail::ui {

namespace {

// Light enough for dark text, the text itself kept dark so that a dark palette stays readable.
const QColor kMarkedBackground(255, 214, 214);
const QColor kMarkedText(Qt::black);

bool isColumn(int column) {
    // Columns run from 0 to kRecipientFieldCount - 1. fieldOf casts the column straight to the
    // enum, so the column order is the field order.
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
    // marks_ is sized to the new list before judging, so it holds one entry per row.
    marks_.assign(static_cast<std::size_t>(list_.size()), QString());
    for (int row = 0; row < list_.size(); ++row)
        marks_[static_cast<std::size_t>(row)] = judge(row);
    endResetModel();
}

void RecipientTableModel::setEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    // Views are told that every cell changed so that they ask for the new flags. An empty list has
    // no index to name, so nothing is sent.
    if (!list_.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString RecipientTableModel::markOf(int row) const {
    if (row < 0 || row >= static_cast<int>(marks_.size()))
        return QString();
    return marks_[static_cast<std::size_t>(row)];
}

QString RecipientTableModel::judge(int row) const {
    return list_.isBlankRow(row) ? QString() : list_.problemAt(row);
}

int RecipientTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.size();
}

int RecipientTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : merge::kRecipientFieldCount;
}

QVariant RecipientTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    // Text roles come from rowOrEmpty for every row, while the other roles answer only for marked
    // rows.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return list_.rowOrEmpty(index.row()).field(fieldOf(index.column()));
    const QString mark = markOf(index.row());
    if (mark.isEmpty())
        return QVariant();
    switch (role) {
    case Qt::BackgroundRole:
        return QBrush(kMarkedBackground);
    case Qt::ForegroundRole:
        return QBrush(kMarkedText);
    case Qt::ToolTipRole:
        return mark;
    default:
        return QVariant();
    }
}

// Any cell can turn a row blank or back, so every edit judges its row again.
bool RecipientTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !isColumn(index.column()) ||
        index.row() >= rowCount())
        return false;
    list_.setField(index.row(), fieldOf(index.column()), value.toString());
    QString mark = judge(index.row());
    // An unchanged mark repaints just the edited cell. A new or cleared mark repaints the whole
    // row and its number, whose tool tip carries the mark.
    if (mark == marks_[static_cast<std::size_t>(index.row())]) {
        emit dataChanged(index, index);
        return true;
    }
    marks_[static_cast<std::size_t>(index.row())] = std::move(mark);
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, index.row(), index.row());
    return true;
}

QVariant RecipientTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::ToolTipRole) {
        const QString mark = markOf(section);
        return mark.isEmpty() ? QVariant() : QVariant(mark);
    }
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
    // Editing stays off until setEditable(true).
    if (editable_)
        result |= Qt::ItemIsEditable;
    return result;
}

} // namespace serienmail::ui
