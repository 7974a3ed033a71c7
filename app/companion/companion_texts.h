/*
 * Holds the Russian wording of the tray, the desktop notices and the window messages as inline
 * constants, so the sources that include it share one object for each text. Some texts are whole
 * sentences, some have %1 and %2 to fill, and some end in a colon and a space because a reason is
 * appended. trayLook builds its tooltip and menu line from here, and DesktopNotices::show sends
 * appName with each notice.
 */
#pragma once

#include <QString>

// The companion's texts: the tray's menu and tooltip, the notices, its messages.
namespace tamrik::companion_texts {
inline const QString appName = QStringLiteral("Тамрик");
inline const QString open = QStringLiteral("Открыть Тамрик");
// trayLook picks this text for Off alone; Working, NoLink and Protected show the disconnect text
// instead.
inline const QString connect = QStringLiteral("Включить защиту");
inline const QString disconnect = QStringLiteral("Выключить защиту");
inline const QString autostart = QStringLiteral("Запускать при входе в систему");
inline const QString quit = QStringLiteral("Выход");
inline const QString trayName = QStringLiteral("Тамрик: значок в области уведомлений");
// "Тамрик, сборка 47 · ядро Xray 25.1.30"
inline const QString versionLine = QStringLiteral("Тамрик, сборка %1 · ядро %2");
// Has no place for an engine version: a second arg() would find no marker and leave the text
// unchanged.
inline const QString versionLineUnknown = QStringLiteral("Тамрик, сборка %1 · версия ядра неизвестна");

inline const QString droppedTitle = QStringLiteral("Защита отключилась");
inline const QString engineEnded =
    QStringLiteral("Программа туннеля завершила работу. Настройки прокси возвращены: интернет "
                   "идёт напрямую, без защиты. Откройте Тамрик, чтобы включить её снова.");
inline const QString linkLost =
    QStringLiteral("Нет связи с сервером: туннель запущен, но интернет через него не "
                   "отвечает. Тамрик проверит связь снова.");
inline const QString backTitle = QStringLiteral("Защита снова работает");
inline const QString linkBack = QStringLiteral("Связь с сервером восстановилась, интернет защищён.");

inline const QString hiddenTitle = QStringLiteral("Тамрик работает в фоне");
// Names the menu line by its wording, so «Выход» here has to stay equal to quit.
inline const QString hiddenToTray =
    QStringLiteral("Окно закрыто, а защита включена: Тамрик следит за ней из области "
                   "уведомлений. Щёлкните значок, чтобы открыть окно, или выберите «Выход» в "
                   "его меню.");
inline const QString minimizedNoTray =
    QStringLiteral("Окно свёрнуто, а не закрыто: пока защита включена, Тамрик следит за ней. "
                   "Выключите защиту, чтобы закрыть приложение.");

inline const QString networkChanged = QStringLiteral("Сеть изменилась — проверяем связь");
inline const QString woke = QStringLiteral("Компьютер проснулся — проверяем связь");

inline const QString noTray =
    QStringLiteral("Значок в области уведомлений недоступен: на этом рабочем столе нет панели "
                   "для значков. Закрытое при включённой защите окно сворачивается.");
// The reasons sent by DesktopNotices::failed start in lower case and have no full stop, so they
// can follow this colon.
inline const QString noNotices = QStringLiteral("Уведомления рабочего стола недоступны: ");
inline const QString autostartFailed = QStringLiteral("Не удалось изменить автозапуск: ");
} // namespace tamrik::companion_texts
