#pragma once

#include <stdexcept>
#include <type_traits>

namespace lorvane {

// Range over every value of an enumeration that declares Begin and End (both inclusive, the
// values in between consecutive): for (auto t : Enum<TextureType>()) { ... }
template <typename E> class Enum {
public:
    class Iterator {
    public:
        explicit Iterator(E value) : mValue(value) {}

        // Throws std::runtime_error past End.
        E operator*() const {
            if (ToUnderlying(mValue) > ToUnderlying(E::End)) {
                throw std::runtime_error("Cannot dereference end().");
            }
            return mValue;
        }

        // Stops at End + 1, so incrementing end() leaves it at end().
        Iterator& operator++() {
            if (ToUnderlying(mValue) <= ToUnderlying(E::End)) {
                mValue = static_cast<E>(ToUnderlying(mValue) + 1);
            }
            return *this;
        }

        Iterator operator++(int) {
            Iterator previous = *this;
            ++*this;
            return previous;
        }

        bool operator==(const Iterator& other) const { return mValue == other.mValue; }
        bool operator!=(const Iterator& other) const { return mValue != other.mValue; }

    private:
        E mValue;
    };

    Iterator begin() const { return Iterator(E::Begin); }
    Iterator end() const { return Iterator(static_cast<E>(ToUnderlying(E::End) + 1)); }

private:
    static constexpr std::underlying_type_t<E> ToUnderlying(E value) {
        return static_cast<std::underlying_type_t<E>>(value);
    }
};

} // namespace lorvane
