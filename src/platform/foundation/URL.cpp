/*
 * Parses, builds, resolves and edits URLs, and offers similar operations on plain path strings. A
 * table of character classes drives both the validation and the percent-encoding. A URL holds its
 * components in encoded form, with flags that tell an empty component from an absent one. Editing
 * works on that encoded text, while the accessors for host and path decode on the way out. The
 * path string functions work on the text alone; only the inside-a-folder test asks the file
 * system, and the current directory is read there and when a file URL is made from a relative
 * path.
 */
#include "platform/foundation/URL.h"

#include "platform/foundation/Numbers.h"
#include "platform/foundation/Unicode.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quill::platform::foundation {
namespace {

// Character classes of RFC 3986, one bit each, for every byte.
enum : std::uint8_t {
    // One byte may belong to several classes: "-" is both Unreserved and SchemeChar, ":" both
    // PathExtra and GenDelim. Masks are therefore combined with "|" and tested for any common bit.
    Unreserved = 1 << 0, // ALPHA DIGIT - . _ ~
    SubDelim = 1 << 1,   // ! $ & ' ( ) * + , ; =
    PathExtra = 1 << 2,  // : @ /   (a path beyond sub-delimiters)
    QueryExtra = 1 << 3, // ?       (a query or fragment beyond a path)
    GenDelim = 1 << 4,   // : / ? # [ ] @
    Percent = 1 << 5,    // %
    SchemeChar = 1 << 6, // ALPHA DIGIT + - .
    // Takes the last bit of std::uint8_t. A further class needs a wider type here, in the table
    // and in the masks.
    HexDigit = 1 << 7,
};

constexpr std::array<std::uint8_t, 256> characterClasses()
{
    // Starts at zero, so controls, spaces and non-ASCII bytes stay without a class: parsing
    // refuses them and percentEncode escapes them.
    std::array<std::uint8_t, 256> t{};
    auto mark = [&](std::string_view chars, std::uint8_t bit) {
        for (char c : chars)
            t[static_cast<unsigned char>(c)] |= bit;
    };
    for (int c = 0; c < 256; ++c) {
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (alpha || digit)
            t[c] |= Unreserved | SchemeChar;
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            t[c] |= HexDigit;
    }
    mark("-._~", Unreserved);
    mark("+-.", SchemeChar);
    mark("!$&'()*+,;=", SubDelim);
    mark(":@/", PathExtra);
    mark("?", QueryExtra);
    mark(":/?#[]@", GenDelim);
    mark("%", Percent);
    return t;
}

constexpr auto Classes = characterClasses();

// True when the byte has at least one of the given bits. The cast matters where char is signed: a
// byte from 0x80 up would otherwise give a negative index.
bool has(char c, std::uint8_t bits) { return Classes[static_cast<unsigned char>(c)] & bits; }

// Percent is left out on purpose of both masks: the encoder must escape a literal "%", and
// isEncodedWith checks escapes on its own.
constexpr std::uint8_t PathChars = Unreserved | SubDelim | PathExtra;
constexpr std::uint8_t QueryChars = PathChars | QueryExtra;

std::uint8_t allowedBits(URLCharacterSet set)
{
    switch (set) {
    case URLCharacterSet::Path: return PathChars;
    case URLCharacterSet::Query:
    case URLCharacterSet::Fragment: return QueryChars;
    case URLCharacterSet::Component: return Unreserved;
    }
    // Reached for a value outside the enumerators; the strictest set is the answer then.
    return Unreserved;
}

// Decodes "%XX" escapes into raw bytes; nullopt for a malformed escape.
std::optional<std::string> decodeBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The length is tested first, so that the two digits are not read past the end: "%4" has
        // two characters left and fails here.
        if (text.size() - i < 3 || !has(text[i + 1], HexDigit) || !has(text[i + 2], HexDigit))
            return std::nullopt;
        // For "%2F" this is 2 << 4 | 15 = 47, the "/". The loop's own step then passes the "%",
        // and the line below the two digits.
        out += static_cast<char>(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// True when every byte of `text` is in `allowed` or starts a well-formed escape.
bool isEncodedWith(std::string_view text, std::uint8_t allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (has(text[i], allowed))
            continue;
        if (text[i] != '%' || text.size() - i < 3 || !has(text[i + 1], HexDigit) || !has(text[i + 2], HexDigit))
            return false;
        i += 2;
    }
    return true;
}

// The first character has to be a letter, the rest may also be digits, "+", "-" or ".". An empty
// scheme is refused, and with it a reference such as ":a".
bool isValidScheme(std::string_view s)
{
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        return false;
    for (char c : s)
        if (!has(c, SchemeChar))
            return false;
    return true;
}

// True for an empty string, which lets "host:" through with an empty port. The size of the number
// is not checked.
bool isDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The views point into the authority string that was split, so they are valid only as long as that
// string lives and is unchanged.
struct HostPort {
    std::string_view host;
    std::string_view port;
    bool bracketed = false;
};

// Splits "user@host:port" into host and port; nullopt when the shape is wrong.
std::optional<HostPort> splitAuthority(std::string_view authority)
{
    std::string_view hostPort = authority;
    // Splits at the last "@". An earlier one then lies in the user part and is refused there, so
    // "a@b@c" has no result.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view user = authority.substr(0, at);
        // PathExtra is needed for the ":" between user and password, but it also brings "/" and
        // "@", which the second test takes out again.
        if (!isEncodedWith(user, Unreserved | SubDelim | PathExtra) || user.find_first_of("/@") != std::string_view::npos)
            return std::nullopt;
        hostPort = authority.substr(at + 1);
    }
    HostPort result;
    std::string_view rest;
    // An IPv6 literal holds colons itself, so its end is found by the bracket and not by the first
    // ":". No escape is accepted inside the brackets.
    if (!hostPort.empty() && hostPort[0] == '[') {
        auto close = hostPort.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        result.host = hostPort.substr(1, close - 1);
        result.bracketed = true;
        for (char c : result.host)
            if (!has(c, Unreserved | SubDelim) && c != ':')
                return std::nullopt;
        rest = hostPort.substr(close + 1);
    } else {
        // With "a:b:80" the host is "a" and the rest ":b:80", which fails the digit test below.
        auto colon = hostPort.find(':');
        result.host = hostPort.substr(0, colon);
        if (!isEncodedWith(result.host, Unreserved | SubDelim))
            return std::nullopt;
        rest = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
    }
    if (!rest.empty()) {
        if (rest[0] != ':' || !isDigits(rest.substr(1)))
            return std::nullopt;
        result.port = rest.substr(1);
    }
    return result;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    // Removes the last segment together with its "/". When no "/" is left the output becomes
    // empty, so ".." above the root has no effect.
    auto dropLastSegment = [&] {
        auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    // Takes one segment or dot segment off the input per round. "/a/b/../c" first moves "/a" and
    // "/b" to the output; then "/../c" shrinks to "/c" and drops "/b", which gives "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Removes two characters of three, so the second "/" stays as the start of the next
            // segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search starts at 1 so that a leading "/" goes along with its segment.
            auto end = input.find('/', 1);
            if (end == std::string_view::npos)
                end = input.size();
            output += input.substr(0, end);
            input.remove_prefix(end);
        }
    }
    return output;
}

