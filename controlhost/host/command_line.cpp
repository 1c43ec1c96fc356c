#include "controlhost/host/command_line.h"

namespace qz::control {

std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> out;
    size_t p = 0;
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };

    // The program name: up to the first blank or tab, or within quotes;
    // backslashes are plain characters in it.
    std::u16string program;
    bool quoted = false;
    for (; p < line.size(); ++p) {
        const char16_t c = line[p];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && blank(c)) break;
        program.push_back(c);
    }
    out.push_back(std::move(program));

    for (;;) {
        while (p < line.size() && blank(line[p])) ++p;
        if (p >= line.size()) break;
        std::u16string arg;
        bool in_quotes = false;
        while (p < line.size()) {
            const char16_t c = line[p];
            if (c == u'\\') {
                size_t n = 0;
                while (p < line.size() && line[p] == u'\\') ++n, ++p;
                // Backslashes are special only before a quote: two give one backslash and leave
                // the quote to open or close a part, three give one backslash and a literal quote.
                if (p < line.size() && line[p] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2 == 1) {
                        arg.push_back(u'"');
                        ++p;
                    }
                    // An even count leaves the quote to group below.
                } else {
                    arg.append(n, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // The text "a""b" gives a"b, and the quoted part goes on after the pair.
                if (in_quotes && p + 1 < line.size() && line[p + 1] == u'"') {
                    arg.push_back(u'"');  // a doubled quote inside a quoted part
                    p += 2;
                    continue;
                }
                in_quotes = !in_quotes;
                ++p;
                continue;
            }
            if (!in_quotes && blank(c)) break;
            arg.push_back(c);
            ++p;
        }
        // Pushed even when empty, so that "" counts as an argument.
        out.push_back(std::move(arg));
    }
    return out;
}

Invocation parse_invocation(const std::vector<std::u16string>& args) {
    Invocation inv;
    if (args.size() == 2 && args[1] == u"--stdio")
        inv.mode = RunMode::Stdio;
    else if (args.size() == 3 && args[1] == u"--admin") {
        inv.mode = RunMode::Admin;
        inv.adminRequest = args[2];
    }
    return inv;
}

}  // namespace qz::control
