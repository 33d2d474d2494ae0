#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Speech over espeak-ng. A worker thread synthesises each utterance into samples and word
// events; the main run loop plays them to a sink at the speaking pace (the sound device when one
// opens, else silence in real time; tests give a buffer sink and the virtual clock), reports each
// word before it is heard and each utterance once it and its pause have ended.
namespace quill::platform::media {

struct AVSpeechUtterance {
    std::string text; // UTF-8
    // 0 to 1 (0.5 normal); nothing: the default rate.
    std::optional<double> rate;
    // A language tag ("en-US"); empty: the synthesizer's default voice.
    std::string voiceLanguage;
    // Silence after the utterance, in seconds.
    double postUtteranceDelay = 0;
};

struct SpeechRange {
    std::int64_t location = 0; // UTF-16 units
    std::int64_t length = 0;
};

class AVSpeechSynthesizer;

class AVSpeechSynthesizerDelegate {
public:
    virtual ~AVSpeechSynthesizerDelegate() = default;
    virtual void speechSynthesizerWillSpeakRange(AVSpeechSynthesizer&, SpeechRange, const AVSpeechUtterance&) {}
    virtual void speechSynthesizerDidFinishSpeechUtterance(AVSpeechSynthesizer&, const AVSpeechUtterance&) {}
};

// Where samples go (signed 16-bit, mono).
class SpeechSink {
public:
    virtual ~SpeechSink() = default;
    virtual void write(const std::int16_t* samples, std::size_t count) = 0;
    virtual void flush() {}
};

// Collects what would be heard (tests).
class SpeechBufferSink : public SpeechSink {
public:
    void write(const std::int16_t* samples, std::size_t count) override { samples_.insert(samples_.end(), samples, samples + count); }
    const std::vector<std::int16_t>& samples() const { return samples_; }

private:
    std::vector<std::int16_t> samples_;
};

class AVSpeechSynthesizer : public std::enable_shared_from_this<AVSpeechSynthesizer> {
public:
    AVSpeechSynthesizer();
    ~AVSpeechSynthesizer();

    void setDelegate(AVSpeechSynthesizerDelegate* delegate) { delegate_ = delegate; }
    void speakUtterance(AVSpeechUtterance utterance);
    bool isSpeaking() const { return speaking_; }
    bool isPaused() const { return paused_; }
    // Immediate forms: the sound stops at once.
    void pauseSpeaking();
    void continueSpeaking();
    void stopSpeaking();

    // The sample rate of the synthesised sound (0 when espeak-ng could not start).
    static int sampleRate();
    // Installed voices' languages, canonical ("en-US").
    static std::vector<std::string> voiceLanguages();
    // "en-us" -> "en-US", "zh-hans-cn" -> "zh-Hans-CN".
    static std::string canonicalLanguageTag(const std::string& tag);
    // 0..1 (0.5 normal) onto words per minute: 80..175..450; nothing, 0 or NaN: 175; clamped.
    static int wordsPerMinute(std::optional<double> rate);
    // The keyboard's language here: the set one (tests), else the locale's, canonical.
    static std::string inputLanguage();
    static void setInputLanguage(std::optional<std::string> language);
    // Makes the sink of each new synthesizer (nothing: the device, else silence).
    static void setSinkFactory(std::function<std::shared_ptr<SpeechSink>()> factory);

private:
    struct Piece;
    void synthesizeNext();
    void tick();
    void finishPiece();

    AVSpeechSynthesizerDelegate* delegate_ = nullptr;
    std::shared_ptr<SpeechSink> sink_;
    std::deque<AVSpeechUtterance> queue_;
    std::shared_ptr<Piece> current_;
    bool synthesizing_ = false;
    bool speaking_ = false;
    bool paused_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace quill::platform::media
