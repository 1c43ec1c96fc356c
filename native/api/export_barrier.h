#pragma once
// The exception barrier of the C exports: no exception leaves an export,
// each answers a plain value instead. Pure code (also in the host build);
// the last-error text is a parameter, an object with set(text) and clear(),
// both noexcept.
#include <exception>
#include <utility>

namespace qz::api {

// The media exports' text for an exception that is not a std::exception.
inline constexpr char kMediaFailureText[] = "Native media operation failed";

// Answers work(), or `failed` after on_failure() when work throws.
template <class R, class Work, class OnFailure>
R guarded(R failed, Work&& work, OnFailure&& on_failure) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        on_failure();
        return failed;
    }
}

template <class R, class Work>
R guarded(R failed, Work&& work) noexcept {
    return guarded(failed, std::forward<Work>(work), [] {});
}

// The rule of the media exports: success clears the text; a std::exception
// sets its message, any other exception kMediaFailureText; failure answers
// `failed`.
template <class Text, class R, class Work>
R guarded_media(Text& text, R failed, Work&& work) noexcept {
    try {
        R result = std::forward<Work>(work)();
        text.clear();
        return result;
    } catch (const std::exception& e) {
        text.set(e.what());
    } catch (...) {
        text.set(kMediaFailureText);
    }
    return failed;
}

}  // namespace qz::api
