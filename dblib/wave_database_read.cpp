// CWaveDatabase: the interval reader and the latest-file queries.
#include "dblib/data_dir_guard.h"
#include "dblib/data_file.h"
#include "dblib/odbc_handles.h"
#include "dblib/segment_file.h"
#include "dblib/sql_text.h"
#include "dblib/wave_database.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kvt {

namespace {

// One row of the interval query, as bound.
struct IntervalRow {
    double tBegin = 0;
    double sps = 0;
    double tQty = 0;
    std::int32_t dataType = 0;
    std::int64_t fileOffset = 0;
    char path[1024] = {};
    SQLLEN tBeginInd = 0, spsInd = 0, tQtyInd = 0, typeInd = 0, offsetInd = 0, pathInd = 0;

    bool Bind(odbc::Statement& st) {
        return st.Bind(1, SQL_C_DOUBLE, &tBegin, 0, &tBeginInd) &&
               st.Bind(2, SQL_C_DOUBLE, &sps, 0, &spsInd) &&
               st.Bind(3, SQL_C_DOUBLE, &tQty, 0, &tQtyInd) &&
               st.Bind(4, SQL_C_SLONG, &dataType, 0, &typeInd) &&
               st.Bind(5, SQL_C_SBIGINT, &fileOffset, 0, &offsetInd) &&
               st.Bind(6, SQL_C_CHAR, path, sizeof path, &pathInd);
    }
    // A row whose times, rate, type or path are NULL cannot describe a file;
    // nor can a path cut to the buffer (it would name another file).
    bool HasValues() const {
        return tBeginInd != SQL_NULL_DATA && spsInd != SQL_NULL_DATA && tQtyInd != SQL_NULL_DATA &&
               typeInd != SQL_NULL_DATA && pathInd != SQL_NULL_DATA &&
               (pathInd == SQL_NO_TOTAL || pathInd < static_cast<SQLLEN>(sizeof path));
    }
    std::int64_t DataOffset() const {
        return (offsetInd == SQL_NULL_DATA || fileOffset == 0) ? kDefaultDataOffset : fileOffset;
    }
};

}  // namespace

int CWaveDatabase::QueryInterval(std::string_view sta, std::string_view ch, std::string_view lcode,
                                 double begin, double end, std::vector<DataSegment>& out) {
    station.assign(sta);
    channel.assign(ch);
    locationCode.assign(lcode);
    timeBegin = begin;
    timeEnd = end;
    duration = end - begin;
    out.clear();
    if (!std::isfinite(begin) || !std::isfinite(end) || !(end > begin)) return db::kEmptyInterval;
    if (!Probe()) return db::kProbeFailed;

    std::string alias;
    int rc = Alias(alias);
    if (rc != db::kOk) return rc;
    odbc::Statement st(hdbc(), &lastDiagnostic_);
    if (!st.ok()) return db::kOdbcFailed;
    if (!st.ExecDirect(sql::IntervalQuery(schema_, station, channel, locationCode, timeBegin,
                                          timeEnd, useTend_, alias)))
        return db::kOdbcFailed;
    IntervalRow row;
    if (!row.Bind(st)) return db::kOdbcFailed;
    for (;;) {
        const SQLRETURN frc = st.Fetch();
        if (frc == SQL_NO_DATA) break;
        if (!odbc::Succeeded(frc)) {
            // The rows read so far are still handed back, but the caller learns
            // that the list may be incomplete.
            rc = db::kOdbcFailed;
            break;
        }
        if (!row.HasValues()) continue;
        DataSegment seg;
        // Times are catalogued to 1/10000 s: the nearest such value is the
        // one written (a floor would take 0.1 ms off a value stored a hair
        // below itself). The rate places the samples in time as catalogued;
        // the viewer draws with it cut to 1/100.
        seg.tBegin = std::round(row.tBegin * 10000) / 10000;
        seg.rate = row.sps;
        seg.sps = std::floor(row.sps * 100) / 100;
        seg.dataType = static_cast<std::int16_t>(row.dataType);
        seg.fileOffset = row.DataOffset();
        if (seg.dataType != row.dataType) continue;  // not a type code at all
        PiecePlan plan;
        if (PlanPiece(seg.tBegin, row.tQty, seg.rate, seg.dataType, seg.fileOffset, timeBegin,
                      timeEnd, plan) != db::kOk)
            continue;
        seg.path = row.path;
        seg.tEnd = seg.tBegin + static_cast<double>(plan.fileSamples) / seg.rate;
        seg.tBegin = plan.clipStart;
        seg.tQty = plan.length;
        seg.count = static_cast<std::int32_t>(plan.count);
        seg.filePosition = plan.position;
        out.push_back(std::move(seg));
    }
    st.CloseCursor();
    return rc;
}

