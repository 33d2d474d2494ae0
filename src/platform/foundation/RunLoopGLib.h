#pragma once

// The main run loop inside GLib's main context, as it runs while the application runs.
//
// Once attached, a source in the thread-default main context of the main thread (the default
// context) runs the run loop's main-queue blocks, timers and delayed performs when they come
// due, whoever turns the context: `g_application_run`, `g_main_loop_run`, or the run loop's own
// waits, which turn the context instead of sleeping (RunLoop.h). Work queued from other threads
// wakes the context at once, so `dispatchSyncMain` from a reading or saving thread keeps
// working while the application runs.

namespace quill::platform::foundation {

// Main thread. Attaches the main run loop to GLib's default main context; a second call does
// nothing.
void attachMainRunLoopToGLib();
// Main thread. Removes the source again; the loop then waits on its own as before.
void detachMainRunLoopFromGLib();
bool isMainRunLoopAttachedToGLib();

} // namespace quill::platform::foundation