std::string_view trimTrailingSlashes(std::string_view path)
{
    // Stops at one character, so the root "/" survives and "//" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// The position of the extension's "." in a last path component, or npos.
std::size_t extensionDot(std::string_view component)
{
    // The last dot counts: "a.tar.gz" gives 5, the dot of ".gz". ".." has none, as its last dot is
    // also its last character.
    auto dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size() || component == "/")
        return std::string_view::npos;
    return dot;
}

std::string currentDirectory()
{
    // With a null buffer getcwd allocates the result with malloc, hence std::free. If the
    // directory cannot be read, the root stands in for it.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

std::string parentOf(const std::string& realPath)
{
    auto slash = realPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : realPath.substr(0, slash);
}

// `folder` must not be empty, since back() is called on it. The callers here pass the current
// directory or a path that starts with "/".
std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string joined = folder;
    if (joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

// Makes `path` absolute and resolves it: the file system resolves the components that exist
// (symbolic links included), the rest is folded lexically. nullopt when a component that exists
// cannot be resolved (a dangling link, a loop, a file used as a folder, no permission).
std::optional<std::string> resolvePath(std::string_view path)
{
    // A NUL would end the path early in the C calls below, and another file would be looked up
    // than the one named.
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    // `rest` and `tail` hold views into this string, so it must not change or go away before the
    // function ends.
    std::string full = path[0] == '/' ? std::string(path) : joinPath(currentDirectory(), path);

    // Holds no symbolic link at any point, which is why ".." may simply cut its last component.
    std::string real = "/";
    std::vector<std::string_view> tail; // components past the last one that exists
    std::string_view rest = full;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (component.empty() || component == ".")
            continue;
        // With "/tmp/link/../x" and a link to "/srv/data", `real` is "/srv/data" when ".." comes,
        // so the result is "/srv/x" and not "/tmp/x".
        if (component == "..") {
            if (!tail.empty())
                tail.pop_back();
            else
                real = parentOf(real);
            continue;
        }
        // Below a missing component nothing can exist, so there is no lookup. Once ".." has
        // emptied the tail again, lookups resume.
        if (!tail.empty()) {
            tail.push_back(component);
            continue;
        }
        std::string candidate = joinPath(real, component);
        struct stat st;
        // lstat does not follow a link, so a dangling one is found here and refused by realpath,
        // and not mistaken for a missing name.
        if (lstat(candidate.c_str(), &st) != 0) {
            // Only ENOENT means that the component is missing. Other errors, such as no permission
            // or a file used as a folder, leave the path unresolved.
            if (errno != ENOENT)
                return std::nullopt;
            tail.push_back(component);
        } else if (S_ISLNK(st.st_mode)) {
            std::unique_ptr<char, decltype(&std::free)> target(realpath(candidate.c_str(), nullptr), &std::free);
            if (!target)
                return std::nullopt;
            real = target.get();
        } else {
            real = std::move(candidate);
        }
    }
    for (std::string_view component : tail)
        real = joinPath(real, component);
    return real;
}

} // namespace

