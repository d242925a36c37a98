#include "common/profile.h"

#include "common/profile_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

namespace kvt {

using profile_detail::EqualNoCase;
using profile_detail::LineKind;
using profile_detail::ScanLines;
using profile_detail::TrimBlanks;

namespace {

// Settings files are a few kilobytes; anything beyond this is not one and is
// read only up to here.
constexpr std::size_t kMaxReadBytes = 16u << 20;

// The stored value of a key line: up to the first NUL, blanks removed, one
// pair of enclosing quotes removed.
std::string ValueOf(std::string_view raw) {
    const std::size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = raw.substr(0, nul);
    raw = TrimBlanks(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that lead byte c opens; 0 when c opens none.
std::size_t SequenceLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Cuts text to maxLen bytes. A cut through a well-formed UTF-8 character moves back to the
// character's start, so a value never ends in half a character (a server refuses such text
// in a query, and the log would carry the broken byte). Bytes that do not form UTF-8 (a file
// in a single-byte code page) are cut where the limit falls.
std::string Cut(std::string text, int maxLen) {
    if (maxLen <= 0 || text.size() <= static_cast<std::size_t>(maxLen)) return text;
    std::size_t cut = static_cast<std::size_t>(maxLen);
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
        const std::size_t lead = cut - back;
        const auto c = static_cast<unsigned char>(text[lead]);
        if (IsContinuation(c)) continue;
        const std::size_t length = SequenceLength(c);
        if (length > back && lead + length <= text.size()) {
            bool whole = true;
            for (std::size_t i = lead + 1; i < lead + length; ++i)
                whole = whole && IsContinuation(static_cast<unsigned char>(text[i]));
            if (whole) cut = lead;
        }
        break;
    }
    text.resize(cut);
    return text;
}

// A file modified less than this ago may be in the middle of a rewrite by
// another program: it is read again once it has stood this long unchanged.
constexpr std::chrono::milliseconds kSettleTime{50};
// A file found empty is more likely a rewrite caught between its truncation
// and its first write (the writer may wait for the disk in between) than an
// empty settings file: it must stand unchanged this long.
constexpr std::chrono::milliseconds kEmptySettleTime{1000};
// The longest a reader waits for a file that keeps changing.
constexpr std::chrono::milliseconds kSettleLimit{2000};

// One read of the whole file with its status just before and just after.
struct FileRead {
    bool regular = false;  //!< a regular file was opened and read
    struct stat before {};
    struct stat after {};
    std::string bytes;
};

FileRead ReadOnce(const std::string& path) {
    FileRead r;
    // Non-blocking, so that a FIFO in place of the file cannot hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return r;
    if (::fstat(fd, &r.before) == 0 && S_ISREG(r.before.st_mode)) {
        r.regular = true;
        char buf[65536];
        while (r.bytes.size() < kMaxReadBytes) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            r.bytes.append(buf, static_cast<std::size_t>(n));
        }
        if (::fstat(fd, &r.after) != 0) r.regular = false;
    }
    ::close(fd);
    return r;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

// True when the file did not change while it was read and its bytes are all of it.
bool Whole(const FileRead& r) {
    return SameVersion(r.before, r.after) &&
           (static_cast<std::size_t>(r.after.st_size) == r.bytes.size() ||
            r.bytes.size() >= kMaxReadBytes);
}

// How long ago the file last changed, against the system clock; an hour when
// the change time is in the future (a clock set back): such a file is not waited for.
std::chrono::nanoseconds Age(const struct stat& s) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec& changed =
        (s.st_ctim.tv_sec > s.st_mtim.tv_sec ||
         (s.st_ctim.tv_sec == s.st_mtim.tv_sec && s.st_ctim.tv_nsec > s.st_mtim.tv_nsec))
            ? s.st_ctim
            : s.st_mtim;
    const auto age = std::chrono::seconds(now.tv_sec - changed.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - changed.tv_nsec);
    return age < std::chrono::nanoseconds(0) ? std::chrono::hours(1) : age;
}

}  // namespace

int LeadingInt(std::string_view text, int dflt) {
    if (text.empty()) return dflt;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

Profile Profile::FromText(std::string_view bytes) {
    Profile profile;
    Section* current = nullptr;
    for (const auto& line : ScanLines(bytes)) {
        if (line.kind == LineKind::Section) {
            profile.sections_.push_back(Section{std::string(line.name), {}});
            current = &profile.sections_.back();
        } else if (line.kind == LineKind::Key && current && !line.name.empty()) {
            current->entries.push_back(
                Entry{std::string(line.name),
                      ValueOf(bytes.substr(line.valueBegin, line.contentEnd - line.valueBegin))});
        }
    }
    return profile;
}

Profile Profile::Load(const std::string& path, ProfileRead* outcome) {
    ProfileRead local;
    ProfileRead& how = outcome != nullptr ? *outcome : local;
    how = ProfileRead::Missing;
    if (path.empty()) return {};
    // A writer that rewrites the file in place (truncate, then chunk after
    // chunk) can be caught half-way: the read is taken only when the file did
    // not change while it was read, has stood unchanged for a moment, and a
    // second read finds the same version (the path may have been replaced).
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    FileRead last = ReadOnce(path);
    for (;;) {
        if (!last.regular) return {};
        const bool whole = Whole(last);
        const std::chrono::nanoseconds age = Age(last.after);
        const std::chrono::nanoseconds settle = last.bytes.empty() ? kEmptySettleTime : kSettleTime;
        if (whole && age >= settle) {
            FileRead again = ReadOnce(path);
            if (!again.regular) return {};
            if (Whole(again) && SameVersion(last.after, again.before) &&
                again.bytes == last.bytes) {
                how = ProfileRead::Settled;
                return FromText(again.bytes);
            }
            last = std::move(again);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        // Wait until the newest change is kSettleTime old (at least a moment).
        const auto wait =
            whole ? std::chrono::duration_cast<std::chrono::milliseconds>(settle - age) +
                        std::chrono::milliseconds(1)
                  : std::chrono::milliseconds(5);
        std::this_thread::sleep_for(wait);
        last = ReadOnce(path);
    }
    how = ProfileRead::Unsettled;
    return FromText(last.bytes);
}

std::optional<Profile> Profile::LoadSettled(const std::string& path) {
    ProfileRead how;
    Profile p = Load(path, &how);
    if (how != ProfileRead::Settled || p.Empty()) return std::nullopt;
    return p;
}

const Profile::Section* Profile::FindSection(std::string_view name) const {
    for (const auto& s : sections_)
        if (EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

const Profile::Entry* Profile::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const auto& e : s->entries)
        if (EqualNoCase(e.key, key)) return &e;
    return nullptr;
}

std::string Profile::Text(std::string_view section, std::string_view key, std::string_view dflt,
                          int maxLen) const {
    const Entry* e = Find(section, key);
    return e ? Cut(e->value, maxLen) : std::string(dflt);
}

int Profile::Int(std::string_view section, std::string_view key, int dflt) const {
    const Entry* e = Find(section, key);
    return e ? LeadingInt(e->value, dflt) : dflt;
}

bool Profile::Has(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

bool Profile::SectionHasKeys(std::string_view section) const {
    const Section* s = FindSection(section);
    return s && !s->entries.empty();
}

std::string Profile::Text(const SettingKey& key, int channel) const {
    return Text(SectionOf(key, channel), key.name, key.viewerDefault, key.maxLength);
}

int Profile::Int(const SettingKey& key, int channel) const {
    return Int(SectionOf(key, channel), key.name, LeadingInt(key.viewerDefault, 0));
}

std::string Profile::EditorText(const SettingKey& key, int channel) const {
    return Text(SectionOf(key, channel), key.name, key.editorDefault, key.editorMaxLength);
}

int Profile::EditorInt(const SettingKey& key, int channel) const {
    return Int(SectionOf(key, channel), key.name, LeadingInt(key.editorDefault, 0));
}

std::string ChannelSection(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "STA%d", i);
    return buf;
}

std::string SectionOf(const SettingKey& key, int channel) {
    return key.perChannel ? ChannelSection(channel) : std::string(key.section);
}

}  // namespace kvt
