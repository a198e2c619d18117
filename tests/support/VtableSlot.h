// The slot of a virtual member function in its class's function table, counting
// from 0, or -1 for a member that is not virtual. Itanium C++ ABI: a pointer to
// a virtual member function holds 1 + the byte offset of its slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

template <class F> long VtableSlot(F pmf) {
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof(pmf) == sizeof raw);
    std::memcpy(&raw, &pmf, sizeof raw);
    if ((raw.ptr & 1) == 0) return -1;
    return long((raw.ptr - 1) / sizeof(void*));
}

} // namespace testsupport
