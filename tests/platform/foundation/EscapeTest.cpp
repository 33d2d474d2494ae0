/*
 * Checks the escapers by handing their output to real consumers: JavaScript literals are evaluated
 * by node, and HTML text and attributes are parsed by libxml2. Both have to give back the original
 * text, for a shared list of strings full of quotes, tags, comments and control characters. Tables
 * of exact expected output cover JavaScript, HTML and CSS as well. File names are one-way, so they
 * are only compared with the expected safe name. The JavaScript round trip needs node on PATH and
 * a writable /tmp.
 */
#include "platform/foundation/Escape.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so that node gets this process's environment.
extern char** environ;

using namespace quill::platform::foundation;

namespace {

// Runs `node file` (found on PATH, no shell) and answers what it printed; nullopt when node
// could not run or failed.
std::optional<std::string> runNode(const std::string& scriptPath)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; its two original descriptors
    // are then closed, as the duplicate is all it needs.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = "node";
    // The argument list has to end with a null pointer, and argv takes non-const pointers, hence
    // the cast.
    std::vector<char*> argv{program.data(), const_cast<char*>(scriptPath.c_str()), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the output.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting for the child. In the other order, node could block on a
    // full pipe while the parent waits for it to exit.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal counts as failure as well as a non-zero exit code, so partial output is
    // never answered.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Texts that try to break out of a literal, an element or an attribute.
std::vector<std::string> hostileTexts()
{
    std::vector<std::string> texts = {
        "",
        "plain",
        "it's \"quoted\" both ways",
        "back\\slash\\",
        "\\'\\\"",
        "line\nfeed\r\ncarriage\rreturn",
        "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
        "emoji \xF0\x9F\x98\x80 and caf\xC3\xA9 and \xE4\xB8\xAD",
        "</script><script>alert(1)</script>",
        "<!-- comment --> <!--<script>",
        "</SCRIPT",
        "<\\/",
        "${template} `tick`",
        "&amp; &lt; &#39; &quot; & < > &",
        "\x7F",
    };
    std::string controls;
    // Collects the 32 characters from 0 to 0x1F. They are appended one at a time because the first
    // is NUL, which would end a C string literal.
    for (char c = 0; c < 0x20; ++c)
        controls += c;
    texts.push_back(controls);
    return texts;
}

} // namespace

TEST(Escape, JavaScriptLiteralsEvaluateToTheirTextInNode)
{
    std::vector<std::string> texts = hostileTexts();
    std::vector<std::string> literals;
    for (const std::string& text : texts) {
        // Each text gives two neighbouring literals, double-quoted and then single-quoted; the
        // comparison at the end relies on this order.
        for (char quote : {'"', '\''}) {
            std::string literal = javaScriptStringLiteral(text, quote);
            // Neither sequence may appear in the source, as "</" could close a surrounding script
            // element and "<!--" could open a comment there.
            EXPECT_EQ(literal.find("</"), std::string::npos) << literal;
            EXPECT_EQ(literal.find("<!--"), std::string::npos) << literal;
            literals.push_back(literal);
        }
    }

    std::string script = "const values = [\n";
    for (const std::string& literal : literals)
        script += literal + ",\n";
    // JSON carries the evaluated strings back, control characters included, without a second
    // hand-written format.
    script += "];\nprocess.stdout.write(JSON.stringify(values));\n";

    // A writable array, because mkstemps puts the chosen name into it. The suffix length 3 covers
    // ".js".
    char path[] = "/tmp/quill-escape-XXXXXX.js";
    int fd = mkstemps(path, 3);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    std::optional<std::string> output = runNode(path);
    // Removed before the result is asserted, so a failed run of node doesn't leave the script
    // behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(output.has_value()) << "node did not run the literals:\n" << script;

    nlohmann::json values = nlohmann::json::parse(*output);
    ASSERT_EQ(values.size(), literals.size());
    // Two literals share one text, so index i / 2 finds it: literal 5 is the single-quoted form of
    // text 2.
    for (std::size_t i = 0; i < literals.size(); ++i)
        EXPECT_EQ(values[i].get<std::string>(), texts[i / 2]) << literals[i];
}

TEST(Escape, JavaScriptEscapesAsExpected)
{
    // Malformed UTF-8 becomes U+FFFD, including a sequence cut off at the end, and U+2028 is
    // written as an escape. The vertical tab has its short form, while other controls use four hex
    // digits.
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"a\"b'c\\d", "a\\\"b\\'c\\\\d"},
        {std::string("\0\x01\x1F\x0B", 4), "\\u0000\\u0001\\u001F\\v"},
        {"</p><!--x", "<\\/p>\\x3C!--x"},
        {"a\xFF" "b\xE2\x80", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"\xE2\x80\xA8", "\\u2028"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeJavaScriptString(c.text), c.escaped) << c.text;
    EXPECT_EQ(javaScriptStringLiteral("x", '\''), "'x'");
    // A quote character other than the two supported falls back to double quotes.
    EXPECT_EQ(javaScriptStringLiteral("x", '`'), "\"x\"");
}

