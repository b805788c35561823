#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// A set of files written into one folder all or nothing, for files that only make sense together
// (a results workbook and the measurement files it was filled from). Each file is first written to a
// temporary file beside its place; commit() renames them into place only once every one is written.
// A set given up before its commit (an error, a cancel) leaves the folder as it was and removes its
// temporary files. Should a rename fail halfway through the commit, the files renamed before it are
// put back, so the folder holds the previous set again. Temporary files of a run that was killed are
// removed when the same name is staged again (the caller holds the folder's job lock).
class FileSet {
public:
    explicit FileSet(std::filesystem::path folder);
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // The temporary file that becomes `name` in the folder at the commit; the caller fills it.
    std::filesystem::path stage(const std::string& name);
    // Stages `name` with these bytes, or with a copy of the regular file `from` (its permission bits
    // as well); returns the temporary file. A FileError names the file of the set, never the
    // temporary one.
    std::filesystem::path write(const std::string& name, std::string_view bytes);
    std::filesystem::path copy(const std::filesystem::path& from, const std::string& name);

    // Renames every staged file into place; throws FileError naming the file that failed and its
    // reason, after the files renamed before it were put back.
    void commit();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path target(const std::string& name) const { return folder_ / name; }

private:
    struct Staged {
        std::string name;
        std::filesystem::path temporary;
        std::optional<std::filesystem::path> backup; // of the file it replaces, during the commit
    };

    void backUpReplacedFiles();
    // Removes every temporary file and backup the set still has.
    void giveUp() noexcept;
    // Undoes the first `renamed` renames; the names it could not put back.
    std::vector<std::string> putBack(std::size_t renamed);

    std::filesystem::path folder_;
    std::vector<Staged> staged_;
};

} // namespace sonavel