int CWaveDatabase::OpenConfined(const std::string& cpath, int dataType, std::int64_t position,
                                std::int64_t count, SegmentFile& file,
                                FileProblem* problem) const noexcept {
    file = SegmentFile();
    try {
        const std::string path = ResolveDataPath(dataDir_, cpath);
        // A catalogue row may name any path: only a file below the data
        // directory, links followed, is read.
        const ConfinedPath where = ConfineToDataDir(dataDir_, path, DataPathUse::Existing);
        std::string reason = where.reason;
        int rc = where.result;
        if (rc == db::kOk) rc = file.Open(where.path, dataType, position, count, &reason);
        if (rc != db::kOk && problem != nullptr) *problem = FileProblem{path, reason};
        return rc;
    } catch (const std::bad_alloc&) {
        file = SegmentFile();
        return db::kFileOpenFailed;
    }
}

int CWaveDatabase::OpenSegment(DataSegment& seg, SegmentFile& file,
                               FileProblem* problem) const noexcept {
    const int rc = OpenConfined(seg.path, seg.dataType, seg.filePosition, seg.count, file, problem);
    if (rc != db::kOk) return rc;
    // A file shorter than its row does not hold the samples past its end:
    // they are missing, and the segment ends with the file.
    if (file.count() < static_cast<std::size_t>(seg.count > 0 ? seg.count : 0)) {
        seg.count = static_cast<std::int32_t>(file.count());
        seg.tQty = seg.rate > 0 ? seg.count / seg.rate : 0;
    }
    if (seg.count <= 0) {
        file = SegmentFile();
        if (problem != nullptr) {
            try {
                *problem = FileProblem{ResolveDataPath(dataDir_, seg.path),
                                       "the file ends before the catalogued samples"};
            } catch (const std::bad_alloc&) {
            }
        }
        return db::kFileReadFailed;
    }
    return db::kOk;
}

int CWaveDatabase::ReadSegmentSamples(const DataSegment& seg, float* dest,
                                      std::size_t capacity) const noexcept {
    DataSegment fitted;
    try {
        fitted = seg;
    } catch (const std::bad_alloc&) {
        return db::kFileReadFailed;
    }
    SegmentFile file;
    const int rc = OpenSegment(fitted, file);
    if (rc != db::kOk) return rc;
    // Samples the file does not hold are not invented.
    if (file.count() < std::min(capacity, static_cast<std::size_t>(seg.count)))
        return db::kFileReadFailed;
    return file.Read(dest, capacity);
}

int CWaveDatabase::ReadInterval(std::string_view sta, std::string_view ch, std::string_view lcode,
                                double begin, double end, std::vector<DataSegment>& out) {
    std::vector<DataSegment> planned;
    const int rc = QueryInterval(sta, ch, lcode, begin, end, planned);
    out.clear();
    for (DataSegment& seg : planned) {
        SegmentFile file;
        if (OpenSegment(seg, file) != db::kOk) continue;  // left out: nothing to hand back
        try {
            seg.samples.assign(static_cast<std::size_t>(seg.count), 0.0f);
        } catch (const std::bad_alloc&) {
            continue;  // left out like an unreadable file
        }
        if (file.Read(seg.samples.data(), seg.samples.size()) == db::kOk)
            out.push_back(std::move(seg));
    }
    return rc;
}

