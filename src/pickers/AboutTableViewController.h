#pragma once

#include "platform/ui/UIViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace quill {

// The About screen: three lists of two rows. The first shows the version and the build (from
// the generated build header, which `quillaria --version` reads too), the second opens the
// organisation's page and the licence page on the desktop, the third names the engines this
// build runs on. A chosen row is deselected; only the two links open anything. Main thread only.
class AboutTableViewController : public platform::ui::UIViewController {
public:
    static constexpr const char* OrganisationAddress = "https://opensource.org/";
    static constexpr const char* LicenceAddress = "https://opensource.org/license/bsd-3-clause";

    // The rows' captions and details, by section and row (the version row's caption is the
    // "app_version_caption" string, the build row's "build_version_caption").
    std::string caption(int section, int row) const;
    std::string detail(int section, int row) const;
    static constexpr int numberOfSections() { return 3; }
    static constexpr int numberOfRows(int) { return 2; }
    // A row was chosen: section 1's rows open their addresses; every row is deselected.
    void didSelectRow(int section, int row);

    // Who opens an address (tests); the desktop's application by default.
    using Opener = std::function<void(const std::string& address)>;
    static void setOpener(Opener opener);

    void loadView() override;
};

// Registers the application's "about" action ("app.about"), which shows the screen over the
// active window.
void installAboutScreen();

} // namespace quill
