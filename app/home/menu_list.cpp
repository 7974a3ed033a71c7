/*
 * Keeps the rows as the variants given and unpacks one into a map only when data() reads it. Only
 * show() changes them, inside the begin and end calls that keep attached views in step.
 */
#include "menu_list.h"

namespace tamrik {

int MenuList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant MenuList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const QVariantMap row = rows.at(index.row()).toMap();
    switch (role) {
    case TextRole:
        return row.value(QStringLiteral("text"));
    case ActionRole:
        return row.value(QStringLiteral("action"));
    case NameRole:
        return row.value(QStringLiteral("name"));
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuList::roleNames() const {
    return {{TextRole, "rowText"}, {ActionRole, "rowAction"}, {NameRole, "rowName"}};
}

void MenuList::show(const QVariantList& menu) {
    const int count = int(rows.size()), next = int(menu.size());
    int head = 0;
    while (head < count && head < next && rows.at(head) == menu.at(head))
        ++head;
    // The tail stops where the head ended, so no row is counted twice: from [A, A] to [A], head is
    // 1, tail 0, and row 1 goes.
    int tail = 0;
    while (tail < count - head && tail < next - head &&
           rows.at(count - 1 - tail) == menu.at(next - 1 - tail))
        ++tail;
    // Removing first leaves the kept tail right after the head, so the insert starts at head too.
    if (count - head - tail > 0) {
        beginRemoveRows({}, head, count - tail - 1);
        rows.erase(rows.begin() + head, rows.begin() + (count - tail));
        endRemoveRows();
    }
    if (next - head - tail > 0) {
        beginInsertRows({}, head, next - tail - 1);
        for (int i = head; i < next - tail; ++i)
            rows.insert(i, menu.at(i));
        endInsertRows();
    }
}

} // namespace tamrik