int CWaveDatabase::ReadIntervalContiguous(std::span<float> buffer) {
    duration = timeEnd - timeBegin;
    if (!std::isfinite(timeBegin) || !std::isfinite(timeEnd) || !(timeEnd > timeBegin))
        return db::kEmptyInterval;
    if (!Probe()) return db::kProbeFailed;
    std::string alias;
    const int rc = Alias(alias);
    if (rc != db::kOk) return rc;
    odbc::Statement st(hdbc(), &lastDiagnostic_);
    if (!st.ok()) return db::kOdbcFailed;
    if (!st.ExecDirect(sql::IntervalQuery(schema_, station, channel, locationCode, timeBegin,
                                          timeEnd, useTend_, alias)))
        return db::kOdbcFailed;
    IntervalRow row;
    if (!row.Bind(st)) return db::kOdbcFailed;
    bool first = true;
    for (;;) {
        const SQLRETURN frc = st.Fetch();
        if (frc == SQL_NO_DATA) {
            if (first) return db::kNoIntervalRow;
            break;
        }
        if (!odbc::Succeeded(frc)) {
            if (first) return db::kOdbcFailed;
            break;
        }
        first = false;
        if (!row.HasValues()) continue;
        PiecePlan plan;
        if (PlanPiece(row.tBegin, row.tQty, row.sps, row.dataType, row.DataOffset(), timeBegin,
                      timeEnd, plan) != db::kOk)
            continue;
        SegmentFile file;
        if (OpenConfined(row.path, row.dataType, plan.position, plan.count, file, nullptr) !=
            db::kOk)
            continue;
        std::vector<float> samples;
        try {
            samples.resize(file.count());  // what the file holds: the rest stays a gap
        } catch (const std::bad_alloc&) {
            continue;  // skipped like an unreadable file
        }
        if (file.Read(samples.data(), samples.size()) != db::kOk) continue;
        // The buffer's sample k stands for timeBegin + k / rate; the file's
        // first sample goes to the nearest of them.
        const double start = std::round((plan.clipStart - timeBegin) * row.sps);
        if (!(start >= 0 && start < static_cast<double>(buffer.size()))) continue;
        const std::size_t at = static_cast<std::size_t>(start);
        const std::size_t n = std::min(samples.size(), buffer.size() - at);
        std::copy_n(samples.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
    st.CloseCursor();
    return db::kOk;
}

int CWaveDatabase::QueryLatestFile(LatestFile& out) {
    out = LatestFile{};
    odbc::Statement st(hdbc(), &lastDiagnostic_);
    if (!st.ok()) return db::kOdbcFailed;
    if (!st.ExecDirect(sql::LatestFileQuery(schema_, station, channel, locationCode)))
        return db::kOdbcFailed;
    std::int64_t foff = 0;
    double tBegin = 0, tQty = 0;
    char path[1024] = {};
    SQLLEN foffInd = 0, tBeginInd = 0, tQtyInd = 0, pathInd = 0;
    if (!st.Bind(1, SQL_C_SBIGINT, &foff, 0, &foffInd) ||
        !st.Bind(2, SQL_C_DOUBLE, &tBegin, 0, &tBeginInd) ||
        !st.Bind(3, SQL_C_DOUBLE, &tQty, 0, &tQtyInd) ||
        !st.Bind(4, SQL_C_CHAR, path, sizeof path, &pathInd))
        return db::kOdbcFailed;
    bool first = true;
    for (;;) {
        const SQLRETURN frc = st.Fetch();
        if (frc == SQL_NO_DATA) break;
        if (!odbc::Succeeded(frc)) {
            if (first) return db::kOdbcFailed;
            break;
        }
        first = false;
        out.path = pathInd == SQL_NULL_DATA ? std::string() : std::string(path);
        if (foffInd != SQL_NULL_DATA && foff == kDefaultDataOffset) {
            out.tBegin = tBeginInd == SQL_NULL_DATA ? 0 : tBegin;
            out.tQty = tQtyInd == SQL_NULL_DATA ? 0 : tQty;
            break;
        }
    }
    st.CloseCursor();
    return db::kOk;
}

int CWaveDatabase::QueryDataEnd(std::string_view path, bool byDate, DataEnd& out) {
    out = DataEnd{};
    odbc::Statement st(hdbc(), &lastDiagnostic_);
    if (!st.ok()) return db::kOdbcFailed;
    const std::string text =
        byDate ? sql::DataEndByDateQuery(schema_, station, channel, locationCode, path)
               : sql::DataEndByOffsetQuery(schema_, station, channel, locationCode, path);
    if (!st.ExecDirect(text)) return db::kOdbcFailed;
    std::int64_t foff = 0;
    double sps = 0, tBegin = 0, tQty = 0;
    std::int32_t dataType = 0;
    SQLLEN ind[5] = {};
    if (!st.Bind(1, SQL_C_SBIGINT, &foff, 0, &ind[0]) ||
        !st.Bind(2, SQL_C_DOUBLE, &sps, 0, &ind[1]) ||
        !st.Bind(3, SQL_C_DOUBLE, &tBegin, 0, &ind[2]) ||
        !st.Bind(4, SQL_C_DOUBLE, &tQty, 0, &ind[3]) ||
        !st.Bind(5, SQL_C_SLONG, &dataType, 0, &ind[4]))
        return db::kOdbcFailed;
    const SQLRETURN frc = st.Fetch();
    if (frc == SQL_NO_DATA) return db::kNoRow;
    if (!odbc::Succeeded(frc)) return db::kOdbcFailed;
    st.CloseCursor();
    for (SQLLEN& i : ind)
        if (i == SQL_NULL_DATA) return db::kNoRow;
    // Rows written by other programs may carry codes the reader cannot
    // convert; their samples are 4 bytes wide.
    const int size = SampleSize(dataType) != 0 ? SampleSize(dataType) : 4;
    // The end of the row's whole samples: a product of TQTY and SPS cut to a
    // byte would land inside a sample, or before the last one.
    const std::int64_t samples = CataloguedSamples(tQty, sps, foff == kDefaultDataOffset);
    const double end = static_cast<double>(foff) + static_cast<double>(size) * samples;
    if (!std::isfinite(end) || foff < 0 || end > 4.0e18) return db::kNoRow;
    out.fileOffset = foff;
    out.endPosition = static_cast<std::int64_t>(end);
    out.tBegin = tBegin;
    out.tQty = tQty;
    out.sps = sps;
    out.samples = samples;
    return db::kOk;
}

}  // namespace kvt
