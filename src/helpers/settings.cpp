#include "helpers/settings.h"

#include "helpers/database/database_error.h"
#include "platform/application_folder.h"

#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace sonavel {
namespace {

constexpr const char* urlShape = "mysql://użytkownik:hasło@host:port/baza?charset=utf8mb4";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void badUrl(const std::string& reason) {
    throw DatabaseError("Nieprawidłowy adres bazy danych DATABASE_URL: " + reason +
                        ". Adres powinien mieć postać " + urlShape);
}

} // namespace

std::filesystem::path userConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "sonavel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "sonavel";
    return {};
}

std::vector<std::filesystem::path> settingsFiles() {
    std::vector<std::filesystem::path> files;
    if (const auto folder = applicationFolder(); !folder.empty())
        files.push_back(folder / "sonavel.ini");
    if (const auto folder = userConfigFolder(); !folder.empty())
        files.push_back(folder / "sonavel.ini");
    return files;
}

std::optional<std::string> settingInFile(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string content = trimmed(line);
        if (content.empty() || content.front() == '#' || content.front() == ';')
            continue;
        const auto equals = content.find('=');
        if (equals != std::string::npos && trimmed(content.substr(0, equals)) == key)
            return trimmed(content.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<std::string> settingValue(const std::string& key) {
    if (const char* value = std::getenv(key.c_str()); value && *value)
        return std::string(value);
    for (const auto& file : settingsFiles())
        if (auto value = settingInFile(file, key))
            return value;
    return std::nullopt;
}

std::string DatabaseSettings::maskedUrl() const {
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "mysql://" + user + (password.empty() ? "" : ":***") + "@" + shownHost + ":" +
           std::to_string(port) + "/" + database;
}

DatabaseSettings parseDatabaseUrl(const std::string& text) {
    const QString raw = QString::fromStdString(trimmed(text));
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
