/*
 * collnorm_fifo.cpp: normalising text with the collation normaliser: the FIFO of wide characters that
 * holds the look-ahead of a subject, one normalising step, whole wide strings, and the step that reads its
 * characters straight from a multibyte subject.
 *
 * A step starts at the oldest character of the FIFO and follows the trie as far as the next characters
 * continue a listed sequence. The longest sequence found is replaced (or deleted); without one the first
 * character passes unchanged. Characters read beyond what the step used are put back for the next step,
 * which gives the left-to-right, longest-match outcome.
 */
#include "genlib/expressions/collnorm.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"

namespace {

constexpr int kMaxCharBytes = 4;

// Room of the pop history: runs of empty pops alternate with pops that took an entry, and no more than
// capacity of those can be put back at once.
int32_t historyRoom(const wcfifo *f) { return f->capacity * 2 + 2; }

// Records a pop for depop_wcfifo: -1 for a pop that took an entry; consecutive pops of the empty FIFO
// share one entry that counts them. The oldest entry goes when the history is full.
void notePop(wcfifo *f, bool took)
{
    if (!took && f->npopped > 0 && f->popped[f->npopped - 1] > 0 && f->popped[f->npopped - 1] < INT32_MAX) {
        ++f->popped[f->npopped - 1];
        return;
    }
    if (f->npopped == historyRoom(f)) {
        std::memmove(f->popped, f->popped + 1, sizeof(int32_t) * static_cast<size_t>(f->npopped - 1));
        --f->npopped;
    }
    f->popped[f->npopped++] = took ? -1 : 1;
}

int emit(gl_wchar *out, int cap, int written, const gl_wchar *chars, int n)
{
    for (int i = 0; i < n && written < cap; ++i)
        out[written++] = chars[i];
    return written;
}

// One normalising step from the oldest character of the FIFO (which must not be empty).
void step(const normalizer_t *norm, wcfifo *fifo, gl_wchar *out, int cap, int *written, int *consumed)
{
    int len = 0;
    const gl_wchar first = pop_wcfifo(fifo, &len);
    norm_node *node = search_node(norm, nullptr, first);
    int popped = 1, bestDepth = 0, bestBytes = 0, bytes = len;
    const norm_node *best = nullptr;
    if (node != nullptr && node->replen >= 0) {
        best = node;
        bestDepth = 1;
        bestBytes = bytes;
    }
    while (node != nullptr && node->child != nullptr && fifo->count > 0) {
        int nextLen = 0;
        const gl_wchar next = pop_wcfifo(fifo, &nextLen);
        ++popped;
        node = search_node(norm, node->child, next);
        if (node == nullptr)
            break;
        bytes += nextLen;
        if (node->replen >= 0) {
            best = node;
            bestDepth = popped;
            bestBytes = bytes;
        }
    }
    if (best != nullptr) {
        depop_wcfifo(fifo, popped - bestDepth);
        *written = emit(out, cap, *written, best->replacement, best->replen);
        if (consumed != nullptr)
            *consumed += bestBytes;
        return;
    }
    depop_wcfifo(fifo, popped - 1);
    *written = emit(out, cap, *written, &first, 1);
    if (consumed != nullptr)
        *consumed += len;
}

} // namespace