// Works byte by byte: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". The text has to be unencoded,
// since "%20" would turn into "%2520".
std::string percentEncode(std::string_view text, URLCharacterSet allowed)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    const std::uint8_t bits = allowedBits(allowed);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (has(c, bits)) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += {'%', Hex[byte >> 4], Hex[byte & 15]};
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    auto bytes = decodeBytes(text);
    // The check runs on the decoded bytes as a whole, because one character may be spread over
    // several escapes. "%FF" alone is refused.
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

// MARK: - URL

std::optional<URL> URL::parse(std::string_view s)
{
    // The whole text is checked first; the steps below then check each component against its own
    // narrower set.
    for (char c : s)
        if (!has(c, Unreserved | SubDelim | GenDelim | Percent))
            return std::nullopt;

    URL url;
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        // Set even when nothing follows the "#", so that "a#" and "a" stay different URLs when
        // written out.
        url.hasFragment_ = true;
        url.fragment_ = s.substr(hash + 1);
        s = s.substr(0, hash);
        if (!isEncodedWith(url.fragment_, QueryChars))
            return std::nullopt;
    }
    if (auto question = s.find('?'); question != std::string_view::npos) {
        url.hasQuery_ = true;
        url.query_ = s.substr(question + 1);
        s = s.substr(0, question);
        if (!isEncodedWith(url.query_, QueryChars))
            return std::nullopt;
    }
    // npos is the largest value, so the comparison also holds when there is no "/". "a:b" has the
    // scheme "a", while "a/b:c" is a relative path.
    if (auto colon = s.find(':'); colon != std::string_view::npos && colon < s.find('/')) {
        // A ":" in the first segment makes it a scheme; a relative path cannot hold one there.
        if (!isValidScheme(s.substr(0, colon)))
            return std::nullopt;
        url.scheme_ = s.substr(0, colon);
        s.remove_prefix(colon + 1);
    }
    if (s.starts_with("//")) {
        auto end = s.find('/', 2);
        url.hasAuthority_ = true;
        url.authority_ = s.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
        // Checks the shape only; the text is stored whole and host() splits it again.
        if (!splitAuthority(url.authority_))
            return std::nullopt;
    }
    if (!isEncodedWith(s, PathChars))
        return std::nullopt;
    url.path_ = s;
    return url;
}

// parse accepts an empty string, because an empty reference is meaningful when resolved against a
// base. Alone it is refused here.
std::optional<URL> URL::URLWithString(std::string_view string)
{
    if (string.empty())
        return std::nullopt;
    return parse(string);
}

