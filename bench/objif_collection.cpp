// SET, MULTISET and LIST values of 1,000, 100,000 and 1,000,000 INTEGER elements through the C++ object
// interface, against the engine: one row's collection is fetched (a single element), then timed apart are
// building the value (each element made from its text and appended after the last), writing it back into
// its collection (Close), and walking it again from the collection (Open, then every element fetched in
// turn). The peer does the same work in the standard library: each element read from its text into a
// vector, written back into the collection's container (an unordered_set refusing duplicates for a SET,
// an unordered_multiset for a MULTISET, a vector for a LIST), then walked. The summary gives the time per
// element of each step and its ratio to the peer's; a step is linear when its time per element stays flat
// as the count grows.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "it.h"
#include "support/objif_facet.h"
#include "support/sample_fetch.h"

namespace {

constexpr const char *kDatabase = "objifcolldb";
bench::SideHandles g_sides;
// Nanoseconds per element by (column, step, elements), the object interface's and the peer's.
using Figures = std::map<std::tuple<std::string, std::string, long>, double>;
Figures g_perElement, g_peerPerElement;

using bench::facet;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The seconds of the three steps as nanoseconds per element.
void recordSteps(Figures &figures, const char *column, long elements, const std::array<double, 3> &seconds)
{
    static const char *const steps[] = {"build", "write back", "walk"};
    for (size_t i = 0; i < seconds.size(); ++i)
        figures[{column, steps[i], elements}] = seconds[i] * 1e9 / static_cast<double>(elements);
}

ITSet *fetchSet(ITQuery &query, const std::string &select)
{
    ITRow *row = query.ExecOneRow(select.c_str());
    if (row == nullptr)
        return nullptr;
    ITValue *column = row->Column(0);
    row->Release();
    ITSet *set = column != nullptr ? facet<ITSet>(column, ITSetIID) : nullptr;
    if (column != nullptr)
        column->Release();
    return set;
}

bool append(ITSet *set, long n)
{
    ITValue *item = set->MakeItem(nullptr);
    if (item == nullptr)
        return false;
    ITDatum *datum = facet<ITDatum>(item, ITDatumIID);
    const bool ok = datum != nullptr && item->FromPrintable(std::to_string(n).c_str()) == 1 &&
                    set->Insert(datum, ITPositionLast, 0) == 1;
    if (datum != nullptr)
        datum->Release();
    item->Release();
    return ok;
}

void collectionSteps(benchmark::State &state, const char *column)
{
    if (!g_sides.engineReady) {
        state.SkipWithError("the engine is not running");
        return;
    }
    const long elements = state.range(0);
    ITConnection conn(ITDBInfo(kDatabase, ITString::Null, ITString::Null, ITString::Null));
    ITQuery query(conn);
    query.ExecForStatus("create table coll (s set(integer not null), m multiset(integer not null), "
                        "l list(integer not null))");
    if (conn.IsOpen() == 0 || query.ExecForStatus("delete from coll") != 1 ||
        query.ExecForStatus("insert into coll values (SET{0}, MULTISET{0}, LIST{0})") != 1) {
        state.SkipWithError("cannot open the connection or make the table");
        return;
    }
    const std::string select = std::string("select ") + column + " from coll";
    for (auto _ : state) {
        ITSet *set = fetchSet(query, select);
        bool ok = set != nullptr && set->Open() == 1;
        Clock::time_point start = Clock::now();
        for (long n = 1; n < elements && ok; ++n)
            ok = append(set, n);
        const double build = secondsSince(start);
        start = Clock::now();
        ok = ok && set->Close() == 1;
        const double writeBack = secondsSince(start);
        start = Clock::now();
        long walked = 0;
        ok = ok && set->Open() == 1;
        for (ITValue *v = ok ? set->Fetch(nullptr, ITPositionFirst, 0) : nullptr; v != nullptr;
             v = set->Fetch(nullptr, ITPositionNext, 0)) {
            v->Release();
            ++walked;
        }
        const double walk = secondsSince(start);
        if (set != nullptr)
            set->Release();
        if (!ok || walked != elements) {
            state.SkipWithError("the object interface did not build, write back and walk the collection");
            return;
        }
        recordSteps(g_perElement, column, elements, {build, writeBack, walk});
    }
}

template <typename Container> void peerSteps(benchmark::State &state, const char *column)
{
    const long elements = state.range(0);
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        std::vector<int> built{0};
        for (long n = 1; n < elements; ++n) {
            const std::string text = std::to_string(n);
            int v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            built.push_back(v);
        }
        const double build = secondsSince(start);
        start = Clock::now();
        Container target;
        for (const int v : built) {
            if constexpr (requires { target.push_back(v); })
                target.push_back(v);
            else
                target.insert(v);
        }
        const double writeBack = secondsSince(start);
        start = Clock::now();
        long walked = 0;
        long sum = 0;
        for (const int v : target) {
            sum += v;
            ++walked;
        }
        const double walk = secondsSince(start);
        benchmark::DoNotOptimize(sum);
        if (walked != elements) {
            state.SkipWithError("the peer lost elements");
            return;
        }
        recordSteps(g_peerPerElement, column, elements, {build, writeBack, walk});
    }
}

void BM_ObjectInterfaceSet(benchmark::State &state) { collectionSteps(state, "s"); }
void BM_ObjectInterfaceMultiset(benchmark::State &state) { collectionSteps(state, "m"); }
void BM_ObjectInterfaceList(benchmark::State &state) { collectionSteps(state, "l"); }
void BM_PeerSet(benchmark::State &state) { peerSteps<std::unordered_set<int>>(state, "s"); }
void BM_PeerMultiset(benchmark::State &state) { peerSteps<std::unordered_multiset<int>>(state, "m"); }
void BM_PeerList(benchmark::State &state) { peerSteps<std::vector<int>>(state, "l"); }
#define TSN_COLLECTION_SIZES ->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ObjectInterfaceSet) TSN_COLLECTION_SIZES;
BENCHMARK(BM_PeerSet) TSN_COLLECTION_SIZES;
BENCHMARK(BM_ObjectInterfaceMultiset) TSN_COLLECTION_SIZES;
BENCHMARK(BM_PeerMultiset) TSN_COLLECTION_SIZES;
BENCHMARK(BM_ObjectInterfaceList) TSN_COLLECTION_SIZES;
BENCHMARK(BM_PeerList) TSN_COLLECTION_SIZES;

void printSummary()
{
    std::printf("\nTime per element (ns), column s a SET, m a MULTISET, l a LIST; the peer's and the ratio:\n");
    for (const auto &[key, ns] : g_perElement) {
        const auto &[column, step, elements] = key;
        const auto peer = g_peerPerElement.find(key);
        if (peer == g_peerPerElement.end()) {
            std::printf("  %s %-10s %8ld elements %10.1f ns\n", column.c_str(), step.c_str(), elements, ns);
            continue;
        }
        std::printf("  %s %-10s %8ld elements %10.1f ns  peer %8.1f ns  ratio %8.1f\n", column.c_str(),
                    step.c_str(), elements, ns, peer->second, peer->second > 0 ? ns / peer->second : 0.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBesideSampleSides(
        argc, argv, "objif_collection", {kDatabase, "t", 1, false}, "objif_collection_setup", false, g_sides, printSummary);
}
