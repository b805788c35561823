/*
 * Runs a MariaDB server of the test's own through scripts/local-db, with SONAVEL_DB_DIR pointing
 * at a fresh temporary folder so its files and socket stay apart from the shared server. The
 * constructor starts it and asks the script for its URL, and the destructor stops it. killHard
 * reads the PID from server.pid, sends SIGKILL and polls /proc until the process is gone or only a
 * zombie. UrlOverride sets DATABASE_URL for one scope and writes the earlier value back at its
 * end.
 */
#include "support/private_server.h"

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace sonavel::testing {

namespace {

// A process that is gone or only a zombie waiting to be reaped has stopped serving.
bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // /proc/<pid>/stat reads as "pid (name) state ...", and the name may hold spaces or
    // parentheses, so the state letter is taken two characters after the last ')'. For "42
    // (mariadbd) Z ..." that letter is 'Z', which counts as stopped. A line too short to reach it
    // counts as alive.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

} // namespace

PrivateServer::PrivateServer() {
    start();
    url_ = script("url");
    // The script's output ends with a line break; trailing '\n' and '\r' are trimmed so the URL
    // parses.
    while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r'))
        url_.pop_back();
}

PrivateServer::~PrivateServer() {
    // Failures of the stop script are swallowed, since a destructor that throws while an assertion
    // unwinds ends the program.
    try {
        stop();
    } catch (const std::exception&) {
    }
}

std::string PrivateServer::script(const std::string& command) {
    // The script finds its data folder through SONAVEL_DB_DIR; anything else comes from the test's
    // own environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SONAVEL_DB_DIR", QString::fromStdString(folder_.path().string()));
    const test::Finished run =
        test::ChildProcess({QString::fromStdString(command)}, environment,
                           {.program = std::filesystem::path(SONAVEL_SOURCE_DIR) / "scripts/local-db"})
            .finish(std::chrono::minutes(3));
    if (run.exitCode != 0)
        throw std::runtime_error("scripts/local-db " + command + " failed: " + run.err);
    return run.out;
}

void PrivateServer::start() {
    script("start");
}

void PrivateServer::stop() {
    script("stop");
}

void PrivateServer::killHard() {
    std::ifstream pidFile(folder_.path() / "server.pid");
    pid_t pid = 0;
    if (!(pidFile >> pid) || pid <= 0)
        throw std::runtime_error("no server.pid in " + folder_.path().string());
    // ESRCH means the process is already gone, which is the state the caller wants.
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH)
        throw std::runtime_error("kill -9 failed");
    // Up to 600 polls 20 ms apart, so about 12 seconds before giving up.
    for (int attempt = 0; attempt < 600 && processAlive(pid); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (processAlive(pid))
        throw std::runtime_error("the killed server is still running");
}

UrlOverride::UrlOverride(const std::string& url) {
    if (const char* saved = std::getenv("DATABASE_URL"))
        saved_ = saved;
    ::setenv("DATABASE_URL", url.c_str(), 1);
}

UrlOverride::~UrlOverride() {
    ::setenv("DATABASE_URL", saved_.c_str(), 1);
}

} // namespace sonavel::testing
