#pragma once

#include "api/access.h"
#include "api/info.h"
#include "api/service.h"
#include "device_list.h"
#include "page_display.h"
#include "page_state.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <optional>

namespace tamrik {

// The devices screen: the account's logins with their code and Cisco buttons, the add
// button and the Cisco hint. One server action runs at a time (busy); while it runs every
// action button is disabled and another tap is dropped.
class DevicesState : public tamrik::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page map")
    // A card per login, in the service's order.
    Q_PROPERTY(tamrik::DeviceList* devices READ devices CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool cisco READ cisco NOTIFY recordChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY recordChanged)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY recordChanged)
    // The add dialog's price line, "" when there is none.
    Q_PROPERTY(QString priceLine READ priceLine NOTIFY recordChanged)
    // In place of the cards when the list could not be read, "" otherwise.
    Q_PROPERTY(QString listNote READ listNote NOTIFY recordChanged)

public:
    // `service` outlives the screen.
    DevicesState(Service& service, Access access, Info info, PageTiming timing = {},
                 QObject* parent = nullptr);

    DeviceList* devices() { return &deviceList; }
    bool busy() const { return isBusy; }
    bool cisco() const { return display.cisco; }
    bool canAdd() const { return display.canAdd; }
    QString addLabel() const { return display.addLabel; }
    QString priceLine() const { return display.priceLine; }
    QString listNote() const { return display.listNote; }
    const Info& info() const { return record; }

    // Taps: a row's "Код для входа" and "Cisco", the add button, the add dialog's
    // "Добавить" with what was typed, the code dialog's "Скопировать".
    Q_INVOKABLE void askCode(int row);
    Q_INVOKABLE void openCisco(int row);
    Q_INVOKABLE void add();
    Q_INVOKABLE void addNamed(const QString& typed);
    Q_INVOKABLE void copyCode(const QString& code);

    // The routines behind the taps; each completes when its work is done.
    QCoro::Task<> loginCode(int row);
    QCoro::Task<> ciscoPage(int row);
    QCoro::Task<> addDevice(QString typed);
    // Loads the record again; a failure leaves the old one, silently.
    QCoro::Task<> reload();

signals:
    // An action began or ended.
    void busyChanged();
    // A reload brought another account record: the Cisco hint, the add button, the price.
    void recordChanged();
    // Requests to the view: open the code dialog (`grouped` is the code as displayed), or
    // ask for the new device's name.
    void showCode(const QString& title, const QString& code, const QString& grouped);
    void askName();

private:
    // Starts an action unless one runs; false when the tap is dropped.
    bool begin();
    void failed(std::exception_ptr e);
    void setBusy(bool on);
    // Shows a record's devices; the cards that stay the same keep their place.
    void setDisplay(DevicesDisplay next);
    // The login on a row of the list, if there is such a row.
    std::optional<DeviceRow> rowAt(int row) const;

    Service& service;
    Access access;
    Info record;
    DevicesDisplay display;
    DeviceList deviceList;
    bool isBusy = false;
};

} // namespace tamrik
