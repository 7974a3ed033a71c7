#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace pagestest {

// Every change a list model announces to its views, in order, as text: "inserted 0..0",
// "removed 1..2", "changed 0..0" (naming the roles when only some changed: "changed 0..2
// role 261"), "reset", "moved", "layout".
struct ModelSignals {
    QStringList seen;
    QObject context; // the connections end with the record

    explicit ModelSignals(QAbstractItemModel& model) {
        auto rows = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                seen << QStringLiteral("%1 %2..%3").arg(what).arg(first).arg(last);
            };
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, rows("inserted"));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, rows("removed"));
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, &context,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                QString line = QStringLiteral("changed %1..%2").arg(from.row()).arg(to.row());
                for (int role : roles)
                    line += QStringLiteral(" role %1").arg(role);
                seen << line;
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context,
                         [this] { seen << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context,
                         [this] { seen << QStringLiteral("moved"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context,
                         [this] { seen << QStringLiteral("layout"); });
    }
};

} // namespace pagestest
