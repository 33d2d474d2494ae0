/*
 * Speaks queued text in stages that hand over to one another. speakUtterance fills the queue,
 * synthesizeNext has a detached worker thread run espeak-ng over one utterance, and the result
 * returns to the main run loop as the current piece. There tick sends up to 20 ms of sound to the
 * sink and schedules itself again, until finishPiece reports the end and starts the next
 * utterance. The worker fills the piece but touches no member of the synthesizer. A stop raises a
 * generation number, by which late results are recognised and dropped.
 */
#include "platform/media/SpeechSynthesizer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

#include <espeak-ng/speak_lib.h>
#include <pcaudiolib/audio.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace quill::platform::media {

namespace fd = platform::foundation;

namespace {

// espeak-ng keeps one global state: every use goes through this lock, from the worker threads.
std::mutex& engineLock()
{
    static std::mutex lock;
    return lock;
}

int& engineRate()
{
    static int rate = -1; // -1: not started
    return rate;
}

// Starts the engine once (synchronous output: samples come back through the callback).
int startEngine()
{
    // The caller must hold engineLock(), which is not recursive and so is not taken here. A failed
    // start is stored as 0, and later calls return that instead of trying again.
    if (engineRate() < 0) {
        int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        engineRate() = rate > 0 ? rate : 0;
    }
    return engineRate();
}

struct Synthesis {
    std::vector<std::int16_t> samples;
    // Word events: sample index, UTF-16 range.
    struct Word {
        std::size_t sample;
        SpeechRange range;
    };
    std::vector<Word> words;
    std::vector<std::size_t> utf16At; // UTF-16 offset of each code point (and one past the end)
    int rate = 0;
};

// espeak-ng calls this during espeak_Synth with a block of samples and a list of events; returning
// 0 lets the synthesis go on.
int collect(short* wav, int count, espeak_EVENT* events)
{
    auto* out = static_cast<Synthesis*>(events->user_data);
    if (wav && count > 0)
        out->samples.insert(out->samples.end(), wav, wav + count);
    for (auto* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD)
            continue;
        // Positions are 1-based code points; the range is clamped to the utterance.
        std::size_t points = out->utf16At.size() - 1;
        // After a four-byte emoji and a space, the word "hi" has position 3 and length 2. utf16At
        // is 0, 2, 3, 4, 5, so first is 2, last is 4, and the range starts at unit 3 with length 5
        // - 3 = 2.
        std::size_t first = std::min<std::size_t>(e->text_position > 0 ? e->text_position - 1 : 0, points);
        std::size_t last = std::min<std::size_t>(first + std::max(0, e->length), points);
        // audio_position is in milliseconds: 500 at a rate of 22050 is sample 11025.
        std::size_t sample = static_cast<std::size_t>(std::max(0, e->audio_position)) * static_cast<std::size_t>(out->rate) / 1000;
        out->words.push_back({sample, {static_cast<std::int64_t>(out->utf16At[first]), static_cast<std::int64_t>(out->utf16At[last] - out->utf16At[first])}});
    }
    return 0;
}

// The UTF-16 offset of each code point of UTF-8 text (invalid bytes count as one unit each).
std::vector<std::size_t> utf16Offsets(const std::string& text)
{
    std::vector<std::size_t> at;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text counts as a single byte, so the loop cannot
        // step past the end.
        if (i + length > text.size())
            length = 1;
        at.push_back(units);
        // Four-byte code points lie above U+FFFF and take a surrogate pair in UTF-16.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    at.push_back(units);
    return at;
}

// A voice's languages: pairs of a priority byte and a name, ended by a zero byte.
std::vector<std::string> languagesOf(const espeak_VOICE* voice)
{
    std::vector<std::string> names;
    for (const char* p = voice->languages; p && *p;) {
        const char* name = p + 1;
        names.emplace_back(name);
        p = name + std::strlen(name) + 1;
    }
    return names;
}

Synthesis synthesize(const AVSpeechUtterance& utterance)
{
    Synthesis out;
    out.utf16At = utf16Offsets(utterance.text);
    // Held until the return: callback, rate and voice are global to the engine, and another worker
    // could change them in the middle of this synthesis.
    std::lock_guard<std::mutex> hold(engineLock());
    out.rate = startEngine();
    if (out.rate <= 0)
        return out;
    espeak_SetSynthCallback(collect);
    espeak_SetParameter(espeakRATE, AVSpeechSynthesizer::wordsPerMinute(utterance.rate), 0);
    bool voiceSet = false;
    if (!utterance.voiceLanguage.empty()) {
        // Only the voice's tag is made canonical, so the utterance must already say "en-US", not
        // "en-us". When a matching voice cannot be set, the search goes on with the next one.
        for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v && !voiceSet; ++v)
            for (const auto& language : languagesOf(*v))
                if (AVSpeechSynthesizer::canonicalLanguageTag(language) == utterance.voiceLanguage) {
                    voiceSet = espeak_SetVoiceByName((*v)->name) == EE_OK;
                    break;
                }
    }
    // The engine keeps the voice of the previous utterance, so the default has to be chosen again.
    if (!voiceSet)
        espeak_SetVoiceByName("en");
    // The size includes the terminating zero, and &out comes back to collect as user_data.
    espeak_Synth(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &out);
    espeak_Synchronize();
    return out;
}

