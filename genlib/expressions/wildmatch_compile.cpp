/*
 * wildmatch_compile.cpp: compiling a wide LIKE/MATCHES pattern into the element list that the compiled
 * matcher walks, and freeing it.
 *
 * Outside a set, consecutive literal characters form one run (normalised whole in the normalising mode);
 * an escape closes the run so far and its character begins the next one. Inside a set every character
 * is its own element, never normalised, so that members and ranges compare single characters.
 */
#include <cstdlib>

#include "errnums.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/control/gentcb.h"
#include "genlib/expressions/wildmatch_internal.h"

namespace {

using namespace tsn::wildmatch;

class Compiler {
public:
    Compiler(gl_wchar many, gl_wchar one, gl_wchar esc, bool normalise)
        : many_(many), one_(one), esc_(esc), sets_(many == '*'), normalise_(normalise)
    {
    }
    ~Compiler()
    {
        std::free(pending_);
        if (!done_)
            rfreerelist(head_);
    }

    // The list, or NULL with the error set.
    relist *compile(const gl_wchar *pattern)
    {
        size_t n = 0;
        while (pattern[n] != 0)
            ++n;
        // Every set member needs its own terminator, so plain text may need two slots a character.
        const size_t room = normalise_ ? static_cast<size_t>(maxlen_for_normalize(static_cast<int>(n))) + n + 1
                                       : 2 * n + 1;
        buffer_ = static_cast<gl_wchar *>(std::calloc(room, sizeof(gl_wchar)));
        pending_ = static_cast<gl_wchar *>(std::calloc(n + 1, sizeof(gl_wchar)));
        bufferRoom_ = room;
        if (buffer_ == nullptr || pending_ == nullptr)
            return failed(errnum::kNoMemory);
        if (!scan(pattern, n) || !add(RE_END))
            return failed(error_ != 0 ? error_ : errnum::kNoScratch);
        done_ = true;
        return head_;
    }

private:
    bool scan(const gl_wchar *p, size_t n)
    {
        bool inSet = false;
        for (size_t i = 0; i < n; ++i) {
            const gl_wchar c = p[i];
            if (inSet) {
                if (!scanSetChar(p, i, inSet))
                    return false;
                continue;
            }
            if (c == esc_) {
                const bool present = i + 1 < n;
                const Escape e = escapeRule(present, present ? p[i + 1] : 0, esc_, many_, one_, sets_);
                if (!closeRun())
                    return false;
                if (e != Escape::Literal)
                    return add(RE_MANY);
                pending_[pendingLength_++] = p[++i];
            } else if (c == many_ || c == one_ || (sets_ && c == '[')) {
                if (!closeRun() || !add(c == many_ ? RE_MANY : c == one_ ? RE_ONE : RE_SET_OPEN))
                    return false;
                inSet = c == '[' && c != many_ && c != one_;
                afterOpen_ = inSet;
            } else {
                pending_[pendingLength_++] = c;
            }
        }
        return closeRun();
    }

    bool scanSetChar(const gl_wchar *p, size_t i, bool &inSet)
    {
        const gl_wchar c = p[i];
        const bool afterOpen = afterOpen_;
        afterOpen_ = false;
        if (c == ']') {
            inSet = false;
            lastLiteral_ = false;
            return add(RE_SET_CLOSE);
        }
        if (c == '^' && afterOpen)
            return add(RE_SET_NOT);
        if (c == '-' && lastLiteral_) {
            lastLiteral_ = false;
            return add(RE_RANGE);
        }
        lastLiteral_ = true;
        return literal(&c, 1, 1);
    }

    // Closes the literal run collected so far into an element.
    bool closeRun()
    {
        if (pendingLength_ == 0)
            return true;
        pending_[pendingLength_] = 0;
        const size_t raw = pendingLength_;
        pendingLength_ = 0;
        if (!normalise_)
            return literal(pending_, raw, raw);
        const int cap = static_cast<int>(bufferRoom_ - used_ - 1);
        const int got = wcs_normalize(&gnormalizer, buffer_ + used_, pending_, cap);
        return addLiteralAt(buffer_ + used_, static_cast<size_t>(got), raw);
    }

    bool literal(const gl_wchar *chars, size_t n, size_t raw)
    {
        gl_wchar *at = buffer_ + used_;
        for (size_t i = 0; i < n && used_ + i < bufferRoom_; ++i)
            at[i] = chars[i];
        return addLiteralAt(at, n, raw);
    }

    bool addLiteralAt(gl_wchar *at, size_t n, size_t raw)
    {
        if (used_ + n + 1 > bufferRoom_) {
            error_ = errnum::kNoMemory;
            return false;
        }
        at[n] = 0;
        used_ += n + 1;
        if (!add(RE_LITERAL))
            return false;
        tail_->text = at;
        tail_->len = static_cast<int32_t>(n);
        tail_->rawlen = static_cast<int32_t>(raw);
        return true;
    }

    bool add(int32_t type)
    {
        auto *e = static_cast<relist *>(std::calloc(1, sizeof(relist)));
        if (e == nullptr) {
            error_ = errnum::kNoScratch;
            return false;
        }
        e->type = type;
        if (head_ == nullptr) {
            head_ = e;
            head_->text = buffer_; // the first element owns the buffer
            bufferOwned_ = true;
        } else {
            tail_->next = e;
        }
        tail_ = e;
        return true;
    }

    // The literal buffer goes with the list once an element owns it; before that it is freed here.
    relist *failed(int code)
    {
        if (!bufferOwned_)
            std::free(buffer_);
        set_toerrno(code);
        return nullptr;
    }

    gl_wchar many_, one_, esc_;
    bool sets_, normalise_;
    gl_wchar *buffer_ = nullptr;
    size_t bufferRoom_ = 0;
    size_t used_ = 0;
    gl_wchar *pending_ = nullptr;
    size_t pendingLength_ = 0;
    relist *head_ = nullptr;
    relist *tail_ = nullptr;
    bool bufferOwned_ = false;
    bool afterOpen_ = false;
    bool lastLiteral_ = false;
    bool done_ = false;
    int error_ = 0;
};

} // namespace

extern "C" {

relist *rcnvtorelist(const gl_wchar *pattern, gl_wchar many, gl_wchar one, gl_wchar esc, int normalise)
{
    if (CheckGenInit() == nullptr) {
        set_toerrno(errnum::kNoMemory);
        return nullptr;
    }
    if (pattern == nullptr)
        return nullptr;
    if (normalise && !gnormready())
        return nullptr;
    Compiler compiler(many, one, esc, normalise != 0);
    return compiler.compile(pattern);
}

void rfreerelist(relist *list)
{
    if (list == nullptr)
        return;
    std::free(list->text);
    while (list != nullptr) {
        relist *next = list->next;
        std::free(list->memo);
        std::free(list);
        list = next;
    }
}

} // extern "C"
