#pragma once

#include "editor/EditorVariant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page events ("rte:" URLs) each editor answers, as a table tested in order: the first
// rule that matches the whole URL text decides. The order is part of the protocol
// ("noImageTouchedEvent" contains "imageTouchedEvent", "cutEventList" contains "cutEvent").
namespace quill::editor {

enum class PageMatch { EndsWith, BeginsWith, Contains };

enum class PageAction {
    DOMLoaded,
    KeyPress,
    LongPress,
    NoImageTouched,
    Dirty,
    MathLive,
    DrawCommand,
    ImagesInserted,
    LinkTouched,
    ShowAnnotation,
    ShowFootnote,
    CopyList,
    CutList,
    Cut,
    StartScroll,
    BodyScroll,
    EndScroll,
    ImageTouched,
    Paste,
    InsertTab,
    EndSpeech,
};

struct PageEventRule {
    PageMatch match;
    std::string_view text;
    bool whenReady; // matches only once the page is set up; otherwise the next rules run
    PageAction action;
    friend bool operator==(const PageEventRule&, const PageEventRule&) = default;
};

const std::vector<PageEventRule>& pageEventRules(EditorVariant variant);
// The action for a page event, or nothing when no rule matches. The rules test the event's
// name, the URL text before the first "#".
std::optional<PageAction> pageActionFor(EditorVariant variant, std::string_view url, bool pageIsReady);

// --- Payloads. An event without the pieces its action reads is ignored.
// "rte://linkTouchedEvent#ADDRESS": the address after the first "#", its own fragment kept.
std::optional<std::string> linkEventAddress(std::string_view url);
// The address a link event or a tapped link opens: a bare host or path gets "http://"; only
// http, https, mailto and tel addresses open, anything else gives nothing.
std::optional<std::string> browsableAddress(std::string_view address);
// "...#PREFIX_ID_X_Y": the identifier and the point.
struct NotePoint {
    std::string identifier;
    double x = 0;
    double y = 0;
};
std::optional<NotePoint> notePointOf(std::string_view url);
// "..._OFFSET_HEIGHT": two integers.
std::optional<std::pair<long long, long long>> scrollPositionOf(std::string_view url);

} // namespace quill::editor
