#include "platform/foundation/RunLoopGLib.h"

#include "platform/foundation/RunLoop.h"

#include <glib.h>

#include <cmath>
#include <limits>
#include <memory>

namespace quill::platform::foundation {

namespace {

// Milliseconds GLib may sleep before the run loop has work; -1 for no limit. Rounded up, so
// that a wake-up never comes a fraction of a millisecond early and spins.
int timeoutMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return -1;
    double ms = std::ceil(seconds * 1000);
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

gboolean sourcePrepare(GSource*, gint* timeout)
{
    double seconds = RunLoop::main().secondsUntilWork();
    *timeout = timeoutMilliseconds(seconds);
    return seconds <= 0;
}

gboolean sourceCheck(GSource*) { return RunLoop::main().secondsUntilWork() <= 0; }

gboolean sourceDispatch(GSource*, GSourceFunc, gpointer)
{
    RunLoop::main().performDueWork();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs runLoopSourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

class GLibHost final : public RunLoopHost {
public:
    explicit GLibHost(GMainContext* context) : context_(g_main_context_ref(context))
    {
        source_ = g_source_new(&runLoopSourceFuncs, sizeof(GSource));
        g_source_set_name(source_, "quill run loop");
        // A block may wait synchronously (a nested turn of the context): the loop's work must
        // still run inside that wait.
        g_source_set_can_recurse(source_, TRUE);
        g_source_attach(source_, context_);
    }

    ~GLibHost() override
    {
        g_source_destroy(source_);
        g_source_unref(source_);
        g_main_context_unref(context_);
    }

    void wakeUp() override { g_main_context_wakeup(context_); }

    bool iterate(double timeout) override
    {
        if (timeout == 0)
            return g_main_context_iteration(context_, FALSE);
        if (timeout < 0)
            return g_main_context_iteration(context_, TRUE);
        // A time limit is a timeout source of its own; its firing is not an event.
        bool timedOut = false;
        GSource* limit = g_timeout_source_new(static_cast<guint>(timeoutMilliseconds(timeout)));
        g_source_set_callback(
            limit,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(limit, context_);
        bool handled = g_main_context_iteration(context_, TRUE);
        g_source_destroy(limit);
        g_source_unref(limit);
        return handled && !timedOut;
    }

private:
    GMainContext* context_;
    GSource* source_;
};

} // namespace

void attachMainRunLoopToGLib()
{
    if (!isMainThread() || isMainRunLoopAttachedToGLib())
        return;
    RunLoop::main().setHost(std::make_shared<GLibHost>(g_main_context_default()));
}

void detachMainRunLoopFromGLib()
{
    if (!isMainThread() || !isMainRunLoopAttachedToGLib())
        return;
    RunLoop::main().setHost(nullptr);
}

bool isMainRunLoopAttachedToGLib() { return dynamic_cast<GLibHost*>(RunLoop::main().host().get()) != nullptr; }

} // namespace quill::platform::foundation
