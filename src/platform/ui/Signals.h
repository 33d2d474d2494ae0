#pragma once

#include <glib-object.h>

namespace quill::platform::ui::detail {

// A function (a captureless lambda with `+`) as a GLib signal handler. Unlike G_CALLBACK, a
// macro, it takes lambdas whose bodies hold commas.
template <class Function> GCallback signalHandler(Function* function)
{
    return reinterpret_cast<GCallback>(function);
}

} // namespace quill::platform::ui::detail
