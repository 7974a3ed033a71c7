/*
 * Runs the devices screen: turns an account record into cards and carries out the login code,
 * Cisco and add requests. These three share one path: begin claims the busy flag, the service is
 * awaited, and setBusy(false) releases it after success or failure alike. The screen may be
 * destroyed during a wait, so members are reached through a QPointer afterwards. Adding a device
 * also reloads the record, which replaces the cards and the texts drawn from it together.
 */
#include "devices_state.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/launcher.h"
#include "page_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tamrik {

DevicesState::DevicesState(Service& service, Access access, Info info, PageTiming timing,
                           QObject* parent)
    : PageState(timing, parent), service(service), access(std::move(access)),
      record(std::move(info)) {
    try {
        setDisplay(devicesDisplay(record));
    } catch (const TypeError&) {
        // A record the home screen could not show either: an empty list, nothing to add.
        record = Info();
        DevicesDisplay none = devicesDisplay(record);
        // Set by hand, so the add button stays hidden whatever an empty record would allow.
        none.canAdd = false;
        setDisplay(std::move(none));
    }
}


void DevicesState::setDisplay(DevicesDisplay next) {
    // The rows are copied, not moved, because next goes whole into display below.
    deviceList.setRows(next.rows);
    deviceList.setCiscoShown(next.cisco);
    display = std::move(next);
}

std::optional<DeviceRow> DevicesState::rowAt(int row) const {
    const std::vector<DeviceRow>& rows = deviceList.rows();
    if (row < 0 || row >= int(rows.size()))
        return std::nullopt;
    // Returns a copy: the coroutines use it after a wait, when a reload may have replaced the
    // list.
    return rows[size_t(row)];
}

void DevicesState::askCode(int row) {
    detach(loginCode(row));
}
void DevicesState::openCisco(int row) {
    detach(ciscoPage(row));
}
void DevicesState::add() {
    // Asking for a name does not claim the busy flag; addDevice does that once the name is given,
    // so a cancelled dialog has nothing to release.
    if (!isBusy && shown())
        emit askName();
}
void DevicesState::addNamed(const QString& typed) {
    detach(addDevice(typed));
}

void DevicesState::copyCode(const QString& code) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(code);
}

// After true the caller must reach setBusy(false) on every path, or the buttons stay disabled.
bool DevicesState::begin() {
    if (isBusy || !shown())
        return false;
    setBusy(true);
    return true;
}

void DevicesState::setBusy(bool on) {
    if (isBusy == on)
        return;
    isBusy = on;
    deviceList.setActionsEnabled(!on);
    emit busyChanged();
}

void DevicesState::failed(std::exception_ptr e) {
    toast(failureText(e));
}

QCoro::Task<> DevicesState::loginCode(int row) {
    const std::optional<DeviceRow> target = rowAt(row);
    // The row is checked first, so a tap on a row that is gone does not set busy.
    if (!target || !begin())
        co_return;
    QPointer<DevicesState> self(this);
    try {
        const QString code = co_await service.deviceCode(access, target->login);
        if (self && self->shown())
            emit self->showCode(target->name, code, fmtCode(code));
    } catch (...) {
        if (self)
            self->failed(std::current_exception());
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> DevicesState::ciscoPage(int row) {
    const std::optional<DeviceRow> target = rowAt(row);
    if (!target || !begin())
        co_return;
    QPointer<DevicesState> self(this);
    const QString login = target->login;
    try {
        const QString address = co_await service.cisco(access, login);
        // Opened even when the user has left the screen meanwhile.
        openUrl(address);
    } catch (...) {
        if (self)
            self->failed(std::current_exception());
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> DevicesState::addDevice(QString typed) {
    if (!begin())
        co_return;
    QPointer<DevicesState> self(this);
    const QString name = typed.trimmed();
    try {
        // A name of blanks only trims to "" and is replaced by the default one.
        const QString code =
            co_await service.addDevice(access, name.isEmpty() ? pageText::defaultName : name);
        // Still within the busy period, so the cards are refreshed before the code is shown. A
        // failed reload is swallowed there and does not hide the new code.
        if (self)
            co_await self->reload();
        if (self && self->shown())
            emit self->showCode(pageText::deviceAdded, code, fmtCode(code));
    } catch (...) {
        if (self)
            self->failed(std::current_exception());
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> DevicesState::reload() {
    QPointer<DevicesState> self(this);
    try {
        Info fresh = co_await service.info(access);
        if (!self || !self->shown())
            co_return;
        // Built before record is touched: if it throws, the old record and the old display stay
        // together.
        DevicesDisplay next = devicesDisplay(fresh);
        self->record = std::move(fresh);
        self->setDisplay(std::move(next));
        emit self->recordChanged();
    } catch (...) {
        // The old list stays until the screen is opened again.
    }
}

} // namespace tamrik
