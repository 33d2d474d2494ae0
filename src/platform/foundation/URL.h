#pragma once

#include "platform/foundation/Object.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// The characters a part of a URL may hold unencoded. Letters, digits and "-._~" are allowed
// everywhere; "%" and every non-ASCII byte are always encoded.
enum class URLCharacterSet {
    Path,      // a path: sub-delimiters, ":", "@" and "/"
    Query,     // a query: as Path, plus "?"
    Fragment,  // a fragment: as Query
    Component, // one path segment, query name or value: letters, digits and "-._~" only
};

// Encodes every byte outside `allowed` as "%XX" (upper-case hex).
std::string percentEncode(std::string_view text, URLCharacterSet allowed);

// Decodes "%XX" escapes. nullopt when an escape is malformed ("%", "%4", "%G1") or the
// decoded bytes are not well-formed UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// A URL or relative reference (RFC 3986), kept as its components.
// A URL compares by its text, also as an attribute value (a link target).
class URL : public Object {
public:
    URL() = default;

    // Parses a URL or a relative reference ("docs/a.txt", "#top"). nullopt for an empty string,
    // characters a URL may not hold (spaces, controls, non-ASCII, "<>\"{}|\\^`"), a malformed
    // "%XX" escape, a bad scheme or port, or a first segment with ":" but no valid scheme.
    static std::optional<URL> URLWithString(std::string_view string);

    // Resolves `relative` against `base` (RFC 3986 section 5.2, strict). nullopt when `relative`
    // does not parse or `base` has no scheme. An empty reference answers the base without its
    // fragment.
    static std::optional<URL> URLWithString(std::string_view relative, const URL& base);

    // A "file:" URL for a local path, percent-encoded. A relative path is taken from the
    // current directory. `isDirectory` gives the URL a trailing "/".
    static URL fileURLWithPath(std::string_view path, bool isDirectory = false);

    std::string absoluteString() const;

    // The scheme as written ("" for a relative reference).
    const std::string& scheme() const { return scheme_; }
    // The host, without user information, port or the brackets of an IPv6 literal, decoded.
    std::string host() const;
    // The path, percent-decoded, without its trailing "/" (the root stays "/"). The bytes are
    // given back exactly, so that any local file name round-trips through a file URL; "" when
    // the decoded path would hold a NUL byte, which no file name can.
    std::string path() const;
    // The query and the fragment as written (still percent-encoded); "" when absent.
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }

    bool isFileURL() const;

    // Path operations. Each keeps the scheme, host, query and fragment.
    URL URLByAppendingPathComponent(std::string_view name) const; // `name` is encoded here
    URL URLByDeletingLastPathComponent() const;
    URL URLByDeletingPathExtension() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    friend bool operator==(const URL& a, const URL& b) { return a.absoluteString() == b.absoluteString(); }

    bool isEqual(const Object& other) const override
    {
        const URL* url = sameType(*this, other);
        return url && *url == *this;
    }
    std::size_t hash() const override { return std::hash<std::string>{}(absoluteString()); }

private:
    std::string scheme_;
    std::string authority_;
    std::string path_; // as written (encoded)
    std::string query_;
    std::string fragment_;
    bool hasAuthority_ = false;
    bool hasQuery_ = false;
    bool hasFragment_ = false;

    static std::optional<URL> parse(std::string_view string);
};

// Path strings, with the platform's rules: "/" separates components, a trailing "/" is not a
// component ("a/" -> "a"), and an extension follows the last "." of the last component unless
// that "." is its first character (".hidden" has none) or its last ("a." has none).

std::string lastPathComponent(std::string_view path); // "/a/b.txt" -> "b.txt"; "/" -> "/"
std::string pathExtension(std::string_view path);     // as written: "a.TXT" -> "TXT"
std::string lowercasePathExtension(std::string_view path); // ASCII lower case: "a.TXT" -> "txt"
std::string stringByDeletingPathExtension(std::string_view path);     // "/a/b.txt" -> "/a/b"
std::string stringByDeletingLastPathComponent(std::string_view path); // "/a/b" -> "/a"; "/a" -> "/"
// Joins with exactly one "/": ("/a/", "/b") -> "/a/b"; ("", "b") -> "b".
std::string stringByAppendingPathComponent(std::string_view base, std::string_view name);
// Lexical clean-up: collapses "//", removes "." and folds "x/.." away; ".." above the root of
// an absolute path is dropped, leading ".." of a relative path is kept. No trailing "/".
// An empty relative result is ".".
std::string standardizedPath(std::string_view path);

// True when `path` lies strictly inside `folder` once both are made absolute (from the current
// directory) and resolved: "." and ".." and symbolic links in the part that exists are resolved
// by the file system, the rest lexically. "/data/docs2/x" is not inside "/data/docs", nor is
// "/data/docs" itself. A path that cannot be resolved (a dangling link, no permission to look)
// is not inside.
bool isPathInside(std::string_view path, std::string_view folder);

} // namespace quill::platform::foundation
