#pragma once

namespace zf::platform {

// Lets the heap of a process that loads a large store grow in transparent huge pages. Reading a store of
// tens of thousands of entries touches some 40 MB; in 4 KiB pages the page faults cost more than the parsing.
// Call once at the very start of main, before anything large is allocated. Does nothing where the kernel
// offers no huge pages.
void useHugePagesForHeap();

} // namespace zf::platform
