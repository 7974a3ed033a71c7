/*
 * Holds the Russian wording as constants, plus a QML singleton that copies part of them into its
 * properties when it is built. C++ code can use any constant directly and fills in %1 where there
 * is one. QML reaches only the texts that have a property, and none of those carries a
 * placeholder. A new text for QML therefore needs three entries: the constant, the Q_PROPERTY and
 * the private member that the property reads.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

// Every text the devices screen, the support chat and the connection log show, in one
// place. The controllers compose their lines from these with arg(); the screens read
// theirs from PageTexts below, whose every name qmllint checks.
namespace tamrik::pageText {

// Every screen's top bar: the name a screen reader says for the way back.
inline const QString back = QStringLiteral("Назад");

// Devices.
inline const QString devicesTitle = QStringLiteral("Устройства");
// arg("Ноутбук") turns this into "Ноутбук · это устройство". Without arg() the user would see a
// bare %1, so a text with a placeholder is finished in C++ before it reaches a screen.
inline const QString thisDevice = QStringLiteral("%1 · это устройство");
inline const QString devicesUnreadable =
    QStringLiteral("Список устройств не удалось прочитать — откройте экран позже");
inline const QString loginCode = QStringLiteral("Код для входа");
inline const QString cisco = QStringLiteral("Cisco");
inline const QString addDevice = QStringLiteral("Добавить устройство");
// The plus sign, currency and period belong to the text, so arg() takes the bare amount: 100 gives
// "Добавить устройство (+100 ₽/мес)". addDevice has no %1; arg() on it would leave it unchanged
// and print a Qt warning.
inline const QString addDeviceFor = QStringLiteral("Добавить устройство (+%1 ₽/мес)");
// The compiler joins adjacent literals with nothing between them, so the space ending the first
// piece is what separates "Cisco Secure" from "Client". The other texts split over several lines
// depend on the same.
inline const QString ciscoHint =
    QStringLiteral("Cisco — запасной способ, без пароля: откроется страница, где Cisco Secure "
                   "Client настраивается в два нажатия.");

// The add dialog.
inline const QString newDevice = QStringLiteral("Новое устройство");
inline const QString nameHint = QStringLiteral("Например: Ноутбук");
// Takes the bare amount too: 100 gives "+100 ₽ в месяц, срок общий."
inline const QString price = QStringLiteral("+%1 ₽ в месяц, срок общий.");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString add = QStringLiteral("Добавить");
inline const QString defaultName = QStringLiteral("Устройство");
inline const QString deviceAdded = QStringLiteral("Устройство добавлено");

// The code dialog.
inline const QString codeIntro = QStringLiteral(
    "На другом устройстве установите Тамрик, нажмите «У меня уже есть аккаунт» и введите код:");
// The one-day and single-use limits are only wording here; nothing in this header enforces them,
// so the text has to follow the real rules if those change.
inline const QString codeNote = QStringLiteral("Код работает сутки и только один раз.");
inline const QString copy = QStringLiteral("Скопировать");
inline const QString done = QStringLiteral("Готово");

// Support chat.
inline const QString chatTitle = QStringLiteral("Поддержка");
inline const QString chatEmpty = QStringLiteral("Напишите вопрос — ответим здесь же.");
inline const QString chatHint = QStringLiteral("Сообщение");
// The colon and space are already in the text, so only the reason is passed: arg("нет сети") gives
// "Не отправилось: нет сети".
inline const QString notSent = QStringLiteral("Не отправилось: %1");
inline const QString sendMessage = QStringLiteral("Отправить");
// Who wrote a bubble, for a screen reader: "Вы: …" or "Поддержка: …".
inline const QString fromUser = QStringLiteral("Вы: ");
// Like fromUser, this ends in a space and has no %1: the message is joined straight on, so
// "Поддержка: " + "Готово" reads "Поддержка: Готово". Trimming the space would run the two
// together.
inline const QString fromSupport = QStringLiteral("Поддержка: ");
// A bubble's link button, for a screen reader: "Открыть ссылку: https://…".
inline const QString openLink = QStringLiteral("Открыть ссылку: ");

// Connection log.
inline const QString logTitle = QStringLiteral("Журнал подключения");
inline const QString logEmpty =
    QStringLiteral("Журнал пуст. Включите подключение и откройте снова.");
// Tells the user what leaves the device, so a change in which log lines are sent needs a matching
// change here.
inline const QString logNote =
    QStringLiteral("Журнал хранится только на этом устройстве. В поддержку уйдут последние строки "
                   "с ошибками — в них могут быть адреса сайтов.");
inline const QString logSend = QStringLiteral("Отправить в поддержку");
inline const QString refreshLog = QStringLiteral("Обновить");
inline const QString copyLog = QStringLiteral("Скопировать журнал");
inline const QString copied = QStringLiteral("Скопировано");
inline const QString nothingToSend =
    QStringLiteral("Журнал пуст — включите подключение и повторите");
// The closing line break puts whatever is appended on a line of its own. The emoji takes two
// UTF-16 units, so size() counts it as two when a length limit is worked out.
inline const QString logPrefix = QStringLiteral("🛠 Журнал подключения:\n");
inline const QString sent = QStringLiteral("Отправлено в поддержку");
inline const QString failed = QStringLiteral("Не получилось: %1");
// What goes to support, shown before it goes.
inline const QString previewTitle = QStringLiteral("Что уйдёт в поддержку");
// Describes how the preview has been shortened; it has to stay in step with the code that rewrites
// the paths and addresses.
inline const QString previewNote =
    QStringLiteral("Домашняя папка записана как ~, от адресов сайтов осталось только имя сайта.");
inline const QString previewSend = QStringLiteral("Отправить");
// Same word as cancel, but a separate constant, so either dialog can be reworded without touching
// the other.
inline const QString previewCancel = QStringLiteral("Отмена");

} // namespace tamrik::pageText

namespace tamrik {

// The texts the devices screen, the support chat and the connection log show, one
// constant property each: a misspelt name is a qmllint warning, not an empty line.
class PageTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString back MEMBER back CONSTANT)
    Q_PROPERTY(QString devicesTitle MEMBER devicesTitle CONSTANT)
    Q_PROPERTY(QString loginCode MEMBER loginCode CONSTANT)
    Q_PROPERTY(QString cisco MEMBER cisco CONSTANT)
    Q_PROPERTY(QString ciscoHint MEMBER ciscoHint CONSTANT)
    Q_PROPERTY(QString newDevice MEMBER newDevice CONSTANT)
    Q_PROPERTY(QString nameHint MEMBER nameHint CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString add MEMBER add CONSTANT)
    Q_PROPERTY(QString codeIntro MEMBER codeIntro CONSTANT)
    Q_PROPERTY(QString codeNote MEMBER codeNote CONSTANT)
    Q_PROPERTY(QString copy MEMBER copy CONSTANT)
    Q_PROPERTY(QString done MEMBER done CONSTANT)
    Q_PROPERTY(QString chatTitle MEMBER chatTitle CONSTANT)
    Q_PROPERTY(QString chatEmpty MEMBER chatEmpty CONSTANT)
    Q_PROPERTY(QString chatHint MEMBER chatHint CONSTANT)
    Q_PROPERTY(QString sendMessage MEMBER sendMessage CONSTANT)
    Q_PROPERTY(QString fromUser MEMBER fromUser CONSTANT)
    Q_PROPERTY(QString fromSupport MEMBER fromSupport CONSTANT)
    Q_PROPERTY(QString openLink MEMBER openLink CONSTANT)
    Q_PROPERTY(QString logTitle MEMBER logTitle CONSTANT)
    Q_PROPERTY(QString logNote MEMBER logNote CONSTANT)
    Q_PROPERTY(QString logSend MEMBER logSend CONSTANT)
    Q_PROPERTY(QString refreshLog MEMBER refreshLog CONSTANT)
    Q_PROPERTY(QString copyLog MEMBER copyLog CONSTANT)
    Q_PROPERTY(QString previewTitle MEMBER previewTitle CONSTANT)
    Q_PROPERTY(QString previewNote MEMBER previewNote CONSTANT)
    Q_PROPERTY(QString previewSend MEMBER previewSend CONSTANT)
    Q_PROPERTY(QString previewCancel MEMBER previewCancel CONSTANT)

public:
    using QObject::QObject;

private:
    // The pageText:: prefix is needed in each of these initialisers: inside the class a plain
    // "back" would name the member itself, which would then be initialised from its own unset
    // value. The properties are CONSTANT and have no change signal, so a member changed after
    // construction would not refresh the QML bindings that read it.
    QString back = pageText::back;
    QString devicesTitle = pageText::devicesTitle;
    QString loginCode = pageText::loginCode;
    QString cisco = pageText::cisco;
    QString ciscoHint = pageText::ciscoHint;
    QString newDevice = pageText::newDevice;
    QString nameHint = pageText::nameHint;
    QString cancel = pageText::cancel;
    QString add = pageText::add;
    QString codeIntro = pageText::codeIntro;
    QString codeNote = pageText::codeNote;
    QString copy = pageText::copy;
    QString done = pageText::done;
    QString chatTitle = pageText::chatTitle;
    QString chatEmpty = pageText::chatEmpty;
    QString chatHint = pageText::chatHint;
    QString sendMessage = pageText::sendMessage;
    // The trailing space is copied along with the text, so QML can append the message directly.
    QString fromUser = pageText::fromUser;
    QString fromSupport = pageText::fromSupport;
    QString openLink = pageText::openLink;
    QString logTitle = pageText::logTitle;
    QString logNote = pageText::logNote;
    QString logSend = pageText::logSend;
    QString refreshLog = pageText::refreshLog;
    QString copyLog = pageText::copyLog;
    QString previewTitle = pageText::previewTitle;
    QString previewNote = pageText::previewNote;
    QString previewSend = pageText::previewSend;
    QString previewCancel = pageText::previewCancel;
};

} // namespace tamrik
