#pragma once
// CWaveDatabase: the one object through which a program reaches the waveform
// catalogue over one ODBC connection.
//
// It owns the environment and connection handles, the connection parameters,
// the request fields every catalogue operation reads, and the schema registry.
// Operations return 0 or a negative code of db_result.h and never throw or log.
// The object is not locked: use it from one thread at a time.

#include "dblib/catalogue_indexes.h"
#include "dblib/data_dir_guard.h"
#include "dblib/data_segment.h"
#include "dblib/db_result.h"
#include "dblib/db_schema.h"
#include "dblib/removal_log.h"
#include "dblib/segment_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

//! Longest data source name, user or password SetParameter accepts.
inline constexpr std::size_t kMaxConnectionParameter = 31;

//! What the "latest file of the channel" query found.
struct LatestFile {
    double tBegin = 0;  //!< epoch s of the newest file with FOFF 512 (0 when none)
    double tQty = 0;    //!< its length in s (0 when none)
    std::string path;   //!< its CPATH (or that of the last row read; empty without rows)
};

//! Why a data file could not be read (English texts, for a log).
struct FileProblem {
    std::string path;    //!< the path as resolved for opening
    std::string reason;  //!< the system's text, or what rule refused it
};

//! What a "data end of a file" query found (from its first row).
struct DataEnd {
    std::int64_t fileOffset = 0;   //!< FOFF of the first row
    std::int64_t endPosition = 0;  //!< byte position after the row's last catalogued sample
    double tBegin = 0;             //!< epoch s of the row's first sample
    double tQty = 0;               //!< s, the row's TQTY
    double sps = 0;                //!< samples/s of the row
    std::int64_t samples = 0;      //!< samples the row stands for (CataloguedSamples)
};

class CWaveDatabase {
public:
    CWaveDatabase();
    virtual ~CWaveDatabase();
    CWaveDatabase(const CWaveDatabase&) = delete;
    CWaveDatabase& operator=(const CWaveDatabase&) = delete;

    // Request fields read by the catalogue operations.
    std::string station;       //!< value for the STA column
    std::string channel;       //!< value for the CH column
    std::string locationCode;  //!< LCODE value; empty or "??" = no location code
    std::string filePath;      //!< CPATH of the file being read or written
    std::string creator;       //!< value for the CREATER column (writers)
    double timeBegin = 0;      //!< interval start, epoch s
    double duration = 0;       //!< timeEnd - timeBegin, s
    double timeEnd = 0;        //!< interval end, epoch s
    double sampleRate = 20.0;  //!< samples per second (writers)
    double calib = 0;          //!< value for CALIB (writers)
    double calper = 0;         //!< value for CALPER (writers)

    //! Sets a connection parameter by name (case ignored): "odbc" (data source),
    //! "user", "password", "data" (data directory), "use_tend" (atoi != 0; when
    //! it becomes true on a live connection the TEND column is checked at once).
    //! Returns 0; db::kUnknownParameter for another name; db::kValueTooLong for
    //! an odbc/user/password value over kMaxConnectionParameter characters.
    //! A refused call changes nothing.
    int SetParameter(std::string_view name, std::string_view value);

    //! Connects with the stored parameters: fresh environment and connection
    //! handles (handles still held from an earlier connect are released first),
    //! schema refresh, TEND check when useTend is set. False on failure, with
    //! both handles null; lastDiagnostic() then says why.
    bool Connect();
    //! Disconnects and frees both handles (no-op when not connected).
    void Disconnect() noexcept;
    //! Liveness probe: a query on FILELIST that returns no row. True when the
    //! connection answers and FILELIST exists.
    bool Probe();
    //! DBMS name and version text of the server. 0, or db::kOdbcFailed.
    int GetServerInfo(std::string& name, std::string& version);

    //! Reads the samples of [timeBegin, timeEnd) (epoch s) of one channel into
    //! out, one segment per file, in ascending file start: each segment's
    //! tBegin is the time of its first sample, its samples follow at `rate`;
    //! a file shorter than its row ends its segment early. out is emptied
    //! first; its arrays belong to the caller. Sets the request fields.
    //! Returns 0 (also with out empty when no file matches), db::kEmptyInterval
    //! (also for times that are not finite), db::kProbeFailed, db::kOdbcFailed
    //! (when a fetch fails midway, out still holds the files read until then).
    //! Unreadable files and unusable rows (unknown DATATYPE, rate not above 0,
    //! negative or absurd length, NULL values) are left out of out; no array
    //! is larger than the interval needs.
    int ReadInterval(std::string_view station, std::string_view channel,
                     std::string_view locationCode, double timeBegin, double timeEnd,
                     std::vector<DataSegment>& out);

