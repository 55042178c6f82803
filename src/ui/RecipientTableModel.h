#pragma once

#include "merge/RecipientList.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace serienmail::ui {

// The recipient grid over a list: one row per recipient, the columns "Name", "Vorname",
// "Email", "Typ" as its header and the row numbers 1, 2, ... beside it. A row whose address
// cannot be mailed is marked on every cell (light red, the reason as tool tip); blank rows are
// not. Cells can be edited only while editing is switched on; an edit updates the mark.
class RecipientTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecipientTableModel(QObject* parent = nullptr);

    const merge::RecipientList& recipients() const { return list_; }
    // Replaces the rows in one model reset, so a long list reaches the view at once.
    void setRecipients(merge::RecipientList list);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // The reason the row is marked for; empty when it is not marked.
    QString markOf(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString judge(int row) const;

    merge::RecipientList list_;
    // Per row: why it is marked, judged when the row is loaded or edited, not at every paint.
    std::vector<QString> marks_;
    bool editable_ = false;
};

} // namespace serienmail::ui
