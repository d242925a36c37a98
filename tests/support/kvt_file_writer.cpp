/*
 * Builds test data files made of a text header followed by binary samples, and writes them to
 * disk. KvtHeaderText renders a CRLF key=value header from a start time, duration and rate.
 * KvtFileBytes pads a header with NUL bytes to a fixed offset and appends each sample in the width
 * chosen by the DATATYPE code, rejecting integer samples that do not fit. WriteKvtFile puts those
 * bytes into a file, creating missing parent directories first.
 */
#include "kvt_file_writer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kvt::test {
namespace {

// Copies the value's bytes with memcpy instead of casting pointers, then reverses them on a
// big-endian host, so the appended bytes always run least significant first: a 4-byte int 1
// appends 01 00 00 00 on either host.
template <typename T>
void AppendLittleEndian(std::string& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The project builds for little-endian machines only; keep the byte order explicit anyway.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

template <typename Int>
Int CheckedInteger(double value, int dataType) {
    // The negated range test also rejects NaN, since every comparison with NaN is false, and the
    // trunc test rejects fractions: for int8_t, 127.0 passes, 128.0 fails the range and 1.5 fails
    // because trunc gives 1.
    if (!(value >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          value <= static_cast<double>(std::numeric_limits<Int>::max())) ||
        value != std::trunc(value)) {
        throw std::invalid_argument("sample " + std::to_string(value) + " does not fit DATATYPE " +
                                    std::to_string(dataType));
    }
    return static_cast<Int>(value);
}

}  // namespace

// Codes 0, 1 and 5 have fixed widths; every other code, including 3 and unknown ones, takes 4
// bytes. In this file it only sizes the reserve in KvtFileBytes.
std::size_t KvtSampleSize(int dataType) {
    switch (dataType) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 5:
            return 2;
        default:
            return 4;
    }
}

std::string KvtHeaderText(const std::string& station, const std::string& channel, double tBegin,
                          double duration, double sps, int dataOffset) {
    // Only whole seconds reach the header: the fraction of tBegin is dropped, and clock and date
    // come from localtime_r, so they follow the process's local time zone.
    const std::time_t second = static_cast<std::time_t>(std::floor(tBegin));
    std::tm local{};
    localtime_r(&second, &local);
    // 90061.5 s splits into days 1, hours 1, minutes 1 and seconds 1, giving the line "001 01 01
    // 01".
    const long days = static_cast<long>(std::floor(duration / 86400.0));
    const int hours = static_cast<int>(std::floor(std::fmod(duration, 86400.0) / 3600.0));
    const int minutes = static_cast<int>(std::floor(std::fmod(duration, 3600.0) / 60.0));
    const int seconds = static_cast<int>(std::fmod(duration, 60.0));
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[KVT5.x]\r\n"
                  "Data offset=%d\r\n"
                  "Start time=%02d:%02d:%02d\r\n"
                  "Start date=%02d-%02d-%04d\r\n"
                  "Time duration=%03ld %02d %02d %02d\r\n"
                  "Data type=FLOAT\r\n"
                  "SpS=%0.2f\r\n"
                  "Gain=1\r\n"
                  "Station=%s\r\n"
                  "Channel=%s\r\n",
                  dataOffset, local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, days, hours, minutes, seconds, sps,
                  station.c_str(), channel.c_str());
    return text;
}

std::string KvtFileBytes(int dataType, const std::vector<double>& samples, std::size_t headerBytes,
                         const std::string& headerText) {
    std::string header = headerText;
    // With no text but a nonzero offset, a minimal header naming the offset is used: for
    // headerBytes 64 it is 26 bytes, padded with 38 NUL bytes. With offset 0 and no text the file
    // holds samples only.
    if (header.empty() && headerBytes > 0)
        header = "[KVT5.x]\r\nData offset=" + std::to_string(headerBytes) + "\r\n";
    // The minimal header also throws here for offsets shorter than itself, e.g. 10.
    if (header.size() > headerBytes)
        throw std::invalid_argument("header text of " + std::to_string(header.size()) +
                                    " bytes does not fit in " + std::to_string(headerBytes));
    std::string bytes = header;
    bytes.resize(headerBytes, '\0');
    bytes.reserve(headerBytes + samples.size() * KvtSampleSize(dataType));
    for (double value : samples) {
        // Code 0 writes int8, 1 int16, 3 float (rounded, unchecked), 5 uint16 and any other code
        // int32; the first integer sample that does not fit throws and no bytes are returned.
        switch (dataType) {
            case 0:
                AppendLittleEndian(bytes, CheckedInteger<std::int8_t>(value, dataType));
                break;
            case 1:
                AppendLittleEndian(bytes, CheckedInteger<std::int16_t>(value, dataType));
                break;
            case 3:
                AppendLittleEndian(bytes, static_cast<float>(value));
                break;
            case 5:
                AppendLittleEndian(bytes, CheckedInteger<std::uint16_t>(value, dataType));
                break;
            default:
                AppendLittleEndian(bytes, CheckedInteger<std::int32_t>(value, dataType));
                break;
        }
    }
    return bytes;
}

void WriteKvtFile(const std::string& path, int dataType, const std::vector<double>& samples,
                  std::size_t headerBytes, const std::string& headerText) {
    const std::string bytes = KvtFileBytes(dataType, samples, headerBytes, headerText);
    const std::filesystem::path file(path);
    // Directory errors are ignored; if the directory is still missing, opening the stream fails
    // and the check after close throws.
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that failures to open, to write or to flush all end in the exception.
    if (!out) throw std::runtime_error("cannot write data file " + path);
}

}  // namespace kvt::test
