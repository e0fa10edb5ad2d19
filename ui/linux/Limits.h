// SPDX-License-Identifier: MIT
// The process's limits as a reason a person can act on, when a descriptor or memory could not be
// had: one wording, naming the ulimit to raise, for every Linux window system and the platform.
#pragma once

#include <cstddef>
#include <string>

namespace linuxui {

// Why a descriptor could not be had (Error: the errno of open, dup or memfd_create), a sentence
// to follow "Cannot ...: "; "" when no limit on descriptors was the reason.
std::string DescriptorLimit(int Error);

// Why no file can be opened now, as DescriptorLimit says it; "" when one can (or what stops it
// is no limit on descriptors). Probed with /dev/null, which every system has.
std::string NoFileLeft();

// The limit on address space as such a sentence ("the program may use at most N KiB of memory
// ..."), or "" where none is set. Written into a buffer of its own, as it is told when an
// allocation has just failed; valid until the next call.
const char* AddressSpaceLimit() noexcept;

// Whether Bytes of address space can be had now. Mapped, not allocated: the allocator's own
// thresholds stay as they were.
bool AddressSpaceLeft(std::size_t Bytes) noexcept;

}  // namespace linuxui
