// core/state_visiting.h - how a stateful class lists the members a snapshot holds, once.
// Owns: nothing; it is the convention between the classes that have saved state (the device
// models, ShowState, the Show's components) and the visitors that save, restore, compare and
// size it (state/state_visitors.h). Those classes sit below state/, so the convention lives here,
// with no dependency of its own.
//
// A class with saved state has one list of it:
//
//     template <class Self, class V>
//     static void visitState(Self& self, V& v)
//     {
//         v("seq", self.seq);
//         v("dac", self.dacTable);
//     }
//
// Self is the class itself (restoring) or the const class (saving, comparing, sizing), so one
// list serves every visitor and a save never needs a mutable object. v(name, member) takes any
// member: a value of plain data, an atomic, an array or a vector of either, a string, a map, or
// an object that has a list of its own (visited in turn). A member left out of the list is not
// saved: the class says beside it why (a setting of the host, a hook, scratch space rebuilt
// before it is read). A class whose other members follow from the saved ones has
// `void stateRestored()`, which a restore calls once the list has been read back.
#pragma once

#include <type_traits>

namespace show {

template <class T, class V>
concept VisitsState = requires(T& object, V& visitor)
{
    std::remove_const_t<T>::visitState(object, visitor);
};

template <class T>
concept DerivesRestoredState = requires(T& object)
{
    object.stateRestored();
};

} // namespace show
