// A fixed set of connect-exchange records (service block, request record, environment, process
// information) as the requesting side fills them, and helpers to write expected bytes as hex.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "asf/pfslsqi/connreq.h"

// Bytes from hex digits; blanks are ignored.
inline std::string fromHex(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n')
            continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 16 == 0)
            out.push_back(' ');
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The requesting side's records: user "anna", password "s3cret", an ordinary connection (kind 11, flags
// 3) to "stores" on "srv1", three variables (one of them TESSARANSERVER, which never travels) and the
// process record of pid 4242 without a terminal.
struct SampleRequest {
    char user[8] = "anna";
    char password[8] = "s3cret";
    char version[8] = "9.28";
    char family[8] = "sqli";
    char server[8] = "srv1";
    char database[8] = "stores";
    char host[8] = "hostA";
    char cwd[16] = "/home/anna";
    std::vector<const char *> names{"DBDATE", "TESSARANSERVER", "CLIENT_LOCALE"};
    std::vector<char *> values;
    std::string v1 = "Y4MD-", v2 = "srv1", v3 = "en_us.8859-1";
    asfBParms bp{};
    asfReqRec rec{};
    asfConKind kind{};
    evlist evl{};
    asfPInfo pinfo{};

    SampleRequest()
    {
        std::strcpy(bp.progname, "vadidez");
        bp.version = version;
        bp.family = family;
        bp.protolevel = 316;
        bp.auth.kind = 1;
        bp.auth.user = user;
        bp.auth.password = password;
        std::memcpy(bp.prefix, "ol", 2);
        bp.preslevel = 61;
        std::memcpy(bp.protocol, "tlitcp", 6);
        bp.lastword = 1;
        rec.kind = ASC_REQ_CONNECT;
        rec.flags = ASC_RF_NAME | ASC_RF_PATH;
        rec.server = server;
        rec.database = database;
        kind.form = 1;
        kind.rec = &rec;
        values = {v1.data(), v2.data(), v3.data()};
        evl.count = 3;
        evl.names = names.data();
        evl.values = values.data();
        pinfo.kind = 0;
        pinfo.pid = 4242;
        pinfo.tid = 0;
        pinfo.host = host;
        pinfo.tty = nullptr;
        pinfo.cwd = cwd;
        pinfo.uid = 1000;
        pinfo.gid = 100;
        pinfo.authuid = pinfo.authgid = -1;
    }
    SampleRequest(const SampleRequest &) = delete;
    SampleRequest &operator=(const SampleRequest &) = delete;

    asfConParms parms()
    {
        asfConParms p{};
        p.bparms = &bp;
        p.evl = &evl;
        p.conkind = &kind;
        return p;
    }
};

// The binary request of SampleRequest (code 100, block, 127).
inline const char kSampleBinaryHex[] =
    "006400650000003d0006494545454d00 006c7661646964657a00000000000005 392e323800000573716c69000000013c "
    "000000000000000000010005616e6e61 000007733363726574006f6c00000000 00000000003d746c6974637000000000 "
    "00010068000b00000003000573727631 00000773746f72657300000000000000 0000006a000200074442444154450000 "
    "0659344d442d00000e434c49454e545f 4c4f43414c4500000d656e5f75732e38 3835392d3100006b0000000000001092 "
    "000000000006686f737441000000000b 2f686f6d652f616e6e61000074000800 0003e800000064007f";

// The ASCII request of SampleRequest, without its closing NUL.
inline const char kSampleAsciiText[] =
    "vadidez anna -ps3cret 9.28 -dstores -fIEEEM DBDATE=Y4MD- CLIENT_LOCALE=en_us.8859-1 "
    ":AG0AAAA9b2wAAAAAAAAAAAA9dGxpdGNwAAAAAAABAAABPAAAAAAAAAAAdmFkaWRlegAAAAAAAAVzcWxpAAALAAAAAwAFc3J2MQAAawAAAAAA"
    "ABCSAAAAAAAGaG9zdEEAAAAACy9ob21lL2FubmEAAHQACAAAA.gAAABkAH8";

// A status block as a caller keeps it.
inline svcexec freshStatus()
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    return st;
}

// A decoded message freed at the end of a test, with the process record it filled.
struct Decoded {
    ascMessage msg{};
    asfPInfo pinfo{};
    ~Decoded()
    {
        ascFreeMessage(&msg);
        ascFreePInfoTexts(&pinfo);
    }
    const asfReqRec *request() const
    {
        return msg.conkind && msg.conkind->form == 1 ? static_cast<const asfReqRec *>(msg.conkind->rec) : nullptr;
    }
    const asfRespRec *response() const
    {
        return msg.conkind && msg.conkind->form == 2 ? static_cast<const asfRespRec *>(msg.conkind->rec) : nullptr;
    }
    // The received environment as "NAME=VALUE" lines.
    std::string environment() const
    {
        std::string out;
        for (int32_t i = 0; msg.env && i < msg.env->count; ++i)
            out += std::string(msg.env->names[i] ? msg.env->names[i] : "(null)") + "=" +
                   (msg.env->values[i] ? msg.env->values[i] : "(null)") + "\n";
        return out;
    }
};

inline std::string textOr(const char *text) { return text ? text : "(null)"; }
