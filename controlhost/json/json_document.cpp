/*
 * Turns JSON text into a JsonDocument by feeding the parser's events to DomBuilder, which writes
 * each value straight into the document. A stack of frames, one per open container, tells where
 * the next value goes and what its JSON pointer is. An event handler that returns false stops the
 * parser, and parse_json answers nullopt for that as for a syntax error, so a partly built
 * document never reaches the caller.
 */
#include "controlhost/json/json_document.h"

#include <utility>
#include <vector>

namespace qz::control {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Builds the value from parser events, so that depth is checked before a
// container is opened and repeated keys are seen (the parser's own DOM
// builder silently keeps the last one).
class DomBuilder {
public:
    using string_t = Json::string_t;

    explicit DomBuilder(JsonDocument& doc) : doc_(doc) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
    // Does not go through add because it needs the pointer of the place: 18446744073709551616
    // arrives here as a float whose text has no '.', 'e' or 'E' and is recorded, 1.0 is not.
    bool number_float(Json::number_float_t v, const string_t& text) {
        std::string path;
        *slot(&path) = Json(v);
        // Written without fraction or exponent: an integer beyond 64 bits.
        if (text.find_first_of(".eE") == string_t::npos) doc_.oversizedIntegers.insert(std::move(path));
        return true;
    }
    bool string(string_t& v) { return add(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return false; }  // not produced by the text parser

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Frame& f = stack_.back();
        // The set takes its own copy of the key, so this has to come before the move below. What
        // is recorded is the object's pointer, not the key's.
        if (!f.keys.insert(k).second) doc_.repeatedKeyObjects.insert(f.path);
        f.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        // Points into the document's tree. It stays valid while the frame is open, since the
        // parent gets no further element until this container is closed.
        Json* node;
        std::string path;
        std::set<std::string> keys;
        std::string key;
    };

    // Where the next value goes, and the pointer of that place.
    Json* slot(std::string* path) {
        if (stack_.empty()) {
            if (path) path->clear();
            return &doc_.value;
        }
        Frame& f = stack_.back();
        if (f.node->is_object()) {
            if (path) *path = f.path + pointer_token(f.key);
            // A repeated key finds its existing member here, so the later value overwrites the
            // earlier one.
            return &(*f.node)[f.key];
        }
        // The size before push_back is the index of the new element; taken after it, the pointer
        // would be one too high.
        if (path) *path = f.path + "/" + std::to_string(f.node->size());
        f.node->push_back(nullptr);
        return &f.node->back();
    }

    bool add(Json&& v) {
        *slot(nullptr) = std::move(v);
        return true;
    }

    bool open(Json&& container) {
        // The frames already open are counted: 64 nested containers pass, the 65th finds 64 frames
        // and is refused.
        if (stack_.size() >= kMaxJsonDepth) return false;
        std::string path;
        // Must run before the push below, as it places the container in the frame that is still on
        // top, its parent.
        Json* node = slot(&path);
        *node = std::move(container);
        stack_.push_back(Frame{node, std::move(path), {}, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    JsonDocument& doc_;
    std::vector<Frame> stack_;
};

}  // namespace

// Escapes in one pass, so the '~' it writes is not escaped again: "~/k" becomes "/~0~1k".
std::string pointer_token(std::string_view key) {
    std::string out = "/";
    for (const char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out.push_back(c);
    }
    return out;
}

std::optional<JsonDocument> parse_json(std::string_view text, BomRule bom) {
    // substr shortens itself to the text, so an input of fewer than three bytes just compares
    // unequal.
    if (text.substr(0, kBom.size()) == kBom) {
        if (bom == BomRule::Refuse) return std::nullopt;
        text.remove_prefix(kBom.size());
    }
    JsonDocument doc;
    DomBuilder builder(doc);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, /*strict=*/true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return doc;
}

}  // namespace qz::control
