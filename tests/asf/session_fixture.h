// Associations with a session part for the session layer's tests, a raw TCP peer that speaks the wire
// protocol byte by byte, and the process-wide set-up that "sqlmux" listeners need.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/pfslsqi/session.h"
#include "asf/tl/transport.h"

// The connect request that the session tests pass from client to server.
inline constexpr char kRequestBytes[] = "\x00\x64 a connect request";
inline const std::string kRequest(kRequestBytes, sizeof kRequestBytes - 1);

// An association whose SQL part holds a session part.
struct SlAssoc {
    char ctx[2] = {0, 0};
    alCS *assoc = nullptr;
    svcexec st{};
    void *ownPart = nullptr;

    explicit SlAssoc(int role)
    {
        st.flags = 1;
        st.timeout = -1;
        assoc = alCSalloc(&st, role, ctx);
        st.ascid = assoc;
        EXPECT_EQ(sqlCSalloc(&st, 0, "ol", "tlitcp"), 0);
        // Until the SQL part is sized for it, the session part lives beside it.
        if (assoc->slsize < slSQIpartSize()) {
            ownPart = std::calloc(1, static_cast<size_t>(slSQIpartSize()));
            assoc->slpart = ownPart;
            assoc->slsize = slSQIpartSize();
        }
        st.asfcode = 0;
    }
    SlAssoc(const SlAssoc &) = delete;
    SlAssoc &operator=(const SlAssoc &) = delete;
    ~SlAssoc()
    {
        slsqi *sl = part();
        if (sl && sl->state != SL_ST_RELEASED && sl->state != 0)
            slSQIdiscon(&st, SL_DISC_ABORT | SL_DISC_ABORTIVE, nullptr);
        else if (assoc->tlpart && !assoc->tlshared)
            tlDiscon(&st, TL_DISC_ABORTIVE);
        alCSfree(assoc);
        std::free(ownPart);
    }
    slsqi *part() { return static_cast<slsqi *>(assoc->slpart); }
    int32_t state() { return part()->state; }
};

// A request or reply buffer of the test.
struct TestBuffer {
    std::string data;
    rscbufctl buf{};
    explicit TestBuffer(std::string d) : data(std::move(d))
    {
        buf.p = data.data();
        buf.size = static_cast<int32_t>(data.size());
        buf.buff = data.data();
        buf.lbuff = buf.size;
        buf.type = -2;
    }
};

inline std::string bufText(const rscbufctl *b) { return b ? std::string(b->p, static_cast<size_t>(b->size)) : "(none)"; }

// A header's six bytes.
inline std::string header(uint32_t length, uint8_t kind, uint8_t mux, uint32_t word = 0)
{
    const char h[6] = {static_cast<char>(length >> 8), static_cast<char>(length), static_cast<char>(kind),
                       static_cast<char>(mux),         static_cast<char>(word >> 8), static_cast<char>(word)};
    return std::string(h, 6);
}

// A raw peer on a loopback TCP socket: the test writes and reads the bytes of the protocol itself.
struct RawPeer {
    int lfd = -1;
    int fd = -1;
    uint16_t port = 0;

    RawPeer()
    {
        lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(lfd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(lfd, 8);
        socklen_t len = sizeof a;
        getsockname(lfd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawPeer()
    {
        if (fd >= 0)
            close(fd);
        close(lfd);
    }
    std::string address() const { return "127.0.0.1|" + std::to_string(port) + "|tlitcp"; }
    // Takes the next connection (closing the one before).
    void accept()
    {
        if (fd >= 0)
            close(fd);
        fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    void write(const std::string &bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // Exactly n bytes, or fewer when the connection ends or 5 s pass in silence.
    std::string read(size_t n) const
    {
        std::string out;
        while (out.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0)
                break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    // A connect request with a binary header: returns the header and the payload.
    std::pair<std::string, std::string> readRequest() const
    {
        std::string h = read(6);
        if (h.size() < 6)
            return {h, ""};
        const size_t len = (static_cast<unsigned char>(h[0]) << 8) | static_cast<unsigned char>(h[1]);
        return {h, read(len >= 6 ? len - 6 : 0)};
    }
};

// Options of a server entry with the multiplex option set (or not).
inline SqlhOptions muxOptions(bool multiplex)
{
    SqlhOptions o{};
    o.keepalive = 1;
    o.multiplex = multiplex ? 1 : 0;
    return o;
}

// The association layer's global control, which holds the "sqlmux" listener records.
struct GlobalControl {
    GlobalControl()
    {
        svcexec st{};
        st.flags = 1;
        st.timeout = -1;
        asfProtoEnt all{};
        svcreq rq{};
        ASF_Init(ASF_REQ_INIT, &rq);
        rq.u.init.initflags = ASF_INIT_FIRST;
        rq.u.init.nproto = 1;
        rq.u.init.prototab = &all;
        EXPECT_EQ(ASF_Call(&st, &rq), 0) << st.asfcode << " " << st.errstr;
    }
    ~GlobalControl()
    {
        svcexec st{};
        st.flags = 1;
        st.timeout = -1;
        svcreq rq{};
        ASF_Init(ASF_REQ_TERMINATE, &rq);
        ASF_Call(&st, &rq);
    }
};
