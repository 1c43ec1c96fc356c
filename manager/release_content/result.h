#pragma once
// The value-or-code result that release content and update functions hand
// across module borders: no exceptions cross them. `Ok` stands for "done,
// nothing to hand back".
#include <utility>
#include <variant>

namespace qz::content {

struct Ok {};

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : v_(std::in_place_index<1>, error) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

}  // namespace qz::content
