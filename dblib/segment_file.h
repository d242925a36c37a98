#pragma once
// One planned piece of a data file, opened for reading. Opening and reading
// are apart so that a caller can learn on one thread which files can be read
// and read them on another (the file needs no connection and no request
// field of the database object).

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt {

class SegmentFile {
public:
    SegmentFile() noexcept = default;
    //! Closes the file. noexcept.
    ~SegmentFile() noexcept;
    SegmentFile(SegmentFile&& other) noexcept;
    SegmentFile& operator=(SegmentFile&& other) noexcept;
    SegmentFile(const SegmentFile&) = delete;
    SegmentFile& operator=(const SegmentFile&) = delete;

    //! Opens the file at path for a piece of at most count samples of
    //! dataType (a DATATYPE code, see data_file.h) from byte position on. A
    //! file shorter than the piece holds fewer samples: the piece is cut to
    //! the whole samples the file has there (count() tells), for a sample
    //! the file does not hold is missing, not 0. The file is opened without
    //! blocking and taken only when it is a regular file: a FIFO or a device
    //! in its place never holds the pass up. Returns 0 or
    //! db::kFileOpenFailed (nothing open then; *reason, when given, then
    //! says why in English: the system's text, or "not a regular file").
    int Open(const std::string& path, int dataType, std::int64_t position, std::int64_t count,
             std::string* reason = nullptr) noexcept;
    bool isOpen() const noexcept { return fd_ >= 0; }
    //! Samples of the piece that the file holds.
    std::size_t count() const noexcept { return count_; }
    //! Reads the first min(count(), capacity) samples of the piece into dest,
    //! converted to float. Returns 0, or db::kFileReadFailed (dest then holds
    //! part of the samples; also when nothing is open, or when the file lost
    //! samples since it was opened).
    int Read(float* dest, std::size_t capacity) noexcept;

private:
    void Close() noexcept;

    int fd_ = -1;
    int dataType_ = 0;
    std::int64_t position_ = 0;  //!< bytes from the start of the file
    std::size_t count_ = 0;      //!< samples of the piece
};

}  // namespace kvt
