#pragma once

#include <string>
#include <vector>

// Outside text that tries to act on an editing page: each must stay text or do nothing. One
// table for the unit tests (the built pages) and the browser tests (the loaded pages).
namespace hostile {

struct Document {
    const char* name;
    std::string html;
};

// A script that would leave this mark if it ran.
inline const char* Mark = "window.pwned";

inline std::vector<Document> documents()
{
    return {
        {"closing textarea", "<p>a</p></textarea><script>window.pwned=1</script><p>b</p>"},
        {"escaped markup", "<p>&lt;b&gt;not bold&lt;/b&gt;</p>"},
        {"script", "<p>x</p><script>window.pwned=1</script>"},
        {"image error handler", "<p><img src=\"missing.png\" onerror=\"window.pwned=1\"></p>"},
        {"javascript link", "<p><a id=\"js\" href=\"javascript:window.pwned=1\">link</a></p>"},
        {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=rte://dirtyEvent\"><p>refresh</p>"},
        {"base", "<base href=\"http://evil.invalid/\"><p><img src=\"pic.png\"></p>"},
        {"frame to a page message", "<p>f</p><iframe src=\"rte://dirtyEvent\"></iframe>"},
        {"page message link", "<p><a id=\"rl\" href=\"rte://dirtyEvent\">click</a></p>"},
        {"closing containers", "<p>c</p></div></div><script>window.pwned=1</script><p>d</p>"},
    };
}

// Page headers: every field tries to leave its place.
inline std::vector<std::string> headerControls()
{
    return {
        "Helvetica'; color:red::12::right::black::0.5::YES::He said \"hi\" <b>x</b> </style>; } :: end",
        "</style><script>window.pwned=1</script>::12px;}body{display:none::left'::red;x:1::0.5'>::YES'::<img src=x onerror=window.pwned=1>",
        "Times New Roman, serif::14pt::center::#336699::1.25::NO::[title] - Page [pagenumber] of [totalpages]",
    };
}

inline std::vector<std::string> fontNames()
{
    return {"Evil'Font", "Back\\slash", "</style><script>window.pwned=1</script>", "Quote\"Font"};
}

} // namespace hostile
