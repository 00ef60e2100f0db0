#pragma once

#include <memory>
#include <utility>

// Ownership vocabulary of the program: the standard smart pointers under the names the
// rest of the code uses.
namespace Zudorozid::Memory {

template <typename T>
using CSharedPointer = std::shared_ptr<T>;
template <typename T>
using CWeakPointer = std::weak_ptr<T>;
template <typename T, typename D = std::default_delete<T>>
using CUniquePointer = std::unique_ptr<T, D>;

template <typename T, typename... Args>
CSharedPointer<T> makeShared(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

template <typename T, typename... Args>
CUniquePointer<T> makeUnique(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...);
}

template <typename To, typename From>
CSharedPointer<To> dynamicPointerCast(const CSharedPointer<From>& from) {
    return std::dynamic_pointer_cast<To>(from);
}

} // namespace Zudorozid::Memory
