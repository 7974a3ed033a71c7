#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace tamrik {

// The start with the system for this user: a start that way opens hidden in the tray
// (the host's start-hidden argument). Failures throw AppError with a Russian message.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual QCoro::Task<bool> enabled() = 0;
    virtual QCoro::Task<> setEnabled(bool on) = 0;

    // The system's own: the Run key on Windows, an XDG autostart entry elsewhere, both
    // for the running executable.
    static std::unique_ptr<Autostart> forThisSystem();
};

// Windows: the value "Tamrik" of the per-user Run key, through reg.
class RunKeyAutostart : public Autostart {
public:
    // program: the executable's native path.
    explicit RunKeyAutostart(QString program, QString valueName = QStringLiteral("Tamrik"));
    QCoro::Task<bool> enabled() override;
    QCoro::Task<> setEnabled(bool on) override;
    // The command the value holds: the quoted path and the start-hidden argument.
    QString command() const;

private:
    QString program;
    QString valueName;
};

// Linux and the like: "tamrik.desktop" in the user's autostart folder.
class XdgAutostart : public Autostart {
public:
    // folder: the autostart folder ($XDG_CONFIG_HOME/autostart); program: the executable.
    XdgAutostart(QString folder, QString program);
    QCoro::Task<bool> enabled() override;
    QCoro::Task<> setEnabled(bool on) override;
    QString entryPath() const;
    // The entry's text, its Exec line quoted as desktop entries want.
    QByteArray entry() const;
    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static QString userFolder();

private:
    void write() const;
    void remove() const;

    QString folder;
    QString program;
};

} // namespace tamrik
