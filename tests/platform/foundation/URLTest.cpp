/*
 * Checks parsing, resolving and editing of URLs, percent coding, and the path functions that work
 * on plain strings. URL accessors are compared with literals, and absoluteString is parsed again
 * to show that nothing is lost on the way. The last tests build real folders and symbolic links,
 * because whether a path lies inside a folder depends on where its links lead.
 */
#include "platform/foundation/URL.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace quill::platform::foundation;

TEST(URL, ParsesComponents)
{
    // The path comes back decoded and without its trailing slash, unless it is just "/". The query
    // stays encoded, since a decoded "&" could not be told from a separator. The host loses the
    // brackets of an IPv6 address but keeps its case.
    struct Case {
        const char* string;
        const char* scheme;
        const char* host;
        const char* path;
        const char* query;
        const char* fragment;
    } cases[] = {
        {"https://user:pw@Example.com:8080/a%20b/c.txt?x=1&y=%2F#frag", "https", "Example.com", "/a b/c.txt", "x=1&y=%2F", "frag"},
        {"http://[::1]:80/", "http", "::1", "/", "", ""},
        {"mailto:someone@example.com", "mailto", "", "someone@example.com", "", ""},
        {"docs/a.txt", "", "", "docs/a.txt", "", ""},
        {"#top", "", "", "", "", "top"},
        {"file:///tmp/x/", "file", "", "/tmp/x", "", ""},
        {"file:///", "file", "", "/", "", ""},
        {"http://h?q/?#f?/", "http", "h", "", "q/?", "f?/"},
    };
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.string);
        ASSERT_TRUE(url.has_value()) << c.string;
        EXPECT_EQ(url->scheme(), c.scheme) << c.string;
        EXPECT_EQ(url->host(), c.host) << c.string;
        EXPECT_EQ(url->path(), c.path) << c.string;
        EXPECT_EQ(url->query(), c.query) << c.string;
        EXPECT_EQ(url->fragment(), c.fragment) << c.string;
        // The string itself keeps what the accessors drop, such as the trailing slash and the
        // escapes.
        EXPECT_EQ(url->absoluteString(), c.string);
        EXPECT_EQ(URL::URLWithString(url->absoluteString()), url);
    }
}

TEST(URL, RejectsMalformedStrings)
{
    // Among the reasons: a "%" without two hex digits after it, raw spaces, control characters or
    // non-ASCII bytes, a scheme that does not begin with a letter, a port that is not a number, an
    // unclosed bracket and a second "@". The empty string fails here for want of a base; against
    // one it is a valid reference.
    for (const char* bad : {"", "http://exa mple.com/", "a b", "http://x/%zz", "http://x/%4", "http://x/100%",
                            "1http://x", ":foo", "http://x:80a/", "http://x/<y>", "http://x/\xC3\xA9",
                            "http://[::1/", "http://x/\n", "http://x/a\\b", "ht tp://x", "http://a@b@c/"})
        EXPECT_FALSE(URL::URLWithString(bad).has_value()) << bad;
}

TEST(URL, IsFileURLIgnoresCase)
{
    EXPECT_TRUE(URL::URLWithString("FILE:///x")->isFileURL());
    // The whole scheme has to match, not just its first letters.
    EXPECT_FALSE(URL::URLWithString("files:///x")->isFileURL());
    EXPECT_FALSE(URL::URLWithString("x")->isFileURL());
}

