// GIO's headers name a structure member "signals", which Qt keeps as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "gnome_proxy_settings.h"

#include "base/error.h"
#include "kde_proxy_settings.h"

#include <QProcessEnvironment>
#include <cstring>

namespace tamrik {

using namespace Qt::StringLiterals;

namespace {
constexpr const char* schema = "org.gnome.system.proxy";

// A reference of GLib's own, let go of when it goes.
template <typename T, auto release> struct Held {
    T* p = nullptr;
    explicit Held(T* p = nullptr) : p(p) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p)
            release(p);
    }
    explicit operator bool() const { return p != nullptr; }
};
using Variant = Held<GVariant, g_variant_unref>;
using Schema = Held<GSettingsSchema, g_settings_schema_unref>;
using SchemaKey = Held<GSettingsSchemaKey, g_settings_schema_key_unref>;
using Text = Held<gchar, g_free>;
using Error = Held<GError, g_error_free>;

// A value in the text form it is saved in.
QString printed(GVariant* value) {
    const Text text(g_variant_print(value, TRUE));
    return QString::fromUtf8(text.p);
}

} // namespace

struct GnomeProxySettings::Schemas {
    GSettings* root = nullptr;
    GSettings* http = nullptr;
    GSettings* https = nullptr;

    Schemas() = default;
    Schemas(const Schemas&) = delete;
    Schemas& operator=(const Schemas&) = delete;
    ~Schemas() {
        for (GSettings* s : {root, http, https})
            if (s)
                g_object_unref(s);
    }

    // "http.port" → the http part's object and "port".
    std::pair<GSettings*, QByteArray> place(const QString& name) const {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return {root, name.toUtf8()};
        return {name.left(dot) == u"http"_s ? http : https, name.mid(dot + 1).toUtf8()};
    }

    std::optional<QString> read(const QString& name) const {
        const auto [settings, key] = place(name);
        const Variant value(g_settings_get_value(settings, key.constData()));
        if (!value)
            return std::nullopt;
        return printed(value.p);
    }

    // A saved text as a value of its key's type, and whether that type allows it; none
    // (and why) when it does not.
    GVariant* parse(const QString& name, const QString& text, QString* why) const {
        const auto [settings, key] = place(name);
        GSettingsSchema* owned = nullptr;
        g_object_get(settings, "settings-schema", &owned, nullptr);
        const Schema schemaOf(owned);
        const SchemaKey keyOf(g_settings_schema_get_key(schemaOf.p, key.constData()));
        GError* parseError = nullptr;
        GVariant* value = g_variant_parse(g_settings_schema_key_get_value_type(keyOf.p),
                                          text.toUtf8().constData(), nullptr, nullptr,
                                          &parseError);
        const Error error(parseError);
        if (!value) {
            *why = name + u": значение "_s + text + u" не читается ("_s +
                   QString::fromUtf8(error.p->message) + u")"_s;
        } else if (!g_settings_schema_key_range_check(keyOf.p, value)) {
            *why = name + u": значение "_s + text + u" вне допустимого"_s;
            g_variant_unref(value);
            value = nullptr;
        }
        return value;
    }

    // Hands one value (none: the key's default) to the store and answers the form it
    // should read back in (none for a default). The empty why when it was taken.
    std::optional<QString> write(const QString& name, const std::optional<QString>& text,
                                 QString* why) const {
        const auto [settings, key] = place(name);
        if (!g_settings_is_writable(settings, key.constData())) {
            *why = name + u" закрыто для записи"_s;
            return std::nullopt;
        }
        if (!text) {
            g_settings_reset(settings, key.constData());
            return std::nullopt;
        }
        const Variant value(parse(name, *text, why));
        if (!value)
            return std::nullopt;
        if (!g_settings_set_value(settings, key.constData(), value.p)) {
            *why = name + u" не записалось"_s;
            return std::nullopt;
        }
        return printed(value.p);
    }

    // Writes the values in their order, then waits once until the store has them all
    // (dconf keeps them in its own service, in the order they were handed over) and reads
    // them back. A value refused at once ends the writing there when stopAtRefusal is
    // set; otherwise every value is written. The empty text when all are kept, else why
    // not for the first that is not.
    QString writeAll(const QList<std::pair<QString, std::optional<QString>>>& values,
                     bool stopAtRefusal) const {
        QString why;
        QList<std::pair<QString, QString>> written; // name, the form it reads back in
        for (const auto& [name, text] : values) {
            QString refused;
            const std::optional<QString> form = write(name, text, &refused);
            if (form)
                written.append({name, *form});
            if (refused.isEmpty())
                continue;
            if (why.isEmpty())
                why = refused;
            if (stopAtRefusal)
                break;
        }
        g_settings_sync();
        for (const auto& [name, form] : written)
            if (read(name) != form)
                return why.isEmpty() ? name + u" не сохранилось"_s : why;
        return why;
    }
};

