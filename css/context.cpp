// context.cpp - connection contexts: set-up from the csm option, the client's create and the server's
// accept exchanges of every module with its peer, message processing, the return of handed-out buffers,
// and the orderly and abortive close.

#include <cstdio>
#include <new>
#include <system_error>

#include "css/cssint.h"

using namespace css;

namespace {

// Makes one of the two end elements of a chain. They run no exchange with the peer, so they count
// as established from the start. Returns null when memory runs out; the caller owns the element
// until it is in the chain.
Element *newFixed(cssctx *ctx, Kind kind)
{
    auto *e = new (std::nothrow) Element;
    if (e != nullptr) {
        e->kind = kind;
        e->ctx = ctx;
        e->state = ElemState::Established;
    }
    return e;
}

// Builds the chain head, modules, tail for the option text's module or cascade.
int setUp(cssctx **out, csslibctx *lib, css_ioops *io, int side, const char *optionText, css_status *st)
{
    *out = nullptr;
    if (lib == nullptr)
        return css_err(st, CSS_E_NOLIBCTX);
    // An accept starts by receiving, so it can't do without transport functions; a create may be
    // given none.
    if (side == 1 && io == nullptr)
        return css_err(st, CSS_E_NOIO);
    auto *ctx = new (std::nothrow) cssctx;
    if (ctx == nullptr)
        return css_err(st, CSS_E_NOMEM);
    ctx->lib = lib;
    ctx->side = side;
    if (io != nullptr) {
        ctx->io = *io;
        ctx->hasIo = true;
    }
    // The first word of the option is the module or cascade name. The same lexer then goes on to
    // loadCsm, standing right after the name and its trailing blanks, so the rest of the text is
    // read from there.
    Lexer option{optionText != nullptr ? optionText : ""};
    std::string name;
    const Unit unit = option.next(name);
    int rc = 0;
    // None at the end of the text means that there was nothing to read: a null or blank option, or
    // one that starts with '#', which the lexer skips to the end.
    if (unit == Unit::None && option.delimiter() == '\0')
        rc = css_err(st, CSS_E_NONAME);
    else if (unit != Unit::Identifier)
        rc = css_err(st, CSS_E_NOMEM);
    // From here on each step runs only while rc is 0, so any failure falls through to the single
    // clean-up below, with *out still null.
    if (rc == 0 && ((ctx->head = newFixed(ctx, Kind::Head)) == nullptr))
        rc = css_err(st, CSS_E_NOMEM);
    if (rc == 0) {
        ctx->chain.push_back(ctx->head);
        csm_descr *d = css_find_csm_descr(lib, name.c_str());
        if (d == nullptr)
            rc = css_err(st, CSS_E_NOCSM, name.c_str());
        else
            rc = loadCsm(ctx, d, option, st);
    }
    // The tail is made after loadCsm has added the modules and is appended last, which gives the
    // order head, modules, tail that the exchanges and both message directions rely on.
    if (rc == 0 && ((ctx->tail = newFixed(ctx, Kind::Tail)) == nullptr))
        rc = css_err(st, CSS_E_NOMEM);
    if (rc != 0) {
        deleteContext(ctx);
        return -1;
    }
    ctx->chain.push_back(ctx->tail);
    *out = ctx;
    return 0;
}

// A module's exchange is over: it is established and its connection flags join the context's.
int establish(Element *e, int *connflags, css_status *st)
{
    e->state = ElemState::Established;
    e->flags = CSM_CONN_OUTGOING | CSM_CONN_INCOMING;
    // Both directions are on unless conn_flags reports otherwise. Afterwards the module's flags
    // are added to the context's, and the bits of 0x30000 that its descriptor lacks are cleared:
    // with moduleFlags 0x10000 the mask is 0x20000, so 0x10000 survives and 0x20000 goes, even if
    // an earlier module had set it.
    if (e->fv()->conn_flags != nullptr && e->fv()->conn_flags(e->connState, &e->flags, &e->mstatus) != 0)
        return css_csm_err(st, &e->mstatus);
    *connflags |= e->flags;
    *connflags &= ~(0x30000 & ~e->descr->moduleFlags);
    return 0;
}

// Null tells the module that no connection parameters were given, which is different from an empty
// text. The pointer refers to the element's own string.
const char *paramsOf(const Element *e)
{
    return e->hasConnParams ? e->connParams.c_str() : nullptr;
}

// The module's input after receiving: the buffer that the pass left with it.
void takeReceived(Element *e)
{
    // The owner moves along with the buffer, so that the input can later go back to the element it
    // came from. The buffer slot is then free for the module's next output.
    StateRecord &r = e->top();
    r.input = r.buffer;
    r.inputOwner = r.owner;
    r.buffer = nullptr;
    r.owner = nullptr;
    r.empty = true;
}

// Undoes a failed create or accept: the last input goes back, the context goes.
int failSetUp(cssctx *ctx, Element *e, cssctx **out, css_status *st)
{
    // The clean-up reports into a scratch status, so the error that ended the set-up stays in st.
    // The input has to go back first, while the elements still exist.
    css_status scratch{};
    if (e != nullptr)
        giveInputBack(ctx, e, &scratch);
    deleteContext(ctx);
    *out = nullptr;
    return -1;
}

// Runs one module's side of the create exchange, one create_context call per round. After output
// the module is called again: at once if more is to come, otherwise with the peer's answer. The
// one successful way out is a round with neither output nor a wish for input.
int createModule(cssctx *ctx, Element *e, csm_conn_info *info, int flags, int *pending, css_status *st)
{
    for (;;) {
        StateRecord &r = e->top();
        csm_buffer *out = nullptr;
        if (e->fv()->create_context(&e->connState, e->descr->moduleState, info, r.input, &out, flags, paramsOf(e),
                                    &e->mstatus) != 0)
            return css_csm_err(st, &e->mstatus);
        // A negative value is a failure; otherwise the bits are collected in pending. The empty,
        // call and more marks tested below describe this round's result.
        const int p = stateFromResult(e, e->mstatus.result, st);
        if (p < 0)
            return -1;
        *pending |= p;
        r.buffer = out;
        r.owner = out != nullptr ? e : nullptr;
        if (r.empty) {
            if (giveInputBack(ctx, e, st) != 0)
                return -1;
            if (!r.call)
                return 0;
            // The accepting side begins by receiving. If this side also waited before anything was
            // sent, both would wait for each other, so this is an error.
            if (!ctx->sentSomething)
                return css_err(st, CSS_E_EARLYINPUT);
        } else {
            if (passOutput(ctx, e, st) != 0)
                return -1;
            // The record is fetched again through top(), so the test doesn't depend on r still
            // being the top record after the output has passed through other elements.
            if (e->top().more) {
                if (giveInputBack(ctx, e, st) != 0)
                    return -1;
                continue;
            }
        }
        // The old input must go back before the next one arrives, because takeReceived overwrites
        // the input and its owner.
        if (giveInputBack(ctx, e, st) != 0 || receiveInto(ctx, e, st) != 0)
            return -1;
        takeReceived(e);
    }
}

// The counterpart of createModule: each round starts with a message from the peer, unless the
// module announced more output, in which case it is called again without a new receive.
int acceptModule(cssctx *ctx, Element *e, csm_conn_info *info, int *pending, css_status *st)
{
    for (;;) {
        if (!e->top().more) {
            if (receiveInto(ctx, e, st) != 0)
                return -1;
            takeReceived(e);
        }
        StateRecord &r = e->top();
        csm_buffer *out = nullptr;
        if (e->fv()->accept_context(&e->connState, e->descr->moduleState, info, r.input, &out, paramsOf(e),
                                    &e->mstatus) != 0)
            return css_csm_err(st, &e->mstatus);
        const int p = stateFromResult(e, e->mstatus.result, st);
        if (p < 0)
            return -1;
        *pending |= p;
        r.buffer = out;
        r.owner = out != nullptr ? e : nullptr;
        if (r.empty) {
            if (giveInputBack(ctx, e, st) != 0)
                return -1;
            // Clears what this round left in the head, so that the next receive or the next module
            // starts from a fresh record.
            ctx->head->top() = StateRecord{};
            if (!r.call)
                return 0;
            continue;
        }
        // The elements between this module and the head are disabled just for this pass. They are
        // enabled again before rc is tested, so a failed pass restores them too.
        disableBetween(ctx, e, ctx->head);
        const int rc = passOutput(ctx, e, st);
        enableBetween(ctx, e);
        if (rc != 0)
            return -1;
        // While more output is to come, the input is kept for the next call; it goes back once the
        // last piece has been passed on.
        if (!e->top().more && giveInputBack(ctx, e, st) != 0)
            return -1;
    }
}

// Takes the modules in chain order, each finishing its exchange before the next begins. A module
// without the create or accept function is established straight away. On an error or an exception,
// failed still points to the module at work, so the caller can return its input.
int runExchange(cssctx *ctx, bool create, csm_conn_info *info, int flags, int *connflags, css_status *st,
                Element **failed)
{
    int pending = 0;
    for (Element *e : ctx->chain) {
        if (!e->isModule())
            continue;
        *failed = e;
        const bool hasSlot = create ? e->fv()->create_context != nullptr : e->fv()->accept_context != nullptr;
        if (hasSlot) {
            const int rc = create ? createModule(ctx, e, info, flags, &pending, st)
                                  : acceptModule(ctx, e, info, &pending, st);
            if (rc != 0)
                return -1;
        }
        if (establish(e, connflags, st) != 0)
            return -1;
    }
    *failed = nullptr;
    // The result combines the bits of all modules; a later module doesn't overwrite what an
    // earlier one reported.
    st->result = pending;
    return 0;
}

int openContext(cssctx **out, csslibctx *lib, css_ioops *io, csm_conn_info *info, const char *option, int side,
                int flags, int *connflags, css_status *st)
{
    if (out == nullptr || connflags == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    // When setUp fails it has already deleted its context and left *out null, so failSetUp isn't
    // needed here.
    if (setUp(out, lib, io, side, option, st) != 0)
        return -1;
    *connflags = 0;
    st->result = 0;
    Element *failed = nullptr;
    // Running out of memory during the exchange ends like a module's error. The failed pointer is
    // declared outside the try block so that the handler can still see it.
    try {
        if (runExchange(*out, side == 0, info, flags, connflags, st, &failed) != 0)
            return failSetUp(*out, failed, out, st);
    } catch (const std::bad_alloc &) {
        css_err(st, CSS_E_NOMEM);
        return failSetUp(*out, failed, out, st);
    }
    return 0;
}

// Carries one message through the chain: outgoing from tail to head, incoming from head to tail.
// On failure *out and the remembered last result stay as they were, so a repeated call takes up
// the same state.
int processMessage(cssctx *ctx, Dir dir, csm_buffer *in, csm_buffer **out, css_status *st)
{
    if (ctx == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    // Outgoing and incoming processing of one context wait for each other.
    std::unique_lock<std::mutex> hold(ctx->lock, std::defer_lock);
    // A mutex reports failure by an exception, which must not leave through the C interface; it
    // becomes a status code.
    try {
        hold.lock();
    } catch (const std::system_error &) {
        return css_err(st, CSS_E_LOCK);
    }
    // Each direction remembers the result of its previous successful call, which decides below
    // whether this call's message is loaded.
    int &last = dir == Dir::Out ? ctx->outResult : ctx->inResult;
    Element *entry = dir == Dir::Out ? ctx->tail : ctx->head;
    Element *dst = dir == Dir::Out ? ctx->head : ctx->tail;
    // A call after a short send or a failed receive inside a private exchange goes on with the
    // interrupted exchange, in the same direction only; the head then still holds what is to be sent (or
    // is empty, waiting for the answer), and the caller's message is the one it passed before.
    const bool resuming = ctx->interrupted != nullptr;
    if (resuming && ctx->interruptedDir != dir)
        return css_err(st, CSS_E_LOCK);
    // Decides whether the caller's buffer enters the chain. Normally an incoming message does each
    // time, an outgoing one only if the last result was 0; after any other result the tail keeps
    // its record. When resuming, an incoming call leaves the head alone, and an outgoing call
    // loads its buffer again if the last result was 0.
    if (resuming ? dir == Dir::Out && last == 0 : dir == Dir::In || last == 0) {
        StateRecord &r = entry->top();
        // The old pointer is saved before the reset because records of the interrupted module may
        // still hold it as input. They are switched to the pointer passed now, since the caller
        // may present the same message at another address.
        csm_buffer *before = r.buffer;
        r = StateRecord{};
        r.buffer = in;
        r.owner = entry;
        r.empty = false;
        if (resuming)
            for (StateRecord &m : ctx->interrupted->stack)
                if (m.input == before)
                    m.input = in;
    }
    (dir == Dir::Out ? ctx->outDest : ctx->inDest) = dst;
    ctx->processing = true;
    ctx->processingDir = dir;
    int rc;
    try {
        rc = runMessage(ctx, dir, st);
    } catch (const std::bad_alloc &) {
        rc = css_err(st, CSS_E_NOMEM);
    }
    ctx->processing = false;
    if (rc != 0)
        return -1;
    // The buffer leaves the chain but is remembered with its owner, so css_buffer_done can return
    // it. There is one such place per direction, so a buffer should be returned before the next
    // call in that direction replaces the entry.
    StateRecord &d = dst->top();
    if (out != nullptr)
        *out = d.buffer;
    (dir == Dir::Out ? ctx->outHanded : ctx->inHanded) = d.buffer;
    (dir == Dir::Out ? ctx->outOwner : ctx->inOwner) = d.owner;
    d.buffer = nullptr;
    d.owner = nullptr;
    d.empty = true;
    // A wish for input outranks pending output: with both call and more set, the caller is told
    // MORE_IN.
    st->result = d.call ? CSS_RESULT_MORE_IN : d.more ? CSS_RESULT_MORE_OUT : CSS_RESULT_DONE;
    last = st->result;
    return 0;
}

}  // namespace

namespace css {

// The chain owns its elements, head and tail included. No module function is called from here, so
// a module that needs release_context or abort_context must have had it before.
void deleteContext(cssctx *ctx)
{
    if (ctx == nullptr)
        return;
    for (Element *e : ctx->chain)
        delete e;
    delete ctx;
}

}  // namespace css

extern "C" {

int css_create_context(cssctx **out, csslibctx *lib, css_ioops *io, csm_conn_info *info, const char *option,
                       int flags, int *connflags, css_status *st)
{
    return openContext(out, lib, io, info, option, 0, flags, connflags, st);
}

int css_accept_context(cssctx **out, csslibctx *lib, css_ioops *io, csm_conn_info *info, const char *option,
                       int *connflags, css_status *st)
{
    // Side 1 selects the accept functions. The flags argument is 0 because only the create
    // functions are given it.
    return openContext(out, lib, io, info, option, 1, 0, connflags, st);
}

int css_process_out_message(cssctx *ctx, csm_buffer *in, csm_buffer **out, css_status *st)
{
    return processMessage(ctx, Dir::Out, in, out, st);
}

int css_process_in_message(cssctx *ctx, csm_buffer *in, csm_buffer **out, css_status *st)
{
    return processMessage(ctx, Dir::In, in, out, st);
}

int css_buffer_done(cssctx *ctx, csm_buffer *buffer, int direction, css_status *st)
{
    if (ctx == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    // Direction 0 returns a buffer from css_process_in_message, 1 one from
    // css_process_out_message.
    if (direction != 0 && direction != 1)
        return css_err(st, CSS_E_LOCK);
    if ((direction == 0 ? ctx->inDest : ctx->outDest) == nullptr)
        return css_err(st, CSS_E_NOTHANDED);
    Element *&owner = direction == 0 ? ctx->inOwner : ctx->outOwner;
    csm_buffer *&handed = direction == 0 ? ctx->inHanded : ctx->outHanded;
    // Only the buffer that processing handed out goes back: another would reach a module that never
    // allocated it.
    if (buffer != handed)
        return css_err(st, CSS_E_BUFOWNER);
    // The entry is cleared before the buffer goes back, so a second return of the same buffer no
    // longer matches and is refused, even if the first one failed.
    Element *to = owner;
    owner = nullptr;
    handed = nullptr;
    return giveBufferTo(to, buffer, st);
}

void css_csm_data_print(const char *title, const Element *e)
{
    std::printf("\n");
    if (title != nullptr)
        std::printf("%s\n", title);
    if (e == nullptr) {
        std::printf("CSM: null\n");
        return;
    }
    // Head and tail have no descriptor, so name and library are printed for modules only.
    if (e->isModule())
        std::printf("CSM: %s \"%s\" (%d states)\n", e->name(), e->descr->library.c_str(),
                    static_cast<int>(e->stack.size()));
    else
        std::printf("CSM: VIRTUAL (%s)\n", e->kind == Kind::Head ? "HEAD" : "TAIL");
    const StateRecord &r = e->stack.back();
    std::printf("obj: %s out: %s in: %s\n", r.call ? "CALL" : "DONE", r.empty ? "NO" : "YES", r.more ? "YES" : "NO");
}

int css_release_context(cssctx **cell, css_status *st)
{
    if (cell == nullptr || *cell == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    cssctx *ctx = *cell;
    // A private exchange that was interrupted is dropped first, since the release exchange uses
    // the same records.
    abandonExchange(ctx);
    int result = 0;
    Element *current = nullptr;
    try {
        // Runs from the tail to the head, against the order of set-up: a module's closing messages
        // still pass through the modules nearer the head, which have not been released yet. The
        // first error ends the loop.
        for (auto it = ctx->chain.rbegin(); it != ctx->chain.rend() && result == 0; ++it) {
            Element *e = *it;
            if (!e->isModule() || e->fv()->release_context == nullptr ||
                (e->flags & (CSM_CONN_OUTGOING | CSM_CONN_INCOMING)) == 0)
                continue;
            current = e;
            for (;;) {
                StateRecord &r = e->top();
                csm_buffer *out = nullptr;
                if (e->fv()->release_context(&e->connState, r.input, &out, &e->mstatus) != 0) {
                    result = css_csm_err(st, &e->mstatus);
                    break;
                }
                int moduleResult = e->mstatus.result;
                if (moduleResult == CSM_RESULT_DONE_MORE)
                    moduleResult = CSM_RESULT_DONE;
                if (stateFromResult(e, moduleResult, st) < 0) {
                    result = -1;
                    break;
                }
                r.buffer = out;
                r.owner = out != nullptr ? e : nullptr;
                // As in the create exchange, a module is finished when it has no output and wants
                // no input.
                if (r.empty && !r.call)
                    break;
                if (!r.empty && passOutput(ctx, e, st) != 0) {
                    result = -1;
                    break;
                }
                // More output to come: the module is called again without input.
                if (e->top().more) {
                    if (giveInputBack(ctx, e, st) != 0) {
                        result = -1;
                        break;
                    }
                    continue;
                }
                if (giveInputBack(ctx, e, st) != 0 || receiveInto(ctx, e, st) != 0) {
                    result = -1;
                    break;
                }
                takeReceived(e);
            }
            // Reached after an error as well, because the breaks above leave just the inner loop.
            e->state = ElemState::Disconnected;
        }
    } catch (const std::bad_alloc &) {
        result = css_err(st, CSS_E_NOMEM);
    }
    // The last module called may still hold an input. After an error its return reports into
    // scratch, so the first error remains in st.
    if (current != nullptr) {
        css_status scratch{};
        giveInputBack(ctx, current, result == 0 ? st : &scratch);
    }
    // The context is gone whatever the result, and the caller's pointer becomes null; a failed
    // release can't be tried again.
    deleteContext(ctx);
    *cell = nullptr;
    return result;
}

// Closes without a word to the peer: abort_context yields no output, so nothing is sent or
// received. The first failing module ends the loop, and the context is deleted all the same.
int css_abort_context(cssctx **cell, void *abort_info, css_status *st)
{
    if (cell == nullptr || *cell == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    cssctx *ctx = *cell;
    abandonExchange(ctx);
    int result = 0;
    for (auto it = ctx->chain.rbegin(); it != ctx->chain.rend(); ++it) {
        Element *e = *it;
        if (!e->isModule() || e->fv()->abort_context == nullptr)
            continue;
        if (e->fv()->abort_context(&e->connState, abort_info, &e->mstatus) != 0) {
            result = css_csm_err(st, &e->mstatus);
            break;
        }
    }
    deleteContext(ctx);
    *cell = nullptr;
    return result;
}

}  // extern "C"
