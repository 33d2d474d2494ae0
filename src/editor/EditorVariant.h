#pragma once

namespace quill::editor {

// The three rich-text editors are one design in three variants: the content-editable page
// (rich text), the rich-text component with math (LK text and HTML) and the component with
// the outline tree (LK outline).
enum class EditorVariant { Text, LKText, LKOutline };

} // namespace quill::editor
