#pragma once

#include "platform/foundation/Error.h"
#include "platform/graphics/UIImage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::vision {

// A paragraph of recognised text: where it is in the picture (pixels, top left origin) and its
// lines. Pictures, rules and noise are never paragraphs.
struct RecognizedParagraph {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> lines;
    // The lines joined by spaces: what a tap on the paragraph sends.
    std::string transcript() const;
};

// Text recognition over the tesseract engine with its English data. Recognition runs on one
// thread (the engine's own threads are held to one), may be cancelled, and refuses pictures past
// `MaxSide` pixels a side. Thread-safe: each call has an engine of its own.
class TextRecognizer {
public:
    static constexpr std::uint32_t MaxSide = 10000;

    // Whether the engine starts with its English data on this machine.
    static bool isAvailable();

    // The paragraphs of `image`; nullopt with the reason when the picture is refused, the engine
    // cannot start or `cancelled` became true.
    static std::optional<std::vector<RecognizedParagraph>> recognize(const graphics::UIImage& image, const std::atomic<bool>* cancelled,
                                                                     foundation::Error* error);
    // The same for a PNG or JPEG file.
    static std::optional<std::vector<RecognizedParagraph>> recognizeFile(const std::string& path, const std::atomic<bool>* cancelled,
                                                                         foundation::Error* error);

    // Recognises the file on a worker thread; `completion` runs on the main thread with the
    // result, unless the returned task was cancelled first (then it never runs).
    class Task {
    public:
        void cancel() { cancelled->store(true); }
        bool isCancelled() const { return cancelled->load(); }
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };
    using Completion = std::function<void(std::optional<std::vector<RecognizedParagraph>> paragraphs, const foundation::Error& error)>;
    static std::shared_ptr<Task> recognizeFileAsync(const std::string& path, Completion completion);
};

} // namespace quill::platform::vision