// The sound device when one opens; else nothing is heard (the pace stays real).
class DeviceSink : public SpeechSink {
public:
    explicit DeviceSink(int rate)
    {
        device_ = create_audio_device_object(nullptr, "quillaria", "Read aloud");
        // After a failed open device_ is null, which turns write and flush into no-ops.
        if (device_ && audio_object_open(device_, AUDIO_OBJECT_FORMAT_S16LE, static_cast<std::uint32_t>(rate), 1) != 0) {
            audio_object_destroy(device_);
            device_ = nullptr;
        }
    }
    ~DeviceSink() override
    {
        if (device_) {
            audio_object_flush(device_);
            audio_object_close(device_);
            audio_object_destroy(device_);
        }
    }
    void write(const std::int16_t* samples, std::size_t count) override
    {
        if (device_)
            audio_object_write(device_, samples, count * sizeof(std::int16_t));
    }
    void flush() override
    {
        if (device_)
            audio_object_flush(device_);
    }

private:
    audio_object* device_ = nullptr;
};

std::function<std::shared_ptr<SpeechSink>()>& sinkFactory()
{
    static std::function<std::shared_ptr<SpeechSink>()> factory;
    return factory;
}

std::optional<std::string>& inputLanguageSetting()
{
    static std::optional<std::string> language;
    return language;
}

constexpr double Tick = 0.02;

} // namespace

// The worker writes sound before it posts to the main thread, which reads it only afterwards, so
// the piece needs no lock. played runs through the samples and then on through the silence.
struct AVSpeechSynthesizer::Piece {
    AVSpeechUtterance utterance;
    Synthesis sound;
    std::size_t played = 0;
    std::size_t nextWord = 0;
    std::size_t silence = 0; // samples of the pause after it
};

AVSpeechSynthesizer::AVSpeechSynthesizer() = default;

AVSpeechSynthesizer::~AVSpeechSynthesizer() { fd::cancelPreviousPerformRequests(this); }

// Starts the engine if needed, and waits while a worker is synthesising, since that holds the
// lock.
int AVSpeechSynthesizer::sampleRate()
{
    std::lock_guard<std::mutex> hold(engineLock());
    return startEngine();
}

