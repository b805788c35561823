#include "update/archive_errors.h"

#include <archive.h>
#include <cerrno>
#include <cstring>

namespace sonavel {

std::string archiveErrorText(archive* a) {
    const char* text = archive_error_string(a);
    std::string message = text != nullptr ? text : "nieznany błąd biblioteki libarchive";
    // libarchive files its own complaints under codes that would read as unrelated system errors: a
    // damaged archive as EILSEQ, a misuse as EINVAL (its private ARCHIVE_ERRNO_FILE_FORMAT and
    // ARCHIVE_ERRNO_PROGRAMMER), anything else as -1. Only real system errors add their text.
    const int code = archive_errno(a);
    if (code > 0 && code != EILSEQ && code != EINVAL) {
        const std::string reason = std::strerror(code);
        if (message.find(reason) == std::string::npos)
            message += ": " + reason;
    }
    return message;
}

} // namespace sonavel
