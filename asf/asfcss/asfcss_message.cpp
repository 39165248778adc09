// asfcss_message.cpp - one message through the support context: the outgoing state machine (process,
// send the modules' output, repeat for more output; an interrupted send is continued when the caller
// passes the same buffer again) and the incoming one (receive, process, receive more when the modules
// need more input, hand the application's data over).

#include "asf/asfcss/asfcss_internal.h"

#include "errnums.h"

namespace asfcss {

void free_last_user_buf(SupportContext *ctx)
{
    if (ctx->lastOut == nullptr)
        return;
    css_status scratch;
    init_css_status(&scratch);
    css_buffer_done(ctx->services, ctx->lastOut, 0, &scratch);
    ctx->lastOut = nullptr;
}

namespace {

void giveOutputBack(SupportContext *ctx, csm_buffer *out)
{
    if (out == nullptr)
        return;
    css_status scratch;
    init_css_status(&scratch);
    css_buffer_done(ctx->services, out, 1, &scratch);
}

// The message received for the modules goes back to the module I/O.
void dropReceived(SupportContext *ctx)
{
    if (ctx->received != nullptr)
        asf_css_done(&ctx->io, ctx->received);
    ctx->received = nullptr;
}

bool validate_input_buffer(const SupportContext *ctx, const rscbufctl *buf)
{
    return buf->buff == ctx->userStorage && buf->lbuff == ctx->userLength;
}

// The caller's view of the application's data.
void setup_rscbuf_container(SupportContext *ctx, const csm_buffer *out, rscbufctl **view)
{
    ctx->view = rscbufctl{};
    ctx->view.p = ctx->view.buff = out != nullptr ? static_cast<char *>(out->data) : nullptr;
    ctx->view.size = ctx->view.lbuff = out != nullptr ? static_cast<int32_t>(out->size) : 0;
    ctx->view.type = ASF_BUF_WHOLE;
    *view = &ctx->view;
}

}  // namespace
}  // namespace asfcss

using namespace asfcss;

extern "C" {

int32_t asf_css_process_out_message(svcexec *status, rscbufctl *buf)
{
    if (status == nullptr)
        return -1;
    if (buf == nullptr || buf->p == nullptr || !hasAssociation(status))
        return fail(status, ASF_E_NULLARG);
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr || ctx->services == nullptr)
        return fail(status, errnum::kCsmNoContext);
    ctx->io.status = status;
    // The services may keep the message's address from one call to the next.
    ctx->message = csm_buffer{buf->p, static_cast<uint32_t>(buf->size)};
    csm_buffer *out = ctx->interrupted;
    for (;;) {
        switch (ctx->state) {
        case kReady:
            ctx->userStorage = buf->buff;
            ctx->userLength = buf->lbuff;
            ctx->state = kProcessingOut;
            break;
        case kProcessingOut: {
            css_status st;
            init_css_status(&st);
            out = nullptr;
            if (css_process_out_message(ctx->services, &ctx->message, &out, &st) != 0) {
                // A module's own exchange only partly sent, or its answer not yet received: the services
                // go on with it when the caller passes the same buffer again.
                if (exchangeInterrupted(ctx->io, st)) {
                    ctx->state = kRepeatOut;
                    return fail(status, ASF_AGAIN);
                }
                ctx->state = kReady;
                ctx->continuation = kNone;
                return asf_css_err(status, st);
            }
            if (st.result != CSS_RESULT_DONE && st.result != CSS_RESULT_MORE_OUT)
                return fail(status, errnum::kCsmBadResult);
            ctx->continuation = st.result == CSS_RESULT_MORE_OUT ? kMoreOutput : kNone;
            ctx->state = kSendingOut;
            break;
        }
        case kSendingOut: {
            const int sent = out != nullptr ? asf_css_send(&ctx->io, out) : 0;
            if (sent < 0) {
                giveOutputBack(ctx, out);
                ctx->interrupted = nullptr;
                ctx->state = ctx->continuation == kMoreOutput ? kFailed : kReady;
                return -1;
            }
            if (out != nullptr && partlySent(ctx->io)) {
                ctx->interrupted = out;
                ctx->state = kRepeatSend;
                return fail(status, ASF_AGAIN);
            }
            giveOutputBack(ctx, out);
            ctx->interrupted = nullptr;
            ctx->io.sendState = 0;
            if (ctx->continuation == kMoreOutput) {
                ctx->state = kProcessingOut;
                break;
            }
            ctx->state = kReady;
            status->asfcode = 0;
            return 0;
        }
        case kRepeatOut:
        case kRepeatSend:
            if (!validate_input_buffer(ctx, buf)) {
                giveOutputBack(ctx, ctx->interrupted);
                ctx->interrupted = nullptr;
                ctx->state = kFailed;
                return fail(status, errnum::kCsmOtherBuffer);
            }
            ctx->state = ctx->state == kRepeatOut ? kProcessingOut : kSendingOut;
            break;
        default:
            return fail(status, errnum::kCsmBadState);
        }
    }
}

int32_t asf_css_process_in_message(svcexec *status, rscbufctl **view)
{
    if (status == nullptr)
        return -1;
    if (view == nullptr)
        return fail(status, ASF_E_NULLARG);
    *view = nullptr;
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr || ctx->services == nullptr)
        return fail(status, errnum::kCsmNoContext);
    ctx->io.status = status;
    for (;;) {
        switch (ctx->state) {
        case kReady:
            if (ctx->pending & 1) {
                ctx->pending &= ~1;
                ctx->state = kProcessingIn;
                break;
            }
            free_last_user_buf(ctx);
            dropReceived(ctx);
            ctx->state = kReceiving;
            break;
        case kReceiving: {
            csm_buffer *received = nullptr;
            if (asf_css_recv(&ctx->io, &received) != 0) {
                ctx->state = kReady;
                return -1;
            }
            ctx->received = received;
            ctx->state = kProcessingIn;
            break;
        }
        case kProcessingIn: {
            if (ctx->continuation != kNone)
                free_last_user_buf(ctx);
            css_status st;
            init_css_status(&st);
            csm_buffer *out = nullptr;
            if (css_process_in_message(ctx->services, ctx->received, &out, &st) != 0) {
                // A module's own exchange only partly sent, or its answer not yet received: the next
                // call goes on with the same input.
                if (exchangeInterrupted(ctx->io, st))
                    return fail(status, ASF_AGAIN);
                dropReceived(ctx);
                ctx->continuation = kNone;
                ctx->state = st.code == CSS_E_ALLDISCONNECTED ? kPeerClosed : kReady;
                return asf_css_err(status, st);
            }
            if (st.result == CSS_RESULT_MORE_IN) {
                dropReceived(ctx);
                ctx->continuation = kNeedInput;
                ctx->state = kReceiving;
                break;
            }
            setup_rscbuf_container(ctx, out, view);
            ctx->lastOut = out != ctx->received ? out : nullptr;
            if (st.result == CSS_RESULT_MORE_OUT) {
                ctx->continuation = kMoreOutput;
            } else {
                // The application's data may be the received message itself: it stays until the next call.
                if (out != ctx->received)
                    dropReceived(ctx);
                ctx->continuation = kNone;
                ctx->state = kReady;
            }
            status->asfcode = 0;
            return 0;
        }
        default:
            ctx->state = kFailed;
            return fail(status, errnum::kCsmBadState);
        }
    }
}

}  // extern "C"
