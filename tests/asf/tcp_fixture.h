// Associations of the test's own around the transport switch: a listener on a loopback port (or on a
// local transport's address), a requester that connects to it, and the accepted association, each with
// its status block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/tcpdriver.h"
#include "asf/tl/transport.h"

struct TestAssoc {
    char ctx[2] = {0, 0};  // caller status byte, then the expedited byte
    alCS *assoc = nullptr;
    svcexec st{};

    explicit TestAssoc(int role)
    {
        st.flags = 1;
        st.timeout = -1;
        assoc = alCSalloc(&st, role, ctx);
        assoc->hdrroom = ASF_HEADER_ROOM;
        st.ascid = assoc;
    }
    TestAssoc(const TestAssoc &) = delete;
    TestAssoc &operator=(const TestAssoc &) = delete;
    ~TestAssoc()
    {
        if (assoc->tlpart)
            tlDiscon(&st, TL_DISC_ABORTIVE);
        alCSfree(assoc);
    }
    netctx &nc() { return assoc->tlpart->nc; }
    int fd() { return static_cast<tlinetscb *>(assoc->tlpart->nc.scb)->fd; }
};

// A listener on 127.0.0.1 at a port the system chooses.
struct TestListener : TestAssoc {
    uint16_t port = 0;
    TestListener() : TestAssoc(ASF_ROLE_LISTENER)
    {
        tlconarg args{1, "127.0.0.1|0|tlitcp", nullptr};
        EXPECT_EQ(tlListen(&st, &args, 0), 0) << st.asfcode << " " << st.oserr;
        port = static_cast<uint16_t>(nc().local.port);
    }
    std::string address(const char *proto = "tlitcp") const
    {
        return "127.0.0.1|" + std::to_string(port) + "|" + proto;
    }
};

// Connects the requester to address while the listener accepts the call into accepted on a thread of its
// own, the caller's address information into *info: true when both ends came (a failure is reported).
inline bool connectWhileAccepting(TestAssoc &listener, TestAssoc &requester, TestAssoc &accepted,
                                  const std::string &address, const SqlhOptions *options, tlconinfo **info)
{
    int32_t acceptRc = -1;
    std::thread acceptor([&] { acceptRc = tlAccept(&listener.st, accepted.assoc, info); });
    tlconarg args{1, address.c_str(), options};
    int32_t rc = tlConnect(&requester.st, &args);
    acceptor.join();
    EXPECT_EQ(rc, 0) << requester.st.asfcode << " " << requester.st.oserr;
    EXPECT_EQ(acceptRc, 0) << listener.st.asfcode << " " << listener.st.oserr;
    return rc == 0 && acceptRc == 0;
}

inline void freeConnectionInfo(tlconinfo *info)
{
    if (info) {
        meFree(1, info->addr);
        meFree(1, info);
    }
}

// A requester connected to the listener and the association the listener accepted.
struct TestConnection {
    TestListener listener;
    TestAssoc requester{ASF_ROLE_REQUESTER};
    TestAssoc accepted{ASF_ROLE_ACCEPTED};
    tlconinfo *info = nullptr;

    explicit TestConnection(const SqlhOptions *options = nullptr)
    {
        connectWhileAccepting(listener, requester, accepted, listener.address(), options, &info);
    }
    ~TestConnection() { freeConnectionInfo(info); }
};

// The same over a local transport (a stream pipe, shared memory): the listener publishes address, which
// the requester then opens. established tells whether all three ends came.
struct LocalConnection {
    TestAssoc listener{ASF_ROLE_LISTENER};
    TestAssoc requester{ASF_ROLE_REQUESTER};
    TestAssoc accepted{ASF_ROLE_ACCEPTED};
    tlconinfo *info = nullptr;
    bool established = false;

    explicit LocalConnection(const std::string &address)
    {
        tlconarg largs{1, address.c_str(), nullptr};
        const int32_t rc = tlListen(&listener.st, &largs, 0);
        EXPECT_EQ(rc, 0) << listener.st.asfcode << " " << listener.st.oserr;
        established = rc == 0 && connectWhileAccepting(listener, requester, accepted, address, nullptr, &info);
    }
    ~LocalConnection() { freeConnectionInfo(info); }
};

// Sends byte as the side's interrupt from its expedited send slot: tlSndexpt's answer, or -1 when the
// slot gave no buffer; *sent, when asked, is the slot's buffer.
inline int32_t sendInterrupt(TestAssoc &side, char byte, rscbufctl **sent = nullptr)
{
    rscbufctl *xsend = nullptr;
    if (bufGet(side.assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, &xsend) != 0)
        return -1;
    xsend->buff[0] = byte;
    xsend->p = xsend->buff;
    xsend->size = 1;
    if (sent != nullptr)
        *sent = xsend;
    return tlSndexpt(&side.st, xsend);
}

// A caller-owned buffer (type -2) over a string of the test.
inline rscbufctl callerBuffer(std::string &storage, size_t used)
{
    rscbufctl buf{};
    buf.buff = storage.data();
    buf.lbuff = static_cast<int32_t>(storage.size());
    buf.p = storage.data();
    buf.size = static_cast<int32_t>(used);
    buf.type = -2;
    return buf;
}
