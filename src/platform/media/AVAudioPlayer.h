#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <memory>

namespace quill::platform::media {

// A short sound from a file, played on the desktop's sound output (GStreamer). Where there is
// no output, or the file does not decode, playing is silent and nothing is reported. Main
// thread only; the sound plays in the background.
class AVAudioPlayer {
public:
    // A player for the file at `url`; nullptr, with the reason, when it is not a readable file.
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const foundation::URL& url, foundation::Error* error);
    ~AVAudioPlayer();
    AVAudioPlayer(const AVAudioPlayer&) = delete;
    AVAudioPlayer& operator=(const AVAudioPlayer&) = delete;

    const foundation::URL& url() const { return url_; }
    // Plays the sound from its start (again, when it is playing). False when there is no sound
    // system to play it with.
    bool play();
    void stop();
    // How many times the sound was asked to play.
    int playCount() const { return plays_; }

    struct Pipeline;
    explicit AVAudioPlayer(foundation::URL url);

private:
    foundation::URL url_;
    std::unique_ptr<Pipeline> pipeline_;
    int plays_ = 0;
};

} // namespace quill::platform::media
