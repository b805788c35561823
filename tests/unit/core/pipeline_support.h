#pragma once

// Helpers of the report pipeline tests: scratch folders, restoring the working folder and the
// environment, reading PDFs back, and dialogs that record what they were asked.

#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel::test {

namespace fs = std::filesystem;

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "sonavel-pipeline-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class WorkingFolderGuard {
public:
    WorkingFolderGuard() : saved_(fs::current_path()) {}
    ~WorkingFolderGuard() { fs::current_path(saved_); }
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

private:
    fs::path saved_;
};

// Sets (or with nothing, unsets) one environment variable for the guard's lifetime.
class EnvironmentGuard {
public:
    EnvironmentGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            saved_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~EnvironmentGuard() {
        if (saved_)
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

inline std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWhole(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The text of a PDF as pdftotext reads it. The paths of these tests hold no single quote.
inline std::string pdfText(const fs::path& pdf) {
    const std::string command = "pdftotext -q '" + pdf.string() + "' -";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Answers the yes/no question and records every question and progress call, in order, as text.
class RecordingDialogs final : public Dialogs {
public:
    explicit RecordingDialogs(bool answer) : answer_(answer) {}

    bool askYesNo(const std::string& title, const std::string& question) override {
        events.push_back("ask " + title + " | " + question);
        return answer_;
    }
    // Repeated calls with the same state keep the window alive while the engine runs; recorded once.
    void showProgress(const std::string& what, int done, int total) override {
        const std::string event =
            "progress " + what + " " + std::to_string(done) + "/" + std::to_string(total);
        if (events.empty() || events.back() != event)
            events.push_back(event);
    }
    void closeProgress() override { events.push_back("close"); }

    std::string openFile(const FileRequest&) override { throw unexpected(); }
    std::vector<std::string> openFiles(const FileRequest&) override { throw unexpected(); }
    std::string chooseFolder(const std::string&) override { throw unexpected(); }
    std::optional<int> askInteger(const std::string&, const std::string&, int, int) override {
        throw unexpected();
    }
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts&) override {
        throw unexpected();
    }
    EntryChoice chooseEntry(const std::vector<std::string>&, const std::string&) override {
        throw unexpected();
    }

    std::vector<std::string> events;

private:
    static std::logic_error unexpected() {
        return std::logic_error("the pipeline asked an unexpected dialog");
    }
    bool answer_;
};

} // namespace sonavel::test
