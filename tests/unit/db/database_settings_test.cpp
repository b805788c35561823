#include "db/database_error.h"
#include "db/database_settings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavel {
namespace {

struct UrlCase {
    const char* url;
    const char* user;
    const char* password;
    const char* host;
    unsigned port;
    const char* database;
};

TEST(DatabaseUrl, AcceptedForms) {
    const std::vector<UrlCase> cases{
        {"mysql://lab:tajne@db.lab.local:3307/wyniki?charset=utf8mb4", "lab", "tajne", "db.lab.local", 3307,
         "wyniki"},
        {"mysql+mysqldb://lab:tajne@10.0.0.5/wyniki", "lab", "tajne", "10.0.0.5", 3306, "wyniki"},
        {"mysql+pymysql://lab@127.0.0.1:4000/wyniki", "lab", "", "127.0.0.1", 4000, "wyniki"},
        // Percent-encoded reserved characters in the password and a Polish database name.
        {"mysql://lab:p%40ss%3Aw%2Fo%25rd@host/baza_łódź", "lab", "p@ss:w/o%rd", "host", 3306, "baza_łódź"},
        {"  mysql://lab:x@host/db  ", "lab", "x", "host", 3306, "db"},
    };
    for (const auto& c : cases) {
        const DatabaseSettings settings = parseDatabaseUrl(c.url);
        EXPECT_EQ(settings.user, c.user) << c.url;
        EXPECT_EQ(settings.password, c.password) << c.url;
        EXPECT_EQ(settings.host, c.host) << c.url;
        EXPECT_EQ(settings.port, c.port) << c.url;
        EXPECT_EQ(settings.database, c.database) << c.url;
    }
}

TEST(DatabaseUrl, MalformedUrlsSayHowTheyShouldLookAndHideThePassword) {
    for (const char* url :
         {"postgres://lab:sekret123@host/db", "mysql://lab:sekret123@host", "mysql://lab:sekret123@/db",
          "mysql://:sekret123@host/db", "mysql://lab:sekret123@host:99999/db", "lab:sekret123@host/db",
          "mysql://lab:sekret123@host/db/extra", ""}) {
        try {
            parseDatabaseUrl(url);
            ADD_FAILURE() << "accepted " << url;
        } catch (const DatabaseError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("mysql://użytkownik:hasło@host:port/baza?charset=utf8mb4"),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.find("sekret123"), std::string::npos) << message;
        }
    }
}

TEST(DatabaseUrl, MaskedFormNeverShowsThePassword) {
    const auto settings = parseDatabaseUrl("mysql://lab:sekret123@host:3307/wyniki");
    EXPECT_EQ(settings.maskedUrl(), "mysql://lab:***@host:3307/wyniki");
}

} // namespace
} // namespace sonavel
