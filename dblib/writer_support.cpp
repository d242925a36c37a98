/*
 * Wraps a POSIX file descriptor opened for writing, runs one ODBC statement that changes rows, and
 * reports the current time. File owns its descriptor alone: a move hands it over and leaves the
 * source at -1, so only one object ever closes it. ExecChange turns the driver's answer into a row
 * count or -1.
 */
#include "dblib/writer_support.h"

#include "dblib/data_file.h"
#include "dblib/sql_text_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace kvt::writer {

// O_CLOEXEC keeps the descriptor from passing to programs started by exec; a failed open stores
// -1, which ok() reports.
File::File(const std::string& path, int flags, unsigned mode) noexcept
    : fd_(::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode))) {}

File::~File() noexcept {
    if (fd_ >= 0) ::close(fd_);
}

// The self check matters: without it, moving an object onto itself would close the descriptor it
// then keeps.
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

// pwrite may write fewer bytes than asked, so the loop resumes at position + done: for 100 bytes,
// a first call writing 60 is followed by one writing the last 40 at position + 60. EINTR is
// retried; an error or a zero-byte write gives false.
bool File::WriteAt(std::int64_t position, const unsigned char* data, std::size_t size) noexcept {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, data + done, size - done,
                                   static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t File::Size() const noexcept {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool File::Close() noexcept {
    if (fd_ < 0) return false;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

// An update or delete that matches nothing gives SQL_NO_DATA and counts as 0; when the driver
// cannot report a row count (SQLRowCount fails or gives a negative value) the statement still
// succeeded, and 1 is returned.
std::int64_t ExecChange(odbc::Statement& st, const std::string& sql) {
    const SQLRETURN rc = st.Check(SQLExecDirect(
        st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
    if (rc == SQL_NO_DATA) return 0;
    if (!odbc::Succeeded(rc)) return -1;
    SQLLEN rows = 0;
    if (!odbc::Succeeded(st.Check(SQLRowCount(st.get(), &rows))) || rows < 0) return 1;
    return static_cast<std::int64_t>(rows);
}

double NowEpoch() {
    using namespace std::chrono;
    // Fractional seconds, as a double.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string NowCatalogueDate() { return sql::CatalogueDate(ToLocalTime(NowEpoch())); }

}  // namespace kvt::writer
