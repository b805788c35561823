#pragma once

// Update sites, packages and installations in temporary folders for the update tests: a real HTTP
// server on 127.0.0.1, a server that never answers, one that trickles, and tar.gz packages written
// entry by entry.

#include "support/whole_files.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sonavel::testing_update {

namespace fs = std::filesystem;

using test::readWhole;

// Writes a file with its folders and its mode.
inline void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    test::writeWhole(path, bytes);
    fs::permissions(path, mode);
}

// Everything below a folder: files with their bytes, links with their targets, folders by name.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    if (!fs::exists(folder))
        return items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            items[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            items[name] = "/";
        else
            items[name] = readWhole(it->path());
    }
    return items;
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One entry of a hand-made package, hostile ones included.
struct PackageItem {
    enum Kind { file, folder, symlink, hardlink, fifo, device } kind = file;
    std::string name;
    std::string content; // a file's bytes, a link's target
    int mode = 0644;
};

inline void writeTarGz(const fs::path& path, const std::vector<PackageItem>& items) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const PackageItem& item : items) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        switch (item.kind) {
        case PackageItem::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
            break;
        case PackageItem::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case PackageItem::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.content.c_str());
            break;
        case PackageItem::hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.content.c_str());
            break;
        case PackageItem::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        case PackageItem::device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << item.name;
        if (item.kind == PackageItem::file)
            archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// The entry names of a package with their types: "name" for files, "name/" for folders,
// "name -> target" for links.
inline std::vector<std::string> packageEntries(const fs::path& path) {
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    std::vector<std::string> names;
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return names;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry);
        if (archive_entry_filetype(entry) == AE_IFDIR && !name.ends_with('/'))
            name += "/";
        else if (archive_entry_filetype(entry) == AE_IFLNK)
            name += std::string(" -> ") + archive_entry_symlink(entry);
        names.push_back(name);
    }
    return names;
}

// `python3 -m http.server` serving a folder on 127.0.0.1 at a port the system picks.
class HttpSite {
public:
    explicit HttpSite(const fs::path& folder) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string directory = folder.string();
        const char* argv[] = {"python3", "-u",        "-m",          "http.server",     "0",
                              "--bind",  "127.0.0.1", "--directory", directory.c_str(), nullptr};
        const int failed =
            posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start python3 -m http.server");
        }
        // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
        std::string banner;
        char c = 0;
        while (banner.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1)
            banner.push_back(c);
        ::close(out[0]);
        const auto at = banner.find(" port ");
        if (at == std::string::npos)
            throw std::runtime_error("http.server did not start: " + banner);
        port_ = std::stoi(banner.substr(at + 6));
    }
    ~HttpSite() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    HttpSite(const HttpSite&) = delete;
    HttpSite& operator=(const HttpSite&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

// A port on 127.0.0.1 that accepts connections (the system completes them) but never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// An HTTP site on 127.0.0.1 serving a folder, one connection at a time, that sends the files named in
// `trickled` one byte per `interval` after a prompt answer: a site that answers and never finishes.
// Every other file comes whole at once; a missing one gets 404.
class TricklingSite {
public:
    TricklingSite(const fs::path& folder, std::set<std::string> trickled, std::chrono::milliseconds interval)
        : folder_(folder), trickled_(std::move(trickled)), interval_(interval),
          server_([this](std::stop_token stop) { serve(stop); }) {}
    ~TricklingSite() {
        server_.request_stop();
        server_.join();
    }
    TricklingSite(const TricklingSite&) = delete;
    TricklingSite& operator=(const TricklingSite&) = delete;

    std::string url() const { return listener_.url(); }

private:
    // Waits for `fd` to be ready for `events`, a tenth of a second at a time, until the site stops.
    static bool ready(int fd, short events, const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd watched{fd, events, 0};
            if (::poll(&watched, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void serve(const std::stop_token& stop) {
        while (ready(listener_.descriptor(), POLLIN, stop)) {
            const int client = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answer(client, stop);
            ::close(client);
        }
    }

    // The requested name from "GET /name HTTP/1.1", once the request's head is in.
    static std::string requestedName(int client, const std::stop_token& stop) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && ready(client, POLLIN, stop)) {
            const ssize_t read = ::recv(client, buffer, sizeof buffer, 0);
            if (read <= 0)
                return {};
            request.append(buffer, static_cast<std::size_t>(read));
        }
        const auto start = request.find(" /");
        const auto end = request.find(' ', start + 2);
        return start == std::string::npos || end == std::string::npos
                   ? std::string()
                   : request.substr(start + 2, end - start - 2);
    }

    static bool send(int client, const std::string& bytes) {
        return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    void answer(int client, const std::stop_token& stop) {
        const std::string name = requestedName(client, stop);
        const fs::path file = folder_ / name;
        if (name.empty() || !fs::is_regular_file(file)) {
            send(client, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::string bytes = readWhole(file);
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        if (!trickled_.contains(name)) {
            send(client, head + bytes);
            return;
        }
        if (!send(client, head))
            return;
        std::mutex mutex;
        std::condition_variable_any paced;
        std::unique_lock lock(mutex);
        for (const char byte : bytes) {
            if (!send(client, std::string(1, byte)) ||
                paced.wait_for(lock, stop, interval_, [] { return false; }) || stop.stop_requested())
                return;
        }
    }

    // The socket a silent server listens on; this site answers what it accepts.
    SilentServer listener_;
    fs::path folder_;
    std::set<std::string> trickled_;
    std::chrono::milliseconds interval_;
    std::jthread server_;
};

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
inline std::string refusedUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

} // namespace sonavel::testing_update
