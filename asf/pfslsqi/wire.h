// wire.h - big-endian writer and reader of the connect exchange, over the codecs' buffer cursor.
//
// The writer checks the room before every item and stops writing at the first item that does not fit;
// the reader checks every length against the bytes left before it reads, and every string's terminating
// NUL. Neither ever touches a byte outside the cursor. Decoded texts are allocated in memory class 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "asf/pfslsqi/connreq.h"
#include "errnums.h"

namespace ascwire {

constexpr int kMemClass = 1;

// A copy of a text in memory class 1; null for null (and when memory is short: check the source).
char *dupText(const char *text);
// A copy of n bytes with a NUL behind them.
char *dupBytes(const char *bytes, int32_t n);

inline int32_t textLength(const char *text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

class Writer {
public:
    explicit Writer(asccur *cur) : cur_(cur) {}

    bool ok() const { return ok_; }

    Writer &u16(uint32_t v)
    {
        unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        return bytes(b, 2);
    }
    Writer &u32(uint32_t v)
    {
        unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        return bytes(b, 4);
    }
    Writer &i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Writer &bytes(const void *src, int32_t n)
    {
        if (!room(n))
            return *this;
        if (n > 0)
            std::memcpy(cur_->p, src, static_cast<size_t>(n));
        advance(n);
        return *this;
    }
    // n bytes: the text's first bytes, NUL-filled; null writes n zeros.
    Writer &fixed(const char *text, int32_t n)
    {
        if (!room(n))
            return *this;
        std::memset(cur_->p, 0, static_cast<size_t>(n));
        if (text) {
            int32_t k = 0;
            while (k < n && text[k] != '\0')
                ++k;
            std::memcpy(cur_->p, text, static_cast<size_t>(k));
        }
        advance(n);
        return *this;
    }
    // A string of the exchange: the length with the NUL, the bytes and the NUL; null writes length 0.
    Writer &string(const char *text)
    {
        if (!text)
            return u16(0);
        const int32_t n = textLength(text) + 1;
        if (n > 0xFFFF) {
            ok_ = false;
            return *this;
        }
        if (!room(2 + n))
            return *this;
        u16(static_cast<uint32_t>(n));
        return bytes(text, n);
    }

private:
    bool room(int32_t n)
    {
        if (!ok_ || n < 0 || n > cur_->left)
            ok_ = false;
        return ok_;
    }
    void advance(int32_t n)
    {
        cur_->p += n;
        cur_->left -= n;
    }

    asccur *cur_;
    bool ok_ = true;
};

class Reader {
public:
    explicit Reader(asccur *cur) : cur_(cur) {}

    // 0 while everything read so far was there; else -408 (malformed) or -406 (memory).
    int32_t error() const { return err_; }
    bool ok() const { return err_ == 0; }
    int32_t left() const { return cur_->left; }
    void fail(int32_t code)
    {
        if (err_ == 0)
            err_ = code;
    }

    bool peek16(uint16_t &v) const
    {
        if (err_ != 0 || cur_->left < 2)
            return false;
        v = load16(cur_->p);
        return true;
    }
    bool u16(uint16_t &v)
    {
        if (!have(2))
            return false;
        v = load16(cur_->p);
        advance(2);
        return true;
    }
    // A 16-bit value read as signed (error codes travel in 16 bits).
    bool s16(int32_t &v)
    {
        uint16_t u = 0;
        if (!u16(u))
            return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool u32(uint32_t &v)
    {
        if (!have(4))
            return false;
        const auto *b = reinterpret_cast<const unsigned char *>(cur_->p);
        v = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
            (static_cast<uint32_t>(b[2]) << 8) | b[3];
        advance(4);
        return true;
    }
    bool i32(int32_t &v)
    {
        uint32_t u = 0;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool bytes(void *out, int32_t n)
    {
        if (!have(n))
            return false;
        std::memcpy(out, cur_->p, static_cast<size_t>(n));
        advance(n);
        return true;
    }
    bool skip(int32_t n)
    {
        if (!have(n))
            return false;
        advance(n);
        return true;
    }
    // A string of the exchange into a new text (null for length 0). Its last byte must be the NUL.
    bool string(char **out)
    {
        *out = nullptr;
        uint16_t n = 0;
        if (!u16(n))
            return false;
        if (n == 0)
            return true;
        if (!have(n))
            return false;
        if (cur_->p[n - 1] != '\0') {
            fail(errnum::kUnexpectedReply);
            return false;
        }
        *out = dupBytes(cur_->p, n - 1);
        if (!*out) {
            fail(errnum::kNoMemory);
            return false;
        }
        advance(n);
        return true;
    }
    const char *pos() const { return cur_->p; }

    static uint16_t load16(const char *p)
    {
        const auto *b = reinterpret_cast<const unsigned char *>(p);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }

private:
    bool have(int32_t n)
    {
        if (err_ != 0)
            return false;
        if (n < 0 || n > cur_->left) {
            fail(errnum::kUnexpectedReply);
            return false;
        }
        return true;
    }
    void advance(int32_t n)
    {
        cur_->p += n;
        cur_->left -= n;
    }

    asccur *cur_;
    int32_t err_ = 0;
};

// Records the failure of a codec in the status block; -1.
inline int32_t failWith(svcexec *st, int32_t code)
{
    if (st) {
        st->asfcode = code;
        st->oserr = 0;
    }
    return -1;
}

// Internal parts of the codecs shared between their files.
asfBParms *newBParms();
asfConKind *newConKind(int16_t form, void *rec);
bool isServerVariable(const char *name);
// Whether an environment variable is one that travels: name and value given, not TESSARANSERVER.
bool travels(const char *name, const char *value);

}  // namespace ascwire
