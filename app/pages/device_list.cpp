/*
 * Serves device cards to a view as a flat item model. The rows are replaced as a whole through
 * setRows, while two flags are stored once for the list and returned as roles of each row, so
 * changing a flag touches no row data.
 */
#include "device_list.h"

namespace tamrik {

int DeviceList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant DeviceList::data(const QModelIndex& index, int role) const {
    // Also checks the row against rowCount, which keeps the subscript below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceRow& row = shown[size_t(index.row())];
    switch (role) {
    case HeadingRole:
        return row.heading;
    case NameRole:
        return row.name;
    case LoginRole:
        return row.login;
    case ThisDeviceRole:
        return row.thisDevice;
    case CiscoShownRole:
        return ciscoShown;
    case ActionsEnabledRole:
        return actionsEnabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceList::roleNames() const {
    return {{HeadingRole, "heading"},       {NameRole, "name"},
            {LoginRole, "login"},           {ThisDeviceRole, "thisDevice"},
            {CiscoShownRole, "ciscoShown"}, {ActionsEnabledRole, "actionsEnabled"}};
}

void DeviceList::setRows(std::vector<DeviceRow> next) {
    // The comparison reads both vectors, i in the old and j in the new, so it holds only until the
    // last callback moves next away.
    refresh(
        int(shown.size()), int(next.size()),
        [&](int i, int j) { return shown[size_t(i)] == next[size_t(j)]; },
        [&] { shown = std::move(next); });
}

void DeviceList::setCiscoShown(bool on) {
    if (ciscoShown == on)
        return;
    ciscoShown = on;
    allRowsChanged({CiscoShownRole});
}

void DeviceList::setActionsEnabled(bool on) {
    if (actionsEnabled == on)
        return;
    actionsEnabled = on;
    allRowsChanged({ActionsEnabledRole});
}

} // namespace tamrik
