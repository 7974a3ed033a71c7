/*
 * Holds the Russian wording of the welcome and home screens once, as shared constants, and hands
 * part of it to QML. C++ code fills the %1, %2 and %3 markers with arg() and passes the finished
 * lines on through HomeState. HomeTexts copies the fixed texts into read-only properties of a
 * singleton. Texts that need a value, or that switch with the state, such as the start and update
 * labels, are not among its properties. A new fixed text for QML therefore needs three entries:
 * the constant, the property and the member.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

// Every text the home controller, the welcome screen and the home screen show, in one
// place. The controller composes its lines from these with arg(); the screens read theirs
// from HomeTexts below, whose every name qmllint checks.
namespace tamrik::homeText {

// inline makes each constant a single object shared by all sources that include this header, and
// QStringLiteral lays out its characters at compile time.
inline const QString appName = QStringLiteral("Тамрик");

// The connect button's states.
inline const QString working = QStringLiteral("Подключаемся…");
// The same words as noServer below, yet a separate constant: a change to one does not reach the
// other.
inline const QString noLink = QStringLiteral("Нет связи с сервером");
// Not simply named protected, since that is a C++ keyword.
inline const QString isProtected = QStringLiteral("Интернет защищён");
// Nothing on the computer goes through the engine by itself: the port follows.
inline const QString coreRuns = QStringLiteral("Ядро работает: 127.0.0.1:%1");
inline const QString off = QStringLiteral("Выключено");
// What a press does, as a screen reader names the button.
inline const QString connectOn = QStringLiteral("Включить защиту");
// Names the press, not the state: this one offers to switch the protection off, so it belongs to a
// button that is on.
inline const QString connectOff = QStringLiteral("Выключить защиту");
inline const QString connectWait = QStringLiteral("Подождите");
// The traffic line, and the same in words: received, then sent.
inline const QString traffic = QStringLiteral("↓ %1   ↑ %2");
// The markers keep the order of the line above, %1 received and %2 sent, so the same two values
// fit both.
inline const QString trafficSpoken = QStringLiteral("Получено %1, отправлено %2");

inline const QString device = QStringLiteral("Устройство: %1");
inline const QString failureLine = QStringLiteral("Не подключилось: %1");
inline const QString connectFailed = QStringLiteral("Не удалось подключиться: %1");
// Begins in lower case so that it reads on after a colon: "Не подключилось: ядро остановилось без
// объяснения".
inline const QString coreStoppedSilently = QStringLiteral("ядро остановилось без объяснения");
inline const QString noServer = QStringLiteral("Нет связи с сервером");
// The account card when the record came but could not be read.
inline const QString recordUnreadable = QStringLiteral("Сервер ответил непонятно: %1");
inline const QString loginExpired = QStringLiteral("Вход устарел — войдите заново");
inline const QString loading = QStringLiteral("Загружаем данные…");

// The preferences could not be opened at start-up.
inline const QString storeUnopened = QStringLiteral("Не получилось открыть настройки");
// Quotes the label of storeRetry, so the two change together. The pieces are joined by the
// compiler with nothing between them; the space at the end of a piece is what keeps the words
// apart.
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
// HomeState::updateLabel() shows this one at rest and updateRunning while an update is under way,
// when the button is also disabled.
inline const QString updateButton = QStringLiteral("Обновить");
inline const QString updateRunning = QStringLiteral("Скачиваем…");
inline const QString noticesDone = QStringLiteral("Понятно");

// The access card.
inline const QString suspended = QStringLiteral("Доступ приостановлен — напишите в поддержку");
inline const QString ended = QStringLiteral("Доступ закончился — продлите его");
inline const QString unlimited = QStringLiteral("Доступ без срока");
// This and accessPeriod are names to put in for %1 of period or termUnreadable, so they carry no
// end date or punctuation of their own.
inline const QString trialPeriod = QStringLiteral("Пробный период");
inline const QString accessPeriod = QStringLiteral("Доступ");
// Lower case, as it fits inside the brackets of period in place of a count of days.
inline const QString lastDay = QStringLiteral("последний день");
inline const QString connections = QStringLiteral("Подключений: %1");
// The status line of a period: the period's name, its end, the days left.
inline const QString period = QStringLiteral("%1 до %2 (%3)");
// The abbreviation avoids the Russian plural forms (1 день, 2 дня, 5 дней). With 5 it gives "5
// дн.", and a whole line can read "Пробный период до 12 мая (5 дн.)".
inline const QString daysLeft = QStringLiteral("%1 дн.");
// The term the service sent could not be read: no date and no count rather than false ones.
inline const QString termUnreadable = QStringLiteral("%1: срок не удалось прочитать");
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
// The third form of the support row: it says that the check for replies failed, where the plain
// row would look like no news.
inline const QString rowSupportUnknown =
    QStringLiteral("Поддержка • не удалось узнать о новых ответах");
inline const QString rowSimplex = QStringLiteral("Мессенджер SimpleX");
inline const QString rowInvite = QStringLiteral("Пригласить друга");
inline const QString rowLog = QStringLiteral("Журнал подключения");
inline const QString rowDelete = QStringLiteral("Удалить аккаунт");
inline const QString rowLogout = QStringLiteral("Выйти");

// Welcome and login.
inline const QString subtitle = QStringLiteral("Защищённый интернет одной кнопкой");
// The seven days are written here and again in invite, and consent quotes the first word; a change
// here has to be carried to both.
inline const QString startTrial = QStringLiteral("Начать — 7 дней бесплатно");
inline const QString registering = QStringLiteral("Подключаем…");
inline const QString consent =
    QStringLiteral("Нажимая «Начать», вы соглашаетесь с политикой конфиденциальности");
inline const QString haveAccount = QStringLiteral("У меня уже есть аккаунт");
inline const QString loginTitle = QStringLiteral("Вход по коду");
// The \n breaks set the two ways to get a code on lines of their own. The first quotes the menu
// row rowDevices, so renaming that row means changing this text too.
inline const QString loginHelp =
    QStringLiteral("Где взять код:\n• на устройстве, где Тамрик уже работает: «Устройства» → "
                   "«Код для входа»;\n• или в нашем Telegram-боте: кнопка «📲 Приложение».");
// Agrees with HomeState::codeInput(), which keeps at most eight digits.
inline const QString loginHint = QStringLiteral("8 цифр");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString loginButton = QStringLiteral("Войти");

// Account actions.
inline const QString payAmount = QStringLiteral("Оплата: %1 ₽ в месяц");
inline const QString payId = QStringLiteral("В комментарии к переводу укажите номер: %1");
// Takes the place of the whole payAmount line when the record's amount is unreadable, so it has no
// marker.
inline const QString payAmountUnreadable =
    QStringLiteral("Сумму не удалось прочитать — уточните её в поддержке");
inline const QString paidButton = QStringLiteral("Я оплатил");
inline const QString failed = QStringLiteral("Не получилось: %1");
inline const QString updateFailed = QStringLiteral("Не получилось обновить: %1");
inline const QString deleteTitle = QStringLiteral("Удалить аккаунт?");
inline const QString deleteText = QStringLiteral(
    "Доступ на всех устройствах сразу отключится, данные аккаунта удалятся. Вернуть нельзя.");
inline const QString deleteButton = QStringLiteral("Удалить");
inline const QString deleted = QStringLiteral("Аккаунт удалён");
// This is the message meant for the friend, with the link as %1; inviteCopied is what the sender
// is told.
inline const QString invite =
    QStringLiteral("Тамрик — защищённый интернет одной кнопкой, 7 дней бесплатно: %1");
inline const QString inviteCopied = QStringLiteral("Ссылка скопирована — отправьте её другу");

} // namespace tamrik::homeText

namespace tamrik {

// The texts the welcome and home screens show, one constant property each: a misspelt
// name is a qmllint warning, not an empty line.
class HomeTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(QString storeUnopened MEMBER storeUnopened CONSTANT)
    Q_PROPERTY(QString storeHelp MEMBER storeHelp CONSTANT)
    Q_PROPERTY(QString storeRetry MEMBER storeRetry CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString consent MEMBER consent CONSTANT)
    Q_PROPERTY(QString haveAccount MEMBER haveAccount CONSTANT)
    Q_PROPERTY(QString loginTitle MEMBER loginTitle CONSTANT)
    Q_PROPERTY(QString loginHelp MEMBER loginHelp CONSTANT)
    Q_PROPERTY(QString loginHint MEMBER loginHint CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString loginButton MEMBER loginButton CONSTANT)
    Q_PROPERTY(QString batteryTitle MEMBER batteryTitle CONSTANT)
    Q_PROPERTY(QString batteryText MEMBER batteryText CONSTANT)
    Q_PROPERTY(QString batteryButton MEMBER batteryButton CONSTANT)
    Q_PROPERTY(QString updateTitle MEMBER updateTitle CONSTANT)
    Q_PROPERTY(QString noticesDone MEMBER noticesDone CONSTANT)
    Q_PROPERTY(QString paymentMarked MEMBER paymentMarked CONSTANT)
    Q_PROPERTY(QString pay MEMBER pay CONSTANT)
    Q_PROPERTY(QString adsTitle MEMBER adsTitle CONSTANT)
    Q_PROPERTY(QString adsSubtitle MEMBER adsSubtitle CONSTANT)
    Q_PROPERTY(QString paidButton MEMBER paidButton CONSTANT)
    Q_PROPERTY(QString deleteTitle MEMBER deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteText MEMBER deleteText CONSTANT)
    Q_PROPERTY(QString deleteButton MEMBER deleteButton CONSTANT)
    Q_PROPERTY(QString copyNumber MEMBER copyNumber CONSTANT)
    Q_PROPERTY(QString refreshing MEMBER refreshing CONSTANT)

public:
    using QObject::QObject;

private:
    // Each member starts as a copy of its constant; QString shares the characters, so the copies
    // cost little. The MEMBER clauses above name these fields, so a renamed field must be renamed
    // there as well.
    QString appName = homeText::appName;
    QString storeUnopened = homeText::storeUnopened;
    QString storeHelp = homeText::storeHelp;
    QString storeRetry = homeText::storeRetry;
    QString subtitle = homeText::subtitle;
    QString consent = homeText::consent;
    QString haveAccount = homeText::haveAccount;
    QString loginTitle = homeText::loginTitle;
    QString loginHelp = homeText::loginHelp;
    QString loginHint = homeText::loginHint;
    QString cancel = homeText::cancel;
    QString loginButton = homeText::loginButton;
    QString batteryTitle = homeText::batteryTitle;
    QString batteryText = homeText::batteryText;
    QString batteryButton = homeText::batteryButton;
    // Only the banner's title is here; its button label changes during an update and comes from
    // HomeState::updateLabel().
    QString updateTitle = homeText::updateTitle;
    QString noticesDone = homeText::noticesDone;
    QString paymentMarked = homeText::paymentMarked;
    QString pay = homeText::pay;
    QString adsTitle = homeText::adsTitle;
    QString adsSubtitle = homeText::adsSubtitle;
    // The amount, the payment text and the number for the transfer depend on the account record
    // and are read from HomeState instead.
    QString paidButton = homeText::paidButton;
    QString deleteTitle = homeText::deleteTitle;
    QString deleteText = homeText::deleteText;
    QString deleteButton = homeText::deleteButton;
    QString copyNumber = homeText::copyNumber;
    // The one field whose name differs from its constant: QML reads refreshing, the text is
    // refreshingName.
    QString refreshing = homeText::refreshingName;
};

} // namespace tamrik
