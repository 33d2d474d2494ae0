/*
 * Reads text from a picture with a Tesseract engine made for the call, walking the result line by
 * line and grouping the lines into paragraphs. The file form loads the picture first, and the
 * asynchronous form runs that on a detached thread and hands the result to the main thread. One
 * shared flag carries cancellation: the engine polls it, it is read again after recognition, and
 * once more before the completion runs. An empty list means nothing was read, while nullopt means
 * refusal, failure or cancellation.
 */
#include "platform/vision/TextRecognizer.h"

#include "platform/foundation/Dispatch.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quill::platform::vision {

namespace fd = foundation;

namespace {

constexpr const char* TessdataFolder = "/usr/share/tesseract-ocr/5/tessdata/";

// The engine's OpenMP threads are held to one: on a busy machine they only slow it down. Set
// once, before any engine starts.
void holdToOneThread()
{
    static std::once_flag once;
    // The last argument keeps a limit that is already in the environment.
    std::call_once(once, [] { setenv("OMP_THREAD_LIMIT", "1", 0); });
}

bool startEngine(tesseract::TessBaseAPI& api)
{
    holdToOneThread();
    // An unset or empty variable selects the default folder. Init answers zero on success.
    const char* folder = std::getenv("TESSDATA_PREFIX");
    return api.Init(folder && *folder ? folder : TessdataFolder, "eng", tesseract::OEM_LSTM_ONLY) == 0;
}

std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    auto first = s.find_first_not_of(" \t\r\n");
    auto last = s.find_last_not_of(" \t\r\n");
    // For text that is all blank both searches find nothing, so that case is settled before the
    // subtraction. For " ab" followed by a newline, first is 1 and last is 2, giving two
    // characters.
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Fills in the reason if the caller wants one. The callers here discard the result with a comma
// and return nullopt.
bool fail(fd::Error* error, std::string message)
{
    if (error)
        *error = fd::Error{"TextRecognizer", 1, std::move(message)};
    return false;
}

} // namespace

std::string RecognizedParagraph::transcript() const
{
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return text;
}

bool TextRecognizer::isAvailable()
{
    // Tried once per process and remembered, so language data installed later is not noticed until
    // a restart.
    static const bool available = [] {
        tesseract::TessBaseAPI api;
        bool ok = startEngine(api);
        api.End();
        return ok;
    }();
    return available;
}

std::optional<std::vector<RecognizedParagraph>> TextRecognizer::recognize(const graphics::UIImage& image, const std::atomic<bool>* cancelled,
                                                                          fd::Error* error)
{
    const std::uint32_t width = image.pixelWidth(), height = image.pixelHeight();
    if (!image.hasPixels() || width == 0 || height == 0)
        return fail(error, "The picture has no pixels."), std::nullopt;
    // A side of exactly MaxSide is accepted. The limit also keeps the row length passed below, at
    // most 40,000 bytes, well within an int.
    if (width > MaxSide || height > MaxSide)
        return fail(error, "The picture is too large to read (more than 10,000 pixels a side)."), std::nullopt;
    tesseract::TessBaseAPI api;
    if (!startEngine(api))
        return fail(error, "The text recognition engine could not start (its English data is missing)."), std::nullopt;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // Four bytes per pixel, with rows that follow each other without padding.
    api.SetImage(image.pixels().data(), static_cast<int>(width), static_cast<int>(height), 4, static_cast<int>(4 * width));
    tesseract::ETEXT_DESC monitor;
    // The engine calls this while it works; a null flag means the call cannot be cancelled.
    monitor.cancel = [](void* flag, int) -> bool { return flag && static_cast<const std::atomic<bool>*>(flag)->load(); };
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancelled);
    const bool recognized = api.Recognize(&monitor) == 0;
    // Tested before the engine's own result, since an interrupted run could otherwise pass for a
    // blank picture.
    if (cancelled && cancelled->load())
        return fail(error, "Cancelled."), std::nullopt;
    std::vector<RecognizedParagraph> paragraphs;
    if (!recognized) {
        api.End();
        return paragraphs; // a blank picture: nothing to read
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        tesseract::PolyBlockType blockType = tesseract::PT_UNKNOWN;
        RecognizedParagraph* current = nullptr;
        do {
            // The type is read at the start of a block and kept for the rest of its lines.
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
                blockType = it->BlockType();
            // In this loop form, continue still evaluates the condition, so the iterator moves on
            // to the next line.
            if (!tesseract::PTIsTextType(blockType))
                continue;
            // The second test gives the first text line a paragraph even if the iterator is not at
            // the start of one.
            if (it->IsAtBeginningOf(tesseract::RIL_PARA) || !current) {
                paragraphs.emplace_back();
                // Adding a paragraph may move the vector's storage, so the pointer is taken anew
                // each time.
                current = &paragraphs.back();
                int left = 0, top = 0, right = 0, bottom = 0;
                it->BoundingBox(tesseract::RIL_PARA, &left, &top, &right, &bottom);
                *current = RecognizedParagraph{left, top, right - left, bottom - top, {}};
            }
            // The engine hands over an array that the caller must delete.
            std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::string text = trimmed(line.get());
            if (!text.empty())
                current->lines.push_back(std::move(text));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    // Noise reads as nothing: paragraphs without a letter or digit go.
    std::erase_if(paragraphs, [](const RecognizedParagraph& p) {
        // A paragraph whose lines were all blank has none left and is dropped as well. Bytes from
        // 0x80 up belong to multi-byte UTF-8 characters, which isalnum cannot judge one byte at a
        // time, so they count as text: "|~." goes, "é" stays.
        for (const auto& line : p.lines)
            for (unsigned char c : line)
                if (std::isalnum(c) || c >= 0x80)
                    return false;
        return true;
    });
    return paragraphs;
}

std::optional<std::vector<RecognizedParagraph>> TextRecognizer::recognizeFile(const std::string& path, const std::atomic<bool>* cancelled,
                                                                              fd::Error* error)
{
    auto image = graphics::UIImage::imageWithContentsOfFile(path, error);
    if (!image)
        return std::nullopt;
    return recognize(*image, cancelled, error);
}

std::shared_ptr<TextRecognizer::Task> TextRecognizer::recognizeFileAsync(const std::string& path, Completion completion)
{
    auto task = std::make_shared<Task>();
    // Done before the thread exists, because changing the environment while another thread reads
    // it is a data race.
    holdToOneThread();
    // The thread owns copies of the path and the flag, so the caller may drop the returned task
    // without ending the work.
    std::thread([path, completion = std::move(completion), flag = task->cancelled]() mutable {
        fd::Error error;
        auto paragraphs = recognizeFile(path, flag.get(), &error);
        fd::dispatchAsyncMain([paragraphs = std::move(paragraphs), error, completion = std::move(completion), flag]() mutable {
            // Read on the main thread just before the call, so a cancel made there beforehand
            // still takes effect after recognition has finished.
            if (!flag->load())
                completion(std::move(paragraphs), error);
        });
    }).detach();
    return task;
}

} // namespace quill::platform::vision
