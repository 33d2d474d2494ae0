#pragma once

#include "platform/foundation/Data.h"
#include "platform/ui/UIDropInteraction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::editor {

class EditorPaste;
class WebEditorController;

// Drops onto an editor's page. The drop target sits on the page's container and sees a drop
// before the web view does (so the page never gets a dropped file's address). A drop is taken,
// and the document marked changed, when it offers HTML, RTF or text (a file list's paths are
// not text); its text goes in through the paste at the drop point, then its JPEG pictures
// (bytes or files, known by their first bytes) through the picture insertion at their shown
// size. Files alone and PNG pictures insert nothing. Main thread only; owned by its editor.
class EditorDrop : public platform::ui::UIDropInteractionDelegate {
public:
    explicit EditorDrop(WebEditorController& editor);
    ~EditorDrop() override;

    // `prepareWebViewText:`: the drop target on the editor's page container.
    void prepareWebViewText();
    const std::shared_ptr<platform::ui::UIDropInteraction>& interaction() const { return interaction_; }
    const std::optional<platform::ui::UIDropProposal>& latestDropProposal() const { return latestDropProposal_; }

    bool dropInteractionCanHandleSession(platform::ui::UIDropInteraction& interaction, const platform::ui::UIDropSession& session) override;
    platform::ui::UIDropProposal dropInteractionSessionDidUpdate(platform::ui::UIDropInteraction& interaction,
                                                                 const platform::ui::UIDropSession& session) override;
    void dropInteractionPerformDrop(platform::ui::UIDropInteraction& interaction, const platform::ui::UIDropSession& session) override;

    // A dropped file's bytes: a regular file (links followed) of at most `MaximumFileBytes`,
    // opened and read once; nothing for a folder, a device, a pipe or a larger file, nor, with
    // `onlyJPEG`, for a file that does not begin as a JPEG stream.
    static constexpr std::size_t MaximumFileBytes = std::size_t{256} << 20;
    static std::optional<platform::foundation::Data> readDroppedFile(const std::string& path, bool onlyJPEG = false);
    // Whether bytes begin as a JPEG stream does.
    static bool looksLikeJPEG(std::string_view bytes);

private:
    // The session's text formats worth pasting (MIME type and bytes), without a file list's
    // paths offered as text.
    std::vector<std::pair<std::string, platform::foundation::Data>> textOf(const platform::ui::UIDropSession& session) const;
    void placeCaretAt(platform::ui::CGPoint pointInHost);
    void _performMoveForDragItems(const platform::ui::UIDropSession& session);

    WebEditorController& editor_;
    std::shared_ptr<platform::ui::UIDropInteraction> interaction_;
    std::optional<platform::ui::UIDropProposal> latestDropProposal_;
    std::vector<std::unique_ptr<EditorPaste>> pastes_;
};

} // namespace quill::editor
