/*
 * Parses a compact JSON text into a tree that tests can ask by key or position. read_compact
 * starts the recursive value, which looks at the next byte to choose the kind of value and moves
 * the shared position p_ past what it has read; fail turns a mismatch into an exception with that
 * position. Signs, fractions, exponents and string escapes are not accepted.
 */
#pragma once
// A strict reader of the probes' JSON, for tests: objects keep their keys in
// the order written. Throws std::runtime_error on anything malformed.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qz::test {

// kind tells which of the other fields were filled; the rest keep their defaults.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // number digits or string contents
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // A linear search: the first of two equal keys wins. The reference lives only as long as this
    // object.
    const Json& at(const std::string& key) const {
        for (const auto& [k, v] : members)
            if (k == key) return v;
        throw std::runtime_error("no key " + key);
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : members) out.push_back(m.first);
        return out;
    }
};

class JsonReader {
public:
    explicit JsonReader(std::string text) : s_(std::move(text)) {}

    // The whole text must be one value (no blanks anywhere: compact).
    Json read_compact() {
        Json v = value();
        if (p_ != s_.size()) fail("trailing bytes");
        return v;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string(what) + " at " + std::to_string(p_));
    }
    // A zero byte stands for the end of the text; it matches no token, so nothing is read past the
    // end.
    char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
    void expect(char c) {
        if (peek() != c) fail("unexpected byte");
        ++p_;
    }
    bool literal(const char* word) {
        const std::string w(word);
        // A shorter rest of the text compares unequal, and p_ stays put so the next word can be
        // tried.
        if (s_.compare(p_, w.size(), w) != 0) return false;
        p_ += w.size();
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (peek() != '"') {
            // The end of the text is caught here too, else the loop would run on; the cast keeps
            // bytes from 0x80 up from looking negative.
            if (p_ >= s_.size() || peek() == '\\' || uint8_t(peek()) < 0x20) fail("bad string");
            out += s_[p_++];
        }
        ++p_;
        return out;
    }
    Json value() {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++p_;
            if (peek() == '}') return ++p_, v;
            for (;;) {
                std::string key = string();
                expect(':');
                v.members.emplace_back(std::move(key), value());
                if (peek() == ',') {
                    // After a comma the loop demands another key, so {"a":1,} fails.
                    ++p_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++p_;
            if (peek() == ']') return ++p_, v;
            for (;;) {
                v.items.push_back(value());
                if (peek() == ',') {
                    ++p_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
            return v;
        }
        if (literal("true")) {
            v.kind = Json::Kind::Bool;
            v.boolean = true;
            return v;
        }
        if (literal("false")) {
            v.kind = Json::Kind::Bool;
            return v;
        }
        if (literal("null")) return v;
        // The digits are kept as text, so 18446744073709551615 survives exactly; 0 is accepted and
        // 01 is not.
        if (c >= '0' && c <= '9') {
            v.kind = Json::Kind::Number;
            if (c == '0' && p_ + 1 < s_.size() && s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9') fail("leading zero");
            while (peek() >= '0' && peek() <= '9') v.text += s_[p_++];
            return v;
        }
        fail("no value");
    }

    std::string s_;
    size_t p_ = 0;
};

}  // namespace qz::test
