/*
 * Opens one piece of a data file and reads its samples as floats, with opening and reading kept
 * apart. Open checks that the path is a regular file, records the data type and byte position, and
 * trims the sample count to the whole samples the file holds from there. Read then reads that many
 * samples by position, either straight into dest or through a byte buffer that ConvertSamples
 * turns into floats. The object owns the descriptor: a move hands it over and leaves the source
 * closed, and the destructor closes it.
 */
#include "dblib/segment_file.h"

#include "dblib/data_file.h"
#include "dblib/db_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace kvt {
namespace {

// Reads size bytes at position. False on a read error, or when the file ends
// before them (it was cut since it was opened).
bool ReadAt(int fd, std::int64_t position, unsigned char* buffer, std::size_t size) noexcept {
    // pread may return fewer bytes than asked, so the loop goes on from position plus the bytes
    // already read, and pread leaves the descriptor's own offset alone.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        // An interrupted call is retried. A return of 0 means the file ended before size bytes,
        // and it fails like an error.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SegmentFile::~SegmentFile() noexcept { Close(); }

SegmentFile::SegmentFile(SegmentFile&& other) noexcept
    : fd_(other.fd_), dataType_(other.dataType_), position_(other.position_), count_(other.count_) {
    // The source keeps -1, so its destructor cannot close the descriptor that this object now
    // owns.
    other.fd_ = -1;
}

SegmentFile& SegmentFile::operator=(SegmentFile&& other) noexcept {
    // Without this test a self-move would close the file and leave the object with nothing open.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        dataType_ = other.dataType_;
        position_ = other.position_;
        count_ = other.count_;
        other.fd_ = -1;
    }
    return *this;
}

void SegmentFile::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int SegmentFile::Open(const std::string& path, int dataType, std::int64_t position,
                      std::int64_t count, std::string* reason) noexcept {
    // Any earlier file is closed first, so a failed Open leaves nothing open.
    Close();
    // Assigning to *reason can throw, and the exception is swallowed to keep Open noexcept.
    const auto fail = [&](const char* why) noexcept {
        Close();
        if (reason != nullptr) {
            try {
                *reason = why;
            } catch (...) {
            }
        }
        return db::kFileOpenFailed;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer for ever. On a regular file it changes nothing.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return fail(std::strerror(errno));
    struct stat st {};
    // fstat works on the descriptor, so it checks the file that was opened rather than whatever
    // the path names now.
    if (::fstat(fd_, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    dataType_ = dataType;
    position_ = position;
    // When SampleSize gives no positive size, 4 bytes per sample are assumed, so the division
    // below never has a zero divisor.
    const std::int64_t size = SampleSize(dataType) > 0 ? SampleSize(dataType) : 4;
    const std::int64_t bytes = static_cast<std::int64_t>(st.st_size);
    // For a 1000-byte file, position 200 and 4-byte samples, held is 200, so a requested count of
    // 250 becomes 200. A position at or past the end gives 0, and a negative count also ends as 0.
    const std::int64_t held = bytes > position ? (bytes - position) / size : 0;
    count_ = static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(count, held)));
    return db::kOk;
}

int SegmentFile::Read(float* dest, std::size_t capacity) noexcept {
    if (fd_ < 0) return db::kFileReadFailed;
    // Capacity 0 reads nothing and returns kOk.
    const std::size_t count = std::min(count_, capacity);
    const std::size_t size = static_cast<std::size_t>(SampleSize(dataType_));
    if (dataType_ == kFloat32 && std::endian::native == std::endian::little) {
        // The stored form is the in-memory form: read straight into the samples.
        return ReadAt(fd_, position_, reinterpret_cast<unsigned char*>(dest), count * size)
                   ? db::kOk
                   : db::kFileReadFailed;
    }
    try {
        // A failed allocation is reported as a read failure, so the exception does not escape a
        // noexcept method.
        std::vector<unsigned char> raw(count * size);
        if (!ReadAt(fd_, position_, raw.data(), raw.size())) return db::kFileReadFailed;
        ConvertSamples(dataType_, raw.data(), count, dest);
        return db::kOk;
    } catch (const std::bad_alloc&) {
        return db::kFileReadFailed;
    }
}

}  // namespace kvt
