// Opening and loading a settings-sized store, and saving one change.
// 10 devices, 50 applications each, 40 actions per application, every action
// with a dictionary attribute.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/store/store.h"

using namespace platform;
using namespace platform::store;

namespace {

// Times the store layer on its own, with a model built in code instead of read from a bundle. The
// fixture writes the whole object tree to a temporary file once; the load benchmarks then open
// that file and fetch its devices, while the save benchmark keeps one context open and renames a
// single application. All of them share the fixture's file and model, and each opens its own
// context.
Value attr(const char* type) { return Dictionary{{"Type", type}}; }
// Describes one side of a relationship. The two sides must name each other as inverse:
// "applications" on Device points to "device" on Application, and the reverse.
Value rel(const char* dest, const char* inverse, bool toMany, const char* rule) {
    return Dictionary{{"Destination", dest}, {"Inverse", inverse}, {"ToMany", toMany}, {"DeleteRule", rule}};
}

// Ownership runs downwards: the to-many sides carry the Cascade rule and the to-one sides pointing
// back carry Nullify.
std::shared_ptr<const Model> benchModel() {
    Dictionary entities{
        {"Device",
         Dictionary{{"Attributes", Dictionary{{"vid", attr("Integer64")},
                                              {"pid", attr("Integer64")},
                                              {"transport", attr("String")},
                                              {"name", attr("String")},
                                              {"expansionData", attr("Dictionary")}}},
                    {"Relationships", Dictionary{{"applications", rel("Application", "device", true, "Cascade")}}}}},
        {"Application",
         Dictionary{{"Attributes", Dictionary{{"name", attr("String")},
                                              {"matchingKey", attr("String")},
                                              {"setupCommand", attr("Dictionary")}}},
                    {"Relationships", Dictionary{{"device", rel("Device", "applications", false, "Nullify")},
                                                 {"actions", rel("Action", "application", true, "Cascade")}}}}},
        {"Action",
         Dictionary{{"Attributes", Dictionary{{"button", attr("Integer64")},
                                              {"scroll", attr("String")},
                                              {"modkeys", attr("Integer64")},
                                              {"func", attr("Dictionary")}}},
                    {"Relationships", Dictionary{{"application", rel("Application", "actions", false, "Nullify")}}}}},
    };
    Value plist = Dictionary{{"Versions", Array{Dictionary{{"Identifier", "1"}, {"Entities", entities}}}}};
    return std::make_shared<const Model>(*Model::fromPlist(plist));
}

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::shared_ptr<const Model> model = benchModel();
    Fixture() {
        // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to
        // be a writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        file = dir / "Device.qvsetting";
        auto c = Context::open(file, model, Mode::ReadWrite).context;
        for (int d = 0; d < 10; ++d) {
            Object* dev = c->insert("Device");
            dev->setValue("vid", 0x46d);
            dev->setValue("pid", 0xc52b + d);
            dev->setValue("transport", "USB");
            for (int a = 0; a < 50; ++a) {
                Object* app = c->insert("Application");
                app->setValue("name", "Application " + std::to_string(a));
                app->setValue("matchingKey", "App" + std::to_string(a) + ".app");
                // Only the to-many side is set here; the model declares "device" as its inverse.
                dev->addObject("applications", app);
                for (int k = 0; k < 40; ++k) {
                    Object* act = c->insert("Action");
                    // Bits repeat after 32 actions, but the pair with modkeys does not: k = 7
                    // gives bit 7 with 1, k = 39 gives bit 7 with 0. The LL suffix keeps the shift
                    // to bit 31 positive.
                    act->setValue("button", 1LL << (k % 32));
                    act->setValue("modkeys", k % 3);
                    act->setValue("func", Dictionary{{"Selector", "Keyboard Shortcut"},
                                                     {"Keyboard Shortcut Key", 12 + k},
                                                     {"Keyboard Shortcut Modifiers", 0x100000}});
                    app->addObject("actions", act);
                }
            }
        }
        // One save writes all 10 devices, 500 applications and 20000 actions. It has to come
        // before the constructor ends, since the context goes away there and the benchmarks read
        // the file.
        if (c->save() != Status::Ok) abort();
    }
    ~Fixture() {
        // The error_code overload reports a failed removal through ec, so no filesystem error is
        // thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The static object is made at the first call and destroyed at program exit, which is also when
// the temporary folder is removed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void loadStore(benchmark::State& state, Mode mode) {
    auto& f = fixture();
    for (auto _ : state) {
        auto r = Context::open(f.file, f.model, mode);
        if (r.status != Status::Ok) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(r.context->fetch({"Device"}).size());
        // Closing is not part of the load.
        state.PauseTiming();
        // The context is released by hand while the clock is paused; left to the end of the loop
        // body, its destruction would fall into the timed part.
        r.context.reset();
        state.ResumeTiming();
    }
}

void BM_OpenReadOnly(benchmark::State& state) { loadStore(state, Mode::ReadOnly); }
void BM_OpenReadWrite(benchmark::State& state) { loadStore(state, Mode::ReadWrite); }

void BM_SaveOneChangedAttribute(benchmark::State& state) {
    auto& f = fixture();
    auto c = Context::open(f.file, f.model, Mode::ReadWrite).context;
    // The store holds 10 × 50 = 500 applications, so index 123 exists. The object is used through
    // the context c, which must stay open for the whole loop.
    Object* app = c->fetch({"Application"})[123];
    int n = 0;
    for (auto _ : state) {
        // The counter makes each name differ from the previous one in the same run, "renamed 1",
        // then "renamed 2", so there is a real change to save.
        app->setValue("name", "renamed " + std::to_string(++n));
        if (c->save() != Status::Ok) state.SkipWithError("save failed");
    }
}

}  // namespace

BENCHMARK(BM_OpenReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneChangedAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
