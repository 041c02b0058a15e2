// The object layer's hot paths: a late-bound call through a dispatch table
// (every container call and every event goes through it) and a registry lookup
// (every creation by CLSID reads the store; the store answers from memory while
// the file is unchanged).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/com/com.h"

namespace slatix {
namespace {

void BM_DispatchInvoke(benchmark::State& state)
{
    DispatchTable table;
    table.Add(1, u"Sum", {VT_I4, VT_I4}, VT_I4,
              [](std::span<Variant> a) { return Variant::Long(a[0].lVal() + a[1].lVal()); });
    table.Add(2, u"Name", {VT_BSTR}, VT_BSTR, [](std::span<Variant> a) { return Variant::Bstr(a[0].bstrVal()); });
    std::vector<Variant> sum{Variant::Long(1), Variant::Short(2)};
    std::vector<Variant> name{Variant::Bstr(u"SLATIX.SlatixCtrl.1")};
    Variant result;
    for (auto _ : state) {
        table.Invoke(DISPID(state.range(0)), DISPATCH_METHOD, state.range(0) == 1 ? std::span(sum) : std::span(name),
                     &result, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DispatchInvoke)->Arg(1)->Arg(2);

void BM_EventFire(benchmark::State& state)
{
    EventSource source(GUID_NULL);
    std::vector<ComPtr<EventSink>> sinks;
    long heard = 0;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(EventSink::Create());
        sinks.back()->On(5, [&](std::span<Variant>) { ++heard; });
        std::uint32_t cookie = 0;
        source.Advise(GUID_NULL, sinks.back().Get(), &cookie);
    }
    for (auto _ : state) source.Fire(5, {Variant::Bstr(u"1|alice\r\n2|bob\r\n"), Variant::Long(0)});
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_EventFire)->Arg(1)->Arg(8);

// A store holding the given number of registered classes; lookup of the last one.
void BM_RegistryLookup(benchmark::State& state)
{
    const auto dir = std::filesystem::temp_directory_path() / ("slatix-bench-reg-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    IniRegistryStore store((dir / "registry.ini").string());
    std::string last;
    for (int i = 0; i < state.range(0); ++i) {
        GUID g{};
        g.Data1 = std::uint32_t(i + 1);
        ServerClass cls;
        cls.clsid = g;
        cls.progId = "BENCH.Class" + std::to_string(i);
        cls.typeName = "Bench class";
        RegisterServerClass(store, cls, "/opt/lib/libBench.so");
        last = ClassKey(g) + "\\InprocServer32";
    }
    // Classes are registered at install time, long before a lookup; a file
    // written moments ago is read again until its timestamps can tell a change.
    std::this_thread::sleep_for(kRegistryRacyWindow + std::chrono::milliseconds(200));
    for (auto _ : state) benchmark::DoNotOptimize(store.GetString(last));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegistryLookup)->Arg(2)->Arg(50);

}  // namespace
}  // namespace slatix

BENCHMARK_MAIN();
