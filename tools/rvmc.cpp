// Build-time compiler of message texts into message files (".rvm").
//
// Reads message text sources (data/msg/*.txt: one message a line, "[NAME<blanks>]NUMBER<blanks>TEXT", or
// "NAME<blanks>NUMBER" for a named number without a text; '#' starts a comment line, "\n", "\t" and "\\"
// are the only escapes, texts are printable ASCII) and writes the binary message files that the library
// reads, laid out as genlib/messages/msgformat.h says. The names become the constants of errnums.h, which the
// build writes from the same lines (data/msg.cmake); here they are only checked.
//
//   rvmc -o DIR SOURCE...            one file per leaf of the client and the server number-to-file
//                                    tables (and "os.rvm" for numbers no row covers), all in DIR
//   rvmc -f FILE [-w] SOURCE...      every message in one file (-w: always a wide index)
//
// Any fault in the sources (bad name or number, bad escape, non-ASCII text, repeated name or number, text
// too long)
// stops with a message naming the file and line; nothing is written then.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "genlib/messages/msgformat.h"

namespace {

using tsn::msg::Message;

struct Options {
    std::string outDir;
    std::string outFile;
    bool forceWide = false;
    std::vector<std::string> sources;
};

void usage() {
    std::cerr << "usage: rvmc -o DIR SOURCE...\n"
                 "       rvmc -f FILE [-w] SOURCE...\n";
}

std::optional<Options> parseArguments(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if ((arg == "-o" || arg == "-f") && i + 1 < argc) {
            (arg == "-o" ? options.outDir : options.outFile) = argv[++i];
        } else if (arg == "-w") {
            options.forceWide = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return std::nullopt;
        } else {
            options.sources.emplace_back(arg);
        }
    }
    if (options.sources.empty() || options.outDir.empty() == options.outFile.empty()) return std::nullopt;
    return options;
}

// The text of a source line after its number, with escapes resolved; an error text on a fault.
std::optional<std::string> decodeText(std::string_view raw, std::string &error) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 || c > 0x7E) {
            error = "text holds a byte that is not printable ASCII";
            return std::nullopt;
        }
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        if (i + 1 == raw.size()) {
            error = "text ends in a lone backslash";
            return std::nullopt;
        }
        switch (raw[++i]) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        default: error = "unknown escape \\" + std::string(1, raw[i]); return std::nullopt;
        }
    }
    if (text.empty()) {
        error = "empty text";
        return std::nullopt;
    }
    if (text.size() > static_cast<size_t>(tsn::msg::kMaxTextLength)) {
        error = "text longer than 32767 bytes";
        return std::nullopt;
    }
    return text;
}

// A name of an error number: 'k', a capital letter, then letters and digits.
bool isNumberName(std::string_view name) {
    if (name.size() < 2 || name[0] != 'k' || name[1] < 'A' || name[1] > 'Z') return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The names given so far, to refuse a name or a number named twice.
struct Names {
    std::set<std::string, std::less<>> names;
    std::set<int32_t> numbers;
};

// Adds the messages of one source; false after printing the first fault.
bool readSource(const std::string &path, std::map<int32_t, Message> &messages, Names &names) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string &why) {
            std::cerr << path << ':' << lineNumber << ": " << why << '\n';
            return false;
        };
        std::string_view rest(line);
        std::string_view name;
        if (std::isalpha(static_cast<unsigned char>(rest[0]))) {
            const size_t nameEnd = std::min(rest.find_first_of(" \t"), rest.size());
            name = rest.substr(0, nameEnd);
            if (!isNumberName(name)) return fail("bad name " + std::string(name));
            const size_t numberStart = rest.find_first_not_of(" \t", nameEnd);
            if (numberStart == std::string_view::npos) return fail("a name without a number");
            rest.remove_prefix(numberStart);
        }
        const size_t numberEnd = std::min(rest.find_first_of(" \t"), rest.size());
        int32_t number = 0;
        const char *first = rest.data();
        if (*first == '+') ++first;
        auto [end, ec] = std::from_chars(first, rest.data() + numberEnd, number);
        if (ec != std::errc() || end != rest.data() + numberEnd) return fail("bad message number");
        if (!name.empty()) {
            if (!names.names.emplace(name).second) return fail("name " + std::string(name) + " given twice");
            if (!names.numbers.insert(number).second) return fail(std::to_string(number) + " named twice");
        }
        const size_t textStart = rest.find_first_not_of(" \t", numberEnd);
        if (textStart == std::string_view::npos) {
            if (name.empty()) return fail("a number without a text");
            continue;  // named only: the server's text, or none, is shown for it
        }
        std::string error;
        std::optional<std::string> text = decodeText(rest.substr(textStart), error);
        if (!text) return fail(error);
        if (!messages.emplace(number, Message{number, std::move(*text)}).second) {
            return fail("message " + std::to_string(number) + " given twice");
        }
    }
    return true;
}

bool writeFile(const std::filesystem::path &path, const std::vector<Message> &messages, bool forceWide) {
    std::string bytes;
    if (!tsn::msg::encodeMessageFile(messages, bytes, forceWide)) {
        std::cerr << path.string() << ": the messages do not fit a message file\n";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::cerr << path.string() << ": cannot be written\n";
        return false;
    }
    return true;
}

// One file per leaf of a table, each holding the numbers the table sends there.
bool writeByTable(const std::filesystem::path &dir, const tsn::msg::msg_range *table,
                  const std::map<int32_t, Message> &messages) {
    std::map<std::string, std::vector<Message>> byLeaf;
    for (const std::string &leaf : tsn::msg::allLeaves(table)) byLeaf[leaf];
    for (const auto &[number, message] : messages) byLeaf[tsn::msg::leafForNumber(table, number)].push_back(message);
    for (const auto &[leaf, leafMessages] : byLeaf) {
        if (!writeFile(dir / leaf, leafMessages, false)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    std::map<int32_t, Message> messages;
    Names names;
    for (const std::string &source : options->sources) {
        if (!readSource(source, messages, names)) return 1;
    }
    if (!options->outFile.empty()) {
        std::vector<Message> all;
        for (const auto &[number, message] : messages) all.push_back(message);
        return writeFile(options->outFile, all, options->forceWide) ? 0 : 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(options->outDir, ec);
    if (ec) {
        std::cerr << options->outDir << ": cannot be created\n";
        return 1;
    }
    const bool written = writeByTable(options->outDir, tsn::msg::_cmftsn, messages) &&
                         writeByTable(options->outDir, tsn::msg::_smftsn, messages);
    return written ? 0 : 1;
}
