/*
 * Applies random sets and removes to a style and mirrors each one in a plain vector of pairs.
 * After every step the two must agree on size, order and values, so a failure shows up at the step
 * that caused it.
 */
#include "rivlet/css/RVCSSStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace quill;

// Removing and setting in any order keeps every lookup right and the order of first setting,
// in small styles (searched) and large ones (indexed), across the size where the index starts.
TEST(CSSStyle, RemovingAndSettingKeepLookupsAndOrder)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        RVCSSStyle style;
        std::vector<std::pair<std::string, std::string>> model;
        for (int step = 0; step < 300; ++step) {
            const std::string name = "p" + std::to_string(random() % 60);
            const auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == name; });
            // Sets come about twice as often as removals, so a round settles near two thirds of
            // the 60 names, about 40.
            if (random() % 3 == 0) {
                RVCSSValue removed;
                ASSERT_EQ(style.remove(name, &removed), at != model.end()) << name;
                if (at != model.end()) {
                    EXPECT_EQ(std::get<std::string>(removed), at->second);
                    model.erase(at);
                }
            } else {
                const std::string value = std::to_string(step);
                style.setString(name, value);
                // A name already present takes the new value in its old place; only a new one goes
                // to the end.
                if (at != model.end())
                    at->second = value;
                else
                    model.emplace_back(name, value);
            }
            ASSERT_EQ(style.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ((style.begin() + static_cast<std::ptrdiff_t>(i))->first, model[i].first);
                const std::string* found = style.stringValue(model[i].first);
                ASSERT_NE(found, nullptr) << model[i].first << " after step " << step;
                ASSERT_EQ(*found, model[i].second);
            }
            // Names are drawn modulo 60, so p60 to p63 are never set.
            for (int absent = 60; absent < 64; ++absent)
                ASSERT_FALSE(style.contains("p" + std::to_string(absent)));
        }
    }
}
