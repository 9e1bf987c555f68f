// How a backend reaches its own fields in the storage of a public object.
// Shared by the backends; not part of the API.
#pragma once

#include <new>
#include <type_traits>

namespace plat_detail {

// Fields are plain integers and pointers, so zeroed storage holds them
// validly without any constructor having run; fields that threads share
// are reached through std::atomic_ref alone.
template <class Fields, class Object> Fields &fields_of(Object *object)
{
    static_assert(sizeof(Fields) <= sizeof(object->storage));
    static_assert(alignof(Fields) <= alignof(Object));
    static_assert(std::is_trivially_default_constructible_v<Fields> &&
                  std::is_trivially_destructible_v<Fields>);
    return *std::launder(reinterpret_cast<Fields *>(object->storage));
}

} // namespace plat_detail
