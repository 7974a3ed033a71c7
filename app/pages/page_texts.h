#pragma once

#include <QString>

// Every text the devices screen, the support chat and the connection log show, in one
// place. The screens take them from their controllers instead of repeating them.
namespace tamrik::pageText {

// Every screen's top bar: the name a screen reader says for the way back.
inline const QString back = QStringLiteral("Назад");

// Devices.
inline const QString devicesTitle = QStringLiteral("Устройства");
inline const QString thisDevice = QStringLiteral(" · это устройство");
inline const QString loginCode = QStringLiteral("Код для входа");
inline const QString cisco = QStringLiteral("Cisco");
inline const QString addDevice = QStringLiteral("Добавить устройство");
inline const QString addPricePrefix = QStringLiteral("Добавить устройство (+");
inline const QString addPriceSuffix = QStringLiteral(" ₽/мес)");
inline const QString ciscoHint =
    QStringLiteral("Cisco — запасной способ, без пароля: откроется страница, где Cisco Secure "
                   "Client настраивается в два нажатия.");

// The add dialog.
inline const QString newDevice = QStringLiteral("Новое устройство");
inline const QString nameHint = QStringLiteral("Например: Ноутбук");
inline const QString pricePrefix = QStringLiteral("+");
inline const QString priceSuffix = QStringLiteral(" ₽ в месяц, срок общий.");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString add = QStringLiteral("Добавить");
inline const QString defaultName = QStringLiteral("Устройство");
inline const QString deviceAdded = QStringLiteral("Устройство добавлено");

// The code dialog.
inline const QString codeIntro = QStringLiteral(
    "На другом устройстве установите Тамрик, нажмите «У меня уже есть аккаунт» и введите код:");
inline const QString codeNote = QStringLiteral("Код работает сутки и только один раз.");
inline const QString copy = QStringLiteral("Скопировать");
inline const QString done = QStringLiteral("Готово");

// Support chat.
inline const QString chatTitle = QStringLiteral("Поддержка");
inline const QString chatEmpty = QStringLiteral("Напишите вопрос — ответим здесь же.");
inline const QString chatHint = QStringLiteral("Сообщение");
inline const QString notSent = QStringLiteral("Не отправилось: ");
inline const QString sendMessage = QStringLiteral("Отправить");

// Connection log.
inline const QString logTitle = QStringLiteral("Журнал подключения");
inline const QString logEmpty =
    QStringLiteral("Журнал пуст. Включите подключение и откройте снова.");
inline const QString logNote =
    QStringLiteral("Журнал хранится только на этом устройстве. В поддержку уйдут последние строки "
                   "с ошибками — в них могут быть адреса сайтов.");
inline const QString logSend = QStringLiteral("Отправить в поддержку");
inline const QString refreshLog = QStringLiteral("Обновить");
inline const QString copyLog = QStringLiteral("Скопировать журнал");
inline const QString copied = QStringLiteral("Скопировано");
inline const QString nothingToSend =
    QStringLiteral("Журнал пуст — включите подключение и повторите");
inline const QString logPrefix = QStringLiteral("🛠 Журнал подключения:\n");
inline const QString sent = QStringLiteral("Отправлено в поддержку");
inline const QString failed = QStringLiteral("Не получилось: ");

} // namespace tamrik::pageText
