#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace tamrik {

// The menu rows as the home screen's list model. A new menu changes only the rows that
// differ: the rows equal at both ends stay, with their delegates, and the ones between go
// and come. So the record's arrival, which puts the devices row on top, makes one row
// instead of all of them.
class MenuList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    // Each row's text, action (a HomeState::MenuAction) and name, as the menu gives them.
    enum Role { TextRole = Qt::UserRole + 1, ActionRole, NameRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The menu now: a list of {text, action, name}.
    void show(const QVariantList& menu);

private:
    QVariantList rows;
};

} // namespace tamrik
