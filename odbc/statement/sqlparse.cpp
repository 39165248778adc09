// The statement parser (see sqlparse.h): one pass over the text that copies it, translating each escape
// sequence from the inside out, and notes the words that tell the statement's kind.
#include "odbc/statement/sqlparse.h"

#include <algorithm>
#include <cctype>

#include "odbc/diagnostics/diag.h"

namespace odbc {
namespace {

struct KindWord {
    std::string_view word;
    int16_t kind;
};
constexpr KindWord kKinds[] = {
    {"DATABASE", 1}, {"SELECT", 2}, {"UPDATE", 4}, {"DELETE", 5}, {"INSERT", 6}, {"EXECUTE", 56},
};
constexpr std::string_view kFileFunctions[] = {"FILETOBLOB", "FILETOCLOB", "LOTOFILE"};
// The words whose brace opens a collection literal, not an escape sequence.
constexpr std::string_view kCollectionWords[] = {"SET", "MULTISET", "LIST"};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class Parser {
public:
    Parser(std::string_view in, ParsedStatement &out, bool scanEscapes)
        : in_(in), out_(out), scanEscapes_(scanEscapes)
    {
    }

    int32_t run()
    {
        std::string text;
        if (!copy(text, Closer::None))
            return kErrGeneral;
        out_.text = std::move(text);
        return 0;
    }

private:
    // What ends the text being copied: its end, the '}' of an escape sequence (consumed) or the '}' of a
    // collection literal (copied).
    enum class Closer { None, Escape, Collection };

    std::string_view in_;
    ParsedStatement &out_;
    bool scanEscapes_;
    size_t pos_ = 0;
    size_t lastWordEnd_ = std::string_view::npos;  // where the last word outside quotes ended
    int fileCallDepth_ = -1;  // parenthesis depth of an open FILETOBLOB-like call
    int depth_ = 0;
    std::string lastWord_;

    void word(std::string_view w)
    {
        std::string u = upper(w);
        if (u == "SELECT")
            out_.has_select = true;
        if (out_.kind == 0 && lastWord_.empty()) {
            for (const KindWord &k : kKinds)
                if (u == k.word)
                    out_.kind = k.kind;
        } else if (out_.kind == 1 && out_.database.empty() && upper(lastWord_) == "DATABASE") {
            out_.database = std::string(w);
        }
        if (std::find(std::begin(kFileFunctions), std::end(kFileFunctions), u) != std::end(kFileFunctions))
            fileCallDepth_ = -2;  // armed: the next '(' opens the call
        lastWord_ = std::string(w);
    }

    // Copies a quoted text (quote char q, doubled to stand for itself).
    void quoted(std::string &to)
    {
        char q = in_[pos_];
        size_t start = pos_++;
        while (pos_ < in_.size()) {
            if (in_[pos_] == q) {
                if (pos_ + 1 < in_.size() && in_[pos_ + 1] == q) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            ++pos_;
        }
        std::string_view literal = in_.substr(start, pos_ - start);
        to.append(literal);
        if (q == '\'' && fileCallDepth_ >= 0 && literal.size() >= 2) {
            std::string value(literal.substr(1, literal.size() - 2));
            if (upper(value) != "CLIENT")
                out_.client_files.push_back(value);
        }
    }

    void skipSpaces()
    {
        while (pos_ < in_.size() && std::isspace(static_cast<unsigned char>(in_[pos_])) != 0)
            ++pos_;
    }

    // An escape sequence after its '{': the translation into to; false when it is not closed or known.
    bool escape(std::string &to)
    {
        skipSpaces();
        bool returns = false;
        if (pos_ < in_.size() && in_[pos_] == '?') {
            ++pos_;
            skipSpaces();
            if (pos_ >= in_.size() || in_[pos_] != '=')
                return false;
            ++pos_;
            skipSpaces();
            returns = true;
            ++out_.markers;
        }
        size_t start = pos_;
        while (pos_ < in_.size() && isWordChar(in_[pos_]))
            ++pos_;
        std::string keyword = upper(in_.substr(start, pos_ - start));
        std::string inner;
        if (!copy(inner, Closer::Escape))
            return false;
        if (keyword == "CALL") {
            out_.kind = 56;
            out_.returns_value = returns;
            to += "EXECUTE PROCEDURE" + inner;
            return true;
        }
        if (returns)
            return false;
        if (keyword == "FN" || keyword == "OJ" || keyword == "D" || keyword == "T" || keyword == "TS") {
            size_t first = inner.find_first_not_of(' ');
            to += first == std::string::npos ? std::string() : inner.substr(first);
            return true;
        }
        if (keyword == "ESCAPE") {
            to += "ESCAPE" + inner;
            return true;
        }
        return false;
    }

    // Whether the brace at pos_ follows a collection word, with nothing but blanks between.
    bool opensCollection() const
    {
        if (lastWordEnd_ == std::string_view::npos)
            return false;
        std::string_view between = in_.substr(lastWordEnd_, pos_ - lastWordEnd_);
        if (!std::all_of(between.begin(), between.end(),
                         [](char b) { return std::isspace(static_cast<unsigned char>(b)) != 0; }))
            return false;
        const std::string u = upper(lastWord_);
        return std::find(std::begin(kCollectionWords), std::end(kCollectionWords), u) != std::end(kCollectionWords);
    }

    // Copies up to the end of the text, or up to the '}' that closes the escape sequence or collection
    // literal being copied. Without scanning, braces are copied like any other character.
    bool copy(std::string &to, Closer closer)
    {
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '\'' || c == '"') {
                quoted(to);
            } else if (c == '{' && scanEscapes_ && opensCollection()) {
                to.push_back(c);
                ++pos_;
                if (!copy(to, Closer::Collection))
                    return false;
            } else if (c == '{' && scanEscapes_) {
                ++pos_;
                if (!escape(to))
                    return false;
            } else if (c == '}' && scanEscapes_) {
                if (closer == Closer::None)
                    return false;
                if (closer == Closer::Collection)
                    to.push_back(c);
                ++pos_;
                return true;
            } else if (isWordChar(c)) {
                size_t start = pos_;
                while (pos_ < in_.size() && isWordChar(in_[pos_]))
                    ++pos_;
                std::string_view w = in_.substr(start, pos_ - start);
                word(w);
                lastWordEnd_ = pos_;
                to.append(w);
            } else {
                if (c == '?')
                    ++out_.markers;
                if (c == '(') {
                    ++depth_;
                    if (fileCallDepth_ == -2)
                        fileCallDepth_ = depth_;
                } else if (c == ')') {
                    if (depth_ == fileCallDepth_)
                        fileCallDepth_ = -1;
                    --depth_;
                } else if (std::isspace(static_cast<unsigned char>(c)) == 0 && fileCallDepth_ == -2) {
                    fileCallDepth_ = -1;
                }
                to.push_back(c);
                ++pos_;
            }
        }
        return closer == Closer::None;
    }
};

}  // namespace

int32_t parseStatement(std::string_view in, ParsedStatement &out, bool scanEscapes)
{
    out = ParsedStatement{};
    return Parser(in, out, scanEscapes).run();
}

}  // namespace odbc