    //! The catalogue half of ReadInterval: the same request fields, checks,
    //! query and return codes, but the segments come back planned and
    //! unread: tBegin (the time of the first sample inside the interval),
    //! tQty, count and filePosition describe the samples of each file inside
    //! [timeBegin, timeEnd), samples stays empty; the file may hold fewer
    //! (OpenSegment tells). Rows that cannot describe a file piece, or whose
    //! samples all lie outside the interval, are left out.
    int QueryInterval(std::string_view station, std::string_view channel,
                      std::string_view locationCode, double timeBegin, double timeEnd,
                      std::vector<DataSegment>& out);

    //! The file half: reads the first min(seg.count, capacity) samples of a
    //! planned segment (from QueryInterval) into dest, converted to float.
    //! Uses only the data directory, no request field and no connection, so
    //! segments can be read on any thread while the object is not being
    //! changed. Returns 0, db::kFileOpenFailed or db::kFileReadFailed (also
    //! when the file does not hold all of those samples; dest then holds part
    //! of them at most).
    int ReadSegmentSamples(const DataSegment& seg, float* dest,
                           std::size_t capacity) const noexcept;
    //! The same in two steps: opens the file of a planned segment into file,
    //! to be read later with SegmentFile::Read, on any thread. A file that
    //! ends before the segment does shortens it (count and tQty): its
    //! samples are missing, never 0. Only a regular file whose path leads
    //! (after its links) below the data directory is opened, and never with
    //! a wait. Returns 0, db::kFileOpenFailed, db::kOutsideDataDir, or
    //! db::kFileReadFailed when the file holds none of the segment's samples
    //! (nothing open then). When it fails and problem is given, *problem
    //! names the file and says why.
    int OpenSegment(DataSegment& seg, SegmentFile& file,
                    FileProblem* problem = nullptr) const noexcept;

    //! Reads the interval of the request fields (station, channel,
    //! locationCode, timeBegin, timeEnd) into one buffer starting at timeBegin;
    //! later files overwrite earlier ones where they overlap, gaps keep what
    //! buffer held, samples past buffer's end are dropped. 0,
    //! db::kEmptyInterval, db::kProbeFailed, db::kOdbcFailed, db::kNoIntervalRow.
    int ReadIntervalContiguous(std::span<float> buffer);

    //! Newest file of the request channel with FOFF 512. 0 or db::kOdbcFailed.
    int QueryLatestFile(LatestFile& out);
    //! Data end of the request channel's file `path` (relative CPATH), by
    //! offset (byDate false) or by date: the row's FOFF plus its catalogued
    //! samples, whole samples. 0, db::kNoRow, db::kOdbcFailed.
    int QueryDataEnd(std::string_view path, bool byDate, DataEnd& out);

    // ---- Writers: store samples and catalogue them (wave_database_write.cpp). ----
    // They change timeBegin, duration, filePath and sampleRate as they go; set
    // the request fields again before each call. Samples are 32-bit floats.