TEST(Escape, HTMLTextAndAttributesParseBackInLibxml2)
{
    for (const std::string& text : hostileTexts()) {
        // libxml2 drops control characters as errors; the escapers pass them on unchanged.
        bool hasControl = false;
        // Line feed, carriage return and tab stay in the test, because they have to survive
        // parsing.
        for (unsigned char c : text)
            hasControl = hasControl || (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F;
        if (hasControl || text.empty())
            continue;
        // The attribute escaper isn't told which quote surrounds its text, so its output has to
        // hold in either.
        for (const char* quote : {"'", "\""}) {
            std::string html = std::string("<html><body><p title=") + quote + escapeHTMLAttribute(text) + quote +
                               ">" + escapeHTMLText(text) + "</p></body></html>";
            htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
            ASSERT_NE(doc, nullptr) << html;
            // Walks the children of the root element until body is found, so a node placed before
            // it does no harm.
            xmlNodePtr body = xmlDocGetRootElement(doc)->children;
            while (body && xmlStrcmp(body->name, BAD_CAST "body") != 0)
                body = body->next;
            ASSERT_NE(body, nullptr) << html;
            xmlNodePtr p = body->children;
            ASSERT_NE(p, nullptr) << html;
            // The paragraph has to be the only node in body; markup that escaped from the text
            // could show up as a sibling.
            EXPECT_EQ(p->next, nullptr) << html;
            xmlChar* title = xmlGetProp(p, BAD_CAST "title");
            xmlChar* content = xmlNodeGetContent(p);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(title)), text) << html;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(content)), text) << html;
            // libxml2 hands out both strings as copies that the caller frees, separately from the
            // document.
            xmlFree(title);
            xmlFree(content);
            xmlFreeDoc(doc);
        }
    }
}

TEST(Escape, HTMLEscapesAsExpected)
{
    // Text keeps its quotes, while the attribute form below also escapes both kinds. A carriage
    // return is written as a character reference.
    EXPECT_EQ(escapeHTMLText("a<b>&\"'\r"), "a&lt;b&gt;&amp;\"'&#13;");
    EXPECT_EQ(escapeHTMLAttribute("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
    // NUL and the cut-off byte 0xC3 are replaced one by one, giving two U+FFFD.
    EXPECT_EQ(escapeHTMLText(std::string("\0\xC3", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Escape, CSSStringsCannotEndTheirQuotesOrTheStyleElement)
{
    // The space after a hex escape ends it. Without it, "\22" followed by b would be read as the
    // single escape "\22b".
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"Times New Roman", "Times New Roman"},
        {"a\"b'c\\d", "a\\22 b\\27 c\\5C d"},
        {"</style><script>", "\\3C /style\\3E \\3C script\\3E "},
        {"line\nbreak\t\x7F", "line\\A break\\9 \\7F "},
        {std::string("\0", 1), "\xEF\xBF\xBD"},
        {"caf\xC3\xA9\xFF", "caf\xC3\xA9\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeCSSString(c.text), c.escaped) << c.text;
}

TEST(Escape, FileNamesAreSingleSafeComponents)
{
    // Separators and control characters each become one underscore, including U+0085, which is two
    // bytes in UTF-8. Empty, "." and ".." would not name a file of their own, so they become "_",
    // while "..." is an ordinary name.
    struct Case {
        std::string name;
        std::string safe;
    } cases[] = {
        {"Chapter 1.rtf", "Chapter 1.rtf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b/c", "a_b_c"},
        {std::string("nul\0byte\n\x7F", 10), "nul_byte__"},
        {"\xC2\x85" "c1", "_c1"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;

    // 254 ASCII bytes and then a two-byte character: the character does not fit and nothing
    // after it is taken.
    std::string longName(254, 'a');
    // The two-byte character would bring the name to 256 bytes, one over the limit of 255. The b
    // alone would fit, but the cut has already been made.
    longName += "\xC3\xA9" "b";
    EXPECT_EQ(safeFileName(longName), std::string(254, 'a'));
    EXPECT_EQ(safeFileName(std::string(1000, 'x')).size(), 255u);
}