// RFC 3986 section 5.4: normal and abnormal examples, base "http://a/b/c/d;p?q".
TEST(URL, ResolvesRelativeReferences)
{
    const auto base = *URL::URLWithString("http://a/b/c/d;p?q");
    // The base's last segment, "d;p", is dropped before joining, so "../g" starts from /b/c/ and
    // gives /b/g. A ".." that would climb above the root is dropped. Dot segments count in the
    // path alone: in "g?y/../x" they belong to the query and stay. "http:g" has a scheme of its
    // own and is left as it is, even though the base has the same one.
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // abnormal
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : cases) {
        auto resolved = URL::URLWithString(reference, base);
        ASSERT_TRUE(resolved.has_value()) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
    // The base has no path, so a slash is put in; otherwise the name would run into the host.
    EXPECT_EQ(URL::URLWithString("x", *URL::URLWithString("http://h"))->absoluteString(), "http://h/x");
    // An empty reference means the base document, without the base's fragment.
    EXPECT_EQ(URL::URLWithString("", *URL::URLWithString("http://h/a#f"))->absoluteString(), "http://h/a");
    // A base without a scheme cannot make a reference absolute.
    EXPECT_FALSE(URL::URLWithString("g", *URL::URLWithString("relative/base")).has_value());
    EXPECT_FALSE(URL::URLWithString("g h", base).has_value());
}

TEST(URL, FileURLsRoundTripAnyFileName)
{
    // File names are bytes and need not be UTF-8, so path() has to give back FF FE unchanged,
    // where percentDecode refuses such bytes.
    const std::string names[] = {"/tmp/a b/\xC3\xBC#?%.txt", "/tmp/\xFF\xFE raw bytes", "/tmp/semi;colon@at:x"};
    for (const auto& name : names) {
        URL url = URL::fileURLWithPath(name);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), name);
        EXPECT_EQ(URL::URLWithString(url.absoluteString()), url) << url.absoluteString();
    }
    // Left raw, "#" and "?" would begin a fragment or a query, and a raw "%" would be taken for an
    // escape when the path is read back.
    EXPECT_EQ(URL::fileURLWithPath("/tmp/a b/\xC3\xBC#?%.txt").absoluteString(), "file:///tmp/a%20b/%C3%BC%23%3F%25.txt");
    // The second argument marks a folder: the string gets a trailing slash, which path() leaves
    // out again.
    EXPECT_EQ(URL::fileURLWithPath("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/dir", true).path(), "/tmp/dir");

    URL relative = URL::fileURLWithPath("notes.txt");
    // A relative path is completed with the current folder when the URL is made.
    EXPECT_EQ(relative.path(), std::filesystem::current_path().string() + "/notes.txt");

    // A NUL byte would cut the path short at the system call; no such path is answered.
    EXPECT_EQ(URL::URLWithString("file:///etc/passwd%00.txt")->path(), "");
}

TEST(URL, PathOperations)
{
    // Dereferences the optional unchecked, so it is for literals that are known to parse.
    auto url = [](const char* s) { return *URL::URLWithString(s); };
    // The argument is plain text, not URL text, so its "#" is encoded and does not start a
    // fragment.
    EXPECT_EQ(url("file:///a/b.txt").URLByAppendingPathComponent("c d#1").absoluteString(), "file:///a/b.txt/c%20d%231");
    EXPECT_EQ(url("http://x").URLByAppendingPathComponent("a").absoluteString(), "http://x/a");
    // The slash that ends the path and the one that begins the name become one, and the query and
    // fragment stay behind the new path.
    EXPECT_EQ(url("http://x/dir/?q#f").URLByAppendingPathComponent("/n").absoluteString(), "http://x/dir/n?q#f");
    EXPECT_EQ(url("a").URLByAppendingPathComponent("").absoluteString(), "a");
    // Alone at the front, "c:d" would read as a URL with the scheme "c"; the "./" before it
    // prevents that.
    EXPECT_EQ(url("#f").URLByAppendingPathComponent("c:d").absoluteString(), "./c:d#f");

    // The parent ends in a slash, so relative references resolve inside it. The root is its own
    // parent, and "a" gives "./" because an empty string would not parse. The fourth row keeps its
    // query.
    const std::pair<const char*, const char*> parents[] = {
        {"http://x/a/b/c", "http://x/a/b/"}, {"http://x/a/b/", "http://x/a/"}, {"http://x/", "http://x/"},
        {"http://x/a?q", "http://x/?q"}, {"a", "./"}, {"a/b", "a/"},
    };
    for (const auto& [in, expected] : parents)
        EXPECT_EQ(url(in).URLByDeletingLastPathComponent().absoluteString(), expected) << in;

    // One extension goes at a time, a leading dot belongs to the name, and a dot in an earlier
    // folder does not count. A trailing slash is kept.
    const std::pair<const char*, const char*> stems[] = {
        {"file:///a/b.tar.gz", "file:///a/b.tar"}, {"file:///a/.hidden", "file:///a/.hidden"},
        {"file:///a/b.txt/", "file:///a/b/"}, {"http://x/a.b/c", "http://x/a.b/c"},
    };
    for (const auto& [in, expected] : stems)
        EXPECT_EQ(url(in).URLByDeletingPathExtension().absoluteString(), expected) << in;

    EXPECT_EQ(url("file:///a/%C3%A9t%C3%A9.Md").lastPathComponent(), "\xC3\xA9t\xC3\xA9.Md");
    // The extension keeps its case; lowercasePathExtension is there for comparing.
    EXPECT_EQ(url("file:///a/%C3%A9t%C3%A9.Md").pathExtension(), "Md");
}

