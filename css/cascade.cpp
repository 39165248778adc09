// cascade.cpp - the cascade engine: how a message travels along a connection context's chain of
// modules between the head (the network side) and the tail (the application side), the modules'
// private exchanges with their peers in the middle of a message, and the return of every buffer to the
// one element that owns it.

#include <algorithm>
#include <cstdio>

#include "css/cssint.h"

namespace css {
namespace {

size_t indexOf(const cssctx *ctx, const Element *e)
{
    for (size_t i = 0; i < ctx->chain.size(); ++i)
        if (ctx->chain[i] == e)
            return i;
    return ctx->chain.size();
}

// The neighbour of e in the direction of travel: outgoing messages move towards the head (index 0).
Element *nextOf(const cssctx *ctx, const Element *e, Dir dir)
{
    const size_t i = indexOf(ctx, e);
    if (dir == Dir::Out)
        return i == 0 || i >= ctx->chain.size() ? nullptr : ctx->chain[i - 1];
    return i + 1 >= ctx->chain.size() ? nullptr : ctx->chain[i + 1];
}

using ProcessSlot = int (*)(void *, csm_buffer *, csm_buffer **, csm_status *);

ProcessSlot processSlot(const Element *e, Dir dir)
{
    const csm_func_vec *fv = e->fv();
    if (fv == nullptr || e->stack.back().passive)
        return nullptr;
    if (dir == Dir::Out)
        return (e->flags & CSM_CONN_OUTGOING) != 0 ? fv->process_out : nullptr;
    return (e->flags & CSM_CONN_INCOMING) != 0 ? fv->process_in : nullptr;
}

// Whether an element behind e (on the side the message comes from) still has more output.
bool moreBehind(const cssctx *ctx, const Element *e, Dir dir)
{
    const Dir back = dir == Dir::Out ? Dir::In : Dir::Out;
    for (const Element *b = nextOf(ctx, e, back); b != nullptr; b = nextOf(ctx, b, back))
        if (b->stack.back().more)
            return true;
    return false;
}

// The destination takes the source's buffer with its owner, or is made empty.
void moveBuffer(Element *src, Element *dst)
{
    StateRecord &s = src->top();
    StateRecord &d = dst->top();
    if (!s.empty && s.buffer != nullptr) {
        d.buffer = s.buffer;
        d.owner = s.owner;
        d.empty = false;
        s.buffer = nullptr;
        s.owner = nullptr;
        s.empty = true;
    } else {
        d.buffer = nullptr;
        d.owner = nullptr;
        d.empty = true;
    }
}

// The source gives up the buffer that it still holds; a module gets it back.
int releaseSource(Element *src, css_status *st)
{
    StateRecord &s = src->top();
    if (s.empty || s.buffer == nullptr) {
        s.empty = true;
        return 0;
    }
    csm_buffer *b = s.buffer;
    s.buffer = nullptr;
    s.owner = nullptr;
    s.empty = true;
    return src->isModule() ? giveBufferTo(src, b, st) : 0;
}

// Ends a module's private exchange: the input it received goes back, its pushed record goes.
int restoreState(cssctx *ctx, Element *e, css_status *st)
{
    if (e->state != ElemState::Private)
        return 0;
    const int rc = giveInputBack(ctx, e, st);
    if (e->stack.size() > 1)
        e->stack.pop_back();
    e->state = ElemState::Established;
    return rc;
}

// A report of disconnection: the modules towards the tail are disconnected too, unless one of them
// still processes messages.
int markDisconnected(cssctx *ctx, Element *e, css_status *st)
{
    for (Element *t = nextOf(ctx, e, Dir::In); t != nullptr && t != ctx->tail; t = nextOf(ctx, t, Dir::In)) {
        if (processSlot(t, Dir::Out) != nullptr || processSlot(t, Dir::In) != nullptr)
            return css_err(st, CSS_E_DISCONNECTED);
        t->state = ElemState::Disconnected;
    }
    e->state = ElemState::Disconnected;
    return 0;
}

int putBytes(cssctx *ctx, css_status *st)
{
    StateRecord &h = ctx->head->top();
    if (h.empty)
        return 0;
    if (!ctx->hasIo || ctx->io.send == nullptr)
        return css_err(st, CSS_E_NOSEND);
    csm_buffer *b = h.buffer;
    const int sent = ctx->io.send(ctx->io.user, b);
    const int64_t want = b != nullptr ? b->size : 0;
    if (sent > 0 || (sent == 0 && want == 0))
        ctx->sentSomething = true;
    // A short send in the middle of a message: the head keeps the buffer, and the caller may call again
    // to have it sent on (its I/O knows how much of it went out).
    if (ctx->processing && sent >= 0 && sent < want) {
        css_err(st, CSS_E_SEND);
        return kShortSend;
    }
    Element *owner = h.owner;
    h.buffer = nullptr;
    h.owner = nullptr;
    h.empty = true;
    // The buffer goes back to its owner whether or not it went out.
    const int rc = b != nullptr ? giveBufferTo(owner, b, st) : 0;
    if (sent < 0 || sent != want)
        return css_err(st, CSS_E_SEND);
    return rc;
}

int getBytes(cssctx *ctx, css_status *st)
{
    StateRecord &h = ctx->head->top();
    if (!h.empty && h.buffer != nullptr)
        return 0;
    if (!ctx->hasIo || ctx->io.recv == nullptr)
        return css_err(st, CSS_E_NORECV);
    csm_buffer *b = nullptr;
    if (ctx->io.recv(ctx->io.user, &b) < 0 || b == nullptr) {
        css_err(st, CSS_E_RECV);
        // In the middle of a message the exchange waits for the caller, who may call again (after a
        // time-out) or give the context up.
        return ctx->processing ? kNoAnswer : -1;
    }
    h = StateRecord{};
    h.buffer = b;
    h.owner = ctx->head;
    h.empty = false;
    return 0;
}

int pass(cssctx *ctx, Dir dir, Element *src, Element *dst, css_status *st);

// Incoming data has nowhere to go once every module of the chain is disconnected.
int checkConnected(const cssctx *ctx, css_status *st)
{
    bool anyModule = false;
    for (const Element *e : ctx->chain) {
        if (e->isModule() && e->state != ElemState::Disconnected)
            return 0;
        anyModule = anyModule || e->isModule();
    }
    return anyModule ? css_err(st, CSS_E_ALLDISCONNECTED) : 0;
}

// Where a private exchange starts: afresh, with the head still holding output whose sending was
// interrupted, or with the output sent and the peer's answer still to be received.
enum class ExchangeFrom { Start, HeadLoaded, Sent };

// Sends a module's output for its peer past the other modules; for result 3 the peer's answer comes back
// as its input. A short send or a failed receive leaves the exchange as it is, to be continued by the
// next processing call.
int sendExchange(cssctx *ctx, Element *e, int result, ExchangeFrom from, css_status *st)
{
    int rc = from == ExchangeFrom::Sent ? 0 : passOutput(ctx, e, st, from == ExchangeFrom::HeadLoaded);
    if (rc == 0 && result == CSM_RESULT_OUT_IN)
        rc = receiveInto(ctx, e, st);
    if (rc == kShortSend || rc == kNoAnswer) {
        ctx->interrupted = e;
        ctx->interruptedResult = result;
        ctx->interruptedDir = ctx->processingDir;
        ctx->interruptedSent = rc == kNoAnswer;
        return -1;
    }
    enableBetween(ctx, e);
    return rc;
}

// A module answered with output for its peer (result 3 or 4) in the middle of a message: the output
// goes out at once past the other modules.
int privateExchange(cssctx *ctx, Element *e, int result, csm_buffer *out, css_status *st)
{
    if (restoreState(ctx, e, st) != 0)
        return -1;
    StateRecord pushed;
    pushed.call = true;
    pushed.empty = false;
    pushed.more = result == CSM_RESULT_OUT_MORE;
    pushed.buffer = out;
    pushed.owner = e;
    e->stack.push_back(pushed);
    e->state = ElemState::Private;
    disableBetween(ctx, e, ctx->head);
    return sendExchange(ctx, e, result, ExchangeFrom::Start, st);
}

// After its exchange the module is called again: once more without input when it has more output,
// else with the peer's answer.
void afterExchange(Element *e)
{
    if (e->top().more) {
        e->stack.pop_back();
        e->state = ElemState::Established;
    } else {
        e->top().input = e->top().buffer;
        e->top().inputOwner = e->top().owner;
        e->top().buffer = nullptr;
        e->top().owner = nullptr;
    }
}

int pass(cssctx *ctx, Dir dir, Element *src, Element *dst, css_status *st)
{
    for (Element *e = nextOf(ctx, src, dir);; e = nextOf(ctx, e, dir)) {
        if (e == nullptr)
            return css_err(st, CSS_E_DIRECTION);
        bool resuming = e == ctx->interrupted;
        if (!resuming && (e == dst || !e->isModule() || e->state != ElemState::Established)) {
            moveBuffer(src, dst);
            return 0;
        }
        const ProcessSlot slot = processSlot(e, dir);
        if (slot == nullptr && resuming)
            return css_err(st, CSS_E_DIRECTION);
        if (slot == nullptr)
            continue;
        if (!resuming && src->top().empty && !e->top().more) {
            src = e;
            continue;
        }
        if (!resuming && !e->top().more) {
            e->top().input = src->top().buffer;
            e->top().inputOwner = src->top().owner;
        }
        for (;;) {
            if (resuming) {
                resuming = false;
                ctx->interrupted = nullptr;
                const ExchangeFrom from = ctx->interruptedSent ? ExchangeFrom::Sent : ExchangeFrom::HeadLoaded;
                if (sendExchange(ctx, e, ctx->interruptedResult, from, st) != 0)
                    return -1;
                afterExchange(e);
                continue;
            }
            csm_buffer *out = nullptr;
            int result = CSM_RESULT_NEED_INPUT;
            if (slot(e->connState, e->top().input, &out, &e->mstatus) != 0) {
                if (e->mstatus.code != CSM_E_DISCONNECTED)
                    return css_csm_err(st, &e->mstatus);
                if (markDisconnected(ctx, e, st) != 0)
                    return -1;
            } else {
                result = e->mstatus.result;
            }
            if (result == CSM_RESULT_OUT_IN || result == CSM_RESULT_OUT_MORE) {
                if (privateExchange(ctx, e, result, out, st) != 0)
                    return -1;
                afterExchange(e);
                continue;
            }
            // A result outside the contract is the module's failure: its own status is reported.
            if (result < CSM_RESULT_DONE || result > CSM_RESULT_NEED_INPUT)
                return css_csm_err(st, &e->mstatus);
            if (restoreState(ctx, e, st) != 0)
                return -1;
            StateRecord &r = e->top();
            StateRecord &d = dst->top();
            r.buffer = out;
            r.owner = out != nullptr ? e : nullptr;
            // The input is the source's buffer, which the source gives up below; a module that has more
            // output keeps it for the next call.
            if (result != CSM_RESULT_DONE_MORE) {
                r.input = nullptr;
                r.inputOwner = nullptr;
            }
            if (result == CSM_RESULT_DONE) {
                r.call = r.empty = r.more = false;
                if (!r.enabled)
                    enableBetween(ctx, e);
                const bool srcCall = src->top().call;
                if (releaseSource(src, st) != 0)
                    return -1;
                d.call = srcCall;
                d.empty = false;
                d.more = moreBehind(ctx, e, dir);
            } else if (result == CSM_RESULT_DONE_MORE) {
                r.call = r.empty = false;
                r.more = true;
                if (r.enabled)
                    disableBetween(ctx, e, dir == Dir::Out ? ctx->tail : ctx->head);
                d.call = d.empty = false;
                d.more = true;
            } else {
                r.call = r.empty = true;
                r.more = false;
                if (releaseSource(src, st) != 0)
                    return -1;
                if (r.enabled)
                    disableBetween(ctx, e, dst);
                d.call = d.empty = true;
                d.more = moreBehind(ctx, e, dir);
            }
            break;
        }
        src = e;
    }
}

}  // namespace

int giveBufferTo(Element *e, csm_buffer *buffer, css_status *st)
{
    if (e == nullptr)
        return css_err(st, CSS_E_BUFOWNER);
    if (!e->isModule() || buffer == nullptr)
        return 0;
    const csm_func_vec *fv = e->fv();
    if (fv == nullptr || fv->return_buffer == nullptr)
        return 0;
    if (fv->return_buffer(e->connState, buffer, &e->mstatus) != 0)
        return css_csm_err(st, &e->mstatus);
    return 0;
}

int giveToIo(cssctx *ctx, csm_buffer *buffer, css_status *st)
{
    if (buffer == nullptr)
        return 0;
    if (!ctx->hasIo || ctx->io.done == nullptr)
        return css_err(st, CSS_E_NODONE);
    const int rc = ctx->io.done(ctx->io.user, buffer);
    if (rc < 0)
        return css_err(st, CSS_E_DONE, static_cast<long>(rc));
    return 0;
}

int giveInputBack(cssctx *ctx, Element *e, css_status *st)
{
    StateRecord &r = e->top();
    csm_buffer *input = r.input;
    Element *owner = r.inputOwner;
    r.input = nullptr;
    r.inputOwner = nullptr;
    if (input == nullptr)
        return 0;
    if (owner == nullptr)
        return css_err(st, CSS_E_NOOWNER);
    if (!owner->isModule())
        return giveToIo(ctx, input, st);
    return giveBufferTo(owner, input, st);
}

void disableBetween(cssctx *ctx, Element *a, Element *b)
{
    const size_t i = indexOf(ctx, a);
    const size_t j = indexOf(ctx, b);
    a->top().enabled = false;
    a->top().disabledTo = b;
    for (size_t k = std::min(i, j) + 1; k < std::max(i, j); ++k) {
        StateRecord fresh;
        fresh.passive = true;
        ctx->chain[k]->stack.push_back(fresh);
    }
}

void enableBetween(cssctx *ctx, Element *a)
{
    StateRecord &r = a->top();
    if (r.enabled || r.disabledTo == nullptr)
        return;
    const size_t i = indexOf(ctx, a);
    const size_t j = indexOf(ctx, r.disabledTo);
    for (size_t k = std::min(i, j) + 1; k < std::max(i, j); ++k)
        if (ctx->chain[k]->stack.size() > 1 && ctx->chain[k]->stack.back().passive)
            ctx->chain[k]->stack.pop_back();
    r.enabled = true;
    r.disabledTo = nullptr;
}

int stateFromResult(Element *e, int result, css_status *st)
{
    StateRecord &r = e->top();
    switch (result) {
    case CSM_RESULT_DONE:
    case CSM_RESULT_DONE_MORE:
        r.call = false, r.empty = true, r.more = false;
        return result == CSM_RESULT_DONE_MORE ? 1 : 0;
    case CSM_RESULT_OUT_IN: r.call = true, r.empty = false, r.more = false; return 0;
    case CSM_RESULT_OUT_MORE: r.call = true, r.empty = false, r.more = true; return 0;
    case CSM_RESULT_NEED_INPUT: r.call = true, r.empty = true, r.more = false; return 0;
    default: return css_err(st, CSS_E_RESULT, e->name(), static_cast<long>(result));
    }
}

int passOutput(cssctx *ctx, Element *from, css_status *st, bool headLoaded)
{
    Element *head = ctx->head;
    do {
        if (!headLoaded) {
            // The head's flag may be left from an earlier message's result; only this pass sets it.
            head->top().more = false;
            do {
                if (pass(ctx, Dir::Out, from, head, st) != 0)
                    return -1;
            } while (head->top().empty && head->top().more);
        }
        headLoaded = false;
        if (const int rc = putBytes(ctx, st); rc != 0)
            return rc;
    } while (head->top().more);
    return 0;
}

void abandonExchange(cssctx *ctx)
{
    Element *e = ctx->interrupted;
    if (e == nullptr)
        return;
    ctx->interrupted = nullptr;
    css_status scratch{};
    StateRecord &h = ctx->head->top();
    if (!h.empty && h.buffer != nullptr && h.owner != nullptr)
        giveBufferTo(h.owner, h.buffer, &scratch);
    h = StateRecord{};
    enableBetween(ctx, e);
    restoreState(ctx, e, &scratch);
    // The message that was being processed is the caller's, who keeps it: it goes back to no one.
    StateRecord &r = e->top();
    if (r.inputOwner == ctx->tail || r.inputOwner == ctx->head) {
        r.input = nullptr;
        r.inputOwner = nullptr;
    }
    ctx->tail->top() = StateRecord{};
}

int receiveInto(cssctx *ctx, Element *module, css_status *st)
{
    for (;;) {
        if (const int rc = getBytes(ctx, st); rc != 0)
            return rc;
        csm_buffer *received = ctx->head->top().buffer;
        if (pass(ctx, Dir::In, ctx->head, module, st) != 0 || checkConnected(ctx, st) != 0)
            return -1;
        StateRecord &r = module->top();
        if (!r.empty && r.buffer != nullptr)
            return 0;
        // A module between the head and this one used up the message: the head's buffer goes back.
        if (received != nullptr && giveToIo(ctx, received, st) != 0)
            return -1;
    }
}

int runMessage(cssctx *ctx, Dir dir, css_status *st)
{
    Element *src = dir == Dir::Out ? ctx->tail : ctx->head;
    Element *dst = dir == Dir::Out ? ctx->head : ctx->tail;
    do {
        if (pass(ctx, dir, src, dst, st) != 0)
            return -1;
    } while (dst->top().empty && dst->top().more);
    return dir == Dir::In ? checkConnected(ctx, st) : 0;
}

}  // namespace css
