/*
 * Checks single path-component codes, normalises paths by text alone without touching the file
 * system, and tests whether one absolute path lies strictly inside another. PathIsBelow compares
 * both arguments only after LexicallyNormal.
 */
#include "dblib/path_rules.h"

#include <vector>

namespace kvt {

// Returns a fixed message or nullptr. NUL is tested before the other control characters so it gets
// its own message. Bytes of 0x80 and above pass. Any ".." substring is refused, so "a..b" fails
// too.
const char* CodeProblem(std::string_view code, bool mayBeEmpty) noexcept {
    if (code.empty()) return mayBeEmpty ? nullptr : "is empty";
    for (const char c : code) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) return "holds a NUL character";
        if (u < 0x20 || u == 0x7F) return "holds a control character";
        if (c == '/') return "holds \"/\"";
        if (c == '\\') return "holds \"\\\"";
    }
    if (code.find("..") != std::string_view::npos) return "holds \"..\"";
    return nullptr;
}

std::string LexicallyNormal(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // Running to pos == size splits off a trailing empty part, so "a/" ends on an empty part that
    // is dropped.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(pos, next - pos);
        // Example: "a/../../b" pops "a", then keeps ".." as relative, giving "../b". "/../x" drops
        // the ".." at the root and gives "/x".
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);  // a relative path keeps what it cannot resolve
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

// Both paths must be absolute. The dir itself is not below itself. For dir "/data", "/data2/f"
// fails at the '/' check, while "/data/../data/f" normalises to "/data/f" and passes.
bool PathIsBelow(std::string_view dir, std::string_view path) {
    if (dir.empty() || path.empty() || dir.front() != '/' || path.front() != '/') return false;
    const std::string d = LexicallyNormal(dir);
    const std::string p = LexicallyNormal(path);
    if (d == "/") return p.size() > 1;
    return p.size() > d.size() + 1 && p.compare(0, d.size(), d) == 0 && p[d.size()] == '/';
}

}  // namespace kvt
