/*
 * Finds the source text of array elements by moving a cursor over JSON that has already been
 * accepted. array_member_elements goes through the members of the top-level object, steps over the
 * values it does not want and hands the wanted array to elements, which cuts out one span per
 * element. The spans are views into the caller's text, so that text must outlive them.
 */
#include "controlhost/json/json_spans.h"

#include "controlhost/json/json_document.h"

namespace qz::control {

namespace {

// Steps through a text that is valid JSON; nothing is checked again.
class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    bool at(char c) const { return i_ < t_.size() && t_[i_] == c; }
    // Does nothing when another character is there, so the loops below need not tell the last
    // element, which has no comma, from the others.
    void skip(char c) {
        if (at(c)) ++i_;
    }
    size_t position() const { return i_; }

    void skip_space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }

    // At its opening quote: the string token, quotes included.
    std::string_view string_token() {
        // A backslash takes the character after it along, so the escaped quote in "x\"]" does not
        // end the token.
        const size_t start = i_++;
        while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
        ++i_;
        return t_.substr(start, i_ - start);
    }

    void skip_value() {
        if (at('"')) {
            string_token();
        } else if (at('{') || at('[')) {
            // One count serves both kinds of bracket, since in valid JSON they close in matching
            // order.
            int depth = 0;
            do {
                // Strings are stepped over whole; otherwise the bracket in {"b":"]"} would lower
                // the depth and end the value early.
                if (at('"')) {
                    string_token();
                    continue;
                }
                if (at('{') || at('[')) ++depth;
                if (at('}') || at(']')) --depth;
                ++i_;
            } while (depth > 0 && i_ < t_.size());
        } else {
            while (i_ < t_.size() && std::string_view(",]} \t\n\r").find(t_[i_]) == std::string_view::npos) ++i_;
        }
    }

    std::string_view since(size_t start) const { return t_.substr(start, i_ - start); }

private:
    std::string_view t_;
    size_t i_ = 0;
};

std::vector<std::string_view> elements(Scanner& s) {
    std::vector<std::string_view> out;
    s.skip('[');
    s.skip_space();
    while (!s.at(']')) {
        const size_t start = s.position();
        s.skip_value();
        if (s.position() == start) break;  // the end of the text
        // Taken before the white space is skipped, so the span ends with the element's last
        // character.
        out.push_back(s.since(start));
        s.skip_space();
        s.skip(',');
        s.skip_space();
    }
    s.skip(']');
    return out;
}

}  // namespace

std::optional<std::vector<std::string_view>> array_member_elements(std::string_view json, std::string_view key) {
    Scanner s(json);
    s.skip_space();
    if (!s.at('{')) return std::nullopt;
    s.skip('{');
    s.skip_space();
    std::optional<std::vector<std::string_view>> found;
    while (s.at('"')) {
        // The key as the parser reads it, escapes and all.
        const std::string_view token = s.string_token();
        const auto name = parse_json(token, BomRule::Refuse);
        s.skip_space();
        s.skip(':');
        s.skip_space();
        if (name && name->value.is_string() && name->value.get_ref<const Json::string_t&>() == key) {
            if (s.at('['))
                found = elements(s);
            else {
                // A later member replaces an earlier one even when it is no array:
                // {"instances":[1],"instances":2} gives nullopt, in line with the parsed value.
                found.reset();
                s.skip_value();
            }
        } else {
            // Nested objects are passed over in one step, so a member of the same name deeper down
            // is not found.
            s.skip_value();
        }
        s.skip_space();
        s.skip(',');
        s.skip_space();
    }
    return found;
}

}  // namespace qz::control