std::string AVSpeechSynthesizer::canonicalLanguageTag(const std::string& tag)
{
    std::string out;
    std::size_t index = 0, start = 0;
    while (start <= tag.size()) {
        std::size_t end = tag.find_first_of("-_", start);
        if (end == std::string::npos)
            end = tag.size();
        std::string part = tag.substr(start, end - start);
        for (auto& c : part)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The first part is the language and stays in lower case: "EN_us" becomes "en-US".
        if (index > 0 && part.size() == 2)
            for (auto& c : part)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (index > 0 && part.size() == 4)
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        if (!out.empty() || index > 0)
            out += '-';
        out += part;
        ++index;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> AVSpeechSynthesizer::voiceLanguages()
{
    std::vector<std::string> languages;
    std::lock_guard<std::mutex> hold(engineLock());
    if (startEngine() <= 0)
        return languages;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v)
        for (const auto& language : languagesOf(*v))
            languages.push_back(canonicalLanguageTag(language));
    return languages;
}

int AVSpeechSynthesizer::wordsPerMinute(std::optional<double> rate)
{
    // NaN has to be caught here, because clamp would let it through to lround. Exactly 0 means the
    // default, while a negative rate is clamped and gives 80.
    if (!rate || *rate == 0 || std::isnan(*rate))
        return 175;
    double r = std::clamp(*rate, 0.0, 1.0);
    // Two straight lines that meet at 0.5: 0.25 gives 127.5, rounded to 128, and 0.75 gives 312.5,
    // rounded to 313.
    double wpm = r <= 0.5 ? 80 + r / 0.5 * (175 - 80) : 175 + (r - 0.5) / 0.5 * (450 - 175);
    return static_cast<int>(std::lround(wpm));
}

std::string AVSpeechSynthesizer::inputLanguage()
{
    if (inputLanguageSetting())
        return canonicalLanguageTag(*inputLanguageSetting());
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    std::string tag = locale && *locale ? locale : "en_US";
    // "de_DE.UTF-8" is cut to "de_DE". The cut comes before the next test so that "C.UTF-8" is
    // recognised as "C" too.
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX")
        tag = "en_US";
    return canonicalLanguageTag(tag);
}

void AVSpeechSynthesizer::setInputLanguage(std::optional<std::string> language) { inputLanguageSetting() = std::move(language); }

void AVSpeechSynthesizer::setSinkFactory(std::function<std::shared_ptr<SpeechSink>()> factory) { sinkFactory() = std::move(factory); }

void AVSpeechSynthesizer::speakUtterance(AVSpeechUtterance utterance)
{
    queue_.push_back(std::move(utterance));
    speaking_ = true;
    // With a piece playing or a worker busy the utterance just waits; finishPiece gets to it
    // later.
    if (!current_ && !synthesizing_)
        synthesizeNext();
}

// The next utterance is synthesised on a worker thread; its sound plays on the main run loop.
void AVSpeechSynthesizer::synthesizeNext()
{
    if (queue_.empty()) {
        speaking_ = false;
        return;
    }
    auto piece = std::make_shared<Piece>();
    piece->utterance = std::move(queue_.front());
    queue_.pop_front();
    synthesizing_ = true;
    // The synthesizer must be owned by a shared_ptr. A weak reference lets it go away while the
    // worker runs; the result is then dropped.
    std::weak_ptr<AVSpeechSynthesizer> weak = weak_from_this();
    auto generation = generation_;
    std::thread([weak, piece, generation] {
        piece->sound = synthesize(piece->utterance);
        fd::dispatchAsyncMain([weak, piece, generation] {
            auto self = weak.lock();
            // This comes before any change of state: after a stop, synthesizing_ may already
            // belong to a newer worker.
            if (!self || self->generation_ != generation)
                return;
            self->synthesizing_ = false;
            piece->silence = static_cast<std::size_t>(std::lround(piece->utterance.postUtteranceDelay * std::max(piece->sound.rate, 1)));
            self->current_ = piece;
            // The sink is made with the first result and kept for later utterances, also across a
            // stop.
            if (!self->sink_)
                self->sink_ = sinkFactory() ? sinkFactory()() : std::make_shared<DeviceSink>(std::max(piece->sound.rate, 1));
            if (!self->paused_)
                self->tick();
        });
    }).detach();
}

// One tick of sound: the words whose time has come are reported, then the tick's samples (or
// silence) go to the sink.
void AVSpeechSynthesizer::tick()
{
    // Keeps the piece alive when the delegate stops the reading and current_ is reset.
    auto piece = current_;
    if (!piece || paused_)
        return;
    int rate = std::max(piece->sound.rate, 1);
    auto chunk = static_cast<std::size_t>(rate * Tick);
    std::size_t total = piece->sound.samples.size() + piece->silence;
    std::size_t end = std::min(total, piece->played + chunk);
    while (piece->nextWord < piece->sound.words.size() && piece->sound.words[piece->nextWord].sample < end) {
        // nextWord moves on before the delegate is called, so a word is not reported again after a
        // pause made in that call.
        auto range = piece->sound.words[piece->nextWord++].range;
        if (delegate_)
            delegate_->speechSynthesizerWillSpeakRange(*this, range, piece->utterance);
        if (current_ != piece || paused_)
            return; // the delegate stopped or paused the reading
    }
    std::size_t voiced = std::min(end, piece->sound.samples.size());
    if (piece->played < voiced)
        sink_->write(piece->sound.samples.data() + piece->played, voiced - piece->played);
    if (end > voiced) {
        // With 1000 samples, 500 of silence and 882 played, a chunk of 441 ends at 1323: 118
        // samples are written, then 323 zeros.
        std::vector<std::int16_t> quiet(end - std::max(voiced, piece->played), 0);
        sink_->write(quiet.data(), quiet.size());
    }
    piece->played = end;
    if (end >= total) {
        finishPiece();
        return;
    }
    std::weak_ptr<AVSpeechSynthesizer> weak = weak_from_this();
    fd::performAfterDelay(this, "tick", fd::Value(), Tick, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void AVSpeechSynthesizer::finishPiece()
{
    auto piece = current_;
    current_.reset();
    // Cleared before the delegate is called, so that isSpeaking() is already false when the last
    // utterance is reported.
    if (queue_.empty())
        speaking_ = false;
    auto self = shared_from_this(); // the delegate may let this synthesizer go
    if (delegate_ && piece)
        delegate_->speechSynthesizerDidFinishSpeechUtterance(*this, piece->utterance);
    // The delegate may have stopped the reading or queued an utterance that started its own
    // worker, so the state is tested afresh.
    if (speaking_ && !current_ && !synthesizing_)
        synthesizeNext();
}

void AVSpeechSynthesizer::pauseSpeaking()
{
    if (!speaking_ || paused_)
        return;
    paused_ = true;
    fd::cancelPreviousPerformRequests(this, "tick", fd::Value());
    if (sink_)
        sink_->flush();
}

void AVSpeechSynthesizer::continueSpeaking()
{
    if (!paused_)
        return;
    paused_ = false;
    // Without a current piece the worker is still busy, and its result starts the ticking.
    if (current_)
        tick();
}

void AVSpeechSynthesizer::stopSpeaking()
{
    // A running worker cannot be interrupted; the new number makes its result stale. The delegate
    // hears nothing of a stopped utterance.
    ++generation_;
    fd::cancelPreviousPerformRequests(this, "tick", fd::Value());
    queue_.clear();
    current_.reset();
    synthesizing_ = false;
    speaking_ = false;
    paused_ = false;
    if (sink_)
        sink_->flush();
}

} // namespace quill::platform::media