TEST(URL, PercentEncodingBySet)
{
    const std::string text = "a b/c?d#e%f@g;\xC3\xA9-._~";
    // "?" is encoded here because it would end the path, while a query or fragment may contain it.
    // The component set also encodes "/", "@" and ";", so the result can stand as a single value.
    // "#" and "%" are encoded in all four sets, and é becomes one escape for each of its two UTF-8
    // bytes.
    EXPECT_EQ(percentEncode(text, URLCharacterSet::Path), "a%20b/c%3Fd%23e%25f@g;%C3%A9-._~");
    EXPECT_EQ(percentEncode(text, URLCharacterSet::Query), "a%20b/c?d%23e%25f@g;%C3%A9-._~");
    EXPECT_EQ(percentEncode(text, URLCharacterSet::Fragment), "a%20b/c?d%23e%25f@g;%C3%A9-._~");
    EXPECT_EQ(percentEncode(text, URLCharacterSet::Component), "a%20b%2Fc%3Fd%23e%25f%40g%3B%C3%A9-._~");
    // The length is given so that the NUL does not end the string.
    EXPECT_EQ(percentEncode(std::string("\0\x7F", 2), URLCharacterSet::Path), "%00%7F");
}

TEST(URL, PercentDecoding)
{
    // The optional tells an empty text from a failure. Besides broken escapes, bytes that are not
    // UTF-8 fail: FF never occurs in it, C3 lacks its second byte, and ED A0 80 would be the
    // surrogate U+D800.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a%20b", "a b"}, {"%C3%A9", "\xC3\xA9"}, {"%c3%a9", "\xC3\xA9"}, {"", ""}, {"plain", "plain"},
        {"%", std::nullopt}, {"%4", std::nullopt}, {"%G1", std::nullopt}, {"100%", std::nullopt},
        {"%FF", std::nullopt}, {"%C3", std::nullopt}, {"%ED%A0%80", std::nullopt},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(percentDecode(in), expected) << in;
}

TEST(PathString, ComponentsAndExtensions)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
    } cases[] = {
        {"/a/b.txt", "b.txt", "txt", "/a/b", "/a"},
        {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar", ""},
        {".hidden", ".hidden", "", ".hidden", ""},
        {"/a/.hidden", ".hidden", "", "/a/.hidden", "/a"},
        {"a/", "a", "", "a", ""},
        {"/a/b.TXT/", "b.TXT", "TXT", "/a/b", "/a"},
        {"a.", "a.", "", "a.", ""},
        {"/", "/", "", "/", "/"},
        {"/a", "a", "", "/a", "/"},
        {"", "", "", "", ""},
        {"/a.d/b", "b", "", "/a.d/b", "/a.d"},
        {"a//b", "b", "", "a//b", "a"},
    };
    // A trailing slash does not count, so "/a/b.TXT/" still ends in b.TXT. Neither a leading dot
    // nor a final one makes an extension: ".hidden" and "a." come back whole. "/" is its own last
    // component and its own parent, while the parent of a bare name is the empty string.
    for (const auto& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.parent) << c.path;
    }
    EXPECT_EQ(lowercasePathExtension("/x/Photo.JPEG"), "jpeg");
}

