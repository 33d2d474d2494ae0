#pragma once

#include "platform/ui/UIWindow.h"

#include <memory>
#include <string>

// Process-wide values and notification names that the framework exports. Main thread only.

namespace quill::platform::kestrin {

inline constexpr const char* ApplePencilDetectionChangedNotification = "ApplePencilDetectionChangedNotification";
inline constexpr const char* UITextViewPDFNoteAnnotationChangedNotification = "UITextViewPDFNoteAnnotationChangedNotification";
inline constexpr const char* KUIDocumentPreviewsUpdatedForFileItemNotification = "KUIDocumentPreviewsUpdatedForFileItemNotification";

// The window in which the user last touched; nullptr at start and once that window has gone.
std::shared_ptr<ui::UIWindow> currentWorkingWindow();
void setCurrentWorkingWindow(const std::shared_ptr<ui::UIWindow>& window);

// Whether a pencil has touched the screen in this run; false at start.
bool isApplePencilDetected();
void setIsApplePencilDetected(bool detected);

// The font last chosen in the font panel; the editors clear it.
const std::string& selectedFontNameInPanel();
void setSelectedFontNameInPanel(std::string name);

} // namespace quill::platform::kestrin