extern "C" {

wcfifo *init_wcfifo(int n)
{
    if (n < 1)
        n = 1;
    auto *f = static_cast<wcfifo *>(std::calloc(1, sizeof(wcfifo)));
    if (f == nullptr)
        return nullptr;
    f->wc = static_cast<gl_wchar *>(std::calloc(static_cast<size_t>(n), sizeof(gl_wchar)));
    f->len = static_cast<int32_t *>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
    f->popped = static_cast<int32_t *>(std::calloc(static_cast<size_t>(n) * 2 + 2, sizeof(int32_t)));
    f->capacity = n;
    if (f->wc == nullptr || f->len == nullptr || f->popped == nullptr) {
        destory_wcfifo(f);
        return nullptr;
    }
    return f;
}

void push_to_wcfifo(wcfifo *f, gl_wchar wc, int len)
{
    if (f == nullptr || f->count == f->capacity)
        return;
    const int32_t at = (f->read + f->count) % f->capacity;
    f->wc[at] = wc;
    f->len[at] = len;
    ++f->count;
}

gl_wchar pop_wcfifo(wcfifo *f, int *len)
{
    if (f == nullptr || f->count == 0) {
        if (f != nullptr)
            notePop(f, false);
        if (len != nullptr)
            *len = 0;
        return 0;
    }
    const gl_wchar wc = f->wc[f->read];
    if (len != nullptr)
        *len = f->len[f->read];
    f->read = (f->read + 1) % f->capacity;
    --f->count;
    notePop(f, true);
    return wc;
}

void depop_wcfifo(wcfifo *f, int n)
{
    if (f == nullptr)
        return;
    while (n > 0 && f->npopped > 0) {
        int32_t &last = f->popped[f->npopped - 1];
        if (last > 0) {
            // Pops of the empty FIFO took nothing and restore nothing.
            const int undone = n < last ? n : last;
            last -= undone;
            n -= undone;
        } else {
            // A popped entry's slot is rewritten once pushes fill the ring; then it cannot come back.
            if (f->count == f->capacity)
                return;
            f->read = (f->read + f->capacity - 1) % f->capacity;
            ++f->count;
            last = 0;
            --n;
        }
        if (last == 0)
            --f->npopped;
    }
}

void flush_wcfifo(wcfifo *f)
{
    if (f != nullptr)
        f->read = f->count = f->npopped = 0;
}

void destory_wcfifo(wcfifo *f)
{
    if (f == nullptr)
        return;
    std::free(f->wc);
    std::free(f->len);
    std::free(f->popped);
    std::free(f);
}

norm_node *fifo_normalize(const normalizer_t *norm, norm_node *hint, wcfifo *fifo, int single, gl_wchar *out,
                          int cap, int *written, int *consumed)
{
    (void)hint;
    *written = 0;
    while (fifo != nullptr && fifo->count > 0 && *written < cap) {
        step(norm, fifo, out, cap, written, consumed);
        if (single)
            break;
    }
    return nullptr;
}

int wcs_normalize(const normalizer_t *norm, gl_wchar *out, const gl_wchar *in, int cap)
{
    if (in == nullptr || out == nullptr || cap <= 0)
        return 0;
    const int lookahead = norm != nullptr && norm->longest > 1 ? norm->longest : 1;
    wcfifo *fifo = init_wcfifo(lookahead);
    if (fifo == nullptr) {
        set_toerrno(errnum::kNoMemory);
        return 0;
    }
    int total = 0;
    while ((*in != 0 || fifo->count > 0) && total < cap) {
        while (*in != 0 && fifo->count < lookahead)
            push_to_wcfifo(fifo, *in++, 1);
        int n = 0;
        fifo_normalize(norm, nullptr, fifo, 1, out + total, cap - total, &n, nullptr);
        total += n;
    }
    destory_wcfifo(fifo);
    if (total < cap)
        out[total] = 0;
    return total;
}

int wcnorm(gl_wchar wc, gl_wchar *out, int cap, int normalise)
{
    if (cap <= 0)
        return 0;
    if (!normalise) {
        out[0] = wc;
        return 1;
    }
    const gl_wchar in[2] = {wc, 0};
    return wcs_normalize(&gnormalizer, out, in, cap);
}

norm_node *normalize_first_elem(wcfifo *fifo, norm_node *hint, int ratio, const char **subject, int *remaining,
                                gl_wchar *out, int cap, int *written, int *consumed)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    int lookahead = ratio > gnormalizer.longest ? ratio : gnormalizer.longest;
    if (lookahead > fifo->capacity)
        lookahead = fifo->capacity;
    *written = 0;
    do {
        while (*remaining > 0 && **subject != '\0' && fifo->count < lookahead) {
            gl_wchar wc = static_cast<unsigned char>(**subject);
            int n = 1;
            if (loc != nullptr && !loc->single_byte) {
                n = gl_full_mbtowc(loc, &wc, *subject, *remaining < kMaxCharBytes ? *remaining : kMaxCharBytes);
                if (n <= 0) {
                    set_toerrno(errnum::kBadCharacter);
                    if (consumed != nullptr)
                        *consumed = -1;
                    return nullptr;
                }
            }
            push_to_wcfifo(fifo, wc, n);
            *subject += n;
            *remaining -= n;
        }
        if (fifo->count == 0)
            break;
        hint = fifo_normalize(&gnormalizer, hint, fifo, 1, out, cap, written, consumed);
    } while (*written == 0);
    return hint;
}

} // extern "C"