TEST(PathString, AppendingAndStandardizing)
{
    // Exactly one slash joins the two parts whichever of them brings its own, and an empty base or
    // name adds none.
    const std::tuple<const char*, const char*, const char*> joins[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a/", "/b/", "/a/b"}, {"", "b", "b"},
        {"/", "b", "/b"}, {"a", "", "a"}, {"/", "", "/"},
    };
    for (const auto& [base, name, expected] : joins)
        EXPECT_EQ(stringByAppendingPathComponent(base, name), expected) << base << " + " << name;

    // In "a/../.." the first ".." uses up "a" and the second has to stay, as the path is relative;
    // from the root there is nothing above, so "/../../x" is "/x". "a/.." becomes "." while the
    // empty path stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../../x", "/x"}, {"/..", "/"},
        {"a/../..", ".."}, {"../a/./b/..", "../a"}, {"a/..", "."}, {"", ""}, {"//", "/"},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(standardizedPath(in), expected) << in;
}

// Builds a fresh tree for each test: docs is the folder asked about, docs2 a sibling whose name
// begins the same, and the links lead inside docs, outside it, to docs itself and to nothing.
class PathInside : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resolves links in the temporary folder's own path first, so the links made by the
        // fixture are the ones under test.
        root = std::filesystem::canonical(folder.path()).string();
        namespace fs = std::filesystem;
        fs::create_directories(root + "/docs/sub");
        fs::create_directories(root + "/docs2");
        fs::create_directories(root + "/outside/deep");
        fs::create_directory_symlink(root + "/outside/deep", root + "/docs/link");
        // A relative target is looked up from the folder that holds the link, so this leads to
        // docs/sub.
        fs::create_directory_symlink("sub", root + "/docs/inner");
        fs::create_directory_symlink(root + "/docs", root + "/alias");
        fs::create_symlink(root + "/nowhere", root + "/docs/dangling");
    }
    quill::test::TemporaryFolder folder{"inside"};
    std::string root;
};

TEST_F(PathInside, ResolvesLinksAndDotDotBeforeComparing)
{
    const std::pair<std::string, bool> cases[] = {
        {"docs/a.txt", true},             // does not exist yet
        {"docs/sub/x", true},
        {"docs/sub/", true},
        {"docs/inner/new/file", true},    // a link that stays inside
        {"docs", false},                  // the folder itself
        {"docs2/x", false},               // a sibling with a longer name
        {"docs/../docs2/x", false},
        {"docs/link/x", false},           // a link that points outside
        {"docs/link/../x", false},        // ".." after a link leaves from the link's target
        {"docs/missing/../../outside/x", false},
        {"docs/missing/../link/x", false},
        {"docs/dangling", false},         // writing through it would create a file elsewhere
        {"alias/x", true},                // the same folder reached through a link
        {"docs//./sub/../a", true},
    };
    // In "docs/link/../x" the link leads to outside/deep, whose parent is outside, so the path
    // means outside/x. Removing ".." as text would give docs/x and the wrong answer. For "docs2/x"
    // a plain prefix comparison would go wrong, since "docs2" begins with "docs".
    for (const auto& [relative, expected] : cases)
        EXPECT_EQ(isPathInside(root + "/" + relative, root + "/docs"), expected) << relative;
    // The folder is resolved as well, so naming it through a link gives the same answer.
    EXPECT_TRUE(isPathInside(root + "/docs/x", root + "/alias"));
    EXPECT_FALSE(isPathInside("", root));
    std::string withNul = root + "/docs/x";
    // Added as a single character, because a NUL inside a literal would end the string there. A
    // system call would stop at it too and see another path than the one compared, so such a path
    // is not inside.
    withNul += '\0';
    EXPECT_FALSE(isPathInside(withNul + "/../../../etc", root + "/docs"));
    // The root already ends in a slash, so adding one before comparing would look for "//" and
    // match nothing.
    EXPECT_TRUE(isPathInside(root + "/docs/x", "/"));
}