    //! Stores count samples covering [timeBegin, timeEnd) (epoch s) of one
    //! channel at sampleRate samples/s. writeMode 0: into files of at most
    //! fileLength s below dataDir (path unused), appending to the channel's
    //! newest file while the data continue; other writeMode: into the existing
    //! ring file `path` (1024-byte header). Returns 0; 1 when stored but a file
    //! that MakeRoom removed could not be deleted; db::kNoOverlap (count does
    //! not match the interval), db::kEmptyInterval, db::kProbeFailed, or the
    //! code of the failing step. A failed step leaves neither a new file nor
    //! samples past the catalogued end of an appended file behind.
    //! db::kBadCode, with nothing written, for a station or channel code
    //! that is empty or, like a location code, holds "/", "\", "..", a NUL
    //! or a control character. No file outside the data directory (links
    //! followed) is created or written: a ring `path` there gives
    //! db::kOutsideDataDir; a newest file there is not continued (a new file
    //! is made) and its path is reported (TakeRefusedPath).
    int WriteSamples(const float* samples, std::int32_t count, std::string_view station,
                     std::string_view channel, std::string_view locationCode, std::string_view path,
                     double timeBegin, double timeEnd, std::string_view creator, double sampleRate,
                     double calib, double calper);
    //! WriteSamples in the ring regime with the byte position of the first
    //! block: > 0 used as it is, 0 the data end by offset, < 0 the data end by
    //! date. Later blocks take the data end by date.
    int WriteSamplesAt(const float* samples, std::int32_t count, std::string_view station,
                       std::string_view channel, std::string_view locationCode,
                       std::string_view path, double timeBegin, double timeEnd,
                       std::string_view creator, double sampleRate, double calib, double calper,
                       std::int64_t offset);
    //! Removes (timeBegin, timeEnd) (epoch s) from the creator's rows of one
    //! channel in one transaction; with writeMode 0 the files wholly inside are
    //! deleted after the commit (and logged); a file outside the data
    //! directory is not (its path is reported, TakeRefusedPath). 0; 1 when a file could not be
    //! deleted; db::kEmptyInterval, db::kProbeFailed, db::kOdbcFailed,
    //! db::kUpdateFailed, db::kDeleteFailed, db::kInsertFailed. On failure the
    //! catalogue is as before and no file is touched. Autocommit is on again
    //! afterwards in every case.
    int CutInterval(std::string_view station, std::string_view channel,
                    std::string_view locationCode, double timeBegin, double timeEnd,
                    std::string_view creator);
    //! Removes the request channel's (and creator's) oldest files until their
    //! total plus `seconds` of samples stays under maxFileSize and the data
    //! directory's disk keeps more than 10 MiB free. Each removal is logged.
    //! The creator's newest file (the one being recorded) is removed only
    //! when the quota asks for it, never for the free-space floor alone. A
    //! row whose path leads outside the data directory is left as it is, its
    //! file untouched and its size not counted; its path is reported
    //! (TakeRefusedPath). Sets diskBelowFloor().
    //! 0; 1 when a file could not be deleted; db::kOdbcFailed; db::kDeleteFailed.
    int MakeRoom(double seconds);
    //! Inserts the row of the current piece (timeBegin, min(duration,
    //! fileLength) s, filePath) with FOFF fileOffset (bytes); advances
    //! timeBegin and shrinks duration by a whole file length when duration
    //! holds one. 0, db::kOdbcFailed, db::kInsertFailed.
    int InsertRow(std::int64_t fileOffset);
    //! Lengthens the row (oldBegin, oldQty) (epoch s, s) of the request
    //! channel by the current piece (min(duration, fileLength) s). 0,
    //! db::kOdbcFailed, db::kUpdateFailed, db::kNoRowUpdated.
    int ExtendRow(double oldBegin, double oldQty);
    //! Sets the length of the row (oldBegin, oldQty) to newQty s (TEND
    //! follows). Codes as ExtendRow.
    int ExtendRowTo(double oldBegin, double oldQty, double newQty);
    //! Deletes the request channel's rows of filePath with FOFF in [from, to)
    //! (bytes). 0, db::kOdbcFailed, db::kDeleteFailed.
    int DeleteRowsInRange(std::int64_t from, std::int64_t to);
    //! Writes count samples into a data file. writeMode != 0: into filePath at
    //! byte `position`; writeMode 0 and position != 0: a new file named after
    //! timeBegin below dataDir (filePath set to it); writeMode 0 and position
    //! 0: appended to existingPath. A new file whose name is taken by a
    //! catalogued file never overwrites it: it takes the name with ".2",
    //! ".3", ... after it (db::kFileOpenFailed when a thousand are taken).
    //! 0, db::kFileOpenFailed,
    //! db::kFileWriteFailed (file missing, or the write failed: a new file is
    //! then removed and an appended file cut back to its old size).
    int WriteDataFile(const float* samples, std::int32_t count, std::int64_t position,
                      std::string_view existingPath);
    //! Rewrites the 1024-byte header of filePath from the creator's rows of
    //! it. 0 (also without rows), db::kOdbcFailed, db::kFileOpenFailed.
    int RewriteHeader1024();
    //! Rewrites the 512-byte header of filePath from its row. 0 (nothing
    //! written without a row), db::kOdbcFailed, db::kFileOpenFailed.
    int RewriteHeader512();

    // ---- Schema utilities (wave_database_maintenance.cpp). ----

    //! True when SQLColumns(table, column) lists the column with the type
    //! name typeName (case ignored).
    bool ColumnTypeIs(std::string_view table, std::string_view column, std::string_view typeName);
    //! Executes "alter table T alter column C TYPE". True on success.
    bool AlterColumn(std::string_view table, std::string_view column, std::string_view type);

    //! Indexes of FILELIST, EVENTLIST and SITECHAN as the server lists them
    //! (SQLStatistics), appended to out. db::kOk, db::kOdbcFailed (not
    //! connected, or the driver cannot list them: lastDiagnostic() says why).
    int ListCatalogueIndexes(std::vector<CatalogueIndex>& out);

