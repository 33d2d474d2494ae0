/*
 * Checks by table how the in-app browser sorts addresses: web pages open in it, mail and telephone
 * links go to the desktop, and the rest is refused.
 */
#include "platform/kestrin/KUIWebViewController.h"

#include <gtest/gtest.h>

namespace quill::platform::kestrin {
namespace {

// The in-app browser browses the web only; mail and telephone links go to the desktop.
TEST(KUIWebViewControllerTest, EachAddressGoesWhereItBelongs)
{
    using Route = KUIWebViewController::Route;
    // The scheme is matched without regard to case. An address without one, such as "example.org",
    // is refused and not completed to a web address.
    struct Row {
        const char* address;
        Route route;
    } rows[] = {
        {"https://example.org/a?b=1#c", Route::Page},
        {"HTTP://EXAMPLE.ORG", Route::Page},
        {"mailto:a@example.org", Route::Desktop},
        {"tel:+4912345", Route::Desktop},
        {"javascript:alert(1)", Route::Refused},
        {"file:///etc/passwd", Route::Refused},
        {"data:text/html,<script>x</script>", Route::Refused},
        {"rte://dirtyEvent", Route::Refused},
        {"myfont://x.ttf", Route::Refused},
        {"about:config", Route::Refused},
        {"example.org", Route::Refused},
        {"", Route::Refused},
    };
    for (const auto& row : rows)
        EXPECT_EQ(KUIWebViewController::routeFor(row.address), row.route) << row.address;
}

} // namespace
} // namespace quill::platform::kestrin
