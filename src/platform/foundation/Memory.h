#pragma once

#include <cstddef>

namespace quill::platform::foundation {

// Asks the kernel to back the whole 2 MB pages inside a large buffer with huge pages. A buffer
// of tens of megabytes filled from start to end otherwise takes a page fault for every 4 KB it
// reaches, which costs a reader of a long document several times the zeroing of the memory
// itself. Only advice: small buffers, systems without huge pages and refusals change nothing.
void adviseHugePages(const void* data, std::size_t bytes);

// Reserves room for `count` elements in a vector or string that is about to be filled, with
// the advice above.
template <class Container>
void reserveLarge(Container& container, std::size_t count)
{
    container.reserve(count);
    adviseHugePages(container.data(), container.capacity() * sizeof(*container.data()));
}

} // namespace quill::platform::foundation
