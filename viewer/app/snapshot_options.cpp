/*
 * Scans the arguments for --snapshot and --size, each in either spelling through OptionValue, and
 * checks the size only after the scan, so the last --size given is the one parsed.
 */
#include "viewer/app/snapshot_options.h"

#include <charconv>
#include <string_view>

namespace kvt::viewer {
namespace {

bool ParseSide(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && out >= 1 &&
           out <= kMaxSnapshotSide;
}

bool ParseSize(std::string_view text, int& width, int& height) {
    // Either case of x separates the sides, so 800X600 and 800x600 both give 800 by 600; a text
    // without x fails.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!ParseSide(text.substr(0, x), w) || !ParseSide(text.substr(x + 1), h)) return false;
    // The outputs change only when both sides parse.
    width = w;
    height = h;
    return true;
}

}  // namespace

// Value of an option given as "--name value" or "--name=value"; advances i.
// Returns false when the option is not at args[i]; sets missing when it is
// there without a value.
bool OptionValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
                 std::string& value, bool& missing) {
    std::string_view a = args[i];
    if (a == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        // The next argument is taken as the value whatever it looks like, even another option.
        value = args[++i];
        return true;
    }
    // The prefix must be followed directly by '=', so --sizes=1 does not match --size; --size=
    // yields an empty value with missing left false.
    if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
        value = std::string(a.substr(name.size() + 1));
        return true;
    }
    return false;
}

SnapshotOptions ParseSnapshotOptions(const std::vector<std::string>& args) {
    SnapshotOptions o;
    std::string size;
    bool sizeGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        if (OptionValue(args, i, "--snapshot", value, missing)) {
            o.snapshot = true;
            // --snapshot= gives an empty value and is handled the same as a missing one.
            if (missing || value.empty()) {
                o.error = "--snapshot needs the name of the PNG file to write";
                return o;
            }
            o.file = value;
        } else if (OptionValue(args, i, "--size", value, missing)) {
            if (missing) {
                o.error = "--size needs a drawing size such as 1600x900";
                return o;
            }
            size = value;
            sizeGiven = true;
        }
    }
    // An empty --size= value reaches here and fails ParseSize, because it has no x.
    if (sizeGiven && !ParseSize(size, o.width, o.height))
        o.error = "bad drawing size \"" + size + "\": expected WIDTHxHEIGHT, each 1 to " +
                  std::to_string(kMaxSnapshotSide) + " pixels";
    return o;
}

}  // namespace kvt::viewer
