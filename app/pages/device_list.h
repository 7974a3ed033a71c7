#pragma once

#include "page_display.h"
#include "refreshed_list.h"

#include <vector>

namespace tamrik {

// The devices screen's cards: one row per login of the account, in the service's order.
// A reload brings the rows through RefreshedList, so a card that did not change keeps its
// place and its focused button.
class DeviceList : public RefreshedList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the devices controller's list")

public:
    enum Role {
        HeadingRole = Qt::UserRole + 1, // "heading": the name, marked on this very device
        NameRole,                       // "name": the code dialog's title
        LoginRole,                      // "login": what the service knows the login by
        ThisDeviceRole,                 // "thisDevice": the login of this computer
        CiscoShownRole,                 // "ciscoShown": the card has a "Cisco" button
        ActionsEnabledRole,             // "actionsEnabled": its buttons take presses
    };

    using RefreshedList::RefreshedList;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<DeviceRow>& rows() const { return shown; }
    void setRows(std::vector<DeviceRow> next);
    // The account's Cisco option and the screen's busy state, the same for every card.
    void setCiscoShown(bool on);
    void setActionsEnabled(bool on);

private:
    std::vector<DeviceRow> shown;
    bool ciscoShown = false;
    bool actionsEnabled = true;
};

} // namespace tamrik
