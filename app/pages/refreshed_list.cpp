#include "refreshed_list.h"

#include <algorithm>

namespace tamrik {

void RefreshedList::refresh(int count, int nextCount, const std::function<bool(int, int)>& same,
                            const std::function<void()>& commit) {
    // The rows both lists share at their start, then at their end.
    int head = 0;
    while (head < count && head < nextCount && same(head, head))
        ++head;
    int tail = 0;
    while (tail < count - head && tail < nextCount - head &&
           same(count - 1 - tail, nextCount - 1 - tail))
        ++tail;
    const int shownMiddle = count - head - tail;
    const int freshMiddle = nextCount - head - tail;
    if (shownMiddle == 0 && freshMiddle == 0)
        return;
    // The middle rows both lists have are updated in place; the rest come or go after them.
    const int updated = std::min(shownMiddle, freshMiddle);
    if (freshMiddle > shownMiddle) {
        beginInsertRows({}, head + updated, head + freshMiddle - 1);
        commit();
        endInsertRows();
    } else if (shownMiddle > freshMiddle) {
        beginRemoveRows({}, head + updated, head + shownMiddle - 1);
        commit();
        endRemoveRows();
    } else {
        commit();
    }
    if (updated > 0)
        emit dataChanged(index(head), index(head + updated - 1));
}

void RefreshedList::allRowsChanged(const QList<int>& roles) {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), roles);
}

} // namespace tamrik
