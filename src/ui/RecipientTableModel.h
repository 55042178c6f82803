#pragma once

#include "merge/RecipientList.h"

#include <QAbstractTableModel>

namespace serienmail::ui {

// The recipient grid over a list: one row per recipient, the columns "Name", "Vorname",
// "Email", "Typ" as its header. Cells can be edited only while editing is switched on.
class RecipientTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecipientTableModel(QObject* parent = nullptr);

    const merge::RecipientList& recipients() const { return list_; }
    // Replaces the rows in one model reset, so a long list reaches the view at once.
    void setRecipients(merge::RecipientList list);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    merge::RecipientList list_;
    bool editable_ = false;
};

} // namespace serienmail::ui
