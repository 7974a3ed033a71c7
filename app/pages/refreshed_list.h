#pragma once

#include <QAbstractListModel>
#include <QtQml/qqml.h>
#include <functional>

namespace tamrik {

// A list model whose rows come as a whole fresh list each time (a reload, a poll) while its
// views see only what changed: rows equal at both ends stay as they are, with their index
// and their delegate (so the keyboard focus and the scroll position stay too); the rows
// between them are updated in place, and the surplus removed or the new ones inserted. The
// model is never reset: a view keeps where it is scrolled.
class RefreshedList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Goes from `count` rows to `nextCount`: `same(i, j)` tells whether shown row i equals
    // fresh row j, and `commit` puts the fresh rows in place of the shown ones. Emits
    // nothing, and commits nothing, when every row is the same.
    void refresh(int count, int nextCount, const std::function<bool(int, int)>& same,
                 const std::function<void()>& commit);

    // Tells the views that `roles` of every row changed (a value all rows share).
    void allRowsChanged(const QList<int>& roles);
};

} // namespace tamrik
