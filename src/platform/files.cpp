#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

std::string describeErrno() {
    return std::strerror(errno);
}

fs::path temporarySibling(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return tmp;
}

} // namespace

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError("nie można otworzyć pliku " + path.string() + ": " + describeErrno());
    std::error_code ec;
    const bool regular = fs::is_regular_file(path, ec);
    std::string bytes;
    if (regular) {
        bytes.resize(static_cast<std::size_t>(fs::file_size(path, ec)));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        // Pipes and the like have no size in advance: read them to their end.
        std::ostringstream buffer;
        buffer << in.rdbuf();
        bytes = std::move(buffer).str();
    }
    if (in.bad())
        throw FileError("nie można odczytać pliku " + path.string());
    return bytes;
}

std::string readText(const fs::path& path) {
    const std::string bytes = readFileBytes(path);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

std::optional<std::string> tryReadFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    try {
        return readFileBytes(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::string readLastPath(const fs::path& lastPathFile) {
    return tryReadFile(lastPathFile).value_or(".");
}

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
    const fs::path tmp = temporarySibling(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw FileError("nie można zapisać pliku " + path.string() + ": " + describeErrno());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw FileError("nie można zapisać pliku " + path.string());
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileError("nie można zapisać pliku " + path.string() + ": " + ec.message());
    }
}

std::string toPlatformLineEnds(std::string_view text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
#else
    return std::string(text);
#endif
}

void writeTextAtomic(const fs::path& path, std::string_view text) {
    writeFileAtomic(path, toPlatformLineEnds(text));
}

void copyFileReplacing(const fs::path& from, const fs::path& to) {
    const fs::path tmp = temporarySibling(to);
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(tmp, fs::status(from).permissions(), ec);
    if (!ec)
        fs::rename(tmp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileError("nie można skopiować pliku " + from.string() + " do " + to.string() + ": " +
                        ec.message());
    }
}

void enterResourceFolder(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec)
        throw FileError("nie można przejść do folderu zasobów " + path + ": " + ec.message());
}

} // namespace sonavel