std::optional<URL> URL::URLWithString(std::string_view relative, const URL& base)
{
    auto ref = parse(relative);
    if (!ref || base.scheme_.empty())
        return std::nullopt;
    URL target;
    // A reference with a scheme stands for itself, even when the scheme equals that of the base.
    if (!ref->scheme_.empty()) {
        target = *ref;
        target.path_ = removeDotSegments(ref->path_);
    } else {
        if (ref->hasAuthority_) {
            target.hasAuthority_ = true;
            target.authority_ = ref->authority_;
            target.path_ = removeDotSegments(ref->path_);
            target.hasQuery_ = ref->hasQuery_;
            target.query_ = ref->query_;
        } else {
            if (ref->path_.empty()) {
                target.path_ = base.path_;
                target.hasQuery_ = ref->hasQuery_ || base.hasQuery_;
                target.query_ = ref->hasQuery_ ? ref->query_ : base.query_;
            } else {
                if (ref->path_[0] == '/') {
                    target.path_ = removeDotSegments(ref->path_);
                } else if (base.hasAuthority_ && base.path_.empty()) {
                    target.path_ = removeDotSegments("/" + ref->path_);
                } else {
                    // The reference replaces what follows the last "/" of the base: "/a/b/c" and
                    // "../d" merge to "/a/b/../d", which folds to "/a/d".
                    auto slash = base.path_.rfind('/');
                    std::string merged = slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1);
                    target.path_ = removeDotSegments(merged + ref->path_);
                }
                target.hasQuery_ = ref->hasQuery_;
                target.query_ = ref->query_;
            }
            target.hasAuthority_ = base.hasAuthority_;
            target.authority_ = base.authority_;
        }
        target.scheme_ = base.scheme_;
    }
    // The fragment comes from the reference alone; that of the base is dropped in all cases.
    target.hasFragment_ = ref->hasFragment_;
    target.fragment_ = ref->fragment_;
    return target;
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory)
{
    std::string absolute = !path.empty() && path[0] == '/' ? std::string(path) : joinPath(currentDirectory(), path);
    if (isDirectory && absolute.back() != '/')
        absolute += '/';
    URL url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    url.path_ = percentEncode(absolute, URLCharacterSet::Path);
    return url;
}

std::string URL::absoluteString() const
{
    std::string s;
    s.reserve(scheme_.size() + authority_.size() + path_.size() + query_.size() + fragment_.size() + 6);
    if (!scheme_.empty())
        s.append(scheme_).append(":");
    if (hasAuthority_)
        s.append("//").append(authority_);
    s += path_;
    if (hasQuery_)
        s.append("?").append(query_);
    if (hasFragment_)
        s.append("#").append(fragment_);
    return s;
}

std::string URL::host() const
{
    auto parts = splitAuthority(authority_);
    if (!parts)
        return {};
    if (parts->bracketed)
        return std::string(parts->host);
    // When the decoded bytes are not UTF-8, the host is given back still encoded.
    return percentDecode(parts->host).value_or(std::string(parts->host));
}

std::string URL::path() const
{
    // Slashes are trimmed before decoding, so an encoded one at the end is kept: "/a%2F" gives
    // "/a/". decodeBytes is used and not percentDecode because a file name need not be UTF-8.
    auto decoded = decodeBytes(trimTrailingSlashes(path_));
    if (!decoded || decoded->find('\0') != std::string::npos)
        return {};
    return *decoded;
}

// Setting bit 0x20 lowers an ASCII letter, so "FILE" matches too. The size is tested first, as
// four characters are read.
bool URL::isFileURL() const
{
    return scheme_.size() == 4 && (scheme_[0] | 0x20) == 'f' && (scheme_[1] | 0x20) == 'i' &&
           (scheme_[2] | 0x20) == 'l' && (scheme_[3] | 0x20) == 'e';
}

URL URL::URLByAppendingPathComponent(std::string_view name) const
{
    while (!name.empty() && name[0] == '/')
        name.remove_prefix(1);
    URL url = *this;
    if (name.empty())
        return url;
    // An empty path gets a "/" only after an authority, where the name would otherwise join the
    // host. Without one, the reference stays relative.
    if (url.path_.empty() ? hasAuthority_ : url.path_.back() != '/')
        url.path_ += '/';
    // The Path set leaves "/" as it is, so "a/b" adds two components.
    std::string encoded = percentEncode(name, URLCharacterSet::Path);
    // A relative reference whose first segment holds ":" would read back as a scheme.
    if (url.path_.empty() && scheme_.empty() && encoded.substr(0, encoded.find('/')).find(':') != std::string::npos)
        url.path_ = "./";
    url.path_ += encoded;
    return url;
}