const QStringList GnomeProxySettings::valueNames = {u"mode"_s,       u"http.host"_s,
                                                    u"http.port"_s,  u"https.host"_s,
                                                    u"https.port"_s, u"ignore-hosts"_s};

GnomeProxySettings::GnomeProxySettings() = default;
GnomeProxySettings::~GnomeProxySettings() = default;

QString GnomeProxySettings::ignoreHosts() {
    return u"['localhost', '127.0.0.0/8', '::1', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16']"_s;
}

GnomeProxySettings::Schemas* GnomeProxySettings::open() {
    if (schemas)
        return schemas.get();
    // GSettings ends the process on a schema or key it does not know: look first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    auto opened = std::make_unique<Schemas>();
    for (const auto& [part, slot] :
         {std::pair{"", &opened->root}, std::pair{".http", &opened->http},
          std::pair{".https", &opened->https}}) {
        const QByteArray id = QByteArray(schema) + part;
        const Schema found(g_settings_schema_source_lookup(source, id.constData(), TRUE));
        if (!found)
            return nullptr;
        for (const QString& name : valueNames) {
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            const QString owner = dot < 0 ? QString() : u"."_s + name.left(dot);
            if (owner == QLatin1StringView(part) &&
                !g_settings_schema_has_key(found.p, name.mid(dot + 1).toUtf8().constData()))
                return nullptr;
        }
        *slot = g_settings_new_full(found.p, nullptr, nullptr);
    }
    schemas = std::move(opened);
    return schemas.get();
}

QCoro::Task<bool> GnomeProxySettings::present() {
    // Without a session bus dconf cannot store anything, though it still reads.
    const QString bus =
        QProcessEnvironment::systemEnvironment().value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    if (bus.isEmpty() || bus.startsWith(u"disabled:"_s))
        co_return false;
    Schemas* s = open();
    if (!s)
        co_return false;
    // GLib's stand-in when no real settings store is there keeps changes in memory.
    GSettingsBackend* backend = nullptr;
    g_object_get(s->root, "backend", &backend, nullptr);
    const char* kind = backend ? G_OBJECT_TYPE_NAME(backend) : "";
    const bool stored = backend && std::strcmp(kind, "GMemorySettingsBackend") != 0 &&
                        std::strcmp(kind, "GNullSettingsBackend") != 0;
    if (backend)
        g_object_unref(backend);
    co_return stored;
}

QCoro::Task<ProxySettings::Values> GnomeProxySettings::read() {
    const Schemas* s = open();
    Values values;
    for (const QString& name : valueNames)
        values << (s ? s->read(name) : std::nullopt);
    co_return values;
}

bool GnomeProxySettings::wellFormed(const QString& saved) const {
    return !saved.trimmed().isEmpty();
}

QCoro::Task<> GnomeProxySettings::switchOn(quint16 port) {
    const Schemas* s = open();
    if (!s)
        throw AppError(u"Не получилось включить системный прокси: нет настроек прокси GNOME"_s);
    const QString host = u"'127.0.0.1'"_s;
    const QString portText = QString::number(port);
    // The mode last: until it says manual, the addresses change nothing.
    const QString why = s->writeAll({{u"http.host"_s, host},
                                     {u"http.port"_s, portText},
                                     {u"https.host"_s, host},
                                     {u"https.port"_s, portText},
                                     {u"ignore-hosts"_s, ignoreHosts()},
                                     {u"mode"_s, u"'manual'"_s}},
                                    true);
    if (!why.isEmpty())
        throw AppError(u"Не получилось включить системный прокси: "_s + why);
    co_return;
}

QCoro::Task<bool> GnomeProxySettings::putBack(Values saved) {
    const Schemas* s = open();
    if (!s)
        co_return false;
    // Every value, even after a refusal.
    QList<std::pair<QString, std::optional<QString>>> values;
    for (qsizetype i = 0; i < saved.size() && i < valueNames.size(); ++i)
        values.append({valueNames[i], saved[i]});
    co_return s->writeAll(values, false).isEmpty();
}

bool GnomeProxySettings::isOwn(const Values& current) const {
    const auto& host = current.value(1);
    const auto& ignore = current.value(5);
    return host && ignore && *host == u"'127.0.0.1'"_s && *ignore == ignoreHosts();
}

bool GnomeProxySettings::pointsAt(const Values& current, quint16 port) const {
    return current.value(0) == u"'manual'"_s && current.value(1) == u"'127.0.0.1'"_s &&
           current.value(2) == QString::number(port);
}

ProxySettings::Values GnomeProxySettings::off() const {
    return {u"'none'"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// A Plasma session names itself "KDE" in XDG_CURRENT_DESKTOP; any other has GNOME's.
std::unique_ptr<ProxySettings> desktopProxySettings() {
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"KDE"_s, Qt::CaseInsensitive))
        return std::make_unique<KdeProxySettings>();
    return std::make_unique<GnomeProxySettings>();
}

} // namespace tamrik
