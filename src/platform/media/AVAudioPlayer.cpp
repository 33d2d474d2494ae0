/*
 * Plays a sound file through a GStreamer playbin. initWithContentsOfURL only checks the file; the
 * first play starts GStreamer and builds the pipeline, which later calls reuse. Errors and the end
 * of the sound arrive as bus messages, handled by a watch that needs a running main loop.
 */
#include "platform/media/AVAudioPlayer.h"

#include "platform/foundation/Files.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::platform::media {

namespace fd = quill::platform::foundation;

namespace {

bool startGStreamer()
{
    // Runs once per process; a failed start is remembered and not tried again.
    static const bool started = [] {
        GError* error = nullptr;
        bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return ok;
    }();
    return started;
}

} // namespace

// A playbin that plays the file's sound and no picture; after an error (no output) or at its
// end it goes back to rest.
struct AVAudioPlayer::Pipeline {
    GstElement* playbin = nullptr;
    guint watch = 0;

    explicit Pipeline(const std::string& uri)
    {
        // Null when the playbin plugin is not installed; play then returns false.
        playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin)
            return;
        gst_object_ref_sink(playbin);
        g_object_set(playbin, "uri", uri.c_str(), nullptr);
        if (GstElement* video = gst_element_factory_make("fakesink", nullptr))
            g_object_set(playbin, "video-sink", video, nullptr);
        GstBus* bus = gst_element_get_bus(playbin);
        watch = gst_bus_add_watch(bus, &Pipeline::onMessage, this);
        gst_object_unref(bus);
    }

    // The watch holds a bare pointer to this object, so it is removed first. GStreamer needs an
    // element in the NULL state before its last reference goes.
    ~Pipeline()
    {
        if (!playbin)
            return;
        if (watch)
            g_source_remove(watch);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    }

    static gboolean onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Pipeline*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            gst_element_set_state(self->playbin, GST_STATE_READY);
        return G_SOURCE_CONTINUE;
    }
};

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const fd::URL& url, fd::Error* error)
{
    const std::string path = url.path();
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Only a regular file with content passes; whether it holds playable sound shows first in
    // play.
    bool regular = file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (file >= 0)
        ::close(file);
    if (!regular) {
        fd::fail(error, "QuillMediaErrorDomain", 1, "'" + path + "': no sound file can be read there");
        return nullptr;
    }
    return std::make_shared<AVAudioPlayer>(url);
}

AVAudioPlayer::AVAudioPlayer(fd::URL url) : url_(std::move(url)) {}

AVAudioPlayer::~AVAudioPlayer() = default;

bool AVAudioPlayer::play()
{
    // Counts calls, including those that fail below.
    ++plays_;
    if (!startGStreamer())
        return false;
    if (!pipeline_)
        pipeline_ = std::make_unique<Pipeline>(url_.absoluteString());
    if (!pipeline_->playbin)
        return false;
    // From the start: back to rest, then playing.
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    // The change may finish later, so true means only that it was not refused at once; a later
    // error reaches onMessage.
    return gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void AVAudioPlayer::stop()
{
    // Keeps the pipeline, so the next play starts without building one.
    if (pipeline_ && pipeline_->playbin)
        gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
}

} // namespace quill::platform::media
