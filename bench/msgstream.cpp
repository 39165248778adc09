// Speed of the message stream: the put/get primitives on a buffer in memory, and the reply loop decoding
// 100,000 TUPLE items into a fetch buffer, beside a memcpy of the same bytes (the floor for any decoder
// that must copy every row once). The association layer is not involved: the reply sits in the receive
// buffer as delivered, and the send buffer is large enough never to be flushed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRowSize = 64;
constexpr int kItemSize = 2 + 2 + 2 + kRowSize;

std::vector<unsigned char> tuple_reply()
{
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(kRows) * kItemSize + 2);
    for (int i = 0; i < kRows; ++i) {
        const unsigned char head[] = {0, 14, 0, 0, 0, kRowSize};
        bytes.insert(bytes.end(), head, head + sizeof head);
        for (int b = 0; b < kRowSize; ++b)
            bytes.push_back(static_cast<unsigned char>(i + b));
    }
    bytes.push_back(0);
    bytes.push_back(12);
    return bytes;
}

// A connection whose stream reads from `reply` and writes into `out`.
struct MemoryStream {
    MemoryStream(std::vector<unsigned char> &reply, std::vector<unsigned char> &out)
    {
        block = CheckGlobInit();
        if (block == nullptr)
            return;
        conn.pipe = &pipe;
        conn.break_timeout = -1;
        pipe.owner = &conn;
        pipe.request_under_way = &block->request_under_way;
        pipe.recv_failed = 1;  // past the bytes lies a lost stream, never the association layer
        send.p = send.buff = reinterpret_cast<char *>(out.data());
        send.size = send.lbuff = static_cast<int32_t>(out.size());
        pipe.send_buf = &send;
        rewind(reply, out);
        block->current_conn = &conn;
    }
    ~MemoryStream()
    {
        if (block != nullptr)
            block->current_conn = nullptr;
    }
    // The runtime did not start (no client locale: RIRAVAROVIR names no staged tree); the run is skipped.
    bool skipped(benchmark::State &state) const
    {
        if (block == nullptr)
            state.SkipWithError("the runtime does not start: set RIRAVAROVIR to a staged tree");
        return block == nullptr;
    }
    void rewind(std::vector<unsigned char> &reply, std::vector<unsigned char> &out)
    {
        pipe.read_pos = pipe.recv_data = pipe.recv_start = reply.data();
        pipe.recv_left = static_cast<int32_t>(reply.size());
        pipe.write_pos = pipe.send_start = pipe.send_data = out.data();
        pipe.send_left = pipe.send_capacity = static_cast<int32_t>(out.size());
    }
    sqlitcb *block = nullptr;
    connp conn{};
    currpipe pipe{};
    rscbufctl send{};
};

void BM_PutShortsAndLongs(benchmark::State &state)
{
    std::vector<unsigned char> reply(2), out(6 * 100000);
    MemoryStream stream(reply, out);
    if (stream.skipped(state))
        return;
    for (auto _ : state) {
        stream.rewind(reply, out);
        for (int i = 0; i < 100000; ++i) {
            _iputint(i, &stream.pipe);
            _iputlong(i, &stream.pipe);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_PutShortsAndLongs);

void BM_GetShortsAndLongs(benchmark::State &state)
{
    std::vector<unsigned char> reply(6 * 100000, 7), out(16);
    MemoryStream stream(reply, out);
    if (stream.skipped(state))
        return;
    for (auto _ : state) {
        stream.rewind(reply, out);
        int64_t sum = 0;
        for (int i = 0; i < 100000; ++i)
            sum += _igetint(&stream.pipe) + _igetlong(&stream.pipe);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_GetShortsAndLongs);

void BM_PutStrings(benchmark::State &state)
{
    std::vector<unsigned char> reply(2), out(20 * 100000);
    MemoryStream stream(reply, out);
    if (stream.skipped(state))
        return;
    const char text[] = "customer_name";  // 13 bytes: length, bytes and a pad
    for (auto _ : state) {
        stream.rewind(reply, out);
        for (int i = 0; i < 100000; ++i)
            _iputlbuf(text, 13, &stream.pipe);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    state.SetBytesProcessed(state.iterations() * 16 * 100000);
}
BENCHMARK(BM_PutStrings);

void BM_ReplyLoopTuples(benchmark::State &state)
{
    std::vector<unsigned char> reply = tuple_reply(), out(16);
    std::vector<char> fetch(static_cast<size_t>(kRows) * kRowSize);
    MemoryStream stream(reply, out);
    if (stream.skipped(state))
        return;
    sqcursor record{};
    record.row_size = kRowSize;
    record.buffer_size = static_cast<int32_t>(fetch.size());
    for (auto _ : state) {
        stream.rewind(reply, out);
        record.buf_start = record.buf_pos = fetch.data();
        record.row_count = 0;
        for (;;) {
            int32_t code = _igetint(&stream.pipe);
            if (process_msgs(&record, code, stream.block) != 0 || code == SQLI_EOT)
                break;
        }
        benchmark::DoNotOptimize(fetch.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_ReplyLoopTuples)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State &state)
{
    std::vector<unsigned char> reply = tuple_reply();
    std::vector<unsigned char> copy(reply.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), reply.data(), reply.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
