#include "db/database_settings.h"

#include "db/database_error.h"
#include "settings/settings.h"

#include <QUrl>

namespace sonavel {
namespace {

constexpr const char* urlShape = "mysql://użytkownik:hasło@host:port/baza?charset=utf8mb4";

[[noreturn]] void badUrl(const std::string& reason) {
    throw DatabaseError("Nieprawidłowy adres bazy danych DATABASE_URL: " + reason +
                        ". Adres powinien mieć postać " + urlShape);
}

} // namespace

std::string DatabaseSettings::maskedUrl() const {
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "mysql://" + user + (password.empty() ? "" : ":***") + "@" + shownHost + ":" +
           std::to_string(port) + "/" + database;
}

DatabaseSettings parseDatabaseUrl(const std::string& text) {
    const QString raw = QString::fromStdString(trimmedSetting(text));
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid())
        badUrl("nie da się go odczytać");
    const QString scheme = url.scheme().toLower();
    if (scheme != "mysql" && !scheme.startsWith("mysql+"))
        badUrl("nieobsługiwany schemat \"" + scheme.toStdString() + "\"");
    DatabaseSettings settings;
    settings.user = url.userName(QUrl::FullyDecoded).toStdString();
    settings.password = url.password(QUrl::FullyDecoded).toStdString();
    settings.host = url.host(QUrl::FullyDecoded).toStdString();
    const int port = url.port(3306);
    if (port <= 0)
        badUrl("nieprawidłowy port");
    settings.port = static_cast<unsigned>(port);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith('/'))
        path.remove(0, 1);
    settings.database = path.toStdString();
    if (settings.host.empty())
        badUrl("brak nazwy serwera");
    if (settings.user.empty())
        badUrl("brak nazwy użytkownika");
    if (settings.database.empty() || path.contains('/'))
        badUrl("brak nazwy bazy danych po ukośniku");
    return settings;
}

DatabaseSettings databaseSettings() {
    const auto url = settingValue("DATABASE_URL");
    if (!url)
        throw DatabaseError("Nie podano adresu bazy danych: ustaw zmienną środowiskową DATABASE_URL "
                            "albo wpis DATABASE_URL w pliku sonavel.ini obok programu lub w "
                            "~/.config/sonavel/ (postać: " +
                            std::string(urlShape) + ")");
    return parseDatabaseUrl(*url);
}

} // namespace sonavel
