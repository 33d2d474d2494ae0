/*
 * Looks up key paths on the lowest of three linked elements and checks which level answers. A case
 * plants values on some of the levels, then one call to valueForKeyPathWithInheritance has to
 * return the nearest value that is not nil, zero or "inherit", or nothing for an unknown key. A
 * new tree is built for each case, so no value leaks from one to the next.
 */
#include "rivlet/html/RVHTMLElement.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quill;
namespace fd = quill::platform::foundation;

namespace {

struct Tree {
    // The tree owns all three levels. A child does not keep its parent alive, so a level held by
    // nothing else would drop out of the climb.
    std::shared_ptr<RVHTMLElement> grandparent = std::make_shared<RVHTMLElement>("body", RVHTMLAttributeMap{});
    std::shared_ptr<RVHTMLElement> parent = std::make_shared<RVHTMLElement>("div", RVHTMLAttributeMap{});
    std::shared_ptr<RVHTMLElement> element = std::make_shared<RVHTMLElement>("span", RVHTMLAttributeMap{});
    Tree()
    {
        grandparent->addChildNode(parent);
        parent->addChildNode(element);
    }
};

} // namespace

TEST(HTMLElementInheritance, ValueForKeyPathClimbsPastNilZeroAndInherit)
{
    const RVColor red = RVColor::colorWithRed(1, 0, 0);
    struct Case {
        const char* keyPath;
        std::function<void(Tree&)> setUp;
        std::optional<fd::AttributeValue> expected;
    };
    // The first case sets 3 on the element and 1 on the grandparent and expects 3: the climb ends
    // at the first usable value.
    const Case cases[] = {
        // The element's own value.
        {"headerLevel", [](Tree& t) { t.element->setHeaderLevel(3); t.grandparent->setHeaderLevel(1); }, 3},
        {"fontDescriptor.pointSize", [](Tree& t) { t.element->fontDescriptor().setPointSize(14); }, 14.0},
        // 0 on the element and the parent.
        {"headerLevel", [](Tree& t) { t.grandparent->setHeaderLevel(2); }, 2},
        {"paragraphStyle.headIndent", [](Tree& t) { t.grandparent->paragraphStyle().setHeadIndent(36); }, 36.0},
        {"strikeOut", [](Tree& t) { t.grandparent->setStrikeOut(true); }, true},
        // nil and "inherit".
        {"anchorName",
         [](Tree& t) { t.parent->setAnchorName("inherit"); t.grandparent->setAnchorName("top"); }, "top"},
        {"fontDescriptor.fontFamily",
         [](Tree& t) {
             // The parent is left alone here, so the climb has to pass both the word "inherit" and
             // an unset family to reach Georgia.
             t.element->fontDescriptor().setFontFamily("inherit");
             t.grandparent->fontDescriptor().setFontFamily("Georgia");
         },
         "Georgia"},
        {"textColor", [&](Tree& t) { t.grandparent->setTextColor(red); },
         fd::AttributeValue(std::make_shared<RVColor>(red))},
        {"attributes.align",
         [](Tree& t) {
             t.element->setAttributes({{"align", "inherit"}});
             t.grandparent->setAttributes({{"align", "center"}});
         },
         "center"},
        // 0 everywhere: the root's own value.
        {"underlineStyle", [](Tree&) {}, 0},
        // Unknown keys.
        {"noSuchProperty", [](Tree& t) { t.grandparent->setHeaderLevel(2); }, std::nullopt},
        {"fontDescriptor.noSuchProperty", [](Tree&) {}, std::nullopt},
        {"attributes.missing", [](Tree&) {}, std::nullopt},
        {"", [](Tree&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath);
        Tree tree;
        c.setUp(tree);
        const auto value = tree.element->valueForKeyPathWithInheritance(c.keyPath);
        // Ends the test on a mismatch, because the comparison below reads the expected value
        // without asking whether there is one.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_TRUE(*value == *c.expected);
        }
    }
}