URL URL::URLByDeletingLastPathComponent() const
{
    URL url = *this;
    std::string_view p = trimTrailingSlashes(path_);
    if (p.empty() || p == "/")
        return url;
    auto slash = p.rfind('/');
    // The result keeps its last "/": "/a/b/" becomes "/a/". A single component becomes "./", since
    // an empty reference would resolve to the base itself and not to its folder.
    url.path_ = slash == std::string_view::npos ? std::string("./") : std::string(p.substr(0, slash + 1));
    return url;
}

URL URL::URLByDeletingPathExtension() const
{
    URL url = *this;
    std::string_view p = trimTrailingSlashes(path_);
    // Remembered because the trimmed path goes into the call below; "/a/b.app/" becomes "/a/b/".
    bool trailingSlash = p.size() < path_.size();
    url.path_ = stringByDeletingPathExtension(p);
    if (trailingSlash)
        url.path_ += '/';
    return url;
}

std::string URL::lastPathComponent() const
{
    // Works on the decoded path, so "b%20c.txt" gives "b c.txt". The qualifier is needed because
    // the member hides the free function of the same name.
    return foundation::lastPathComponent(path());
}

std::string URL::pathExtension() const
{
    return foundation::pathExtension(path());
}

// MARK: - Path strings

std::string lastPathComponent(std::string_view path)
{
    path = trimTrailingSlashes(path);
    if (path == "/")
        return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path)
{
    std::string component = lastPathComponent(path);
    auto dot = extensionDot(component);
    return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

std::string lowercasePathExtension(std::string_view path)
{
    std::string extension = pathExtension(path);
    // Changes A to Z alone, whatever the locale; the bytes of non-ASCII characters stay as they
    // are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return extension;
}

std::string stringByDeletingPathExtension(std::string_view path)
{
    path = trimTrailingSlashes(path);
    auto slash = path.rfind('/');
    // The dot is searched in the last component only, so "/a.b/c" stays whole. For "/a/b.txt"
    // start is 3 and dot is 1, and the first four characters, "/a/b", remain.
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = extensionDot(path.substr(start));
    return std::string(dot == std::string_view::npos ? path : path.substr(0, start + dot));
}

std::string stringByDeletingLastPathComponent(std::string_view path)
{
    path = trimTrailingSlashes(path);
    if (path == "/")
        return "/";
    auto slash = path.rfind('/');
    // A single relative component has no parent to name, so the result is empty. "/a" leaves an
    // empty parent too, but that one is the root.
    if (slash == std::string_view::npos)
        return {};
    std::string_view parent = path.substr(0, slash);
    return parent.empty() ? std::string("/") : std::string(trimTrailingSlashes(parent));
}

std::string stringByAppendingPathComponent(std::string_view base, std::string_view name)
{
    while (!name.empty() && name[0] == '/')
        name.remove_prefix(1);
    name = trimTrailingSlashes(name);
    base = trimTrailingSlashes(base);
    // The leading slashes of the name are already gone, so ("", "/b") gives the relative "b".
    if (base.empty())
        return std::string(name);
    if (name.empty() || name == "/")
        return std::string(base);
    std::string joined(base);
    // After trimming, the root is the one base that still ends in "/"; it gets no second one.
    if (joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string standardizedPath(std::string_view path)
{
    if (path.empty())
        return {};
    const bool absolute = path[0] == '/';
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            // A ".." removes a normal component but not another "..". "a/../../b" pushes and drops
            // "a", keeps the second ".." and gives "../b". No link is looked up, so the result may
            // name another file than the system would reach.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(component);
            continue;
        }
        parts.push_back(component);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out.empty() ? std::string(".") : out;
}

bool isPathInside(std::string_view path, std::string_view folder)
{
    auto resolvedPath = resolvePath(path);
    auto resolvedFolder = resolvePath(folder);
    if (!resolvedPath || !resolvedFolder)
        return false;
    // The root already ends in "/", so the separator test below would fail for it: in "/etc" the
    // character at index 1 is "e".
    if (*resolvedFolder == "/")
        return *resolvedPath != "/";
    // The size test comes first and makes the index valid. "/data/docs" has ten characters, and
    // "/data/docs2/x" holds "2" at index 10, so it is outside.
    return resolvedPath->size() > resolvedFolder->size() && resolvedPath->starts_with(*resolvedFolder) &&
           (*resolvedPath)[resolvedFolder->size()] == '/';
}

} // namespace quill::platform::foundation