    //! Takes the newest record out of the removal log into out. Returns how
    //! many records remain, or -1 (out untouched) when the log is empty.
    int TakeRemovalRecord(RemovalRecord& out) { return removalLog_.TakeNewest(out); }
    //! Records in the removal log.
    std::size_t removalLogSize() const noexcept { return removalLog_.size(); }

    //! Takes out into out the oldest catalogue path that a writer or the
    //! clean-up refused since the last call because it leads outside the
    //! data directory (nothing was created, written or removed there). Each
    //! path is handed out once in the life of the object. False when none.
    bool TakeRefusedPath(std::string& out);
    //! True when the last MakeRoom found the data directory's disk at or
    //! below its free-space floor (10 MiB); false when it had room or the
    //! free space could not be read.
    bool diskBelowFloor() const noexcept { return diskBelowFloor_; }

    //! Free bytes of the file system holding a directory; false when unknown.
    using FreeSpaceFunction = bool (*)(const std::string& directory, std::uint64_t& freeBytes);
    //! Replaces how MakeRoom reads free disk space (tests); null restores the default.
    void setFreeSpaceFunction(FreeSpaceFunction f) noexcept { freeSpace_ = f; }

    // Connection parameters.
    const std::string& dsn() const { return dsn_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& dataDir() const { return dataDir_; }
    //! True when the catalogue's FILELIST has a usable TEND column (after the check).
    bool useTend() const { return useTend_; }

    // Writer settings.
    std::int32_t writeMode() const { return writeMode_; }
    void setWriteMode(std::int32_t mode) { writeMode_ = mode; }
    std::int64_t maxFileSize() const { return maxFileSize_; }  //!< bytes
    void setMaxFileSize(std::int64_t bytes) { maxFileSize_ = bytes; }
    std::int32_t fileLength() const { return fileLength_; }  //!< s per data file
    void setFileLength(std::int32_t seconds) { fileLength_ = seconds; }

    //! The library's schema registry (refreshed at every connect).
    const CDbSchema& schema() const { return schema_; }
    //! The ODBC connection handle (SQLHDBC), null when not connected. Owned by
    //! this object; valid until the next Connect or Disconnect.
    void* hdbc() const noexcept;
    //! The ODBC environment handle (SQLHENV), null when not connected.
    void* henv() const noexcept;
    //! Text of the first diagnostic record of the last ODBC failure (empty
    //! when the last operation succeeded or the driver gave no text).
    const std::string& lastDiagnostic() const { return lastDiagnostic_; }

private:
    struct Handles;  // RAII owners of the ODBC handles (odbc_handles.h)
    bool CheckTend();
    int Alias(std::string& alias);
    int WriteBlocks(const float* samples, std::int32_t count, bool ringOffsetGiven,
                    std::int64_t offset);
    int WritePieceAppendRegime(const float* samples, std::int32_t count, bool& removalFailed);
    int WritePieceRing(const float* samples, std::int32_t count, std::int64_t position);
    bool PathIsCatalogued(const std::string& cpath);
    // The path to use for a data file the writers or the clean-up touch,
    // resolved as `use` says; 0, db::kOutsideDataDir (the path is reported)
    // or db::kFileOpenFailed.
    int Confined(const std::string& path, DataPathUse use, std::string& out);
    int OpenConfined(const std::string& cpath, int dataType, std::int64_t position,
                     std::int64_t count, SegmentFile& file, FileProblem* problem) const noexcept;
    int CutOneFilePerRow(std::vector<std::string>& filesToDelete);
    int CutRing();

    std::unique_ptr<Handles> handles_;
    CDbSchema schema_;
    bool useTend_ = true;
    std::int32_t fileLength_ = 3600;
    std::int32_t writeMode_ = 1;
    std::int64_t maxFileSize_ = 100;
    std::string dsn_ = "kvt";
    std::string user_ = "kvt";
    std::string password_ = "qmz";
    std::string dataDir_ = "D:\\Data";
    std::string lastDiagnostic_;
    RemovalLog removalLog_;                  //!< files removed by MakeRoom and CutInterval
    std::vector<std::string> refusedPaths_;  //!< outside the data directory, not yet taken
    std::vector<std::string> refusedSeen_;   //!< every path handed to refusedPaths_ so far
    bool diskBelowFloor_ = false;            //!< see diskBelowFloor()
    FreeSpaceFunction freeSpace_ = nullptr;  //!< null: std::filesystem::space
    std::string alias_;  //!< derived-table alias of the connected server (empty: not yet asked)
};

}  // namespace kvt
