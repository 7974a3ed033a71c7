#pragma once

#include <QString>

// Every text the home controller, the welcome screen and the home screen show, in one
// place. Screens take them from here (through HomeState) instead of repeating them.
namespace tamrik::homeText {

inline const QString appName = QStringLiteral("Тамрик");

// The connect button's states.
inline const QString working = QStringLiteral("Подключаемся…");
inline const QString noLink = QStringLiteral("Нет связи с сервером");
inline const QString isProtected = QStringLiteral("Интернет защищён");
inline const QString off = QStringLiteral("Выключено");
// What a press does, as a screen reader names the button.
inline const QString connectOn = QStringLiteral("Включить защиту");
inline const QString connectOff = QStringLiteral("Выключить защиту");
inline const QString connectWait = QStringLiteral("Подождите");
// The traffic line in words.
inline const QString received = QStringLiteral("Получено ");
inline const QString sentBytes = QStringLiteral(", отправлено ");

inline const QString devicePrefix = QStringLiteral("Устройство: ");
inline const QString failurePrefix = QStringLiteral("Не подключилось: ");
inline const QString connectFailed = QStringLiteral("Не удалось подключиться: ");
inline const QString coreStoppedSilently = QStringLiteral("ядро остановилось без объяснения");
inline const QString noServer = QStringLiteral("Нет связи с сервером");
inline const QString loginExpired = QStringLiteral("Вход устарел — войдите заново");
inline const QString loading = QStringLiteral("Загружаем данные…");

// The preferences could not be opened at start-up.
inline const QString storeUnopened = QStringLiteral("Не получилось открыть настройки");
inline const QString storeHelp =
    QStringLiteral("Закройте программу, которая заняла файл настроек, или уберите то, что лежит "
                   "на его месте, и нажмите «Повторить».");
inline const QString storeRetry = QStringLiteral("Повторить");

// Banners.
inline const QString batteryTitle = QStringLiteral("Чтобы связь не пропадала в фоне");
inline const QString batteryText =
    QStringLiteral("Телефон ради экономии батареи выключает Тамрик, когда приложение долго не "
                   "открывают. Разрешите ему работать в фоне — на заряд это почти не влияет.");
inline const QString batteryButton = QStringLiteral("Разрешить");
inline const QString updateTitle = QStringLiteral("Вышла новая версия Тамрика");
inline const QString updateButton = QStringLiteral("Обновить");
inline const QString updateRunning = QStringLiteral("Скачиваем…");
inline const QString noticesDone = QStringLiteral("Понятно");

// The access card.
inline const QString suspended = QStringLiteral("Доступ приостановлен — напишите в поддержку");
inline const QString ended = QStringLiteral("Доступ закончился — продлите его");
inline const QString unlimited = QStringLiteral("Доступ без срока");
inline const QString trialPeriod = QStringLiteral("Пробный период");
inline const QString accessPeriod = QStringLiteral("Доступ");
inline const QString lastDay = QStringLiteral("последний день");
inline const QString connections = QStringLiteral("Подключений: ");
inline const QString paymentMarked = QStringLiteral("Оплата отмечена — ждём подтверждения");
inline const QString pay = QStringLiteral("Оплатить");

// Ad blocking.
inline const QString adsTitle = QStringLiteral("Блокировать рекламу и трекеры");
inline const QString adsSubtitle = QStringLiteral("Меньше слежки, страницы грузятся быстрее");

// Names a screen reader says for the unlabelled parts.
inline const QString copyNumber = QStringLiteral("Скопировать номер");
inline const QString refreshingName = QStringLiteral("Обновляем данные");

// Menu rows.
inline const QString rowDevices = QStringLiteral("Устройства");
inline const QString rowSupport = QStringLiteral("Поддержка");
inline const QString rowSupportNew = QStringLiteral("Поддержка • новый ответ");
inline const QString rowSimplex = QStringLiteral("Мессенджер SimpleX");
inline const QString rowInvite = QStringLiteral("Пригласить друга");
inline const QString rowLog = QStringLiteral("Журнал подключения");
inline const QString rowDelete = QStringLiteral("Удалить аккаунт");
inline const QString rowLogout = QStringLiteral("Выйти");

// Welcome and login.
inline const QString subtitle = QStringLiteral("Защищённый интернет одной кнопкой");
inline const QString startTrial = QStringLiteral("Начать — 7 дней бесплатно");
inline const QString registering = QStringLiteral("Подключаем…");
inline const QString consent =
    QStringLiteral("Нажимая «Начать», вы соглашаетесь с политикой конфиденциальности");
inline const QString haveAccount = QStringLiteral("У меня уже есть аккаунт");
inline const QString loginTitle = QStringLiteral("Вход по коду");
inline const QString loginHelp =
    QStringLiteral("Где взять код:\n• на устройстве, где Тамрик уже работает: «Устройства» → "
                   "«Код для входа»;\n• или в нашем Telegram-боте: кнопка «📲 Приложение».");
inline const QString loginHint = QStringLiteral("8 цифр");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString loginButton = QStringLiteral("Войти");

// Account actions.
inline const QString payAmountPrefix = QStringLiteral("Оплата: ");
inline const QString payAmountSuffix = QStringLiteral(" ₽ в месяц");
inline const QString payIdPrefix = QStringLiteral("В комментарии к переводу укажите номер: ");
inline const QString paidButton = QStringLiteral("Я оплатил");
inline const QString failed = QStringLiteral("Не получилось: ");
inline const QString updateFailed = QStringLiteral("Не получилось обновить: ");
inline const QString deleteTitle = QStringLiteral("Удалить аккаунт?");
inline const QString deleteText = QStringLiteral(
    "Доступ на всех устройствах сразу отключится, данные аккаунта удалятся. Вернуть нельзя.");
inline const QString deleteButton = QStringLiteral("Удалить");
inline const QString deleted = QStringLiteral("Аккаунт удалён");
inline const QString invitePrefix =
    QStringLiteral("Тамрик — защищённый интернет одной кнопкой, 7 дней бесплатно: ");
inline const QString inviteCopied = QStringLiteral("Ссылка скопирована — отправьте её другу");

} // namespace tamrik::homeText
