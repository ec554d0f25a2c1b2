// Module reset: every game module puts its mutable globals back to their program-start values
// before each session. restore_initial_value<&global>() keeps a copy of the global taken the
// first time that instantiation runs (before any session has changed it) and assigns it back
// on every call.
#pragma once

#include <cstring>
#include <type_traits>

namespace gv {

template <auto* Global>
void restore_initial_value()
{
    using Value = std::remove_reference_t<decltype(*Global)>;
    if constexpr (std::is_array_v<Value>) {
        // Arrays (of any rank) of plain records are copied as bytes.
        static_assert(std::is_trivially_copyable_v<Value>);
        struct Copy {
            Value value;
        };
        static const Copy initial = [] {
            Copy copy;
            std::memcpy(&copy.value, Global, sizeof(Value));
            return copy;
        }();
        std::memcpy(Global, &initial.value, sizeof(Value));
    } else {
        static const Value initial = *Global;
        *Global = initial;
    }
}

} // namespace gv
