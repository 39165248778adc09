// SET and LIST values of 1,000, 100,000 and 1,000,000 INTEGER elements through the C++ object interface,
// against the engine: one row's collection is fetched (a single element), then timed apart are building
// the value (each element appended after the last), writing it back into its collection (Close), and
// walking it again from the collection (Open, then every element fetched in turn). The summary gives the
// time per element of each step, which stays flat as the count grows when each step is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "it.h"
#include "support/objif_facet.h"
#include "support/sample_fetch.h"

namespace {

constexpr const char *kDatabase = "objifcolldb";
bench::SideHandles g_sides;
// Nanoseconds per element by (column, step, elements).
std::map<std::tuple<std::string, std::string, long>, double> g_perElement;

using bench::facet;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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
    query.ExecForStatus("create table coll (s set(integer not null), l list(integer not null))");
    if (conn.IsOpen() == 0 || query.ExecForStatus("delete from coll") != 1 ||
        query.ExecForStatus("insert into coll values (SET{0}, LIST{0})") != 1) {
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
        const double perElement = 1e9 / static_cast<double>(elements);
        g_perElement[{column, "build", elements}] = build * perElement;
        g_perElement[{column, "write back", elements}] = writeBack * perElement;
        g_perElement[{column, "walk", elements}] = walk * perElement;
    }
}

void BM_ObjectInterfaceSet(benchmark::State &state) { collectionSteps(state, "s"); }
void BM_ObjectInterfaceList(benchmark::State &state) { collectionSteps(state, "l"); }
BENCHMARK(BM_ObjectInterfaceSet)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectInterfaceList)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nTime per element (ns), column s a SET, l a LIST:\n");
    for (const auto &[key, ns] : g_perElement) {
        const auto &[column, step, elements] = key;
        std::printf("  %s %-10s %8ld elements %10.1f ns\n", column.c_str(), step.c_str(), elements, ns);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBesideSampleSides(
        argc, argv, "objif_collection", {kDatabase, "t", 1, false}, "objif_collection_setup", false, g_sides, printSummary);
}
